/*
 * Fills a LokdConstraintParameters block in two stages: KdtBclSetCriticalParameters sets the
 * compliances and derives damping and loss at a reference step, then KdtBclSetStepParameters turns
 * them into the gammas and epsilons for the actual step, so it must run after any change of
 * compliance.
 */
#include "kdtbcl/src/kdtbclsoftness.h"

#include <cmath>

#include "kaglobals/include/kamessage.h"

LokdConstraintParameters *KdtBclSetCriticalParameters(LokdConstraintParameters *p, KaReal kl, KaReal ka,
                                                      KaReal h0, KaReal ratio)
{
    if (!p)
        return nullptr;
    const KaReal h = h0 != 0.0 ? h0 : 1.0 / 60.0;
    // compliance x damping = ratio h: at the reference step the position
    // gamma becomes 1 / (1 + ratio), whatever the stiffness.
    p->linearCompliance = kl;
    // Example: kl = 1e-6, ratio 4, h = 1/60 gives damping about 66667, so kl damping = 1/15 =
    // ratio h.
    p->linearDamping = kl != 0.0 ? ratio * h / kl : 0.0;
    p->angularCompliance = ka;
    p->angularDamping = ka != 0.0 ? ratio * h / ka : 0.0;
    p->linearLoss = kl / h;
    p->angularLoss = ka / h;
    return p;
}

LokdConstraintParameters *KdtBclSetStepParameters(LokdConstraintParameters *p, KaReal h)
{
    if (!p)
        return nullptr;
    // The negated comparison also rejects NaN.
    if (!(h > 0.0) || !std::isfinite(h)) {
        KaWarning(12, "KdtBclSetStepParameters: the time step must be positive (got %g).\n", h);
        return p;
    }
    const KaReal invH = 1.0 / h;
    p->timeStep = h;
    p->invTimeStep = invH;
    p->invTimeStep2 = invH * invH;
    // A compliance of 0 gives f = 1 and epsilon 0, a rigid row.
    const KaReal fl = 1.0 / (invH * (p->linearCompliance * p->linearDamping) + 1.0);
    p->linearPositionEpsilon = p->linearCompliance * fl * invH * invH;
    p->linearPositionGamma = fl;
    const KaReal fa = 1.0 / (invH * (p->angularCompliance * p->angularDamping) + 1.0);
    p->angularPositionEpsilon = p->angularCompliance * fa * invH * invH;
    p->angularPositionGamma = fa;
    p->linearVelocityEpsilon = invH * p->linearLoss;
    p->angularVelocityEpsilon = invH * p->angularLoss;
    return p;
}
