/*
 * Implements ZkWinch on a pooled winch-joint record. Each setter fetches the record, checks its
 * input through ZkJointSupport and then writes either through a Kdt winch-joint call or straight
 * into the record's fields. Constructors first add the single equation row (init), then bind the
 * parts, attachments and axes, and set the ratio last. Slot 0's world axis is copied into
 * reference slot 3 both by setAxis(0, ...) and by the relative-axis constructor. Without a record,
 * setters do nothing and getters return 0.
 */
#include "api/constraints/zkwinch.h"

#include <cmath>

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmessages.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtwinchjoint.h"

namespace Zk {

namespace {

// The record handle is the winch-joint struct itself. The drum-motion and positional fields below
// are read and written through this cast rather than through Kdt calls.
LokdWinchJoint *winchWinchOf(LokdConstraintID record) { return reinterpret_cast<LokdWinchJoint *>(record); }

} // namespace

// Four part slots: the drum, the two cable parts and the drum's reference.
ZkWinch::ZkWinch() : ZkConstraint(ZkJointSupport::createRecord(KdtWinchJointCreateInPool), 4) { init(); }

ZkWinch::ZkWinch(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkReal ratio, const ZkReal axis[3], ZkPart *part3)
    : ZkConstraint(ZkJointSupport::createRecord(KdtWinchJointCreateInPool), 4)
{
    init();
    setPart(0, part0);
    setPart(1, part1);
    setPart(2, part2);
    // Relative position (0,0,0) attaches each part at its own origin, wherever the part sits in
    // the world.
    for (int i = 0; i < 3; ++i)
        setPartAttachmentPositionRel(i, 0, 0, 0);
    if (part3) {
        setPart(3, part3);
        setPartAttachmentPositionRel(3, 0, 0, 0);
    }
    // World axis for slot 0, which setAxis also copies into slot 3. The distance keeps its default
    // of 0, unlike in the other constructor.
    setAxis(axis);
    setWinchJointRatio(ratio);
}

ZkWinch::ZkWinch(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkReal ratio, const ZkReal axis[3],
                 const ZkReal position1[3], const ZkReal position2[3], ZkPart *part3, const ZkReal axis3[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtWinchJointCreateInPool), 4)
{
    // Used for a null position1 or position2, so that part is attached at its origin.
    static const ZkReal kOrigin[3] = {0, 0, 0};
    init();
    setPart(0, part0);
    setPart(1, part1);
    setPart(2, part2);
    LokdConstraintID record = getLokConstraint();
    // With no record or a rejected axis, slot 0 keeps its default axis and slot 3 is left
    // untouched.
    if (record && ZkJointSupport::checkAxis(axis, "ZkWinch::ZkWinch")) {
        setPartAttachmentAxisRel(0, axis);
        // The drum's reference slot measures its turn about the same world
        // direction: left at its own default frame, an axis along that
        // frame's normal would give the drum no measurable turn at all.
        KaVector3 world;
        // Slot 0's axis is read back after the relative set and written unchanged as slot 3's
        // axis.
        KdtConstraintBodyGetAxis(record, 0, world);
        KdtConstraintBodySetAxis(record, 3, world[0], world[1], world[2]);
    }
    setPartAttachmentPositionRel(1, position1 ? position1 : kOrigin);
    setPartAttachmentPositionRel(2, position2 ? position2 : kOrigin);
    if (part3) {
        setPart(3, part3);
        setPartAttachmentPositionRel(3, 0, 0, 0);
        // axis3 is applied after the copy, so when it is given it replaces the copied direction on
        // slot 3.
        if (axis3)
            setPartAttachmentAxisRel(3, axis3);
    }
    setWinchJointRatio(ratio);
    // The distance is set last, once both attachment points exist. For example, points at (0,0,0)
    // and (3,4,0) give a wound distance of 5.
    setDistance(attachmentDistance());
}

// The joint is disabled before the base class destructor runs.
ZkWinch::~ZkWinch() { enable(false); }

ZkReal ZkWinch::attachmentDistance() const
{
    // Zero-initialised, so a getter that writes nothing leaves the point at the world origin. For
    // example, (1,2,2) and (0,0,0) give sqrt(1+4+4) = 3.
    ZkReal p1[3] = {0, 0, 0}, p2[3] = {0, 0, 0};
    getPartAttachmentPosition(1, p1);
    getPartAttachmentPosition(2, p2);
    const ZkReal d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void ZkWinch::init() { _addConstraintEquation(0, sEquationNameD); }

void ZkWinch::_reset()
{
    // The base constraint resets first, then the record's own winch state.
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtWinchJointReset(record);
}

// ---- axes ----

void ZkWinch::setAxis(const ZkReal axis[3]) { setAxis(0, axis); }

void ZkWinch::setAxis(int i, const ZkReal axis[3])
{
    LokdConstraintID record = getLokConstraint();
    if (!ZkJointSupport::checkSlot(i, 4, "ZkWinch::setAxis") || !ZkJointSupport::checkAxis(axis, "ZkWinch::setAxis") ||
        !record)
        return;
    // Slot 3 follows slot 0 but not the other way round: setting slot 3 alone leaves slot 0 as it
    // was.
    KdtConstraintBodySetAxis(record, i, axis[0], axis[1], axis[2]);
    if (i == 0)
        KdtConstraintBodySetAxis(record, 3, axis[0], axis[1], axis[2]);
}

void ZkWinch::getAxis(int i, ZkReal out[3]) const
{
    LokdConstraintID record = getLokConstraint();
    if (ZkJointSupport::checkSlot(i, 4, "ZkWinch::getAxis") && out && record)
        KdtConstraintBodyGetAxis(record, i, out);
}

// ---- coupling ----

void ZkWinch::setWinchJointRatio(ZkReal ratio)
{
    LokdConstraintID record = getLokConstraint();
    // Only finiteness is checked here; a zero or negative ratio is passed on to the record.
    if (record && ZkJointSupport::checkFinite("ZkWinch::setWinchJointRatio", {ratio}))
        KdtWinchJointSetRatio(record, ratio);
}

ZkReal ZkWinch::getWinchJointRatio() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtWinchJointGetRatio(record) : 0;
}

void ZkWinch::useIndependentReferenceAxes(bool on)
{
    if (LokdConstraintID record = getLokConstraint())
        KdtWinchJointUseIndependentReferenceAxes(record, on ? 1 : 0);
}

void ZkWinch::setMaxTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setMaxTorque", {torque}))
        KdtWinchJointSetMaxTorque(record, torque);
}

ZkReal ZkWinch::getMaxTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtWinchJointGetMaxTorque(record) : 0;
}

void ZkWinch::setMinTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setMinTorque", {torque}))
        KdtWinchJointSetMinTorque(record, torque);
}

ZkReal ZkWinch::getMinTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtWinchJointGetMinTorque(record) : 0;
}

void ZkWinch::setDifferential(ZkReal differential)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setDifferential", {differential}))
        KdtWinchJointSetDifferential(record, differential);
}

ZkReal ZkWinch::getDifferential() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtWinchJointGetDifferential(record) : 0;
}

void ZkWinch::setDistance(ZkReal distance)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setDistance", {distance}))
        KdtWinchJointSetDistance(record, distance);
}

ZkReal ZkWinch::getDistance() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtWinchJointGetDistance(record) : 0;
}

void ZkWinch::setMinDistance(ZkReal distance)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setMinDistance", {distance}))
        KdtWinchJointSetMinDistance(record, distance);
}

ZkReal ZkWinch::getMinDistance() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtWinchJointGetMinDistance(record) : 0;
}

void ZkWinch::setMaxDistance(ZkReal distance)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setMaxDistance", {distance}))
        KdtWinchJointSetMaxDistance(record, distance);
}

ZkReal ZkWinch::getMaxDistance() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtWinchJointGetMaxDistance(record) : 0;
}

// ---- drum motion and positional mode ----

void ZkWinch::setMotionAngular(bool angular)
{
    if (LokdConstraintID record = getLokConstraint())
        winchWinchOf(record)->motionAngular = angular ? 3 : 0;
}

bool ZkWinch::getMotionAngular() const
{
    LokdConstraintID record = getLokConstraint();
    return record && winchWinchOf(record)->motionAngular != 0;
}

void ZkWinch::setPositional(bool on)
{
    if (LokdConstraintID record = getLokConstraint())
        winchWinchOf(record)->positional = on ? 1 : 0;
}

bool ZkWinch::getPositional() const
{
    LokdConstraintID record = getLokConstraint();
    return record && winchWinchOf(record)->positional != 0;
}

void ZkWinch::setFirstPartReferencePosition(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setFirstPartReferencePosition", {x}))
        winchWinchOf(record)->firstPartReferencePosition = x;
}

ZkReal ZkWinch::getFirstPartReferencePosition() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? winchWinchOf(record)->firstPartReferencePosition : 0;
}

void ZkWinch::setDifferentialReferencePosition(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkWinch::setDifferentialReferencePosition", {x}))
        winchWinchOf(record)->differentialReferencePosition = x;
}

ZkReal ZkWinch::getDifferentialReferencePosition() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? winchWinchOf(record)->differentialReferencePosition : 0;
}

void ZkWinch::setPositionOffsetMeanLifeTime(ZkReal x)
{
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkFinite("ZkWinch::setPositionOffsetMeanLifeTime", {x}))
        return;
    // Only strictly positive values are stored; 0 or a negative value warns and keeps the old
    // value.
    if (x > 0)
        winchWinchOf(record)->positionOffsetMeanLifeTime = x;
    else
        ZkWarning(0, "ZkWinch::setPositionOffsetMeanLifeTime: positionOffsetMeanLifetime must be larger than time "
                     "step.\n");
}

ZkReal ZkWinch::getPositionOffsetMeanLifeTime() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? winchWinchOf(record)->positionOffsetMeanLifeTime : 0;
}

void ZkWinch::resetPositions()
{
    LokdConstraintID record = getLokConstraint();
    if (!record)
        return;
    // Only the differential reference is cleared; firstPartReferencePosition keeps its value. The
    // distance is then re-seeded from the present attachment points.
    winchWinchOf(record)->differentialReferencePosition = 0;
    setDistance(attachmentDistance());
}

} // namespace Zk
