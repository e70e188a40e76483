/*
 * Implements the car wheel joint: three held rows (two position rows and one orientation row) and
 * the Suspension, Steering and Wheel coordinates, plus two offsets kept on the object. Setting
 * axes on slot 1, through any of the axis setters, rebuilds the wheel part's friction-direction
 * subscriber and fast-spin axis from slot 1's relative wheel axis. That rebuild needs a record and
 * a part in slot 1; without either it does nothing. Suspension parameters go straight to the
 * record after finiteness and sign checks. _reset clears both the record and the offsets.
 */
#include "api/constraints/zkcarwheel.h"

#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "kdt/src/kdtcarwheel.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkCarWheel::ZkCarWheel()
    : ZkConstraint(ZkJointSupport::createRecord(KdtCarWheel2CreateInPool), 2), mLongitudinalOffset(0),
      mTransversalOffset(0)
{
    _init();
}

ZkCarWheel::ZkCarWheel(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal steeringAxis[3],
                       const ZkReal wheelAxis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtCarWheel2CreateInPool), 2), mLongitudinalOffset(0),
      mTransversalOffset(0)
{
    _init();
    setPartAndAttachment(0, part0, position, steeringAxis, wheelAxis);
    setPartAndAttachment(1, part1, position, steeringAxis, wheelAxis);
}

ZkCarWheel::~ZkCarWheel() { enable(false); }

void ZkCarWheel::_init()
{
    _addConstraintEquation(0, sEquationNameP1);
    _addConstraintEquation(1, sEquationNameP2);
    _addConstraintEquation(2, sEquationNameA2);
    _addConstraintCoordinate(kSuspensionCoordinate, "Suspension");
    _addConstraintCoordinate(kSteeringCoordinate, "Steering");
    _addConstraintCoordinate(kWheelCoordinate, "Wheel");
}

void ZkCarWheel::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtCarWheel2Reset(record);
    // The offsets live only on this object, so the record reset does not clear them.
    mLongitudinalOffset = 0;
    mTransversalOffset = 0;
}

bool ZkCarWheel::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Row 0 maps to friction slot 1, row 1 to slot 2, and row 2 to slot 5.
    return ZkJointSupport::findFrictionSlot({{0, 1}, {1, 2}, {2, 5}}, row, slot);
}

// ---- attachments ----

void ZkCarWheel::setAttachmentPosition(const ZkReal position[3])
{
    if (!ZkJointSupport::checkPosition(position, "ZkCarWheel::setAttachmentPosition"))
        return;
    // The position is validated once, then both slots get the same world point.
    setPartAttachmentPosition(0, position);
    setPartAttachmentPosition(1, position);
}

void ZkCarWheel::setSteeringAndWheelAxes(const ZkReal steering[3], const ZkReal wheel[3])
{
    const char *where = "ZkCarWheel::setSteeringAndWheelAxes";
    // All three checks pass before either slot changes, so a bad or parallel pair leaves both
    // slots as they were.
    if (!ZkJointSupport::checkAxis(steering, where) || !ZkJointSupport::checkAxis(wheel, where) ||
        !ZkJointSupport::checkNotParallel(steering, wheel, where))
        return;
    setPartAttachmentAxes(0, steering, wheel);
    setPartAttachmentAxes(1, steering, wheel);
}

void ZkCarWheel::setAttachmentAxes(const ZkReal first[3], const ZkReal second[3])
{
    // The arguments are swapped: the generic first axis becomes the wheel axis and the second the
    // steering axis.
    setSteeringAndWheelAxes(second, first);
}

void ZkCarWheel::setPartAttachmentAxes(int index, const ZkReal primary[3], const ZkReal secondary[3])
{
    ZkConstraint::setPartAttachmentAxes(index, primary, secondary);
    // Only slot 1's axes feed the wheel part's spin and friction direction, so changes to slot 0
    // skip the rebuild.
    if (index == 1)
        _resetWheelAxis();
}

void ZkCarWheel::setPartAttachmentAxesRel(int index, const ZkReal primary[3], const ZkReal secondary[3])
{
    ZkConstraint::setPartAttachmentAxesRel(index, primary, secondary);
    if (index == 1)
        _resetWheelAxis();
}

void ZkCarWheel::_resetWheelAxis()
{
    if (!getLokConstraint())
        return;
    ZkReal steering[3] = {0, 0, 0}, wheel[3] = {0, 0, 0};
    // Slot 1's axes are read relative to its part, matching the part-relative setFastSpinAxisRel
    // below.
    getPartAttachmentAxesRel(1, steering, wheel);
    ZkPart *part = getPart(1);
    if (!part)
        return;
    // The part deletes its previous subscriber and owns the new one; the
    // subscriber keeps the axis normalised.
    part->setFrictionDirectionSubscriber(nullptr);
    // Clearing first lets the part drop its old subscriber before the new one goes in. If the
    // allocation yields null, the part is left with no subscriber and a warning names it.
    if (FrictionDirectionSubscriber *sub =
            new ZkFrictionDirectionPerpendicularToAxisSub(ZkVector3(wheel[0], wheel[1], wheel[2])))
        part->setFrictionDirectionSubscriber(sub);
    else
        ZkWarning(0, "ZkCarWheel::_resetWheelAxis: out of memory for the friction-direction subscriber of part "
                     "%s.\n",
                  part->getName());
    part->setFastSpinAxisRel(wheel);
}

// ---- suspension ----

void ZkCarWheel::setSuspensionParams(ZkReal kp, ZkReal kd, ZkReal reference)
{
    const char *where = "ZkCarWheel::setSuspensionParams";
    LokdConstraintID record = getLokConstraint();
    // With no record, or any non-finite gain or reference, it returns with nothing changed.
    if (!record || !ZkJointSupport::checkFinite(where, {kp, kd, reference}))
        return;
    if (kp < 0 || kd < 0) {
        ZkWarning(0, "%s: the stiffness and damping must not be negative; nothing changed.\n", where);
        return;
    }
    KdtCarWheel2SetSuspension(record, kp, kd, reference);
    // enableBodies runs only after a successful change.
    enableBodies();
}

void ZkCarWheel::getSuspensionParams(ZkReal *kp, ZkReal *kd, ZkReal *reference) const
{
    LokdConstraintID record = getLokConstraint();
    // Each output is optional; without a record, every requested output reads 0.
    if (kp)
        *kp = record ? KdtCarWheel2GetSuspensionKp(record) : 0;
    if (kd)
        *kd = record ? KdtCarWheel2GetSuspensionKd(record) : 0;
    if (reference)
        *reference = record ? KdtCarWheel2GetSuspensionReference(record) : 0;
}

// ---- offsets ----

void ZkCarWheel::setLongitudinalOffset(ZkReal x)
{
    // A non-finite offset keeps the old value.
    if (ZkJointSupport::checkFinite("ZkCarWheel::setLongitudinalOffset", {x}))
        mLongitudinalOffset = x;
}

void ZkCarWheel::setTransversalOffset(ZkReal x)
{
    if (ZkJointSupport::checkFinite("ZkCarWheel::setTransversalOffset", {x}))
        mTransversalOffset = x;
}

} // namespace Zk
