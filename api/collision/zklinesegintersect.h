#ifndef ZKLINESEGINTERSECT_H
#define ZKLINESEGINTERSECT_H

#include <cfloat>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkUniverse;

// Where a line segment first meets a collision geometry (lengths in metres,
// world frame). A record handed to a query is also its input: only hits
// strictly nearer to the segment's start than its distance are taken, and
// its primitive index is offered to triangle sets as the triangle to try
// first. Pass a default record to accept every hit.
struct ZkLineSegIntersectResult {
    ZkCollisionGeometry *geometry = nullptr; // geometry hit (for a composite, the element hit)
    ZkVector3 position;                      // the hit point
    ZkVector3 normal;                        // unit surface normal at the hit
    double distance = DBL_MAX;               // from the segment start to the hit
    int primitiveIndex = -1;                 // triangle or primitive hit, -1 when none
};

// A filter of the universe query, asked once per collision geometry:
// 0 tests it, 1 skips it, 2 stops the whole query (which then answers with
// what it found before).
class ZkLineSegIntersectSub {
public:
    ZK_DECLARE_MEMORY_OPERATORS
    virtual ~ZkLineSegIntersectSub() {}
    virtual int filter(ZkCollisionGeometry *geometry) = 0;
};

// The filter of the segment-array query: 1 for the excluded geometry (the
// one the previous segment hit, tested on its own first), otherwise the inner
// filter's answer, or 0 without one.
class ZkLineSegIntersectArraySub : public ZkLineSegIntersectSub {
public:
    explicit ZkLineSegIntersectArraySub(ZkLineSegIntersectSub *inner = nullptr) : mInner(inner) {}
    int filter(ZkCollisionGeometry *geometry) override;
    void setExcluded(ZkCollisionGeometry *geometry) { mExcluded = geometry; }
    ZkCollisionGeometry *getExcluded() const { return mExcluded; }

private:
    ZkLineSegIntersectSub *mInner;
    ZkCollisionGeometry *mExcluded = nullptr;
};

// The segment start -> end against one geometry through the collision
// module's line-segment function of its shape. firstHit true lets a triangle
// set answer with any hit rather than its nearest. On a hit nearer than
// result's distance, result receives geometry (the element hit inside a
// composite), position, normal, distance and primitive index, and true is
// returned; otherwise result is left as it was and false is returned. A null
// result starts from the default record. A null geometry, a geometry without
// a collision model or non-finite ends warn and give false; coincident ends
// give false.
bool ZkLineSegIntersectWithCollisionGeometry(ZkCollisionGeometry *g, const double start[3], const double end[3],
                                             bool firstHit, ZkLineSegIntersectResult *result);

// The segment against every collision geometry of every collision sensor and
// part of the universe, in the universe's walk order; each hit shortens the
// segment to its point, so result holds the nearest hit among the geometries
// tested. firstHit true stops at the first geometry hit. result may be null
// (only the answer is wanted) and filter may be null (every geometry is
// tested). True when something was hit. A null universe or non-finite ends
// warn and give false.
bool ZkLineSegIntersect(const ZkUniverse *universe, const ZkVector3 &start, const ZkVector3 &end, bool firstHit,
                        ZkLineSegIntersectResult *result, ZkLineSegIntersectSub *filter);

// n segments starts[i] -> ends[i], each as ZkLineSegIntersect into
// results[i], reusing the geometry the previous segment hit: it is tested
// first and then skipped by the universe walk. results[i] is an input as
// well (pass default records). A segment without a hit gets the distance
// DBL_MAX. True when any segment hit. Null results are the fatal error
// "ZkLineSegArrayIntersect : outOverlap can't be NULL.\n" (then false); a
// null universe, null segment arrays or n < 0 warn and give false; n = 0
// gives false.
bool ZkLineSegArrayIntersect(ZkUniverse *universe, const double starts[][3], const double ends[][3], int n,
                             bool firstHit, ZkLineSegIntersectResult *results, ZkLineSegIntersectSub *filter);

// The segment against the triangle (a, b, c) with the given plane normal
// (need not be unit): a segment shorter than 1e-14 m, parallel to the plane
// (|d.n| < 1e-14), crossing the plane outside [start, end] or outside the
// triangle gives false. On a hit, hit receives the point and *distance its
// distance from start (m); true.
bool ZkLineSegTriangleIntersect(const double a[3], const double b[3], const double c[3], const double normal[3],
                                const double start[3], const double end[3], double hit[3], double *distance);

// Whether the ray origin + t direction meets the axis-aligned box [min, max]
// for some t in [0, maxT] (Woo's test: the farthest of the candidate entry
// planes). An origin inside the box gives true whatever maxT.
bool ZkLineSegIntersectAABB(const double min[3], const double max[3], const double origin[3],
                            const double direction[3], double maxT);

// The once-only hook every line-segment entry calls; the line-segment
// functions themselves come with the shapes' types, so it has nothing to
// register. Returns 0.
class lineSegRegisterInteraction {
public:
    static int doRegistration();

private:
    lineSegRegisterInteraction() {}
};

} // namespace Zk

#endif
