// Row builder of the relative position and orientation joint: body 1's
// attachment held at a target position and orientation relative to body 0's,
// the targets moving at a prescribed relative velocity, or following the
// bodies when the joint deforms plastically.

#include <cstddef>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdtbcl/src/kdtbclbaseconstraints.h"
#include "kdtbcl/src/kdtbclgeometry.h"
#include "kdtbcl/src/kdtbcllimitrows.h"
#include "kdtbcl/src/kdtbclrows.h"
#include "kdtbcl/src/kdtbclsoftness.h"

namespace {

void conjugate(KaVector4 out, const KaReal *q)
{
    out[0] = q[0], out[1] = -q[1], out[2] = -q[2], out[3] = -q[3];
}

// World point p in the centre-of-mass frame of a slot's body: (p - t) R^T
// (p itself for the fixed world).
void worldPointToSlot(KaVector3 out, const KaReal *com, const KaReal *p)
{
    if (!com) {
        KaVector3Copy(out, p);
        return;
    }
    const KaVector3 q = {p[0] - com[12], p[1] - com[13], p[2] - com[14]};
    for (int i = 0; i < 3; ++i)
        out[i] = q[0] * com[4 * i] + q[1] * com[4 * i + 1] + q[2] * com[4 * i + 2];
}

// World direction v in a slot body's centre-of-mass axes: v R^T.
void worldDirectionToSlot(KaVector3 out, const KaReal *com, const KaReal *v)
{
    if (!com) {
        KaVector3Copy(out, v);
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = v[0] * com[4 * i] + v[1] * com[4 * i + 1] + v[2] * com[4 * i + 2];
}

} // namespace

int KdtBclAddRPROJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 6))
        return 0;
    LokdRPROJoint *j =
        reinterpret_cast<LokdRPROJoint *>(reinterpret_cast<char *>(header) - offsetof(LokdBaseConstraint, bclH));
    const KaReal h = parameters->timeStep;
    KaReal *attachment0 = header->attachment[0] + 12;

    // Position target. Plastic: it becomes where a1 is now. Moving: it
    // travels at vl (in attachment 1's axes), and the rows ask for that rate.
    if (j->linearPlasticDeformation)
        worldPointToSlot(attachment0, header->comFrame[0], b.frames[1] + 12);
    const KaReal *vl = j->relativeLinearVelocity;
    const bool moving = vl[0] != 0.0 || vl[1] != 0.0 || vl[2] != 0.0;
    if (moving) {
        KaVector3 world, local;
        KaMatrix4TMRotate(world, b.frames[1], vl);
        worldDirectionToSlot(local, header->comFrame[0], world);
        for (int k = 0; k < 3; ++k)
            attachment0[k] += h * local[k];
    }
    // Rows 0-2: a0 held on a1 along W1's axes (the attachment changes above
    // take effect from the next build).
    for (int i = 0; i < 3; ++i)
        b.rows += KdtBclAddLinearRow(&b.view, b.jacobians, b.rows, b.d, b.frames[1] + 4 * i, b.arms, 1, 1);
    if (moving)
        for (int i = 0; i < 3; ++i)
            b.view.c[i] = -KaVector3Dot(header->attachment[1] + 4 * i, vl);

    // Orientation target q_r (attachment 0 seen from attachment 1). Plastic:
    // the present relative orientation conj(o1 qa1) (o0 qa0).
    const KaVector4 identity = {1.0, 0.0, 0.0, 0.0};
    const KaReal *o0 = header->orientation[0] ? header->orientation[0] : identity;
    const KaReal *o1 = header->orientation[1] ? header->orientation[1] : identity;
    KaReal *qa0 = j->attachmentQuaternion[0], *qa1 = j->attachmentQuaternion[1];
    KaReal *qr = j->relativeQuaternion;
    if (j->angularPlasticDeformation) {
        KaVector4 b1, b0, c;
        KaQuaternionMultiply(b1, o1, qa1);
        KaQuaternionMultiply(b0, o0, qa0);
        conjugate(c, b1);
        KaQuaternionMultiply(qr, c, b0);
    }
    // The target turns at va: q_r = q_step q_r with q_step the turn by -va over h.
    KaVector4 step = {1.0, 0.0, 0.0, 0.0};
    const KaVector3 minusVa = {-j->relativeAngularVelocity[0], -j->relativeAngularVelocity[1],
                               -j->relativeAngularVelocity[2]};
    KaQuaternionIntegrate(step, minusVa, h);
    KaQuaternionMultiply(qr, step, qr);

    // Rows 3-5: hold conj(qB) qA at identity with attachment 0 turned back by
    // the target, qA = o0 qa0 conj(q_r), so that they hold conj(o1 qa1)(o0 qa0)
    // at q_r.
    j->attachmentQuaternionSet[0] = j->attachmentQuaternionSet[1] = 1;
    KaVector4 q[2], qrConj;
    conjugate(qrConj, qr);
    KaQuaternionMultiply(q[0], qa0, qrConj);
    KaVector4Copy(q[1], qa1);
    b.rows += KdtBclAddOrientationRows(&b.view, b.jacobians, b.rows, header->bodyVelocity,
                                       j->attachmentQuaternionSet, q, header->orientation, identity, minusVa, nullptr);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}
