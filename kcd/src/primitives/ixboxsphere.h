#ifndef IXBOXSPHERE_H
#define IXBOXSPHERE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The box-sphere pair (model 1 the box, model 2 the sphere).

// The sphere of radius R centred at `centre` against the box of half extents
// `halfExtents`, all in the box's frame (m). False when the sphere is farther
// than R + tolerance from the box. When the centre lies outside the box by
// more than the tolerance: normal the unit vector from the centre towards the
// nearest box point, separation that distance - R, dims (3 - the number of
// axes on which the centre is outside the slab) | 768 (a box vertex, edge or
// face against the sphere). Otherwise the nearest face decides (ties: the
// first axis, per axis the + face before the - face): normal the face's axis
// pointing into the box, separation |centre_axis| - h_axis - R, dims 770.
// point = centre + R normal (the sphere's point deepest towards the box),
// moved back along the normal into the box when the sphere reaches beyond the
// box's far side.
bool OverlapOBBSphere(double &separation, lsVec3 &normal, lsVec3 &point, short &dims, const double &tolerance,
                      const lsVec3 &halfExtents, const double &radius, const lsVec3 &centre);

// One contact from OverlapOBBSphere carried to the world (normal from the
// sphere towards the box). Returns touch; 0 contacts wanted touches without
// contacts, a result without room is warning 27 in both configurations and
// touches without contacts.
int LokcBoxSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The generic safe time of the box and the cube of half extents (R, R, R)
// about the sphere.
int LokcBoxSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Box, Sphere) in the interaction table; returns 1.
int LokcBoxSphereRegister(void);

#endif
