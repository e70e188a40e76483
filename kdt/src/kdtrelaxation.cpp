/*
 * Stores and reads each constraint row's relaxation settings in the constraint's bclH header,
 * switches a constraint between its type's row builder and the lock builder, and reads back the
 * row results of the last step. Every function that takes a row index first passes CHECK_ROW,
 * which validates the constraint and the index and returns early, with 0 or nothing. Setters then
 * refuse non-finite values through KdtFiniteArguments before writing anything. Stiffness is never
 * stored as given: the two helpers convert it to compliance and back, with DBL_MAX and 0 as the
 * rigid pair.
 */
#include "kdt/src/kdtrelaxation.h"

#include <cfloat>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtfinite.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtrowbuilders.h"

// The row functions trust their caller by contract, but a row outside 0-15
// would write past the per-row arrays: it is refused (and reported in the
// debug configuration) instead.
#define CHECK_ROW(c, r, op, ...)                                                                          \
    do {                                                                                                  \
        KDT_CHECK_CONSTRAINT(c, op, __VA_ARGS__);                                                         \
        if ((r) < 0 || (r) >= kLokdConstraintMaxRows) {                                                   \
            if (KA_DEBUG)                                                                                 \
                KaFatalError(0, "Invalid row index %d detected in %s().\n", (r), KDT_QUOTED(op));         \
            return __VA_ARGS__;                                                                           \
        }                                                                                                 \
    } while (0)

namespace {

// A stiffness of DBL_MAX maps to exactly 0 so that a rigid value round-trips; 1e6 becomes 1e-6.
// Both callers refuse a stiffness of 0 before calling, since that would give an infinite
// compliance.
KaReal relaxationComplianceOf(KaReal stiffness) { return stiffness == DBL_MAX ? 0 : 1 / stiffness; }
// The inverse of the helper above. A compliance of 0 reads back as DBL_MAX instead of dividing by
// zero; other values round-trip up to rounding.
KaReal relaxationStiffnessOf(KaReal compliance) { return compliance == 0 ? DBL_MAX : 1 / compliance; }

} // namespace

// Every check runs before the first write, so a refused call leaves all four fields of the row as
// they were. Stiffness 2000, damping 5 and loss 0.1 store compliance 0.0005, damping 5 and loss
// 0.1, and mark the row relaxed.
void KdtConstraintRelaxConstraint(LokdConstraintID c, int r, KaReal stiffness, KaReal damping, KaReal loss)
{
    CHECK_ROW(c, r, "KdtConstraintRelaxConstraint");
    if (!KdtFiniteArguments("KdtConstraintRelaxConstraint", {stiffness, damping, loss}))
        return;
    // This test comes after the finiteness check, so by this point only an exact zero is left to
    // refuse.
    if (stiffness == 0) {
        KaWarning(0, "KdtConstraintRelaxConstraint: A constraint can't be relaxed with zero stiffess.\n");
        return;
    }
    LokdBclHeader &h = c->bclH;
    h.rowDamping[r] = damping;
    h.rowCompliance[r] = relaxationComplianceOf(stiffness);
    h.rowLoss[r] = loss;
    // Unlike the single-value setters below, this one also marks the row relaxed.
    h.rowRelaxed[r] = 1;
}

// Each null output pointer is skipped, so a caller can ask for any subset of the three values.
void KdtConstraintGetRelaxConstraint(LokdConstraintID c, int r, KaReal *stiffness, KaReal *damping, KaReal *loss)
{
    CHECK_ROW(c, r, "KdtConstraintGetRelaxConstraint");
    const LokdBclHeader &h = c->bclH;
    if (stiffness)
        *stiffness = relaxationStiffnessOf(h.rowCompliance[r]);
    if (damping)
        *damping = h.rowDamping[r];
    if (loss)
        *loss = h.rowLoss[r];
}

// This setter leaves rowRelaxed untouched; only KdtConstraintRelaxConstraint or
// KdtConstraintEnableRelaxConstraint sets it.
void KdtConstraintSetRelaxConstraintStiffness(LokdConstraintID c, int r, KaReal stiffness)
{
    CHECK_ROW(c, r, "KdtConstraintSetRelaxConstraintStiffness");
    if (!KdtFiniteArguments("KdtConstraintSetRelaxConstraintStiffness", {stiffness}))
        return;
    if (stiffness == 0) {
        KaWarning(0, "KdtConstraintSetRelaxConstraintStiffness: A constraint can't be relaxed with zero stiffess.\n");
        return;
    }
    c->bclH.rowCompliance[r] = relaxationComplianceOf(stiffness);
}

void KdtConstraintSetRelaxConstraintDamping(LokdConstraintID c, int r, KaReal damping)
{
    CHECK_ROW(c, r, "KdtConstraintSetRelaxConstraintDamping");
    if (!KdtFiniteArguments("KdtConstraintSetRelaxConstraintDamping", {damping}))
        return;
    // Only finiteness is checked; a negative damping is stored as given.
    c->bclH.rowDamping[r] = damping;
}

void KdtConstraintSetRelaxConstraintLoss(LokdConstraintID c, int r, KaReal loss)
{
    CHECK_ROW(c, r, "KdtConstraintSetRelaxConstraintLoss");
    if (!KdtFiniteArguments("KdtConstraintSetRelaxConstraintLoss", {loss}))
        return;
    c->bclH.rowLoss[r] = loss;
}

KaReal KdtConstraintGetRelaxConstraintStiffness(LokdConstraintID c, int r)
{
    // The trailing 0 is what CHECK_ROW returns for a null constraint or a row outside 0-15.
    CHECK_ROW(c, r, "KdtConstraintGetRelaxConstraintStiffness", 0);
    return relaxationStiffnessOf(c->bclH.rowCompliance[r]);
}

KaReal KdtConstraintGetRelaxConstraintDamping(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintGetRelaxConstraintDamping", 0);
    return c->bclH.rowDamping[r];
}

KaReal KdtConstraintGetRelaxConstraintLoss(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintGetRelaxConstraintLoss", 0);
    return c->bclH.rowLoss[r];
}

// The bounds are written together or not at all, and their order is not checked.
void KdtConstraintSetRelaxConstraintMinMaxForce(LokdConstraintID c, int r, KaReal minForce, KaReal maxForce)
{
    CHECK_ROW(c, r, "KdtConstraintSetRelaxConstraintMinMaxForce");
    if (!KdtFiniteArguments("KdtConstraintSetRelaxConstraintMinMaxForce", {minForce, maxForce}))
        return;
    c->bclH.rowMinForce[r] = minForce;
    c->bclH.rowMaxForce[r] = maxForce;
}

void KdtConstraintGetRelaxConstraintMinMaxForce(LokdConstraintID c, int r, KaReal *minForce, KaReal *maxForce)
{
    CHECK_ROW(c, r, "KdtConstraintGetRelaxConstraintMinMaxForce");
    if (minForce)
        *minForce = c->bclH.rowMinForce[r];
    if (maxForce)
        *maxForce = c->bclH.rowMaxForce[r];
}

// The enable and disable functions flip only the flag, so disabling and then re-enabling brings
// back the stored compliance, damping, loss and bounds.
void KdtConstraintEnableRelaxConstraint(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintEnableRelaxConstraint");
    c->bclH.rowRelaxed[r] = 1;
}

void KdtConstraintDisableRelaxConstraint(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintDisableRelaxConstraint");
    c->bclH.rowRelaxed[r] = 0;
}

int KdtConstraintIsRelaxConstraintEnabled(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintIsRelaxConstraintEnabled", 0);
    return c->bclH.rowRelaxed[r];
}

// --- locking ---------------------------------------------------------------------------

int KdtConstraintIsLockSupported(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintIsLockSupported", 0);
    // The lock builder adds six rows, so only a type with room for at least six rows (maxRows
    // above 5) can take it.
    return c->bclH.maxRows > 5 ? 1 : 0;
}

int KdtConstraintLockConstraint(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintLockConstraint", 0);
    if (c->bclH.maxRows > 5) {
        // Only the builder pointer changes; the type id and the row settings stay as they are,
        // which lets an unlock restore the type's own builder.
        c->rowBuilder = KdtBclAddLock;
        return 1;
    }
    KaWarning(0, "KdtConstraintLockConstraint: %s not supported on this constraint\n", KDT_CONSTRAINT_NAME(c));
    return 0;
}

int KdtConstraintIsConstraintLocked(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintIsConstraintLocked", 0);
    // The lock state is read from the builder pointer's identity alone; no separate flag is kept.
    return c->rowBuilder == KdtBclAddLock ? 1 : 0;
}

void KdtConstraintUnlockConstraint(LokdConstraintID c)
{
    KDT_CHECK_CONSTRAINT(c, "KdtConstraintUnlockConstraint");
    if (c->rowBuilder != KdtBclAddLock)
        return;
    // The type's own builder is looked up from the type table by typeId. When the table has none,
    // the lock builder stays installed.
    LokdRowBuilder own = KdtConstraintTypeGetRowBuilder(c->bclH.typeId);
    if (own)
        c->rowBuilder = own;
}

// --- row results -------------------------------------------------------------------------

KaReal KdtConstraintGetRowForce(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintGetRowForce", 0);
    return c->bclH.rowForce[r];
}

KaReal KdtConstraintGetRowError(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintGetRowError", 0);
    return c->bclH.rowError[r];
}

int KdtConstraintRowForceLimitReached(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintRowForceLimitReached", 0);
    int flags = c->bclH.rowFlags[r];
    // The upper-bound bit (value 2) is tested before the lower-bound bit (value 4), so flags 6
    // report 1.
    if (flags & 2)
        return 1;
    if (flags & 4)
        return -1;
    return 0;
}

int KdtConstraintRowComplianceOverride(LokdConstraintID c, int r)
{
    CHECK_ROW(c, r, "KdtConstraintRowComplianceOverride", 0);
    int flags = c->bclH.rowFlags[r];
    // Bits 3 and 4 (values 8 and 16) win over bit 5 (value 32), so flags 40, which is 8 + 32,
    // report 1.
    if (flags & (8 | 16))
        return 1;
    if (flags & 32)
        return -1;
    return 0;
}
