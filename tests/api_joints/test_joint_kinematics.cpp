// Every joint holds its kinematics through universe steps: two parts under
// gravity with random initial velocities, stepped at h = 0.01 s. The relative
// motions a joint removes stay within stated bounds after every step, the
// ones it leaves free still move, and the joint's forces are internal: the
// total momentum gains exactly M g t.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "joint_catalogue.h"
#include "joint_fixture.h"
#include "joint_scene.h"
#include "kdt/src/kdtgearratio.h"
#include "kdt/src/kdtscrewjoint.h"
#include "kdt/src/kdtwinchjoint.h"
#include "kdt/src/kdtdifferentialjoint.h"

using namespace joints;
using namespace Zk;

namespace {

const ZkReal kAnchor[3] = {0.25, 0, 0};
const ZkReal kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

// World frames of the two attachments (rows 0-2 the axes, row 3 the point).
struct Frames {
    KaMatrix4 f0, f1;
    const double *axis0(int k) const { return f0 + 4 * k; }
    const double *axis1(int k) const { return f1 + 4 * k; }
    Vec d() const { return sub(f0 + 12, f1 + 12); }
};

enum FreeMotion { kFreeRotation, kFreeTranslation, kFreeNone };

struct Case {
    std::string name;
    std::function<ZkConstraint *(TwoParts &)> build;
    // The violation after a step (m, rad, or m/s and rad/s for the velocity
    // couplings) and the bound of its largest value. A position is measured
    // in the frames after the step; a velocity coupling in those before it,
    // the axes its row was built on.
    std::function<double(const Frames &after, const Frames &before, ZkConstraint *, TwoParts &)> violation;
    double bound;
    FreeMotion free;
    bool internal;   // no slot holds the world: momentum gains exactly M g t
};

double maxOf(std::initializer_list<double> values) { return *std::max_element(values.begin(), values.end()); }

Vec angularVelocity(ZkPart *p)
{
    double w[3];
    p->getAngularVelocity(w);
    return {w[0], w[1], w[2]};
}

Vec linearVelocity(ZkPart *p)
{
    double v[3];
    p->getLinearVelocity(v);
    return {v[0], v[1], v[2]};
}

// R_b R_a^T of the two parts, row-major 3 x 3.
void relativeRotation(const TwoParts &s, double out[9])
{
    const ZkTransform &ta = s.a->getTransform(), &tb = s.b->getTransform();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = tb[r][0] * ta[c][0] + tb[r][1] * ta[c][1] + tb[r][2] * ta[c][2];
}

// Part b's origin in part a's frame.
Vec relativePosition(const TwoParts &s)
{
    const ZkTransform &ta = s.a->getTransform(), &tb = s.b->getTransform();
    const double d[3] = {tb[3][0] - ta[3][0], tb[3][1] - ta[3][1], tb[3][2] - ta[3][2]};
    return {dot(d, ta[0]), dot(d, ta[1]), dot(d, ta[2])};
}

double rotationBetween(const double a[9], const double b[9])
{
    double trace = 0;
    for (int k = 0; k < 9; ++k)
        trace += a[k] * b[k];
    return std::acos(std::max(-1.0, std::min(1.0, (trace - 1) / 2)));
}

std::vector<Case> cases()
{
    std::vector<Case> list;
    list.push_back({"hinge",
                    [](TwoParts &s) { return new ZkHinge(s.a, s.b, kAnchor, kZ); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({norm(f.d()), angle(f.axis0(0), f.axis1(0))});
                    },
                    1e-3, kFreeRotation, true});
    list.push_back({"prismatic",
                    [](TwoParts &s) { return new ZkPrismatic(s.a, s.b, kAnchor, kX); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({std::fabs(dot(f.d(), f.axis0(1))), std::fabs(dot(f.d(), f.axis0(2))),
                                      rotationAngle(f.f0, f.f1)});
                    },
                    1e-3, kFreeTranslation, true});
    list.push_back({"ball and socket",
                    [](TwoParts &s) { return new ZkBallAndSocket(s.a, s.b, kAnchor, nullptr); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) { return norm(f.d()); }, 1e-3,
                    kFreeRotation, true});
    list.push_back({"universal",
                    [](TwoParts &s) { return new ZkUniversal(s.a, s.b, kAnchor, kZ, kY); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({norm(f.d()), std::fabs(dot(f.axis0(0), f.axis1(1)))});
                    },
                    1e-3, kFreeRotation, true});
    list.push_back({"cylindrical",
                    [](TwoParts &s) { return new ZkCylindrical(s.a, s.b, kAnchor, kX); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({std::fabs(dot(f.d(), f.axis0(1))), std::fabs(dot(f.d(), f.axis0(2))),
                                      angle(f.axis0(0), f.axis1(0))});
                    },
                    1e-3, kFreeTranslation, true});
    list.push_back({"homokinetic",
                    [](TwoParts &s) { return new ZkHomokinetic(s.a, s.b, kAnchor, kX); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) { return norm(f.d()); }, 1e-3,
                    kFreeRotation, true});
    list.push_back({"double hinge",
                    [](TwoParts &s) {
                        const ZkReal p0[3] = {0.2, 0, 0}, p1[3] = {0.3, 0, 0};
                        return new ZkDoubleHinge(s.a, s.b, p0, p1, kZ, kX);
                    },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({std::fabs(norm(f.d()) - 0.1), std::fabs(dot(f.d(), f.axis0(0))),
                                      angle(f.axis0(0), f.axis1(0))});
                    },
                    1e-3, kFreeRotation, true});
    list.push_back({"angular-1 position-3",
                    [](TwoParts &s) { return new ZkAngular1Position3(s.a, s.b, kAnchor, kZ, kX); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) { return angle(f.axis0(0), f.axis1(0)); },
                    1e-3, kFreeTranslation, true});
    list.push_back({"angular-2 position-3",
                    [](TwoParts &s) { return new ZkAngular2Position3(s.a, s.b, kAnchor, kZ, kX); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return std::fabs(dot(f.axis0(0), f.axis1(1)));
                    },
                    1e-3, kFreeTranslation, true});
    list.push_back({"angular-3",
                    [](TwoParts &s) { return new ZkAngular3(s.a, s.b, kZ); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) { return rotationAngle(f.f0, f.f1); }, 1e-3,
                    kFreeTranslation, true});
    list.push_back({"linear 1",
                    [](TwoParts &s) { return new ZkLinear1(s.a, s.b, kAnchor, kX); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) { return std::fabs(dot(f.d(), f.axis1(0))); },
                    1e-3, kFreeTranslation, true});
    list.push_back({"linear 2",
                    [](TwoParts &s) { return new ZkLinear2(s.a, s.b, kAnchor, kX); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({std::fabs(dot(f.d(), f.axis1(1))), std::fabs(dot(f.d(), f.axis1(2)))});
                    },
                    1e-3, kFreeRotation, true});
    list.push_back({"linear 3",
                    [](TwoParts &s) {
                        ZkLinear3 *j = new ZkLinear3(s.a, s.b, kAnchor, nullptr);
                        j->setAxes(kX, kY);
                        return j;
                    },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({std::fabs(dot(f.d(), f.axis1(1))), std::fabs(dot(f.d(), f.axis1(2))),
                                      std::fabs(dot(f.axis0(1), f.axis1(0)))});
                    },
                    1e-3, kFreeRotation, true});
    list.push_back({"distance",
                    [](TwoParts &s) { return new ZkDistanceJoint(s.a, s.b, 0.5); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) { return std::max(0.0, norm(f.d()) - 0.5); },
                    1e-3, kFreeRotation, true});
    // The cone's row appears once the axes have left the cone, so a step can
    // overshoot by the relative turn of one step (about 1 rad/s x 0.01 s).
    list.push_back({"cone",
                    [](TwoParts &s) {
                        ZkConeConstraint *j = new ZkConeConstraint(s.a, s.b, kX, kX);
                        j->setHalfAngle(0.3);
                        return j;
                    },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return std::max(0.0, angle(f.axis0(0), f.axis1(0)) - 0.3);
                    },
                    1e-2, kFreeRotation, true});
    // The motor runs the relative turn about the primary axis at 0.5 rad/s.
    list.push_back({"motor",
                    [](TwoParts &s) {
                        ZkMotorConstraint *j = new ZkMotorConstraint(s.a, s.b, kAnchor, kZ, kX);
                        j->setMotorParameters(0, 0.5, 1e6, 0);
                        j->setControl(0, ZkConstraint::kControlMotorized);
                        return j;
                    },
                    [](const Frames &, const Frames &f, ZkConstraint *, TwoParts &s) {
                        const Vec wa = angularVelocity(s.a), wb = angularVelocity(s.b);
                        const Vec rel = {wa.x - wb.x, wa.y - wb.y, wa.z - wb.z};
                        return std::fabs(dot(rel, f.axis0(0)) - 0.5);
                    },
                    1e-6, kFreeTranslation, true});
    // Gear: w_a . a0 + r w_b . a1 = 0 with r = 2.
    list.push_back({"gear",
                    [](TwoParts &s) {
                        ZkGearRatio *j = new ZkGearRatio();
                        j->setParts(s.a, s.b);
                        j->setPartAttachmentAxis(0, kZ);
                        j->setPartAttachmentAxis(1, kZ);
                        KdtGearRatioSetRatio(j->getLokConstraint(), 2);
                        return j;
                    },
                    [](const Frames &, const Frames &f, ZkConstraint *, TwoParts &s) {
                        return std::fabs(dot(angularVelocity(s.a), f.axis0(0)) +
                                         2 * dot(angularVelocity(s.b), f.axis1(0)));
                    },
                    1e-6, kFreeRotation, true});
    // Screw: w_a . a0 - r v_b . a1 = 0 with r = 0.5 (m per rad). Its empty
    // reference slots are the world, which takes the thrust: not internal.
    list.push_back({"screw",
                    [](TwoParts &s) {
                        ZkScrewJoint *j = new ZkScrewJoint();
                        j->setParts(s.a, s.b);
                        j->setPartAttachmentAxis(0, kX);
                        j->setPartAttachmentAxis(1, kX);
                        KdtScrewJointSetRatio(j->getLokConstraint(), 0.5);
                        return j;
                    },
                    [](const Frames &, const Frames &f, ZkConstraint *, TwoParts &s) {
                        return std::fabs(dot(angularVelocity(s.a), f.axis0(0)) -
                                         0.5 * dot(linearVelocity(s.b), f.axis1(0)));
                    },
                    1e-6, kFreeRotation, false});
    // Winch: drum a winds the cable from the world point (0.5, 1, 0) to b;
    // the cable (which pulls, never pushes) is no longer than the wound
    // distance, which follows the drum's turn at 0.1 m per rad.
    list.push_back({"winch",
                    [](TwoParts &s) {
                        // The drum turns about its own axis only (a drum sits in its
                        // bearings; a tumbling one has no turn the cable could follow).
                        ZkReal w[3];
                        s.a->getAngularVelocity(w);
                        s.a->setAngularVelocity(0, 0, w[2]);
                        ZkWinch *j = new ZkWinch();
                        j->setPart(0, s.a);
                        j->setPart(2, s.b);
                        // The drum's axis, and the same axis for its reference slot 3
                        // (the world), against which its turn is measured.
                        j->setPartAttachmentAxis(0, kZ);
                        j->setPartAttachmentAxis(3, kZ);
                        j->setPartAttachmentPosition(1, 0.5, 1, 0);
                        j->setPartAttachmentPositionRel(2, 0, 0, 0);
                        LokdConstraintID r = j->getLokConstraint();
                        KdtWinchJointSetRatio(r, 0.1);
                        // Positional (the default): distance = (reference - drum turn) x
                        // ratio, the reference making it the 1 m the cable has now.
                        reinterpret_cast<LokdWinchJoint *>(r)->differentialReferencePosition = 10;
                        return j;
                    },
                    [](const Frames &, const Frames &f, ZkConstraint *j, TwoParts &s) {
                        ZkReal p1[3], p2[3];
                        j->getPartAttachmentPosition(1, p1);
                        j->getPartAttachmentPosition(2, p2);
                        // The record's distance is the drum's at the step's start;
                        // carried to its end by the step's turn.
                        const double distance = KdtWinchJointGetDistance(j->getLokConstraint()) -
                                                0.1 * dot(angularVelocity(s.a), f.axis0(0)) * 0.01;
                        return std::max(0.0, norm(sub(p1, p2)) - distance);
                    },
                    1e-3, kFreeRotation, false});
    // Differential with two parts (the third slot empty): w_a . a0 + w_b . a1 = 0.
    list.push_back({"differential",
                    [](TwoParts &s) {
                        ZkDifferential *j = new ZkDifferential();
                        j->setParts(s.a, s.b);
                        j->setPartAttachmentAxis(0, kY);
                        j->setPartAttachmentAxis(1, kY);
                        return j;
                    },
                    [](const Frames &, const Frames &f, ZkConstraint *, TwoParts &s) {
                        return std::fabs(dot(angularVelocity(s.a), f.axis0(0)) +
                                         dot(angularVelocity(s.b), f.axis1(0)));
                    },
                    1e-6, kFreeRotation, true});
    // Wheels: chassis a, wheel b centred at its origin, steering axis y,
    // spin axis z.
    list.push_back({"car wheel",
                    [](TwoParts &s) {
                        ZkCarWheel *j = new ZkCarWheel();
                        const ZkReal centre[3] = {0.5, 0, 0};
                        j->setPartAndAttachment(0, s.a, centre, kY, kZ);
                        j->setPartAndAttachment(1, s.b, centre, kY, kZ);
                        return j;
                    },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({std::fabs(dot(f.d(), f.axis0(1))), std::fabs(dot(f.d(), f.axis0(2))),
                                      std::fabs(dot(f.axis0(0), f.axis1(1)))});
                    },
                    1e-3, kFreeRotation, true});
    list.push_back({"wheel constraint",
                    [](TwoParts &s) {
                        ZkWheelConstraint *j = new ZkWheelConstraint();
                        const ZkReal centre[3] = {0.5, 0, 0};
                        j->setPartAndAttachment(0, s.a, centre, kY, kZ);
                        j->setPartAndAttachment(1, s.b, centre, kY, kZ);
                        return j;
                    },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({norm(f.d()), std::fabs(dot(f.axis0(0), f.axis1(1)))});
                    },
                    1e-3, kFreeRotation, true});
    list.push_back({"relative position and orientation",
                    [](TwoParts &s) { return new ZkRPRO(s.a, s.b, kAnchor); },
                    [](const Frames &f, const Frames &, ZkConstraint *, TwoParts &) {
                        return maxOf({norm(f.d()), rotationAngle(f.f0, f.f1)});
                    },
                    1e-3, kFreeNone, true});
    return list;
}

using JointKinematics = FrameTest;

TEST_F(JointKinematics, EveryJointHoldsWhatItRemovesAndFreesTheRest)
{
    const double h = 0.01;
    for (const Case &k : cases()) {
        SCOPED_TRACE(k.name);
        TwoParts s;
        s.randomVelocities(51);
        ZkConstraint *joint = k.build(s);
        s.add(joint);
        ASSERT_TRUE(joint->isEnabledInternal());
        const Vec p0 = s.momentum();
        double rotation0[9];
        relativeRotation(s, rotation0);
        const Vec position0 = relativePosition(s);
        double worst = 0, moved = 0, momentumError = 0;
        Frames before;
        KdtConstraintGetWorldFrame(joint->getLokConstraint(), 0, before.f0);
        KdtConstraintGetWorldFrame(joint->getLokConstraint(), 1, before.f1);
        for (int n = 1; n <= kKinematicSteps; ++n) {
            s.step();
            Frames after;
            KdtConstraintGetWorldFrame(joint->getLokConstraint(), 0, after.f0);
            KdtConstraintGetWorldFrame(joint->getLokConstraint(), 1, after.f1);
            worst = std::max(worst, k.violation(after, before, joint, s));
            before = after;
            const Vec p = s.momentum();
            const Vec expected = {p0.x, p0.y - 3 * kGravity * h * n, p0.z};
            momentumError = std::max(momentumError, norm({p.x - expected.x, p.y - expected.y, p.z - expected.z}));
            double rotation[9];
            relativeRotation(s, rotation);
            const Vec position = relativePosition(s);
            const Vec shift = {position.x - position0.x, position.y - position0.y, position.z - position0.z};
            moved = std::max(moved, k.free == kFreeRotation ? rotationBetween(rotation0, rotation) : norm(shift));
        }
        EXPECT_LT(worst, k.bound);
        if (k.internal) {
            EXPECT_LT(momentumError, 1e-9) << "the joint's forces are not internal";
        }
        if (k.free != kFreeNone) {
            EXPECT_GT(moved, 0.05) << "the free motion did not move";
        } else {
            EXPECT_LT(moved, 2e-3);
        }
    }
}

// Spring: the parts' separation oscillates about the natural length with
// the period 2 pi sqrt(mu / k) of their reduced mass mu = m_a m_b / (m_a + m_b),
// whatever the common motion under gravity; within 1 %.
TEST_F(JointKinematics, SpringOscillatesWithItsPeriod)
{
    TwoParts s;
    const double k = 20, mu = 1.0 * 2.0 / 3.0, length = 0.4;
    ZkSpring *spring = new ZkSpring(s.a, s.b, length, k, 0);
    s.add(spring);
    s.a->setLinearVelocity(0.3, 0.8, -0.2);
    s.b->setLinearVelocity(0.3, 0.8, -0.2);
    double last = 0.5 - length, lastTime = 0, firstCrossing = -1, crossing = -1;
    int crossings = 0;
    const double h = 0.01;
    for (int n = 1; n <= 500; ++n) {
        s.step();
        double pa[3], pb[3];
        s.a->getPosition(pa);
        s.b->getPosition(pb);
        const double x = norm(sub(pb, pa)) - length, t = n * h;
        if (last < 0 && x >= 0) {  // upward zero crossing, interpolated
            crossing = lastTime + h * (-last) / (x - last);
            if (firstCrossing < 0)
                firstCrossing = crossing;
            else
                ++crossings;
        }
        last = x;
        lastTime = t;
    }
    ASSERT_GE(crossings, 1);
    const double period = (crossing - firstCrossing) / crossings;
    EXPECT_NEAR(period, 2 * M_PI * std::sqrt(mu / k), 0.01 * 2 * M_PI * std::sqrt(mu / k));
}

} // namespace
