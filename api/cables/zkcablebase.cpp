/*
 * Keeps a cable's parts and segment constraints in arrays and reads them by index, with bounds
 * checks, to derive lengths. Part i is returned only for i below mPartCount, and segment i only
 * for i below mPartCount - 1. Each index is also checked against its array's size, so an index
 * outside either range gives null. ZkCableProperties measures segment lengths and holds the parts'
 * internal ID. The paid-out length is read from coordinate 0 of the first constraint.
 */
#include "api/cables/zkcablebase.h"

#include "api/cables/zkcableproperties.h"
#include "api/constraints/zkconstraint.h"
#include "api/simulation/zkpart.h"

namespace Zk {

ZkPart *ZkCableBase::getPart(int i) const
{
    return i >= 0 && i < mPartCount && static_cast<size_t>(i) < mParts.size() ? mParts[static_cast<size_t>(i)]
                                                                              : nullptr;
}

ZkConstraint *ZkCableBase::getSegmentConstraint(int i) const
{
    return i >= 0 && i < mPartCount - 1 && static_cast<size_t>(i) < mSegmentConstraints.size()
               ? mSegmentConstraints[static_cast<size_t>(i)]
               : nullptr;
}

// Searches all of mParts, not just the first mPartCount, so it can return an index for which
// getPart answers null.
int ZkCableBase::getPartIndex(const ZkPart *part) const
{
    if (!part)
        return -1;
    for (size_t i = 0; i < mParts.size(); ++i)
        if (mParts[i] == part)
            return static_cast<int>(i);
    return -1;
}

bool ZkCableBase::containsConstraint(const ZkConstraint *constraint) const
{
    if (!constraint)
        return false;
    for (const ZkConstraint *c : mSegmentConstraints)
        if (c == constraint)
            return true;
    return false;
}

ZkSequentialID ZkCableBase::getPartsInternalID() const
{
    return mProperties ? mProperties->getInternalID() : ZkSequentialID();
}

void ZkCableBase::setPartsInternalID(const ZkSequentialID &id)
{
    if (mProperties)
        mProperties->setInternalID(id);
}

// Writes each segment's current length back through the properties, from segment 1 on; segment 0
// is left out.
void ZkCableBase::updateCableRelax()
{
    if (!mProperties)
        return;
    for (int i = 1; i + 1 < mPartCount && static_cast<size_t>(i) < mSegmentConstraints.size(); ++i)
        mProperties->setConstraintLength(mSegmentConstraints[static_cast<size_t>(i)],
                                         ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(i)]));
}

// When locked, returns the lock position. Otherwise returns the current position, raised when
// floored to 1% of the segment length minimum (for example, 0.02 for a minimum of 2).
double ZkCableBase::_getPaidOutLength(bool floored) const
{
    const ZkConstraint *f = mFirstConstraint;
    if (!f || !mProperties)
        return 0;
    if (f->getControl(0) == ZkConstraint::kControlLocked)
        return f->getLockPosition(0);
    const double p = f->getCoordinateCurrentPosition(0);
    const double floor = 0.01 * mProperties->getSegmentLengthMin();
    return floored && p < floor ? floor : p;
}

// The largest of the floored paid-out length and the stored segments' lengths, from
// firstStoredSegment on. Returns 0 with fewer than two parts.
double ZkCableBase::_getCurrentLargestSegmentLength() const
{
    if (mPartCount < 2)
        return 0;
    double largest = _getPaidOutLength(true);
    for (int i = firstStoredSegment(); i + 1 < mPartCount && static_cast<size_t>(i) < mSegmentConstraints.size(); ++i) {
        const double l = ZkCableProperties::getConstraintLength(mSegmentConstraints[static_cast<size_t>(i)]);
        if (l > largest)
            largest = l;
    }
    return largest;
}


} // namespace Zk
