/*
 * Wraps a toolkit universal-joint record with two slots. init registers rows 0-2 for the shared
 * point, row 3 for the angle between the axes, and the coordinates Angular0 and Angular1. The
 * setters check position, axes and the linear reference and hand them to ZkJointSupport helpers or
 * Kdt calls. The part constructor sets the point before the axes.
 */
#include "api/constraints/zkuniversal.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkUniversal::ZkUniversal() : ZkConstraint(ZkJointSupport::createRecord(KdtUniversalCreateInPool), 2)
{
    init();
}

ZkUniversal::ZkUniversal(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis0[3],
                         const ZkReal axis1[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtUniversalCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setAttachmentPosition(position);
    setAttachmentAxes(axis0, axis1);
}

ZkUniversal::~ZkUniversal() { enable(false); }

void ZkUniversal::init()
{
    _addConstraintEquation(0, sEquationNameP0);
    _addConstraintEquation(1, sEquationNameP1);
    _addConstraintEquation(2, sEquationNameP2);
    _addConstraintEquation(3, sEquationNameA2);
    _addConstraintCoordinate(kAngularCoordinate0, "Angular0");
    _addConstraintCoordinate(kAngularCoordinate1, "Angular1");
}

void ZkUniversal::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtUniversalReset(record);
}

bool ZkUniversal::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Pairs are row then slot: rows 0-2 use slots 0-2 and row 3 uses slot 5.
    return ZkJointSupport::findFrictionSlot({{0, 0}, {1, 1}, {2, 2}, {3, 5}}, row, slot);
}

void ZkUniversal::setAttachmentPosition(const ZkReal position[3])
{
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkUniversal::setAttachmentPosition");
}

void ZkUniversal::setAttachmentAxes(const ZkReal axis0[3], const ZkReal axis1[3])
{
    const char *where = "ZkUniversal::setAttachmentAxes";
    LokdConstraintID record = getLokConstraint();
    // Every check passes before anything is written, so a bad second axis leaves the first
    // unchanged; (1, 0, 0) with (2, 0, 0) is refused as parallel.
    if (!record || !ZkJointSupport::checkAxis(axis0, where) || !ZkJointSupport::checkAxis(axis1, where) ||
        !ZkJointSupport::checkNotParallel(axis0, axis1, where))
        return;
    KdtConstraintSetAxes(record, axis0[0], axis0[1], axis0[2], axis1[0], axis1[1], axis1[2]);
}

void ZkUniversal::setLinearAxisReferencePartIndex(LinearAxisReferencePartIndex index)
{
    ZkJointSupport::setLinearAxisReference(getLokConstraint(), index, "ZkUniversal::setLinearAxisReferencePartIndex");
}

ZkUniversal::LinearAxisReferencePartIndex ZkUniversal::getLinearAxisReferencePartIndex() const
{
    return static_cast<LinearAxisReferencePartIndex>(ZkJointSupport::getLinearAxisReference(getLokConstraint()));
}

} // namespace Zk
