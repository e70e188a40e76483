#ifndef CONVEXCONVEX_H
#define CONVEXCONVEX_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/convex/gjksup.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// Contact generation of two convex shapes (GjkKaShape: a polyhedron, or a
// cylinder with a support buffer, each enlarged by its fatness). The cached
// GJK decides whether the fat shapes touch; then the feature of each shape
// that faces the other (a face, an edge, a vertex, or a cylinder's end disc)
// is found along the GJK direction and contact points are built from the pair
// of features, culled (LokcContactCull) and stored in the intersect result.
// Lengths are in metres. Nothing allocates: the working storage (feature
// points, raw contacts, the clip-vertex pool) is the module's own static
// storage, so one contact generation runs at a time in the process, as the
// convex pair tests already require for their shared polyhedra.
//
// Every contact has the GJK direction as its normal except those of a face
// against a face, an edge or a vertex, which take the reference face's world
// normal and, as separation, their depth along it (between two solids
// raised to the separation x, against a triangle their own). The dimensions
// word holds the feature dimension of each shape (low byte the first): 0 a vertex, 1 an edge, 2 a face or an end disc,
// 3 a vertex or edge of a shape with fatness (a rounded surface); both
// primitive indices are 0. A single vertex facing a face from beyond its
// sides (let in by the face slack) takes the vertex rule: moved by its
// fatness along the GJK direction, with that normal and the separation x. Of
// a face case's clipped points only those at or below the reference face are
// contacts (the deepest when none is), and so of a disc case's edge or face
// points (which lie on the other shape's core, and are moved by its fatness
// towards the disc) only those at or below the disc; parallel edges give the
// ends of their overlap on the first shape's edge; an edge of a reference
// face shorter than 1e-8 m bounds nothing.

// Touching shapes (x < 0) whose features matched no case get one contact
// where the supports of both cores along the GJK direction meet on a line
// along it (convexwitness.h), midway between the surfaces, with the direction
// and x; none when those supports lie across the direction farther apart
// than twice |x| and the raise (the direction is then not where the shapes
// meet).

// The per-pair record of the convex pair tests, kept from hello to goodbye.
struct LokcConvexCache {
    GjkKaState state;              // count 0: not yet initialised
    GjkKaSupportBuffer bufferA;    // support buffer of the first shape (a cylinder)
    GjkKaSupportBuffer bufferB;    // support buffer of the second shape (unused)
    lsVec3 direction;              // last GJK direction, unit, from the second shape towards the first
};

// The feature threshold of the GJK pairs: the single-precision 0.01 widened.
const KaReal kCnvFeatureThreshold = static_cast<KaReal>(0.01f);
// The raise of every contact's separation, per metre of the pair's scale
// (the single-precision 1e-4 widened): a resting pair keeps a little overlap,
// and so its contacts. Declared here so that whoever checks the contacts
// reads the very value the contact generation adds.
const KaReal kCnvSeparationRaise = static_cast<KaReal>(0.0001f);
// The most points of one feature, and of the contacts before culling.
enum { kCnvMaxFeaturePoints = 100, kCnvMaxRawContacts = 200, kCnvClipPoolSize = 10 * kCnvMaxFeaturePoints };

// Runs the cached GJK on the shapes (state initialised when its count is 0;
// the direction is left as the last GJK direction). False when the fat shapes
// are apart (separation x = distance - fatness A - fatness B above 0) or when
// the GJK gives a zero distance with a zero direction. Otherwise true; with
// n = min(wantedCount, result capacity) = 0, or x exactly 0, the result holds
// no contacts; else the contacts of the touching features (at most the
// capacity), the result normal is the direction. Every contact's separation
// is raised by 1e-4 L (L the pair's scale, cnvLengthScale of the smaller
// shape, a triangle's left out). The result is cleared first. `tolerance` is
// not read.
bool GjkKaIntersect(LokcIntersectResult *result, const GjkKaShape *shapeA, const GjkKaShape *shapeB,
                    GjkKaSupportBuffer *bufferA, GjkKaSupportBuffer *bufferB, KaReal tolerance, GjkKaState *state,
                    lsVec3 *direction, int wantedCount);
// GjkKaIntersect without support buffers, with the cache's state and direction.
bool GjkKaIntersectCached(LokcIntersectResult *result, const GjkKaShape *shapeA, const GjkKaShape *shapeB,
                          KaReal tolerance, LokcConvexCache *cache, int wantedCount);

// Builds the contacts of the two touching shapes into the result: dA is the
// direction from A towards B in A's frame, dB from B towards A in B's frame,
// v the world direction from B towards A, x the separation. A shape with a
// point buffer (two points) is a cylinder.
void cnvContactsFromFeatures(LokcIntersectResult *result, const GjkKaShape *shapeA, const GjkKaShape *shapeB,
                             const lsVec3 &dA, const lsVec3 &dB, const lsVec3 &v, KaReal x, lsVec3 *bufferA,
                             lsVec3 *bufferB);

// A shape's length scale, by which the contact generation's fixed lengths
// (meant for shapes of metres) shrink below a metre: its size, at most 1.
// The size is the shape's own `size` when that is not negative; else the
// largest distance of a vertex from its first vertex (for a cylinder,
// `buffer` not null, its diagonal 2 sqrt(r^2 + h^2)) plus twice its fatness,
// the vertex scan stopping at the first vertex a metre away.
KaReal cnvLengthScale(const GjkKaShape *shape, const lsVec3 *buffer);

// The feature of a shape along the unit direction d (shape frame): *count 1 a
// vertex, 2 an edge, 3 or more a face (corners in loop order, *faceFlag set,
// the facet's normal in *faceNormal), -1 an end disc of a cylinder (centre in
// feature[0], radius in *discRadius). Returns the support value (the largest
// d . p). A shape with a point buffer is the cylinder `geometry`
// (GjkKaCylinderGeometry), otherwise the CnvPolyhedron. `feature` has room
// for kCnvMaxFeaturePoints points.
// `threshold` bounds both the cosine between a facet's normal and d and the
// difference of two projections; `lengthThreshold` (metres), when not
// negative, takes the threshold's place for the projections.
KaReal cnvSupportFeature(const lsVec3 &d, int *count, lsVec3 *feature, const void *geometry, KaReal *discRadius,
                         lsVec3 *pointBuffer, KaReal threshold, lsVec3 *faceNormal, bool *faceFlag,
                         KaReal lengthThreshold = -1);
// The polyhedron case: the facet whose normal is within `threshold` of d (its
// first `maxCount` corners); else the best facet's highest corner and, when
// its highest neighbour (of all its edges, else of the facet's two) projects
// within the threshold of it, that neighbour as an edge; a polyhedron without
// facets gives its vertices within the threshold of the largest projection
// (the first `maxCount` of them). A triangle polyhedron (three vertices, one
// facet) seen from behind gives its face as well, with the facet's normal
// reversed: a triangle shows either side. The best facet is the one whose
// normal lies nearest d, unless a vertex reached by climbing the edges from
// its highest corner lies above that corner (a needle's or a plate's long,
// thin normal cones): then it is the nearest of that vertex's facets, so
// that a vertex or an edge feature holds the support vertex.
// Projections are compared with `lengthThreshold` when it is not negative.
KaReal cnvPolyhedronSupportFeature(const CnvPolyhedron *poly, const lsVec3 &d, int maxCount, int *count,
                                   lsVec3 *feature, KaReal threshold, lsVec3 *faceNormal, bool *faceFlag,
                                   KaReal lengthThreshold = -1);
// The cylinder case (radius, half height along z): its side line, a rim point
// or an end disc.
KaReal cnvCylinderSupportFeature(KaReal radius, KaReal halfHeight, const lsVec3 &d, KaReal threshold, int *count,
                                 lsVec3 *feature, KaReal *discRadius);

// The part [t min, t max] of the segment p -> q (p + t (q - p)) inside the
// prism of the face's corners (k > 2); 2 when found, 0 otherwise.
int cnvClipSegmentToFace(KaReal *tMin, KaReal *tMax, const lsVec3 &p, const lsVec3 &q, const lsVec3 *corners,
                         int cornerCount, const lsVec3 &normal);
// The slacks of the three tests below (0.15, 0.15 and 0.1) are meant for
// shapes of metres; `scale` (at most 1, the shapes' size in metres below a
// metre) shrinks them with the shapes: a slack that is a length by `scale`,
// one that is a length times an edge's length (the first and the last) by
// its square.
// False when the point lies outside a side plane of the face by more than
// 0.15 scale^2 (the side plane's normal has the edge's length).
bool cnvPointInFace(const lsVec3 &point, int cornerCount, const lsVec3 *corners, const lsVec3 &normal,
                    KaReal scale = 1);
// The foot of b on the line through a along d lies within 0.15 scale of b.
bool cnvVerticesAligned(const lsVec3 &a, const lsVec3 &b, const lsVec3 &d, KaReal scale = 1);
// p lies within 0.1 scale^2 of the plane through segment q r along d, and
// within 0.1 scale^2 beyond its ends (both measured with the edge's length).
bool cnvPointNearSegment(const lsVec3 &p, const lsVec3 &q, const lsVec3 &r, const lsVec3 &d, KaReal scale = 1);

// The pool of new vertices made by polygon clipping.
struct cnvClipVertexPool {
    lsVec3 vertices[kCnvClipPoolSize];
    int mUsedCount;
    void reset() { mUsedCount = 0; }
    // The next free vertex, or null when all are used (checked in the debug
    // configuration, "mUsedCount < (10 * (100))").
    lsVec3 *take();
};
// Clips the polygon `in` (inCount points) to n . p - d <= 0 into `out`
// (pointers; room for inCount + 1). New vertices come from the pool; a vertex
// is dropped when the pool is exhausted.
void cnvClipPolygonByPlane(const lsVec3 **out, int *outCount, const lsVec3 *const *in, int inCount, const lsVec3 &n,
                           KaReal d, cnvClipVertexPool *pool);

// Contacts of two parallel discs of radii a and b, the second centred at
// (x, y) from the first; every point gets z. At most four points.
void cnvDiscDiscContacts(KaReal a, KaReal b, KaReal z, const KaReal offset[2], lsVec3 *points, int *count);
// Contacts of the segment p -> q (disc frame) with the disc of the radius
// centred on the z axis in the plane z = discPlane: where the segment's line
// crosses the rim's circle (x and y only), one or two points; else the one
// point of the segment nearest the cylinder of that end (radius, half height
// |discPlane|).
void cnvSegmentDiscContacts(KaReal radius, const lsVec3 &p, const lsVec3 &q, lsVec3 *points, int *count,
                            KaReal discPlane = 0);
// a t^2 + b t + c = 0: *centre the midpoint of the roots, *w the squared
// half-width; false when a = b = 0.
bool cnvSolveQuadratic(KaReal a, KaReal b, KaReal c, KaReal *centre, KaReal *w);

// The point by the transform, or a copy without one.
void lsTransformPointOrCopy(const KaReal *transform, const lsVec3 &point, lsVec3 &out);
// The vector rotated by the transform's axes, or a copy.
void lsTransformVectorOrCopy(const KaReal *transform, const lsVec3 &vector, lsVec3 &out);
// The vector expressed in the transform's frame, or a copy.
void lsRotateVectorOrCopy(const KaReal *transform, const lsVec3 &vector, lsVec3 &out);
// v -= s w
void lsVec3SubtractScaled(lsVec3 &v, KaReal s, const lsVec3 &w);

#endif
