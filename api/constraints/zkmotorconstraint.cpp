/*
 * Implements a constraint with two part slots, one coordinate and no equations, on a record taken
 * from the constraint pool. The choice between an angular and a linear coordinate is stored as the
 * type of the record's limit 0, which makes the index passed to the setter and getter irrelevant.
 * The reference part index is range-checked before it is stored on the limit that _getLimit
 * returns.
 */
#include "api/constraints/zkmotorconstraint.h"

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaconfig.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkMotorConstraint::ZkMotorConstraint()
    : ZkConstraint(ZkJointSupport::createRecord(KdtMotorJointCreateInPool), 2)
{
    init();
}

ZkMotorConstraint::ZkMotorConstraint(ZkPart *part0, ZkPart *part1, const ZkReal position[3],
                                     const ZkReal primary[3], const ZkReal secondary[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtMotorJointCreateInPool), 2)
{
    init();
    // Both slots receive the same world position and axes, one slot after the other.
    setPartAndAttachment(0, part0, position, primary, secondary);
    setPartAndAttachment(1, part1, position, primary, secondary);
}

ZkMotorConstraint::~ZkMotorConstraint() { enable(false); }

void ZkMotorConstraint::init() { _addConstraintCoordinate(kCoordinate, "Coordinate"); }

void ZkMotorConstraint::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtMotorJointReset(record);
}

void ZkMotorConstraint::setCoordinateAngular(int /*index*/, bool angular)
{
    if (LokdConstraintID record = getLokConstraint())
        KdtConstraintGetLimit(record, 0)->type = angular ? kLokdLimitAngular : kLokdLimitLinear;
}

bool ZkMotorConstraint::getCoordinateAngular(int /*index*/) const
{
    LokdConstraintID record = getLokConstraint();
    // A null record reads as linear (false).
    return record && KdtConstraintGetLimit(record, 0)->type == kLokdLimitAngular;
}

void ZkMotorConstraint::setCoordinateReferencePartIndex(int i, int partIndex)
{
    if (partIndex < 0 || partIndex > 1) {
        const char *text = "ZkConstraint::getCoordinatePartReference: partReferenceIndex invalid\n";
        if (KA_DEBUG)
            ZkFatalError(0, "%s", text);
        else
            ZkWarning(0, "%s", text);
        return;
    }
    // Nothing is stored when _getLimit yields no limit for i.
    if (LokdcLimit *limit = _getLimit(i))
        limit->axisBody = partIndex;
}

} // namespace Zk
