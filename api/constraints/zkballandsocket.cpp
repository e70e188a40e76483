/*
 * Implements the ball-and-socket joint and the friction proxy that stands for its angular
 * frictions. The joint's constructor creates a pool record, and init names the three position rows
 * and points the proxy at the frictions returned by getFriction(0, 1 and 2, false). The parts
 * constructor sets the parts, then an optional axis, then the shared position. The proxy's setters
 * store a value in its own base fields and copy it to each non-null slot; its getters read the
 * first slot and fall back to the stored values when that slot is null. Position, axis and
 * axis-reference calls delegate to ZkJointSupport, passing the method's name for warnings.
 */
#include "api/constraints/zkballandsocket.h"

#include <algorithm>

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

// ---- AngularFriction ----------------------------------------------------------

ZkBallAndSocket::AngularFriction::AngularFriction() : mSlots{nullptr, nullptr, nullptr} {}

ZkBallAndSocket::AngularFriction::~AngularFriction() = default;

void ZkBallAndSocket::AngularFriction::setSlots(ZkConstraintFriction *slot3, ZkConstraintFriction *slot4,
                                                ZkConstraintFriction *slot5)
{
    // Null slots are allowed; every setter and getter below checks for them.
    mSlots[0] = slot3;
    mSlots[1] = slot4;
    mSlots[2] = slot5;
}

const ZkConstraintFriction &ZkBallAndSocket::AngularFriction::first() const
{
    if (mSlots[0])
        return *mSlots[0];
    // With no first slot, the values the setters stored in this object's own base fields are
    // returned.
    return *this;
}

// Each setter keeps the value in this object's own fields and hands it on to
// the three slots.
#define ZK_ANGULAR_FRICTION_FORWARD(setter, value)                                                       \
    ZkConstraintFriction::setter(value);                                                                 \
    for (ZkConstraintFriction *slot : mSlots)                                                            \
        if (slot)                                                                                        \
            slot->setter(value);

// Storing in the base fields first keeps the fallback in first() at the last value set, even while
// slot 0 is null.
void ZkBallAndSocket::AngularFriction::setEnabled(bool enabled) { ZK_ANGULAR_FRICTION_FORWARD(setEnabled, enabled) }
void ZkBallAndSocket::AngularFriction::setMaxForce(double maxForce)
{
    ZK_ANGULAR_FRICTION_FORWARD(setMaxForce, maxForce)
}
void ZkBallAndSocket::AngularFriction::setLoss(double loss) { ZK_ANGULAR_FRICTION_FORWARD(setLoss, loss) }
void ZkBallAndSocket::AngularFriction::setCoefficient(double coefficient)
{
    ZK_ANGULAR_FRICTION_FORWARD(setCoefficient, coefficient)
}
void ZkBallAndSocket::AngularFriction::setStaticFrictionScale(double scale)
{
    ZK_ANGULAR_FRICTION_FORWARD(setStaticFrictionScale, scale)
}
void ZkBallAndSocket::AngularFriction::setProportional(bool proportional)
{
    ZK_ANGULAR_FRICTION_FORWARD(setProportional, proportional)
}
void ZkBallAndSocket::AngularFriction::setPartReferenceIndex(int index)
{
    ZK_ANGULAR_FRICTION_FORWARD(setPartReferenceIndex, index)
}

#undef ZK_ANGULAR_FRICTION_FORWARD

// These read the first slot only, so if the slots hold differing values, only the first slot's
// value is seen.
bool ZkBallAndSocket::AngularFriction::getEnabled() const { return first().getEnabled(); }
double ZkBallAndSocket::AngularFriction::getLoss() const { return first().getLoss(); }
double ZkBallAndSocket::AngularFriction::getCoefficient() const { return first().getCoefficient(); }
double ZkBallAndSocket::AngularFriction::getStaticFrictionScale() const { return first().getStaticFrictionScale(); }
bool ZkBallAndSocket::AngularFriction::getProportional() const { return first().getProportional(); }
int ZkBallAndSocket::AngularFriction::getPartReferenceIndex() const { return first().getPartReferenceIndex(); }

double ZkBallAndSocket::AngularFriction::getMaxForce() const
{
    if (!mSlots[0])
        return ZkConstraintFriction::getMaxForce();
    // The largest over the non-null slots: slot values 2, 5 and 3 give 5. The check above
    // guarantees slot 0 exists to seed the maximum.
    double largest = mSlots[0]->getMaxForce();
    for (int i = 1; i < 3; ++i)
        if (mSlots[i])
            largest = std::max(largest, mSlots[i]->getMaxForce());
    return largest;
}

// ---- ZkBallAndSocket ------------------------------------------------------------

ZkBallAndSocket::ZkBallAndSocket()
    : ZkConstraint(ZkJointSupport::createRecord(KdtBSJointCreateInPool), 2)
{
    init();
}

ZkBallAndSocket::ZkBallAndSocket(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtBSJointCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    // A null axis leaves the record's current axis as it is.
    if (axis)
        setAxis(axis);
    setAttachmentPosition(position);
}

ZkBallAndSocket::~ZkBallAndSocket() { enable(false); }

void ZkBallAndSocket::init()
{
    _addConstraintEquation(0, sEquationNameP0);
    _addConstraintEquation(1, sEquationNameP1);
    _addConstraintEquation(2, sEquationNameP2);
    // The proxy is bound once here in every constructor, so its setters reach the joint's angular
    // frictions from the start.
    mAngularFriction.setSlots(getFriction(0, false), getFriction(1, false), getFriction(2, false));
}

void ZkBallAndSocket::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtBSJointReset(record);
}

bool ZkBallAndSocket::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Each position row maps to the friction slot of the same number; for example, row 2 maps to
    // slot 2.
    return ZkJointSupport::findFrictionSlot({{0, 0}, {1, 1}, {2, 2}}, row, slot);
}

void ZkBallAndSocket::setAttachmentPosition(const ZkReal position[3])
{
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkBallAndSocket::setAttachmentPosition");
}

void ZkBallAndSocket::setAxis(const ZkReal axis[3])
{
    ZkJointSupport::setRecordAxis(getLokConstraint(), axis, "ZkBallAndSocket::setAxis");
}

void ZkBallAndSocket::setLinearAxisReferencePartIndex(LinearAxisReferencePartIndex index)
{
    ZkJointSupport::setLinearAxisReference(getLokConstraint(), index,
                                           "ZkBallAndSocket::setLinearAxisReferencePartIndex");
}

ZkBallAndSocket::LinearAxisReferencePartIndex ZkBallAndSocket::getLinearAxisReferencePartIndex() const
{
    // The integer read from the record is cast straight to the enum.
    return static_cast<LinearAxisReferencePartIndex>(ZkJointSupport::getLinearAxisReference(getLokConstraint()));
}

} // namespace Zk
