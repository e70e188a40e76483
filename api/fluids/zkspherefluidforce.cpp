// Fluid forces on spheres: buoyancy of the submerged spherical cap, drag
// against the motion through the fluid and lift from spin.

#include <cmath>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zksphere.h"
#include "api/fluids/zkfluidforceaccumulator.h"
#include "api/fluids/zkfluidforces.h"
#include "api/fluids/zkfluidshapesupport.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

bool ZkAddSphereFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    if (!geometry || !fluid || !geometry->getGeometry() ||
        !geometry->getGeometry()->isOfClassType(ZkSphere::getStaticClassType()))
        return false;
    const double R = static_cast<const ZkSphere *>(geometry->getGeometry())->getRadius();
    return addSphereFluidForce(geometry, geometry->getTransform(), R, fluid);
}

bool addSphereFluidForce(ZkCollisionGeometry *geometry, const ZkTransform &T, double R, const ZkFluidState *fluid)
{
    if (!fluid)
        return false;
    FluidForceAccumulator acc(geometry, fluid);
    const ZkCollisionGeometry::FluidInteractionData *record =
        geometry ? geometry->getFluidInteractionData() : nullptr;
    const double k = record ? record->mBuoyancyScale : 1.0;
    double s = 1.0, t = 1.0;
    bool full = false;

    const ZkVector3 &o = T.getTranslation();
    const ZkVector3 &u = fluid->getUpVector();
    const double g = fluid->getGravityMagnitude();
    const double L = fluid->getLevel(o.data());
    const double h = o.dot(u);
    if (!std::isfinite(h) || std::isnan(L) || !std::isfinite(R) || R < 0.0) {
        ZkWarning(0, "addSphereFluidForce: sphere position, radius or fluid level is not valid; no fluid force.\n");
        return false;
    }

    // 1. Entirely above the surface.
    if (h - R > L) {
        acc.apply();
        return false;
    }

    // 2. Submerged volume V and centre of buoyancy B.
    double V;
    ZkVector3 B;
    if (L > h + R) {
        full = true;
        acc.setFullySubmerged(true);
        V = (4.0 * M_PI * R * R / 3.0) * R;
        B = record ? T.transform(ZkVector3(record->mBuoyancyCenter)) : o;
    } else if (L < h) {
        // Centre above the surface: a wet cap of height a. Its buoyancy acts
        // a third of the wet depth below the surface, with s and t shrinking
        // the drag by the wet share.
        const double a = R - (h - L);
        V = (M_PI / 3.0) * a * a * (3.0 * R - a);
        s = a / (2.0 * R);
        t = a / R;
        B = o - u * ((h - L) + a / 3.0);
    } else {
        // Centre at or below the surface: the sphere less a dry cap of
        // height d; half wet, B lies R/3 below the centre.
        const double d = R + (h - L);
        V = (4.0 * M_PI / 3.0) * R * R * R - (M_PI / 3.0) * d * d * (3.0 * R - d);
        s = ((R - d) / R + 1.0) / 2.0;
        B = o - u * (d / 3.0);
    }

    // 3. Buoyancy.
    if (k > 0.0)
        acc.add(u * (g * (fluid->densityAt(B.data()) * (k * V))), B);

    // 4. Velocity of the part's centre of mass relative to the fluid.
    ZkPart *part = ZkFluidPartOf(geometry);
    ZkVector3 v, A;
    if (part)
        part->getLinearVelocity(v.data());
    fluid->getVelocity(o.data(), A.data());
    v -= A;
    const double l = v.length2();
    if (l > 1e-7 && std::isfinite(l)) {
        double m = std::sqrt(l);
        ZkVector3 f = v / m;
        const ZkVector3 vHat = f;

        // 5. Drag C ρ π R² |v|² s t against f.
        const double C = record ? record->mDragCoefficients[0] : ZkFluidState::sSphereDragCoeff;
        if (C > 0.0) {
            const double tau = -f.dot(u);
            ZkVector3 P;
            if (!full && -0.9 < tau && tau < 0.9 && s > 1e-7) {
                // Partly wet and not moving nearly vertically: the drag point
                // and direction move toward the wet side.
                P = o + f * (R * s);
                ZkVector3 w = P;
                const double b = h - L;
                if (0.0 < b && b < R) {
                    w -= u * (0.5 * (b + R));
                    ZkVector3 Adir = w - o;
                    Adir.normalize();
                    P = o + Adir * R;
                    m = Adir.dot(f) * m;
                    f = Adir;
                } else if (b < 0.0 && R > -b) {
                    w -= u * (0.5 * (R - b));
                    ZkVector3 Adir = w - o;
                    Adir.normalize();
                    if (tau < -Adir.dot(u)) {
                        P = o + Adir * R;
                        f = Adir;
                    }
                }
            } else {
                P = o + f * (0.5 * R * s);
            }
            acc.add(f * (R * R * (fluid->densityAt(P.data()) * (-C) * l * M_PI) * s * t), P);
        }

        // 6. Lift from the spin across the motion.
        const double CL = record ? record->mLiftCoefficient : 0.0;
        if (CL > 0.0) {
            ZkVector3 w;
            if (part)
                part->getAngularVelocity(w.data());
            const ZkVector3 wPerp = w - vHat * w.dot(vHat);
            ZkVector3 e;
            e.cross(wPerp, vHat);
            if (e.length() > 1e-7) {
                e.normalize();
                acc.add(e * (wPerp.length() * (4.0 * M_PI * CL * fluid->densityAt(o.data()) * R * R * R) * m), o);
            }
        }
    }

    // 7.
    acc.apply();
    return !acc.isEmpty();
}

} // namespace Zk
