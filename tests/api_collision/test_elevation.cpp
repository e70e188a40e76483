// Ground height under a point (height fields) and under a box (part
// geometries), with the bad arguments each refuses.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "api/collision/zkelevation.h"
#include "api/collision/zksphere.h"
#include "bridge_scene.h"
#include "query_scene.h"

namespace test_elevation {

using namespace Zk;
using query_scene::QueryScene;

using ElevationTest = QueryScene;

// A field lying on its side (its z along world +y) answers for up = 1 only.
const double kOnItsSide[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};

TEST_F(ElevationTest, PositionElevationIsTheHighestAlignedFieldUnderThePoint)
{
    ZkCollisionSensor *flat = nullptr, *raised = nullptr, *box = nullptr, *side = nullptr;
    addPart(new ZkHeightField(10, 10, 1, 1, 2.0), 0, 0, 0, reinterpret_cast<ZkPart **>(&flat));
    // Height 0.5 in a field lifted by 2: surface at 2.5, over x, y in [-1, 1] only.
    addSensor(new ZkHeightField(2, 2, 1, 1, 0.5), 0, 0, 2, &raised);
    addPart(new ZkBox(1, 1, 1), 0, 0, 5, reinterpret_cast<ZkPart **>(&box));
    addSensor(new ZkHeightField(10, 10, 1, 1, 3.0), 0, 0, 0, &side, kOnItsSide);

    struct Case {
        ZkCollisionSensor *list[3];
        int count;
        double x, y;
        double height;
    };
    const Case cases[] = {
        {{flat}, 1, 0.3, 0.2, 2.0},
        {{flat, raised, box}, 3, 0.3, 0.2, 2.5},
        {{flat, raised}, 2, 3.0, 0.2, 2.0},  // off the small field: the flat one only
        {{box}, 1, 0.0, 0.0, -DBL_MAX},
        {{side}, 1, 0.0, 0.0, -DBL_MAX},     // not aligned with up = 2
        {{flat}, 0, 0.0, 0.0, -DBL_MAX},
    };
    for (const Case &c : cases) {
        double p[3] = {c.x, c.y, 10}, n[3] = {9, 9, 9};
        EXPECT_EQ(ZkElevation::getObjectListPositionElevation(p, 2, c.list, c.count, n), c.height)
            << c.count << " " << c.x;
        // The field's normal, or the up axis when nothing contributed; an
        // empty list answers at once.
        EXPECT_EQ(n[0], c.count > 0 ? 0 : 9);
        EXPECT_EQ(n[1], c.count > 0 ? 0 : 9);
        EXPECT_NEAR(n[2], c.count > 0 ? 1 : 9, 1e-12);
    }
    // The field on its side counts for up = 1: its surface lies at y = 3.
    double p[3] = {0.2, 10, 0.3}, n[3];
    EXPECT_NEAR(ZkElevation::getObjectListPositionElevation(p, 1, &side, 1, n), 3.0, 1e-12);
    EXPECT_NEAR(n[1], 1.0, 1e-12);
}

TEST_F(ElevationTest, PositionNormalFollowsASlopedField)
{
    ZkCollisionSensor *field = nullptr;
    const double s = 0.5;
    addSensor(slopedField(8, 1.0, -4, -4, -4 * s, s), 0, 0, 0, &field);
    double p[3] = {1.25, 0.5, 0}, n[3];
    EXPECT_NEAR(ZkElevation::getObjectListPositionElevation(p, 2, &field, 1, n), s * 1.25, 1e-12);
    const double k = 1 / std::sqrt(1 + s * s);
    EXPECT_NEAR(n[0], -s * k, 1e-12);
    EXPECT_NEAR(n[1], 0, 1e-12);
    EXPECT_NEAR(n[2], k, 1e-12);
}

TEST_F(ElevationTest, BadArgumentsGiveTheLowestDouble)
{
    bridge_scene::Messages messages;
    ZkCollisionSensor *field = nullptr;
    addSensor(new ZkHeightField(4, 4, 1, 1, 0.0), 0, 0, 0, &field);
    double p[3] = {0, 0, 1}, lo[3] = {0, 0, 1}, hi[3] = {1, 1, 2};
    EXPECT_EQ(ZkElevation::getObjectListPositionElevation(p, 3, &field, 1, nullptr), -DBL_MAX);
    EXPECT_EQ(ZkElevation::getObjectListBBoxElevation(lo, hi, -1, &field, 1), -DBL_MAX);
    EXPECT_EQ(bridge_scene::Messages::count(messages.fatals, "up must be within 0 and 2"), 2);
    double nan[3] = {NAN, 0, 0};
    EXPECT_EQ(ZkElevation::getObjectListPositionElevation(nan, 2, &field, 1, nullptr), -DBL_MAX);
    EXPECT_EQ(ZkElevation::getObjectListBBoxElevation(nan, hi, 2, &field, 1), -DBL_MAX);
    EXPECT_EQ(ZkElevation::getObjectListBBoxElevation(hi, lo, 2, &field, 1), -DBL_MAX); // sizes below 0
    EXPECT_EQ(ZkElevation::getObjectListBBoxElevation(lo, hi, 2, nullptr, 1), -DBL_MAX);
    EXPECT_EQ(messages.warnings.size(), 3u);
}

// A 1 x 1 x 1 probe lowered onto part geometries: it stops where its bottom
// first touches, within size / 200 (plus the pair tests' contact tolerance).
TEST_F(ElevationTest, BoxElevationRestsOnTheHighestSurfaceUnderTheBox)
{
    ZkPart *ground = nullptr, *slope = nullptr, *ball = nullptr;
    addPart(new ZkBox(10, 10, 1), 0, 0, -0.5, &ground); // top at 0
    const double s = 0.2;
    addPart(slopedField(20, 1.0, 20, -10, 0.0, s), 0, 0, 0, &slope); // z = s (x - 20) over x in [20, 40]
    addPart(new ZkSphere(0.5), 0, 0, 0, &ball);
    ZkCollisionSensor *sensorOnly = nullptr;
    addSensor(new ZkBox(10, 10, 1), 0, 0, 3, &sensorOnly);
    const double tolerance = 1.0 / 200 + 1e-3;

    ZkCollisionSensor *groundList[1] = {ground};
    double lo[3] = {-0.5, -0.5, 3}, hi[3] = {0.5, 0.5, 4};
    EXPECT_NEAR(ZkElevation::getObjectListBBoxElevation(lo, hi, 2, groundList, 1), 0.0, tolerance);

    // Over the slope the highest point under the box is at its far edge, x = 30.5.
    ZkCollisionSensor *slopeList[1] = {slope};
    double lo2[3] = {29.5, -0.5, 5}, hi2[3] = {30.5, 0.5, 6};
    EXPECT_NEAR(ZkElevation::getObjectListBBoxElevation(lo2, hi2, 2, slopeList, 1), s * 10.5, tolerance);

    // A ball of radius 0.5 centred at 0 rising through the ground: its top, 0.5.
    ZkCollisionSensor *both[2] = {ground, ball};
    EXPECT_NEAR(ZkElevation::getObjectListBBoxElevation(lo, hi, 2, both, 2), 0.5, tolerance);

    // Sensors are not ground, and nothing near the box gives the lowest double.
    EXPECT_EQ(ZkElevation::getObjectListBBoxElevation(lo, hi, 2, &sensorOnly, 1), -DBL_MAX);
    double farLo[3] = {100, 100, 0}, farHi[3] = {101, 101, 1};
    EXPECT_EQ(ZkElevation::getObjectListBBoxElevation(farLo, farHi, 2, groundList, 1), -DBL_MAX);
}

} // namespace test_elevation
