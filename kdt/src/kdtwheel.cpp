#include "kdt/src/kdtwheel.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "kaglobals/include/kamathvector.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace {

// Angular velocity read through a cached solver body, or null.
const KaReal *solverAngularVelocity(const LokdBaseConstraint *c, int slot)
{
    const KdtKorBody *b = c->bclH.solverBody[slot];
    return b ? b->angularVelocity : nullptr;
}

const KaReal *solverLinearVelocity(const LokdBaseConstraint *c, int slot)
{
    const KdtKorBody *b = c->bclH.solverBody[slot];
    return b ? b->linearVelocity : nullptr;
}

// Axis k of a slot's attachment frame turned into the world.
void worldAxis(const LokdBaseConstraint *c, int slot, int k, KaVector3 out)
{
    const KaReal *a = c->bclH.attachment[slot] + 4 * k;
    const LokdBody *body = c->body[slot];
    if (!body) {
        KaVector3Copy(out, a);
        return;
    }
    // Row vectors: world = local x R.
    const KaReal *m = body->korBody.comTransform;
    KaVector3 w;
    for (int j = 0; j < 3; ++j)
        w[j] = a[0] * m[j] + a[1] * m[4 + j] + a[2] * m[8 + j];
    KaVector3Copy(out, w);
}

// A world direction expressed in a slot body's centre-of-mass frame: R w.
void toSlot(const LokdBaseConstraint *c, int slot, const KaVector3 w, KaReal *out)
{
    const LokdBody *body = c->body[slot];
    if (!body) {
        KaVector3Copy(out, w);
        return;
    }
    const KaReal *m = body->korBody.comTransform;
    for (int i = 0; i < 3; ++i)
        out[i] = m[4 * i] * w[0] + m[4 * i + 1] * w[1] + m[4 * i + 2] * w[2];
}

// Stores the world axis as row k (0 primary or 1 secondary) of both slots'
// attachment frames and recomputes their normals, primary x secondary.
void setAxisOfBothSlots(LokdBaseConstraint *c, int k, KaReal x, KaReal y, KaReal z)
{
    KaVector3 w = {x, y, z};
    KaVector3Normalize(w);
    for (int slot = 0; slot < 2; ++slot) {
        KaReal *m = c->bclH.attachment[slot];
        toSlot(c, slot, w, m + 4 * k);
        KaVector3Cross(m + 8, m, m + 4);
    }
}

} // namespace

KaReal KdtWheelGetSteeringAngleRate(LokdConstraintID c)
{
    KaVector3 axis;
    worldAxis(c, 0, 0, axis);
    KaReal rate = 0;
    if (const KaReal *w1 = solverAngularVelocity(c, 1))
        rate += KaVector3Dot(w1, axis);
    if (const KaReal *w0 = solverAngularVelocity(c, 0))
        rate -= KaVector3Dot(w0, axis);
    return rate;
}

void KdtWheelGetSteeringAxis(LokdConstraintID c, KaVector3 out) { worldAxis(c, 0, 0, out); }

KaReal KdtWheelGetHingeAngleRate(LokdConstraintID c)
{
    KaVector3 axis;
    worldAxis(c, 1, 1, axis);
    KaReal rate = 0;
    if (c->body[1])
        rate += KaVector3Dot(c->body[1]->korBody.angularVelocity, axis);
    if (c->body[0])
        rate -= KaVector3Dot(c->body[0]->korBody.angularVelocity, axis);
    return rate;
}

void KdtWheelGetHingeAxis(LokdConstraintID c, KaVector3 out) { worldAxis(c, 1, 1, out); }

KaReal KdtWheelGetVerticalRate(LokdConstraintID c)
{
    // The travel is x = (p0 - p1) . a with p0 = x0 + r the chassis attachment:
    // dx/dt = (v0 + omega_0 x r - v1) . a = (v0 - v1) . a + omega_0 . (r x a)
    // (the turning of a itself and the wheel's lever arm are left out).
    KaVector3 a, r;
    worldAxis(c, 0, 0, a);
    const KaReal *p = c->bclH.attachment[0] + 12;
    if (c->body[0]) {
        const KaReal *m = c->body[0]->korBody.comTransform;
        for (int j = 0; j < 3; ++j)
            r[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j];
    } else {
        KaVector3Copy(r, p);
    }
    KaReal rate = 0;
    if (const KaReal *v0 = solverLinearVelocity(c, 0))
        rate += KaVector3Dot(v0, a);
    if (const KaReal *v1 = solverLinearVelocity(c, 1))
        rate -= KaVector3Dot(v1, a);
    if (const KaReal *w0 = solverAngularVelocity(c, 0)) {
        KaVector3 ra;
        KaVector3Cross(ra, r, a);
        rate += KaVector3Dot(w0, ra);
    }
    return rate;
}

void KdtWheelSetPosition(LokdConstraintID c, KaReal x, KaReal y, KaReal z)
{
    for (int slot = 0; slot < 2; ++slot) {
        KdtConstraintBodySetPosition(c, slot, x, y, z);
        c->bclH.attachment[slot][15] = 1;
    }
}

void KdtWheelSetSteeringAxis(LokdConstraintID c, KaReal x, KaReal y, KaReal z)
{
    setAxisOfBothSlots(c, 0, x, y, z);
}

void KdtWheelSetHingeAxis(LokdConstraintID c, KaReal x, KaReal y, KaReal z)
{
    setAxisOfBothSlots(c, 1, x, y, z);
    if (c->body[1])
        KdtBodySetFastSpinAxis(c->body[1], x, y, z);
}

void KdtWheelSetSpring(LokdLimitID limit, KaReal kp, KaReal kd, KaReal reference)
{
    KdtLimitSetLock(limit, reference, -DBL_MAX, DBL_MAX);
    KdtLimitSetLockSpring(limit, kp, kd);
    if (kp == 0)
        KdtLimitActivateLock(limit, 0);
}

KaReal KdtWheelGetSpringKp(LokdLimitID limit)
{
    // The largest double stands for infinity on both sides: a rigid spring
    // (compliance 0) and a limp one (compliance the largest double, stiffness 0).
    KaReal compliance = limit->lockSpringCompliance;
    if (compliance == 0)
        return DBL_MAX;
    return compliance == DBL_MAX ? 0 : 1 / compliance;
}

void KdtWheelSetStop(LokdSingleLimitID stop, KaReal position, KaReal stiffness, KaReal damping)
{
    stop->stop = position;
    stop->damping = damping;
    if (stiffness == DBL_MAX)
        stop->compliance = 0;
    else
        stop->compliance = stiffness == 0 ? DBL_MAX : 1 / stiffness;
}

void KdtWheelReleaseFrictionDirection(LokdConstraintID c)
{
    if (!c)
        return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(c);
    const std::uintptr_t end = begin + static_cast<std::uintptr_t>(getLokdConstraintUnionSize());
    int slots = c->bclH.bodyCount;
    if (slots < 0 || slots > kLokdConstraintMaxBodies)
        slots = kLokdConstraintMaxBodies;
    for (int slot = 0; slot < slots; ++slot) {
        LokdBody *body = c->body[slot];
        if (!body)
            continue;
        const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(body->frictionDirectionData);
        if (data >= begin && data < end)
            KdtBodySetFrictionDirectionCallback(body, nullptr, nullptr);
    }
}
