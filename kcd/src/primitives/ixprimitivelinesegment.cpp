/*
 * Intersects a world-space segment with a box, sphere or plane model. Each public function first
 * checks its inputs with usable. The box and plane functions then move the segment into the
 * model's frame and run a local test, the slab test for the box and a z = 0 crossing for the
 * plane. The sphere function works in world space around the transform's translation. Hit points
 * and normals are mapped back to world. The register functions install each function for its
 * geometry type ID.
 */
#include "kcd/src/primitives/ixprimitivelinesegment.h"

#include <cfloat>
#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// Shorter segments never hit.
const KaReal kShortest = 1e-14;

// The place of the ray origin against one axis's slab: below its minimum, above its maximum, or
// between them.
enum PrimitiveSegmentSide { kBelow, kAbove, kMiddle };

// The model, its geometry of `type`, its transform, the points and the result
// are all there.
bool usable(LokcModel *model, int type, const char *typeCheck, const KaVector3 p0, const KaVector3 p1,
            const LokcLineSegmentResult *result)
{
    // The null checks come first so that the later reads of model->mGeometry and mID cannot
    // dereference null.
    if (!model || !model->mGeometry || !p0 || !p1 || !result) {
        if (KA_DEBUG)
            LokcReportAssertionFailure("model && model->mGeometry && p0 && p1 && result");
        return false;
    }
    // typeCheck is only the message text for the assertion report.
    if (model->mGeometry->mID != type) {
        if (KA_DEBUG)
            LokcReportAssertionFailure(typeCheck);
        return false;
    }
    // Planes may lack a transform, and LokcPlaneLineSegment then falls back to the identity.
    if (!model->mGlobalTM && type != LokcPlaneGetTypeId()) {
        if (KA_DEBUG)
            LokcReportAssertionFailure("model->mGlobalTM");
        return false;
    }
    return true;
}

lsVec3 primitiveSegmentPoint(const KaVector3 p) { return lsVec3(p[0], p[1], p[2]); }

} // namespace

int RayBoxIntersect(const lsVec3 &min, const lsVec3 &max, const lsVec3 &origin, const lsVec3 &direction,
                    lsVec3 &hit, KaReal &t, uint16_t &face)
{
    // Slab method: on each axis, note where the origin lies and which face plane it would have to
    // cross to enter.
    PrimitiveSegmentSide side[3];
    KaReal candidate[3];
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (origin[i] < min[i]) {
            side[i] = kBelow;
            candidate[i] = min[i];
            inside = false;
        } else if (origin[i] > max[i]) {
            side[i] = kAbove;
            candidate[i] = max[i];
            inside = false;
        } else {
            side[i] = kMiddle;
            candidate[i] = 0;
        }
    }
    // When the origin is within all three slabs it lies inside the box, and the hit is the origin
    // itself.
    if (inside) {
        hit = origin;
        t = 0;
        return 2;
    }
    // The face plane reached last among those in front of the origin.
    KaReal reach[3];
    for (int i = 0; i < 3; ++i)
        reach[i] = side[i] != kMiddle && direction[i] != 0 ? (candidate[i] - origin[i]) / direction[i] : -1;
    int axis = 0;
    // The ray is in all slabs only after crossing the farthest plane, so the largest reach picks
    // the entry face.
    for (int i = 1; i < 3; ++i)
        if (reach[i] > reach[axis])
            axis = i;
    // A negative maximum means every candidate plane lies behind the origin or cannot be reached.
    if (reach[axis] < 0)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (i == axis) {
            hit[i] = candidate[i];
            continue;
        }
        hit[i] = origin[i] + reach[axis] * direction[i];
        // The entry point must lie within the box on the other two axes, otherwise the ray passes
        // beside the box.
        if (hit[i] < min[i] || hit[i] > max[i])
            return 0;
    }
    t = reach[axis];
    face = static_cast<uint16_t>(axis | (side[axis] == kBelow ? kLokcRayBoxMinimumSide : 0));
    return 1;
}

int SegmentSphereIntersect(const lsTransform &transform, KaReal radius, const KaVector3 p0, const KaVector3 p1,
                           LokcLineSegmentResult *result)
{
    const lsVec3 start = primitiveSegmentPoint(p0);
    lsVec3 u = primitiveSegmentPoint(p1) - start;
    const KaReal length = u.norm();
    // Rejecting near-zero segments here keeps the division by length on the next line finite.
    if (length < kShortest)
        return 0;
    u /= length;
    const lsVec3 centre = transform.translation();
    const lsVec3 q = centre - start;
    // s is the centre's projection onto the segment direction, and q2 is the squared distance from
    // start to centre.
    const KaReal s = q.dot(u);
    const KaReal q2 = q.dot(q);
    const KaReal r2 = radius * radius;
    if (s < 0 && q2 > r2)
        return 0; // behind a start outside the sphere
    // m2 is the squared distance from the centre to the infinite line; above r2 the line misses
    // the sphere.
    const KaReal m2 = q2 - s * s;
    if (m2 > r2)
        return 0;
    // k is the half chord. Example: segment (-5,0,0) to (5,0,0), radius 1 at the origin: s 5, q2
    // 25, m2 0, k 1, t 4, hit (-1,0,0), normal (-1,0,0).
    const KaReal k = std::sqrt(r2 - m2);
    // Entering from outside; leaving from a start inside.
    const KaReal t = q2 > r2 ? s - k : s + k;
    // A crossing beyond p1 lies outside the segment.
    if (t > length)
        return 0;
    result->position = start + u * t;
    // The hit lies on the sphere, so dividing by the radius gives a unit normal.
    result->normal = (result->position - centre) * (1 / radius);
    result->distance = t;
    return 1;
}

int SegmentPlaneIntersect(lsVec3 &point, const lsVec3 &n, KaReal d, const lsVec3 &a, const lsVec3 &b)
{
    // Signed distances of the two ends. An end exactly on the plane (0) does not reject the
    // segment.
    const KaReal da = n.dot(a) - d;
    const KaReal db = n.dot(b) - d;
    if ((da > 0 && db > 0) || (da < 0 && db < 0))
        return 0;
    const lsVec3 e = b - a;
    const KaReal along = n.dot(e);
    // Near-zero travel along n means the segment is parallel to the plane.
    if (std::fabs(along) < kShortest)
        return 0;
    // -da/along is the fraction of the way from a to b where the plane is crossed.
    point = a + e * (-da / along);
    return 1;
}

int LokcBoxLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result)
{
    if (!usable(model, LokcBoxGetTypeId(), "((box)->mID) == LokcBoxGetTypeId()", p0, p1, result))
        return 0;
    // In this frame the box is the axis-aligned [-e, e] about the origin.
    const lsTransform &tm = *lsTransformFromMatrix(model->mGlobalTM);
    const KaReal *radii = LokcBoxGetRadii(model->mGeometry);
    const lsVec3 e(radii[0], radii[1], radii[2]);
    lsVec3 a, b;
    tm.inverseTransformPoint(primitiveSegmentPoint(p0), a);
    tm.inverseTransformPoint(primitiveSegmentPoint(p1), b);
    lsVec3 d = b - a;
    const KaReal length = d.norm();
    if (length < kShortest)
        return 0;
    d /= length;
    lsVec3 hit;
    KaReal t = 0;
    uint16_t face = 0;
    const int entry = RayBoxIntersect(-e, e, a, d, hit, t, face);
    // t is measured along the unit local direction, so a value above length means the box is
    // entered only past p1.
    if (entry == 0 || t > length)
        return 0;
    lsVec3 normal(0, 0, 0);
    if (entry == 1) {
        // Decodes the face: the low bits give the axis and the flag gives the sign of the outward
        // normal.
        const int axis = face & ~kLokcRayBoxMinimumSide;
        normal[axis] = (face & kLokcRayBoxMinimumSide) ? -1 : 1;
    } else {
        // From inside: the way out through the nearest face.
        KaReal best = DBL_MAX;
        // e[i]-a[i] is the gap to the + face and a[i]+e[i] the gap to the - face. Strict < keeps
        // the earlier candidate on ties. Example: a (0.5,0,0), e (1,1,1) picks normal (1,0,0) with
        // gap 0.5.
        for (int i = 0; i < 3; ++i) {
            if (e[i] - a[i] < best) {
                best = e[i] - a[i];
                normal.clear();
                normal[i] = 1;
            }
            if (a[i] + e[i] < best) {
                best = a[i] + e[i];
                normal.clear();
                normal[i] = -1;
            }
        }
    }
    tm.transformPoint(hit, result->position);
    // transformVector only rotates the normal; the translation is not added.
    tm.transformVector(normal, result->normal);
    result->distance = t;
    return 1;
}

int LokcSphereLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                          LokcLineSegmentResult *result)
{
    if (!usable(model, LokcSphereGetTypeId(), "((sphere)->mID) == LokcSphereGetTypeId()", p0, p1, result))
        return 0;
    return SegmentSphereIntersect(*lsTransformFromMatrix(model->mGlobalTM), LokcSphereGetRadius(model->mGeometry),
                                  p0, p1, result);
}

int LokcPlaneLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                         LokcLineSegmentResult *result)
{
    if (!usable(model, LokcPlaneGetTypeId(), "((plane)->mID) == LokcPlaneGetTypeId()", p0, p1, result))
        return 0;
    // A transformless plane is taken as the z = 0 plane in world coordinates.
    lsTransform tm;
    if (model->mGlobalTM)
        tm = *lsTransformFromMatrix(model->mGlobalTM);
    else
        tm.setIdentity();
    lsVec3 a, b;
    tm.inverseTransformPoint(primitiveSegmentPoint(p0), a);
    tm.inverseTransformPoint(primitiveSegmentPoint(p1), b);
    // Locally the plane is z = 0, so ends strictly on one side cannot cross it.
    if ((a.z > 0 && b.z > 0) || (a.z < 0 && b.z < 0))
        return 0;
    const lsVec3 d = b - a;
    if (std::fabs(d.z) < kShortest)
        return 0;
    // k is the crossing fraction. Example: a.z 2, b.z -2 gives k 0.5, the midpoint.
    const KaReal k = -a.z / d.z;
    tm.transformPoint(lsVec3(a.x + k * d.x, a.y + k * d.y, 0), result->position);
    // The local z axis is the plane normal, whichever side the segment came from.
    result->normal = tm.axis(2);
    const KaReal distance = k * d.norm();
    // Segments starting below the plane report a negative distance, so callers can tell the side
    // from the sign.
    result->distance = a.z < 0 ? -distance : distance;
    return 1;
}

void LokcBoxRegisterLineSegment(void) { LokcSetLineSegmentFn(LokcBoxGetTypeId(), LokcBoxLineSegment); }

void LokcSphereRegisterLineSegment(void) { LokcSetLineSegmentFn(LokcSphereGetTypeId(), LokcSphereLineSegment); }

void LokcPlaneRegisterLineSegment(void) { LokcSetLineSegmentFn(LokcPlaneGetTypeId(), LokcPlaneLineSegment); }
