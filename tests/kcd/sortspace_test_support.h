#ifndef SORTSPACE_TEST_SUPPORT_H
#define SORTSPACE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "kcd_test_support.h"

namespace kcdtest {

// A model whose bounds are two corners set by the test; `model` comes first
// so the space's model pointer is the record's.
struct BoxModel {
    LokcModel model;
    KaReal lo[3], hi[3];
};
static_assert(offsetof(BoxModel, model) == 0, "the model pointer is the record's");

inline void boxBounds(LokcModel *model, KaReal *min, KaReal *max, KaReal)
{
    const BoxModel *box = reinterpret_cast<const BoxModel *>(model);
    for (int a = 0; a < 3; ++a) {
        min[a] = box->lo[a];
        max[a] = box->hi[a];
    }
}

// The entries of a pair list, in order.
inline std::vector<CxSortPair *> readList(CxSortPairLink *head)
{
    std::vector<CxSortPair *> entries;
    for (CxSortPairLink *link = head->next; link != head; link = link->next)
        entries.push_back(CxSortPairFromLink(link));
    return entries;
}

// A list's entries as the space's users see them: the two models and the
// handles the record keeps beside them.
typedef std::tuple<const LokcModel *, const LokcModel *, int, int> ListEntry;

inline std::vector<ListEntry> listEntries(CxSortPairLink *head)
{
    std::vector<ListEntry> out;
    for (CxSortPair *e : readList(head))
        out.emplace_back(e->pair.model1, e->pair.model2, e->firstHandle, e->secondHandle);
    return out;
}

// Saves the repeat counts of the module's error table and restores them, so
// a test may count messages the table would otherwise silence.
class ErrorTableGuard {
public:
    ErrorTableGuard()
    {
        for (LokcErrorDescription *e = gLokcCoreErrorList;; ++e) {
            saved_.push_back(e->repeatCount);
            e->repeatCount = 1000;
            if (e->code == kLokcErrorEndMarker)
                break;
        }
    }
    ~ErrorTableGuard()
    {
        size_t i = 0;
        for (LokcErrorDescription *e = gLokcCoreErrorList;; ++e) {
            e->repeatCount = saved_[i++];
            if (e->code == kLokcErrorEndMarker)
                break;
        }
    }

private:
    std::vector<int16_t> saved_;
};

// A framework with one registered test type, boxes of that type, and the
// module's messages captured.
class SortSpaceTest : public ::testing::Test {
protected:
    static constexpr int kTestType = 13;

    void SetUp() override
    {
        LokcInit(20, 20);
        registerInertType(kTestType, "TestBox");
        geometry_.mID = kTestType;
    }
    void TearDown() override
    {
        if (space_)
            delete space_;
        space_ = nullptr;
        for (BoxModel *b : boxes_)
            delete b;
        boxes_.clear();
        if (gLokcFramework)
            LokcTerm();
    }

    CxSmallSort *make(uint8_t mask, int models, int pairs, bool pairsDisabled = false)
    {
        space_ = static_cast<CxSmallSort *>(CxSmallSortCreate(mask, models, pairs, pairsDisabled ? 1 : 0));
        if (space_)
            space_->SetBoundsCallback(boxBounds);
        return space_;
    }
    BoxModel *box(KaReal x0, KaReal x1, KaReal y0 = 0, KaReal y1 = 1, KaReal z0 = 0, KaReal z1 = 1)
    {
        BoxModel *b = new BoxModel();
        b->model.mGeometry = &geometry_;
        b->model.mHandle = -1;
        set(b, x0, x1, y0, y1, z0, z1);
        boxes_.push_back(b);
        return b;
    }
    static void set(BoxModel *b, KaReal x0, KaReal x1, KaReal y0 = 0, KaReal y1 = 1, KaReal z0 = 0, KaReal z1 = 1)
    {
        b->lo[0] = x0;
        b->hi[0] = x1;
        b->lo[1] = y0;
        b->hi[1] = y1;
        b->lo[2] = z0;
        b->hi[2] = z1;
    }
    int insert(BoxModel *b) { return space_->InsertModel(&b->model, false); }

    LokcGeometry geometry_{};
    CxSmallSort *space_ = nullptr;
    std::vector<BoxModel *> boxes_;
    MessageCapture capture_;
    ErrorTableGuard errors_;
};

} // namespace kcdtest

#endif
