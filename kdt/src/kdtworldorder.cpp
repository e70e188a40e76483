/*
 * Relinks a world's enabled constraint list and its enabled body list into an order the caller
 * gives. Each public function copies its list's members into a scratch array and passes them with
 * the given records to orderedMembers, which returns the new sequence as indices into that array;
 * the function then rewrites the list's links in that sequence. The constraint version also
 * collects every body's constraint nodes and rebuilds each body's list to follow the world's new
 * order. Every allocation comes before any link is written, so a failure warns and leaves each
 * list as it was.
 */
#include "kdt/src/kdtworldorder.h"

#include <algorithm>
#include <functional>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtworld.h"

namespace {

// A block of n records of T from the memory hooks, freed with the scope.
template <typename T> struct WorldOrderScratch {
    T *data = nullptr;
    // Zero records allocate nothing and leave data null, which ok() counts as success, so empty
    // lists and empty orders need no special case.
    explicit WorldOrderScratch(size_t n)
    {
        if (n > 0)
            data = static_cast<T *>(KaMemoryAPI.create(n * sizeof(T)));
    }
    ~WorldOrderScratch()
    {
        if (data)
            KaMemoryAPI.destroy(data);
    }
    // Copying is deleted so that each block is handed back to the memory hooks exactly once.
    WorldOrderScratch(const WorldOrderScratch &) = delete;
    WorldOrderScratch &operator=(const WorldOrderScratch &) = delete;
    bool ok(size_t n) const { return n == 0 || data; }
};

// A given record paired with its position in the caller's array; the position breaks ties between
// equal records, so a record given twice sorts with its first place ahead.
struct OrderGiven {
    const void *record;
    int index;
};

// One present member with the key it is placed by; unlisted members get listed 0 and key i, so
// they sort ahead of every listed one and keep their present order.
struct OrderPlaced {
    int listed; // 0: not given (comes first), 1: given
    int key;    // present place when not given, else the place given
    int member; // index into the present members
};

// The new order of `n` present members (members[i]) given `order`: writes
// into `out` the indices of the members in their new order. False when
// memory cannot be had.
bool orderedMembers(const void *const *members, int n, const void *const *order, int count, int *out)
{
    // A negative count is treated as an empty order.
    const size_t c = count > 0 ? static_cast<size_t>(count) : 0;
    WorldOrderScratch<OrderGiven> given(c);
    WorldOrderScratch<OrderPlaced> placed(static_cast<size_t>(n));
    if (!given.ok(c) || !placed.ok(static_cast<size_t>(n)))
        return false;
    for (size_t i = 0; i < c; ++i)
        given.data[i] = OrderGiven{order[i], static_cast<int>(i)};
    // Sorted by address and then by position, so lower_bound lands on the lowest position of a
    // duplicated record. Example: order [C, A, C] sorts to A@1, C@0, C@2, and C is placed by 0.
    std::sort(given.data, given.data + c, [](const OrderGiven &a, const OrderGiven &b) {
        return a.record != b.record ? std::less<const void *>()(a.record, b.record) : a.index < b.index;
    });
    for (int i = 0; i < n; ++i) {
        OrderGiven *end = given.data + c;
        // Binary search for members[i]; an order entry that matches no member is never found and
        // so has no effect.
        OrderGiven *at = std::lower_bound(given.data, end, members[i], [](const OrderGiven &g, const void *r) {
            return std::less<const void *>()(g.record, r);
        });
        const bool listed = at != end && at->record == members[i];
        // Example: members [A, B, C] with order [C, A, C] give A (1,1), B (0,1), C (1,0); the sort
        // below yields B, C, A, so out is [1, 2, 0].
        placed.data[i] = OrderPlaced{listed ? 1 : 0, listed ? at->index : i, i};
    }
    // std::sort is not stable, but no two records share both fields: unlisted keys are distinct
    // member indices and listed keys are the distinct first positions of distinct records.
    std::sort(placed.data, placed.data + n, [](const OrderPlaced &a, const OrderPlaced &b) {
        return a.listed != b.listed ? a.listed < b.listed : a.key < b.key;
    });
    for (int i = 0; i < n; ++i)
        out[i] = placed.data[i].member;
    return true;
}

// One node that ties a constraint to one of its bodies, with the constraint's new place and the
// node's slot as sort keys.
struct OrderBodyNode {
    LokdBody *body;
    int place; // the constraint's place in the world's new list
    int slot;
    LokdConstraintNode *node;
};

void warnOrderMemory(const char *operation)
{
    KaWarning(0, "%s: out of memory; the order stays as it is.\n", operation);
}

} // namespace

// Builds the new order with orderedMembers, relinks the world list, then rewrites each body's node
// list; false on a null world or when memory runs out.
bool KdtWorldSetEnabledConstraintOrder(LokdWorldID world, const LokdConstraintID *order, int count)
{
    if (!world)
        return false;
    int n = 0;
    for (LokdBaseConstraint *c = world->constraints; c; c = c->next)
        ++n;
    const size_t size = static_cast<size_t>(n);
    WorldOrderScratch<const void *> members(size);
    WorldOrderScratch<int> sorted(size);
    // The order is copied as untyped records so one orderedMembers serves both constraints and
    // bodies.
    WorldOrderScratch<const void *> given(count > 0 ? static_cast<size_t>(count) : 0);
    if (!members.ok(size) || !sorted.ok(size) || !given.ok(count > 0 ? static_cast<size_t>(count) : 0)) {
        warnOrderMemory("KdtWorldSetEnabledConstraintOrder");
        return false;
    }
    int i = 0;
    for (LokdBaseConstraint *c = world->constraints; c; c = c->next)
        members.data[i++] = c;
    for (int k = 0; k < count; ++k)
        given.data[k] = order[k];
    if (!orderedMembers(members.data, n, given.data, count, sorted.data)) {
        warnOrderMemory("KdtWorldSetEnabledConstraintOrder");
        return false;
    }

    // The nodes of every body, each with its constraint's new place.
    size_t nodes = 0;
    // Counts nodes under the same tests the collecting loop below uses, so m ends equal to nodes
    // and byBody is never overrun.
    for (int k = 0; k < n; ++k) {
        const LokdBaseConstraint *c = static_cast<const LokdBaseConstraint *>(members.data[k]);
        for (int s = 0; s < c->bclH.bodyCount && s < kLokdConstraintMaxBodies; ++s)
            if (c->bodyNode[s] && c->body[s])
                ++nodes;
    }
    WorldOrderScratch<OrderBodyNode> byBody(nodes);
    if (!byBody.ok(nodes)) {
        warnOrderMemory("KdtWorldSetEnabledConstraintOrder");
        return false;
    }

    // The world's list, head first.
    LokdBaseConstraint **link = &world->constraints;
    size_t m = 0;
    for (int k = 0; k < n; ++k) {
        LokdBaseConstraint *c =
            const_cast<LokdBaseConstraint *>(static_cast<const LokdBaseConstraint *>(members.data[sorted.data[k]]));
        // prev holds the address of the link that points at c, which is the world's head pointer
        // for the first constraint.
        c->prev = link;
        *link = c;
        link = &c->next;
        for (int s = 0; s < c->bclH.bodyCount && s < kLokdConstraintMaxBodies; ++s)
            if (c->bodyNode[s] && c->body[s])
                byBody.data[m++] = OrderBodyNode{c->body[s], k, s, c->bodyNode[s]};
    }
    *link = nullptr;

    // Each body's list in the same order; of one constraint's two nodes on
    // one body, the later slot first (as enabling links them).
    std::sort(byBody.data, byBody.data + m, [](const OrderBodyNode &a, const OrderBodyNode &b) {
        // Groups nodes by body, then orders each body's nodes by their constraint's new place, the
        // later slot first within one constraint.
        if (a.body != b.body)
            return std::less<const LokdBody *>()(a.body, b.body);
        return a.place != b.place ? a.place < b.place : a.slot > b.slot;
    });
    // Each run of one body's nodes relinks that body's list from its head and ends it with null.
    for (size_t k = 0; k < m;) {
        LokdBody *body = byBody.data[k].body;
        LokdConstraintNode **to = &body->constraints;
        for (; k < m && byBody.data[k].body == body; ++k) {
            LokdConstraintNode *node = byBody.data[k].node;
            // prevLink, like prev above, is the address of the link that points at the node.
            node->prevLink = to;
            *to = node;
            to = &node->next;
        }
        *to = nullptr;
    }
    return true;
}

// The same steps as the constraint version, over the enabled bodies' enabledNext links, with no
// node lists to rebuild.
bool KdtWorldSetEnabledBodyOrder(LokdWorldID world, LokdBody *const *order, int count)
{
    if (!world)
        return false;
    int n = 0;
    for (LokdBody *b = world->enabledBodies; b; b = b->enabledNext)
        ++n;
    const size_t size = static_cast<size_t>(n);
    const size_t c = count > 0 ? static_cast<size_t>(count) : 0;
    WorldOrderScratch<const void *> members(size);
    WorldOrderScratch<int> sorted(size);
    WorldOrderScratch<const void *> given(c);
    if (!members.ok(size) || !sorted.ok(size) || !given.ok(c)) {
        warnOrderMemory("KdtWorldSetEnabledBodyOrder");
        return false;
    }
    int i = 0;
    for (LokdBody *b = world->enabledBodies; b; b = b->enabledNext)
        members.data[i++] = b;
    for (size_t k = 0; k < c; ++k)
        given.data[k] = order[k];
    if (!orderedMembers(members.data, n, given.data, count, sorted.data)) {
        warnOrderMemory("KdtWorldSetEnabledBodyOrder");
        return false;
    }
    LokdBody **link = &world->enabledBodies;
    for (int k = 0; k < n; ++k) {
        LokdBody *b = const_cast<LokdBody *>(static_cast<const LokdBody *>(members.data[sorted.data[k]]));
        b->enabledPrevLink = link;
        *link = b;
        link = &b->enabledNext;
    }
    *link = nullptr;
    return true;
}
