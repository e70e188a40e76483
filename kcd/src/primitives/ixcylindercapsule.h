#ifndef IXCYLINDERCAPSULE_H
#define IXCYLINDERCAPSULE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The cylinder-capsule pair (model 1 the cylinder: radius R, half height H
// about its frame's z axis; model 2 the capsule: radius r, half length h),
// worked in the cylinder's frame with T the capsule's transform relative to
// the cylinder (T2 T1^-1). Lengths in metres.
//
// The cylinder-cylinder test's rim search keeps its inputs in static storage:
// this test must not run concurrently with itself or with cylinder-cylinder.

enum { kLokcCylinderCapsuleMaxContacts = 32 };

// The contacts (cylinder frame, normals from the capsule towards the
// cylinder), at most kLokcCylinderCapsuleMaxContacts: first the capsule's end
// spheres (OverlapCylSphere), each kept when its contact lies on the outer
// half of that end sphere (second index -1 at -h, +1 at +h); two kept end the
// test. Then axes crossing within both segments give at most one side
// contact (second index 0) and end the test; otherwise (parallel axes
// included) the cylinder-cylinder test on the capsule's core adds its points
// a hundredth of the overlap s deep (p . n - Q < 0.01 s; normal n,
// separation p . n - Q or, deeper, the point's depth inside the cylinder;
// second index 0), or, when none is, all of them with separation s. `dims` is the word of the
// routine that wrote one last (0 when none did). Returns the count.
int CylinderCapsuleContacts(double separations[], lsVec3 normals[], lsVec3 positions[], uint16_t &dims,
                            double tolerance, double R, double H, double r, double h, const lsTransform &T,
                            int secondIndices[]);

// The contacts carried to the world (first primitive index 0, the call's
// dims word) and reduced into the result about the first contact's normal.
// Returns touch; 0 contacts wanted touches without contacts. A pair without
// request is fatal error 23 ("CylinderCapsule") in the debug configuration.
int LokcCylinderCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The generic safe time with the boxes (R, R, H + R) and (r, r, h + r).
int LokcCylinderCapsuleSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Cylinder, Capsule). Returns 1.
int LokcCylinderCapsuleRegister(void);

#endif
