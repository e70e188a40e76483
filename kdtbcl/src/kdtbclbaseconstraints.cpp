#include "kdtbcl/src/kdtbclbaseconstraints.h"

#include <cmath>
#include <cstddef>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdtbcl/src/kdtbclgeometry.h"
#include "kdtbcl/src/kdtbcllimitrows.h"
#include "kdtbcl/src/kdtbclrows.h"

// Every builder: begin (view, scratch, world frames), the geometric rows of
// the degrees of freedom the joint removes, the rows of the limits it serves,
// the friction rows, finish. `b.rows` is the running count.

namespace {

// The typed record whose header this is.
template <class T> T *baseRowsRecord(LokdBclHeader *header)
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(header) - offsetof(LokdBaseConstraint, bclH));
}

// The rate (rad/s) at which the line from slot i's centre of mass to the
// other side turns: to the other body's centre of mass, or to the joint's
// point on the world side when the other side is the world. A rigid swing
// of the joint's two sides turns it with them; a body rocking against the
// pull leaves it still. False when the line is too short to have a
// direction or slot i has no solver body.
bool lineTurn(const KdtBclBuild &b, int i, KaVector3 turn)
{
    const LokdBclHeader *h = b.header;
    if (!h->solverBody[i] || !h->comFrame[i])
        return false;
    const int o = 1 - i;
    const KaReal *x = h->comFrame[i] + 12, *v = h->bodyVelocity[i];
    // The other side: a body's centre of mass (moving at its velocity, none
    // when frozen), or the joint's point on the world.
    const KaReal *y = h->comFrame[o] ? h->comFrame[o] + 12 : b.frames[o] + 12;
    const KaReal *u = h->comFrame[o] ? h->bodyVelocity[o] : nullptr;
    KaVector3 line, dv;
    for (int k = 0; k < 3; ++k)
        line[k] = y[k] - x[k];
    // dv = u - v, a missing velocity taken as 0 (the same differences, the
    // choice made once rather than per component).
    if (u && v) {
        for (int k = 0; k < 3; ++k)
            dv[k] = u[k] - v[k];
    } else {
        for (int k = 0; k < 3; ++k)
            dv[k] = (u ? u[k] : 0.0) - (v ? v[k] : 0.0);
    }
    const KaReal l2 = line[0] * line[0] + line[1] * line[1] + line[2] * line[2];
    if (!(l2 > 1e-12))
        return false;
    const KaReal inv = 1.0 / l2;
    turn[0] = (line[1] * dv[2] - line[2] * dv[1]) * inv;
    turn[1] = (line[2] * dv[0] - line[0] * dv[2]) * inv;
    turn[2] = (line[0] * dv[1] - line[1] * dv[0]) * inv;
    return true;
}

// A joint that pulls on a body also stiffens the body's turning: its force
// f acts at the lever arm r, and turning the body swings r and with it the
// torque r x f. The rows see that only through the Jacobian of the start of
// the step, so on their own they leave it to an explicit step, which cannot
// follow a light link under a large pull (it rocks about its centre of mass
// at w^2 = (f.r) / I and tears the chain once h w > 2). The joint's last
// force, at the arm of the point its linear rows act at, goes into the
// body's tensionStiffness, which the stepper treats implicitly, and with the
// turning rate of the line the joint pulls along into its tensionTurn. A
// joint that carried no force in its last step (a new one, a loose one, one
// that sat the step out) adds nothing. frameIndex says where the rows act,
// as for the point rows: along the world axes (k = -1) each slot's at its
// own point; along Wk's both at a0 (k != 0) or both at a1 (k = 0).
//
// The pull along the arm is kept in force[slot][3] (kdtconstraint.h), which
// a dynamics reset leaves: after a reset the pull of that size along the
// arm stands in for the cleared force. Dropped, the pull would be stepped
// explicitly, and a joint held against a contact (a post overlapping the
// part it holds: the two fight with forces far above the part's weight,
// 2.5e8 N on a 24 kg box under the direct solver) throws the part at once.
void pullStiffness(KdtBclBuild &b, int frameIndex)
{
    LokdBaseConstraint *c = baseRowsRecord<LokdBaseConstraint>(b.header);
    for (int slot = 0; slot < b.header->bodyCount && slot < 2; ++slot) {
        KaReal *f = c->force[slot];
        const bool cleared = f[0] == 0.0 && f[1] == 0.0 && f[2] == 0.0;
        if (!b.header->solverBody[slot] || (cleared && !(f[3] > 0.0))) {
            f[3] = 0.0;
            continue;  // the world's side, or a joint that carried no force
        }
        // d = a0 - a1 away from the own point when the rows act at the other's.
        const bool atA0 = frameIndex != 0;
        const KaReal shift = frameIndex < 0 ? 0.0 : (slot == 1 && atA0) ? 1.0 : (slot == 0 && !atA0) ? -1.0 : 0.0;
        KaVector3 arm;
        for (int k = 0; k < 3; ++k)
            arm[k] = b.arms[slot][k] + shift * b.d[k];
        const KaReal r = std::sqrt(arm[0] * arm[0] + arm[1] * arm[1] + arm[2] * arm[2]);
        KaVector3 pull;
        if (cleared) {
            if (!(r > 0.0))
                continue;
            for (int k = 0; k < 3; ++k)
                pull[k] = f[3] * arm[k] / r;
        } else {
            for (int k = 0; k < 3; ++k)
                pull[k] = f[k];
            const KaReal along = r > 0.0 ? (arm[0] * f[0] + arm[1] * f[1] + arm[2] * f[2]) / r : 0.0;
            f[3] = along > 0.0 && std::isfinite(along) ? along : 0.0;
        }
        KaVector3 turn;
        if (arm[0] * pull[0] + arm[1] * pull[1] + arm[2] * pull[2] > 0.0)  // a push adds nothing
            KdtBclAddTensionStiffness(b.header->solverBody[slot], arm, pull, lineTurn(b, slot, turn) ? turn : nullptr);
    }
}

// Points P(k): a0 held on a1, along the world axes (k = -1) or Wk's, with
// the stiffness of their pull.
void points(KdtBclBuild &b, int frameIndex)
{
    b.rows += KdtBclAddPointRows(&b.view, b.jacobians, b.rows, b.frames, b.arms, frameIndex, 1);
    pullStiffness(b, frameIndex);
}

// L(n, p): relative travel along n held at 0, acting at slot p's point.
void linear(KdtBclBuild &b, const KaReal *n, int atSlot)
{
    b.rows += KdtBclAddLinearRow(&b.view, b.jacobians, b.rows, b.d, n, b.arms, atSlot == 0, 1);
}

// Perp(p, q): p (on body 0) held perpendicular to q (on body 1).
void baseRowsPerpendicular(KdtBclBuild &b, const KaReal *p, const KaReal *q)
{
    b.rows += KdtBclAddPerpendicularRow(&b.view, b.jacobians, b.rows, p, q, 1);
}

// Hinge2: the primary axes of W0 and W1 held parallel.
void hinge2(KdtBclBuild &b)
{
    b.rows += KdtBclAddHingeAngularRows(b.header, &b.view, b.jacobians, b.rows, b.frames);
}

// Orient: the attachment frames held at the same orientation.
void orient(KdtBclBuild &b)
{
    KaVector4 q[2];
    KaQuaternionFromTM(q[0], b.header->attachment[0]);
    KaQuaternionFromTM(q[1], b.header->attachment[1]);
    const int flags[2] = {1, 1};
    const KaVector4 identity = {1.0, 0.0, 0.0, 0.0};
    const KaVector3 zero = {0.0, 0.0, 0.0};
    b.rows += KdtBclAddOrientationRows(&b.view, b.jacobians, b.rows, b.header->bodyVelocity, flags, q,
                                       b.header->orientation, identity, zero, nullptr);
}

const KaReal *baseRowsAxisOf(const KdtBclBuild &b, int slot, int axis) { return b.frames[slot] + 4 * axis; }

} // namespace

int KdtBclAddBSJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    // Point rows and friction rows: each written whole, only those kept.
    // Along the world axes and without friction rows, the rows need the
    // attachment points alone, not the frames' axes.
    const int frameIndex = baseRowsRecord<LokdBSJoint>(header)->linearAxisReferencePartIndex;
    const bool pointsOnly = frameIndex < 0 && !KdtBclHasFrictionRows(header);
    if (!(pointsOnly ? KdtBclBuildBeginPoints(&b, input, header, parameters, 3)
                     : KdtBclBuildBeginKept(&b, input, header, parameters, 3)))
        return 0;
    points(b, frameIndex);
    if (pointsOnly) {
        // No friction member adds a row: what the friction rows' pass would
        // leave is each member's record of having made none.
        for (int i = 0; i < 6; ++i)
            header->friction[i].lastStepRow = 0;
    } else {
        KdtBclBuildAddFriction(&b);
    }
    return KdtBclBuildFinish(&b);
}

int KdtBclAddHinge(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 5))
        return 0;
    LokdHinge *hinge = baseRowsRecord<LokdHinge>(header);
    points(b, hinge->linearAxisReferencePartIndex);
    hinge2(b);
    KdtBclServeLimit(&b, &hinge->limit[0], kKdtBclSecondRowAlways);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddPrismatic(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 5))
        return 0;
    // a1 held on W0's axis (at a1), the frames turned alike, and the travel
    // along the axis locked, motorised or limited: pulled taut, such a
    // joint holds its links like a point joint at a1, and stiffens them so
    // (a cable's segments are prismatic joints between light links).
    linear(b, baseRowsAxisOf(b, 0, 1), 1);
    linear(b, baseRowsAxisOf(b, 0, 2), 1);
    orient(b);
    pullStiffness(b, 0);
    KdtBclServeLimit(&b, &baseRowsRecord<LokdPrismatic>(header)->limit[0], kKdtBclSecondRowAlways);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddVelocityPoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 3))
        return 0;
    points(b, 1);
    // The two bodies' attachment points move at u0 and u1 (given in each
    // attachment's axes; u1 in the world when slot 1 has no solver body):
    // the rows ask for the relative velocity w0 - w1 by a velocity term.
    const KaReal *u = static_cast<const KaReal *>(KdtBclTypeData(header));
    KaVector3 w0, w1;
    KaMatrix4TMRotate(w0, b.frames[0], u);
    if (header->solverBody[1])
        KaMatrix4TMRotate(w1, b.frames[1], u + 3);
    else
        KaVector3Copy(w1, u + 3);
    for (int j = 0; j < 3; ++j)
        b.view.c[j] = -(w0[j] - w1[j]);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddUniversal(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 4))
        return 0;
    LokdUniversal *u = baseRowsRecord<LokdUniversal>(header);
    points(b, u->linearAxisReferencePartIndex);
    baseRowsPerpendicular(b, baseRowsAxisOf(b, 0, 0), baseRowsAxisOf(b, 1, 1));
    KdtBclServeLimit(&b, &u->limit[0], kKdtBclSecondRowAlways);
    KdtBclServeLimit(&b, &u->limit[1], kKdtBclSecondRowAlways);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddHomokinetic(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 6))
        return 0;
    LokdHomokinetic *h = baseRowsRecord<LokdHomokinetic>(header);
    points(b, h->linearAxisReferencePartIndex);
    // The twist row: of the three orientation rows at 3-5, only their
    // component along the primary axis a of attachment 0 (in its body's
    // axes) is kept, so the bodies may bend but not twist relative to each
    // other: xi = a . (xi3, xi4, xi5), J = a0 J3 + a1 J4 + a2 J5.
    const KaVector4 identity = {1.0, 0.0, 0.0, 0.0};
    const KaVector3 zero = {0.0, 0.0, 0.0};
    KdtBclAddOrientationRows(&b.view, b.jacobians, 3, header->bodyVelocity, h->builderStateFlags, h->builderState,
                             header->orientation, identity, zero, nullptr);
    const KaReal *a = header->attachment[0];
    KdtKorRowView &v = b.view;
    v.xi[3] = a[0] * v.xi[3] + a[1] * v.xi[4] + a[2] * v.xi[5];
    for (int s = 0; s < 2; ++s)
        for (int k = 3; k < 6; ++k)
            b.jacobians[s][3][k] = a[0] * b.jacobians[s][3][k] + a[1] * b.jacobians[s][4][k] +
                                   a[2] * b.jacobians[s][5][k];
    b.rows = 4;
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddLinear1(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 1))
        return 0;
    linear(b, baseRowsAxisOf(b, 1, 0), 0);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddLinear2(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 2))
        return 0;
    linear(b, baseRowsAxisOf(b, 1, 1), 0);
    linear(b, baseRowsAxisOf(b, 1, 2), 0);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddLinear3(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 3))
        return 0;
    linear(b, baseRowsAxisOf(b, 1, 1), 0);
    linear(b, baseRowsAxisOf(b, 1, 2), 0);
    baseRowsPerpendicular(b, baseRowsAxisOf(b, 0, 1), baseRowsAxisOf(b, 1, 0));
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddAngular3(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 3))
        return 0;
    if (baseRowsRecord<LokdAngular3>(header)->rotationEnabled)
        hinge2(b);
    else
        orient(b);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddCylindrical(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 4))
        return 0;
    LokdCylindrical *c = baseRowsRecord<LokdCylindrical>(header);
    linear(b, baseRowsAxisOf(b, 0, 1), 1);
    linear(b, baseRowsAxisOf(b, 0, 2), 1);
    hinge2(b);
    KdtBclServeLimit(&b, &c->limit[0], kKdtBclSecondRowAlways);
    KdtBclServeLimit(&b, &c->limit[1], kKdtBclSecondRowAlways);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddDoubleHinge(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 4))
        return 0;
    LokdDoubleHinge *dh = baseRowsRecord<LokdDoubleHinge>(header);
    // Row 0: the link length |d| as a spring-damper to the lock position of
    // limit 0, always present.
    LokdcLimit *link = &dh->limit[0];
    link->previousPosition = link->position;
    link->position = KaVector3Magnitude(b.d);
    b.rows += KdtBclAddDistanceRow(&b.view, b.jacobians, 0, b.d, b.arms, 0.0, 1);
    KdtBclSetSpringRow(&b.view, parameters, 0, link->lockSpringCompliance, link->lockSpringDamping,
                       link->position + link->offset - link->lockPosition, link->lockMinForce, link->lockMaxForce);
    // Rows 1-3: no travel along the primary axis, primary axes parallel.
    linear(b, baseRowsAxisOf(b, 0, 0), 1);
    baseRowsPerpendicular(b, baseRowsAxisOf(b, 0, 1), baseRowsAxisOf(b, 1, 0));
    baseRowsPerpendicular(b, baseRowsAxisOf(b, 0, 2), baseRowsAxisOf(b, 1, 0));
    // The two hinge angles: the direction of the link in the plane of each
    // body's secondary (cosine) and normal (sine) axes.
    for (int i = 1; i <= 2; ++i) {
        LokdcLimit *l = &dh->limit[i];
        if (!KdtBclLimitIsServed(l, 0))
            continue;
        const int slot = i == 1 ? 0 : 1;
        const KaReal *cosAxis = baseRowsAxisOf(b, slot, 1), *sinAxis = baseRowsAxisOf(b, slot, 2);
        KdtBclUpdateRotationalPositionFromAxes(l, b.d, cosAxis, sinAxis);
        KdtBclUpdateAngularLimit(header, parameters, l, b.frames);
        // Limit 1's axes belong to slot 0 (the row acts at a1), limit 2's to slot 1.
        KdtBclAddLimitRows(&b, l, kKdtBclSecondRowAlways, kKdtBclLimitAxisAngle, sinAxis, cosAxis, slot == 1);
    }
    return KdtBclBuildFinish(&b);
}

int KdtBclAddA1P3Joint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 2))
        return 0;
    LokdA1P3Joint *j = baseRowsRecord<LokdA1P3Joint>(header);
    hinge2(b);
    KdtBclServeLimit(&b, &j->limit[0], kKdtBclSecondRowAlways);
    for (int i = 1; i <= 3; ++i)
        KdtBclServeLimit(&b, &j->limit[i], kKdtBclSecondRowBelow15);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddA2P3Joint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 1))
        return 0;
    LokdA2P3Joint *j = baseRowsRecord<LokdA2P3Joint>(header);
    baseRowsPerpendicular(b, baseRowsAxisOf(b, 0, 0), baseRowsAxisOf(b, 1, 1));
    for (int i = 0; i <= 4; ++i)
        KdtBclServeLimit(&b, &j->limit[i], kKdtBclSecondRowBelow15);
    KdtBclBuildAddFriction(&b);
    return KdtBclBuildFinish(&b);
}

int KdtBclAddMotorJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 0))
        return 0;
    LokdcLimit *l = &baseRowsRecord<LokdMotorJoint>(header)->limit[0];
    if (KdtBclLimitIsServed(l, 1)) {
        if (l->type != kLokdLimitLinear) {
            KdtBclUpdateRotationalPosition(l, b.frames);
            KdtBclUpdateAngularLimit(header, parameters, l, b.frames);
            KdtBclAddLimitRows(&b, l, kKdtBclSecondRowNever, kKdtBclLimitAboutAxis, nullptr, nullptr, 0);
        } else {
            KdtBclUpdateLinearLimit(header, parameters, l, b.frames, b.arms, b.d);
            KdtBclAddLimitRows(&b, l, kKdtBclSecondRowNever, kKdtBclLimitAlongAxis, nullptr, nullptr, 0);
        }
    }
    return KdtBclBuildFinish(&b);
}

int KdtBclAddLock(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 6))
        return 0;
    // The attachment points and frames held together whatever the type:
    // along each axis of W0 one linear row, then one perpendicular row.
    const int perp[3][2] = {{2, 0}, {2, 1}, {1, 0}};
    for (int j = 0; j < 3; ++j) {
        linear(b, baseRowsAxisOf(b, 0, j), 1);
        baseRowsPerpendicular(b, baseRowsAxisOf(b, 0, perp[j][0]), baseRowsAxisOf(b, 1, perp[j][1]));
    }
    return KdtBclBuildFinish(&b);
}
