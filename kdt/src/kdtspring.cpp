/*
 * Setters and getters for springs, distance joints and cone limits, which share one type-check
 * helper. Each operation first confirms the handle's type through springIsType and then casts the
 * handle to its record. Setters next refuse input that is not finite through KdtFiniteArguments,
 * and only then apply their own range rules. Spring parameters live in the first limit of the
 * spring record, with the natural length as the lock position and the stiffness kept as a
 * compliance. Cone stiffness is also kept as a compliance, and two helpers convert between the
 * forms, with the largest double standing for infinity.
 */
#include "kdt/src/kdtspring.h"

#include <cfloat>
#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstraintcheck.h"
#include "kdt/src/kdtfinite.h"
#include "kdt/src/kdtlimit.h"

namespace {

// Returns true only for a non-null handle whose typeId matches. A null quotedOp, as the
// natural-length getter passes, suppresses the message even in the debug configuration. The
// release configuration never reports.
bool springIsType(LokdConstraintID c, int typeId, const char *format, const char *quotedOp)
{
    if (c && c->bclH.typeId == typeId)
        return true;
    if (KA_DEBUG && quotedOp)
        KaFatalError(0, format, quotedOp);
    return false;
}

// The spring's one limit is element 0 of the limit array. This cast is meaningful only after the
// spring type check.
LokdcLimit *springLimit(LokdConstraintID c) { return &reinterpret_cast<LokdSpring *>(c)->limit[0]; }
LokdDistance *distanceOf(LokdConstraintID c) { return reinterpret_cast<LokdDistance *>(c); }
LokdConeLimit *coneOf(LokdConstraintID c) { return reinterpret_cast<LokdConeLimit *>(c); }

// A value that would make the spring's row meaningless is refused: the debug
// configuration treats it as misuse (fatal), the release one warns.
void springRefuse(const char *text)
{
    // Callers return right after this call in both configurations, so a refused value is never
    // stored.
    if (KA_DEBUG)
        KaFatalError(0, "%s", text);
    else
        KaWarning(12, "%s", text);
}

// Stiffness and compliance are each other's inverse, with the largest double
// standing for infinity on either side (rigid, or limp).
KaReal springStiffnessOf(KaReal compliance)
{
    // Worked values: compliance 0.01 gives 100, 0 gives DBL_MAX (rigid), and DBL_MAX gives 0
    // (limp). Because of the two special cases, DBL_MAX and 0 round-trip exactly through the pair
    // of helpers.
    if (compliance == 0)
        return DBL_MAX;
    return compliance == DBL_MAX ? 0 : 1 / compliance;
}

KaReal springComplianceOf(KaReal stiffness)
{
    // Mirror of springStiffnessOf. For example, stiffness 200 becomes compliance 0.005, and
    // DBL_MAX becomes 0.
    if (stiffness == DBL_MAX)
        return 0;
    return stiffness == 0 ? DBL_MAX : 1 / stiffness;
}

} // namespace

// The variadic part is the return value: setters pass nothing and expand to a bare return, and
// getters pass 0.
#define CHECK_SPRING(c, op, ...)                                                                         \
    do {                                                                                                 \
        if (!springIsType(c, kLokdConstraintTypeSpring, "Invalid LokdSpringID detected in function %s.\n",    \
                    KDT_QUOTED(op)))                                                                     \
            return __VA_ARGS__;                                                                          \
    } while (0)

// The distance message places the name before "()" instead of after "in function".
#define CHECK_DISTANCE(c, op, ...)                                                                       \
    do {                                                                                                 \
        if (!springIsType(c, kLokdConstraintTypeDistance, "Invalid LokdDistanceID detected in %s().\n",        \
                    KDT_QUOTED(op)))                                                                     \
            return __VA_ARGS__;                                                                          \
    } while (0)

#define CHECK_CONE(c, op, ...)                                                                           \
    do {                                                                                                 \
        if (!springIsType(c, kLokdConstraintTypeConeLimit, "Invalid LokdConeLimitID detected in function %s.\n", \
                    KDT_QUOTED(op)))                                                                     \
            return __VA_ARGS__;                                                                          \
    } while (0)

// --- spring ------------------------------------------------------------------------

void KdtSpringSetNaturalLength(LokdSpringID c, KaReal length)
{
    // Order: handle check, then finiteness, then the sign rule. A NaN is therefore reported as not
    // finite rather than as negative.
    CHECK_SPRING(c, "KdtSpringSetNaturalLength");
    if (!KdtFiniteArguments("KdtSpringSetNaturalLength", {length}))
        return;
    // Only a strictly negative length is refused, so a natural length of 0 is stored.
    if (length < 0) {
        springRefuse("KdtSpringSetNaturalLength: NewNaturalLength is negative.\n");
        return;
    }
    springLimit(c)->lockPosition = length;
}

KaReal KdtSpringGetNaturalLength(LokdSpringID c)
{
    // Calls springIsType with null format and operation, so a bad handle returns 0 silently in
    // both configurations.
    if (!springIsType(c, kLokdConstraintTypeSpring, nullptr, nullptr))
        return 0;
    return springLimit(c)->lockPosition;
}

void KdtSpringSetStiffness(LokdSpringID c, KaReal k)
{
    CHECK_SPRING(c, "KdtSpringSetStiffness");
    if (!KdtFiniteArguments("KdtSpringSetStiffness", {k}))
        return;
    // A stiffness of 0 would be an infinite compliance and a negative one a
    // spring that pushes the bodies apart ever harder: neither is a spring.
    if (!(k > 0)) {
        springRefuse("NewStiffness must be larger than 0.\n");
        return;
    }
    // Here k is finite and positive. For example, k = 200 stores 0.005, and k = DBL_MAX stores 0,
    // which the getter turns back into DBL_MAX.
    springLimit(c)->lockSpringCompliance = springComplianceOf(k);
}

KaReal KdtSpringGetStiffness(LokdSpringID c)
{
    CHECK_SPRING(c, "KdtSpringGetStiffness", 0);
    return springStiffnessOf(springLimit(c)->lockSpringCompliance);
}

void KdtSpringSetDamping(LokdSpringID c, KaReal d)
{
    CHECK_SPRING(c, "KdtSpringSetDamping");
    if (!KdtFiniteArguments("KdtSpringSetDamping", {d}))
        return;
    // The debug warning is the only effect of the sign. A negative damping is stored in both
    // configurations.
    if (KA_DEBUG && d < 0)
        KaWarning(0, "KdtSpringSetDamping: NewDamping is negative, the system is probably unstable.\n");
    springLimit(c)->lockSpringDamping = d;
}

KaReal KdtSpringGetDamping(LokdSpringID c)
{
    CHECK_SPRING(c, "KdtSpringGetDamping", 0);
    return springLimit(c)->lockSpringDamping;
}

void KdtSpringSetMaxSpringForce(LokdSpringID c, KaReal f)
{
    CHECK_SPRING(c, "KdtSpringSetMaxSpringForce");
    if (!KdtFiniteArguments("KdtSpringSetMaxSpringForce", {f}))
        return;
    // Zero is accepted; only a negative force is refused.
    if (f < 0) {
        springRefuse("maxForce is negative.\n");
        return;
    }
    // Only the upper bound of the lock force is written, and no other bound of the limit is
    // touched.
    springLimit(c)->lockMaxForce = f;
}

KaReal KdtSpringGetMaxSpringForce(LokdSpringID c)
{
    CHECK_SPRING(c, "KdtSpringGetMaxSpringForce", 0);
    return springLimit(c)->lockMaxForce;
}

KaReal KdtSpringGetLenght(LokdSpringID c)
{
    CHECK_SPRING(c, "KdtSpringGetLenght", 0);
    // Reads the limit's `position`, not `lockPosition`, so the result is the current separation
    // rather than the natural length.
    return springLimit(c)->position;
}

// --- distance joint ----------------------------------------------------------------

void KdtDistanceSetDistance(LokdDistanceID c, KaReal distance)
{
    CHECK_DISTANCE(c, "KdtDistanceSetDistance");
    if (!KdtFiniteArguments("KdtDistanceSetDistance", {distance}))
        return;
    // Any finite value is stored as given, with no sign check.
    distanceOf(c)->distance = distance;
}

KaReal KdtDistanceGetDistance(LokdDistanceID c)
{
    CHECK_DISTANCE(c, "KdtDistanceGetDistance", 0);
    return distanceOf(c)->distance;
}

// --- cone limit --------------------------------------------------------------------

void KdtConeLimitSetConeHalfAngle(LokdConeLimitID c, KaReal angle)
{
    CHECK_CONE(c, "KdtConeLimitSetConeHalfAngle");
    if (!KdtFiniteArguments("KdtConeLimitSetConeHalfAngle", {angle}))
        return;
    coneOf(c)->halfAngle = angle;
    // The cosine is recomputed from the same angle in this setter, which keeps the pair
    // consistent. For example, 0.5 rad stores about 0.8776.
    coneOf(c)->cosHalfAngle = std::cos(angle);
}

KaReal KdtConeLimitGetConeHalfAngle(LokdConeLimitID c)
{
    CHECK_CONE(c, "KdtConeLimitGetConeHalfAngle", 0);
    return coneOf(c)->halfAngle;
}

void KdtConeLimitSetStiffness(LokdConeLimitID c, KaReal k)
{
    CHECK_CONE(c, "KdtConeLimitSetStiffness");
    if (!KdtFiniteArguments("KdtConeLimitSetStiffness", {k}))
        return;
    // Unlike the spring setter, this one has no range check. Stiffness 0 becomes the
    // largest-double compliance (limp), and DBL_MAX becomes 0 (rigid).
    coneOf(c)->compliance = springComplianceOf(k);
}

KaReal KdtConeLimitGetStiffness(LokdConeLimitID c)
{
    CHECK_CONE(c, "KdtConeLimitGetStiffness", 0);
    return springStiffnessOf(coneOf(c)->compliance);
}

void KdtConeLimitSetDamping(LokdConeLimitID c, KaReal d)
{
    CHECK_CONE(c, "KdtConeLimitSetDamping");
    if (!KdtFiniteArguments("KdtConeLimitSetDamping", {d}))
        return;
    // Stored as given. Unlike the spring damping setter, there is no sign warning here.
    coneOf(c)->damping = d;
}

KaReal KdtConeLimitGetDamping(LokdConeLimitID c)
{
    CHECK_CONE(c, "KdtConeLimitGetDamping", 0);
    return coneOf(c)->damping;
}
