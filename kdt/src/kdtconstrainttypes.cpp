/*
 * A table, kTypes, drives the creation, reset and per-type queries of every joint type; it has one
 * entry per type. createInPool takes a record from the pool, writes the entry's header values and
 * limit kinds, runs resetTyped and then the entry's creation-only values. createInWorld does the
 * same in the world's pool and then binds the record to the world. resetTyped disables the
 * constraint, resets the type's own data, runs BaseConstraintReset and then the header defaults.
 * The macro below defines the named Create, CreateInPool and Reset of each type. Contacts and
 * velocity points are not in the table, so the queries handle them first. The two wheel types keep
 * a body friction-direction callback on slot 1.
 */
#include "kdt/src/kdtconstrainttypes.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtbodyfriction.h"
#include "kdt/src/kdtrowbuilders.h"
#include "kdt/src/kdtwheel.h"
#include "kdt/src/kdtworld.h"

namespace {

// The values createInPool copies into the type, axis and axisBody fields of one limit record at
// the start of the type data.
struct LimitSetup {
    int type, axis, axisBody;
};

// One line of the type table: what the creator writes into the header, the
// limits it sets up, and how the type resets its own data.
struct TypeInfo {
    int typeId;
    LokdRowBuilder rowBuilder;
    // Copied into the header's maxRows; no entry exceeds kLokdConstraintMaxRows (16), the largest
    // being the A1P3 and A2P3 joints.
    int maxRows;
    // Used slots: 2 for most types, 4 for the gear ratio, screw and winch joints, 6 for the
    // differential joint.
    int bodyCount;
    int limitCount;        // counted limits (limitCount of the header)
    int setupLimitCount;   // limits set up at creation (the distance joint's is not counted)
    // Installed as the set-bodies callback; only the two wheel types use their own here, the rest
    // use ConstraintSetBodies.
    LokdSetBodiesCallback setBodies;
    // Bytes of the whole record, header included. Linear1 to Linear3 use
    // sizeof(LokdBaseConstraint), so they carry no type data.
    int recordSize;
    const char *poolWarning;  // "...: Constraint Pool Too Small."
    const char *handleText;   // "Invalid ... detected in ..." format of the typed checks
    bool checksPool;          // a null pool is reported by this type's creator
    // Only the first setupLimitCount entries are read; aggregate initialisation leaves the rest
    // zero.
    LimitSetup limits[5];
    void (*resetData)(LokdBaseConstraint *c);   // the type's own data, before the generic reset
    void (*resetHeader)(LokdBaseConstraint *c); // header defaults, after the generic reset
    void (*createOnly)(LokdBaseConstraint *c);  // values set once at creation, after the reset
};

// --- per-type data resets ----------------------------------------------------------

template <class T> T *constraintTypesAs(LokdBaseConstraint *c) { return reinterpret_cast<T *>(c); }

// Resets only the counted limits at the start of the type data. The distance joint counts 0
// limits, so resetDistance resets its limit itself.
void resetLimits(LokdBaseConstraint *c)
{
    for (int i = 0; i < c->limitCount; ++i)
        KdtLimitReset(KdtConstraintGetLimit(c, i));
}

// The wheel body's friction-direction callback reads the spin axis inside this
// record; the reset empties the slots, so the callback must go first.
void resetWheel(LokdBaseConstraint *c)
{
    KdtWheelReleaseFrictionDirection(c);
    resetLimits(c);
}

void resetUniversal(LokdBaseConstraint *c)
{
    resetLimits(c);
    // Cleared together with the limits. Per the header, KdtConstraintSetAxes keeps a universal
    // joint's cosine between the two axes here.
    constraintTypesAs<LokdUniversal>(c)->axesCosine = 0;
}

void resetHomokinetic(LokdBaseConstraint *c)
{
    LokdHomokinetic *h = constraintTypesAs<LokdHomokinetic>(c);
    // The homokinetic joint has no limits (limitCount 0). Its reset only clears the state its row
    // builder carries and the two state flags.
    std::memset(h->builderState, 0, sizeof h->builderState);
    h->builderStateFlags[0] = h->builderStateFlags[1] = 0;
}

// An Angular3 has no limits; every reset turns rotationEnabled off.
void resetAngular3(LokdBaseConstraint *c) { constraintTypesAs<LokdAngular3>(c)->rotationEnabled = 0; }

void resetSpring(LokdBaseConstraint *c)
{
    // Type and control are written after KdtLimitReset. A spring's single limit is therefore a
    // locked distance limit after every reset, whatever KdtLimitReset leaves in those fields.
    LokdcLimit *l = &constraintTypesAs<LokdSpring>(c)->limit[0];
    KdtLimitReset(l);
    l->type = kLokdLimitDistance;
    l->control = kLokdLimitLocked;
}

void resetDistance(LokdBaseConstraint *c)
{
    LokdDistance *d = constraintTypesAs<LokdDistance>(c);
    // This limit is set up at creation but not counted (limitCount 0), so resetLimits never
    // reaches it and this reset handles it directly. The distance starts at 0.
    KdtLimitReset(&d->limit);
    d->distance = 0;
}

void resetConeLimit(LokdBaseConstraint *c)
{
    LokdConeLimit *k = constraintTypesAs<LokdConeLimit>(c);
    // The half angle and its cosine are both stored and are set together: pi and -1. A cone of
    // half angle pi takes in every direction. Compliance 0 goes with damping DBL_MAX.
    k->halfAngle = M_PI;
    k->cosHalfAngle = -1;
    k->compliance = 0;
    k->damping = DBL_MAX;
}

void resetRPRO(LokdBaseConstraint *c)
{
    // For both slots the attachment quaternion starts as the identity (w, x, y, z) = (1, 0, 0, 0),
    // with its set mark cleared. The relative quaternion is also the identity, and the velocities
    // and plastic deformations are zero.
    LokdRPROJoint *j = constraintTypesAs<LokdRPROJoint>(c);
    for (int s = 0; s < 2; ++s) {
        j->attachmentQuaternion[s][0] = 1;
        j->attachmentQuaternion[s][1] = j->attachmentQuaternion[s][2] = j->attachmentQuaternion[s][3] = 0;
        j->attachmentQuaternionSet[s] = 0;
    }
    std::memset(j->relativeLinearVelocity, 0, sizeof j->relativeLinearVelocity);
    j->relativeQuaternion[0] = 1;
    j->relativeQuaternion[1] = j->relativeQuaternion[2] = j->relativeQuaternion[3] = 0;
    std::memset(j->relativeAngularVelocity, 0, sizeof j->relativeAngularVelocity);
    j->linearPlasticDeformation = 0;
    j->angularPlasticDeformation = 0;
}

// The default positionOffsetMeanLifeTime that the gear ratio, winch and differential joints share.
const KaReal kMeanLifeTime = 1.0 / 6.0;

void resetGearRatio(LokdBaseConstraint *c)
{
    LokdGearRatio *g = constraintTypesAs<LokdGearRatio>(c);
    g->ratio = 1;
    // The torque starts unbounded in both directions; the winch below differs by a lower bound of
    // 0.
    g->maxTorque = DBL_MAX;
    g->minTorque = -DBL_MAX;
    g->differentialReferencePosition = 0;
    g->positionOffsetMeanLifeTime = kMeanLifeTime;
    g->backlash = 0;
    g->differential = 0;
    // Both sides start with motionAngular 3 and reference slots 0 and 1, although the gear ratio
    // has four used slots.
    g->motionAngular[0] = g->motionAngular[1] = 3;
    g->referenceSlot[0] = 0;
    g->referenceSlot[1] = 1;
    g->positional = 0;
    g->partReferencePosition[0] = g->partReferencePosition[1] = 0;
}

void resetScrewJoint(LokdBaseConstraint *c)
{
    LokdScrewJoint *s = constraintTypesAs<LokdScrewJoint>(c);
    s->ratio = 1;
    s->maxTorque = DBL_MAX;
    s->minTorque = -DBL_MAX;
    // The screw joint shares the gear's ratio, torque bounds and reference slots, but has no
    // position or backlash fields to reset.
    s->differential = 0;
    s->referenceSlot[0] = 0;
    s->referenceSlot[1] = 1;
}

void resetWinchJoint(LokdBaseConstraint *c)
{
    LokdWinchJoint *w = constraintTypesAs<LokdWinchJoint>(c);
    w->ratio = 1;
    w->maxTorque = DBL_MAX;
    // The lower torque bound is 0, not -DBL_MAX as for the gear and screw joints. The winch also
    // starts positional (1), with distance 0 and a distance range of 0 to DBL_MAX.
    w->minTorque = 0;
    w->differential = 0;
    w->positional = 1;
    w->firstPartReferencePosition = 0;
    w->differentialReferencePosition = 0;
    w->positionOffsetMeanLifeTime = kMeanLifeTime;
    w->distance = 0;
    w->minDistance = 0;
    w->maxDistance = DBL_MAX;
    w->distanceRateScale = 1;
    w->motionAngular = 3;
    w->referenceSlot = 0;
}

void resetDifferential(LokdBaseConstraint *c)
{
    LokdDifferentialJoint *d = constraintTypesAs<LokdDifferentialJoint>(c);
    // Three sides: side i gets reference slot i (0, 1, 2), ratio 1, motionAngular 3 and reference
    // position 0.
    for (int i = 0; i < 3; ++i) {
        d->ratio[i] = 1;
        d->referenceSlot[i] = i;
        d->motionAngular[i] = 3;
        d->partReferencePosition[i] = 0;
    }
    d->minTorque = -DBL_MAX;
    d->maxTorque = DBL_MAX;
    d->positional = 0;
    d->differentialReferencePosition = 0;
    // The torque bounds are shared by all three sides and start unbounded.
    d->positionOffsetMeanLifeTime = kMeanLifeTime;
}

// --- header defaults after the generic reset (friction part references) --------------

void frictionOfHinge(LokdBaseConstraint *c) { c->bclH.friction[3].partReferenceIndex = 1; }
// These header defaults, with the hinge above and the wheels below, run after BaseConstraintReset,
// which resets the friction members. Each reset therefore gives back slot 1 as the part reference
// of one member: hinge member 3, A2P3 member 1, wheel member 4.
void frictionOfA2P3(LokdBaseConstraint *c) { c->bclH.friction[1].partReferenceIndex = 1; }
void frictionOfWheel(LokdBaseConstraint *c) { c->bclH.friction[4].partReferenceIndex = 1; }

// --- values set once at creation ---------------------------------------------------------

void createBSJoint(LokdBaseConstraint *c) { constraintTypesAs<LokdBSJoint>(c)->linearAxisReferencePartIndex = -1; }
// Creation-only values, like the BS joint's above: linearAxisReferencePartIndex -1. They run once
// after the creation's reset, so a later Reset of the type does not write them again.
void createHinge(LokdBaseConstraint *c) { constraintTypesAs<LokdHinge>(c)->linearAxisReferencePartIndex = -1; }
void createHomokinetic(LokdBaseConstraint *c)
{
    constraintTypesAs<LokdHomokinetic>(c)->linearAxisReferencePartIndex = -1;
}

void createUniversal(LokdBaseConstraint *c)
{
    constraintTypesAs<LokdUniversal>(c)->linearAxisReferencePartIndex = -1;
    // The universal joint sets its friction part reference here rather than in a resetHeader,
    // which is null for this type. Only creation sets it; KdtUniversalReset does not.
    c->bclH.friction[4].partReferenceIndex = 1;
}

// For both wheel types, limit 2 is the angular limit about axis 0 of slot 0, and it gets
// motorStopAtLock at creation only.
void createCarWheel(LokdBaseConstraint *c) { constraintTypesAs<LokdCarWheel2>(c)->limit[2].motorStopAtLock = 1; }

void createWheelConstraint(LokdBaseConstraint *c)
{
    LokdWheelConstraint *w = constraintTypesAs<LokdWheelConstraint>(c);
    w->limit[2].motorStopAtLock = 1;
    // The owner installs a table; until then there is none (a fresh record
    // would otherwise hand the row builder whatever the pool left there).
    w->tableRows = 0;
    for (KaReal *&column : w->tableColumns)
        column = nullptr;
}

// Short names used only in the table below. HANDLE_FN is the message form of the types whose check
// reports "in function %s".
#define LIN kLokdLimitLinear
#define ANG kLokdLimitAngular
#define DIS kLokdLimitDistance
#define HANDLE(name) "Invalid " name " detected in %s().\n"
#define HANDLE_FN(name) "Invalid " name " detected in function %s.\n"

// Fields follow TypeInfo's order. Example: the hinge uses KdtBclAddHinge, at most 13 rows, 2
// slots, one counted angular limit about axis 0 with axisBody 1, resetLimits, then frictionOfHinge
// and createHinge. Lookups go by typeId, so the entries' order is free. Every id given to
// KDT_DEFINE_CONSTRAINT_TYPE needs an entry, because those functions dereference infoOf's result.
const TypeInfo kTypes[] = {
    {kLokdConstraintTypeBSJoint, KdtBclAddBSJoint, 9, 2, 0, 0, ConstraintSetBodies, sizeof(LokdBSJoint),
     "KdtBSJointCreate: Constraint Pool Too Small.", HANDLE("LokdBSJointID"), false, {}, nullptr, nullptr,
     createBSJoint},
    {kLokdConstraintTypeHinge, KdtBclAddHinge, 13, 2, 1, 1, ConstraintSetBodies, sizeof(LokdHinge),
     "KdtHingeCreate: Constraint Pool Too Small.", HANDLE("LokdHingeID"), true, {{ANG, 0, 1}}, resetLimits,
     frictionOfHinge, createHinge},
    {kLokdConstraintTypePrismatic, KdtBclAddPrismatic, 13, 2, 1, 1, ConstraintSetBodies, sizeof(LokdPrismatic),
     "KdtPrismaticCreate: Constraint Pool Too Small.", HANDLE("LokdPrismaticID"), true, {{LIN, 0, 0}},
     resetLimits, nullptr, nullptr},
    {kLokdConstraintTypeCarWheel2, KdtBclAddCarWheel2, 14, 2, 3, 3, KdtCarWheel2SetBodies, sizeof(LokdCarWheel2),
     "KdtCarWheel2Create: Constraint Pool Too Small.", HANDLE("LokdCarWheel2ID"), true,
     {{LIN, 0, 0}, {ANG, 1, 1}, {ANG, 0, 0}}, resetWheel, frictionOfWheel, createCarWheel},
    {kLokdConstraintTypeWheelConstraint, KdtBclAddWheelConstraint, 14, 2, 4, 4, KdtWheelConstraintSetBodies,
     sizeof(LokdWheelConstraint), "KdtWheelConstraintCreate: Constraint Pool Too Small.",
     HANDLE("LokdWheelConstraintID"), true, {{LIN, 0, 0}, {LIN, 1, 0}, {ANG, 0, 0}, {ANG, 1, 1}}, resetWheel,
     frictionOfWheel, createWheelConstraint},
    {kLokdConstraintTypeRPROJoint, KdtBclAddRPROJoint, 12, 2, 0, 0, ConstraintSetBodies, sizeof(LokdRPROJoint),
     "KdtRPROCreateInPool: Constraint Pool Too Small.", HANDLE_FN("LokdRPROJointID"), false, {}, resetRPRO,
     nullptr, nullptr},
    {kLokdConstraintTypeUniversal, KdtBclAddUniversal, 14, 2, 2, 2, ConstraintSetBodies, sizeof(LokdUniversal),
     "KdtUniversalCreate: Constraint Pool Too Small.", HANDLE("LokdUniversalID"), true,
     {{ANG, 0, 0}, {ANG, 1, 1}}, resetUniversal, nullptr, createUniversal},
    {kLokdConstraintTypeHomokinetic, KdtBclAddHomokinetic, 10, 2, 0, 0, ConstraintSetBodies,
     sizeof(LokdHomokinetic), "KdtHomokineticCreate: Constraint Pool Too Small.", HANDLE("LokdHomokineticID"),
     true, {}, resetHomokinetic, nullptr, createHomokinetic},
    {kLokdConstraintTypeLinear1, KdtBclAddLinear1, 7, 2, 0, 0, ConstraintSetBodies, sizeof(LokdBaseConstraint),
     "KdtLinear1CreateInPool: Constraint Pool Too Small.", HANDLE("LokdLinear1ID"), false, {}, nullptr, nullptr,
     nullptr},
    {kLokdConstraintTypeLinear2, KdtBclAddLinear2, 8, 2, 0, 0, ConstraintSetBodies, sizeof(LokdBaseConstraint),
     "KdtLinear2Create: Constraint Pool Too Small.", HANDLE("LokdLinear2ID"), false, {}, nullptr, nullptr,
     nullptr},
    {kLokdConstraintTypeLinear3, KdtBclAddLinear3, 10, 2, 0, 0, ConstraintSetBodies, sizeof(LokdBaseConstraint),
     "KdtLinear3Create: Constraint Pool Too Small.", HANDLE("LokdLinear3ID"), false, {}, nullptr, nullptr,
     nullptr},
    {kLokdConstraintTypeAngular3, KdtBclAddAngular3, 9, 2, 0, 0, ConstraintSetBodies, sizeof(LokdAngular3),
     "KdtAngular3Create: Constraint Pool Too Small.", HANDLE_FN("LokdAngular3ID"), true, {}, resetAngular3,
     nullptr, nullptr},
    {kLokdConstraintTypeSpring, KdtBclAddSpring, 7, 2, 1, 1, ConstraintSetBodies, sizeof(LokdSpring),
     "KdtSpringCreate: Constraint Pool Too Small.", HANDLE_FN("LokdSpringID"), true, {{DIS, 0, 0}}, resetSpring,
     nullptr, nullptr},
    {kLokdConstraintTypeConeLimit, KdtBclAddConeLimit, 7, 2, 0, 0, ConstraintSetBodies, sizeof(LokdConeLimit),
     "KdtConeLimitCreate: Constraint Pool Too Small.", HANDLE_FN("LokdConeLimitID"), false, {}, resetConeLimit,
     nullptr, nullptr},
    {kLokdConstraintTypeGearRatio, KdtBclAddGearRatio, 1, 4, 0, 0, ConstraintSetBodies, sizeof(LokdGearRatio),
     "KdtGearRatioCreate: Constraint Pool Too Small.", HANDLE_FN("LokdGearRatioID"), false, {}, resetGearRatio,
     nullptr, nullptr},
    {kLokdConstraintTypeScrewJoint, KdtBclAddScrewJoint, 1, 4, 0, 0, ConstraintSetBodies, sizeof(LokdScrewJoint),
     "KdtScrewJointCreate: Constraint Pool Too Small.", HANDLE_FN("LokdScrewJointID"), false, {},
     resetScrewJoint, nullptr, nullptr},
    {kLokdConstraintTypeWinchJoint, KdtBclAddWinchJoint, 2, 4, 0, 0, ConstraintSetBodies, sizeof(LokdWinchJoint),
     "KdtWinchJointCreate: Constraint Pool Too Small.", HANDLE_FN("LokdWinchJointID"), false, {},
     resetWinchJoint, nullptr, nullptr},
    {kLokdConstraintTypeCylindrical, KdtBclAddCylindrical, 14, 2, 2, 2, ConstraintSetBodies,
     sizeof(LokdCylindrical), "KdtCylindricalCreate: Constraint Pool Too Small.", HANDLE("LokdCylindricalID"),
     false, {{LIN, 0, 0}, {ANG, 0, 0}}, resetLimits, nullptr, nullptr},
    {kLokdConstraintTypeDistance, KdtBclAddDistance, 7, 2, 0, 1, ConstraintSetBodies, sizeof(LokdDistance),
     "KdtDistanceCreate: Constraint Pool Too Small.", HANDLE("LokdDistanceID"), false, {{LIN, 0, 0}},
     resetDistance, nullptr, nullptr},
    {kLokdConstraintTypeDoubleHinge, KdtBclAddDoubleHinge, 8, 2, 3, 3, ConstraintSetBodies,
     sizeof(LokdDoubleHinge), "KdtDoubleHinge: Constraint Pool Too Small.", HANDLE("LokdDoubleHinge"), true,
     {{DIS, 0, 0}, {ANG, 0, 0}, {ANG, 0, 1}}, resetLimits, nullptr, nullptr},
    {kLokdConstraintTypeDifferentialJoint, KdtBclAddDifferentialJoint, 1, 6, 0, 0, ConstraintSetBodies,
     sizeof(LokdDifferentialJoint), "KdtDifferentialJointCreate: Constraint Pool Too Small.",
     HANDLE_FN("LokdDifferentialJointID"), false, {}, resetDifferential, nullptr, nullptr},
    {kLokdConstraintTypeA1P3Joint, KdtBclAddA1P3Joint, 16, 2, 4, 4, ConstraintSetBodies, sizeof(LokdA1P3Joint),
     "KdtA1P3JointCreate: Constraint Pool Too Small.", HANDLE("A1P3"), false,
     {{ANG, 0, 0}, {LIN, 0, 0}, {LIN, 1, 0}, {LIN, 2, 0}}, resetLimits, nullptr, nullptr},
    {kLokdConstraintTypeA2P3Joint, KdtBclAddA2P3Joint, 16, 2, 5, 5, ConstraintSetBodies, sizeof(LokdA2P3Joint),
     "KdtA2P3JointCreate: Constraint Pool Too Small.", HANDLE("A2P3"), false,
     {{ANG, 0, 0}, {ANG, 1, 1}, {LIN, 0, 0}, {LIN, 1, 0}, {LIN, 2, 0}}, resetLimits, frictionOfA2P3, nullptr},
    {kLokdConstraintTypeMotorJoint, KdtBclAddMotorJoint, 2, 2, 1, 1, ConstraintSetBodies, sizeof(LokdMotorJoint),
     "KdtMotorJointCreate: Constraint Pool Too Small.", HANDLE("MotorJoint"), false, {{ANG, 0, 0}}, resetLimits,
     nullptr, nullptr},
};

// A linear search by type id. It gives null for contacts, velocity points and any id without an
// entry.
const TypeInfo *infoOf(int typeId)
{
    for (const TypeInfo &t : kTypes)
        if (t.typeId == typeId)
            return &t;
    return nullptr;
}

// Every typed operation starts here: a null constraint or one of another type
// is reported (debug configuration) and refused.
bool checkTyped(const TypeInfo &t, LokdBaseConstraint *c, const char *quotedOp)
{
    // A destroyed record has typeId -1, so it fails here just like a record of another type or a
    // null one.
    if (c && c->bclH.typeId == t.typeId)
        return true;
    if (KA_DEBUG)
        KaFatalError(0, t.handleText, quotedOp);
    return false;
}

// The order matters. Disable first, then reset the type's own data while the slots are still
// filled (the wheel's release reads slot data). Next comes the generic reset that empties the
// slots and clears the results. Last come the header defaults that the generic reset would
// overwrite.
void resetTyped(const TypeInfo &t, LokdBaseConstraint *c, const char *quotedOp)
{
    if (!checkTyped(t, c, quotedOp))
        return;
    // Disabling first unlinks the record from the world's enabled list and from its bodies' lists
    // before the generic reset empties the slots.
    if (KdtConstraintIsEnabled(c))
        KdtConstraintDisable(c);
    if (t.resetData)
        t.resetData(c);
    // This clears the used slots, frames and results and resets the friction members, so any part
    // reference set before it is lost.
    BaseConstraintReset(c);
    if (t.resetHeader)
        t.resetHeader(c);
}

LokdConstraintID createInPool(const TypeInfo &t, LokPool *pool, const char *quotedOp)
{
    if (!pool) {
        // checksPool only decides whether a null pool is reported; every type returns null for it.
        if (KA_DEBUG && t.checksPool)
            KaFatalError(0, "Invalid pool detected in %s().\n", quotedOp);
        return nullptr;
    }
    LokdBaseConstraint *c = ConstraintCreate(pool);
    // A full pool: ConstraintCreate has already warned in the debug configuration, and the type's
    // "Constraint Pool Too Small." line follows.
    if (!c) {
        if (KA_DEBUG)
            KaWarning(0, "%s", t.poolWarning);
        return nullptr;
    }
    // The table's values go into the header before resetTyped. checkTyped needs typeId to pass,
    // and resetLimits needs limitCount to reach the limits.
    LokdBclHeader &h = c->bclH;
    h.typeId = t.typeId;
    h.maxRows = t.maxRows;
    h.bodyCount = t.bodyCount;
    c->rowBuilder = t.rowBuilder;
    c->setBodiesCallback = t.setBodies;
    c->setAxisCallback = BaseConstraintSetAxis;
    c->limitCount = t.limitCount;
    LokdcLimit *limits = static_cast<LokdcLimit *>(KdtConstraintGetTypeData(c));
    // Example: the distance joint has setupLimitCount 1 and limitCount 0, so its linear limit is
    // set up here, but resetLimits skips it and resetDistance resets it.
    for (int i = 0; i < t.setupLimitCount; ++i) {
        limits[i].type = t.limits[i].type;
        limits[i].axis = t.limits[i].axis;
        limits[i].axisBody = t.limits[i].axisBody;
    }
    // A fresh record goes through the same path as the public Reset; a failed check here would
    // name the pool creator.
    resetTyped(t, c, quotedOp);
    // Runs after the reset so that the reset does not overwrite these values.
    if (t.createOnly)
        t.createOnly(c);
    return c;
}

LokdConstraintID createInWorld(const TypeInfo &t, LokdWorld *world, const char *quotedOp, const char *quotedPoolOp)
{
    if (!world) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid LokdWorldID detected in %s().\n", quotedOp);
        return nullptr;
    }
    // Pool problems are reported under the pool creator's name, for example
    // "KdtHingeCreateInPool", while a null world is reported under the world creator's name.
    LokdBaseConstraint *c = createInPool(t, &world->constraintPool, quotedPoolOp);
    // A full pool has been reported: the null result is the whole answer, and
    // binding nothing to the world is not a second error.
    if (c)
        KdtWorldInsertConstraint(world, c);
    return c;
}

} // namespace

// The largest record of any type: it starts from the contact record's size and takes the maximum
// recordSize over the table.
int getLokdConstraintUnionSize(void)
{
    int size = static_cast<int>(sizeof(LokdContact));
    for (const TypeInfo &t : kTypes)
        if (t.recordSize > size)
            size = t.recordSize;
    return size;
}

// Contacts and velocity points are not in the table, so they are answered first; an id without an
// entry gives null.
LokdRowBuilder KdtConstraintTypeGetRowBuilder(int typeId)
{
    if (typeId == kLokdConstraintTypeContact)
        return KdtBclAddContact;
    if (typeId == kLokdConstraintTypeVelocityPoint)
        return KdtBclAddVelocityPoint;
    const TypeInfo *t = infoOf(typeId);
    return t ? t->rowBuilder : nullptr;
}

// Also recognises KdtBclAddLock, which belongs to no type id. A null builder is not built in, and
// neither is any builder outside these lists.
int KdtRowBuilderIsBuiltIn(LokdRowBuilder builder)
{
    if (!builder)
        return 0;
    if (builder == KdtBclAddContact || builder == KdtBclAddVelocityPoint || builder == KdtBclAddLock)
        return 1;
    for (const TypeInfo &t : kTypes)
        if (t.rowBuilder == builder)
            return 1;
    return 0;
}

// A contact has 6 rows. An unknown id, a velocity point included, gives -1, the same marker an
// untyped header's maxRows holds.
int KdtConstraintTypeGetMaxRows(int typeId)
{
    if (typeId == kLokdConstraintTypeContact)
        return 6;
    const TypeInfo *t = infoOf(typeId);
    return t ? t->maxRows : -1;
}

// A contact uses 2 slots; an id without an entry gives -1.
int KdtConstraintTypeGetBodyCount(int typeId)
{
    if (typeId == kLokdConstraintTypeContact)
        return 2;
    const TypeInfo *t = infoOf(typeId);
    return t ? t->bodyCount : -1;
}

// A contact has no limits; an id without an entry gives -1.
int KdtConstraintTypeGetLimitCount(int typeId)
{
    if (typeId == kLokdConstraintTypeContact)
        return 0;
    const TypeInfo *t = infoOf(typeId);
    return t ? t->limitCount : -1;
}

// Unlike the other queries, an id without an entry gives 0 here.
int KdtConstraintTypeGetRecordSize(int typeId)
{
    if (typeId == kLokdConstraintTypeContact)
        return static_cast<int>(sizeof(LokdContact));
    const TypeInfo *t = infoOf(typeId);
    return t ? t->recordSize : 0;
}

// Indexed directly by type id, so entry i must be the handle name of type i; entry 5 is the
// contact's. Out-of-range ids get the same blank name as the two unnamed entries.
const char *KdtConstraintTypeGetHandleName(int typeId)
{
    static const char *const kNames[kLokdConstraintTypeCount] = {
        "LokdBSJointID", "LokdHingeID", "LokdPrismaticID", "LokdCarWheel2ID", "LokdWheelConstraintID",
        "LokdContactID", "", "LokdRPROJointID", "LokdUniversalID", "LokdHomokineticID", "LokdLinear1ID",
        "LokdLinear2ID", "LokdLinear3ID", "LokdAngular3ID", "LokdSpringID", "LokdConeLimitID", "LokdGearRatioID",
        "LokdScrewJointID", "LokdWinchJointID", "LokdCylindricalID", "LokdDistanceID", "LokdDoubleHinge",
        "LokdDifferentialJointID", "", "A1P3", "A2P3", "MotorJoint"};
    return (typeId >= 0 && typeId < kLokdConstraintTypeCount) ? kNames[typeId] : "";
}

// --- the named creators and resets --------------------------------------------------

#define KDT_DEFINE_CONSTRAINT_TYPE(id, Create, CreateInPool, Reset)                                         \
    LokdConstraintID CreateInPool(LokPool *pool)                                                            \
    {                                                                                                       \
        return createInPool(*infoOf(id), pool, KDT_QUOTED(#CreateInPool));                                  \
    }                                                                                                       \
    LokdConstraintID Create(LokdWorld *world)                                                               \
    {                                                                                                       \
        return createInWorld(*infoOf(id), world, KDT_QUOTED(#Create), KDT_QUOTED(#CreateInPool));           \
    }                                                                                                       \
    void Reset(LokdConstraintID constraint) { resetTyped(*infoOf(id), constraint, KDT_QUOTED(#Reset)); }

// Each line defines CreateInPool, Create and Reset for one id, all sharing that id's table entry.
// Create uses the world's pool and then binds the record. The stringised function names become the
// operation names in debug messages.
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeBSJoint, KdtBSJointCreate, KdtBSJointCreateInPool, KdtBSJointReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeHinge, KdtHingeCreate, KdtHingeCreateInPool, KdtHingeReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypePrismatic, KdtPrismaticCreate, KdtPrismaticCreateInPool,
                           KdtPrismaticReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeCarWheel2, KdtCarWheel2Create, KdtCarWheel2CreateInPool,
                           KdtCarWheel2Reset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeWheelConstraint, KdtWheelConstraintCreate,
                           KdtWheelConstraintCreateInPool, KdtWheelConstraintReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeRPROJoint, KdtRPROJointCreate, KdtRPROCreateInPool, KdtRPROJointReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeUniversal, KdtUniversalCreate, KdtUniversalCreateInPool,
                           KdtUniversalReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeHomokinetic, KdtHomokineticCreate, KdtHomokineticCreateInPool,
                           KdtHomokineticReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeLinear1, KdtLinear1Create, KdtLinear1CreateInPool, KdtLinear1Reset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeLinear2, KdtLinear2Create, KdtLinear2CreateInPool, KdtLinear2Reset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeLinear3, KdtLinear3Create, KdtLinear3CreateInPool, KdtLinear3Reset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeAngular3, KdtAngular3Create, KdtAngular3CreateInPool,
                           KdtAngular3Reset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeSpring, KdtSpringCreate, KdtSpringCreateInPool, KdtSpringReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeConeLimit, KdtConeLimitCreate, KdtConeLimitCreateInPool,
                           KdtConeLimitReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeGearRatio, KdtGearRatioCreate, KdtGearRatioCreateInPool,
                           KdtGearRatioReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeScrewJoint, KdtScrewJointCreate, KdtScrewJointCreateInPool,
                           KdtScrewJointReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeWinchJoint, KdtWinchJointCreate, KdtWinchJointCreateInPool,
                           KdtWinchJointReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeCylindrical, KdtCylindricalCreate, KdtCylindricalCreateInPool,
                           KdtCylindricalReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeDistance, KdtDistanceCreate, KdtDistanceCreateInPool,
                           KdtDistanceReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeDoubleHinge, KdtDoubleHingeCreate, KdtDoubleHingeCreateInPool,
                           KdtDoubleHingeReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeDifferentialJoint, KdtDifferentialJointCreate,
                           KdtDifferentialJointCreateInPool, KdtDifferentialJointReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeA1P3Joint, KdtA1P3JointCreate, KdtA1P3JointCreateInPool,
                           KdtA1P3JointReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeA2P3Joint, KdtA2P3JointCreate, KdtA2P3JointCreateInPool,
                           KdtA2P3JointReset)
KDT_DEFINE_CONSTRAINT_TYPE(kLokdConstraintTypeMotorJoint, KdtMotorJointCreate, KdtMotorJointCreateInPool,
                           KdtMotorJointReset)

// --- set-bodies callbacks of the wheels ------------------------------------------------

namespace {

// Moves the body friction-direction callback along with slot 1. The old slot-1 body loses it
// before ConstraintSetBodies changes the slots. The new body1 then gets
// KdtBodyFrictionDirectionAcross with a pointer into slot 1's attachment frame inside this record.
void setWheelBodies(LokdBaseConstraint *c, LokdBody *body0, LokdBody *body1)
{
    if (!c)
        return;
    if (c->body[1])
        KdtBodySetFrictionDirectionCallback(c->body[1], nullptr, nullptr);
    ConstraintSetBodies(c, body0, body1);
    // A null body1 leaves slot 1 to the fixed world, so there is no body to receive the callback.
    if (body1)
        KdtBodySetFrictionDirectionCallback(body1, KdtBodyFrictionDirectionAcross, c->bclH.attachment[1] + 4);
}

} // namespace

// Both wheel types share setWheelBodies; the table installs these two as their set-bodies
// callbacks.
void KdtCarWheel2SetBodies(LokdConstraintID c, LokdBody *body0, LokdBody *body1) { setWheelBodies(c, body0, body1); }

void KdtWheelConstraintSetBodies(LokdConstraintID c, LokdBody *body0, LokdBody *body1)
{
    setWheelBodies(c, body0, body1);
}
