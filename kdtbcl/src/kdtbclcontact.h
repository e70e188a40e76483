#ifndef KDTBCLCONTACT_H
#define KDTBCLCONTACT_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"
#include "kdtkor/src/kdtkorinput.h"

// Contact rows and friction models. A contact (kdt/src/kdtcontact.h) becomes
// one normal row and up to five friction rows, one per friction axis of its
// material whose model is not "none":
//   axis 0, 1: linear, along the tangents t1 and t2;
//   axis 2, 3, 4: angular, about n, t1 and t2 (rolling and spinning resistance).
// The normal row is a position row with error -penetration and force in
// [-adhesion, +inf); it is softened by the material's compliance and damping
// (divided and multiplied by the contact surface) when the material is soft,
// and given a bounce target -restitution x approach velocity when the contact
// approaches faster than the restitution threshold.
// Friction rows are velocity rows with target velocity `slide` and softness
// `slip` / h. Their bounds follow the friction model:
//   box:        +-box friction force (x static friction scale while sticking);
//   scaled box: +-coefficient x normal force: the bounds start at 0 and the
//               solver sets them from the normal row's force between solves
//               (normal_offset, friction_coefficient, scaled_box_rows).
// The contact normal points from body 1 to body 0: the Jacobian of slot 0 is
// (n, r0 x n), that of slot 1 (-n, -(r1 x n)), with ri the lever arm from the
// slot's centre of mass to the contact point.

// The contact's row builder (its `rowBuilder`): appends its rows to the input
// and returns how many (0: nothing appended).
int KdtBclAddContact(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);

// Asks the memory system for what KdtBclAddContact will read of the contact
// (its point, normal, material and state) and of its bodies (the centres of
// mass), so that a packing loop can have them in cache a few contacts ahead.
// Reads only the header's frame pointers; changes nothing.
void KdtBclPrefetchContact(const LokdBclHeader *header);

// Two unit tangents completing a unit normal n to a right-handed frame
// (t1, t2 = n x t1): t1 is taken in the plane of the two axes that carry most
// of n. A zero n gives t1 = (1, 0, 0) and t2 = 0.
void KdtBclContactBasis(const KaVector3 n, KaVector3 t1, KaVector3 t2);

// The contact frame (n, t1, t2) and the Jacobian rows of every contact row for
// the slots that have a velocity (jacobians: one zeroed buffer per slot 0, 1).
// When a secondary friction axis is used and no direction was given, the
// primary tangent is stored as the contact's `direction`. `frame` (3 vectors)
// may be null. Returns the number of rows described.
int KdtBclContactFrame(LokdBclHeader *header, KdtKorJacobianBuffer *jacobians, KaVector3 *frame);

// Relative velocity along the normal row (row 0 of `jacobians`), m/s.
KaReal KdtBclContactNormalVelocity(const LokdBclHeader *header, KdtKorJacobianBuffer *jacobians);

// anchor[i] = the contact position in the frame of anchorFrame[i] (the world
// position itself when the frame is null), i = 0, 1.
void KdtBclContactStoreAnchors(LokdBclHeader *header);

// Relative velocity of the contact's first three rows (normal, then friction
// rows in axis order); zero for a header that is not a contact.
void KdtBclContactSlipVelocity(LokdBclHeader *header, KaVector3 out);

#endif
