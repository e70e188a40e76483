#ifndef IXPRIMITIVELINESEGMENT_H
#define IXPRIMITIVELINESEGMENT_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmath.h"

// Line segments against the box, sphere and plane geometries, and the
// geometric tests they are made of. Each type's function takes the segment's
// end points p0 and p1 (world), works in the model's frame and on a hit
// writes the world hit point, the world unit normal and the distance (m) from
// p0, and returns 1; on a miss it writes nothing and returns 0. Segments
// shorter than 1e-14 m never hit.

// The face RayBoxIntersect entered by: bits 0-14 the axis, bit 15 set for the
// face on the minimum side.
const uint16_t kLokcRayBoxMinimumSide = 0x8000;

// The ray origin + t direction (direction a unit vector) against the
// axis-aligned box [min, max]: 0 a miss; 2 when the origin lies inside (hit
// the origin, t 0, face untouched); 1 when it enters through a face, with
// the hit point, t (m) and the face.
int RayBoxIntersect(const lsVec3 &min, const lsVec3 &max, const lsVec3 &origin, const lsVec3 &direction,
                    lsVec3 &hit, KaReal &t, uint16_t &face);

// The segment p0 -> p1 (world) against the sphere of `radius` centred at the
// transform's translation: where it enters the sphere, or, from a start
// inside, where it leaves it; the normal points out of the sphere.
int SegmentSphereIntersect(const lsTransform &transform, KaReal radius, const KaVector3 p0, const KaVector3 p1,
                           LokcLineSegmentResult *result);

// 1 when the segment a -> b crosses the plane n . x = d (or touches it with
// an end), with the crossing point; 0 when both ends lie strictly on one side
// or the segment runs parallel to the plane.
int SegmentPlaneIntersect(lsVec3 &point, const lsVec3 &n, KaReal d, const lsVec3 &a, const lsVec3 &b);

// Box: the point where the segment enters the box, normal the face's outward
// axis. A segment starting inside hits at p0 itself, distance 0, with the
// outward axis of the face nearest p0 as normal (ties: the first axis, the
// + face before the - face).
int LokcBoxLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result);
// Sphere: see SegmentSphereIntersect.
int LokcSphereLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                          LokcLineSegmentResult *result);
// Plane: where the segment crosses it, from either side; the normal is the
// plane's (also for a segment coming from below, whose distance is then
// negative).
int LokcPlaneLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                         LokcLineSegmentResult *result);

// A function given a model of another type, null points or a null result
// misses (in the debug configuration after an assertion report naming the
// failed check).

// Install the functions above for their types (LokcSetLineSegmentFn).
void LokcBoxRegisterLineSegment(void);
void LokcSphereRegisterLineSegment(void);
void LokcPlaneRegisterLineSegment(void);

#endif
