#ifndef ZKVECTOR3_H
#define ZKVECTOR3_H

#include <cmath>

#include "api/foundation/zkreal.h"
#include "kaglobals/include/kaconfig.h"

namespace Zk {

// A vector of three reals (x, y, z), copied by value. Its storage is a plain
// array of three ZkReal, so data() can be handed to the engine math (KaVector3)
// unchanged. Nothing here allocates; non-finite components propagate through
// the arithmetic as IEEE arithmetic makes them (isFinite tells).
class ZkVector3 {
public:
    // (0, 0, 0).
    ZkVector3() : mV{0.0, 0.0, 0.0} {}
    ZkVector3(ZkReal x, ZkReal y, ZkReal z) : mV{x, y, z} {}
    // From three reals in the order x, y, z (v must point at three reals).
    explicit ZkVector3(const ZkReal v[3]) : mV{v[0], v[1], v[2]} {}

    void set(ZkReal x, ZkReal y, ZkReal z)
    {
        mV[0] = x;
        mV[1] = y;
        mV[2] = z;
    }
    void set(const ZkVector3 &v) { *this = v; }
    // Copies this into out[0..2].
    void get(ZkReal out[3]) const
    {
        out[0] = mV[0];
        out[1] = mV[1];
        out[2] = mV[2];
    }

    // Components: index 0 is x, 1 y, 2 z (unchecked).
    ZkReal &operator[](int i) { return mV[i]; }
    ZkReal operator[](int i) const { return mV[i]; }
    ZkReal &x() { return mV[0]; }
    ZkReal &y() { return mV[1]; }
    ZkReal &z() { return mV[2]; }
    ZkReal x() const { return mV[0]; }
    ZkReal y() const { return mV[1]; }
    ZkReal z() const { return mV[2]; }
    // The three components as an array (a KaVector3).
    ZkReal *data() { return mV; }
    const ZkReal *data() const { return mV; }

    ZkReal dot(const ZkVector3 &v) const { return mV[0] * v.mV[0] + mV[1] * v.mV[1] + mV[2] * v.mV[2]; }
    // Squared length, this·this.
    ZkReal length2() const { return dot(*this); }
    // √(this·this); norm is the same.
    ZkReal length() const { return std::sqrt(length2()); }
    ZkReal norm() const { return length(); }
    // |this − v|.
    ZkReal distance(const ZkVector3 &v) const { return (*this - v).length(); }

    // When the squared length is > 0, divides by the length and returns it;
    // otherwise (zero, or a NaN component) leaves the vector and returns 0.
    ZkReal normalize()
    {
        const ZkReal l2 = length2();
        if (!(l2 > 0.0))
            return 0.0;
        const ZkReal l = std::sqrt(l2);
        *this *= 1.0 / l;
        return l;
    }
    // When the length exceeds tolerance, divides by it, stores it in length and
    // returns true; otherwise stores 0, leaves the vector and returns false.
    bool normalize(ZkReal tolerance, ZkReal &length)
    {
        const ZkReal l = this->length();
        if (!(l > tolerance)) {
            length = 0.0;
            return false;
        }
        *this *= 1.0 / l;
        length = l;
        return true;
    }

    // this = a × b. The debug configuration reports this being a or b as a
    // fatal error; the product is right even then.
    void cross(const ZkVector3 &a, const ZkVector3 &b)
    {
#if KA_DEBUG
        if (this == &a || this == &b)
            reportCrossAliasing();
#endif
        const ZkReal x = a.mV[1] * b.mV[2] - a.mV[2] * b.mV[1];
        const ZkReal y = a.mV[2] * b.mV[0] - a.mV[0] * b.mV[2];
        const ZkReal z = a.mV[0] * b.mV[1] - a.mV[1] * b.mV[0];
        set(x, y, z);
    }

    ZkVector3 operator+(const ZkVector3 &v) const { return ZkVector3(mV[0] + v.mV[0], mV[1] + v.mV[1], mV[2] + v.mV[2]); }
    ZkVector3 operator-(const ZkVector3 &v) const { return ZkVector3(mV[0] - v.mV[0], mV[1] - v.mV[1], mV[2] - v.mV[2]); }
    ZkVector3 operator-() const { return ZkVector3(-mV[0], -mV[1], -mV[2]); }
    ZkVector3 &operator+=(const ZkVector3 &v)
    {
        mV[0] += v.mV[0];
        mV[1] += v.mV[1];
        mV[2] += v.mV[2];
        return *this;
    }
    ZkVector3 &operator-=(const ZkVector3 &v)
    {
        mV[0] -= v.mV[0];
        mV[1] -= v.mV[1];
        mV[2] -= v.mV[2];
        return *this;
    }
    ZkVector3 &operator*=(ZkReal s)
    {
        mV[0] *= s;
        mV[1] *= s;
        mV[2] *= s;
        return *this;
    }
    // Multiplies by 1/s (s = 0 gives infinities, as IEEE division does).
    ZkVector3 &operator/=(ZkReal s) { return *this *= 1.0 / s; }
    ZkVector3 operator/(ZkReal s) const { return ZkVector3(*this) /= s; }

    // this += s·v.
    void addScaled(ZkReal s, const ZkVector3 &v)
    {
        mV[0] += s * v.mV[0];
        mV[1] += s * v.mV[1];
        mV[2] += s * v.mV[2];
    }
    // Component-wise minimum / maximum with v.
    void minimize(const ZkVector3 &v)
    {
        for (int i = 0; i < 3; ++i)
            if (v.mV[i] < mV[i])
                mV[i] = v.mV[i];
    }
    void maximize(const ZkVector3 &v)
    {
        for (int i = 0; i < 3; ++i)
            if (v.mV[i] > mV[i])
                mV[i] = v.mV[i];
    }

    // Two vectors a and b perpendicular to this, b = this × a: when
    // |y| < |x| + |z|, a = (z, 0, −x)/√(x² + z²), otherwise
    // a = (0, −z, y)/√(y² + z²). For a unit vector (this, a, b) is a
    // right-handed orthonormal frame; a is unit for any non-zero vector. The
    // zero vector gets the axes of (0, 1, 0): a = (0, 0, 1), b = (1, 0, 0).
    // a and b may alias this.
    void computeOrthogonalAxes(ZkVector3 &a, ZkVector3 &b) const;

    // All three components finite.
    bool isFinite() const { return std::isfinite(mV[0]) && std::isfinite(mV[1]) && std::isfinite(mV[2]); }
    // All three components exactly 0.
    bool isZero() const { return mV[0] == 0.0 && mV[1] == 0.0 && mV[2] == 0.0; }
    // Exact comparison of the three components.
    bool operator==(const ZkVector3 &v) const { return mV[0] == v.mV[0] && mV[1] == v.mV[1] && mV[2] == v.mV[2]; }
    bool operator!=(const ZkVector3 &v) const { return !(*this == v); }

private:
    static void reportCrossAliasing();

    ZkReal mV[3];
};

inline ZkVector3 operator*(const ZkVector3 &v, ZkReal s) { return ZkVector3(v) *= s; }
inline ZkVector3 operator*(ZkReal s, const ZkVector3 &v) { return ZkVector3(v) *= s; }

} // namespace Zk

#endif
