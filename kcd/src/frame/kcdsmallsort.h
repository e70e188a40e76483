#ifndef KCDSMALLSORT_H
#define KCDSMALLSORT_H

#include <cstdint>

#include "kcd/src/frame/kcdcxspace.h"
#include "kcd/src/frame/kcdsortpairtable.h"

// The sort-and-sweep space: an incremental sort and sweep over the three
// coordinate axes. Each model owns an interval per axis, given by two sort
// markers (minimum and maximum) kept in one sorted, doubly linked list per
// axis. When a model's bounds change its markers slide past their neighbours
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
// Per unordered pair of handles the space keeps four bits, whether or not the
// pair has a record: the overlap count modulo 4 (bits 0-1), disabled (4) and
// pending (8: a transition of the pair was recorded since the last
// BeginChanges). They are packed two to a byte; the pair i < j of capacity N
// has the index i N - (i + 1)(i + 2) / 2 + j, computed in 64 bits.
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

struct CxSortModel;

// One end of a model's interval on one axis.
struct CxSortMarker {
    CxSortMarker *next;     // links of the axis list; a marker in no list links to itself
    CxSortMarker *previous;
    KaReal value;           // m, the coordinate of this end
    CxSortModel *owner;     // null for sentinels
    uint8_t kind;           // kCxSortMarkerMin, kCxSortMarkerMax or kCxSortMarkerSentinel
};

// The space's record of one handle.
struct CxSortModel {
    int32_t handle;         // the record's index while in use, -1 while free
    LokcModel *model;       // null while free
    uint8_t enabled;        // UpdateAll updates the model
    CxSortMarker markers[6]; // x min, x max, y min, y max, z min, z max
};

struct CxSortModelBlock;

class CxSmallSort : public CxSpace {
public:
    ~CxSmallSort() override;

    int GetMaxModelCount() const override { return mCapacity; }
    int GetMaxPairCount() const override { return mPairTable.maxPairCount; }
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
    void SetBoundsCallback(CxSpaceBoundsFn function) override { mBounds = function; }
    void SetBoundingSphereCallback(CxSpaceBoundingSphereFn) override {}
    bool UpdateModelImmediately(int handle, KaReal time) override;
    bool BeginChanges() override;
    bool EndChanges() override;
    bool UpdateModel(int handle, KaReal time, bool force) override;
    bool UpdateAll(KaReal time) override;
    bool Build() override;
    bool IsBuilt() const override;
    bool IsValidHandle(int handle) const override;
    CxSortPairLink *GetHelloList() override { return &mHello; }
    CxSortPairLink *GetStayList() override { return &mStay; }
    CxSortPairLink *GetGoodbyeList() override { return &mGoodbye; }
    CxSortPairLink *GetRemovedList() override { return &mRemoved; }
    bool SetModelPairsEnabled(int handle, bool enable) override;
    bool SetPairEnabled(int a, int b, bool enable) override;
    bool IsPairEnabled(int a, int b) const override;
    bool IsPairNearby(int a, int b) const override;
    LokcModelPair *GetPair(int a, int b) override;
    bool IsChanging() const override { return mChanging != 0; }
    void HoldPairRecords(bool hold) override { mHoldRecords += hold ? 1 : (mHoldRecords > 0 ? -1 : 0); }

    // The axis list of `axis` (0 x, 1 y, 2 z): its head, whose next is the
    // low sentinel and whose previous is the high sentinel.
    const CxSortMarker *GetAxisList(int axis) const { return &mAxisHeads[axis]; }
    // The four state bits of the pair of two different handles of the
    // capacity (0 for equal handles or a handle out of range).
    unsigned GetPairState(int a, int b) const;

private:
    friend CxSpace *CxSmallSortCreate(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);
    CxSmallSort();
    bool init(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);

    bool addModelRecords(int count, int firstHandle);
    bool growModels();
    bool fetchBounds(LokcModel *model, KaReal time, KaReal min[3], KaReal max[3]) const;
    bool boundsAcceptable(const KaReal min[3], const KaReal max[3], bool placing) const;
    void insertMarkers(CxSortModel *record, const KaReal min[3], const KaReal max[3]);
    void resort(CxSortModel *record, const KaReal min[3], const KaReal max[3]);
    void moveMarker(CxSortMarker *marker, KaReal value);
    void changeOverlap(CxSortModel *a, CxSortModel *b, int change);
    void endPairs(int handle, bool removal);
    bool inRange(int handle) const { return handle >= 0 && handle < mCapacity; }
    bool checkHandle(int handle, const char *operation) const;
    bool openPhase();
    // A record leaving the lookup: back to the pool, or to the release list
    // while the records are held.
    void releaseRecord(CxSortPairEntry *entry);
    CxSortPairEntry *newPairRecord(int i, int j, LokcModel *first, LokcModel *second);

    uint64_t stateIndex(int i, int j) const;
    unsigned readState(uint64_t index) const;
    void writeState(uint64_t index, unsigned state);

    uint8_t mActiveAxisCount;
    uint8_t mAxisMask;
    CxSortModel **mModels;   // by handle
    int mCapacity;
    CxSortModelBlock *mModelBlocks;
    uint32_t *mEnabledSet;   // 32 handles a word
    uint32_t *mUsedSet;
    int mHighestHandle;
    int *mFreeHandles;       // the next handle handed out on top
    int mFreeCount;
    CxSortPairTable mPairTable;
    uint8_t *mPairStates;
    int mStateModelCount;    // the capacity the states are laid out for
    uint8_t mFillByte;
    CxSortMarker mLowSentinels[3];
    CxSortMarker mHighSentinels[3];
    CxSortMarker mAxisHeads[3];
    CxSortPairLink mHello, mStay, mGoodbye, mPendingHello, mPendingGoodbye, mRemoved;
    CxSpaceBoundsFn mBounds;
    int32_t mChanging;
    int32_t mUserWord;
    uint8_t mInitialState;   // 0, or 4 when pairs start disabled
    int32_t mHoldRecords;    // HoldPairRecords count
};

// A sort-and-sweep space over the axes of `axisMask` (bit 0 x, bit 1 y, bit
// 2 z) with room for `maxModelCount` models (at most 65536) and
// `maxPairCount` pair records, pairs starting disabled when `pairsDisabled`
// is not 0. The space has no bounds callback and its change phase is open.
// Null, nothing kept, for a mask of 0 or above 7, a count below 1, more than
// 65536 models, or when memory runs out.
CxSpace *CxSmallSortCreate(uint8_t axisMask, int maxModelCount, int maxPairCount, uint8_t pairsDisabled);

#endif
