#ifndef KCDCOMPOSITEMODEL_H
#define KCDCOMPOSITEMODEL_H

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// Composite models: a LokcModel whose geometry is a composite (see
// kcd/src/util/kcdcompositegeometry.h). It hands its transform and velocity
// pointers on to its elements: each element's parent is the composite model,
// its reference transform the composite's mGlobalTM, and its velocity
// pointers the composite's. Element models are never destroyed here.
//
// A null model is fatal error 8 and the function gives 0 or null; argument
// checks of the geometry functions apply as well.

// A composite of room for elementMaxCount elements in a new model of the
// framework's pool (or of `pool`); no pre-update callback, velocity pointers
// set through LokcCompositeModelSetVelocityPtrs. Null when either cannot be
// made (nothing is kept).
LokcModel *LokcCompositeModelCreate(int elementMaxCount);
LokcModel *LokcCompositeModelCreateInPool(int elementMaxCount, LokPool *pool);
// A model over an existing composite geometry; every element already in it
// gets this model as parent and this model's mGlobalTM as reference.
LokcModel *LokcCompositeModelCreateFromGeometry(LokcGeometry *composite);
// Destroys the composite geometry and returns the model to its pool
// (LokcModelDestroy sends composite models here). A model still in a space
// leaves it first, with warning 38, as LokcModelDestroy does. The elements
// are not destroyed: each is let go as LokcCompositeModelRemoveElement lets
// go of one (parent, reference transform and velocity pointers cleared). A
// composite that is itself an element leaves its parent first.
void LokcCompositeModelDestroy(LokcModel *model);
void LokcCompositeModelDestroyInPool(LokcModel *model, LokPool *pool);
// An element model about to be destroyed leaves its composite (as
// LokcCompositeModelRemoveElement), so no composite keeps a record that goes
// back to the pool; nothing for a model without parent. LokcModelDestroy and
// the composite destroy functions call it.
void LokcModelLeaveCompositeBeforeDestroy(LokcModel *model);

// Adds the element (parent, reference transform, relative transform
// `relative`) and gives it the composite's velocity pointers. Returns the new
// count, 0 when refused (the element is then left as it was).
int LokcCompositeModelAddElement(LokcModel *model, LokcModel *element, KaReal *relative);
// Removes element `index`, clearing its parent, its reference transform and
// its velocity pointers. Returns the new count.
int LokcCompositeModelRemoveElement(LokcModel *model, int index);
// Updates the element transforms, then removes every element (their parents
// cleared); returns the element array.
LokcModel **LokcCompositeModelRemoveAllElements(LokcModel *model);
// Builds the composite's bounding sphere.
void LokcCompositeModelBuild(LokcModel *model);
// Composes the model's own transform when it has a relative one, then writes
// every element's world transform from the model's mGlobalTM.
void LokcCompositeModelUpdateTransforms(LokcModel *model);
// Stores both pointers in the model and passes them to each element's own
// velocity-pointer setter, in element order; returns the element count.
int LokcCompositeModelSetVelocityPtrs(LokcModel *model, KaReal *linearVelocity, KaReal *angularVelocity);
// The same as the model's velocity-pointer setter. Every composite model made
// here carries it, which is how LokcModelDestroy tells a composite model
// without reading its geometry (the owner may have freed that first).
void LokcCompositeModelVelocityPtrsSetter(LokcModel *model, KaReal *linearVelocity, KaReal *angularVelocity);

LokcModel *LokcCompositeModelGetElement(LokcModel *model, int index);
// The element's relative transform, or null.
KaReal *LokcCompositeModelGetElementTransform(LokcModel *model, int index);
int LokcCompositeModelGetElementCount(LokcModel *model);
int LokcCompositeModelGetElementMaxCount(LokcModel *model);

// Whether the model's geometry is a composite (false for null).
bool LokcModelIsComposite(const LokcModel *model);
// The composite model the model is an element of, or null.
LokcModel *LokcModelGetParent(LokcModel *model);

#endif
