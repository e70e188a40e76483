#ifndef IXCYLINDERPLANE_H
#define IXCYLINDERPLANE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The cylinder-plane pair (model 1 the cylinder: radius R, half height h
// about its frame's z axis; model 2 the plane z = 0 of its frame, z <= 0
// inside), worked in the plane's frame. Lengths in metres.

enum { kLokcCylinderPlaneMaxPoints = 12 };

// T is the cylinder's transform in the plane's frame (centre c, axis a).
// separation = c.z - (h |a_z| + R |l_z|), l the radius direction that points
// most upwards; false when it exceeds the tolerance. Otherwise appends at
// *cursor (advanced): both ends of the parts below the plane of the four side
// lines, then the points where the two cap diameters along l cross it; when
// none was appended, the cylinder's lowest point. At most 12 points.
bool OverlapCylPlane(double &separation, lsVec3 *&cursor, double tolerance, double R, double h,
                     const lsTransform &T);

// The points at least one hundredth as deep as the lowest point become
// contacts: position in the world, separation z, the plane's normal, dims
// (cylinder, 2) with the cylinder's 2 upright, 3 lying, 1 otherwise;
// primitive indices 0; reduced into the result. A plane model without
// transform is the world plane z = 0. Returns touch; 0 contacts wanted
// touches without contacts.
int LokcCylinderPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Enters (Cylinder, Plane) with the intersect only. Returns 1.
int LokcCylinderPlaneRegister(void);

#endif
