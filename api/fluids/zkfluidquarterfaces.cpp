/*
 * Adds the drag of one flat face to an accumulator from four quarter samples. Each sample is
 * scaled by its wet share, the density at its point and its normal speed relative to the fluid.
 */
#include "api/fluids/zkfluidquarterfaces.h"

#include "api/fluids/zkfluidforceaccumulator.h"
#include "api/fluids/zkfluidstate.h"
#include "api/simulation/zkpart.h"

namespace Zk {

void ZkFluidAddQuarterFaceDrag(FluidForceAccumulator &acc, const ZkFluidState *fluid, ZkPart *part,
                               const ZkVector3 &A, const ZkVector3 &u, bool full, const ZkVector3 &K,
                               const ZkVector3 &X, const ZkVector3 &Y, double S, double Q, double sc,
                               const ZkVector3 &n, double coefficient, double sigma)
{
    const ZkVector3 samples[4] = {K + X + Y, K + X - Y, K - X + Y, K - X - Y};
    // Each lever matches the sample of the same index, moved S times as far from K.
    const ZkVector3 levers[4] = {K + (X + Y) * S, K + (X - Y) * S, K - (X - Y) * S, K - (X + Y) * S};
    for (int q = 0; q < 4; ++q) {
        const ZkVector3 &P = samples[q];
        double E = Q;
        if (!full) {
            const double LP = fluid->getLevel(P.data());
            const double hP = P.dot(u);
            if (hP - sc > LP)
                continue;
            // Example: sc 0.1, hP 0.05 and level 0 give E = (0.1 + 0 − 0.05) / 0.2 · Q = 0.25·Q.
            if (LP < hP + sc)
                E = (sc + LP - hP) / (2.0 * sc) * E;
        }
        ZkVector3 vP;
        if (part)
            part->getVelocityAtPoint(P.data(), vP.data());
        vP -= A;
        const double vn = vP.dot(n);
        // Only samples moving outward along sigma·n add drag; the others contribute nothing.
        if (vn * sigma > 1e-7)
            acc.add(n * (fluid->densityAt(P.data()) * (coefficient * E * vn * vn * sigma)), levers[q]);
    }
}

} // namespace Zk
