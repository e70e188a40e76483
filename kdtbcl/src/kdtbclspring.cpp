#include "kdtbcl/src/kdtbclspring.h"

#include <cmath>
#include <cstddef>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdtbcl/src/kdtbclgeometry.h"
#include "kdtbcl/src/kdtbcllimitrows.h"
#include "kdtbcl/src/kdtbclrows.h"
#include "kdtbcl/src/kdtbclsoftness.h"

namespace {

template <class T> T *springRowsRecord(LokdBclHeader *header)
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(header) - offsetof(LokdBaseConstraint, bclH));
}

// The spring's own advance of its moving stops and lock target by one step h:
// the stops move only while they stay apart; a lock target that would leave
// the stops (active or not) stays where it was and stops moving.
void moveSpringStops(LokdcLimit *l, KaReal h)
{
    if (l->lower.stopVelocity != 0 || l->upper.stopVelocity != 0) {
        const KaReal lo = l->lower.stop + h * l->lower.stopVelocity;
        const KaReal hi = l->upper.stop + h * l->upper.stopVelocity;
        if (hi > lo) {
            l->lower.stop = lo;
            l->upper.stop = hi;
        }
    }
    if (l->control == kLokdLimitLocked && l->lockVelocity != 0) {
        const KaReal previous = l->lockPosition;
        l->lockPosition += h * l->lockVelocity;
        if (l->lockPosition < l->lower.stop || l->lockPosition > l->upper.stop) {
            l->lockPosition = previous;
            l->lockVelocity = 0;
        }
    }
}

// Rate of the distance along n from the linear velocities of the slots whose
// velocity is known: n . v0 - n . v1.
KaReal separationRate(const LokdBclHeader *header, const KaVector3 n)
{
    KaReal rate = 0;
    if (const KaReal *v0 = header->bodyVelocity[0])
        rate += KaVector3Dot(n, v0);
    if (const KaReal *v1 = header->bodyVelocity[1])
        rate -= KaVector3Dot(n, v1);
    return rate;
}

} // namespace

int KdtBclAddSpring(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 1))
        return 0;
    LokdcLimit *l = &springRowsRecord<LokdSpring>(header)->limit[0];
    l->previousPosition = l->position;
    l->position = KaVector3Magnitude(b.d);
    l->row = 0;
    KaVector3 n;
    KaVector3Copy(n, b.d);
    KaVector3Normalize(n);
    b.rows += KdtBclAddDistanceRow(&b.view, b.jacobians, 0, b.d, b.arms, 0, 1);

    // The spring is locked exactly while it has a stiffness.
    l->control = l->lockSpringCompliance != KDT_BCL_LMAX ? kLokdLimitLocked : kLokdLimitFree;
    moveSpringStops(l, parameters->timeStep);

    l->velocity = 0;
    if (l->state != kLokdLimitInactive && KdtBclComputeLimitOvershoot(l)) {
        l->state = kLokdLimitAtStop;
        l->velocity = separationRate(header, n);
        KdtBclSetStopRow(&b.view, parameters, 0, l);
    } else {
        if (l->state == kLokdLimitAtStop)
            l->state = kLokdLimitActive;
        KdtBclSetSpringRow(&b.view, parameters, 0, l->lockSpringCompliance, l->lockSpringDamping,
                           l->position + l->offset - l->lockPosition, l->lockMinForce, l->lockMaxForce);
    }
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddDistance(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 0))
        return 0;
    const KaReal length = springRowsRecord<LokdDistance>(header)->distance;
    // Slack: the rope transmits nothing. Stretched: hold |d| - L at 0 with a
    // force that only pulls (the row's force on body 0 is along +n).
    if (KaVector3Magnitude(b.d) - length > 0 && KdtBclBuildRoom(&b) > 0) {
        b.rows += KdtBclAddDistanceRow(&b.view, b.jacobians, 0, b.d, b.arms, length, 1);
        b.view.hi[0] = 0;
    }
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddConeLimit(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 0))
        return 0;
    const LokdConeLimit *cone = springRowsRecord<LokdConeLimit>(header);
    const KaReal *p = b.frames[0], *q = b.frames[1];
    KaReal c = KaVector3Dot(p, q);
    KaReal sign = 1;
    const KaReal halfAngle = std::fmod(cone->halfAngle, M_PI);
    if (halfAngle < 0) {
        c = -c;
        sign = -1;
    }
    if (c < cone->cosHalfAngle && KdtBclBuildRoom(&b) > 0) {
        // Outside the cone: the angle theta = acos(c) exceeds the half angle.
        // The row acts on p . q, whose rate is (p x q) . (w0 - w1); its error
        // (half angle - theta) < 0 asks for p . q to grow, back into the cone.
        const KaReal theta = sign * std::acos(c < -1 ? -1 : (c > 1 ? 1 : c));
        b.rows += KdtBclAddPerpendicularRow(&b.view, b.jacobians, 0, p, q, 1);
        b.view.xi[0] = halfAngle - theta;
        b.view.c[0] = 0;
    }
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}
