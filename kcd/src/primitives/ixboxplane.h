#ifndef IXBOXPLANE_H
#define IXBOXPLANE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The box-plane pair (model 1 the box, model 2 the plane: the x-y plane of
// its model's frame, normal its z axis; z = 0 without transform).

// When the box's lowest point is within the summed contact tolerance of the
// plane, its vertices below the plane and the points where its edges cross
// it (found in the plane's frame, at most 16) become raw contacts, those
// deeper than 1% of the box's depth only: separation their height (m),
// normal the plane's, dims n | 512 (n the box axes parallel to the plane: 2
// a face, 1 an edge, 0 a vertex). LokcContactSimplify reduces them into the
// result. A box exactly on the plane (separation 0 to rounding, 1e-12 of its
// size and distance from the plane's origin) keeps its points on the plane,
// separation their height (found below the plane raised by the rounding when
// rounding put them a hair above it). Returns whether contacts were kept: a box
// hovering within the tolerance does not touch. With 0 contacts wanted a box
// within the tolerance touches without contacts.
int LokcBoxPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The box vertex lowest towards the plane gives the plane distance c: time 0
// when below the plane, else c over the approach speed of the box towards the
// plane; 0 when that comes after the time step, 1 otherwise (also, with time
// 0, when the box moves away). A pair that is not a box and a plane answers 0
// (the debug configuration says so as a debug message).
int LokcBoxPlaneSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Box, Plane) in the interaction table; returns 1.
int LokcBoxPlaneRegister(void);

#endif
