#ifndef IXBASICPRIMITIVES_H
#define IXBASICPRIMITIVES_H

// The pair tests of the basic primitives in the interaction table: in this
// order sphere-sphere, box-box, box-plane, box-sphere and sphere-plane (each
// with its intersect function, LokcPathIntersectBySafeTime and its safe-time
// function), then the line-segment functions of the box, the sphere and the
// plane. Call once after LokcInit and the type registrations; the primitive
// registration hub calls it first.
void LokcRegisterBasicPrimitiveInteractions(void);

#endif
