#ifndef IXCAPSULEINTERACTIONS_H
#define IXCAPSULEINTERACTIONS_H

// The registration of everything a capsule takes part in: the capsule
// geometry type, its line-segment function and its pair tests with planes,
// spheres, boxes, cylinders and capsules. The class layer calls it once when
// it registers all interactions. (Capsule-TriangleList is registered on its
// own, after these.)

// Registers in this order: the capsule type, the capsule's line segment,
// then (Capsule, Plane), (Capsule, Sphere), (Box, Capsule), (Cylinder,
// Capsule), (Capsule, Capsule). Returns 1.
int LokcCapsuleRegisterInteractions(void);

#endif
