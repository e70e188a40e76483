#ifndef ZKCONSTRAINTCONTROLLER_H
#define ZKCONSTRAINTCONTROLLER_H

#include "api/constraints/zkconstraint.h"
#include "api/devices/zkeventsubscriber.h"
#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkrefcount.h"

namespace Zk {

// A device-event receiver that drives one coordinate of a constraint: events
// step, set or zero a value, the value is clamped into [min, max], and each
// subclass applies it to the coordinate as a motor velocity, a one-sided
// motor force, a lock position, a lock velocity or a limit velocity.
//
// The base rule, which every subclass runs at its own point:
//   event 0: value + step; event 1: value - step; event 2: value = v;
//   event 3: value = 0; any other event keeps the value;
//   then the clamp: above max gives max, else below min gives min.
// Event 2 with a NaN value warns "ZkConstraintController::notifyEvent: the
// value is not a number; it is ignored.\n" and keeps the value (the rest of
// the class's rule still runs).
//
// Before init there is no constraint to drive: an event warns
// "<Class>::notifyEvent: no constraint; call init first. Event ignored.\n"
// and changes nothing. A coordinate index the constraint does not have is
// stored by init as given; events then warn "<Class>::notifyEvent: the
// constraint has no coordinate %d. Event ignored.\n" and change nothing, and
// the inits that read the coordinate leave the value at 0.
//
// The controller does not own its constraint; the host removes it from its
// devices (or the device manager) before either goes.
//
// Class ids (these are not ZkBase objects; the vectors end in ZkRefCount's
// 258): ZkConstraintController 268, ZkMotorController 269, ZkLockController
// 270, ZkLockVelocityController 271, ZkLimitMotorController 272,
// ZkMotorForceController 409.
class ZkConstraintController : public ZkEventSubscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS
    ZK_CLASS_TYPE_STATICS_(ZkConstraintController, 268, ZkRefCount)

    ZkConstraintController() {}
    ~ZkConstraintController() override {}

    // The base rule above; makes no call on the constraint.
    void notifyEvent(int event, double value) override = 0;

    virtual bool isOfClassType(int classType) const
    {
        return ::Zk::ZkClassType::contains(getIDVector(), classType);
    }
    virtual bool isOfExactClassType(int classType) const { return classType == getStaticClassType(); }

    // Stores the constraint, step, range and coordinate and sets the value to
    // 0. max below min: the two are switched; the debug configuration first
    // reports the fatal error "ZkConstraintController::init: min value cannot
    // be larger than max value. Values are switched.\n".
    virtual void init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max, int coordinate);
    // value = x, without clamping or any call on the constraint.
    virtual void reset(ZkReal x) { mValue = x; }

    ZkReal getValue() const { return mValue; }
    ZkReal getStep() const { return mStep; }
    ZkReal getMin() const { return mMin; }
    ZkReal getMax() const { return mMax; }
    ZkConstraint *getConstraint() const { return mConstraint; }
    int getCoordinate() const { return mCoordinate; }

protected:
    // The warning of an event before init, or for a coordinate the
    // constraint does not have; false then.
    bool hasConstraint(const char *className) const;
    // A constraint and a coordinate of it to drive.
    bool drivesCoordinate() const;

    ZkReal mMin = -1.7976931348623157e308;
    ZkReal mMax = 1.7976931348623157e308;
    ZkReal mStep = 1;
    ZkReal mValue = 0;
    ZkConstraint *mConstraint = nullptr;
    int mCoordinate = 0;
};

// The value is a force: its sign picks the motor's direction and velocity,
// its size the one-sided force bound; near zero the coordinate locks where it
// is (lock at zero) or goes free.
class ZkMotorForceController : public ZkConstraintController {
public:
    ZK_DECLARE_CLASS_TYPE(ZkMotorForceController, 409, ZkConstraintController)

    // Velocities -velocity and velocity (m/s or rad/s by the coordinate).
    explicit ZkMotorForceController(ZkReal velocity = 0, bool lockAtZero = false)
        : mNegativeVelocity(-velocity), mPositiveVelocity(velocity), mLockAtZero(lockAtZero)
    {
    }

    // The base rule; |value| < 1e-7: locked at the current position (lock at
    // zero) or free. Otherwise motorized (set before the bounds, so the mode
    // is judged on the previous bounds), then for value > 0 the positive
    // velocity with force bounds (0, value), for value < 0 the negative
    // velocity with (value, 0).
    void notifyEvent(int event, ZkReal value) override;
    // The base init without clamping (min and max the lowest and largest
    // double); a becomes the negative velocity, b the positive one.
    void init(ZkConstraint *constraint, ZkReal step, ZkReal a, ZkReal b, int coordinate) override;

    ZkReal getNegativeVelocity() const { return mNegativeVelocity; }
    ZkReal getPositiveVelocity() const { return mPositiveVelocity; }

protected:
    ZkReal mNegativeVelocity;
    ZkReal mPositiveVelocity;
    bool mLockAtZero;
};

// The value is a desired velocity, driven with force bounds (-max, max).
class ZkMotorController : public ZkConstraintController {
public:
    ZK_DECLARE_CLASS_TYPE(ZkMotorController, 269, ZkConstraintController)

    explicit ZkMotorController(ZkReal maxForce = 0, bool lockAtZero = false)
        : mMaxForce(maxForce), mLockAtZero(lockAtZero)
    {
    }

    // The value first from the coordinate (locked: its velocity; motorized:
    // the desired velocity, or the coordinate's velocity when that is 0;
    // free: 0), then the base rule. With lock at zero and |value| < step the
    // coordinate locks at its current position; otherwise the motor gets
    // (value, -max force to max force, its present loss) and is switched on.
    void notifyEvent(int event, ZkReal value) override;
    void setMaxForce(ZkReal f) { mMaxForce = f; }
    ZkReal getMaxForce() const { return mMaxForce; }

protected:
    ZkReal mMaxForce;
    bool mLockAtZero;
};

// The value is a lock position.
class ZkLockController : public ZkConstraintController {
public:
    ZK_DECLARE_CLASS_TYPE(ZkLockController, 270, ZkConstraintController)

    explicit ZkLockController(ZkReal maxForce = 0) : mMaxForce(maxForce) {}

    // Events 0 and 1 start from the coordinate's lock position; then the base
    // rule, and the coordinate locks at the value. A maximum force above 0
    // becomes the lock's force bounds (-max, max) first; 0 or less keeps the
    // constraint's own bounds.
    void notifyEvent(int event, ZkReal value) override;
    // The base init, then value = the coordinate's lock position.
    void init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max, int coordinate) override;
    void setMaxForce(ZkReal f) { mMaxForce = f; }
    ZkReal getMaxForce() const { return mMaxForce; }

protected:
    ZkReal mMaxForce;
};

// The value is a lock velocity: the locked coordinate moves at it.
class ZkLockVelocityController : public ZkConstraintController {
public:
    ZK_DECLARE_CLASS_TYPE(ZkLockVelocityController, 271, ZkConstraintController)

    explicit ZkLockVelocityController(ZkReal maxForce = 0) : mMaxForce(maxForce) {}

    // The value first from the coordinate (its velocity unless free: 0), the
    // base rule, then lock velocity = value with force bounds (-max, max);
    // the coordinate locks, and only when that changed its mode does the lock
    // position become the current position (a locked coordinate keeps its).
    void notifyEvent(int event, ZkReal value) override;
    // The base init, then value = the coordinate's lock velocity.
    void init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max, int coordinate) override;
    void setMaxForce(ZkReal f) { mMaxForce = f; }
    ZkReal getMaxForce() const { return mMaxForce; }

protected:
    ZkReal mMaxForce;
};

// The value is the velocity of one of the coordinate's stops.
class ZkLimitMotorController : public ZkConstraintController {
public:
    ZK_DECLARE_CLASS_TYPE(ZkLimitMotorController, 272, ZkConstraintController)

    ZkLimitMotorController() {}

    // The base rule, then the stored limit's velocity becomes the value.
    void notifyEvent(int event, ZkReal value) override;
    // The five-argument init keeps the limit as it was (the lower one until a
    // six-argument init names another).
    using ZkConstraintController::init;
    // The base init, then the limit is stored and value = its velocity.
    virtual void init(ZkConstraint *constraint, ZkReal step, ZkReal min, ZkReal max, ZkConstraint::LimitEnum limit,
                      int coordinate);
    ZkConstraint::LimitEnum getLimit() const { return mLimit; }

protected:
    ZkConstraint::LimitEnum mLimit = ZkConstraint::kLimitLower;
};

} // namespace Zk

#endif
