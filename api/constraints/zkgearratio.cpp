/*
 * Implements the gear coupling as a thin layer over a constraint record taken from the frame's
 * pool. The constructors register one equation row, then set the parts, axes, ratio and attachment
 * points. After that, every accessor first fetches the record and returns with no change (or
 * answers 0) when there is none. Axes, ratio, torque bounds and differential go through Kdt
 * functions, while the positional-mode settings are read and written straight in the record's gear
 * fields through a reinterpret cast. Setting the axis of coupled slot 0 or 1 also writes it into
 * reference slot 2 or 3, so a reference axis set on its own must come after its coupled slot's.
 */
#include "api/constraints/zkgearratio.h"

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmessages.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtgearratio.h"

namespace Zk {

namespace {

// Reinterprets the record as the gear structure whose backlash, mode and reference-position fields
// the positional-mode accessors use directly; every record in this class comes from
// KdtGearRatioCreateInPool.
LokdGearRatio *gearRatioGearOf(LokdConstraintID record) { return reinterpret_cast<LokdGearRatio *>(record); }

// True only for the two coupled slots; slots 2 and 3 are reference slots and carry no per-part
// motion settings here.
bool gearRatioIsPartIndex(int i) { return i == 0 || i == 1; }

} // namespace

// Four slots: two coupled parts and their two reference parts. Without a frame the record is null
// and every later setter does nothing.
ZkGearRatio::ZkGearRatio() : ZkConstraint(ZkJointSupport::createRecord(KdtGearRatioCreateInPool), 4) { init(); }

ZkGearRatio::ZkGearRatio(ZkPart *part0, ZkPart *part1, ZkReal ratio, const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtGearRatioCreateInPool), 4)
{
    init();
    setParts(part0, part1);
    // A bad axis warns and leaves both axes unset, but the ratio and attachment points below are
    // still applied.
    setAxis(axis);
    setGearRatio(ratio);
    // Attachment points at each part's own origin (relative 0, 0, 0); only the coupled slots get
    // one here.
    setPartAttachmentPositionRel(0, 0, 0, 0);
    setPartAttachmentPositionRel(1, 0, 0, 0);
}

ZkGearRatio::ZkGearRatio(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkPart *part3, const ZkReal axis0[3],
                         const ZkReal axis1[3], ZkReal ratio)
    : ZkConstraint(ZkJointSupport::createRecord(KdtGearRatioCreateInPool), 4)
{
    init();
    setParts(part0, part1);
    setGearRatio(ratio);
    setPartAttachmentPositionRel(0, 0, 0, 0);
    setPartAttachmentPositionRel(1, 0, 0, 0);
    // setAxis(0, axis0) also writes slot 2 and setAxis(1, axis1) slot 3, so the reference axes
    // match their coupled parts even when part2 or part3 is null.
    setAxis(0, axis0);
    setAxis(1, axis1);
    // A null part2 leaves slot 2 without a part; its axis still mirrors axis0 from the call above.
    if (part2) {
        setPart(2, part2);
        setAxis(2, axis0);
        setPartAttachmentPositionRel(2, 0, 0, 0);
    }
    if (part3) {
        setPart(3, part3);
        setAxis(3, axis1);
        setPartAttachmentPositionRel(3, 0, 0, 0);
    }
}

ZkGearRatio::~ZkGearRatio() { enable(false); }

// A single equation row, index 0, and no coordinates are registered.
void ZkGearRatio::init() { _addConstraintEquation(0, sEquationNameW0); }

void ZkGearRatio::_reset()
{
    // The base class reset runs first, then the gear record's own state is reset through Kdt.
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtGearRatioReset(record);
}

// ---- axes ----

void ZkGearRatio::setAxis(const ZkReal axis[3])
{
    // Checked here so that a bad axis warns under this method's name and neither slot changes.
    if (!ZkJointSupport::checkAxis(axis, "ZkGearRatio::setAxis"))
        return;
    setAxis(0, axis);
    setAxis(1, axis);
}

// Example: setAxis(1, a) writes a into slots 1 and 3; setAxis(3, a) writes slot 3 alone, and a
// later setAxis(1, ·) overwrites it again.
void ZkGearRatio::setAxis(int i, const ZkReal axis[3])
{
    LokdConstraintID record = getLokConstraint();
    if (!ZkJointSupport::checkSlot(i, 4, "ZkGearRatio::setAxis") ||
        !ZkJointSupport::checkAxis(axis, "ZkGearRatio::setAxis") || !record)
        return;
    // A coupled slot's reference slot measures the motion about the same
    // world direction.
    KdtConstraintBodySetAxis(record, i, axis[0], axis[1], axis[2]);
    // i + 2 maps coupled slot 0 to reference slot 2 and slot 1 to slot 3.
    if (gearRatioIsPartIndex(i))
        KdtConstraintBodySetAxis(record, i + 2, axis[0], axis[1], axis[2]);
}

void ZkGearRatio::getAxis(int i, ZkReal out[3]) const
{
    LokdConstraintID record = getLokConstraint();
    if (ZkJointSupport::checkSlot(i, 4, "ZkGearRatio::getAxis") && out && record)
        KdtConstraintBodyGetAxis(record, i, out);
}

void ZkGearRatio::setAxisRel(int i, const ZkReal axis[3])
{
    LokdConstraintID record = getLokConstraint();
    if (!ZkJointSupport::checkSlot(i, 4, "ZkGearRatio::setAxisRel") ||
        !ZkJointSupport::checkAxis(axis, "ZkGearRatio::setAxisRel") || !record)
        return;
    // The part-relative axis is written first; the world axis read back below then goes through
    // setAxis(i, ·), so for slot 0 or 1 the reference slot gets the same world direction.
    setPartAttachmentAxisRel(i, axis);
    KaVector3 world;
    KdtConstraintBodyGetAxis(record, i, world);
    setAxis(i, world);
}

// Reads through getPartAttachmentAxesRel with no secondary output; out is left untouched on a bad
// slot, a null out or a missing record.
void ZkGearRatio::getAxisRel(int i, ZkReal out[3]) const
{
    if (ZkJointSupport::checkSlot(i, 4, "ZkGearRatio::getAxisRel") && out && getLokConstraint())
        getPartAttachmentAxesRel(i, out, nullptr);
}

// ---- coupling ----

void ZkGearRatio::setGearRatio(ZkReal ratio)
{
    LokdConstraintID record = getLokConstraint();
    // Any finite ratio is accepted, 0 and negative ones included; only a non-finite value warns.
    if (record && ZkJointSupport::checkFinite("ZkGearRatio::setGearRatio", {ratio}))
        KdtGearRatioSetRatio(record, ratio);
}

ZkReal ZkGearRatio::getGearRatio() const
{
    LokdConstraintID record = getLokConstraint();
    // 0 without a record, which a caller cannot tell apart from a ratio set to 0.
    return record ? KdtGearRatioGetRatio(record) : 0;
}

void ZkGearRatio::setMaxTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    // A finite torque goes straight to the record; the max and min setters check nothing else,
    // ordering included.
    if (record && ZkJointSupport::checkFinite("ZkGearRatio::setMaxTorque", {torque}))
        KdtGearRatioSetMaxTorque(record, torque);
}

ZkReal ZkGearRatio::getMaxTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtGearRatioGetMaxTorque(record) : 0;
}

void ZkGearRatio::setMinTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkGearRatio::setMinTorque", {torque}))
        KdtGearRatioSetMinTorque(record, torque);
}

ZkReal ZkGearRatio::getMinTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtGearRatioGetMinTorque(record) : 0;
}

void ZkGearRatio::setDifferential(ZkReal differential)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkGearRatio::setDifferential", {differential}))
        KdtGearRatioSetDifferential(record, differential);
}

ZkReal ZkGearRatio::getDifferential() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtGearRatioGetDifferential(record) : 0;
}

void ZkGearRatio::useIndependentReferenceAxes(bool on)
{
    // The flag is stored in the record as 1 or 0.
    if (LokdConstraintID record = getLokConstraint())
        KdtGearRatioUseIndependentReferenceAxes(record, on ? 1 : 0);
}

void ZkGearRatio::resetPositions()
{
    if (LokdConstraintID record = getLokConstraint())
        KdtGearRatioResetPositions(record);
}

// ---- positional mode ----

void ZkGearRatio::setBacklash(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkFinite("ZkGearRatio::setBacklash", {x}))
        return;
    // Checks run in order: record, finiteness (warns), then sign (warns separately). x = 0 is
    // accepted and gives a dead band of zero width.
    if (x >= 0)
        gearRatioGearOf(record)->backlash = x;
    else
        ZkWarning(0, "ZkGearRatio::setBacklash: backlash must be larger of equal to 0.\n");
}

ZkReal ZkGearRatio::getBacklash() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? gearRatioGearOf(record)->backlash : 0;
}

void ZkGearRatio::setPositionOffsetMeanLifeTime(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkFinite("ZkGearRatio::setPositionOffsetMeanLifeTime", {x}))
        return;
    // Zero is refused as well as negatives: 0.5 is stored, while 0 or -1 warns and keeps the
    // previous value.
    if (x > 0)
        gearRatioGearOf(record)->positionOffsetMeanLifeTime = x;
    else
        ZkWarning(0, "ZkGearRatio::setPositionOffsetMeanLifeTime: positionOffsetMeanLifetime must be larger than "
                     "time step.\n");
}

ZkReal ZkGearRatio::getPositionOffsetMeanLifeTime() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? gearRatioGearOf(record)->positionOffsetMeanLifeTime : 0;
}

void ZkGearRatio::setMotionAngular(int i, bool angular)
{
    // The index is checked before the record, so a bad index warns even when the joint has no
    // record.
    if (!gearRatioIsPartIndex(i)) {
        ZkWarning(0, "ZkGearRatio::setAngular: Part index must be 0 or 1.\n");
        return;
    }
    if (LokdConstraintID record = getLokConstraint())
        gearRatioGearOf(record)->motionAngular[i] = angular ? 3 : 0;
}

bool ZkGearRatio::getMotionAngular(int i) const
{
    if (!gearRatioIsPartIndex(i)) {
        ZkWarning(0, "ZkGearRatio::setMotionAngular: Part index must be 0 or 1.\n");
        return true;
    }
    LokdConstraintID record = getLokConstraint();
    // Without a record the answer is false, unlike a bad index, which answers true.
    return record && gearRatioGearOf(record)->motionAngular[i] != 0;
}

void ZkGearRatio::setPositional(bool on)
{
    LokdConstraintID record = getLokConstraint();
    if (!record)
        return;
    // The flag is written first, and resetPositions follows only when switching on; switching off
    // leaves the measured positions as they are.
    gearRatioGearOf(record)->positional = on ? 1 : 0;
    if (on)
        resetPositions();
}

bool ZkGearRatio::getPositional() const
{
    LokdConstraintID record = getLokConstraint();
    return record && gearRatioGearOf(record)->positional != 0;
}

void ZkGearRatio::setPartReferencePosition(int i, ZkReal x)
{
    if (!gearRatioIsPartIndex(i)) {
        ZkWarning(0, "ZkGearRatio::setPartReferencePosition: Part index must be 0 or 1.\n");
        return;
    }
    LokdConstraintID record = getLokConstraint();
    // The value is written straight into the record's two-entry array, after the index has been
    // checked.
    if (record && ZkJointSupport::checkFinite("ZkGearRatio::setPartReferencePosition", {x}))
        gearRatioGearOf(record)->partReferencePosition[i] = x;
}

ZkReal ZkGearRatio::getPartReferencePosition(int i) const
{
    if (!gearRatioIsPartIndex(i)) {
        ZkWarning(0, "ZkGearRatio::getPartReferencePosition: Part index must be 0 or 1.\n");
        return 0;
    }
    LokdConstraintID record = getLokConstraint();
    return record ? gearRatioGearOf(record)->partReferencePosition[i] : 0;
}

void ZkGearRatio::setDifferentialReferencePosition(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkGearRatio::setDifferentialReferencePosition", {x}))
        gearRatioGearOf(record)->differentialReferencePosition = x;
}

ZkReal ZkGearRatio::getDifferentialReferencePosition() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? gearRatioGearOf(record)->differentialReferencePosition : 0;
}

void ZkGearRatio::resetReferencePositions()
{
    // Clears the three reference values directly; the positional flag, backlash and measured
    // positions stay as they were.
    if (LokdConstraintID record = getLokConstraint()) {
        LokdGearRatio *g = gearRatioGearOf(record);
        g->partReferencePosition[0] = 0;
        g->partReferencePosition[1] = 0;
        g->differentialReferencePosition = 0;
    }
}

} // namespace Zk
