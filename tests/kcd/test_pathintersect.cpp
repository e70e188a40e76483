#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_pair_contract.h"
#include "placed_model_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_pathintersect {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PlacedModel;
using kcdtest::ResultStorage;

// What the probe pair test saw at each call: the first model's x and the
// contacts its request asked for.
struct Call {
    double x1;
    int asked;
};
std::vector<Call> gCalls;

// Two balls of radius 0.5 (centre distance below 1 touches): one contact
// when contacts are wanted, at the midpoint, its depth the overlap.
int probeBalls(LokcModelPair *pair, LokcIntersectResult *result)
{
    const KaReal *a = pair->model1->mGlobalTM + 12;
    const KaReal *b = pair->model2->mGlobalTM + 12;
    gCalls.push_back({a[0], pair->request->contactMaxCount});
    LokcIntersectResultClear(result);
    const lsVec3 d(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    const double distance = d.norm();
    if (distance > 1)
        return 0;
    result->normal = d * (1 / distance);
    const int wanted = std::min(pair->request->contactMaxCount, result->contactMaxCount);
    if (wanted > 0) {
        LokcContact &c = result->contacts[result->contactCount++];
        c = LokcContact{};
        c.normal = d * (1 / distance);
        c.position.set((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2);
        c.separation = distance - 1;
    }
    return 1;
}

int gSafeTimeAnswer;
double gSafeTime;
int probeSafeTime(LokcModelPair *, KaReal, LokcSafeTimeResult *result)
{
    result->safeTime = gSafeTime;
    return gSafeTimeAnswer;
}

class PathIntersectTest : public kcdtest::PrimitiveTest {
protected:
    void SetUp() override
    {
        kcdtest::PrimitiveTest::SetUp();
        a_ = std::make_unique<PlacedModel>(LokcSphereCreate(0.5));
        b_ = std::make_unique<PlacedModel>(LokcSphereCreate(0.5));
        LokcModelPairInit(&pair_, a_->model, b_->model);
        pair_.intersectFn = probeBalls;
        gCalls.clear();
    }
    void TearDown() override
    {
        a_.reset();
        b_.reset();
        kcdtest::PrimitiveTest::TearDown();
    }
    // Ball 1 starts at x0 and moves at v along x towards ball 2 at the origin.
    void approach(double x0, double v, bool flag1, bool flag2)
    {
        a_->at(x0, 0, 0);
        a_->moving(v, 0, 0);
        LokcModelSetPathIntersectEnabled(a_->model, flag1);
        LokcModelSetPathIntersectEnabled(b_->model, flag2);
        a_->computeBounds();
        b_->computeBounds();
    }
    std::unique_ptr<PlacedModel> a_, b_;
    LokcModelPair pair_;
};

TEST_F(PathIntersectTest, WithoutFlagOrTimeStepItIsAPlainIntersection)
{
    struct Case {
        bool flag;
        double h;
    } cases[] = {{false, 0.1}, {true, 0}};
    for (const Case &c : cases) {
        approach(-0.9, -100, c.flag, false); // touching now, leaving fast
        gCalls.clear();
        ResultStorage storage(4);
        EXPECT_EQ(LokcPathIntersect(&pair_, &storage.result, c.h), 1);
        EXPECT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(storage.result.touch, 1);
        EXPECT_EQ(storage.result.contactCount, 1);
        EXPECT_EQ(storage.result.timeOfImpact, 0);
        EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
    }
}

// maxPenetrationFactor 0.1: blocks of 5 sub-steps tested for touching only,
// then the last block sub-step by sub-step with full contacts.
TEST_F(PathIntersectTest, CoarseBlocksFindTheBlockThenSubStepsFindTheMoment)
{
    // Ball 1 (extent 0.5) flagged, from x = -2.72 at 100 m/s over 0.02 s: 2 m
    // of travel against 0.5 x 0.1 gives 40 sub-steps of 0.0005 s (5 cm each).
    // The balls touch from x = -1 on: first at sub-step 35 (x = -0.97).
    approach(-2.72, 100, true, false);
    EXPECT_EQ(LokcPathSubstepCount(a_->model, b_->model, 0.02, 0.1), 40);
    LokcRequest *request = pair_.request;
    const LokcRequest before = *request;
    ResultStorage storage(4);
    EXPECT_EQ(LokcPathIntersect(&pair_, &storage.result, 0.02), 1);
    ASSERT_EQ(storage.result.touch, 1);
    ASSERT_EQ(storage.result.contactCount, 1);
    EXPECT_NEAR(storage.result.timeOfImpact, 35 * 0.0005, 1e-12);
    EXPECT_NEAR(storage.result.contacts[0].separation, -0.03, 1e-9);
    // Sub-step 0 with contacts, coarse sub-steps 5 .. 35 without, then 31 .. 35.
    const int expected[][2] = {{0, 4},  {5, 0},  {10, 0}, {15, 0}, {20, 0}, {25, 0}, {30, 0},
                               {35, 0}, {31, 4}, {32, 4}, {33, 4}, {34, 4}, {35, 4}};
    ASSERT_EQ(gCalls.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t k = 0; k < gCalls.size(); ++k) {
        EXPECT_NEAR(gCalls[k].x1, -2.72 + 0.05 * expected[k][0], 1e-9) << k;
        EXPECT_EQ(gCalls[k].asked, expected[k][1]) << k;
    }
    // The request is the pair's own again, unchanged; so are the transforms.
    EXPECT_EQ(pair_.request, request);
    EXPECT_EQ(request->contactMaxCount, before.contactMaxCount);
    EXPECT_EQ(request->maxPenetrationFactor, before.maxPenetrationFactor);
    EXPECT_EQ(a_->model->mGlobalTM, a_->tm);
    EXPECT_EQ(b_->model->mGlobalTM, b_->tm);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair_, storage.result));
}

// 40 sub-steps in blocks of 5: a touch that begins after sub-step 35 is
// found by testing the step's last sub-step as well.
TEST_F(PathIntersectTest, TheSubStepsAfterTheLastWholeBlockAreSearchedToo)
{
    approach(-2.79, 100, true, false); // touching from sub-step 36 (x = -0.99) on
    ResultStorage storage(4);
    LokcPathIntersect(&pair_, &storage.result, 0.02);
    ASSERT_EQ(storage.result.touch, 1);
    EXPECT_NEAR(storage.result.timeOfImpact, 36 * 0.0005, 1e-12);
    ASSERT_GE(gCalls.size(), 3u);
    EXPECT_NEAR(gCalls[gCalls.size() - 2].x1, -2.79 + 0.05 * 39, 1e-9); // the last sub-step, coarse
    EXPECT_EQ(gCalls[gCalls.size() - 2].asked, 0);
}

TEST_F(PathIntersectTest, AFactorOfOneHalfTestsEverySubStepWithContacts)
{
    LokcRequest request;
    LokcRequestInit(&request);
    request.maxPenetrationFactor = 0.5;
    pair_.request = &request;
    approach(-2.72, 100, true, false); // 8 sub-steps of 0.25 m
    ResultStorage storage(4);
    LokcPathIntersect(&pair_, &storage.result, 0.02);
    for (const Call &c : gCalls)
        EXPECT_EQ(c.asked, 4);
    EXPECT_EQ(storage.result.touch, 1);
}

// A request that asks for no contacts (a sensor's) still learns that the
// pair touches.
TEST_F(PathIntersectTest, ATouchOnlyRequestStillReportsTheTouch)
{
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 0;
    pair_.request = &request;
    approach(-2.72, 100, true, false);
    ResultStorage storage(4);
    LokcPathIntersect(&pair_, &storage.result, 0.02);
    EXPECT_EQ(storage.result.touch, 1);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_GT(storage.result.timeOfImpact, 0);
}

TEST_F(PathIntersectTest, APairThatNeverTouchesReportsNothing)
{
    approach(-3, -100, true, true);
    ResultStorage storage(4);
    EXPECT_EQ(LokcPathIntersect(&pair_, &storage.result, 0.02), 1);
    EXPECT_EQ(storage.result.touch, 0);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_EQ(a_->model->mGlobalTM, a_->tm);
}

TEST_F(PathIntersectTest, TheSafeTimeSkipsOrStartsTheSearch)
{
    approach(-2.72, 100, true, false);
    pair_.pathIntersectFn = LokcPathIntersectBySafeTime;
    pair_.safetimeFn = probeSafeTime;
    ResultStorage storage(4);

    gSafeTimeAnswer = 0; // cannot touch within the step
    gSafeTime = 0.02;
    EXPECT_EQ(LokcPathIntersect(&pair_, &storage.result, 0.02), 1);
    EXPECT_EQ(storage.result.touch, 0);
    EXPECT_TRUE(gCalls.empty());

    gSafeTimeAnswer = 1; // may touch from 0.017 s on (x = -1.02)
    gSafeTime = 0.017;
    EXPECT_EQ(LokcPathIntersect(&pair_, &storage.result, 0.02), 1);
    EXPECT_EQ(storage.result.touch, 1);
    ASSERT_FALSE(gCalls.empty());
    EXPECT_NEAR(gCalls[0].x1, -1.02, 1e-9);
    EXPECT_GT(storage.result.timeOfImpact, 0.0171);
    EXPECT_LE(storage.result.timeOfImpact, 0.02);
    EXPECT_EQ(a_->model->mGlobalTM, a_->tm);
}

// A flat model's missing extent is taken from the other model; two flat
// models moving across their flat axis get the most sub-steps; infinite
// extents (a plane's) ask for none.
TEST_F(PathIntersectTest, SubStepCountsOfDegenerateExtents)
{
    PlacedModel flat(LokcBoxCreate(1, 1, 0)), flat2(LokcBoxCreate(2, 2, 0)), plane(LokcPlaneCreate());
    flat.computeBounds();
    flat2.computeBounds();
    plane.computeBounds();
    b_->computeBounds();
    LokcModelSetPathIntersectEnabled(flat.model, 1);
    flat.moving(0, 0, -100);
    // Against a ball of extent 0.5: 100 x 0.01 / (0.5 x 0.1) = 20.
    EXPECT_EQ(LokcPathSubstepCount(flat.model, b_->model, 0.01, 0.1), 20);
    EXPECT_EQ(LokcPathSubstepCount(flat.model, plane.model, 0.01, 0.1), 1);
    LokcModelSetPathIntersectEnabled(flat2.model, 1);
    EXPECT_EQ(LokcPathSubstepCount(flat.model, flat2.model, 0.01, 0.1), kLokcPathMaxSubsteps);
    flat.moving(1, 0, 0); // along its extent: 1 x 0.01 / (0.5 x 0.5 x 0.1)
    EXPECT_EQ(LokcPathSubstepCount(flat.model, flat2.model, 0.01, 0.1), 1);
}

TEST_F(PathIntersectTest, APairWithoutIntersectFunctionGetsTheEmptyOne)
{
    MessageCapture capture;
    pair_.intersectFn = nullptr;
    ResultStorage storage(4);
    storage.result.touch = 1;
    EXPECT_EQ(LokcPathIntersect(&pair_, &storage.result, 0.02), 0);
    EXPECT_EQ(storage.result.touch, 0);
    EXPECT_EQ(pair_.intersectFn, LokcEmptyIntersect);
    EXPECT_EQ(capture.count(Message::kWarning), KA_DEBUG ? 1u : 0u);
    if (KA_DEBUG) {
        EXPECT_NE(capture.all()[0].text.find("Sphere (-1) Sphere (-1)."), std::string::npos);
    }
    capture.clear();
    EXPECT_EQ(LokcPathIntersect(&pair_, &storage.result, 0.02), 1); // the empty function runs silently
    EXPECT_TRUE(capture.all().empty());
}

TEST_F(PathIntersectTest, SafeTimeIsTheWholeStepWithoutAFunctionOrForAnUnimplementedCase)
{
    MessageCapture capture;
    LokcSafeTimeResult result = {nullptr, -1};
    EXPECT_EQ(LokcSafeTime(&pair_, 0.02, &result), 0);
    EXPECT_EQ(result.safeTime, 0.02);
    pair_.safetimeFn = probeSafeTime;
    gSafeTimeAnswer = 2;
    gSafeTime = 0.001;
    EXPECT_EQ(LokcSafeTime(&pair_, 0.02, &result), 1);
    EXPECT_EQ(result.safeTime, 0.02);
    EXPECT_EQ(capture.count(Message::kWarning), KA_DEBUG ? 1u : 0u);
    gSafeTimeAnswer = 1;
    EXPECT_EQ(LokcSafeTime(&pair_, 0.02, &result), 1);
    EXPECT_EQ(result.safeTime, 0.001);
    EXPECT_EQ(result.pair, &pair_);
}

TEST_F(PathIntersectTest, IntersectAtTimeMovesBothModelsForOneTest)
{
    approach(-3, 100, false, false);
    ResultStorage storage(4);
    EXPECT_EQ(LokcIntersectAtTime(&pair_, &storage.result, 0.0205), 1);
    EXPECT_EQ(storage.result.touch, 1);
    EXPECT_EQ(storage.result.timeOfImpact, 0.0205);
    EXPECT_NEAR(storage.result.contacts[0].separation, -0.05, 1e-9);
    EXPECT_EQ(a_->model->mGlobalTM, a_->tm);
}

} // namespace

} // namespace test_pathintersect
