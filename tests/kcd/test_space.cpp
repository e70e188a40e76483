#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd_test_support.h"
#include "sortspace_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_space {

namespace {

using kcdtest::ErrorTableGuard;
using kcdtest::Message;
using kcdtest::MessageCapture;

// Unit boxes placed by their own transforms in a space of the three axes.
class SpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LokcInit(20, 20);
        LokcBoxRegisterType();
        geometry_ = LokcBoxCreate(1, 1, 1);
        space_ = LokcAxisSortCreate(7, 8, 8, 0);
        ASSERT_NE(space_, nullptr);
    }
    void TearDown() override
    {
        if (space_)
            LokcSpaceDestroy(space_);
        for (LokcModel *m : models_)
            LokcModelDestroy(m);
        LokcGeometryDestroy(geometry_);
        for (KaReal *t : transforms_)
            delete[] t;
        LokcTerm();
    }
    LokcModel *model(KaReal x, KaReal y = 0, KaReal z = 0)
    {
        KaReal *tm = new KaReal[16]();
        tm[0] = tm[5] = tm[10] = tm[15] = 1;
        tm[12] = x;
        tm[13] = y;
        tm[14] = z;
        transforms_.push_back(tm);
        LokcModel *m = LokcModelCreate(geometry_);
        LokcModelSetTransformPtr(m, tm);
        models_.push_back(m);
        return m;
    }
    static void moveTo(LokcModel *m, KaReal x) { LokcModelGetTransformPtr(m)[12] = x; }
    void step()
    {
        LokcSpaceBeginChanges(space_);
        LokcSpacePathUpdateAll(space_, 0.01);
        LokcSpaceEndChanges(space_);
    }
    // Removes every model before the space goes.
    void removeAll()
    {
        for (LokcModel *m : models_)
            LokcSpaceRemoveModel(m);
    }

    MessageCapture capture_;
    ErrorTableGuard errors_;
    LokcGeometry *geometry_ = nullptr;
    LokcSpace space_ = nullptr;
    std::vector<LokcModel *> models_;
    std::vector<KaReal *> transforms_;
};

TEST_F(SpaceTest, AModelIsInOneSpaceOnly)
{
    LokcModel *m = model(0);
    EXPECT_EQ(LokcSpaceInsertModel(space_, m), 1);
    EXPECT_EQ(m->mSpace, space_);
    EXPECT_EQ(m->mHandle, 0);
    EXPECT_EQ(LokcSpaceInsertModel(space_, m), 1);
    EXPECT_EQ(m->mHandle, 0);
    EXPECT_EQ(LokcSpaceGetModelCount(space_), 1);
    LokcSpace other = LokcAxisSortCreate(7, 2, 2, 0);
    EXPECT_EQ(LokcSpaceInsertModel(other, m), 0);
    EXPECT_EQ(m->mSpace, space_);
    LokcSpaceDestroy(other);

    EXPECT_EQ(LokcSpaceRemoveModel(m), 1);
    EXPECT_EQ(m->mSpace, nullptr);
    EXPECT_EQ(m->mHandle, -1);
    capture_.clear();
    EXPECT_EQ(LokcSpaceRemoveModel(m), 0);
    EXPECT_TRUE(capture_.all().empty());
}

TEST_F(SpaceTest, AModelWithoutMarkersGetsAHandleButNoPairs)
{
    LokcModel *a = model(0), *b = model(0.5);
    LokcModelSetTemporaryDisabledStatus(b, 2);
    LokcSpaceInsertModel(space_, a);
    EXPECT_EQ(LokcSpaceInsertModel(space_, b), 1);
    EXPECT_EQ(b->mHandle, 1);
    LokcSpaceEndChanges(space_);
    EXPECT_FALSE(LokcSpacePairIsNearby(a, b));
    EXPECT_FALSE(LokcSpacePairIsNearby(a, b));

    // Leaving status 2 places the markers again; entering it takes them out.
    LokcSpaceBeginChanges(space_);
    LokcModelSetTemporaryDisabledStatus(b, 0);
    EXPECT_TRUE(LokcSpacePairIsNearby(a, b));
    LokcSpaceEndChanges(space_);
    LokcSpaceBeginChanges(space_);
    LokcModelSetTemporaryDisabledStatus(b, 2);
    EXPECT_FALSE(LokcSpacePairIsNearby(a, b));
    LokcSpaceEndChanges(space_);
}

TEST_F(SpaceTest, AFullContainerTakesHelloPairsFromTheMiddleDownAndAsksForMore)
{
    // Four boxes that all overlap: six hello pairs.
    for (int i = 0; i < 4; ++i)
        LokcSpaceInsertModel(space_, model(0.1 * i));
    LokcSpaceEndChanges(space_);
    LokcModelPairContainer *container = LokcModelPairContainerCreate(8);
    LokcSpacePairIterator iterator;
    LokcSpacePairIteratorBegin(space_, &iterator);
    std::vector<LokcModelPair *> list;
    for (CxSortPairLink *n = space_->GetHelloList()->next; n != space_->GetHelloList(); n = n->next)
        list.push_back(LokcPairListNodeGetPair(n));
    ASSERT_EQ(list.size(), 6u);

    EXPECT_TRUE(LokcSpaceGetPairs(space_, &iterator, container));
    EXPECT_EQ(LokcModelPairContainerGetHelloCount(container), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(container->array[3 - k], list[k]) << k;
    LokcModelPairContainerReset(container);
    EXPECT_FALSE(LokcSpaceGetPairs(space_, &iterator, container));
    EXPECT_EQ(LokcModelPairContainerGetHelloCount(container), 2);
    EXPECT_EQ(container->array[3], list[4]);
    EXPECT_EQ(container->array[2], list[5]);
    LokcModelPairContainerDestroy(container);
}

TEST_F(SpaceTest, FrozenStayPairsAreDroppedOrFiledFrozen)
{
    LokcModel *a = model(0), *b = model(0.5), *c = model(5), *d = model(5.5);
    for (LokcModel *m : {a, b, c, d})
        LokcSpaceInsertModel(space_, m);
    LokcSpaceEndChanges(space_);
    LokcSpaceBeginChanges(space_);
    LokcSpaceDisableModel(a);
    LokcSpaceDisableModel(b);
    LokcSpaceDisableModel(c);
    LokcSpaceDisableModel(d);
    LokcModelSetTemporaryDisabledStatus(c, 1);
    EXPECT_EQ(LokcModelIsFrozen(a), 1);
    EXPECT_EQ(LokcModelIsFrozenNoCheck(a), 1);
    LokcSpacePathUpdateAll(space_, 0.01);
    LokcSpaceEndChanges(space_);

    LokcModelPairContainer *container = LokcModelPairContainerCreate(8);
    LokcSpacePairIterator iterator;
    LokcSpacePairIteratorBegin(space_, &iterator);
    EXPECT_FALSE(LokcSpaceGetPairs(space_, &iterator, container));
    int count = 0;
    LokcModelPair **stays = LokcModelPairContainerGetStays(container, &count);
    ASSERT_EQ(count, 1); // only the pair with status 1
    EXPECT_EQ(stays[0], LokcSpaceGetModelPair(c, d));

    LokcModelPairContainerReset(container);
    LokcSpacePairIteratorBegin(space_, &iterator);
    EXPECT_FALSE(LokcSpaceGetPairsWithFrozen(space_, &iterator, container));
    EXPECT_EQ(LokcModelPairContainerGetStayCount(container), 0);
    LokcModelPair **frozen = LokcModelPairContainerGetFrozen(container, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(frozen[1], LokcSpaceGetModelPair(a, b));
    EXPECT_EQ(frozen[0], LokcSpaceGetModelPair(c, d));

    LokcSpaceBeginChanges(space_);
    LokcSpaceEnableModel(a);
    EXPECT_EQ(LokcModelIsFrozen(a), 0);
    LokcSpaceEndChanges(space_);
    LokcModelPairContainerReset(container);
    LokcSpacePairIteratorBegin(space_, &iterator);
    LokcSpaceGetPairsWithFrozen(space_, &iterator, container);
    EXPECT_EQ(LokcModelPairContainerGetStayCount(container), 1);
    EXPECT_EQ(LokcModelPairContainerGetFrozenCount(container), 1);
    LokcModelPairContainerDestroy(container);
}

TEST_F(SpaceTest, ReadingInTheChangePhaseWarnsInDebugAndStillFills)
{
    LokcSpaceInsertModel(space_, model(0));
    LokcSpaceInsertModel(space_, model(0.5));
    LokcModelPairContainer *container = LokcModelPairContainerCreate(8);
    LokcSpacePairIterator iterator;
    capture_.clear();
    LokcSpacePairIteratorBegin(space_, &iterator);
    LokcSpaceGetPairs(space_, &iterator, container);
    EXPECT_EQ(LokcModelPairContainerGetHelloCount(container), 1);
    if (KA_DEBUG) {
        ASSERT_EQ(capture_.count(Message::kWarning), 2u);
        EXPECT_NE(capture_.all()[1].text.find("LokcSpaceEndChanges() first. Function name: LokcSpaceGetPairs"),
                  std::string::npos);
    } else {
        EXPECT_TRUE(capture_.all().empty());
    }
    // And the other way round: a modification in the query phase.
    LokcSpaceEndChanges(space_);
    capture_.clear();
    LokcSpaceInsertModel(space_, model(3));
    EXPECT_EQ(capture_.count(Message::kWarning), KA_DEBUG ? 1u : 0u);
    if (KA_DEBUG) {
        EXPECT_NE(capture_.all()[0].text.find("Function name: LokcSpaceInsertModel"), std::string::npos);
    }
    LokcModelPairContainerDestroy(container);
}

TEST_F(SpaceTest, TransitionsGiveOneGoodbyePerCallThenTheHellos)
{
    LokcModel *a = model(0), *b = model(0.5), *c = model(0.7);
    for (LokcModel *m : {a, b, c})
        LokcSpaceInsertModel(space_, m);
    LokcSpaceEndChanges(space_);
    LokcSpaceBeginChanges(space_);
    moveTo(a, 10); // two goodbyes
    LokcSpaceInsertModel(space_, model(0.9)); // two hellos
    LokcSpacePathUpdateAll(space_, 0.01);
    LokcSpaceEndChanges(space_);

    LokcModelPairContainer *container = LokcModelPairContainerCreate(8);
    LokcSpacePairIterator iterator;
    LokcSpacePairIteratorBegin(space_, &iterator);
    EXPECT_TRUE(LokcSpaceGetTransitions(space_, &iterator, container));
    EXPECT_EQ(LokcModelPairContainerGetGoodbyeCount(container), 1);
    EXPECT_EQ(LokcModelPairContainerGetHelloCount(container), 2);
    EXPECT_EQ(LokcModelPairContainerGetStayCount(container), 0);
    EXPECT_FALSE(LokcSpaceGetTransitions(space_, &iterator, container));
    EXPECT_EQ(LokcModelPairContainerGetGoodbyeCount(container), 2);
    LokcModelPairContainerDestroy(container);
}

// A walk over the published pairs holds the records: a change in the middle
// of it (a model moved, a pair switched off, markers taken out) opens a new
// phase, yet the goodbye records read keep their models and none is handed
// to the pairs the change begins. They return once the hold is let go.
TEST_F(SpaceTest, HeldPairRecordsOutliveAPhaseOpenedDuringTheWalk)
{
    LokcModel *a = model(0), *b = model(0.5), *c = model(0.7), *far = model(20), *d = model(30), *e = model(30.5);
    for (LokcModel *m : {a, b, c, far, d, e})
        LokcSpaceInsertModel(space_, m);
    LokcSpaceEndChanges(space_);
    step();
    LokcSpaceBeginChanges(space_);
    moveTo(a, 10); // a-b and a-c end
    LokcSpacePathUpdateAll(space_, 0.01);
    LokcSpaceEndChanges(space_);

    LokcSpaceHoldPairRecords(space_, 1);
    LokcModelPairContainer *container = LokcModelPairContainerCreate(8);
    LokcSpacePairIterator iterator;
    LokcSpacePairIteratorBegin(space_, &iterator);
    EXPECT_FALSE(LokcSpaceGetPairs(space_, &iterator, container));
    int count = 0;
    LokcModelPair **goodbyes = LokcModelPairContainerGetGoodbyes(container, &count);
    ASSERT_EQ(count, 2);
    std::vector<LokcModelPair *> held(goodbyes, goodbyes + count);
    std::vector<LokcModelPair> copies;
    for (LokcModelPair *p : held)
        copies.push_back(*p);

    // Changes in the walk: each opens a phase the walk did not ask for.
    LokcSpaceUpdateModel(b); // nothing moved, but the phase opens
    moveTo(far, 0.2);        // three new pairs want records
    LokcSpaceUpdateModel(far);
    LokcSpaceDisablePair(d, e);
    LokcSpaceSetModelMarkersOff(e, 1);
    LokcSpaceEndChanges(space_);
    LokcModelPairContainerReset(container);
    LokcSpacePairIteratorBegin(space_, &iterator);
    LokcSpaceGetPairs(space_, &iterator, container);
    LokcModelPair **hellos = LokcModelPairContainerGetHellos(container, &count);
    ASSERT_EQ(count, 2); // far with b and with c
    for (int k = 0; k < count; ++k)
        for (LokcModelPair *p : held)
            EXPECT_NE(hellos[k], p);
    // A second phase inside the walk keeps them too.
    LokcSpaceBeginChanges(space_);
    LokcSpaceEndChanges(space_);
    for (size_t k = 0; k < held.size(); ++k) {
        EXPECT_EQ(held[k]->model1, copies[k].model1);
        EXPECT_EQ(held[k]->model2, copies[k].model2);
        EXPECT_TRUE(held[k]->model1 == a || held[k]->model2 == a);
    }

    // Let go: the next phase returns them, and new pairs may take them.
    LokcSpaceHoldPairRecords(space_, 0);
    LokcSpaceBeginChanges(space_);
    LokcSpaceEndChanges(space_);
    LokcModelPairContainerDestroy(container);
    LokcSpaceBeginChanges(space_);
    removeAll();
}

TEST_F(SpaceTest, PairsAreEnabledAndDisabledThroughTheirModels)
{
    LokcModel *a = model(0), *b = model(0.5);
    LokcSpaceInsertModel(space_, a);
    LokcSpaceInsertModel(space_, b);
    EXPECT_EQ(LokcSpaceGetEnabledPairCount(space_), 1);
    EXPECT_EQ(LokcSpaceDisablePair(b, a), 1);
    EXPECT_EQ(LokcSpacePairIsEnabled(a, b), 0);
    EXPECT_EQ(LokcSpaceGetEnabledPairCount(space_), 0);
    LokcSpaceSetModelPairsEnabled(a, 1);
    EXPECT_EQ(LokcSpacePairIsEnabled(a, b), 1);
    EXPECT_EQ(LokcSpaceEnablePair(a, a), 0);
    LokcSpaceEndChanges(space_);
    EXPECT_NE(LokcSpaceGetModelPair(a, b), nullptr);
}

TEST_F(SpaceTest, TheModelIteratorWalksHandlesInOrder)
{
    LokcModel *m[4];
    for (int i = 0; i < 4; ++i) {
        m[i] = model(3 * i);
        LokcSpaceInsertModel(space_, m[i]);
    }
    LokcSpaceRemoveModel(m[1]);
    LokcSpaceModelIterator iterator;
    LokcSpaceModelIteratorInit(&iterator);
    std::vector<LokcModel *> seen;
    LokcModel *out = nullptr;
    while (LokcSpaceModelIteratorNext(space_, &iterator, &out))
        seen.push_back(out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(seen, (std::vector<LokcModel *>{m[0], m[2], m[3]}));
}

// Destroying a space leaves its models in no space rather than pointing at
// freed memory.
TEST_F(SpaceTest, DestroyingASpaceLeavesItsModelsInNoSpace)
{
    LokcModel *a = model(0), *b = model(0.5);
    LokcSpaceInsertModel(space_, a);
    LokcSpaceInsertModel(space_, b);
    LokcSpaceDestroy(space_);
    space_ = nullptr;
    for (LokcModel *m : {a, b}) {
        EXPECT_EQ(m->mSpace, nullptr);
        EXPECT_EQ(m->mHandle, -1);
    }
    capture_.clear();
    LokcModelDestroy(a); // no warning 38
    models_.erase(models_.begin());
    EXPECT_TRUE(capture_.all().empty());
}

// A model destroyed while still in its space leaves it first, with warning
// 38 alone: the space no longer lists it, its pairs end as goodbyes at the
// next reading, and a model that gets the record again is a new model to the
// space. Both phases: inside the change phase (as the class layer keeps its
// space between steps) and while the lists are published.
TEST_F(SpaceTest, AModelDestroyedInItsSpaceLeavesItFirst)
{
    LokPool *pool = &gLokcFramework->modelPool;
    for (const bool changing : {true, false}) {
        SCOPED_TRACE(changing ? "in the change phase" : "lists published");
        LokcModel *a = model(0), *b = model(0.5), *c = model(0.9);
        for (LokcModel *m : {a, b, c})
            LokcSpaceInsertModel(space_, m);
        LokcSpaceEndChanges(space_);
        ASSERT_TRUE(LokcSpacePairIsNearby(a, b));
        ASSERT_TRUE(LokcSpacePairIsNearby(b, c));
        if (changing)
            LokcSpaceBeginChanges(space_);
        const int used = LokPoolGetUsedCount(pool);
        capture_.clear();
        LokcModelDestroy(b);
        models_.erase(std::find(models_.begin(), models_.end(), b));
        EXPECT_EQ(capture_.only().text, "Lokc: LokcModelDestroy: model being destroyed while still in an LokcSpace.\n");
        EXPECT_EQ(capture_.only().kind, Message::kWarning);
        EXPECT_EQ(LokPoolGetUsedCount(pool), used - 1);
        EXPECT_EQ(LokcSpaceGetModelCount(space_), 2);
        // The removal opens the change phase when none is open, as any does.
        EXPECT_TRUE(LokcSpaceIsChanging(space_));

        // The next reading gives the two pairs of the destroyed model as
        // goodbyes, and only a-c's as pairs that go on.
        LokcSpacePathUpdateAll(space_, 0.01);
        LokcSpaceEndChanges(space_);
        LokcModelPairContainer *container = LokcModelPairContainerCreate(8);
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space_, &iterator);
        EXPECT_FALSE(LokcSpaceGetPairs(space_, &iterator, container));
        EXPECT_EQ(LokcModelPairContainerGetGoodbyeCount(container), 2);
        EXPECT_EQ(LokcModelPairContainerGetHelloCount(container) + LokcModelPairContainerGetStayCount(container), 1);
        LokcModelPairContainerDestroy(container);
        LokcSpaceModelIterator walk;
        LokcSpaceModelIteratorInit(&walk);
        std::vector<LokcModel *> listed;
        for (LokcModel *out = nullptr; LokcSpaceModelIteratorNext(space_, &walk, &out);)
            listed.push_back(out);
        std::vector<LokcModel *> expected = {a, c};
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);

        // The record comes back as a new model, in no space; inserting it
        // gives fresh pairs and steps go on quietly.
        LokcModel *d = model(0.6);
        EXPECT_EQ(d->mSpace, nullptr);
        LokcSpaceBeginChanges(space_);
        EXPECT_EQ(LokcSpaceInsertModel(space_, d), 1);
        LokcSpaceEndChanges(space_);
        EXPECT_TRUE(LokcSpacePairIsNearby(a, d));
        EXPECT_TRUE(LokcSpacePairIsNearby(d, c));
        step();
        step();
        EXPECT_EQ(LokcSpaceGetModelCount(space_), 3);
        EXPECT_EQ(capture_.all().size(), 1u);

        LokcSpaceBeginChanges(space_);
        removeAll();
    }
}

TEST_F(SpaceTest, MisuseIsReportedAndRefused)
{
    LokcModel *a = model(0), *loose = model(0.5);
    LokcSpaceInsertModel(space_, a);
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *text;
    } cases[] = {
        {"null space", [] { LokcSpaceUpdateAll(nullptr); }, "Invalid LokcSpaceID.LokcSpaceUpdateAll"},
        {"null model", [] { LokcSpaceUpdateModel(nullptr); }, "Invalid LokcModelID.LokcSpaceUpdateModel"},
        {"model in no space", [&] { LokcSpacePathUpdateModel(loose, 0, 1); },
         "Invalid LokcSpaceID.LokcSpaceUpdateModel"},
        {"pair across spaces", [&] { EXPECT_EQ(LokcSpaceEnablePair(a, loose), 0); },
         "Invalid LokcSpaceID.LokcSpaceEnablePair"},
        {"container without array",
         [&] {
             LokcSpacePairIterator it;
             LokcSpacePairIteratorBegin(space_, &it);
             LokcModelPairContainer empty{};
             EXPECT_FALSE(LokcSpaceGetPairs(space_, &it, &empty));
         },
         "Function called with null pointer as argument LokcModelPair**"},
    };
    for (const Case &c : cases) {
        capture_.clear();
        c.call();
        bool found = false;
        for (const Message &m : capture_.all())
            found |= m.kind == Message::kFatal && m.text.find(c.text) != std::string::npos;
        EXPECT_TRUE(found) << c.what;
    }
    EXPECT_EQ(LokcAxisSortCreate(0, 4, 4, 0), nullptr);
    EXPECT_EQ(LokcAxisSortCreate(7, 0, 4, 0), nullptr);
}

// A model whose handle is no longer valid in its space is not reported as
// removed.
TEST_F(SpaceTest, RemovingAModelWithAnInvalidHandleFails)
{
    LokcModel *a = model(0);
    LokcSpaceInsertModel(space_, a);
    a->mHandle = 5;
    capture_.clear();
    EXPECT_EQ(LokcSpaceRemoveModel(a), 0);
    EXPECT_EQ(a->mSpace, space_);
    EXPECT_EQ(capture_.count(Message::kWarning), 1u);
    a->mHandle = 0;
}

TEST_F(SpaceTest, PathUpdateUsesTheLookAheadBoundsOfPathIntersectingModels)
{
    LokcModel *a = model(0), *b = model(3);
    KaReal velocity[3] = {100, 0, 0}, zero[3] = {0, 0, 0};
    LokcModelSetVelocityPtrs(a, velocity, zero);
    LokcModelSetPathIntersectEnabled(a, 1);
    LokcSpaceInsertModel(space_, a);
    LokcSpaceInsertModel(space_, b);
    LokcSpaceEndChanges(space_);
    EXPECT_FALSE(LokcSpacePairIsNearby(a, b));
    step(); // 100 m/s for 0.01 s reaches 1.5
    EXPECT_FALSE(LokcSpacePairIsNearby(a, b));
    LokcSpaceBeginChanges(space_);
    LokcSpacePathUpdateAll(space_, 0.03);
    LokcSpaceEndChanges(space_);
    EXPECT_TRUE(LokcSpacePairIsNearby(a, b));
    LokcSpaceBeginChanges(space_);
    LokcSpaceUpdateAll(space_);
    EXPECT_FALSE(LokcSpacePairIsNearby(a, b));
    LokcSpaceEndChanges(space_);
}

// What a snapshot takes of the space and gives back: a model left out of
// the updates keeps the bounds of its last one, whatever its transform
// says since; bounds given back bring its pairs back with them; and the
// stay pairs take the order they are given.
TEST_F(SpaceTest, BoundsAndThePairsOrderAreTakenAndGivenBack)
{
    LokcModel *a = model(0), *b = model(0.5), *c = model(5), *d = model(5.5);
    for (LokcModel *m : {a, b, c, d})
        LokcSpaceInsertModel(space_, m);
    LokcSpaceEndChanges(space_);
    step();
    LokcSpaceBeginChanges(space_);
    LokcSpaceDisableModel(a);
    LokcSpaceEndChanges(space_);
    moveTo(a, 10);
    step();
    KaReal min[3], max[3];
    ASSERT_EQ(LokcSpaceGetModelBounds(a, min, max), 1);
    EXPECT_EQ(min[0], -0.5);
    EXPECT_EQ(max[0], 0.5);
    EXPECT_TRUE(LokcSpacePairIsNearby(a, b));

    KaReal bMin[3], bMax[3];
    ASSERT_EQ(LokcSpaceGetModelBounds(b, bMin, bMax), 1);
    moveTo(b, 20);
    step();
    EXPECT_FALSE(LokcSpacePairIsNearby(a, b));
    LokcSpaceBeginChanges(space_);
    ASSERT_EQ(LokcSpacePlaceModelBounds(b, bMin, bMax), 1);
    LokcSpaceEndChanges(space_);
    ASSERT_EQ(LokcSpaceGetModelBounds(b, min, max), 1);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(min[axis], bMin[axis]);
        EXPECT_EQ(max[axis], bMax[axis]);
    }
    LokcModelPair *ab = LokcSpaceGetModelPair(a, b), *cd = LokcSpaceGetModelPair(c, d);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(cd, nullptr);

    // (c, d) a stay, (a, b) a hello read already: listed in that order, and
    // given back the other way round.
    LokcModelPair *listed[4] = {};
    ASSERT_EQ(LokcSpaceListPairs(space_, listed, 4), 2);
    EXPECT_EQ(listed[0], cd);
    EXPECT_EQ(listed[1], ab);
    LokcModelPair *order[2] = {ab, cd};
    ASSERT_EQ(LokcSpaceOrderPairs(space_, order, 2), 1);
    ASSERT_EQ(LokcSpaceListPairs(space_, listed, 4), 2);
    EXPECT_EQ(listed[0], ab);
    EXPECT_EQ(listed[1], cd);
    // A pair passed twice, or a null one, is passed over.
    LokcModelPair *odd[3] = {cd, cd, nullptr};
    ASSERT_EQ(LokcSpaceOrderPairs(space_, odd, 3), 1);
    ASSERT_EQ(LokcSpaceListPairs(space_, listed, 1), 2);
    EXPECT_EQ(listed[0], cd);

    // A model of no space is reported and has no bounds; null corners give
    // none either.
    LokcModel *outside = model(0);
    capture_.clear();
    EXPECT_EQ(LokcSpaceGetModelBounds(outside, min, max), 0);
    EXPECT_EQ(LokcSpacePlaceModelBounds(outside, min, max), 0);
    size_t reported = 0;
    for (const Message &m : capture_.all())
        reported += m.kind == Message::kFatal && m.text.find("Invalid LokcSpaceID.LokcSpace") != std::string::npos;
    EXPECT_EQ(reported, 2u);
    EXPECT_EQ(LokcSpaceGetModelBounds(a, nullptr, max), 0);
}

} // namespace

} // namespace test_space
