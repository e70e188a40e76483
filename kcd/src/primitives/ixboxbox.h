#ifndef IXBOXBOX_H
#define IXBOXBOX_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The box-box pair (two boxes, model 1 of half extents a, model 2 of half
// extents b).

// The separating-axis test of box 2 against box 1 in box 1's frame: `rel`
// places box 2 there (rows its axes, translation its centre). The 15 axes are
// tried in this order: box 1's faces, box 2's faces, the edge pairs e_i x B_j
// (j outer, i inner); an edge axis shorter than sqrt(10) times the tolerance
// is skipped, and it must beat the face axes by being a shallower
// penetration, or a gap. False when an axis separates the boxes by more than
// the tolerance (sqrt(10) times it along an edge axis), or when no axis is
// usable (non-finite transforms: warning 39 in the debug configuration). Otherwise: the separation along
// the chosen axis (m, negative when penetrating), the unit normal from box 2
// towards box 1 (box 1's frame), the reference value (the projection on the
// normal of box 2's point farthest towards box 1) and dims (box 1's face:
// 256 n + 2; box 2's face: n | 512, n the other box's axes parallel to the
// face; edge against edge: 257).
bool OverlapOBBOBB(double &separation, lsVec3 &normal, double &reference, short &dims, const double &tolerance,
                   const lsVec3 &a, const lsVec3 &b, const lsTransform &rel);

// Box 2's vertices inside box 1, box 1's vertices inside box 2 and the points
// where either box's edges cross the other's faces are the candidates (at
// most 48); those deeper than 1% of the penetration along the normal become
// raw contacts (separation their depth past box 2's extreme plane, or their
// depth inside box 1 when deeper) and LokcContactSimplify reduces them into
// the result. When box 2 is thinner along the normal than 1% of the
// penetration (a plate, a needle through box 1, a small box deep inside it)
// and so no candidate is that deep, every candidate becomes a contact with
// the penetration as its separation; boxes that exactly touch (separation 0
// to rounding, 1e-12 of their size and distance) keep every candidate, the
// points where they meet, with that separation (found with both boxes grown
// by the rounding when rounding put them a hair apart). Returns touch:
// whether contacts were kept (boxes within the tolerance but apart do not
// touch); with 0 contacts wanted, boxes passing the test touch without
// contacts.
int LokcBoxBoxIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The generic safe time of the two boxes.
int LokcBoxBoxSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Box, Box) in the interaction table; returns 1.
int LokcBoxBoxRegister(void);

#endif
