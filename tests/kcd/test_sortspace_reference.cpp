#include <gtest/gtest.h>

#include <map>
#include <set>
#include <random>
#include <tuple>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "reference_sortspace.h"
#include "sortspace_test_support.h"
#include "support/failing_hooks.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_sortspace_reference {

// The sort-and-sweep space against the implementation it replaced (pair
// states in an n^2 table, every model placed as it is inserted), driven by
// the same random calls: bursts of insertions, removals, jumps and jitter on
// a coarse grid (ends coincide, boxes without size), pairs and models
// disabled and enabled inside and between the phases, markers taken out and
// put back. Every call must answer the same, every published list must hold
// the same pairs in the same order (same first model, same handles), and
// every pair state the same bits; and each nearby pair must overlap by its
// bounds wherever the bounds tell.

namespace {

using kcdtest::BoxModel;
using kcdtest::readList;
using kcdtest::SortSpaceTest;

#if KA_DEBUG
const int kModels = 70;
const int kSteps = 90;
#else
const int kModels = 160;
const int kSteps = 220;
#endif
const KaReal kGrid = 0.25;
const KaReal kWorld = 6;

using kcdtest::ListEntry;

std::vector<ListEntry> entries(CxSortPairLink *head) { return kcdtest::listEntries(head); }

class SortSpaceReference : public SortSpaceTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    void TearDown() override
    {
        delete reference_;
        reference_ = nullptr;
        SortSpaceTest::TearDown();
    }

    KaReal grid(int lo, int hi) { return kGrid * std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double unit() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void place(BoxModel *b)
    {
        const int cells = static_cast<int>(kWorld / kGrid);
        for (int a = 0; a < 3; ++a) {
            b->lo[a] = grid(0, cells);
            b->hi[a] = b->lo[a] + (unit() < 0.1 ? 0 : grid(0, 6));
        }
    }
    void shift(BoxModel *b, int cells)
    {
        for (int a = 0; a < 3; ++a) {
            const KaReal d = grid(-cells, cells);
            b->lo[a] += d;
            b->hi[a] += d;
        }
        if (b->lo[0] < -2 || b->lo[0] > kWorld + 2 || b->lo[1] < -2 || b->lo[1] > kWorld + 2 || b->lo[2] < -2 ||
            b->lo[2] > kWorld + 2)
            place(b);
    }

    // One call on both spaces; the answers must agree.
    void randomCall(bool changing)
    {
        const int s = pick(kModels);
        BoxModel *b = boxes_[static_cast<size_t>(s)];
        int &handle = handles_[static_cast<size_t>(s)];
        const double r = unit();
        if (!changing) {
            // Between the phases only pair toggles are made.
            const int t = pick(kModels);
            const int other = handles_[static_cast<size_t>(t)];
            if (handle < 0 || other < 0)
                return;
            const bool enable = unit() < 0.5;
            ASSERT_EQ(space_->SetPairEnabled(handle, other, enable), reference_->SetPairEnabled(handle, other, enable));
            return;
        }
        if (handle < 0) {
            if (r < 0.3)
                return;
            // A burst: this model and the next few free ones.
            const int burst = r < 0.9 ? 1 : 1 + pick(12);
            for (int k = 0, at = s; k < burst && at < kModels; ++at) {
                if (handles_[static_cast<size_t>(at)] >= 0)
                    continue;
                BoxModel *nb = boxes_[static_cast<size_t>(at)];
                const bool withoutMarkers = unit() < 0.05;
                const int h = space_->InsertModel(&nb->model, withoutMarkers);
                ASSERT_GE(h, 0);
                handles_[static_cast<size_t>(at)] = h;
                ++k;
                ASSERT_EQ(reference_->InsertModel(&nb->model, withoutMarkers), h);
            }
            return;
        }
        if (r < 0.2) {
            ASSERT_EQ(space_->RemoveModel(handle), reference_->RemoveModel(handle));
            handle = -1;
        } else if (r < 0.35) {
            const bool enabled = unit() < 0.5;
            ASSERT_EQ(space_->SetModelEnabled(handle, enabled), reference_->SetModelEnabled(handle, enabled));
        } else if (r < 0.5) {
            const bool off = unit() < 0.5;
            space_->SetMarkersOff(handle, off);
            reference_->SetMarkersOff(handle, off);
        } else if (r < 0.6) {
            const bool enable = unit() < 0.5;
            ASSERT_EQ(space_->SetModelPairsEnabled(handle, enable), reference_->SetModelPairsEnabled(handle, enable));
        } else if (r < 0.7) {
            shift(b, 3);
            const bool force = unit() < 0.5;
            ASSERT_EQ(space_->UpdateModel(handle, 0, force), reference_->UpdateModel(handle, 0, force));
        } else {
            const int other = handles_[static_cast<size_t>(pick(kModels))];
            if (other < 0)
                return;
            const bool enable = unit() < 0.5;
            ASSERT_EQ(space_->SetPairEnabled(handle, other, enable), reference_->SetPairEnabled(handle, other, enable));
        }
    }

    void compare()
    {
        ASSERT_EQ(entries(space_->GetGoodbyeList()), entries(reference_->GetGoodbyeList()));
        ASSERT_EQ(entries(space_->GetHelloList()), entries(reference_->GetHelloList()));
        ASSERT_EQ(entries(space_->GetStayList()), entries(reference_->GetStayList()));
        ASSERT_EQ(space_->GetEnabledPairCount(), reference_->GetEnabledPairCount());
        ASSERT_EQ(space_->GetMaxPairCount(), reference_->GetMaxPairCount());
        ASSERT_EQ(space_->GetMaxModelCount(), reference_->GetMaxModelCount());
        ASSERT_EQ(space_->GetFreeHandleCount(), reference_->GetFreeHandleCount());
        const int capacity = space_->GetMaxModelCount();
        const auto *old = static_cast<const kcdref::RefSmallSort *>(reference_);
        for (int s = 0; s < kModels; ++s) {
            const int i = handles_[static_cast<size_t>(s)];
            if (i < 0)
                continue;
            for (int j = 0; j < capacity; ++j) {
                ASSERT_EQ(space_->GetPairState(i, j), old->GetPairState(i, j)) << i << " " << j;
                if (i != j && space_->IsPairNearby(i, j) && space_->IsValidHandle(j))
                    checkBounds(s, j);
            }
        }
    }

    // A nearby pair's boxes are not apart on any axis by the bounds the
    // space sorted (moved models' bounds are what they were given).
    void checkBounds(int s, int handle)
    {
        const LokcModel *model = space_->GetModel(handle);
        const BoxModel *a = boxes_[static_cast<size_t>(s)], *b = reinterpret_cast<const BoxModel *>(model);
        for (int axis = 0; axis < 3; ++axis) {
            if (!((mask_ >> axis) & 1))
                continue;
            ASSERT_FALSE(sorted_[a].hi[axis] < sorted_[b].lo[axis] || sorted_[b].hi[axis] < sorted_[a].lo[axis]);
        }
    }

    struct Bounds {
        KaReal lo[3], hi[3];
    };
    void takeSorted()
    {
        const int first = (mask_ & 1) ? 0 : (mask_ & 2) ? 1 : 2;
        for (int s = 0; s < kModels; ++s) {
            const int h = handles_[static_cast<size_t>(s)];
            if (h < 0 || space_->GetEndIndex(h, first, 0) < 0)
                continue;
            Bounds &bounds = sorted_[boxes_[static_cast<size_t>(s)]];
            for (int a = 0; a < 3; ++a) {
                if (!((mask_ >> a) & 1))
                    continue;
                bounds.lo[a] = space_->GetAxisEnds(a)[space_->GetEndIndex(h, a, 0)].value;
                bounds.hi[a] = space_->GetAxisEnds(a)[space_->GetEndIndex(h, a, 1)].value;
            }
        }
    }

    std::mt19937 rng_{4242};
    int mask_ = 7;
    CxSpace *reference_ = nullptr;
    std::vector<int> handles_;
    std::map<const BoxModel *, Bounds> sorted_;
};

TEST_P(SortSpaceReference, EveryListPairStateAndAnswerMatchesTheFormerImplementation)
{
    mask_ = std::get<0>(GetParam());
    const bool disabled = std::get<1>(GetParam());
    rng_.seed(77 + static_cast<unsigned>(mask_) * 2 + (disabled ? 1 : 0));
    // Small tables, so both grow during the run.
    ASSERT_NE(make(static_cast<uint8_t>(mask_), 16, 8, disabled), nullptr);
    reference_ = kcdref::ReferenceAxisSortCreate(mask_, 16, 8, disabled ? 1 : 0, kcdtest::boxBounds);
    ASSERT_NE(reference_, nullptr);
    handles_.assign(kModels, -1);
    for (int s = 0; s < kModels; ++s)
        place(box(0, 1));
    for (BoxModel *b : boxes_)
        place(b);

    for (int step = 0; step < kSteps; ++step) {
        ASSERT_EQ(space_->BeginChanges(), reference_->BeginChanges());
        for (int s = 0; s < kModels; ++s) {
            const double r = unit();
            BoxModel *b = boxes_[static_cast<size_t>(s)];
            if (r < 0.5)
                shift(b, 1);
            else if (r < 0.56)
                shift(b, 12); // jumps across whole boxes
            else if (r < 0.58)
                place(b);
        }
        const int calls = step == 0 ? kModels : 10;
        for (int k = 0; k < calls; ++k) {
            randomCall(true);
            if (HasFatalFailure())
                return;
        }
        ASSERT_EQ(space_->UpdateAll(0), reference_->UpdateAll(0));
        ASSERT_EQ(space_->EndChanges(), reference_->EndChanges());
        takeSorted();
        compare();
        if (HasFatalFailure())
            return;
        for (int k = 0; k < 3; ++k)
            randomCall(false);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(space_->GetMaxModelCount(), 16);
    EXPECT_EQ(capture_.count(kcdtest::Message::kFatal), 0u);
}

// A bulk insertion and a removal whose working memory cannot be had place
// the models one by one and order the ended pairs slowly, with a warning:
// the lists are those of the former space all the same.
TEST_F(SortSpaceReference, WithoutWorkingMemoryTheListsAreTheSameAndAWarningSaysSo)
{
    const int n = 40;
    for (long failAt = 1;; ++failAt) {
        ASSERT_NE(make(7, 64, 4096), nullptr);
        reference_ = kcdref::ReferenceAxisSortCreate(7, 64, 4096, 0, kcdtest::boxBounds);
        std::vector<BoxModel *> row;
        for (int i = 0; i < n; ++i) // every box overlaps every other, a chain along x
            row.push_back(box(0.1 * i, 0.1 * i + 3));
        for (BoxModel *b : row)
            ASSERT_GE(reference_->InsertModel(&b->model, false), 0);
        capture_.clear();
        std::set<void *> blocks;
        long calls = 0;
        {
            zktest::FailingHooks hooks(failAt, blocks);
            for (BoxModel *b : row)
                space_->InsertModel(&b->model, false);
            space_->EndChanges();
            space_->BeginChanges();
            space_->RemoveModel(7);
            space_->EndChanges();
            calls = zktest::FailingHooks::calls;
        }
        reference_->EndChanges();
        reference_->BeginChanges();
        reference_->RemoveModel(7);
        reference_->EndChanges();
        ASSERT_EQ(entries(space_->GetGoodbyeList()), entries(reference_->GetGoodbyeList())) << failAt;
        ASSERT_EQ(entries(space_->GetHelloList()), entries(reference_->GetHelloList())) << failAt;
        ASSERT_EQ(entries(space_->GetStayList()), entries(reference_->GetStayList())) << failAt;
        if (failAt <= calls) {
            EXPECT_EQ(capture_.count(kcdtest::Message::kWarning), 1u) << failAt;
        }
        delete space_;
        space_ = nullptr;
        delete reference_;
        reference_ = nullptr;
        if (failAt > calls)
            break;
    }
}

// Every number of axes, and two axes apart in a model's position record (x
// and z), since the space moves ends with a mover made for its axes.
INSTANTIATE_TEST_SUITE_P(MasksAndInitialStates, SortSpaceReference,
                         ::testing::Combine(::testing::Values(7, 3, 5, 6, 4), ::testing::Bool()));

} // namespace

} // namespace test_sortspace_reference
