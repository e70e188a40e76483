#ifndef TESTS_API_COLLISION_QUERY_SCENE_H
#define TESTS_API_COLLISION_QUERY_SCENE_H

// A frame with every pair test registered and one universe, for the
// line-segment, distance, elevation and ray-cast tests: shapes are placed in
// node-driven parts or collision sensors at a position (no rotation unless
// given).

#include <gtest/gtest.h>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkheightfield.h"
#include "api/foundation/zkarray.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace query_scene {

struct QueryScene : ::testing::Test {
    Zk::ZkFrame *frame = nullptr;
    Zk::ZkUniverse *universe = nullptr;

    void SetUp() override
    {
        frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new Zk::ZkUniverse();
        frame->addUniverse(universe);
    }
    void TearDown() override { Zk::ZkFrame::release(); }

    // A node-driven part at p (rows of tm: rotation, when given) carrying shape.
    Zk::ZkCollisionGeometry *addPart(Zk::ZkGeometry *shape, double x, double y, double z, Zk::ZkPart **out = nullptr,
                                     const double (*rotation)[3] = nullptr)
    {
        Zk::ZkPart *part = new Zk::ZkPart();
        place(part, x, y, z, rotation);
        Zk::ZkCollisionGeometry *g = part->addGeometry(shape, static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1.0);
        universe->addEntity(part);
        if (out)
            *out = part;
        return g;
    }
    Zk::ZkCollisionGeometry *addSensor(Zk::ZkGeometry *shape, double x, double y, double z,
                                       Zk::ZkCollisionSensor **out = nullptr, const double (*rotation)[3] = nullptr)
    {
        Zk::ZkCollisionSensor *sensor = new Zk::ZkCollisionSensor();
        place(sensor, x, y, z, rotation);
        Zk::ZkCollisionGeometry *g = sensor->addGeometry(shape, static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1.0);
        universe->addEntity(sensor);
        if (out)
            *out = sensor;
        return g;
    }
    static void place(Zk::ZkEntity *e, double x, double y, double z, const double (*rotation)[3])
    {
        double tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
        if (rotation)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    tm[i][j] = rotation[i][j];
        e->setTransform(tm);
    }

    // A field of n x n cells of size c whose vertex (i, j) lies at height
    // base + slope (x - x0) along x, x = x0 + i c, y = y0 + j c.
    static Zk::ZkHeightField *slopedField(int n, double c, double x0, double y0, double base, double slope)
    {
        Zk::ZkArray<double> heights;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                heights.push_back(base + slope * i * c);
        return new Zk::ZkHeightField(n, n, c, c, x0, y0, heights);
    }
};

} // namespace query_scene

#endif
