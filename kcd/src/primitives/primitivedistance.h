#ifndef PRIMITIVEDISTANCE_H
#define PRIMITIVEDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// Closest distances of pairs of primitive shapes, in the first shape's frame.
// Each returns the distance (m) and writes the closest point on the first
// shape (p1) and on the second (p2), in that frame. Shapes: a box of half
// extents h centred at the origin along the axes; a sphere of radius r; a
// capsule of radius r around the segment (0, 0, -hc) .. (0, 0, hc); a cylinder
// of radius R and half height H about the z axis. Where the second shape is
// placed by a transform T (lsTransform: rows its axes, row 3 its centre), the
// capsule's axis is T's third row.
//
// Overlapping shapes give 0 unless stated (then p1 is the first shape's
// centre, p2 the second's, except where stated). A zero direction (coincident
// centres) stays zero, so the points fall on the centres or axis points and
// the result stays finite.

// Spheres at c1 and c2 (no frame): |c2 - c1| - (r1 + r2), 0 when negative;
// the points lie on the surfaces facing each other, also when touching.
KaReal SphereSphereDist(const lsVec3 &c1, KaReal r1, const lsVec3 &c2, KaReal r2, lsVec3 &p1, lsVec3 &p2);

// Box and a sphere centred at c. A centre inside (or within r of) the box
// gives 0 with p1 the box centre, p2 = c.
KaReal BoxSphereDist(const lsVec3 &h, KaReal r, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2);

// Capsule (r, hc) and a sphere of radius rs centred at c.
KaReal CapsuleSphereDist(KaReal r, KaReal hc, KaReal rs, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2);

// Cylinder (R, H) and a sphere of radius rs at c: signed, negative when they
// overlap (not clamped). Beyond a cap the nearest point of the cap's disc is
// measured, otherwise the side.
KaReal CylinderSphereDist(KaReal R, KaReal H, KaReal rs, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2);

// The side of a cylinder (R, H) and a sphere (rs, c) whose centre lies
// within the height band: the largest double when |c_z| >= H; else the side
// distance, 0 when they overlap (p1 the origin, p2 = c).
KaReal CylinderSideSphereDist(KaReal R, KaReal H, KaReal rs, const lsVec3 &c, lsVec3 &p1, lsVec3 &p2);

// Capsules (r1, h1) and (r2, h2), the second placed by T. Parallel axes whose
// height ranges overlap give the signed side distance, negative when they
// overlap sideways (not clamped).
KaReal CapsuleCapsuleDist(KaReal r1, KaReal h1, KaReal r2, KaReal h2, const lsTransform &T, lsVec3 &p1, lsVec3 &p2);

// Box and a capsule (r, hc) placed by T.
KaReal BoxCapsuleDist(const lsVec3 &h, KaReal r, KaReal hc, const lsTransform &T, lsVec3 &p1, lsVec3 &p2);

// Boxes of half extents h1 and h2, the second placed by T. Each box's face
// axes are tested for the largest separation. When a face axis of each box
// separates them, the two faces that look at each other hold the nearest
// points and their closest features (RectanglePairDistance) give the
// distance. Boxes apart along one box's face axes only, or along an edge-pair
// axis only (or faces whose feature tests accept no pair), are measured by
// their edges (every edge of one against the other box, exactly). Boxes that
// no axis separates overlap and give 0.
KaReal BoxBoxDist(const lsVec3 &h1, const lsVec3 &h2, const lsTransform &T, lsVec3 &p1, lsVec3 &p2);

#endif
