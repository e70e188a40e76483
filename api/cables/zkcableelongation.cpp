// How much cable is paid out at the start: the elongation coordinate
// (coordinate 0 of the first segment constraint) locked at a moving
// position, motorized, or left free under a gear ratio to a driver part
// such as a winch drum; the distance joint that keeps the cable from
// stretching past its rest length; and the tension read from the
// constraint forces.

#include <algorithm>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/cables/zkcablebase.h"
#include "api/cables/zkcableproperties.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkgearratio.h"
#include "api/constraints/zkspring.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// The spring under the distance joint: practically no pull of its own, the
// upper stop does the holding.
const double kDistanceJointSpringStiffness = 1e-10;

bool isLockedCoordinate(const ZkConstraint *c) { return c->getControl(0) == ZkConstraint::kControlLocked; }

} // namespace

// ---- the section's side ----

bool ZkCableBase::getElongationDriverActive() const { return mElongationDriver && mElongationDriver->isEnabled(); }

void ZkCableBase::setLockVelocity(double v)
{
    if (!std::isfinite(v)) {
        ZkWarning(0, "ZkCableBase::setLockVelocity: the velocity must be finite; nothing changed.\n");
        return;
    }
    if (mFirstConstraint)
        mFirstConstraint->setLockVelocity(0, v);
    mElongationLockVelocity = v;
    if (mDistanceJoint && mDistanceJoint->isEnabled())
        setDistanceJointLength(getRestLength() + mDistanceJointLengthOffset);
}

void ZkCableBase::resetVelocity()
{
    mElongationLockVelocity = 0;
    mElongationMotorMaxForce = 0;
    if (mFirstConstraint && mFirstConstraint->getControl(0) == ZkConstraint::kControlMotorized)
        mFirstConstraint->setMotorDesiredVelocity(0, 0);
    else
        setLockVelocity(0);
}

double ZkCableBase::getTension(int i) const
{
    // Reading a constraint past the list would be reading memory that is not
    // a segment: refused in both configurations.
    if (i < 0 || i >= mPartCount - 1) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "ZkCableBase::getTension: segmentIndex is out of bounds.\n");
#else
        ZkWarning(0, "ZkCableBase::getTension: segmentIndex is out of bounds.\n");
#endif
        return 0;
    }
    double t = 0;
    if (i != 0 || !getElongationDriverActive()) {
        t = std::fabs(mSegmentConstraints[static_cast<size_t>(i)]->getCoordinateForce(0));
    } else if (mPartCount < 3) {
        ZkInfo(0, "ZkCableBase::getTension: Please use a minimum part count > 2 with elongation driver for accurate "
                  "cable tension.\n");
        t = 0;
    } else {
        // Segment 0 is free while driven: segment 1 carries the pull.
        t = std::fabs(mSegmentConstraints[1]->getCoordinateForce(0));
    }
    if (mDistanceJoint && mDistanceJoint->isEnabled())
        t += std::fabs(mDistanceJoint->getCoordinateForce(0));
    return t;
}

void ZkCableBase::setDistanceJointLength(double x)
{
    if (!mDistanceJoint || !mDistanceJoint->isEnabled() || !mProperties)
        return;
    // Stiffness and damping per unit length over the length: a length of 0
    // would make the stop infinitely stiff (and NaN at 0 / 0).
    if (!(x > 0) || !std::isfinite(x)) {
        ZkWarning(0, "ZkCableBase::setDistanceJointLength: the length must be positive and finite; nothing "
                     "changed.\n");
        return;
    }
    const double s = mDistanceJointStiffnessScale;
    mDistanceJoint->setUpperLimit(0, x, mElongationLockVelocity, 0, s * mProperties->getUnitElongationStiffness() / x,
                                  s * mProperties->getUnitElongationDamping() / x);
}

void ZkCableBase::setDistanceJointStiffnessScale(double scale)
{
    if (!std::isfinite(scale) || scale < 0) {
        ZkWarning(0, "ZkCableBase::setDistanceJointStiffnessScale: the scale must be finite and not negative; "
                     "nothing changed.\n");
        return;
    }
    mDistanceJointStiffnessScale = scale;
    if (mDistanceJoint && mDistanceJoint->isEnabled())
        setDistanceJointLength(getRestLength() + mDistanceJointLengthOffset);
}

// ---- the cable's side ----

void ZkCable::setElongationVelocity(double v)
{
    if (!mActive || !mProperties || !mFirstConstraint)
        return;
    if (getElongationDriverActive()) {
        ZkInfo(0, "ZkCable::setElongationVelocity: Cable is connected to a driver part, elongation motor not "
                  "allowed\n");
        return;
    }
    if (!std::isfinite(v)) {
        ZkWarning(0, "ZkCable::setElongationVelocity: the velocity must be finite; nothing changed.\n");
        return;
    }
    ZkConstraint *f = mFirstConstraint;
    const bool wasLocked = isLockedCoordinate(f);
    const double lockVelocity = f->getLockVelocity(0);
    mElongationLockVelocity = lockVelocity;
    mElongationMotorVelocity = v;
    if (v == lockVelocity && wasLocked)
        return;
    const double segMin = mProperties->getSegmentLengthMin();
    // A two-part cable with next to nothing paid out cannot reel in further.
    if (v < 0 && mPartCount == 2 && 0.1 * (0.5 * segMin) > f->getLockPosition(0))
        v = 0;
    if (!wasLocked) {
        f->setControl(0, ZkConstraint::kControlLocked);
        if (mDistanceJoint && mProperties->getDistanceJointEnabled())
            enableDistanceJoint(true);
        f->setLockPosition(0, std::max(0.01 * segMin, f->getCoordinateCurrentPosition(0)));
    }
    f->setLimitsActive(0, false);
    if (!(v == mElongationLockVelocity && wasLocked))
        setLockVelocity(v);
}

void ZkCable::setElongationMotor(double velocity, double minForce, double maxForce, double loss)
{
    if (!mActive || !mProperties || !mFirstConstraint)
        return;
    if (getElongationDriverActive()) {
        ZkInfo(0, "ZkCable::setElongationMotor: Cable is connected to a driver part, elongation motor not allowed\n");
        return;
    }
    if (!std::isfinite(velocity) || !std::isfinite(minForce) || !std::isfinite(maxForce) || !std::isfinite(loss) ||
        maxForce < minForce) {
        ZkWarning(0, "ZkCable::setElongationMotor: the values must be finite and the maximum force not below the "
                     "minimum; nothing changed.\n");
        return;
    }
    ZkConstraint *f = mFirstConstraint;
    mElongationMotorVelocity = velocity;
    const bool motorized = f->getControl(0) == ZkConstraint::kControlMotorized;
    if (velocity == mElongationLockVelocity && motorized && maxForce == mElongationMotorMaxForce)
        return;
    if (!motorized) {
        // The joint is off while the motor drives, but the cable keeps its
        // flag, so that a velocity switches the joint on again.
        if (mDistanceJoint) {
            const bool flag = mProperties->getDistanceJointEnabled();
            enableDistanceJoint(false);
            mProperties->setDistanceJointEnabled(flag);
        }
        // The motor may run the coordinate to its stops: they hold it.
        f->setLimitsActive(0, true);
    }
    mElongationMotorMaxForce = maxForce;
    f->setMotorDesiredVelocity(0, velocity);
    f->setMotorMinimumAndMaximumForce(0, minForce, maxForce);
    f->setMotorLoss(0, loss);
    // Switched after the forces are in: a motorized coordinate needs
    // max > min.
    if (!motorized)
        f->setControl(0, ZkConstraint::kControlMotorized);
    mElongationLockVelocity = velocity;
}

void ZkCable::setElongationDriver(ZkPart *driver, ZkPart *reference, const ZkVector3 &axis, bool angular,
                                  double ratio)
{
    if (!mProperties || !mFirstConstraint || mPartCount < 2)
        return;
    if (!driver) {
        if (mElongationDriver) {
            mElongationDriver->enable(false);
            setElongationVelocity(0);
            mElongationDriver->setPart(0, nullptr);
            mElongationDriver->setPart(2, nullptr);
        }
        return;
    }
    // The gear ratio is 1 / ratio: 0 would divide by zero.
    const double axisLength = axis.length();
    if (!(ratio != 0) || !std::isfinite(ratio) || !(axisLength > 0) || !std::isfinite(axisLength)) {
        ZkWarning(0, "ZkCable::setElongationDriver: the ratio must be finite and not 0, the axis finite and not "
                     "zero; nothing changed.\n");
        return;
    }
    if (!mElongationDriver) {
        ZkGearRatio *g = new ZkGearRatio();
        if (!g || !g->getLokConstraint()) {
            delete g;
            ZkWarning(0, "ZkCable::setElongationDriver: no gear ratio could be made; nothing changed.\n");
            return;
        }
        // The cable's assembly owns the driver: one it could not list
        // (out of memory) would belong to nobody.
        if (!_addConstraint(g)) {
            delete g;
            ZkWarning(0, "ZkCable::setElongationDriver: the cable could not take the gear ratio; nothing changed.\n");
            return;
        }
        mElongationDriver = g;
    }
    ZkGearRatio *g = mElongationDriver;
    mElongationMotorVelocity = 0;
    mElongationLockVelocity = 0;
    g->setMotionAngular(0, angular);
    g->setMotionAngular(1, false);
    // The driver's frame: the axis as the x axis of an identity frame, made
    // orthonormal keeping x; its y axis is the secondary axis.
    ZkTransform frame;
    frame.getRow(0) = axis / axisLength;
    frame.makeOrthonormal(0);
    const ZkVector3 origin(0, 0, 0), z(0, 0, 1), y(0, 1, 0);
    g->setPartAndAttachmentRel(0, driver, origin.data(), frame.getRow(0).data(), frame.getRow(1).data());
    g->setPartAndAttachmentRel(1, mParts[1], origin.data(), z.data(), y.data());
    double position[3], primary[3], secondary[3];
    g->getPartAttachmentPosition(0, position);
    g->getPartAttachmentAxes(0, primary, secondary);
    g->setPartAndAttachment(2, reference, position, primary, secondary);
    g->setPart(3, mParts[0]);
    g->setGearRatio(1.0 / ratio);
    mFirstConstraint->setControl(0, ZkConstraint::kControlFree);
    mElongationLockVelocity = 0;
    g->enable(true);
    g->resetPositions();
}

void ZkCable::enableDistanceJoint(bool enable)
{
    if (!mProperties)
        return;
    mProperties->setDistanceJointEnabled(enable);
    // A broken cable has no distance joint: only the flag is stored.
    if (!enable || getCableCount() > 1) {
        if (!enable && mDistanceJoint) {
            mDistanceJoint->enable(false);
            mDistanceJoint->setPart(0, nullptr);
            mDistanceJoint->setPart(1, nullptr);
        }
        return;
    }
    if (mPartCount < 2)
        return;
    ZkPart *first = mParts[0], *last = mParts[static_cast<size_t>(mPartCount - 1)];
    if (mDistanceJoint) {
        mDistanceJoint->setPart(0, first);
        mDistanceJoint->setPart(1, last);
        mDistanceJoint->setPartAttachmentPositionRel(0, 0, 0, 0);
        mDistanceJoint->setPartAttachmentPositionRel(1, 0, 0, 0);
        mDistanceJoint->enable(true);
    } else {
        mDistanceJointLengthOffset = 0;
        const double length = mProperties->getRefLength();
        ZkSpring *spring = new ZkSpring(first, last, length, kDistanceJointSpringStiffness, 0);
        if (!spring || !spring->getLokConstraint()) {
            delete spring;
            ZkWarning(0, "ZkCable::enableDistanceJoint: no distance joint could be made.\n");
            return;
        }
        spring->setCombinedName(getName(), "distanceJoint", -1);
        spring->setUpperLimit(0, length + mDistanceJointLengthOffset, 0, 0, ZkConstraint::sDefaultStiffness, 0);
        spring->setLimitsActive(0, true);
        // As for the driver: owned by the cable's assembly, or by nobody.
        if (!_addConstraint(spring)) {
            delete spring;
            ZkWarning(0, "ZkCable::enableDistanceJoint: the cable could not take the distance joint.\n");
            return;
        }
        mDistanceJoint = spring;
    }
    setDistanceJointLength(getRestLength() + mDistanceJointLengthOffset);
    // Fastened to outside objects, the joint spans from them.
    spanDistanceJointFromAttachments();
}

void ZkCable::substituteDistanceJointParts(ZkPart *a, ZkPart *b)
{
    if (!mDistanceJoint) {
        ZkWarning(0, "ZkCable::substituteDistanceJointParts: the distance joint doen't exist.\n");
        return;
    }
    mDistanceJoint->setPart(0, a);
    mDistanceJoint->setPart(1, b);
}

void ZkCable::finishReset(int sectionCount)
{
    if (sectionCount == 1 && getCableCount() == 1 && mProperties && mProperties->getDistanceJointEnabled()) {
        enableDistanceJoint(true);
    } else if (mDistanceJoint) {
        // A cable rebuilt in several sections has no distance joint, but the
        // host's flag stays, so that a later rebuild in one piece (a restore
        // of a snapshot taken before a break) brings the joint back.
        if (sectionCount == 1)
            enableDistanceJoint(false);
        else
            mDistanceJoint->enable(false);
    }
    if (mElongationDriver)
        mElongationDriver->enable(false);
    // Composite parts take their capsule chains at once, not at the first
    // post-step.
    updateCompositeGeometry();
}

} // namespace Zk
