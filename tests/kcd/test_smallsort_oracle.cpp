#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "sortspace_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_smallsort_oracle {

// The sort-and-sweep space against a brute-force oracle: many boxes on a
// coarse grid (so that ends coincide, boxes duplicate each other and some
// have no size) move by jitter, jumps and teleports while models are
// inserted, removed, excluded from updates and taken out of the lists. After
// every phase the published lists must equal the transitions of plain
// interval overlap between the previous and the current phase.

namespace {

using kcdtest::BoxModel;
using kcdtest::readList;
using kcdtest::SortSpaceTest;

#if KA_DEBUG
const int kModels = 120;
const int kSteps = 120;
#else
const int kModels = 300;
const int kSteps = 300;
#endif
const KaReal kGrid = 0.25;
const KaReal kWorld = 8;

struct Slot {
    BoxModel *box = nullptr;
    bool in = false;      // in the space
    int handle = -1;
    bool markers = false; // its markers are in the lists
    bool enabled = true;  // updated by UpdateAll
    bool touched = false; // removed or taken out of the lists in this phase
    KaReal lo[3], hi[3];  // the bounds the space has sorted to
};

typedef std::pair<int, int> SlotPair; // smaller slot first

class SmallSortOracle : public SortSpaceTest, public ::testing::WithParamInterface<int> {
protected:
    KaReal gridValue(int lo, int hi) { return kGrid * std::uniform_int_distribution<int>(lo, hi)(rng_); }
    double unit() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // A new random place: sizes 0 to 2 (a tenth without size), a twentieth
    // a copy of another box, a twentieth touching another box's end.
    void place(int s)
    {
        BoxModel *b = slots_[s].box;
        const int cells = static_cast<int>(kWorld / kGrid);
        for (int a = 0; a < 3; ++a) {
            b->lo[a] = gridValue(0, cells);
            b->hi[a] = b->lo[a] + (unit() < 0.1 ? 0 : gridValue(0, 8));
        }
        const double r = unit();
        const BoxModel *other = slots_[pick(kModels)].box;
        if (r < 0.05) {
            for (int a = 0; a < 3; ++a) {
                b->lo[a] = other->lo[a];
                b->hi[a] = other->hi[a];
            }
        } else if (r < 0.1) {
            const KaReal size = b->hi[0] - b->lo[0];
            b->lo[0] = other->hi[0];
            b->hi[0] = b->lo[0] + size;
        }
    }
    // Moves by up to `cells` grid cells per axis; a box that drifts out of
    // the world is placed anew.
    void shift(int s, int cells)
    {
        BoxModel *b = slots_[s].box;
        for (int a = 0; a < 3; ++a) {
            const KaReal d = gridValue(-cells, cells);
            b->lo[a] += d;
            b->hi[a] += d;
            if (b->lo[a] < -1 || b->lo[a] > kWorld + 1) {
                place(s);
                return;
            }
        }
    }
    void takeBounds(Slot &slot)
    {
        for (int a = 0; a < 3; ++a) {
            slot.lo[a] = slot.box->lo[a];
            slot.hi[a] = slot.box->hi[a];
        }
    }

    void randomOperation()
    {
        const int s = pick(kModels);
        Slot &slot = slots_[s];
        const double r = unit();
        if (!slot.in) {
            if (r < 0.5)
                return;
            slot.handle = space_->InsertModel(&slot.box->model, false);
            ASSERT_GE(slot.handle, 0);
            slot.in = slot.markers = slot.enabled = true;
            takeBounds(slot);
            handleSlot_[slot.handle] = s;
        } else if (r < 0.3) {
            ASSERT_TRUE(space_->RemoveModel(slot.handle));
            handleSlot_.erase(slot.handle);
            slot.in = slot.markers = false;
            slot.touched = true;
            slot.handle = -1;
        } else if (r < 0.6) {
            slot.enabled = !slot.enabled;
            ASSERT_TRUE(space_->SetModelEnabled(slot.handle, slot.enabled));
        } else {
            space_->SetMarkersOff(slot.handle, slot.markers);
            if (slot.markers)
                slot.touched = true;
            else
                takeBounds(slot);
            slot.markers = !slot.markers;
        }
    }

    // Checks that every list is sorted, holds the sorted bounds and knows
    // where each of its ends lies.
    void indexLists()
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (!((mask_ >> axis) & 1))
                continue;
            const CxSortEnd *ends = space_->GetAxisEnds(axis);
            const int count = space_->GetAxisEndCount(axis);
            KaReal last = -DBL_MAX;
            for (int index = 0; index < count; ++index) {
                const CxSortEnd &e = ends[index];
                ASSERT_GE(e.value, last) << "axis " << axis;
                last = e.value;
                const int handle = static_cast<int>(e.id >> 1), kind = static_cast<int>(e.id & 1);
                const Slot &slot = slots_[handleSlot_.at(handle)];
                ASSERT_TRUE(slot.markers);
                ASSERT_EQ(e.value, kind == kCxSortMarkerMin ? slot.lo[axis] : slot.hi[axis]);
                ASSERT_EQ(space_->GetEndIndex(handle, axis, kind), index);
            }
            int expected = 0;
            for (const Slot &slot : slots_)
                expected += slot.markers ? 2 : 0;
            ASSERT_EQ(count, expected);
        }
    }
    // Whether the space's axis lists make the two models overlap.
    bool listNearby(const Slot &a, const Slot &b)
    {
        for (int axis = 0; axis < 3; ++axis) {
            if (!((mask_ >> axis) & 1))
                continue;
            const int aMin = space_->GetEndIndex(a.handle, axis, 0), aMax = space_->GetEndIndex(a.handle, axis, 1);
            const int bMin = space_->GetEndIndex(b.handle, axis, 0), bMax = space_->GetEndIndex(b.handle, axis, 1);
            if (!(aMin < bMax && bMin < aMax))
                return false;
        }
        return true;
    }

    // Strictly overlapping on every swept axis, or strictly apart on one.
    int boundsRelation(const Slot &a, const Slot &b) const
    {
        bool strict = true;
        for (int axis = 0; axis < 3; ++axis) {
            if (!((mask_ >> axis) & 1))
                continue;
            if (a.hi[axis] < b.lo[axis] || b.hi[axis] < a.lo[axis])
                return -1;
            strict = strict && a.lo[axis] < b.hi[axis] && b.lo[axis] < a.hi[axis];
        }
        return strict ? 1 : 0;
    }

    SlotPair pairOf(const CxSortPair *entry) const
    {
        int a = modelSlot_.at(entry->pair.model1), b = modelSlot_.at(entry->pair.model2);
        return a < b ? SlotPair(a, b) : SlotPair(b, a);
    }

    void verifyPhase()
    {
        indexLists();
        std::set<SlotPair> current;
        for (int s = 0; s < kModels; ++s) {
            for (int t = s + 1; t < kModels; ++t) {
                const Slot &a = slots_[s], &b = slots_[t];
                if (!a.in || !b.in)
                    continue;
                bool nearby = false;
                if (a.markers && b.markers) {
                    nearby = listNearby(a, b);
                    const int relation = boundsRelation(a, b);
                    if (relation != 0) {
                        ASSERT_EQ(nearby, relation > 0) << s << " " << t;
                    }
                }
                ASSERT_EQ(space_->IsPairNearby(a.handle, b.handle), nearby) << s << " " << t;
                if (nearby)
                    current.insert(SlotPair(s, t));
            }
        }

        std::map<SlotPair, LokcModelPair *> reported;
        std::set<SlotPair> said;
        for (CxSortPair *e : readList(space_->GetStayList())) {
            const SlotPair p = pairOf(e);
            ASSERT_TRUE(said.insert(p).second);
            ASSERT_TRUE(current.count(p) && previous_.count(p)) << p.first << " " << p.second;
            ASSERT_EQ(previous_.at(p), &e->pair) << "a staying pair keeps its record";
            reported[p] = &e->pair;
        }
        for (CxSortPair *e : readList(space_->GetHelloList())) {
            const SlotPair p = pairOf(e);
            ASSERT_TRUE(said.insert(p).second);
            const bool touched = slots_[p.first].touched || slots_[p.second].touched;
            ASSERT_TRUE(current.count(p) && (!previous_.count(p) || touched)) << p.first << " " << p.second;
            ASSERT_EQ(e->firstHandle, std::min(slots_[p.first].handle, slots_[p.second].handle));
            reported[p] = &e->pair;
        }
        std::set<SlotPair> goodbye;
        bool releasedPart = true;
        for (CxSortPair *e : readList(space_->GetGoodbyeList())) {
            const SlotPair p = pairOf(e);
            const bool touched = slots_[p.first].touched || slots_[p.second].touched;
            // A model removed, inserted again and removed again ends a pair twice.
            ASSERT_TRUE(goodbye.insert(p).second || touched);
            if (e->firstHandle == -1) {
                ASSERT_TRUE(releasedPart) << "released goodbyes come first";
                ASSERT_TRUE(touched);
            } else {
                releasedPart = false;
                ASSERT_FALSE(current.count(p));
                ASSERT_TRUE(previous_.count(p));
            }
        }
        for (const auto &entry : previous_) {
            const SlotPair &p = entry.first;
            const bool touched = slots_[p.first].touched || slots_[p.second].touched;
            if (touched || !current.count(p)) {
                ASSERT_TRUE(goodbye.count(p)) << "goodbye missing " << p.first << " " << p.second;
            }
        }
        for (const SlotPair &p : current)
            ASSERT_TRUE(reported.count(p)) << "pair not reported " << p.first << " " << p.second;
        previous_ = reported;
    }

    // After a commit the table holds exactly the records of the pairs said
    // so far.
    void verifyRecords()
    {
        for (int s = 0; s < kModels; ++s)
            for (int t = s + 1; t < kModels; ++t) {
                const Slot &a = slots_[s], &b = slots_[t];
                if (!a.in || !b.in)
                    continue;
                auto it = previous_.find(SlotPair(s, t));
                ASSERT_EQ(space_->GetPair(a.handle, b.handle), it == previous_.end() ? nullptr : it->second);
            }
    }

    std::mt19937 rng_{12345};
    int mask_ = 7;
    std::vector<Slot> slots_;
    std::unordered_map<int, int> handleSlot_;
    std::unordered_map<const LokcModel *, int> modelSlot_;
    std::map<SlotPair, LokcModelPair *> previous_;
};

TEST_P(SmallSortOracle, ListsFollowPlainIntervalOverlapUnderLongRandomMotion)
{
    mask_ = GetParam();
    rng_.seed(1000 + static_cast<unsigned>(mask_));
    // Small tables, so both grow during the run.
    ASSERT_NE(make(static_cast<uint8_t>(mask_), 32, 16), nullptr);
    slots_.resize(kModels);
    for (int s = 0; s < kModels; ++s) {
        slots_[s].box = box(0, 1);
        modelSlot_[&slots_[s].box->model] = s;
    }
    for (int s = 0; s < kModels; ++s)
        place(s);

    for (int step = 0; step < kSteps; ++step) {
        space_->BeginChanges();
        if (step % 10 == 0)
            verifyRecords();
        for (Slot &slot : slots_)
            slot.touched = false;
        for (int s = 0; s < kModels; ++s) {
            const double r = unit();
            if (r < 0.6)
                shift(s, 1);
            else if (r < 0.65)
                shift(s, 16);
            else if (r < 0.67)
                place(s);
        }
        const int operations = step == 0 ? 2 * kModels : 8;
        for (int k = 0; k < operations; ++k)
            randomOperation();
        ASSERT_TRUE(space_->UpdateAll(0));
        for (Slot &slot : slots_)
            if (slot.in && slot.enabled && slot.markers)
                takeBounds(slot);
        space_->EndChanges();
        verifyPhase();
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(space_->GetMaxModelCount(), 32);
    EXPECT_GT(space_->GetMaxPairCount(), 16);
    EXPECT_EQ(capture_.count(kcdtest::Message::kFatal), 0u);
    EXPECT_EQ(capture_.count(kcdtest::Message::kWarning), 0u);
}

INSTANTIATE_TEST_SUITE_P(Masks, SmallSortOracle, ::testing::Values(7, 3));

} // namespace

} // namespace test_smallsort_oracle
