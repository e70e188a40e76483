/*
 * Captures and restores one constraint: each coordinate's limits, control, lock, motor, offset and
 * internal position, a type-specific length, the enable flag, the part and relative frame of each
 * slot, and the last step's dynamics. load and the restores reach the constraint only through
 * asConstraint, so an unbound state, or one bound to a non-constraint, does nothing. A restore
 * resets the dynamics first, writes the saved values, and hands the last-step results back at the
 * end so the reset cannot erase them. setBaseObject keeps an assembly name that
 * reconnectBaseObject uses to narrow its name lookup after the constraint has been destroyed.
 */
#include "api/recording/zkstateconstraint.h"

#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkgearratio.h"
#include "api/constraints/zkspring.h"
#include "api/constraints/zkwinch.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkmergerestore.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// Returns null both for null and for any object outside the constraint class, so callers test a
// single pointer.
ZkConstraint *asConstraint(ZkBase *object)
{
    return object && object->isOfClassType(ZkConstraint::getStaticClassType()) ? static_cast<ZkConstraint *>(object)
                                                                               : nullptr;
}

// These are the two limit sides that every limit get and set below passes.
const ZkConstraint::LimitEnum kStateConstraintLower = ZkConstraint::kLimitLower;
const ZkConstraint::LimitEnum kStateConstraintUpper = ZkConstraint::kLimitUpper;

} // namespace

// The state starts unbound with the header defaults: length -1 (no length), no coordinates, no
// attachments and no last step.
ZkStateConstraint::ZkStateConstraint() : ZkStateBase(nullptr) {}

// The base is built unbound; loadState then binds through this class's setBaseObject, which also
// records the assembly name.
ZkStateConstraint::ZkStateConstraint(ZkConstraint *constraint) : ZkStateBase(nullptr)
{
    if (constraint)
        loadState(constraint);
}

// ZkStateBase's copy constructor subscribes and clones the sub-states. The records here are copied
// member by member, the watched part references included.
ZkStateConstraint::ZkStateConstraint(const ZkStateConstraint &other)
    : ZkStateBase(other), mLength(other.mLength), mEnabled(other.mEnabled), mCoordinates(other.mCoordinates),
      mAssemblyName(other.mAssemblyName), mAttachments(other.mAttachments), mHasLastStep(other.mHasLastStep),
      mLastStep(other.mLastStep)
{
}

ZkStateConstraint &ZkStateConstraint::operator=(const ZkStateConstraint &other)
{
    if (this == &other)
        return *this;
    // The base assignment calls the virtual setBaseObject, which sets mAssemblyName from the live
    // constraint; the copy below then overwrites it with other's.
    ZkStateBase::operator=(other);
    mLength = other.mLength;
    mEnabled = other.mEnabled;
    mCoordinates = other.mCoordinates;
    mAssemblyName = other.mAssemblyName;
    mAttachments = other.mAttachments;
    mHasLastStep = other.mHasLastStep;
    mLastStep = other.mLastStep;
    return *this;
}

ZkStateConstraint::~ZkStateConstraint() {}

ZkStateBase *ZkStateConstraint::clone() const { return new ZkStateConstraint(*this); }

void ZkStateConstraint::load()
{
    if (ZkConstraint *constraint = asConstraint(getBaseObject()))
        loadState(constraint);
}

void ZkStateConstraint::restore(bool updateNodes) const
{
    if (ZkConstraint *constraint = asConstraint(getBaseObject()))
        restoreState(constraint, updateNodes);
}

void ZkStateConstraint::restoreKinematic(bool updateNodes) const
{
    if (ZkConstraint *constraint = asConstraint(getBaseObject()))
        restoreKinematicState(constraint, updateNodes);
}

// Option values other than full and kinematic restore nothing.
void ZkStateConstraint::restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const
{
    if (option == ZkAssemblyBase::kStateFull)
        restore(updateNodes);
    else if (option == ZkAssemblyBase::kStateKinematic)
        restoreKinematic(updateNodes);
}

void ZkStateConstraint::reconnectBaseObject()
{
    if (!getBaseObject()) {
        ZkConstraint *found = nullptr;
        // An empty or unknown assembly name yields no assembly, and the search falls through to
        // the global lookup by constraint name.
        if (ZkAssemblyBase *assembly = ZkAssemblyBase::findFromName(mAssemblyName.c_str()))
            found = assembly->findConstraintFromName(getBaseObjectName());
        if (!found)
            found = ZkConstraint::findFromName(getBaseObjectName());
        if (!found)
            ZkWarning(0, "ZkStateConstraint::reconnectBaseObject : cannot find constraint named '%s'\n",
                      getBaseObjectName());
        // This is called even when nothing was found. The base keeps the stored name, but this
        // class's override clears mAssemblyName, so a later try searches by constraint name only.
        setBaseObject(found);
    }
    // Sub-states are reconnected whether or not this state's own lookup succeeded.
    ZkStateBase::reconnectBaseObject();
}

void ZkStateConstraint::setBaseObject(ZkBase *object)
{
    // The assembly name is cleared on every call, even when the base call returned early because
    // object was already bound.
    ZkStateBase::setBaseObject(object);
    mAssemblyName.clear();
    ZkConstraint *constraint = asConstraint(object);
    if (constraint && constraint->getAssembly())
        mAssemblyName = constraint->getAssembly()->getName();
}

void ZkStateConstraint::loadState(ZkConstraint *constraint)
{
    if (!constraint)
        return;
    // Binding comes first and refreshes the assembly name. Loading from a different constraint
    // rebinds the state to that constraint.
    setBaseObject(constraint);
    const int count = constraint->getCoordinateCount();
    // A negative count is clamped to zero, leaving no coordinate records.
    mCoordinates.resize(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < static_cast<int>(mCoordinates.size()); ++i) {
        ZkStateConstraintCoordinate &c = mCoordinates[static_cast<size_t>(i)];
        c.limitsActive = constraint->getLimitsActive(i);
        // The limit values are read only while the limits are active; otherwise the record's limit
        // fields are not written.
        if (c.limitsActive) {
            c.lowerLimitPosition = constraint->getLimitPosition(i, kStateConstraintLower);
            c.upperLimitPosition = constraint->getLimitPosition(i, kStateConstraintUpper);
            c.lowerLimitVelocity = constraint->getLimitVelocity(i, kStateConstraintLower);
            c.upperLimitVelocity = constraint->getLimitVelocity(i, kStateConstraintUpper);
        }
        c.control = constraint->getControl(i);
        c.lockPosition = constraint->getLockPosition(i);
        c.lockVelocity = constraint->getLockVelocity(i);
        c.motorDesiredVelocity = constraint->getMotorDesiredVelocity(i);
        c.coordinateOffset = constraint->getCoordinateOffset(i);
        c.internalPosition = constraint->getCoordinateInternalPosition(i);
    }
    // Only a spring, distance joint or winch writes mLength. For other types it keeps its earlier
    // value, which is -1 for a state never loaded from one of these.
    if (constraint->isOfType(ZkSpring::getStaticClassType()))
        mLength = static_cast<ZkSpring *>(constraint)->getNaturalLength();
    else if (constraint->isOfType(ZkDistanceJoint::getStaticClassType()))
        mLength = static_cast<ZkDistanceJoint *>(constraint)->getDistance();
    else if (constraint->isOfType(ZkWinch::getStaticClassType()))
        mLength = static_cast<ZkWinch *>(constraint)->getDistance();
    mEnabled = constraint->isEnabled();
    // There is one record per part slot, empty slots included; an empty slot gets a null part and
    // an empty name.
    const int slots = constraint->getMaxPartCount();
    mAttachments.resize(static_cast<size_t>(slots > 0 ? slots : 0));
    for (int i = 0; i < static_cast<int>(mAttachments.size()); ++i) {
        ZkStateConstraintAttachment &a = mAttachments[static_cast<size_t>(i)];
        ZkPart *part = constraint->getPart(i);
        a.part = part;
        a.partName = part ? part->getName() : "";
        constraint->getPartAttachmentPositionRel(i, a.position.data());
        constraint->getPartAttachmentAxesRel(i, a.primaryAxis.data(), a.secondaryAxis.data());
    }
    // Dynamics are saved only when the constraint has a getLokConstraint; otherwise the flag is
    // false and restoreLastStep does nothing.
    mHasLastStep = constraint->getLokConstraint() != nullptr;
    if (mHasLastStep)
        KdtConstraintGetDynamics(constraint->getLokConstraint(), &mLastStep);
}

// The restores reset the constraint's dynamics and then give back the last
// step's results saved with the state: the next step reads the taut joint's
// last force as the stiffness of its pull, and without it that step would
// integrate the joint explicitly, unlike the uninterrupted run.
void ZkStateConstraint::restoreLastStep(ZkConstraint *constraint) const
{
    // This is also skipped when the live constraint no longer has a getLokConstraint.
    if (mHasLastStep && constraint->getLokConstraint())
        KdtConstraintSetDynamics(constraint->getLokConstraint(), &mLastStep);
}

void ZkStateConstraint::restoreState(ZkConstraint *constraint, bool) const
{
    if (!constraint) {
        ZkWarning(0, "ZkStateConstraint::restore : constraint is NULL\n");
        return;
    }
    // The reset runs before anything is written, so neither the values set below nor the last step
    // given back at the end are wiped by it.
    constraint->resetDynamics();
    const int count = constraint->getCoordinateCount();
    // Only indices present both in the saved list and on the live constraint are written. For
    // example, 6 saved records and 3 live coordinates set coordinates 0 to 2 only.
    for (int i = 0; i < count && i < static_cast<int>(mCoordinates.size()); ++i) {
        const ZkStateConstraintCoordinate &c = mCoordinates[static_cast<size_t>(i)];
        constraint->setLimitsActive(i, c.limitsActive);
        if (c.limitsActive) {
            constraint->setLimitPosition(i, kStateConstraintLower, c.lowerLimitPosition);
            constraint->setLimitPosition(i, kStateConstraintUpper, c.upperLimitPosition);
            constraint->setLimitVelocity(i, kStateConstraintLower, c.lowerLimitVelocity);
            constraint->setLimitVelocity(i, kStateConstraintUpper, c.upperLimitVelocity);
        }
        // The control saved as int32 is cast back to the enum.
        constraint->setControl(i, static_cast<ZkConstraint::CoordinateControlEnum>(c.control));
        constraint->setLockPosition(i, c.lockPosition);
        constraint->setLockVelocity(i, c.lockVelocity);
        constraint->setMotorDesiredVelocity(i, c.motorDesiredVelocity);
        constraint->setCoordinateOffset(i, c.coordinateOffset);
        constraint->setCoordinateInternalPosition(i, c.internalPosition);
    }
    // A negative mLength means no length was captured, and the whole type step is skipped; a gear
    // ratio therefore has its reference positions reset only when a length was saved.
    if (mLength >= 0) {
        if (constraint->isOfType(ZkSpring::getStaticClassType()))
            static_cast<ZkSpring *>(constraint)->setNaturalLength(mLength);
        else if (constraint->isOfType(ZkDistanceJoint::getStaticClassType()))
            static_cast<ZkDistanceJoint *>(constraint)->setDistance(mLength);
        else if (constraint->isOfType(ZkWinch::getStaticClassType()))
            static_cast<ZkWinch *>(constraint)->setDistance(mLength);
        else if (constraint->isOfType(ZkGearRatio::getStaticClassType()))
            static_cast<ZkGearRatio *>(constraint)->resetReferencePositions();
    }
    constraint->enable(mEnabled);
    // Records taken from another kind of constraint do not fit its slots
    // (nor do its last step's results).
    if (static_cast<int>(mAttachments.size()) != constraint->getMaxPartCount())
        return;
    for (int i = 0; i < static_cast<int>(mAttachments.size()); ++i) {
        ZkStateConstraintAttachment &a = mAttachments[static_cast<size_t>(i)];
        // A watched part nulled by its destruction is looked up again by its saved name, and the
        // hit is written back into the mutable record. An entity found by that name that is not a
        // part leaves the slot's part null.
        if (!a.part.get() && !a.partName.empty()) {
            ZkEntity *found = ZkEntity::findFromName(a.partName.c_str());
            if (found && found->isOfClassType(ZkPart::getStaticClassType()))
                a.part = static_cast<ZkPart *>(found);
        }
        ZkPart *part = a.part.get();
        ZkPart *parent = nullptr;
        ZkArray<ZkPart *> children;
        // unmergeForRestore fills parent and children, and these are handed back to
        // remergeAfterRestore once the slot's part and frame are set.
        unmergeForRestore(part, &parent, children);
        constraint->setPartAndAttachmentRel(i, part, a.position.data(), a.primaryAxis.data(),
                                            a.secondaryAxis.data());
        remergeAfterRestore(part, parent, children);
    }
    // This is reached only when the slot counts matched, because the early return above skips it.
    restoreLastStep(constraint);
}

// Only position-like values are written. Control, motor velocity, the enable flag and the
// attachments stay as the constraint has them.
void ZkStateConstraint::restoreKinematicState(ZkConstraint *constraint, bool) const
{
    if (!constraint) {
        ZkWarning(0, "ZkStateConstraint::restoreKinematic : constraint is NULL\n");
        return;
    }
    constraint->resetDynamics();
    const int count = constraint->getCoordinateCount();
    for (int i = 0; i < count && i < static_cast<int>(mCoordinates.size()); ++i) {
        const ZkStateConstraintCoordinate &c = mCoordinates[static_cast<size_t>(i)];
        if (c.limitsActive) {
            // For example, a lower limit saved with velocity 0 keeps the constraint's current
            // lower limit position.
            if (c.lowerLimitVelocity != 0)
                constraint->setLimitPosition(i, kStateConstraintLower, c.lowerLimitPosition);
            if (c.upperLimitVelocity != 0)
                constraint->setLimitPosition(i, kStateConstraintUpper, c.upperLimitPosition);
        }
        if (c.lockVelocity != 0)
            constraint->setLockPosition(i, c.lockPosition);
        constraint->setCoordinateOffset(i, c.coordinateOffset);
        constraint->setCoordinateInternalPosition(i, c.internalPosition);
    }
    // Of the length types, only a winch's distance is restored here.
    if (mLength >= 0 && constraint->isOfType(ZkWinch::getStaticClassType()))
        static_cast<ZkWinch *>(constraint)->setDistance(mLength);
    // This is the same slot-count test that guards the last-step results in the full restore.
    if (static_cast<int>(mAttachments.size()) == constraint->getMaxPartCount())
        restoreLastStep(constraint);
}

// The coordinate lines are printed even when the state is unbound; the name line and the distance
// line need the live constraint.
void ZkStateConstraint::printContent(FILE *stream) const
{
    FILE *out = stream ? stream : stdout;
    ZkConstraint *constraint = asConstraint(getBaseObject());
    if (constraint)
        std::fprintf(out, mEnabled ? "Constraint Name: %s is enabled\n" : "Constraint Name: %s disabled\n",
                     constraint->getName());
    for (size_t i = 0; i < mCoordinates.size(); ++i) {
        const ZkStateConstraintCoordinate &c = mCoordinates[i];
        std::fprintf(out, "  Coordinate %d\n", static_cast<int>(i));
        if (c.limitsActive)
            std::fprintf(out, "    Limited at %g %g and vel %g %g\n", c.lowerLimitPosition, c.upperLimitPosition,
                         c.lowerLimitVelocity, c.upperLimitVelocity);
        std::fprintf(out, "    Control %d\n", c.control);
        std::fprintf(out, "    Lock pos %g vel %g, motor vel\n", c.lockPosition, c.lockVelocity);
        std::fprintf(out, "    Offset %g\n", c.coordinateOffset);
    }
    // Whether the distance is printed depends on the live constraint's type, not on whether a
    // length was saved.
    if (constraint && (constraint->isOfType(ZkSpring::getStaticClassType()) ||
                       constraint->isOfType(ZkDistanceJoint::getStaticClassType()) ||
                       constraint->isOfType(ZkWinch::getStaticClassType())))
        std::fprintf(out, "    Distance %g\n", mLength);
}

} // namespace Zk
