#ifndef IXBOXCAPSULE_H
#define IXBOXCAPSULE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The box-capsule pair (model 1 the box of half extents e, model 2 the
// capsule: radius r, half length h), worked in the box's frame with T the
// capsule's transform relative to the box (T2 T1^-1). Lengths in metres.

enum { kLokcBoxCapsuleMaxContacts = 48 };

// The capsule's end spheres against the box (OverlapOBBSphere), written as
// contacts in the box's frame: each kept when its contact lies on the outer
// half of that end sphere (within the tolerance), first primitive index 0,
// second -1 at -h and +1 at +h, dims those of OverlapOBBSphere. Returns the
// number kept (0-2).
int BoxCapsuleEndSphereContacts(LokcContact contacts[2], double tolerance, const lsVec3 &halfExtents, double r,
                                double h, const lsTransform &T);

// The box against the capsule's core (the cylinder of radius r and half
// height h, OverlapOBBCyl): separation, normal (box frame), support offset
// and candidate points appended at *cursor (advanced; at most 36), each
// appended point's tag set to 0. Returns whether a point was appended.
bool BoxCapsuleCoreContacts(double &separation, lsVec3 &normal, double &offset, lsVec3 *&cursor, double tolerance,
                            const lsVec3 &halfExtents, double r, double h, const lsTransform &T, int tags[]);

// End-sphere contacts, and unless both ends touch, the core's points at
// least one hundredth as deep as the deepest overlap (separation p . n - Q,
// or the point's depth inside the box when deeper; when no point is that
// deep, a core thin along n, all of them with the overlap); dims: low byte the
// number of components of the core's normal below 0.0001, high byte the
// capsule's feature (2 along its axis, 3 across, 1 otherwise). When both end
// spheres touch and the core does not run, the end-sphere contacts keep their
// own dims. Carried to the world and reduced into the result. Returns touch;
// 0 contacts wanted touches without contacts. A pair without request is
// fatal error 23 ("BoxCapsule") in the debug configuration.
int LokcBoxCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The generic safe time with the box's half extents and (r, r, h + r).
int LokcBoxCapsuleSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Box, Capsule). Returns 1.
int LokcBoxCapsuleRegister(void);

#endif
