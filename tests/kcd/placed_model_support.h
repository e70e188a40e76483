#ifndef PLACED_MODEL_SUPPORT_H
#define PLACED_MODEL_SUPPORT_H

// Models of the framework's pool with their own transform and velocities,
// for pair tests, safe times and path intersections.

#include <cstring>

#include "kcd/src/frame/kcdmodel.h"
#include "kcd_test_support.h"

namespace kcdtest {

// A geometry placed in the world: the model, its transform and velocities.
// Construct inside a framework test (after LokcInit and the type
// registrations); the model and the geometry go back when it is destroyed.
struct PlacedModel {
    GeometryPtr geometry;
    LokcModel *model = nullptr;
    KaMatrix4 tm;
    KaVector3 linear = {0, 0, 0};
    KaVector3 angular = {0, 0, 0};

    explicit PlacedModel(LokcGeometry *g) : geometry(g)
    {
        identity(tm);
        model = LokcModelCreate(g);
        LokcModelSetTransformPtr(model, tm);
        LokcModelSetVelocityPtrs(model, linear, angular);
    }
    ~PlacedModel()
    {
        if (model && gLokcFramework)
            LokcModelDestroy(model);
    }
    PlacedModel(const PlacedModel &) = delete;
    PlacedModel &operator=(const PlacedModel &) = delete;

    void at(double x, double y, double z)
    {
        tm[12] = x;
        tm[13] = y;
        tm[14] = z;
    }
    // Turns by `angle` (rad) about the unit axis, then moves to (x, y, z).
    void placed(double ax, double ay, double az, double angle, double x, double y, double z)
    {
        rotationAbout(tm, ax, ay, az, angle, x, y, z);
    }
    void moving(double vx, double vy, double vz)
    {
        linear[0] = vx;
        linear[1] = vy;
        linear[2] = vz;
    }
    void turning(double wx, double wy, double wz)
    {
        angular[0] = wx;
        angular[1] = wy;
        angular[2] = wz;
    }
    // Caches the bounds at the current transform.
    void computeBounds()
    {
        KaVector3 min, max;
        LokcModelComputeAABB(model, min, max);
    }
};

} // namespace kcdtest

#endif
