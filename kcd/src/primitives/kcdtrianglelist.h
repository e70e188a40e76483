#ifndef KCDTRIANGLELIST_H
#define KCDTRIANGLELIST_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdtypes.h"

// The triangle list geometry (type id 5, "TriangleList"): triangles the module
// never owns. The host hands them over on demand through generator callbacks,
// which fill the list's buffer of user triangles near the region a pair test
// asks about. The geometry itself is a fixed axis-aligned box in its own frame
// (its bounds, bounding sphere, support and mass), the user-triangle buffer,
// a few words for the host and the four generators. The box need not be
// centred on the origin. The accessors take a triangle-list geometry and do
// not check it.

// One triangle handed over by a generator; every pointer is the host's.
struct LokcUserTriangle {
    KaReal *vertex[3];    // three doubles each, the list's frame
    KaReal *normal;       // three doubles, the list's frame
    // Edge cosines of edges 0, 1, 2, then edge sines of edges 0, 1, 2 (the
    // dihedral-angle values of the mesh's half-edges); when the first is null
    // the pair tests read none of them.
    float *edgeValue[6];
    int32_t index;        // the triangle's index in the host's data, copied into contacts
};

// The generators. The pair's second model is the triangle-list model; the
// last argument is the list, or null for the geometry of the pair's second
// model. A generator writes at most capacity user triangles (it may install a
// larger array through LokcTriangleListSetUserTriangles) and sets the count;
// callers set the count to 0 before the call and read min(count, capacity).
// Triangles near the sphere of the centre and radius (m, list frame).
typedef int32_t (*LokcTriangleListSphereGeneratorFn)(LokcModelPair *pair, const KaVector3 centre, KaReal radius,
                                                     LokcGeometry *list);
// Triangles near the axis-aligned box of the two corners (list frame); 0: none.
typedef int32_t (*LokcTriangleListBoxGeneratorFn)(LokcModelPair *pair, const KaVector3 min, const KaVector3 max,
                                                  LokcGeometry *list);
// Triangles near the segment between the two points (list frame).
typedef int32_t (*LokcTriangleListSegmentGeneratorFn)(LokcModelPair *pair, const KaVector3 p0, const KaVector3 p1,
                                                      LokcGeometry *list);
// The triangles of the given indices; 1 when it delivered them.
typedef int32_t (*LokcTriangleListIndexGeneratorFn)(LokcModelPair *pair, int count, const int *indices,
                                                    LokcGeometry *list);

struct LokcTriangleList : LokcGeometry {
    KaVector3 mRadii;            // half extents of the box, m
    KaVector3 mMin;              // the box's minimum corner, list frame
    KaVector3 mMax;              // the box's maximum corner, list frame
    KaReal mBoundingRadius;      // |half extents|
    KaReal mSegmentStep;         // m; the line-segment test cuts long segments into this; 0: its own choice
    LokcUserTriangle *mUserTriangles; // the host's array, null at creation
    int32_t mUserTriangleCount;       // set by the generators
    int32_t mUserTriangleCapacity;    // user triangles the array holds
    int32_t mHostWord;                // read by the host's generators only
    void *mTriangleBin;               // the host's bin structure
    int32_t mLastGeneratedCell;       // -1 at creation, written by the host's generators
    LokcTriangleListSphereGeneratorFn mSphereGenerator; // never null
    LokcTriangleListBoxGeneratorFn mBoxGenerator;
    LokcTriangleListSegmentGeneratorFn mSegmentGenerator;
    LokcTriangleListIndexGeneratorFn mIndexGenerator;
};

// A list whose box has the full dimensions dx, dy, dz (m) about its origin,
// with the three generators (no index generator, no triangles). Null when the
// sphere generator is null or memory runs out.
LokcGeometry *LokcTriangleListCreate(KaReal dx, KaReal dy, KaReal dz, LokcTriangleListSphereGeneratorFn sphere,
                                     LokcTriangleListBoxGeneratorFn box, LokcTriangleListSegmentGeneratorFn segment);
// The box about the origin with the full dimensions (m).
void LokcTriangleListSetDimensions(LokcGeometry *list, KaReal dx, KaReal dy, KaReal dz);
// The box of the two corners (list frame, m), stored unchanged.
void LokcTriangleListSetAABB(LokcGeometry *list, const KaVector3 min, const KaVector3 max);
// Maximum minus minimum corner per axis (m).
void LokcTriangleListGetDimensions(LokcGeometry *list, KaReal *dx, KaReal *dy, KaReal *dz);
KaReal LokcTriangleListGetBoundingRadius(LokcGeometry *list);
// The three half extents, in place.
KaReal *LokcTriangleListGetRadii(LokcGeometry *list);

// Accessors of the host that drives the list.
void *LokcTriangleListGetTriangleBin(LokcGeometry *list);
void LokcTriangleListSetTriangleBin(LokcGeometry *list, void *bin);
// Stores the array (the host's; never freed here), its count and capacity.
void LokcTriangleListSetUserTriangles(LokcGeometry *list, LokcUserTriangle *triangles, int count, int capacity);
// Any of the three out-pointers may be null.
void LokcTriangleListGetUserTriangles(LokcGeometry *list, LokcUserTriangle **triangles, int *count, int *capacity);
// A null sphere generator is refused (fatal error 3), the list keeps its own.
void LokcTriangleListSetSphereGenerator(LokcGeometry *list, LokcTriangleListSphereGeneratorFn generator);
void LokcTriangleListSetBoxGenerator(LokcGeometry *list, LokcTriangleListBoxGeneratorFn generator);
void LokcTriangleListSetIndexGenerator(LokcGeometry *list, LokcTriangleListIndexGeneratorFn generator);

// The record of a host's elevation query; laid out and read by the host.
struct LokcTriangleListQuery {
    int32_t word[10];
};
// Zeroes the query record; a null record is ignored.
void LokcTriangleListQueryInit(LokcTriangleListQuery *query);

// The type's registered functions (arguments as the registry's function types).
void LokcTriangleListDestroy(LokcGeometry *list); // frees the record only; null is ignored
// The box's centre mapped by the transform, widened by the rotated half
// extents. Fatal error 18 for a null transform (nothing written).
void LokcTriangleListGetBounds(LokcGeometry *list, const KaReal *transform, KaVector3 min, KaVector3 max,
                               LokcInterval interval);
// x from t.x + sum_i |R[i][0]| lo_i to t.x + sum_i |R[i][0]| hi_i, y alike:
// the bounds for a box about the origin; for an off-centre box it does not
// follow the rotation of the centre. Fatal error 18 for a null transform.
void LokcTriangleListGetXYBounds(LokcGeometry *list, const KaReal *transform, KaReal bounds[4]);
// Centre (lo + hi) / 2 (list frame), the bounding radius.
void LokcTriangleListGetBSphere(LokcGeometry *list, KaVector3 centre, KaReal *radius);
// The box corner farthest along the direction (per axis the maximum corner for
// a positive component, the minimum for a negative one, the middle for 0).
void LokcTriangleListGetExtremePoint(LokcGeometry *list, const KaReal *transform, const KaVector3 direction,
                                     KaVector3 point);
// The solid box: centre-of-mass transform translated to the box's centre,
// inertia for unit mass ((hy^2 + hz^2)/3, (hz^2 + hx^2)/3, (hy^2 + hx^2)/3),
// volume 8 hx hy hz; 1.
int16_t LokcTriangleListGetMassProperties(LokcGeometry *list, KaReal *comTransform, KaReal *inertia,
                                          KaReal *volume);

// Registers the type under id 5 and returns the id (-1 when refused);
// LokcTriangleListGetTypeId returns it afterwards (-1 before).
int16_t LokcTriangleListRegisterType(void);
int16_t LokcTriangleListGetTypeId(void);

#endif
