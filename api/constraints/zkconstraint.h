#ifndef ZKCONSTRAINT_H
#define ZKCONSTRAINT_H

#include "api/constraints/zkconstraintaccessor.h"
#include "api/constraints/zkconstraintattachment.h"
#include "api/constraints/zkconstraintfriction.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkbaseuserdata.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zksubscribercollection.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtlimit.h"

namespace Zk {

class ZkAssemblyBase;
class ZkPart;
class ZkUniverse;

// The base of every joint. A constraint wraps exactly one constraint record
// of the dynamics toolkit, which the joint takes from the frame's constraint
// pool before it constructs the base; everything the solver needs (bodies,
// attachment frames, limits, motors, locks, relaxation, friction, forces)
// lives in that record, and the constraint forwards to it.
//
// Part slots: a fixed number, all empty at first. Body slot i of the record
// holds the body of part slot i's merge root (none for an empty slot).
//
// Enabling: the record takes part in its universe's dynamics only while the
// constraint's enable flag is set, the constraint is in a universe, at least
// one part slot holds a part and every part it holds is in a universe.
//
// Coordinates are the record's limits (index 0 to getCoordinateCount() - 1),
// equations its rows (0 to 15). Units: metres or radians by the coordinate's
// type, newtons or newton metres for forces, N/m or N m/rad for stiffness.
//
// Values: every setter of coordinates and equations refuses a value that is
// not finite (NaN, plus or minus infinity) with the warning
// "ZkConstraint::<setter>: refused a value that is not finite; nothing
// changed.\n" in both configurations, before its own range checks; nothing
// changes. Unbounded forces and rigid stiffnesses are the largest double.
//
// Bad indices: a part-slot index outside the slots, a coordinate index
// outside the limits and an equation index outside the rows are fatal errors
// in the debug configuration; in the release configuration they warn. In
// both the call then has no effect and answers 0, false or null.
class ZkConstraint : public ZkBaseUserData {
    ZK_DECLARE_CLASS_TYPE(ZkConstraint, 267, ZkBaseUserData)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Events of the constraint's own subscribers.
    enum Event : int { kPartSet = 0, kPartRemoved = 1 };
    // Control modes of a coordinate.
    enum CoordinateControlEnum { kControlFree = 0, kControlMotorized = 1, kControlLocked = 2 };
    enum LimitEnum { kLimitLower = 0, kLimitUpper = 1 };
    enum CoordinateTypeEnum { kCoordinateLinear = 0, kCoordinateAngular = 1, kCoordinateOther = 2 };

    // A listener of part changes: notify(constraint, event, part).
    class Subscriber {
    public:
        virtual ~Subscriber() {}
        virtual void notify(ZkBase *constraint, Event event, ZkBaseUserData *part) = 0;
    };
    typedef ZkSubscriberCollection<Event, Subscriber, 2> SubscriberCollection;

    // Names of the equations the joints build.
    static const char *const sEquationNameA0;
    static const char *const sEquationNameA1;
    static const char *const sEquationNameA2;
    static const char *const sEquationNameP0;
    static const char *const sEquationNameP1;
    static const char *const sEquationNameP2;
    static const char *const sEquationNameD;
    static const char *const sEquationNameW0;
    // The stiffness stops start with: the largest double, rigid.
    static const ZkReal sDefaultStiffness;

    bool isOfType(int id) const { return isOfExactClassType(id); }

    // Disables nothing itself (the joint's destructor calls enable(false)
    // first): empties every slot (event 1 for each part), leaves the name
    // map, deletes the handles and returns the record to the frame's pool.
    ~ZkConstraint() override;

    const char *getClassName() const override = 0;
    // Registers the name in the constraints' name map and points the record's
    // name at it.
    void setName(const char *name) override;
    // The first constraint of that name; null when none.
    static ZkConstraint *findFromName(const char *name);
    static ZkArray<ZkBase *> findAllFromName(const char *name);

    // ---- parts ----
    // Puts part (null empties) into slot index: the old part loses the
    // constraint (event 1), the new one gains it (event 0); then the record's
    // body slot and enable state are refreshed (also when the part did not
    // change). Null into an empty slot does nothing. A part in a universe
    // other than the constraint's (or than another slot's part's) is refused
    // with a warning and nothing changes: one record runs in one world.
    virtual void setPart(int index, ZkPart *part);

    // ---- attachment frames, world coordinates ----
    virtual void setPartAttachmentPosition(int index, ZkReal x, ZkReal y, ZkReal z);
    virtual void setPartAttachmentPosition(int index, const ZkReal position[3]);
    virtual void getPartAttachmentPosition(int index, ZkReal out[3]) const;
    // The primary axis and a perpendicular secondary axis of its own.
    virtual void setPartAttachmentAxis(int index, const ZkReal axis[3]);
    // A null secondary axis sets the primary one alone.
    virtual void setPartAttachmentAxes(int index, const ZkReal primary[3], const ZkReal secondary[3]);
    virtual void getPartAttachmentAxes(int index, ZkReal primary[3], ZkReal secondary[3]) const;
    // ---- attachment frames relative to the part (merged parts: to the part
    // itself, not its merge root) ----
    virtual void setPartAttachmentAxesRel(int index, const ZkReal primary[3], const ZkReal secondary[3]);
    virtual void setPartAttachmentAxisRel(int index, const ZkReal axis[3]);

    // ---- coordinates ----
    // The part slot whose frame carries a linear coordinate (and its friction).
    virtual void setCoordinateReferencePartIndex(int coordinate, int partIndex);

protected:
    // Clears every part slot; each joint then resets its record.
    virtual void _reset();
    // The friction slot (0-5) of equation j; the base has none (false).
    virtual bool getConstraintEquationFrictionIndex(int equation, int &slot) const;
    // Called after every call that places an attachment point (world,
    // part-relative or centre-of-mass-relative, and the calls built on them),
    // once the record holds the new point; the base does nothing. A joint
    // whose record keeps a length between its points takes it from here.
    virtual void _attachmentPositionChanged() {}

public:
    void setParts(ZkPart *part0, ZkPart *part1);
    // Null for an index outside the slots (with a warning).
    ZkPart *getPart(int index) const;
    int getMaxPartCount() const { return static_cast<int>(mParts.size()); }
    int getPartCount() const;
    // setPart, then the world position and axes of the slot.
    void setPartAndAttachment(int index, ZkPart *part, const ZkReal position[3], const ZkReal primary[3],
                              const ZkReal secondary[3]);
    // setPart, then the part-relative position and axes of the slot.
    void setPartAndAttachmentRel(int index, ZkPart *part, const ZkReal position[3], const ZkReal primary[3],
                                 const ZkReal secondary[3]);

    void setPartAttachmentPositionRel(int index, const ZkReal position[3]);
    void setPartAttachmentPositionRel(int index, ZkReal x, ZkReal y, ZkReal z);
    void getPartAttachmentPositionRel(int index, ZkReal out[3]) const;
    void getPartAttachmentAxesRel(int index, ZkReal primary[3], ZkReal secondary[3]) const;
    ZkVector3 getPartAttachmentPositionRel(int index) const;
    // Relative to the body's centre of mass, with no merge correction.
    void setPartAttachmentPositionCOMRel(int index, const ZkReal position[3]);
    void setPartAttachmentPositionCOMRel(int index, ZkReal x, ZkReal y, ZkReal z);
    void getPartAttachmentPositionCOMRel(int index, ZkReal out[3]) const;
    // Copies slot index's world frame to slot 1 - index (two-part constraints).
    void updateAttachmentFromPart(int index);

    // Stored attachments, one per slot.
    void setAttachment(int index, const ZkConstraintAttachment &attachment);
    // An empty stored attachment is first rebuilt from the slot (resetAttachment).
    void getAttachment(int index, ZkConstraintAttachment *out);
    // Rebuilds the stored attachment of the slot from the slot's part and frame.
    void resetAttachment(int index);
    const ZkArray<ZkConstraintAttachment> &getAttachmentList() const { return mAttachments; }

    const ZkArray<ConstraintPartAttachment *> &getPartAttachments() const { return mPartAttachments; }
    const ZkArray<ConstraintEquation *> &getConstraintEquations() const { return mEquations; }
    const ZkArray<ConstraintCoordinate *> &getConstraintCoordinates() const { return mCoordinates; }
    int getConstraintEquationCount() const { return static_cast<int>(mEquations.size()); }

    // ---- record, universe ----
    LokdConstraintID getLokConstraint() const { return mRecord; }
    ZkUniverse *getUniverse() const { return mUniverse; }
    ZkAssemblyBase *getAssembly() const { return mAssembly; }

    // ---- enable state ----
    // Sets the enable flag; the record runs when the rules above allow it.
    // A part that has since gone to another universe than the constraint's
    // keeps the record out of the solve, with a warning at each enable.
    void enable(bool on);
    bool isEnabled() const { return mEnabled; }
    bool isEnabledInternal() const { return mEnabledInternal; }

    // ---- forces and dynamic state ----
    // Force (N) and torque (N m) on body slot index in the last step.
    void getPartForce(int index, ZkReal out[3]) const;
    void getPartTorque(int index, ZkReal out[3]) const;
    void resetDynamics();
    // Locks (true) every relative motion of slots 0 and 1, or unlocks.
    void lockAll(bool lock);
    bool isLockedAll() const;
    // Weak for the next step only / until changed.
    void setWeakOneFrame();
    void setWeak(bool weak);
    bool getWeakOneFrame() const;
    bool getWeak() const;

    // ---- events ----
    void addSubscriber(Event e, Subscriber *s) { mSubscribers.addSubscriber(e, s); }
    void removeSubscriber(Event e, Subscriber *s) { mSubscribers.removeSubscriber(e, s); }
    bool isSubscribed(Event e, Subscriber *s) const { return mSubscribers.containSubscriber(e, s); }
    void addSubscriber(Subscriber *s) { mSubscribers.addSubscriber(s); }
    void removeSubscriber(Subscriber *s) { mSubscribers.removeSubscriber(s); }
    bool isSubscribed(Subscriber *s) const { return mSubscribers.containSubscriber(s); }
    using ZkBase::addSubscriber;
    using ZkBase::isSubscribed;
    using ZkBase::removeSubscriber;

    // ---- coordinates: positions ----
    int getCoordinateCount() const;
    bool isCoordinateControllable(int i) const { return i >= 0 && i < getCoordinateCount(); }
    // The stored position while at a stop or locked, else measured now.
    ZkReal getCoordinateCurrentPosition(int i) const;
    ZkReal recalculateCoordinateCurrentPosition(int i) const;
    // Moves the offset so that the current position reads x.
    void setCoordinateCurrentPosition(int i, ZkReal x);
    void setCoordinateInternalPosition(int i, ZkReal x);
    ZkReal getCoordinateInternalPosition(int i) const;
    ZkReal getCoordinateOffset(int i) const;
    void setCoordinateOffset(int i, ZkReal x);
    ZkReal getCoordinateVelocity(int i) const;
    ZkReal getCoordinateForce(int i) const;
    CoordinateTypeEnum getCoordinateType(int i) const;
    bool isAngular(int i) const;
    void setForceCalculateCoordinatePosition(int i, bool on);
    int getCoordinateReferencePartIndex(int i) const;

    // ---- coordinates: stops ----
    // Every force bound below (limit, motor and lock forces, N or N m) takes
    // ±infinity as "unbounded" and stores it as ±the largest double, which the
    // solver reads the same way; a NaN bound is refused with a warning and
    // changes nothing.
    void setLowerLimit(int i, ZkReal position, ZkReal velocity, ZkReal restitution, ZkReal stiffness,
                       ZkReal damping);
    void setUpperLimit(int i, ZkReal position, ZkReal velocity, ZkReal restitution, ZkReal stiffness,
                       ZkReal damping);
    void setLimitPositions(int i, ZkReal lower, ZkReal upper);
    void setLimitPosition(int i, LimitEnum which, ZkReal x);
    ZkReal getLimitPosition(int i, LimitEnum which) const;
    void setLimitVelocity(int i, LimitEnum which, ZkReal v);
    ZkReal getLimitVelocity(int i, LimitEnum which) const;
    void setLimitRestitution(int i, LimitEnum which, ZkReal r);
    ZkReal getLimitRestitution(int i, LimitEnum which) const;
    // f must be > 0 (else a warning and no change).
    void setLimitMaximumForce(int i, LimitEnum which, ZkReal f);
    ZkReal getLimitMaximumForce(int i, LimitEnum which) const;
    void setLimitStiffness(int i, LimitEnum which, ZkReal k);
    ZkReal getLimitStiffness(int i, LimitEnum which) const;
    void setLimitDamping(int i, LimitEnum which, ZkReal d);
    ZkReal getLimitDamping(int i, LimitEnum which) const;
    void setLimitsActive(int i, bool active);
    bool getLimitsActive(int i) const;
    bool isLimitExceeded(int i) const;
    // Limits active and |position - stop| < tolerance.
    bool isLimitReached(int i, LimitEnum which, ZkReal tolerance) const;

    // ---- coordinates: motor ----
    // Desired velocity, force bounds -maxForce..maxForce and loss; the control
    // mode is not changed.
    void setMotorParameters(int i, ZkReal desiredVelocity, ZkReal maxForce, ZkReal loss);
    void setMotorDesiredVelocity(int i, ZkReal v);
    void setMotorMaximumForce(int i, ZkReal f);
    void setMotorMinimumAndMaximumForce(int i, ZkReal minForce, ZkReal maxForce);
    void setMotorLoss(int i, ZkReal loss);
    ZkReal getMotorDesiredVelocity(int i) const;
    ZkReal getMotorLoss(int i) const;
    ZkReal getMotorMaximumForce(int i) const;
    ZkReal getMotorMinimumForce(int i) const;
    void setMotorStopAtLock(int i, bool on);
    bool getMotorStopAtLock(int i) const;
    bool isMotorized(int i) const;

    // ---- coordinates: lock ----
    void setLockParameters(int i, ZkReal position, ZkReal maxForce, ZkReal stiffness, ZkReal damping,
                           ZkReal velocity);
    void setLockPosition(int i, ZkReal x);
    void setLockVelocity(int i, ZkReal v);
    void setLockMaximumForce(int i, ZkReal f);
    void setLockMinimumAndMaximumForce(int i, ZkReal a, ZkReal b);
    void getLockMinimumAndMaximumForce(int i, ZkReal *minForce, ZkReal *maxForce) const;
    void setLockStiffnessAndDamping(int i, ZkReal k, ZkReal d);
    void setLockStiffness(int i, ZkReal k);
    void setLockDamping(int i, ZkReal d);
    ZkReal getLockStiffness(int i) const;
    ZkReal getLockDamping(int i) const;
    ZkReal getLockPosition(int i) const;
    ZkReal getLockVelocity(int i) const;
    ZkReal getLockMaximumForce(int i) const;
    bool isLocked(int i) const;

    // ---- coordinates: control ----
    // Motorized needs motor max force > min force, locked lock max > min;
    // otherwise the coordinate becomes free. Wakes the bodies; true when the
    // mode changed.
    bool setControl(int i, CoordinateControlEnum mode);
    CoordinateControlEnum getControl(int i) const;

    // ---- equations: relaxation and results ----
    void setRelaxationParameters(int j, ZkReal stiffness, ZkReal damping, ZkReal loss, bool enable);
    void getRelaxationParameters(int j, ZkReal *stiffness, ZkReal *damping, ZkReal *loss, bool *enabled) const;
    void setRelaxationStiffnessAndDamping(int j, ZkReal k, ZkReal d);
    void setRelaxationStiffness(int j, ZkReal k);
    void setRelaxationDamping(int j, ZkReal d);
    void setRelaxationLoss(int j, ZkReal loss);
    void setRelaxationMinMaxForce(int j, ZkReal minForce, ZkReal maxForce);
    void getRelaxationMinMaxForce(int j, ZkReal *minForce, ZkReal *maxForce) const;
    ZkReal getRelaxationStiffness(int j) const;
    ZkReal getRelaxationDamping(int j) const;
    ZkReal getRelaxationLoss(int j) const;
    bool getRelaxationEnabled(int j) const;
    void enableRelaxation(int j, bool on);
    ZkReal getConstraintEquationForce(int j) const;
    // 1 upper bound, -1 lower bound, 0 neither.
    int forceLimitReached(int j) const;
    int complianceOverride(int j) const;

    // ---- friction ----
    // Friction slot axis (linear) or axis + 3 (angular), axis 0, 1 or 2.
    ZkConstraintFriction *getFriction(int axis, bool linear);
    ZkReal getFrictionForceLastFrame(int axis, bool linear) const;
    bool getCoordinateFrictionAvailable(int i) const;
    ZkConstraintFriction *getCoordinateFriction(int i);
    ZkReal getCoordinateFrictionForceLastFrame(int i) const;
    bool getConstraintEquationFrictionAvailable(int j) const;
    ZkConstraintFriction *getConstraintEquationFriction(int j);
    ZkReal getConstraintEquationFrictionForceLastFrame(int j) const;

protected:
    // The record (null when the pool had none: then the constraint warns
    // once and every operation does nothing) and the number of part slots.
    // When memory for the slots runs out, the record goes back to the pool
    // and the constraint is one without a record (with its own warning).
    ZkConstraint(LokdConstraintID record, int partCount);

    // Handles the joint builds in its init (owned by the constraint).
    void _addConstraintEquation(int row, const char *name);
    void _addConstraintCoordinate(int limit, const char *name);

    void _disableInternalEnabled();
    // Called by the universe connector when the constraint's assembly enters
    // or leaves a universe.
    bool _setUniverse(ZkUniverse *universe);
    void _setAssembly(ZkAssemblyBase *assembly) { mAssembly = assembly; }
    // Wakes the record's dynamic bodies while it runs.
    void enableBodies();

    bool getCoordinateFrictionIndex(int i, int &slot) const;
    // Limit i of the record after the index check; null for a bad index.
    LokdcLimit *_getLimit(int i);
    const LokdcLimit *_getLimit(int i) const;
    LokdcSingleLimit *_getSingleLimit(int i, LimitEnum which);
    const LokdcSingleLimit *_getSingleLimit(int i, LimitEnum which) const;
    // Stores a finite value into stop `which` of limit i with `set` and
    // wakes the bodies; a bad index or a value that is not finite (warning
    // under `operation`) changes nothing.
    void setSingleLimitValue(int i, LimitEnum which, const char *operation, ZkReal value,
                             int (*set)(LokdcSingleLimit *, KaReal));

    // Index checks: false (and the message) for a bad index.
    bool checkPartIndex(int index, const char *message) const;
    bool checkCoordinateIndex(int i, const char *message) const;
    bool checkEquationIndex(int j, const char *method) const;

private:
    friend class UniverseConnector;
    friend class ZkPart;

    ZkConstraint(const ZkConstraint &) = delete;
    ZkConstraint &operator=(const ZkConstraint &) = delete;

    void updateEnableInternal();
    void notifyPart(Event e, ZkPart *part);
    // The record's body for a part: its merge root's body, or none.
    static LokdBody *bodyOf(ZkPart *part);
    // True when part is merged into another part.
    static bool isMergedChild(const ZkPart *part);
    void initAttachment(int index) { resetAttachment(index); }
    ZkReal frictionForce(int slot) const;

    SubscriberCollection mSubscribers;
    LokdConstraintID mRecord;
    ZkUniverse *mUniverse;
    ZkAssemblyBase *mAssembly;
    ZkArray<ZkPart *> mParts;
    ZkArray<ZkConstraintAttachment> mAttachments;
    ZkArray<ConstraintPartAttachment *> mPartAttachments;
    ZkArray<ConstraintEquation *> mEquations;
    ZkArray<ConstraintCoordinate *> mCoordinates;
    bool mEnabled;
    bool mEnabledInternal;
    // The record's six friction members seen as ZkConstraintFriction objects.
    ZkConstraintFriction mFriction[6];

    static ZkNameMap *sNameMap;
};

} // namespace Zk

#endif
