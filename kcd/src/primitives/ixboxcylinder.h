#ifndef IXBOXCYLINDER_H
#define IXBOXCYLINDER_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The box-cylinder pair test: a separating-axis test of an oriented box and a
// finite cylinder in the box's frame (the first model's), then contact
// generation that clips the cylinder's side lines and cap diameters against
// the box and the box's twelve edges against the cylinder. Conventions as in
// the cylinder-cylinder test (ixcylindercylinder.h): T is the cylinder's
// transform relative to the box, c its centre and a its axis in the box's
// frame; the normal points from the cylinder towards the box; the dimensions
// word holds the box's feature dimension in its low byte, the cylinder's in
// its high byte. Lengths are metres.

// Registers (Box, Cylinder) with LokcBoxCylinderIntersect,
// LokcPathIntersectBySafeTime and LokcBoxCylinderSafeTime. Returns 1.
int LokcBoxCylinderRegister(void);

// The pair test under the module's pair-test contract. A pair without request
// is the fatal error 23 ("BoxCylinder"); the test then returns 0.
int LokcBoxCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// The generic safe time with the box's own half extents and the box
// (R, R, hC) about the cylinder's frame.
int LokcBoxCylinderSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);

// The separating-axis test in the box's frame (box half extents, cylinder
// radius R and half height hC, tolerance). Writes the separation and the
// support offset in every case, the normal unless the shapes are separated by
// more than the tolerance, and then appends the candidate points (at most 36)
// at *cursor, advancing it. Returns whether a point was appended.
bool OverlapOBBCyl(KaReal *separation, lsVec3 *normal, KaReal *supportOffset, lsVec3 **cursor, KaReal tolerance,
                   const lsVec3 &halfExtents, KaReal R, KaReal hC, const lsTransform &T);

// Appends the points of the box's edges inside the cylinder (at most 24, box
// frame): the edges along the box's first and second axes where the cylinder
// cuts them, those along the third axis with both ends of their part inside,
// so each box corner inside the cylinder comes once.
void ClipBoxEdgesToCylinder(lsVec3 **cursor, const lsTransform &T, const lsVec3 &halfExtents, KaReal R, KaReal hC);

#endif
