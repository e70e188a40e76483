#ifndef IXCAPSULEINTERACTIONS_H
#define IXCAPSULEINTERACTIONS_H

// The registration of everything a capsule takes part in: the capsule
// geometry type, its line-segment function and its pair tests with planes,
// spheres, boxes, cylinders, capsules and triangle lists. The class layer
// calls it once when it registers all interactions.

// Registers in this order: the capsule type, the capsule's line segment,
// then (Capsule, Plane), (Capsule, Sphere), (Box, Capsule), (Cylinder,
// Capsule), (Capsule, Capsule), (Capsule, TriangleList). Returns 1.
int LokcCapsuleRegisterInteractions(void);

#endif
