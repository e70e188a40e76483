#ifndef ZKPLANE_H
#define ZKPLANE_H

#include "api/collision/zkgeometry.h"

namespace Zk {

// The plane z = 0 of its frame, normal +z; no parameters. Its bounds are
// unbounded (the bounding-sphere radius is the largest double).
class ZkPlane : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkPlane, 304, ZkGeometry)

public:
    // "ZkPlane::ZkPlane: out of memory\n" when the geometry cannot be made
    // (a fatal error in the debug configuration, a warning in the release one).
    ZkPlane();

    const char *getClassName() const override { return "ZkPlane"; }
    // The plane itself: planes are shared, never copied.
    ZkGeometry *clone() override { return this; }

    // The plane's normal under tm.
    void getNormal(const double tm[4][4], double out[3]) const;
    // Signed distance of p from the plane placed by tm (m).
    void getDistanceToPoint(const double tm[4][4], const double p[3], double *d) const;
};

} // namespace Zk

#endif
