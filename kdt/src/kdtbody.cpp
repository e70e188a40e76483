/*
 * Manages the rigid bodies of a dynamics world. It creates and destroys them in a pool, resets
 * them to defaults, reads and writes their pose, velocity, mass, inertia, forces and impulses, and
 * moves them between the enabled, disabled, frozen, kinematic and dynamic states. A body is
 * enabled exactly when enabledTime is not -1, and it is then also linked into its world's enabled
 * list. Every pose setter writes `transform` and then calls KdtBodyUpdateCOMTransform, so the
 * centre-of-mass frame in korBody follows it. Moves, state changes and destruction walk the body's
 * `constraints` and `namedBy` lists to keep constraint attachments and slots consistent. Two
 * values are shared by the whole process: the auto-disable defaults, copied into each body at
 * reset, and an atomic count of bodies that have a friction callback.
 */
#include "kdt/src/kdtbody.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtcheck.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtfinite.h"
#include "kdt/src/kdtutils.h"
#include "kdt/src/kdtworld.h"

namespace {

// Bodies with a friction direction callback, every world together.
std::atomic<long> sFrictionCallbackBodies{0};

// Process-wide automatic-disable defaults, copied into a body by its reset.
struct AutoDisableDefaults {
    // KdtBodyIsMoving compares this with the squared magnitude of the linear velocity, so the
    // default 0.02 matches a speed of about 0.141.
    KaReal velocity;
    // Also compared with a squared magnitude, here of the angular velocity.
    KaReal angularVelocity;
    // Compared with the squared magnitude of the linear acceleration.
    KaReal acceleration;
    // Compared with the squared magnitude of the angular acceleration.
    KaReal angularAcceleration;
    // A body counts as moving while its enabledTime is below this number of steps.
    int aliveWindow;
};
// The values are in field order: velocity, angular velocity, acceleration, angular acceleration,
// alive window. KdtBodySetDefaultAutoDisableParameters replaces all five at once.
AutoDisableDefaults sAutoDisable = {0.02, 0.001, 0.002, 0.002, 10};

// Tolerance of the orientation checks of the pose setters.
const KaReal kOrientationTolerance = 1e-7;

// Both matrices are stored row by row. The 4x4 has rows of four reals, so element (r, c) sits at r
// * 4 + c. Reals 12 to 14 hold the translation and are not copied.
void copyRotation(KaMatrix3 out, const KaMatrix4 tm)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = tm[r * 4 + c];
}

// The tensors are 3 rows of 4 reals. The fourth column carries per-row scalars, and KdtBodyReset
// stores the mass and the inverse mass in [0][3].
void zero3x4(KaReal m[3][4])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = 0;
}

// Indices 0, 5, 10 and 15 are exactly those with i % 5 == 0, which is the diagonal of a 4x4 stored
// in rows of four.
void bodySetIdentity(KaMatrix4 m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Returns the partition node data to its starting colour. This runs when a body leaves the enabled
// list and at reset, so the next partition pass meets it unvisited.
void resetNodeData(LokdBody *b)
{
    b->node_data.color = kLokdGraphNodeWhite;
    b->node_data.spare = -1;
    b->node_data.groupPartition = 0;
}

// The translation of the centre-of-mass frame is its world position. Force, impulse and
// point-velocity code takes lever arms from this point, not from the body origin.
const KaReal *centreOfMass(const LokdBody *b) { return b->korBody.comTransform + 12; }

// ---------------------------------------------------------------------------
// The constraint side of a body: walks over the nodes of the enabled
// constraints attached to it.

// Clears the partition node and `visited` mark of every attached constraint.
void resetConstraintMarks(LokdBody *b)
{
    for (LokdConstraintNode *n = b->constraints; n; n = n->next) {
        KdtConstraintResetPartitionData(n->constraint);
        // moveConstraintAttachments reuses `visited` as its once-only mark and warns when it finds
        // the mark already set, so clearing it here keeps that check quiet.
        n->constraint->visited = 0;
    }
}

// Re-runs the slot set-up of every attached constraint slot holding the body,
// so that cached solver, velocity and frame pointers follow its new state.
void refreshConstraintSlots(LokdBody *b)
{
    for (LokdConstraintNode *n = b->constraints; n; n = n->next) {
        LokdBaseConstraint *c = n->constraint;
        // The bound is the smaller of bodyCount and the slot array size. A constraint that holds
        // the body in two slots is set up again for each of them.
        for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i)
            if (c->body[i] == b)
                KdtConstraintSetBody(c, i, b);
    }
}

// Records the world attachment (position, primary and secondary axes) of each
// attached constraint that is not a contact, in list order, before a move;
// restores them in the same order after it.
// Each record holds the world position, primary and secondary axes (9 reals).
// Returns null when the body has no such constraint or memory ran out (the
// move then goes ahead without keeping attachments, with a warning).
bool isAttachment(const LokdBaseConstraint *c) { return c->bclH.typeId != kLokdConstraintTypeContact; }

KaReal *recordConstraintAttachments(LokdBody *b)
{
    // The first pass counts the records so that one allocation holds them all. For example, three
    // joints and two contacts give 3 * 9 = 27 reals.
    size_t count = 0;
    for (LokdConstraintNode *n = b->constraints; n; n = n->next)
        count += isAttachment(n->constraint);
    if (count == 0)
        return nullptr;
    KaReal *records = static_cast<KaReal *>(KaMemoryAPI.create(count * 9 * sizeof(KaReal)));
    if (!records) {
        KaWarning(0, "KdtBodySetTransformAndUpdateConstraintAttachments: out of memory; "
                     "constraint attachments move with the body.\n");
        return nullptr;
    }
    KaReal *r = records;
    // The second pass skips contacts with the same test as the count, so the records fill the
    // buffer exactly.
    for (LokdConstraintNode *n = b->constraints; n; n = n->next) {
        if (!isAttachment(n->constraint))
            continue;
        KdtConstraintGetPosition(n->constraint, r);
        KdtConstraintBodyGetAxes(n->constraint, 1, r + 3, r + 6);
        r += 9;
    }
    return records;
}

// The records are read back in the order they were written. This works only because the constraint
// list and the contact filter are the same as when they were recorded. Each constraint gets its
// old world position and axes back, so it stays fixed in the world while the body moves. The
// buffer is freed here.
void restoreConstraintAttachments(LokdBody *b, KaReal *records)
{
    if (!records)
        return;
    const KaReal *r = records;
    for (LokdConstraintNode *n = b->constraints; n; n = n->next) {
        if (!isAttachment(n->constraint))
            continue;
        KdtConstraintSetPosition(n->constraint, r[0], r[1], r[2]);
        KdtConstraintSetAxes(n->constraint, r[3], r[4], r[5], r[6], r[7], r[8]);
        r += 9;
    }
    KaMemoryAPI.destroy(records);
}

// Enables every other dynamic body of the attached constraints.
void wakeConstraintBodies(LokdBody *b)
{
    // KdtBodyWakeUp uses this for a kinematic or frozen body, which cannot enable itself. The test
    // requires the neighbour's stateFlags to equal the dynamic value exactly, so neighbours that
    // are kinematic or frozen are left alone.
    for (LokdConstraintNode *n = b->constraints; n; n = n->next) {
        LokdBaseConstraint *c = n->constraint;
        for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i)
            if (c->body[i] && c->body[i] != b && c->body[i]->stateFlags == kLokdBodyIsDynamic)
                KdtBodyEnable(c->body[i]);
    }
}

// Carries each attached constraint's centre-of-mass-relative attachment
// position through the rigid change `change` of the centre-of-mass frame.
void moveConstraintAttachments(LokdBody *b, const KaMatrix4 change)
{
    // Clears any leftover mark before the walk. A stale mark would stop that constraint from being
    // moved.
    for (LokdConstraintNode *n = b->constraints; n; n = n->next)
        if (n->constraint->visited) {
            if (KA_DEBUG)
                KaWarning(0, "KdtBodySetCenterOfMassRelativeTransform: found a constraint flag not set to 0\n.");
            n->constraint->visited = 0;
        }
    // A constraint can hold the body in several slots and be listed once per
    // slot: the mark makes each constraint move once.
    for (LokdConstraintNode *n = b->constraints; n; n = n->next) {
        LokdBaseConstraint *c = n->constraint;
        if (c->visited)
            continue;
        c->visited = 1;
        for (int i = 0; i < c->bclH.bodyCount && i < kLokdConstraintMaxBodies; ++i) {
            if (c->body[i] != b)
                continue;
            KaVector3 p, q;
            KdtConstraintBodyCOMGetPositionRel(c, i, p);
            // The point is a row vector times a matrix stored in rows of four, and row three is
            // the translation. With no rotation and a translation of (0,0,1), p = (1,2,3) becomes
            // q = (1,2,4).
            for (int k = 0; k < 3; ++k)
                q[k] = p[0] * change[k] + p[1] * change[4 + k] + p[2] * change[8 + k] + change[12 + k];
            KdtConstraintBodyCOMSetPositionRel(c, i, q[0], q[1], q[2]);
        }
    }
    // Clears the marks again, so the next walk and resetConstraintMarks find them at zero.
    for (LokdConstraintNode *n = b->constraints; n; n = n->next)
        n->constraint->visited = 0;
}

// A constraint that still named a destroyed body's record would act on
// whatever body is created in it next: every constraint lets go of it,
// enabled or not, whichever pool holds it; the body's namedBy list finds them
// all. An enabled joint still holding the body is the caller's mistake (its
// owner should have let go first) and is reported; contacts belong to the
// collision pass, which gives them up with their pair, and are released
// silently.
void releaseConstraints(LokdBody *body, const char *operation)
{
    // Counts the enabled constraints that are not contacts. The post-increment is zero only at the
    // first of them, so `first` keeps that constraint's name.
    int enabledJoints = 0;
    const char *first = nullptr;
    for (LokdBodyLink *l = body->namedBy; l; l = l->next) {
        LokdBaseConstraint *c = l->constraint;
        if (c->bclH.typeId != kLokdConstraintTypeContact && KdtConstraintIsEnabled(c) && !enabledJoints++)
            first = c->name;
    }
    if (enabledJoints)
        KaWarning(0,
                  "%s: body %s is destroyed while %d enabled constraint(s) (%s first) still hold it; they let go "
                  "of it.\n",
                  operation, body->name ? body->name : "(unnamed)", enabledJoints, first ? first : "(unnamed)");
    // Reads the list head on every turn instead of keeping a next pointer, because each release
    // unlinks entries from namedBy while the loop runs.
    while (LokdBodyLink *l = body->namedBy) {
        KdtConstraintReleaseBody(l->constraint, body);
        if (body->namedBy == l) // cannot happen: the release empties every slot holding the body
            KdtConstraintLinkSlotBody(l->constraint, static_cast<int>(l - l->constraint->bodyLink), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Enable-list links

void linkEnabled(LokdBody *b, LokdWorld *w)
{
    // Pushes the body onto the front of the list. enabledPrevLink points at whichever pointer
    // points to this body, either the list head or the previous body's enabledNext. Unlinking
    // therefore needs no walk and no special case for the head.
    b->enabledNext = w->enabledBodies;
    b->enabledPrevLink = &w->enabledBodies;
    if (w->enabledBodies)
        w->enabledBodies->enabledPrevLink = &b->enabledNext;
    w->enabledBodies = b;
    ++w->enabledBodyCount;
}

void unlinkEnabled(LokdBody *b, LokdWorld *w)
{
    // The null checks make unlinking a body that was never linked harmless. The count is still
    // decremented, so callers call this only while enabledTime is not -1.
    if (b->enabledPrevLink)
        *b->enabledPrevLink = b->enabledNext;
    if (b->enabledNext)
        b->enabledNext->enabledPrevLink = b->enabledPrevLink;
    b->enabledNext = nullptr;
    b->enabledPrevLink = nullptr;
    --w->enabledBodyCount;
}

// Only a fully dynamic body is accepted. Any kinematic or frozen bit makes stateFlags differ and
// the call does nothing.
void enableBody(LokdBody *b, bool withCallback)
{
    if (b->stateFlags != kLokdBodyIsDynamic)
        return;
    LokdWorld *w = b->world;
    // The body is linked, and the callback fires, only when it passes from disabled to enabled
    // inside a world. Enabling an enabled body adds no second link.
    if (b->enabledTime == -1 && w) {
        linkEnabled(b, w);
        if (withCallback && w->enableCallback)
            w->enableCallback(b);
    }
    // Even an enabled body has its count restarted. A body at enabledTime 50 goes back to 0 and so
    // counts as moving for another aliveWindow steps.
    b->enabledTime = 0;
}

// Unlike enableBody, there is no state check here, so kinematic and frozen bodies can be disabled
// too.
void disableBody(LokdBody *b, bool withCallback)
{
    LokdWorld *w = b->world;
    if (b->enabledTime != -1 && w) {
        unlinkEnabled(b, w);
        if (withCallback && w->disableCallback)
            w->disableCallback(b);
        resetNodeData(b);
        b->flag = 0;
        resetConstraintMarks(b);
    }
    // These two are set whether or not the body was linked, so a disabled body always reads
    // partition -1 and enabledTime -1.
    b->partition = -1;
    b->enabledTime = -1;
}

// Stores an inertia tensor given in the centre-of-mass frame and its inverse;
// the world tensors take the same values until the solver rotates them.
void storeInertia(LokdBody *b, const KaMatrix3 inertia)
{
    // The inverse comes back one row at a time into the row arrays. Only the 3x3 parts are
    // written, so the mass and inverse mass in column 3 are kept.
    KdtKorBody &k = b->korBody;
    KaMatrix3SymmetricInvertRows(inertia, k.bodyInvInertia[0], k.bodyInvInertia[1],
                                 k.bodyInvInertia[2]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            k.bodyInertia[r][c] = inertia[r * 3 + c];
            k.worldInertia[r][c] = inertia[r * 3 + c];
            k.worldInvInertia[r][c] = k.bodyInvInertia[r][c];
        }
}

// Only debug builds check. The tensor is stored even when it fails.
void warnInertia(const KaMatrix3 m)
{
    if (!KA_DEBUG)
        return;
    // Compares the off-diagonal pairs (0,1)/(1,0), (0,2)/(2,0) and (1,2)/(2,1) of the row-major
    // 3x3.
    if (m[1] != m[3] || m[2] != m[6] || m[5] != m[7])
        KaWarning(12, "Inertia tensor matrix is non-symmetric.\n");
    if (m[0] <= 0 || m[4] <= 0 || m[8] <= 0)
        KaWarning(12, "Inertia tensor is zero or less.\n");
}

} // namespace

// Destroyed records carry kLokdBodyDestroyedTag, so a handle to a freed or destroyed body fails
// this test.
int KdtBodyIsValid(LokdBodyID body)
{
    return body && body->korBody.tag == kLokdBodyValidTag;
}

// ---------------------------------------------------------------------------
// Creation and destruction

LokdBodyID KdtBodyCreate(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtBodyCreate", nullptr);
    // Takes a record from the world's own body pool, then inserts it into the world's lists.
    LokdBody *b = KdtBodyCreateInPool(&world->bodyPool);
    if (!b)
        return nullptr;
    KdtWorldInsertBody(world, b);
    return b;
}

LokdBodyID KdtBodyCreateInPool(LokPool *pool)
{
    // A null pool is treated like an empty one.
    void *record = pool ? LokPoolGetStruct(pool) : nullptr;
    if (!record) {
        if (KA_DEBUG) {
            KaInfo(0, "(%s line %d): \n", KaFileBaseName(__FILE__), __LINE__);
            KaWarning(0, "KdtBodyCreate: Body Pool Too Small.\n");
        }
        return nullptr;
    }
    // The solver loads the tensors and vectors of korBody with aligned loads.
    if (KA_DEBUG && reinterpret_cast<uintptr_t>(record) % 16 != 0)
        KaFatalError(0, "Assertion failed: %s, file %s, line %d\n", "(long unsigned)b % 16 == 0",
                     KaFileBaseName(__FILE__), __LINE__);
    // The record lives in pool memory. KdtBodyDestroy hands it back with LokPoolPutStruct and runs
    // no destructor.
    LokdBody *b = new (record) LokdBody;
    b->world = nullptr;
    b->namedBy = nullptr;
    // The tag, enabledTime and stateFlags are set before KdtBodyReset because the reset reads
    // them. With enabledTime at -1 it does not try to disable the body.
    b->korBody.tag = kLokdBodyValidTag;
    b->korBody.partition_index = 0;
    b->korBody.solverGroup = -1;
    b->enabledTime = -1;
    b->stateFlags = kLokdBodyIsDynamic;
    // Reset disables an enabled body; a fresh record is disabled already, so
    // the links it would read are not consulted.
    KdtBodyReset(b);
    // KdtBodyReset does not touch the list links, so they are cleared here after it.
    b->next = nullptr;
    b->prevLink = nullptr;
    b->enabledNext = nullptr;
    b->enabledPrevLink = nullptr;
    b->constraints = nullptr;
    // Assigned directly rather than through the setter, so the process-wide callback count is not
    // changed for a body that never had a callback.
    b->frictionDirectionCallback = nullptr;
    b->frictionDirectionData = nullptr;
    return b;
}

void KdtBodyDestroy(LokdBodyID body, LokPool *pool)
{
    KDT_CHECK_BODY(body, "KdtBodyDestroy", );
    // A second destroy would put the record on the pool's free list twice.
    if (body->korBody.tag != kLokdBodyValidTag || !pool)
        return;
    if (body->world) {
        releaseConstraints(body, "KdtBodyDestroy");
        // A debug build stops here with fatal error 3. Other builds remove the body from its world
        // and carry on.
        if (KA_DEBUG)
            KaFatalError(3, "The body has to be remove from the world prior to deletion. \n");
        // Giving back a record the world still links would leave dangling
        // pointers in its lists: take it out first.
        KdtWorldRemoveBody(body);
    }
    releaseConstraints(body, "KdtBodyDestroy");
    // Goes through the setter so that, if the body had a callback, the process-wide count drops by
    // one.
    KdtBodySetFrictionDirectionCallback(body, nullptr, nullptr);
    // The tag changes before the record goes back to the pool, so KdtBodyIsValid rejects stale
    // handles to it.
    body->korBody.tag = kLokdBodyDestroyedTag;
    LokPoolPutStruct(pool, body);
}

void KdtBodyDestroyInWorld(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyDestroyInWorld", );
    LokdWorld *w = body->world;
    if (!w) {
        KaWarning(0, "KdtBodyDestroyInWorld: Body is not in a world.\n");
        return;
    }
    // Constraints let go and the body leaves the world's lists first. Only then does the record go
    // back to that world's body pool.
    releaseConstraints(body, "KdtBodyDestroyInWorld");
    KdtWorldRemoveBody(body);
    KdtBodyDestroy(body, &w->bodyPool);
}

LokdBodyID KdtBodyCopy(LokdBodyID body, LokdWorldID world)
{
    (void)body;
    LokdBody *fresh = KdtBodyCreate(world);
    KaFatalError(0, "KdtBodyCopy: NOT YET IMPLEMENTED.\n");
    return fresh;
}

void KdtBodyReset(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyReset", );
    LokdBody *b = body;
    KdtKorBody &k = b->korBody;
    // Goes through KdtBodyDisable with its callback, so the world hears that the body left the
    // enabled list.
    if (b->enabledTime != -1)
        KdtBodyDisable(b);
    k.invMass = 1;
    k.flags = 0;
    k.linearVelocityDamping = 0;
    k.angularVelocityDamping = 0;
    b->stateFlags = kLokdBodyIsDynamic;
    // The tensors are zeroed before the mass slots are written below.
    // KdtBodySetSphericalInertiaTensor then fills only the 3x3 parts and leaves the mass slots as
    // they are.
    zero3x4(k.worldInertia);
    zero3x4(k.worldInvInertia);
    zero3x4(k.bodyInertia);
    zero3x4(k.bodyInvInertia);
    KdtBodyResetDynamics(b);
    b->impulsePending = 0;
    k.quaternion[0] = 1;
    k.quaternion[1] = k.quaternion[2] = k.quaternion[3] = 0;
    k.worldInertia[0][3] = 1;    // mass
    k.worldInvInertia[0][3] = 1; // inverse mass
    k.inertiaSpherical = 0;      // no world inertia computed yet
    k.effectiveInverted = 0;     // no effective inertia inverted yet
    k.fastSpinAxis[0] = 0;
    k.fastSpinAxis[1] = 1;
    k.fastSpinAxis[2] = 0;
    bodySetIdentity(k.comTransform);
    bodySetIdentity(b->transform);
    bodySetIdentity(b->comRelativeInverse);
    // Gives a tensor of 0.4 * identity, with the inverse 2.5 * identity.
    KdtBodySetSphericalInertiaTensor(b, 0.4);
    b->hasComOffset = 0;
    b->partition = -1;
    b->mass = 1;
    // The thresholds are copied from the process-wide defaults as they stand now. Later changes to
    // the defaults reach a body only when it is reset again.
    b->velocityThreshold = sAutoDisable.velocity;
    b->angularVelocityThreshold = sAutoDisable.angularVelocity;
    b->accelerationThreshold = sAutoDisable.acceleration;
    b->angularAccelerationThreshold = sAutoDisable.angularAcceleration;
    b->aliveWindow = sAutoDisable.aliveWindow;
    b->flag = 0;
    b->userData = nullptr;
    b->name = nullptr;
    b->safeTime = DBL_MAX;
    // Runs after the identity transform and centre-of-mass offset are set, so the centre-of-mass
    // frame follows from that identity pose.
    KdtBodyUpdateCOMTransform(b);
    resetNodeData(b);
    b->node_data.depth = 0;
    // Each body starts as the root of its own merge set, with depth 0.
    b->node_data.mergeRoot = b;
}

int KdtBodyResetDynamics(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyResetDynamics", 0);
    KdtKorBody &k = body->korBody;
    // Zeroes the accumulated loads, the momenta, the motion and the last-step loads.
    KaReal *vectors[] = {k.force, k.torque, k.constraintForce, k.constraintTorque,
                         k.linearMomentum, k.angularMomentum, k.linearVelocity,
                         k.angularVelocity, k.linearAcceleration, k.angularAcceleration,
                         body->lastForce, body->lastTorque};
    for (KaReal *v : vectors)
        KaVectorZero(v, 3);
    zero3x4(k.tensionStiffness);
    KaVectorZero(k.tensionTurn, 3);
    // Impulses are kept as four reals, so all four are cleared.
    KaVectorZero(body->linearImpulse, 4);
    KaVectorZero(body->angularImpulse, 4);
    // Returns 1 only for a dynamic, enabled body, and then enabledTime restarts at 0. A body that
    // is not dynamic is left with enabledTime -1 and gets 0, as does a disabled dynamic body.
    if (body->stateFlags != kLokdBodyIsDynamic) {
        body->enabledTime = -1;
        return 0;
    }
    if (body->enabledTime != -1) {
        body->enabledTime = 0;
        return 1;
    }
    return 0;
}

void KdtBodyGetMotion(LokdBodyID body, LokdBodyMotion *out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetMotion", );
    // A null output is ignored. Everything else is copied as it stands, with no recomputation.
    if (!out)
        return;
    const KdtKorBody &k = body->korBody;
    std::memcpy(out->transform, body->transform, sizeof out->transform);
    std::memcpy(out->comTransform, k.comTransform, sizeof out->comTransform);
    std::memcpy(out->quaternion, k.quaternion, sizeof out->quaternion);
    std::memcpy(out->linearVelocity, k.linearVelocity, sizeof out->linearVelocity);
    std::memcpy(out->angularVelocity, k.angularVelocity, sizeof out->angularVelocity);
    std::memcpy(out->linearAcceleration, k.linearAcceleration, sizeof out->linearAcceleration);
    std::memcpy(out->angularAcceleration, k.angularAcceleration, sizeof out->angularAcceleration);
}

void KdtBodySetMotion(LokdBodyID body, const LokdBodyMotion *in)
{
    KDT_CHECK_BODY(body, "KdtBodySetMotion", );
    // The check is all or nothing: one non-finite value in any array rejects the whole motion.
    if (!in || !KdtFiniteArray("KdtBodySetMotion", in->transform, 16) ||
        !KdtFiniteArray("KdtBodySetMotion", in->comTransform, 16) ||
        !KdtFiniteArray("KdtBodySetMotion", in->quaternion, 4) ||
        !KdtFiniteArray("KdtBodySetMotion", in->linearVelocity, 3) ||
        !KdtFiniteArray("KdtBodySetMotion", in->angularVelocity, 3) ||
        !KdtFiniteArray("KdtBodySetMotion", in->linearAcceleration, 3) ||
        !KdtFiniteArray("KdtBodySetMotion", in->angularAcceleration, 3))
        return;
    KdtKorBody &k = body->korBody;
    // transform and comTransform are written side by side, with no call to
    // KdtBodyUpdateCOMTransform. The caller must pass a consistent pair, such as one taken from
    // KdtBodyGetMotion. The body is not woken.
    std::memcpy(body->transform, in->transform, sizeof body->transform);
    std::memcpy(k.comTransform, in->comTransform, sizeof k.comTransform);
    std::memcpy(k.quaternion, in->quaternion, sizeof k.quaternion);
    std::memcpy(k.linearVelocity, in->linearVelocity, sizeof k.linearVelocity);
    std::memcpy(k.angularVelocity, in->angularVelocity, sizeof k.angularVelocity);
    std::memcpy(k.linearAcceleration, in->linearAcceleration, sizeof k.linearAcceleration);
    std::memcpy(k.angularAcceleration, in->angularAcceleration, sizeof k.angularAcceleration);
}

// ---------------------------------------------------------------------------
// Getters

LokdWorldID KdtBodyGetWorld(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetWorld", nullptr);
    return body->world;
}

int KdtBodyGetPartition(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetPartition", -1);
    return body->partition;
}

int KdtBodyGetLastPartitionIndex(LokdBodyID body)
{
    KDT_GUARD_NULL(body, -1);
    return body->korBody.partition_index;
}

KaReal *KdtBodyGetTransformPtr(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetTransformPtr", nullptr);
    return body->transform;
}

void KdtBodyGetTransform(LokdBodyID body, KaMatrix4 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetTransform", );
    KaMatrix4Copy(out, body->transform);
}

KaReal *KdtBodyGetCOMTransformPtr(LokdBodyID body)
{
    KDT_GUARD_NULL(body, nullptr);
    return body->korBody.comTransform;
}

void *KdtBodyGetUserData(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetUserData", nullptr);
    return body->userData;
}

KaReal KdtBodyGetMass(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetMass", 0);
    return body->mass;
}

// Returns the world-frame tensor. After KdtBodySetInertiaTensor this equals the body-frame one
// until the solver rotates it.
void KdtBodyGetInertiaTensor(LokdBodyID body, KaMatrix3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetInertiaTensor", );
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = body->korBody.worldInertia[r][c];
}

void KdtBodyGetPosition(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetPosition", );
    KaVector3Copy(out, body->transform + 12);
}

void KdtBodyGetQuaternion(LokdBodyID body, KaVector4 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetQuaternion", );
    KaVector4Copy(out, body->korBody.quaternion);
}

void KdtBodyGetOrientation(LokdBodyID body, KaMatrix3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetOrientation", );
    copyRotation(out, body->transform);
}

void KdtBodyGetLinearVelocity(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetLinearVelocity", );
    KaVector3Copy(out, body->korBody.linearVelocity);
}

KaReal *KdtBodyGetLinearVelocityPtr(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetLinearVelocityPtr", nullptr);
    return body->korBody.linearVelocity;
}

void KdtBodyGetAngularVelocity(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetAngularVelocity", );
    KaVector3Copy(out, body->korBody.angularVelocity);
}

KaReal *KdtBodyGetAngularVelocityPtr(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetAngularVelocityPtr", nullptr);
    return body->korBody.angularVelocity;
}

void KdtBodyGetLinearAcceleration(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetLinearAcceleration", );
    KaVector3Copy(out, body->korBody.linearAcceleration);
}

void KdtBodyGetAngularAcceleration(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetAngularAcceleration", );
    KaVector3Copy(out, body->korBody.angularAcceleration);
}

void KdtBodyGetFastSpinAxis(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetFastSpinAxis", );
    KaVector3Copy(out, body->korBody.fastSpinAxis);
}

KaReal KdtBodyGetLinearVelocityDamping(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetLinearVelocityDamping", 0);
    return body->korBody.linearVelocityDamping;
}

KaReal KdtBodyGetAngularVelocityDamping(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetAngularVelocityDamping", 0);
    return body->korBody.angularVelocityDamping;
}

void KdtBodyGetForce(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetForce", );
    KaVector3Copy(out, body->korBody.force);
}

void KdtBodyGetTorque(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetTorque", );
    KaVector3Copy(out, body->korBody.torque);
}

void KdtBodyGetLastForces(LokdBodyID body, KaVector3 force, KaVector3 torque)
{
    KDT_CHECK_BODY(body, "KdtBodyGetLastForces", );
    KaVector3Copy(force, body->lastForce);
    KaVector3Copy(torque, body->lastTorque);
}

int KdtBodyGetEnabledTime(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetEnabledTime", -1);
    return body->enabledTime;
}

void KdtBodyGetCenterOfMassRelativeTransform(LokdBodyID body, KaMatrix4 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetCenterOfMassRelativeTransform", );
    // The body stores the inverse of the relative transform, so inverting it again gives back the
    // transform as it was set.
    KaMatrix4Copy(out, body->comRelativeInverse);
    KaMatrix4TMInvert(out);
}

void KdtBodyGetCenterOfMassPosition(LokdBodyID body, KaVector3 out)
{
    KDT_CHECK_BODY(body, "KdtBodyGetCenterOfMassPosition", );
    KaVector3Copy(out, centreOfMass(body));
}

KaReal KdtBodyGetSafeTime(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetSafeTime", 0);
    return body->safeTime;
}

int KdtBodyGetSolverGroup(LokdBodyID body)
{
    KDT_GUARD_NULL(body, -1);
    return body->korBody.solverGroup;
}

int KdtBodyIsEnabled(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyIsEnabled", 0);
    return body->enabledTime != -1;
}

int KdtBodyIsDynamic(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyIsDynamic", 0);
    return body->stateFlags == kLokdBodyIsDynamic;
}

int KdtBodyIsKinematic(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyIsKinematic", 0);
    // Dynamic is tested by equality and kinematic or frozen by a bit test, so a body can be both
    // kinematic and frozen.
    return (body->stateFlags & kLokdBodyIsKinematic) != 0;
}

int KdtBodyIsFrozen(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyDisable", 0);
    return (body->stateFlags & kLokdBodyIsFrozen) != 0;
}

int KdtBodyIsFastSpinAxisEnabled(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodySetNoFastSpinAxis", 0);
    return (body->korBody.flags & kKdtKorBodyFastSpinAxis) != 0;
}

int KdtBodyIsSphericalInertiaEnabled(LokdBodyID body)
{
    KDT_GUARD_NULL(body, 0);
    return (body->korBody.flags & kKdtKorBodySphericalInertia) != 0;
}

LokdBodyID KdtBodyGetFirst(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtBodyGetFirst", nullptr);
    return world->bodies;
}

LokdBodyID KdtBodyGetNext(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyGetNext", nullptr);
    return body->next;
}

void KdtBodyGetVelocityAtPoint(LokdBodyID body, const KaVector3 point, KaVector3 out)
{
    // Gives v + w x r, with r measured from the centre of mass. For w = (0,0,1) and r = (1,0,0)
    // this adds (0,1,0) to v. A null body leaves the output at zero.
    KaVectorZero(out, 3);
    if (!body)
        return;
    const KdtKorBody &k = body->korBody;
    KaVector3 r, wxr;
    KaVector3Subtract(r, point, centreOfMass(body));
    KaVector3Cross(wxr, k.angularVelocity, r);
    KaVector3Add(out, k.linearVelocity, wxr);
}

void KdtBodyGetAccelerationAtPoint(LokdBodyID body, const KaVector3 point, KaVector3 out)
{
    KaVectorZero(out, 3);
    if (!body)
        return;
    const KdtKorBody &k = body->korBody;
    KaVector3 r, wxr, centripetal, tangential;
    KaVector3Subtract(r, point, centreOfMass(body));
    // Gives a + w x (w x r) + alpha x r. For w = (0,0,2) and r = (1,0,0): w x r = (0,2,0), and the
    // centripetal term is (-4,0,0), pointing to the centre with size w^2 * |r| = 4.
    KaVector3Cross(wxr, k.angularVelocity, r);
    KaVector3Cross(centripetal, k.angularVelocity, wxr);
    KaVector3Cross(tangential, k.angularAcceleration, r);
    KaVector3Add(out, k.linearAcceleration, centripetal);
    KaVector3Add(out, out, tangential);
}

KaReal KdtBodyGetKineticEnergy(LokdBodyID body)
{
    if (!body)
        return 0;
    const KdtKorBody &k = body->korBody;
    const KaReal *w = k.angularVelocity;
    KaReal rotational = 0;
    for (int r = 0; r < 3; ++r)
        rotational += w[r] * (k.worldInertia[r][0] * w[0] + k.worldInertia[r][1] * w[1] +
                              k.worldInertia[r][2] * w[2]);
    return 0.5 * (body->mass * KaVector3MagnitudeSqr(k.linearVelocity) + rotational);
}

// ---------------------------------------------------------------------------
// Simple setters

void KdtBodySetUserData(LokdBodyID body, void *userData)
{
    KDT_CHECK_BODY(body, "KdtBodySetUserData", );
    body->userData = userData;
}

void KdtBodySetLinearVelocity(LokdBodyID body, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_BODY(body, "KdtBodySetLinearVelocity", );
    if (!KdtFiniteArguments("KdtBodySetLinearVelocity", {x, y, z}))
        return;
    KaReal *v = body->korBody.linearVelocity;
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

void KdtBodySetAngularVelocity(LokdBodyID body, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_BODY(body, "KdtBodySetAngularVelocity", );
    if (!KdtFiniteArguments("KdtBodySetAngularVelocity", {x, y, z}))
        return;
    KaReal *w = body->korBody.angularVelocity;
    w[0] = x;
    w[1] = y;
    w[2] = z;
}

void KdtBodySetLinearVelocityDamping(LokdBodyID body, KaReal damping)
{
    KDT_CHECK_BODY(body, "KdtBodySetLinearVelocityDamping", );
    if (!KdtFiniteArguments("KdtBodySetLinearVelocityDamping", {damping}))
        return;
    body->korBody.linearVelocityDamping = damping;
}

void KdtBodySetAngularVelocityDamping(LokdBodyID body, KaReal damping)
{
    KDT_CHECK_BODY(body, "KdtBodySetAngularVelocityDamping", );
    if (!KdtFiniteArguments("KdtBodySetAngularVelocityDamping", {damping}))
        return;
    body->korBody.angularVelocityDamping = damping;
}

void KdtBodySetSafeTime(LokdBodyID body, KaReal seconds)
{
    KDT_CHECK_BODY(body, "KdtBodySetSafeTime", );
    if (!KdtFiniteArguments("KdtBodySetSafeTime", {seconds}))
        return;
    body->safeTime = seconds;
}

void KdtBodySetSolverGroup(LokdBodyID body, int group)
{
    KDT_GUARD_NULL(body, );
    body->korBody.solverGroup = group;
}

void KdtBodySetEnabledTime(LokdBodyID body, int steps)
{
    KDT_CHECK_BODY(body, "KdtBodySetEnabledTime", );
    // Ignored for a disabled body, so setting the count can never enable a body.
    if (body->enabledTime != -1)
        body->enabledTime = steps;
}

void KdtBodySetSphericalInertiaEnabled(LokdBodyID body, int enabled)
{
    KDT_GUARD_NULL(body, );
    if (enabled)
        body->korBody.flags |= kKdtKorBodySphericalInertia;
    else
        body->korBody.flags &= ~kKdtKorBodySphericalInertia;
}

void KdtBodySetNoFastSpinAxis(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodySetNoFastSpinAxis", );
    body->korBody.flags &= ~kKdtKorBodyFastSpinAxis;
}

void KdtBodySetFrictionDirectionCallback(LokdBodyID body, LokdFrictionDirectionCallback callback,
                                         void *data)
{
    KDT_GUARD_NULL(body, );
    // The count changes only when the body goes from no callback to one, or back. The negations
    // compare nullness, so replacing one callback with another leaves it unchanged.
    if (!body->frictionDirectionCallback != !callback)
        sFrictionCallbackBodies.fetch_add(callback ? 1 : -1, std::memory_order_relaxed);
    body->frictionDirectionCallback = callback;
    body->frictionDirectionData = data;
}

long KdtBodyGetFrictionCallbackCount(void) { return sFrictionCallbackBodies.load(std::memory_order_relaxed); }

void KdtBodyResetVelocityAndAcceleration(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyResetVelocityAndAcceleration", );
    KdtKorBody &k = body->korBody;
    KaVectorZero(k.linearVelocity, 3);
    KaVectorZero(k.angularVelocity, 3);
    KaVectorZero(k.linearAcceleration, 3);
    KaVectorZero(k.angularAcceleration, 3);
}

// ---------------------------------------------------------------------------
// Automatic disabling

KaReal KdtBodyGetAutoDisableVelocityThreshold(LokdBodyID body)
{
    KDT_CHECK_WORLD(body, "KdtBodyGetAutoDisableVelocityThreshold", 0);
    return body->velocityThreshold;
}

KaReal KdtBodyGetAutoDisableAngularVelocityThreshold(LokdBodyID body)
{
    KDT_CHECK_WORLD(body, "KdtBodyGetAutoDisableAngularVelocityThreshold", 0);
    return body->angularVelocityThreshold;
}

KaReal KdtBodyGetAutoDisableAccelerationThreshold(LokdBodyID body)
{
    KDT_CHECK_WORLD(body, "KdtBodyGetAutoDisableAccelerationThreshold", 0);
    return body->accelerationThreshold;
}

KaReal KdtBodyGetAutoDisableAngularAccelerationThreshold(LokdBodyID body)
{
    KDT_CHECK_WORLD(body, "KdtBodyGetAutoDisableAngularAccelerationThreshold", 0);
    return body->angularAccelerationThreshold;
}

int KdtBodyGetAutoDisableAliveWindow(LokdBodyID body)
{
    KDT_CHECK_WORLD(body, "KdtBodyGetAutoDisableAliveWindow", 0);
    return body->aliveWindow;
}

int KdtBodySetAutoDisableVelocityThreshold(LokdBodyID body, KaReal threshold)
{
    KDT_CHECK_WORLD(body, "KdtBodySetAutoDisableVelocityThreshold", 0);
    // Non-finite values are rejected. The return value is 0 on both paths.
    if (!KdtFiniteArguments("KdtBodySetAutoDisableVelocityThreshold", {threshold}))
        return 0;
    body->velocityThreshold = threshold;
    return 0;
}

int KdtBodySetAutoDisableAngularVelocityThreshold(LokdBodyID body, KaReal threshold)
{
    KDT_CHECK_WORLD(body, "KdtBodySetAutoDisableAngularVelocityThreshold", 0);
    if (!KdtFiniteArguments("KdtBodySetAutoDisableAngularVelocityThreshold", {threshold}))
        return 0;
    body->angularVelocityThreshold = threshold;
    return 0;
}

int KdtBodySetAutoDisableAccelerationThreshold(LokdBodyID body, KaReal threshold)
{
    KDT_CHECK_WORLD(body, "KdtBodySetAutoDisableAccelerationThreshold", 0);
    if (!KdtFiniteArguments("KdtBodySetAutoDisableAccelerationThreshold", {threshold}))
        return 0;
    body->accelerationThreshold = threshold;
    return 0;
}

int KdtBodySetAutoDisableAngularAccelerationThreshold(LokdBodyID body, KaReal threshold)
{
    KDT_CHECK_WORLD(body, "KdtBodySetAutoDisableAngularAccelerationThreshold", 0);
    if (!KdtFiniteArguments("KdtBodySetAutoDisableAngularAccelerationThreshold", {threshold}))
        return 0;
    body->angularAccelerationThreshold = threshold;
    return 0;
}

int KdtBodySetAutoDisableAliveWindow(LokdBodyID body, int steps)
{
    KDT_CHECK_WORLD(body, "KdtBodySetAutoDisableAliveWindow", 0);
    // Any integer is accepted. A negative window means the window test in KdtBodyIsMoving never
    // holds.
    body->aliveWindow = steps;
    return 0;
}

void KdtBodySetDefaultAutoDisableParameters(KaReal velocity, KaReal angularVelocity,
                                            KaReal acceleration, KaReal angularAcceleration,
                                            int aliveWindow)
{
    // aliveWindow is an int and is not checked. A non-finite real rejects all five values.
    if (!KdtFiniteArguments("KdtBodySetDefaultAutoDisableParameters",
                            {velocity, angularVelocity, acceleration, angularAcceleration}))
        return;
    sAutoDisable = {velocity, angularVelocity, acceleration, angularAcceleration, aliveWindow};
}

void KdtBodyGetDefaultAutoDisableParameters(KaReal *velocity, KaReal *angularVelocity,
                                            KaReal *acceleration, KaReal *angularAcceleration,
                                            int *aliveWindow)
{
    // Each output may be null and is then skipped.
    if (velocity)
        *velocity = sAutoDisable.velocity;
    if (angularVelocity)
        *angularVelocity = sAutoDisable.angularVelocity;
    if (acceleration)
        *acceleration = sAutoDisable.acceleration;
    if (angularAcceleration)
        *angularAcceleration = sAutoDisable.angularAcceleration;
    if (aliveWindow)
        *aliveWindow = sAutoDisable.aliveWindow;
}

int KdtBodyIsMoving(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyIsMoving", 0);
    const KdtKorBody &k = body->korBody;
    // The squared magnitudes are compared with the thresholds. A body whose enabledTime is below
    // aliveWindow counts as moving anyway: with the default window of 10, enabledTime 3 is moving
    // even at rest.
    return KaVector3MagnitudeSqr(k.linearVelocity) > body->velocityThreshold ||
           KaVector3MagnitudeSqr(k.angularVelocity) > body->angularVelocityThreshold ||
           KaVector3MagnitudeSqr(k.linearAcceleration) > body->accelerationThreshold ||
           KaVector3MagnitudeSqr(k.angularAcceleration) > body->angularAccelerationThreshold ||
           body->enabledTime < body->aliveWindow;
}

// ---------------------------------------------------------------------------
// Forces and impulses

void KdtBodyAddForce(LokdBodyID body, KaReal fx, KaReal fy, KaReal fz)
{
    KDT_CHECK_BODY(body, "KdtBodyAddForce", );
    if (!KdtFiniteArguments("KdtBodyAddForce", {fx, fy, fz}))
        return;
    KaReal *f = body->korBody.force;
    // Forces add up until KdtBodyResetForces. Applied at the centre of mass, they give no torque.
    f[0] += fx;
    f[1] += fy;
    f[2] += fz;
}

void KdtBodyAddForceAtPosition(LokdBodyID body, KaReal fx, KaReal fy, KaReal fz, KaReal px,
                               KaReal py, KaReal pz)
{
    KDT_CHECK_BODY(body, "KdtBodyAddForceAtPosition", );
    if (!KdtFiniteArguments("KdtBodyAddForceAtPosition", {fx, fy, fz, px, py, pz}))
        return;
    KdtKorBody &k = body->korBody;
    const KaVector3 f = {fx, fy, fz};
    const KaVector3 p = {px, py, pz};
    KaVector3 r, moment;
    // The torque is r x f about the centre of mass. A force (0,1,0) at r = (1,0,0) adds the torque
    // (0,0,1).
    KaVector3Subtract(r, p, centreOfMass(body));
    KaVector3Cross(moment, r, f);
    KaVector3Add(k.force, k.force, f);
    KaVector3Add(k.torque, k.torque, moment);
}

void KdtBodyAddForceAtLocalPosition(LokdBodyID body, KaReal fx, KaReal fy, KaReal fz, KaReal px,
                                    KaReal py, KaReal pz)
{
    KDT_CHECK_BODY(body, "KdtBodyAddForceAtLocalPosition", );
    if (!KdtFiniteArguments("KdtBodyAddForceAtLocalPosition", {fx, fy, fz, px, py, pz}))
        return;
    const KaVector3 local = {px, py, pz};
    KaVector3 world;
    // The local point is turned by the body's rotation and moved by the body origin (not the
    // centre of mass). The world-space overload then takes the lever arm from the centre of mass.
    KaMatrix4TMRotate(world, body->transform, local);
    KaVector3Add(world, world, body->transform + 12);
    KdtBodyAddForceAtPosition(body, fx, fy, fz, world[0], world[1], world[2]);
}

void KdtBodyAddTorque(LokdBodyID body, KaReal tx, KaReal ty, KaReal tz)
{
    KDT_CHECK_BODY(body, "KdtBodyAddTorque", );
    if (!KdtFiniteArguments("KdtBodyAddTorque", {tx, ty, tz}))
        return;
    KaReal *t = body->korBody.torque;
    t[0] += tx;
    t[1] += ty;
    t[2] += tz;
}

void KdtBodyAddImpulse(LokdBodyID body, KaReal jx, KaReal jy, KaReal jz)
{
    KDT_CHECK_BODY(body, "KdtBodyAddImpulse", );
    if (!KdtFiniteArguments("KdtBodyAddImpulse", {jx, jy, jz}))
        return;
    body->linearImpulse[0] += jx;
    body->linearImpulse[1] += jy;
    body->linearImpulse[2] += jz;
    // Marks that impulses are waiting, for whatever step consumes linearImpulse and
    // angularImpulse. KdtBodyReset clears this mark.
    body->impulsePending = 1;
}

void KdtBodyAddImpulseAtPosition(LokdBodyID body, KaReal jx, KaReal jy, KaReal jz, KaReal px,
                                 KaReal py, KaReal pz)
{
    KDT_CHECK_BODY(body, "KdtBodyAddImpulseAtPosition", );
    if (!KdtFiniteArguments("KdtBodyAddImpulseAtPosition", {jx, jy, jz, px, py, pz}))
        return;
    const KaVector3 j = {jx, jy, jz};
    const KaVector3 p = {px, py, pz};
    KaVector3 r, moment;
    // Same lever arm as for forces: an impulse off the centre of mass adds r x j to the angular
    // impulse.
    KaVector3Subtract(r, p, centreOfMass(body));
    KaVector3Cross(moment, r, j);
    KaVector3Add(body->linearImpulse, body->linearImpulse, j);
    KaVector3Add(body->angularImpulse, body->angularImpulse, moment);
    body->impulsePending = 1;
}

void KdtBodyResetForces(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyResetForces", );
    KdtKorBody &k = body->korBody;
    // The applied force and torque are saved for KdtBodyGetLastForces before they are zeroed. The
    // constraint loads are cleared without being saved.
    KaVector3Copy(body->lastForce, k.force);
    KaVector3Copy(body->lastTorque, k.torque);
    KaVectorZero(k.force, 3);
    KaVectorZero(k.torque, 3);
    KaVectorZero(k.constraintForce, 3);
    KaVectorZero(k.constraintTorque, 3);
    zero3x4(k.tensionStiffness);
    KaVectorZero(k.tensionTurn, 3);
}

// ---------------------------------------------------------------------------
// Pose, mass and inertia

void KdtBodySetTransform(LokdBodyID body, const KaMatrix4 tm)
{
    KDT_CHECK_BODY(body, "KdtBodySetTransform", );
    if (!KdtFiniteArray("KdtBodySetTransform", tm, 16))
        return;
    // Only debug builds check, and only with a warning. An invalid rotation is still stored.
    if (KA_DEBUG) {
        KaMatrix3 r;
        copyRotation(r, tm);
        if (!KaMatrix3IsValidOrientation(r, kOrientationTolerance))
            KaWarning(12, "KdtBodySetTransform: Transformation matrix of body is invalid.\n");
    }
    // Constraint attachments keep their place in the body frame and so move with it. The variant
    // below keeps them fixed in the world instead.
    KaMatrix4Copy(body->transform, tm);
    KdtBodyUpdateCOMTransform(body);
}

void KdtBodySetTransformAndUpdateConstraintAttachments(LokdBodyID body, const KaMatrix4 tm)
{
    KDT_CHECK_BODY(body, "KdtBodySetTransformAndUpdateConstraintAttachments", );
    if (!KdtFiniteArray("KdtBodySetTransformAndUpdateConstraintAttachments", tm, 16))
        return;
    if (KA_DEBUG) {
        KaMatrix3 r;
        copyRotation(r, tm);
        if (!KaMatrix3IsValidOrientation(r, kOrientationTolerance))
            KaWarning(12, "KdtBodySetTransformAndUpdateConstraintAttachments: Transformation "
                          "matrix of body is invalid.\n");
    }
    // Recorded before the transform changes, because the world positions are read through the
    // current pose. They are restored after the centre-of-mass frame is updated, so they are
    // expressed against the new pose.
    KaReal *attachments = recordConstraintAttachments(body);
    KaMatrix4Copy(body->transform, tm);
    KdtBodyUpdateCOMTransform(body);
    restoreConstraintAttachments(body, attachments);
}

void KdtBodySetPosition(LokdBodyID body, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_BODY(body, "KdtBodySetPosition", );
    if (!KdtFiniteArguments("KdtBodySetPosition", {x, y, z}))
        return;
    // Only the translation is replaced and the rotation is kept.
    body->transform[12] = x;
    body->transform[13] = y;
    body->transform[14] = z;
    KdtBodyUpdateCOMTransform(body);
}

void KdtBodySetOrientation(LokdBodyID body, const KaMatrix3 rotation)
{
    KDT_CHECK_BODY(body, "KdtBodySetOrientation", );
    if (!KdtFiniteArray("KdtBodySetOrientation", rotation, 9))
        return;
    if (KA_DEBUG && !KaMatrix3IsValidOrientation(rotation, kOrientationTolerance))
        KaWarning(12, "Orientation of body is invalid.\n");
    // The row-major 3x3 goes into the upper-left block of the rows-of-four transform, and the
    // translation is kept.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            body->transform[r * 4 + c] = rotation[r * 3 + c];
    KdtBodyUpdateCOMTransform(body);
}

void KdtBodySetQuaternion(LokdBodyID body, KaReal w, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_BODY(body, "KdtBodySetQuaternion", );
    if (!KdtFiniteArguments("KdtBodySetQuaternion", {w, x, y, z}))
        return;
    const KaReal s = w * w + x * x + y * y + z * z;
    // A near-zero quaternion is only reported and is used unscaled. An off-unit one is scaled to
    // unit length: (2,0,0,0) gives s = 4 and k = 0.5, which yields (1,0,0,0), the identity.
    if (std::fabs(s) < 1e-7) {
        if (KA_DEBUG)
            KaWarning(12, "Invalid zero quaternion set for body.\n");
    } else if (!(std::fabs(s - 1) < 1e-7)) {
        if (KA_DEBUG)
            KaWarning(12, "Quaternion with non-unit magnitude detected.\n");
        const KaReal k = 1 / std::sqrt(s);
        w *= k;
        x *= k;
        y *= k;
        z *= k;
    }
    KaReal *m = body->transform;
    // Writes the rotation matrix in the same rows-of-four layout as the transform, leaving the
    // translation and the fourth column untouched.
    m[0] = w * w + x * x - y * y - z * z;
    m[1] = 2 * x * y + 2 * w * z;
    m[2] = 2 * x * z - 2 * w * y;
    m[4] = 2 * x * y - 2 * w * z;
    m[5] = w * w - x * x + y * y - z * z;
    m[6] = 2 * y * z + 2 * w * x;
    m[8] = 2 * x * z + 2 * w * y;
    m[9] = 2 * y * z - 2 * w * x;
    m[10] = w * w - x * x - y * y + z * z;
    KdtBodyUpdateCOMTransform(body);
}

void KdtBodyMoveTo(LokdBodyID body, const KaMatrix4 tm, KaReal dt)
{
    KDT_CHECK_BODY(body, "KdtBodyMoveTo", );
    if (!KdtFiniteArray("KdtBodyMoveTo", tm, 16) || !KdtFiniteArguments("KdtBodyMoveTo", {dt}))
        return;
    // A frozen body is refused outright, with no pose or velocity change.
    if (body->stateFlags & kLokdBodyIsFrozen) {
        KaWarning(12, "KdtBodyMoveTo: Can't move a frozen body. Unfreeze the body first.\n");
        return;
    }
    KaReal invDt = 0;
    // A time step of zero or less is reported but the move still happens. invDt stays 0, so both
    // velocities come out zero and the body is not woken.
    if (dt <= 0)
        KaWarning(12, "KdtBodyMoveTo: time step must be larger than 0.\n");
    else
        invDt = 1 / dt;
    KdtKorBody &k = body->korBody;
    KaVector3 oldCentre;
    KaVector4 oldQuaternion;
    KaVector3Copy(oldCentre, centreOfMass(body));
    KaVector4Copy(oldQuaternion, k.quaternion);
    // This refreshes the centre of mass and k.quaternion that are read below, so the old values
    // must be saved first.
    KdtBodySetTransform(body, tm);
    // Finite differences over the step: the centre of mass moves by the
    // displacement, the centre-of-mass frame turns by the rotation vector
    // that takes the old quaternion into the new one.
    KaVector3Subtract(k.linearVelocity, centreOfMass(body), oldCentre);
    // For example, a centre of mass that moves 0.1 in a step of 0.01 gets a speed of 10 along the
    // displacement.
    KaVector3Scale(k.linearVelocity, invDt);
    // q and -q are the same rotation, and the quaternion taken from a matrix
    // changes sign where its construction changes branch. The difference
    // q2 - q1 must be taken within one hemisphere, else the rate of a small
    // turn comes out reversed.
    KaVector4 newQuaternion;
    KaVector4Copy(newQuaternion, k.quaternion);
    if (KaVector4Dot(oldQuaternion, newQuaternion) < 0)
        KaVector4Scale(newQuaternion, -1);
    KaQuaternionAngularVelocity(k.angularVelocity, oldQuaternion, newQuaternion);
    KaVector3Scale(k.angularVelocity, invDt);
    // A body that did not move is left alone. For a kinematic body, KdtBodyWakeUp wakes its
    // constraint neighbours instead.
    if (KaVector3MagnitudeSqr(k.linearVelocity) != 0 ||
        KaVector3MagnitudeSqr(k.angularVelocity) != 0)
        KdtBodyWakeUp(body);
}

void KdtBodySetMass(LokdBodyID body, KaReal mass)
{
    KDT_CHECK_BODY(body, "KdtBodySetMass", );
    if (!KdtFiniteArguments("KdtBodySetMass", {mass}))
        return;
    // Only debug builds report a mass of zero or less. Inertia is not rescaled, so the ratio of
    // inertia to mass changes.
    if (KA_DEBUG && mass <= 0)
        KaWarning(12, "Mass of body is zero or less.\n");
    body->mass = mass;
    body->korBody.invMass = 1 / mass;
}

void KdtBodySetMassAndScaleInertia(LokdBodyID body, KaReal mass)
{
    KDT_CHECK_BODY(body, "KdtBodySetMassAndScaleInertia", );
    if (!KdtFiniteArguments("KdtBodySetMassAndScaleInertia", {mass}))
        return;
    KdtKorBody &k = body->korBody;
    // The ratio uses the old inverse mass. Going from mass 2 to mass 6 gives ratio 3, so both
    // tensors triple.
    const KaReal ratio = mass * k.invMass;
    // Scale the centre-of-mass-frame tensor: that is the frame the inertia
    // setter stores. The world tensor is that tensor turned by the current
    // orientation (R^T I R), which a scalar scaling leaves in its frame, so it
    // is scaled in place rather than taken for the body-frame one.
    KaMatrix3 scaledBody, scaledWorld;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            scaledBody[r * 3 + c] = k.bodyInertia[r][c] * ratio;
            scaledWorld[r * 3 + c] = k.worldInertia[r][c] * ratio;
        }
    // KdtBodySetInertiaTensor resets the world tensors to the body-frame values. That is why the
    // scaled world tensor and its inverse are written after it, not before.
    KdtBodySetMass(body, mass);
    KdtBodySetInertiaTensor(body, scaledBody);
    KaMatrix3SymmetricInvertRows(scaledWorld, k.worldInvInertia[0], k.worldInvInertia[1],
                                 k.worldInvInertia[2]);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            k.worldInertia[r][c] = scaledWorld[r * 3 + c];
}

void KdtBodySetInertiaTensor(LokdBodyID body, const KaMatrix3 inertia)
{
    KDT_CHECK_BODY(body, "KdtBodySetInertiaTensor", );
    if (!KdtFiniteArray("KdtBodySetInertiaTensor", inertia, 9))
        return;
    warnInertia(inertia);
    storeInertia(body, inertia);
}

void KdtBodySetSphericalInertiaTensor(LokdBodyID body, KaReal inertia)
{
    KDT_CHECK_BODY(body, "KdtBodySetSphericalInertiaTensor", );
    if (!KdtFiniteArguments("KdtBodySetSphericalInertiaTensor", {inertia}))
        return;
    if (KA_DEBUG && inertia <= 0)
        KaWarning(12, "Inertia Tensor is zero or less.\n");
    const KaMatrix3 m = {inertia, 0, 0, 0, inertia, 0, 0, 0, inertia};
    storeInertia(body, m);
}

void KdtBodySetCenterOfMassRelativeTransform(LokdBodyID body, const KaMatrix4 tm)
{
    KDT_CHECK_BODY(body, "KdtBodySetCenterOfMassRelativeTransform", );
    if (!KdtFiniteArray("KdtBodySetCenterOfMassRelativeTransform", tm, 16))
        return;
    // change = new relative frame composed with the inverse of the old one:
    // the rigid motion of the centre-of-mass frame within the body frame.
    KaMatrix4 change;
    // For example, with no rotation, an old offset of (0,0,1) and a new one of (0,0,3), change is
    // a translation of (0,0,2).
    KaMatrix4TMCompose(change, tm, body->comRelativeInverse);
    // A change within 1e-14 of identity returns at once, leaving hasComOffset and the constraints
    // as they were.
    if (KaMatrix4IsIdentity(change, 1e-14))
        return;
    if (KA_DEBUG) {
        // Only the rotation part of tm is compared with identity. This gives information only; the
        // transform is still applied.
        bool rotationIsIdentity = true;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                rotationIsIdentity = rotationIsIdentity && tm[r * 4 + c] == (r == c ? 1.0 : 0.0);
        if (!rotationIsIdentity)
            KaInfo(0, "KdtBodySetCenterOfMassRelativeTransform: Center Of Mass Relative "
                      "Transforms with rotations not correctly supported!\n");
    }
    if (body->constraints) {
        // The attachments are given relative to the centre of mass, so they are carried by the
        // inverse change. They then keep their place in the body while the frame under them moves.
        KaMatrix4TMInvert(change);
        moveConstraintAttachments(body, change);
    }
    // Stored inverted, which KdtBodyGetCenterOfMassRelativeTransform undoes.
    KaMatrix4Copy(body->comRelativeInverse, tm);
    KaMatrix4TMInvert(body->comRelativeInverse);
    body->hasComOffset = 1;
    KdtBodyUpdateCOMTransform(body);
}

void KdtBodySetFastSpinAxis(LokdBodyID body, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_BODY(body, "KdtBodySetFastSpinAxis", );
    if (!KdtFiniteArguments("KdtBodySetFastSpinAxis", {x, y, z}))
        return;
    const KaVector3 axis = {x, y, z};
    KdtKorBody &k = body->korBody;
    k.flags |= kKdtKorBodyFastSpinAxis;
    // The world-space axis is converted by KdtConvertVector, with no source body and this body as
    // the target, and then normalised.
    KdtConvertVector(nullptr, axis, body, k.fastSpinAxis);
    KaVector3Normalize(k.fastSpinAxis);
}

void KdtBodySetFastSpinAxisRel(LokdBodyID body, KaReal x, KaReal y, KaReal z)
{
    KDT_CHECK_BODY(body, "KdtBodySetFastSpinAxis", );
    if (!KdtFiniteArguments("KdtBodySetFastSpinAxisRel", {x, y, z}))
        return;
    KdtKorBody &k = body->korBody;
    k.flags |= kKdtKorBodyFastSpinAxis;
    // Here the axis is taken as already in the body's frame, and it is only normalised.
    k.fastSpinAxis[0] = x;
    k.fastSpinAxis[1] = y;
    k.fastSpinAxis[2] = z;
    KaVector3Normalize(k.fastSpinAxis);
}

// ---------------------------------------------------------------------------
// Enable state

void KdtBodyEnable(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyEnable", );
    enableBody(body, true);
}

void KdtBodyEnableWithoutCallback(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyEnableWithoutCallback", );
    enableBody(body, false);
}

void KdtBodyDisable(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyDisable", );
    disableBody(body, true);
}

void KdtBodyDisableWithoutCallback(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyDisableWithoutCallback", );
    disableBody(body, false);
}

void KdtBodyWakeUp(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyWakeUp", );
    // A kinematic or frozen body cannot be enabled, so waking it passes the wake on to the dynamic
    // bodies of its constraints.
    if (body->stateFlags == kLokdBodyIsDynamic)
        enableBody(body, true);
    else
        wakeConstraintBodies(body);
}

void KdtBodyFreeze(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyFreeze", );
    // Freezing twice does nothing more.
    if (body->stateFlags & kLokdBodyIsFrozen)
        return;
    // The body leaves the enabled list without the disable callback. The frozen state is set in
    // both the body's state flags and korBody's solver flags.
    disableBody(body, false);
    body->korBody.flags |= kKdtKorBodyFrozen;
    body->stateFlags |= kLokdBodyIsFrozen;
    // Constraint slots cache state taken from the body, so they are set up again after the flags
    // change.
    refreshConstraintSlots(body);
}

void KdtBodyUnFreeze(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyUnFreeze", );
    if (!(body->stateFlags & kLokdBodyIsFrozen))
        return;
    body->stateFlags &= ~kLokdBodyIsFrozen;
    // The body is enabled again only if no other state bit remains. A body that is both kinematic
    // and frozen stays disabled after unfreezing.
    if (body->stateFlags == kLokdBodyIsDynamic) {
        enableBody(body, false);
        // Called after enabling, so it returns 1 and starts the body from rest with no stale
        // loads.
        KdtBodyResetDynamics(body);
    }
    body->korBody.flags &= ~kKdtKorBodyFrozen;
    refreshConstraintSlots(body);
}

void KdtBodyKinematic(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyKinematic", );
    // Tell the owner the body is awake before it leaves the enabled list
    // silently: a kinematic body moves but is not stepped.
    if (body->stateFlags == kLokdBodyIsDynamic)
        enableBody(body, true);
    // A body that is already kinematic returns here. The enable attempt above did nothing for it,
    // since it is not dynamic.
    if (body->stateFlags & kLokdBodyIsKinematic)
        return;
    // Leaves the enabled list without the disable callback, the enable callback above having
    // already told the owner it is awake.
    disableBody(body, false);
    body->stateFlags |= kLokdBodyIsKinematic;
    body->korBody.flags |= kKdtKorBodyKinematic;
    refreshConstraintSlots(body);
}

void KdtBodyMakeDynamic(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtBodyMakeDynamic", );
    if (body->stateFlags == kLokdBodyIsDynamic)
        return;
    // Assigning the dynamic value clears every other state bit at once, frozen included. That is
    // what lets enableBody accept the body on the next line.
    body->stateFlags = kLokdBodyIsDynamic;
    enableBody(body, true);
    body->korBody.flags &= ~kKdtKorBodyKinematic;
    refreshConstraintSlots(body);
}
