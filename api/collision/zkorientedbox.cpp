/*
 * Fits an oriented box round a point set, with the placement rows as its axes and mDims as its
 * extent along each row. fitInOrientation measures the extremes along the rows, and the
 * principal-axes start sets the rows from eigenvectors before that fit. The iterative search then
 * minimises measure, first by gradient steps and then by a bracketed search per axis. turned makes
 * refitted copies, so angles can be probed without changing the box they start from.
 */
#include "api/collision/zkorientedbox.h"

#include <cmath>

#include "api/collision/zkgeometrytools.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkrandom.h"

namespace Zk {

OrientedBox::OrientedBox(const ZkTransform &placement, const double dims[3]) : OrientedVolume(placement)
{
    for (int i = 0; i < 3; ++i)
        mDims[i] = dims[i];
}

double OrientedBox::volume() const { return mDims[0] * mDims[1] * mDims[2]; }

// Half the surface area: dims 1, 2 and 3 give 2 + 6 + 3 = 11, half of 22.
double OrientedBox::measure() const { return mDims[0] * mDims[1] + mDims[1] * mDims[2] + mDims[0] * mDims[2]; }

void OrientedBox::fitInOrientation(const ZkVector3 *points, int count, bool keepCentre)
{
    ZkVector3 centre;
    for (int i = 0; i < 3; ++i) {
        double hi, lo;
        computeExtremes(points, count, i, &hi, &lo);
        if (keepCentre) {
            // cd is the centre's coordinate along row i; the box stays centred there, so the
            // extent is twice the farther extreme. With cd 0, hi 3 and lo -1 the dimension is 6.
            const double cd = mTM.getRow(3).dot(mTM.getRow(i));
            mDims[i] = 2.0 * std::fmax(std::fabs(hi - cd), std::fabs(lo - cd));
        } else {
            mDims[i] = hi - lo;
            // The new centre is assembled from the midpoint coordinate along each row.
            centre.addScaled(lo + 0.5 * mDims[i], mTM.getRow(i));
        }
    }
    // The centre row is replaced only after all three rows have been measured against the old one.
    if (!keepCentre)
        mTM.getRow(3) = centre;
}

void OrientedBox::computeSmallestEnclosingPCA(const ZkVector3 *points, int count, bool keepCentre)
{
    double v[3][3], l[3];
    // When principalAxes fails, the orientation is kept and only the fit runs.
    if (principalAxes(points, count, v, l, "OrientedBox")) {
        // Component i of eigenvector j is its cosine with world axis i.
        int bi = 0, bj = 0;
        // Finds the eigenvector with the largest cosine to any world axis and gives it that row.
        // If v[2][0] is largest, eigenvector 0 becomes row 2.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (std::fabs(v[i][j]) > std::fabs(v[bi][bj])) {
                    bi = i;
                    bj = j;
                }
        const int i1 = (bi + 1) % 3, i2 = (bi + 2) % 3;
        const int j1 = (bj + 1) % 3, j2 = (bj + 2) % 3;
        ZkVector3 rows[3];
        rows[bi] = column(v, bj);
        // Of the two remaining eigenvectors, row i1 takes the one closer to world axis i1. Row i2
        // follows cyclically as the cross product, giving a right-handed frame.
        rows[i1] = std::fabs(v[i1][j1]) > std::fabs(v[i1][j2]) ? column(v, j1) : column(v, j2);
        rows[i2].cross(rows[bi], rows[i1]);
        setAxesChecked(rows[0], rows[1], rows[2], "OrientedBox");
    }
    fitInOrientation(points, count, keepCentre);
}

ZkVector3 OrientedBox::rotationAxis(double *magnitude) const
{
    const ZkVector3 &c = mTM.getRow(3);
    // s[i] is the derivative of measure with respect to dimension i; each face normal is weighted
    // by it and crossed with its extreme point's lever arm from the centre.
    const double s[3] = {mDims[1] + mDims[2], mDims[0] + mDims[2], mDims[0] + mDims[1]};
    ZkVector3 sum;
    for (int i = 0; i < 3; ++i) {
        const ZkVector3 n = mTM.getRow(i) * s[i];
        ZkVector3 up, down;
        up.cross(n, mMaxPoints[i] - c);
        down.cross(-n, mMinPoints[i] - c);
        sum += up;
        sum += down;
    }
    *magnitude = sum.length();
    // Below the minimum the sum is returned unnormalised, and the caller treats it as a stationary
    // point.
    if (*magnitude > kMinimumDimension)
        sum *= 1.0 / *magnitude;
    return sum;
}

OrientedBox OrientedBox::turned(const ZkVector3 *points, int count, const ZkVector3 &u, double angle,
                                bool keepCentre) const
{
    // Works on a copy so the base box is left as it is.
    OrientedBox b(*this);
    b.rotateAxes(u, angle);
    b.fitInOrientation(points, count, keepCentre);
    return b;
}

void OrientedBox::computeSmallestEnclosingIterative(const ZkVector3 *points, int count, int lockedAxis,
                                                    bool keepCentre)
{
    // Values 0 to 2 lock that row, negative values lock nothing, and 3 or more are rejected.
    if (lockedAxis >= 3) {
        ZkWarning(0, "OrientedBox::computeSmallestEnclosingIterative: locking all axes is not supported.\n");
        return;
    }
    if (volume() < kMinimumDimension)
        return;
    const bool locked = lockedAxis >= 0;
    // The direction is taken once from the starting orientation; turning about it leaves that row
    // fixed.
    const ZkVector3 lockedDirection = locked ? mTM.getRow(lockedAxis) : ZkVector3();

    // Phase 1: descend along the measure's gradient with a step that shrinks
    // by 2/3 whenever the measure grew.
    OrientedBox best(*this), work(*this);
    double bestM = measure(), previousM = bestM;
    // Negative so that the turn goes against the rotation axis, where the measure falls.
    double alpha = -kInitialStep;
    for (int step = 0; step < kIterations; ++step) {
        ZkVector3 u = lockedDirection;
        if (!locked) {
            double magnitude;
            u = work.rotationAxis(&magnitude);
            if (magnitude < kMinimumDimension) {
                // At a stationary point a random turn may still leave it.
                alpha = -kInitialStep;
                u.set(ZkRandomSym(1.0), ZkRandomSym(1.0), ZkRandomSym(1.0));
                if (u.normalize() == 0.0)
                    u.set(1.0, 0.0, 0.0);
            }
        }
        work.rotateAxes(u, alpha);
        work.fitInOrientation(points, count, keepCentre);
        const double m = work.measure();
        // work carries on after an increase; only best records the minimum.
        if (m < bestM) {
            bestM = m;
            best = work;
        }
        // For example, alpha -0.3 becomes -0.2 after a step that grew the measure.
        if (m > previousM)
            alpha *= 2.0 / 3.0;
        previousM = m;
    }

    // Phase 2: about each axis of the best box, a coarse scan over a quarter
    // turn (a box repeats itself every quarter turn about an axis) in five
    // steps of pi/10, then golden-section narrowing of the bracket round the
    // best coarse angle.
    for (int l = 0; l < 3; ++l) {
        if (locked && l != lockedAxis)
            continue;
        // Every probe for this axis turns from the same copy.
        const OrientedBox base(best);
        const ZkVector3 u = base.mTM.getRow(l);
        int bestK = 0;
        double bestCoarse = 0.0;
        for (int k = 0; k < kCoarseTrials; ++k) {
            const double m = base.turned(points, count, u, k * kCoarseStep, keepCentre).measure();
            if (k == 0 || m < bestCoarse) {
                bestCoarse = m;
                bestK = k;
            }
        }
        // The bracket is one coarse step either side of the best coarse angle: bestK 2 gives
        // [pi/10, 3pi/10], and bestK 0 reaches a negative angle.
        double lower = (bestK - 1) * kCoarseStep, upper = (bestK + 1) * kCoarseStep;
        double t = bestK * kCoarseStep, w = t + kGoldenLow * kCoarseStep;
        double mt = base.turned(points, count, u, t, keepCentre).measure();
        double mw = base.turned(points, count, u, w, keepCentre).measure();
        // Stops once the bracket is narrower than kBracketWidth or after kGoldenSteps, with one
        // new measure per step.
        for (int step = 0; upper - lower > kBracketWidth && step < kGoldenSteps; ++step) {
            // When w is better, the lower end moves up to t and the new probe goes toward upper;
            // otherwise the upper end drops to w and the new probe goes toward lower.
            if (mw < mt) {
                lower = t;
                t = w;
                mt = mw;
                w = kGoldenHigh * w + kGoldenLow * upper;
                mw = base.turned(points, count, u, w, keepCentre).measure();
            } else {
                upper = w;
                w = t;
                mw = mt;
                t = kGoldenHigh * t + kGoldenLow * lower;
                mt = base.turned(points, count, u, t, keepCentre).measure();
            }
        }
        // The better of t and w is kept only if it beats the best so far, and the next axis then
        // starts from the updated best.
        const OrientedBox candidate = base.turned(points, count, u, mt < mw ? t : w, keepCentre);
        if (candidate.measure() < bestM) {
            bestM = candidate.measure();
            best = candidate;
        }
    }
    *this = best;
}

} // namespace Zk
