#ifndef IXCAPSULECAPSULE_H
#define IXCAPSULECAPSULE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The capsule-capsule pair. Capsule 1 is the segment (0, 0, -+h1) of its frame
// swept by radius r1; capsule 2 is placed in that frame by the relative
// transform T (T2 T1^-1): centre c, unit axis a, segment c -+ h2 a, radius r2.
// Lengths in metres.

// The contacts of the two capsules in capsule 1's frame (at most 4), normals
// from capsule 2 towards capsule 1. When the axes cross within both segments
// and their common perpendicular is shorter than r1 + r2: exactly one
// contact on capsule 1's side, primitive indices 0 and 0, dims 0x0303, its
// normal along the common perpendicular (also when the axes meet, where the
// horizontal offset gives no direction). Otherwise the end spheres of capsule
// 2 against capsule 1 (second index -1 / +1), then the ends of capsule 1
// against the side of capsule 2 (first index -1 / +1, second 0); dims 0x0301.
// Returns the number of contacts.
int CapsuleCapsuleContacts(double separations[4], lsVec3 normals[4], lsVec3 positions[4], short dims[4],
                           double tolerance, double r1, double h1, double r2, double h2, const lsTransform &T,
                           int firstIndices[4], int secondIndices[4]);

// The contacts of CapsuleCapsuleContacts carried to the world, each at least
// as deep as its point lies inside either capsule (an end sphere's point can
// lie deep in the other capsule's body when one is sunk in the other), and
// reduced into the result about the first contact's normal. Returns touch; 0 contacts
// wanted touches without contacts.
int LokcCapsuleCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The generic safe time with the boxes (r, r, h + r) of both capsules.
int LokcCapsuleCapsuleSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Capsule, Capsule) with the intersect, LokcPathIntersectBySafeTime and
// the safe time. Returns 1.
int LokcCapsuleCapsuleRegister(void);

#endif
