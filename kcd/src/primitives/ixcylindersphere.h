#ifndef IXCYLINDERSPHERE_H
#define IXCYLINDERSPHERE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The cylinder-sphere pair (model 1 the cylinder: radius R, half height h
// about its frame's z axis; model 2 the sphere, radius r). Lengths in metres.

// The sphere centred at `centre` (cylinder frame) against the cylinder: the
// cap (|c_z| - r - h), the side (rho - R - r, rho the centre's distance from
// the axis) and, beyond both the radius and the cap height, the rim; the
// largest of them decides. False when that separation exceeds the tolerance.
// Otherwise writes the separation, the unit normal (from the sphere towards
// the cylinder; cap (0, 0, -+1), rim towards the rim point, side
// -(c_x, c_y, 0) / rho), position = centre + r normal, dims (2, 3) cap,
// (1, 3) rim, (3, 3) side, and the feature radius (R for the side, else 0).
// A centre on the axis with the side chosen (rho below 1e-14, a sphere deep
// inside a long cylinder) is pushed out along +x: normal (-1, 0, 0).
bool OverlapCylSphere(double &separation, lsVec3 &normal, lsVec3 &position, short &dims, double &featureRadius,
                      const double &tolerance, const double &R, const double &h, const double &r,
                      const lsVec3 &centre);

// One contact from OverlapCylSphere carried to the world (contacts within the
// tolerance included, with a positive separation); primitive indices 0. With
// groups asked for, group 0 holds it (surface pi r^2, or the patch of
// LokcSpherePatchArea when the sphere is sunk deeper than its radius).
// Returns touch; 0 contacts wanted touches without contacts; a result without
// room is warning 27 and touches without contacts. A pair without request is fatal error 23
// ("CylinderSphere") in the debug configuration.
int LokcCylinderSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The generic safe time with the boxes (R, R, h + R) and (r, r, r).
int LokcCylinderSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Cylinder, Sphere) with the intersect, LokcPathIntersectBySafeTime and
// the safe time. Returns 1.
int LokcCylinderSphereRegister(void);

#endif
