#ifndef IXSPHERESPHERE_H
#define IXSPHERESPHERE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The sphere-sphere pair (model 1 and model 2 spheres).

// One contact when the spheres are within the summed contact tolerance:
// normal (c1 - c2)/|c1 - c2| ((0, 0, 1) for coincident centres), separation
// |c1 - c2| - (r1 + r2) (m), position (r2 c1 + r1 c2)/(r1 + r2), dims 771.
// Returns touch. 0 contacts wanted: touch without contacts; a result without
// room (capacity below 1 with contacts wanted) is warning 27 in both
// configurations and touches without contacts (LokcPairTouchWantsContacts).
int LokcSphereSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The first moment (s) the spheres, moving with their linear velocities,
// meet: 1 with the time (0 when they overlap), 0 when they move apart, move
// with relative speed below 1e-7 m/s or meet after the time step.
int LokcSphereSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters the pair (Sphere, Sphere) in the interaction table with
// LokcPathIntersectBySafeTime; returns 1.
int LokcSphereSphereRegister(void);

#endif
