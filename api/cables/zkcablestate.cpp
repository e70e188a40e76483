#include "api/cables/zkcablestate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/cables/zkcable.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkgearratio.h"
#include "api/foundation/zkmessages.h"
#include "api/recording/zkstateconstraint.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkmergerestore.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

ZkCable *asCable(ZkBase *object)
{
    return object && object->isOfClassType(ZkCable::getStaticClassType()) ? static_cast<ZkCable *>(object) : nullptr;
}

ZkVector3 cableStateLinearVelocity(const ZkPart *p)
{
    ZkVector3 v;
    p->getLinearVelocity(v.data());
    return v;
}

ZkVector3 cableStateAngularVelocity(const ZkPart *p)
{
    ZkVector3 w;
    p->getAngularVelocity(w.data());
    return w;
}

bool cableStateFinite(const ZkVector3 &v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The end part out of its merges for the restore: its parent in *parent,
// the outside parts merged into it in outside. The cable's own parts merged
// into it (a rigid cable) are left to the rigid state, which the restore
// sets on its own.
void detachEnd(ZkCable *cable, ZkPart *end, ZkPart **parent, ZkArray<ZkPart *> &outside)
{
    outside.clear();
    *parent = nullptr;
    if (!end)
        return;
    ZkArray<ZkPart *> children;
    unmergeForRestore(end, parent, children);
    for (ZkPart *p : children)
        if (p->getAssembly() != cable)
            outside.push_back(p);
}

} // namespace

// ---- life ----

ZkCableState::ZkCableState() : ZkStateBase(nullptr) {}

ZkCableState::ZkCableState(ZkCable *cable) : ZkStateBase(nullptr)
{
    if (cable)
        loadState(cable);
}

ZkCableState::ZkCableState(const ZkCableState &other)
    : ZkStateBase(other), mTransforms(other.mTransforms), mSegmentLengths(other.mSegmentLengths),
      mLinearVelocities(other.mLinearVelocities), mAngularVelocities(other.mAngularVelocities),
      mPartCounts(other.mPartCounts), mRigid(other.mRigid), mFirstPartMergeParent(other.mFirstPartMergeParent),
      mLastPartMergeParent(other.mLastPartMergeParent), mSegmentResults(other.mSegmentResults),
      mDistanceJointState(other.mDistanceJointState ? new ZkStateConstraint(*other.mDistanceJointState) : nullptr),
      mHasElongation(other.mHasElongation), mElongation(other.mElongation), mSectionCounters(other.mSectionCounters),
      mPartStepping(other.mPartStepping), mSegmentRefKinTms(other.mSegmentRefKinTms)
{
    mAttachmentTypes[0] = other.mAttachmentTypes[0];
    mAttachmentTypes[1] = other.mAttachmentTypes[1];
}

ZkCableState &ZkCableState::operator=(const ZkCableState &other)
{
    if (this == &other)
        return *this;
    ZkStateBase::operator=(other);
    mTransforms = other.mTransforms;
    mSegmentLengths = other.mSegmentLengths;
    mLinearVelocities = other.mLinearVelocities;
    mAngularVelocities = other.mAngularVelocities;
    mPartCounts = other.mPartCounts;
    mRigid = other.mRigid;
    mFirstPartMergeParent = other.mFirstPartMergeParent;
    mLastPartMergeParent = other.mLastPartMergeParent;
    mSegmentResults = other.mSegmentResults;
    delete mDistanceJointState;
    mDistanceJointState = other.mDistanceJointState ? new ZkStateConstraint(*other.mDistanceJointState) : nullptr;
    mAttachmentTypes[0] = other.mAttachmentTypes[0];
    mAttachmentTypes[1] = other.mAttachmentTypes[1];
    mHasElongation = other.mHasElongation;
    mElongation = other.mElongation;
    mSectionCounters = other.mSectionCounters;
    mPartStepping = other.mPartStepping;
    mSegmentRefKinTms = other.mSegmentRefKinTms;
    return *this;
}

ZkCableState::~ZkCableState()
{
    delete mDistanceJointState;
    mDistanceJointState = nullptr;
}

ZkStateBase *ZkCableState::clone() const { return new ZkCableState(*this); }

ZkStateBase *ZkCable::createState()
{
    ZkCableState *state = new ZkCableState(this);
    if (!state)
        return nullptr;
    if (ZkAssembly *registered = getRegisteredAssembly())
        state->addSubState(registered->createState());
    return state;
}

ZkCable *ZkCableState::boundCable() const { return asCable(getBaseObject()); }

// ---- capture ----

void ZkCableState::load()
{
    if (ZkCable *cable = boundCable())
        loadState(cable);
    for (int i = 0; i < getSubStateCount(); ++i)
        getSubState(i)->load();
}

void ZkCableState::loadState(ZkCable *cable)
{
    if (!cable)
        return;
    setBaseObject(cable);
    mTransforms.clear();
    mSegmentLengths.clear();
    mLinearVelocities.clear();
    mAngularVelocities.clear();
    mPartCounts.clear();
    mSegmentResults.clear();
    size_t total = 0;
    for (int s = 0; s < cable->getCableCount(); ++s)
        total += static_cast<size_t>(cable->getCablePartCount(s));
    mTransforms.reserve(total);
    mLinearVelocities.reserve(total);
    mAngularVelocities.reserve(total);
    mSegmentLengths.reserve(total);
    mPartCounts.reserve(static_cast<size_t>(cable->getCableCount()));
    const ZkPart *previous = nullptr;
    const double minimum = cable->getProperties() ? cable->getProperties()->getSegmentLengthMin() : 1.0;
    for (int s = 0; s < cable->getCableCount(); ++s) {
        const int n = cable->getCablePartCount(s);
        mPartCounts.push_back(n);
        for (int i = 0; i < n; ++i) {
            const ZkPart *p = cable->getCablePart(s, i);
            mTransforms.push_back(p->getTransform());
            mLinearVelocities.push_back(cableStateLinearVelocity(p));
            mAngularVelocities.push_back(cableStateAngularVelocity(p));
        }
        if (n > 0 && previous) {
            // The pair across the boundary: no constraint joins it, and the
            // rebuild reads its length only for the mass of the section's
            // first part (L x linear density). That part carries the mass
            // of the segment it ended before the cut, so the length is
            // taken from that mass: the distance between the two parts (a
            // stretched or gaping cut) would give it another mass and the
            // restored run another motion. Without a usable mass, the
            // distance, as the reset from transforms measures it; parts
            // that touch get the minimum, a length the reset accepts.
            const double density = cable->getProperties() ? cable->getProperties()->getLinearDensity() : 0;
            const double carried = density > 0 ? cable->getCablePart(s, 0)->getMass() / density : 0;
            const double d = (cable->getCablePart(s, 0)->getPosition() - previous->getPosition()).length();
            mSegmentLengths.push_back(std::isfinite(carried) && carried >= 1e-14 ? carried
                                      : d >= 1e-14                              ? d
                                                                                : minimum);
        }
        for (int i = 0; i + 1 < n; ++i) {
            ZkConstraint *c = cable->getCableConstraint(s, i);
            mSegmentLengths.push_back(ZkCableProperties::getConstraintLength(c));
            LokdConstraintDynamics results = {};
            if (c->getLokConstraint())
                KdtConstraintGetDynamics(c->getLokConstraint(), &results);
            mSegmentResults.push_back(results);
        }
        if (n > 0)
            previous = cable->getCableLastPart(s);
    }
    if (mTransforms.size() != total || mLinearVelocities.size() != total || mAngularVelocities.size() != total ||
        mSegmentLengths.size() != (total > 0 ? total - 1 : 0) ||
        mPartCounts.size() != static_cast<size_t>(cable->getCableCount())) {
        ZkWarning(0, "ZkCableState::loadState: out of memory; the snapshot of cable '%s' is empty.\n",
                  cable->getName());
        mTransforms.clear();
        mSegmentLengths.clear();
        mLinearVelocities.clear();
        mAngularVelocities.clear();
        mPartCounts.clear();
    }
    // Without room for the segments' last results the restore starts them
    // afresh, as it does for an edited snapshot.
    size_t segments = 0;
    for (int n : mPartCounts)
        segments += static_cast<size_t>(std::max(n - 1, 0));
    if (mSegmentResults.size() != segments)
        mSegmentResults.clear();
    mRigid = cable->getRigidState() == ZkAssemblyBase::kRigidMerged;
    const ZkPart *first = cable->getCablePart(0, 0), *last = cable->getCableLastPart(0);
    mFirstPartMergeParent = first ? first->getMergeParent() : nullptr;
    mLastPartMergeParent = last ? last->getMergeParent() : nullptr;
    for (int end = 0; end < 2; ++end) {
        ZkCable::Attachment attachment;
        cable->getAttachment(end, &attachment);
        mAttachmentTypes[end] = attachment.getAttachmentType();
    }
    ZkConstraint *joint = cable->getDistanceJoint();
    if (cable->getDistanceJointEnabled() && joint && joint->isEnabled()) {
        if (!mDistanceJointState)
            mDistanceJointState = new ZkStateConstraint();
        if (mDistanceJointState)
            mDistanceJointState->loadState(joint);
    } else {
        delete mDistanceJointState;
        mDistanceJointState = nullptr;
    }
    captureStepping(cable);
}

void ZkCableState::captureStepping(ZkCable *cable)
{
    mHasElongation = false;
    mElongation = ZkCableElongationState();
    forgetLayoutStepping();
    if (ZkConstraint *f = cable->getFirstConstraint()) {
        ZkStateConstraintCoordinate &c = mElongation.coordinate;
        c.limitsActive = f->getLimitsActive(0);
        // The stops are kept whether active or not: the section moves the
        // upper one with its first segment, and switches them on and off
        // with the mode.
        c.lowerLimitPosition = f->getLimitPosition(0, ZkConstraint::kLimitLower);
        c.upperLimitPosition = f->getLimitPosition(0, ZkConstraint::kLimitUpper);
        c.lowerLimitVelocity = f->getLimitVelocity(0, ZkConstraint::kLimitLower);
        c.upperLimitVelocity = f->getLimitVelocity(0, ZkConstraint::kLimitUpper);
        c.control = f->getControl(0);
        c.lockPosition = f->getLockPosition(0);
        c.coordinateOffset = f->getCoordinateOffset(0);
        c.lockVelocity = f->getLockVelocity(0);
        c.motorDesiredVelocity = f->getMotorDesiredVelocity(0);
        c.internalPosition = f->getCoordinateInternalPosition(0);
        mElongation.motorMinimumForce = f->getMotorMinimumForce(0);
        mElongation.motorMaximumForce = f->getMotorMaximumForce(0);
        mElongation.motorLoss = f->getMotorLoss(0);
        mElongation.lockVelocity = cable->mElongationLockVelocity;
        mElongation.motorVelocity = cable->mElongationMotorVelocity;
        mElongation.motorMaxForce = cable->mElongationMotorMaxForce;
        mElongation.driverActive = cable->getElongationDriverActive();
        mHasElongation = true;
    }
    const size_t sections = static_cast<size_t>(cable->getCableCount());
    size_t parts = 0, segments = 0;
    for (int s = 0; s < cable->getCableCount(); ++s) {
        parts += static_cast<size_t>(cable->getCablePartCount(s));
        segments += static_cast<size_t>(std::max(cable->getCablePartCount(s) - 1, 0));
    }
    mSectionCounters.reserve(3 * sections);
    mPartStepping.reserve(parts);
    mSegmentRefKinTms.reserve(2 * segments);
    if (mSectionCounters.capacity() < 3 * sections || mPartStepping.capacity() < parts ||
        mSegmentRefKinTms.capacity() < 2 * segments)
        return; // out of memory: the restore starts the sections afresh
    for (int s = 0; s < cable->getCableCount(); ++s) {
        const ZkCableBase *section = cable->getCable(s);
        mSectionCounters.push_back(section->mLODUpCounter);
        mSectionCounters.push_back(section->mLODDownCounter);
        mSectionCounters.push_back(section->mAwakePartCount);
        for (int i = 0; i < cable->getCablePartCount(s); ++i) {
            const ZkPart *p = cable->getCablePart(s, i);
            PartStepping part;
            part.control = p->getControl();
            part.awake = p->isDynamicsAwake();
            LokdBody *body = p->getLokdBody();
            part.hasMotion = body && part.awake && part.control == ZkEntity::kControlDynamic && p->isMergeRoot();
            if (part.hasMotion)
                KdtBodyGetMotion(body, &part.motion);
            mPartStepping.push_back(part);
        }
        for (int i = 0; ZkConstraint *c = cable->getCableConstraint(s, i); ++i)
            for (int end = 0; end < 2; ++end)
                mSegmentRefKinTms.push_back(ZkCableProperties::getConstraintRefKinTm(c, end));
    }
}

void ZkCableState::forgetLayoutStepping()
{
    mSectionCounters.clear();
    mPartStepping.clear();
    mSegmentRefKinTms.clear();
}

void ZkCableState::reconnectBaseObject()
{
    if (!getBaseObject())
        if (ZkCable *cable = ZkCable::findFromName(getBaseObjectName()))
            setBaseObject(cable);
    ZkStateBase::reconnectBaseObject();
}

// ---- restore ----

void ZkCableState::restore(bool updateNodes) const
{
    if (ZkCable *cable = boundCable())
        restoreState(cable, updateNodes);
}

void ZkCableState::restoreKinematic(bool updateNodes) const
{
    if (ZkCable *cable = boundCable())
        restoreKinematicState(cable, updateNodes);
}

void ZkCableState::restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const
{
    ZkCable *cable = boundCable();
    if (!cable || option < ZkAssemblyBase::kStateFull || option > ZkAssemblyBase::kStateNone)
        return;
    const int own = cable->getStateOption();
    const int effective = own > static_cast<int>(option) ? own : static_cast<int>(option);
    if (effective == ZkAssemblyBase::kStateFull)
        restoreState(cable, updateNodes);
    else if (effective == ZkAssemblyBase::kStateKinematic)
        restoreKinematicState(cable, updateNodes);
}

void ZkCableState::restoreState(ZkCable *cable, bool updateNodes) const
{
    restoreInto(cable, updateNodes, false);
}

void ZkCableState::restoreKinematicState(ZkCable *cable, bool updateNodes) const
{
    if (cable && cable->getFreezeState() == ZkAssemblyBase::kFreezeAll)
        return;
    restoreInto(cable, updateNodes, true);
}

bool ZkCableState::consistent() const
{
    if (mPartCounts.empty())
        return false;
    long total = 0;
    for (size_t s = 0; s < mPartCounts.size(); ++s) {
        if (mPartCounts[s] < 0 || (s > 0 && mPartCounts[s] < 1))
            return false;
        total += mPartCounts[s];
    }
    const size_t n = static_cast<size_t>(total);
    return mTransforms.size() == n && mLinearVelocities.size() == n && mAngularVelocities.size() == n &&
           mSegmentLengths.size() == (n > 0 ? n - 1 : 0) && (n > 0 || mPartCounts.size() == 1);
}

void ZkCableState::restoreInto(ZkCable *cable, bool updateNodes, bool kinematic) const
{
    if (!cable || cable->getStateOption() == ZkAssemblyBase::kStateNone)
        return;
    if (!consistent()) {
        ZkWarning(0, "ZkCableState::restore: the snapshot's arrays do not agree; cable '%s' is left as it is.\n",
                  cable->getName());
        return;
    }
    const ZkAssemblyBase::eRigidState rigidBefore = cable->getRigidState();
    ZkPart *firstParent = nullptr, *lastParent = nullptr;
    ZkArray<ZkPart *> firstChildren, lastChildren;
    ZkPart *first = cable->getCablePart(0, 0), *last = cable->getCableLastPart(0);
    detachEnd(cable, first, &firstParent, firstChildren);
    if (last != first)
        detachEnd(cable, last, &lastParent, lastChildren);
    // Taking the parts apart goes through the cable's merge, which turns its
    // sleep test off (a merged cable's parts move with their parent, never
    // parked): a step of the restore's own, not the host's, so the test
    // stays as it stood. The remerge below turns it off again for a cable
    // the snapshot saw merged, as merging it did then.
    const bool sleepTest = cable->getProperties() && cable->getProperties()->getSleepTestEnabled();
    cable->setRigidState(ZkAssemblyBase::kRigidSeparate);
    if (cable->getProperties())
        cable->getProperties()->setSleepTestEnabled(sleepTest);

    applyArrays(cable, updateNodes);

    cleanSubStates();
    for (int i = 0; i < getSubStateCount(); ++i) {
        if (kinematic)
            getSubState(i)->restoreKinematic(updateNodes);
        else
            getSubState(i)->restore(updateNodes);
    }
    cable->syncAttachments();
    const ZkArray<CablePartAttachment *> &accessors = cable->getPartAttachments();
    for (int end = 0; end < 2; ++end) {
        if (mAttachmentTypes[end] == -1)
            continue;
        cable->mEndAttachments[end].setAttachmentType(mAttachmentTypes[end]);
        CablePartAttachment *accessor = static_cast<size_t>(end) < accessors.size() ? accessors[end] : nullptr;
        if (accessor) {
            accessor->getPart(); // looks the end's joint up
            cable->initConstraintFromAttachmentType(mAttachmentTypes[end], accessor->getConstraint());
        }
    }
    applyMotions(cable);
    if (kinematic ? rigidBefore == ZkAssemblyBase::kRigidMerged : mRigid)
        cable->setRigidState(ZkAssemblyBase::kRigidMerged);
    // The merges back: the outside parts into the (maybe new) end parts,
    // the end parts under the snapshot's parents, or, kinematically, under
    // the parents they had.
    ZkPart *newFirst = cable->getCablePart(0, 0), *newLast = cable->getCableLastPart(0);
    remergeAfterRestore(newFirst, kinematic ? firstParent : mFirstPartMergeParent.get(), firstChildren);
    if (newLast != newFirst)
        remergeAfterRestore(newLast, kinematic ? lastParent : mLastPartMergeParent.get(), lastChildren);
}

bool ZkCableState::applyArrays(ZkCable *cable, bool updateNodes) const
{
    const int sections = static_cast<int>(mPartCounts.size());
    // reset reads the counts only.
    int *counts = const_cast<int *>(mPartCounts.data());
    const double(*transforms)[4][4] = reinterpret_cast<const double(*)[4][4]>(mTransforms.data());
    cable->reset(transforms, mSegmentLengths.data(), counts, sections);
    // Velocities by the whole chain's index; they are given only when the
    // rebuild took the snapshot's parts (it refuses arrays it cannot lay).
    size_t total = 0;
    for (int s = 0; s < cable->getCableCount(); ++s)
        total += static_cast<size_t>(cable->getCablePartCount(s));
    if (total != mTransforms.size())
        return false;
    size_t k = 0;
    for (int s = 0; s < cable->getCableCount(); ++s)
        for (int i = 0; i < cable->getCablePartCount(s); ++i, ++k) {
            ZkPart *p = cable->getCablePart(s, i);
            p->setLinearVelocity(mLinearVelocities[k].data());
            p->setAngularVelocity(mAngularVelocities[k].data());
        }
    applyStepping(cable);
    // The segment joints get back their last step's results (the forces that
    // stiffen a pulled link's turning and warm the next solve), as a
    // restored constraint does, so that the restored run continues as the
    // uninterrupted one. A snapshot edited since its capture (init,
    // breakCable) holds none for its new layout: its joints start afresh.
    size_t segments = 0;
    for (int s = 0; s < cable->getCableCount(); ++s)
        segments += static_cast<size_t>(std::max(cable->getCablePartCount(s) - 1, 0));
    const bool results = mSegmentResults.size() == segments;
    size_t j = 0;
    for (int s = 0; s < cable->getCableCount(); ++s)
        for (int i = 0; ZkConstraint *c = cable->getCableConstraint(s, i); ++i, ++j) {
            c->resetDynamics();
            if (results && c->getLokConstraint())
                KdtConstraintSetDynamics(c->getLokConstraint(), &mSegmentResults[j]);
        }
    // The distance joint's snapshot goes back onto the joint it was taken
    // of, while that joint still spans the ends it spanned.
    ZkConstraint *joint = cable->getDistanceJoint();
    if (cable->getDistanceJointEnabled() && mDistanceJointState && joint && joint->isEnabled() &&
        mDistanceJointState->getBaseObject() == joint) {
        const ZkArray<ZkStateConstraintAttachment> &slots = mDistanceJointState->getAttachments();
        const ZkArray<CablePartAttachment *> &accessors = cable->getPartAttachments();
        ZkPart *outside[2] = {accessors.size() > 0 && accessors[0] ? accessors[0]->getPart() : nullptr,
                              accessors.size() > 1 && accessors[1] ? accessors[1]->getPart() : nullptr};
        ZkPart *ends[2] = {cable->getCablePart(0, 0), cable->getCableLastPart(0)};
        bool spans = slots.size() >= 2;
        for (int e = 0; e < 2 && spans; ++e) {
            ZkPart *recorded = slots[static_cast<size_t>(e)].part.get();
            spans = recorded && (recorded == outside[e] || recorded == ends[e]);
        }
        if (spans)
            mDistanceJointState->restore(updateNodes);
    }
    return true;
}

void ZkCableState::applyMotions(ZkCable *cable) const
{
    size_t parts = 0;
    for (int s = 0; s < cable->getCableCount(); ++s)
        parts += static_cast<size_t>(cable->getCablePartCount(s));
    if (mPartStepping.size() != parts)
        return;
    // By the chain's index, as the arrays were laid: the rebuild may put
    // other part records in those places, and the next step reads what
    // stands where. A body not exactly at the saved frame (moved by a
    // merge, or a layout the arrays no longer match) keeps what the
    // rebuild gave it.
    size_t k = 0;
    for (int s = 0; s < cable->getCableCount(); ++s)
        for (int i = 0; i < cable->getCablePartCount(s); ++i, ++k) {
            const PartStepping &saved = mPartStepping[k];
            ZkPart *p = cable->getCablePart(s, i);
            LokdBody *body = p ? p->getLokdBody() : nullptr;
            if (saved.hasMotion && body && p->getControl() == ZkEntity::kControlDynamic && p->isMergeRoot() &&
                std::memcmp(KdtBodyGetTransformPtr(body), saved.motion.transform, sizeof saved.motion.transform) == 0)
                KdtBodySetMotion(body, &saved.motion);
        }
}

void ZkCableState::applyStepping(ZkCable *cable) const
{
    // The sections' stepping goes back only onto the layout it was taken
    // of: the same sections, parts and segments (the rebuild lays the
    // arrays, so the part and segment counts follow from the sections').
    size_t parts = 0, segments = 0;
    for (int s = 0; s < cable->getCableCount(); ++s) {
        parts += static_cast<size_t>(cable->getCablePartCount(s));
        segments += static_cast<size_t>(std::max(cable->getCablePartCount(s) - 1, 0));
    }
    if (mSectionCounters.size() == 3 * static_cast<size_t>(cable->getCableCount()) &&
        mPartStepping.size() == parts && mSegmentRefKinTms.size() == 2 * segments) {
        size_t k = 0, j = 0;
        for (int s = 0; s < cable->getCableCount(); ++s) {
            ZkCableBase *section = cable->getCable(s);
            const size_t at = 3 * static_cast<size_t>(s);
            section->mLODUpCounter = mSectionCounters[at];
            section->mLODDownCounter = mSectionCounters[at + 1];
            section->mAwakePartCount = mSectionCounters[at + 2];
            // Parts the sleep test had parked are parked again (at rest, as
            // it leaves them), parts whose dynamics slept sleep again.
            for (int i = 0; i < cable->getCablePartCount(s); ++i, ++k) {
                ZkPart *p = cable->getCablePart(s, i);
                const PartStepping &saved = mPartStepping[k];
                if (saved.control != p->getControl())
                    p->setControl(static_cast<ZkEntity::EntityControlTypeEnum>(saved.control));
                if (p->getControl() == ZkEntity::kControlDynamic && !saved.awake)
                    p->wakeDynamics(false);
            }
            for (int i = 0; ZkConstraint *c = cable->getCableConstraint(s, i); ++i, j += 2)
                for (int end = 0; end < 2; ++end)
                    ZkCableProperties::setConstraintRefKinTm(c, mSegmentRefKinTms[j + static_cast<size_t>(end)], end);
        }
    }
    ZkConstraint *f = cable->getFirstConstraint();
    if (!mHasElongation || !f)
        return;
    // The driver coupled at the capture is coupled again; the pre-step puts
    // it on the current part 1. A driver removed since (no driver part)
    // leaves the rebuilt lock: a free coordinate would let the cable run.
    ZkGearRatio *driver = cable->getElongationDriver();
    if (mElongation.driverActive && (!driver || !driver->getPart(0)))
        return;
    const ZkStateConstraintCoordinate &c = mElongation.coordinate;
    // The motor's bounds before its control (a motorized coordinate needs
    // its maximum above its minimum), the stops, then the lock.
    f->setMotorMinimumAndMaximumForce(0, mElongation.motorMinimumForce, mElongation.motorMaximumForce);
    f->setMotorLoss(0, mElongation.motorLoss);
    f->setMotorDesiredVelocity(0, c.motorDesiredVelocity);
    f->setLimitPosition(0, ZkConstraint::kLimitLower, c.lowerLimitPosition);
    f->setLimitPosition(0, ZkConstraint::kLimitUpper, c.upperLimitPosition);
    f->setLimitVelocity(0, ZkConstraint::kLimitLower, c.lowerLimitVelocity);
    f->setLimitVelocity(0, ZkConstraint::kLimitUpper, c.upperLimitVelocity);
    f->setLimitsActive(0, c.limitsActive);
    f->setControl(0, static_cast<ZkConstraint::CoordinateControlEnum>(c.control));
    f->setLockPosition(0, c.lockPosition);
    f->setLockVelocity(0, c.lockVelocity);
    f->setCoordinateOffset(0, c.coordinateOffset);
    f->setCoordinateInternalPosition(0, c.internalPosition);
    cable->mElongationLockVelocity = mElongation.lockVelocity;
    cable->mElongationMotorVelocity = mElongation.motorVelocity;
    cable->mElongationMotorMaxForce = mElongation.motorMaxForce;
    if (mElongation.driverActive)
        driver->enable(true);
    // A motor drives without the distance joint, which the rebuild switched
    // on for the cable's flag: off again, the flag kept, as the motor had it.
    ZkConstraint *joint = cable->getDistanceJoint();
    if (c.control == ZkConstraint::kControlMotorized && joint && joint->isEnabled() && cable->getProperties()) {
        const bool flag = cable->getProperties()->getDistanceJointEnabled();
        cable->enableDistanceJoint(false);
        cable->getProperties()->setDistanceJointEnabled(flag);
    }
}

// ---- editing ----

void ZkCableState::transform(const ZkTransform &motion)
{
    for (ZkTransform &tm : mTransforms)
        tm.postCompound(motion);
    for (ZkArray<ZkVector3> *velocities : {&mLinearVelocities, &mAngularVelocities})
        for (ZkVector3 &v : *velocities) {
            const ZkVector3 local = v;
            motion.rotate(local, v);
        }
    ZkStateBase::transform(motion);
}

void ZkCableState::init(const ZkArray<ZkVector3> &points)
{
    const size_t n = points.size();
    if (n < 2)
        return;
    ZkArray<ZkTransform> transforms;
    if (!ZkCableProperties::transformsFromPoints(points, transforms) || transforms.size() != n) {
        ZkWarning(0, "ZkCableState::init: the points must be finite and distinct; nothing changed.\n");
        return;
    }
    ZkArray<double> lengths;
    lengths.reserve(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        lengths.push_back((points[i + 1] - points[i]).length());
    ZkArray<ZkVector3> zero(n, ZkVector3(0, 0, 0));
    ZkArray<int> counts(1, static_cast<int>(n));
    if (lengths.size() != n - 1 || zero.size() != n || counts.size() != 1) {
        ZkWarning(0, "ZkCableState::init: out of memory; nothing changed.\n");
        return;
    }
    ZkArray<ZkVector3> zero2(zero);
    if (zero2.size() != n) {
        ZkWarning(0, "ZkCableState::init: out of memory; nothing changed.\n");
        return;
    }
    mTransforms.swap(transforms);
    mSegmentLengths.swap(lengths);
    mSegmentResults.clear();
    mHasElongation = false;
    mElongation = ZkCableElongationState();
    forgetLayoutStepping();
    mLinearVelocities.swap(zero);
    mAngularVelocities.swap(zero2);
    mPartCounts.swap(counts);
}

void ZkCableState::breakCable(unsigned int section, unsigned int link, const ZkVector3 &point, double gap)
{
    if (section >= mPartCounts.size()) {
        ZkInfo(0, "ZkCableState::breakCable: cable index too large\n");
        return;
    }
    if (!consistent()) {
        ZkInfo(0, "ZkCableState::breakCable: the snapshot's arrays do not agree\n");
        return;
    }
    if (!cableStateFinite(point) || std::isnan(gap)) {
        ZkInfo(0, "ZkCableState::breakCable: the point and the gap must be numbers\n");
        return;
    }
    if (!(gap > 0))
        gap = 1e-7;
    size_t q = 0;
    for (unsigned int s = 0; s < section; ++s)
        q += static_cast<size_t>(mPartCounts[s]);
    const long m = mPartCounts[section];
    if (static_cast<long>(link) >= m - 1) {
        ZkInfo(0, "ZkCableState::breakCable: linkIndex must be smaller than cable part count\n");
        return;
    }
    q += link;

    // The link p0 -> p1 is split at s along it: A ends the first piece, B
    // starts the second, gap apart; t is where the cut lies (0 at p0, 1 at
    // p1), -1 when the gap takes the whole link.
    const ZkVector3 p0 = mTransforms[q].getTranslation(), p1 = mTransforms[q + 1].getTranslation();
    const double len = (p1 - p0).length();
    ZkVector3 A = p0, B = p1;
    double t = -1;
    if (!(gap > len)) {
        const ZkVector3 d = (p1 - p0) / len;
        double s = d.dot(point - p0);
        if (s < 0 || s > len)
            s = len / 2;
        if (gap / 2 > s) {
            t = 0;
            B = p0 + d * gap;
        } else if (s > len - gap / 2) {
            t = 1;
            A = p0 + d * (len - gap);
        } else {
            A = p0 + d * (s - gap / 2);
            B = p0 + d * (s + gap / 2);
            t = s / len;
        }
    }
    if (t < 0 && link == 0) {
        ZkInfo(0, "ZkCableState::breakCable: linkIndex 0 and gap larger than link length\n");
        return;
    }
    const bool addA = t > 0, addB = t >= 0 && t < 1;
    const long firstCount = static_cast<long>(link) + (addA ? 2 : 1);
    const long secondCount = m - static_cast<long>(link) - (addB ? 0 : 1);
    if (firstCount < 2 || secondCount < 2) {
        ZkInfo(0, "ZkCableState::breakCable: the cut would leave a section of fewer than 2 parts\n");
        return;
    }
    const size_t added = (addA ? 1 : 0) + (addB ? 1 : 0);
    const size_t n = mTransforms.size() + added;
    mTransforms.reserve(n);
    mLinearVelocities.reserve(n);
    mAngularVelocities.reserve(n);
    mSegmentLengths.reserve(n - 1);
    mPartCounts.reserve(mPartCounts.size() + 1);
    if (mTransforms.capacity() < n || mLinearVelocities.capacity() < n || mAngularVelocities.capacity() < n ||
        mSegmentLengths.capacity() < n - 1 || mPartCounts.capacity() < mPartCounts.size() + 1) {
        ZkWarning(0, "ZkCableState::breakCable: out of memory; nothing changed.\n");
        return;
    }
    const double lenA = (p0 - A).length(), lenB = (p1 - B).length();
    ZkTransform tmA = mTransforms[q + 1], tmB = mTransforms[q + 1];
    tmA.setTranslation(A);
    tmB.setTranslation(B);
    const ZkVector3 v0 = mLinearVelocities[q], w0 = mAngularVelocities[q];
    const ZkVector3 v1 = mLinearVelocities[q + 1], w1 = mAngularVelocities[q + 1];
    // Chain layout: lengths[q] is the link q -> q+1; the new parts come in
    // after part q, and the pair that straddles the cut holds the distance
    // between its two parts.
    size_t at = q + 1;
    if (addA) {
        mTransforms.insert(mTransforms.begin() + at, tmA);
        mLinearVelocities.insert(mLinearVelocities.begin() + at, v0);
        mAngularVelocities.insert(mAngularVelocities.begin() + at, w0);
        ++at;
    }
    if (addB) {
        mTransforms.insert(mTransforms.begin() + at, tmB);
        mLinearVelocities.insert(mLinearVelocities.begin() + at, v1);
        mAngularVelocities.insert(mAngularVelocities.begin() + at, w1);
    }
    if (addA && addB) {
        mSegmentLengths[q] = lenA;
        mSegmentLengths.insert(mSegmentLengths.begin() + (q + 1), (B - A).length());
        mSegmentLengths.insert(mSegmentLengths.begin() + (q + 2), lenB);
    } else if (addB) {
        mSegmentLengths[q] = (B - p0).length();
        mSegmentLengths.insert(mSegmentLengths.begin() + (q + 1), lenB);
    } else if (addA) {
        mSegmentLengths[q] = lenA;
        mSegmentLengths.insert(mSegmentLengths.begin() + (q + 1), (p1 - A).length());
    }
    mPartCounts[section] = static_cast<int>(firstCount);
    mPartCounts.insert(mPartCounts.begin() + (section + 1), static_cast<int>(secondCount));
    mSegmentResults.clear();
    forgetLayoutStepping();
    // Cutting the first segment changes the paid-out length it held: the
    // saved lock would pull the new end back to the old length.
    if (q == 0) {
        mHasElongation = false;
        mElongation = ZkCableElongationState();
    }
}

// ---- reading ----

void ZkCableState::print() const
{
    std::printf("\nCable Count = %d\n", static_cast<int>(mPartCounts.size()));
    size_t k = 0;
    for (size_t s = 0; s < mPartCounts.size(); ++s) {
        const int n = mPartCounts[s];
        std::printf("%d parts\n", n);
        for (int i = 0; i < n && k < mTransforms.size(); ++i, ++k) {
            const ZkVector3 &p = mTransforms[k].getTranslation();
            // Along the chain, the length after part k is lengths[k]; the
            // last part of a section has none within its section.
            if (i + 1 < n && k < mSegmentLengths.size())
                std::printf("   %g %g %g (len=%g)\n", p[0], p[1], p[2], mSegmentLengths[k]);
            else
                std::printf("   %g %g %g\n", p[0], p[1], p[2]);
        }
    }
    std::printf("\n");
}

bool ZkCableState::operator==(const ZkCableState &other) const
{
    if (mTransforms.size() != other.mTransforms.size() || mSegmentLengths.size() != other.mSegmentLengths.size() ||
        mLinearVelocities.size() != other.mLinearVelocities.size() ||
        mAngularVelocities.size() != other.mAngularVelocities.size() || mPartCounts.size() != other.mPartCounts.size())
        return false;
    for (size_t i = 0; i < mTransforms.size(); ++i)
        if (!(mTransforms[i] == other.mTransforms[i]))
            return false;
    for (size_t i = 0; i < mSegmentLengths.size(); ++i)
        if (mSegmentLengths[i] != other.mSegmentLengths[i])
            return false;
    for (size_t i = 0; i < mLinearVelocities.size(); ++i)
        if (!(mLinearVelocities[i] == other.mLinearVelocities[i]) ||
            !(mAngularVelocities[i] == other.mAngularVelocities[i]))
            return false;
    for (size_t i = 0; i < mPartCounts.size(); ++i)
        if (mPartCounts[i] != other.mPartCounts[i])
            return false;
    return true;
}

} // namespace Zk
