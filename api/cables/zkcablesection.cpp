// A section's chain: parts inserted and taken out, segment lengths applied
// to the constraint, the part's mass and its capsule, and the section's
// lengths.

#include <algorithm>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/cables/zkcablebase.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkcapsule.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkprismatic.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkmassproperties.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

namespace {

// A length a segment can be given: finite and not vanishing.
bool usableLength(double length) { return std::isfinite(length) && length >= 1e-14; }

// part's transform with its z axis along dir (re-orthonormalised keeping z).
void turnTowards(ZkPart *part, const ZkVector3 &dir)
{
    const double len = dir.length();
    if (!(len > 0) || !std::isfinite(len))
        return;
    ZkTransform tm = part->getTransform();
    tm.getRow(2) = dir / len;
    tm.makeOrthonormal(2);
    part->setTransform(tm);
}

} // namespace

ZkCable *ZkCableBase::mainCable() const { return mProperties ? mProperties->getMainCable() : nullptr; }

bool ZkCableBase::selfCollides() const
{
    ZkCable *cable = mainCable();
    return cable && cable->getStoredSelfCollide() == ZkAssemblyBase::kSelfCollideEnabled;
}

void ZkCableBase::countAwakeParts()
{
    int awake = 0;
    for (int i = 0; i < mPartCount; ++i)
        awake += mParts[static_cast<size_t>(i)]->isControlledByDynamics() ? 1 : 0;
    mAwakePartCount = awake;
}

// ---- parts ----

void ZkCableBase::disablePart(ZkPart *part, ZkCollisionGeometry::TemporaryDisabledStatus status)
{
    if (!part)
        return;
    part->freeze(true);
    if (part->getCollisionGeometryCount() > 0)
        part->getCollisionGeometry(0)->setTemporaryDisabledStatus(status);
}

void ZkCableBase::enablePart(ZkPart *part)
{
    if (!part)
        return;
    part->freeze(false);
    part->setControl(ZkEntity::kControlDynamic);
    if (part->getCollisionGeometryCount() > 0)
        part->getCollisionGeometry(0)->setTemporaryDisabledStatus(ZkCollisionGeometry::kEnabled);
}

void ZkCableBase::setupFirstConstraint(ZkConstraint *c)
{
    if (mFirstConstraint && mFirstConstraint != c) {
        mFirstConstraint->setLimitsActive(0, false);
        for (int e = ZkPrismatic::kConstraintA0; e <= ZkPrismatic::kConstraintA2; ++e)
            mFirstConstraint->enableRelaxation(e, true);
    }
    mFirstConstraint = c;
    if (!c || !mProperties)
        return;
    const double min = mProperties->getSegmentLengthMin(), max = mProperties->getSegmentLengthMax();
    c->setLowerLimit(0, 0.01 * min, 0, 0, ZkConstraint::sDefaultStiffness, 0);
    c->setUpperLimit(0, std::max(ZkCableProperties::getConstraintLength(c) + mProperties->getFirstSegmentMargin(),
                                 1.01 * max),
                     0, 0, ZkConstraint::sDefaultStiffness, 0);
    c->setLimitsActive(0, true);
    c->setForceCalculateCoordinatePosition(0, true);
    for (int e = ZkPrismatic::kConstraintA0; e <= ZkPrismatic::kConstraintA2; ++e)
        c->enableRelaxation(e, false);
}

bool ZkCableBase::insertPartAt(int i)
{
    if (!mProperties || i < 1 || i > mPartCount - 1 || mProperties->getPoolSize() < 1)
        return false;
    ZkConstraint *c = mSegmentConstraints[static_cast<size_t>(i - 1)];
    const double h = ZkCableProperties::getConstraintLength(c) / 2;
    if (mProperties->getSegmentLengthMin() > h)
        return false;
    ZkPart *prev = mParts[static_cast<size_t>(i - 1)];
    ZkPart *next = mParts[static_cast<size_t>(i)];
    // Room in both lists first, so that nothing is half done.
    if (!reserveOneMore(mParts) || !reserveOneMore(mSegmentConstraints))
        return false;
    ZkPart *part = mProperties->pullPart(this);
    if (!part)
        return false;
    ZkConstraint *c2 = mProperties->pullConstraint();
    if (!c2) {
        mProperties->pushPart(part);
        return false;
    }
    ZkVector3 v0, v1, w0, w1;
    prev->getLinearVelocity(v0.data());
    next->getLinearVelocity(v1.data());
    prev->getAngularVelocity(w0.data());
    next->getAngularVelocity(w1.data());
    ZkTransform tm = next->getTransform();
    tm.setTranslation((prev->getPosition() + next->getPosition()) * 0.5);
    part->setTransform(tm);
    enablePart(part);
    const ZkVector3 v = (v0 + v1) * 0.5, w = (w0 + w1) * 0.5;
    part->setLinearVelocity(v.data());
    part->setAngularVelocity(w.data());
    if (selfCollides()) {
        if (i > 1) {
            enableEntityPairs(next, prev);
            disableEntityPairs(part, prev);
        }
        disableEntityPairs(part, next);
    }
    if (!prev->isControlledByDynamics() && !next->isControlledByDynamics())
        part->setControl(static_cast<ZkEntity::EntityControlTypeEnum>(prev->getControl()));

    const ZkVector3 origin(0, 0, 0), half = mProperties->getSecondPartAttachmentDirection() * h;
    const ZkVector3 &pa = mProperties->getPrimaryAxis(), &sa = mProperties->getSecondaryAxis();
    c->setPartAttachmentPositionRel(0, origin.data());
    c->setPartAndAttachmentRel(1, part, half.data(), pa.data(), sa.data());
    c2->setPartAndAttachmentRel(0, part, origin.data(), pa.data(), sa.data());
    c2->setPartAndAttachmentRel(1, next, half.data(), pa.data(), sa.data());
    c2->enable(true);
    mParts.insert(mParts.begin() + i, part);
    mSegmentConstraints.insert(mSegmentConstraints.begin() + i, c2);
    ++mPartCount;
    setSegmentLength(c, part, h);
    setSegmentLength(c2, next, h);
    countAwakeParts();
    return true;
}

bool ZkCableBase::removePartAt(int i)
{
    if (!mProperties || i < 1 || i > mPartCount - 2)
        return false;
    ZkConstraint *cp = mSegmentConstraints[static_cast<size_t>(i - 1)];
    ZkConstraint *cc = mSegmentConstraints[static_cast<size_t>(i)];
    double L = ZkCableProperties::getConstraintLength(cc);
    // Behind part 1 of the main section lies the elongation segment, whose
    // length is its paid-out coordinate; a section cut off by a break has
    // none, its first segment is an ordinary one. A locked coordinate counts
    // with its lock position: the paid-out length is what the lock says has
    // been reeled out, and the merged segment keeps it whole. Neither the
    // measured position nor the parts' distance may stand in for it: the
    // solved position runs ahead of a moving lock by one step of travel, so
    // either would give back v h of rest length at every part taken out
    // while reeling in. A free or motorized coordinate counts as measured.
    bool lockedFirst = false;
    if (i == 1 && cp == mFirstConstraint) {
        lockedFirst = cp->getControl(0) == ZkConstraint::kControlLocked;
        L += std::max(0.0, _getPaidOutLength(false));
    } else {
        L += ZkCableProperties::getConstraintLength(cp);
    }
    if (L > mProperties->getSegmentLengthMax())
        return false;
    ZkPart *prev = mParts[static_cast<size_t>(i - 1)];
    ZkPart *gone = mParts[static_cast<size_t>(i)];
    ZkPart *next = mParts[static_cast<size_t>(i + 1)];
    const ZkVector3 span = next->getPosition() - prev->getPosition();
    const double distance = span.length();
    if (distance <= L && !lockedFirst)
        L = distance;
    if (!usableLength(L)) {
        ZkWarning(0, "ZkCableBase::removePartAt: the merged segment would have no length; nothing changed.\n");
        return false;
    }
    next->setControl(ZkEntity::kControlDynamic);
    mParts.erase(mParts.begin() + i);
    if (selfCollides()) {
        enableEntityPairs(gone, next);
        enableEntityPairs(gone, prev);
        disableEntityPairs(prev, next);
    }
    disablePart(gone, ZkCollisionGeometry::kDisabled);
    mProperties->pushPart(gone);
    const ZkVector3 at = mProperties->getSecondPartAttachmentDirection() * L;
    cp->setPartAndAttachmentRel(1, next, at.data(), mProperties->getPrimaryAxis().data(),
                                mProperties->getSecondaryAxis().data());
    setSegmentLength(cp, next, L);
    mSegmentConstraints.erase(mSegmentConstraints.begin() + i);
    mProperties->pushConstraint(cc);
    turnTowards(next, span);
    --mPartCount;
    countAwakeParts();
    return true;
}

bool ZkCableBase::removePart(double extraLength, bool force)
{
    if (!mProperties || !std::isfinite(extraLength))
        return false;
    if (mPartCount <= 2 || (mPartCount <= mProperties->getMinPartCount() && !force))
        return false;
    ZkConstraint *f = mFirstConstraint ? mFirstConstraint : mSegmentConstraints[0];
    ZkConstraint *c1 = mSegmentConstraints[1];
    ZkPart *p1 = mParts[1];
    ZkPart *p2 = mParts[2];
    const double x = ZkCableProperties::getConstraintLength(c1) + extraLength;
    if (selfCollides())
        enableEntityPairs(p1, p2);
    mProperties->setConstraintSecondPart(f, p2, x / mProperties->getSegmentLength());
    c1->enable(false);
    disablePart(p1, ZkCollisionGeometry::kDisabled);
    mParts.erase(mParts.begin() + 1);
    mProperties->pushPart(p1);
    mSegmentConstraints.erase(mSegmentConstraints.begin() + 1);
    mProperties->pushConstraint(c1);
    turnTowards(p2, p2->getPosition() - mParts[0]->getPosition());
    --mPartCount;
    if (x > 0)
        setSegmentLength(f, p2, x);
    countAwakeParts();
    return true;
}

void ZkCableBase::removeLastPart()
{
    const int n = mPartCount;
    if (!mProperties || n < 3)
        return;
    ZkPart *last = mParts[static_cast<size_t>(n - 1)];
    ZkPart *gone = mParts[static_cast<size_t>(n - 2)];
    if (selfCollides())
        enableEntityPairs(last, gone);
    last->setTransform(gone->getTransform());
    ZkConstraint *keep = mSegmentConstraints[static_cast<size_t>(n - 3)];
    ZkConstraint *drop = mSegmentConstraints[static_cast<size_t>(n - 2)];
    const ZkVector3 at = mProperties->getSecondPartAttachmentDirection() * ZkCableProperties::getConstraintLength(keep);
    keep->setPartAndAttachmentRel(1, last, at.data(), mProperties->getPrimaryAxis().data(),
                                  mProperties->getSecondaryAxis().data());
    mSegmentConstraints.erase(mSegmentConstraints.begin() + (n - 2));
    mProperties->pushConstraint(drop);
    mParts.erase(mParts.begin() + (n - 2));
    disablePart(gone, ZkCollisionGeometry::kDisabled);
    mProperties->pushPart(gone);
    --mPartCount;
    countAwakeParts();
}

void ZkCableBase::disable()
{
    mActive = false;
    if (mProperties) {
        for (ZkPart *p : mParts) {
            disablePart(p, ZkCollisionGeometry::kDisabledUnsorted);
            mProperties->pushPart(p);
        }
        for (ZkConstraint *c : mSegmentConstraints)
            mProperties->pushConstraint(c);
    }
    mParts.clear();
    mSegmentConstraints.clear();
    // The first constraint went back to the pool with the others: the
    // section forgets it, so that a rebuild cannot hold it twice.
    if (mFirstConstraint)
        mFirstConstraint->setLimitsActive(0, false);
    mFirstConstraint = nullptr;
    mFirstPart = nullptr;
    mPartCount = 0;
    mAwakePartCount = 0;
}

void ZkCableBase::wakeDynamics()
{
    int asleep = mPartCount - mAwakePartCount;
    if (asleep < 1 || !mProperties)
        return;
    for (int i = mProperties->getKinematicPartStart(); i < mPartCount && asleep > 0; ++i) {
        ZkPart *p = mParts[static_cast<size_t>(i)];
        if (!p->isControlledByDynamics()) {
            p->setControl(ZkEntity::kControlDynamic);
            --asleep;
        }
    }
    countAwakeParts();
}

// ---- segment lengths ----

void ZkCableBase::setSegmentLength(int i, double length)
{
    ZkConstraint *c = getSegmentConstraint(i);
    if (!c || !mProperties)
        return;
    if (!usableLength(length)) {
        ZkWarning(0, "ZkCableBase::setSegmentLength: the length must be finite and at least 1e-14; nothing "
                     "changed.\n");
        return;
    }
    const ZkVector3 at = mProperties->getSecondPartAttachmentDirection() * length;
    c->setPartAttachmentPositionRel(1, at.data());
    setSegmentLength(c, c->getPart(1), length);
}

void ZkCableBase::setSegmentLength(ZkConstraint *c, ZkPart *part, double length)
{
    if (!c || !mProperties)
        return;
    if (!usableLength(length)) {
        ZkWarning(0, "ZkCableBase::setSegmentLength: the length must be finite and at least 1e-14; nothing "
                     "changed.\n");
        return;
    }
    mProperties->setConstraintLength(c, length);
    if (part) {
        const ZkEntity::EntityControlTypeEnum control = static_cast<ZkEntity::EntityControlTypeEnum>(part->getControl());
        part->setControl(ZkEntity::kControlDynamic);
        applySegmentMass(part, length);
        part->setControl(control);
        applyCapsuleLength(part, length);
        // The new mass moved the part's centre of mass, and with it the
        // attachments the toolkit keeps about that centre, with a rounding
        // that depends on the mass the part had before (a pooled part's
        // last use). They are set again from their nominal places, so that
        // the chain steps the same whichever part the pool lent.
        if (c->getPart(1) == part) {
            const ZkVector3 at = mProperties->getSecondPartAttachmentDirection() * length;
            c->setPartAttachmentPositionRel(1, at.data());
        }
        const int i = getPartIndex(part);
        if (ZkConstraint *next = i >= 0 ? getSegmentConstraint(i) : nullptr)
            if (next->getPart(0) == part)
                next->setPartAttachmentPositionRel(0, mProperties->getFirstPartAttachmentOffset().data());
    }
    if (c == mFirstConstraint) {
        c->setLockPosition(0, length);
        c->setCoordinateOffset(0, length);
        c->setUpperLimit(0, std::max(length + mProperties->getFirstSegmentMargin(), 1.01 * mProperties->getSegmentLengthMax()),
                         0, 0, ZkConstraint::sDefaultStiffness, 0);
        if (part && mFirstPart)
            applyCapsuleLength(part, (part->getPosition() - mFirstPart->getPosition()).length());
    } else {
        // A constraint that was a first constraint before keeps that role's
        // offset: an ordinary segment reads its elongation from 0.
        c->setLockPosition(0, 0);
        c->setCoordinateOffset(0, 0);
    }
    mNeedRebuild = true;
}

// m = L rho; a solid rod's inertia about its centre, m r^2/4 + m L^2/12
// across and m r^2/2 along its axis (1/12 as the single-precision
// 0.083333336 the cable has always used), centred half a segment behind
// the part.
void ZkCableBase::applySegmentMass(ZkPart *part, double length)
{
    const double r = mProperties->getRadius(), m = length * mProperties->getLinearDensity();
    if (!(m > 0) || !std::isfinite(m))
        return;
    const double across = m * r * r / 4 + m * length * length * 0.083333336;
    const double inertia[3][3] = {{across, 0, 0}, {0, across, 0}, {0, 0, m * r * r / 2}};
    const double com[3] = {0, 0, -length / 2};
    ZkMassProperties mp;
    mp.setMass(m);
    mp.setInertiaTensorLocal(inertia);
    mp.setCOMPositionLocal(com);
    _setPartMassProperties(part, mp);
}

void ZkCableBase::_setPartMassProperties(ZkPart *part, const ZkMassProperties &mp)
{
    part->setMassProperties(mp);
    const double m = mp.getMass();
    part->setLinearVelocityDamping(m * mProperties->getLinearVelocityDampingPerMass());
    part->setAngularVelocityDamping(m * mProperties->getAngularVelocityDampingPerMass());
}

void ZkCableBase::applyCapsuleLength(ZkPart *part, double length)
{
    if (!mProperties || mProperties->getCableGeometryType() != ZkCableProperties::kGeometryCapsule || !part ||
        part->getCollisionGeometryCount() < 1)
        return;
    ZkCollisionGeometry *g = part->getCollisionGeometry(0);
    ZkGeometry *shape = g->getGeometry();
    if (!shape || !shape->isOfExactClassType(ZkCapsule::getStaticClassType()))
        return;
    ZkCapsule *capsule = static_cast<ZkCapsule *>(shape);
    const double now = capsule->getLength();
    const double tolerance = length == 0 ? 1e-14 : 1e-14 * std::fabs(length);
    if (std::fabs(now - length) <= tolerance)
        return;
    capsule->setLength(length);
    ZkTransform rel;
    g->getRelativeTransform(&rel);
    rel[3][2] = -length / 2;
    g->setRelativeTransform(reinterpret_cast<const double(*)[4]>(rel.data()));
}

void ZkCableBase::settleFirstPartCapsule()
{
    ZkPart *first = getFirstPart();
    if (!mProperties || !first || mProperties->getCableGeometryType() != ZkCableProperties::kGeometryCapsule ||
        first->getCollisionGeometryCount() < 1)
        return;
    ZkCollisionGeometry *g = first->getCollisionGeometry(0);
    applyCapsuleLength(first, 0);
    ZkTransform rel;
    g->getRelativeTransform(&rel);
    rel.setTranslation(0, 0, 0);
    g->setRelativeTransform(reinterpret_cast<const double(*)[4]>(rel.data()));
    g->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabled);
}

// ---- lengths ----

double ZkCableBase::getCurrentLength() const
{
    if (mPartCount == 2 && mFirstConstraint && mFirstConstraint->getControl(0) == ZkConstraint::kControlLocked &&
        !(mFirstConstraint->getCoordinateCurrentPosition(0) > 0))
        return 0;
    double sum = 0;
    for (int i = 0; i + 1 < mPartCount; ++i)
        sum += (mParts[static_cast<size_t>(i + 1)]->getPosition() - mParts[static_cast<size_t>(i)]->getPosition()).length();
    return sum;
}

// A section cut off by breaking has no elongation constraint: its segment 0
// is an ordinary segment, whose stored length counts like every other one.
// The main section's segment 0 counts through its paid-out length instead.
int ZkCableBase::firstStoredSegment() const { return mFirstConstraint ? 1 : 0; }

double ZkCableBase::getRestLength() const
{
    double sum = _getPaidOutLength(true);
    for (int i = firstStoredSegment(); i + 1 < mPartCount; ++i)
        sum += ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(i)]);
    return sum;
}

double ZkCableBase::getLengthAtPart(int i) const
{
    if (i < 0 || i >= mPartCount)
        return 0;
    // The length from the start to part i: none to part 0 itself.
    if (i == 0)
        return 0;
    double sum = _getPaidOutLength(false);
    for (int k = firstStoredSegment(); k < i; ++k)
        sum += ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(k)]);
    return sum;
}

double ZkCableBase::getLengthBetweenPartIndex(int a, int b) const
{
    if (a < 0 || a >= mPartCount || a >= b)
        return 0;
    double sum = 0;
    if (a == 0 && mFirstConstraint) {
        sum += _getPaidOutLength(false);
        a = 1;
    }
    for (int k = a; k < b && k <= mPartCount - 2; ++k)
        sum += ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(k)]);
    return sum;
}

double ZkCableBase::getCableMass() const
{
    return mProperties ? getRestLength() * mProperties->getLinearDensity() : 0.0;
}

void ZkCableBase::testMinPartCount()
{
    if (!mProperties)
        return;
    while (mPartCount < mProperties->getMinPartCount()) {
        // The longest segment (the first on ties): j with segment j-1 longest.
        int j = -1;
        double longest = -1;
        for (int k = 0; k + 1 < mPartCount; ++k) {
            const double l = ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(k)]);
            if (l > longest) {
                longest = l;
                j = k + 1;
            }
        }
        if (j < 0 || !insertPartAt(j))
            return;
    }
}

} // namespace Zk
