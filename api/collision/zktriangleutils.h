#ifndef ZKTRIANGLEUTILS_H
#define ZKTRIANGLEUTILS_H

namespace Zk {

// Plain tests on the three vertices a, b, c of a triangle (world or any one
// frame, metres); no state.

// True when on some axis all three vertices lie strictly below boxMin or all
// three strictly above boxMax: a face plane of the box separates the
// triangle from it. False does not prove an overlap (only the box's face
// axes are tried). Non-finite coordinates never separate.
bool isTriangleOutsideBox(const double boxMin[3], const double boxMax[3], const double a[3], const double b[3],
                          const double c[3]);

// The segment from o along d (the whole segment: o + t d, t in [0, 1]) of
// length `length` against the triangle (a, b, c) of normal n (need not be
// unit). A hit at parameter t not beyond *best: writes the hit point, sets
// *best = t and *distance = t x length, and returns true. False (nothing
// written) when d is parallel to the plane (|d.n| < 1e-14), the plane is
// reached before o, after the segment's end or beyond *best, the triangle is
// degenerate in its projection, the point lies outside it, or a value is not
// finite. Points on an edge or a corner (within 1e-14 in barycentric terms)
// count as inside.
bool intersectSegmentTriangle(const double a[3], const double b[3], const double c[3], const double n[3],
                              const double o[3], const double d[3], double length, double *best, double point[3],
                              double *distance);

} // namespace Zk

#endif
