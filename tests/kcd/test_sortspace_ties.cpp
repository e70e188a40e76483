#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "reference_sortspace.h"
#include "sortspace_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_sortspace_ties {

// Ends of equal value keep the order they had (a moving end never passes
// an end of its own value), and ends a few units of the last place apart
// are ordered as their values are. These scenes make such ties everywhere:
// the bounds are a few values of a coarse grid, each moved by up to three
// units of the last place of a double (so that many different values lie
// closer than a float could tell), many ends share one value exactly, and
// minus zero meets plus zero. Step by step the space must give what the
// former space gives: the same axis lists in the same order, the same
// pairs in the same order, the same enabled-pair counts, while boxes drift,
// jump, and are removed and inserted again.
namespace {

using kcdtest::BoxModel;
using kcdtest::ListEntry;
using kcdtest::SortSpaceTest;

#if KA_DEBUG
const int kModels = 96;
const int kSteps = 40;
#else
const int kModels = 160;
const int kSteps = 120;
#endif

// One end of an axis list as both spaces can tell it: the model, the kind,
// the exact value.
typedef std::tuple<const LokcModel *, int, KaReal> AxisEntry;

class SortSpaceTies : public SortSpaceTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override
    {
        delete reference_;
        reference_ = nullptr;
        SortSpaceTest::TearDown();
    }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // A value near the grid point k / 4 (k from -8 to 8), moved by up to
    // three units of the last place (closer than a float tells apart); the
    // point itself one time in three, and minus zero for the point 0.
    KaReal tieValue(int k)
    {
        KaReal v = 0.25 * k;
        const int r = pick(9);
        if (r < 3)
            return k == 0 && r == 0 ? -0.0 : v;
        for (int n = r - 5; n != 0; n += n < 0 ? 1 : -1)
            v = std::nextafter(v, n < 0 ? -HUGE_VAL : HUGE_VAL);
        return v;
    }
    // New bounds on every axis: a grid point near the old one (or anywhere,
    // a jump across whole boxes, one time in twenty) and a width of 0 to 2
    // grid steps, each end moved by a few units of the last place.
    void reshape(BoxModel *b)
    {
        for (int a = 0; a < 3; ++a) {
            int k = static_cast<int>(std::lround(4 * b->lo[a]));
            k = pick(20) == 0 ? pick(17) - 8 : k + pick(3) - 1;
            k = k < -8 ? -8 : (k > 8 ? 8 : k);
            const int width = pick(3);
            KaReal lo = tieValue(k), hi = tieValue(k + width > 8 ? 8 : k + width);
            if (hi < lo)
                std::swap(lo, hi);
            b->lo[a] = lo;
            b->hi[a] = hi;
        }
    }

    std::vector<AxisEntry> spaceList(int axis)
    {
        std::vector<AxisEntry> out;
        const CxSortEnd *ends = space_->GetAxisEnds(axis);
        for (int i = 0, n = space_->GetAxisEndCount(axis); i < n; ++i)
            out.emplace_back(space_->GetModel(static_cast<int>(ends[i].id >> 1)), static_cast<int>(ends[i].id & 1u),
                             ends[i].value);
        return out;
    }
    std::vector<AxisEntry> referenceList(int axis)
    {
        std::vector<AxisEntry> out;
        const kcdref::RefMarker *head = static_cast<kcdref::RefSmallSort *>(reference_)->GetAxisList(axis);
        for (const kcdref::RefMarker *m = head->next; m != head; m = m->next)
            if (m->owner)
                out.emplace_back(m->owner->model, static_cast<int>(m->kind), m->value);
        return out;
    }

    // One phase on both spaces: the axis lists, the pair lists and the
    // counts must agree. Returns the number of hello and goodbye pairs.
    size_t compare()
    {
        EXPECT_EQ(space_->EndChanges(), reference_->EndChanges());
        for (int axis = 0; axis < 3; ++axis) {
            if ((mask_ >> axis) & 1) {
                EXPECT_EQ(spaceList(axis), referenceList(axis)) << "axis " << axis;
            }
        }
        const std::vector<ListEntry> hello = kcdtest::listEntries(space_->GetHelloList());
        const std::vector<ListEntry> goodbye = kcdtest::listEntries(space_->GetGoodbyeList());
        EXPECT_EQ(hello, kcdtest::listEntries(reference_->GetHelloList()));
        EXPECT_EQ(goodbye, kcdtest::listEntries(reference_->GetGoodbyeList()));
        EXPECT_EQ(kcdtest::listEntries(space_->GetStayList()), kcdtest::listEntries(reference_->GetStayList()));
        EXPECT_EQ(space_->GetEnabledPairCount(), reference_->GetEnabledPairCount());
        EXPECT_EQ(space_->BeginChanges(), reference_->BeginChanges());
        return hello.size() + goodbye.size();
    }

    std::mt19937 rng_{77};
    int mask_ = 7;
    CxSpace *reference_ = nullptr;
};

TEST_P(SortSpaceTies, EqualAndNearlyEqualEndsKeepTheFormerSpaceOrderPairsAndCounts)
{
    mask_ = GetParam();
    rng_.seed(300 + static_cast<unsigned>(mask_));
    ASSERT_NE(make(static_cast<uint8_t>(mask_), 16, 16), nullptr);
    reference_ = kcdref::ReferenceAxisSortCreate(mask_, 16, 16, 0, kcdtest::boxBounds);
    ASSERT_NE(reference_, nullptr);
    std::vector<int> handle(kModels, -1);
    auto insertBoth = [&](int i) {
        handle[static_cast<size_t>(i)] = insert(boxes_[static_cast<size_t>(i)]);
        ASSERT_GE(handle[static_cast<size_t>(i)], 0);
        ASSERT_EQ(reference_->InsertModel(&boxes_[static_cast<size_t>(i)]->model, false),
                  handle[static_cast<size_t>(i)]);
    };
    for (int i = 0; i < kModels; ++i) {
        BoxModel *b = box(0, 0);
        for (int a = 0; a < 3; ++a)
            b->lo[a] = 0.25 * (pick(17) - 8);
        reshape(b);
        insertBoth(i);
        ASSERT_FALSE(HasFatalFailure());
    }
    for (int k = 0; k < kModels / 8; ++k)
        ASSERT_EQ(space_->SetPairEnabled(k, kModels - 1 - k, false),
                  reference_->SetPairEnabled(k, kModels - 1 - k, false));
    size_t changes = compare();
    for (int step = 0; step < kSteps && !HasFailure(); ++step) {
        for (BoxModel *b : boxes_)
            if (pick(2) == 0)
                reshape(b);
        EXPECT_EQ(space_->UpdateAll(0), reference_->UpdateAll(0));
        // A few models out and, a step later, in again with new bounds
        // (placed by the merge of the queued ends).
        for (int n = 0; n < 3; ++n) {
            const int i = pick(kModels);
            if (handle[static_cast<size_t>(i)] < 0) {
                reshape(boxes_[static_cast<size_t>(i)]);
                insertBoth(i);
                ASSERT_FALSE(HasFatalFailure());
            } else {
                EXPECT_EQ(space_->RemoveModel(handle[static_cast<size_t>(i)]),
                          reference_->RemoveModel(handle[static_cast<size_t>(i)]));
                handle[static_cast<size_t>(i)] = -1;
            }
        }
        changes += compare();
    }
    // The scene is busy enough to test something.
    EXPECT_GT(changes, static_cast<size_t>(kSteps));
}

INSTANTIATE_TEST_SUITE_P(Masks, SortSpaceTies, ::testing::Values(7, 5, 1));

} // namespace

} // namespace test_sortspace_ties
