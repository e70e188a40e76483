#ifndef KDTJOINTS_H
#define KDTJOINTS_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtlimit.h"

// The few operations of their own of the joints defined by their limits (the
// creators, resets and limit set-up are in kdtconstrainttypes.h; the rows in
// kdtbcl/src/kdtbclbaseconstraints.h).
//
// Debug configuration: a null constraint or one of another type is fatal with
// the type's handle message ("Invalid LokdUniversalID detected in %s().\n" and
// the like, the operation's name in double quotes) and the operation does
// nothing (getters return 0). The release configuration checks only null.
// The limit getters check nothing: they take a constraint of their type.

// Angular 3: nonzero leaves the rotation about the primary axis free.
void KdtAngular3EnableRotation(LokdAngular3ID constraint, int flag);
int KdtAngular3RotationIsEnabled(LokdAngular3ID constraint);

// Universal: the primary axis of a slot's attachment in world coordinates.
// Debug: fatal "Invalid constraint bodies detected in %s().\n" when slot 0 is
// empty, "Invalid body index detected in %s().\n" for a slot outside 0-5.
void KdtUniversalGetAxis(LokdUniversalID constraint, int slot, KaVector3 out);

// Linear 1: places the plane in which body 0's attachment may move. Its
// normal is the point minus body 1's position (the point itself without body
// 1), normalised ((1, 0, 0) for zero); the attachment goes to body 0's
// position, not to the point. Debug: fatal when the point lies on body 1's
// position (or on the origin without body 1), and "Invalid constraint bodies
// detected in %s().\n" when slot 0 is empty.
void KdtLinear1SetPosition(LokdLinear1ID constraint, KaReal x, KaReal y, KaReal z);

// The limits of the cylindrical (travel, angle), A1P3 (angle, three travels)
// and A2P3 (two angles, three travels) joints. A null constraint or one of
// another type gives null (debug: fatal, "Invalid LokdCylindricalID detected
// in %s().\n", "Invalid A1P3 ..." or "Invalid A2P3 ..."); an index outside
// the type's limits gives null with a level-12 warning.
LokdLimitID KdtCylindricalGetLinearLimit(LokdCylindricalID constraint);
LokdLimitID KdtCylindricalGetAngularLimit(LokdCylindricalID constraint);
LokdLimitID KdtA1P3JointGetLimit(LokdA1P3JointID constraint, int i);
LokdLimitID KdtA1P3JointGetLinearLimit(LokdA1P3JointID constraint);
LokdLimitID KdtA2P3JointGetLimit(LokdA2P3JointID constraint, int i);

#endif
