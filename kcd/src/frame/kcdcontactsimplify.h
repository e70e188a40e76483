#ifndef KCDCONTACTSIMPLIFY_H
#define KCDCONTACTSIMPLIFY_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdtypes.h"

// Contact simplification. Pair tests of shapes with flat faces and meshes
// produce many raw contacts for one touching pair; LokcContactSimplify turns
// them into the few the pair's request allows. It groups the contacts by
// normal when asked, merges near duplicates, always keeps the deepest
// contact, and otherwise keeps the contacts that span the largest contact
// polygon, so that the dynamics gets a stable support area rather than a
// cluster. It also gives every group a normal and a contact surface.
//
// The merge test reads the module's contact parameters (LokcSetContactParameters):
// two contacts are near duplicates when their positions are closer than the
// merge distance and their normals' dot product exceeds the normal ratio
// (initially 0.01 m, stored as the single-precision 1e-4 widened, and the
// single-precision 0.99 widened).
//
// Scratch storage (group indices, contacts reordered by group, copies) lives
// on the stack for up to kLokcContactSimplifyStackLimit raw contacts. Beyond
// it the module keeps one workspace from the memory hooks that grows to the
// largest count seen and is reused; LokcTerm frees it (without a framework it
// is freed at the end of the call). One simplification runs at a time in the
// process. The contact polygon holds at most 9 nodes on the stack.

enum { kLokcContactSimplifyStackLimit = 64 };

// The contact polygon: a ring of nodes kept convex and counter-clockwise about
// the reduction normal, its storage on the stack.
struct LokcContactRingNode {
    LokcContact *contact; // into the raw contacts
    KaReal earArea;       // LokcContactOrientation(previous, this, next)
    LokcContactRingNode *next;
    LokcContactRingNode *previous;
};

enum { kLokcContactRingMaxNodes = 9 };

struct LokcContactRing {
    LokcContactRingNode nodes[kLokcContactRingMaxNodes];
    LokcContactRingNode *head;     // null when empty
    LokcContactRingNode *freeList; // linked through next
    int count;
};

// Reduces `count` raw contacts into the result by the request of the result's
// pair and returns the number written (also stored as the result's
// contactCount). `normal` is the pair test's overall normal, the projection
// normal of the ungrouped reduction. The raw contacts are reordered and
// modified.
//  - max = min(request contactMaxCount, result contactMaxCount); a raw count
//    or max of 0 or below gives 0 contacts and 0 groups.
//  - groupMaxCount 0: no groups; 1: one group with the pair's normal; above
//    1: contacts grouped by normal (at most 6 groups; a contact that fits no
//    group when all are taken joins the last, with the warning
//    "LokcContactSimplify: max group count (%d) reached with pair %s %s.\n"
//    once per call). Each group is reduced on its own to at most max
//    contacts (and the room left in the result), so a result of several
//    groups holds up to max contacts per group and never more than its
//    capacity in all: the capacity governs.
//  - Group surfaces (m^2) when groupMaxCount > 0 and computeGroupSurface is
//    set (see LokcContactGroupComputeSurface), else 1.
// A result without pair is the fatal error "LokcContactSimplify: result
// requiquires a valid pair\n"; a null result (error 13), a pair without
// request (error 23), a result without contact array (error 22) or null raw
// contacts (error 3) are fatal too; each gives 0 with nothing written.
int LokcContactSimplify(const lsVec3 &normal, LokcContact *contacts, int count, LokcIntersectResult *result);
// As LokcContactSimplify, then stores the normal as the result's normal. The
// caller name is not used.
int LokcContactSimplifyAndKeepNormal(const lsVec3 &normal, LokcContact *contacts, int count,
                                     LokcIntersectResult *result, const char *callerName);
// When the result holds more contacts than its request allows, copies them to
// scratch storage and reduces them back into the result with its own normal
// (LokcContactSimplifyAndKeepNormal); otherwise nothing changes.
void LokcContactSimplifyResult(LokcIntersectResult *result);

// The culling core: writes at most `max` of `count` contacts to `out` and
// returns the number written. Near duplicates merge into the deeper one; with
// a request contactMaxCount above 8 the first min(count, max) are copied
// (area 1); otherwise the deepest contact (the deepest face contact first
// with faceNormalsFirst) is always kept, the rest span the largest
// counter-clockwise polygon about `normal`, and, with a collinearThreshold
// above 0, contacts nearly on the segment of their neighbours are pruned.
// `area` (when not null) receives the polygon's area (m^2, 0 below three
// polygon nodes). Contacts whose normal is zero, not finite or shorter than
// 0.001 are dropped; the debug configuration says so ("Bad contact normal was
// detected, the contact has been removed.\n") and renormalises normals whose
// length lies outside [0.99, 1.01] ("A contact was re-normalized.\n").
int LokcContactCull(const lsVec3 &normal, LokcContact *contacts, int count, LokcContact *out, int max,
                    const LokcRequest *request, KaReal *area);

// Positions closer than the merge distance and normals' dot product above the
// ratio.
bool LokcContactsAreNearDuplicates(const LokcContact *a, const LokcContact *b);
// b lies within `threshold` times its distance from the nearer end of the
// segment a-c, measured from the segment, and projects strictly inside it.
bool LokcContactIsCollinear(const LokcContact *a, const LokcContact *b, const LokcContact *c, KaReal threshold);
// n . ((b - a) x (c - a)): twice the signed area of a, b, c seen along n,
// positive when a -> b -> c turns counter-clockwise about n.
KaReal LokcContactOrientation(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &n);
// A group's normal (starting from its first contact's normal) by the
// request's groupNormalMethod: 1 the normalised sum with every contact normal
// added, 3 with (-separation) x normal of every penetrating contact added,
// 2 the warning "Not implemented\n" and no change, others no change.
void LokcContactGroupComputeNormal(LokcContactGroup *group, const LokcContact *contacts, int count,
                                   const LokcRequest *request);
// A group's surface (m^2) from its reduced contacts, with t the summed contact
// tolerance: 1 without surface computation or contacts; one contact
// pi max(t, |separation|)^2 (the group normal becomes its normal); two
// 2 c max(t, d) with c = max(t, |separation 1|, |separation 2|) and d their
// distance (the group normal becomes their normalised normal sum); three or
// more max(t, polygonArea) (1 when polygonArea is null).
void LokcContactGroupComputeSurface(LokcContactGroup *group, const LokcContact *contacts, int count, KaReal t,
                                    const LokcRequest *request, const KaReal *polygonArea);
// Normalises v and returns its former length; a zero (or not finite) vector
// becomes (1, 0, 0).
KaReal LokcVec3NormalizeOrX(lsVec3 &v);

// Ring operations.
void LokcContactRingInit(LokcContactRing *ring);
// A node from the free list for the contact (ear area 0, unlinked), or null
// when all nodes are in use.
LokcContactRingNode *LokcContactRingNewNode(LokcContactRing *ring, LokcContact *contact);
// Links the node after `after`, or as the only node of an empty ring (after
// null).
void LokcContactRingInsertAfter(LokcContactRing *ring, LokcContactRingNode *after, LokcContactRingNode *node);
// Unlinks the node and frees it; the head moves to its successor when the
// head is removed.
void LokcContactRingRemove(LokcContactRing *ring, LokcContactRingNode *node);
// Adds the contact's position to the convex ring: when it lies outside (some
// edge has negative orientation with it) the nodes strictly between the two
// tangent nodes are removed and a node for it goes in between; inside, the
// ring is unchanged. False only when no node is free.
bool LokcContactRingAddPoint(LokcContactRing *ring, LokcContact *contact, const lsVec3 &normal);
// Removes the node that matters least: among the nodes not penetrating
// (separation above -1e-7) the one of smallest ear area, when all penetrate
// the one of smallest ear area x depth; its neighbours' ear areas are
// recomputed as if it were gone.
void LokcContactRingRemoveLeastImportant(LokcContactRing *ring, const lsVec3 &normal);

#endif
