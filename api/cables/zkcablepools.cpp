// The pools of a cable's parts and segment constraints: created once, lent
// to sections and given back, so that paying out and subdividing allocate
// nothing while stepping.

#include <cfloat>

#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkprismatic.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

ZkCableProperties::~ZkCableProperties()
{
    // The intersect subscriber is unregistered only when a universe was set; the composite
    // capsules are deleted either way.
    if (mUniverse)
        mIntersectSub.unregisterFrom(mUniverse);
    deleteAll(mCompositeCapsules);
}

// Indexed through the records rather than through the assembly's lists: the
// distance joint, the elongation driver and whatever else joins the cable's
// assembly would otherwise shift the indices.
ZkPart *ZkCableProperties::getPartFromAssembly(int i) const
{
    // Out-of-range indices, negative ones included, give null; the index is the one the part was
    // given at creation.
    return i >= 0 && static_cast<size_t>(i) < mPartRecords.size() ? mPartRecords[static_cast<size_t>(i)].part
                                                                    : nullptr;
}

ZkConstraint *ZkCableProperties::getConstraintFromAssembly(int i) const
{
    // Segment records follow the same bounds rule; a record whose constraint could not be made
    // also gives null.
    return i >= 0 && static_cast<size_t>(i) < mSegmentRecords.size()
               ? mSegmentRecords[static_cast<size_t>(i)].constraint
               : nullptr;
}

void ZkCableProperties::renewRecordPointers()
{
    // Each part and constraint holds a pointer to its record as user data, so every resize that
    // may move the record arrays must be followed by this call, or those pointers would point into
    // freed storage.
    for (CPData &d : mPartRecords)
        if (d.part)
            d.part->setUserData(static_cast<void *>(&d));
    for (CCData &d : mSegmentRecords)
        if (d.constraint)
            d.constraint->setUserData(static_cast<void *>(&d));
}

void ZkCableProperties::initPartsAndConstraints()
{
    // Every pool part gets the mass of one nominal segment: for example, density 0.5 times segment
    // length 2 gives mass 1.
    const double mass = mLinearDensity * mSegmentLength;
    ZkTransform park;
    // Pool parts are parked far from the scene, so unused ones are kept away from everything else.
    park.setTranslation(1e10, 1e10, 1e10);
    for (int i = 0; i < mPoolMaxSize; ++i)
        if (ZkPart *p = createPart(mass, i))
            p->setTransform(park);
    // The margin is ten times the minimum segment length: for example, 0.01 gives 0.1.
    mFirstSegmentMargin = 10 * mSegmentLengthMin;
    // There is one constraint fewer than parts: with pool size 5, parts 0 to 4 get constraints 0
    // to 3, each at the nominal segment length.
    for (int i = 0; i + 1 < mPoolMaxSize; ++i)
        if (ZkConstraint *c = createConstraint(i))
            setConstraintLength(c, mSegmentLength);
}

ZkPart *ZkCableProperties::createPart(double mass, int index)
{
    // The record must already exist, and the cable's assembly is needed to own the part.
    if (index < 0 || static_cast<size_t>(index) >= mPartRecords.size() || !mMainCable)
        return nullptr;
    ZkPart *p = new ZkPart(mass);
    if (!p) {
        ZkWarning(0, "ZkCableProperties::createPart: out of memory.\n");
        return nullptr;
    }
    // The given mass is locked before any geometry is attached.
    p->lockMassProperties();
    p->setSphericalInertiaEnabled(mSphericalInertiaEnabled);
    p->setCombinedName("cable", "part", index);
    // The pool index is also stored under the Index key, next to the record link.
    p->ZkBaseUserData::setUserData(ZkID("Index"), index);
    p->freeze(true);
    CPData &record = mPartRecords[static_cast<size_t>(index)];
    // Part and record point at each other; renewRecordPointers keeps the part's side current when
    // the array moves.
    p->setUserData(static_cast<void *>(&record));
    record.part = p;
    record.subdivide = false;
    // The cable's assembly owns the part: one it could not list (out of
    // memory) would belong to nobody.
    if (!mMainCable->_addEntity(p)) {
        record.part = nullptr;
        delete p;
        ZkWarning(0, "ZkCableProperties::createPart: the cable could not take part %d.\n", index);
        return nullptr;
    }
    // Every new part starts in the pool, with no section.
    pushPart(p);

    switch (mGeometryType) {
    case kGeometrySphere: {
        // One sphere for all parts: any created part's geometry holds it.
        ZkGeometry *sphere = nullptr;
        // The first other part with geometry supplies the shared sphere; a new sphere with the
        // cable radius is made only when no other part has geometry yet.
        for (const CPData &d : mPartRecords)
            if (d.part && d.part != p && d.part->getCollisionGeometryCount() > 0) {
                sphere = d.part->getCollisionGeometry(0)->getGeometry();
                break;
            }
        if (!sphere)
            sphere = new ZkSphere(mRadius);
        if (!sphere)
            break;
        ZkCollisionGeometry *g = p->addGeometry(sphere, mMaterial, nullptr, 1);
        // Parts made after setInternalID carry the parts' id too, so that the
        // intersect subscriber knows them.
        if (g)
            g->setCollisionGeometryID(mInternalID);
        if (g && mFluidEnabled) {
            g->setDefaultFluidInteractionForceFn();
            giveFluidSettings(g);
        }
        break;
    }
    case kGeometryCapsule: {
        ZkCollisionGeometry *g = newCapsuleGeometry(1.0);
        if (g)
            giveGeometry(p, g);
        break;
    }
    case kGeometryComposite: {
        ZkCompositeCollisionGeometry *g = new ZkCompositeCollisionGeometry(4);
        if (!g)
            break;
        // The request id, material and parts' id are set before the geometry is handed to the
        // part; if giveGeometry fails, no fluid force function is set.
        g->setRequestID(mCompositeRequestID);
        g->setMaterial(mMaterial);
        g->setCollisionGeometryID(mInternalID);
        if (!giveGeometry(p, g))
            break;
        if (mFluidEnabled)
            g->setDefaultFluidInteractionForceFn();
        break;
    }
    default:
        break;
    }
    return p;
}

ZkConstraint *ZkCableProperties::createConstraint(int index)
{
    if (index < 0 || !mMainCable)
        return nullptr;
    if (static_cast<size_t>(index) >= mSegmentRecords.size()) {
        // A pool rebuilt around a broken cable keeps fewer segment records
        // than parts less one: make room for this one.
        mSegmentRecords.resize(static_cast<size_t>(index) + 1);
        // A failed resize leaves the array short, and then no constraint is made.
        if (mSegmentRecords.size() != static_cast<size_t>(index) + 1)
            return nullptr;
        // Resizing may have moved the records, so every part and constraint is pointed at its
        // record again.
        renewRecordPointers();
    }
    ZkPrismatic *c = new ZkPrismatic();
    if (!c) {
        ZkWarning(0, "ZkCableProperties::createConstraint: out of memory.\n");
        return nullptr;
    }
    c->setCombinedName(mMainCable->getName(), "constraint", index);
    // The lock holds the nominal segment length; the constraint starts disabled, like every pooled
    // constraint.
    c->setLockParameters(0, mSegmentLength, DBL_MAX, DBL_MAX, 0, 0);
    c->setControl(0, ZkConstraint::kControlLocked);
    c->enable(false);
    CCData &record = mSegmentRecords[static_cast<size_t>(index)];
    c->setUserData(static_cast<void *>(&record));
    record.constraint = c;
    // Relaxation is enabled on each elementary constraint from A0 through A2.
    for (int e = ZkPrismatic::kConstraintA0; e <= ZkPrismatic::kConstraintA2; ++e)
        c->enableRelaxation(e, true);
    // As for parts: the cable's assembly owns it, or nobody would.
    if (!mMainCable->_addConstraint(c)) {
        record.constraint = nullptr;
        delete c;
        ZkWarning(0, "ZkCableProperties::createConstraint: the cable could not take segment constraint %d.\n",
                  index);
        return nullptr;
    }
    // A new constraint starts in the pool; pushConstraint disables it again.
    pushConstraint(c);
    return c;
}

bool ZkCableProperties::createNewSegment()
{
    // One reserved record is needed: the reserve counts record slots that are allocated but not
    // yet filled.
    if (mPoolReserve < 1)
        return false;
    // The new part takes the next index, mPoolMaxSize, with mass 1.0 rather than the segment mass.
    if (!createPart(1.0, mPoolMaxSize))
        return false;
    // A record of no parts (rebuilt empty) gets its first part without a
    // segment: segments are one fewer than parts.
    if (mPoolMaxSize > 0)
        createConstraint(mPoolMaxSize - 1);
    // Only on success does the made count grow and the reserve shrink: for example, max 10 and
    // reserve 3 become 11 and 2.
    mPoolMaxSize += 1;
    mPoolReserve -= 1;
    return true;
}

ZkPart *ZkCableProperties::pullPart(ZkCableBase *section)
{
    // An empty pool is refilled by one part from the reserve; with no reserve left the call fails
    // and reports misuse.
    if (mPartPool.empty()) {
        if (mPoolReserve < 1 || !createNewSegment()) {
            ZkReportMisuse("ZkCableProperties::pullPart: cannot create new part\n");
            return nullptr;
        }
    }
    if (mPartPool.empty())
        return nullptr;
    ZkPart *p = mPartPool.back();
    mPartPool.pop_back();
    // The taken part is marked with its section; setPoolSize relies on this mark to tell parts in
    // use from pooled ones.
    if (CPData *d = getData(p))
        d->section = section;
    // The first mParkedCount pooled parts are already long-term parked; taking from the back can
    // shrink the pool below that count, which is then lowered to the pool size.
    if (static_cast<int>(mPartPool.size()) < mParkedCount)
        mParkedCount = static_cast<int>(mPartPool.size());
    return p;
}

void ZkCableProperties::pushPart(ZkPart *part)
{
    if (!part)
        return;
    // Clearing the section marks the part as pooled again.
    if (CPData *d = getData(part))
        d->section = nullptr;
    mPartPool.push_back(part);
}

ZkConstraint *ZkCableProperties::pullConstraint()
{
    if (mConstraintPool.empty()) {
        // The new segment must also yield a constraint; a pool rebuilt with no parts gets a part
        // but no constraint.
        if (mPoolReserve < 1 || !createNewSegment() || mConstraintPool.empty()) {
            ZkReportMisuse("ZkCableProperties::pullConstraint: cannot create new constraint\n");
            return nullptr;
        }
    }
    ZkConstraint *c = mConstraintPool.back();
    mConstraintPool.pop_back();
    return c;
}

void ZkCableProperties::pushConstraint(ZkConstraint *constraint)
{
    if (!constraint)
        return;
    mConstraintPool.push_back(constraint);
    // Pooled constraints are always disabled; setPoolSize uses isEnabled to pick out the segments
    // in use.
    constraint->enable(false);
}

void ZkCableProperties::forceLongTermPark()
{
    // Without geometry there is nothing to disable.
    if (mGeometryType == kGeometryNone)
        return;
    // Only entries from mParkedCount on are new to the pool, because earlier ones were disabled
    // already; a negative count is taken as zero.
    for (size_t i = static_cast<size_t>(mParkedCount < 0 ? 0 : mParkedCount); i < mPartPool.size(); ++i) {
        ZkPart *p = mPartPool[i];
        if (p->getCollisionGeometryCount() > 0)
            p->getCollisionGeometry(0)->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabledUnsorted);
    }
    mParkedCount = static_cast<int>(mPartPool.size());
}

void ZkCableProperties::addPoolReserve(int n)
{
    // Before the pool is built there are no records to grow.
    if (n == 0 || !isBuilt())
        return;
    // Shrinking can remove at most the whole reserve: for example, reserve 3 and n of -5 give n of
    // -3.
    if (mPoolReserve + static_cast<long>(n) < 0)
        n = -mPoolReserve;
    // Made parts plus reserve stay within getPoolLimit: for example, limit 100 with 90 made and 5
    // reserved leaves room 5, so an n of 8 becomes 5.
    const long room = static_cast<long>(getPoolLimit()) - mPoolMaxSize - mPoolReserve;
    if (n > room) {
        ZkWarning(0, "ZkCableProperties::addPoolReserve: the reserve is limited to %d parts in all; it grows by "
                     "%ld.\n",
                  getPoolLimit(), room);
        n = static_cast<int>(room);
    }
    if (n == 0)
        return;
    // Part and segment records change by the same count; a negative segment total is clamped to
    // zero.
    const size_t parts = mPartRecords.size(), segments = mSegmentRecords.size();
    const long newSegments = static_cast<long>(segments) + n;
    mPartRecords.resize(static_cast<size_t>(static_cast<long>(parts) + n));
    mSegmentRecords.resize(static_cast<size_t>(newSegments < 0 ? 0 : newSegments));
    // Only the part records' new size is checked; on failure both arrays go back to their old
    // sizes.
    if (mPartRecords.size() != static_cast<size_t>(static_cast<long>(parts) + n)) {
        ZkWarning(0, "ZkCableProperties::addPoolReserve: out of memory; the reserve is unchanged.\n");
        mPartRecords.resize(parts);
        mSegmentRecords.resize(segments);
    } else {
        mPoolReserve += n;
    }
    // Growing may have moved both arrays.
    renewRecordPointers();
}

void ZkCableProperties::setPoolReserve(int n)
{
    // A negative reserve is taken as none.
    if (n < 0)
        n = 0;
    if (n == mPoolReserve)
        return;
    addPoolReserve(n - mPoolReserve);
}

void ZkCableProperties::setPoolSize(int n)
{
    if (!isBuilt())
        return;
    if (n < 0)
        n = 0;
    const int pooled = static_cast<int>(mPartPool.size());
    // Asking for more than is pooled only sets the reserve to the difference: for example, 4
    // pooled and n of 10 set the reserve to 6.
    if (n > pooled) {
        setPoolReserve(n - pooled);
        return;
    }
    // Keep the records of the parts and segments in use, in their order.
    ZkArray<CPData> parts;
    ZkArray<CCData> segments;
    // Parts in use are those lent to a section; segments in use are the enabled constraints, since
    // pushConstraint disables each pooled one.
    for (const CPData &d : mPartRecords)
        if (d.part && d.section)
            parts.push_back(d);
    for (const CCData &d : mSegmentRecords)
        if (d.constraint && d.constraint->isEnabled())
            segments.push_back(d);
    // Delete the pooled constraints first: they may still hold pooled parts.
    // The pools are emptied before: the cable hears of each one leaving
    // its assembly and would take it out of a pool still being walked.
    ZkArray<ZkConstraint *> constraints;
    ZkArray<ZkPart *> parked;
    constraints.swap(mConstraintPool);
    parked.swap(mPartPool);
    for (ZkConstraint *c : constraints) {
        // Each constraint leaves the cable's assembly before it is deleted; the parked parts below
        // are handled the same way.
        mMainCable->_removeConstraint(c);
        delete c;
    }
    for (ZkPart *p : parked) {
        mMainCable->_removeEntity(p);
        delete p;
    }
    // The emptied lists keep their room for the pools.
    constraints.clear();
    parked.clear();
    mConstraintPool.swap(constraints);
    mPartPool.swap(parked);
    // The kept records replace the old arrays, so only records of parts and segments in use
    // remain.
    mPartRecords.swap(parts);
    mSegmentRecords.swap(segments);
    // The records in use become the made count, and n fresh empty records follow as reserve: for
    // example, 7 in use and n of 3 give max 7 and reserve 3.
    mPoolMaxSize = static_cast<int>(mPartRecords.size());
    mPoolReserve = 0;
    mPartRecords.resize(mPartRecords.size() + static_cast<size_t>(n));
    mSegmentRecords.resize(mSegmentRecords.size() + static_cast<size_t>(n));
    mPoolReserve = static_cast<int>(mPartRecords.size()) - mPoolMaxSize;
    // The records now live in other arrays, so every user-data pointer is renewed.
    renewRecordPointers();
    // The pool is empty now, so parking restarts from zero.
    mParkedCount = 0;
    forceLongTermPark();
}

void ZkCableProperties::setConstraintFirstPart(ZkConstraint *constraint, ZkPart *part, double scale)
{
    if (!constraint)
        return;
    // The first attachment is the fixed offset times the scale.
    const ZkVector3 at = mFirstPartAttachmentOffset * scale;
    constraint->setPartAndAttachmentRel(0, part, at.data(), mPrimaryAxis.data(), mSecondaryAxis.data());
}

void ZkCableProperties::setConstraintSecondPart(ZkConstraint *constraint, ZkPart *part, double scale)
{
    if (!constraint)
        return;
    // The second attachment lies along its direction at the scaled segment length: length 2 and
    // scale 0.5 put it at distance 1 along a unit direction.
    const ZkVector3 at = mSecondPartAttachmentDirection * (mSegmentLength * scale);
    constraint->setPartAndAttachmentRel(1, part, at.data(), mPrimaryAxis.data(), mSecondaryAxis.data());
}

void ZkCableProperties::setUniverse(ZkUniverse *universe)
{
    if (universe == mUniverse)
        return;
    if (mUniverse)
        mIntersectSub.unregisterFrom(mUniverse);
    mUniverse = universe;
    // When geometries are listed for culling within length, culling is switched on with index
    // -100.
    if (!mIntersectSub.mGeometriesCulledWithinLength.empty())
        setContactCullingIndex(-100);
    // Capsule cables always cull with index 1.
    if (mGeometryType == kGeometryCapsule) {
        mIntersectSub.mContactCullingIndex = 1;
        mIntersectSub.mContactCullingOn = 1;
    }
    // setContactCullingIndex registers only when a universe is set, so with a null universe the
    // settings are just recorded.
    if (mIntersectSub.mContactCullingOn)
        setContactCullingIndex(mIntersectSub.mContactCullingIndex);
    if (!universe)
        return;
    // Dynamic parts from index 1 on are woken in the new universe; index 0 is skipped.
    for (int i = 1; i < mPoolMaxSize; ++i) {
        ZkPart *p = getPartFromAssembly(i);
        if (p && p->getInternalControl() == ZkEntity::kControlDynamic)
            p->wakeDynamics(true);
    }
}

// ---- the intersect subscriber's registration ----

void ZkCableProperties::setContactCullingIndex(int index)
{
    mIntersectSub.mContactCullingOn = 1;
    mIntersectSub.mContactCullingIndex = index;
    if (mUniverse)
        mIntersectSub.registerWith(mUniverse);
}

void ZkCableProperties::addCollisionGeometryToBeCulledWithinLength(const ZkCollisionGeometry *geometry)
{
    ZkArray<const ZkCollisionGeometry *> &list = mIntersectSub.mGeometriesCulledWithinLength;
    bool listed = false;
    // The whole list is scanned; a geometry already listed is neither added nor watched twice, and
    // null is never added.
    for (const ZkCollisionGeometry *g : list)
        listed = listed || g == geometry;
    if (!listed && geometry) {
        list.push_back(geometry);
        mIntersectSub.watch(geometry);
    }
    // Registration is requested whenever a universe is set and the list holds anything, even when
    // nothing was added.
    if (mUniverse && !list.empty())
        mIntersectSub.registerWith(mUniverse);
}

void ZkCableProperties::removeCollisionGeometryToBeCulledWithinLength(const ZkCollisionGeometry *geometry)
{
    ZkArray<const ZkCollisionGeometry *> &list = mIntersectSub.mGeometriesCulledWithinLength;
    // Only the first match is removed and unwatched; a geometry that is not listed leaves
    // everything unchanged.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == geometry) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            mIntersectSub.unwatch(geometry);
            return;
        }
}

} // namespace Zk
