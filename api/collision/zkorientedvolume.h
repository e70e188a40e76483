#ifndef ZKORIENTEDVOLUME_H
#define ZKORIENTEDVOLUME_H

#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

// The working volume of a smallest-enclosing fit: a placement (rows 0-2 the
// axes, row 3 the centre) that the fitting steps turn and move, and the
// points of largest and smallest projection on each axis found by the last
// fit that computed them. The shapes' computeSmallestEnclosing build one of
// the derived volumes (box, cylinder, capsule), run its steps, and read the
// placement and the sizes back. Internal to the collision classes.
//
// Points are given as an array and a count (at least 1, all finite); the
// points and the placement share one frame. Lengths in metres, angles in
// radians.
class OrientedVolume {
public:
    // Smallest size of a fitted volume and general tolerance of the fits.
    static constexpr double kMinimumDimension = 1e-14;
    // Steps of every iterative search.
    static constexpr int kIterations = 35;

    explicit OrientedVolume(const ZkTransform &placement) : mTM(placement) {}
    virtual ~OrientedVolume() = default;
    OrientedVolume(const OrientedVolume &) = default;
    OrientedVolume &operator=(const OrientedVolume &) = default;

    // The volume (m^3); 0 here.
    virtual double volume() const { return 0.0; }
    // Improves the fit in the current orientation; nothing here.
    virtual void refine(const ZkVector3 *, int) {}
    // Sizes (and, unless keepCentre, centre) enclosing the points in the
    // current axes; nothing here.
    virtual void fitInOrientation(const ZkVector3 *, int, bool) {}
    // Axes from the points' principal components, then fitInOrientation;
    // nothing here.
    virtual void computeSmallestEnclosingPCA(const ZkVector3 *, int, bool) {}
    // Turns the volume to shrink it, rotating only about lockedAxis (0-2) or
    // freely (-1); nothing here.
    virtual void computeSmallestEnclosingIterative(const ZkVector3 *, int, int, bool) {}
    // The unit direction about which a small turn changes the volume most,
    // from the extreme points, and the length of the unnormalised sum in
    // magnitude (the sum itself when that length is at most 1e-14). Zero here.
    virtual ZkVector3 rotationAxis(double *magnitude) const;

    const ZkTransform &getTransform() const { return mTM; }
    const ZkVector3 &axis(int i) const { return mTM.getRow(i); }
    const ZkVector3 &centre() const { return mTM.getRow(3); }

protected:
    // Turns the three axes by angle about the unit vector u (right-handed):
    // v' = v cos a + (u x v) sin a + u (u.v)(1 - cos a).
    void rotateAxes(const ZkVector3 &u, double angle);
    // mMaxPoints[i], mMinPoints[i] and their projections on axis i.
    void computeExtremes(const ZkVector3 *points, int count, int i, double *maxDot, double *minDot);
    // The points' principal axes (column j of vectors for values[j], values
    // decreasing). False, with the warning "<className>::computeSmallestEnclosingPCA:
    // could not perform eigenvector decomposition of covariance matrix.\n",
    // when the decomposition failed.
    static bool principalAxes(const ZkVector3 *points, int count, double vectors[3][3], double values[3],
                              const char *className);
    // Column j of vectors as a vector.
    static ZkVector3 column(const double vectors[3][3], int j) { return ZkVector3(vectors[0][j], vectors[1][j], vectors[2][j]); }
    // Rows 0-2 = the three vectors; a rotation that is not valid warns
    // "<className>::computeSmallestEnclosingPCA: computed transformation
    // matrix is invalid. Falling back to identity.\n" and becomes the identity.
    void setAxesChecked(const ZkVector3 &r0, const ZkVector3 &r1, const ZkVector3 &r2, const char *className);

    ZkTransform mTM;
    ZkVector3 mMaxPoints[3];
    ZkVector3 mMinPoints[3];
};

// Checks shared by the shapes' computeSmallestEnclosing before any fit runs:
// a count of 0 or less warns "<className>::computeSmallestEnclosing:
// insufficient number of points (<count>) specified.\n"; a null array or
// placement, a non-finite point (NaN, infinity) or a placement that is not a
// rigid transform warns with its own text. True when the fit may run.
bool checkEnclosingInput(const char *className, const ZkVector3 *points, int count, const ZkTransform *placement);

// Whether every given value is finite.
bool allFinite(const double *values, int count);

} // namespace Zk

#endif
