#ifndef ZKMINSPHERE_H
#define ZKMINSPHERE_H

#include "api/foundation/zkvector3.h"

namespace Zk {

// The smallest sphere enclosing a point set, by Welzl's randomized
// incremental method: the points are visited in a shuffled order (drawn from
// the library's generator, ZkRandomSym, so that seeding it with
// ZkRandomStaticSeed repeats a run), and each point outside the current
// sphere makes the smallest sphere through it and a subset of at most three
// support points the new current one, the scan starting again.
//
// Every accepted sphere is strictly larger than the one before and is drawn
// from the finitely many spheres through at most four points, so the scan
// ends on every input, duplicates, collinear and coplanar sets included: two
// points closer than sqrt(1e-14) count as one, and a circle or sphere through
// collinear or coplanar points (Gram determinant at most 1e-14 times the
// product of the squared edge lengths, whatever the scale) counts as
// infinitely large, so that it is never kept when a finite one encloses.
//
// Failure, with a warning: no points ("MinSphere::MinSphere: insufficient
// number of input points.\n"), no memory for the shuffled order, or a final
// sphere that stayed infinitely large ("MinSphere::MinSphere: minimal
// sphere's computed squared radius is infinity.\n").
class MinSphere {
public:
    // Computes the sphere of the count points (lengths in metres).
    MinSphere(const ZkVector3 *points, int count);

    bool isValid() const { return mValid; }
    // The centre and radius; (0, 0, 0) and 0 when not valid.
    const ZkVector3 &getCentre() const { return mCentre; }
    double getRadius() const { return mRadius; }

    // A sphere record: centre and squared radius.
    struct Sphere {
        ZkVector3 centre;
        double radius2 = 0.0;
    };
    // The smallest spheres through exactly two, three and four points; three
    // or four points without a unique circle or sphere (determinant of their
    // Gram system at most the tolerance times the product of its diagonal)
    // give centre 0 and the largest double.
    static Sphere exactSphere2(const ZkVector3 &a, const ZkVector3 &b);
    static Sphere exactSphere3(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c);
    static Sphere exactSphere4(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c, const ZkVector3 &d);

    static constexpr double kEpsilon = 1e-14;

private:
    // The smallest sphere through p and a subset of the current support of
    // that size; support and supportSize receive the new support.
    Sphere updateSupport1(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const;
    Sphere updateSupport2(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const;
    Sphere updateSupport3(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const;
    Sphere updateSupport4(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const;

    const ZkVector3 *mSupport[4] = {nullptr, nullptr, nullptr, nullptr};
    int mSupportSize = 0;
    ZkVector3 mCentre;
    double mRadius = 0.0;
    bool mValid = false;
};

} // namespace Zk

#endif
