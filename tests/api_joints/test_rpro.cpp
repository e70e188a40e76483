// The relative position and orientation constraint: attachment quaternions
// and axes kept in step, the target orientation, waking, and the pose held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "api/constraints/zkrpro.h"
#include "joint_fixture.h"
#include "joint_scene.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtrprojoint.h"

using namespace joints;
using namespace Zk;

namespace {

using RPRO = FrameTest;

// v rotated by the unit quaternion q (w, x, y, z), as row vector times the
// rotation of q.
void rotate(const double q[4], const double v[3], double out[3])
{
    const double w = q[0], p[3] = {q[1], q[2], q[3]};
    const double pv = p[0] * v[0] + p[1] * v[1] + p[2] * v[2], pp = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    const double c[3] = {p[1] * v[2] - p[2] * v[1], p[2] * v[0] - p[0] * v[2], p[0] * v[1] - p[1] * v[0]};
    for (int k = 0; k < 3; ++k)
        out[k] = (w * w - pp) * v[k] + 2 * pv * p[k] + 2 * w * c[k];
}

void multiply(const double a[4], const double b[4], double out[4])
{
    out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
    out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

// Same rotation: q = +-r.
void expectSameRotation(const double q[4], const double r[4], double tol = 1e-12)
{
    const double sign = q[0] * r[0] + q[1] * r[1] + q[2] * r[2] + q[3] * r[3] < 0 ? -1 : 1;
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(q[k], sign * r[k], tol) << k;
}

void turned(ZkPart *p, double angle, const double axis[3])
{
    const double q[4] = {std::cos(angle / 2), std::sin(angle / 2) * axis[0], std::sin(angle / 2) * axis[1],
                         std::sin(angle / 2) * axis[2]};
    ZkReal tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        rotate(q, e[r], tm[r]);
    p->getPosition(tm[3]);
    p->setTransform(tm);
}

TEST_F(RPRO, NewJointTakesThePartsRelativeOrientationAsTarget)
{
    TwoParts s;
    const double axisA[3] = {0, 0, 1}, axisB[3] = {0.6, 0.8, 0};
    turned(s.a, 0.4, axisA);
    turned(s.b, -1.1, axisB);
    const ZkReal position[3] = {0.25, 0, 0};
    ZkRPRO *j = new ZkRPRO(s.a, s.b, position);
    s.add(j);
    const double identity[4] = {1, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        ZkReal q[4];
        j->getAttachmentQuaternionRel(i, q);
        expectSameRotation(q, identity);
        ZkReal world[3];
        j->getPartAttachmentPosition(i, world);
        EXPECT_NEAR(world[0], 0.25, 1e-12);
        EXPECT_NEAR(world[1], 0, 1e-12);
    }
    // Target: attachment 0 seen from attachment 1, conj(qb) qa.
    const double qa[4] = {std::cos(0.2), 0, 0, std::sin(0.2)};
    const double qbConj[4] = {std::cos(-0.55), -std::sin(-0.55) * 0.6, -std::sin(-0.55) * 0.8, 0};
    double expected[4];
    multiply(qbConj, qa, expected);
    ZkReal target[4];
    j->getRelativeQuaternion(target);
    expectSameRotation(target, expected, 1e-9);

    ZkReal none[3] = {0, 0, 0};
    j->getRelativeLinearVelocity(none);
    EXPECT_EQ(none[0] * none[0] + none[1] * none[1] + none[2] * none[2], 0);
    ZkReal strength[3];
    j->getLinearStrength(strength);
    EXPECT_EQ(strength[0], DBL_MAX);
    j->getAngularStrength(strength);
    EXPECT_EQ(strength[2], DBL_MAX);
    EXPECT_FALSE(j->getPlasticDeformationEnable());
}

// Relative axes ((0, 1, 0), (-1, 0, 0)) are the quarter turn about z: its
// quaternion maps x to y, and the axes read back as given.
TEST_F(RPRO, RelativeAxesAndQuaternionStayInStep)
{
    ZkRPRO j;
    const ZkReal primary[3] = {0, 1, 0}, secondary[3] = {-1, 0, 0};
    j.setPartAttachmentAxesRel(0, primary, secondary);
    ZkReal q[4];
    j.getAttachmentQuaternionRel(0, q);
    const double x[3] = {1, 0, 0};
    double image[3];
    rotate(q, x, image);
    EXPECT_NEAR(image[0], 0, 1e-12);
    EXPECT_NEAR(image[1], 1, 1e-12);
    EXPECT_NEAR(image[2], 0, 1e-12);
    ZkReal p[3], s[3];
    j.getPartAttachmentAxesRel(0, p, s);
    EXPECT_NEAR(p[1], 1, 1e-12);
    EXPECT_NEAR(s[0], -1, 1e-12);
    // Without a part, world axes are taken as part-relative.
    j.setPartAttachmentAxes(1, primary, secondary);
    ZkReal q1[4];
    j.getAttachmentQuaternionRel(1, q1);
    expectSameRotation(q1, q);
    // The rotation matrix: rows 0-2 the rotation, row 3 and column 3 the identity's.
    ZkReal m[4][4];
    j.getAttachmentRotationRel(0, m);
    EXPECT_NEAR(m[0][1], 1, 1e-12);
    EXPECT_NEAR(m[1][0], -1, 1e-12);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m[3][k], 0);
        EXPECT_EQ(m[k][3], 0);
    }
    EXPECT_EQ(m[3][3], 1);
    // A primary axis alone gets a perpendicular and still goes through the
    // quaternion.
    j.setPartAttachmentAxisRel(1, primary);
    j.getAttachmentQuaternionRel(1, q1);
    rotate(q1, x, image);
    EXPECT_NEAR(image[1], 1, 1e-12);
    j.getPartAttachmentAxesRel(1, p, s);
    EXPECT_NEAR(p[1], 1, 1e-12);
}

// World axes of a slot with a part are turned into the part's frame: the part
// turned a quarter about z and the world axes ((0, 1, 0), (-1, 0, 0)) are its
// own x and y, the identity attachment.
TEST_F(RPRO, WorldAxesAreTurnedIntoThePartsFrame)
{
    TwoParts s;
    const double z[3] = {0, 0, 1};
    turned(s.b, M_PI / 2, z);
    ZkRPRO *j = new ZkRPRO();
    j->setParts(s.a, s.b);
    s.add(j);
    const ZkReal primary[3] = {0, 1, 0}, secondary[3] = {-1, 0, 0};
    j->setPartAttachmentAxes(1, primary, secondary);
    ZkReal q[4];
    j->getAttachmentQuaternionRel(1, q);
    const double identity[4] = {1, 0, 0, 0};
    expectSameRotation(q, identity, 1e-12);
    ZkReal p[3], t[3];
    j->getPartAttachmentAxes(1, p, t);
    EXPECT_NEAR(p[1], 1, 1e-12);
    EXPECT_NEAR(t[0], -1, 1e-12);
}

// On a part merged into another the record's quaternion is relative to the
// merge root's body, which holds the slot, while the joint's stay relative to
// the part: a part merged a quarter turn about z from its root, with the
// identity attachment, gives the record that quarter turn.
TEST_F(RPRO, MergedPartsAttachmentIsRelativeToThePart)
{
    TwoParts s;
    ZkPart *c = new ZkPart(1);
    const double z[3] = {0, 0, 1};
    c->setPosition(0, 1, 0);
    turned(c, M_PI / 2, z);
    s.universe->addEntity(c);
    ASSERT_TRUE(c->setMergeParent(s.a));
    ZkRPRO *j = new ZkRPRO();
    j->setParts(s.b, c);
    s.add(j);
    const ZkReal x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    j->setPartAttachmentAxesRel(1, x, y);
    const double quarter[4] = {std::cos(M_PI / 4), 0, 0, std::sin(M_PI / 4)}, identity[4] = {1, 0, 0, 0};
    KaVector4 record;
    KdtRPROJointGetAttachmentQuaternion(j->getLokConstraint(), 1, record);
    expectSameRotation(record, quarter, 1e-12);
    ZkReal q[4];
    j->getAttachmentQuaternionRel(1, q);
    expectSameRotation(q, identity, 1e-12);
    ZkReal p[3], t[3];
    j->getPartAttachmentAxesRel(1, p, t);
    EXPECT_NEAR(p[0], 1, 1e-12);
    EXPECT_NEAR(t[1], 1, 1e-12);
    // Both representations give the same world frame: the part's own axes.
    j->getPartAttachmentAxes(1, p, t);
    EXPECT_NEAR(p[1], 1, 1e-12);
    EXPECT_NEAR(t[0], -1, 1e-12);
}

// A quaternion that is not of unit length would give the record scaled
// axes and a target that is no rotation: it is normalised. Zero and
// non-finite quaternions, and non-finite strengths, are refused.
TEST_F(RPRO, QuaternionsAreNormalisedAndZeroIsRefused)
{
    ZkRPRO j;
    const double half = 0.3;
    const ZkReal scaled[4] = {3 * std::cos(half), 0, 0, 3 * std::sin(half)};
    j.setAttachmentQuaternionRel(0, scaled);
    ZkReal q[4];
    j.getAttachmentQuaternionRel(0, q);
    const double unit[4] = {std::cos(half), 0, 0, std::sin(half)};
    expectSameRotation(q, unit);
    ZkReal m[4][4];
    j.getAttachmentRotationRel(0, m);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2], 1, 1e-12) << r;
    ZkReal p[3], s[3];
    j.getPartAttachmentAxesRel(0, p, s);
    EXPECT_NEAR(p[0], std::cos(2 * half), 1e-12);
    EXPECT_NEAR(p[1], std::sin(2 * half), 1e-12);

    j.setRelativeQuaternion(scaled);
    j.getRelativeQuaternion(q);
    expectSameRotation(q, unit);

    const ZkReal zero[4] = {0, 0, 0, 0};
    const ZkReal nan[4] = {1, std::numeric_limits<double>::quiet_NaN(), 0, 0};
    const ZkReal strength[3] = {5, std::numeric_limits<double>::quiet_NaN(), 5};
    MessageCatcher messages;
    j.setAttachmentQuaternionRel(0, zero);
    j.setAttachmentQuaternionRel(0, nan);
    j.setRelativeQuaternion(zero);
    j.setLinearStrength(strength);
    EXPECT_EQ(messages.warnings.size(), 4u);
    EXPECT_TRUE(messages.warned("ZkRPRO::setLinearStrength"));
    ZkReal s3[3];
    j.getLinearStrength(s3);
    EXPECT_EQ(s3[0], DBL_MAX);
    EXPECT_TRUE(messages.warned("ZkRPRO::setAttachmentQuaternionRel"));
    EXPECT_TRUE(messages.warned("ZkRPRO::setRelativeQuaternion"));
    j.getAttachmentQuaternionRel(0, q);
    expectSameRotation(q, unit);
    j.getRelativeQuaternion(q);
    expectSameRotation(q, unit);
}

// Each target, velocity and strength setter wakes the bodies of a running
// joint.
TEST_F(RPRO, EverySetterWakesTheBodies)
{
    TwoParts s(0);
    const ZkReal position[3] = {0.25, 0, 0};
    ZkRPRO *j = new ZkRPRO(s.a, s.b, position);
    s.add(j);
    ASSERT_TRUE(j->isEnabledInternal());
    const ZkReal q[4] = {1, 0, 0, 0}, v[3] = {0.1, 0, 0}, big[3] = {1e3, 1e3, 1e3};
    const std::vector<std::function<void()>> setters = {
        [&] { j->setPosition(position); },
        [&] { j->setRelativeQuaternion(q); },
        [&] { j->setRelativeQuaternionFromPart(); },
        [&] { j->setRelativeAngularVelocity(v); },
        [&] { j->setRelativeLinearVelocity(v); },
        [&] { j->setLinearStrength(big); },
        [&] { j->setAngularStrength(big); },
    };
    for (size_t i = 0; i < setters.size(); ++i) {
        SCOPED_TRACE(i);
        for (ZkPart *p : {s.a, s.b})
            KdtBodyDisable(p->getLokdBody(0));
        setters[i]();
        for (ZkPart *p : {s.a, s.b})
            EXPECT_TRUE(KdtBodyIsEnabled(p->getLokdBody(0)));
    }
}

// The relative pose holds under gravity with the parts thrown apart.
TEST_F(RPRO, RelativePoseHoldsUnderGravity)
{
    TwoParts s;
    s.randomVelocities(7);
    const ZkReal position[3] = {0.25, 0, 0};
    ZkRPRO *j = new ZkRPRO(s.a, s.b, position);
    s.add(j);
    double worst = 0;
    for (int n = 0; n < kKinematicSteps; ++n) {
        s.step();
        KaMatrix4 f0, f1;
        KdtConstraintGetWorldFrame(j->getLokConstraint(), 0, f0);
        KdtConstraintGetWorldFrame(j->getLokConstraint(), 1, f1);
        worst = std::max({worst, norm(sub(f0 + 12, f1 + 12)), rotationAngle(f0, f1)});
    }
    EXPECT_LT(worst, 1e-3);
}

} // namespace
