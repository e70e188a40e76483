#ifndef IXSPHEREPLANE_H
#define IXSPHEREPLANE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The sphere-plane pair (model 1 the sphere, model 2 the plane). The plane is
// the x-y plane of its model's frame with normal n its z axis (z = 0 with
// normal (0, 0, 1) for a plane model without transform).

// One contact when the sphere is within the summed contact tolerance of the
// plane: normal n, separation (c - plane origin) . n - R (m), position
// c - R n, dims 515. Returns touch; 0 contacts wanted and a result without
// room are handled as by the sphere-sphere pair.
int LokcSpherePlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// 1 with time 0 when the sphere reaches the plane already; otherwise the time
// (s) its signed distance closes at the approach speed (v_plane - v_sphere) . n:
// 1 when within the time step, 0 when later or not approaching.
int LokcSpherePlaneSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Sphere, Plane) in the interaction table; returns 1.
int LokcSpherePlaneRegister(void);

#endif
