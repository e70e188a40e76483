#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtutils.h"
#include "test_body_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_utils {

using namespace kdttest;

namespace {

const KaReal kTol = 1e-12;

// Body A: a quarter turn about z at (1, 2, 3), centre of mass at body
// x = 1 (world (1, 3, 3)). Body B: a half turn about x at (0, 0, 5).
class ConvertTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        a = KdtBodyCreate(world);
        b = KdtBodyCreate(world);
        KaMatrix4 tm;
        makeTransform(tm, M_PI / 2, 0, 0, 1, 1, 2, 3);
        KdtBodySetTransform(a, tm);
        KaMatrix4 com;
        makeTransform(com, 0, 1, 0, 0, 1, 0, 0);
        KdtBodySetCenterOfMassRelativeTransform(a, com);
        makeTransform(tm, M_PI, 1, 0, 0, 0, 0, 5);
        KdtBodySetTransform(b, tm);
    }
    LokdBodyID a = nullptr;
    LokdBodyID b = nullptr;
};

typedef void (*Conversion)(LokdBodyID, const KaVector3, LokdBodyID, KaVector3);

} // namespace

// Hand-worked values. A's rotation maps body x to world y and body y to
// world -x; B's maps y to -y and z to -z.
TEST_F(ConvertTest, ConversionsMatchHandWorkedValues)
{
    struct Case {
        const char *what;
        Conversion convert;
        int from, to; // 0 world, 1 a, 2 b
        KaVector3 in;
        KaVector3 expected;
    } cases[] = {
        {"direction a->world", KdtConvertVector, 1, 0, {1, 0, 0}, {0, 1, 0}},
        {"direction world->a", KdtConvertVector, 0, 1, {0, 1, 0}, {1, 0, 0}},
        {"direction a->b", KdtConvertVector, 1, 2, {0, 1, 0}, {-1, 0, 0}},
        {"direction a->b body frames", KdtConvertVectorBodyFrame, 1, 2, {1, 0, 1}, {0, -1, -1}},
        // COM frame of a: origin (1, 3, 3), same turn as its body frame.
        {"com point a->world", KdtConvertCOMPositionVector, 1, 0, {1, 0, 0}, {1, 4, 3}},
        {"com point world->a", KdtConvertCOMPositionVector, 0, 1, {1, 3, 3}, {0, 0, 0}},
        {"com point world->a off", KdtConvertCOMPositionVector, 0, 1, {0, 3, 4}, {0, 1, 1}},
        // Body frame of a: origin (1, 2, 3). World (1, 3, 8) -> b: (1, -3, -3).
        {"point a->world", KdtConvertPositionVector, 1, 0, {1, 0, 0}, {1, 3, 3}},
        {"point a->b", KdtConvertPositionVector, 1, 2, {1, 0, 5}, {1, -3, -3}},
        {"com point a->b", KdtConvertCOMPositionVector, 1, 2, {0, 0, 5}, {1, -3, -3}},
    };
    LokdBodyID bodies[] = {nullptr, a, b};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KaVector3 out = {9, 9, 9};
        c.convert(bodies[c.from], c.in, bodies[c.to], out);
        expectVector(out, c.expected[0], c.expected[1], c.expected[2], kTol);
    }
}

TEST_F(ConvertTest, RoundTripsAndIdentities)
{
    const Conversion all[] = {KdtConvertVector, KdtConvertCOMPositionVector,
                              KdtConvertVectorBodyFrame, KdtConvertPositionVector};
    const KaVector3 v = {0.3, -1.2, 2.5};
    for (Conversion convert : all) {
        KaVector3 out, back;
        convert(a, v, a, out); // same body: unchanged
        expectVector(out, v[0], v[1], v[2], kTol);
        convert(nullptr, v, nullptr, out); // world to world: a copy
        expectVector(out, v[0], v[1], v[2], 0);
        convert(a, v, b, out);
        convert(b, out, a, back);
        expectVector(back, v[0], v[1], v[2], kTol);
        KaVector3 inPlace = {v[0], v[1], v[2]};
        convert(a, inPlace, b, inPlace); // output may alias the input
        expectVector(inPlace, out[0], out[1], out[2], kTol);
    }
    EXPECT_TRUE(fatals().empty());
}

#if KA_DEBUG
TEST_F(ConvertTest, StaleBodyIsFatalAndLeavesOutput)
{
    KdtWorldRemoveBody(b);
    KdtBodyDestroy(b, &world->bodyPool);
    const KaVector3 v = {1, 2, 3};
    KaVector3 out = {0, 0, 0};
    KdtConvertVectorBodyFrame(a, v, b, out);
    EXPECT_TRUE(contains(fatals(), "{0}Invalid LokdBodyID detected in \"KdtConvertVector\"().\n"));
    expectVector(out, 0, 0, 0, 0);
}
#endif

TEST(SoftConstraintFactors, EpsilonAndGammaFollowImplicitSpringDamper)
{
    struct Case {
        KaReal compliance, damping, h, epsilon, gamma;
    } cases[] = {
        // gamma = 1 / (k b / h + 1), epsilon = k gamma / h^2
        {1e-3, 0.1, 0.01, 1e-3 * (1 / 1.01) / 1e-4, 1 / 1.01},
        {0.5, 1, 0.5, 0.5 * 0.5 / 0.25, 0.5},
        {0, 5, 1.0 / 60, 0, 1},
    };
    for (const Case &c : cases) {
        KaReal eps = -1, gamma = -1;
        KdtConvertComplianceToEpsilonGamma(c.compliance, c.damping, &eps, &gamma, c.h);
        EXPECT_NEAR(eps, c.epsilon, 1e-12 * (1 + c.epsilon));
        EXPECT_NEAR(gamma, c.gamma, 1e-15);
        if (c.compliance > 0) {
            KdtConvertStiffnessToEpsilonGamma(1 / c.compliance, c.damping, &eps, &gamma, c.h);
            EXPECT_NEAR(eps, c.epsilon, 1e-12 * (1 + c.epsilon));
            EXPECT_NEAR(gamma, c.gamma, 1e-15);
        }
    }
    KaReal eps = -1, gamma = -1;
    KdtConvertStiffnessToEpsilonGamma(DBL_MAX, 3, &eps, &gamma, 0.01);
    EXPECT_EQ(eps, 0.0);
    EXPECT_EQ(gamma, 1.0);
}

TEST(InertiaTensors, SphereAndBoxOfSolids)
{
    KaMatrix3 m;
    KdtMakeInertiaTensorSphere(m, 2, 0.5);
    const KaReal sphere[9] = {0.2, 0, 0, 0, 0.2, 0, 0, 0, 0.2};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], sphere[i], 1e-15) << i;
    KdtMakeInertiaTensorBox(m, 12, 1, 2, 3);
    const KaReal box[9] = {13, 0, 0, 0, 10, 0, 0, 0, 5};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m[i], box[i], 1e-13) << i;
}

TEST_F(ConvertTest, FrameUpdatesAreInverseOfEachOther)
{
    // Move a's centre-of-mass frame as the solver would and derive the body
    // frame back: the body origin stays 1 m from the centre of mass along
    // the body's -x axis.
    KaMatrix4 com;
    makeTransform(com, M_PI, 0, 0, 1, 4, 4, 4); // half turn about z
    for (int i = 0; i < 16; ++i)
        a->korBody.comTransform[i] = com[i];
    KdtBodyUpdateTransformFromCOM(a);
    // Body x now points along world -x; the origin is at (4, 4, 4) - (-1, 0, 0).
    expectVector(a->transform + 12, 5, 4, 4, kTol);
    expectVector(a->transform, -1, 0, 0, kTol);
    KdtBodyUpdateCOMTransform(a);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a->korBody.comTransform[i], com[i], kTol) << i;
    EXPECT_NEAR(a->korBody.quaternion[3] * a->korBody.quaternion[3], 1.0, kTol);
}

} // namespace test_utils
