#ifndef ZKDELAUNAYTRIANGULATION2D_H
#define ZKDELAUNAYTRIANGULATION2D_H

#include <string>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector2.h"

struct KaQhullSession;
struct facetT;
typedef struct facetT facetT;

namespace Zk {

// A Delaunay triangulation of points of the plane, built with Qhull, and the
// barycentric coordinates of a point in one of its triangles.
//
// Each triangulation owns a Qhull state of its own (the runtime's Qhull
// session): triangulations live side by side and release their memory
// independently. Qhull's errors and warnings reach the warning handler at
// level 0; nothing Qhull prints goes to standard output or standard error.
// Qhull's own allocations do not go through the memory hooks.
//
// Not thread-safe: m_numHulls and the narrow-triangle warning count are plain
// process-wide variables.
class ZkDelaunayTriangulation2d {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Triangulations built and not yet cleaned up in the process.
    static int m_numHulls;

    // No triangulation; options "qhull Pp Qbb QJ d" (Delaunay, lifted
    // coordinate scaled, input joggled so that every facet is a triangle,
    // precision warnings off).
    ZkDelaunayTriangulation2d();
    // Cleans the triangulation up.
    virtual ~ZkDelaunayTriangulation2d();

    // Qhull's command for the next build, "qhull" followed by its options.
    void setTriangulationFlags(const char *flags);
    const char *getTriangulationFlags() const;

    // Discards any previous triangulation and triangulates the n points. The
    // array is used in place: it must stay unchanged and alive while the
    // triangulation is used. Qhull needs at least 4 points; with the default
    // options even collinear points are joggled into thin triangles. False when
    // Qhull fails (its messages go to the warning handler; the debug
    // configuration adds "qhull terminated with errorcode"), leaving no
    // triangulation. A negative n, null points, or a point whose coordinates
    // or lifted value x² + y² are not finite is refused first with one
    // warning, and the previous triangulation is kept.
    bool build(int n, ZkVector2 *points);

    // Writes into ids[0..2] the indices (into the array given to build) of the
    // corners of the triangle containing p, or of the triangle Qhull's point
    // location gives for a point outside the hull. `isOutside` and `distance`,
    // when not null, receive Qhull's outside flag and distance of the lifted
    // point to that facet; `facet` is not used. Without a triangulation, or
    // for a corner Qhull cannot name, the ids are -1: a fatal error in the
    // debug configuration, a warning in the release configuration.
    void locatePointInTriangulation(const ZkVector2 &p, int *const ids, facetT *facet, bool *isOutside,
                                    double *distance);

    // Weights of the corners A, B, C for p: wA + wB + wC = 1, and p = wA A +
    // wB B + wC C when the triangle is not degenerate (the cross product of
    // two edges beyond 1e-7 in size). A degenerate triangle is solved from
    // another corner, or with edges perturbed by up to 1e-14 (random), or at
    // last by projecting p onto the edge AB or AC, one weight then 0; that
    // last case warns, at most 30 times in the process. A zero-length edge
    // projects every point onto its corner A.
    static void computeBarycentricCoords(const ZkVector2 &A, const ZkVector2 &B, const ZkVector2 &C,
                                         const ZkVector2 &p, double *wA, double *wB, double *wC);

protected:
    // The session taken out for a call (_restore) and handed back after it
    // (_save). A built triangulation keeps its session saved between calls.
    void _save();
    void _restore();
    // Releases the triangulation and its Qhull memory, warning when Qhull
    // reports memory it did not free. Nothing without a triangulation.
    void _cleanup();

private:
    ZkDelaunayTriangulation2d(const ZkDelaunayTriangulation2d &) = delete;
    ZkDelaunayTriangulation2d &operator=(const ZkDelaunayTriangulation2d &) = delete;

    KaQhullSession *mSaved;   // null when no triangulation is built
    std::string mFlags;
    KaQhullSession *mCurrent; // the session during a call
    int mPointCount;          // points given to the last successful build
};

} // namespace Zk

#endif
