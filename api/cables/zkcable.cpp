/*
 * Builds and rebuilds a cable from pooled parts and constraints. Each constructor checks its input
 * and makes a list of transforms, and init hands that list to reset as a single section.
 * setPartCount lays the main section again by returning interior parts and constraints to the
 * properties pools and pulling them back out link by link. Sections are reached by number through
 * getCable: 0 is the cable itself and higher numbers index mExtraSections, so a section that does
 * not exist gives 0, 0.0 or null in the per-section accessors. Whole-cable operations loop over
 * every section's parts, and self-collision is applied again after a rebuild or a universe change
 * so that neighbouring parts keep their pair disabled.
 */
#include "api/cables/zkcable.h"

#include <climits>
#include <cmath>

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

// cableAsMatrices relies on this layout to view an array of transforms as an array of 4 x 4 double
// matrices.
static_assert(sizeof(ZkTransform) == sizeof(double[4][4]), "a transform is a 4 x 4 matrix of doubles");

namespace {

// A NaN or infinite coordinate fails isfinite, so only points with all three coordinates finite
// and of magnitude at most bound pass.
bool finitePoint(const ZkVector3 &p, double bound)
{
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(p[k]) || std::fabs(p[k]) > bound)
            return false;
    return true;
}

// Reinterprets the contiguous transforms in place, without a copy, so the result is valid only
// while t lives and does not reallocate.
const double (*cableAsMatrices(const ZkArray<ZkTransform> &t))[4][4]
{
    return reinterpret_cast<const double(*)[4][4]>(t.data());
}

} // namespace

// ---- construction ----

ZkCable::ZkCable() { watchLeaving(); }

ZkCable::ZkCable(const char *name, double linearDensity, ZkCableProperties::CableGeometryType type, double radius,
                 double segmentLengthMin, double segmentLengthMax, double length, int startPartCount,
                 const ZkVector3 &start, const ZkVector3 &direction, int poolSize, bool distanceJoint)
{
    if (name)
        setName(name);
    setSelfCollide(kSelfCollideDisabled);
    // The leave watch is subscribed before any part exists; if that fails the cable stays without
    // properties.
    if (!watchLeaving())
        return;
    // A count of 1 or less would divide the length by zero: the cable stays
    // empty, without properties.
    if (startPartCount <= 1) {
        ZkReportMisuse("ZkCable::ZkCable: start part count must be at least 2.\n");
        return;
    }
    const double dirLength = direction.length();
    // The negated comparison also rejects a NaN length, which would pass a plain dirLength <= 0
    // test.
    if (!finitePoint(start, 1e15) || !(dirLength > 0) || !std::isfinite(dirLength)) {
        ZkReportMisuse("ZkCable::ZkCable: the start position and the direction must be finite, the direction not "
                       "zero.\n");
        return;
    }
    mProperties = new ZkCableProperties(linearDensity, type, radius, segmentLengthMin, segmentLengthMax, length,
                                        startPartCount, poolSize, distanceJoint, this);
    if (!mProperties) {
        ZkWarning(0, "ZkCable::ZkCable: out of memory.\n");
        return;
    }
    mPartCount = 0;
    // With a pool maximum of 0 the cable keeps its properties but no parts are laid.
    if (mProperties->getPoolMaxSize() == 0)
        return;
    // More parts than the pool can lend could never be laid: refused before
    // their transforms are made (2^30 of them would be 128 GB), as the
    // rebuild would refuse them.
    if (startPartCount > mProperties->getPoolSize()) {
        ZkReportMisuse("ZkCable::setPartCount: partCount out of bounds, must be larger than 1 and within "
                       "getPoolPartCount()");
        return;
    }
    // The start frame's z axis runs along the cable.
    ZkTransform tm;
    // The unit direction becomes row 2, the frame's z axis, before the frame is made orthonormal
    // with index 2 passed.
    tm.getRow(2) = direction / dirLength;
    tm.makeOrthonormal(2);
    tm.setTranslation(start);
    // For example, a length of 10 m with 5 start parts gives a nominal 2.5 m step if it lies
    // within the segment bounds, so parts sit at 0, 2.5, 5, 7.5 and 10 m along the direction.
    const ZkVector3 step = tm.getRow(2) * mProperties->getSegmentLength();
    ZkArray<ZkTransform> transforms;
    transforms.reserve(static_cast<size_t>(startPartCount));
    // Every transform shares the start orientation; only the translation advances by one step per
    // part.
    for (int i = 0; i < startPartCount; ++i) {
        transforms.push_back(tm);
        tm.setTranslation(tm.getTranslation() + step);
    }
    // If fewer transforms were stored than asked for, no cable is built from a partial list.
    if (transforms.size() != static_cast<size_t>(startPartCount))
        return;
    init(transforms);
    // The level-of-detail limits are set after init, with the bounds the caller passed.
    mProperties->setLODSegmentLengthLimits(segmentLengthMin, segmentLengthMax);
}

ZkCable::ZkCable(const char *name, const ZkArray<ZkVector3> &positions, double linearDensity, int poolSize)
{
    if (name)
        setName(name);
    setSelfCollide(kSelfCollideDisabled);
    if (!watchLeaving())
        return;
    const size_t n = positions.size();
    if (n < 2) {
        ZkReportMisuse("ZkCable::ZkCable: positionArray.size() must be at least 2.\n");
        return;
    }
    if (n > static_cast<size_t>(ZkCableProperties::getPoolLimit())) {
        ZkReportMisuse("ZkCable::ZkCable: more points than a cable's pool can hold.\n");
        return;
    }
    // The pool is raised so that it can lend one part for every point.
    if (poolSize < static_cast<int>(n))
        poolSize = static_cast<int>(n);
    // smallest starts at the largest finite double so the first distance always replaces it.
    double smallest = 1.7976931348623157e308, largest = 0, sum = 0;
    for (size_t i = 0; i < n; ++i)
        if (!finitePoint(positions[i], 1e15)) {
            ZkReportMisuse("ZkCable::ZkCable: positions must be finite and within 1e15.\n");
            return;
        }
    for (size_t i = 0; i + 1 < n; ++i) {
        const double d = (positions[i + 1] - positions[i]).length();
        // Consecutive points 1e-7 m or less apart are refused before any property is made.
        if (d <= 1e-7) {
            ZkReportMisuse("ZkCable::ZkCable: segments length in positionArray.size() must be distinct.\n");
            return;
        }
        smallest = std::min(smallest, d);
        largest = std::max(largest, d);
        sum += d;
    }
    // For example, point spacings of 1, 2 and 4 m give segMin 0.5, segMax 8, a radius of 0.25 and
    // a total length of 7 m.
    const double segMin = smallest / 2, segMax = 2 * largest;
    mProperties = new ZkCableProperties(linearDensity, ZkCableProperties::kGeometryNone, segMin / 2, segMin, segMax,
                                        sum, static_cast<int>(n), poolSize, false, this);
    if (!mProperties || mProperties->getPoolMaxSize() == 0)
        return;
    ZkArray<ZkTransform> transforms;
    if (!ZkCableProperties::transformsFromPoints(positions, transforms))
        return;
    init(transforms);
    // Test frame counts of INT_MAX keep the level-of-detail tests from running for a point-fitted
    // cable.
    mProperties->setLODTestFrameCount(INT_MAX, INT_MAX);
    mProperties->setLODSegmentLengthLimits(segMin, segMax);
}

void ZkCable::init(const ZkArray<ZkTransform> &transforms)
{
    if (!mProperties)
        return;
    // The intersect subscriber is pointed at the cable even when no transforms follow.
    mProperties->getIntersectSubscriber().mCable = this;
    if (transforms.empty())
        return;
    int count = static_cast<int>(transforms.size());
    // All transforms go to reset as one section of count parts.
    reset(cableAsMatrices(transforms), &count, 1);
}

ZkCable::~ZkCable()
{
    // The assembly deletes the parts and constraints after this body: the
    // cable, by then without properties, has nothing to forget.
    removeSubscriber(&mLeaveWatch);
    // The step-disabled pairs are cleared so the guard leaves every geometry it watches before the
    // cable goes.
    clearStepDisabledPairs();
    for (ZkCableBase *s : mExtraSections)
        delete s;
    mExtraSections.clear();
    // The extra sections are deleted before the properties record.
    delete mProperties;
    mProperties = nullptr;
}

ZkCable *ZkCable::findFromName(const char *name)
{
    ZkAssemblyBase *a = ZkAssemblyBase::findFromName(name);
    // The class type is checked before the static_cast, so an assembly of another kind gives null.
    return a && a->isOfClassType(getStaticClassType()) ? static_cast<ZkCable *>(a) : nullptr;
}

// ---- sections ----

ZkCableBase *ZkCable::getCable(int s)
{
    if (s == 0)
        return this;
    // Section 1 maps to mExtraSections[0]; a negative number or one past the extra sections gives
    // null.
    return s > 0 && static_cast<size_t>(s) <= mExtraSections.size() ? mExtraSections[static_cast<size_t>(s - 1)]
                                                                    : nullptr;
}

// The const overload reuses the non-const lookup and returns the section as const.
const ZkCableBase *ZkCable::getCable(int s) const { return const_cast<ZkCable *>(this)->getCable(s); }

int ZkCable::getCablePartCount(int s) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->getPartCount() : 0;
}

ZkPart *ZkCable::getCablePart(int s, int i) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->getPart(i) : nullptr;
}

ZkPart *ZkCable::getCableLastPart(int s) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->getLastPart() : nullptr;
}

ZkConstraint *ZkCable::getCableConstraint(int s, int i) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->getSegmentConstraint(i) : nullptr;
}

ZkReal ZkCable::getMass() const
{
    double m = 0;
    // getCable never returns null here, because s stays below getCableCount.
    for (int s = 0; s < getCableCount(); ++s)
        m += getCable(s)->getCableMass();
    return m;
}

double ZkCable::getMass(int s) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->getCableMass() : 0.0;
}

int ZkCable::getPartIndex(const ZkPart *part, int *section) const
{
    // The null check comes before *section is written, so a null pointer is never dereferenced.
    if (!section) {
        ZkReportMisuse("ZkCable::getPartIndex: Invalid pointer.\n");
        return -1;
    }
    *section = -1;
    for (int s = 0; s < getCableCount(); ++s) {
        *section = s;
        // The first section whose own lookup returns a non-negative index decides the result.
        const int i = getCable(s)->getPartIndex(part);
        if (i >= 0)
            return i;
    }
    return -1;
}

double ZkCable::getLengthAtPart(int s, int i) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->getLengthAtPart(i) : 0.0;
}

double ZkCable::getLengthBetweenPartIndex(int s, int a, int b) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->getLengthBetweenPartIndex(a, b) : 0.0;
}

double ZkCable::getCurrentLargestSegmentLength(int s) const
{
    const ZkCableBase *c = getCable(s);
    return c ? c->_getCurrentLargestSegmentLength() : 0.0;
}

void ZkCable::setSegmentLength(int s, int i, double length)
{
    if (ZkCableBase *c = getCable(s))
        c->setSegmentLength(i, length);
}

// ---- the cable as a whole ----

double ZkCable::getRadius() const { return mProperties ? mProperties->getRadius() : 0.0; }

ZkCableProperties::CableGeometryType ZkCable::getCableGeometryType() const
{
    return mProperties ? mProperties->getCableGeometryType() : ZkCableProperties::kGeometryNone;
}

bool ZkCable::getDistanceJointEnabled() const { return mProperties && mProperties->getDistanceJointEnabled(); }

int ZkCable::getControl() const
{
    // Control is read from the main section's first part only, not from every section.
    const ZkPart *p = getPart(0);
    return p ? p->getControl() : ZkEntity::kControlDynamic;
}

void ZkCable::setControl(ZkEntity::EntityControlTypeEnum control)
{
    for (int s = 0; s < getCableCount(); ++s) {
        ZkCableBase *c = getCable(s);
        for (int i = 0; i < c->getPartCount(); ++i)
            c->getPart(i)->setControl(control);
    }
}

void ZkCable::freeze(bool frozen)
{
    for (int s = 0; s < getCableCount(); ++s) {
        ZkCableBase *c = getCable(s);
        for (int i = 0; i < c->getPartCount(); ++i)
            c->getPart(i)->freeze(frozen);
    }
}

ZkAssemblyBase::EnumFreezeState ZkCable::getFreezeState() const
{
    bool frozen = false, free = false;
    for (int s = 0; s < getCableCount(); ++s) {
        const ZkCableBase *c = getCable(s);
        for (int i = 0; i < c->getPartCount(); ++i) {
            (c->getPart(i)->isFrozen() ? frozen : free) = true;
            if (frozen && free)
                return kFreezeMixed;
        }
    }
    // With no parts, neither flag is set and the result is kFreezeNone.
    return frozen ? kFreezeAll : kFreezeNone;
}

void ZkCable::setMergeParent(ZkPart *parent)
{
    // The sleep test is switched off and every section woken before the assembly's merge runs.
    if (mProperties)
        mProperties->setSleepTestEnabled(false);
    for (int s = 0; s < getCableCount(); ++s)
        getCable(s)->wakeDynamics();
    ZkAssemblyBase::setMergeParent(parent);
}

void ZkCable::setCableGeometryType(ZkCableProperties::CableGeometryType type, double radius)
{
    if (!mProperties)
        return;
    const ZkCableProperties::CableGeometryType old = mProperties->getCableGeometryType();
    // Nothing is done when both the type and the radius are unchanged.
    if (type == old && radius == mProperties->getRadius())
        return;
    // These flags are computed before the properties change, because the old type and radius are
    // lost afterwards.
    const bool radiusChanges = radius != mProperties->getRadius();
    const bool becomesCapsule = old != ZkCableProperties::kGeometryCapsule && type == ZkCableProperties::kGeometryCapsule;
    const bool reapply = getUniverse() && getSelfCollide() == kSelfCollideEnabled && type != old &&
                         type != ZkCableProperties::kGeometryNone;
    mProperties->setCableGeometryType(type, radius);
    // Reading the values back shows whether the properties accepted them.
    if (mProperties->getCableGeometryType() != type || mProperties->getRadius() != radius)
        return; // refused by the properties
    if (becomesCapsule) {
        for (int s = 0; s < getCableCount(); ++s) {
            ZkCableBase *c = getCable(s);
            for (int i = 0; i + 1 < c->getPartCount(); ++i) {
                ZkConstraint *k = c->getSegmentConstraint(i);
                // Each link's capsule length comes from its constraint's length, applied to the
                // link's second part; the first part is settled afterwards.
                c->applyCapsuleLength(k->getPart(1), ZkCableProperties::getConstraintLength(k));
            }
            c->settleFirstPartCapsule();
        }
    }
    if (radiusChanges)
        for (int i = 0; i + 1 < mPartCount; ++i) {
            // Only the main section's constraints are walked here, bounded by mPartCount.
            ZkConstraint *k = mSegmentConstraints[static_cast<size_t>(i)];
            ZkPart *p = k->getPart(1);
            if (!p)
                continue;
            const ZkEntity::EntityControlTypeEnum control = static_cast<ZkEntity::EntityControlTypeEnum>(p->getControl());
            // The mass is applied with the part made dynamic, and the part's previous control is
            // restored afterwards.
            p->setControl(ZkEntity::kControlDynamic);
            applySegmentMass(p, ZkCableProperties::getConstraintLength(k));
            p->setControl(control);
        }
    if (reapply)
        setSelfCollide(getSelfCollide());
}

void ZkCable::setCableMass(double mass)
{
    const double current = getMass();
    if (!mProperties || !(mass > 0) || !std::isfinite(mass) || !(current > 0)) {
        ZkWarning(0, "ZkCable::setCableMass: the mass must be positive and finite, the cable not massless; nothing "
                     "changed.\n");
        return;
    }
    // The rest-length mass is linear in the density: scale it by
    // requested / current to reach the requested total.
    mProperties->setLinearDensity(mProperties->getLinearDensity() * mass / current);
}

// ---- assembly overrides ----

void ZkCable::setSelfCollide(eSelfCollideState state)
{
    // The mixed and to-compute states are not applied at all.
    if (state == kSelfCollideMixed || state == kSelfCollideToCompute)
        return;
    ZkAssemblyBase::setSelfCollide(state);
    if (getUniverse() && state == kSelfCollideEnabled)
        for (int i = 0; i + 1 < mPartCount; ++i)
            disableEntityPairs(mParts[static_cast<size_t>(i)], mParts[static_cast<size_t>(i + 1)]);
}

void ZkCable::reapplySelfCollide()
{
    if (!getUniverse())
        return;
    const eSelfCollideState state = getStoredSelfCollide();
    // The stored state is read, overwritten with kSelfCollideMixed, then applied again through
    // setSelfCollide, which also disables the neighbouring pairs again.
    _setStoredSelfCollide(kSelfCollideMixed);
    setSelfCollide(state);
}

void ZkCable::_setUniverse(ZkUniverse *universe)
{
    ZkAssemblyBase::_setUniverse(universe);
    // The base universe change runs first, so getUniverse already reflects the new universe.
    reapplySelfCollide();
}

void ZkCable::_connectUniverse(ZkUniverse *universe)
{
    ZkAssemblyBase::_connectUniverse(universe);
    // The properties record gets the same universe as the cable.
    if (mProperties)
        mProperties->setUniverse(universe);
}

ZkEntity *ZkCable::_referenceFrameCandidate(ZkEntity *e) const
{
    // Only the main section's first part can serve as the reference frame.
    return e && e == getCablePart(0, 0) ? e : nullptr;
}

void ZkCable::updateCableRelax()
{
    ZkCableBase::updateCableRelax();
    for (ZkCableBase *s : mExtraSections)
        s->updateCableRelax();
    if (mDistanceJoint && mDistanceJoint->isEnabled())
        setDistanceJointLength(mDistanceJoint->getLimitPosition(0, ZkConstraint::kLimitUpper));
}

// ---- rebuilding the main section ----

bool ZkCable::setPartCount(int count, const double transforms[][4][4])
{
    if (!mProperties || count < 2)
        return false;
    // For example, with 10 parts laid and a pool size of 5, counts up to 15 pass and 16 is
    // refused.
    if (count - mPartCount > mProperties->getPoolSize()) {
        ZkReportMisuse("ZkCable::setPartCount: partCount out of bounds, must be larger than 1 and within "
                       "getPoolPartCount()");
        return false;
    }
    // Room for both lists first: a growth that fails once the chain is
    // taken apart would leave nothing to build on.
    mParts.reserve(static_cast<size_t>(count));
    mSegmentConstraints.reserve(static_cast<size_t>(count - 1));
    // A reserve that fell short leaves the cable as it was, with nothing yet returned to the
    // pools.
    if (mParts.capacity() < static_cast<size_t>(count) ||
        mSegmentConstraints.capacity() < static_cast<size_t>(count - 1)) {
        ZkWarning(0, "ZkCable::setPartCount: out of memory; cable '%s' is left as it is.\n", getName());
        return false;
    }
    mActive = true;
    // The end parts are kept across the rebuild; only interior parts are disabled and returned to
    // the pool.
    ZkPart *first = mPartCount > 0 ? mParts[0] : nullptr;
    ZkPart *last = mPartCount > 1 ? mParts[static_cast<size_t>(mPartCount - 1)] : nullptr;
    for (ZkPart *p : mParts) {
        p->resetDynamics();
        if (p != first && p != last) {
            disablePart(p, ZkCollisionGeometry::kDisabled);
            mProperties->pushPart(p);
        }
    }
    // Link 0's constraint is kept for reuse as link 1's, and the remaining constraints return to
    // the pool from index 1 on.
    ZkConstraint *firstConstraint = mSegmentConstraints.empty() ? mFirstConstraint : mSegmentConstraints[0];
    for (size_t k = 1; k < mSegmentConstraints.size(); ++k) {
        mSegmentConstraints[k]->resetDynamics();
        mProperties->pushConstraint(mSegmentConstraints[k]);
    }
    mParts.clear();
    mSegmentConstraints.clear();
    if (!first) {
        first = mProperties->pullPart(this);
        if (first) {
            first->setName("cable_first_part");
            enablePart(first);
            // endMarker 1 marks the first part and 2 the last; a returned last part has its marker
            // reset to 0.
            ZkCableProperties::getData(first)->endMarker = 1;
        }
    }
    if (!last) {
        last = mProperties->pullPart(this);
        if (last) {
            last->setName("cable_last_part");
            enablePart(last);
            ZkCableProperties::getData(last)->endMarker = 2;
        }
    }
    // Without both end parts nothing is laid and the part count becomes 0.
    if (!first || !last) {
        mPartCount = 0;
        return false;
    }
    mFirstPart = first;
    mParts.push_back(first);
    first->setTransform(transforms[0]);
    mPartCount = 1;
    for (int i = 1; i < count; ++i) {
        // The final index always takes the kept last part; every other part is pulled from the
        // pool.
        ZkPart *p = i == count - 1 ? last : mProperties->pullPart(this);
        // The first link reuses the kept first constraint when there is one.
        ZkConstraint *c = i == 1 && firstConstraint ? firstConstraint : mProperties->pullConstraint();
        if (!p || !c) {
            // What was pulled for this link goes back: the section ends at
            // the parts laid so far.
            if (p && p != last)
                mProperties->pushPart(p);
            if (c && c != firstConstraint)
                mProperties->pushConstraint(c);
            break;
        }
        if (i == 1)
            firstConstraint = c;
        p->setTransform(transforms[i]);
        enablePart(p);
        p->setControl(static_cast<ZkEntity::EntityControlTypeEnum>(getControl()));
        ZkPart *prev = mParts.back();
        mParts.push_back(p);
        mSegmentConstraints.push_back(c);
        // Part 1 is cleared before both parts are set, so the constraint does not keep a previous
        // second part.
        c->setPart(1, nullptr);
        mProperties->setConstraintFirstPart(c, prev, 1.0);
        mProperties->setConstraintSecondPart(c, p, 1.0);
        c->enable(true);
        // mPartCount tracks the parts laid so far, so a break leaves it at the length actually
        // built.
        mPartCount = i + 1;
    }
    // A chain cut short does not reach the last part: it goes back too.
    if (mParts.back() != last) {
        disablePart(last, ZkCollisionGeometry::kDisabled);
        if (ZkCableProperties::CPData *d = ZkCableProperties::getData(last))
            d->endMarker = 0;
        mProperties->pushPart(last);
    }
    // The first constraint is set up before the capsule is settled and self-collision is applied
    // again.
    setupFirstConstraint(firstConstraint);
    settleFirstPartCapsule();
    reapplySelfCollide();
    mLODUpCounter = 0;
    mLODDownCounter = 0;
    countAwakeParts();
    // For example, with count 5 and the pool running out at i 3, three parts remain, the last part
    // goes back, and false is returned.
    return mPartCount == count;
}

} // namespace Zk
