/*
 * Reduces the raw contacts of a pair test to the few a request asks for. LokcContactSimplify
 * checks the result, takes group scratch (stack up to a limit, else a per-thread chunk) and hands
 * over to simplify, which drops unusable normals, splits contacts into groups by normal angle and
 * culls each group into the result. Culling merges near duplicates, then keeps the deepest contact
 * and the corners of a convex polygon grown in a fixed-size ring whose nodes store their ear area;
 * when the ring overflows, the node with the smallest ear goes. Group normal and surface are then
 * filled from the culled contacts, the surface using the polygon area through an accumulator. The
 * ring operations are also exported as thin wrappers.
 */
#include "kcd/src/frame/kcdcontactsimplify.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "kaglobals/include/kachunk.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/util/kasfcore.h"

namespace {

const KaReal kPi = 3.14159265358979323846;

// A contact whose separation is above this does not penetrate.
const KaReal kPenetrationThreshold = -1e-7;

// Above this request count the contacts that fit are kept unreduced.
const int kReducedMaxCount = 8;

// ---- Scratch storage ----

// The workspace used beyond the stack limit, one per thread; grows to the
// largest request made on its thread and is freed when the thread ends or by
// LokcTerm (kcdthreadwork.h).
struct ContactSimplifyWorkspace {
    KaChunk chunk;
    // True once the workspace is registered with LokcThreadWorkKeep, so it is released at thread
    // end or by LokcTerm rather than after each call.
    bool releasedAtTerm;
};
thread_local ContactSimplifyWorkspace tContactSimplifyWorkspace = {};

void contactSimplifyReleaseWorkspace(void *object)
{
    // Frees the chunk and clears the flag, so the next large request registers the workspace
    // again.
    ContactSimplifyWorkspace *w = static_cast<ContactSimplifyWorkspace *>(object);
    KaChunkTerm(&w->chunk);
    w->releasedAtTerm = false;
}

// Scratch for one call: `StackBytes` on the stack when enough, else the
// workspace. Released (without a framework) when it goes out of scope.
template <size_t StackBytes>
class Scratch {
public:
    Scratch() = default;
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ~Scratch()
    {
        // A workspace that was used but not kept for LokcTerm is handed to
        // LokcThreadWorkReleaseNow as the call ends.
        if (usedWorkspace_ && !tContactSimplifyWorkspace.releasedAtTerm)
            LokcThreadWorkReleaseNow(&tContactSimplifyWorkspace);
    }

    // Null (fatal error 5 reported) when the workspace cannot grow.
    void *get(size_t bytes)
    {
        // Requests that fit the stack buffer never touch the workspace.
        if (bytes <= sizeof(local_))
            return local_;
        // Sizes above INT_MAX / 2 are refused up front, as the chunk calls take an int size.
        if (bytes > static_cast<size_t>(INT_MAX / 2)) {
            LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "LokcContactSimplify scratch");
            return nullptr;
        }
        usedWorkspace_ = true;
        ContactSimplifyWorkspace &w = tContactSimplifyWorkspace;
        // The chunk's size is set only while it holds no memory; afterwards KaChunkGetMem is asked
        // for the bytes.
        if (!w.chunk.ownsMemory)
            KaChunkSetAuto(&w.chunk, static_cast<int>(bytes), alignof(LokcContact));
        if (!w.releasedAtTerm && w.chunk.ownsMemory)
            w.releasedAtTerm = LokcThreadWorkKeep(&w, contactSimplifyReleaseWorkspace);
        void *memory = w.chunk.ownsMemory ? KaChunkGetMem(&w.chunk, static_cast<int>(bytes)) : nullptr;
        if (!memory)
            LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "LokcContactSimplify scratch");
        return memory;
    }

private:
    // Aligned for LokcContact because the buffer holds contacts followed by ints.
    alignas(LokcContact) unsigned char local_[StackBytes];
    bool usedWorkspace_ = false;
};

// Bytes of the group scratch of `count` contacts: contacts reordered by
// group, then a group index per contact.
constexpr size_t groupScratchBytes(size_t count) { return count * (sizeof(LokcContact) + sizeof(int)); }
// Stack room for the group scratch of kLokcContactSimplifyStackLimit contacts; the copy size adds
// a full copy of as many contacts, as LokcContactSimplifyResult needs.
constexpr size_t kGroupStackBytes = groupScratchBytes(kLokcContactSimplifyStackLimit);
constexpr size_t kCopyStackBytes = kLokcContactSimplifyStackLimit * sizeof(LokcContact) + kGroupStackBytes;

// ---- Normals ----

// Drops the contacts whose normal cannot be used (replaced by the last one,
// which is checked next) and returns the count left. The debug configuration
// says so and renormalises normals whose length is off.
int dropBadNormals(LokcContact *contacts, int count)
{
    // i does not advance after a drop, so the contact moved in from the end is checked too; e.g.
    // count 3 with contacts 0 and 2 bad: slot 0 takes 2 (bad, dropped), then takes 1, and the
    // count ends at 1.
    for (int i = 0; i < count;) {
        lsVec3 &n = contacts[i].normal;
        const KaReal squared = n.square_norm();
        // A squared length below 1e-6 (length below 1e-3), NaN or infinity makes the normal
        // unusable; NaN fails the comparison.
        const bool usable = squared >= 1e-6 && std::isfinite(squared);
        if (!usable) {
            if (KA_DEBUG)
                KaWarning(0, "Bad contact normal was detected, the contact has been removed.\n");
            contacts[i] = contacts[--count];
            continue;
        }
        if (KA_DEBUG) {
            // Normalisation happens only in the debug configuration; release leaves usable normals
            // as they are.
            const KaReal length = n.normalize();
            if (!(length >= 0.99 && length <= 1.01))
                KaWarning(0, "A contact was re-normalized.\n");
        }
        ++i;
    }
    return count;
}

// ---- Ring helpers ----

// LokcContactOrientation, the same arithmetic, inlined in the ring's loops.
inline KaReal orientation(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &n)
{
    // Twice the signed area of triangle a b c seen along n: positive when they run
    // counterclockwise about n, e.g. a (0,0,0), b (1,0,0), c (0,1,0), n (0,0,1) gives 1.
    lsVec3 cross;
    lsCross(b - a, c - a, cross);
    return n.dot(cross);
}

KaReal earArea(const LokcContactRingNode *node, const lsVec3 &n)
{
    // A node's ear: the orientation of its predecessor, itself and its successor, small when
    // dropping the node would barely shrink the polygon.
    return orientation(node->previous->contact->position, node->contact->position, node->next->contact->position,
                       n);
}

void updateEar(LokcContactRingNode *node, const lsVec3 &n) { node->earArea = earArea(node, n); }

// ---- Ring (the exported ring operations call these) ----


void ringInit(LokcContactRing *ring)
{
    ring->head = nullptr;
    ring->count = 0;
    ring->freeList = nullptr;
    // Nodes are pushed from the last down, so the free list hands out nodes[0] first.
    for (int i = kLokcContactRingMaxNodes - 1; i >= 0; --i) {
        ring->nodes[i].next = ring->freeList;
        ring->freeList = &ring->nodes[i];
    }
}

LokcContactRingNode *ringNewNode(LokcContactRing *ring, LokcContact *contact)
{
    LokcContactRingNode *node = ring->freeList;
    // Null when all kLokcContactRingMaxNodes nodes are in use.
    if (!node)
        return nullptr;
    ring->freeList = node->next;
    node->contact = contact;
    node->earArea = 0;
    // A fresh node is a one-node ring of itself until inserted.
    node->next = node->previous = node;
    return node;
}

void ringInsertAfter(LokcContactRing *ring, LokcContactRingNode *after, LokcContactRingNode *node)
{
    // A null `after` starts the ring with this node as head; the ring is taken to be empty then.
    if (!after) {
        node->next = node->previous = node;
        ring->head = node;
    } else {
        node->previous = after;
        node->next = after->next;
        after->next->previous = node;
        after->next = node;
    }
    ++ring->count;
}

void ringRemove(LokcContactRing *ring, LokcContactRingNode *node)
{
    // The last node leaving empties the ring; otherwise its neighbours are linked past it and the
    // head moves on if it was the one removed.
    if (ring->count <= 1) {
        ring->head = nullptr;
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        if (ring->head == node)
            ring->head = node->next;
    }
    --ring->count;
    // Back on the free list; its contact pointer is left as it was.
    node->next = ring->freeList;
    node->previous = nullptr;
    ring->freeList = node;
}

bool ringAddPoint(LokcContactRing *ring, LokcContact *contact, const lsVec3 &n)
{
    const int k = ring->count;
    // With fewer than two nodes there is no edge to test, and the point is not added.
    if (k < 2)
        return true;
    // Visibility of each edge (node i -> its successor) from the new point.
    LokcContactRingNode *nodes[kLokcContactRingMaxNodes];
    bool visible[kLokcContactRingMaxNodes];
    LokcContactRingNode *node = ring->head;
    bool any = false, all = true;
    for (int i = 0; i < k; ++i, node = node->next) {
        nodes[i] = node;
        // Edge i is visible when the new point lies clockwise of it about n, that is outside a
        // counterclockwise ring.
        visible[i] = orientation(node->contact->position, node->next->contact->position,
                                            contact->position, n) < 0;
        any = any || visible[i];
        all = all && visible[i];
    }
    // No visible edge: the point is inside or on the polygon and is not added.
    if (!any || all)
        return true; // inside (or a degenerate ring seen from everywhere)
    // s: the start of the first visible edge after an invisible one; e: the
    // end of the last edge of that visible chain.
    int first = 0;
    // Finds a visible edge whose predecessor is invisible; with some edges visible and some not,
    // one exists, so the loop ends.
    while (!(visible[first] && !visible[(first + k - 1) % k]))
        ++first;
    int last = first;
    while (visible[(last + 1) % k])
        last = (last + 1) % k;
    LokcContactRingNode *s = nodes[first];
    // Nodes strictly between s and e lie on the visible side and are dropped; e.g. a square seen
    // across one edge keeps both ends of that edge and drops none.
    LokcContactRingNode *e = nodes[last]->next;
    LokcContactRingNode *added = ringNewNode(ring, contact);
    if (!added)
        return false;
    while (s->next != e)
        ringRemove(ring, s->next);
    ringInsertAfter(ring, s, added);
    // Only the new node and its two neighbours have new ears; the other ears stay valid.
    updateEar(added, n);
    updateEar(s, n);
    updateEar(e, n);
    return true;
}

void ringRemoveLeastImportant(LokcContactRing *ring, const lsVec3 &n)
{
    if (ring->count == 0)
        return;
    LokcContactRingNode *chosen = nullptr;
    LokcContactRingNode *node = ring->head;
    for (int i = 0; i < ring->count; ++i, node = node->next)
        if (node->contact->separation > kPenetrationThreshold && (!chosen || node->earArea < chosen->earArea))
            chosen = node;
    // When every ring contact penetrates, the ear is weighted by depth, e.g. ears 2 and 1 at
    // separations -0.1 and -0.5 weigh 0.2 and 0.5, so the first goes.
    if (!chosen) {
        chosen = ring->head;
        KaReal least = chosen->earArea * -chosen->contact->separation;
        node = ring->head->next;
        for (int i = 1; i < ring->count; ++i, node = node->next) {
            const KaReal weighted = node->earArea * -node->contact->separation;
            if (weighted < least) {
                least = weighted;
                chosen = node;
            }
        }
    }
    LokcContactRingNode *previous = chosen->previous;
    LokcContactRingNode *next = chosen->next;
    // Neighbours' ears are recomputed as if the chosen node were already gone; with three nodes or
    // fewer what is left has no area, so both become 0.
    if (ring->count > 3) {
        previous->earArea = orientation(previous->previous->contact->position,
                                                   previous->contact->position, next->contact->position, n);
        next->earArea = orientation(previous->contact->position, next->contact->position,
                                               next->next->contact->position, n);
    } else {
        previous->earArea = next->earArea = 0;
    }
    ringRemove(ring, chosen);
}

bool ringHolds(const LokcContactRing *ring, const LokcContact *contact)
{
    const LokcContactRingNode *node = ring->head;
    for (int i = 0; i < ring->count; ++i, node = node->next)
        if (node->contact == contact)
            return true;
    return false;
}

// Twice-halved polygon area from the stored ear areas: ears of nodes 0, 2, 4
// ... below the last, then the fan from node 1 over the nodes left (3, 5 ...
// and, for an odd count, the last).
KaReal ringArea(const LokcContactRing *ring, const lsVec3 &n)
{
    const int k = ring->count;
    if (k < 3)
        return 0;
    const LokcContactRingNode *nodes[kLokcContactRingMaxNodes];
    const LokcContactRingNode *node = ring->head;
    for (int i = 0; i < k; ++i, node = node->next)
        nodes[i] = node;
    // Relies on the stored ears being current; e.g. four nodes add the ears of nodes 0 and 2,
    // which split the quadrilateral along the diagonal from node 1 to node 3, and the fan adds
    // nothing.
    KaReal twice = 0;
    for (int i = 0; i < k - 1; i += 2)
        twice += nodes[i]->earArea;
    const LokcContactRingNode *left[kLokcContactRingMaxNodes];
    int leftCount = 0;
    for (int i = 1; i < k; i += 2)
        left[leftCount++] = nodes[i];
    if (k % 2 == 1)
        left[leftCount++] = nodes[k - 1];
    for (int i = 1; i + 1 < leftCount; ++i)
        twice += orientation(left[0]->contact->position, left[i]->contact->position, left[i + 1]->contact->position,
                             n);
    // Ears hold twice the triangle area for a unit normal, hence the halving.
    return twice / 2;
}

void pruneCollinear(LokcContactRing *ring, const lsVec3 &n, KaReal threshold)
{
    bool removed = true;
    // The scan restarts after each removal, since removal changes the triangles around it; it
    // stops at two nodes or after a pass that removes nothing.
    while (removed && ring->count > 2) {
        removed = false;
        LokcContactRingNode *e = ring->head;
        for (int i = 0; i < ring->count; ++i, e = e->next) {
            LokcContactRingNode *s = e->next;
            // The middle node s is dropped when it lies close to the segment from e to its second
            // successor.
            if (LokcContactIsCollinear(e->contact, s->contact, s->next->contact, threshold)) {
                ringRemove(ring, s);
                if (ring->count > 2) {
                    updateEar(e, n);
                    updateEar(e->next, n);
                }
                removed = true;
                break;
            }
        }
    }
}

// The deepest contact; with face contacts first, the deepest face contact
// when there is one.
LokcContact *deepest(LokcContact *contacts, int count, bool faceFirst)
{
    LokcContact *best = nullptr;
    if (faceFirst)
        for (int i = 0; i < count; ++i)
            if (LokcContactIsFaceContact(&contacts[i]) && (!best || contacts[i].separation < best->separation))
                best = &contacts[i];
    if (!best) {
        // Fallback over all contacts; on equal separations the earlier contact stays, as only
        // strictly smaller ones win.
        best = &contacts[0];
        for (int i = 1; i < count; ++i)
            if (contacts[i].separation < best->separation)
                best = &contacts[i];
    }
    return best;
}

KaReal summedTolerance(const LokcModelPair *pair)
{
    // 0 when neither model is present.
    KaReal t = 0;
    if (pair->model1)
        t += pair->model1->mContactTolerance;
    if (pair->model2)
        t += pair->model2->mContactTolerance;
    return t;
}

const char *modelName(const LokcModel *model) { return model && model->mName ? model->mName : ""; }

// The checks of LokcContactSimplify; the request, or null after a report.
const LokcRequest *checkSimplify(const LokcContact *contacts, int count, const LokcIntersectResult *result)
{
    if (!result) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidIntersectResult, "LokcContactSimplify");
        return nullptr;
    }
    if (!result->pair) {
        KaFatalError(0, "LokcContactSimplify: result requiquires a valid pair\n");
        return nullptr;
    }
    if (!result->pair->request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "LokcContactSimplify");
        return nullptr;
    }
    if (!result->contacts) {
        LokcError(gLokcCoreErrorList, kLokcErrorResultWithoutContacts, "LokcContactSimplify");
        return nullptr;
    }
    if (!contacts && count > 0) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcContact");
        return nullptr;
    }
    return result->pair->request;
}

int cull(const lsVec3 &n, LokcContact *contacts, int count, LokcContact *out, int max, const LokcRequest *request,
         KaReal *area, bool normalsChecked);
int pickDeepestAndWidest(const lsVec3 &n, LokcContact *contacts, int count, int max, const LokcRequest *request,
                         KaReal *area, LokcContact **picked);

// Step by step as LokcContactSimplify, with the group scratch given.
int simplify(const lsVec3 &normal, LokcContact *contacts, int count, LokcIntersectResult *result,
             const LokcRequest *request, void *groupScratch)
{
    // The tighter of the request's and the result's limits.
    const int max = request->contactMaxCount < result->contactMaxCount ? request->contactMaxCount
                                                                       : result->contactMaxCount;
    // Starts at 1 so a surface with no polygon area computed falls back to 1; the area is asked
    // for only when groups with surfaces are wanted.
    KaReal accumulator = 1.0;
    const bool wantArea = request->groupMaxCount > 0 && request->computeGroupSurface;
    KaReal *area = wantArea ? &accumulator : nullptr;

    // The counts are cleared first, so every early return leaves an empty result.
    result->contactCount = 0;
    result->groupCount = 0;
    if (count <= 0 || max <= 0)
        return 0;
    count = dropBadNormals(contacts, count);
    if (count == 0)
        return 0;

    // Zero or one group asked for: one cull over all contacts; a group record is written only when
    // a group was asked for and something survived.
    if (request->groupMaxCount <= 1) {
        const int k = cull(normal, contacts, count, result->contacts, max, request, area, true);
        result->contactCount = k;
        if (request->groupMaxCount > 0 && k > 0) {
            result->groupCount = 1;
            result->groups[0].contactCount = k;
            result->groups[0].surface = accumulator;
            result->groups[0].normal = normal;
        }
        return k;
    }

    const int groupLimit = request->groupMaxCount < kLokcMaxContactGroups ? request->groupMaxCount
                                                                           : kLokcMaxContactGroups;
    LokcContact *reordered = static_cast<LokcContact *>(groupScratch);
    int *groupOf = reinterpret_cast<int *>(reordered + count);
    int groupCount = 0;
    int perGroup[kLokcMaxContactGroups] = {};
    bool warned = false;
    for (int i = 0; i < count; ++i) {
        int g = 0;
        // A contact joins the first group whose normal's dot with its own exceeds the cosine
        // tolerance, e.g. tolerance 0.9 joins normals 20 degrees apart (cosine 0.94) but not 30
        // degrees apart (0.87).
        while (g < groupCount && !(result->groups[g].normal.dot(contacts[i].normal) >
                                   request->groupAngleCosineTolerance))
            ++g;
        if (g == groupCount) {
            // A new group is seeded with this normal; once the limit is reached further contacts
            // fall into the last group, with one warning per call.
            if (groupCount < groupLimit) {
                result->groups[groupCount++].normal = contacts[i].normal;
            } else {
                g = groupLimit - 1;
                if (!warned) {
                    KaWarning(0, "LokcContactSimplify: max group count (%d) reached with pair %s %s.\n", groupLimit,
                              modelName(result->pair->model1), modelName(result->pair->model2));
                    warned = true;
                }
            }
        }
        groupOf[i] = g;
        ++perGroup[g];
    }

    const KaReal t = summedTolerance(result->pair);
    result->groupCount = groupCount;
    if (groupCount == 1) {
        LokcContactGroup *group = &result->groups[0];
        // The single group's normal is computed from all contacts, but culling uses the caller's
        // normal.
        LokcContactGroupComputeNormal(group, contacts, count, request);
        group->contactCount = cull(normal, contacts, count, result->contacts, max, request, area, true);
        LokcContactGroupComputeSurface(group, result->contacts, group->contactCount, t, request, area);
        result->contactCount = group->contactCount;
        return group->contactCount;
    }

    // Reorder by group, keeping the order within a group.
    int start[kLokcMaxContactGroups] = {};
    // Prefix sums of the group sizes, e.g. sizes 3, 2, 4 give starts 0, 3, 5.
    for (int g = 0, at = 0; g < groupCount; ++g) {
        start[g] = at;
        at += perGroup[g];
    }
    int fill[kLokcMaxContactGroups];
    std::memcpy(fill, start, sizeof(fill));
    // Stable: contacts keep their order within each group.
    for (int i = 0; i < count; ++i)
        reordered[fill[groupOf[i]]++] = contacts[i];
    // Copied back so each group's contacts lie together in the caller's array.
    std::memcpy(contacts, reordered, sizeof(LokcContact) * static_cast<size_t>(count));

    int written = 0;
    for (int g = 0; g < groupCount; ++g) {
        LokcContactGroup *group = &result->groups[g];
        LokcContact *raw = contacts + start[g];
        LokcContactGroupComputeNormal(group, raw, perGroup[g], request);
        // Each group gets up to `max` but never more than the result still has room for; e.g. room
        // 10 and max 4 give at most 4, 4 and 2.
        const int room = result->contactMaxCount - written;
        const int groupMax = max < room ? max : room;
        // Each group is culled about its own computed normal.
        group->contactCount =
            cull(group->normal, raw, perGroup[g], result->contacts + written, groupMax, request, area, true);
        LokcContactGroupComputeSurface(group, result->contacts + written, group->contactCount, t, request, area);
        written += group->contactCount;
    }
    result->contactCount = written;
    return written;
}

} // namespace

// ---- Simplification ----

int LokcContactSimplify(const lsVec3 &normal, LokcContact *contacts, int count, LokcIntersectResult *result)
{
    const LokcRequest *request = checkSimplify(contacts, count, result);
    if (!request)
        return 0;
    // Nothing to do or no room: the whole result is cleared.
    if (count <= 0 || request->contactMaxCount <= 0 || result->contactMaxCount <= 0) {
        LokcIntersectResultClear(result);
        return 0;
    }
    Scratch<kGroupStackBytes> scratch;
    void *groups = nullptr;
    // Scratch is needed only for more than one group; the other paths work in place.
    if (request->groupMaxCount > 1) {
        groups = scratch.get(groupScratchBytes(static_cast<size_t>(count)));
        if (!groups) {
            LokcIntersectResultClear(result);
            return 0;
        }
    }
    return simplify(normal, contacts, count, result, request, groups);
}

int LokcContactSimplifyAndKeepNormal(const lsVec3 &normal, LokcContact *contacts, int count,
                                     LokcIntersectResult *result, const char *callerName)
{
    (void)callerName;
    const lsVec3 kept = normal; // the normal may be the result's own
    const int written = LokcContactSimplify(kept, contacts, count, result);
    // A null result was already reported; only a present result gets the count and the kept
    // normal.
    if (result) {
        result->contactCount = written;
        result->normal = kept;
    }
    return written;
}

void LokcContactSimplifyResult(LokcIntersectResult *result)
{
    const LokcRequest *request = checkSimplify(nullptr, 0, result);
    if (!request)
        return;
    const int count = result->contactCount;
    // Results already within the request's limit are left untouched.
    if (count <= request->contactMaxCount)
        return;
    Scratch<kCopyStackBytes> scratch;
    const size_t copyBytes = sizeof(LokcContact) * static_cast<size_t>(count);
    // One block holds a copy of the contacts followed by the group scratch, since the result's own
    // contacts are overwritten while the simplification reads them.
    unsigned char *memory =
        static_cast<unsigned char *>(scratch.get(copyBytes + groupScratchBytes(static_cast<size_t>(count))));
    if (!memory)
        return;
    LokcContact *copy = reinterpret_cast<LokcContact *>(memory);
    std::memcpy(copy, result->contacts, copyBytes);
    const lsVec3 normal = result->normal;
    result->contactCount = simplify(normal, copy, count, result, request, memory + copyBytes);
    result->normal = normal;
}

int LokcContactCull(const lsVec3 &n, LokcContact *contacts, int count, LokcContact *out, int max,
                    const LokcRequest *request, KaReal *area)
{
    if (count <= 0 || max <= 0)
        return 0;
    if (!contacts || !out || !request) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcContactCull");
        return 0;
    }
    return cull(n, contacts, count, out, max, request, area, false);
}

namespace {

// LokcContactCull after its argument checks. `normalsChecked`: the caller
// dropped the unusable normals already (the release configuration's check
// changes nothing then; the debug one's renormalisation still runs, as before).
int cull(const lsVec3 &n, LokcContact *contacts, int count, LokcContact *out, int max, const LokcRequest *request,
         KaReal *area, bool normalsChecked)
{
    if (count <= 0 || max <= 0)
        return 0;
    // Normals are rechecked unless the caller did it; the debug configuration always rechecks, to
    // renormalise.
    if (!normalsChecked || KA_DEBUG)
        count = dropBadNormals(contacts, count);
    if (count == 0)
        return 0;
    if (count == 1) {
        out[0] = contacts[0];
        return 1;
    }

    // Merge near duplicates into the deeper of the two (the test of
    // LokcContactsAreNearDuplicates, inlined: the module's parameters do not
    // change during the call). A pair whose x distance alone reaches the
    // merge distance is no duplicate: the squared distance, a rounded sum of
    // non-negative squares, is never below its first square.
    const KaReal mergeSquared = gLokcContactMergeDistanceSquared, normalRatio = gLokcContactNormalRatio;
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count;) {
            const KaReal dx = contacts[i].position.x - contacts[j].position.x;
            if (!(dx * dx >= mergeSquared) &&
                (contacts[i].position - contacts[j].position).square_norm() < mergeSquared &&
                contacts[i].normal.dot(contacts[j].normal) > normalRatio) {
                // The deeper of a duplicate pair stays at i; j is refilled from the end and tested
                // again, so j does not advance.
                if (contacts[j].separation < contacts[i].separation)
                    contacts[i] = contacts[j];
                contacts[j] = contacts[--count];
            } else {
                ++j;
            }
        }
    }

    // Above eight asked for, contacts that fit are kept as they are. When
    // there are more, keeping the first would drop the support points of a
    // shape resting on many triangles (those the pair test found last):
    // the deepest and the widest polygon the ring holds come first, and the
    // room left takes the deepest of the others.
    const bool unreduced = request->contactMaxCount > kReducedMaxCount;
    // E.g. contactMaxCount 16 and 10 contacts left after merging, with max at least 10: all 10 go
    // out in order and the area is reported as 1.
    if (unreduced && count <= max) {
        if (area)
            *area = 1;
        std::memcpy(out, contacts, sizeof(LokcContact) * static_cast<size_t>(count));
        return count;
    }

    LokcContact *picked[kLokcContactRingMaxNodes];
    int written = pickDeepestAndWidest(n, contacts, count, max, request, area, picked);
    for (int i = 0; i < written; ++i)
        out[i] = *picked[i];
    // Eight or fewer asked for: only the deepest contact and the polygon corners are kept.
    if (!unreduced)
        return written;
    if (area)
        *area = 1;
    // The contacts not picked, moved to the front (the raw contacts may be
    // reordered), and the deepest of them in the room left, deepest first;
    // equal separations keep their order.
    int rest = 0;
    // Unpicked contacts slide forward; picked ones may be overwritten, since out already holds
    // their copies.
    for (int i = 0; i < count; ++i) {
        bool taken = false;
        for (int k = 0; k < written && !taken; ++k)
            taken = picked[k] == &contacts[i];
        if (!taken) {
            if (rest != i)
                contacts[rest] = contacts[i];
            ++rest;
        }
    }
    const int room = max - written < rest ? max - written : rest;
    // The deepest of the rest moves to slot k with the run before it shifted up one, which keeps
    // equal separations in order.
    for (int k = 0; k < room; ++k) {
        int best = k;
        for (int i = k + 1; i < rest; ++i)
            if (contacts[i].separation < contacts[best].separation)
                best = i;
        if (best != k) {
            const LokcContact deepestLeft = contacts[best];
            std::memmove(&contacts[k + 1], &contacts[k], sizeof(LokcContact) * static_cast<size_t>(best - k));
            contacts[k] = deepestLeft;
        }
        out[written++] = contacts[k];
    }
    return written;
}

// The deepest contact and the corners of the widest convex polygon about n,
// at most min(max, 8) of them, in the order they are written.
int pickDeepestAndWidest(const lsVec3 &n, LokcContact *contacts, int count, int max, const LokcRequest *request,
                         KaReal *area, LokcContact **picked)
{
    LokcContact *d = deepest(contacts, count, request->faceNormalsFirst != 0);
    if (count == 1 || max == 1) {
        picked[0] = d;
        return 1;
    }

    // The ring holds max + 1 nodes at most while it grows.
    if (max > kLokcContactRingMaxNodes - 1)
        max = kLokcContactRingMaxNodes - 1;

    LokcContactRing ring;
    ringInit(&ring);
    LokcContactRingNode *first = ringNewNode(&ring, &contacts[0]);
    ringInsertAfter(&ring, nullptr, first);
    LokcContactRingNode *second = ringNewNode(&ring, &contacts[1]);
    ringInsertAfter(&ring, first, second);
    // A third corner must turn by more than this, so it is the first contact clearly off the line
    // through contacts 0 and 1; without one the ring stays at two nodes.
    const KaReal minimumOrientation = gLokcContactCullDistanceSquared;
    if (max > 2) {
        int c = 2;
        KaReal turn = 0;
        for (; c < count; ++c) {
            turn = orientation(contacts[0].position, contacts[1].position, contacts[c].position, n);
            if (std::fabs(turn) > minimumOrientation)
                break;
        }
        if (c < count) {
            LokcContactRingNode *third = ringNewNode(&ring, &contacts[c]);
            // Inserted on the side that makes the triangle counterclockwise about n: after second
            // when the turn is positive, else between first and second.
            ringInsertAfter(&ring, turn > 0 ? second : first, third);
            // Each ear of a triangle is twice its area.
            first->earArea = second->earArea = third->earArea = std::fabs(turn);
            for (int i = c + 1; i < count; ++i) {
                ringAddPoint(&ring, &contacts[i], n);
                // The ring grows past max by one at most before its least important corner goes.
                if (ring.count > max)
                    ringRemoveLeastImportant(&ring, n);
            }
        }
    }

    if (request->collinearThreshold > 0)
        pruneCollinear(&ring, n, request->collinearThreshold);

    if (area)
        *area = ringArea(&ring, n);

    int written = 0;
    // The deepest contact leads when the ring lacks it; a ring already at max then loses a corner
    // to make room.
    if (!ringHolds(&ring, d)) {
        picked[written++] = d;
        if (ring.count >= max)
            ringRemoveLeastImportant(&ring, n);
    }
    // Face contacts of the ring come next, but only when no area is wanted.
    if (request->faceNormalsFirst && !area) {
        LokcContactRingNode *node = ring.head;
        for (int i = ring.count; i > 0 && ring.head; --i) {
            LokcContactRingNode *next = node->next;
            if (LokcContactIsFaceContact(node->contact)) {
                picked[written++] = node->contact;
                ringRemove(&ring, node);
            }
            node = next;
        }
    }
    // The remaining corners follow in ring order from the head until max is reached or the walk
    // comes back to the head.
    for (LokcContactRingNode *node = ring.head; ring.count > 0 && written < max;) {
        picked[written++] = node->contact;
        node = node->next;
        if (node == ring.head)
            break;
    }
    return written;
}

} // namespace

// ---- Supporting functions ----

bool LokcContactsAreNearDuplicates(const LokcContact *a, const LokcContact *b)
{
    return (a->position - b->position).square_norm() < gLokcContactMergeDistanceSquared &&
           a->normal.dot(b->normal) > gLokcContactNormalRatio;
}

bool LokcContactIsCollinear(const LokcContact *a, const LokcContact *b, const LokcContact *c, KaReal threshold)
{
    // b counts as collinear when its projection s onto a to c falls inside the segment and its
    // distance off the line is under threshold times the distance to the nearer end; e.g. a
    // (0,0,0), c (2,0,0), b (1,0.05,0), threshold 0.1: s 1, m 1, 0.0025 below 0.01, so collinear.
    lsVec3 p = c->position - a->position;
    const KaReal length = p.normalize();
    const lsVec3 q = b->position - a->position;
    const KaReal s = p.dot(q);
    // A b at or behind a, or beyond c, is not collinear.
    if (!(s > 1e-14) || s > length)
        return false;
    lsVec3 off = q;
    off.addScaled(-s, p);
    const KaReal m = s < length - s ? s : length - s;
    return threshold * threshold * m * m > off.square_norm();
}

KaReal LokcContactOrientation(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &n)
{
    lsVec3 cross;
    lsCross(b - a, c - a, cross);
    return n.dot(cross);
}

KaReal LokcVec3NormalizeOrX(lsVec3 &v)
{
    const KaReal length = v.normalize();
    // A zero, NaN or infinite length leaves the x axis as the vector; the length is still
    // returned.
    if (!(length > 0) || !std::isfinite(length))
        v.set(1, 0, 0);
    return length;
}

void LokcContactGroupComputeNormal(LokcContactGroup *group, const LokcContact *contacts, int count,
                                   const LokcRequest *request)
{
    // Method 1 adds every contact normal to the group's current normal, method 3 adds them
    // weighted by penetration depth; any other method leaves the normal as it is.
    switch (request->groupNormalMethod) {
    case 1:
        for (int i = 0; i < count; ++i)
            group->normal += contacts[i].normal;
        LokcVec3NormalizeOrX(group->normal);
        break;
    case 2:
        KaWarning(0, "Not implemented\n");
        break;
    case 3:
        for (int i = 0; i < count; ++i)
            if (contacts[i].separation < 0)
                group->normal.addScaled(-contacts[i].separation, contacts[i].normal);
        LokcVec3NormalizeOrX(group->normal);
        break;
    default:
        break;
    }
}

void LokcContactGroupComputeSurface(LokcContactGroup *group, const LokcContact *contacts, int count, KaReal t,
                                    const LokcRequest *request, const KaReal *polygonArea)
{
    // Surface 1 when none is asked for or there is no contact.
    if (!request->computeGroupSurface || count <= 0) {
        group->surface = 1;
        return;
    }
    // One contact: a disc whose radius is the larger of the tolerance sum and the depth, e.g. t
    // 0.01 and separation -0.02 give pi times 0.0004.
    if (count == 1) {
        group->normal = contacts[0].normal;
        const KaReal r = std::fmax(t, std::fabs(contacts[0].separation));
        group->surface = kPi * r * r;
        return;
    }
    // Two contacts: a strip of width twice the larger depth or tolerance and length their distance
    // or tolerance, e.g. t 0.01, separations -0.02 and -0.03, distance 1 give 0.06.
    if (count == 2) {
        group->normal = contacts[0].normal + contacts[1].normal;
        LokcVec3NormalizeOrX(group->normal);
        const KaReal c =
            std::fmax(t, std::fmax(std::fabs(contacts[0].separation), std::fabs(contacts[1].separation)));
        const KaReal d = (contacts[0].position - contacts[1].position).norm();
        group->surface = 2 * c * std::fmax(t, d);
        return;
    }
    // Three or more: the ring's polygon area, never below the tolerance sum; 1 when no area was
    // computed.
    group->surface = std::fmax(t, polygonArea ? *polygonArea : 1);
}

// ---- Ring ----

void LokcContactRingInit(LokcContactRing *ring) { ringInit(ring); }

// Exported forms of the ring operations, with the same rules as the internal ones.
LokcContactRingNode *LokcContactRingNewNode(LokcContactRing *ring, LokcContact *contact)
{
    return ringNewNode(ring, contact);
}

void LokcContactRingInsertAfter(LokcContactRing *ring, LokcContactRingNode *after, LokcContactRingNode *node)
{
    ringInsertAfter(ring, after, node);
}

void LokcContactRingRemove(LokcContactRing *ring, LokcContactRingNode *node) { ringRemove(ring, node); }

bool LokcContactRingAddPoint(LokcContactRing *ring, LokcContact *contact, const lsVec3 &normal)
{
    return ringAddPoint(ring, contact, normal);
}

void LokcContactRingRemoveLeastImportant(LokcContactRing *ring, const lsVec3 &normal)
{
    ringRemoveLeastImportant(ring, normal);
}
