/*
 * Implements the differential joint on a six-slot pooled toolkit record. Slots 0–2 hold the
 * coupled parts and slots 3–5 their reference parts. Accessors validate the slot or value, then
 * either call a toolkit function or write fields of the joint's record directly. When there is no
 * record, setters do nothing and getters answer 0 or false. Axis setters on a coupled slot also
 * write its reference slot, so the pair measures motion about one world direction.
 */
#include "api/constraints/zkdifferential.h"

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmessages.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtdifferentialjoint.h"

namespace Zk {

namespace {

// Views the constraint record as the differential joint record. Every direct field access below
// (lifetime, motion kinds, reference positions, positional flag) goes through this.
LokdDifferentialJoint *differentialDifferentialOf(LokdConstraintID record)
{
    return reinterpret_cast<LokdDifferentialJoint *>(record);
}

// Only the coupled slots 0–2 carry ratios, motion kinds and reference positions. Slots 3–5 fail
// this test.
bool differentialIsPartIndex(int i) { return i >= 0 && i < 3; }

} // namespace

ZkDifferential::ZkDifferential() : ZkConstraint(ZkJointSupport::createRecord(KdtDifferentialJointCreateInPool), 6)
{
    init();
}

ZkDifferential::ZkDifferential(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkPart *part3, ZkPart *part4,
                               ZkPart *part5, const ZkReal axis0[3], const ZkReal axis1[3], const ZkReal axis2[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtDifferentialJointCreateInPool), 6)
{
    init();
    ZkPart *const parts[6] = {part0, part1, part2, part3, part4, part5};
    // The constructor body calls `ZkDifferential::setPart`, so the shared-part message can appear
    // during construction when `part2` equals `part0` or `part1`.
    for (int i = 0; i < 6; ++i)
        setPart(i, parts[i]);
    for (int i = 0; i < 6; ++i)
        setPartAttachmentPositionRel(i, 0, 0, 0);
    const ZkReal *const axes[3] = {axis0, axis1, axis2};
    // Uses `axes[i % 3]`, so slot 4 gets `axis1` and slot 5 gets `axis2`. Slots 0–2 already wrote
    // their reference slots, so iterations 3–5 write the same axes again.
    for (int i = 0; i < 6; ++i)
        setAxis(i, axes[i % 3]);
}

ZkDifferential::~ZkDifferential() { enable(false); }

void ZkDifferential::init() { _addConstraintEquation(0, sEquationNameW0); }

void ZkDifferential::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtDifferentialJointReset(record);
}

void ZkDifferential::setPart(int index, ZkPart *part)
{
    ZkConstraint::setPart(index, part);
    // Fewer than three slots leaves no third part to compare against.
    if (getMaxPartCount() < 3)
        return; // no slots (a joint that ran out of memory)
    ZkPart *const third = getPart(2);
    // An empty third slot never triggers the message, even when slots 0 and 1 are empty too.
    if (third && (third == getPart(0) || third == getPart(1)))
        ZkInfo(0,
               "ZkDifferential::setPart: constraint %s has its third part set to a part already in use by the "
               "constraint, the constraint might not work correctly.\n",
               getName());
}

// ---- axes ----

void ZkDifferential::setAxis(int i, const ZkReal axis[3])
{
    LokdConstraintID record = getLokConstraint();
    if (!ZkJointSupport::checkSlot(i, 6, "ZkDifferential::setAxis") ||
        !ZkJointSupport::checkAxis(axis, "ZkDifferential::setAxis") || !record)
        return;
    // A coupled slot's reference slot measures the motion about the same
    // world direction.
    KdtConstraintBodySetAxis(record, i, axis[0], axis[1], axis[2]);
    // For example, `setAxis(1, a)` writes slots 1 and 4, while `setAxis(4, a)` writes slot 4 only.
    if (differentialIsPartIndex(i))
        KdtConstraintBodySetAxis(record, i + 3, axis[0], axis[1], axis[2]);
}

void ZkDifferential::getAxis(int i, ZkReal out[3]) const
{
    LokdConstraintID record = getLokConstraint();
    if (ZkJointSupport::checkSlot(i, 6, "ZkDifferential::getAxis") && out && record)
        KdtConstraintBodyGetAxis(record, i, out);
}

void ZkDifferential::setAxisRel(int i, const ZkReal axis[3])
{
    LokdConstraintID record = getLokConstraint();
    if (!ZkJointSupport::checkSlot(i, 6, "ZkDifferential::setAxisRel") ||
        !ZkJointSupport::checkAxis(axis, "ZkDifferential::setAxisRel") || !record)
        return;
    // Stores the part-relative axis, reads back the resulting world axis, then sets it again
    // through `setAxis`. For a slot 0–2 this copies the same world direction into reference slot i
    // + 3.
    setPartAttachmentAxisRel(i, axis);
    KaVector3 world;
    KdtConstraintBodyGetAxis(record, i, world);
    setAxis(i, world);
}

void ZkDifferential::getAxisRel(int i, ZkReal out[3]) const
{
    // Null is passed for the secondary axis because only the primary one is wanted.
    if (ZkJointSupport::checkSlot(i, 6, "ZkDifferential::getAxisRel") && out && getLokConstraint())
        getPartAttachmentAxesRel(i, out, nullptr);
}

// ---- coupling ----

void ZkDifferential::setGearRatios(ZkReal r0, ZkReal r1, ZkReal r2)
{
    LokdConstraintID record = getLokConstraint();
    // All three ratios must be finite; one non-finite value leaves all three unchanged.
    if (record && ZkJointSupport::checkFinite("ZkDifferential::setGearRatios", {r0, r1, r2}))
        KdtDifferentialJointSetRatios(record, r0, r1, r2);
}

ZkReal ZkDifferential::getGearRatio(int i) const
{
    if (!differentialIsPartIndex(i)) {
        ZkWarning(0, "ZkDifferential::getGearRatio: Part index must be 0, 1 or 2.\n");
        return 0;
    }
    LokdConstraintID record = getLokConstraint();
    return record ? KdtDifferentialJointGetRatio(record, i) : 0;
}

void ZkDifferential::setMaxTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkDifferential::setMaxTorque", {torque}))
        KdtDifferentialJointSetMaxTorque(record, torque);
}

ZkReal ZkDifferential::getMaxTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtDifferentialJointGetMaxTorque(record) : 0;
}

void ZkDifferential::setMinTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkDifferential::setMinTorque", {torque}))
        KdtDifferentialJointSetMinTorque(record, torque);
}

ZkReal ZkDifferential::getMinTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtDifferentialJointGetMinTorque(record) : 0;
}

void ZkDifferential::useIndependentReferenceAxes(bool on)
{
    if (LokdConstraintID record = getLokConstraint())
        KdtDifferentialJointUseIndependentReferenceAxes(record, on ? 1 : 0);
}

void ZkDifferential::resetPositions()
{
    if (LokdConstraintID record = getLokConstraint())
        KdtDifferentialJointResetPositions(record);
}

// ---- positional mode ----

void ZkDifferential::setPositionOffsetMeanLifeTime(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkFinite("ZkDifferential::setPositionOffsetMeanLifeTime", {x}))
        return;
    // Only a strictly positive value is stored; 0 or a negative value warns and keeps the old
    // lifetime.
    if (x > 0)
        differentialDifferentialOf(record)->positionOffsetMeanLifeTime = x;
    else
        ZkWarning(0, "ZkDifferential::setPositionOffsetMeanLifeTime: positionOffsetMeanLifetime must be larger than "
                     "time step.\n");
}

ZkReal ZkDifferential::getPositionOffsetMeanLifeTime() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? differentialDifferentialOf(record)->positionOffsetMeanLifeTime : 0;
}

void ZkDifferential::setMotionAngular(int i, bool angular)
{
    if (!differentialIsPartIndex(i)) {
        ZkWarning(0, "ZkDifferential::setAngular: Part index must be 0, 1 or 2.\n");
        return;
    }
    if (LokdConstraintID record = getLokConstraint())
        differentialDifferentialOf(record)->motionAngular[i] = angular ? 3 : 0;
}

bool ZkDifferential::getMotionAngular(int i) const
{
    if (!differentialIsPartIndex(i)) {
        ZkWarning(0, "ZkDifferential::setMotionAngular: Part index must be 0 , 1 or 2.\n");
        // A bad index answers true rather than false, unlike the other getters here, which answer
        // 0.
        return true;
    }
    LokdConstraintID record = getLokConstraint();
    // Without a record the answer is false (linear).
    return record && differentialDifferentialOf(record)->motionAngular[i] != 0;
}

void ZkDifferential::setPositional(bool on)
{
    // Only the flag changes; the reference positions keep their values.
    if (LokdConstraintID record = getLokConstraint())
        differentialDifferentialOf(record)->positional = on ? 1 : 0;
}

bool ZkDifferential::getPositional() const
{
    LokdConstraintID record = getLokConstraint();
    return record && differentialDifferentialOf(record)->positional != 0;
}

void ZkDifferential::setPartReferencePosition(int i, ZkReal x)
{
    if (!differentialIsPartIndex(i)) {
        ZkWarning(0, "ZkDifferential::setPartReferencePosition: Part index must be 0, 1 or 2.\n");
        return;
    }
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkDifferential::setPartReferencePosition", {x}))
        differentialDifferentialOf(record)->partReferencePosition[i] = x;
}

ZkReal ZkDifferential::getPartReferencePosition(int i) const
{
    if (!differentialIsPartIndex(i)) {
        ZkWarning(0, "ZkDifferential::getPartReferencePosition: Part index must be 0, 1 or 2.\n");
        return 0;
    }
    LokdConstraintID record = getLokConstraint();
    return record ? differentialDifferentialOf(record)->partReferencePosition[i] : 0;
}

void ZkDifferential::setDifferentialReferencePosition(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkDifferential::setDifferentialReferencePosition", {x}))
        differentialDifferentialOf(record)->differentialReferencePosition = x;
}

ZkReal ZkDifferential::getDifferentialReferencePosition() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? differentialDifferentialOf(record)->differentialReferencePosition : 0;
}

void ZkDifferential::resetReferencePositions()
{
    if (LokdConstraintID record = getLokConstraint()) {
        LokdDifferentialJoint *d = differentialDifferentialOf(record);
        // Clears every entry of the part reference array, then the differential reference.
        for (KaReal &x : d->partReferencePosition)
            x = 0;
        d->differentialReferencePosition = 0;
    }
}

} // namespace Zk
