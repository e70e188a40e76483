// Checks and listings of a cable for hosts and developers: printDebug lists
// every segment constraint and part, test checks a section's bookkeeping
// against its parts and constraints and the cable's end joints against the
// parts they hold. Both read only, apart from test's repair of end-joint
// axes that no longer match.

#include <algorithm>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkcapsule.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

const char *cableDiagnosticsNameOf(const ZkBase *object)
{
    const char *n = object ? object->getName() : nullptr;
    return n ? n : "";
}

ZkVector3 cableDiagnosticsVec(const ZkReal v[3]) { return ZkVector3(v[0], v[1], v[2]); }

// The length of the capsule of part's geometry 0; fallback without one.
double capsuleLength(const ZkPart *part, double fallback)
{
    if (!part || part->getCollisionGeometryCount() < 1)
        return fallback;
    const ZkGeometry *shape = part->getCollisionGeometry(0)->getGeometry();
    if (!shape || !shape->isOfExactClassType(ZkCapsule::getStaticClassType()))
        return fallback;
    return static_cast<const ZkCapsule *>(shape)->getLength();
}

// How far a locked coordinate stands from its lock under its own force (m):
// an elastic lock of stiffness k and damping c pulls with
// F = -k (x - lock) - c (v - lock velocity), so it holds the coordinate at
// lock - (F + c (v - lock velocity)) / k, and every segment of a loaded
// cable is stretched by its tension over its stiffness, which is no fault
// of the chain. 0 for a coordinate that is not locked or whose lock is
// rigid.
double elasticStretch(const ZkConstraint *c)
{
    if (!c || !c->isLocked(0))
        return 0;
    const double k = c->getLockStiffness(0);
    if (!(k > 0) || !std::isfinite(k))
        return 0;
    const double damping = c->getLockDamping(0) * (c->getCoordinateVelocity(0) - c->getLockVelocity(0));
    const double s = -(c->getCoordinateForce(0) + damping) / k;
    return std::isfinite(s) ? s : 0;
}

} // namespace

// ---- listing ----

void ZkCableBase::printDebug()
{
    if (!mActive)
        return;
    const int n = static_cast<int>(mParts.size());
    const int constraints = static_cast<int>(mSegmentConstraints.size());
    for (int i = 0; i < constraints; ++i) {
        const ZkConstraint *c = mSegmentConstraints[static_cast<size_t>(i)];
        ZkInfo(0, "Constraint %d=(\"%s\"): part0=(\"%s\") part1=(\"%s\")\n", i, cableDiagnosticsNameOf(c),
               cableDiagnosticsNameOf(c ? c->getPart(0) : nullptr),
               cableDiagnosticsNameOf(c ? c->getPart(1) : nullptr));
    }
    for (int i = 0; i < constraints; ++i) {
        const ZkConstraint *c = mSegmentConstraints[static_cast<size_t>(i)];
        if (!c)
            continue;
        ZkInfo(0, " curpos=%.3g, lock=%.3g off=%.3g len=%.3g\n", c->recalculateCoordinateCurrentPosition(0),
               c->getLockPosition(0), c->getCoordinateOffset(0), ZkCableProperties::getConstraintLength(c));
    }
    for (int i = 0; i < constraints; ++i) {
        const ZkConstraint *c = mSegmentConstraints[static_cast<size_t>(i)];
        if (!c)
            continue;
        const ZkVector3 a0 = c->getPartAttachmentPositionRel(0), a1 = c->getPartAttachmentPositionRel(1);
        ZkInfo(0, "        attrel0 %.3g %.3g %.3g   ", a0[0], a0[1], a0[2]);
        ZkInfo(0, "        attrel1 %.3g %.3g %.3g\n", a1[0], a1[1], a1[2]);
    }
    for (int i = 0; i < n; ++i) {
        const ZkPart *p = mParts[static_cast<size_t>(i)];
        if (!p)
            continue;
        ZkReal v[3] = {0, 0, 0}, w[3] = {0, 0, 0};
        p->getLinearVelocity(v);
        p->getAngularVelocity(w);
        const ZkVector3 &x = p->getTransform().getTranslation();
        ZkInfo(0, "Part %d=(\"%s\"): mass=%.3g, pos=(%.3g %.3g %.3g), vel=(%.3g, %.3g)\n", i, cableDiagnosticsNameOf(p),
               p->getMass(), x[0], x[1], x[2], cableDiagnosticsVec(v).length(), cableDiagnosticsVec(w).length());
    }
    ZkInfo(0, "\n");
}

void ZkCable::printDebug()
{
    ZkCableBase::printDebug();
    for (ZkCableBase *s : mExtraSections)
        if (s && s->isActive())
            s->printDebug();
    if (!mExtraSections.empty())
        ZkInfo(0, "-----------------------------------\n");
}

// ---- checks ----

bool ZkCableBase::test()
{
    const double tolerance = 0.001;
    bool ok = true;
    const int n = static_cast<int>(mParts.size());
    if (n != mPartCount) {
        ZkInfo(0, "part count doesn't match\n");
        ok = false;
    }
    if (mPartCount != static_cast<int>(mSegmentConstraints.size()) + 1) {
        ZkInfo(0, "constraint count doesn't match\n");
        ok = false;
    }
    // The first segment is judged beside the stretch its lock's force
    // explains, so that a cable carrying a load reads as consistent, and only
    // while its lock is held: paying out or reeling in, the lock moves on
    // within the step and the coordinate follows it.
    if (mFirstConstraint && mFirstConstraint->getLockVelocity(0) == 0 &&
        std::fabs(mFirstConstraint->recalculateCoordinateCurrentPosition(0) - mFirstConstraint->getLockPosition(0) -
                  elasticStretch(mFirstConstraint)) > tolerance) {
        ZkInfo(0, "first constraint not at equilibrium\n");
        ok = false;
    }
    const bool capsules = mProperties && mProperties->getCableGeometryType() == ZkCableProperties::kGeometryCapsule;
    // Segment 0 is the elongation segment, checked above; the walk stays
    // within the constraint list whatever the counts said.
    const int last = std::min(n - 2, static_cast<int>(mSegmentConstraints.size()) - 1);
    for (int i = 1; i <= last; ++i) {
        ZkConstraint *c = mSegmentConstraints[static_cast<size_t>(i)];
        if (!c)
            continue;
        const ZkPart *p0 = mParts[static_cast<size_t>(i)], *p1 = mParts[static_cast<size_t>(i + 1)];
        const double L = ZkCableProperties::getConstraintLength(c);
        const double G = capsules ? capsuleLength(p1, L) : L;
        const double A = c->getPartAttachmentPositionRel(1).length();
        const double x = c->recalculateCoordinateCurrentPosition(0);
        // A segment's coordinate is the distance of its attachments along
        // the axis of attachment 0 (its stretch, which a load makes as large
        // as its tension over its stiffness); the coordinate must read what
        // the attachments say, and they must not part across the axis.
        ZkReal w0[3] = {0, 0, 0}, w1[3] = {0, 0, 0}, axis[3] = {0, 0, 0}, side[3] = {0, 0, 0};
        c->getPartAttachmentPosition(0, w0);
        c->getPartAttachmentPosition(1, w1);
        c->getPartAttachmentAxes(0, axis, side);
        const ZkVector3 apart = cableDiagnosticsVec(w0) - cableDiagnosticsVec(w1);
        const double along = apart.dot(cableDiagnosticsVec(axis));
        if (std::fabs(L - G) > tolerance) {
            ZkInfo(0, "len %d = %g, instead of %g\n", i, L, G);
            ok = false;
        }
        if (std::fabs(L - A) > tolerance) {
            ZkInfo(0, "len3 %d = %g, instead of %g\n", i, L, A);
            ok = false;
        }
        if (std::fabs(x - along) > tolerance) {
            ZkInfo(0, "len4 %d = %g, instead of %g\n", i, L, x);
            ok = false;
        }
        if (c->getPartAttachmentPositionRel(0).length() > tolerance) {
            ZkInfo(0, "attachment 0 at %dis bad\n", i);
            ok = false;
        }
        const double gap = apart.length();
        if (std::sqrt(std::max(0.0, gap * gap - along * along)) > tolerance) {
            ZkInfo(0, "attachment at constraint %d not in equilibrium (len = %g, attach error=%g)\n", i, L, gap);
            ok = false;
        }
        if (c->getPart(0) != p0) {
            ZkInfo(0, "constraint %d part 0 doesn't match\n", i);
            ok = false;
        }
        if (c->getPart(1) != p1) {
            ZkInfo(0, "constraint %d part 1 doesn't match\n", i);
            ok = false;
        }
    }
    return ok;
}

bool ZkCable::test(int s)
{
    ZkCableBase *section = getCable(s);
    if (!section) {
        ZkWarning(0, "ZkCable::test: cable '%s' has no section %d (it has %d).\n", getName(), s, getCableCount());
        return false;
    }
    bool ok = section->test();
    for (int end = 0; end < 2; ++end) {
        CablePartAttachment *accessor = end < static_cast<int>(getPartAttachments().size())
                                            ? getPartAttachments()[static_cast<size_t>(end)]
                                            : nullptr;
        if (!accessor)
            continue;
        // Reading the part makes the accessor look its joint up.
        accessor->getPart();
        ZkConstraint *J = accessor->getConstraint();
        if (!J || !J->isEnabled())
            continue;
        ZkReal a0[3] = {0, 0, 0}, a1[3] = {0, 0, 0};
        J->getPartAttachmentPosition(0, a0);
        J->getPartAttachmentPosition(1, a1);
        const double d = (cableDiagnosticsVec(a0) - cableDiagnosticsVec(a1)).length();
        if (d > 0.0001) {
            ZkWarning(0, "%s attachment %d position do not match (distance = %g).\n", getName(), end, d);
            ok = false;
        }
        ZkReal p0[3] = {0, 0, 0}, s0[3] = {0, 0, 0}, p1[3] = {0, 0, 0}, s1[3] = {0, 0, 0};
        J->getPartAttachmentAxes(0, p0, s0);
        J->getPartAttachmentAxes(1, p1, s1);
        // The outside attachment is turned back onto the end part's frame.
        const double primary = cableDiagnosticsVec(p0).dot(cableDiagnosticsVec(p1));
        if (primary < 0.1) {
            ZkWarning(0, "%s attachment %d primary axis do not match (dot product = %g).\n", getName(), end, primary);
            J->setPartAttachmentAxes(0, p1, s1);
            ok = false;
        }
        const double secondary = cableDiagnosticsVec(s0).dot(cableDiagnosticsVec(s1));
        if (secondary < 0.1) {
            ZkWarning(0, "%s attachment %d secondary axis do not match (dot product = %g).\n", getName(), end,
                      secondary);
            J->setPartAttachmentAxes(0, p1, s1);
            ok = false;
        }
    }
    return ok;
}

} // namespace Zk
