#ifndef IXPRIMITIVECONTACTS_H
#define IXPRIMITIVECONTACTS_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// What the primitive pair tests that collect candidate points (cylinder with
// cylinder, box with cylinder) share once their separating-axis test has
// chosen an axis. Everything is in the first model's frame: n the unit normal
// from the second model towards the first, s the separation along the chosen
// axis (negative when the shapes overlap) and Q the support offset, the
// largest x . n over the second shape. A candidate p lies p . n - Q deep.
//
// Only candidates at least one hundredth as deep as the deepest overlap are
// kept (p . n - Q < 0.01 s), so a pair that lies within the tolerance without
// overlapping gets no contact. A kept candidate deeper inside the first shape
// than p . n - Q says takes that depth, so every contact lies within its
// separation of both surfaces. When the second shape is thinner along n than
// a hundredth of s (a plate, a needle through the first shape, a small shape
// deep inside it), no candidate is that deep though the shapes overlap; then
// every candidate (each lies in both shapes) is kept with the separation s.

enum { kLokcPrimitiveCandidateCount = 48 }; // room for every candidate of one test

// The world transform T1 of the first model and what the chosen axis gave.
struct LokcPrimitiveAxisResult {
    const lsTransform *T1;
    lsVec3 normal;        // unit, first model's frame
    KaReal separation;    // s, m
    KaReal supportOffset; // Q, m
    uint16_t dims;        // low byte the first model's feature dimension, high byte the second's
    // How deep a point of the first model's frame lies inside the first
    // shape (m, 0 on or outside its surface), `firstShape` its dimensions.
    KaReal (*depthInFirst)(const lsVec3 &p, const KaReal *firstShape);
    const KaReal *firstShape;
    KaReal size; // m, the pair's extent: a separation above -1e-12 of it is an exact touch's rounding
};

// Sets the result's normal to R1 n (world), then walks the pointCount
// candidates (at most kLokcPrimitiveCandidateCount) and keeps those deep
// enough as contacts: position T1 p, the result's normal, separation
// min(p . n - Q, -depthInFirst(p)) (s for all when none is deep enough), the
// dimensions word, primitive indices 0. With stopAtCapacity
// the walk stops once the result's capacity is reached. The kept contacts are
// reduced into the result (LokcContactSimplify, which needs the result's
// pair); a count above the capacity afterwards is warning 27. Returns the
// result's contact count.
int LokcPrimitiveKeepCandidates(LokcIntersectResult *result, const LokcPrimitiveAxisResult &axis,
                                const lsVec3 *points, int pointCount, bool stopAtCapacity);

// The two models of the pair, their world transforms and the summed contact
// tolerance (m). False, with a fatal error 3 ("KaMatrix4Ptr") for a model
// without transform, when either is missing.
bool LokcPrimitivePairFrames(LokcModelPair *pair, LokcModel **model1, LokcModel **model2, const lsTransform **T1,
                             const lsTransform **T2, KaReal *tolerance);

#endif
