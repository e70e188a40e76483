#ifndef IXHEIGHTFIELDPAIRS_H
#define IXHEIGHTFIELDPAIRS_H

#include "kcd/src/frame/kcdinteractions.h"

// Pair tests of a sphere, a box, a cylinder and a capsule (the first model) against a
// regular-grid height field (the second). Each visits the cell triangles
// under the primitive's x-y bounds (in the field's frame), tests the
// primitive against each, gathers raw contacts in a buffer that starts at
// the size of its setting (in contacts, read at every call; see
// LokcTriangleContactBuffer for its bounds) and reduces them into the result
// with LokcContactSimplify.
// Besides the triangles, the primitive's lowest point(s) are checked against
// the surface straight below, which catches a primitive sunk into it: such a
// contact needs depth d < 0 and, without extended bounds, d > -(surface
// thickness). A lowest point beyond the grid gives way, when no cell
// triangle touches, to the lowest point of the part of the primitive over the
// grid (heightfieldground.h): a primitive in the ground is an overlap
// wherever its own lowest point lies. A test that fills its buffer runs
// again within the same call with the buffer doubled, until the contacts fit
// or the buffer is at its largest, so that a call gives the same contacts
// whatever ran before it in the process; the setting grows to the size that
// held them (the starting size of later calls; inside a pair pass when the
// last pass ends, kcdpairpass.h) and the call warns once "Contact buffer
// full in <Pair>HeightField. Buffer size was increased to %d\n" with the
// setting's new value. Only a buffer at its largest (or one whose memory
// could not grow) loses contacts: error 27 when they passed its capacity.
// Contact normals point out of the surface. The
// contacts the tests make themselves carry the first primitive index 0 and
// the second the cell triangle's number (-1 for lowest-point contacts);
// capsule triangle contacts carry the capsule wrapper's indices.

extern "C" {
extern int gLokcBoxRGHeightFieldContactBufferSize;     // 128
extern int gLokcCapsuleRGHeightFieldContactBufferSize; // 128
extern int gLokcSphereRGHeightFieldContactBufferSize;  // 128
extern int gLokcCylinderRGHeightFieldContactBufferSize; // 400
}

int LokcSphereRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The box's, the capsule's and the cylinder's cell triangles carry their
// edges' true angles to the triangles across them, as a mesh's triangles
// do: a convex fold (a crest) between cells may carry edge contacts, a flat
// or hollow one not, and the grid's border edges are free (edge contacts
// allowed); the box's edges that are not flat also give their deepest points
// in the box. The sphere test takes every edge as flat.
int LokcBoxRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcCapsuleRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The cylinder's rim points lowest in the field are checked too, and used
// only when no cell triangle touches.
int LokcCylinderRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Register (primitive, RGHeightField) with the intersect function only; 1.
int LokcSphereRGHeightFieldRegister(void);
int LokcBoxRGHeightFieldRegister(void);
int LokcCapsuleRGHeightFieldRegister(void);
int LokcCylinderRGHeightFieldRegister(void);

// Registers the height-field pairs: sphere, box, cylinder, then capsule, and
// the height field's line segment.
void LokcRGHeightFieldRegisterInteractions(void);

#endif
