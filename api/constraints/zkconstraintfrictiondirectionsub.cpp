/*
 * Lets contacts on one part of a constraint take their friction direction from that constraint's
 * attachment axis. `notify` checks that the part is the one in the configured slot. It then reads
 * that slot's world axes, picks the primary or secondary one and hands it to the perpendicular or
 * parallel contact updater. `getReferenceDirection` gives the same axis relative to the part.
 */
#include "api/constraints/zkconstraintfrictiondirectionsub.h"

#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

void ZkConstraintFrictionDirectionSub::notify(ZkPart *part, ZkDynamicsContactInput *contacts)
{
    // Rejects a missing constraint, a slot outside the constraint's range, a null part, or a part
    // that does not sit in that slot.
    if (!mConstraint || mPartIndex < 0 || mPartIndex >= mConstraint->getMaxPartCount() || !part ||
        part != mConstraint->getPart(mPartIndex)) {
        ZkWarning(0, "ZkConstraintFrictionDirectionSub::notify: invalid argument\n");
        return;
    }
    ZkReal primary[3], secondary[3];
    mConstraint->getPartAttachmentAxes(mPartIndex, primary, secondary);
    const ZkReal *a = mAxisIndex == 0 ? primary : secondary;
    const ZkVector3 axis(a[0], a[1], a[2]);
    // Direction type 0 means perpendicular, and every other value means parallel.
    if (mDirectionType == 0)
        ZkFrictionDirectionPerpendicularToAxisSub::updateContactDirection(axis, contacts);
    else
        ZkFrictionDirectionParallelToAxisSub::updateContactDirection(axis, contacts);
}

ZkVector3 ZkConstraintFrictionDirectionSub::getReferenceDirection()
{
    // Without a constraint or with a bad slot, the zero vector is returned silently, with no
    // warning.
    if (!mConstraint || mPartIndex < 0 || mPartIndex >= mConstraint->getMaxPartCount())
        return ZkVector3();
    ZkReal primary[3], secondary[3];
    mConstraint->getPartAttachmentAxesRel(mPartIndex, primary, secondary);
    const ZkReal *a = mAxisIndex == 0 ? primary : secondary;
    return ZkVector3(a[0], a[1], a[2]);
}

} // namespace Zk
