#ifndef KCDSMALLSORT_H
#define KCDSMALLSORT_H

#include <cstdint>

#include "kcd/src/frame/kcdcxspace.h"
#include "kcd/src/frame/kcdsortpairset.h"
#include "kcd/src/frame/kcdsortpairtable.h"

// The sort-and-sweep space: an incremental sort and sweep over the three
// coordinate axes. Each model owns an interval per axis, given by two sort
// markers (minimum and maximum) kept in one sorted list per axis. When a model's bounds change its markers slide past their neighbours
// (an insertion sort that exploits the small motion between steps); each time
// a minimum passes a maximum of another model, or the reverse, the overlap
// count of that pair changes by one. A pair whose count equals the number of
// swept axes is nearby; nearby pairs that are enabled get a pair record that
// moves between the hello, stay and goodbye lists.
//
// Two intervals overlap on an axis when each one's minimum marker precedes
// the other's maximum marker. A marker never passes a marker of equal value,
// so touching intervals keep the relation they had; a new minimum equal to
// another interval's maximum counts as overlapping it, a new maximum equal to
// another interval's minimum does not.
//
// What a pair of handles is not kept in a table of every pair: the overlap
// count of a pair is read from the positions of the two models' ends in the
// axis lists (per axis of the mask: [a min before b max] + [b min before a
// max] - 1, which is -1 for the moment a marker jumps past a whole interval,
// so counts are kept modulo 4 as the moves make them); the pairs whose
// enabled state differs from the space's initial one are a set of keys; the
// pending mark (a transition of the pair was recorded since the last
// BeginChanges) lives in the pair's record. The space's memory thus follows
// its models, its records and its toggled pairs, not the square of its
// capacity.
//
// The axis lists are arrays of ends (value and marker id, handle * 2 +
// kind) between two sentinels, with the position of every marker kept by
// id; a marker moves by shifting the ends it passes one place along.
// Insertions wait in a queue until the next operation that reads or moves
// the lists: the queued ends are sorted once per axis and merged into the
// lists, and the pairs the placements make are found in one sweep and
// recorded in the order placing the models one by one would record them.
//
// Handles stay below 65536 (the pair key holds two 16-bit handles): the
// capacity never grows past 65536, and an insertion that would need more
// gets -1 with a warning.
//
// Bounds that are not numbers, or whose minimum lies above the maximum on
// an axis, are refused with a message and never sorted: the debug
// configuration reports them at placement as a fatal error.
//
// Insertion, removal, taking markers out and whole-space updates belong in a
// change phase; called outside one they open it first (BeginChanges), so the
// lists a caller was reading are committed before anything moves.

enum {
    kCxSortMarkerMin = 0,
    kCxSortMarkerMax = 1,
    kCxSortMarkerSentinel = 255,
    kCxSmallSortMaxCapacity = 65536,
};

// One end of a model's interval on one axis, as the axis list holds it:
// 12 bytes, without padding, so that the lists the moves walk take a
// quarter less memory (the value is read unaligned).
struct __attribute__((packed, aligned(4))) CxSortEnd {
    KaReal value; // m
    uint32_t id;  // handle * 2 + kind (kCxSortMarkerMin or kCxSortMarkerMax); kCxSortEndSentinel for the sentinels
};
static_assert(sizeof(CxSortEnd) == 12, "an end is a value and an id");

// Sentinels end every walk; dead ends (of a model taken out) wait for the
// lists to be closed up and are never walked.
enum : uint32_t { kCxSortEndSentinel = 0xffffffffu, kCxSortEndDead = 0xfffffffeu };

// The space's record of one handle.
struct CxSortModel {
    int32_t handle;   // the record's index while in use, -1 while free
    LokcModel *model; // null while free
    uint8_t enabled;  // UpdateAll updates the model
    uint8_t placed;   // its ends are in the axis lists
    int32_t queueIndex; // its place in the placement queue, -1 when not queued
};

// A placement waiting in the queue: the bounds taken at insertion.
struct CxSortPlacement {
    int32_t handle;
    KaReal min[3], max[3];
};

class CxSmallSort : public CxSpace {
public:
    ~CxSmallSort() override;

    int GetMaxModelCount() const override { return mCapacity; }
    int GetMaxPairCount() const override
    {
        flush();
        return mPairTable.maxPairCount;
    }
    int GetFreeHandleCount() const override { return mFreeCount; }
    int InsertModel(LokcModel *model, bool withoutMarkers) override;
    int GetEnabledPairCount() const override;
    bool RemoveModel(int handle) override;
    void SetMarkersOff(int handle, bool off) override;
    void SetUserWord(int word) override { mUserWord = word; }
    LokcModel *GetModel(int handle) const override;
    int GetUserWord() const override { return mUserWord; }
    bool SetModelEnabled(int handle, bool enabled) override;
    bool IsModelEnabled(int handle) const override;
    // IsModelEnabled without the virtual call, for readers of the lists.
    // Only a handle in use has its enabled bit (insertion sets it, removal
    // clears it), so the bit alone tells: the set is a few kilobytes that
    // stay cached where the model records would be a random read per pair.
    bool IsModelEnabledHere(int handle) const
    {
        return inRange(handle) && ((mEnabledSet[handle >> 5] >> (handle & 31)) & 1u) != 0;
    }
    void SetBoundsCallback(CxSpaceBoundsFn function) override { mBounds = function; }
    CxSpaceBoundsFn GetBoundsCallback() const { return mBounds; }
    // Bounds found ahead for the next UpdateAll, by handle: where ready[h] is
    // not 0, bounds[6 h .. 6 h + 5] (min x, y, z, max x, y, z; m) are taken as
    // the callback would give them at that update's time, instead of asking
    // it. Both arrays cover the capacity; UpdateAll forgets them.
    void SetBoundsAhead(const KaReal *bounds, const uint8_t *ready)
    {
        mAheadBounds = bounds;
        mAheadReady = ready;
    }
    void SetBoundingSphereCallback(CxSpaceBoundingSphereFn) override {}
    bool UpdateModelImmediately(int handle, KaReal time) override;
    bool BeginChanges() override;
    bool EndChanges() override;
    bool UpdateModel(int handle, KaReal time, bool force) override;
    bool UpdateAll(KaReal time) override;
    bool Build() override;
    bool IsBuilt() const override;
    bool IsValidHandle(int handle) const override;
    CxSortPairLink *GetHelloList() override;
    CxSortPairLink *GetStayList() override;
    CxSortPairLink *GetGoodbyeList() override;
    CxSortPairLink *GetRemovedList() override;
    bool SetModelPairsEnabled(int handle, bool enable) override;
    bool SetPairEnabled(int a, int b, bool enable) override;
    bool IsPairEnabled(int a, int b) const override;
    bool IsPairNearby(int a, int b) const override;
    LokcModelPair *GetPair(int a, int b) override;
    bool IsChanging() const override { return mChanging != 0; }
    void HoldPairRecords(bool hold) override { mHoldRecords += hold ? 1 : (mHoldRecords > 0 ? -1 : 0); }

    // The ends of the axis list of `axis` (0 x, 1 y, 2 z) in ascending
    // order, sentinels left out, and their number. Axes outside the mask
    // hold no ends.
    const CxSortEnd *GetAxisEnds(int axis) const;
    int GetAxisEndCount(int axis) const;
    // The index in GetAxisEnds(axis) of the handle's minimum (kind 0) or
    // maximum (1) end; -1 when its ends are not in the lists.
    int GetEndIndex(int handle, int axis, int kind) const;
    // The four state bits of the pair of two different handles of the
    // capacity (0 for equal handles or a handle out of range): overlap count
    // modulo 4, disabled (4), pending (8).
    unsigned GetPairState(int a, int b) const;
    // The bounds the lists hold for a placed handle (m; 0 on the axes
    // outside the mask); false when its ends are not in the lists.
    bool GetPlacedBounds(int handle, KaReal min[3], KaReal max[3]) const;
    // Moves a placed handle's ends to the given bounds, as an update to
    // them would (opens a change phase); false for a handle not placed.
    bool PlaceModel(int handle, const KaReal min[3], const KaReal max[3]);
    // The given pairs of the stay list go to its front in the given order;
    // the others follow in their order. Pairs not in the stay list are
    // passed over. Outside a change phase the hello pairs, read already, go
    // on as stay pairs first (as the next phase would move them).
    bool OrderStayPairs(LokcModelPair *const *pairs, int count);
    // The stay pairs then the hello pairs, in the order the next phase
    // walks them: up to `capacity` written, the number of pairs returned.
    int ListPairs(LokcModelPair **out, int capacity) const;

private:
    friend CxSpace *CxSmallSortCreate(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);
    CxSmallSort();
    bool init(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);

    // The positions of one axis's ends by marker id. A model's six positions
    // lie in one aligned record of eight, so a pass reads and writes one
    // cache line of the model it passes.
    enum { kPositionStride = 8 };
    struct Positions {
        int32_t *base;
        int32_t &operator[](uint32_t id) const { return base[kPositionStride * (id >> 1) + (id & 1u)]; }
    };
    Positions positions(int axis) const { return {mPos + 2 * axis}; }
    // Whether a placed model's maximum precedes its minimum in some axis
    // list of the mask: a move past its own other end (a jump of more than
    // the model's extent), or a zero-width interval moved up, leaves it so
    // until a later move sorts its ends back. mInvertedModels counts them.
    bool inverted(int handle) const
    {
        // The positions of an axis outside the mask stay -1.
        const int32_t *own = mPos + kPositionStride * handle;
        return (static_cast<int>(own[1] < own[0]) | static_cast<int>(own[3] < own[2]) | static_cast<int>(own[5] < own[4])) != 0;
    }
    bool reserveModels(int capacity);
    bool reserveEnds(int ends);
    bool reserveScratch(size_t bytes);
    bool growModels();
    bool fetchBounds(LokcModel *model, KaReal time, KaReal min[3], KaReal max[3]) const;
    bool boundsAcceptable(const KaReal min[3], const KaReal max[3], bool placing) const;
    // Places every queued model (see the file comment); const callers reach
    // it through their queries, hence const.
    void flush() const;
    void placeQueued();
    void insertEndsAlone(const CxSortPlacement &placement);
    void pairsOneByOne();
    bool queuePlacement(int handle, const KaReal min[3], const KaReal max[3]);
    void resort(int handle, const KaReal min[3], const KaReal max[3]);
    template <int kOtherAxes> void resortOn(int handle, const KaReal min[3], const KaReal max[3]);
    template <int kOtherAxes> void moveEnds(int handle, const KaReal min[3], const KaReal max[3], unsigned &lookAll);
    // kAxis: the axis when the mover is made for it, else -1.
    template <int kOtherAxes, bool kMaximum, int kAxis>
    void moveEndTo(int axis, int handle, KaReal value, unsigned &lookAll);
    // q: the first place the end passes; lookAll: whether every pass must
    // find its pair's count (see resortOn), set by a pass of the model's own
    // other end.
    template <int kOtherAxes, bool kMaximum, bool kDown, int kAxis>
    void moveEndOn(int axis, uint32_t id, KaReal value, int q, unsigned &lookAll);
    int overlapCount(int a, int b) const;
    int axisContribution(int axis, int a, int b) const;
    void crossing(int a, int b, bool wasNearby);
    void endPairs(int handle, bool removal);
    void removeEnds(int handle);
    void compactEnds();
    bool inRange(int handle) const { return handle >= 0 && handle < mCapacity; }
    // Whether a list node is one of the space's list heads.
    bool isListHead(const CxSortPairLink *link) const
    {
        return reinterpret_cast<uintptr_t>(link) - reinterpret_cast<uintptr_t>(this) < sizeof(*this);
    }
    bool checkHandle(int handle, const char *operation) const;
    bool openPhase();
    bool isDisabled(int i, int j) const;
    void setDisabled(int i, int j, bool disabled);
    // A record leaving the lookup: back to the pool, or to the release list
    // while the records are held.
    void releaseRecord(CxSortPairEntry *entry);
    CxSortPairEntry *newPairRecord(int i, int j, LokcModel *first, LokcModel *second);

    uint8_t mActiveAxisCount;
    uint8_t mAxisMask;
    uint8_t mAxes[3];        // the axes of the mask, ascending
    CxSortModel *mModels;    // by handle
    int mCapacity;
    uint32_t *mEnabledSet;   // 32 handles a word
    uint32_t *mUsedSet;
    int mHighestHandle;
    int *mFreeHandles;       // the next handle handed out on top
    int mFreeCount;
    CxSortPairTable mPairTable;
    CxSortPairSet mToggled;  // pairs whose disabled bit differs from the initial state
    int *mToggledCount;      // by handle: keys of mToggled naming it
    CxSortEnd *mEnds[3];     // by axis: low sentinel, ends ascending, high sentinel
    int mEndCount[3];        // ends between the sentinels
    int mEndCapacity;        // ends each axis array has room for, sentinels included
    uint8_t mOtherAxisOffset[3][2]; // by axis: where the other axes of the mask sit in a position record (0 when fewer)
    int32_t *mPos;           // by handle: the index in mEnds of its six ends (x min, x max, y min ...), 8 a record
    int mInvertedModels;     // placed models with some maximum before its minimum
    CxSortPlacement *mQueue; // placements waiting, in insertion order
    int mQueueCount;
    int mQueueCapacity;
    void *mScratch;          // sorting and sweeping room of the placements
    size_t mScratchBytes;
    int mDeadEnds;           // ends per axis marked dead since the lists were closed up
    CxSortPairLink mHello, mStay, mGoodbye, mPendingHello, mPendingGoodbye, mRemoved;
    CxSpaceBoundsFn mBounds;
    const KaReal *mAheadBounds = nullptr; // SetBoundsAhead
    const uint8_t *mAheadReady = nullptr;
    int32_t mChanging;
    int32_t mUserWord;
    uint8_t mInitialState;   // 0, or 4 when pairs start disabled
    int32_t mHoldRecords;    // HoldPairRecords count
    // The stay list's records as UpdateAll met them, walking the list one
    // record a model; EndChanges fetches them all at once for the reader
    // (see UpdateAll).
    CxSortPairLink **mStayAhead = nullptr;
    int mStayAheadCount = 0;
    int mStayAheadCapacity = 0;
};

// A sort-and-sweep space over the axes of `axisMask` (bit 0 x, bit 1 y, bit
// 2 z) with room for `maxModelCount` models (at most 65536) and
// `maxPairCount` pair records, pairs starting disabled when `pairsDisabled`
// is not 0. The space has no bounds callback and its change phase is open.
// Null, nothing kept, for a mask of 0 or above 7, a count below 1, more than
// 65536 models, or when memory runs out.
CxSpace *CxSmallSortCreate(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);

#endif
