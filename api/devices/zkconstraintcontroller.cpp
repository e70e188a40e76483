/*
 * Applies device events to one coordinate of a constraint. The base notifyEvent only updates and
 * clamps mValue. Each subclass first checks hasConstraint, may reseed mValue from the constraint's
 * present state, runs the base rule, and then writes the result back through the constraint's
 * setters.
 */
#include "api/devices/zkconstraintcontroller.h"

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaconfig.h"

namespace Zk {

namespace {

// Below this a force counts as none.
const ZkReal kZeroForce = 1e-7;

} // namespace

void ZkConstraintController::notifyEvent(int event, double v)
{
    switch (event) {
    case 0:
        mValue += mStep;
        break;
    case 1:
        mValue -= mStep;
        break;
    case 2:
        // v != v holds only for NaN. A NaN would otherwise pass the clamp unchanged, because every
        // comparison with it is false.
        if (v != v)
            ZkWarning(0, "ZkConstraintController::notifyEvent: the value is not a number; it is ignored.\n");
        else
            mValue = v;
        break;
    case 3:
        mValue = 0;
        break;
    default:
        break;
    }
    // The clamp runs after every event, unknown ones included, so a value set out of range by
    // reset is pulled back on the next event. With min 0, max 10, value 9 and step 2, event 0
    // gives 11 and then 10.
    if (mValue > mMax)
        mValue = mMax;
    else if (mValue < mMin)
        mValue = mMin;
}

void ZkConstraintController::init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max, int coordinate)
{
    // The swap keeps init usable in release builds, where no error is reported. Min 5 with max 1
    // stores min 1 and max 5.
    if (max < min) {
#if KA_DEBUG
        ZkFatalError(0, "ZkConstraintController::init: min value cannot be larger than max value. Values are "
                        "switched.\n");
#endif
        const ZkReal t = min;
        min = max;
        max = t;
    }
    mConstraint = constraint;
    mStep = step;
    mMin = min;
    mMax = max;
    mCoordinate = coordinate;
    mValue = 0;
}

bool ZkConstraintController::hasConstraint(const char *className) const
{
    if (!mConstraint) {
        ZkWarning(0, "%s::notifyEvent: no constraint; call init first. Event ignored.\n", className);
        return false;
    }
    if (!mConstraint->isCoordinateControllable(mCoordinate)) {
        ZkWarning(0, "%s::notifyEvent: the constraint has no coordinate %d. Event ignored.\n", className,
                  mCoordinate);
        return false;
    }
    return true;
}

bool ZkConstraintController::drivesCoordinate() const
{
    return mConstraint && mConstraint->isCoordinateControllable(mCoordinate);
}

// ---- motor force ----

void ZkMotorForceController::init(ZkConstraint *constraint, ZkReal step, ZkReal a, ZkReal b, int coordinate)
{
    // The extreme doubles make the clamp a no-op, so a and b serve as velocities rather than
    // bounds.
    ZkConstraintController::init(constraint, step, -1.7976931348623157e308, 1.7976931348623157e308, coordinate);
    mNegativeVelocity = a;
    mPositiveVelocity = b;
}

void ZkMotorForceController::notifyEvent(int event, ZkReal value)
{
    if (!hasConstraint("ZkMotorForceController"))
        return;
    ZkConstraintController::notifyEvent(event, value);
    ZkConstraint *c = mConstraint;
    const int i = mCoordinate;
    // Values below kZeroForce count as no force. For example, 5e-8 locks or frees the coordinate
    // instead of driving a motor with a vanishing bound.
    if (std::fabs(mValue) < kZeroForce) {
        if (mLockAtZero) {
            c->setControl(i, ZkConstraint::kControlLocked);
            c->setLockPosition(i, c->getCoordinateCurrentPosition(i));
        } else {
            c->setControl(i, ZkConstraint::kControlFree);
        }
        return;
    }
    // Motorized first: the request is judged on the bounds the motor had.
    if (c->getControl(i) != ZkConstraint::kControlMotorized)
        c->setControl(i, ZkConstraint::kControlMotorized);
    // Exactly one side of the force bounds stays open. Value 3 gives (0, 3) with the positive
    // velocity, and -3 gives (-3, 0) with the negative one.
    if (mValue > 0) {
        c->setMotorDesiredVelocity(i, mPositiveVelocity);
        c->setMotorMinimumAndMaximumForce(i, 0, mValue);
    } else if (mValue < 0) {
        c->setMotorDesiredVelocity(i, mNegativeVelocity);
        c->setMotorMinimumAndMaximumForce(i, mValue, 0);
    }
}

// ---- motor ----

void ZkMotorController::notifyEvent(int event, ZkReal value)
{
    if (!hasConstraint("ZkMotorController"))
        return;
    ZkConstraint *c = mConstraint;
    const int i = mCoordinate;
    // The value is reseeded from the constraint on every event, so a step adds to what the
    // coordinate is doing now rather than to the last stored value.
    switch (c->getControl(i)) {
    case ZkConstraint::kControlLocked:
        mValue = c->getCoordinateVelocity(i);
        break;
    case ZkConstraint::kControlMotorized: {
        const ZkReal desired = c->getMotorDesiredVelocity(i);
        mValue = desired != 0 ? desired : c->getCoordinateVelocity(i);
        break;
    }
    default:
        mValue = 0;
        break;
    }
    ZkConstraintController::notifyEvent(event, value);
    // Here the threshold is the step, not kZeroForce. With step 0.5, a velocity of 0.3 after the
    // rule locks the coordinate.
    if (mLockAtZero && std::fabs(mValue) < mStep) {
        c->setLockPosition(i, c->getCoordinateCurrentPosition(i));
        c->setControl(i, ZkConstraint::kControlLocked);
        return;
    }
    c->setMotorParameters(i, mValue, mMaxForce, c->getMotorLoss(i));
    c->setControl(i, ZkConstraint::kControlMotorized);
}

// ---- lock ----

void ZkLockController::init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max, int coordinate)
{
    ZkConstraintController::init(constraint, step, min, max, coordinate);
    if (drivesCoordinate())
        mValue = mConstraint->getLockPosition(mCoordinate);
}

void ZkLockController::notifyEvent(int event, ZkReal value)
{
    if (!hasConstraint("ZkLockController"))
        return;
    ZkConstraint *c = mConstraint;
    const int i = mCoordinate;
    // Only stepping starts from the constraint's lock position; events 2 and 3 set the value
    // outright.
    if (event == 0 || event == 1)
        mValue = c->getLockPosition(i);
    ZkConstraintController::notifyEvent(event, value);
    c->setLockPosition(i, mValue);
    if (mMaxForce > 0)
        c->setLockMaximumForce(i, mMaxForce);
    c->setControl(i, ZkConstraint::kControlLocked);
}

// ---- lock velocity ----

void ZkLockVelocityController::init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max, int coordinate)
{
    ZkConstraintController::init(constraint, step, min, max, coordinate);
    if (drivesCoordinate())
        mValue = mConstraint->getLockVelocity(mCoordinate);
}

void ZkLockVelocityController::notifyEvent(int event, ZkReal value)
{
    if (!hasConstraint("ZkLockVelocityController"))
        return;
    ZkConstraint *c = mConstraint;
    const int i = mCoordinate;
    // Any mode but free starts from the measured velocity, so steps adjust the present motion.
    mValue = c->getControl(i) != ZkConstraint::kControlFree ? c->getCoordinateVelocity(i) : 0;
    ZkConstraintController::notifyEvent(event, value);
    c->setLockVelocity(i, mValue);
    c->setLockMinimumAndMaximumForce(i, -mMaxForce, mMaxForce);
    // Only a mode change resets the lock position, so repeated events on an already locked
    // coordinate keep its target.
    if (c->setControl(i, ZkConstraint::kControlLocked))
        c->setLockPosition(i, c->getCoordinateCurrentPosition(i));
}

// ---- limit motor ----

void ZkLimitMotorController::init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max,
                                  ZkConstraint::LimitEnum limit, int coordinate)
{
    ZkConstraintController::init(constraint, step, min, max, coordinate);
    mLimit = limit;
    if (drivesCoordinate())
        mValue = mConstraint->getLimitVelocity(mCoordinate, mLimit);
}

void ZkLimitMotorController::notifyEvent(int event, ZkReal value)
{
    if (!hasConstraint("ZkLimitMotorController"))
        return;
    ZkConstraintController::notifyEvent(event, value);
    // Unlike the other controllers, this writes the value without reading the coordinate first or
    // changing its control mode.
    mConstraint->setLimitVelocity(mCoordinate, mLimit, mValue);
}

} // namespace Zk
