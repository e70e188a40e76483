#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "composite_support.h"
#include "kaglobals/include/kapool.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd_pair_contract.h"
#include "placed_model_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_compositepairs {

namespace {

using kcdtest::Composite;
using kcdtest::CompositeTest;
using kcdtest::Element;
using kcdtest::PlacedModel;

// Counts the filter's questions; refuses the model whose user data is `refused`.
struct FilterLog {
    int asked = 0;
    void *refused = nullptr;
};
FilterLog gFilterLog;
int acceptUnlessRefused(void *, void *userData1, void *userData2)
{
    ++gFilterLog.asked;
    return !gFilterLog.refused || (userData1 != gFilterLog.refused && userData2 != gFilterLog.refused);
}

// Two unit cubes sinking 0.01 m into the ground plane at x = -2 and x = 2.
class CompositeOnPlane : public CompositeTest {
protected:
    void SetUp() override
    {
        CompositeTest::SetUp();
        gFilterLog = FilterLog();
        LokcSetIntersectFilterAcceptFn(acceptUnlessRefused);
        composite = std::make_unique<Composite>();
        left = std::make_unique<Element>(LokcBoxCreate(1, 1, 1), -2, 0, 0.49);
        right = std::make_unique<Element>(LokcBoxCreate(1, 1, 1), 2, 0, 0.49);
        composite->add(*left);
        composite->add(*right);
        plane = std::make_unique<PlacedModel>(LokcPlaneCreate());
        LokPoolInitDefault(&pool, 2, 16 * static_cast<int>(sizeof(LokcContact)), 0);
        result.contacts = contacts;
        result.contactMaxCount = 16;
        result.contactPool = &pool;
    }
    void TearDown() override
    {
        LokcSetIntersectFilterAcceptFn(nullptr);
        LokPoolDestroy(&pool);
        plane.reset();
        left.reset();
        right.reset();
        composite.reset();
        CompositeTest::TearDown();
    }
    // The pair (composite, plane) through the dispatch, as the bridge runs it.
    int intersect()
    {
        composite->computeBounds();
        plane->computeBounds();
        LokcModelPairInit(&pair, composite->model, plane->model);
        LokcHello(&pair);
        LokcIntersect(&pair, &result);
        LokcGoodbye(&pair);
        return result.touch;
    }
    // Contacts with x below 0 (from the left cube) and above.
    void sides(int &fromLeft, int &fromRight) const
    {
        fromLeft = fromRight = 0;
        for (int k = 0; k < result.contactCount; ++k)
            (contacts[k].position.x < 0 ? fromLeft : fromRight) += 1;
    }

    std::unique_ptr<Composite> composite;
    std::unique_ptr<Element> left, right;
    std::unique_ptr<PlacedModel> plane;
    LokPool pool;
    LokcContact contacts[16];
    LokcIntersectResult result = {};
    LokcModelPair pair;
};

TEST_F(CompositeOnPlane, ContactsComeFromEveryElementPointingAsForTheCompositePair)
{
    ASSERT_EQ(intersect(), 1);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
    EXPECT_EQ(pair.model1, composite->model);
    EXPECT_LE(result.contactCount, LokcGetDefaultRequest()->contactMaxCount);
    int fromLeft, fromRight;
    sides(fromLeft, fromRight);
    EXPECT_GE(fromLeft, 1);
    EXPECT_GE(fromRight, 1);
    for (int k = 0; k < result.contactCount; ++k) {
        EXPECT_NEAR(contacts[k].normal.z, 1, 1e-12); // from the plane towards the composite
        EXPECT_NEAR(contacts[k].separation, -0.01, 1e-9);
    }
    EXPECT_NEAR(result.normal.z, 1, 1e-12);
    EXPECT_EQ(pool.flags, 0u);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 0); // the scratch buffer went back
}

TEST_F(CompositeOnPlane, ElementContactsAreTurnedWhenTheElementPairWasNotExchanged)
{
    // Box against sphere is registered box first: the element pair (box,
    // sphere) keeps its order and its contacts point towards the box.
    Element ball(LokcSphereCreate(0.5), 0, 0, 0.49);
    Composite balls;
    balls.add(ball);
    PlacedModel ground(LokcBoxCreate(10, 10, 1));
    ground.at(0, 0, -0.5);
    // The tags tell the composite's side: its contacts name the element first.
    LokcModelSetTag(balls.model, 1);
    LokcModelSetTag(ball.model, 1);
    LokcModelSetTag(ground.model, 2);
    balls.computeBounds();
    ground.computeBounds();
    LokcModelPairInit(&pair, balls.model, ground.model);
    LokcHello(&pair);
    ASSERT_EQ(LokcIntersect(&pair, &result), 1);
    LokcGoodbye(&pair);
    ASSERT_GE(result.contactCount, 1);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
    EXPECT_NEAR(contacts[0].normal.z, 1, 1e-12);
    EXPECT_NEAR(contacts[0].separation, -0.01, 1e-9);
    EXPECT_EQ(contacts[0].model1, ball.model);
    EXPECT_EQ(contacts[0].model2, ground.model);
    EXPECT_EQ(contacts[0].dims & 0xff, 3); // the sphere's curved surface, now the first model's
    // The point stays at the sphere's deepest point (z = -0.01), within the
    // depth of both surfaces; moved on across the depth it lay 0.02 into the
    // box, off both surfaces.
    EXPECT_NEAR(contacts[0].position.z, -0.01, 1e-9);
}

TEST_F(CompositeOnPlane, TouchOnlyStopsAtTheFirstTouchingElement)
{
    // Both cubes carry a filter, so every tested element asks it once.
    int filter;
    left->model->mIntersectFilter = &filter;
    right->model->mIntersectFilter = &filter;
    LokcRequest touchOnly;
    LokcRequestInit(&touchOnly);
    touchOnly.contactMaxCount = 0;
    composite->computeBounds();
    plane->computeBounds();
    LokcModelPairInit(&pair, composite->model, plane->model);
    LokcHelloWithRequest(&pair, &touchOnly);
    EXPECT_EQ(LokcIntersect(&pair, &result), 1);
    LokcGoodbye(&pair);
    EXPECT_EQ(result.contactCount, 0);
    EXPECT_EQ(gFilterLog.asked, 1);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 0);
}

TEST_F(CompositeOnPlane, DisabledOrFilteredElementsGiveNoContacts)
{
    enum How { kStatus1, kStatus2, kFiltered };
    for (How how : {kStatus1, kStatus2, kFiltered}) {
        LokcModelSetTemporaryDisabledStatus(left->model, 0);
        left->model->mIntersectFilter = nullptr;
        gFilterLog.refused = nullptr;
        if (how == kFiltered) {
            static int filter;
            left->model->mIntersectFilter = &filter;
            LokcModelSetUserData(left->model, left.get());
            gFilterLog.refused = left.get();
        } else {
            LokcModelSetTemporaryDisabledStatus(left->model, how == kStatus1 ? 1 : 2);
        }
        ASSERT_EQ(intersect(), 1) << how;
        int fromLeft, fromRight;
        sides(fromLeft, fromRight);
        EXPECT_EQ(fromLeft, 0) << how;
        EXPECT_GE(fromRight, 1) << how;
    }
    // A disabled other model meets nothing.
    LokcModelSetTemporaryDisabledStatus(left->model, 0);
    LokcModelSetTemporaryDisabledStatus(plane->model, 1);
    EXPECT_EQ(intersect(), 0);
    EXPECT_EQ(result.contactCount, 0);
}

TEST_F(CompositeOnPlane, AFullScratchBufferSetsThePoolsFlag)
{
    // Room for 4 contacts: the left cube's four fill it, the right one is not tested.
    LokPoolDestroy(&pool);
    LokPoolInitDefault(&pool, 1, 4 * static_cast<int>(sizeof(LokcContact)), 0);
    ASSERT_EQ(intersect(), 1);
    EXPECT_EQ(pool.flags, 1u);
    int fromLeft, fromRight;
    sides(fromLeft, fromRight);
    EXPECT_GE(fromLeft, 1);
    EXPECT_EQ(fromRight, 0);
}

TEST_F(CompositeOnPlane, AResultWithoutPoolGathersOnTheStack)
{
    result.contactPool = nullptr;
    ASSERT_EQ(intersect(), 1);
    int fromLeft, fromRight;
    sides(fromLeft, fromRight);
    EXPECT_GE(fromLeft, 1);
    EXPECT_GE(fromRight, 1);
}

TEST_F(CompositeOnPlane, NestedCompositesAreTestedThroughTheDispatch)
{
    // The cubes moved into an inner composite, itself the outer's only element.
    Composite outer, inner;
    inner.add(*left);
    inner.add(*right);
    outer.add(inner, 0, 0, 0);
    outer.computeBounds();
    plane->computeBounds();
    LokcModelPairInit(&pair, outer.model, plane->model);
    LokcHello(&pair);
    ASSERT_EQ(LokcIntersect(&pair, &result), 1);
    LokcGoodbye(&pair);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
    int fromLeft, fromRight;
    sides(fromLeft, fromRight);
    EXPECT_GE(fromLeft, 1);
    EXPECT_GE(fromRight, 1);
    for (int k = 0; k < result.contactCount; ++k)
        EXPECT_NEAR(contacts[k].normal.z, 1, 1e-12);
}

TEST_F(CompositeOnPlane, TwoCompositesMeetThroughTheirElements)
{
    // A unit cube resting 0.01 m deep on a wide slab, each in its own composite.
    Composite top, bottom;
    Element cube(LokcBoxCreate(1, 1, 1), 0, 0, 0.49), slab(LokcBoxCreate(10, 10, 1), 0, 0, -0.5);
    top.add(cube);
    bottom.add(slab);
    top.computeBounds();
    bottom.computeBounds();
    LokcModelPairInit(&pair, top.model, bottom.model);
    LokcHello(&pair);
    ASSERT_EQ(LokcIntersect(&pair, &result), 1);
    LokcGoodbye(&pair);
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, result));
    ASSERT_GE(result.contactCount, 1);
    for (int k = 0; k < result.contactCount; ++k) {
        EXPECT_NEAR(contacts[k].normal.z, 1, 1e-12); // from the bottom composite towards the top one
        EXPECT_NEAR(contacts[k].separation, -0.01, 1e-9);
    }
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 0);
}

} // namespace

} // namespace test_compositepairs
