/*
 * Computes point-set statistics and distance queries: covariance and mean, a sorted Jacobi
 * eigen-decomposition, principal component analysis, and the farthest point from an origin, a line
 * or a segment, plus extremal projections. Each pointer-and-count query first asks havePoints,
 * which warns and makes the caller return early for a null array or a count of 0 or less. The
 * array overloads forward through arrayPoints and arrayCount, so an empty array takes that same
 * early path. Principal component analysis clears the matrix, fills it with
 * generateCovarianceMatrix, then decomposes it with computeSortedEigenvectors; matrices pass
 * between the helpers as nine row-major doubles.
 */
#include "api/collision/zkgeometrytools.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "api/foundation/zkmessages.h"
#include "kcd/src/mesh/jacobieigen.h"

namespace Zk {

namespace {

// An empty set has no maximum: the queries report it and give 0 rather than
// the square root of an untouched -largest-double start.
bool havePoints(const ZkVector3 *points, int count, const char *call)
{
    if (points && count > 0)
        return true;
    ZkWarning(0, "ZkGeometryTools::%s: no points given.\n", call);
    return false;
}

// An empty array yields null instead of taking the address of a missing first element, so
// havePoints rejects it in the pointer overload.
const ZkVector3 *arrayPoints(const ZkArray<ZkVector3> &points) { return points.empty() ? nullptr : &points[0]; }
int arrayCount(const ZkArray<ZkVector3> &points) { return static_cast<int>(points.size()); }

// The closest point of segment ab to p: a + t (b - a) with t the projection
// clamped to [0, 1].
ZkVector3 closestOnSegment(const ZkVector3 &p, const ZkVector3 &a, const ZkVector3 &b)
{
    const ZkVector3 ab = b - a;
    const double l2 = ab.length2();
    // Written as a negation so that a zero length and a NaN length both give a, the degenerate
    // segment's only answer.
    if (!(l2 > 0.0))
        return a;
    // Example: a (0,0,0), b (2,0,0), p (1,1,0) gives l2 4 and t 2/4 = 0.5, so the result is
    // (1,0,0).
    const double t = (p - a).dot(ab) / l2;
    if (t <= 0.0)
        return a;
    if (t >= 1.0)
        return b;
    return a + ab * t;
}

} // namespace

void ZkGeometryTools::generateCovarianceMatrix(const ZkVector3 *points, int count, double cov[3][3], ZkVector3 *mean)
{
    if (!havePoints(points, count, "generateCovarianceMatrix"))
        return;
    ZkVector3 m;
    for (int i = 0; i < count; ++i)
        m += points[i];
    m *= 1.0 / count;
    double sum[9];
    // Deviations are summed apart from cov, so cov's prior content is added once and then divided
    // by count with the sum.
    clearMatrix3(sum);
    for (int i = 0; i < count; ++i) {
        double outer[9];
        outerProduct3(points[i] - m, outer);
        addMatrix3(sum, outer, sum);
    }
    // cov becomes (cov + sum)/n, divided by n rather than n - 1; for (0,0,0) and (2,0,0) the mean
    // is (1,0,0), the deviations are plus and minus 1 in x, the xx sum is 2 and the xx entry is 1.
    addMatrix3(&cov[0][0], sum, &cov[0][0]);
    scaleMatrix3(&cov[0][0], 1.0 / count);
    if (mean)
        *mean = m;
}

void ZkGeometryTools::generateCovarianceMatrix(const ZkArray<ZkVector3> &points, double cov[3][3], ZkVector3 *mean)
{
    generateCovarianceMatrix(arrayPoints(points), arrayCount(points), cov, mean);
}

bool ZkGeometryTools::computeSortedEigenvectors(const double m[3][3], double vectors[3][3], double values[3])
{
    // v starts as the identity (indices 0, 4 and 8 are those with i % 4 == 0), so the rotations
    // applied to it leave the eigenvectors in its columns.
    KaMatrix3 a, v;
    copyMatrix3(&m[0][0], a);
    for (int i = 0; i < 9; ++i)
        v[i] = (i % 4 == 0) ? 1.0 : 0.0;
    const int sweeps = JacobiEigenDecompose(a, v, 101);
    // The eigenvalues are the diagonal a[0], a[4], a[8] that the decomposition leaves.
    for (int j = 0; j < 3; ++j)
        values[j] = a[4 * j];
    copyMatrix3(v, &vectors[0][0]);
    // On this early return the values and vectors are already written but unsorted.
    if (sweeps > 35)
        return false;
    // Three compare-and-swaps sort three values in decreasing order; each
    // swap moves the matching eigenvector columns.
    auto order = [&](int i, int j) {
        if (values[i] < values[j]) {
            std::swap(values[i], values[j]);
            for (int r = 0; r < 3; ++r)
                std::swap(vectors[r][i], vectors[r][j]);
        }
    };
    // Example with values (1, 3, 2): the first call keeps them, the second swaps to (3, 1, 2), the
    // third swaps to (3, 2, 1).
    order(1, 2);
    order(0, 1);
    order(1, 2);
    return true;
}

bool ZkGeometryTools::performPrincipalComponentAnalysis(const ZkVector3 *points, int count, double vectors[3][3],
                                                        double values[3], double cov[3][3], ZkVector3 *mean)
{
    // Cleared before the empty check, so an empty set still leaves cov zero and a non-empty one
    // gives the plain covariance.
    clearMatrix3(&cov[0][0]);
    if (!havePoints(points, count, "performPrincipalComponentAnalysis"))
        return false;
    generateCovarianceMatrix(points, count, cov, mean);
    return computeSortedEigenvectors(cov, vectors, values);
}

bool ZkGeometryTools::performPrincipalComponentAnalysis(const ZkArray<ZkVector3> &points, double vectors[3][3],
                                                        double values[3], double cov[3][3], ZkVector3 *mean)
{
    return performPrincipalComponentAnalysis(arrayPoints(points), arrayCount(points), vectors, values, cov, mean);
}

double ZkGeometryTools::computeMaxDistanceToOrigin(const ZkVector3 *points, int count, const ZkVector3 &origin,
                                                   ZkVector3 *farthest)
{
    if (!havePoints(points, count, "computeMaxDistanceToOrigin"))
        return 0.0;
    // Squared distances are compared and the root is taken once at the end; the start at -DBL_MAX
    // lets the first point always win, and the strict comparison keeps the first of equal points.
    double best = -DBL_MAX;
    int at = 0;
    for (int i = 0; i < count; ++i) {
        const double d2 = (points[i] - origin).length2();
        if (d2 > best) {
            best = d2;
            at = i;
        }
    }
    if (farthest)
        *farthest = points[at];
    return std::sqrt(best);
}

double ZkGeometryTools::computeMaxDistanceToOrigin(const ZkArray<ZkVector3> &points, const ZkVector3 &origin,
                                                   ZkVector3 *farthest)
{
    return computeMaxDistanceToOrigin(arrayPoints(points), arrayCount(points), origin, farthest);
}

double ZkGeometryTools::computeDistanceToLine(const ZkVector3 &p, const ZkVector3 &linePoint,
                                              const ZkVector3 &direction, ZkVector3 *closest)
{
    // The foot is linePoint plus direction times the projection, exact only for a unit direction;
    // example: line through the origin along (1,0,0) and p (3,4,0) give foot (3,0,0) and distance
    // 4.
    const ZkVector3 foot = linePoint + direction * (p - linePoint).dot(direction);
    if (closest)
        *closest = foot;
    return (p - foot).length();
}

double ZkGeometryTools::computeMaxDistanceToLine(const ZkVector3 *points, int count, const ZkVector3 &linePoint,
                                                 const ZkVector3 &direction, ZkVector3 *farthest,
                                                 ZkVector3 *itsClosest)
{
    if (!havePoints(points, count, "computeMaxDistanceToLine"))
        return 0.0;
    // Unlike the origin query these are plain distances, since computeDistanceToLine already takes
    // the root.
    double best = -DBL_MAX;
    int at = 0;
    ZkVector3 bestFoot;
    for (int i = 0; i < count; ++i) {
        ZkVector3 foot;
        const double d = computeDistanceToLine(points[i], linePoint, direction, &foot);
        if (d > best) {
            best = d;
            at = i;
            // The foot is saved with the best distance so that itsClosest always belongs to the
            // point written to farthest.
            bestFoot = foot;
        }
    }
    if (farthest)
        *farthest = points[at];
    if (itsClosest)
        *itsClosest = bestFoot;
    return best;
}

double ZkGeometryTools::computeMaxDistanceToLine(const ZkArray<ZkVector3> &points, const ZkVector3 &linePoint,
                                                 const ZkVector3 &direction, ZkVector3 *farthest,
                                                 ZkVector3 *itsClosest)
{
    return computeMaxDistanceToLine(arrayPoints(points), arrayCount(points), linePoint, direction, farthest,
                                    itsClosest);
}

double ZkGeometryTools::computeDistanceToLineSegment(const ZkVector3 &p, const ZkVector3 &a, const ZkVector3 &b,
                                                     ZkVector3 *closest)
{
    const ZkVector3 c = closestOnSegment(p, a, b);
    if (closest)
        *closest = c;
    return (p - c).length();
}

double ZkGeometryTools::computeMaxDistanceToLineSegment(const ZkVector3 *points, int count, const ZkVector3 &a,
                                                        const ZkVector3 &b, ZkVector3 *farthest,
                                                        ZkVector3 *itsClosest)
{
    if (!havePoints(points, count, "computeMaxDistanceToLineSegment"))
        return 0.0;
    double best = -DBL_MAX;
    int at = 0;
    ZkVector3 bestClosest;
    for (int i = 0; i < count; ++i) {
        ZkVector3 c;
        const double d = computeDistanceToLineSegment(points[i], a, b, &c);
        if (d > best) {
            best = d;
            at = i;
            bestClosest = c;
        }
    }
    if (farthest)
        *farthest = points[at];
    if (itsClosest)
        *itsClosest = bestClosest;
    return best;
}

double ZkGeometryTools::computeMaxDistanceToLineSegment(const ZkArray<ZkVector3> &points, const ZkVector3 &a,
                                                        const ZkVector3 &b, ZkVector3 *farthest,
                                                        ZkVector3 *itsClosest)
{
    return computeMaxDistanceToLineSegment(arrayPoints(points), arrayCount(points), a, b, farthest, itsClosest);
}

void ZkGeometryTools::computeExtremalVertices(const ZkVector3 *points, int count, const ZkVector3 &direction,
                                              ZkVector3 *maxPoint, ZkVector3 *minPoint, double *maxDot,
                                              double *minDot)
{
    // Set before the check, so an empty set still writes the dots as -DBL_MAX and DBL_MAX while
    // the points stay untouched.
    double hi = -DBL_MAX, lo = DBL_MAX;
    if (havePoints(points, count, "computeExtremalVertices")) {
        int hiAt = 0, loAt = 0;
        for (int i = 0; i < count; ++i) {
            const double d = points[i].dot(direction);
            // Two independent tests rather than else-if, so a single point becomes both the
            // maximum and the minimum.
            if (d > hi) {
                hi = d;
                hiAt = i;
            }
            if (d < lo) {
                lo = d;
                loAt = i;
            }
        }
        if (maxPoint)
            *maxPoint = points[hiAt];
        if (minPoint)
            *minPoint = points[loAt];
    }
    if (maxDot)
        *maxDot = hi;
    if (minDot)
        *minDot = lo;
}

void ZkGeometryTools::computeExtremalVertices(const ZkArray<ZkVector3> &points, const ZkVector3 &direction,
                                              ZkVector3 *maxPoint, ZkVector3 *minPoint, double *maxDot,
                                              double *minDot)
{
    computeExtremalVertices(arrayPoints(points), arrayCount(points), direction, maxPoint, minPoint, maxDot, minDot);
}

void ZkGeometryTools::copyMatrix3(const double a[9], double out[9])
{
    for (int i = 0; i < 9; ++i)
        out[i] = a[i];
}

void ZkGeometryTools::clearMatrix3(double a[9])
{
    for (int i = 0; i < 9; ++i)
        a[i] = 0.0;
}

void ZkGeometryTools::scaleMatrix3(double a[9], double s)
{
    for (int i = 0; i < 9; ++i)
        a[i] *= s;
}

void ZkGeometryTools::addMatrix3(const double a[9], const double b[9], double out[9])
{
    // Each element is read before it is written, so out may alias a or b, as
    // generateCovarianceMatrix does with sum and cov.
    for (int i = 0; i < 9; ++i)
        out[i] = a[i] + b[i];
}

void ZkGeometryTools::outerProduct3(const ZkVector3 &v, double out[9])
{
    // Entry (r, c) lands at index 3r + c, the row-major layout that the other helpers and the
    // covariance code read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = v[r] * v[c];
}

} // namespace Zk
