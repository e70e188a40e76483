/*
 * Defines the cone geometry: creating it, its size getters, and the functions the geometry
 * registry calls for it. Its sizes and the sine of its half angle are fixed when it is created,
 * since nothing here changes them afterwards. The bounds come from six extreme-point queries, so
 * the bounds and the extreme points always agree. Registration stores the registry's id in
 * file-level state, which LokcConeGetTypeId reads.
 */
#include "kcd/src/primitives/kcdcone.h"

#include <cmath>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Holds -1 until LokcConeRegisterType stores what the registry returned.
int16_t sConeTypeId = -1;

LokcCone *asCone(LokcGeometry *g) { return static_cast<LokcCone *>(g); }

} // namespace

LokcGeometry *LokcConeCreate(KaReal height, KaReal radius)
{
    LokcCone *c = static_cast<LokcCone *>(KaMemoryAPI_create(sizeof(LokcCone)));
    if (!c)
        return nullptr;
    LokcGeometryInitObject(c, kLokcGeometryCone);
    // The split 0.75 to 0.25 places the origin at the solid cone's centre of mass, which lies a
    // quarter of the height above the base.
    c->mApexDistance = 0.75 * height;
    c->mBaseDistance = 0.25 * height;
    c->mRadius = radius;
    // Example: height 4 and radius 3 give a sine of 3 / 5 = 0.6. A height of 0 or less gives 1,
    // which no unit direction's z component exceeds, so for unit directions the apex is then never
    // chosen.
    c->mSinHalfAngle = height > 0 ? radius / std::sqrt(radius * radius + height * height) : 1;
    return c;
}

KaReal LokcConeGetApexDistance(LokcGeometry *g) { return asCone(g)->mApexDistance; }
KaReal LokcConeGetBaseDistance(LokcGeometry *g) { return asCone(g)->mBaseDistance; }
KaReal LokcConeGetHeight(LokcGeometry *g) { return asCone(g)->mApexDistance + asCone(g)->mBaseDistance; }
KaReal LokcConeGetRadius(LokcGeometry *g) { return asCone(g)->mRadius; }

void LokcConeDestroy(LokcGeometry *g) { KaMemoryAPI_destroy(g); }

void LokcConeGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max, LokcInterval interval)
{
    if (!LokcCheckTransform(transform))
        return;
    // The interval is filled as minimum, maximum for x, then y, then z, at index 2j + side. Each
    // query uses a unit axis direction, which is what the sine test in the extreme-point function
    // expects.
    for (int j = 0; j < 3; ++j) {
        for (int side = 0; side < 2; ++side) {
            KaVector3 direction = {0, 0, 0};
            direction[j] = side == 0 ? -1 : 1;
            KaVector3 point;
            LokcConeGetExtremePoint(g, transform, direction, point);
            interval[2 * j + side] = point[j];
        }
    }
    // The min and max vectors are derived from the finished interval.
    LokcConvertBounds(interval, min, max);
}

void LokcConeGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    KaVector3 min, max;
    LokcInterval interval;
    if (!LokcCheckTransform(transform))
        return;
    LokcConeGetBounds(g, transform, min, max, interval);
    for (int k = 0; k < 4; ++k)
        bounds[k] = interval[k];
}

void LokcConeGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    // The centre (0, 0, d) lies as far from the apex (0, 0, A) as from the rim
    // (r, 0, -B): (A - d)^2 = r^2 + (B + d)^2.
    const LokcCone *c = asCone(g);
    const KaReal A = c->mApexDistance, B = c->mBaseDistance, r = c->mRadius;
    // Example: A = 3, B = 1, r = 3 gives d = (9 - 1 - 9) / 8 = -0.125 and a radius of 3.125; the
    // rim check gives 9 + 0.875^2 = 9.765625 = 3.125^2.
    const KaReal d = (A * A - B * B - r * r) / (2 * (A + B));
    centre[0] = centre[1] = 0;
    centre[2] = d;
    *radius = A - d;
}

void LokcConeGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction, KaVector3 point)
{
    const LokcCone *c = asCone(g);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    lsVec3 dl;
    tm.inverseRotate(lsVec3(direction[0], direction[1], direction[2]), dl);
    lsVec3 local;
    // With the example's sine of 0.6, the direction (0, 0, 1) picks the apex, but (0.8, 0, 0.6) is
    // not strictly above the sine and picks the rim point (3, 0, -1).
    if (c->mSinHalfAngle < dl.z) {
        local.set(0, 0, c->mApexDistance);
    } else if (std::fabs(dl.x) < 1e-14 && std::fabs(dl.y) < 1e-14) {
        local.set(0, 0, -c->mBaseDistance);
    } else {
        lsVec3 n(dl.x, dl.y, 0);
        n.normalize();
        local.set(c->mRadius * n.x, c->mRadius * n.y, -c->mBaseDistance);
    }
    lsVec3 world;
    tm.transformPoint(local, world);
    point[0] = world.x;
    point[1] = world.y;
    point[2] = world.z;
}

int16_t LokcConeGetMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    const LokcCone *c = asCone(g);
    const KaReal r2 = c->mRadius * c->mRadius;
    const KaReal h = c->mApexDistance + c->mBaseDistance;
    // Here 0.0375 is 3/80. Example: h = 4 and r = 3 give (36 + 16) x 0.0375 = 1.95.
    const KaReal across = (4 * r2 + h * h) * 0.0375;
    LokcWriteIdentity(comTransform);
    LokcWriteDiagonalInertia(inertia, across, across, 0.3 * r2);
    *volume = 3.141592653589793 * r2 * h / 3;
    return 1;
}

int16_t LokcConeRegisterType(void)
{
    // The returned id is kept for LokcConeGetTypeId.
    sConeTypeId = LokcGeometryRegisterType(kLokcGeometryCone, "Cone", LokcConeDestroy, LokcConeGetBounds,
                                           LokcConeGetXYBounds, LokcConeGetBSphere, LokcConeGetExtremePoint,
                                           LokcConeGetMassProperties);
    return sConeTypeId;
}

int16_t LokcConeGetTypeId(void) { return sConeTypeId; }
