/*
 * Builds a 2-D Delaunay triangulation through a Qhull session and answers point-location and
 * barycentric queries. Between calls the session is parked in mSaved. build stores a new session
 * there, locate restores it into mCurrent for its call and saves it back, and _cleanup restores
 * and destroys it, so a non-null mSaved means a triangulation exists. m_numHulls counts live
 * triangulations across all instances. Barycentric coordinates fall back through three corners,
 * then random perturbation, then edge interpolation when the triangle is nearly flat.
 */
#include "api/foundation/zkdelaunaytriangulation2d.h"

#include <cmath>

extern "C" {
#include <libqhull_r/libqhull_r.h>
#include <libqhull_r/geom_r.h>
#include <libqhull_r/poly_r.h>
}

#include "api/foundation/zkmessages.h"
#include "api/foundation/zkrandom.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kaqhull.h"

namespace Zk {

// Raised once per successful build and lowered once per _cleanup of a saved session, shared by
// every instance.
int ZkDelaunayTriangulation2d::m_numHulls = 0;

namespace {

const char *const kDefaultFlags = "qhull Pp Qbb QJ d";
// Cross products this close to zero count as a flat triangle; the bound is absolute, so it does
// not scale with the triangle's size.
const double kDegenerate = 1e-7;
// Magnitude bound of each random nudge to the edge vectors, applied up to kPerturbationAttempts
// times.
const double kPerturbation = 1e-14;
const int kPerturbationAttempts = 20;
// The narrow-triangle warning is printed at most this many times per process, counted in
// sNarrowWarnings.
const int kNarrowWarnings = 30;

int sNarrowWarnings = 0;

bool delaunayDegenerate(double cross) { return cross >= -kDegenerate && cross <= kDegenerate; }

// s, t with s e + t f = d (Cramer's rule; the determinant is e x f).
void solve(const ZkVector2 &e, const ZkVector2 &f, const ZkVector2 &d, double *s, double *t)
{
    // Callers first check the determinant with delaunayDegenerate. Example: e = (1, 0), f = (0,
    // 1), d = (0.25, 0.5) gives det 1, s = 0.25, t = 0.5.
    double det = e.cross(f);
    *s = d.cross(f) / det;
    *t = e.cross(d) / det;
}

// Length along the edge from `from` with direction `edge`, as a fraction of
// the edge, of p's projection; 0 for a zero-length edge.
double edgeFraction(const ZkVector2 &from, ZkVector2 edge, const ZkVector2 &p)
{
    // The negated comparison also sends a NaN norm to 0. After normalize, edge is a unit
    // direction, so the dot product is p's distance along it, and dividing by the length makes it
    // a fraction.
    if (!(edge.norm2() > 0.0))
        return 0.0;
    double length = edge.normalize();
    return (p - from).dot(edge) / length;
}

// Point location in the lifted triangulation; runs under the Qhull session's
// guard, so it holds nothing with a destructor.
struct Location {
    // The point as 3-D input for the lifted hull; qh_setdelaunay fills the third coordinate.
    double point[3];
    facetT *facet;
    realT distance;
    boolT outside;
    int ids[3];
    // Counts every vertex of the found facet, though only the first three ids are stored; fewer
    // than three counts as a failed lookup.
    int corners;
};

// Runs inside the session with its qh state and writes only into the Location passed as context.
void delaunayLocate(qhT *qh, void *context)
{
    Location *at = static_cast<Location *>(context);
    qh_setdelaunay(qh, 3, 1, at->point);
    at->facet = qh_findbestfacet(qh, at->point, True, &at->distance, &at->outside);
    if (!at->facet)
        return;
    vertexT *vertex, **vertexp;
    FOREACHvertex_(at->facet->vertices) {
        if (at->corners < 3)
            at->ids[at->corners] = qh_pointid(qh, vertex->point);
        ++at->corners;
    }
}

} // namespace

ZkDelaunayTriangulation2d::ZkDelaunayTriangulation2d()
    : mSaved(nullptr), mFlags(kDefaultFlags), mCurrent(nullptr), mPointCount(0)
{
}

ZkDelaunayTriangulation2d::~ZkDelaunayTriangulation2d() { _cleanup(); }

void ZkDelaunayTriangulation2d::setTriangulationFlags(const char *flags) { mFlags = flags ? flags : ""; }

const char *ZkDelaunayTriangulation2d::getTriangulationFlags() const { return mFlags.c_str(); }

bool ZkDelaunayTriangulation2d::build(int n, ZkVector2 *points)
{
    // Qhull lifts each point to x² + y² and does not survive a coordinate
    // that is not a number: such input is refused before anything changes.
    if (n < 0 || (n > 0 && !points)) {
        ZkWarning(0, "ZkDelaunayTriangulation2d::build: no points (%d given).\n", n);
        return false;
    }
    // Checking x² + y² also catches coordinates that are finite on their own but whose squares
    // overflow, e.g. x = 1e200.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) ||
            !std::isfinite(points[i].x * points[i].x + points[i].y * points[i].y)) {
            ZkWarning(0, "ZkDelaunayTriangulation2d::build: point %d (%g, %g) is not finite or too large.\n", i,
                      points[i].x, points[i].y);
            return false;
        }
    // The old triangulation is released only after the input is accepted, so a rejected call
    // leaves it usable; a failing Qhull run below leaves the object empty.
    _cleanup();
    KaQhullSession *session = KaQhullSessionCreate();
    if (!session)
        return false;
    // The points array is read as 2n consecutive doubles, x then y for each point.
    int code = KaQhullSessionRun(session, 2, n, reinterpret_cast<double *>(points), mFlags.c_str());
    // A code below 1 counts as success; the session is kept and parked in mSaved.
    if (code < 1) {
        mCurrent = session;
        mPointCount = n;
        _save();
        ++m_numHulls;
        return true;
    }
    if (KA_DEBUG)
        ZkWarning(0, "DelaunayTriangulation::build: qhull terminated with errorcode %d\n", code);
    KaQhullSessionDestroy(session);
    return false;
}

void ZkDelaunayTriangulation2d::_save()
{
    mSaved = mCurrent;
    mCurrent = nullptr;
}

void ZkDelaunayTriangulation2d::_restore()
{
    mCurrent = mSaved;
    mSaved = nullptr;
}

void ZkDelaunayTriangulation2d::_cleanup()
{
    // With no saved session the call does nothing, so the destructor may call it on an empty
    // object.
    if (!mSaved)
        return;
    _restore();
    --m_numHulls;
    int pieces = 0, bytes = 0;
    // Reports any memory the session still holds before it is destroyed.
    KaQhullSessionRelease(mCurrent, &pieces, &bytes);
    if (pieces || bytes)
        ZkWarning(0,
                  "ZkDelaunayTriangulation2d::_cleanup: qhull internal warning: did not free %d bytes of KaI32 "
                  "memory (%d pieces)\n",
                  bytes, pieces);
    KaQhullSessionDestroy(mCurrent);
    mCurrent = nullptr;
    mPointCount = 0;
}

void ZkDelaunayTriangulation2d::locatePointInTriangulation(const ZkVector2 &p, int *const ids, facetT *,
                                                           bool *isOutside, double *distance)
{
    ids[0] = ids[1] = ids[2] = -1;
    if (!mSaved) {
        ZkReportMisuse("ZkDelaunayTriangulation2d::locatePointInTriangulation: no triangulation built.\n");
        return;
    }
    // The session is restored only for the call and saved again right after, so mSaved holds it
    // between calls.
    _restore();
    Location at = {{p.x, p.y, 0.0}, nullptr, 0.0, False, {-1, -1, -1}, 0};
    int code = KaQhullSessionCall(mCurrent, delaunayLocate, &at);
    _save();
    // A failed session call discards any corners found. isOutside and distance then get the
    // initial values, false and 0.
    if (code != 0)
        at.corners = 0;
    if (isOutside)
        *isOutside = at.outside != False;
    if (distance)
        *distance = at.distance;
    // Ids outside [0, mPointCount) stay -1 and trigger the report; the valid ones are still
    // copied.
    bool invalid = at.corners < 3;
    for (int k = 0; k < 3 && k < at.corners; ++k) {
        int id = at.ids[k];
        if (id < 0 || id >= mPointCount)
            invalid = true;
        else
            ids[k] = id;
    }
    if (invalid)
        ZkReportMisuse("ZkDelaunayTriangulation2d::locatePointInTriangulation: vertex id is invalid.\n");
}

void ZkDelaunayTriangulation2d::computeBarycentricCoords(const ZkVector2 &A, const ZkVector2 &B, const ZkVector2 &C,
                                                         const ZkVector2 &p, double *wA, double *wB, double *wC)
{
    // Each solve path derives the third weight as 1 minus the other two, so the weights always sum
    // to 1.
    ZkVector2 eB = B - A, eC = C - A;
    double s, t;
    if (!delaunayDegenerate(eB.cross(eC))) {
        solve(eB, eC, p - A, &s, &t);
        *wB = s;
        *wC = t;
        *wA = 1.0 - s - t;
        return;
    }
    // The same triangle seen from B, then from C: rounding may leave one
    // corner's edges parallel while another's are not.
    if (!delaunayDegenerate((C - B).cross(A - B))) {
        solve(C - B, A - B, p - B, &s, &t);
        *wC = s;
        *wA = t;
        *wB = 1.0 - s - t;
        return;
    }
    if (!delaunayDegenerate((A - C).cross(B - C))) {
        solve(A - C, B - C, p - C, &s, &t);
        *wA = s;
        *wB = t;
        *wC = 1.0 - s - t;
        return;
    }
    // Nudges only the local edge copies, never A, B or C, and stops once the cross product leaves
    // the band; the result then depends on the random sequence.
    for (int attempt = 0; attempt < kPerturbationAttempts && delaunayDegenerate(eB.cross(eC)); ++attempt) {
        eB.x += ZkRandomSym(kPerturbation);
        eB.y += ZkRandomSym(kPerturbation);
        eC.x += ZkRandomSym(kPerturbation);
        eC.y += ZkRandomSym(kPerturbation);
    }
    if (!delaunayDegenerate(eB.cross(eC))) {
        solve(eB, eC, p - A, &s, &t);
        *wB = s;
        *wC = t;
        *wA = 1.0 - s - t;
        return;
    }
    if (sNarrowWarnings < kNarrowWarnings) {
        ++sNarrowWarnings;
        ZkWarning(0, "ZkDelaunayTriangulation2d::computeBarycentricCoords: triangle is very narrow. computed "
                     "coordinates may not be correct!\n");
        if (sNarrowWarnings == kNarrowWarnings)
            ZkWarning(0, "ZkDelaunayTriangulation2d::computeBarycentricCoords: Further warnings will be suppressed.\n");
    }
    // Interpolate along the edge, AB or AC, whose projection of p lies
    // nearer to the edge's far end.
    s = edgeFraction(A, B - A, p);
    t = edgeFraction(A, C - A, p);
    // The edge whose fraction is nearer 1 is used. Example: s = 0.9, t = 0.2 gives 0.1 < 0.8, so
    // wB = 0.9, wA = 0.1, wC = 0.
    if (std::fabs(1.0 - s) > std::fabs(1.0 - t)) {
        *wC = t;
        *wA = 1.0 - t;
        *wB = 0.0;
    } else {
        *wB = s;
        *wA = 1.0 - s;
        *wC = 0.0;
    }
}

} // namespace Zk
