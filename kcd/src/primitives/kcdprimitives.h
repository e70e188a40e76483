#ifndef KCDPRIMITIVES_H
#define KCDPRIMITIVES_H

// Registration of the built-in primitive geometry types. Call after LokcInit.

// Sphere, Box and Plane, in that order.
void LokcRegisterBasicTypes(void);
// LokcRegisterBasicTypes, then Cylinder, Cone, Capsule and TriangleList.
void LokcRegisterPrimitiveTypes(void);

#endif
