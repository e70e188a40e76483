// Breaking a cable: a section cut in two, its tail becoming a new section
// right after it, and the cut through a snapshot that leaves a gap.

#include "api/cables/zkcable.h"
#include "api/cables/zkcablestate.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// The refusals of breakCable are told in both configurations: a host that
// asks for a cut it cannot have learns why, whichever library it runs.
void reportRefusal(const char *text)
{
    ZkWarning(0, "%s\n", text);
}

} // namespace

bool ZkCable::breakCable(int s, int b)
{
    if (!getUniverse()) {
        reportRefusal("ZkCable::breakCable: universe must be set prior to call this function");
        return false;
    }
    return cutSection(s, b);
}

bool ZkCable::cutSection(int s, int b)
{
    ZkCableBase *C = getCable(s);
    if (!C || !mProperties) {
        reportRefusal("ZkCable::breakCable: cableIndex out of range");
        return false;
    }
    if (C->mPartCount < 2) {
        reportRefusal("ZkCable::breakCable: cable can't be broken, too few parts.");
        return false;
    }
    const int k = C->mPartCount - b;
    if (k < 2 || b < 2) {
        reportRefusal("ZkCable::breakCable: partIndex out of range, should be >= 2 and <= cable part count - 2.");
        return false;
    }
    // The new section shares the properties; no elongation, no distance
    // joint, no first constraint: its segments are ordinary ones.
    ZkCableBase *N = new ZkCableBase();
    if (!N) {
        ZkWarning(0, "ZkCable::breakCable: out of memory; the cable is not broken.\n");
        return false;
    }
    N->mProperties = mProperties;
    N->mParts.reserve(static_cast<size_t>(k));
    N->mSegmentConstraints.reserve(static_cast<size_t>(k - 1));
    if (N->mParts.capacity() < static_cast<size_t>(k) || N->mSegmentConstraints.capacity() < static_cast<size_t>(k - 1) ||
        !reserveOneMore(mExtraSections)) {
        delete N;
        ZkWarning(0, "ZkCable::breakCable: out of memory; the cable is not broken.\n");
        return false;
    }
    if (mDistanceJoint)
        mDistanceJoint->enable(false);
    mExtraSections.insert(mExtraSections.begin() + s, N);

    for (int i = b; i < b + k; ++i) {
        ZkPart *p = C->mParts[static_cast<size_t>(i)];
        if (ZkCableProperties::CPData *d = ZkCableProperties::getData(p))
            d->section = N;
        N->mParts.push_back(p);
    }
    // The link being cut goes back to the pool (disabled there); the links
    // after it follow their parts.
    mProperties->pushConstraint(C->mSegmentConstraints[static_cast<size_t>(b - 1)]);
    for (int i = b; i + 1 < b + k; ++i)
        N->mSegmentConstraints.push_back(C->mSegmentConstraints[static_cast<size_t>(i)]);
    C->mParts.resize(static_cast<size_t>(b));
    C->mSegmentConstraints.resize(static_cast<size_t>(b - 1));
    C->mPartCount = b;
    N->mPartCount = k;
    N->mFirstPart = N->mParts[0];
    N->mFirstConstraint = nullptr;
    C->countAwakeParts();
    N->countAwakeParts();
    C->mNeedRebuild = true;

    // Both first parts have no segment behind them any more.
    if (mProperties->getCableGeometryType() == ZkCableProperties::kGeometryCapsule) {
        C->settleFirstPartCapsule();
        N->settleFirstPartCapsule();
    } else if (mProperties->getCableGeometryType() == ZkCableProperties::kGeometryComposite) {
        updateCompositeGeometry();
        for (ZkPart *first : {C->getFirstPart(), N->getFirstPart()})
            if (first && first->getCollisionGeometryCount() > 0)
                first->getCollisionGeometry(0)->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabled);
    }
    return true;
}

bool ZkCable::breakCable(int s, int link, const double gap[3])
{
    if (!gap) {
        ZkWarning(0, "ZkCable::breakCable: no point given; the cable is not broken.\n");
        return false;
    }
    if (!mProperties)
        return false;
    // Without a universe the restore could not cut the new section off: the
    // gap would be laid into one section.
    if (!getUniverse()) {
        reportRefusal("ZkCable::breakCable: universe must be set prior to call this function");
        return false;
    }
    if (s < 0 || link < 0) {
        reportRefusal("ZkCable::breakCable: cableIndex out of range");
        return false;
    }
    const int before = getCableCount();
    ZkCableState state(this);
    state.breakCable(static_cast<unsigned>(s), static_cast<unsigned>(link), ZkVector3(gap[0], gap[1], gap[2]),
                     2 * getRadius());
    if (state.getPartCounts().size() == static_cast<size_t>(before))
        return false;
    state.restore(false);
    const bool grew = getCableCount() > before;
    if (grew && mDistanceJoint)
        mDistanceJoint->enable(false);
    return grew;
}

} // namespace Zk
