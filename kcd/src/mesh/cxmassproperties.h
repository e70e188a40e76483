#ifndef CXMASSPROPERTIES_H
#define CXMASSPROPERTIES_H

#include "kaglobals/include/katypes.h"

// Mass properties of closed triangle surfaces, summed from tetrahedra.
//
// A surface is cut into one tetrahedron per triangle, all sharing one apex
// (the reference point). Each tetrahedron gives a record of its signed volume,
// centroid and inertia; the records sum to the solid's volume, centre of mass
// and inertia. Signed volumes make the sum right for any closed,
// consistently oriented surface (outward normals give a positive volume),
// whatever the apex. Density is 1 throughout: a volume is also a mass.

// One record: for a tetrahedron, or for the solid the records sum to.
struct CxMassProperties {
    KaReal volume;    // m^3, signed
    KaVector3 centre; // m, relative to the reference point
    KaMatrix3 inertia; // kg m^2 per kg, row-major (see each function for the point it is about)
};

// The tetrahedron with its apex at the reference point and the other corners
// at a, b, c (relative to the reference point, m):
//   volume  v = a . (b x c) / 6;
//   centre  h = (a + b + c) / 4;
//   inertia per unit mass about the apex, I = tr(C) E - C + (|h|^2 E - h h^T),
//   where C = A^T K A is the covariance about the centroid per unit volume (A
//   the matrix of rows a, b, c; K has 0.0375 on the diagonal, -0.0125 off it).
void CxTetrahedronMassProperties(CxMassProperties *out, const KaVector3 a, const KaVector3 b,
                                 const KaVector3 c);

// Sums `count` tetrahedron records: volume V = sum v; centre k = sum v h,
// divided by V only when V > 0.00001 (a smaller volume leaves the weighted
// sum); inertia J = sum v I, and when V > 0, J = (J - V (|k|^2 E - k k^T)) / V,
// per unit mass about the centre. With V <= 0 the inertia is the plain sum
// (an open or inside-out surface has no meaningful inertia). count <= 0 gives
// zeros.
void CxTriangleMeshComputeMassProperties(const CxMassProperties *records, int count, CxMassProperties *out);

#endif
