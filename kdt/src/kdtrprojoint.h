#ifndef KDTRPROJOINT_H
#define KDTRPROJOINT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstrainttypes.h"

// The relative position and orientation (RPRO) joint: body 1's attachment is
// held at a target position and orientation relative to body 0's. The targets
// can move at a relative linear velocity (m/s, in attachment 1's axes) and
// angular velocity (rad/s), each of the six directions can have a strength (a
// symmetric force bound, N or N m: the rows' relaxation bounds, rows 0-2
// linear and 3-5 angular), and the joint can deform plastically (the target
// follows the bodies). Quaternions are (w, x, y, z). The creator, world
// creator and reset are in kdtconstrainttypes.h; the rows in kdtbcl.
//
// Debug configuration: a null constraint or one of another type is fatal,
// "Invalid LokdRPROJointID detected in function %s.\n" with the operation's
// name in double quotes, and the operation does nothing (getters give 0 or
// leave `out` alone). A slot other than 0 or 1 is fatal in the debug
// configuration and refused in both. The strength functions take no handle
// check (a null constraint is ignored). Quaternions, relative velocities and
// strengths that are not finite are refused: the warning "<setter>: refused a
// value that is not finite; nothing changed.\n" (kdtfinite.h), in both
// configurations.

// Slot 0 or 1: the attachment's orientation relative to its body; marks the
// slot's attachmentQuaternionSet.
void KdtRPROJointSetAttachmentQuaternion(LokdRPROJointID constraint, KaReal w, KaReal x, KaReal y, KaReal z,
                                         int slot);
void KdtRPROJointGetAttachmentQuaternion(LokdRPROJointID constraint, int slot, KaVector4 out);

// Target orientation of attachment 0 relative to attachment 1.
void KdtRPROJointSetRelativeQuaternion(LokdRPROJointID constraint, const KaVector4 q);
void KdtRPROJointGetRelativeQuaternion(LokdRPROJointID constraint, KaVector4 out);
// The target becomes the relative orientation the bodies have now:
// conj(b1 q1) (b0 q0), b the bodies' orientations (identity for an empty
// slot), q the attachment quaternions.
void KdtRPROJointSetRelativeQuaternionFromBodies(LokdRPROJointID constraint);

void KdtRPROJointSetRelativeLinearVelocity(LokdRPROJointID constraint, const KaVector3 v);
void KdtRPROJointSetRelativeVelocity(LokdRPROJointID constraint, KaReal x, KaReal y, KaReal z);
void KdtRPROJointGetRelativeLinearVelocity(LokdRPROJointID constraint, KaVector3 out);
void KdtRPROJointGetRelativeVelocity(LokdRPROJointID constraint, KaVector3 out);
void KdtRPROJointSetRelativeAngularVelocity(LokdRPROJointID constraint, const KaVector3 w);
void KdtRPROJointGetRelativeAngularVelocity(LokdRPROJointID constraint, KaVector3 out);

// Rows 0-2 (linear) or 3-5 (angular): bounds [-s, s], relaxed unless s is
// the largest double (unbounded). The getters copy the rows' upper bounds.
// A null constraint or one of another type changes and copies nothing (debug:
// fatal, "Invalid LokdRPROJointID detected in function %s.\n").
void KdtRPROJointSetLinearStrength(LokdRPROJointID constraint, KaReal s0, KaReal s1, KaReal s2);
void KdtRPROJointSetAngularStrength(LokdRPROJointID constraint, KaReal s0, KaReal s1, KaReal s2);
void KdtRPROJointGetLinearStrength(LokdRPROJointID constraint, KaVector3 out);
void KdtRPROJointGetAngularStrength(LokdRPROJointID constraint, KaVector3 out);

// Both plastic flags; the getter is 1 only when both are on.
void KdtRPROJointSetPlasticDeformationEnable(LokdRPROJointID constraint, int flag);
int KdtRPROJointGetPlasticDeformationEnable(LokdRPROJointID constraint);
void KdtRPROJointSetLinearPlasticDeformationEnable(LokdRPROJointID constraint, int flag);
int KdtRPROJointGetLinearPlasticDeformationEnable(LokdRPROJointID constraint);
void KdtRPROJointSetAngularPlasticDeformationEnable(LokdRPROJointID constraint, int flag);
int KdtRPROJointGetAngularPlasticDeformationEnable(LokdRPROJointID constraint);

#endif
