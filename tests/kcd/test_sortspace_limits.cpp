#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "kcd/src/frame/kcdsmallsort.h"
#include "sortspace_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_sortspace_limits {

namespace {

using kcdtest::BoxModel;
using kcdtest::Message;
using kcdtest::readList;
using kcdtest::SortSpaceTest;

class SortSpaceLimits : public SortSpaceTest {};

bool said(const std::vector<Message> &all, Message::Kind kind, const char *text)
{
    for (const Message &m : all)
        if (m.kind == kind && m.text.find(text) != std::string::npos)
            return true;
    return false;
}

// A pair key holds two 16-bit handles: a space grows to 65536 models and
// refuses the next one with a warning, keeping what it holds. The models
// go in as one bulk insertion, which a row of unit boxes along x pairs
// with its two neighbours.
TEST_F(SortSpaceLimits, TheSpaceGrowsTo65536ModelsAndRefusesTheNextWithAWarning)
{
    const int limit = kCxSmallSortMaxCapacity;
    ASSERT_NE(make(7, 1024, 1024), nullptr);
    std::vector<BoxModel> row(static_cast<size_t>(limit) + 1);
    for (int i = 0; i <= limit; ++i) {
        BoxModel &b = row[static_cast<size_t>(i)];
        b.model.mGeometry = &geometry_;
        b.model.mHandle = -1;
        set(&b, 0.5 * i, 0.5 * i + 0.75);
    }
    for (int i = 0; i < limit; ++i)
        ASSERT_EQ(space_->InsertModel(&row[static_cast<size_t>(i)].model, false), i);
    EXPECT_EQ(space_->GetMaxModelCount(), limit);
    capture_.clear();
    EXPECT_EQ(space_->InsertModel(&row[static_cast<size_t>(limit)].model, false), -1);
    EXPECT_TRUE(said(capture_.all(), Message::kWarning, "the most its pair keys can tell apart"));
    EXPECT_EQ(space_->GetFreeHandleCount(), 0);

    space_->EndChanges();
    // Each box overlaps the next one only: limit - 1 pairs, the last model's
    // handle in the last key.
    const std::vector<CxSortPair *> hello = readList(space_->GetHelloList());
    ASSERT_EQ(hello.size(), static_cast<size_t>(limit - 1));
    EXPECT_EQ(hello.back()->firstHandle, limit - 2);
    EXPECT_EQ(hello.back()->secondHandle, limit - 1);
    EXPECT_TRUE(space_->IsPairNearby(limit - 2, limit - 1));
    EXPECT_FALSE(space_->IsPairNearby(limit - 3, limit - 1));
    EXPECT_NE(space_->GetPair(limit - 1, limit - 2), nullptr);
}

// Unbounded sides may come as infinities: they are sorted as any value
// (the sentinels end every walk) and the interval covers the whole axis.
TEST_F(SortSpaceLimits, InfiniteEndsAreSortedAndCoverTheWholeAxis)
{
    const KaReal inf = std::numeric_limits<KaReal>::infinity();
    make(7, 4, 4);
    BoxModel *slab = box(-inf, inf, -inf, 0);
    BoxModel *a = box(0, 1, -2, -1), *b = box(5, 6, 1, 2);
    EXPECT_EQ(insert(slab), 0);
    EXPECT_EQ(insert(a), 1);
    EXPECT_EQ(insert(b), 2);
    EXPECT_TRUE(space_->IsPairNearby(0, 1));
    EXPECT_FALSE(space_->IsPairNearby(0, 2));
    set(b, 1e300, inf, -5, -4);
    EXPECT_TRUE(space_->UpdateAll(0));
    EXPECT_TRUE(space_->IsPairNearby(0, 2));
    set(a, -inf, -1e300, 3, 4);
    EXPECT_TRUE(space_->UpdateAll(0));
    EXPECT_FALSE(space_->IsPairNearby(0, 1));
    for (int axis = 0; axis < 3; ++axis) {
        const CxSortEnd *ends = space_->GetAxisEnds(axis);
        for (int i = 1; i < space_->GetAxisEndCount(axis); ++i)
            EXPECT_LE(ends[i - 1].value, ends[i].value) << axis;
    }
    EXPECT_EQ(capture_.count(Message::kWarning), 0u);
}

} // namespace

} // namespace test_sortspace_limits
