#ifndef ZKINTERPOLATEDFUNCTION2D_H
#define ZKINTERPOLATEDFUNCTION2D_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkdelaunaytriangulation2d.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector2.h"

namespace Zk {

// A function of (x, y) known at scattered samples, interpolated linearly on
// the Delaunay triangulation of the samples: a query is located in a
// triangle and the three sample values are blended with its barycentric
// coordinates. Outside the samples' convex hull the located triangle's
// weights (some negative) extrapolate linearly.
//
// Samples are collected inside a rectangle of validity (unbounded by
// default), then build() triangulates them once (at least 4 samples; see
// ZkDelaunayTriangulation2d). Once built the samples are fixed: add is
// refused. A failed build leaves the function collecting, so samples can be
// added and build retried.
class ZkInterpolatedFunction2d {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Unbounded rectangle (the largest finite doubles), no samples, not built.
    ZkInterpolatedFunction2d();
    // Rectangle [minX, maxX] x [minY, maxY] (each pair in either order).
    ZkInterpolatedFunction2d(double minX, double maxX, double minY, double maxY);
    // Copies the rectangle, samples and values, with a triangulation of its
    // own (default options), built when `other` is built.
    ZkInterpolatedFunction2d(const ZkInterpolatedFunction2d &other);
    ZkInterpolatedFunction2d &operator=(const ZkInterpolatedFunction2d &other);
    virtual ~ZkInterpolatedFunction2d();

    // Adds the sample z at (x, y). Warns and adds nothing once built, or when
    // (x, y) lies outside the rectangle (not-a-number lies outside), or when
    // z is not finite.
    void add(double x, double y, double z);
    // Triangulates the samples. Already built: warns and returns true. False,
    // with a warning, when the triangulation fails (fewer than 4 samples, for
    // one, or options Qhull refuses).
    bool build();
    // The interpolated value at (x, y), the point first clamped to the
    // rectangle. Not built: the triangulation's "no triangulation built"
    // report and 0. A coordinate that is not a number warns and gives 0.
    double get(double x, double y) const;

    double getMinX() const { return mMinX; }
    double getMaxX() const { return mMaxX; }
    double getMinY() const { return mMinY; }
    double getMaxY() const { return mMaxY; }
    // The owned triangulation (options can be set on it before build).
    ZkDelaunayTriangulation2d *getTriangulation() { return mTriangulation; }

private:
    void copySamples(const ZkInterpolatedFunction2d &other);

    bool mBuilt;
    double mMinX, mMaxX, mMinY, mMaxY;
    ZkArray<ZkVector2> mPoints;
    ZkArray<double> mValues;
    ZkDelaunayTriangulation2d *mTriangulation;
};

} // namespace Zk

#endif
