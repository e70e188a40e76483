// Fluid forces on cylinders, capsules and cable segments: one routine for a
// cylinder of radius R and half length H along the local z axis, with
// buoyancy from the submerged volume, drag on the end caps and on the side,
// and lift from spin about the axis.

#include <cfloat>
#include <cmath>

#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcylinder.h"
#include "api/fluids/zkfluidforceaccumulator.h"
#include "api/fluids/zkfluidforces.h"
#include "api/fluids/zkfluidshapesupport.h"
#include "api/fluids/zkfluidquarterfaces.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

bool cylinderFluidFinite(const ZkVector3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool cylinderFluidFinite(const ZkTransform &T)
{
    for (int i = 0; i < 4; ++i)
        if (!cylinderFluidFinite(T.getRow(i)))
            return false;
    return true;
}

// The shape of a geometry when it is of that class (or derived), else null
// after a warning naming the shape and the geometry.
template <class Shape>
const Shape *shapeOf(ZkCollisionGeometry *geometry, const char *caller)
{
    if (!geometry)
        return nullptr;
    ZkGeometry *shape = geometry->getGeometry();
    if (shape && shape->isOfClassType(Shape::getStaticClassType()))
        return static_cast<const Shape *>(shape);
    const char *name = geometry->getName();
    ZkWarning(0, "%s: geometry type %s, appearing in collision geometry with name %s, is not supported.\n", caller,
              shape ? shape->getClassName() : "null", name ? name : "");
    return nullptr;
}

struct Sample {
    ZkVector3 point;
    double volume;
};

} // namespace

double circularSegmentArea(double h, double R)
{
    // The segment cut off by a chord at depth h of a circle of radius R:
    // with α the half angle the chord subtends, R²(2α − sin 2α)/2.
    const double alpha = std::acos(1.0 - h / R);
    return (2.0 * alpha - std::sin(2.0 * alpha)) * R * R / 2.0;
}

bool ZkAddCylinderFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    const ZkCylinder *c = shapeOf<ZkCylinder>(geometry, "ZkAddCylinderFluidInteractionForce");
    if (!c || !fluid)
        return false;
    return addCylinderFluidForce(geometry, geometry->getTransform(), c->getRadius(), c->getHeight() / 2.0, fluid,
                                 true, true);
}

bool ZkAddCylinderSideFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    const ZkCylinder *c = shapeOf<ZkCylinder>(geometry, "ZkAddCylinderSideFluidInteractionForce");
    if (!c || !fluid)
        return false;
    return addCylinderFluidForce(geometry, geometry->getTransform(), c->getRadius(), c->getHeight() / 2.0, fluid,
                                 true, false);
}

bool ZkAddCableSegmentFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    const ZkCapsule *c = shapeOf<ZkCapsule>(geometry, "ZkAddCableSegmentFluidInteractionForce");
    if (!c || !fluid)
        return false;
    return addCylinderFluidForce(geometry, geometry->getTransform(), c->getRadius(), c->getLength() / 2.0, fluid,
                                 true, false);
}

bool ZkAddCapsuleFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    const ZkCapsule *c = shapeOf<ZkCapsule>(geometry, "ZkAddCapsuleFluidInteractionForce");
    if (!c || !fluid)
        return false;
    const double R = c->getRadius(), length = c->getLength();
    // A capsule much shorter than its radius is a sphere; otherwise its two
    // hemispheres (4/3 π R³) count as a cylinder of the same volume, 4R/3
    // longer.
    if (0.1 * R > length)
        return addSphereFluidForce(geometry, geometry->getTransform(), R, fluid);
    return addCylinderFluidForce(geometry, geometry->getTransform(), R, (length + 1.3333333333333333 * R) / 2.0, fluid,
                                 true, true);
}

bool addCylinderFluidForce(ZkCollisionGeometry *geometry, const ZkTransform &T, double R, double H,
                           const ZkFluidState *fluid, bool topLevel, bool caps)
{
    if (!fluid)
        return false;

    // 1. The lowest and highest level over the geometry's bounds; a state
    // that writes nothing (no ground) reads as no fluid.
    double Lmin, Lmax;
    ZkFluidLevelRange(fluid, geometry, T, std::sqrt(R * R + H * H), &Lmin, &Lmax);

    // 2.
    FluidForceAccumulator acc(geometry, fluid);
    const ZkCollisionGeometry::FluidInteractionData *record =
        geometry ? geometry->getFluidInteractionData() : nullptr;
    const double k = record ? record->mBuoyancyScale : 1.0;
    bool full = false, sampled = false, subTouched = false;

    ZkVector3 q = T.getTranslation();
    ZkVector3 a = T.getRow(2);
    const ZkVector3 &u = fluid->getUpVector();
    const double gf = fluid->getGravityMagnitude();
    const double L = fluid->getLevel(q.data());
    const double hq = q.dot(u);
    if (!cylinderFluidFinite(T) || std::isnan(L) || std::isnan(Lmin) || std::isnan(Lmax) || !std::isfinite(R) ||
        R < 0.0 || !std::isfinite(H) || H < 0.0) {
        ZkWarning(0, "addCylinderFluidForce: cylinder placement, size or fluid level is not valid; no fluid force.\n");
        return false;
    }

    // 3. m: the vertical half extent of the axis, a turned upward (or level).
    double m = u.dot(a) * H;
    if (m < 0.0) {
        m = -m;
        a = -a;
    }

    // 4. r̂ = a × (u × a) = u − a (a·u): the part of up across the axis, the
    // direction in which a cross-section rises; g = R |r̂| is the vertical
    // half extent of a cross-section. Within about 2.6 degrees of upright
    // the cross-sections count as level.
    ZkVector3 rHat(0, 0, 0);
    double g = 0.0;
    bool radial = false;
    if (H * 0.001 < H - m) {
        ZkVector3 ua;
        ua.cross(u, a);
        rHat.cross(a, ua);
        if (rHat.length() > 1e-7) {
            rHat.normalize();
            radial = true;
            g = rHat.dot(u) * R;
            if (g < 0.0) {
                g = -g;
                rHat = -rHat;
            }
        }
    }

    // 5. The lowest point is above the surface.
    if (L - 1e-7 <= hq - (g + m)) {
        acc.apply();
        return false;
    }

    // Buoyancy.
    Sample samples[5];
    int sampleCount = 0;
    if (L + 1e-7 >= hq + g + m) {
        // 6. Entirely under the surface: the whole volume, at the record's
        // centre of buoyancy when there is one.
        full = true;
        acc.setFullySubmerged(true);
        if (topLevel && record)
            q = T.transform(ZkVector3(record->mBuoyancyCenter));
        acc.add(u * (gf * (fluid->densityAt(q.data()) * (k * 2.0 * M_PI * R * R * H))), q);
    } else if (topLevel && ((m > 0.7 * H && R > H) || (m > 0.99 * H && Lmax - Lmin > 0.05 * H))) {
        // 7. A wide cylinder near upright, or an upright one over an uneven
        // surface: four thinner cylinders of radius R/2 around the axis,
        // each with its own buoyancy, take the place of this one's.
        ZkVector3 v, w;
        if (g > 0.7 * R) {
            v = rHat;
            w.cross(v, a);
        } else {
            v = a;
            if (std::fabs(a[1]) >= std::fabs(a[0]))
                v[0] += 1.0;
            else
                v[1] += 1.0;
            w.cross(v, a);
            w.normalize();
            v.cross(w, a);
        }
        const ZkVector3 centres[4] = {q + v * (R / 2.0), q - v * (R / 2.0), q + w * (R / 2.0), q - w * (R / 2.0)};
        for (const ZkVector3 &c : centres) {
            ZkTransform sub(T);
            sub.setTranslation(c);
            if (addCylinderFluidForce(geometry, sub, R / 2.0, H, fluid, false, caps))
                subTouched = true;
        }
    } else if (std::fabs(L - hq) <= m - g - 1e-7) {
        // The surface cuts only the side wall, crossing the axis at s from
        // the centre: the wet part is exactly πR² (s + H), centred (along
        // the axis) on the middle of the wet stretch of axis.
        const double s = (L - hq) * H / m;
        samples[sampleCount++] = {q + a * (s - (s + H) / 2.0), M_PI * R * R * (s + H)};
    } else {
        // Five slices across the axis, each wet by the circular segment under
        // its own level, buoyed a third of the wet (or dry) depth from the
        // surface side: half-disc slices a third of the radius below their
        // centre.
        sampled = true;
        if (!radial) {
            // Only numbers that are not numbers lead here.
            const ZkEntity *e = geometry ? geometry->getEntity() : nullptr;
            ZkFatalError(0, "%s", e && e->getName() ? e->getName() : "");
            acc.apply();
            return false;
        }
        const double l = 2.0 * H / 5.0;
        for (int j = 0; j < 5; ++j) {
            const ZkVector3 p = q + a * (j * l + l / 2.0 - H);
            const double Lj = fluid->getLevel(p.data());
            const double hj = p.dot(u);
            if (!(hj - g < Lj))
                continue;
            if (hj + g <= Lj) {
                samples[sampleCount++] = {p, M_PI * R * R * l};
            } else if (hj > Lj) {
                const double e = R - (hj - Lj) * R / g;
                samples[sampleCount++] = {p - rHat * ((hj - Lj) * R / g + e / 3.0), circularSegmentArea(e, R) * l};
            } else {
                const double d = R - (Lj - hj) * R / g;
                samples[sampleCount++] = {p - rHat * (d / 3.0), (M_PI * R * R - circularSegmentArea(d, R)) * l};
            }
        }
    }
    for (int i = 0; i < sampleCount; ++i) {
        const Sample &s = samples[i];
        acc.add(u * (gf * (fluid->densityAt(s.point.data()) * (k * s.volume))), s.point);
    }

    // 8. Sub-cylinders take no drag or lift.
    if (!topLevel) {
        acc.apply();
        return !acc.isEmpty() || subTouched;
    }

    // Drag. 9.
    const double Cf = record ? record->mDragCoefficients[2] : ZkFluidState::sFaceDragCoeff;
    const double Cs = record ? record->mDragCoefficients[0] : ZkFluidState::sCylinderDragCoeff;
    const double kf = caps ? -0.5 * Cf : 0.0;
    const double ks = -0.5 * Cs;
    ZkPart *part = ZkFluidPartOf(geometry);
    ZkVector3 A, omega;
    fluid->getVelocity(q.data(), A.data());
    if (part)
        part->getAngularVelocity(omega.data());
    const ZkVector3 &T0 = T.getTranslation();

    // 10.
    if (Cf > 0.0 || Cs > 0.0) {
        if (omega.length2() < 1e-7 && full) {
            // Translating under the surface: the leading cap's centre and the
            // middle of the side facing the motion.
            ZkVector3 v;
            if (part)
                part->getLinearVelocity(v.data());
            v -= A;
            const double va = v.dot(a);
            if (std::fabs(va) > 1e-7) {
                const double sigma = va > 0.0 ? 1.0 : -1.0;
                const ZkVector3 P = q + a * (H * sigma);
                acc.add(a * (fluid->densityAt(P.data()) * (kf * M_PI * R * R * va * va * sigma)), P);
            }
            // n = a × (v × a): the motion across the axis.
            ZkVector3 va_, n;
            va_.cross(v, a);
            n.cross(a, va_);
            if (n.length() > 1e-7)
                n.normalize();
            const double vn = n.dot(v);
            if (vn > 1e-7) {
                const ZkVector3 P = q + n * R;
                acc.add(n * (fluid->densityAt(P.data()) * (ks * 4.0 * R * H * vn * vn)), P);
            }
        } else {
            // Rotating or partly wet.
            if (Cf > 0.0) {
                // Each cap in four quarters, each at its centre and weighted
                // by its wet share; the force acts at a lever point S times
                // farther out, which strengthens the torque that damps the
                // rotation.
                const double Q = M_PI * R * R / 4.0;
                const ZkVector3 X = T.getRow(0) * (R / 2.0), Y = T.getRow(1) * (R / 2.0);
                const double sc = full ? 0.0 : std::fabs((X + Y).dot(u));
                const double S = ZkFluidState::sCylinderTorqueDragScale;
                for (int side = 0; side < 2; ++side) {
                    const double sigma = side == 0 ? -1.0 : 1.0;
                    const ZkVector3 K = T0 + a * (H * sigma);
                    ZkFluidAddQuarterFaceDrag(acc, fluid, part, A, u, full, K, X, Y, S, Q, sc, a, kf, sigma);
                }
            }
            if (Cs > 0.0) {
                // The side in two halves, each pushed across the axis by its
                // own normal speed, weighted by its wet share and, when the
                // slices were sampled, turned toward the wet side; the force
                // acts at the cap centre of its half.
                for (int half = 0; half < 2; ++half) {
                    const ZkVector3 M = T0 + a * ((2 * half + 1) * H / 2.0 - H);
                    const ZkVector3 N = T0 + a * ((2 * half - 1) * H);
                    double E = 2.0 * R * H;
                    ZkVector3 vM;
                    if (part)
                        part->getVelocityAtPoint(M.data(), vM.data());
                    vM -= A;
                    double D = 0.0;
                    if (!full) {
                        D = M.dot(u) - fluid->getLevel(M.data());
                        if (D > g + m / 2.0)
                            continue;
                    }
                    ZkVector3 va_, n;
                    va_.cross(vM, a);
                    n.cross(a, va_);
                    if (!(n.length() > 1e-7))
                        continue;
                    n.normalize();
                    double vn = n.dot(vM);
                    if (!(vn > 1e-7))
                        continue;
                    ZkVector3 P = M + n * R;
                    if (!full && !sampled) {
                        if (D > m / 2.0)
                            continue;
                        if (D > -m / 2.0)
                            E = (1.0 - D / (m / 2.0)) * 0.5 * E;
                    } else if (!full) {
                        const double nu = n.dot(u);
                        if (nu <= 0.0) {
                            if (0.0 < D && D < g)
                                E = (g - D) / g * E;
                        } else {
                            if (D >= 0.0)
                                continue;
                            if (-D < g)
                                E = (-D / g) * E;
                        }
                        if (std::fabs(nu) < 0.9) {
                            ZkVector3 ua, Kr;
                            ua.cross(u, a);
                            Kr.cross(a, ua);
                            ZkVector3 J = P;
                            if (0.0 < D && D < g) {
                                J -= Kr * (0.5 * (D + g));
                                ZkVector3 I = J - M;
                                I.normalize();
                                P = M + I * R;
                                vn = I.dot(n) * vn;
                                n = I;
                            } else if (D < 0.0 && g > -D) {
                                J -= Kr * (0.5 * (g - D));
                                ZkVector3 I = J - M;
                                I.normalize();
                                if (n.dot(Kr) > I.dot(Kr)) {
                                    P = M + I * R;
                                    n = I;
                                }
                            }
                        }
                    }
                    acc.add(n * (fluid->densityAt(P.data()) * (ks * E * vn * vn)), N);
                }
            }
        }
    }

    // 11. Lift from the spin about the axis, fully submerged only.
    if (full && omega.length2() > 1e-7) {
        const double CL = record ? record->mLiftCoefficient : 0.0;
        if (CL > 0.0) {
            ZkVector3 v;
            if (part)
                part->getLinearVelocity(v.data());
            v -= A;
            const double speed = v.length();
            if (speed > 1e-7) {
                const ZkVector3 vHat = v / speed;
                const ZkVector3 wPerp = omega - vHat * omega.dot(vHat);
                const ZkVector3 sa = a * wPerp.dot(a);
                ZkVector3 e;
                e.cross(sa, vHat);
                if (e.length() > 1e-7) {
                    e.normalize();
                    acc.add(e * (sa.length() * (4.0 * M_PI * CL * fluid->densityAt(T0.data()) * R * R * R) * speed),
                            T0);
                }
            }
        }
    }

    // 12.
    acc.apply();
    return !acc.isEmpty() || subTouched;
}

} // namespace Zk
