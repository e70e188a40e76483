#ifndef IXPRIMITIVEINTERACTIONS_H
#define IXPRIMITIVEINTERACTIONS_H

// The registration hub of the primitive pair tests: fills the interaction
// table with the pairs of boxes, spheres, planes, cylinders and cones and the
// line-segment table with their line-segment functions. The class layer calls
// it first of all its registrations, after the geometry types are registered.

// Calls the registrars in this order: the basic primitive pairs (sphere,
// box and plane among themselves, with their line segments), cone-plane,
// cone-sphere, cone-box, cone-cone, the cone's line segment, box-cylinder,
// cylinder-plane, cylinder-sphere, cylinder-cylinder, the cylinder's line
// segment, cone-cylinder. Returns 1.
int LokcRegisterPrimitiveInteractions(void);

#endif
