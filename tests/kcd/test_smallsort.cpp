#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "sortspace_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_smallsort {

namespace {

using kcdtest::BoxModel;
using kcdtest::Message;
using kcdtest::readList;
using kcdtest::SortSpaceTest;

using SmallSort = SortSpaceTest;

bool hasText(const std::vector<Message> &all, Message::Kind kind, const std::string &text)
{
    for (const Message &m : all)
        if (m.kind == kind && m.text.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(SmallSortCreate, RefusesBadMasksAndCounts)
{
    struct Case {
        int mask, models, pairs;
    } cases[] = {{0, 4, 4}, {8, 4, 4}, {7, 0, 4}, {7, 4, 0}, {7, 65537, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(CxSmallSortCreate(static_cast<uint8_t>(c.mask), c.models, c.pairs, 0), nullptr)
            << c.mask << " " << c.models << " " << c.pairs;
    CxSpace *space = CxSmallSortCreate(5, 3, 2, 0);
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->IsChanging());
    EXPECT_EQ(space->GetMaxModelCount(), 3);
    EXPECT_EQ(space->GetMaxPairCount(), 2);
    EXPECT_EQ(space->GetFreeHandleCount(), 3);
    EXPECT_FALSE(space->BeginChanges()); // the phase is open already
    delete space;
}

TEST_F(SmallSort, SecondOverlappingModelSaysHelloThenStays)
{
    make(7, 8, 8);
    BoxModel *a = box(0, 2), *b = box(1, 3);
    EXPECT_EQ(insert(a), 0);
    EXPECT_TRUE(space_->EndChanges());
    EXPECT_TRUE(readList(space_->GetHelloList()).empty());

    EXPECT_TRUE(space_->BeginChanges());
    EXPECT_EQ(insert(b), 1);
    space_->EndChanges();
    std::vector<CxSortPair *> hello = readList(space_->GetHelloList());
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0]->firstHandle, 0);
    EXPECT_EQ(hello[0]->secondHandle, 1);
    // The model being placed is the pair's first model.
    EXPECT_EQ(hello[0]->pair.model1, &b->model);
    EXPECT_EQ(hello[0]->pair.model2, &a->model);
    EXPECT_EQ(space_->GetPair(1, 0), &hello[0]->pair);

    space_->BeginChanges();
    space_->EndChanges();
    EXPECT_TRUE(readList(space_->GetHelloList()).empty());
    std::vector<CxSortPair *> stay = readList(space_->GetStayList());
    ASSERT_EQ(stay.size(), 1u);
    EXPECT_EQ(stay[0], hello[0]);
}

// Placing B against A on the x axis; the other axes overlap.
TEST_F(SmallSort, PlacementCountsAMinimumOnAMaximumButNotAMaximumOnAMinimum)
{
    struct Case {
        KaReal x0, x1;
        bool nearby;
    } cases[] = {
        {2, 3, true},   // B's minimum equals A's maximum
        {-1, 0, false}, // B's maximum equals A's minimum
        {2, 2, true},   // zero size at A's maximum
        {0, 0, false},  // zero size at A's minimum
        {0.5, 1.5, true},
        {2.5, 3, false},
    };
    for (const Case &c : cases) {
        make(7, 4, 4);
        insert(box(0, 2));
        insert(box(c.x0, c.x1));
        EXPECT_EQ(space_->IsPairNearby(0, 1), c.nearby) << c.x0 << " " << c.x1;
        space_->EndChanges();
        EXPECT_EQ(readList(space_->GetHelloList()).size(), c.nearby ? 1u : 0u);
        delete space_;
        space_ = nullptr;
    }
}

TEST_F(SmallSort, TouchingIntervalsKeepTheRelationTheyHad)
{
    make(1, 4, 4);
    BoxModel *a = box(0, 1), *b = box(3, 4);
    insert(a);
    insert(b);
    // Moving onto the other's end stops beside it without passing.
    set(b, 1, 2);
    space_->UpdateModel(1, 0, false);
    EXPECT_FALSE(space_->IsPairNearby(0, 1));
    set(b, 0.5, 2);
    space_->UpdateModel(1, 0, false);
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
    set(b, 1, 2);
    space_->UpdateModel(1, 0, false);
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
}

TEST_F(SmallSort, AJumpAcrossAnotherModelGivesNeitherHelloNorGoodbye)
{
    // Apart on every axis: the count passes 3 on the way (a hello record that
    // the second pass drops again).
    make(7, 4, 4);
    BoxModel *a = box(0, 1), *b = box(5, 6, 5, 6, 5, 6);
    insert(a);
    insert(b);
    space_->EndChanges();
    space_->BeginChanges();
    set(a, 10, 11);
    EXPECT_TRUE(space_->UpdateAll(0));
    space_->EndChanges();
    EXPECT_TRUE(readList(space_->GetHelloList()).empty());
    EXPECT_TRUE(readList(space_->GetGoodbyeList()).empty());
    EXPECT_EQ(space_->GetPair(0, 1), nullptr);
    EXPECT_EQ(space_->GetPairState(0, 1), 0u);
}

TEST_F(SmallSort, RemovalReportsGoodbyeFirstWithTheReleasedMarkUntilTheNextPhase)
{
    make(7, 8, 8);
    BoxModel *a = box(0, 2), *b = box(1, 3), *c = box(10, 11), *d = box(10.5, 12);
    insert(a);
    insert(b);
    insert(c);
    insert(d);
    space_->EndChanges();
    space_->BeginChanges();
    // c leaves d (an ordinary goodbye), then a is removed; a new e overlapping
    // b arrives and is removed in the same phase.
    set(c, 20, 21);
    space_->UpdateAll(0);
    BoxModel *e = box(2.5, 4);
    EXPECT_EQ(insert(e), 4);
    space_->RemoveModel(0);
    space_->RemoveModel(4);
    EXPECT_EQ(readList(space_->GetRemovedList()).size(), 2u);
    space_->EndChanges();

    std::vector<CxSortPair *> goodbye = readList(space_->GetGoodbyeList());
    ASSERT_EQ(goodbye.size(), 3u);
    EXPECT_EQ(goodbye[0]->firstHandle, -1);
    EXPECT_EQ(goodbye[0]->pair.model2, &a->model); // a was placed first
    EXPECT_EQ(goodbye[1]->firstHandle, -1);        // e's pair, never said hello
    EXPECT_EQ(goodbye[1]->pair.model1, &e->model);
    EXPECT_EQ(goodbye[2]->firstHandle, 2);
    EXPECT_EQ(goodbye[2]->secondHandle, 3);
    EXPECT_TRUE(readList(space_->GetHelloList()).empty());
    EXPECT_TRUE(readList(space_->GetRemovedList()).empty());
    EXPECT_FALSE(space_->IsValidHandle(0));
    EXPECT_EQ(space_->GetFreeHandleCount(), 5);

    space_->BeginChanges();
    space_->EndChanges();
    EXPECT_TRUE(readList(space_->GetGoodbyeList()).empty());
    EXPECT_TRUE(readList(space_->GetStayList()).empty());
    // The most recently freed handle comes first.
    EXPECT_EQ(insert(box(50, 51)), 4);
}

TEST_F(SmallSort, APairEnabledBetweenPhasesSaysHelloAfterTheNextPhase)
{
    make(7, 8, 8, true);
    insert(box(0, 2));
    insert(box(1, 3));
    space_->EndChanges();
    EXPECT_TRUE(readList(space_->GetHelloList()).empty());
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
    EXPECT_FALSE(space_->IsPairEnabled(0, 1));
    EXPECT_EQ(space_->GetEnabledPairCount(), 0);

    EXPECT_TRUE(space_->SetPairEnabled(1, 0, true));
    EXPECT_FALSE(space_->SetPairEnabled(0, 1, false)); // toggled already
    EXPECT_TRUE(readList(space_->GetHelloList()).empty());
    EXPECT_EQ(space_->GetEnabledPairCount(), 1);

    space_->BeginChanges();
    space_->EndChanges();
    std::vector<CxSortPair *> hello = readList(space_->GetHelloList());
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0]->firstHandle, 0);

    // A disabled pair of the phase goes to goodbye, enabling it again brings it back.
    space_->BeginChanges();
    EXPECT_TRUE(space_->SetPairEnabled(0, 1, false));
    EXPECT_EQ(readList(space_->GetGoodbyeList()).size(), 1u);
    EXPECT_TRUE(space_->SetPairEnabled(0, 1, true));
    space_->EndChanges();
    EXPECT_TRUE(readList(space_->GetGoodbyeList()).empty());
    EXPECT_EQ(readList(space_->GetStayList()).size(), 1u);
}

TEST_F(SmallSort, ModelPairsEnableAtOnceAndGoBackToDisabledOnRemoval)
{
    make(7, 8, 8, true);
    insert(box(0, 2));
    insert(box(1, 3));
    insert(box(1.5, 4));
    EXPECT_TRUE(space_->SetModelPairsEnabled(0, true));
    space_->EndChanges();
    EXPECT_EQ(readList(space_->GetHelloList()).size(), 2u);
    EXPECT_TRUE(space_->IsPairEnabled(0, 2));
    EXPECT_FALSE(space_->IsPairEnabled(1, 2));
    space_->BeginChanges();
    space_->RemoveModel(0);
    insert(box(0, 2));
    EXPECT_FALSE(space_->IsPairEnabled(0, 1));
    space_->EndChanges();
    EXPECT_EQ(readList(space_->GetGoodbyeList()).size(), 2u);
    EXPECT_TRUE(readList(space_->GetHelloList()).empty());
}

TEST_F(SmallSort, EqualHandlesAreNoPair)
{
    make(7, 4, 4);
    insert(box(0, 1));
    EXPECT_FALSE(space_->SetPairEnabled(0, 0, true));
    EXPECT_FALSE(space_->IsPairEnabled(0, 0));
    EXPECT_FALSE(space_->IsPairNearby(0, 0));
    EXPECT_EQ(space_->GetPair(0, 0), nullptr);
}

TEST_F(SmallSort, TwoAxesMakeAPairNearbyWhateverTheThirdAxisSays)
{
    make(3, 4, 4);
    insert(box(0, 1, 0, 1, 0, 1));
    insert(box(0.5, 2, 0.5, 2, 50, 60));
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
}

TEST_F(SmallSort, GrowthDoublesTheTablesAndKeepsEveryPairState)
{
    make(7, 4, 2);
    capture_.clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(insert(box(i, i + 1.5)), i);
    // Three pairs for two records. Insertions are placed in bulk at the next
    // look at the lists or the tables, so the growth is reported then.
    EXPECT_EQ(space_->GetMaxPairCount(), 4);
    EXPECT_TRUE(hasText(capture_.all(), Message::kInfo, "Resizing geometry pair table size to 4 pairs.\n"));
    EXPECT_TRUE(space_->SetPairEnabled(0, 3, false)); // not nearby: only the bit
    const unsigned before[] = {space_->GetPairState(0, 1), space_->GetPairState(1, 2), space_->GetPairState(2, 3),
                               space_->GetPairState(0, 3), space_->GetPairState(0, 2)};
    capture_.clear();
    EXPECT_EQ(insert(box(3.5, 10)), 4);
    EXPECT_EQ(space_->GetMaxModelCount(), 8);
    EXPECT_EQ(space_->GetFreeHandleCount(), 3);
    EXPECT_TRUE(hasText(capture_.all(), Message::kInfo, "Resizing geometry table size to 8 geometries\n"));
    EXPECT_EQ(space_->GetMaxPairCount(), 8);
    EXPECT_TRUE(hasText(capture_.all(), Message::kInfo, "Resizing geometry pair table size to 8 pairs.\n"));
    const unsigned after[] = {space_->GetPairState(0, 1), space_->GetPairState(1, 2), space_->GetPairState(2, 3),
                              space_->GetPairState(0, 3), space_->GetPairState(0, 2)};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(after[k], before[k]) << k;
    EXPECT_TRUE(space_->IsPairNearby(3, 4));
    EXPECT_TRUE(space_->IsPairNearby(2, 4));
    space_->EndChanges();
    EXPECT_EQ(readList(space_->GetHelloList()).size(), 5u);
    // Handles 5, 6, 7 come next, the lowest first.
    space_->BeginChanges();
    EXPECT_EQ(insert(box(100, 101)), 5);
}

// Bounds that are not numbers or turned inside out would corrupt the counts:
// they are refused, the debug configuration reporting them as a fatal error
// when the model is placed.
TEST_F(SmallSort, BoundsThatAreNotNumbersOrInsideOutAreRefused)
{
    make(7, 4, 4);
    const KaReal nan = std::numeric_limits<KaReal>::quiet_NaN();
    BoxModel *a = box(0, 2);
    insert(a);
    BoxModel *bad[] = {box(1, 0), box(nan, 1), box(0, 1, 0, 1, 0, nan)};
    for (BoxModel *b : bad) {
        capture_.clear();
        EXPECT_EQ(insert(b), -1);
        EXPECT_EQ(capture_.count(KA_DEBUG ? Message::kFatal : Message::kWarning), 1u);
        EXPECT_EQ(space_->GetFreeHandleCount(), 3);
    }
    if (KA_DEBUG) {
        EXPECT_TRUE(hasText(capture_.all(), Message::kFatal, "This is not the case for axis 2.\n"));
    }

    // A model already placed keeps its place when its new bounds are refused.
    BoxModel *b = box(1, 3);
    insert(b);
    capture_.clear();
    set(b, nan, 3);
    EXPECT_FALSE(space_->UpdateModel(1, 0, false));
    EXPECT_FALSE(space_->UpdateAll(0));
    EXPECT_EQ(capture_.count(Message::kWarning), 2u);
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
    set(b, 5, 6);
    EXPECT_TRUE(space_->UpdateAll(0));
    EXPECT_FALSE(space_->IsPairNearby(0, 1));
}

// A handle that is not in use is bad input: no operation reports success for it.
TEST_F(SmallSort, InvalidHandlesAreRefusedWithAMessage)
{
    make(7, 4, 4);
    insert(box(0, 1));
    for (int handle : {-1, 1, 4, 100}) {
        capture_.clear();
        EXPECT_FALSE(space_->RemoveModel(handle)) << handle;
        EXPECT_EQ(capture_.count(Message::kWarning), 1u);
        EXPECT_FALSE(space_->SetModelEnabled(handle, false));
        EXPECT_FALSE(space_->IsModelEnabled(handle));
        space_->SetMarkersOff(handle, true);
        EXPECT_EQ(capture_.count(Message::kWarning), 2u);
        EXPECT_FALSE(space_->UpdateModel(handle, 0, true));
        EXPECT_FALSE(space_->UpdateModelImmediately(handle, 0));
        EXPECT_EQ(capture_.count(KA_DEBUG ? Message::kFatal : Message::kWarning), KA_DEBUG ? 2u : 4u);
    }
    EXPECT_EQ(space_->GetModel(100), nullptr);
    EXPECT_FALSE(space_->SetPairEnabled(0, 100, true));
    EXPECT_EQ(space_->GetPair(-1, 0), nullptr);
}

TEST_F(SmallSort, MarkersOffEndThePairsAndKeepOnlyTheDisabledBits)
{
    make(7, 4, 4);
    insert(box(0, 2));
    insert(box(1, 3));
    insert(box(1.5, 4));
    space_->SetPairEnabled(0, 2, false);
    space_->EndChanges();
    space_->BeginChanges();
    space_->SetMarkersOff(0, true);
    space_->SetMarkersOff(0, true); // again: nothing
    EXPECT_EQ(space_->GetPairState(0, 1), 0u);
    EXPECT_EQ(space_->GetPairState(0, 2), 4u);
    space_->EndChanges();
    std::vector<CxSortPair *> goodbye = readList(space_->GetGoodbyeList());
    ASSERT_EQ(goodbye.size(), 1u);
    EXPECT_EQ(goodbye[0]->firstHandle, -1);

    space_->BeginChanges();
    space_->SetMarkersOff(0, false);
    space_->SetMarkersOff(0, false); // placed already: nothing
    space_->EndChanges();
    EXPECT_EQ(readList(space_->GetHelloList()).size(), 1u);
    EXPECT_TRUE(space_->IsPairNearby(0, 2));
    EXPECT_FALSE(space_->IsPairEnabled(0, 2));
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
}

// Insertion, removal and updates outside a change phase open one first: the
// lists being read are committed, and nothing is lost or reported twice.
TEST_F(SmallSort, ChangesOutsideAPhaseOpenOneFirst)
{
    make(7, 4, 4);
    insert(box(0, 2));
    insert(box(1, 3));
    space_->EndChanges();
    ASSERT_EQ(readList(space_->GetHelloList()).size(), 1u);
    insert(box(1.5, 2.5));
    EXPECT_TRUE(space_->IsChanging());
    space_->RemoveModel(1);
    space_->EndChanges();
    std::vector<CxSortPair *> hello = readList(space_->GetHelloList());
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0]->secondHandle, 2);
    std::vector<CxSortPair *> goodbye = readList(space_->GetGoodbyeList());
    ASSERT_EQ(goodbye.size(), 2u); // (0, 1) said hello; (1, 2) began in the phase
    EXPECT_EQ(goodbye[0]->firstHandle, -1);
    EXPECT_EQ(readList(space_->GetStayList()).size(), 0u);
}

// A pair disabled in a phase is published as goodbye; enabled again before
// the next phase it gets a new record under the same key, and the next
// phase releases the old record, not the new one.
TEST_F(SmallSort, APairEnabledAgainBeforeItsGoodbyeIsReleasedKeepsItsNewRecord)
{
    make(7, 4, 4);
    insert(box(0, 2));
    insert(box(1, 3));
    space_->EndChanges();
    space_->BeginChanges();
    space_->SetPairEnabled(0, 1, false);
    space_->EndChanges();
    ASSERT_EQ(readList(space_->GetGoodbyeList()).size(), 1u);
    EXPECT_TRUE(space_->SetPairEnabled(0, 1, true));
    LokcModelPair *fresh = space_->GetPair(0, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, &readList(space_->GetGoodbyeList())[0]->pair);
    space_->BeginChanges();
    space_->EndChanges();
    std::vector<CxSortPair *> hello = readList(space_->GetHelloList());
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(&hello[0]->pair, fresh);
    EXPECT_EQ(space_->GetPair(0, 1), fresh);
    space_->BeginChanges();
    set(boxes_[1], 5, 6);
    space_->UpdateAll(0);
    space_->EndChanges();
    EXPECT_EQ(readList(space_->GetGoodbyeList()).size(), 1u);
    space_->BeginChanges();
    EXPECT_EQ(space_->GetPair(0, 1), nullptr);
}

// A pair whose goodbye waits in the phase ends with its model: a model that
// takes the freed handle in the same phase starts a pair of its own.
TEST_F(SmallSort, RemovingAModelEndsTheGoodbyesWaitingInThePhase)
{
    make(7, 4, 4);
    BoxModel *a = box(0, 2), *b = box(1, 3);
    insert(a);
    insert(b);
    space_->EndChanges();
    space_->BeginChanges();
    set(b, 5, 6);
    space_->UpdateAll(0);
    space_->RemoveModel(1);
    BoxModel *c = box(1, 3);
    EXPECT_EQ(insert(c), 1);
    space_->EndChanges();
    std::vector<CxSortPair *> goodbye = readList(space_->GetGoodbyeList());
    ASSERT_EQ(goodbye.size(), 1u);
    EXPECT_EQ(goodbye[0]->firstHandle, -1);
    EXPECT_EQ(goodbye[0]->pair.model2, &a->model);
    std::vector<CxSortPair *> hello = readList(space_->GetHelloList());
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0]->pair.model1, &c->model);
    space_->BeginChanges();
    space_->EndChanges();
    EXPECT_EQ(space_->GetPair(0, 1), &hello[0]->pair);
    EXPECT_EQ(capture_.count(Message::kFatal), 0u);
}

TEST_F(SmallSort, UpdatesFollowTheEnabledFlagUnlessForced)
{
    make(7, 4, 4);
    BoxModel *a = box(0, 1), *b = box(5, 6);
    insert(a);
    insert(b);
    space_->SetModelEnabled(1, false);
    set(b, 0.5, 2);
    space_->UpdateAll(0);
    EXPECT_FALSE(space_->IsPairNearby(0, 1));
    space_->UpdateModel(1, 0, false);
    EXPECT_FALSE(space_->IsPairNearby(0, 1));
    space_->UpdateModel(1, 0, true);
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
    // Immediately: a phase of its own.
    space_->EndChanges();
    space_->BeginChanges();
    space_->EndChanges();
    set(b, 5, 6);
    EXPECT_TRUE(space_->UpdateModelImmediately(1, 0));
    EXPECT_FALSE(space_->IsChanging());
    EXPECT_EQ(readList(space_->GetGoodbyeList()).size(), 1u);
}

TEST_F(SmallSort, WithoutABoundsCallbackNothingIsPlaced)
{
    space_ = static_cast<CxSmallSort *>(CxSmallSortCreate(7, 4, 4, 0));
    capture_.clear();
    EXPECT_EQ(space_->InsertModel(&box(0, 1)->model, false), -1);
    EXPECT_EQ(capture_.count(Message::kWarning), 1u);
    EXPECT_EQ(space_->InsertModel(&box(0, 1)->model, true), 0);
    EXPECT_FALSE(space_->UpdateAll(0));
    EXPECT_FALSE(space_->UpdateModelImmediately(0, 0));
    EXPECT_FALSE(space_->UpdateModel(0, 0, true));
}

TEST_F(SmallSort, UserWordAndBuiltFlagAreKept)
{
    make(7, 4, 4);
    space_->SetUserWord(77);
    EXPECT_EQ(space_->GetUserWord(), 77);
    EXPECT_TRUE(space_->Build());
    EXPECT_TRUE(space_->IsBuilt());
}

} // namespace

} // namespace test_smallsort
