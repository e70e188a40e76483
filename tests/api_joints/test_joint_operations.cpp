// Defaults of new joints and the joints' own operations, without stepping.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "joint_catalogue.h"
#include "joint_fixture.h"
#include "api/simulation/zkpart.h"
#include "kaglobals/include/kamemory.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtgearratio.h"

using namespace joints;
using namespace Zk;

namespace {

// Quiet NaN used as the non-finite argument that the setters below must refuse.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using JointDefaults = FrameTest;
using JointOperations = FrameTest;

// Checks each of the three components on its own within tol; the default 1e-12 fits because the
// expected vectors are exact unit axes or normalised copies of them.
void expectVector(const ZkReal *v, double x, double y, double z, double tol = 1e-12)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

// Each block default-constructs one joint type and reads the value it starts with, before any part
// or setter is involved.
TEST_F(JointDefaults, NewJointsStartWithTheirTypesValues)
{
    ZkSpring spring;
    EXPECT_EQ(spring.getControl(ZkSpring::kDistanceCoordinate), ZkConstraint::kControlLocked);
    EXPECT_EQ(spring.getNaturalLength(), 0);

    ZkConeConstraint cone;
    // A half-angle of pi admits every direction between the two axes, so a new cone limits nothing
    // until setHalfAngle narrows it.
    EXPECT_DOUBLE_EQ(cone.getHalfAngle(), M_PI);

    ZkGearRatio gear;
    // The gear ratio is read straight from the joint's record, so this checks the record's own
    // starting value of 1.
    EXPECT_EQ(KdtGearRatioGetRatio(gear.getLokConstraint()), 1);

    ZkHinge hinge;
    EXPECT_EQ(hinge.getControl(ZkHinge::kAngularCoordinate), ZkConstraint::kControlFree);
    // getFriction returns a pointer, so this checks that the angular coordinate's friction is the
    // same object as angular slot 0 (second argument false), not a copy of it.
    EXPECT_EQ(hinge.getCoordinateFriction(ZkHinge::kAngularCoordinate), hinge.getFriction(0, false));
    EXPECT_EQ(hinge.getCoordinateReferencePartIndex(ZkHinge::kAngularCoordinate), 1);
    EXPECT_EQ(hinge.getLinearAxisReferencePartIndex(), ZkHinge::kLinearAxisReferenceWorld);

    ZkCarWheel carWheel;
    // The car wheel's steering motor stops at the lock by default, while the wheel's spin
    // coordinate starts free.
    EXPECT_TRUE(carWheel.getMotorStopAtLock(ZkCarWheel::kSteeringCoordinate));
    EXPECT_EQ(carWheel.getControl(ZkCarWheel::kWheelCoordinate), ZkConstraint::kControlFree);
}

// The wheel constraint's own start: vertical, lateral and steering locked at
// 0 by a rigid lock of unbounded force; the spin (pitch) free.
TEST_F(JointDefaults, WheelConstraintStartsWithThreeRigidLocks)
{
    ZkWheelConstraint wheel;
    // SCOPED_TRACE(i) reports which of the three coordinate indices failed.
    for (int i : {ZkWheelConstraint::kVerticalCoordinate, ZkWheelConstraint::kLateralCoordinate,
                  ZkWheelConstraint::kSteeringCoordinate}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wheel.getControl(i), ZkConstraint::kControlLocked);
        EXPECT_EQ(wheel.getLockPosition(i), 0);
        // DBL_MAX for both stiffness and maximum force is what makes each of these locks rigid and
        // unbounded.
        EXPECT_EQ(wheel.getLockStiffness(i), DBL_MAX);
        EXPECT_EQ(wheel.getLockMaximumForce(i), DBL_MAX);
    }
    EXPECT_EQ(wheel.getControl(ZkWheelConstraint::kPitchCoordinate), ZkConstraint::kControlFree);
}

// The cone's perpendicular: a x y when a.z > a.y, else a x z; along -y and -z
// (where that gives zero) the other product.
TEST_F(JointOperations, ConeAxesTakeTheRulesPerpendicular)
{
    // Each case pairs an input axis with the unit perpendicular expected from the rule. For
    // example, a = (0,1,0): a.z = 0 is not above a.y = 1, so a x z = (1,0,0).
    struct Case {
        ZkReal axis[3];
        ZkReal perpendicular[3];
    } cases[] = {
        {{0, 1, 0}, {1, 0, 0}},    // z = 0 is not above y = 1: (0,1,0) x (0,0,1)
        {{0, 0, 1}, {-1, 0, 0}},   // z = 1 above y = 0: (0,0,1) x (0,1,0)
        {{1, 0, 0}, {0, -1, 0}},   // equal: (1,0,0) x (0,0,1)
        {{0, -1, 0}, {-1, 0, 0}},  // the rule's a x y is zero: a x z
        {{0, 0, -1}, {1, 0, 0}},   // the rule's a x z is zero: a x y
        {{0, 0, -2}, {1, 0, 0}},   // the same for a longer axis
    };
    // Each case checks slot 0 through setAxis1 and slot 1 through setAxis2, so both axis setters
    // must apply the same rule.
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.axis[0] << " " << k.axis[1] << " " << k.axis[2]);
        ZkConeConstraint cone;
        cone.setAxis1(k.axis);
        ZkReal p[3], s[3];
        cone.getPartAttachmentAxes(0, p, s);
        // The expected primary is the input axis normalised, so (0,0,-2) must read back as
        // (0,0,-1). The perpendicular is compared unit length too: (0,0,-2) x (0,1,0) = (2,0,0)
        // becomes (1,0,0).
        const double n = std::sqrt(k.axis[0] * k.axis[0] + k.axis[1] * k.axis[1] + k.axis[2] * k.axis[2]);
        expectVector(p, k.axis[0] / n, k.axis[1] / n, k.axis[2] / n);
        expectVector(s, k.perpendicular[0], k.perpendicular[1], k.perpendicular[2]);
        cone.setAxis2(k.axis);
        cone.getPartAttachmentAxes(1, p, s);
        expectVector(s, k.perpendicular[0], k.perpendicular[1], k.perpendicular[2]);
    }
    // Any other direction gets a unit perpendicular.
    ZkConeConstraint cone;
    // Here a.z = 0.52 is above a.y = -0.8, so the rule takes a x y. Only orthogonality to the
    // primary and unit length are checked, not the exact vector.
    const ZkReal a[3] = {0.3, -0.8, 0.52};
    cone.setAxis1(a);
    ZkReal p[3], s[3];
    cone.getPartAttachmentAxes(0, p, s);
    EXPECT_NEAR(p[0] * s[0] + p[1] * s[1] + p[2] * s[2], 0, 1e-12);
    EXPECT_NEAR(s[0] * s[0] + s[1] * s[1] + s[2] * s[2], 1, 1e-12);
}

TEST_F(JointOperations, ConeHalfAngleReadsBackAndRefusesNaN)
{
    ZkConeConstraint cone;
    cone.setHalfAngle(0.4);
    EXPECT_DOUBLE_EQ(cone.getHalfAngle(), 0.4);
    // The catcher records messages only from here on, so the valid call above cannot count as a
    // warning.
    MessageCatcher messages;
    cone.setHalfAngle(kNaN);
    EXPECT_TRUE(messages.warned("ZkConeConstraint::setHalfAngle"));
    // The refused NaN leaves the earlier 0.4 in place.
    EXPECT_DOUBLE_EQ(cone.getHalfAngle(), 0.4);
}

// The natural length becomes the distance between the attachment points of
// the two parts, 2 m apart.
TEST_F(JointOperations, SpringNaturalLengthFromTheAttachments)
{
    // The parts are deleted only after the spring's block has closed, so the spring is destroyed
    // before the parts it joins.
    ZkPart *a = new ZkPart(1), *b = new ZkPart(1);
    b->setPosition(0, 2, 0);
    {
        ZkSpring spring(a, b, 0.5, 10, 0);
        EXPECT_EQ(spring.getNaturalLength(), 0.5);
        EXPECT_EQ(spring.getStiffness(), 10);
        // Replaces the constructor's 0.5 with the current distance between the attachments: a at
        // the origin and b at (0,2,0), giving 2.
        spring.resetNaturalLength();
        EXPECT_NEAR(spring.getNaturalLength(), 2, 1e-12);
    }
    delete a;
    delete b;
}

// The motor constraint's only coordinate switches type whatever index is
// passed, and its friction slot follows (angular 3, linear 0).
TEST_F(JointOperations, MotorCoordinateTypeIgnoresTheIndex)
{
    ZkMotorConstraint motor;
    // Switching to linear also moves the coordinate's friction to linear slot 0, getFriction(0,
    // true).
    motor.setCoordinateAngular(0, false);
    EXPECT_FALSE(motor.getCoordinateAngular(0));
    EXPECT_EQ(motor.getCoordinateType(0), ZkConstraint::kCoordinateLinear);
    EXPECT_EQ(motor.getCoordinateFriction(0), motor.getFriction(0, true));
    // Index 5 is not a valid coordinate, yet the type still switches, and index 3 reads it back,
    // so neither call looks at the index.
    motor.setCoordinateAngular(5, true);
    EXPECT_TRUE(motor.getCoordinateAngular(3));
    EXPECT_EQ(motor.getCoordinateType(0), ZkConstraint::kCoordinateAngular);
    EXPECT_EQ(motor.getCoordinateFriction(0), motor.getFriction(0, false));
}

// Unlike the base, the motor constraint stores a reference part for an
// angular coordinate; a part index outside 0..1 is refused.
TEST_F(JointOperations, MotorReferencePartIsStoredForAnAngularCoordinate)
{
    ZkMotorConstraint motor;
    // Reference part 1 is within 0..1 and is stored and read back.
    motor.setCoordinateReferencePartIndex(0, 1);
    EXPECT_EQ(motor.getCoordinateReferencePartIndex(0), 1);
    MessageCatcher messages;
    motor.setCoordinateReferencePartIndex(0, 2);
    // The refusal is reported as a warning or as a fatal, depending on the configuration. Either
    // way the stored 1 survives.
    EXPECT_TRUE(messages.fatal("partReferenceIndex invalid") || messages.warned("partReferenceIndex invalid"));
    EXPECT_EQ(motor.getCoordinateReferencePartIndex(0), 1);
}

TEST_F(JointOperations, AngularFrictionDrivesTheThreeAngularSlots)
{
    ZkBallAndSocket ball;
    ZkBallAndSocket::AngularFriction *angular = ball.getAngularFriction();
    ball.getFriction(0, false)->setMaxForce(1);
    ball.getFriction(1, false)->setMaxForce(5);
    ball.getFriction(2, false)->setMaxForce(3);
    // Before any angular setter is used, the combined getter reports the largest of the three
    // slots' maximum forces: 1, 5 and 3 give 5.
    EXPECT_EQ(angular->getMaxForce(), 5);

    // Each setter writes all three angular slots; the loop below checks every field on each slot.
    angular->setEnabled(true);
    angular->setCoefficient(0.4);
    angular->setLoss(0.01);
    angular->setStaticFrictionScale(1.5);
    angular->setPartReferenceIndex(1);
    angular->setMaxForce(2);
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        const ZkConstraintFriction *f = ball.getFriction(axis, false);
        EXPECT_TRUE(f->getEnabled());
        EXPECT_EQ(f->getCoefficient(), 0.4);
        EXPECT_EQ(f->getLoss(), 0.01);
        EXPECT_EQ(f->getStaticFrictionScale(), 1.5);
        EXPECT_EQ(f->getPartReferenceIndex(), 1);
        EXPECT_EQ(f->getMaxForce(), 2);
        // The linear slot of the same axis stays disabled, so the angular friction touches only
        // angular slots.
        EXPECT_FALSE(ball.getFriction(axis, true)->getEnabled());
    }
    // The getters read slot 3.
    ball.getFriction(0, false)->setCoefficient(0.7);
    // A change written directly to angular slot 0 shows through the combined getter.
    EXPECT_EQ(angular->getCoefficient(), 0.7);
    // Proportional friction marks the record.
    angular->setProportional(true);
    EXPECT_TRUE(angular->getProportional());
    // Proportional friction is also recorded as a flag in the joint's record (bclH), not only in
    // the wrapper.
    EXPECT_TRUE(ball.getLokConstraint()->bclH.proportionalFriction);
}

TEST_F(JointOperations, LinearAxisReferenceOfThePointJoints)
{
    ZkBallAndSocket ball;
    ZkHinge hinge;
    ZkHomokinetic homokinetic;
    ZkUniversal universal;
    // The hinge's world default was already checked among the defaults; here the other three point
    // joints are checked too.
    EXPECT_EQ(ball.getLinearAxisReferencePartIndex(), ZkBallAndSocket::kLinearAxisReferenceWorld);
    EXPECT_EQ(homokinetic.getLinearAxisReferencePartIndex(), ZkHomokinetic::kLinearAxisReferenceWorld);
    EXPECT_EQ(universal.getLinearAxisReferencePartIndex(), ZkUniversal::kLinearAxisReferenceWorld);
    ball.setLinearAxisReferencePartIndex(ZkBallAndSocket::kLinearAxisReferencePart1);
    hinge.setLinearAxisReferencePartIndex(ZkHinge::kLinearAxisReferencePart0);
    homokinetic.setLinearAxisReferencePartIndex(ZkHomokinetic::kLinearAxisReferencePart1);
    universal.setLinearAxisReferencePartIndex(ZkUniversal::kLinearAxisReferencePart0);
    // The enum values read back as the plain part indices 1 and 0.
    EXPECT_EQ(ball.getLinearAxisReferencePartIndex(), 1);
    EXPECT_EQ(hinge.getLinearAxisReferencePartIndex(), 0);
    EXPECT_EQ(homokinetic.getLinearAxisReferencePartIndex(), 1);
    EXPECT_EQ(universal.getLinearAxisReferencePartIndex(), 0);
    MessageCatcher messages;
    // 2 is outside the enum's parts, so it is refused with a warning and the 0 set above is kept.
    hinge.setLinearAxisReferencePartIndex(static_cast<ZkHinge::LinearAxisReferencePartIndex>(2));
    EXPECT_TRUE(messages.warned("ZkHinge::setLinearAxisReferencePartIndex"));
    EXPECT_EQ(hinge.getLinearAxisReferencePartIndex(), 0);
}

// Setters that write both slots: the hinge's axis and point, the linear-3's
// axes, the cylindrical's axis; the linear-3 constructor's axis is not used.
TEST_F(JointOperations, BothSlotsFollowTheJointsSetters)
{
    const ZkReal point[3] = {1, 2, 3}, z[3] = {0, 0, 1};
    ZkHinge hinge;
    hinge.setAxis(z);
    hinge.setAttachmentPosition(point);
    ZkCylindrical cylindrical;
    cylindrical.setAxis(z);
    // The parts may be null here, because nothing is stepped. The axis z passed to the constructor
    // is checked below for not reaching slot 0.
    ZkLinear3 linear3(nullptr, nullptr, point, z);
    ZkReal before[3], unused[3];
    // Slot 0's primary axis is captured before setAxes, to compare against the constructor's z.
    linear3.getPartAttachmentAxes(0, before, unused);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ZkReal p[3], s[3], q[3];
        hinge.getPartAttachmentAxes(i, p, s);
        expectVector(p, 0, 0, 1);
        hinge.getPartAttachmentPosition(i, q);
        expectVector(q, 1, 2, 3);
        cylindrical.getAxis(i, q);
        expectVector(q, 0, 0, 1);
        linear3.getPartAttachmentPosition(i, q);
        expectVector(q, 1, 2, 3);
    }
    EXPECT_NE(before[2], 1.0) << "the constructor's axis reached the attachment";
    const ZkReal y[3] = {0, 1, 0};
    // setAxes must write both primary z and secondary y into both slots.
    linear3.setAxes(z, y);
    for (int i = 0; i < 2; ++i) {
        ZkReal p[3], s[3];
        linear3.getPartAttachmentAxes(i, p, s);
        expectVector(p, 0, 0, 1);
        expectVector(s, 0, 1, 0);
    }
}

TEST_F(JointOperations, BallAndSocketWithoutAxisKeepsItsFrame)
{
    const ZkReal point[3] = {0, 1, 0}, axis[3] = {0, 0, 1};
    ZkBallAndSocket fresh;
    ZkReal p0[3], s0[3];
    // A default-constructed joint's slot-0 frame is the reference that a null axis must leave
    // unchanged.
    fresh.getPartAttachmentAxes(0, p0, s0);
    ZkBallAndSocket without(nullptr, nullptr, point, nullptr);
    ZkBallAndSocket with(nullptr, nullptr, point, axis);
    ZkReal p[3], s[3], q[3];
    without.getPartAttachmentAxes(0, p, s);
    expectVector(p, p0[0], p0[1], p0[2]);
    // The point is still applied to slot 1 even when no axis is given.
    without.getPartAttachmentPosition(1, q);
    expectVector(q, 0, 1, 0);
    with.getPartAttachmentAxes(1, p, s);
    expectVector(p, 0, 0, 1);
}

// A primary axis along the line between the two pins leaves the double hinge
// undetermined: reported (fatal in the debug configuration), built anyway.
TEST_F(JointOperations, DoubleHingeChecksItsAxes)
{
    const ZkReal a[3] = {0, 0, 0}, b[3] = {0, 0, 2}, z[3] = {0, 0, 1}, minusZ[3] = {0, 0, -3};
    const ZkReal x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    {
        MessageCatcher messages;
        // Primary x is perpendicular to the line from (0,0,0) to (0,0,2), so no fatal and no
        // "Invalid axes" warning may appear.
        ZkDoubleHinge good(nullptr, nullptr, a, b, x, y);
        EXPECT_TRUE(messages.fatals.empty());
        EXPECT_FALSE(messages.warned("Invalid axes"));
        ZkReal q[3];
        good.getPartAttachmentPosition(1, q);
        expectVector(q, 0, 0, 2);
        // The link keeps the pins 2 apart (left at 0 it would pull them together).
        EXPECT_EQ(good.getLockPosition(ZkDoubleHinge::kDistanceCoordinate), 2);
    }
    struct Case {
        const ZkReal *p0, *p1, *primary;
    } cases[] = {{a, b, z}, {a, b, minusZ}, {b, b, x}};
    for (const Case &k : cases) {
        MessageCatcher messages;
        ZkDoubleHinge bad(nullptr, nullptr, k.p0, k.p1, k.primary, y);
        // The message may arrive as a fatal or as a warning; only in the debug configuration is a
        // fatal required.
        EXPECT_TRUE(messages.fatal("ZkDoubleHinge::ZkDoubleHinge: Invalid axes") ||
                    messages.warned("ZkDoubleHinge::ZkDoubleHinge: Invalid axes"));
#if KA_DEBUG
        EXPECT_FALSE(messages.fatals.empty());
#endif
    }
}

// Zero, non-finite and missing axes, positions and lengths are refused with a
// warning naming the operation, and change nothing.
TEST_F(JointOperations, BadArgumentsWarnAndChangeNothing)
{
    const ZkReal zero[3] = {0, 0, 0}, nan3[3] = {kNaN, 0, 1}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    const ZkReal twoX[3] = {2, 0, 0};
    ZkHinge hinge;
    hinge.setAxis(z);
    ZkUniversal universal;
    ZkSpring spring;
    spring.setNaturalLength(1.5);
    ZkDistanceJoint distance;
    distance.setDistance(0.5);
    MessageCatcher messages;

    // Each of the nine calls from here to setDistance is expected to warn once, hence the count of
    // 9. Only some message texts are checked.
    hinge.setAxis(zero);
    hinge.setAxis(nan3);
    hinge.setAxis(nullptr);
    hinge.setAttachmentPosition(nan3);
    hinge.setAttachmentPosition(nullptr);
    // twoX is parallel to x even though it has a different length, so the universal refuses the
    // pair.
    universal.setAttachmentAxes(x, twoX);
    spring.setNaturalLength(kNaN);
    spring.setDamping(kNaN);
    distance.setDistance(kNaN);
    EXPECT_EQ(messages.warnings.size(), 9u);
    EXPECT_TRUE(messages.warned("ZkHinge::setAxis: the axis must be finite and not zero"));
    EXPECT_TRUE(messages.warned("ZkHinge::setAttachmentPosition: the position must be finite"));
    EXPECT_TRUE(messages.warned("ZkUniversal::setAttachmentAxes: the axes must not be parallel"));
    EXPECT_TRUE(messages.warned("ZkSpring::setNaturalLength"));
    EXPECT_TRUE(messages.warned("ZkDistanceJoint::setDistance"));
    ZkReal p[3], s[3];
    hinge.getPartAttachmentAxes(1, p, s);
    // The hinge still has z after three refused axes, and the spring and distance keep the 1.5 and
    // 0.5 set before the catcher.
    expectVector(p, 0, 0, 1);
    EXPECT_EQ(spring.getNaturalLength(), 1.5);
    EXPECT_EQ(distance.getDistance(), 0.5);
}

} // namespace

namespace {

// Large blocks (the constraint pool's next block) cannot be had while it lives.
class NoLargeBlocks {
public:
    // Swaps the three allocators of the global KaMemoryAPI table for ones that fail above kLimit
    // and forward smaller sizes; the destructor puts back the table saved here.
    NoLargeBlocks() : mSaved(KaMemoryAPI)
    {
        // The lambdas capture nothing, so they reach the saved allocators through the static copy
        // sSaved rather than through the member mSaved.
        sSaved = mSaved;
        KaMemoryAPI.create = [](size_t size) { return size > kLimit ? nullptr : sSaved.create(size); };
        KaMemoryAPI.createZeroed = [](size_t size) { return size > kLimit ? nullptr : sSaved.createZeroed(size); };
        KaMemoryAPI.createAligned = [](size_t size, size_t alignment) {
            return size > kLimit ? nullptr : sSaved.createAligned(size, alignment);
        };
    }
    ~NoLargeBlocks() { KaMemoryAPI = mSaved; }

private:
    // 16384 bytes is the size above which requests fail while an instance lives.
    static const size_t kLimit = 16384;
    KaMemoryAPIType mSaved;
    static inline KaMemoryAPIType sSaved{};
};

// A joint whose record the pool cannot supply is reported; every operation
// then changes nothing and its getters answer 0.
TEST_F(JointOperations, JointWithoutRecordDoesNothing)
{
    LokPool *pool = ZkFrame::instance()->getConstraintPool();
    std::vector<LokdConstraintID> taken;
    {
        NoLargeBlocks noBlocks;
        MessageCatcher messages;
        // Creates hinge records until the pool cannot get a new block. The 10000 cap keeps the
        // loop finite.
        for (int i = 0; i < 10000; ++i) {
            LokdConstraintID c = KdtHingeCreateInPool(pool);
            if (!c)
                break;
            taken.push_back(c);
        }
        // Stopping before 10000 shows the pool really ran out, so the joints below are built
        // without a record.
        ASSERT_LT(taken.size(), 10000u);
        const ZkReal z[3] = {0, 0, 1}, point[3] = {1, 2, 3}, q[4] = {1, 0, 0, 0};
        ZkHinge hinge;
        ZkSpring spring;
        ZkRPRO rpro;
        ZkConeConstraint cone;
        ZkMotorConstraint motor;
        ZkBallAndSocket ball;
        // At least one of the six constructions must report its missing record.
        EXPECT_FALSE(messages.warnings.empty());
        for (ZkConstraint *c : std::initializer_list<ZkConstraint *>{&hinge, &spring, &rpro, &cone, &motor, &ball})
            EXPECT_EQ(c->getLokConstraint(), nullptr) << c->getClassName();
        hinge.setAxis(z);
        hinge.setAttachmentPosition(point);
        hinge.setLinearAxisReferencePartIndex(ZkHinge::kLinearAxisReferencePart0);
        // Without a record, the setter has no effect and the getter reads world.
        EXPECT_EQ(hinge.getLinearAxisReferencePartIndex(), ZkHinge::kLinearAxisReferenceWorld);
        spring.setNaturalLength(2);
        spring.resetNaturalLength();
        // Both the set and the reset natural length are ignored; length and stiffness read 0.
        EXPECT_EQ(spring.getNaturalLength(), 0);
        EXPECT_EQ(spring.getStiffness(), 0);
        cone.setAxis1(z);
        cone.setHalfAngle(0.5);
        // The earlier 0.5 is not kept; the half-angle reads 0, not the pi a new cone has.
        EXPECT_EQ(cone.getHalfAngle(), 0);
        motor.setCoordinateAngular(0, false);
        EXPECT_FALSE(motor.getCoordinateAngular(0));
        motor.setCoordinateReferencePartIndex(0, 1);
        rpro.setAttachmentQuaternionRel(0, q);
        rpro.setPartAttachmentAxesRel(1, z, point);
        rpro.setRelativeQuaternionFromPart();
        rpro.setLinearStrength(point);
        ZkReal out[4];
        rpro.getRelativeQuaternion(out);
        // Without a record, the relative quaternion's first component reads 1.
        EXPECT_EQ(out[0], 1);
        ball.getAngularFriction()->setMaxForce(3);
        // The angular friction's maximum force still reads back the 3 written, with no record
        // present.
        EXPECT_EQ(ball.getAngularFriction()->getMaxForce(), 3);
    }
    // Runs after the block has closed, so the allocators are restored and the six joints destroyed
    // before the filler hinges go back to the pool.
    for (LokdConstraintID c : taken)
        KdtConstraintDestroyInPool(c, pool);
}

} // namespace
