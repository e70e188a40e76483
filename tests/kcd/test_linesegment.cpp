#include <gtest/gtest.h>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/ixbasicprimitives.h"
#include "kcd/src/primitives/ixprimitivelinesegment.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "placed_model_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_linesegment {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PlacedModel;

class LineSegmentTest : public kcdtest::PrimitiveTest {};

int gHitsWritten;
int hitAtStart(LokcModel *, const KaVector3 p0, const KaVector3, LokcLineSegmentResult *result)
{
    ++gHitsWritten;
    result->position.setFrom(p0);
    result->normal.set(0, 0, 1);
    result->distance = 0;
    result->faceIndex = 7;
    return 1;
}

TEST_F(LineSegmentTest, TheDispatcherGoesThroughTheTypesFunction)
{
    PlacedModel cone(LokcConeCreate(1, 2));
    const KaVector3 p0 = {0, 0, 5}, p1 = {0, 0, -5};
    LokcLineSegmentResult result = {};
    result.primitiveModel = cone.model;
    result.faceIndex = 3;
    // No function for the type: a miss.
    EXPECT_EQ(LokcModelLineSegment(cone.model, p0, p1, &result), 0);
    EXPECT_EQ(result.model, cone.model);
    EXPECT_EQ(result.primitiveModel, nullptr);
    EXPECT_EQ(result.faceIndex, -1);
    LokcSetLineSegmentFn(kLokcGeometryCone, hitAtStart);
    gHitsWritten = 0;
    EXPECT_EQ(LokcModelLineSegment(cone.model, p0, p1, &result), 1);
    EXPECT_EQ(gHitsWritten, 1);
    EXPECT_EQ(result.faceIndex, 7);
    EXPECT_EQ(result.position.z, 5);
}

TEST_F(LineSegmentTest, NullArgumentsAreFatalAndMiss)
{
    MessageCapture capture;
    PlacedModel box(LokcBoxCreate(1, 1, 1));
    const KaVector3 p = {0, 0, 0};
    LokcLineSegmentResult result = {};
    EXPECT_EQ(LokcModelLineSegment(nullptr, p, p, &result), 0);
    EXPECT_EQ(LokcModelLineSegment(box.model, nullptr, p, &result), 0);
    EXPECT_EQ(LokcModelLineSegment(box.model, p, p, nullptr), 0);
    EXPECT_EQ(capture.count(Message::kFatal), 3u);
    EXPECT_EQ(result.model, nullptr);
}

// The primitives' segments, through the dispatcher as the registrar installs
// them.
class PrimitiveSegmentTest : public LineSegmentTest {
protected:
    void SetUp() override
    {
        LineSegmentTest::SetUp();
        LokcRegisterBasicPrimitiveInteractions();
    }
    int segment(PlacedModel &m, double x0, double y0, double z0, double x1, double y1, double z1)
    {
        const KaVector3 p0 = {x0, y0, z0}, p1 = {x1, y1, z1};
        result_ = LokcLineSegmentResult{};
        result_.normal.set(7, 7, 7); // stale values a query must not leave
        return LokcModelLineSegment(m.model, p0, p1, &result_);
    }
    void expectHit(double x, double y, double z, double nx, double ny, double nz, double distance)
    {
        EXPECT_NEAR(result_.position.x, x, 1e-12);
        EXPECT_NEAR(result_.position.y, y, 1e-12);
        EXPECT_NEAR(result_.position.z, z, 1e-12);
        EXPECT_NEAR(result_.normal.x, nx, 1e-12);
        EXPECT_NEAR(result_.normal.y, ny, 1e-12);
        EXPECT_NEAR(result_.normal.z, nz, 1e-12);
        EXPECT_NEAR(result_.distance, distance, 1e-12);
    }
    LokcLineSegmentResult result_;
};

TEST_F(PrimitiveSegmentTest, ASphereIsEnteredOrLeft)
{
    PlacedModel ball(LokcSphereCreate(2));
    ball.at(1, 1, 1);
    ASSERT_EQ(segment(ball, -9, 1, 1, 9, 1, 1), 1); // from outside: the entry
    expectHit(-1, 1, 1, -1, 0, 0, 8);
    ASSERT_EQ(segment(ball, 1, 1, 1, 1, 1, 9), 1); // from the centre: the exit, outward
    expectHit(1, 1, 3, 0, 0, 1, 2);
    EXPECT_EQ(segment(ball, 1, 1, 9, 1, 1, 5), 0);  // stopping short
    EXPECT_EQ(segment(ball, 1, 1, 5, 1, 1, 9), 0);  // pointing away
    EXPECT_EQ(segment(ball, -9, 4, 1, 9, 4, 1), 0); // passing by
    EXPECT_EQ(segment(ball, -1, 1, 1, -1, 1, 1), 0); // no length
}

TEST_F(PrimitiveSegmentTest, APlaneIsCrossedFromEitherSide)
{
    PlacedModel plane(LokcPlaneCreate());
    plane.at(0, 0, 1);
    ASSERT_EQ(segment(plane, 2, 3, 4, 2, 3, -2), 1); // from above
    expectHit(2, 3, 1, 0, 0, 1, 3);
    ASSERT_EQ(segment(plane, 2, 3, -2, 2, 3, 4), 1); // from below: negative distance, upward normal
    expectHit(2, 3, 1, 0, 0, 1, -3);
    ASSERT_EQ(segment(plane, 0, 0, 3, 0, 0, 1), 1);  // ending on it
    expectHit(0, 0, 1, 0, 0, 1, 2);
    EXPECT_EQ(segment(plane, 0, 0, 3, 0, 0, 2), 0);
    EXPECT_EQ(segment(plane, 0, 0, 1, 5, 0, 1), 0);  // lying in it
}

TEST_F(PrimitiveSegmentTest, ABoxIsEnteredThroughAFace)
{
    PlacedModel box(LokcBoxCreate(2, 4, 6));
    box.placed(0, 0, 1, 3.14159265358979323846 / 2, 10, 0, 0); // local x along world y
    ASSERT_EQ(segment(box, 10, -5, 0, 10, 5, 0), 1);          // along local +x: the -x face
    expectHit(10, -1, 0, 0, -1, 0, 4);
    ASSERT_EQ(segment(box, 20, 0, 0, 0, 0, 0), 1);            // along world -x = local +y: the +y face
    expectHit(12, 0, 0, 1, 0, 0, 8);
    EXPECT_EQ(segment(box, 20, 0, 0, 13, 0, 0), 0);           // stopping short
    EXPECT_EQ(segment(box, 20, 0, 5, 0, 0, 5), 0);            // passing over
}

// A segment starting inside reports its start at distance 0 with a defined
// normal, the way out through the nearest face, not the previous query's.
TEST_F(PrimitiveSegmentTest, ASegmentStartingInsideABoxHitsAtItsStart)
{
    PlacedModel box(LokcBoxCreate(2, 4, 6));
    box.at(0, 0, 10);
    ASSERT_EQ(segment(box, 0, 1.5, 10.5, 9, 9, 9), 1);
    expectHit(0, 1.5, 10.5, 0, 1, 0, 0);
    ASSERT_EQ(segment(box, 0, 0, 7.2, 9, 9, 9), 1);
    expectHit(0, 0, 7.2, 0, 0, -1, 0);
}

TEST(RayBox, TheFaceNamesItsAxisAndSide)
{
    const lsVec3 min(-1, -2, -3), max(1, 2, 3);
    lsVec3 hit;
    KaReal t;
    uint16_t face = 0;
    EXPECT_EQ(RayBoxIntersect(min, max, lsVec3(0, -5, 0), lsVec3(0, 1, 0), hit, t, face), 1);
    EXPECT_EQ(face, 1 | kLokcRayBoxMinimumSide);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(RayBoxIntersect(min, max, lsVec3(0, 0, 5), lsVec3(0, 0, -1), hit, t, face), 1);
    EXPECT_EQ(face, 2);
    EXPECT_EQ(RayBoxIntersect(min, max, lsVec3(0, 0, 0), lsVec3(0, 0, -1), hit, t, face), 2);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(RayBoxIntersect(min, max, lsVec3(0, 0, 5), lsVec3(0, 0, 1), hit, t, face), 0);
}

} // namespace

} // namespace test_linesegment
