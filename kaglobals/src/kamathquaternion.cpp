#include "kaglobals/include/kamathquaternion.h"

#include <cmath>

#include "kaglobals/include/kamathvector.h"

void KaQuaternionRateMatrix(KaReal G[12], const KaVector4 q)
{
    const KaReal w = q[0], x = q[1], y = q[2], z = q[3];
    G[0] = -x; G[1] = w;  G[2] = -z;  G[3] = y;
    G[4] = -y; G[5] = z;  G[6] = w;   G[7] = -x;
    G[8] = -z; G[9] = -y; G[10] = x;  G[11] = w;
}

namespace {

// out = 2·G(q)·d.
void rateTimes(KaVector3 out, const KaVector4 q, const KaVector4 d)
{
    KaReal G[12];
    KaQuaternionRateMatrix(G, q);
    for (int r = 0; r < 3; ++r)
        out[r] = 2.0 * (G[r * 4] * d[0] + G[r * 4 + 1] * d[1] + G[r * 4 + 2] * d[2] +
                        G[r * 4 + 3] * d[3]);
}

} // namespace

void KaQuaternionAngularVelocity(KaVector3 out, const KaVector4 q1, const KaVector4 q2)
{
    KaVector4 d;
    KaVector4Subtract(d, q2, q1);
    rateTimes(out, q1, d);
}

void KaQuaternionAngularVelocityAtEnd(KaVector3 out, const KaVector4 q1, const KaVector4 q2)
{
    KaVector4 d;
    KaVector4Subtract(d, q2, q1);
    rateTimes(out, q2, d);
}

void KaQuaternionMultiply(KaVector4 out, const KaVector4 a, const KaVector4 b)
{
    // (a0, a)(b0, b) = (a0·b0 − a·b, a0·b + b0·a + a × b)
    const KaReal w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    const KaReal x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    const KaReal y = a[0] * b[2] + a[2] * b[0] + a[3] * b[1] - a[1] * b[3];
    const KaReal z = a[0] * b[3] + a[3] * b[0] + a[1] * b[2] - a[2] * b[1];
    out[0] = w;
    out[1] = x;
    out[2] = y;
    out[3] = z;
}

void KaQuaternionIntegrate(KaVector4 q, const KaVector3 omega, KaReal h)
{
    // The increment is the exact rotation by |ω|·h about ω/|ω|, applied in the
    // parent frame: q' = (c, s·n) ⊗ q. The tiny bias in the divisor makes ω = 0
    // give a zero axis (and so no change) without a branch.
    const KaReal n = KaVector3Magnitude(omega);
    const KaReal k = 1.0 / (n + 1e-14);
    const KaVector3 axis = {omega[0] * k, omega[1] * k, omega[2] * k};
    const KaReal half = 0.5 * n * h;
    const KaReal s = std::sin(half);
    const KaReal c = std::cos(half);
    const KaReal w = q[0];
    const KaVector3 v = {q[1], q[2], q[3]};
    KaVector3 axv;
    KaVector3Cross(axv, axis, v);
    q[0] = w * c - s * KaVector3Dot(v, axis);
    for (int i = 0; i < 3; ++i)
        q[i + 1] = w * s * axis[i] + c * v[i] + s * axv[i];
}

void KaQuaternionFromTM(KaVector4 q, const KaMatrix4 tm)
{
    auto m = [tm](int r, int c) { return tm[r * 4 + c]; };
    const KaReal trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0.0) {
        KaReal s = std::sqrt(trace + 1.0);
        q[0] = 0.5 * s;
        s = 0.5 / s;
        q[1] = (m(1, 2) - m(2, 1)) * s;
        q[2] = (m(2, 0) - m(0, 2)) * s;
        q[3] = (m(0, 1) - m(1, 0)) * s;
        return;
    }
    // Largest diagonal element first: its component is the largest, so the
    // division below is well conditioned.
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (m(0, 0) < m(1, 1))
        i = 1;
    if (m(i, i) < m(2, 2))
        i = 2;
    const int j = next[i];
    const int k = next[j];
    KaReal s = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0);
    q[1 + i] = 0.5 * s;
    if (s != 0.0)
        s = 0.5 / s;
    q[0] = (m(j, k) - m(k, j)) * s;
    q[1 + j] = (m(i, j) + m(j, i)) * s;
    q[1 + k] = (m(i, k) + m(k, i)) * s;
}

void KaQuaternionToTM(KaMatrix4 tm, const KaVector4 q)
{
    const KaReal w = q[0], x = q[1], y = q[2], z = q[3];
    const KaReal ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    tm[0] = ww + xx - yy - zz;
    tm[1] = 2.0 * x * y + 2.0 * w * z;
    tm[2] = 2.0 * x * z - 2.0 * w * y;
    tm[4] = 2.0 * x * y - 2.0 * w * z;
    tm[5] = ww - xx + yy - zz;
    tm[6] = 2.0 * w * x + 2.0 * y * z;
    tm[8] = 2.0 * w * y + 2.0 * x * z;
    tm[9] = 2.0 * y * z - 2.0 * w * x;
    tm[10] = ww - xx - yy + zz;
}

void KaQuaternionFromTwoVectors(KaVector4 q, const KaVector3 a, const KaVector3 b)
{
    // With c = cos θ = a·b the half-angle terms are cos θ/2 = √((1 + c)/2) and
    // sin θ/2 = √((1 − c)/2); half = c/2 clamped to [−½, ½] keeps them real.
    const KaReal c = KaVector3Dot(a, b);
    const KaReal half = c > 1.0 ? 0.5 : (c < -1.0 ? -0.5 : 0.5 * c);
    KaVector3 axis;
    if (std::fabs(c - 1.0) < 1e-14 || std::fabs(c + 1.0) < 1e-14) {
        KaVector3MakeOrthogonal(axis, a);
    } else {
        KaVector3Cross(axis, a, b);
        KaVector3Normalize(axis);
    }
    const KaReal s = std::sqrt(0.5 - half);
    q[0] = std::sqrt(half + 0.5);
    q[1] = axis[0] * s;
    q[2] = axis[1] * s;
    q[3] = axis[2] * s;
}

void KaQuaternionSlerp(KaVector4 out, const KaVector4 q1, const KaVector4 q2, KaReal t)
{
    KaVector4 b;
    KaVector4Copy(b, q2);
    KaReal d = KaVector4Dot(q1, b);
    if (d < 0.0) {
        KaVector4Scale(b, -1.0);
        d = -d;
    }
    KaReal k1, k2;
    if (1.0 - d > 0.05) {
        const KaReal theta = std::acos(d);
        const KaReal inv = 1.0 / std::sin(theta);
        k1 = std::sin((1.0 - t) * theta) * inv;
        k2 = std::sin(t * theta) * inv;
    } else {
        // Close quaternions: sin θ is small and linear weights are as accurate.
        k1 = 1.0 - t;
        k2 = t;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = k1 * q1[i] + k2 * b[i];
}
