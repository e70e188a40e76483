// Equations of a constraint (the record's rows): relaxation and the results
// of the last step; and the record's six friction members, reached by axis,
// by coordinate or by equation.
#include <cmath>
#include <initializer_list>

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "kdt/src/kdtrelaxation.h"

namespace Zk {

namespace {

// The same refusal as the coordinates' setters: a value that is not finite is
// a warning in both configurations, checked before any range check.
bool equationsFinite(const char *method, std::initializer_list<ZkReal> values)
{
    // Checks every value before anything is written, so multi-value setters change all of their
    // values or none of them.
    for (ZkReal v : values)
        if (!std::isfinite(v)) {
            ZkWarning(0, "ZkConstraint::%s: refused a value that is not finite; nothing changed.\n", method);
            return false;
        }
    return true;
}

} // namespace

// ---- relaxation ----

void ZkConstraint::setRelaxationParameters(int j, ZkReal stiffness, ZkReal damping, ZkReal loss, bool enable)
{
    // The index is checked first, so a bad index never also produces the non-finite warning.
    if (!checkEquationIndex(j, "setRelaxationParameters"))
        return;
    if (!equationsFinite("setRelaxationParameters", {stiffness, damping, loss}))
        return;
    // The three values are stored together, and then the enable flag is applied. With enable false
    // the new values are still stored, but relaxation is switched off.
    KdtConstraintRelaxConstraint(mRecord, j, stiffness, damping, loss);
    enableRelaxation(j, enable);
}

void ZkConstraint::getRelaxationParameters(int j, ZkReal *stiffness, ZkReal *damping, ZkReal *loss,
                                           bool *enabled) const
{
    // On a refused index every output is left untouched.
    if (!checkEquationIndex(j, "getRelaxationParameters"))
        return;
    ZkReal k = 0, d = 0, l = 0;
    KdtConstraintGetRelaxConstraint(mRecord, j, &k, &d, &l);
    // Each output is written only when its pointer is not null.
    if (stiffness)
        *stiffness = k;
    if (damping)
        *damping = d;
    if (loss)
        *loss = l;
    if (enabled)
        *enabled = getRelaxationEnabled(j);
}

void ZkConstraint::setRelaxationStiffnessAndDamping(int j, ZkReal k, ZkReal d)
{
    if (!checkEquationIndex(j, "setRelaxationStiffnessAndDamping") ||
        !equationsFinite("setRelaxationStiffnessAndDamping", {k, d}))
        return;
    // Stiffness must be greater than 0 and damping at least 0; a call breaking either rule gets
    // the one combined message.
    if (!(k > 0) || !(d >= 0)) {
        ZkReportMisuse("ZkConstraint::setRelaxationStiffnessAndDamping: Stiffness must be larger than 0 and damping must "
               "be positive. The constraint should be disabled instead of using stiffness 0.\n");
        return;
    }
    // The two values are stored only after both checks have passed.
    KdtConstraintSetRelaxConstraintStiffness(mRecord, j, k);
    KdtConstraintSetRelaxConstraintDamping(mRecord, j, d);
}

void ZkConstraint::setRelaxationStiffness(int j, ZkReal k)
{
    if (!checkEquationIndex(j, "setRelaxationStiffness") || !equationsFinite("setRelaxationStiffness", {k}))
        return;
    if (!(k > 0)) {
        ZkReportMisuse("ZkConstraint::setRelaxationStiffness: Stiffness must be larger than 0.\n");
        return;
    }
    // Only the stiffness changes; the stored damping and loss stay.
    KdtConstraintSetRelaxConstraintStiffness(mRecord, j, k);
}

void ZkConstraint::setRelaxationDamping(int j, ZkReal d)
{
    if (!checkEquationIndex(j, "setRelaxationDamping") || !equationsFinite("setRelaxationDamping", {d}))
        return;
    if (!(d >= 0)) {
        ZkReportMisuse("ZkConstraint::setRelaxationDamping: Damping must be larger or equal to 0.\n");
        return;
    }
    // Only the damping changes.
    KdtConstraintSetRelaxConstraintDamping(mRecord, j, d);
}

void ZkConstraint::setRelaxationLoss(int j, ZkReal loss)
{
    if (!checkEquationIndex(j, "setRelaxationLoss") || !equationsFinite("setRelaxationLoss", {loss}))
        return;
    if (!(loss >= 0)) {
        ZkReportMisuse("ZkConstraint::setRelaxationLoss: Loss must be larger or equal to 0.\n");
        return;
    }
    KdtConstraintSetRelaxConstraintLoss(mRecord, j, loss);
}

void ZkConstraint::setRelaxationMinMaxForce(int j, ZkReal minForce, ZkReal maxForce)
{
    if (!checkEquationIndex(j, "setRelaxationMinMaxForce") ||
        !equationsFinite("setRelaxationMinMaxForce", {minForce, maxForce}))
        return;
    // Equal bounds are accepted here. For example, 2 and 2 passes, while the motor setters require
    // max strictly above min.
    if (!(maxForce >= minForce)) {
        ZkReportMisuse("ZkConstraint::setRelaxationMinMaxForce: minForce must be smaller than maxForce.\n");
        return;
    }
    KdtConstraintSetRelaxConstraintMinMaxForce(mRecord, j, minForce, maxForce);
}

void ZkConstraint::getRelaxationMinMaxForce(int j, ZkReal *minForce, ZkReal *maxForce) const
{
    if (!checkEquationIndex(j, "getRelaxationMinMaxForce"))
        return;
    ZkReal a = 0, b = 0;
    KdtConstraintGetRelaxConstraintMinMaxForce(mRecord, j, &a, &b);
    // Null output pointers are skipped.
    if (minForce)
        *minForce = a;
    if (maxForce)
        *maxForce = b;
}

ZkReal ZkConstraint::getRelaxationStiffness(int j) const
{
    // Each of these getters answers 0 or false on a refused equation index.
    return checkEquationIndex(j, "getRelaxationStiffness") ? KdtConstraintGetRelaxConstraintStiffness(mRecord, j)
                                                            : 0;
}

ZkReal ZkConstraint::getRelaxationDamping(int j) const
{
    return checkEquationIndex(j, "getRelaxationDamping") ? KdtConstraintGetRelaxConstraintDamping(mRecord, j) : 0;
}

ZkReal ZkConstraint::getRelaxationLoss(int j) const
{
    return checkEquationIndex(j, "getRelaxationLoss") ? KdtConstraintGetRelaxConstraintLoss(mRecord, j) : 0;
}

bool ZkConstraint::getRelaxationEnabled(int j) const
{
    return checkEquationIndex(j, "getRelaxationEnabled") && KdtConstraintIsRelaxConstraintEnabled(mRecord, j);
}

void ZkConstraint::enableRelaxation(int j, bool on)
{
    if (!checkEquationIndex(j, "enableRelaxation"))
        return;
    if (on)
        KdtConstraintEnableRelaxConstraint(mRecord, j);
    else
        KdtConstraintDisableRelaxConstraint(mRecord, j);
}

ZkReal ZkConstraint::getConstraintEquationForce(int j) const
{
    // The force of the row from the last step; a refused index reads as 0.
    return checkEquationIndex(j, "getConstraintEquationForce") ? KdtConstraintGetRowForce(mRecord, j) : 0;
}

int ZkConstraint::forceLimitReached(int j) const
{
    // The toolkit's int answer is returned as it is; a refused index gives 0.
    return checkEquationIndex(j, "forceLimitReached") ? KdtConstraintRowForceLimitReached(mRecord, j) : 0;
}

int ZkConstraint::complianceOverride(int j) const
{
    return checkEquationIndex(j, "complianceOverride") ? KdtConstraintRowComplianceOverride(mRecord, j) : 0;
}

// ---- friction ----

bool ZkConstraint::getConstraintEquationFrictionIndex(int, int &) const { return false; }

// Maps a coordinate to one of the six friction slots: linear axes to 0 to 2 and angular axes to 3
// to 5. For example, an angular coordinate on axis 2 gives slot 5.
bool ZkConstraint::getCoordinateFrictionIndex(int i, int &slot) const
{
    const LokdcLimit *l = _getLimit(i);
    // A refused index, or an axis outside 0 to 2, has no slot. slot is left unwritten in that
    // case.
    if (!l || l->axis < 0 || l->axis > 2)
        return false;
    if (l->type == 0) {
        slot = l->axis;
        return true;
    }
    if (l->type == 1) {
        slot = l->axis + 3;
        return true;
    }
    // Type 2 and any other code have no friction slot.
    return false;
}

ZkReal ZkConstraint::frictionForce(int slot) const
{
    // A null record or a slot outside 0 to 5 reads as 0.
    if (!mRecord || slot < 0 || slot > 5)
        return 0;
    // The six friction members live in the record's bclH.friction array, indexed by slot.
    const LokdConstraintFriction &f = mRecord->bclH.friction[slot];
    // A zero maximum force, or a last-step row outside 1 to kLokdConstraintMaxRows - 1, gives 0
    // rather than reading the row.
    if (f.maxForce == 0 || f.lastStepRow <= 0 || f.lastStepRow >= kLokdConstraintMaxRows)
        return 0;
    // The friction force is the force that row carried in the last step.
    return KdtConstraintGetRowForce(mRecord, f.lastStepRow);
}

ZkConstraintFriction *ZkConstraint::getFriction(int axis, bool linear)
{
    // An axis outside 0 to 2 asserts, then returns null.
    if (axis < 0 || axis > 2) {
        ZkAssert(false, "ZkConstraint::setFriction: axis must be 0,1,2\n");
        return nullptr;
    }
    // Linear axes use slots 0 to 2 and angular axes use 3 to 5; a null record gives null.
    return mRecord ? &mFriction[linear ? axis : axis + 3] : nullptr;
}

ZkReal ZkConstraint::getFrictionForceLastFrame(int axis, bool linear) const
{
    if (axis < 0 || axis > 2) {
        ZkAssert(false, "ZkConstraint::setFriction: axis must be 0,1,2\n");
        return 0;
    }
    // Uses the same slot mapping as getFriction; frictionForce also handles a null record.
    return frictionForce(linear ? axis : axis + 3);
}

bool ZkConstraint::getCoordinateFrictionAvailable(int i) const
{
    int slot;
    // Answers only whether a slot exists; the slot value is discarded.
    return getCoordinateFrictionIndex(i, slot);
}

ZkConstraintFriction *ZkConstraint::getCoordinateFriction(int i)
{
    int slot;
    // null for a coordinate that has no friction slot.
    return getCoordinateFrictionIndex(i, slot) ? &mFriction[slot] : nullptr;
}

ZkReal ZkConstraint::getCoordinateFrictionForceLastFrame(int i) const
{
    int slot;
    // A coordinate without a slot warns and reads as 0.
    if (!getCoordinateFrictionIndex(i, slot)) {
        ZkWarning(0, "ZkConstraint::getConstraintEquationFrictionForceLastFrame: invalid coordinate.\n");
        return 0;
    }
    return frictionForce(slot);
}

bool ZkConstraint::getConstraintEquationFrictionAvailable(int j) const
{
    int slot;
    // The slot must also lie in 0 to 5. With the equation lookup above answering false for every
    // index, this returns false.
    return getConstraintEquationFrictionIndex(j, slot) && slot >= 0 && slot <= 5;
}

ZkConstraintFriction *ZkConstraint::getConstraintEquationFriction(int j)
{
    int slot;
    // Needs a record, a slot from the equation lookup, and that slot in 0 to 5.
    if (!mRecord || !getConstraintEquationFrictionIndex(j, slot) || slot < 0 || slot > 5)
        return nullptr;
    return &mFriction[slot];
}

ZkReal ZkConstraint::getConstraintEquationFrictionForceLastFrame(int j) const
{
    int slot;
    // Warns and reads as 0 whenever the equation lookup gives no usable slot.
    if (!getConstraintEquationFrictionIndex(j, slot) || slot < 0 || slot > 5) {
        ZkWarning(0, "ZkConstraint::getConstraintEquationFrictionForceLastFrame: invalid coordinate.\n");
        return 0;
    }
    return frictionForce(slot);
}

} // namespace Zk
