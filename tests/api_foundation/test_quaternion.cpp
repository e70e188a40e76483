#include <gtest/gtest.h>

#include <cmath>

#include "api/foundation/zkquaternion.h"
#include "api/foundation/zktransform.h"
#include "kaglobals/include/kamathquaternion.h"
#include "mathtestutil.h"
#include "messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_quaternion {

using namespace mathtest;

namespace {

TEST(ZkQuaternion, DefaultIsTheIdentityAboutTheYAxis)
{
    const ZkQuaternion q;
    EXPECT_EQ(q, ZkQuaternion(1, 0, 0, 0));
    ZkVector3 axis(5, 5, 5);
    ZkReal angle = 9;
    q.toAxisAngle(axis, angle);
    EXPECT_EQ(axis, ZkVector3(0, 1, 0));
    EXPECT_EQ(angle, 0.0);

    const ZkQuaternion quarter(ZkVector3(0, 0, 1), 0.5 * kPi);
    expectNear(quarter.rotate(ZkVector3(1, 0, 0)), ZkVector3(0, 1, 0), 1e-15);
    expectNear(quarter * ZkVector3(0, 1, 0), ZkVector3(-1, 0, 0), 1e-15);
}

TEST(ZkQuaternion, AxisAngleRoundTripsAndStaysDefinedOffTheUnitSphere)
{
    ZkQuaternion q;
    q.fromAxisAngle(0, 0.6, 0.8, 2.5);
    ZkReal x, y, z, angle;
    q.toAxisAngle(x, y, z, angle);
    EXPECT_NEAR(angle, 2.5, 1e-14);
    EXPECT_NEAR(y, 0.6, 1e-15);
    EXPECT_NEAR(z, 0.8, 1e-15);
    // The axis is not normalised on the way in.
    q.fromAxisAngle(ZkVector3(0, 0, 2), kPi);
    EXPECT_NEAR(q.z(), 2.0, 1e-15);

    const struct {
        ZkQuaternion q;
        ZkReal angle;
        ZkVector3 axis;
    } cases[] = {
        {ZkQuaternion(1, 1e-15, 0, 0), 0.0, ZkVector3(0, 1, 0)},      // no axis to speak of
        {ZkQuaternion(1.5, 0, 0.5, 0), 0.0, ZkVector3(0, 1, 0)},      // w > 1
        {ZkQuaternion(-1.5, 0, 0, 0.5), 2.0 * kPi, ZkVector3(0, 0, 1)}, // w < −1: a whole turn, not NaN
    };
    for (const auto &c : cases) {
        ZkVector3 axis;
        c.q.toAxisAngle(axis, angle);
        EXPECT_NEAR(angle, c.angle, 1e-15);
        EXPECT_EQ(axis, c.axis);
    }
}

TEST(ZkQuaternion, NormalizeAndDivisionByTinyScalars)
{
    const struct {
        ZkQuaternion in, out;
    } cases[] = {
        {ZkQuaternion(2, 0, 0, 0), ZkQuaternion(1, 0, 0, 0)},
        {ZkQuaternion(0, 0, 0, 0), ZkQuaternion(1, 0, 0, 0)},
        {ZkQuaternion(0, 1e-8, 0, 0), ZkQuaternion(1, 0, 0, 0)}, // squared norm below 1e-14
        {ZkQuaternion(1, 1, 1, 1), ZkQuaternion(0.5, 0.5, 0.5, 0.5)},
        {ZkQuaternion(0, 0, -3, 4), ZkQuaternion(0, 0, -0.6, 0.8)},
    };
    for (const auto &c : cases) {
        ZkQuaternion q = c.in;
        q.normalize();
        expectNear(q, c.out, 2e-16);
    }

    MessageCapture capture;
    const ZkQuaternion q(2, 4, 6, 8);
    EXPECT_EQ(q / 2.0, ZkQuaternion(1, 2, 3, 4));
    EXPECT_TRUE(capture.warnings.empty());
    EXPECT_EQ(q / 1e-15, ZkQuaternion(1, 0, 0, 0));
    ZkQuaternion p = q;
    p /= -1e-15;
    EXPECT_EQ(p, q);
    ASSERT_EQ(capture.warnings.size(), 2u);
    EXPECT_EQ(capture.warnings[0], "ZkQuaternion::attempt to divide by zero.\n");
}

TEST(ZkQuaternion, ProductsAndConversionsAgreeWithIndependentFormulas)
{
    Random random(2120);
    for (int n = 0; n < 500; ++n) {
        const ZkQuaternion a = random.rotation(), b = random.rotation();
        const ZkVector3 v = random.vector(3.0);

        // Hamilton product, against the vector form and the engine's.
        const ZkQuaternion ab = a * b;
        expectNear(ab, hamilton(a, b), 1e-15);
        ZkQuaternion engine;
        KaQuaternionMultiply(engine.data(), a.data(), b.data());
        expectNear(ab, engine, 1e-15);
        ZkQuaternion c = a;
        c *= b;
        EXPECT_EQ(c, ab);

        // rotate(v) = q ⊗ (0, v) ⊗ q* = v·R of toTransform.
        const ZkQuaternion image = hamilton(hamilton(a, ZkQuaternion(0, v[0], v[1], v[2])), a.getInverse());
        expectNear(a.rotate(v), ZkVector3(image[1], image[2], image[3]), 1e-14);
        ZkTransform t;
        t.setTranslation(1, 2, 3);
        a.toTransform(t);
        expectNear(a.rotate(v), rowTimes(v, t), 1e-14);
        EXPECT_EQ(t.getTranslation(), ZkVector3(1, 2, 3));
        EXPECT_TRUE(t.isValid());

        // Transform conversions are the engine's, both ways.
        ZkReal tm[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1};
        KaQuaternionToTM(tm, a.data());
        expectNear(t, tm, 1e-15, true);
        ZkQuaternion back(t);
        ZkReal q[4];
        KaQuaternionFromTM(q, t.data());
        expectNear(back, ZkQuaternion(q), 0.0);
        EXPECT_NEAR(std::fabs(back.dot(a)), 1.0, 1e-12);

        // a ⊗ b applies b first: its matrix is "b then a".
        ZkTransform ta, tb, tab, compound;
        a.toTransform(ta);
        b.toTransform(tb);
        ab.toTransform(tab);
        compound.compound(tb, ta);
        expectNear(tab, compound, 1e-12, true);

        // The conjugate undoes a unit rotation.
        ZkQuaternion inverse;
        inverse.setInverse(a);
        expectNear(a * inverse, ZkQuaternion(), 1e-15);
        ZkQuaternion d = a;
        d.invert();
        EXPECT_EQ(d, inverse);
    }
}

TEST(ZkQuaternion, NonUnitQuaternionStillWritesAValidTransform)
{
    ZkTransform t(0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7, 1, 2, 3, 7);
    ZkQuaternion(2, 0, 0, 0).toTransform(t);
    for (int r = 0; r < 3; ++r)
        expectNear(t.getRow(r), ZkVector3(r == 0, r == 1, r == 2), 1e-15);
    EXPECT_EQ(t.getTranslation(), ZkVector3(1, 2, 3));
    EXPECT_TRUE(t.isValid()); // column 3 rewritten too
    ZkQuaternion(0.5, 0.5, 0, 0).toTransform(t); // |q|² = 1/2: rows shrink, then are mended
    EXPECT_TRUE(t.isValid());
    const ZkQuaternion unit(std::sqrt(0.5), std::sqrt(0.5), 0, 0);
    expectNear(t.getRow(1), unit.rotate(ZkVector3(0, 1, 0)), 1e-15);
    // No usable row: left as computed, no NaN made up.
    ZkQuaternion(0, 0, 0, 0).toTransform(t);
    EXPECT_TRUE(t.getRow(0).isZero() && t.getRow(1).isZero() && t.getRow(2).isZero());
}

TEST(ZkQuaternion, EulerXYZIsTheProductOfTheAxisTurns)
{
    Random random(27);
    for (int n = 0; n < 500; ++n) {
        const ZkReal a = random.uniform(-kPi, kPi), c = random.uniform(-kPi, kPi);
        const ZkReal b = random.uniform(-0.5 * kPi + 1e-3, 0.5 * kPi - 1e-3);
        ZkQuaternion q;
        q.fromEulerXYZ(a, b, c);
        expectNear(q, hamilton(hamilton(axisTurn(2, c), axisTurn(1, b)), axisTurn(0, a)), 1e-15);
        ZkVector3 abc;
        q.toEulerXYZ(abc);
        expectNear(abc, ZkVector3(a, b, c), 1e-9);
    }
}

TEST(ZkQuaternion, EulerXYZStaysFiniteAtTheSingularMiddleAngle)
{
    // At b = ±π/2 rounding can push the sine of b past ±1. The angles stay
    // finite; how a and c share the turn there is rounding noise (the two
    // arguments of their arc tangents are both near zero), so only b is checked.
    Random random(90);
    for (int n = 0; n < 2000; ++n) {
        const ZkReal a = random.uniform(-kPi, kPi), c = random.uniform(-kPi, kPi);
        const ZkReal b = (n % 2 ? 0.5 : -0.5) * kPi;
        ZkQuaternion q;
        q.fromEulerXYZ(a, b, c);
        ZkReal a2, b2, c2;
        q.toEulerXYZ(a2, b2, c2);
        ASSERT_TRUE(std::isfinite(a2) && std::isfinite(b2) && std::isfinite(c2)) << a << " " << c;
        EXPECT_NEAR(b2, b, 1e-7);
    }
}

TEST(ZkQuaternion, SlerpFollowsTheArcBetweenItsEnds)
{
    Random random(5);
    for (int n = 0; n < 200; ++n) {
        const ZkQuaternion a = random.rotation(), b = random.rotation();
        expectNear(a.slerp(b, 0.0), a, 1e-14);
        expectNear(a.slerp(b, 1.0), b, 1e-12);
        const ZkQuaternion m = a.slerp(b, 0.3);
        EXPECT_NEAR(m.dot(m), 1.0, 1e-12);
        // Angles along the arc add up: θ(a, m) = 0.3·θ(a, b).
        EXPECT_NEAR(std::acos(a.dot(m)), 0.3 * std::acos(a.dot(b)), 1e-7);
    }
    // No choice of the shorter arc: −(a turn by 0.2 about z) is the same
    // rotation, but its dot product with the identity is −cos 0.1, so the path
    // from the identity runs the long way, θ = π − 0.1, and the midpoint has
    // w = cos(θ/2) instead of the short way's cos 0.05.
    const ZkQuaternion far = axisTurn(2, 0.2) * -1.0;
    const ZkQuaternion half = ZkQuaternion().slerp(far, 0.5);
    const ZkReal theta = std::acos(ZkQuaternion().dot(far));
    EXPECT_NEAR(half.w(), std::cos(0.5 * theta), 1e-14);
    EXPECT_NEAR(theta, kPi - 0.1, 1e-14);

    // Equal and opposite ends (sin θ = 0): finite unit results.
    const ZkQuaternion a = random.rotation();
    expectNear(a.slerp(a, 0.4), a, 1e-15);
    const ZkQuaternion opposite = a * -1.0;
    for (ZkReal t : {0.0, 0.25, 0.5, 1.0}) {
        const ZkQuaternion s = a.slerp(opposite, t);
        EXPECT_NEAR(s.dot(s), 1.0, 1e-15);
        EXPECT_NEAR(s.dot(a), std::cos(t * kPi), 1e-15);
    }
}

TEST(ZkQuaternion, NullArraysAreRefusedAndFatalInDebug)
{
    MessageCapture capture;
    const ZkReal *none = nullptr;
    ZkQuaternion q(2, 3, 4, 5);
    const ZkQuaternion constructed(none);
    EXPECT_EQ(constructed, ZkQuaternion());
    q.set(none);
    q = none;
    q.get(nullptr);
    EXPECT_EQ(q, ZkQuaternion(2, 3, 4, 5));
    if (kDebugBuild) {
        ASSERT_EQ(capture.fatals.size(), 4u);
        EXPECT_EQ(capture.fatals[0], "ZkQuaternion::operator=: NULL pointer\n");
        EXPECT_EQ(capture.fatals[1], "ZkQuaternion::set: NULL pointer\n");
        EXPECT_EQ(capture.fatals[2], "ZkQuaternion::operator=: null pointer\n");
        EXPECT_EQ(capture.fatals[3], "ZkQuaternion::get: NULL pointer\n");
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
    const ZkReal raw[4] = {0.5, 0.5, 0.5, 0.5};
    q = raw;
    EXPECT_EQ(q, ZkQuaternion(raw));
    ZkReal out[4];
    q.get(out);
    EXPECT_EQ(out[3], 0.5);
}

} // namespace

} // namespace test_quaternion
