/*
 * Holds the part that every constraint record shares. This covers creating records from a pool,
 * resetting them, destroying them, enabling and disabling them in a world, filling body slots, and
 * keeping per-slot attachment frames. Each slot's attachment is a 4x4 row-vector matrix: rows 0 to
 * 2 are axes and row 3 is a point, all stored in that body's centre-of-mass frame, or in world
 * coordinates when the slot is empty. Bodies are set while the constraint is disabled. Enabling
 * then links it at the head of the world's list and into each body's node list, and refreshes the
 * cached solver pointers. Disabling unlinks it and returns the nodes. Separately, each filled slot
 * stays in its body's namedBy list, enabled or not, until the slot is emptied.
 */
#include "kdt/src/kdtconstraint.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtfinite.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtrelaxation.h"
#include "kdt/src/kdtwheel.h"
#include "kdt/src/kdtworld.h"

// The partitioner's fields of a two-slot constraint (partition data, flags,
// body slots, slot count, packing mark, solver bodies), its row builder, type
// and row bound lie within the first 128 bytes of the record, those of a
// six-slot one within 152: the partitioner walks thousands of records a step
// and pays one miss per line it touches.
static_assert(offsetof(LokdBaseConstraint, partitionData) == 0 &&
                  offsetof(LokdBaseConstraint, bclH.gflag) + sizeof(int) <= 128 &&
                  offsetof(LokdBaseConstraint, bclH.bodyCount) + sizeof(int) <= 128 &&
                  offsetof(LokdBaseConstraint, bclH.solverBody[2]) <= 128 &&
                  offsetof(LokdBaseConstraint, body[kLokdConstraintMaxBodies]) <= 128 &&
                  offsetof(LokdBaseConstraint, visited) < 128 && offsetof(LokdBaseConstraint, singleBody) < 128 &&
                  offsetof(LokdBaseConstraint, weak) < 128 && offsetof(LokdBaseConstraint, rowBuilder) < 128 &&
                  offsetof(LokdBaseConstraint, bclH.typeId) < 128 && offsetof(LokdBaseConstraint, bclH.maxRows) < 128,
              "the partitioner's fields of a two-slot constraint lie on the record's first two lines");
static_assert(offsetof(LokdBaseConstraint, bclH.solverBody[kLokdConstraintMaxBodies]) <= 152,
              "the partitioner's fields of any constraint lie within its first 152 bytes");

namespace {

// --- frame arithmetic (row vectors: world = local x R + t) -------------------

KaReal constraintDot3(const KaReal *a, const KaReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The components go to locals before any write, so out may be the same array as a or b.
void cross3(KaReal *out, const KaReal *a, const KaReal *b)
{
    KaReal x = a[1] * b[2] - a[2] * b[1];
    KaReal y = a[2] * b[0] - a[0] * b[2];
    KaReal z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// v x R: a direction of the frame m expressed in the frame's parent.
void constraintRotateOut(KaReal *out, const KaReal *v, const KaReal *m)
{
    // A temporary lets out and v be the same array, as convertVector passes them. Each parent
    // component j sums v's components times column j of rows 0 to 2. For example, v = (1, 0, 0)
    // yields row 0, which is the frame's first axis.
    KaReal r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// R v: a direction of the parent expressed in the frame m.
void constraintRotateIn(KaReal *out, const KaReal *v, const KaReal *m)
{
    // Each result is the dot product of v with one of rows 0 to 2. For an orthonormal frame this
    // undoes constraintRotateOut: passing row 1 itself gives (0, 1, 0).
    KaReal r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// Rotates, then adds the frame's origin held at m[12..14], so p = (0, 0, 0) returns that origin.
void pointOut(KaReal *out, const KaReal *p, const KaReal *m)
{
    constraintRotateOut(out, p, m);
    out[0] += m[12];
    out[1] += m[13];
    out[2] += m[14];
}

// Removes the origin before projecting. This is the inverse of pointOut only when rows 0 to 2 are
// orthonormal.
void pointIn(KaReal *out, const KaReal *p, const KaReal *m)
{
    KaReal d[3] = {p[0] - m[12], p[1] - m[13], p[2] - m[14]};
    constraintRotateIn(out, d, m);
}

// A null body gives a null frame; the converters below test the body before using it.
const KaReal *comFrameOf(const LokdBody *body) { return body ? body->korBody.comTransform : nullptr; }

// Direction from one body's centre-of-mass frame to another's (null: world).
void convertVector(const LokdBody *from, const KaReal *v, const LokdBody *to, KaReal *out)
{
    // Directions use only the rotation part. A null from means v is already in world coordinates,
    // a null to leaves the result in world coordinates, and both null simply copy v.
    KaReal w[3] = {v[0], v[1], v[2]};
    if (from)
        constraintRotateOut(w, w, comFrameOf(from));
    if (to)
        constraintRotateIn(w, w, comFrameOf(to));
    out[0] = w[0];
    out[1] = w[1];
    out[2] = w[2];
}

// The point version of convertVector; it also applies each frame's origin, so a point keeps its
// world position across frames.
void constraintConvertPoint(const LokdBody *from, const KaReal *p, const LokdBody *to, KaReal *out)
{
    KaReal w[3] = {p[0], p[1], p[2]};
    if (from)
        pointOut(w, w, comFrameOf(from));
    if (to)
        pointIn(w, w, comFrameOf(to));
    out[0] = w[0];
    out[1] = w[1];
    out[2] = w[2];
}

// An identity attachment puts the slot's axes along the body's centre-of-mass frame and its point
// at the centre of mass.
void constraintSetIdentity(KaReal *m)
{
    std::memset(m, 0, sizeof(KaMatrix4));
    m[0] = m[5] = m[10] = m[15] = 1;
}

// R R^T = I and det R = 1 within tol.
bool isValidOrientation(const KaReal *m, KaReal tol)
{
    // Every pair of rows 0 to 2 must give a dot product of 1 or 0. Writing the test as a negated <
    // makes NaN fail.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            KaReal d = constraintDot3(m + 4 * i, m + 4 * j) - (i == j ? 1 : 0);
            if (!(std::fabs(d) < tol))
                return false;
        }
    // Row 0 crossed with row 1 must equal row 2, which rejects a left-handed frame that passes the
    // orthonormality test.
    KaReal c[3];
    cross3(c, m, m + 4);
    return std::fabs(constraintDot3(c, m + 8) - 1) < tol;
}

// Unit-length rule of the axis setters: an axis whose squared length is off by
// 1e-7 or more is normalised (a zero axis becomes (1, 0, 0)); returns true when
// it was off by 0.001 or more, which callers report.
bool normaliseAxis(KaReal *a)
{
    // Example: (2, 0, 0) has s = 4, far is true, and k = 0.5 gives (1, 0, 0). Example: (1.0001, 0,
    // 0) has s close to 1.0002; it is normalised but returns false, so no warning is raised.
    KaReal s = constraintDot3(a, a);
    if (std::fabs(s - 1) < 1e-7)
        return false;
    bool far = !(std::fabs(s - 1) < 0.001);
    if (s > 0) {
        KaReal k = 1 / std::sqrt(s);
        a[0] *= k;
        a[1] *= k;
        a[2] *= k;
    } else {
        a[0] = 1;
        a[1] = 0;
        a[2] = 0;
    }
    return far;
}

// Completes a right-handed frame from the unit primary axis n.
void completeFrame(const KaReal *n, KaReal *secondary, KaReal *normal)
{
    // The secondary is made perpendicular to n by zeroing one of its components. The branch test
    // guarantees a non-zero denominator for any non-zero n. For n = (1, 0, 0), secondary = (0, 0,
    // -1) and normal = n x secondary = (0, 1, 0).
    KaReal x = n[0], y = n[1], z = n[2];
    if (std::fabs(y) < std::fabs(x) + std::fabs(z)) {
        KaReal k = 1 / std::sqrt(z * z + x * x);
        secondary[0] = z * k;
        secondary[1] = 0;
        secondary[2] = -x * k;
    } else {
        KaReal k = 1 / std::sqrt(z * z + y * y);
        secondary[0] = 0;
        secondary[1] = -z * k;
        secondary[2] = y * k;
    }
    cross3(normal, n, secondary);
}

// Fills the cached body pointers of a slot that holds `body`.
void cacheBodyPointers(LokdBaseConstraint *c, int slot, LokdBody *body)
{
    // A null body clears the slot's caches so no stale pointer stays behind.
    LokdBclHeader &h = c->bclH;
    if (!body) {
        h.solverBody[slot] = nullptr;
        h.comFrame[slot] = nullptr;
        h.bodyVelocity[slot] = nullptr;
        h.orientation[slot] = nullptr;
        return;
    }
    // This is the same test as KdtConstraintIsEnabled. KdtConstraintEnable links the record before
    // calling KdtConstraintSetBody, so solverBody gets filled at that point.
    bool enabled = c->next || c->prev;
    // solverBody is set only when stateFlags equals kLokdBodyIsDynamic exactly, with no other flag
    // bit, and the constraint is enabled. A frozen body gives no velocity pointer. Frame and
    // orientation pointers are cached in every case.
    h.solverBody[slot] = (body->stateFlags == kLokdBodyIsDynamic && enabled) ? &body->korBody : nullptr;
    h.bodyVelocity[slot] = (body->stateFlags & kLokdBodyIsFrozen) ? nullptr : body->korBody.linearVelocity;
    h.comFrame[slot] = body->korBody.comTransform;
    h.orientation[slot] = body->korBody.quaternion;
}

// Contacts keep their position and normal in the contact record.
KaReal *contactPosition(LokdBaseConstraint *c) { return reinterpret_cast<LokdContact *>(c)->position; }
KaReal *contactNormal(LokdBaseConstraint *c) { return reinterpret_cast<LokdContact *>(c)->normal; }

// Writes rows 0 to 2 of the slot's attachment and leaves the point row untouched. With convert,
// the inputs are world directions turned into the slot body's frame, or kept in world coordinates
// for an empty slot. Without it, they are stored as already body-relative.
void writeAxes(LokdBaseConstraint *c, int slot, const KaReal *p, const KaReal *s, const KaReal *n,
               bool convert)
{
    KaReal *m = c->bclH.attachment[slot];
    const KaReal *rows[3] = {p, s, n};
    for (int k = 0; k < 3; ++k) {
        if (convert)
            convertVector(nullptr, rows[k], c->body[slot], m + 4 * k);
        else
            std::memcpy(m + 4 * k, rows[k], 3 * sizeof(KaReal));
    }
}

} // namespace

// --- creation, reset, destruction -------------------------------------------

LokdConstraintID ConstraintCreate(LokPool *pool)
{
    // The pool may have no free record; the caller then gets null and nothing is counted.
    LokdBaseConstraint *c = static_cast<LokdBaseConstraint *>(LokPoolGetStruct(pool));
    if (!c) {
        if (KA_DEBUG)
            KaWarning(0,
                      "ConstraintCreate: Failed to allocate memory from pool for constraint : current size of "
                      "that pool is : %d\n",
                      pool ? pool->countInUse : 0);
        return nullptr;
    }
    LokdBclHeader &h = c->bclH;
    // A new record has two slots until its type's setup says otherwise.
    h.bodyCount = 2;
    h.maxRows = -1;
    // Every slot, used by the type or not: a generic call may name any slot
    // of any constraint, and must find an empty one there.
    for (int i = 0; i < kLokdConstraintMaxBodies; ++i) {
        // A fresh record is in no body's list (a destroyed one left them all).
        c->body[i] = nullptr;
        // The link points back at its constraint, so a walk of a body's namedBy list can reach the
        // record.
        c->bodyLink[i] = LokdBodyLink{nullptr, nullptr, c};
        c->bodyNode[i] = nullptr;
        h.solverBody[i] = nullptr;
        h.comFrame[i] = nullptr;
        h.bodyVelocity[i] = nullptr;
        h.orientation[i] = nullptr;
        constraintSetIdentity(h.attachment[i]);
        KaVectorZero(c->force[i], 4);
        KaVectorZero(c->torque[i], 4);
    }
    // Each friction member is initialised, reset and handed the address of the shared
    // proportionalFriction flag.
    for (LokdConstraintFriction &f : h.friction) {
        KdtConstraintFrictionInit(&f);
        KdtConstraintFrictionReset(&f);
        KdtConstraintFrictionSetProportionalFlag(&f, &h.proportionalFriction);
    }
    // The members hold the flag's address, so clearing it after the loop still reaches all of
    // them.
    h.proportionalFriction = false;
    // Null next and prev mark the record as disabled.
    c->next = nullptr;
    c->prev = nullptr;
    c->rowBuilder = nullptr;
    c->world = nullptr;
    c->partitionData.color = 0;
    c->weak = 0;
    c->singleBody = 0;
    // A record straight from the pool holds whatever was there before; the
    // callbacks and the fields a generic operation reads before the type's
    // reset runs must not be left to chance.
    c->setBodiesCallback = ConstraintSetBodies;
    c->setAxisCallback = BaseConstraintSetAxis;
    c->limitCount = 0;
    c->userData = nullptr;
    c->name = nullptr;
    c->visited = 0;
    h.gflag = 0;
    return c;
}

// The world's counts change only when a record was actually obtained. The world pointer stored
// here is the one that enable, disable and destroy use later.
LokdConstraintID ConstraintCreateInWorld(LokdWorld *world)
{
    KDT_CHECK_HANDLE(world, "LokdWorldID", "ConstraintCreateInWorld", nullptr);
    LokdBaseConstraint *c = ConstraintCreate(&world->constraintPool);
    if (!c) {
        if (KA_DEBUG)
            KaWarning(0,
                      "ConstraintCreate: Failed to allocate memory from pool for constraint : current size of "
                      "that pool is : %d\n",
                      world->maxConstraints);
        return nullptr;
    }
    ++world->totalConstraints;
    ++world->capacityChangePending;
    c->world = world;
    return c;
}

// Returns the record to its created state without taking it out of the world's list. Row settings
// go back to neutral values, with force bounds set to plus and minus DBL_MAX. The first bodyCount
// slots are unlinked from their bodies and get identity attachments.
void BaseConstraintReset(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "BaseConstraintReset");
    LokdBclHeader &h = c->bclH;
    h.gflag = 0;
    c->visited = 0;
    c->userData = nullptr;
    c->name = nullptr;
    c->weak = 0;
    c->singleBody = 0;
    for (int r = 0; r < kLokdConstraintMaxRows; ++r) {
        h.rowCompliance[r] = 0;
        h.rowDamping[r] = 0;
        h.rowLoss[r] = 0;
        h.rowRelaxed[r] = 0;
        h.rowFlags[r] = 0;
        h.rowMinForce[r] = -DBL_MAX;
        h.rowMaxForce[r] = DBL_MAX;
    }
    for (LokdConstraintFriction &f : h.friction)
        KdtConstraintFrictionReset(&f);
    if (KdtConstraintIsConstraintLocked(c))
        KdtConstraintUnlockConstraint(c);
    // The loop is bounded by both the slot count and the array size, so a count above
    // kLokdConstraintMaxBodies cannot run past the arrays.
    for (int i = 0; i < h.bodyCount && i < kLokdConstraintMaxBodies; ++i) {
        h.solverBody[i] = nullptr;
        h.comFrame[i] = nullptr;
        h.bodyVelocity[i] = nullptr;
        h.orientation[i] = nullptr;
        KdtConstraintLinkSlotBody(c, i, nullptr);
        c->bodyNode[i] = nullptr;
        constraintSetIdentity(h.attachment[i]);
        c->force[i][3] = 0; // a full reset forgets the pull too
    }
    // Runs last; the pull in force[i][3] is already zero, so the full reset leaves nothing of the
    // last step.
    KdtConstraintResetDynamics(c);
}

void KdtConstraintResetDynamics(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintResetDynamics");
    LokdBclHeader &h = c->bclH;
    // The results go; the pull a taut joint's build reads its stiffness from
    // (force[i][3]) stays: without it the next step would integrate the
    // joint's pull explicitly, which throws a light part under a large pull
    // (h w > 2 for w^2 = pull x arm / inertia).
    for (int i = 0; i < h.bodyCount && i < kLokdConstraintMaxBodies; ++i)
        for (int k = 0; k < 4; ++k) {
            // Component 3 of force is the pull, and it is kept; every torque component is cleared.
            if (k < 3)
                c->force[i][k] = 0;
            c->torque[i][k] = 0;
        }
    for (int r = 0; r < kLokdConstraintMaxRows; ++r) {
        h.rowForce[r] = 0;
        h.rowError[r] = 0;
        h.rowFlags[r] = 0;
    }
    // rowForce has one more entry than there are rows, and that entry holds the end marker.
    h.rowForce[kLokdConstraintMaxRows] = kLokdRowForceEndMarker;
    // Limit positions are cleared so the next step starts with no remembered travel.
    for (int i = 0; i < c->limitCount; ++i) {
        LokdcLimit *limit = KdtConstraintGetLimit(c, i);
        limit->position = 0;
        limit->previousPosition = 0;
    }
    // lastStepRow is cleared for every member, but maxForce only for proportional members; a fixed
    // member's limit is the host's setting.
    for (LokdConstraintFriction &f : h.friction) {
        f.lastStepRow = 0;
        if (f.proportional)
            f.maxForce = 0;
    }
}

// Takes a snapshot for KdtConstraintSetDynamics. Forces and torques of all slots are copied
// whatever bodyCount is. Limits are capped at kLokdConstraintDynamicsMaxLimits.
void KdtConstraintGetDynamics(LokdConstraintID c, LokdConstraintDynamics *out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetDynamics");
    if (!out)
        return;
    const LokdBclHeader &h = c->bclH;
    std::memcpy(out->force, c->force, sizeof out->force);
    std::memcpy(out->torque, c->torque, sizeof out->torque);
    std::memcpy(out->rowForce, h.rowForce, sizeof out->rowForce);
    std::memcpy(out->rowError, h.rowError, sizeof out->rowError);
    std::memcpy(out->rowFlags, h.rowFlags, sizeof out->rowFlags);
    out->limitCount = 0;
    for (int i = 0; i < c->limitCount && i < kLokdConstraintDynamicsMaxLimits; ++i) {
        const LokdcLimit *limit = KdtConstraintGetLimit(c, i);
        out->limitPosition[i] = limit->position;
        out->limitPreviousPosition[i] = limit->previousPosition;
        // limitCount tracks how many limits were copied, so a constraint without limits reports 0.
        out->limitCount = i + 1;
    }
    for (int k = 0; k < 6; ++k) {
        out->frictionLastStepRow[k] = h.friction[k].lastStepRow;
        out->frictionMaxForce[k] = h.friction[k].maxForce;
    }
}

void KdtConstraintSetDynamics(LokdConstraintID c, const LokdConstraintDynamics *in)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetDynamics");
    if (!in)
        return;
    // Restores only limits present in both the snapshot and the constraint. Example: a snapshot
    // with 3 limits and a constraint with 2 restores 2. std::max keeps a negative count from
    // reaching KdtFiniteArray.
    const int limits =
        std::min(std::min(in->limitCount, c->limitCount), static_cast<int>(kLokdConstraintDynamicsMaxLimits));
    // Every value is checked before any is written, so a snapshot holding a NaN or infinity
    // changes nothing.
    if (!KdtFiniteArray("KdtConstraintSetDynamics", &in->force[0][0], 4 * kLokdConstraintMaxBodies) ||
        !KdtFiniteArray("KdtConstraintSetDynamics", &in->torque[0][0], 4 * kLokdConstraintMaxBodies) ||
        !KdtFiniteArray("KdtConstraintSetDynamics", in->rowForce, kLokdConstraintMaxRows + 1) ||
        !KdtFiniteArray("KdtConstraintSetDynamics", in->rowError, kLokdConstraintMaxRows) ||
        !KdtFiniteArray("KdtConstraintSetDynamics", in->limitPosition, std::max(limits, 0)) ||
        !KdtFiniteArray("KdtConstraintSetDynamics", in->limitPreviousPosition, std::max(limits, 0)) ||
        !KdtFiniteArray("KdtConstraintSetDynamics", in->frictionMaxForce, 6))
        return;
    LokdBclHeader &h = c->bclH;
    // Unlike KdtConstraintGetDynamics, only the first bodyCount slots are written back.
    for (int i = 0; i < h.bodyCount && i < kLokdConstraintMaxBodies; ++i)
        for (int k = 0; k < 4; ++k) {
            c->force[i][k] = in->force[i][k];
            c->torque[i][k] = in->torque[i][k];
        }
    std::memcpy(h.rowForce, in->rowForce, sizeof h.rowForce);
    std::memcpy(h.rowError, in->rowError, sizeof h.rowError);
    std::memcpy(h.rowFlags, in->rowFlags, sizeof h.rowFlags);
    for (int i = 0; i < limits; ++i) {
        LokdcLimit *limit = KdtConstraintGetLimit(c, i);
        limit->position = in->limitPosition[i];
        limit->previousPosition = in->limitPreviousPosition[i];
    }
    // As the reset: a proportional member's limit is a per-step value, a
    // fixed member's is the host's setting and stays.
    for (int k = 0; k < 6; ++k) {
        h.friction[k].lastStepRow = in->frictionLastStepRow[k];
        if (h.friction[k].proportional)
            h.friction[k].maxForce = in->frictionMaxForce[k];
    }
}

// The world's constraint count drops here, and the pool work is left to
// KdtConstraintDestroyInPool.
void KdtConstraintDestroy(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintDestroy");
    // A destroyed record is back on its pool's free list, where the pool has
    // overwritten its first words (the world pointer among them): only the
    // type id can still be trusted, so a second destroy stops here.
    if (c->bclH.typeId == kLokdConstraintTypeDestroyed)
        return;
    LokdWorld *world = c->world;
    KDT_CHECK_HANDLE(world, "LokdWorldID", "KdtConstraintDestroy");
    --world->totalConstraints;
    KdtConstraintDestroyInPool(c, &world->constraintPool);
}

// Disables the record first, which unlinks it from the world's list and returns its body nodes.
// Then it empties every slot's namedBy link before handing the record back.
void KdtConstraintDestroyInPool(LokdConstraintID c, LokPool *pool)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintDestroyInPool");
    if (c->bclH.typeId == kLokdConstraintTypeDestroyed)
        return;
    if (KdtConstraintIsEnabled(c)) {
        if (KA_DEBUG)
            KaWarning(12, "Destroying a constraint %s that is still enabled.  Disabling automatically.\n",
                      KDT_CONSTRAINT_NAME(c));
        KdtConstraintDisable(c);
    }
    // A wheel's body keeps a friction callback whose data points into this
    // record; it must not outlive the record.
    KdtWheelReleaseFrictionDirection(c);
    // A record back in its pool must be in no body's list.
    for (int i = 0; i < kLokdConstraintMaxBodies; ++i)
        KdtConstraintLinkSlotBody(c, i, nullptr);
    // The mark is written before the record goes to the pool, because afterwards the record
    // belongs to the pool.
    c->bclH.typeId = kLokdConstraintTypeDestroyed;
    LokPoolPutStruct(pool, c);
}

int KdtConstraintGetTypeId(LokdConstraintID c)
{
    // A failed handle check reports the destroyed type id.
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetTypeId", kLokdConstraintTypeDestroyed);
    return c->bclH.typeId;
}

void *KdtConstraintGetTypeData(LokdConstraintID c)
{
    // A type's own data starts right after the base record; the caller must know that type's
    // layout.
    return c ? reinterpret_cast<char *>(c) + sizeof(LokdBaseConstraint) : nullptr;
}

// setSlot and KdtConstraintDisable call this, so neither a body change nor a disable leaves an
// earlier partition assignment in place.
void KdtConstraintResetPartitionData(LokdConstraintID c)
{
    if (!c)
        return;
    c->partitionData.color = 0;
    c->partitionData.partition = -1;
    c->partitionData.secondPartition = -1;
    c->partitionData.pgroup = INT_MAX;
    c->partitionData.couplingIterations = 0;
}

// --- state, world, iteration -------------------------------------------------

void KdtConstraintEnable(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintEnable");
    // A non-null prev means the record is already in the world's list, because even the head's
    // prev points at world->constraints.
    if (c->prev)
        return;
    // At least one of the two joined slots must hold a body; bodies in slots 2 and up alone are
    // not enough.
    if (!c->body[0] && !c->body[1]) {
        if (KA_DEBUG)
            KaWarning(12, "You cannot enable a constraint (%s) without its bodies set.\n", KDT_CONSTRAINT_NAME(c));
        return;
    }
    LokdWorld *world = c->world;
    KDT_CHECK_HANDLE(world, "LokdWorldID", "KdtConstraintEnable");
    // Every body link first: a constraint enabled without the link of one of
    // its bodies would be missed when that body goes.
    LokdConstraintNode *nodes[kLokdConstraintMaxBodies] = {};
    for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i) {
        if (!c->body[i])
            continue;
        nodes[i] = static_cast<LokdConstraintNode *>(LokPoolGetStruct(&world->constraintNodePool));
        if (nodes[i])
            continue;
        for (int j = 0; j < i; ++j)
            if (nodes[j])
                LokPoolPutStruct(&world->constraintNodePool, nodes[j]);
        KaWarning(0, "KdtConstraintEnable: out of memory for the body links of constraint %s; it stays disabled.\n",
                  KDT_CONSTRAINT_NAME(c));
        return;
    }
    // Head insertion. prev holds the address of the pointer that points at c, so removal needs no
    // search and no special case for the head.
    c->next = world->constraints;
    c->prev = &world->constraints;
    if (world->constraints)
        world->constraints->prev = &c->next;
    world->constraints = c;
    ++world->enabledConstraintCount;
    for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i) {
        LokdBody *body = c->body[i];
        if (!body)
            continue;
        // Called after the record is in the list, so cacheBodyPointers sees it enabled and fills
        // solverBody. The body is unchanged, so the attachment is not converted.
        KdtConstraintSetBody(c, i, body);
        LokdConstraintNode *node = nodes[i];
        // Each body gets the node at the head of its constraints list, and bodyNode remembers it
        // for KdtConstraintDisable.
        node->constraint = c;
        node->next = body->constraints;
        node->prevLink = &body->constraints;
        if (body->constraints)
            body->constraints->prevLink = &node->next;
        body->constraints = node;
        c->bodyNode[i] = node;
    }
}

void KdtConstraintDisable(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintDisable");
    // Both links null means the record is already disabled; repeated calls are harmless.
    if (!c->next && !c->prev)
        return;
    LokdWorld *world = c->world;
    // Writing through prev also updates world->constraints when this record is the head.
    if (c->prev)
        *c->prev = c->next;
    if (c->next)
        c->next->prev = c->prev;
    c->next = nullptr;
    c->prev = nullptr;
    if (world)
        --world->enabledConstraintCount;
    KdtConstraintResetPartitionData(c);
    c->visited = 0;
    for (int i = 0; i < kLokdConstraintMaxBodies; ++i)
        c->force[i][3] = 0; // a disabled joint pulls nothing
    // Each node is unlinked from its body's list through prevLink and returned to the world's node
    // pool. The slot's body and attachment stay as they are.
    for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i) {
        LokdConstraintNode *node = c->bodyNode[i];
        if (!node)
            continue;
        *node->prevLink = node->next;
        if (node->next)
            node->next->prevLink = node->prevLink;
        if (world)
            LokPoolPutStruct(&world->constraintNodePool, node);
        c->bodyNode[i] = nullptr;
    }
}

int KdtConstraintIsEnabled(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintIsEnabled", 0);
    // The tail has a null next but a non-null prev, and the head the reverse, so either link is
    // enough.
    return (c->next || c->prev) ? 1 : 0;
}

void KdtConstraintEnableBodies(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintEnableBodies");
    // Only bodies whose flags are exactly kLokdBodyIsDynamic are enabled.
    for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i)
        if (c->body[i] && c->body[i]->stateFlags == kLokdBodyIsDynamic)
            KdtBodyEnable(c->body[i]);
}

void KdtConstraintWakeBodies(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintWakeBodies");
    // Wakes the constraint's bodies only if at least one of them is dynamic with an enabledTime
    // other than -1, or carries the kinematic flag.
    bool awake = false;
    for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i) {
        const LokdBody *b = c->body[i];
        if (!b)
            continue;
        if ((b->stateFlags == kLokdBodyIsDynamic && b->enabledTime != -1) || (b->stateFlags & kLokdBodyIsKinematic))
            awake = true;
    }
    if (awake)
        KdtConstraintEnableBodies(c);
}

LokdWorld *KdtConstraintGetWorld(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetWorld", nullptr);
    return c->world;
}

LokdConstraintID KdtConstraintGetFirst(LokdWorld *world)
{
    KDT_CHECK_HANDLE(world, "LokdWorldID", "KdtConstraintGetFirst", nullptr);
    return world->constraints;
}

// Starting from KdtConstraintGetFirst, records come newest-enabled first because enabling inserts
// at the head.
LokdConstraintID KdtConstraintGetNext(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetNext", nullptr);
    return c->next;
}

int KdtConstraintIsWeak(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintIsWeak", 0);
    return c->weak;
}

void KdtConstraintSetWeak(LokdConstraintID c, int weak)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetWeak");
    c->weak = weak;
}

void *KdtConstraintGetUserData(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetUserData", nullptr);
    return c->userData;
}

void KdtConstraintSetUserData(LokdConstraintID c, void *userData)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetUserData");
    c->userData = userData;
}

// --- bodies ----------------------------------------------------------------------

void KdtConstraintLinkSlotBody(LokdConstraintID c, int slot, LokdBody *body)
{
    // Keeps body->namedBy, which lists every constraint slot naming the body whether or not the
    // constraint is enabled. There is no slot check here; callers check the slot first.
    LokdBodyLink &link = c->bodyLink[slot];
    // Nothing is done when the slot already holds this body and is linked. A body that is assigned
    // but not linked yet, such as one set from a fresh record, still gets linked.
    if (c->body[slot] == body && (!body || link.prevLink))
        return;
    // The slot leaves its old body's list first, so a body never lists a slot that now names
    // another body.
    if (link.prevLink) {
        *link.prevLink = link.next;
        if (link.next)
            link.next->prevLink = link.prevLink;
    }
    link.next = nullptr;
    link.prevLink = nullptr;
    link.constraint = c;
    c->body[slot] = body;
    if (!body)
        return;
    // The link goes at the head of the new body's list.
    link.next = body->namedBy;
    link.prevLink = &body->namedBy;
    if (body->namedBy)
        body->namedBy->prevLink = &link.next;
    body->namedBy = &link;
}

namespace {

// Puts a body into a slot without the checks of the interface.
void setSlot(LokdConstraintID c, int slot, LokdBody *body)
{
    // Converts the attachment from the old body's frame to the new one, so the world placement is
    // the same at the moment of the change. Emptying a slot turns its attachment into world
    // coordinates; filling an empty one turns world coordinates into the body's frame.
    KdtConstraintResetPartitionData(c);
    LokdBody *old = c->body[slot];
    if (body != old) {
        KaReal *m = c->bclH.attachment[slot];
        for (int k = 0; k < 3; ++k)
            convertVector(old, m + 4 * k, body, m + 4 * k);
        constraintConvertPoint(old, m + 12, body, m + 12);
    }
    KdtConstraintLinkSlotBody(c, slot, body);
    cacheBodyPointers(c, slot, body);
}

} // namespace

bool KdtConstraintCheckDistinctBodies(const LokdBody *body0, const LokdBody *body1)
{
    // Two nulls pass, and so does a null first body; only the same non-null body in both slots is
    // refused.
    if (!body0 || body0 != body1)
        return true;
    if (KA_DEBUG)
        KaFatalError(0, "A constraint's bodies cannot be the same body!\n");
    else
        KaWarning(0, "A constraint's bodies cannot be the same body!\n");
    return false;
}

void KdtConstraintSetBody(LokdConstraintID c, int slot, LokdBody *body)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetBody");
    KDT_CHECK_SLOT(slot, "KdtConstraintSetBody");
    // Slots 0 and 1 hold the two bodies the constraint joins.
    if (slot < 2 && !KdtConstraintCheckDistinctBodies(body, c->body[1 - slot]))
        return;
    setSlot(c, slot, body);
}

namespace {

// A refusal of KdtConstraintSetBodies: fatal in the debug configuration (a
// returning handler goes on refusing), a warning in the release one.
bool refuseBodies(const char *text)
{
    if (KA_DEBUG)
        KaFatalError(0, "%s", text);
    else
        KaWarning(0, "%s", text);
    return false;
}

// The partitioning walks an enabled constraint's nodes and a world's bodies:
// bodies changed under an enabled constraint, or bodies of two worlds, would
// leave nodes behind or join partitions of different worlds.
bool acceptedBodies(LokdConstraintID c, const LokdBody *body0, const LokdBody *body1)
{
    if (KdtConstraintIsEnabled(c))
        return refuseBodies("KdtConstraintSetBodies: constraint must be disabled when setting bodies.\n");
    if (!body0 && !body1)
        return refuseBodies("KdtConstraintSetBodies: A constraint's bodies cannot both be zero.\n");
    if (body0 && body1 && (!body0->world || body0->world != body1->world))
        return refuseBodies("KdtConstraintSetBodies: Constrained bodies must be in the same world.\n");
    for (const LokdBody *body : {body0, body1})
        if (body && body->world && c->world && body->world != c->world)
            return refuseBodies("KdtConstraintSetBodies: A body is in another world than the constraint.\n");
    return true;
}

} // namespace

void KdtConstraintSetBodies(LokdConstraintID c, LokdBody *body0, LokdBody *body1)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetBodies");
    // Goes through the record's callback, which KdtConstraintCreate sets to ConstraintSetBodies,
    // so a type may replace the assignment.
    if (!KdtConstraintCheckDistinctBodies(body0, body1) || !acceptedBodies(c, body0, body1))
        return;
    if (c->setBodiesCallback)
        c->setBodiesCallback(c, body0, body1);
}

void ConstraintSetBodies(LokdConstraintID c, LokdBody *body0, LokdBody *body1)
{
    KDT_CHECK_CONSTRAINT(c, "ConstraintSetBodies");
    if (!KdtConstraintCheckDistinctBodies(body0, body1))
        return;
    // These checks run only in the debug configuration; in release the caller's checks, such as
    // those of KdtConstraintSetBodies, are all there is.
    if (KA_DEBUG) {
        if (KdtConstraintIsEnabled(c))
            KaFatalError(0, "ConstraintSetBodies: constraint must be disabled when setting bodies.");
        if (!body0 && !body1)
            KaFatalError(0, "A constraint's bodies cannot both be zero.\n");
        if (body0 && body1 && (!body0->world || body0->world != body1->world))
            KaFatalError(0, "Constrained bodies must be in the same world.\n");
    }
    // Both slots at once: a swap passes through no state with one body twice.
    setSlot(c, 0, body0);
    setSlot(c, 1, body1);
}

void KdtConstraintReleaseBody(LokdConstraintID c, const LokdBody *body)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintReleaseBody");
    if (!body)
        return;
    // Example: releasing body 1 from an enabled two-body joint disables it, empties slot 1 (its
    // attachment becomes world coordinates), and enables it again with body 0 alone.
    const bool enabled = KdtConstraintIsEnabled(c);
    // Disabling gives back the body's nodes; enabling again links nodes for
    // the bodies that remain.
    if (enabled)
        KdtConstraintDisable(c);
    for (int i = 0; i < kLokdConstraintMaxBodies; ++i)
        if (c->body[i] == body)
            setSlot(c, i, nullptr);
    // Re-enabling needs a body in slot 0 or 1, the same rule KdtConstraintEnable applies.
    if (enabled && (c->body[0] || c->body[1]))
        KdtConstraintEnable(c);
}

LokdBody *KdtConstraintGetBody(LokdConstraintID c, int slot)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetBody", nullptr);
    KDT_CHECK_SLOT(slot, "KdtConstraintGetBody", nullptr);
    return c->body[slot];
}

void KdtConstraintGetForce(LokdConstraintID c, int slot, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetForce");
    KDT_CHECK_SLOT(slot, "KdtConstraintGetForce");
    // Copies the first three of the slot's four force components; the fourth is the pull.
    std::memcpy(out, c->force[slot], sizeof(KaVector3));
}

void KdtConstraintGetTorque(LokdConstraintID c, int slot, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetTorque");
    KDT_CHECK_SLOT(slot, "KdtConstraintGetTorque");
    std::memcpy(out, c->torque[slot], sizeof(KaVector3));
}

// --- attachment positions --------------------------------------------------------

void KdtConstraintBodySetPosition(LokdConstraintID c, int slot, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodySetPosition");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodySetPosition");
    if (!KdtFiniteArguments("KdtConstraintBodySetPosition", {x, y, z}))
        return;
    KaReal p[3] = {x, y, z};
    // A world point goes into the slot body's centre-of-mass frame, or is stored as a world point
    // when the slot is empty.
    constraintConvertPoint(nullptr, p, c->body[slot], c->bclH.attachment[slot] + 12);
}

void KdtConstraintBodySetPositionRel(LokdConstraintID c, int slot, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodySetPositionRel");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodySetPositionRel");
    if (!KdtFiniteArguments("KdtConstraintBodySetPositionRel", {x, y, z}))
        return;
    KaReal p[3] = {x, y, z};
    const LokdBody *body = c->body[slot];
    // Maps a body-relative point through comRelativeInverse only when the body has a
    // centre-of-mass offset; otherwise the point is stored as given.
    if (body && body->hasComOffset)
        pointOut(p, p, body->comRelativeInverse);
    std::memcpy(c->bclH.attachment[slot] + 12, p, sizeof p);
}

void KdtConstraintBodyCOMSetPositionRel(LokdConstraintID c, int slot, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodyCOMSetPositionRel");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodyCOMSetPositionRel");
    if (!KdtFiniteArguments("KdtConstraintBodyCOMSetPositionRel", {x, y, z}))
        return;
    // The point is already in the centre-of-mass frame, so it is stored without any conversion.
    KaReal *p = c->bclH.attachment[slot] + 12;
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

void KdtConstraintSetPosition(LokdConstraintID c, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetPosition");
    if (!KdtFiniteArguments("KdtConstraintSetPosition", {x, y, z}))
        return;
    // A contact keeps its point in the contact record, and its attachment frames are left alone.
    if (c->bclH.typeId == kLokdConstraintTypeContact) {
        KaReal *p = contactPosition(c);
        p[0] = x;
        p[1] = y;
        p[2] = z;
        return;
    }
    // Both slots get the same world point, so the two attachments coincide at the moment of the
    // call.
    KdtConstraintBodySetPosition(c, 0, x, y, z);
    KdtConstraintBodySetPosition(c, 1, x, y, z);
}

void KdtConstraintBodyGetPosition(LokdConstraintID c, int slot, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodyGetPosition");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodyGetPosition");
    // The inverse of KdtConstraintBodySetPosition: the stored point is mapped back to world
    // coordinates.
    constraintConvertPoint(c->body[slot], c->bclH.attachment[slot] + 12, nullptr, out);
}

void KdtConstraintBodyGetPositionRel(LokdConstraintID c, int slot, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodyGetPositionRel");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodyGetPositionRel");
    const LokdBody *body = c->body[slot];
    const KaReal *p = c->bclH.attachment[slot] + 12;
    // Undoes KdtConstraintBodySetPositionRel. pointIn inverts pointOut when the matrix's rotation
    // rows are orthonormal.
    if (body && body->hasComOffset)
        pointIn(out, p, body->comRelativeInverse);
    else
        std::memcpy(out, p, sizeof(KaVector3));
}

void KdtConstraintBodyCOMGetPositionRel(LokdConstraintID c, int slot, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodyCOMGetPositionRel");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodyCOMGetPositionRel");
    std::memcpy(out, c->bclH.attachment[slot] + 12, sizeof(KaVector3));
}

void KdtConstraintGetPosition(LokdConstraintID c, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetPosition");
    if (c->bclH.typeId == kLokdConstraintTypeContact) {
        std::memcpy(out, contactPosition(c), sizeof(KaVector3));
        return;
    }
    // Reports slot 1's world point. After KdtConstraintSetPosition this equals slot 0's point
    // until the bodies move apart.
    KdtConstraintBodyGetPosition(c, 1, out);
}

// --- attachment axes ----------------------------------------------------------------

void KdtConstraintSetAxis(LokdConstraintID c, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetAxis");
    if (!KdtFiniteArguments("KdtConstraintSetAxis", {x, y, z}))
        return;
    // Goes through the record's callback, which is BaseConstraintSetAxis unless a type replaced
    // it.
    if (c->setAxisCallback)
        c->setAxisCallback(c, x, y, z);
}

void BaseConstraintSetAxis(LokdConstraintID c, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "BaseConstraintSetAxis");
    KaReal n[3] = {x, y, z}, s[3], t[3];
    // The axis is normalised and completed into a frame once, then written into every slot in
    // turn.
    if (normaliseAxis(n) && KA_DEBUG)
        KaWarning(12, "BaseConstraintSetAxis: %s Constraint axis should be unit length.\n", KDT_CONSTRAINT_NAME(c));
    completeFrame(n, s, t);
    for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i) {
        // Each slot converts the same world frame into its own body's frame.
        writeAxes(c, i, n, s, t, true);
        if (KA_DEBUG && !isValidOrientation(c->bclH.attachment[i], 1e-7))
            KaWarning(12, "BaseConstraintSetAxis: Constraint %s (body %d) matrix is invalid.\n",
                      KDT_CONSTRAINT_NAME(c), i);
    }
}

namespace {

void setOneAxis(LokdBaseConstraint *c, int slot, KaReal x, KaReal y, KaReal z, bool convert)
{
    // convert selects between world input and body-relative input, and the warning text differs
    // with it.
    KaReal n[3] = {x, y, z}, s[3], t[3];
    if (normaliseAxis(n) && KA_DEBUG)
        KaWarning(12,
                  convert ? "BaseConstraintSetAxis: %s Constraint axis should be unit length.\n"
                          : "BaseConstraintSetAxis: Constraint %s axis should be unit length.\n",
                  KDT_CONSTRAINT_NAME(c));
    completeFrame(n, s, t);
    writeAxes(c, slot, n, s, t, convert);
    if (KA_DEBUG && !isValidOrientation(c->bclH.attachment[slot], 1e-7))
        KaWarning(12, "KdtConstraintBodySetAxis: Constraint %s(body %d) matrix is invalid.\n", KDT_CONSTRAINT_NAME(c),
                  slot);
}

void setTwoAxes(LokdBaseConstraint *c, int slot, const KaReal *primary, const KaReal *secondary, bool convert)
{
    const char *op = convert ? "KdtConstraintBodySetAxes" : "KdtConstraintBodySetAxesRel";
    const char *name = KDT_CONSTRAINT_NAME(c);
    // Works on copies, so the caller's arrays are never normalised in place.
    KaReal p[3] = {primary[0], primary[1], primary[2]};
    KaReal s[3] = {secondary[0], secondary[1], secondary[2]};
    KaReal n[3];
    if (normaliseAxis(p) && KA_DEBUG)
        KaWarning(12, "%s: %s Primary constraint axis must be unit length. Normalizing..\n", op, name);
    if (normaliseAxis(s) && KA_DEBUG)
        KaWarning(12, "%s: %s Secondary constraint axis must be unit length. Normalizing..\n", op, name);
    // The secondary is not made perpendicular; it is stored as given, and only the debug warnings
    // report a skewed frame. Example: p = (1, 0, 0) and s = (0, 1, 0) give n = (0, 0, 1).
    if (KA_DEBUG && !(std::fabs(constraintDot3(p, s)) < 0.001))
        KaWarning(12, "%s: %s Primary and Secondary axis are not perpendicular.\n", op, name);
    cross3(n, p, s);
    writeAxes(c, slot, p, s, n, convert);
    if (KA_DEBUG && !isValidOrientation(c->bclH.attachment[slot], 1e-7))
        KaWarning(12, "%s: Constraint %s (body %d) matrix is invalid.\n", op, name, slot);
}

} // namespace

void KdtConstraintBodySetAxis(LokdConstraintID c, int slot, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodySetAxis");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodySetAxis");
    if (!KdtFiniteArguments("KdtConstraintBodySetAxis", {x, y, z}))
        return;
    setOneAxis(c, slot, x, y, z, true);
}

void KdtConstraintBodySetAxisRel(LokdConstraintID c, int slot, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodySetAxisRel");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodySetAxisRel");
    if (!KdtFiniteArguments("KdtConstraintBodySetAxisRel", {x, y, z}))
        return;
    setOneAxis(c, slot, x, y, z, false);
}

void KdtConstraintBodySetAxes(LokdConstraintID c, int slot, KaReal px, KaReal py, KaReal pz, KaReal sx, KaReal sy,
                              KaReal sz)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodySetAxes");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodySetAxes");
    if (!KdtFiniteArguments("KdtConstraintBodySetAxes", {px, py, pz, sx, sy, sz}))
        return;
    KaReal p[3] = {px, py, pz}, s[3] = {sx, sy, sz};
    setTwoAxes(c, slot, p, s, true);
}

void KdtConstraintBodySetAxesRel(LokdConstraintID c, int slot, KaReal px, KaReal py, KaReal pz, KaReal sx,
                                 KaReal sy, KaReal sz)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodySetAxesRel");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodySetAxesRel");
    if (!KdtFiniteArguments("KdtConstraintBodySetAxesRel", {px, py, pz, sx, sy, sz}))
        return;
    KaReal p[3] = {px, py, pz}, s[3] = {sx, sy, sz};
    setTwoAxes(c, slot, p, s, false);
}

void KdtConstraintSetAxes(LokdConstraintID c, KaReal px, KaReal py, KaReal pz, KaReal sx, KaReal sy, KaReal sz)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintSetAxes");
    if (!KdtFiniteArguments("KdtConstraintSetAxes", {px, py, pz, sx, sy, sz}))
        return;
    KdtConstraintBodySetAxes(c, 0, px, py, pz, sx, sy, sz);
    KdtConstraintBodySetAxes(c, 1, px, py, pz, sx, sy, sz);
    // The universal type's cosine uses the raw inputs, before normalisation. Example: p = (1, 0,
    // 0) and s = (1, 1, 0) give 1 / sqrt 2, about 0.707. Either axis of zero length gives 0.
    if (c->bclH.typeId == kLokdConstraintTypeUniversal) {
        KaReal p[3] = {px, py, pz}, s[3] = {sx, sy, sz};
        KaReal lp = std::sqrt(constraintDot3(p, p)), ls = std::sqrt(constraintDot3(s, s));
        reinterpret_cast<LokdUniversal *>(c)->axesCosine = (lp > 0 && ls > 0) ? constraintDot3(p, s) / (lp * ls) : 0;
    }
}

void KdtConstraintGetAxis(LokdConstraintID c, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetAxis");
    // A contact reports its stored normal. Other types report slot 1's primary row in world
    // coordinates.
    if (c->bclH.typeId == kLokdConstraintTypeContact) {
        std::memcpy(out, contactNormal(c), sizeof(KaVector3));
        return;
    }
    convertVector(c->body[1], c->bclH.attachment[1], nullptr, out);
}

void KdtConstraintGetAxes(LokdConstraintID c, KaVector3 primary, KaVector3 secondary)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetAxes");
    // Unlike KdtConstraintGetAxis, this has no contact case; it always reads slot 1's attachment
    // rows 0 and 1.
    convertVector(c->body[1], c->bclH.attachment[1], nullptr, primary);
    convertVector(c->body[1], c->bclH.attachment[1] + 4, nullptr, secondary);
}

void KdtConstraintBodyGetAxis(LokdConstraintID c, int slot, KaVector3 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodyGetAxis");
    // Only the constraint is checked by contract; a bad slot must still not
    // read outside the record.
    if (slot < 0 || slot > 5)
        return;
    convertVector(c->body[slot], c->bclH.attachment[slot], nullptr, out);
}

void KdtConstraintBodyGetAxes(LokdConstraintID c, int slot, KaVector3 primary, KaVector3 secondary)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodyGetAxes");
    if (slot < 0 || slot > 5)
        return;
    convertVector(c->body[slot], c->bclH.attachment[slot], nullptr, primary);
    convertVector(c->body[slot], c->bclH.attachment[slot] + 4, nullptr, secondary);
}

void KdtConstraintBodyGetAxesRel(LokdConstraintID c, int slot, KaVector3 primary, KaVector3 secondary)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintBodyGetAxesRel");
    KDT_CHECK_SLOT(slot, "KdtConstraintBodyGetAxesRel");
    // Returns the stored rows with no conversion: they are in the body's centre-of-mass frame, or
    // in world coordinates for an empty slot.
    std::memcpy(primary, c->bclH.attachment[slot], sizeof(KaVector3));
    std::memcpy(secondary, c->bclH.attachment[slot] + 4, sizeof(KaVector3));
}

void KdtConstraintGetWorldFrame(LokdConstraintID c, int slot, KaMatrix4 out)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintGetWorldFrame");
    KDT_CHECK_SLOT(slot, "KdtConstraintGetWorldFrame");
    const KaReal *a = c->bclH.attachment[slot];
    const LokdBody *body = c->body[slot];
    // An empty slot's attachment is already in world coordinates, so it is copied as is.
    if (!body) {
        std::memcpy(out, a, sizeof(KaMatrix4));
        return;
    }
    KaMatrix4 w;
    // Each axis row is rotated into the world, column 3 is zeroed and w[15] is set to 1, giving an
    // affine world matrix.
    for (int k = 0; k < 3; ++k) {
        constraintRotateOut(w + 4 * k, a + 4 * k, comFrameOf(body));
        w[4 * k + 3] = 0;
    }
    pointOut(w + 12, a + 12, comFrameOf(body));
    w[15] = 1;
    std::memcpy(out, w, sizeof(KaMatrix4));
}
