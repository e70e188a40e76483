#ifndef TESTS_API_FOUNDATION_MATHTESTUTIL_H
#define TESTS_API_FOUNDATION_MATHTESTUTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "api/foundation/zkquaternion.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

// Helpers of the value-type tests: random rotations and transforms, and
// comparisons with a stated tolerance.
namespace mathtest {

using Zk::ZkQuaternion;
using Zk::ZkReal;
using Zk::ZkTransform;
using Zk::ZkVector3;

const ZkReal kPi = 3.14159265358979323846;

class Random {
public:
    explicit Random(unsigned seed) : mRng(seed) {}
    ZkReal uniform(ZkReal lo, ZkReal hi) { return std::uniform_real_distribution<ZkReal>(lo, hi)(mRng); }
    ZkVector3 vector(ZkReal scale) { return ZkVector3(uniform(-scale, scale), uniform(-scale, scale), uniform(-scale, scale)); }
    // A unit quaternion, uniform over rotations (normalised Gaussian sample).
    ZkQuaternion rotation()
    {
        std::normal_distribution<ZkReal> g;
        ZkQuaternion q(g(mRng), g(mRng), g(mRng), g(mRng));
        q.normalize();
        return q;
    }
    // A rigid transform with a random rotation and a translation within ±10.
    ZkTransform transform()
    {
        ZkTransform t;
        rotation().toTransform(t);
        t.setTranslation(vector(10.0));
        return t;
    }

private:
    std::mt19937_64 mRng;
};

inline void expectNear(const ZkVector3 &actual, const ZkVector3 &expected, ZkReal tol)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

inline void expectNear(const ZkQuaternion &actual, const ZkQuaternion &expected, ZkReal tol)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

// All sixteen elements (or, with rigidOnly, columns 0-2).
inline void expectNear(const ZkTransform &actual, const ZkReal *expected, ZkReal tol, bool rigidOnly = false)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < (rigidOnly ? 3 : 4); ++c)
            EXPECT_NEAR(actual[r][c], expected[r * 4 + c], tol) << "element (" << r << ", " << c << ")";
}

inline void expectNear(const ZkTransform &actual, const ZkTransform &expected, ZkReal tol, bool rigidOnly = false)
{
    expectNear(actual, expected.data(), tol, rigidOnly);
}

// The right-handed turn by angle (radians) about coordinate axis n (0 x, 1 y, 2 z).
inline ZkQuaternion axisTurn(int n, ZkReal angle)
{
    ZkQuaternion q;
    q[0] = std::cos(0.5 * angle);
    q[1 + n] = std::sin(0.5 * angle);
    return q;
}

// Hamilton product written from (a0, a)(b0, b) = (a0·b0 − a·b, a0·b + b0·a + a × b).
inline ZkQuaternion hamilton(const ZkQuaternion &a, const ZkQuaternion &b)
{
    const ZkVector3 av(a[1], a[2], a[3]), bv(b[1], b[2], b[3]);
    ZkVector3 c;
    c.cross(av, bv);
    const ZkVector3 v = a[0] * bv + b[0] * av + c;
    return ZkQuaternion(a[0] * b[0] - av.dot(bv), v[0], v[1], v[2]);
}

// v·R for the rotation part of t, written out.
inline ZkVector3 rowTimes(const ZkVector3 &v, const ZkTransform &t)
{
    ZkVector3 out;
    for (int c = 0; c < 3; ++c)
        out[c] = v[0] * t[0][c] + v[1] * t[1][c] + v[2] * t[2][c];
    return out;
}

} // namespace mathtest

#endif
