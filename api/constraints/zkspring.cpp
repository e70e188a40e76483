/*
 * Wraps two toolkit records that each have two slots. ZkSpring registers coordinate 0 and passes
 * natural length, stiffness and damping to a spring record. ZkDistanceJoint registers equation row
 * 0 and passes a distance. Setters fetch the record and pass on only finite values, so without a
 * record they do nothing and getters return 0. Both part constructors run init, setParts, the
 * parameters and then zero part-relative attachment points; resetNaturalLength reads those points
 * back in world coordinates.
 */
#include "api/constraints/zkspring.h"

#include <cmath>

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtspring.h"

namespace Zk {

// ---- ZkSpring -------------------------------------------------------------------

ZkSpring::ZkSpring() : ZkConstraint(ZkJointSupport::createRecord(KdtSpringCreateInPool), 2) { init(); }

ZkSpring::ZkSpring(ZkPart *part0, ZkPart *part1, ZkReal naturalLength, ZkReal stiffness, ZkReal damping)
    : ZkConstraint(ZkJointSupport::createRecord(KdtSpringCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setNaturalLength(naturalLength);
    setStiffness(stiffness);
    setDamping(damping);
    setPartAttachmentPositionRel(0, 0, 0, 0);
    setPartAttachmentPositionRel(1, 0, 0, 0);
}

ZkSpring::~ZkSpring() { enable(false); }

// Registers coordinate 0 under "Distance" and no equation rows.
void ZkSpring::init() { _addConstraintCoordinate(kDistanceCoordinate, "Distance"); }

void ZkSpring::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtSpringReset(record);
}

void ZkSpring::setNaturalLength(ZkReal length)
{
    LokdConstraintID record = getLokConstraint();
    // Without a record the value is dropped silently, because the record test short-circuits the
    // finiteness check.
    if (record && ZkJointSupport::checkFinite("ZkSpring::setNaturalLength", {length}))
        KdtSpringSetNaturalLength(record, length);
}

void ZkSpring::setStiffness(ZkReal stiffness)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkSpring::setStiffness", {stiffness}))
        KdtSpringSetStiffness(record, stiffness);
}

void ZkSpring::setDamping(ZkReal damping)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkSpring::setDamping", {damping}))
        KdtSpringSetDamping(record, damping);
}

ZkReal ZkSpring::getLength() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtSpringGetLenght(record) : 0;
}

ZkReal ZkSpring::getNaturalLength() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtSpringGetNaturalLength(record) : 0;
}

ZkReal ZkSpring::getStiffness() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtSpringGetStiffness(record) : 0;
}

ZkReal ZkSpring::getDamping() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtSpringGetDamping(record) : 0;
}

void ZkSpring::resetNaturalLength()
{
    // Both points come back in world coordinates, so the result is the current straight-line
    // distance: p0 (0, 0, 0) and p1 (3, 4, 0) give sqrt(9 + 16) = 5.
    ZkReal p0[3], p1[3];
    getPartAttachmentPosition(0, p0);
    getPartAttachmentPosition(1, p1);
    // Going through setNaturalLength means that a missing record or a non-finite distance changes
    // nothing; the square root is never negative, so the toolkit's refusal of negative lengths
    // never triggers here.
    setNaturalLength(std::sqrt((p0[0] - p1[0]) * (p0[0] - p1[0]) + (p0[1] - p1[1]) * (p0[1] - p1[1]) +
                               (p0[2] - p1[2]) * (p0[2] - p1[2])));
}

// ---- ZkDistanceJoint ------------------------------------------------------------

ZkDistanceJoint::ZkDistanceJoint()
    : ZkConstraint(ZkJointSupport::createRecord(KdtDistanceCreateInPool), 2)
{
    init();
}

ZkDistanceJoint::ZkDistanceJoint(ZkPart *part0, ZkPart *part1, ZkReal distance)
    : ZkConstraint(ZkJointSupport::createRecord(KdtDistanceCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setDistance(distance);
    setPartAttachmentPositionRel(0, 0, 0, 0);
    setPartAttachmentPositionRel(1, 0, 0, 0);
}

ZkDistanceJoint::~ZkDistanceJoint() { enable(false); }

// One equation row, 0, under the shared name sEquationNameD; no coordinates.
void ZkDistanceJoint::init() { _addConstraintEquation(0, sEquationNameD); }

void ZkDistanceJoint::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtDistanceReset(record);
}

void ZkDistanceJoint::setDistance(ZkReal distance)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkDistanceJoint::setDistance", {distance}))
        KdtDistanceSetDistance(record, distance);
}

ZkReal ZkDistanceJoint::getDistance() const
{
    LokdConstraintID record = getLokConstraint();
    // Returns 0 without a record, the same value as the default distance.
    return record ? KdtDistanceGetDistance(record) : 0;
}

} // namespace Zk
