#ifndef ZKGEOMETRYTOOLS_H
#define ZKGEOMETRYTOOLS_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

// Statistics and distance queries over point sets, as used by the
// smallest-enclosing fits of the shapes. All static; lengths in the units of
// the points (metres).
//
// A point set is an array and a count. A null array or a count of 0 or less
// is reported by a warning ("ZkGeometryTools::<call>: no points given.\n"):
// the maximum-distance queries then return 0 and leave their output points
// untouched, the covariance leaves the matrix and the mean untouched, and the
// extremal query leaves the points untouched with the dots at -largest and
// +largest double. Ties keep the first point met.
class ZkGeometryTools {
public:
    ZkGeometryTools() = delete;

    // With m the mean of the n points, cov becomes (cov + sum (p - m)(p - m)^T)/n
    // (callers pass a cleared matrix) and mean (when not null) receives m.
    static void generateCovarianceMatrix(const ZkVector3 *points, int count, double cov[3][3], ZkVector3 *mean);
    static void generateCovarianceMatrix(const ZkArray<ZkVector3> &points, double cov[3][3], ZkVector3 *mean);

    // Eigen-decomposition of the symmetric matrix m by the collision module's
    // cyclic Jacobi method (at most 101 sweeps; it stops once the off-diagonal
    // norm is at most 0.001, an absolute bound). Column j of vectors is the
    // eigenvector of values[j]; values decrease with j. False, with outputs
    // written but meaningless, when the decomposition took more than 35
    // sweeps (also the case of non-finite entries).
    static bool computeSortedEigenvectors(const double m[3][3], double vectors[3][3], double values[3]);

    // Clears cov, fills it with the points' covariance (and mean), and
    // decomposes it as computeSortedEigenvectors does. False for an empty set.
    static bool performPrincipalComponentAnalysis(const ZkVector3 *points, int count, double vectors[3][3],
                                                  double values[3], double cov[3][3], ZkVector3 *mean);
    static bool performPrincipalComponentAnalysis(const ZkArray<ZkVector3> &points, double vectors[3][3],
                                                  double values[3], double cov[3][3], ZkVector3 *mean);

    // The largest distance from origin to a point; farthest (when not null)
    // receives that point.
    static double computeMaxDistanceToOrigin(const ZkVector3 *points, int count, const ZkVector3 &origin,
                                             ZkVector3 *farthest);
    static double computeMaxDistanceToOrigin(const ZkArray<ZkVector3> &points, const ZkVector3 &origin,
                                             ZkVector3 *farthest);

    // Distance from p to the line through linePoint along the unit vector
    // direction; closest (when not null) receives the foot of p on the line.
    static double computeDistanceToLine(const ZkVector3 &p, const ZkVector3 &linePoint, const ZkVector3 &direction,
                                        ZkVector3 *closest);
    // The largest such distance over the points; farthest and itsClosest
    // (when not null) receive that point and its foot.
    static double computeMaxDistanceToLine(const ZkVector3 *points, int count, const ZkVector3 &linePoint,
                                           const ZkVector3 &direction, ZkVector3 *farthest, ZkVector3 *itsClosest);
    static double computeMaxDistanceToLine(const ZkArray<ZkVector3> &points, const ZkVector3 &linePoint,
                                           const ZkVector3 &direction, ZkVector3 *farthest, ZkVector3 *itsClosest);

    // Distance from p to the segment ab; closest (when not null) receives the
    // closest point (a for a point before a, b for a point beyond b, a when a
    // and b coincide).
    static double computeDistanceToLineSegment(const ZkVector3 &p, const ZkVector3 &a, const ZkVector3 &b,
                                               ZkVector3 *closest);
    // The largest such distance over the points, with that point and its
    // closest point on the segment.
    static double computeMaxDistanceToLineSegment(const ZkVector3 *points, int count, const ZkVector3 &a,
                                                  const ZkVector3 &b, ZkVector3 *farthest, ZkVector3 *itsClosest);
    static double computeMaxDistanceToLineSegment(const ZkArray<ZkVector3> &points, const ZkVector3 &a,
                                                  const ZkVector3 &b, ZkVector3 *farthest, ZkVector3 *itsClosest);

    // The points of largest and smallest projection on direction (not
    // necessarily unit) and those projections. Outputs may be null.
    static void computeExtremalVertices(const ZkVector3 *points, int count, const ZkVector3 &direction,
                                        ZkVector3 *maxPoint, ZkVector3 *minPoint, double *maxDot, double *minDot);
    static void computeExtremalVertices(const ZkArray<ZkVector3> &points, const ZkVector3 &direction,
                                        ZkVector3 *maxPoint, ZkVector3 *minPoint, double *maxDot, double *minDot);

    // Small 3 x 3 operations on row-major matrices of nine reals: out = a;
    // a = 0; a *= s; out = a + b (out may be a or b); out = v v^T.
    static void copyMatrix3(const double a[9], double out[9]);
    static void clearMatrix3(double a[9]);
    static void scaleMatrix3(double a[9], double s);
    static void addMatrix3(const double a[9], const double b[9], double out[9]);
    static void outerProduct3(const ZkVector3 &v, double out[9]);
};

} // namespace Zk

#endif
