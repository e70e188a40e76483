/*
 * Checks the collision library's vector and rigid-transform types against hand-worked values and
 * against the runtime's KaMatrix4 routines. Random rigid transforms come from a helper that fills
 * a 16-element matrix in the row-vector layout both sides share, with rotation in rows 0 to 2 and
 * translation in row 3. Transforms are compared only on their first three columns, and a separate
 * test holds that composition leaves the fourth column as it was. Fixed seeds keep every random
 * trial reproducible.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kcd/src/frame/kcdmath.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_math {

namespace {

// A random rigid transform: unit quaternion rotation, translation within 10 m.
void randomRigid(std::mt19937 &rng, KaMatrix4 tm)
{
    // Four independent normal draws, once normalised, give a unit quaternion spread evenly over
    // all rotations.
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> offset(-10, 10);
    double q[4];
    double length = 0;
    for (double &c : q) {
        c = gauss(rng);
        length += c * c;
    }
    length = std::sqrt(length);
    // w is the scalar part; dividing every component by the length makes the rotation below
    // orthonormal.
    const double w = q[0] / length, x = q[1] / length, y = q[2] / length, z = q[3] / length;
    // Rows are the images of the axes (points are row vectors).
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                            {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                            {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
    // Element 4*i+j is row i, column j: the fourth column of rows 0 to 2 is zeroed, row 3 takes a
    // translation in [-10, 10) per axis, and element 15 is 1.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            tm[4 * i + j] = r[i][j];
        tm[4 * i + 3] = 0;
        tm[12 + i] = offset(rng);
    }
    tm[15] = 1;
}

// Reports the failing component index, so a mismatch points at x, y or z.
void expectNear(const lsVec3 &a, const lsVec3 &b, double tolerance)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// (3, 0, 4) has length 5, so it becomes (0.6, 0, 0.8); the zero vector must return 0 and stay zero
// rather than be divided by its length.
TEST(CollisionVector, NormalizeReturnsTheFormerLengthAndLeavesZeroAlone)
{
    const struct {
        lsVec3 in;
        double length;
        lsVec3 out;
    } cases[] = {
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{3, 0, 4}, 5, {0.6, 0, 0.8}},
        {{0, -2, 0}, 2, {0, -1, 0}},
    };
    for (const auto &c : cases) {
        lsVec3 v = c.in;
        EXPECT_DOUBLE_EQ(v.normalize(), c.length);
        expectNear(v, c.out, 1e-15);
    }
}

TEST(CollisionVector, ArithmeticMatchesHandValues)
{
    lsVec3 a(1, 2, 3), b(-4, 5, 0.5);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    // Writing through the subscript checks that it yields a mutable reference; the value is
    // unchanged, so the sums below still hold.
    a[1] = 2;
    // (1, 2, 3) dot (-4, 5, 0.5) is -4 + 10 + 1.5 = 7.5, and 1 + 4 + 9 = 14 is the squared norm.
    EXPECT_DOUBLE_EQ(a.dot(b), -4 + 10 + 1.5);
    EXPECT_DOUBLE_EQ(a.square_norm(), 14);
    expectNear(a + b, lsVec3(-3, 7, 3.5), 0);
    expectNear(a - b, lsVec3(5, -3, 2.5), 0);
    expectNear(-a, lsVec3(-1, -2, -3), 0);
    expectNear(a * 2, a.scaled(2), 0);
    lsVec3 c = a;
    // a + 2b = (1 - 8, 2 + 10, 3 + 1) = (-7, 12, 4); dividing by 4 gives (-1.75, 3, 1), and adding
    // a gives (-0.75, 5, 4).
    c.addScaled(2, b);
    expectNear(c, lsVec3(-7, 12, 4), 1e-15);
    c /= 4;
    expectNear(c, lsVec3(-1.75, 3, 1), 1e-15);
    c += a;
    expectNear(c, lsVec3(-0.75, 5, 4), 1e-15);
    c.clear();
    expectNear(c, lsVec3(0, 0, 0), 0);

    // x cross y = z, also when the output is an operand.
    lsVec3 x(1, 0, 0), y(0, 1, 0), z;
    lsCross(x, y, z);
    expectNear(z, lsVec3(0, 0, 1), 0);
    // The receiver is also the output, so the product must read both operands before writing any
    // component.
    x.cross(y, x);
    expectNear(x, lsVec3(0, 0, 1), 0);
    lsVec3 ab;
    // A cross product is perpendicular to each operand; the tolerance allows only for rounding.
    a.cross(b, ab);
    EXPECT_NEAR(ab.dot(a), 0, 1e-13);
    EXPECT_NEAR(ab.dot(b), 0, 1e-13);
}

TEST(CollisionTransform, DefaultMarksEveryRowUnsetAndArrayFillsRowByRow)
{
    lsTransform unset;
    // Element (i, 0) of a default transform is the largest finite double in each of the four rows.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(unset.element(i, 0), 1.7976931348623157e308);

    double values[16];
    for (int k = 0; k < 16; ++k)
        values[k] = k;
    // Filled row by row from 0..15, so element (1, 2) is 4*1 + 2 = 6, row 2 (the third axis) is 8,
    // 9, 10 and row 3 (the translation) is 12, 13, 14.
    lsTransform t(values);
    EXPECT_EQ(t.element(1, 2), 6);
    expectNear(t.axis(2), lsVec3(8, 9, 10), 0);
    expectNear(t.translation(), lsVec3(12, 13, 14), 0);
    t.setIdentity();
    lsVec3 p(1, 2, 3), out;
    t.transformPoint(p, out);
    expectNear(out, p, 0);
}

// The runtime's KaMatrix4 operations are the oracle: an lsTransform read in
// place from a KaMatrix4 must agree with them.
TEST(CollisionTransform, AgreesWithTheRuntimeOnRandomRigidTransforms)
{
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> coordinate(-5, 5);
    for (int trial = 0; trial < 200; ++trial) {
        KaMatrix4 a, b;
        randomRigid(rng, a);
        randomRigid(rng, b);
        // The transforms are read in the matrices' own storage, so ta and tb stand for a and b
        // directly.
        const lsTransform &ta = *lsTransformFromMatrix(a);
        const lsTransform &tb = *lsTransformFromMatrix(b);
        lsVec3 p(coordinate(rng), coordinate(rng), coordinate(rng));

        const KaVector3 pv = {p.x, p.y, p.z};
        KaVector3 expected;
        lsVec3 got;
        KaMatrix4TMTransformPoint(expected, a, pv);
        ta.transformPoint(p, got);
        expectNear(got, lsVec3(expected[0], expected[1], expected[2]), 1e-12);
        KaMatrix4TMRotate(expected, a, pv);
        ta.transformVector(p, got);
        expectNear(got, lsVec3(expected[0], expected[1], expected[2]), 1e-12);

        KaMatrix4 composed, relative;
        KaMatrix4TMCompose(composed, a, b);
        KaMatrix4TMRelative(relative, a, b);
        lsTransform c, r;
        // compose takes its second operand as a raw matrix, multiply takes two transforms; each is
        // checked against its runtime counterpart.
        c.compose(ta, b);
        r.multiply(ta, tb);
        // Only the first three columns are compared, since composition does not write the fourth.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(c.element(i, j), composed[4 * i + j], 1e-12);
                EXPECT_NEAR(r.element(i, j), relative[4 * i + j], 1e-12);
            }
    }
}

TEST(CollisionTransform, InversesUndoTheForwardMapsOnRandomRigidTransforms)
{
    std::mt19937 rng(2029);
    std::uniform_real_distribution<double> coordinate(-5, 5);
    for (int trial = 0; trial < 200; ++trial) {
        KaMatrix4 m1, m2;
        randomRigid(rng, m1);
        randomRigid(rng, m2);
        lsTransform t1(m1), t2(m2);
        lsVec3 p(coordinate(rng), coordinate(rng), coordinate(rng)), q, back;

        t1.transformPoint(p, q);
        // The inverse point map undoes both rotation and translation.
        t1.inverseTransformPoint(q, back);
        expectNear(back, p, 1e-12);
        t1.transformVector(p, q);
        // transformVector ignores the translation, so the rotation's inverse alone must bring the
        // vector back.
        t1.inverseRotate(q, back);
        expectNear(back, p, 1e-12);

        // T2 in T1's frame, then placed by T1 again, is T2.
        lsTransform relative, restored;
        relative.multiply(t2, t1);
        restored.compose(relative, t1.elements());
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(restored.element(i, j), t2.element(i, j), 1e-12) << i << "," << j;

        // The output may be an operand.
        lsVec3 same = p;
        t1.transformPoint(same, same);
        t1.inverseTransformPoint(same, same);
        expectNear(same, p, 1e-12);
        lsTransform self = t2;
        // Each call reads the transform it writes, so the result must not overwrite inputs still
        // needed mid-computation.
        self.multiply(self, t1);
        self.compose(self, t1.elements());
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(self.element(i, j), t2.element(i, j), 1e-12);
    }
}

TEST(CollisionTransform, CompositionWritesNoFourthColumn)
{
    KaMatrix4 a, b;
    std::mt19937 rng(7);
    randomRigid(rng, a);
    randomRigid(rng, b);
    lsTransform t(a);
    // -7 in column 3 of every row is a sentinel that neither compose nor multiply may touch.
    for (int i = 0; i < 4; ++i)
        t.element(i, 3) = -7;
    t.compose(lsTransform(a), b);
    t.multiply(lsTransform(a), lsTransform(b));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.element(i, 3), -7);
}

} // namespace

} // namespace test_math
