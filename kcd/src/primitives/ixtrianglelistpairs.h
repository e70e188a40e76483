#ifndef IXTRIANGLELISTPAIRS_H
#define IXTRIANGLELISTPAIRS_H

#include "kcd/src/frame/kcdinteractions.h"

// Pair tests of a sphere, a box and a cylinder (the first model) against a
// triangle list (the second). Each asks the list's generator for the user
// triangles near the primitive, runs the primitive's triangle contact
// generator on each, gathers the contacts in a buffer sized by its setting
// (in contacts, read at every call; see LokcTriangleContactBuffer for its
// bounds) and reduces them into the result with LokcContactSimplify. A
// request contactMaxCount of 0 ends the test at the first triangle with
// contact: touch, no contacts. When the buffer fills, the remaining contacts
// are dropped and the debug configuration warns (code 1) naming the
// setting. Contacts carry the user triangle's index as second primitive
// index (first: -1 for sphere and box, 0 for the cylinder).

extern "C" {
extern int gLokcCylinderTriListContactBufferSize; // 400
extern int gLokcBoxTriListContactBufferSize;      // 400
extern int gLokcSphereTriListContactBufferSize;   // 400
extern int gLokcCapsuleTriListContactBufferSize;  // 400; read by no test
}

// The sphere's triangles come from the list's sphere generator (centre, radius
// + tolerance). A contact on a face whose centre lies behind it gets the
// separation -2 radius - (the generator's), and is dropped below -radius.
int LokcSphereTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The box's triangles come from the list's box generator over the box's
// bounds in the list's frame.
int LokcBoxTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// The cylinder's triangles come from the list's box generator over its bounds
// in the list's frame; the generator runs with a thousandth of the tolerance.
int LokcCylinderTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Register (Sphere, TriangleList), (Box, TriangleList), (Cylinder, TriangleList) with the intersect
// function only; 1.
int LokcSphereTriangleListRegister(void);
int LokcBoxTriangleListRegister(void);
int LokcCylinderTriangleListRegister(void);

#endif
