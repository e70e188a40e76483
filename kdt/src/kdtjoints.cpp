/*
 * Implements the type-specific operations of several joint kinds. A type gate checks the record's
 * type id before any cast. On top of it sit an axis reader for the universal joint and a plane
 * placer for the linear-1 joint. Limit getters hand out pointers into each joint's own limit array
 * after checking type and index. A failed type check is silent outside the debug configuration and
 * leaves outputs untouched.
 */
#include "kdt/src/kdtjoints.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstraintcheck.h"

namespace {

// A constraint of the expected type; otherwise the type's handle message
// (debug) and false.
bool jointsIsType(LokdConstraintID c, int typeId, const char *format, const char *quotedOp)
{
    // Both null and a mismatched type id fail in every configuration; only the debug build turns
    // the failure into a fatal error with the type's message.
    if (c && c->bclH.typeId == typeId)
        return true;
    if (KA_DEBUG)
        KaFatalError(0, format, quotedOp);
    return false;
}

// Unchecked cast; each use below follows a successful jointsIsType for the same type.
template <class T> T *jointsAs(LokdConstraintID c) { return reinterpret_cast<T *>(c); }

} // namespace

void KdtAngular3EnableRotation(LokdAngular3ID c, int flag)
{
    // With a bad handle the flag is not stored and nothing else happens.
    if (jointsIsType(c, kLokdConstraintTypeAngular3, "Invalid LokdAngular3ID detected in function %s.\n",
               KDT_QUOTED("KdtAngular3EnableRotation")))
        jointsAs<LokdAngular3>(c)->rotationEnabled = flag;
}

int KdtAngular3RotationIsEnabled(LokdAngular3ID c)
{
    if (!jointsIsType(c, kLokdConstraintTypeAngular3, "Invalid LokdAngular3ID detected in function %s.\n",
                KDT_QUOTED("KdtAngular3RotationIsEnabled")))
        return 0;
    // A stored nonzero flag is returned as it was set, not normalised to 1.
    return jointsAs<LokdAngular3>(c)->rotationEnabled;
}

void KdtUniversalGetAxis(LokdUniversalID c, int slot, KaVector3 out)
{
    if (!jointsIsType(c, kLokdConstraintTypeUniversal, "Invalid LokdUniversalID detected in %s().\n",
                KDT_QUOTED("KdtUniversalGetAxis")))
        return;
    // Without a body in slot 0 the function returns before reading a frame, so out keeps its old
    // contents.
    if (!c->body[0]) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid constraint bodies detected in %s().\n", KDT_QUOTED("KdtUniversalGetAxis"));
        return;
    }
    KDT_CHECK_SLOT(slot, "KdtUniversalGetAxis");
    KaMatrix4 w;
    // The world frame is a column-major 4x4 matrix, and its first column (elements 0-2) is the
    // slot's primary axis.
    KdtConstraintGetWorldFrame(c, slot, w);
    out[0] = w[0], out[1] = w[1], out[2] = w[2];
}

void KdtLinear1SetPosition(LokdLinear1ID c, KaReal x, KaReal y, KaReal z)
{
    if (!jointsIsType(c, kLokdConstraintTypeLinear1, "Invalid LokdLinear1ID detected in %s().\n",
                KDT_QUOTED("KdtLinear1SetPosition")))
        return;
    // b1 may be null; the normal is then taken from the world origin.
    LokdBody *b0 = c->body[0], *b1 = c->body[1];
    if (!b0) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid constraint bodies detected in %s().\n", KDT_QUOTED("KdtLinear1SetPosition"));
        return;
    }
    // The plane's normal runs from body 1 (or the origin) to the point.
    KaVector3 n = {x, y, z};
    if (b1) {
        KaVector3 p1;
        KdtBodyGetPosition(b1, p1);
        // Example: the point (3, 4, 0) with body 1 at (1, 0, 0) gives n = (2, 4, 0), which is
        // normalised below to about (0.447, 0.894, 0).
        n[0] -= p1[0], n[1] -= p1[1], n[2] -= p1[2];
    }
    // An exact zero vector cannot be normalised, so the fallback normal is (1, 0, 0).
    if (n[0] == 0.0 && n[1] == 0.0 && n[2] == 0.0) {
        if (KA_DEBUG)
            KaFatalError(0, b1 ? "The joint position with respect to the second body determines the plane normal: "
                                 "they may not therefore be coincident.\n"
                               : "The joint position with respect to the coordinate origin determines the plane "
                                 "normal: they may not therefore be coincident.\n");
        n[0] = 1.0;
    } else {
        const KaReal m = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        n[0] /= m, n[1] /= m, n[2] /= m;
    }
    // The axis is set before the position, both through the generic constraint setters.
    KdtConstraintSetAxis(c, n[0], n[1], n[2]);
    KaVector3 p0;
    KdtBodyGetPosition(b0, p0);
    // The attachment point is body 0's current position, not (x, y, z); the point only orients the
    // plane.
    KdtConstraintSetPosition(c, p0[0], p0[1], p0[2]);
}

// The limit getters take a constraint of their type (a hinge's record read as
// a cylindrical one would hand out a pointer into the hinge's own data); an
// index outside the type's limits gives null rather than a pointer past the
// record.
namespace {

// Type first, then index: an index outside 0 to count - 1 gets a level-12 warning in every
// configuration and null instead of a pointer past the array.
template <class T>
LokdLimitID jointsLimitOf(LokdConstraintID c, int typeId, const char *format, int i, int count, const char *op,
                    const char *quotedOp)
{
    if (!jointsIsType(c, typeId, format, quotedOp))
        return nullptr;
    if (i < 0 || i >= count) {
        KaWarning(12, "%s: limit index %d outside 0-%d.\n", op, i, count - 1);
        return nullptr;
    }
    return &jointsAs<T>(c)->limit[i];
}

// Message formats for jointsIsType; the %s receives the quoted operation name.
const char *const kCylindricalText = "Invalid LokdCylindricalID detected in %s().\n";
const char *const kA1P3Text = "Invalid A1P3 detected in %s().\n";
const char *const kA2P3Text = "Invalid A2P3 detected in %s().\n";

} // namespace

// Passes the operation name twice: plain for the index warning and quoted for the type message.
#define LIMIT_OF(T, c, typeId, text, i, count, op) jointsLimitOf<T>(c, typeId, text, i, count, op, KDT_QUOTED(op))

LokdLimitID KdtCylindricalGetLinearLimit(LokdCylindricalID c)
{
    // A cylindrical joint has two limits: index 0 is the travel and index 1 the angle.
    return LIMIT_OF(LokdCylindrical, c, kLokdConstraintTypeCylindrical, kCylindricalText, 0, 2,
                    "KdtCylindricalGetLinearLimit");
}
LokdLimitID KdtCylindricalGetAngularLimit(LokdCylindricalID c)
{
    return LIMIT_OF(LokdCylindrical, c, kLokdConstraintTypeCylindrical, kCylindricalText, 1, 2,
                    "KdtCylindricalGetAngularLimit");
}
LokdLimitID KdtA1P3JointGetLimit(LokdA1P3JointID c, int i)
{
    // Four limits; i is checked against 4 at run time.
    return LIMIT_OF(LokdA1P3Joint, c, kLokdConstraintTypeA1P3Joint, kA1P3Text, i, 4, "KdtA1P3JointGetLimit");
}
LokdLimitID KdtA1P3JointGetLinearLimit(LokdA1P3JointID c)
{
    // The linear limit is index 1, the first after the angular one.
    return LIMIT_OF(LokdA1P3Joint, c, kLokdConstraintTypeA1P3Joint, kA1P3Text, 1, 4, "KdtA1P3JointGetLinearLimit");
}
LokdLimitID KdtA2P3JointGetLimit(LokdA2P3JointID c, int i)
{
    // Five limits, two angles then three travels; i is checked against 5.
    return LIMIT_OF(LokdA2P3Joint, c, kLokdConstraintTypeA2P3Joint, kA2P3Text, i, 5, "KdtA2P3JointGetLimit");
}
