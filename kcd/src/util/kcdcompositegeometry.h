#ifndef KCDCOMPOSITEGEOMETRY_H
#define KCDCOMPOSITEGEOMETRY_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdtypes.h"

// The composite geometry (type id 11, "Composite"): a geometry made of other
// collision models, its elements. Each element is an ordinary model with its
// own geometry (possibly another composite), placed in the composite's frame
// by its relative transform (mRelTM); the composite writes each element's
// world transform into the element's mGlobalTM storage, which the element's
// owner provides. The composite does not own its elements: destroying it
// frees only its record and its element array.
//
// Elements whose temporary disabled status is not 0 are left out of bounds,
// support, pair tests and line segments, but not out of transforms, mass
// properties or the bounding sphere.
//
// Argument checks run in both configurations: a null composite or element,
// or an index out of range, is reported as the fatal "Assertion failed:
// <expression>" (a host fatal handler that returns gets control back) and the
// function gives 0 or null with nothing changed. An element that is the
// composite itself, or that contains it through nested composites, is refused
// with a warning: such a composite would recurse forever.

struct LokcModel;

struct LokcComposite : LokcGeometry {
    int32_t m_elemMaxCount;  // capacity of m_models
    int32_t m_elemCount;     // elements held
    LokcModel **m_models;    // the elements in insertion order
    KaReal m_radius;         // bounding sphere (m), composite frame; 0 until built
    KaVector3 m_centre;
};

// ---- Type ----

// Registers id 11 under "Composite" with the six functions below; returns the
// id (-1 when refused). LokcCompositeGetTypeId returns it afterwards (-1 before).
int16_t LokcCompositeRegisterType(void);
int16_t LokcCompositeGetTypeId(void);

// ---- Composite geometry ----

// An empty composite with room for elementMaxCount (at least 1) elements,
// from the memory hooks. Null for a count below 1 or when memory runs out.
LokcGeometry *LokcCompositeCreate(int elementMaxCount);
// Frees the record and its element array (never the element models).
void LokcCompositeDestroy(LokcGeometry *composite);
// Appends the element, its mRelTM set to `relative` (kept by pointer; null
// places it at the composite's origin); a full array doubles its capacity.
// Returns the new count; 0 when refused (null argument, self-containing
// element, or no memory to grow).
int LokcCompositeAddElement(LokcGeometry *composite, LokcModel *element, KaReal *relative);
// Removes element `index`; the later elements move down by one. Returns the
// new count (0 with nothing changed for a bad index).
int LokcCompositeRemoveElement(LokcGeometry *composite, int index);
// Clears every element's parent and sets the count to 0; returns the element
// array (null for a null composite).
LokcModel **LokcCompositeRemoveAllElements(LokcGeometry *composite);
// Element `index`, or null for a bad index.
LokcModel *LokcCompositeGetElementModel(LokcGeometry *composite, int index);
// The element's geometry and relative transform; 0 (nothing written) for a
// bad index, else 1.
int LokcCompositeGetElementInfo(LokcGeometry *composite, int index, LokcGeometry **geometry, KaReal **relative);
int LokcCompositeGetElementCount(LokcGeometry *composite);
int LokcCompositeGetElementMaxCount(LokcGeometry *composite);
// True when `geometry` is the composite `target` or holds it through nested
// composites.
bool LokcCompositeContains(const LokcGeometry *geometry, const LokcGeometry *target);
// True when `geometry` is a composite with `model` among its elements, directly
// or through nested composites.
bool LokcCompositeHoldsModel(const LokcGeometry *geometry, const LokcModel *model);

// Every element's mGlobalTM = its mRelTM followed by `transform` (whatever
// its status); nested composites pass their new transform on to their own
// elements. An element without mGlobalTM storage is reported and skipped.
void LokcCompositeUpdateElementTransforms(LokcGeometry *composite, const KaReal *transform);
// The bounding sphere over every element's sphere (composite elements build
// theirs first), in the composite's frame; radius 0 at the origin when empty.
// Later additions do not update it until the next build.
void LokcCompositeBuildBSphere(LokcGeometry *composite);

// ---- The type's registered functions ----

// Updates the element transforms from `transform`, then merges the bounds of
// every element of status 0 (each written into the element's cached bounds;
// a nested composite's cache gets its own elements' bounds). When nothing
// contributed, min and max are both the largest double on every axis (a box
// beyond everything). A null transform is fatal error 18.
void LokcCompositeGetBounds(LokcGeometry *composite, const KaReal *transform, KaVector3 min, KaVector3 max,
                            LokcInterval interval);
// The same in x and y only: x min, x max, y min, y max.
void LokcCompositeGetXYBounds(LokcGeometry *composite, const KaReal *transform, KaReal bounds[4]);
// The stored sphere of the last build.
void LokcCompositeGetBSphere(LokcGeometry *composite, KaVector3 centre, KaReal *radius);
// The support point along `direction` (world): of the elements of status 0,
// the support point of the element whose point projects farthest on the
// direction (the first on ties). The largest double on every axis for an
// empty composite, its negative when no element has status 0.
void LokcCompositeGetExtremePoint(LokcGeometry *composite, const KaReal *transform, const KaVector3 direction,
                                  KaVector3 point);
// The combined centre-of-mass transform (rotation the identity), inertia for
// unit mass about the centre of mass (3 x 3, m^2), volume (m^3) and mass (kg)
// of every element, whatever its status: element mass = volume x the element
// model's relative density, a nested composite's its combined mass. Empty: a
// solid sphere of the built radius R (inertia 0.4 R^2, volume and mass
// 4/3 pi R^3). Returns 1; 0 for a null composite or output.
int LokcCompositeGetMassProperties(LokcGeometry *composite, KaReal *comTransform, KaReal *inertia, KaReal *volume,
                                   KaReal *mass);
// The registered mass-property function: the first three outputs above.
int16_t LokcCompositeTypeMassProperties(LokcGeometry *composite, KaReal *comTransform, KaReal *inertia,
                                        KaReal *volume);
// The same combination over an array of models, each placed by its mRelTM
// (the identity when it has none); a composite model contributes its combined
// properties, any other model volume x relative density. The inertia comes
// out exactly symmetric. An empty array gives mass 0, the identity, zero
// inertia and volume 0. Returns 1; 0 for null outputs or a null array with a
// count above 0.
int LokcModelArrayGetMassProperties(LokcModel **models, int count, KaReal *comTransform, KaReal *inertia,
                                    KaReal *volume, KaReal *mass);

#endif
