#ifndef IXCYLINDERCYLINDER_H
#define IXCYLINDERCYLINDER_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The cylinder-cylinder pair test: a separating-axis test of two finite
// cylinders that picks the axis of least penetration among eight kinds of
// candidate axes, then builds contacts by clipping the cap diameters and side
// lines of each cylinder against the other.
//
// Everything is worked in the frame of the first model, cylinder A: centred at
// the origin, axis e_z, radius rA, half height hA. T is the second model's
// transform relative to the first (T2 T1^-1, lsTransform::multiply): cylinder
// B has centre c (T's translation), axis b (T's third axis), first and second
// axes bx, by, radius rB and half height hB. Lengths are metres.
//
// The normal n points from B towards A; the separation s is the distance
// between the shapes' projections on the chosen axis (negative for overlap);
// the support offset Q is the largest x . n over B. The dimensions word holds
// A's feature dimension in its low byte and B's in its high byte (0 point,
// 1 rim, 2 cap, 3 side).

// Registers (Cylinder, Cylinder) with LokcCylinderCylinderIntersect,
// LokcPathIntersectBySafeTime and LokcCylinderCylinderSafeTime (no hello,
// goodbye, distance or broker). Returns 1.
int LokcCylinderCylinderRegister(void);

// The pair test under the module's pair-test contract (kcdinteractions.h).
// A pair without request is the fatal error 23 ("CylinderCylinder"); the test
// then returns 0 with no contacts.
int LokcCylinderCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// The generic safe time with each cylinder enclosed in the box of half
// extents (r, r, h + r) about its own frame.
int LokcCylinderCylinderSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);

// The separating-axis test in A's frame with contact tolerance `tolerance`.
// Writes the separation and support offset in every case; unless the shapes
// are separated by more than the tolerance it also writes the normal and the
// dimensions word and appends the candidate points (at most 24) at *cursor,
// advancing it. When the shapes overlap on the chosen axis but no cap
// diameter or side line of either reaches the other, the candidates are the
// rims, as polygons of 16 chords, clipped to the other cylinder (the 24
// deepest along the normal). Returns whether a point was appended.
bool OverlapCylCyl(KaReal *separation, lsVec3 *normal, KaReal *supportOffset, lsVec3 **cursor, uint16_t *dims,
                   KaReal tolerance, KaReal rA, KaReal hA, KaReal rB, KaReal hB, const lsTransform &T);

// Appends the candidate points of both cylinders at *cursor (at most 24, in
// A's frame): B's two cap diameters (direction rB WB) where they enter or leave
// A and B's four side lines (through c +- rB WB, c +- rB VB) clipped to A; then
// A's six lines, built from WA and VA, clipped to B in B's frame and carried
// back. WA, VA are unit and perpendicular to A's axis, WB, VB to b (A's
// frame). A cleared flag skips that cylinder's lines.
void GenerateCylinderPairPoints(lsVec3 **cursor, const lsTransform &T, KaReal rA, KaReal hA, const lsVec3 &WA,
                                const lsVec3 &VA, bool generateA, KaReal rB, KaReal hB, const lsVec3 &WB,
                                const lsVec3 &VB, bool generateB);

// Two unit vectors perpendicular to the unit axis a: second = unit(a x o),
// or unit(a x p) when a x o is shorter than sqrt(1e-15), or a x e_k with k the
// index of a's smallest (signed) component; first = second x a.
void OrthogonalDirectionPair(lsVec3 &first, lsVec3 &second, const lsVec3 &a, const lsVec3 &o, const lsVec3 &p);

// The inputs of the rim-against-rim search, in A's frame: A's rim points are
// (rA cos phiA, rA sin phiA, a), B's E + rB (cos phiB bx + sin phiB by), E a
// cap centre of B and F = E - (0, 0, a).
struct LokcRimRimInputs {
    KaReal Ex, Ey;     // x and y of E
    KaReal Fbx, Fby;   // F . bx, F . by
    KaReal bxx, bxy;   // x and y of bx
    KaReal byx, byy;   // x and y of by
    KaReal rA, rB;
};

// Half the squared distance of the two rim points at angles[0] = phiA and
// angles[1] = phiB, less the constant (|F|^2 + rA^2 + rB^2) / 2; inputs is a
// LokcRimRimInputs. RimRimGradient writes its two partial derivatives.
KaReal RimRimObjective(const KaReal *angles, void *inputs);
void RimRimGradient(KaReal *gradient, const KaReal *angles, void *inputs);

#endif
