// Fluid forces on boxes: buoyancy, whole or summed over a grid of
// sub-boxes against the local level, and face drag.

#include <cfloat>
#include <climits>
#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/fluids/zkfluidforceaccumulator.h"
#include "api/fluids/zkfluidforces.h"
#include "api/fluids/zkfluidshapesupport.h"
#include "api/fluids/zkfluidquarterfaces.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// The sub-box count of a half extent h over a subdivision length b: the
// integer part of h / b, at least 2 (kept within int).
int cutCount(double h, double b)
{
    const double n = h / b;
    if (!(n >= 2.0))
        return 2;
    return n >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

} // namespace

bool ZkAddBoxFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
{
    if (!geometry || !fluid || !geometry->getGeometry() ||
        !geometry->getGeometry()->isOfClassType(ZkBox::getStaticClassType()))
        return false;
    double dims[3];
    static_cast<const ZkBox *>(geometry->getGeometry())->getDimensions(dims);
    return addBoxFluidForce(geometry, geometry->getTransform(), ZkVector3(dims) * 0.5, fluid);
}

bool addBoxFluidForce(ZkCollisionGeometry *geometry, const ZkTransform &T, const ZkVector3 &h,
                      const ZkFluidState *fluid)
{
    if (!fluid)
        return false;
    // 1. The lowest and highest level over the box's bounds.
    double Lmin, Lmax;
    ZkFluidLevelRange(fluid, geometry, T, h.length(), &Lmin, &Lmax);

    // 2.
    FluidForceAccumulator acc(geometry, fluid);
    const ZkCollisionGeometry::FluidInteractionData *record =
        geometry ? geometry->getFluidInteractionData() : nullptr;
    const double k = record ? record->mBuoyancyScale : 1.0;
    bool full = false;

    // 3. Axes turned to point upward (or level); e is the vertical half
    // extent of the box.
    const ZkVector3 &x0 = T.getTranslation();
    const ZkVector3 &u = fluid->getUpVector();
    const double g = fluid->getGravityMagnitude();
    const double hc = x0.dot(u);
    ZkVector3 a[3];
    double d[3];
    double e = 0.0;
    for (int i = 0; i < 3; ++i) {
        a[i] = T.getRow(i);
        d[i] = a[i].dot(u);
        if (d[i] < 0.0) {
            a[i] = -a[i];
            d[i] = -d[i];
        }
        e += h[i] * d[i];
    }
    if (!std::isfinite(hc) || !std::isfinite(e) || std::isnan(Lmin) || std::isnan(Lmax) || !(h[0] >= 0.0) ||
        !(h[1] >= 0.0) || !(h[2] >= 0.0)) {
        ZkWarning(0, "addBoxFluidForce: box placement, size or fluid level is not valid; no fluid force.\n");
        return false;
    }

    // 4. Entirely above the surface.
    if (hc - e > Lmax) {
        acc.apply();
        return false;
    }

    if (hc + e < Lmin) {
        // 5. Entirely under it: the whole volume at once.
        full = true;
        acc.setFullySubmerged(true);
        const ZkVector3 B = record ? T.transform(ZkVector3(record->mBuoyancyCenter)) : x0;
        const double V = h[0] * 8.0 * h[1] * h[2];
        acc.add(u * (g * (fluid->densityAt(B.data()) * (k * V))), B);
    } else {
        // 6. Sub-boxes, each wet by the share of its vertical extent 2 e_s
        // under its local level.
        const ZkVector3 &b = ZkFluidState::sBoxSubdivisionSideMaxLengthXYZ;
        int n[3];
        double s[3];
        for (int i = 0; i < 3; ++i) {
            n[i] = cutCount(h[i], b[i]);
            s[i] = h[i] / n[i];
        }
        const double es = d[0] * s[0] + d[1] * s[1] + d[2] * s[2];
        const double Vs = s[0] * 8.0 * s[1] * s[2];
        for (int i0 = 0; i0 < n[0]; ++i0)
            for (int i1 = 0; i1 < n[1]; ++i1)
                for (int i2 = 0; i2 < n[2]; ++i2) {
                    const ZkVector3 P = x0 + a[0] * (2.0 * s[0] * (i0 + 0.5) - h[0]) +
                                        a[1] * (2.0 * s[1] * (i1 + 0.5) - h[1]) +
                                        a[2] * (2.0 * s[2] * (i2 + 0.5) - h[2]);
                    const double hP = P.dot(u);
                    const double LP = fluid->getLevel(P.data());
                    if (hP - es > LP)
                        continue;
                    double V = Vs;
                    if (!(LP > hP + es))
                        V *= 1.0 - ((hP + es) - LP) / (2.0 * es);
                    acc.add(u * (g * (fluid->densityAt(P.data()) * (k * V))), P);
                }
    }

    // 7. Drag, only with a positive x coefficient; C = −½ C per axis.
    ZkVector3 C(ZkFluidState::sFaceDragCoeff, ZkFluidState::sFaceDragCoeff, ZkFluidState::sFaceDragCoeff);
    if (record)
        C = ZkVector3(record->mDragCoefficients);
    if (C[0] > 0.0) {
        C *= -0.5;
        // 8.
        ZkPart *part = ZkFluidPartOf(geometry);
        ZkVector3 A, w;
        fluid->getVelocity(x0.data(), A.data());
        if (part)
            part->getAngularVelocity(w.data());
        if (w.length2() < 1e-7 && full) {
            // 9. Translating under the surface: one force per advancing
            // face, at its centre.
            ZkVector3 v;
            if (part)
                part->getLinearVelocity(v.data());
            v -= A;
            for (int i = 0; i < 3; ++i) {
                const int j = (i + 1) % 3, l = (i + 2) % 3;
                const double vi = v.dot(a[i]);
                if (!(std::fabs(vi) > 1e-7))
                    continue;
                const double sigma = vi > 0.0 ? 1.0 : -1.0;
                const ZkVector3 P = x0 + a[i] * (h[i] * sigma);
                const double F = h[j] * 4.0 * h[l];
                acc.add(a[i] * (fluid->densityAt(P.data()) * (C[i] * F * vi * vi * sigma)), P);
            }
        } else {
            // 10. Rotating or partly wet: four samples per face, each at the
            // centre of a quarter of the face and weighted by its wet share.
            // The force acts at a lever point S times farther out, which
            // strengthens the torque that damps rotation.
            const double S = ZkFluidState::sBoxTorqueDragScale;
            for (int i = 0; i < 3; ++i) {
                const int j = (i + 1) % 3, l = (i + 2) % 3;
                const double Q = h[j] * h[l];
                const ZkVector3 X = a[j] * (0.5 * h[j]);
                const ZkVector3 Y = a[l] * (0.5 * h[l]);
                for (int side = 0; side < 2; ++side) {
                    const double sigma = side == 0 ? -1.0 : 1.0;
                    const ZkVector3 K = x0 + a[i] * (sigma * h[i]);
                    const double sc = full ? 0.0 : std::fabs((X + Y).dot(u));
                    ZkFluidAddQuarterFaceDrag(acc, fluid, part, A, u, full, K, X, Y, S, Q, sc, a[i], C[i], sigma);
                }
            }
        }
    }

    // 11.
    acc.apply();
    return !acc.isEmpty();
}

} // namespace Zk
