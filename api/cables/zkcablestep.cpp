// The cable's work around each dynamics step. Before it: the distance
// joint follows the rest length, pairs between the end parts and what they
// are fastened to are switched off, the driver is kept on the current part
// 1. After it: the paid-out length of the elongation coordinate becomes the
// first segment's length (or part 1 goes when that segment has shrunk
// away), then every section inserts and takes out parts (forced
// subdivisions, the minimum part count, paying out and reeling in, level of
// detail), parks resting parts and rebuilds composite capsule chains.

#include <algorithm>
#include <climits>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/cables/zkcablebase.h"
#include "api/cables/zkcableproperties.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkgearratio.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

namespace {

bool animated(const ZkPart *p) { return p && p->getControl() == ZkEntity::kControlAnimated; }

// Frame counters stop short of overflowing when the tests are off (the
// frame counts at the largest int).
void advance(int &counter)
{
    if (counter < INT_MAX)
        ++counter;
}

// Whether any part of the assembly or of its sub-assemblies is merged into
// another's body (or has parts merged into its own).
bool anyPartMerged(const ZkAssemblyBase *a)
{
    for (unsigned i = 0; i < a->getEntityCountBase(); ++i) {
        const ZkEntity *e = a->getEntityBase(i);
        if (e && e->getType() == ZkEntity::kPartType && static_cast<const ZkPart *>(e)->getMergeData())
            return true;
    }
    for (unsigned i = 0; i < a->getAssemblyCountBase(); ++i)
        if (const ZkAssemblyBase *sub = a->getAssembly(i))
            if (anyPartMerged(sub))
                return true;
    return false;
}

} // namespace

// Whether the cable is welded into one body (rigid state 1). The assembly's
// cached state is rebuilt into a fresh list after every change of its parts,
// which a paying-out cable makes all the time: with no part of the cable or
// of its sub-assemblies (the registered end joints' assembly, which holds no
// parts of its own) merged, no two parts can share a merge root, and the
// answer is known without it.
bool ZkCable::isRigidlyMerged()
{
    if (!anyPartMerged(this))
        return false;
    return getRigidState() == kRigidMerged;
}

// ---- the cable ----

void ZkCable::preStep()
{
    if (isRigidlyMerged()) {
        ZkAssemblyBase::preStep();
        return;
    }
    ZkPart *first = getPart(0);
    const bool lengthChanges = first && !animated(first);
    if (lengthChanges && mDistanceJoint && mDistanceJoint->isEnabled())
        setDistanceJointLength(getRestLength() + mDistanceJointLengthOffset);
    // The assembly's own work (its entities' animation and merge updates,
    // its controller) runs whatever drives the first part.
    ZkAssemblyBase::preStep();
    if (lengthChanges) {
        ZkCableBase::preStep();
        for (ZkCableBase *s : mExtraSections)
            s->preStep();
    }
    // Pairs between the fastened end parts and the parts they are fastened
    // to: switched off now, on again at the end of the post-step.
    clearStepDisabledPairs();
    gatherAttachedEndPairs();
    for (const GeometryPair &pair : mStepDisabledPairs)
        disableGeometryPair(pair.g1, pair.g2);

    if (mElongationDriver && mElongationDriver->isEnabled() && mFirstConstraint && mPartCount > 1) {
        mFirstConstraint->setControl(0, ZkConstraint::kControlFree);
        mElongationLockVelocity = 0;
        if (mElongationDriver->getPart(1) != mParts[1]) {
            const ZkVector3 origin(0, 0, 0), z(0, 0, 1), y(0, 1, 0);
            mElongationDriver->setPartAndAttachmentRel(1, mParts[1], origin.data(), z.data(), y.data());
            if (mElongationDriver->getPositional())
                mElongationDriver->resetPositions();
        }
    }
}

void ZkCable::postStep()
{
    if (isRigidlyMerged()) {
        ZkAssemblyBase::postStep();
        return;
    }
    ZkPart *first = getPart(0);
    if (first && !animated(first) && mProperties) {
        const double p = _getPaidOutLength(false);
        if (p < mProperties->getSegmentLengthMin() && mPartCount > mProperties->getMinPartCount()) {
            removePartAt(1);
        } else if (p >= 1e-14 && std::isfinite(p)) {
            // A free coordinate may read nothing (or less) paid out: the
            // segment keeps its length then rather than take none.
            setSegmentLength(0, p);
        }
        ZkAssemblyBase::postStep();
        ZkCableBase::postStep();
        for (ZkCableBase *s : mExtraSections)
            s->postStep();
        if (mProperties->getParkMode() == 2)
            mProperties->forceLongTermPark();
    } else {
        ZkAssemblyBase::postStep();
        // The length stays, but composite capsule chains still follow the
        // parts' bends, so that contacts meet the cable where it is.
        ZkCableBase::updateCompositeGeometry();
        for (ZkCableBase *s : mExtraSections)
            s->updateCompositeGeometry();
    }
    for (const GeometryPair &pair : mStepDisabledPairs)
        enableGeometryPair(pair.g1, pair.g2);
}

void ZkCable::forceSubdivision(int s, ZkPart *part, bool flag)
{
    if (ZkCableBase *c = getCable(s))
        c->forceSubdivision(part, flag);
}

// ---- pairs switched off for the step ----

void ZkCable::PairGuard::notify(ZkBase::Event event, ZkBase *object)
{
    if (event == ZkBase::kDestroyed)
        mCable->forgetStepDisabledGeometry(object);
}

void ZkCable::addStepDisabledPair(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2)
{
    if (!g1 || !g2)
        return;
    // A pair is listed only while both geometries tell the guard of their
    // end: one that could not be watched (out of memory) would be followed
    // after its deletion. What this call subscribed is taken back then; a
    // geometry watched before belongs to pairs already listed.
    ZkBase *bases[2] = {const_cast<ZkCollisionGeometry *>(g1), const_cast<ZkCollisionGeometry *>(g2)};
    bool added[2] = {false, false};
    bool watched = true;
    for (int k = 0; k < 2 && watched; ++k) {
        if (bases[k]->isSubscribed(ZkBase::kDestroyed, &mPairGuard))
            continue;
        bases[k]->addSubscriber(ZkBase::kDestroyed, &mPairGuard);
        added[k] = watched = bases[k]->isSubscribed(ZkBase::kDestroyed, &mPairGuard);
    }
    const size_t before = mStepDisabledPairs.size();
    if (watched)
        mStepDisabledPairs.push_back(GeometryPair{g1, g2});
    if (mStepDisabledPairs.size() != before)
        return;
    for (int k = 0; k < 2; ++k)
        if (added[k])
            bases[k]->removeSubscriber(ZkBase::kDestroyed, &mPairGuard);
    ZkWarning(0, "ZkCable: cable '%s': out of memory; a pair of a fastened end collides in this step.\n", getName());
}

void ZkCable::forgetStepDisabledGeometry(const ZkBase *geometry)
{
    // A partner of the dying geometry that no other listed pair holds is no
    // longer watched: the guard dies with the cable, the partner may
    // outlive it (an end part deleted after an outside part it was fastened
    // to, when the universe deletes its root's entities before the cable).
    auto holds = [geometry](const GeometryPair &pair) {
        return static_cast<const ZkBase *>(pair.g1) == geometry || static_cast<const ZkBase *>(pair.g2) == geometry;
    };
    for (const GeometryPair &pair : mStepDisabledPairs) {
        if (!holds(pair))
            continue;
        const ZkCollisionGeometry *partner = static_cast<const ZkBase *>(pair.g1) == geometry ? pair.g2 : pair.g1;
        if (static_cast<const ZkBase *>(partner) == geometry)
            continue;
        bool listedElsewhere = false;
        for (const GeometryPair &other : mStepDisabledPairs)
            listedElsewhere = listedElsewhere || (!holds(other) && (other.g1 == partner || other.g2 == partner));
        if (!listedElsewhere)
            const_cast<ZkCollisionGeometry *>(partner)->removeSubscriber(ZkBase::kDestroyed, &mPairGuard);
    }
    size_t kept = 0;
    for (size_t i = 0; i < mStepDisabledPairs.size(); ++i) {
        const GeometryPair &pair = mStepDisabledPairs[i];
        if (static_cast<const ZkBase *>(pair.g1) != geometry && static_cast<const ZkBase *>(pair.g2) != geometry)
            mStepDisabledPairs[kept++] = pair;
    }
    mStepDisabledPairs.resize(kept);
}

void ZkCable::clearStepDisabledPairs()
{
    for (const GeometryPair &pair : mStepDisabledPairs)
        for (const ZkCollisionGeometry *g : {pair.g1, pair.g2})
            const_cast<ZkCollisionGeometry *>(g)->removeSubscriber(ZkBase::kDestroyed, &mPairGuard);
    mStepDisabledPairs.clear();
}

// ---- a section ----

void ZkCableBase::postStep()
{
    if (!mActive || !mProperties)
        return;
    mNeedRebuild = false;
    // Parts flagged (by contacts) get their segment split.
    for (int i = mPartCount - 1; i >= 1; --i) {
        ZkPart *p = mParts[static_cast<size_t>(i)];
        if (ZkCableProperties::getPartSubdivideFlag(p)) {
            ZkCableProperties::setPartSubdivideFlag(p, false);
            insertPartAt(i);
        }
    }
    const int count = mPartCount;
    testMinPartCount();
    testElongation();
    advance(mLODUpCounter);
    advance(mLODDownCounter);
    if (mProperties->isLODEnabled()) {
        if (mPartCount == count && mLODDownCounter >= mProperties->getLODTestFrameCountDown() &&
            mPartCount > mProperties->getMinPartCount()) {
            mLODDownCounter = 0;
            testLODDown();
        }
        if (mLODUpCounter >= mProperties->getLODTestFrameCountUp() && mProperties->getPoolSize() > 0) {
            mLODUpCounter = 0;
            testLODUp();
        }
    }
    if (mProperties->getSleepTestEnabled())
        testForKinematicParts();
    updateCompositeGeometry();
}

void ZkCableBase::testElongation()
{
    ZkConstraint *f = mFirstConstraint;
    if (!f || !mProperties || mPartCount < 2)
        return;
    const bool locked = f->getControl(0) == ZkConstraint::kControlLocked;
    double p = locked ? f->getLockPosition(0) : f->getCoordinateCurrentPosition(0);
    const double L = ZkCableProperties::getConstraintLength(f);
    const double v = locked ? f->getLockVelocity(0) : f->getCoordinateVelocity(0);
    const double m = mProperties->getSegmentLengthMin(), M = mProperties->getSegmentLengthMax();
    const bool poolHasPart = mProperties->getPoolSize() > 0;

    if (!mProperties->isLODEnabled()) {
        if (v > 0 && p > 0.9 * M) {
            if (poolHasPart) {
                insertPartAt(1);
                p = ZkCableProperties::getConstraintLength(f);
            } else {
                resetVelocity();
            }
        } else if (p <= m && v < 0) {
            if (mPartCount > mProperties->getMinPartCount()) {
                if (!removePartAt(1))
                    resetVelocity();
                p = ZkCableProperties::getConstraintLength(f);
            } else {
                resetVelocity();
            }
        } else if (p <= m && f->getControl(0) == ZkConstraint::kControlMotorized && mElongationMotorVelocity <= 0) {
            removePartAt(1);
        }
    } else if (L < p) {
        if (p - L >= m) {
            // Grown by a whole minimum segment: re-attached at the new
            // length rather than split.
            const ZkVector3 at0 = mProperties->getFirstPartAttachmentOffset();
            const ZkVector3 at1 = mProperties->getSecondPartAttachmentDirection() * p;
            f->setPartAttachmentPositionRel(0, at0.data());
            f->setPartAttachmentPositionRel(1, at1.data());
            setSegmentLength(f, mParts[1], p);
            if (locked)
                f->setLockPosition(0, p);
        } else if (v > 0 && p > 2 * m) {
            if (poolHasPart) {
                insertPartAt(1);
                p = ZkCableProperties::getConstraintLength(f);
            } else {
                resetVelocity();
            }
        }
    } else if (L > m && p > m) {
        if (mPartCount < mProperties->getMinPartCount())
            insertPartAt(1);
        else if (L > M)
            insertPartAt(1);
    } else if (0.5 * m > p) {
        if (removePart(p, true)) {
            p = ZkCableProperties::getConstraintLength(f);
            if (mPartCount == 2) {
                if (f->getControl(0) != ZkConstraint::kControlLocked)
                    f->setControl(0, ZkConstraint::kControlLocked);
                if (0.05 * m > p)
                    resetVelocity();
            }
        } else if (locked && v < 0 && 0.05 * m > p) {
            if (mDistanceJoint && mDistanceJoint->isEnabled())
                setDistanceJointLength(getRestLength() + mDistanceJointLengthOffset);
            resetVelocity();
        }
    }
    if (locked && std::fabs(v) > 1e-14 && p > 0 && std::isfinite(p))
        mProperties->setConstraintLength(f, p);
}

} // namespace Zk
