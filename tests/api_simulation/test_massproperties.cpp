/*
 * Checks how ZkMassProperties records combine and protect themselves: adding and subtracting
 * bodies placed by a transform, checked against the parallel-axis sum; refusing bad values with
 * fatal messages; warning on operations with itself; entity-bound frames giving world quantities;
 * principal axes; and inertia repair. Random transforms come from a fixed-seed mt19937, so every
 * run draws the same values. The helpers build diagonal tensors, draw transforms and compare
 * tensors entry by entry. Capture collects the fatal messages and warnings that the checks count
 * and match.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <random>

#include "api/simulation/zkmassproperties.h"
#include "entity_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_massproperties {

namespace {

using entity_fixture::Capture;
using entity_fixture::TestEntity;
using Zk::ZkMassProperties;
using Zk::ZkReal;
using Zk::ZkTransform;
using Zk::ZkVector3;

// The tensor goes through setInertiaTensorLocal, so its checks apply: the invalid-value test uses
// this helper to pass a bad diagonal entry.
void setDiagonal(ZkMassProperties &mp, ZkReal a, ZkReal b, ZkReal c)
{
    const ZkReal I[3][3] = {{a, 0, 0}, {0, b, 0}, {0, 0, c}};
    mp.setInertiaTensorLocal(I);
}

// Each Euler angle is drawn from [-3, 3) radians and each translation component from [-reach,
// reach), so reach 0 gives a pure rotation.
ZkTransform randomTransform(std::mt19937 &rng, ZkReal reach)
{
    std::uniform_real_distribution<ZkReal> u(-1, 1);
    ZkVector3 axis(u(rng), u(rng), u(rng));
    axis.normalize();
    ZkTransform t = ZkTransform::createRotationFromEulerAngles(3 * u(rng), 3 * u(rng), 3 * u(rng),
                                                               Zk::ZkEulerAngles::kXYZs);
    t.setTranslation(reach * u(rng), reach * u(rng), reach * u(rng));
    return t;
}

// Reports a failing entry as its two indices run together, e.g. "entry 12". A tolerance of 0
// demands exact equality.
void expectTensorNear(const ZkReal (&a)[3][3], const ZkReal (&b)[3][3], ZkReal tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[i][j], b[i][j], tol) << "entry " << i << j;
}

// Two 1 kg bodies with unit tensors, the second 2 m along x: the mass is 2, the centre is (1, 0,
// 0), and each body lies 1 m from it. Each body adds m d^2 = 1 to the y and z moments, so Ixx = 1
// + 1 = 2 and Iyy = Izz = (1 + 1) + (1 + 1) = 4.
TEST(MassProperties, TwoUnitBodiesTwoMetresApart)
{
    ZkMassProperties a, b;
    a.setMass(1);
    setDiagonal(a, 1, 1, 1);
    // b is taken from a before a changes, so the two bodies are identical.
    b.copy(a);
    a.addMassProperties(b, ZkTransform::createTranslation(ZkVector3(2, 0, 0)));
    EXPECT_DOUBLE_EQ(a.getMass(), 2);
    EXPECT_EQ(a.getCOMPositionLocal(), ZkVector3(1, 0, 0));
    const ZkReal expected[3][3] = {{2, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    expectTensorNear(a.getInertiaTensorLocal(), expected, 1e-15);
}

// An empty record takes the placed body as it is: its mass, its centre moved by t, and its tensor
// turned into the record's axes. Adding a zero-mass record then changes nothing, bit for bit.
TEST(MassProperties, ZeroMassAddsNothingAndEmptyRecordTakesThePlacedBody)
{
    std::mt19937 rng(7);
    ZkMassProperties body;
    body.setMass(3);
    const ZkReal I[3][3] = {{2, 0.1, 0}, {0.1, 3, -0.2}, {0, -0.2, 4}};
    body.setInertiaTensorLocal(I);
    const ZkReal c[3] = {0.1, -0.2, 0.3};
    body.setCOMPositionLocal(c);
    const ZkTransform t = randomTransform(rng, 2);

    ZkMassProperties empty;
    empty.addMassProperties(body, t);
    EXPECT_NEAR(empty.getMass(), 3, 1e-15);
    // The placed centre is the body's own centre carried by t, because the empty record has no
    // centre of its own to average with.
    const ZkVector3 placed = t.transform(body.getCOMPositionLocal());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(empty.getCOMPositionLocal()[i], placed[i], 1e-14);
    // The tensor rotated into the record's axes: R^T I R.
    ZkReal rotated[3][3] = {};
    // Rows of t are the rotated axes, so the sum over k and l of t[k][i] I[k][l] t[l][j] is entry
    // (i, j) of R^T I R.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    rotated[i][j] += t[k][i] * I[k][l] * t[l][j];
    expectTensorNear(empty.getInertiaTensorLocal(), rotated, 1e-13);

    ZkMassProperties none;
    // A snapshot of the record, taken through copy(), to compare with after the zero-mass add.
    const ZkMassProperties before = [&] { ZkMassProperties m; m.copy(empty); return m; }();
    empty.addMassProperties(none, t);
    EXPECT_EQ(empty.getMass(), before.getMass());
    expectTensorNear(empty.getInertiaTensorLocal(), before.getInertiaTensorLocal(), 0);
}

// Over 20 random placements, subtracting the same body with the same transform undoes the add to
// 1e-12 in mass, centre and tensor. The mass of a runs from 1 to 20 kg.
TEST(MassProperties, AddThenSubtractRestores)
{
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        ZkMassProperties a, b;
        a.setMass(1 + trial);
        setDiagonal(a, 1, 2, 2.5);
        const ZkReal ca[3] = {0.5, 0, -0.25};
        a.setCOMPositionLocal(ca);
        b.setMass(0.5);
        setDiagonal(b, 0.3, 0.4, 0.5);
        const ZkTransform t = randomTransform(rng, 1);
        ZkMassProperties r;
        r.copy(a);
        r.addMassProperties(b, t);
        r.subtractMassProperties(b, t);
        EXPECT_NEAR(r.getMass(), a.getMass(), 1e-12);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r.getCOMPositionLocal()[i], a.getCOMPositionLocal()[i], 1e-12);
        expectTensorNear(r.getInertiaTensorLocal(), a.getInertiaTensorLocal(), 1e-12);
    }
}

// Random sets of solid boxes placed by random transforms, summed one by one,
// against the exact sum: total mass, mass-weighted centre and
// sum of (R^T I_i R + m_i P(c_i - c)).
TEST(MassProperties, BoxSetsMatchTheParallelAxisSum)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<ZkReal> size(0.1, 2), density(0.5, 3);
    for (int set = 0; set < 10; ++set) {
        // Each set holds 2 to 6 boxes (set % 5 runs 0 to 4).
        const int n = 2 + set % 5;
        ZkMassProperties total;
        ZkReal M = 0;
        ZkVector3 mc(0, 0, 0);
        std::vector<ZkReal> masses;
        std::vector<ZkVector3> centres;
        std::vector<std::array<std::array<ZkReal, 3>, 3>> rotated;
        for (int b = 0; b < n; ++b) {
            // Side lengths are drawn from [0.1, 2) and density from [0.5, 3); the mass is density
            // times volume.
            const ZkReal x = size(rng), y = size(rng), z = size(rng), m = density(rng) * x * y * z;
            ZkMassProperties box;
            box.setMass(m);
            // Solid-box moments about the box's own centre: m (y^2 + z^2) / 12 and so on.
            setDiagonal(box, m * (y * y + z * z) / 12, m * (x * x + z * z) / 12, m * (x * x + y * y) / 12);
            const ZkTransform t = randomTransform(rng, 3);
            total.addMassProperties(box, t);
            M += m;
            // Each box's centre is its origin, so the placed centre is the translation of t.
            mc += m * t.getTranslation();
            masses.push_back(m);
            centres.push_back(t.getTranslation());
            std::array<std::array<ZkReal, 3>, 3> r{};
            const ZkReal d[3] = {m * (y * y + z * z) / 12, m * (x * x + z * z) / 12, m * (x * x + y * y) / 12};
            // With a diagonal tensor the double sum of R^T D R reduces to a single sum over k of
            // t[k][i] d[k] t[k][j].
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        r[i][j] += t[k][i] * d[k] * t[k][j];
            rotated.push_back(r);
        }
        // The combined centre is the mass-weighted mean of the box centres.
        const ZkVector3 c = mc / M;
        ZkReal expected[3][3] = {};
        for (int b = 0; b < n; ++b) {
            const ZkVector3 d = centres[b] - c;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    expected[i][j] += rotated[b][i][j] + masses[b] * ((i == j ? d.length2() : 0) - d[i] * d[j]);
        }
        // The mass tolerance scales with M.
        EXPECT_NEAR(total.getMass(), M, 1e-12 * M);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(total.getCOMPositionLocal()[i], c[i], 1e-12);
        // The tensor tolerance grows with the size of the xx moment, so large sets are not held to
        // an absolute bound.
        expectTensorNear(total.getInertiaTensorLocal(), expected, 1e-10 * (1 + expected[0][0]));
    }
}

// A non-positive or non-finite value is reported and leaves the record as
// it was: a record holding it would hand the dynamics a body it cannot move.
TEST(MassProperties, InvalidValuesAreFatalAndKeepTheRecord)
{
    Capture capture;
    ZkMassProperties a;
    a.setMass(2);
    setDiagonal(a, 1, 1, 1);
    // Four values are tried: zero, negative, NaN and infinity. Each pass makes three refused
    // calls, so 4 x 3 = 12 fatal messages are expected below.
    for (ZkReal bad : {0.0, -1.0, std::nan(""), static_cast<ZkReal>(INFINITY)}) {
        a.setMass(bad);
        EXPECT_EQ(a.getMass(), 2);
        a.scaleInertiaTensor(bad);
        EXPECT_EQ(a.getInertiaTensorLocal()[1][1], 1);
        // The bad value sits in the middle of the diagonal, and the earlier unit tensor stays.
        setDiagonal(a, 1, bad, 1);
        EXPECT_EQ(a.getInertiaTensorLocal()[1][1], 1);
    }
    EXPECT_TRUE(capture.hasFatal("ZkMassProperties::setMass: Mass must be larger than zero.\n"));
    EXPECT_TRUE(capture.hasFatal("ZkMassProperties::scaleInertiaTensor: factor must be larger than zero.\n"));
    EXPECT_TRUE(capture.hasFatal("ZkMassProperties::setInertiaTensorLocal: Can't set inertia tensor with 0 or "
                                 "negative value on the diagonal.\n"));
    EXPECT_EQ(capture.fatals.size(), 12u);

    // Subtracting everything leaves no mass: the whole record stays.
    ZkMassProperties same;
    same.copy(a);
    const ZkReal c[3] = {1, 2, 3};
    a.setCOMPositionLocal(c);
    a.subtractMassProperties(same, ZkTransform());
    EXPECT_EQ(a.getMass(), 2);
    EXPECT_EQ(a.getCOMPositionLocal(), ZkVector3(1, 2, 3));
    EXPECT_EQ(capture.fatals.size(), 13u);

    // A valid factor still scales the tensor after all the refusals: the unit diagonal becomes 3.
    a.scaleInertiaTensor(3);
    EXPECT_EQ(a.getInertiaTensorLocal()[2][2], 3);

    // The ratio limit must lie strictly between 0 and 1, so both 1 and 0 are refused and the old
    // limit stays.
    const ZkReal limit = ZkMassProperties::getInertiaRatioLimit();
    ZkMassProperties::setInertiaRatioLimit(1);
    ZkMassProperties::setInertiaRatioLimit(0);
    EXPECT_EQ(ZkMassProperties::getInertiaRatioLimit(), limit);
    EXPECT_TRUE(capture.hasFatal("ZkMassProperties::setInertiaRatioLimit: value must be in ]0,1[.\n"));
}

// copy, add, subtract, += and -= with the record itself each warn once, for 5 warnings in all.
// None is fatal, and the mass stays 1.
TEST(MassProperties, OperationsOnItselfOnlyWarn)
{
    Capture capture;
    ZkMassProperties a;
    a.setMass(1);
    setDiagonal(a, 1, 1, 1);
    a.copy(a);
    a.addMassProperties(a, ZkTransform());
    a.subtractMassProperties(a, ZkTransform());
    a += a;
    a -= a;
    EXPECT_EQ(a.getMass(), 1);
    EXPECT_EQ(capture.warnings.size(), 5u);
    EXPECT_TRUE(capture.hasWarning("ZkMassProperties::operator-=: can't subtract self.\n"));
    EXPECT_TRUE(capture.fatals.empty());
}

TEST(MassProperties, EntityFrameGivesWorldQuantitiesAndRelativePlacement)
{
    // e1 sits at (1, 2, 3) turned a quarter turn about z. e2 sits at (5, 2, 3), with no rotation
    // set. A record built without an entity has the identity frame.
    TestEntity e1, e2;
    const ZkTransform t1 = ZkTransform::createFromTranslationAndEulerAngles(
        ZkVector3(1, 2, 3), ZkVector3(0, 0, M_PI / 2), Zk::ZkEulerAngles::kXYZs);
    e1.setTransform(t1);
    e2.setPosition(5, 2, 3);
    ZkMassProperties a(&e1), b(&e2), free;
    EXPECT_FALSE(a.getHasIdentityReferenceFrame());
    EXPECT_TRUE(free.getHasIdentityReferenceFrame());

    a.setMass(1);
    setDiagonal(a, 1, 2, 3);
    const ZkReal c[3] = {1, 0, 0};
    a.setCOMPositionLocal(c);
    // The world centre is e1's transform applied to the local centre.
    const ZkVector3 world = a.getCOMPositionAbsolute();
    const ZkVector3 expected = t1.transform(ZkVector3(1, 0, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(world[i], expected[i], 1e-15);
    ZkReal w[3][3];
    a.getInertiaTensorAbsolute(w);   // a quarter turn about z swaps x and y
    EXPECT_NEAR(w[0][0], 2, 1e-15);
    EXPECT_NEAR(w[1][1], 1, 1e-15);
    // Setting the world position read back above returns the local centre to x = 1.
    const ZkReal p[3] = {expected[0], expected[1], expected[2]};
    a.setCOMPositionAbsolute(p);
    EXPECT_NEAR(a.getCOMPositionLocal()[0], 1, 1e-15);

    // b's body sits at its entity's origin, 4 m along world x from e1.
    b.setMass(1);
    setDiagonal(b, 1, 1, 1);
    // sum is tied to e1, so += places b through the placement of e2 relative to e1.
    ZkMassProperties sum(&e1);
    sum.copy(a);
    sum += b;
    EXPECT_NEAR(sum.getMass(), 2, 1e-15);
    // After the quarter turn, b's world offset of 4 along x lies along e1's y axis. Its sign
    // depends on the rotation sense, so only the absolute value is checked.
    const ZkVector3 bInE1 = t1.inverseTransform(ZkVector3(5, 2, 3));
    EXPECT_NEAR(std::fabs(bInE1[1]), 4, 1e-14);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sum.getCOMPositionLocal()[i], 0.5 * (ZkVector3(1, 0, 0)[i] + bInE1[i]), 1e-14);
    // Removing b brings the centre back to a's own centre.
    sum -= b;
    EXPECT_NEAR(sum.getCOMPositionLocal()[0], 1, 1e-14);
    EXPECT_NEAR(sum.getCOMPositionLocal()[1], 0, 1e-14);
}

// Jacobi stops once the off-diagonal norm is at most 0.001, so moments and
// axes are recovered to about that (the moments here are 1 to 6 apart by
// at least 1).
TEST(MassProperties, PrincipalAxesOfRotatedDiagonalTensors)
{
    std::mt19937 rng(21);
    TestEntity e;
    // The entity gets a random pose, so the world axes differ from the local ones.
    e.setTransform(randomTransform(rng, 1));
    for (int trial = 0; trial < 20; ++trial) {
        // The moments are 1 or 2, 3.5 and 6, distinct by at least 1.5.
        const ZkReal d[3] = {1.0 + trial % 2, 3.5, 6.0};
        const ZkTransform axes = randomTransform(rng, 0);   // principal axes in the entity's frame
        ZkReal I[3][3] = {};
        // I = A^T diag(d) A, so row k of axes is a principal axis with moment d[k].
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    I[i][j] += axes[k][i] * d[k] * axes[k][j];
        ZkMassProperties mp(&e);
        mp.setMass(1);
        mp.setInertiaTensorLocal(I);
        const ZkReal c[3] = {0.1, 0.2, 0.3};
        mp.setCOMPositionLocal(c);
        ZkReal P[3][3];
        ZkTransform tm;
        // P receives the principal moments on its diagonal. tm's rows are the world principal axes
        // and its translation is the world centre.
        mp.getOrthogonalInertiaTensor(P, &tm);
        const ZkVector3 com = mp.getCOMPositionAbsolute();
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(tm[3][j], com[j], 1e-15);
        // Each principal moment with its world axis: the axis must be the
        // world image of the matching axis row (up to sign).
        for (int i = 0; i < 3; ++i) {
            // The order of the returned moments is not fixed, so each one is matched to the
            // nearest expected moment.
            int k = 0;
            for (int m = 1; m < 3; ++m)
                if (std::fabs(P[i][i] - d[m]) < std::fabs(P[i][i] - d[k]))
                    k = m;
            EXPECT_NEAR(P[i][i], d[k], 1e-3);
            ZkVector3 worldAxis;
            e.getTransform().rotate(axes.getRow(k), worldAxis);
            // An axis may come back reversed, so only |dot| = 1 is required.
            EXPECT_NEAR(std::fabs(tm.getRow(i).dot(worldAxis)), 1, 1e-5) << "axis " << i;
        }
        // The product of the moments, the tensor's determinant, does not depend on the axes and
        // checks all three at once.
        ZkReal product = 1;
        for (int i = 0; i < 3; ++i)
            product *= P[i][i];
        EXPECT_NEAR(product, d[0] * d[1] * d[2], 1e-2);
    }

    // Three equal moments: the tensor as it is, with the entity's axes.
    ZkMassProperties round(&e);
    round.setMass(1);
    setDiagonal(round, 2, 2, 2 * (1 + 1e-9));
    ZkReal P[3][3];
    ZkReal tm[4][4];
    round.getOrthogonalInertiaTensor(P, tm);
    expectTensorNear(P, round.getInertiaTensorLocal(), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(tm[i][j], e.getTransform()[i][j]);
}

// The call returns whether it changed anything and edits the diagonal in place. diag(1, 1, 1) and
// diag(2, 3, 4) stay as they are; a zero moment becomes 0.01; diag(10, 1, 1) and diag(1, 10, 1)
// become the identity.
TEST(MassProperties, MakeValidInertiaTensorCases)
{
    struct Case {
        ZkReal in[3];
        bool changed;
        ZkReal out[3];
    } cases[] = {
        {{1, 1, 1}, false, {1, 1, 1}},
        {{1, 1, 0}, true, {1, 1, 0.01}},
        {{10, 1, 1}, true, {1, 1, 1}},
        {{1, 10, 1}, true, {1, 1, 1}},
        {{2, 3, 4}, false, {2, 3, 4}},
    };
    for (const Case &c : cases) {
        ZkReal I[3][3] = {{c.in[0], 0, 0}, {0, c.in[1], 0}, {0, 0, c.in[2]}};
        EXPECT_EQ(ZkMassProperties::makeValidInertiaTensor(I), c.changed);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(I[i][i], c.out[i], 1e-15) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
    // In rotated axes the repair acts on the principal moments: a rod-like
    // tensor diag(10, 1, 1) turned about z keeps its z moment and becomes
    // diag(1, 1, 1) in its own axes, which is the identity in any axes.
    std::mt19937 rng(2);
    const ZkTransform axes = randomTransform(rng, 0);
    ZkReal I[3][3] = {};
    const ZkReal d[3] = {10, 1, 1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                I[i][j] += axes[k][i] * d[k] * axes[k][j];
    ZkMassProperties mp;
    mp.setMass(1);
    mp.setInertiaTensorLocal(I);
    // The member form repairs the record's own tensor.
    EXPECT_TRUE(mp.makeValidInertiaTensor());
    const ZkReal identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The tolerance is 2e-3 because the repair in rotated axes goes through the approximate
    // principal axes.
    expectTensorNear(mp.getInertiaTensorLocal(), identity, 2e-3);
}

} // namespace

} // namespace test_massproperties
