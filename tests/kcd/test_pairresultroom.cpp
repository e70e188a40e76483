#include <gtest/gtest.h>

#include <functional>

#include "shape_pair_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_pairresultroom {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PlacedModel;

class PairResultRoomTest : public kcdtest::ShapePairTest {};

// Every primitive pair that writes into the caller's result answers a result
// without room the same way: contacts asked for and a capacity of 0 is
// warning 27 in either configuration, and the models still touch, with no
// contact written; a request that asks for none is quiet.
TEST_F(PairResultRoomTest, AResultWithoutRoomWarnsAndTouchesWithoutContacts)
{
    using Make = std::function<LokcGeometry *()>;
    const Make spheres = [] { return LokcSphereCreate(0.5); };
    const Make boxes = [] { return box(0.5, 0.5, 0.5); };
    const Make capsules = [] { return capsule(0.4, 0.5); };
    const Make cylinders = [] { return cylinder(0.5, 0.5); };
    const Make cones = [] { return LokcConeCreate(1, 0.5); };
    const Make planes = [] { return LokcPlaneCreate(); };
    struct Case {
        const char *name;
        Make first, second;
        bool onPlane; // the first at z = 0.2 over the plane; else both overlap
    } cases[] = {
        {"sphere-sphere", spheres, spheres, false},     {"sphere-plane", spheres, planes, true},
        {"box-plane", boxes, planes, true},             {"box-sphere", boxes, spheres, false},
        {"box-box", boxes, boxes, false},               {"capsule-sphere", capsules, spheres, false},
        {"cylinder-sphere", cylinders, spheres, false}, {"cone-sphere", cones, spheres, false},
        {"capsule-plane", capsules, planes, true},      {"cylinder-plane", cylinders, planes, true},
        {"cone-plane", cones, planes, true},            {"box-capsule", boxes, capsules, false},
        {"capsule-capsule", capsules, capsules, false}, {"cylinder-capsule", cylinders, capsules, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PlacedModel a(k.first()), b(k.second());
        if (k.onPlane)
            a.at(0, 0, 0.2);
        else
            b.at(0.3, 0.1, 0.2);
        request_.contactMaxCount = 4;
        ASSERT_EQ(intersect(a, b, 8), 1);
        EXPECT_GT(result().contactCount, 0);

        MessageCapture capture;
        EXPECT_EQ(intersect(a, b, 0), 1);
        EXPECT_EQ(result().contactCount, 0);
        EXPECT_EQ(result().groupCount, 0);
        ASSERT_EQ(capture.all().size(), 1u);
        EXPECT_EQ(capture.only().text, "Lokc: Internal error: Ran out of contact in pool, \n");
        EXPECT_EQ(capture.only().kind, Message::kWarning);

        request_.contactMaxCount = 0;
        capture.clear();
        EXPECT_EQ(intersect(a, b, 0), 1);
        EXPECT_EQ(result().contactCount, 0);
        EXPECT_TRUE(capture.all().empty());
    }
}

} // namespace

} // namespace test_pairresultroom
