#include <gtest/gtest.h>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcone.h"
#include "placed_model_support.h"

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

} // namespace
