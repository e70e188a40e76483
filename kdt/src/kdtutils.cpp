#include "kdt/src/kdtutils.h"

#include <cstring>

#include <cfloat>
#include <cmath>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcheck.h"

namespace {

// A null body is the world frame; a non-null one must be a live record.
#if KA_DEBUG
#define KDT_CHECK_OPTIONAL_BODY(body, opName)                                                \
    do {                                                                                     \
        if ((body) && !KdtBodyIsValid(body)) {                                               \
            KaFatalError(0, "Invalid LokdBodyID detected in %s().\n", "\"" opName "\"");      \
            return;                                                                          \
        }                                                                                    \
    } while (0)
#else
#define KDT_CHECK_OPTIONAL_BODY(body, opName) ((void)0)
#endif

// v' = v R (direction into the parent frame of tm).
void utilsRotateOut(KaVector3 out, const KaMatrix4 tm, const KaVector3 v)
{
    KaVector3 t;
    KaMatrix4TMRotate(t, tm, v);
    KaVector3Copy(out, t);
}

// out = v R^T (direction from the parent frame of tm into its local frame):
// component i is the projection on local axis i, which is row i of R.
void utilsRotateIn(KaVector3 out, const KaMatrix4 tm, const KaVector3 v)
{
    KaVector3 t;
    for (int i = 0; i < 3; ++i)
        t[i] = tm[i * 4] * v[0] + tm[i * 4 + 1] * v[1] + tm[i * 4 + 2] * v[2];
    KaVector3Copy(out, t);
}

// Point p of the local frame of `from` to the local frame of `to` (either
// may be null for the world): p' = p R_from + t_from, out = (p' - t_to) R_to^T.
void utilsConvertPoint(const KaReal *fromTm, const KaVector3 p, const KaReal *toTm, KaVector3 out)
{
    KaVector3 w;
    KaVector3Copy(w, p);
    if (fromTm) {
        utilsRotateOut(w, fromTm, w);
        KaVector3Add(w, w, fromTm + 12);
    }
    if (toTm) {
        KaVector3Subtract(w, w, toTm + 12);
        utilsRotateIn(w, toTm, w);
    }
    KaVector3Copy(out, w);
}

void convertDirection(const KaReal *fromTm, const KaVector3 v, const KaReal *toTm, KaVector3 out)
{
    KaVector3 w;
    KaVector3Copy(w, v);
    if (fromTm)
        utilsRotateOut(w, fromTm, w);
    if (toTm)
        utilsRotateIn(w, toTm, w);
    KaVector3Copy(out, w);
}

const KaReal *comFrame(LokdBodyID b) { return b ? b->korBody.comTransform : nullptr; }
const KaReal *bodyFrame(LokdBodyID b) { return b ? b->transform : nullptr; }

} // namespace

void KdtConvertVector(LokdBodyID from, const KaVector3 v, LokdBodyID to, KaVector3 out)
{
    KDT_CHECK_OPTIONAL_BODY(from, "KdtConvertVector");
    KDT_CHECK_OPTIONAL_BODY(to, "KdtConvertVector");
    convertDirection(comFrame(from), v, comFrame(to), out);
}

void KdtConvertCOMPositionVector(LokdBodyID from, const KaVector3 p, LokdBodyID to, KaVector3 out)
{
    KDT_CHECK_OPTIONAL_BODY(from, "KdtConvertCOMPositionVector");
    KDT_CHECK_OPTIONAL_BODY(to, "KdtConvertCOMPositionVector");
    utilsConvertPoint(comFrame(from), p, comFrame(to), out);
}

// The homogeneous forms (v, 0) and (p, 1) times `transform` of from and then
// times its inverse for to reduce to the same rotation and translation steps.
void KdtConvertVectorBodyFrame(LokdBodyID from, const KaVector3 v, LokdBodyID to, KaVector3 out)
{
    KDT_CHECK_OPTIONAL_BODY(from, "KdtConvertVector");
    KDT_CHECK_OPTIONAL_BODY(to, "KdtConvertVector");
    convertDirection(bodyFrame(from), v, bodyFrame(to), out);
}

void KdtConvertPositionVector(LokdBodyID from, const KaVector3 p, LokdBodyID to, KaVector3 out)
{
    KDT_CHECK_OPTIONAL_BODY(from, "KdtConvertPositionVector");
    KDT_CHECK_OPTIONAL_BODY(to, "KdtConvertPositionVector");
    utilsConvertPoint(bodyFrame(from), p, bodyFrame(to), out);
}

void KdtConvertComplianceToEpsilonGamma(KaReal compliance, KaReal damping, KaReal *epsilon,
                                        KaReal *gamma, KaReal h)
{
    // Implicit integration of a spring k^-1 and damper b over one step:
    // gamma = 1 / (1 + k b / h) is the fraction of the position error
    // corrected, epsilon = k gamma / h^2 the regularisation of the row.
    const KaReal g = 1 / (compliance * damping / h + 1);
    if (gamma)
        *gamma = g;
    if (epsilon)
        *epsilon = compliance * g / (h * h);
}

void KdtConvertStiffnessToEpsilonGamma(KaReal stiffness, KaReal damping, KaReal *epsilon,
                                       KaReal *gamma, KaReal h)
{
    const KaReal compliance = stiffness == DBL_MAX ? 0 : 1 / stiffness;
    KdtConvertComplianceToEpsilonGamma(compliance, damping, epsilon, gamma, h);
}

void KdtMakeInertiaTensorSphere(KaMatrix3 out, KaReal mass, KaReal radius)
{
    const KaReal i = 0.4 * mass * radius * radius;
    const KaMatrix3 m = {i, 0, 0, 0, i, 0, 0, 0, i};
    for (int k = 0; k < 9; ++k)
        out[k] = m[k];
}

void KdtMakeInertiaTensorBox(KaMatrix3 out, KaReal mass, KaReal x, KaReal y, KaReal z)
{
    const KaReal s = mass / 12;
    const KaMatrix3 m = {s * (y * y + z * z), 0, 0, 0, s * (z * z + x * x), 0,
                         0, 0, s * (y * y + x * x)};
    for (int k = 0; k < 9; ++k)
        out[k] = m[k];
}

void KdtBodyUpdateCOMTransform(LokdBodyID body)
{
    if (!body)
        return;
    KdtKorBody &k = body->korBody;
    if (body->hasComOffset) {
        // comTransform = relative frame, then body frame.
        KaMatrix4 relative;
        KaMatrix4Copy(relative, body->comRelativeInverse);
        KaMatrix4TMInvert(relative);
        KaMatrix4TMCompose(k.comTransform, relative, body->transform);
    } else {
        KaMatrix4Copy(k.comTransform, body->transform);
    }
    KaQuaternionFromTM(k.quaternion, k.comTransform);
    const KaReal s = KaVector4Dot(k.quaternion, k.quaternion);
    KaVector4Scale(k.quaternion, 1 / std::sqrt(s));
}

void KdtBodyUpdateTransformFromCOM(LokdBodyID body)
{
    if (!body)
        return;
    if (body->hasComOffset)
        KaMatrix4TMCompose(body->transform, body->comRelativeInverse, body->korBody.comTransform);
    else
        std::memcpy(body->transform, body->korBody.comTransform, sizeof(KaMatrix4));
}
