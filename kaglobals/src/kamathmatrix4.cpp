#include "kaglobals/include/kamathmatrix4.h"

#include <cmath>

#include "kaglobals/include/kamathmatrix3.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kaglobals/include/kamathvector.h"

namespace {

// Rotation part of a transform as a 3x3 matrix, and back.
void rotationOf(KaMatrix3 r, const KaMatrix4 tm)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = tm[i * 4 + j];
}

void setRotation(KaMatrix4 tm, const KaMatrix3 r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            tm[i * 4 + j] = r[i * 3 + j];
}

void setColumn3(KaMatrix4 tm)
{
    tm[3] = tm[7] = tm[11] = 0.0;
    tm[15] = 1.0;
}

// r = Ra·Rb (transposeB false) or Ra·Rbᵀ (true), rotation parts of 4x4 transforms.
// Each element is 0 + a0 b0 + a1 b1 + a2 b2, summed in that order (the
// leading 0 turns a -0 sum into +0); the two cases are written apart and
// unrolled so that the choice is not made 27 times per product.
void rotationProduct(KaMatrix3 r, const KaMatrix4 a, const KaMatrix4 b, bool transposeB)
{
    if (transposeB) {
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
#pragma GCC unroll 3
            for (int j = 0; j < 3; ++j) {
                KaReal s = 0.0;
#pragma GCC unroll 3
                for (int k = 0; k < 3; ++k)
                    s += a[i * 4 + k] * b[j * 4 + k];
                r[i * 3 + j] = s;
            }
        return;
    }
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i)
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) {
            KaReal s = 0.0;
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 3 + j] = s;
        }
}

} // namespace

void KaMatrix4Copy(KaMatrix4 out, const KaMatrix4 m)
{
    for (int i = 0; i < 16; ++i)
        out[i] = m[i];
}

void KaMatrix4MakeIdentity(KaMatrix4 m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void KaMatrix4Multiply(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b)
{
    KaMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            KaReal s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    KaMatrix4Copy(out, r);
}

KaReal *KaMatrix4FromEulerAngles(KaMatrix4 tm, KaReal a1, KaReal a2, KaReal a3)
{
    KaMatrix3 r;
    KaMatrix3FromEulerAngles(r, a1, a2, a3);
    setRotation(tm, r);
    return tm;
}

void KaMatrix4ToEulerAngles(const KaMatrix4 tm, KaVector3 out)
{
    KaMatrix3 r;
    rotationOf(r, tm);
    KaMatrix3ToEulerAngles(r, out);
}

int KaMatrix4IsIdentity(const KaMatrix4 tm, KaReal tol)
{
    for (int i = 0; i < 16; ++i)
        if (!KaRealEqualWithin(i % 5 == 0 ? 1.0 : 0.0, tm[i], tol))
            return 0;
    return 1;
}

int KaMatrix4IsValidTM(const KaMatrix4 tm, KaReal tol)
{
    if (!KaRealEqualWithin(1.0, tm[15], tol))
        return 0;
    if (!(std::fabs(tm[3]) < tol && std::fabs(tm[7]) < tol && std::fabs(tm[11]) < tol))
        return 0;
    KaMatrix3 r;
    rotationOf(r, tm);
    return KaMatrix3IsValidOrientation(r, tol);
}

void KaMatrix4TMInvert(KaMatrix4 tm)
{
    // (R, t)⁻¹ = (Rᵀ, −t·Rᵀ); component i of t·Rᵀ is (row i of R)·t.
    const KaVector3 t = {tm[12], tm[13], tm[14]};
    for (int i = 0; i < 3; ++i)
        tm[12 + i] = -(tm[i * 4] * t[0] + tm[i * 4 + 1] * t[1] + tm[i * 4 + 2] * t[2]);
    KaReal s;
    s = tm[1]; tm[1] = tm[4]; tm[4] = s;
    s = tm[2]; tm[2] = tm[8]; tm[8] = s;
    s = tm[6]; tm[6] = tm[9]; tm[9] = s;
}

KaReal *KaMatrix4TMCompose(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b)
{
    // p·Ra + ta mapped by b: p·Ra·Rb + ta·Rb + tb.
    KaMatrix3 r;
    rotationProduct(r, a, b, false);
    KaVector3 t;
    for (int j = 0; j < 3; ++j)
        t[j] = a[12] * b[j] + a[13] * b[4 + j] + a[14] * b[8 + j] + b[12 + j];
    setRotation(out, r);
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
    setColumn3(out);
    return out;
}

void KaMatrix4TMComposeRotations(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b)
{
    KaMatrix3 r;
    rotationProduct(r, a, b, false);
    setRotation(out, r);
    setColumn3(out);
}

void KaMatrix4TMRelative(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b)
{
    // a·b⁻¹ = (Ra·Rbᵀ, ta·Rbᵀ − tb·Rbᵀ); component j of x·Rbᵀ is (row j of Rb)·x.
    KaMatrix3 r;
    rotationProduct(r, a, b, true);
    const KaVector3 d = {a[12] - b[12], a[13] - b[13], a[14] - b[14]};
    KaVector3 t;
    for (int j = 0; j < 3; ++j)
        t[j] = b[j * 4] * d[0] + b[j * 4 + 1] * d[1] + b[j * 4 + 2] * d[2];
    setRotation(out, r);
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
}

void KaMatrix4TMRelativeRotation(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b)
{
    KaMatrix3 r;
    rotationProduct(r, a, b, true);
    setRotation(out, r);
    setColumn3(out);
}

void KaMatrix4TMRotate(KaVector3 out, const KaMatrix4 tm, const KaVector3 v)
{
    KaVector3 r;
    for (int j = 0; j < 3; ++j)
        r[j] = v[0] * tm[j] + v[1] * tm[4 + j] + v[2] * tm[8 + j];
    KaVector3Copy(out, r);
}

void KaMatrix4TMTransformPoint(KaVector3 out, const KaMatrix4 tm, const KaVector3 p)
{
    KaVector3 r;
    for (int j = 0; j < 3; ++j)
        r[j] = p[0] * tm[j] + p[1] * tm[4 + j] + p[2] * tm[8 + j] + tm[12 + j];
    KaVector3Copy(out, r);
}

void KaMatrix4TMIntegrate(KaMatrix4 out, KaReal tol, KaReal h, const KaVector3 v,
                          const KaVector3 omega, const KaMatrix4 tm, const KaVector4 q)
{
    (void)tol;
    KaVector4 qq;
    if (q != nullptr)
        KaVector4Copy(qq, q);
    else
        KaQuaternionFromTM(qq, tm);
    KaQuaternionIntegrate(qq, omega, h);
    const KaVector3 t = {tm[12] + h * v[0], tm[13] + h * v[1], tm[14] + h * v[2]};
    KaQuaternionToTM(out, qq);
    out[12] = t[0];
    out[13] = t[1];
    out[14] = t[2];
}

void KaMatrix4TMIntegrateAboutPoint(KaMatrix4 out, KaReal tol, KaReal h, const KaVector3 v,
                                    const KaVector3 omega, const KaMatrix4 tm,
                                    const KaVector4 q, const KaVector3 p)
{
    // With c = −p: c·R' + t' = c·R + t + h·v, so the turning point moves with v.
    KaVector3 before;
    KaMatrix4TMRotate(before, tm, p);
    KaMatrix4TMIntegrate(out, tol, h, v, omega, tm, q);
    KaVector3 after;
    KaMatrix4TMRotate(after, out, p);
    for (int j = 0; j < 3; ++j)
        out[12 + j] += after[j] - before[j];
}

void KaMatrix4TMIntegrateWithAcceleration(KaMatrix4 out, KaReal tol, KaReal h, const KaVector3 v,
                                          const KaVector3 a, const KaVector3 omega,
                                          const KaVector3 alpha, const KaMatrix4 tm)
{
    const KaReal hh = 0.5 * h * h;
    for (int j = 0; j < 3; ++j)
        out[12 + j] = tm[12 + j] + h * v[j] + hh * a[j];

    // The rotation turns with the velocity at the end of the step, w = ω + h·α,
    // as the positions of the integrator follow the new velocity.
    if (h < tol || KaVector3Magnitude(omega) + h * KaVector3Magnitude(alpha) < tol) {
        KaMatrix3 r;
        rotationOf(r, tm);
        setRotation(out, r);
        return;
    }
    setColumn3(out);
    const KaVector3 w = {omega[0] + h * alpha[0], omega[1] + h * alpha[1], omega[2] + h * alpha[2]};
    // Rodrigues' formula with the unnormalised axis w, m = |w|:
    // D = I + (sin φ/m)·[w]× + ((1 − cos φ)/m²)·(w·wᵀ − m²·I), φ = h·m, in
    // row-vector form. It is a rotation only with m = |w|: |ω| + h·|α| equals
    // |w| for α along ω alone, and otherwise (α across ω, or slowing it) would
    // shrink the directions across w. w = 0 turns nothing (D = I).
    const KaReal m = KaVector3Magnitude(w);
    const KaReal phi = h * m;
    const KaReal k = m > 0.0 ? (1.0 - std::cos(phi)) / (m * m) : 0.0;
    const KaReal u = m > 0.0 ? std::sin(phi) / m : 0.0;
    const KaReal wx = w[0], wy = w[1], wz = w[2];
    const KaMatrix3 D = {
        1.0 - k * (wy * wy + wz * wz), k * wx * wy + u * wz,          k * wx * wz - u * wy,
        k * wx * wy - u * wz,          1.0 - k * (wx * wx + wz * wz), k * wy * wz + u * wx,
        k * wx * wz + u * wy,          k * wy * wz - u * wx,          1.0 - k * (wx * wx + wy * wy)};
    KaMatrix3 r, rn;
    rotationOf(r, tm);
    KaMatrix3Multiply(rn, D, r);
    setRotation(out, rn);
}
