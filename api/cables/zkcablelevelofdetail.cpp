// A section adapts its part count to its shape: straight runs are merged,
// sharp bends split; resting parts are parked under kinematic control and
// woken when a dynamic neighbour moves away; composite parts carry a chain
// of short capsules along a smooth curve through the neighbouring origins.
//
// Bend measure of the joint between parts i and i+1, with z the parts' z
// axes (the cable's direction) and L the stored lengths of the two segments
// meeting there:
//   c = z_i . z_i+1,   B = 1 - (1 - c) (L_i-1 + L_i).
// 1 - c ~ theta^2 / 2 for a turn theta, so B falls as the turn per length
// grows; B is compared with the cosine limits Kdown = cos(1 / R_merge) and
// Kup = cos(1 / R_split) of the properties.

#include <algorithm>
#include <cmath>

#include "api/cables/zkcablebase.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/constraints/zkconstraint.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

const ZkVector3 &zAxis(const ZkPart *p) { return p->getTransform().getRow(2); }

// The single-precision 0.999 the straightness test has always used.
const double kStraightCosine = static_cast<double>(0.999f);

// Shortest capsule of a chain, where two curve points coincide (m).
const double kShortestCapsule = 1e-7;

ZkCapsule *capsuleOf(ZkCollisionGeometry *g)
{
    ZkGeometry *shape = g ? g->getGeometry() : nullptr;
    return shape && shape->isOfExactClassType(ZkCapsule::getStaticClassType()) ? static_cast<ZkCapsule *>(shape)
                                                                                 : nullptr;
}

void setRelative(ZkCollisionGeometry *g, const ZkTransform &tm)
{
    g->setRelativeTransform(reinterpret_cast<const double(*)[4]>(tm.data()));
}

} // namespace

void ZkCableBase::testLODDown()
{
    if (!mProperties)
        return;
    const int skip = getElongationDriverActive() ? 1 : 0;
    const double Kdown = mProperties->getLODCurvatureLimitDown();
    auto length = [this](int seg) {
        return ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(seg)]);
    };
    for (int i = mPartCount - 2; i > skip && mPartCount > mProperties->getMinPartCount(); --i) {
        const double c = zAxis(mParts[static_cast<size_t>(i)]).dot(zAxis(mParts[static_cast<size_t>(i + 1)]));
        const double B = 1 - (1 - c) * (length(i - 1) + length(i));
        // A joint turned past 90 degrees is never merged.
        if (c >= 0 && B > Kdown && removePartAt(i)) {
            // The merged segment is not merged again in this pass.
            if (i > 2)
                --i;
        }
    }
    if (mProperties->getPoolSize() > 0 || mPartCount <= mProperties->getMinPartCount())
        return;
    // Pool empty: one more merge at the straightest interior joint, when it
    // is straight enough by the same bend measure against Kdown.
    int candidate = -1;
    double best = 0;
    for (int j = std::max(1, skip + 1); j <= mPartCount - 2; ++j) {
        const double c = zAxis(mParts[static_cast<size_t>(j)]).dot(zAxis(mParts[static_cast<size_t>(j + 1)]));
        if (c > best) {
            best = c;
            candidate = j;
        }
    }
    if (candidate < 0)
        return;
    const double B = 1 - (1 - best) * (length(candidate - 1) + length(candidate));
    if (B > Kdown)
        removePartAt(candidate);
}

void ZkCableBase::testLODUp()
{
    if (!mProperties)
        return;
    const int n = mPartCount;
    if (n >= mProperties->getInternalPoolMaxSize())
        return;
    const double Kup = mProperties->getLODCurvatureLimitUp();
    auto length = [this](int seg) {
        return ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(seg)]);
    };
    double previous = 0;
    for (int i = 1; i < mPartCount && mProperties->getPoolSize() > 0; ++i) {
        const double c = zAxis(mParts[static_cast<size_t>(i - 1)]).dot(zAxis(mParts[static_cast<size_t>(i)]));
        const double L = length(i - 1);
        const double B = 1 - (1 - c) * (previous + L);
        if (B < Kup) {
            // Split the longer of the two segments at the joint.
            const int k = previous > L && i >= 2 && i < mPartCount - 1 ? i - 1 : i;
            if (insertPartAt(k)) {
                // The new part copies its neighbour's axes: the joint just
                // split is skipped, the next one measured anew.
                previous = length(i - 1);
                ++i;
                continue;
            }
        }
        previous = L;
    }
    // Reeling in at the minimum part count: the longest segment is split so
    // that part 1 can keep going.
    if (n == mProperties->getMinPartCount() && mElongationMotorVelocity < 0 && mPartCount == n) {
        int j = -1;
        double longest = -1;
        for (int s = 0; s + 1 < mPartCount; ++s)
            if (length(s) > longest) {
                longest = length(s);
                j = s + 1;
            }
        if (j > 0)
            insertPartAt(j);
    }
}

void ZkCableBase::forceSubdivision(ZkPart *part, bool flag)
{
    if (!part || !mProperties)
        return;
    for (int i = 0; i + 1 < mPartCount; ++i) {
        if (mParts[static_cast<size_t>(i)] != part)
            continue;
        ZkCableProperties::setPartSubdivideFlag(mParts[static_cast<size_t>(i == 0 ? 1 : i)], flag);
        return;
    }
}

void ZkCableBase::testForKinematicParts()
{
    if (!mProperties)
        return;
    const int n = mPartCount, s = mProperties->getKinematicPartStart();
    const double maxElongation2 = mProperties->getMaxElongationForKinematicSquared();
    const double maxDisplacement = mProperties->getMaxDisplacementForKinematic();
    // Waking: a parked part follows its dynamic neighbour again once that
    // neighbour has left the frame it had when the part was parked.
    for (int i = std::max(s - 2, 0) + 1; i <= n - 1; ++i) {
        ZkPart *a = mParts[static_cast<size_t>(i - 1)], *b = mParts[static_cast<size_t>(i)];
        const int ca = a->getControl(), cb = b->getControl();
        if (ca == cb || (ca != ZkEntity::kControlDynamic && cb != ZkEntity::kControlDynamic))
            continue;
        const bool aDynamic = ca == ZkEntity::kControlDynamic;
        ZkPart *D = aDynamic ? a : b;
        ZkPart *K = aDynamic ? b : a;
        ZkConstraint *c = mSegmentConstraints[static_cast<size_t>(i - 1)];
        const double L = ZkCableProperties::getConstraintLength(c);
        const ZkTransform &R = ZkCableProperties::getConstraintRefKinTm(c, aDynamic ? 1 : 0);
        const ZkTransform &T = D->getTransform();
        const ZkVector3 d = T.getTranslation() - R.getTranslation();
        // Displacement along the segment (the reference's z axis), then in
        // any direction, then a turn about the segment or across it.
        const bool wake = std::fabs(d.dot(R.getRow(2))) >= maxDisplacement * L ||
                          d.length2() >= maxElongation2 * L * L || T.getRow(0).dot(R.getRow(0)) < 0.999 ||
                          T.getRow(1).dot(R.getRow(1)) < 0.999;
        if (wake)
            K->setControl(ZkEntity::kControlDynamic);
    }
    // Parking: parts at rest become kinematic, their dynamic neighbours
    // remembering where they were.
    mAwakePartCount = s + 1;
    for (int i = s; i < n - mProperties->getKinematicEndMargin(); ++i) {
        ZkPart *p = mParts[static_cast<size_t>(i)];
        if (p->getControl() == ZkEntity::kControlAnimated)
            continue;
        if (p->isMoving()) {
            ++mAwakePartCount;
            continue;
        }
        p->resetDynamics();
        p->setControl(ZkEntity::kControlAnimated);
        if (i > 0 && mParts[static_cast<size_t>(i - 1)]->getControl() == ZkEntity::kControlDynamic)
            ZkCableProperties::setConstraintRefKinTm(mSegmentConstraints[static_cast<size_t>(i - 1)],
                                                     mParts[static_cast<size_t>(i - 1)]->getTransform(), 1);
        if (i + 1 < n && mParts[static_cast<size_t>(i + 1)]->getControl() == ZkEntity::kControlDynamic)
            ZkCableProperties::setConstraintRefKinTm(mSegmentConstraints[static_cast<size_t>(i)],
                                                     mParts[static_cast<size_t>(i + 1)]->getTransform(), 0);
    }
}

// Cubic Hermite curve from P0 to P1 with end tangents t0 and t1:
//   Q(s) = h00 P0 + h01 P1 + h10 t0 + h11 t1,
//   h00 = 2s^3 - 3s^2 + 1, h01 = -2s^3 + 3s^2, h10 = s^3 - 2s^2 + s, h11 = s^3 - s^2.
// The tangents are the mean of the neighbouring parts' z axes times half
// the segment length, so neighbouring chains meet with one direction.
void ZkCableBase::updateCompositeGeometry()
{
    if (!mProperties || mProperties->getCableGeometryType() != ZkCableProperties::kGeometryComposite)
        return;
    const int n = mPartCount;
    const int N = std::max(1, mProperties->getCompositeCapsuleMaxCount());
    double previousCosine = 1;
    for (int i = 1; i < n; ++i) {
        ZkPart *part = mParts[static_cast<size_t>(i)];
        ZkPart *before = mParts[static_cast<size_t>(i - 1)];
        const double cosine = zAxis(before).dot(zAxis(part));
        const double m = std::min(cosine, previousCosine);
        previousCosine = cosine;
        if (part->getCollisionGeometryCount() < 1)
            continue;
        ZkCollisionGeometry *g = part->getCollisionGeometry(0);
        if (!g->isOfExactClassType(ZkCompositeCollisionGeometry::getStaticClassType()))
            continue;
        ZkCompositeCollisionGeometry *cg = static_cast<ZkCompositeCollisionGeometry *>(g);
        const double L = ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(i - 1)]);
        const int k = m >= kStraightCosine ? 1 : N;
        while (cg->getCollisionGeometryCount() < k) {
            ZkCollisionGeometry *capsule = mProperties->getCompositeCapsuleGeometry(L);
            if (!capsule)
                break;
            cg->addCollisionGeometry(capsule);
            // Not taken (out of memory): back to the spares, and the chain
            // stays shorter this step.
            if (capsule->getParent() != cg) {
                mProperties->putCompositeCapsuleGeometry(capsule);
                break;
            }
        }
        while (cg->getCollisionGeometryCount() > k) {
            const int last = cg->getCollisionGeometryCount() - 1;
            ZkCollisionGeometry *capsule = cg->getCollisionGeometry(last);
            cg->removeCollisionGeometry(last);
            mProperties->putCompositeCapsuleGeometry(capsule);
        }
        const int count = cg->getCollisionGeometryCount();
        if (count == 1) {
            ZkCollisionGeometry *child = cg->getCollisionGeometry(0);
            if (ZkCapsule *capsule = capsuleOf(child))
                if (capsule->getLength() != L)
                    capsule->setLength(L);
            ZkTransform rel;
            rel.setTranslation(0, 0, -L / 2);
            setRelative(child, rel);
            continue;
        }
        const ZkVector3 &P0 = before->getPosition(), &P1 = part->getPosition();
        const ZkVector3 t0 = (zAxis(before) + zAxis(part)) * (L / 2);
        const ZkVector3 t1 = i + 1 < n ? (zAxis(part) + zAxis(mParts[static_cast<size_t>(i + 1)])) * (L / 2)
                                       : ZkVector3(0, 0, 0);
        const ZkTransform &T = part->getTransform();
        ZkVector3 Qprev = P0;
        for (int j = 1; j <= count; ++j) {
            ZkVector3 Q;
            if (j == count) {
                Q = P1;
            } else {
                const double s = static_cast<double>(j) / count, s2 = s * s, s3 = s2 * s;
                Q = P0 * (2 * s3 - 3 * s2 + 1) + P1 * (-2 * s3 + 3 * s2) + t0 * (s3 - 2 * s2 + s) + t1 * (s3 - s2);
            }
            const ZkVector3 d = Q - Qprev;
            const double len = d.length();
            ZkTransform world;
            double capsuleLength = kShortestCapsule;
            if (len > kShortestCapsule) {
                capsuleLength = len;
                world.getRow(2) = d * (-1.0 / len);
            } else {
                world.getRow(2) = ZkVector3(1, 0, 0);
            }
            world.getRow(1) = ZkVector3(0, 1, 0);
            world.makeOrthonormal(2);
            // Centred between the two curve points.
            world.setTranslation(Q + world.getRow(2) * (capsuleLength / 2));
            ZkTransform rel;
            rel.compoundFirstThenInverseSecond(world, T);
            ZkCollisionGeometry *child = cg->getCollisionGeometry(j - 1);
            if (ZkCapsule *capsule = capsuleOf(child))
                if (capsule->getLength() != capsuleLength)
                    capsule->setLength(capsuleLength);
            setRelative(child, rel);
            Qprev = Q;
        }
    }
}

} // namespace Zk
