// Operations of their own of the joints defined by their limits and of the
// relative position and orientation joint.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtjoints.h"
#include "kdt/src/kdtrprojoint.h"
#include "kdt/src/kdtworld.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_joints {

namespace {

// Each test gets a fresh world holding two bodies at different positions; the tests create their
// constraints in this world and never destroy them one by one.
class JointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = KdtWorldCreate(4, 8);
        b0 = KdtBodyCreate(world);
        b1 = KdtBodyCreate(world);
        // b0 at (-1, 2, 0.5) and b1 at (1, 0, 0): the Linear1 tests compare the attachment points
        // against b0's position and derive the axis from b1's.
        KdtBodySetPosition(b0, -1.0, 2.0, 0.5);
        KdtBodySetPosition(b1, 1.0, 0.0, 0.0);
    }
    void TearDown() override { KdtWorldDestroy(world); }
    LokdWorldID world = nullptr;
    LokdBodyID b0 = nullptr, b1 = nullptr;
};

} // namespace

// The given point (1, 0, 3) minus b1's position (1, 0, 0) is (0, 0, 3), so the expected axis is
// its unit direction (0, 0, 1).
TEST_F(JointsTest, Linear1PlaneNormalFromBodyOneAndAttachmentAtBodyZero)
{
    LokdConstraintID c = KdtLinear1Create(world);
    KdtConstraintSetBodies(c, b0, b1);
    KdtLinear1SetPosition(c, 1.0, 0.0, 3.0);
    KaVector3 axis, p0, p1;
    KdtConstraintBodyGetAxis(c, 0, axis);
    EXPECT_NEAR(axis[0], 0.0, 1e-15);
    EXPECT_NEAR(axis[2], 1.0, 1e-15);
    // Both attachment points are expected at b0's position (-1, 2, 0.5), not at the point passed
    // to KdtLinear1SetPosition.
    KdtConstraintBodyGetPosition(c, 0, p0);
    KdtConstraintBodyGetPosition(c, 1, p1);
    const double expected[3] = {-1.0, 2.0, 0.5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(p0[k], expected[k], 1e-15);
        EXPECT_NEAR(p1[k], expected[k], 1e-15);
    }
}

// The point equals b1's position, so the difference that gives the normal is zero; the call is
// refused with a message but still runs to the end.
TEST_F(JointsTest, Linear1PointOnBodyOneIsRefusedButStillPlaced)
{
    // Constructed before the call whose messages the test reads.
    MessageCapture capture;
    LokdConstraintID c = KdtLinear1Create(world);
    KdtConstraintSetBodies(c, b0, b1);
    KdtLinear1SetPosition(c, 1.0, 0.0, 0.0);
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find("second body determines the plane normal"), std::string::npos);
#endif
    KaVector3 axis;
    KdtConstraintBodyGetAxis(c, 0, axis);
    EXPECT_NEAR(axis[0], 1.0, 1e-15); // a zero normal becomes (1, 0, 0)
}

TEST_F(JointsTest, UniversalAxisAndItsChecks)
{
    LokdConstraintID c = KdtUniversalCreate(world);
    KdtConstraintSetBodies(c, b0, b1);
    // The axes are set through the generic body-axis setter and read back through the
    // universal-specific getter: index 0 gives (0, 0, 1) and index 1 gives (0, 1, 0).
    KdtConstraintBodySetAxis(c, 0, 0.0, 0.0, 1.0);
    KdtConstraintBodySetAxis(c, 1, 0.0, 1.0, 0.0);
    KaVector3 a = {0, 0, 0};
    KdtUniversalGetAxis(c, 0, a);
    EXPECT_NEAR(a[2], 1.0, 1e-15);
    KdtUniversalGetAxis(c, 1, a);
    EXPECT_NEAR(a[1], 1.0, 1e-15);

    MessageCapture capture;
    KaVector3 untouched = {7, 7, 7};
    // Three refused calls: body index 6 is out of range, a hinge is not a universal, and the
    // universal created next has no bodies set.
    KdtUniversalGetAxis(c, 6, untouched);
    KdtUniversalGetAxis(KdtHingeCreate(world), 0, untouched);
    LokdConstraintID empty = KdtUniversalCreate(world);
    KdtUniversalGetAxis(empty, 0, untouched);
    // None of the refused calls wrote to the output, so its first component still holds 7.
    EXPECT_EQ(untouched[0], 7.0);
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find("Invalid body index detected in \"KdtUniversalGetAxis\"()."), std::string::npos);
    EXPECT_NE(capture.fatals().find("Invalid LokdUniversalID detected in \"KdtUniversalGetAxis\"()."),
              std::string::npos);
    EXPECT_NE(capture.fatals().find("Invalid constraint bodies detected in \"KdtUniversalGetAxis\"()."),
              std::string::npos);
#endif
}

TEST_F(JointsTest, Angular3RotationFlag)
{
    LokdConstraintID c = KdtAngular3Create(world);
    // The flag starts at 0, becomes 1 once enabled, and KdtAngular3Reset clears it back to 0.
    EXPECT_EQ(KdtAngular3RotationIsEnabled(c), 0);
    KdtAngular3EnableRotation(c, 1);
    EXPECT_EQ(KdtAngular3RotationIsEnabled(c), 1);
    KdtAngular3Reset(c);
    EXPECT_EQ(KdtAngular3RotationIsEnabled(c), 0);
    MessageCapture capture;
    // A hinge passed as an Angular3 reads as 0 instead of being read as an Angular3 record.
    EXPECT_EQ(KdtAngular3RotationIsEnabled(KdtHingeCreate(world)), 0);
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find("Invalid LokdAngular3ID detected in function \"KdtAngular3RotationIsEnabled\"."),
              std::string::npos);
#endif
}

TEST_F(JointsTest, LimitGettersOfTheMultiLimitJoints)
{
    LokdConstraintID cyl = KdtCylindricalCreate(world);
    LokdConstraintID a1 = KdtA1P3JointCreate(world);
    LokdConstraintID a2 = KdtA2P3JointCreate(world);
    // The cylindrical's linear limit is its generic limit 0, while the A1P3 joint's linear limit
    // is its generic limit 1.
    EXPECT_EQ(KdtCylindricalGetLinearLimit(cyl), KdtConstraintGetLimit(cyl, 0));
    EXPECT_EQ(KdtLimitGetType(KdtCylindricalGetLinearLimit(cyl)), kLokdLimitLinear);
    EXPECT_EQ(KdtLimitGetType(KdtCylindricalGetAngularLimit(cyl)), kLokdLimitAngular);
    EXPECT_EQ(KdtA1P3JointGetLinearLimit(a1), KdtConstraintGetLimit(a1, 1));
    // A1P3 limit 3 works on axis 2; A2P3 limit 1 is measured on body 1, and its limit 4 works on
    // axis 2.
    EXPECT_EQ(KdtA1P3JointGetLimit(a1, 3)->axis, 2);
    EXPECT_EQ(KdtA2P3JointGetLimit(a2, 1)->axisBody, 1);
    EXPECT_EQ(KdtA2P3JointGetLimit(a2, 4)->axis, 2);
    // Out of range or null: null, never a pointer past the record.
    MessageCapture capture;
    // Index 4 is one past the A1P3 range 0-3; -1 is below the A2P3 range.
    EXPECT_EQ(KdtA1P3JointGetLimit(a1, 4), nullptr);
    EXPECT_EQ(KdtA2P3JointGetLimit(a2, -1), nullptr);
    EXPECT_EQ(KdtCylindricalGetAngularLimit(nullptr), nullptr);
    // This refusal comes as a warning, and it is checked in every build, unlike the fatal messages
    // that are checked only under KA_DEBUG.
    EXPECT_NE(capture.warnings().find("KdtA1P3JointGetLimit: limit index 4 outside 0-3."), std::string::npos);
}

// The typed accessors refuse a joint of another type in both configurations:
// read as a cylindrical, A1P3 or RPRO record, a hinge would hand out pointers
// into its own data or have its rows rewritten.
TEST_F(JointsTest, TypedAccessorsRefuseAJointOfAnotherType)
{
    LokdConstraintID hinge = KdtHingeCreate(world);
    // The hinge's header is copied before the refused calls so that each row's force bounds and
    // relaxed flag can be compared afterwards.
    const LokdBclHeader before = hinge->bclH;
    MessageCapture capture;
    EXPECT_EQ(KdtCylindricalGetLinearLimit(hinge), nullptr);
    EXPECT_EQ(KdtCylindricalGetAngularLimit(hinge), nullptr);
    EXPECT_EQ(KdtA1P3JointGetLimit(hinge, 0), nullptr);
    EXPECT_EQ(KdtA1P3JointGetLinearLimit(hinge), nullptr);
    EXPECT_EQ(KdtA2P3JointGetLimit(hinge, 0), nullptr);
    KdtRPROJointSetLinearStrength(hinge, 1.0, 2.0, 3.0);
    KdtRPROJointSetAngularStrength(hinge, 1.0, 2.0, 3.0);
    // A null handle is refused in the same way as a joint of the wrong type.
    KdtRPROJointSetLinearStrength(nullptr, 1.0, 2.0, 3.0);
    KaVector3 out = {7.0, 7.0, 7.0};
    KdtRPROJointGetLinearStrength(hinge, out);
    KdtRPROJointGetAngularStrength(nullptr, out);
    EXPECT_EQ(out[0], 7.0);
    // All six rows must be left unchanged by the refused RPRO strength setters.
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(hinge->bclH.rowMinForce[r], before.rowMinForce[r]) << "row " << r;
        EXPECT_EQ(hinge->bclH.rowMaxForce[r], before.rowMaxForce[r]) << "row " << r;
        EXPECT_EQ(hinge->bclH.rowRelaxed[r], before.rowRelaxed[r]) << "row " << r;
    }
#if KA_DEBUG
    const std::string &f = capture.fatals();
    for (const char *text : {"Invalid LokdCylindricalID detected in \"KdtCylindricalGetLinearLimit\"().",
                             "Invalid A1P3 detected in \"KdtA1P3JointGetLinearLimit\"().",
                             "Invalid A2P3 detected in \"KdtA2P3JointGetLimit\"().",
                             "Invalid LokdRPROJointID detected in function \"KdtRPROJointSetAngularStrength\".",
                             "Invalid LokdRPROJointID detected in function \"KdtRPROJointGetAngularStrength\"."})
        EXPECT_NE(f.find(text), std::string::npos) << text << "\n" << f;
#else
    // Without KA_DEBUG the refusals are silent: no fatal message is recorded at all.
    EXPECT_TRUE(capture.fatals().empty());
#endif
}

// --- relative position and orientation joint ---------------------------------------

TEST_F(JointsTest, NewRPROJointHoldsStill)
{
    // A fresh RPRO joint has identity attachment quaternions in both slots, the identity relative
    // orientation and zero relative velocities.
    LokdConstraintID c = KdtRPROJointCreate(world);
    KaVector4 q;
    KaVector3 v;
    for (int slot = 0; slot < 2; ++slot) {
        KdtRPROJointGetAttachmentQuaternion(c, slot, q);
        EXPECT_EQ(q[0], 1.0);
        EXPECT_EQ(q[1] + q[2] + q[3], 0.0);
    }
    KdtRPROJointGetRelativeQuaternion(c, q);
    EXPECT_EQ(q[0], 1.0);
    KdtRPROJointGetRelativeVelocity(c, v);
    EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0);
    KdtRPROJointGetRelativeAngularVelocity(c, v);
    EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0);
    KdtRPROJointGetLinearStrength(c, v);
    // A strength of DBL_MAX means the row is unbounded, and so row 0 is not relaxed.
    EXPECT_EQ(v[0], DBL_MAX);
    EXPECT_EQ(c->bclH.rowRelaxed[0], 0);
    EXPECT_EQ(KdtRPROJointGetPlasticDeformationEnable(c), 0);
}

TEST_F(JointsTest, RPROStrengthsBoundAndRelaxTheirRows)
{
    LokdConstraintID c = KdtRPROJointCreate(world);
    // A strength s becomes row bounds -s and s and marks the row relaxed; the DBL_MAX middle entry
    // leaves row 1 unbounded and not relaxed.
    KdtRPROJointSetLinearStrength(c, 5.0, DBL_MAX, 5.0);
    KdtRPROJointSetAngularStrength(c, 1.0, 2.0, 3.0);
    const LokdBclHeader &h = c->bclH;
    EXPECT_EQ(h.rowMinForce[0], -5.0);
    EXPECT_EQ(h.rowMaxForce[2], 5.0);
    EXPECT_EQ(h.rowRelaxed[0], 1);
    EXPECT_EQ(h.rowRelaxed[1], 0);
    EXPECT_EQ(h.rowMaxForce[1], DBL_MAX);
    EXPECT_EQ(h.rowRelaxed[2], 1);
    KaVector3 s;
    KdtRPROJointGetAngularStrength(c, s);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[2], 3.0);
    // Angular strengths land on rows 3-5, so the second angular strength 2 gives a minimum of -2
    // on row 4.
    EXPECT_EQ(h.rowMinForce[4], -2.0);
}

TEST_F(JointsTest, RPRORelativeOrientationFromBodies)
{
    // conj(b1 q1) (b0 q0): equal orientations and identity attachments give
    // the identity; body 0 turned a quarter about z relative to body 1 gives
    // that quarter turn.
    LokdConstraintID c = KdtRPROJointCreate(world);
    KdtConstraintSetBodies(c, b0, b1);
    // Both bodies still have their default orientation, so the relative quaternion comes out as
    // the identity.
    KdtRPROJointSetRelativeQuaternionFromBodies(c);
    KaVector4 q;
    KdtRPROJointGetRelativeQuaternion(c, q);
    EXPECT_NEAR(q[0], 1.0, 1e-15);
    const double h = std::sqrt(0.5);
    // (h, 0, 0, h) with h = sqrt(0.5) is a quarter turn about z; body 1 keeps its orientation.
    KdtBodySetQuaternion(b0, h, 0.0, 0.0, h);
    // The relative quaternion is recomputed from the bodies here, after body 0 has been turned.
    KdtRPROJointSetRelativeQuaternionFromBodies(c);
    KdtRPROJointGetRelativeQuaternion(c, q);
    EXPECT_NEAR(q[0], h, 1e-15);
    EXPECT_NEAR(q[3], h, 1e-15);
}

TEST_F(JointsTest, RPROPlasticFlagsAndSlots)
{
    LokdConstraintID c = KdtRPROJointCreate(world);
    KdtRPROJointSetLinearPlasticDeformationEnable(c, 1);
    // Enabling linear plasticity does not enable the general plasticity flag; the two are read
    // separately.
    EXPECT_EQ(KdtRPROJointGetPlasticDeformationEnable(c), 0);
    EXPECT_EQ(KdtRPROJointGetLinearPlasticDeformationEnable(c), 1);
    KdtRPROJointSetPlasticDeformationEnable(c, 1);
    EXPECT_EQ(KdtRPROJointGetPlasticDeformationEnable(c), 1);
    // The last argument is the slot: setting slot 1 marks attachmentQuaternionSet[1].
    KdtRPROJointSetAttachmentQuaternion(c, 0.0, 1.0, 0.0, 0.0, 1);
    // The flag is read from the RPRO joint record itself, so the handle is cast to that type.
    EXPECT_EQ(reinterpret_cast<LokdRPROJoint *>(c)->attachmentQuaternionSet[1], 1);

    MessageCapture capture;
    // Slot 2 is out of range for both the setter and the getter, so q keeps its 9s.
    KdtRPROJointSetAttachmentQuaternion(c, 0.0, 0.0, 1.0, 0.0, 2);
    KaVector4 q = {9, 9, 9, 9};
    KdtRPROJointGetAttachmentQuaternion(c, 2, q);
    EXPECT_EQ(q[0], 9.0);
    EXPECT_EQ(KdtRPROJointGetLinearPlasticDeformationEnable(KdtHingeCreate(world)), 0);
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find("Invalid value of bodyindex in LokdRPROJointSetAttachmentQuaternion()"),
              std::string::npos);
    EXPECT_NE(capture.fatals().find("Invalid value of bodyindex in LokdRPROJointGetAttachmentQuaternion()"),
              std::string::npos);
    EXPECT_NE(capture.fatals().find(
                  "Invalid LokdRPROJointID detected in function \"KdtRPROJointGetLinearPlasticDeformationEnable\"."),
              std::string::npos);
#endif
}

} // namespace test_joints
