#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "reference_sortspace.h"
#include "sortspace_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_sortspace_drift {

// The sort-and-sweep space against the implementation it replaced while
// boxes of some size drift a little every step through whole-space updates,
// as in a running scene: no box jumps past another's whole interval and no
// box is without size, so most passes are decided without the pair's count,
// which both spaces must agree on all the same, step by step. The second
// scene adds boxes without size that move up (their maximum stays before
// their minimum) and jumps across whole boxes, where every pass must find
// its count.
namespace {

using kcdtest::BoxModel;
using kcdtest::readList;
using kcdtest::SortSpaceTest;

#if KA_DEBUG
const int kModels = 90;
const int kSteps = 60;
#else
const int kModels = 400;
const int kSteps = 150;
#endif

using kcdtest::ListEntry;

std::vector<ListEntry> entries(CxSortPairLink *head) { return kcdtest::listEntries(head); }

class SortSpaceDrift : public SortSpaceTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override
    {
        delete reference_;
        reference_ = nullptr;
        SortSpaceTest::TearDown();
    }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    // n boxes of 0.4 to 1.6 m in a cube holding about one box per 2 m^3, so
    // that a box meets a few others on every axis; each drifts up to 4 cm a
    // step and turns back at the walls.
    void makeScene(int mask, int n)
    {
        mask_ = mask;
        side_ = std::cbrt(2.0 * n);
        ASSERT_NE(make(static_cast<uint8_t>(mask), 32, 16), nullptr);
        reference_ = kcdref::ReferenceAxisSortCreate(mask, 32, 16, 0, kcdtest::boxBounds);
        ASSERT_NE(reference_, nullptr);
        for (int i = 0; i < n; ++i) {
            BoxModel *b = box(0, 1);
            for (int a = 0; a < 3; ++a) {
                b->lo[a] = uniform(0, side_);
                b->hi[a] = b->lo[a] + uniform(0.4, 1.6);
                velocity_.push_back(uniform(-0.04, 0.04));
            }
            const int h = insert(b);
            ASSERT_GE(h, 0);
            ASSERT_EQ(reference_->InsertModel(&b->model, false), h);
        }
    }
    void drift()
    {
        for (size_t i = 0; i < boxes_.size(); ++i)
            for (int a = 0; a < 3; ++a) {
                KaReal &v = velocity_[3 * i + static_cast<size_t>(a)];
                if ((boxes_[i]->lo[a] < 0 && v < 0) || (boxes_[i]->lo[a] > side_ && v > 0))
                    v = -v;
                boxes_[i]->lo[a] += v;
                boxes_[i]->hi[a] += v;
            }
    }
    // One step on both spaces; the lists, the counts and the answers must
    // agree. Returns the hello and goodbye pairs of the step.
    size_t stepAndCompare()
    {
        EXPECT_EQ(space_->BeginChanges(), reference_->BeginChanges());
        EXPECT_EQ(space_->UpdateAll(0), reference_->UpdateAll(0));
        EXPECT_EQ(space_->EndChanges(), reference_->EndChanges());
        const std::vector<ListEntry> hello = entries(space_->GetHelloList());
        const std::vector<ListEntry> goodbye = entries(space_->GetGoodbyeList());
        EXPECT_EQ(goodbye, entries(reference_->GetGoodbyeList()));
        EXPECT_EQ(hello, entries(reference_->GetHelloList()));
        EXPECT_EQ(entries(space_->GetStayList()), entries(reference_->GetStayList()));
        EXPECT_EQ(space_->GetEnabledPairCount(), reference_->GetEnabledPairCount());
        return hello.size() + goodbye.size();
    }

    std::mt19937 rng_{2027};
    int mask_ = 7;
    KaReal side_ = 1;
    std::vector<KaReal> velocity_;
    CxSpace *reference_ = nullptr;
};

TEST_P(SortSpaceDrift, DriftingBoxesGiveTheFormerListsEveryStep)
{
    rng_.seed(500 + static_cast<unsigned>(GetParam()));
    makeScene(GetParam(), kModels);
    ASSERT_FALSE(HasFatalFailure());
    // A few pairs disabled, so that crossings of disabled pairs are met.
    for (int k = 0; k < kModels / 10; ++k)
        ASSERT_EQ(space_->SetPairEnabled(k, kModels - 1 - k, false),
                  reference_->SetPairEnabled(k, kModels - 1 - k, false));
    size_t changes = 0;
    for (int step = 0; step < kSteps && !HasFailure(); ++step) {
        drift();
        changes += stepAndCompare();
    }
    // The scene is busy enough to test something: pairs begin and end.
    EXPECT_GT(changes, static_cast<size_t>(kSteps));
}

TEST_P(SortSpaceDrift, BoxesWithoutSizeMovedUpAndJumpsGiveTheFormerListsEveryStep)
{
    rng_.seed(900 + static_cast<unsigned>(GetParam()));
    makeScene(GetParam(), kModels);
    ASSERT_FALSE(HasFatalFailure());
    // One box in eight without size on some axis, on a coarse grid so that
    // such ends coincide.
    for (size_t i = 0; i < boxes_.size(); i += 8) {
        const int a = static_cast<int>(i / 8 % 3);
        boxes_[i]->lo[a] = boxes_[i]->hi[a] = 0.5 * std::floor(boxes_[i]->lo[a] / 0.5);
        velocity_[3 * i + static_cast<size_t>(a)] = 0;
    }
    size_t changes = 0;
    for (int step = 0; step < kSteps && !HasFailure(); ++step) {
        drift();
        for (size_t i = 0; i < boxes_.size(); ++i) {
            const double r = uniform(0, 1);
            BoxModel *b = boxes_[i];
            if (i % 8 == 0 && r < 0.3) {
                // Up or down one grid step.
                const int a = static_cast<int>(i / 8 % 3);
                const KaReal d = r < 0.2 ? 0.5 : -0.5;
                b->lo[a] += d;
                b->hi[a] += d;
            } else if (r < 0.01) {
                // A jump across whole boxes.
                const int a = static_cast<int>(uniform(0, 3));
                const KaReal d = uniform(-4, 4);
                b->lo[a] += d;
                b->hi[a] += d;
            }
        }
        changes += stepAndCompare();
    }
    EXPECT_GT(changes, static_cast<size_t>(kSteps));
}

// Three axes, two of them (neighbouring and apart in a model's position
// record), and one.
INSTANTIATE_TEST_SUITE_P(Masks, SortSpaceDrift, ::testing::Values(7, 3, 5, 1));

} // namespace

} // namespace test_sortspace_drift
