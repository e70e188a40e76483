// Changing how many parts a section or the cable has: a section grown or
// shrunk in place, the cable re-laid between its fastenings.

#include <cmath>

#include "api/cables/zkcable.h"
#include "api/cables/zkcableadapter.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkpart.h"

namespace Zk {

void ZkCable::setCablePartCount(int s, int count)
{
    ZkCableBase *c = getCable(s);
    if (!c || !mProperties) {
        ZkWarning(0, "ZkCable::setCablePartCount: cableIndex out of bounds\n");
        return;
    }
    if (count < mProperties->getMinPartCount()) {
        ZkWarning(0, "ZkCable::setCablePartCount: partCount was reset to the minimum part count.\n");
        count = mProperties->getMinPartCount();
    }
    const int current = c->getPartCount();
    const int free = mProperties->getPoolSize();
    if (count > current && count - current > free) {
        if (free < 1) {
            ZkWarning(0, "ZkCable::setCablePartCount: The cable part pool is empty, resize not implemented.\n");
            return;
        }
        ZkWarning(0, "ZkCable::setCablePartCount: partCount was adapted to the part pool capacity.\n");
        count = current + free;
    }
    if (count == current)
        return;
    c->mLODUpCounter = 0;
    c->mLODDownCounter = 0;
    // Shrinking takes out the part whose two segments are together the
    // shortest (the first on ties), so the parts that go are where the
    // cable is finest.
    while (count < c->getPartCount()) {
        const int n = c->getPartCount();
        int best = -1;
        double shortest = 0;
        for (int i = 1; i <= n - 2; ++i) {
            const double sum = ZkCableProperties::getConstraintLength(c->getSegmentConstraint(i - 1)) +
                               ZkCableProperties::getConstraintLength(c->getSegmentConstraint(i));
            if (best < 0 || sum < shortest) {
                best = i;
                shortest = sum;
            }
        }
        if (best < 0 || !c->removePartAt(best)) {
            ZkWarning(0, "ZkCable::setCablePartCount: error removing part.\n");
            return;
        }
    }
    // Growing splits the longest segment (the first on ties).
    while (c->getPartCount() < count) {
        int j = -1;
        double longest = 0;
        for (int k = 0; k + 1 < c->getPartCount(); ++k) {
            const double l = ZkCableProperties::getConstraintLength(c->getSegmentConstraint(k));
            if (j < 0 || l > longest) {
                j = k + 1;
                longest = l;
            }
        }
        if (j < 0 || !c->insertPartAt(j)) {
            ZkWarning(0, "ZkCable::setCablePartCount: error inserting part.\n");
            return;
        }
    }
}

void ZkCable::resetPartCount(int count)
{
    if (!mProperties)
        return;
    const eRigidState rigid = getRigidState();
    if ((!mProperties->isLODEnabled() && rigid == kRigidMerged) || rigid == kRigidPartial || count == mPartCount)
        return;
    // The fastenings: the outside attachment of each end's joint, else the
    // end part itself.
    ZkPart *first = getFirstPart(), *last = getLastPart();
    if (!first || !last)
        return;
    ZkVector3 start = first->getPosition(), end = last->getPosition();
    ZkPart *startPart = nullptr, *endPart = nullptr;
    if (ZkAssembly *registered = getRegisteredAssembly())
        for (unsigned i = 0; i < registered->getConstraintCountBase(); ++i) {
            ZkConstraint *joint = registered->getConstraintBase(i);
            if (!joint || (joint->getPart(1) != first && joint->getPart(1) != last))
                continue;
            ZkReal r[3] = {0, 0, 0};
            joint->getPartAttachmentPosition(0, r);
            // An end fastened to the world (no outside part) is fastened
            // all the same: the cable's own end part stands in for it.
            if (joint->getPart(1) == first) {
                start = ZkVector3(r[0], r[1], r[2]);
                startPart = joint->getPart(0) ? joint->getPart(0) : first;
            } else {
                end = ZkVector3(r[0], r[1], r[2]);
                endPart = joint->getPart(0) ? joint->getPart(0) : last;
            }
        }
    // Unfastened, the adapter lays nothing: the limits stay as they are.
    if (!startPart && !endPart)
        return;
    if (count < mProperties->getMinPartCount()) {
        if (count < 2)
            count = mProperties->getMinPartCount();
        else
            mProperties->setMinPartCount(count);
    }
    const long capacity = static_cast<long>(mProperties->getPoolMaxSize()) + mProperties->getPoolReserve();
    if (count > capacity)
        mProperties->addPoolReserve(static_cast<int>(count - capacity));
    const double D = (end - start).length();
    if (count >= 2 && D >= 1e-14 && std::isfinite(D)) {
        const double spacing = D / (count - 1);
        double min = mProperties->getSegmentLengthMin(), max = mProperties->getSegmentLengthMax();
        if (min > spacing)
            min = 0.9 * spacing;
        else if (spacing > max)
            max = 2 * spacing;
        mProperties->setLODSegmentLengthLimits(min, max);
    }
    CableAdapter::resizeCable(this, startPart, start, endPart, end, count);
}

} // namespace Zk
