#ifndef MESHCONTACTREDUCTION_H
#define MESHCONTACTREDUCTION_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The incremental contact reduction of the triangle-mesh pair tests that
// write straight into the caller's contact array (mesh against mesh, height
// field and triangle list): each new contact is either merged into a near one
// or counted, and once the result holds `limit` contacts the closest pair of
// contacts is merged to make room, so the result never needs more than
// `limit` slots plus the one the new contact is written into. Nothing here
// allocates or reports.

// The settings a test passes down.
struct LokcTriangleMeshContactReduction {
    int32_t maxCount;            // most contacts kept (12 in every caller)
    KaReal mergeDistanceSquared; // m^2: a new contact closer than this to a held one merges into it
    KaReal normalThreshold;      // cosine: normals whose dot product is at least this agree
};

// Takes in the contact written at result->contacts[result->contactCount] (not
// yet counted; the slot must exist):
//  1. when it lies closer than mergeDistanceSquared to a held contact (the
//     first such one), it is merged into that contact (mergeContacts) and
//     dropped; returns 0;
//  2. otherwise, below `limit` held contacts, it is counted; returns 0;
//  3. otherwise the closest pair among the held contacts and the new one is
//     merged: the first contact of the pair (the held one, or the lower slot)
//     takes the other's position and primitive indices when the other is
//     deeper (a point on both surfaces; their midpoint may lie on neither)
//     and takes the other in
//     (mergeContacts); when
//     the other was a held contact the new contact takes its slot. The count
//     stays; returns 1.
// With no held contact and a limit below 1 the new contact is dropped (0).
int addReducedContact(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings, int limit);

// Merges contact b into contact a; positions are not touched. With
// c = a.normal . b.normal: c >= threshold (the normals agree): a keeps the
// smaller separation; c < -0.9 (nearly opposite): a is left unchanged;
// otherwise a's normal becomes normalise(a.normal + b.normal) and its
// separation the mean of both.
void mergeContacts(LokcContact &a, const LokcContact &b, KaReal threshold);

#endif
