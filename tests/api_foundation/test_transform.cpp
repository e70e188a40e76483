/*
 * Checks ZkTransform against the engine's KaMatrix4TM and KaQuaternion routines on seeded random
 * transforms, and pins down its edge cases. Rows 0-2 hold the rotation and row 3 the translation.
 * Vectors act as rows: rotating (1,0,0) gives row 0, and compound(a, b) matches the engine's
 * composition of a then b. Column 3 is left out of equality and isIdentity. withJunkColumn fills
 * it with 7-10 so the tests can see which operations rewrite it and which leave it. MessageCapture
 * collects the warnings and, in debug builds, the fatal messages that aliased arguments raise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/foundation/zktransform.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathquaternion.h"
#include "mathtestutil.h"
#include "messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_transform {

using namespace mathtest;
using Zk::ZkEulerAngles;

namespace {

// A transform whose column 3 holds junk, to show which operations rewrite it.
ZkTransform withJunkColumn(const ZkTransform &t)
{
    ZkTransform out = t;
    // Writes 7, 8, 9, 10 down column 3, the values expectColumn3 looks for after an operation that
    // must leave the column alone.
    for (int r = 0; r < 4; ++r)
        out[r][3] = 7.0 + r;
    return out;
}

// Exact comparison of column 3, top to bottom: a column left alone reads 7, 8, 9, 10 here, and a
// rewritten one reads 0, 0, 0, 1.
void expectColumn3(const ZkTransform &t, ZkReal c0, ZkReal c1, ZkReal c2, ZkReal c3)
{
    EXPECT_EQ(t[0][3], c0);
    EXPECT_EQ(t[1][3], c1);
    EXPECT_EQ(t[2][3], c2);
    EXPECT_EQ(t[3][3], c3);
}

TEST(ZkTransform, IdentityAndValidity)
{
    EXPECT_TRUE(ZkTransform().isIdentity(0.0)); // the default is the identity, not junk
    const ZkTransform identity = ZkTransform::createIdentity();
    EXPECT_TRUE(identity.isIdentity(0.0));
    EXPECT_TRUE(identity.isValid());

    ZkTransform t = identity;
    // A corner only 1e-6 away from 1 is enough for isValid to fail.
    t[3][3] = 1.000001;
    EXPECT_FALSE(t.isValid());
    EXPECT_TRUE(t.isIdentity(0.0)); // column 3 is not examined
    t[3][3] = 1.0;
    // A translation of 1e9 keeps the transform valid, and isIdentity's tolerance also covers the
    // translation: 1e8 rejects it and 1e9 accepts it.
    t.setTranslation(1e9, 0, 0);
    EXPECT_TRUE(t.isValid());
    EXPECT_FALSE(t.isIdentity(1e8));
    EXPECT_TRUE(t.isIdentity(1e9));
    t.setTranslation(ZkVector3(0, 0, 0));
    // A shear of 1e-6 below the diagonal fails isValid but falls within an identity tolerance of
    // 1e-6.
    t[1][0] = 1e-6;
    EXPECT_FALSE(t.isValid()); // sheared
    EXPECT_TRUE(t.isIdentity(1e-6));
    EXPECT_FALSE(t.isIdentity(std::nan("")));

    // Equality looks at columns 0-2 only.
    EXPECT_EQ(withJunkColumn(identity), identity);
    ZkTransform moved = identity;
    // A translation off by 1e-300 already makes the transforms unequal, so equality over columns
    // 0-2 is exact.
    moved[3][2] = 1e-300;
    EXPECT_NE(moved, identity);

    ZkTransform m = ZkTransform::createTranslation(ZkVector3(1, 2, 3));
    m[0][0] = 4;
    // makeIdentity clears both the rotation and the translation, and it returns the transform,
    // which lets the next check chain getTranslation onto it.
    m.makeIdentity();
    EXPECT_TRUE(m.isIdentity(0.0));
    EXPECT_EQ(m.makeIdentity().getTranslation(), ZkVector3());
}

TEST(ZkTransform, ElementsRowsAndSetters)
{
    // The sixteen values fill the matrix row by row: element [1][2] is the seventh value, 7, and
    // data()[11] is [2][3], which holds 12.
    const ZkTransform t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(t[1][2], 7.0);
    EXPECT_EQ(t.data()[11], 12.0);
    EXPECT_EQ(t.getRow(2), ZkVector3(9, 10, 11));
    EXPECT_EQ(t.getTranslation(), ZkVector3(13, 14, 15));

    const float f[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const double m44[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ZkTransform a, b, c;
    // The float array, the double pointer and the 4×4 array all load in the same row order.
    a.set(f);
    b.set(t.data());
    c.set(m44);
    for (int e = 0; e < 16; ++e) {
        EXPECT_EQ(a.data()[e], t.data()[e]);
        EXPECT_EQ(b.data()[e], t.data()[e]);
        EXPECT_EQ(c.data()[e], t.data()[e]);
    }

    // A row is a vector living in the transform.
    ZkTransform r;
    // getRow returns a reference, so assigning through it writes row 3, the translation.
    r.getRow(3) = ZkVector3(-1, -2, -3);
    EXPECT_EQ(r[3][1], -2.0);
    // The arguments become rows 0, 1 and 2 in turn, and the third one aliases row 0.
    r.setRotation(ZkVector3(0, 1, 0), ZkVector3(0, 0, 2), r.getRow(0));
    EXPECT_EQ(r.getRow(2), ZkVector3(1, 0, 0)); // the old row 0, read before it was written
    EXPECT_EQ(r.getRow(1), ZkVector3(0, 0, 2));
    // The rows are (0,1,0), (0,0,2) and (1,0,0): a cyclic permutation with one row scaled by 2, so
    // the determinant is 2.
    EXPECT_EQ(ZkTransform::computeDeterminant3x3(r), 2.0);

    // Row i of the outer product is u[i]·v, so row 1 is 2·(4,5,6) = (8,10,12). The translation is
    // zero and column 3 is that of the identity.
    const ZkTransform outer = ZkTransform::outerProduct3x3(ZkVector3(1, 2, 3), ZkVector3(4, 5, 6));
    EXPECT_EQ(outer.getRow(1), ZkVector3(8, 10, 12));
    EXPECT_EQ(outer.getTranslation(), ZkVector3());
    expectColumn3(outer, 0, 0, 0, 1);
}

TEST(ZkTransform, EulerCreatorsKeepTranslationAndAngles)
{
    const ZkVector3 angles(0.3, -0.7, 1.1);
    // With kZYXr, the angles (0.3, -0.7, 1.1) come back from getRotationEulerAngles within 1e-14.
    const ZkTransform t = ZkTransform::createFromTranslationAndEulerAngles(ZkVector3(1, 2, 3), angles,
                                                                           ZkEulerAngles::kZYXr);
    EXPECT_TRUE(t.isValid());
    EXPECT_EQ(t.getTranslation(), ZkVector3(1, 2, 3));
    double back[3];
    t.getRotationEulerAngles(back, ZkEulerAngles::kZYXr);
    expectNear(ZkVector3(back), angles, 1e-14);

    // The rotation-only creator leaves the translation zero, and adding (1,2,3) afterwards gives
    // exactly the combined creator's result.
    ZkTransform expected = ZkTransform::createRotationFromEulerAngles(0.3, -0.7, 1.1, ZkEulerAngles::kZYXr);
    EXPECT_EQ(expected.getTranslation(), ZkVector3());
    expected.setTranslation(1, 2, 3);
    EXPECT_EQ(t, expected);
    ZkTransform fromArray;
    const double raw[3] = {0.3, -0.7, 1.1};
    // setRotationFromEulerAngles returns the transform, so setTranslation chains onto it.
    fromArray.setRotationFromEulerAngles(raw, ZkEulerAngles::kZYXr).setTranslation(1, 2, 3);
    EXPECT_EQ(fromArray, t);
}

TEST(ZkTransform, PointsAndDirections)
{
    // The seeded generator gives every run the same transforms.
    Random random(2121);
    const ZkTransform t = random.transform();
    ZkVector3 out;
    // Under the row-vector convention, (1,0,0) rotates to row 0, and inverse rotation takes it to
    // column 0.
    t.rotate(ZkVector3(1, 0, 0), out);
    EXPECT_EQ(out, t.getRow(0));
    t.inverseRotate(ZkVector3(1, 0, 0), out);
    EXPECT_EQ(out, ZkVector3(t[0][0], t[1][0], t[2][0]));

    for (int n = 0; n < 200; ++n) {
        const ZkTransform a = random.transform();
        const ZkVector3 p = random.vector(5.0);
        ZkVector3 q, engine, back;
        a.transform(p, q);
        KaMatrix4TMTransformPoint(engine.data(), a.data(), p.data());
        expectNear(q, engine, 1e-14);
        // The value-returning overloads must agree exactly with the out-parameter ones. Only the
        // comparisons with the engine and the round trips allow for rounding.
        EXPECT_EQ(a.transform(p), q);
        a.inverseTransform(q, back);
        expectNear(back, p, 1e-13);
        EXPECT_EQ(a.inverseTransform(q), back);
        a.rotate(p, q);
        KaMatrix4TMRotate(engine.data(), a.data(), p.data());
        expectNear(q, engine, 1e-14);
        a.inverseRotate(q, back);
        expectNear(back, p, 1e-14);
    }
}

// Reference for "inverse of a": the engine's in-place rigid inversion.
ZkTransform engineInverse(const ZkTransform &a)
{
    ZkTransform inverse = a;
    KaMatrix4TMInvert(inverse.data());
    return inverse;
}

// The reference composition, a then b, computed by the engine into out.
ZkTransform engineThen(const ZkTransform &a, const ZkTransform &b)
{
    ZkTransform out;
    KaMatrix4TMCompose(out.data(), a.data(), b.data());
    return out;
}

TEST(ZkTransform, CompoundsAgreeWithTheEngineMath)
{
    Random random(21);
    for (int n = 0; n < 200; ++n) {
        // a carries junk in column 3 as an input too, and b is a plain random transform.
        const ZkTransform a = withJunkColumn(random.transform()), b = random.transform();
        const ZkTransform aInv = engineInverse(a), bInv = engineInverse(b);

        // c starts with junk in column 3, so expectColumn3 can tell whether compound rewrote it.
        ZkTransform c = withJunkColumn(ZkTransform());
        c.compound(a, b);
        expectNear(c, engineThen(a, b), 1e-12, true);
        expectColumn3(c, 7, 8, 9, 10); // the three-argument forms leave column 3
        // The inverse-first form is a⁻¹ then b. The inverse-second form is a then b⁻¹, and it also
        // matches the engine's KaMatrix4TMRelative.
        c.compoundInverseFirstThenSecond(a, b);
        expectNear(c, engineThen(aInv, b), 1e-12, true);
        c.compoundFirstThenInverseSecond(a, b);
        expectNear(c, engineThen(a, bInv), 1e-12, true);
        ZkTransform relative;
        KaMatrix4TMRelative(relative.data(), a.data(), b.data());
        expectNear(c, relative, 1e-12, true);

        // The two-argument forms rewrite the whole transform.
        const struct {
            // Each case pairs a member pointer with its reference result. post- means this
            // transform then the argument, and pre- means the argument then this transform.
            ZkTransform &(ZkTransform::*op)(const ZkTransform &);
            ZkTransform expected;
        } cases[] = {
            {&ZkTransform::postCompound, engineThen(a, b)},
            {&ZkTransform::postCompoundWithInverse, engineThen(a, bInv)},
            {&ZkTransform::preCompound, engineThen(b, a)},
            {&ZkTransform::preCompoundWithInverse, engineThen(bInv, a)},
        };
        for (const auto &k : cases) {
            ZkTransform d = a;
            // Each operation returns *this, so the returned reference must be d itself.
            ZkTransform &result = (d.*k.op)(b);
            EXPECT_EQ(&result, &d);
            expectNear(d, k.expected, 1e-12, true);
            expectColumn3(d, 0, 0, 0, 1);
        }
        // With its own inverse: the identity, within rounding; with itself.
        ZkTransform e = a;
        e.postCompound(aInv);
        EXPECT_TRUE(e.isIdentity(1e-13));
        e = a;
        // e is passed as its own argument here, and the result must still be the identity within
        // 1e-13.
        e.postCompoundWithInverse(e);
        EXPECT_TRUE(e.isIdentity(1e-13));
        e = a;
        // e serves as both inputs and as the target, and the result must still equal a then a.
        e.compound(e, e);
        expectNear(e, engineThen(a, a), 1e-12, true);
    }
}

TEST(ZkTransform, AliasedArgumentsAreFatalInDebugAndStillComputed)
{
    Random random(3);
    const ZkTransform a = random.transform(), b = random.transform();
    // The capture starts before the aliased calls, so each fatal message is recorded in call
    // order.
    MessageCapture capture;

    ZkTransform t = a;
    // this is passed as the first argument, yet the result is still a⁻¹ then b.
    t.compoundInverseFirstThenSecond(t, b);
    expectNear(t, engineThen(engineInverse(a), b), 1e-12, true);
    t = b;
    t.compoundFirstThenInverseSecond(a, t);
    expectNear(t, engineThen(a, engineInverse(b)), 1e-12, true);

    const ZkVector3 p(1, -2, 0.5);
    ZkVector3 v = p;
    // from and to are the same vector, and the result still matches the unaliased call.
    a.transform(v, v);
    EXPECT_EQ(v, a.transform(p));
    a.inverseTransform(v, v);
    expectNear(v, p, 1e-13);
    v = p;
    a.rotate(v, v);
    ZkVector3 expected;
    a.rotate(p, expected);
    EXPECT_EQ(v, expected);
    a.inverseRotate(v, v);
    expectNear(v, p, 1e-14);

    // Constructing from itself copies nothing: the identity, not junk.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
    ZkTransform self(self);
#pragma GCC diagnostic pop
    // In debug builds, each of the seven aliased uses above logs one fatal message in this order,
    // and self-construction yields the identity. In other builds no fatal message is logged.
    if (kDebugBuild) {
        EXPECT_TRUE(self.isIdentity(0.0));
        const char *texts[] = {
            "ZkTransform::compoundInverseFirstThenSecond: can't use this as a parameter\n",
            "ZkTransform::compoundFirstThenInverseSecond: can't use this as a parameter\n",
            "ZkTransform::transform: Vector 'from' must differ from vector 'to'.\n",
            "ZkTransform::inverseTransform: Vector from must differ from vector to.\n",
            "ZkTransform::rotate: Vector from must differ from vector to.\n",
            "ZkTransform::inverseRotate: Vector from must differ from vector to.\n",
            "ZkTransform copy ctor: cannot construct from self.\n",
        };
        // ASSERT rather than EXPECT, so the loop never indexes past the recorded messages.
        ASSERT_EQ(capture.fatals.size(), 7u);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(capture.fatals[i], texts[i]);
    } else {
        EXPECT_TRUE(capture.fatals.empty());
    }
}

// R·Rᵀ = I and det R = 1, within tol.
void expectRotation(const ZkTransform &t, ZkReal tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(t.getRow(i).dot(t.getRow(j)), i == j ? 1.0 : 0.0, tol) << i << ", " << j;
    EXPECT_NEAR(ZkTransform::computeDeterminant3x3(t), 1.0, tol);
}

TEST(ZkTransform, MakeOrthonormalKeepsTheChosenRowsDirection)
{
    Random random(121);
    for (int n = 0; n < 300; ++n) {
        // axis cycles through 0, 1 and 2, so each row in turn is the one kept.
        const int axis = n % 3;
        ZkTransform t = random.transform();
        for (int r = 0; r < 3; ++r)
            t.getRow(r) = t.getRow(r) * random.uniform(0.5, 2.0) + random.vector(0.1); // shear and scale
        ZkVector3 kept = t.getRow(axis);
        kept.normalize();
        const ZkVector3 translation = t.getTranslation();
        // Only the chosen row's direction survives. The other two rows are rebuilt into a proper
        // rotation, and the translation is left as it was.
        t.makeOrthonormal(axis);
        expectNear(t.getRow(axis), kept, 1e-15);
        EXPECT_TRUE(t.isValid());
        expectRotation(t, 1e-14);
        EXPECT_EQ(t.getTranslation(), translation);
    }

    // Row j along row i: the frame is built from the old row k.
    ZkTransform t(2, 0, 0, 0, 3, 0, 0, 0, 0, 0.6, 0.8, 0, 0, 0, 0, 1);
    // Row 1, (3,0,0), lies along row 0, (2,0,0). The new row 1 is therefore the old row 2, (0,
    // 0.6, 0.8), which is already unit and perpendicular. Row 2 becomes row 0 × row 1 = (0, -0.8,
    // 0.6).
    t.makeOrthonormal(0);
    expectNear(t.getRow(0), ZkVector3(1, 0, 0), 0.0);
    expectNear(t.getRow(2), ZkVector3(0, -0.8, 0.6), 1e-15);
    expectNear(t.getRow(1), ZkVector3(0, 0.6, 0.8), 1e-15);

    // A zero row stays zero and makes no NaN; a bad axis changes nothing.
    ZkTransform zero(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Row 0 is zero, so there is no direction to keep: it stays zero and the other rows stay
    // finite.
    zero.makeOrthonormal(0);
    EXPECT_TRUE(zero.getRow(0).isZero() && zero.getRow(1).isFinite() && zero.getRow(2).isFinite());
    MessageCapture capture;
    ZkTransform untouched(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    const ZkTransform before = untouched;
    // Both out-of-range axes warn and change nothing. Only the first message is checked word for
    // word.
    untouched.makeOrthonormal(3);
    untouched.makeOrthonormal(-1);
    EXPECT_EQ(untouched, before);
    ASSERT_EQ(capture.warnings.size(), 2u);
    EXPECT_EQ(capture.warnings[0], "ZkTransform::makeOrthonormal: axis 3 is not 0, 1 or 2; the transform is unchanged.\n");
}

TEST(ZkTransform, MakeRotationRefusesDirectionsAlongRowOne)
{
    ZkTransform t = ZkTransform::createIdentity();
    t.getRow(1) = ZkVector3(0, 2, 0);
    // The direction (0,-3,0) lies along row 1. Row 1 is rescaled to (0,1,0) before the refusal,
    // and row 0 stays (1,0,0).
    EXPECT_FALSE(t.makeRotation(ZkVector3(0, -3, 0), 1e-6));
    EXPECT_EQ(t.getRow(0), ZkVector3(1, 0, 0));
    EXPECT_EQ(t.getRow(1), ZkVector3(0, 1, 0)); // normalised on the way
    EXPECT_FALSE(t.makeRotation(ZkVector3(), 1e-6));
    EXPECT_FALSE(t.makeRotation(ZkVector3(std::nan(""), 0, 0), 1e-6));
    t.getRow(1) = ZkVector3();
    EXPECT_FALSE(t.makeRotation(ZkVector3(1, 0, 0), 1e-6));

    Random random(4);
    for (int n = 0; n < 200; ++n) {
        ZkTransform r = random.transform();
        const ZkVector3 translation = r.getTranslation();
        ZkVector3 d = random.vector(2.0);
        // For random directions, row 0 becomes the normalised direction, the three rows form a
        // proper rotation and the translation is kept.
        ASSERT_TRUE(r.makeRotation(d, 1e-9));
        d.normalize();
        expectNear(r.getRow(0), d, 1e-15);
        expectRotation(r, 1e-14);
        EXPECT_EQ(r.getTranslation(), translation);
    }
}

TEST(ZkTransform, VelocitiesBetweenTwoPoses)
{
    ZkTransform t1 = ZkTransform::createIdentity(), t2 = ZkTransform::createTranslation(ZkVector3(0.5, 0, 0));
    ZkVector3 v;
    // A move of (0.5,0,0) over 0.25 gives 0.5 / 0.25 = 2 along x.
    ZkTransform::computeLinearVelocity(t1, t2, 0.25, v);
    EXPECT_EQ(v, ZkVector3(2, 0, 0));

    // A turn by θ about z over h: the engine's first-order rate, 2·sin(θ/2)/h.
    const ZkReal theta = 0.3, h = 0.01;
    // toTransform writes only the rotation: t2 keeps its translation, as the interpolation check
    // further down also relies on.
    ZkQuaternion(ZkVector3(0, 0, 1), theta).toTransform(t2);
    ZkTransform::computeAngularVelocity(t1, t2, h, v);
    // With θ = 0.3 and h = 0.01 this is 2·sin(0.15)/0.01 ≈ 29.89 about z.
    expectNear(v, ZkVector3(0, 0, 2.0 * std::sin(0.5 * theta) / h), 1e-12);
    Random random(8);
    for (int n = 0; n < 50; ++n) {
        const ZkTransform a = random.transform(), b = random.transform();
        ZkReal q1[4], q2[4];
        KaQuaternionFromTM(q1, a.data());
        KaQuaternionFromTM(q2, b.data());
        ZkVector3 engine;
        KaQuaternionAngularVelocity(engine.data(), q1, q2);
        ZkTransform::computeAngularVelocity(a, b, 0.5, v);
        // With a step of 0.5, the expected result is the engine's value times 2.
        expectNear(v, engine * 2.0, 1e-13);
    }

    MessageCapture capture;
    v.set(1, 1, 1);
    // v is preset to ones to show that a zero step, and then a NaN one, overwrite it with zero
    // after a warning rather than dividing.
    ZkTransform::computeLinearVelocity(t1, t2, 0.0, v);
    EXPECT_TRUE(v.isZero());
    v.set(1, 1, 1);
    ZkTransform::computeAngularVelocity(t1, t2, std::nan(""), v);
    EXPECT_TRUE(v.isZero());
    ASSERT_EQ(capture.warnings.size(), 2u);
    EXPECT_EQ(capture.warnings[0], "ZkTransform::computeLinearVelocity: the time step is 0; the velocity is set to zero.\n");
}

TEST(ZkTransform, MotionOfTheRotation)
{
    // rotateSelf turns by |ω|·h about ω, in the parent frame.
    ZkTransform t = ZkTransform::createTranslation(ZkVector3(1, 2, 3));
    // Here ω = (0,0,2) over h = 0.25 gives a turn of 0.5 about z, and the translation (1,2,3) is
    // kept.
    t.rotateSelf(ZkVector3(0, 0, 2), 0.25);
    ZkTransform expected;
    ZkQuaternion(ZkVector3(0, 0, 1), 0.5).toTransform(expected);
    expected.setTranslation(1, 2, 3);
    expectNear(t, expected, 1e-14); // the engine's integrator divides by |ω| + 1e-14

    // makeFromRotatedVector: a·R = b.
    Random random(6);
    for (int n = 0; n < 100; ++n) {
        ZkVector3 a = random.vector(1.0), b = random.vector(1.0);
        a.normalize();
        b.normalize();
        ZkTransform r = ZkTransform::createTranslation(ZkVector3(4, 5, 6));
        // r starts with the translation (4,5,6), which makeFromRotatedVector must keep.
        r.makeFromRotatedVector(a, b);
        ZkVector3 image;
        r.rotate(a, image);
        expectNear(image, b, 1e-14);
        EXPECT_TRUE(r.isValid());
        EXPECT_EQ(r.getTranslation(), ZkVector3(4, 5, 6));
    }

    // interpolate: s = 0 gives t1; halfway between the identity and a turn
    // by 1 about z is a turn by 0.5, the translations averaged.
    const ZkTransform t1 = random.transform();
    ZkTransform t2 = ZkTransform::createTranslation(ZkVector3(2, 0, -2));
    // t2 is now a turn of 1 about z with the translation (2,0,-2).
    ZkQuaternion(ZkVector3(0, 0, 1), 1.0).toTransform(t2);
    ZkTransform i;
    i.interpolate(t1, t2, 0.0);
    expectNear(i, t1, 1e-15);
    i.interpolate(ZkTransform(), t2, 0.5);
    ZkQuaternion(ZkVector3(0, 0, 1), 0.5).toTransform(expected);
    expected.setTranslation(1, 0, -1);
    expectNear(i, expected, 1e-15);
    // With s = 1 and this as the first argument, the rotation becomes t2's, and the translation
    // (1,0,-1) from the step before stays.
    i.interpolateRotation(i, t2, 1.0); // this as an argument
    expectNear(i.getRow(0), t2.getRow(0), 1e-15);
    EXPECT_EQ(i.getTranslation(), ZkVector3(1, 0, -1));
}

} // namespace

} // namespace test_transform
