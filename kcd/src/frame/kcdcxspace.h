#ifndef KCDCXSPACE_H
#define KCDCXSPACE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kaglobals/include/kaworkers.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdtypes.h"

// The broad-phase interface behind every collision space, and the pair
// records its lists hand out.
//
// A space keeps, per model, a handle (0 .. capacity - 1) and reports the
// pairs of models whose bounds overlap through three lists: hello (pairs that
// began), stay (pairs that go on) and goodbye (pairs that ended). Work is done
// in change phases: between BeginChanges and EndChanges models are inserted,
// removed and updated and the transitions accumulate; EndChanges publishes
// the lists, which callers read until the next BeginChanges commits them
// (hello pairs become stay pairs, goodbye records go back to the space).
//
// The space never looks into a model: the model pointer is handed to the
// bounds callback and to LokcModelPairInit only.

// A link of a ring list. A list is a ring through its head; it is empty when
// the head links to itself, and a walk ends when it comes back to the head.
struct CxSortPairLink {
    CxSortPairLink *next;
    CxSortPairLink *previous;
};

// The record of a pair the space reports. `link` comes first, so a list node
// is the record itself; callers are handed `pair` only.
struct CxSortPair {
    CxSortPairLink link;
    int32_t firstHandle;  // the smaller handle; -1 once the record has been released (model removed)
    int32_t secondHandle; // the larger handle
    LokcModelPair pair;
};

// The pair record of a list node that is not the list's head.
inline CxSortPair *CxSortPairFromLink(CxSortPairLink *link) { return reinterpret_cast<CxSortPair *>(link); }
// The model pair a list node hands out.
inline LokcModelPair *LokcPairListNodeGetPair(CxSortPairLink *node) { return &CxSortPairFromLink(node)->pair; }

// Writes the model's axis-aligned bounds, in metres, predicted `time` seconds
// ahead: min[0..2] and max[0..2] for x, y, z. Unbounded sides are given as
// -DBL_MAX and DBL_MAX.
typedef void (*CxSpaceBoundsFn)(LokcModel *model, KaReal *min, KaReal *max, KaReal time);
// Writes a sphere enclosing the model (centre in world coordinates, metres).
typedef void (*CxSpaceBoundingSphereFn)(LokcModel *model, KaReal *centre, KaReal *radius);

// The broad-phase interface. Pair operations take the two handles in either
// order. Spaces are allocated through the memory hooks; delete releases every
// table, list and block of the space.
class CxSpace {
public:
    virtual ~CxSpace();

    // Current capacity: handles are 0 .. capacity - 1.
    virtual int GetMaxModelCount() const = 0;
    // Current capacity of the pair table.
    virtual int GetMaxPairCount() const = 0;
    // Handles not in use.
    virtual int GetFreeHandleCount() const = 0;
    // Gives the model a handle and, unless `withoutMarkers`, places it in the
    // sorted lists at its bounds for time 0. -1 when no handle can be had or
    // the model's bounds are refused (reported).
    virtual int InsertModel(LokcModel *model, bool withoutMarkers) = 0;
    // Pairs of handles in use whose disabled bit is clear.
    virtual int GetEnabledPairCount() const = 0;
    // Ends the model's pairs (reported as goodbye) and frees its handle.
    // False, with a warning, for a handle that is not in use.
    virtual bool RemoveModel(int handle) = 0;
    // off: takes the model's markers out of the lists, ending its pairs and
    // keeping only their disabled bits; on: places them again.
    virtual void SetMarkersOff(int handle, bool off) = 0;
    virtual void SetUserWord(int word) = 0;
    // The model of a handle; null for a handle out of range.
    virtual LokcModel *GetModel(int handle) const = 0;
    virtual int GetUserWord() const = 0;
    // Whether UpdateAll updates the model (an excluded model's pairs freeze).
    // False for an invalid handle.
    virtual bool SetModelEnabled(int handle, bool enabled) = 0;
    virtual bool IsModelEnabled(int handle) const = 0;
    virtual void SetBoundsCallback(CxSpaceBoundsFn function) = 0;
    // Accepted and ignored.
    virtual void SetBoundingSphereCallback(CxSpaceBoundingSphereFn function) = 0;
    // BeginChanges, the model's bounds `time` seconds ahead and re-sort,
    // EndChanges, whether the model is enabled or not. False without bounds
    // callback or for an invalid handle.
    virtual bool UpdateModelImmediately(int handle, KaReal time) = 0;
    // Commits the published lists and opens a change phase. False, and
    // nothing done, when a phase is open.
    virtual bool BeginChanges() = 0;
    // Publishes the lists and closes the phase.
    virtual bool EndChanges() = 0;
    // Opens a phase if none is open; re-sorts the model to its bounds `time`
    // seconds ahead when it is enabled or `force` is set. False for an
    // invalid handle, without bounds callback, or when its bounds are refused.
    virtual bool UpdateModel(int handle, KaReal time, bool force) = 0;
    // Re-sorts every enabled model, ascending handles, to its bounds `time`
    // seconds ahead. False without bounds callback, or when some model's
    // bounds were refused (that model stays where it was).
    virtual bool UpdateAll(KaReal time) = 0;
    // Sets the process-wide built flag and returns it.
    virtual bool Build() = 0;
    virtual bool IsBuilt() const = 0;
    // The handle lies in 0 .. capacity - 1 and is in use.
    virtual bool IsValidHandle(int handle) const = 0;
    virtual CxSortPairLink *GetHelloList() = 0;
    virtual CxSortPairLink *GetStayList() = 0;
    virtual CxSortPairLink *GetGoodbyeList() = 0;
    // Pairs ended in this phase by RemoveModel or SetMarkersOff.
    virtual CxSortPairLink *GetRemovedList() = 0;
    // SetPairEnabled of the handle with every handle in use, ascending.
    virtual bool SetModelPairsEnabled(int handle, bool enable) = 0;
    // False for equal handles or a handle out of range, and outside a phase
    // for a pair toggled since the last BeginChanges; else true.
    virtual bool SetPairEnabled(int a, int b, bool enable) = 0;
    virtual bool IsPairEnabled(int a, int b) const = 0;
    // The pair overlaps on every axis of the space.
    virtual bool IsPairNearby(int a, int b) const = 0;
    // The model pair the space keeps for the two handles, or null.
    virtual LokcModelPair *GetPair(int a, int b) = 0;
    // A change phase is open.
    virtual bool IsChanging() const = 0;
    // Holding (counted): while a caller walks the pair records it read, a
    // BeginChanges takes the published goodbye records out of the lists and
    // the lookup but keeps them whole, and no record goes back to the pool;
    // they return at the first BeginChanges after the last hold is let go.
    // So a walk whose callbacks move models, toggle pairs or take markers out
    // (each may open a new phase) never reads a record handed to another
    // pair.
    virtual void HoldPairRecords(bool hold) = 0;

    // Spaces live in memory from the memory hooks; new gives null when
    // none is left.
    static void *operator new(size_t size) noexcept;
    static void operator delete(void *block) noexcept;

    // Work run on the worker threads beside the sort of a path update (see
    // LokcSpaceSetUpdateCompanion): the function that offers its units, or
    // null, and the context it is called with. Kept by the space itself, so
    // any number of spaces can have one and a destroyed space leaves none.
    typedef int (*UpdateCompanionFn)(void *context, KaWorkUnit *units, int maxUnits, const std::atomic<bool> *sorted);
    UpdateCompanionFn updateCompanion = nullptr;
    void *updateCompanionContext = nullptr;

protected:
    CxSpace() = default;
    CxSpace(const CxSpace &) = delete;
    CxSpace &operator=(const CxSpace &) = delete;
};

#endif
