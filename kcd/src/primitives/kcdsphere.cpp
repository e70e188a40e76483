/*
 * Implements the sphere type, whose record holds only the radius. Every query combines that radius
 * with the model transform's translation, because rotation leaves a sphere unchanged. The bounds
 * and x-y bounds check the transform first, while the support function reads it directly.
 */
#include "kcd/src/primitives/kcdsphere.h"

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

int16_t sSphereTypeId = -1;

// This is an unchecked downcast, so the caller must pass a sphere.
LokcSphere *asSphere(LokcGeometry *g) { return static_cast<LokcSphere *>(g); }

} // namespace

LokcGeometry *LokcSphereCreate(KaReal radius)
{
    LokcSphere *sphere = static_cast<LokcSphere *>(KaMemoryAPI_create(sizeof(LokcSphere)));
    if (!sphere)
        return nullptr;
    LokcGeometryInitObject(sphere, kLokcGeometrySphere);
    sphere->mRadius = radius;
    return sphere;
}

void LokcSphereSetRadius(LokcGeometry *g, KaReal radius) { asSphere(g)->mRadius = radius; }

KaReal LokcSphereGetRadius(LokcGeometry *g) { return asSphere(g)->mRadius; }

void LokcSphereDestroy(LokcGeometry *g) { KaMemoryAPI_destroy(g); }

void LokcSphereGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max,
                         LokcInterval interval)
{
    if (!LokcCheckTransform(transform))
        return;
    const KaReal r = asSphere(g)->mRadius;
    // The rotation is ignored: the box is the translation widened by r on each axis.
    LokcWriteCentredBounds(lsTransformFromMatrix(transform)->translation(), lsVec3(r, r, r), min, max, interval);
}

void LokcSphereGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    if (!LokcCheckTransform(transform))
        return;
    const KaReal r = asSphere(g)->mRadius;
    bounds[0] = transform[12] - r;
    bounds[1] = transform[12] + r;
    bounds[2] = transform[13] - r;
    // Offsets 12 and 13 are t.x and t.y; e.g. r = 1, t = (3, 4, 0) gives 2, 4, 3, 5.
    bounds[3] = transform[13] + r;
}

void LokcSphereGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    // The centre is given in the local frame, where it is the origin.
    centre[0] = centre[1] = centre[2] = 0;
    *radius = asSphere(g)->mRadius;
}

void LokcSphereGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction, KaVector3 point)
{
    const KaReal r = asSphere(g)->mRadius;
    // The direction is not normalised here; e.g. r = 2, t = (1, 0, 0), d = (0, 1, 0) gives (1, 2,
    // 0).
    for (int i = 0; i < 3; ++i)
        point[i] = transform[12 + i] + r * direction[i];
}

int16_t LokcSphereGetMassProperties(LokcGeometry *g, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    const KaReal r = asSphere(g)->mRadius;
    LokcWriteIdentity(comTransform);
    LokcWriteDiagonalInertia(inertia, 0.4 * r * r, 0.4 * r * r, 0.4 * r * r);
    *volume = 4.1887902047863905 * r * r * r;
    return 1;
}

int16_t LokcSphereRegisterType(void)
{
    // The registry's answer is kept for LokcSphereGetTypeId.
    sSphereTypeId = LokcGeometryRegisterType(kLokcGeometrySphere, "Sphere", LokcSphereDestroy, LokcSphereGetBounds,
                                             LokcSphereGetXYBounds, LokcSphereGetBSphere,
                                             LokcSphereGetExtremePoint, LokcSphereGetMassProperties);
    return sSphereTypeId;
}

int16_t LokcSphereGetTypeId(void) { return sSphereTypeId; }
