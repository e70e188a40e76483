// Closest distances between geometries and between sensors, and the
// registration of the distance functions across ZkFrameRegisterAllInteractions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "api/collision/zkdistance.h"
#include "api/collision/zksphere.h"
#include "bridge_scene.h"
#include "query_scene.h"

namespace test_distance {

using namespace Zk;
using query_scene::QueryScene;

using DistanceTest = QueryScene;

// Unit spheres 5 apart are 3 apart, and the record is oriented to the
// arguments whichever order the collision module gives the pair; the same
// holds after the pair tests are registered again.
TEST_F(DistanceTest, UnitSpheresFiveApartAreThreeApartInArgumentOrder)
{
    ZkCollisionSensor *s0 = nullptr, *s1 = nullptr;
    ZkCollisionGeometry *a = addSensor(new ZkSphere(1), 0, 0, 0, &s0);
    ZkCollisionGeometry *b = addPart(new ZkSphere(1), 3, 4, 0, reinterpret_cast<ZkPart **>(&s1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "after a second registration" : "first registration");
        if (round)
            ZkFrameRegisterAllInteractions(frame);
        for (int swap = 0; swap < 2; ++swap) {
            ZkCollisionGeometry *g0 = swap ? b : a, *g1 = swap ? a : b;
            ZkDistanceResult r;
            EXPECT_NEAR(distance(g0, g1, &r), 3.0, 1e-12);
            EXPECT_EQ(r.geometry0, g0);
            EXPECT_EQ(r.geometry1, g1);
            EXPECT_NEAR(r.distance, 3.0, 1e-12);
            // Closest points on each sphere's surface, toward the other.
            const double *c0 = g0->getTransformPtr() + 12, *c1 = g1->getTransformPtr() + 12;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(r.point0[k], c0[k] + (c1[k] - c0[k]) / 5, 1e-12);
                EXPECT_NEAR(r.point1[k], c1[k] + (c0[k] - c1[k]) / 5, 1e-12);
            }
        }
        ZkDistanceResult sr;
        EXPECT_NEAR(distance(s0, s1, &sr), 3.0, 1e-12);
        EXPECT_EQ(sr.geometry0, a);
        ZkDistanceRequest request;
        EXPECT_NEAR(approximateDistance(a, b, &request, nullptr), 3.0, 1e-9);
    }
}

// A sensor's distance is the smallest over its geometry pairs; sensors
// without geometries are as far apart as can be.
TEST_F(DistanceTest, SensorDistanceIsTheMinimumOverGeometryPairs)
{
    ZkCollisionSensor *s0 = nullptr, *s1 = nullptr, *empty0 = new ZkCollisionSensor(), *empty1 = new ZkCollisionSensor();
    universe->addEntity(empty0);
    universe->addEntity(empty1);
    addSensor(new ZkSphere(1), 0, 0, 0, &s0);
    ZkCollisionGeometry *second = s0->addGeometry(new ZkBox(1, 1, 1), static_cast<ZkMaterial *>(nullptr), nullptr, 1);
    const double tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {6, 0, 0, 1}};
    second->setRelativeTransform(tm);
    s0->updateTransform();
    ZkCollisionGeometry *target = addSensor(new ZkSphere(0.5), 10, 0, 0, &s1);
    s1->addGeometry(new ZkSphere(0.5), static_cast<ZkMaterial *>(nullptr), nullptr, 1);

    ZkDistanceResult r;
    // Box face at x = 6.5, sphere surface at 9.5.
    EXPECT_NEAR(distance(s0, s1, &r), 3.0, 1e-9);
    EXPECT_EQ(r.geometry0, second);
    EXPECT_EQ(r.geometry1, target);
    EXPECT_NEAR(r.point0[0], 6.5, 1e-9);
    EXPECT_EQ(distance(empty0, empty1, &r), DBL_MAX);
    EXPECT_EQ(r.distance, DBL_MAX);
    EXPECT_EQ(r.geometry0, nullptr);
    EXPECT_EQ(distance(empty0, s1, nullptr), DBL_MAX);
    EXPECT_EQ(approximateDistance(empty0, empty1, nullptr, nullptr), DBL_MAX);
}

TEST_F(DistanceTest, RegistrationIsRearmedByRegistrationAndByANewFrame)
{
    ZkCollisionGeometry *a = addSensor(new ZkSphere(1), 0, 0, 0);
    ZkCollisionGeometry *b = addSensor(new ZkSphere(1), 0, 0, 5);
    EXPECT_NEAR(distance(a, b, nullptr), 3.0, 1e-12);
    EXPECT_TRUE(_isDistanceRegistered());
    ZkFrameRegisterAllInteractions(frame);
    EXPECT_FALSE(_isDistanceRegistered());
    EXPECT_NEAR(distance(a, b, nullptr), 3.0, 1e-12);
    TearDown(); // the frame goes
    EXPECT_FALSE(_isDistanceRegistered());
    SetUp();
    a = addSensor(new ZkSphere(1), 0, 0, 0);
    b = addSensor(new ZkSphere(1), 0, 0, 5);
    EXPECT_NEAR(distance(a, b, nullptr), 3.0, 1e-12);
}

TEST_F(DistanceTest, BadArgumentsGiveTheLargestDouble)
{
    bridge_scene::Messages messages;
    ZkCollisionGeometry *a = addSensor(new ZkSphere(1), 0, 0, 0);
    ZkDistanceResult r;
    r.distance = 1;
    EXPECT_EQ(distance(a, nullptr, &r), DBL_MAX);
    EXPECT_EQ(r.distance, DBL_MAX);
    EXPECT_EQ(distance(static_cast<const ZkCollisionSensor *>(nullptr), nullptr, nullptr), DBL_MAX);
    EXPECT_EQ(messages.warnings.size(), 2u);
}

} // namespace test_distance
