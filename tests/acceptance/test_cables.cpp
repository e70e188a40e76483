// Cables built as a host builds them (a ZkCable with its properties, its
// ends fastened through joints the cable registers or through its
// attachments, paying out through its elongation), checked against the
// mechanics of ropes: a rope hanging between two points takes the shape of
// the catenary, a heavy mass on a cable swings as a simple pendulum, and a
// winch's housing never touches the stretch of cable that leaves it.
// Gravity is 9.8 m/s^2 along -z.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "acceptance_scene.h"
#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkintersectresult.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkprismatic.h"

namespace test_cables {

using namespace Zk;

const double kG = 9.8; // m/s^2
const double kPi = 3.14159265358979323846;

// A scene under 9.8 m/s^2, with room for a cable's geometries and pairs.
struct CableScene : acceptance::Scene {
    explicit CableScene(int maxGeometries = 256, int maxPairs = 2048) : Scene(maxGeometries, maxPairs)
    {
        universe->setGravity(0, 0, -kG);
    }
    // A part without mass (it never moves) at the point, carrying nothing.
    ZkPart *anchor(const ZkVector3 &at)
    {
        ZkPart *p = new ZkPart();
        p->setPosition(at.data());
        universe->addEntity(p);
        return p;
    }
};

// A rope rather than a rod: the segments' torsion and bending springs
// 0.1 N m^2 per unit length (the defaults 10^5 and 10^4), so that bending
// reaches only about sqrt(EI / T) = 0.05 m along the rope under the scenes'
// tensions; the stretch stays the default's (10^5 N per unit strain). Level
// of detail and the parking of resting parts off: the part count and their
// control stay the scene's own; the world's sleeping off, so that a slow
// swing is not taken for rest.
void makeRope(ZkCableProperties *p)
{
    p->setRelaxConstraint(ZkPrismatic::kConstraintA0, 0.1, 0.01);
    p->setRelaxConstraint(ZkPrismatic::kConstraintA1, 0.1, 0.01);
    p->setRelaxConstraint(ZkPrismatic::kConstraintA2, 0.1, 0.01);
    p->setLODTestFrameCount(INT_MAX, INT_MAX);
    p->setSleepTestEnabled(false);
    p->setAutoSleepThreshold(0, 0, 0, 0);
}

// Fastens the cable's end (0 the first part, 1 the last) to the outside
// part by a ball joint at the end part's origin, registered with the cable.
void pin(ZkCable *cable, int end, ZkPart *outside)
{
    ZkPart *part = end == 0 ? cable->getCablePart(0, 0) : cable->getCableLastPart(0);
    const ZkVector3 at = part->getPosition();
    const ZkReal axis[3] = {1, 0, 0};
    cable->registerAttachmentConstraint(new ZkBallAndSocket(outside, part, at.data(), axis));
}

// ---- the catenary ----

// A flexible, inextensible rope of length S hanging between two points at
// one height a span d apart takes the catenary z = a cosh(x / a) with
// S = 2 a sinh(d / (2 a)); it sags a (cosh(d / (2 a)) - 1) at the middle.
// For S = 10 m and d = 8 m: a = 3.38202 m and the sag is 2.65438 m. The
// cable is a chain of straight uniform links; such a chain's joints lie on
// the funicular polygon of its links' weights, whose middle sags 2.6580 m
// for 20 links and 2.6553 m for 40 (0.14 % and 0.03 % beyond the
// catenary's), and the rope's own stretch under its 30 to 60 N of tension
// (6 mm over 10 m) adds 2 mm more.
double catenarySag(double length, double span)
{
    double lo = 1e-3 * span, hi = 1e3 * span; // 2 a sinh(d / 2a) falls with a towards d
    for (int i = 0; i < 200; ++i) {
        const double a = 0.5 * (lo + hi);
        (2 * a * std::sinh(span / (2 * a)) > length ? lo : hi) = a;
    }
    const double a = 0.5 * (lo + hi);
    return a * (std::cosh(span / (2 * a)) - 1);
}

// The rope starts as a V of two straight 5 m arms (a 3-4-5 triangle: 3 m
// deep, 0.35 m deeper than the catenary), its ends held by ball joints to
// fixed anchors; a damping rate of 1/s on every part's velocity settles
// its swing without moving its rest, which it reaches in 30 s.
TEST(Cables, RopeBetweenTwoPointsAtOneHeightSagsAsTheCatenary)
{
    acceptance::MessageCount messages;
    CableScene scene;
    const double length = 10.0, span = 8.0, top = 5.0, density = 1.0; // m, m, m, kg/m
    const int links = acceptance::scaled(40, 20);
    ZkArray<ZkVector3> points;
    for (int i = 0; i <= links; ++i) {
        const double x = span * i / links - span / 2;
        points.push_back(ZkVector3(x, 0, top - 3.0 * (1 - std::fabs(x) / (span / 2))));
    }
    ZkCable *rope = new ZkCable("rope", points, density, links + 1);
    ZkCableProperties *p = rope->getProperties();
    makeRope(p);
    p->setVelocityDamping(1.0 * density * p->getSegmentLengthMin(), 0);
    scene.universe->addAssembly(rope);
    ASSERT_EQ(rope->getCablePartCount(0), links + 1);
    ASSERT_NEAR(rope->getRestLength(), length, 1e-12);
    pin(rope, 0, scene.anchor(ZkVector3(-span / 2, 0, top)));
    pin(rope, 1, scene.anchor(ZkVector3(span / 2, 0, top)));

    scene.step(3000);
    const ZkPart *middle = rope->getCablePart(0, links / 2);
    const double sag = top - middle->getPosition()[2];
    const double expected = catenarySag(length, span);
    EXPECT_NEAR(expected, 2.654, 5e-4);
    EXPECT_NEAR(sag, expected, 0.03 * expected);
    // At rest, and held where it was fastened.
    double fastest = 0;
    for (int i = 0; i <= links; ++i)
        fastest = std::fmax(fastest, acceptance::speed(rope->getCablePart(0, i)));
    EXPECT_LT(fastest, 1e-3);
    EXPECT_NEAR(acceptance::distance(rope->getCablePart(0, 0)->getPosition(), ZkVector3(-span / 2, 0, top)), 0, 1e-3);
    EXPECT_NEAR(acceptance::distance(rope->getCableLastPart(0)->getPosition(), ZkVector3(span / 2, 0, top)), 0, 1e-3);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    std::printf("catenary, %d links: sag %.5f m (catenary %.5f m, %+.3f %%), length %.5f m, fastest part %.1e m/s\n",
                links, sag, expected, 100 * (sag / expected - 1), rope->getCurrentLength(), fastest);
}

// ---- the pendulum ----

// A cable fastened to a fixed point at its start and to a heavy ball at its
// end, both through the cable's own attachments (ball joints; the second
// lays the cable straight between the two points), swings as a simple
// pendulum of length L, the distance from the fixed point to the ball's
// centre, where its joint holds the cable: T = 2 pi sqrt(L / g) for a small
// amplitude. The scene's departures from the simple pendulum, each well
// inside the 2 % bound: the ball's own inertia (radius r: T grows as
// sqrt(1 + 2 r^2 / (5 L^2)), +0.05 %), the cable's mass m (a uniform rod
// beside the ball M: T shrinks by about m / (12 M), -0.17 %), its stretch
// under the ball's weight (M g / 10^5 N, +0.05 % in T) and the amplitude
// (+theta^2 / 16, +0.02 % at 0.05 rad).
//
// The links (0.01 kg, 0.1 m) carry a thousand times their weight: pulled
// at their ends they rock at w = sqrt(T (l / 2) / I), about 750 rad/s,
// which a step of 0.01 s follows only through the stiffness the segment
// joints' pull gives them. Without it the rope tore here: its joints opened
// by 0.7 mm a step at first, and it was 14 m long after 7 s.
TEST(Cables, HeavyEndMassSwingsWithThePeriodOfASimplePendulum)
{
    acceptance::MessageCount messages;
    CableScene scene;
    const double L = 2.0, M = 10.0, r = 0.1, density = 0.1, theta = 0.05; // m, kg, m, kg/m, rad
    const ZkVector3 pivot(0, 0, 4);
    const ZkVector3 down(std::sin(theta), 0, -std::cos(theta));
    const ZkVector3 centre = pivot + down * L;
    ZkCable *cable = new ZkCable("pendulum", density, ZkCableProperties::kGeometryNone, 0.01, 0.04, 0.2, L, 21, pivot,
                                 down, 40, false);
    makeRope(cable->getProperties());
    scene.universe->addAssembly(cable);
    ZkPart *ball = scene.sphere(r, M, centre[0], centre[1], centre[2]);
    ZkCable::Attachment ends[2];
    ZkPart *held[2] = {scene.anchor(pivot), ball};
    const ZkVector3 at[2] = {pivot, centre};
    for (int end = 0; end < 2; ++end) {
        ZkTransform tm; // the world's axes, at the point
        tm.setTranslation(at[end]);
        ends[end].setPart(held[end]);
        ends[end].setType(ZkConstraintAttachment::kAttachmentRelativePart);
        ends[end].setTransform(tm);
        ends[end].setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        cable->setAttachment(ends[end], end);
    }
    ASSERT_NEAR(cable->getRestLength(), L, 1e-9);
    ASSERT_NEAR(acceptance::distance(cable->getCableLastPart(0)->getPosition(), centre), 0, 1e-9);

    // Periods from the times the ball crosses x = 0 going towards +x
    // (interpolated between steps).
    std::vector<double> crossings;
    double x = ball->getPosition()[0];
    const int steps = acceptance::scaled(1300, 700);
    for (int i = 1; i <= steps; ++i) {
        scene.step();
        const double next = ball->getPosition()[0];
        if (x < 0 && next >= 0)
            crossings.push_back(acceptance::kStep * (i - 1 + x / (x - next)));
        x = next;
    }
    ASSERT_GE(crossings.size(), 2u);
    const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    const double expected = 2 * kPi * std::sqrt(L / kG);
    EXPECT_NEAR(period, expected, 0.02 * expected);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
    std::printf("pendulum, L %.3f m: period %.5f s over %zu swings (2 pi sqrt(L / g) %.5f s, %+.3f %%), length now "
                "%.5f m\n",
                L, period, crossings.size() - 1, expected, 100 * (period / expected - 1),
                acceptance::distance(ball->getPosition(), pivot));
}

// ---- the winch ----

// Reads, after the cable's own subscriber, what it left of the contacts
// between the winch's geometry and the cable's parts: per step, how many
// enabled contacts touched parts nearer the cable's start than the culling
// length (none may) and parts at it or beyond (some must), and how many
// touching pairs the start zone had at all.
struct WinchObserver : ZkUniverse::IntersectSubscriber {
    ZkCable *cable = nullptr;
    const ZkCollisionGeometry *winch = nullptr;
    double cullingLength = 0;
    int within = 0, beyond = 0, zonePairs = 0; // this step
    double nearestTouched = 1e300;             // m along the cable, any step

    void notifyDisjoint(ZkUniverse::eIntersectEventType, ZkIntersectResult *) override {}
    void notifyIntersect(ZkUniverse::eIntersectEventType, ZkIntersectResult *result,
                         ZkDynamicsResponseInput *input) override
    {
        if (!result || !result->isPairTouching() || !input)
            return;
        ZkCollisionGeometry *g[2] = {nullptr, nullptr};
        result->getCollisionGeometryPair(&g[0], &g[1]);
        for (int side = 0; side < 2; ++side) {
            if (g[1 - side] != winch || !g[side])
                continue;
            int section = -1;
            const int index = cable->getPartIndex(static_cast<const ZkPart *>(g[side]->getEntity()), &section);
            if (index < 0 || section != 0)
                continue;
            const double along = cable->getLengthAtPart(0, index);
            int enabled = 0;
            auto *contacts = static_cast<ZkDynamicsContactInput *>(input);
            for (auto it = contacts->dynamicsContactBegin(); it != contacts->dynamicsContactEnd(); ++it)
                enabled += (*it)->isEnabled() ? 1 : 0;
            if (along < cullingLength) {
                ++zonePairs;
                within += enabled;
            } else {
                beyond += enabled;
            }
            if (enabled)
                nearestTouched = std::fmin(nearestTouched, along);
        }
    }
};

// A winch drum (a fixed cylinder of radius 0.5 m across y) with 2 m of
// capsule cable (radius 0.02 m, 0.1 m links, 1 kg/m) wound from its top a
// quarter turn over the side and hanging from there; the first part is held
// at the top of the drum by a ball joint the cable registers. The drum's
// geometry is listed as culled within 0.3 m of the cable's start (the
// stretch still wound on it, whose links cut into the drum as chords), the
// cable settles for 1 s and pays out at 0.5 m/s for 2 s, sliding round the
// frictionless drum. Listed, no contact ever joins the drum to a part nearer
// the start than 0.3 m, and the wound stretch beyond it keeps resting on
// the drum every step; unlisted, the same scene does touch the start zone
// (and its chords, pushed out, jolt the cable off the drum now and then).
TEST(Cables, CulledStartZoneNeverTouchesItsWinchWhileTheCablePaysOut)
{
    const double R = 0.5, r = 0.02, link = 0.1, length = 2.0, culling = 0.3, speed = 0.5; // m, m/s
    const int settle = acceptance::scaled(100, 50), payOut = acceptance::scaled(200, 100);
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        acceptance::MessageCount messages;
        WinchObserver observer;
        CableScene scene;
        const ZkVector3 centre(0, 0, 3);
        ZkPart *drum = new ZkPart();
        ZkTransform tm;
        tm.setRotationFromEulerAngles(-kPi / 2, 0, 0, ZkEulerAngles::kXYZs); // the cylinder's z along y
        tm.setTranslation(centre);
        drum->setTransform(tm);
        drum->addGeometry(new ZkCylinder(R, 0.4), static_cast<ZkMaterial *>(nullptr), nullptr, 1);
        scene.universe->addEntity(drum);

        // The cable's path: a quarter turn at the capsules' radius over the
        // drum, from its top towards +x, then straight down.
        const double wound = (R + r) * kPi / 2;
        ZkArray<ZkVector3> points;
        for (int i = 0; i * link <= length + 1e-9; ++i) {
            const double s = i * link;
            if (s <= wound)
                points.push_back(centre + ZkVector3(std::sin(s / (R + r)), 0, std::cos(s / (R + r))) * (R + r));
            else
                points.push_back(centre + ZkVector3(R + r, 0, -(s - wound)));
        }
        const int parts = static_cast<int>(points.size());
        ZkCable *cable = new ZkCable("winch rope", points, 1.0, parts + 20);
        ZkCableProperties *p = cable->getProperties();
        makeRope(p);
        cable->setCableGeometryType(ZkCableProperties::kGeometryCapsule, r);
        p->setVelocityDamping(1.0 * p->getLinearDensity() * p->getSegmentLengthMin(), 0);
        p->setCullingLength(culling);
        if (listed)
            p->addCollisionGeometryToBeCulledWithinLength(drum->getCollisionGeometry(0));
        scene.universe->addAssembly(cable);
        pin(cable, 0, drum);

        observer.cable = cable;
        observer.winch = drum->getCollisionGeometry(0);
        observer.cullingLength = culling;
        for (auto event : {kIntersectNewTouching, kIntersectStillTouching})
            scene.universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event,
                                                   &observer, 1000);
        int within = 0, zonePairs = 0, stepsWithoutBeyond = 0;
        for (int i = 0; i < settle + payOut; ++i) {
            if (i == settle)
                cable->setElongationVelocity(speed);
            observer.within = observer.beyond = observer.zonePairs = 0;
            scene.step();
            within += observer.within;
            zonePairs += observer.zonePairs;
            stepsWithoutBeyond += observer.beyond == 0 ? 1 : 0;
        }
        // The start zone lies on the drum: its pairs touch in every step.
        EXPECT_GE(zonePairs, settle + payOut);
        if (listed) {
            EXPECT_EQ(within, 0);
            EXPECT_GE(observer.nearestTouched, culling);
            EXPECT_EQ(stepsWithoutBeyond, 0);
        } else {
            // The drum pushes the chords of the wound stretch out: the
            // cable jumps off the drum now and then.
            EXPECT_GT(within, 0);
            EXPECT_LT(observer.nearestTouched, culling);
        }
        // It paid out 1 m (less the step it starts in) and still rests on the drum.
        const double paid = cable->getRestLength() - length;
        EXPECT_NEAR(paid, speed * acceptance::kStep * (payOut - 1), 2 * speed * acceptance::kStep);
        EXPECT_GT(cable->getCablePartCount(0), parts);
        EXPECT_NEAR(acceptance::distance(cable->getCablePart(0, 0)->getPosition(), centre + ZkVector3(0, 0, R + r)),
                    0, 1e-3);
        // Unlisted, the chords' deep contacts can end a pivoting solve on a
        // cycle (repaired, and reported in the debug configuration).
        if (listed) {
            EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
        }
        std::printf("winch, culling %s: %d start-zone pairs, %d of their contacts enabled, nearest touched part "
                    "%.3f m along; paid out %.3f m, %d parts\n",
                    listed ? "listed" : "not listed", zonePairs, within, observer.nearestTouched, paid,
                    cable->getCablePartCount(0));
    }
}

} // namespace test_cables
