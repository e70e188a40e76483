#include "api/constraints/zkdoublehinge.h"

#include <cmath>

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaconfig.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

namespace {

// The pins' line d = position0 - position1 and the primary axis a must span a
// plane: |d.a| = |d||a| means a lies along d, or d is zero. The comparison
// allows for the rounding of |d| and |a|, so that an axis given exactly along
// the line is caught whatever its direction.
bool axesDetermineJoint(const ZkReal position0[3], const ZkReal position1[3], const ZkReal primary[3])
{
    const ZkReal d[3] = {position0[0] - position1[0], position0[1] - position1[1], position0[2] - position1[2]};
    const ZkReal dot = d[0] * primary[0] + d[1] * primary[1] + d[2] * primary[2];
    const ZkReal dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const ZkReal aa = primary[0] * primary[0] + primary[1] * primary[1] + primary[2] * primary[2];
    return std::fabs(dot) < (1 - 1e-12) * std::sqrt(dd) * std::sqrt(aa);
}

} // namespace

ZkDoubleHinge::ZkDoubleHinge()
    : ZkConstraint(ZkJointSupport::createRecord(KdtDoubleHingeCreateInPool), 2)
{
    init();
}

ZkDoubleHinge::ZkDoubleHinge(ZkPart *part0, ZkPart *part1, const ZkReal position0[3], const ZkReal position1[3],
                             const ZkReal primary[3], const ZkReal secondary[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtDoubleHingeCreateInPool), 2)
{
    const char *where = "ZkDoubleHinge::ZkDoubleHinge";
    const bool argumentsUsable = ZkJointSupport::checkPosition(position0, where) &&
                                 ZkJointSupport::checkPosition(position1, where) &&
                                 ZkJointSupport::checkAxis(primary, where) &&
                                 ZkJointSupport::checkAxis(secondary, where);
    if (argumentsUsable && !axesDetermineJoint(position0, position1, primary)) {
        if (KA_DEBUG)
            ZkFatalError(0, "ZkDoubleHinge::ZkDoubleHinge: Invalid axes");
        else
            ZkWarning(0, "ZkDoubleHinge::ZkDoubleHinge: Invalid axes");
    }
    init();
    setParts(part0, part1);
    if (!argumentsUsable)
        return;
    setPartAttachmentAxes(0, primary, secondary);
    setPartAttachmentAxes(1, primary, secondary);
    setPartAttachmentPosition(0, position0);
    setPartAttachmentPosition(1, position1);
}

ZkDoubleHinge::~ZkDoubleHinge() { enable(false); }

void ZkDoubleHinge::init()
{
    _addConstraintEquation(1, sEquationNameP0);
    _addConstraintEquation(3, sEquationNameA1);
    _addConstraintEquation(2, sEquationNameA2);
    _addConstraintCoordinate(kDistanceCoordinate, "Distance");
    _addConstraintCoordinate(kTorsionCoordinate, "Torsion");
    _addConstraintCoordinate(kWheelCoordinate, "Wheel");
}

void ZkDoubleHinge::_attachmentPositionChanged()
{
    // The record holds the link between the pins at the distance
    // coordinate's lock position in every step, free or not: the row pulls
    // |p0 - p1| + offset towards it. Left at 0 it would pull the pins
    // together on the first step, so whichever call placed a pin, the link
    // takes the pins' distance as they now stand.
    if (!getLokConstraint())
        return;
    ZkReal p0[3], p1[3];
    getPartAttachmentPosition(0, p0);
    getPartAttachmentPosition(1, p1);
    const ZkReal d[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const ZkReal length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    setLockPosition(kDistanceCoordinate, length + getCoordinateOffset(kDistanceCoordinate));
}

void ZkDoubleHinge::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtDoubleHingeReset(record);
}

} // namespace Zk
