#ifndef IXCONESPHERE_H
#define IXCONESPHERE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The cone-sphere pair (model 1 the cone: apex at z = a, base disc of radius
// rb at z = -b in its frame, height h = a + b, slope k = rb / h; model 2 the
// sphere of radius R). Lengths in metres; the contact tolerance is not used.

// The nearest feature of the cone to the sphere centre c (cone frame): the
// apex, the base disc (centre below it), the base rim, or the slant (also for
// a centre inside the cone, which gets separation -(d + R), d its distance
// from the slant). False when the sphere does not reach the cone. Otherwise
// writes the separation, the unit normal (from the sphere towards the cone),
// the cone's surface point and the dims: (0, 3) apex, (2, 3) base, (1, 3)
// rim, (3, 3) slant.
bool OverlapConeSphere(double &separation, lsVec3 &normal, lsVec3 &point, uint16_t &dims, double a, double b,
                       double rb, double R, const lsVec3 &c);

// One contact from OverlapConeSphere carried to the world; the result's normal
// is the contact's; primitive indices 0; no group. Returns touch; 0 contacts
// wanted touches without contacts. The debug configuration reports a null
// pair, result, transform or geometry as fatal error 3 and a pair without
// request as fatal error 23 ("ConeSphere").
int LokcConeSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Enters (Cone, Sphere) with the intersect only. Returns 1.
int LokcConeSphereRegister(void);

#endif
