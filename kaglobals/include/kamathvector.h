#ifndef KAMATHVECTOR_H
#define KAMATHVECTOR_H

#include <cmath>

#include "kaglobals/include/katypes.h"

// Vectors and reals of the engine math kit. Results go to the first argument
// unless a value is returned. The small operations are inline because they sit
// in the inner loops of the solver and the row builders; all of them tolerate
// the output being one of the inputs.

// Wrappers of the C math library, returning its result unchanged (radians).
inline KaReal KaCos(KaReal x) { return std::cos(x); }
inline KaReal KaSin(KaReal x) { return std::sin(x); }
inline KaReal KaTan(KaReal x) { return std::tan(x); }
inline KaReal KaAsin(KaReal x) { return std::asin(x); }
inline KaReal KaAcos(KaReal x) { return std::acos(x); }
inline KaReal KaAtan(KaReal x) { return std::atan(x); }
inline KaReal KaAtan2(KaReal y, KaReal x) { return std::atan2(y, x); }
inline KaReal KaPow(KaReal base, KaReal power) { return std::pow(base, power); }
inline KaReal KaLog(KaReal x) { return std::log(x); }
inline KaReal KaExp(KaReal x) { return std::exp(x); }

// a·b.
inline KaReal KaVector3Dot(const KaVector3 a, const KaVector3 b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// a·a.
inline KaReal KaVector3MagnitudeSqr(const KaVector3 a) { return KaVector3Dot(a, a); }

// |a|.
inline KaReal KaVector3Magnitude(const KaVector3 a) { return std::sqrt(KaVector3Dot(a, a)); }

// out = a × b.
inline void KaVector3Cross(KaVector3 out, const KaVector3 a, const KaVector3 b)
{
    const KaReal x = a[1] * b[2] - a[2] * b[1];
    const KaReal y = a[2] * b[0] - a[0] * b[2];
    const KaReal z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// out = a + b.
inline void KaVector3Add(KaVector3 out, const KaVector3 a, const KaVector3 b)
{
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
}

// out = a − b.
inline void KaVector3Subtract(KaVector3 out, const KaVector3 a, const KaVector3 b)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// v = s·v.
inline void KaVector3Scale(KaVector3 v, KaReal s)
{
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
}

// a = b.
inline void KaVector3Copy(KaVector3 a, const KaVector3 b)
{
    a[0] = b[0];
    a[1] = b[1];
    a[2] = b[2];
}

// Exchanges a and b.
inline void KaVector3Swap(KaVector3 a, KaVector3 b)
{
    for (int i = 0; i < 3; ++i) {
        const KaReal t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Four-component dot product, scaling, copy (a = b) and difference (out = a − b).
inline KaReal KaVector4Dot(const KaVector4 a, const KaVector4 b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}
inline void KaVector4Scale(KaVector4 v, KaReal s)
{
    for (int i = 0; i < 4; ++i)
        v[i] *= s;
}
inline void KaVector4Copy(KaVector4 a, const KaVector4 b)
{
    for (int i = 0; i < 4; ++i)
        a[i] = b[i];
}
inline void KaVector4Subtract(KaVector4 out, const KaVector4 a, const KaVector4 b)
{
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] - b[i];
}

// Sets the n reals of v to 0 (n <= 0: nothing).
inline void KaVectorZero(KaReal *v, int n)
{
    for (int i = 0; i < n; ++i)
        v[i] = 0.0;
}

// Exchanges two reals. A null argument does nothing; the debug configuration
// also raises an assertion report ("a != 0", "b != 0").
void KaRealSwap(KaReal *a, KaReal *b);

// Scales v to unit length and returns its length before. A vector whose squared
// length is not positive (zero, or NaN) becomes (1, 0, 0) and the result is 0.
KaReal KaVector3Normalize(KaVector3 v);

// out = a unit vector perpendicular to v: with n = v normalised (zero gives
// (1, 0, 0)), (−n.y, n.x, 0) when n.z < 0.5, else (−n.z, 0, n.x), normalised.
void KaVector3MakeOrthogonal(KaVector3 out, const KaVector3 v);

// Area of the triangle spanned by the edge vectors a and b:
// ½·√((a·a)(b·b) − (a·b)²); 0 for parallel edges even when rounding makes the
// radicand slightly negative.
KaReal KaVector3TriangleArea(const KaVector3 a, const KaVector3 b);

#endif
