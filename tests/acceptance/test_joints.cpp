// Parts joined by hinges and ball-and-socket joints: a physical pendulum,
// a long chain, and a wheel driven by a hinge's motor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "acceptance_scene.h"
#include "api/collision/zkcylinder.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkhinge.h"

namespace {

using namespace acceptance;
using Zk::ZkPart;

// A 1 m rod (a 0.1 x 0.1 x 1 m box of 1 kg) hanging from a hinge about y at
// its top end, released 0.02 rad from the vertical. Its period is that of
// the physical pendulum, T = 2 pi sqrt(I / (m g d)) with I the inertia about
// the hinge and d = 0.5 m (1.6395 s; the amplitude lengthens it by
// theta^2 / 16 = 2.5e-5). Measured between the first and the fifth
// downward crossing of the vertical (linear interpolation between steps):
// within 0.2 %.
TEST(Pendulum, SmallAmplitudePeriodIsThePhysicalPendulums)
{
    MessageCount messages;
    Scene s;
    const double m = 1, L = 1, w = 0.1, theta0 = 0.02;
    ZkPart *rod = s.body(new Zk::ZkBox(w, w, L), m, 0, 0, 0);
    Zk::ZkTransform tm;
    tm.setRotation(Zk::ZkVector3(std::cos(theta0), 0, -std::sin(theta0)), Zk::ZkVector3(0, 1, 0),
                   Zk::ZkVector3(std::sin(theta0), 0, std::cos(theta0)));
    rod->setTransform(tm);
    // Centre 0.5 m below the pivot at the origin, along the rod.
    rod->setPosition(0.5 * L * std::sin(theta0), 0, -0.5 * L * std::cos(theta0));
    const Zk::ZkReal pivot[3] = {0, 0, 0}, axis[3] = {0, 1, 0};
    s.universe->addConstraint(new Zk::ZkHinge(rod, nullptr, pivot, axis));

    const double I = m * (w * w + L * L) / 12 + m * 0.25 * L * L;
    const double expected = 2 * M_PI * std::sqrt(I / (m * kG * 0.5 * L));
    std::vector<double> crossings;  // times the rod swings through the vertical towards -x
    double previous = rod->getPosition()[0];
    for (int n = 1; n <= 1000 && crossings.size() < 5; ++n) {
        s.step();
        const double x = rod->getPosition()[0];
        if (previous > 0 && x <= 0)
            crossings.push_back((n - 1 + previous / (previous - x)) * kStep);
        previous = x;
    }
    ASSERT_EQ(crossings.size(), 5u);
    const double period = (crossings[4] - crossings[0]) / 4;
    std::printf("pendulum: period %.5f s, physical pendulum %.5f s (%.3f %%)\n", period, expected,
                100 * (period - expected) / expected);
    EXPECT_NEAR(period, expected, 0.002 * expected);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// A chain of `links` rods (0.05 x 0.05 x 1 m boxes of 1 kg) joined end to
// end by ball-and-socket joints, the first held to the world at the origin.
// Rods that do not collide: a gap of 0.1 m separates neighbours.
struct Chain {
    std::vector<ZkPart *> links;
    double link = 1;

    // Along +x from the origin (horizontal) or -z (hanging).
    Chain(Scene &s, int count, bool horizontal)
    {
        const double d[3] = {horizontal ? 1.0 : 0.0, 0, horizontal ? 0.0 : -1.0};
        for (int i = 0; i < count; ++i) {
            ZkPart *p = s.body(new Zk::ZkBox(horizontal ? 0.9 : 0.05, 0.05, horizontal ? 0.05 : 0.9), 1,
                               (i + 0.5) * d[0], 0, (i + 0.5) * d[2]);
            const Zk::ZkReal joint[3] = {i * d[0], 0, i * d[2]};
            s.universe->addConstraint(new Zk::ZkBallAndSocket(p, i ? links.back() : nullptr, joint, nullptr));
            links.push_back(p);
        }
        axis = horizontal ? 0 : 2;
        sign = horizontal ? 1 : -1;
    }
    // The link's end along its own long axis (the row `axis` of its
    // transform), towards the free end (+1) or the pivot (-1).
    Zk::ZkVector3 end(const ZkPart *p, double towardsFree) const
    {
        const Zk::ZkTransform &tm = p->getTransform();
        const Zk::ZkVector3 &c = tm.getTranslation();
        Zk::ZkVector3 out;
        for (int k = 0; k < 3; ++k)
            out[k] = c[k] + towardsFree * sign * 0.5 * link * tm[axis][k];
        return out;
    }
    double largestGap() const
    {
        double worst = 0;
        Zk::ZkVector3 previous(0, 0, 0);  // the world pivot
        for (const ZkPart *p : links) {
            worst = std::fmax(worst, distance(end(p, -1), previous));
            previous = end(p, +1);
        }
        return worst;
    }
    int axis, sign;
};

// Hanging straight down at rest for 1 s, the joints of a 100-link chain
// stay closed to 1e-6 m (the top joint carries 981 N).
TEST(Chain, HangingHundredLinksKeepTheirJointsClosed)
{
    MessageCount messages;
    const int count = scaled(100, 30);
    Scene s(count + 8, 64);
    Chain c(s, count, false);
    double worst = 0;
    for (int n = 0; n < 100; ++n) {
        s.step();
        worst = std::fmax(worst, c.largestGap());
    }
    std::printf("hanging chain of %d: largest joint gap %.3e m\n", count, worst);
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// Released horizontally, the 100-link chain falls and swings for 10 s; after
// those 10 s its largest joint gap is below 0.05 m. The largest gap of the
// whole run is printed too (0.39 m at 4.5 s, when the free end whips
// round and the end links turn faster than the step resolves). The debug
// run swings 30 links for 3 s.
TEST(Chain, HundredLinksReleasedHorizontallyStayTogether)
{
    MessageCount messages;
    const int count = scaled(100, 30);
    Scene s(count + 8, 64);
    Chain c(s, count, true);
    double worst = 0, worstAt = 0, last = 0;
    const int steps = scaled(1000, 300);
    for (int n = 1; n <= steps; ++n) {
        s.step();
        last = c.largestGap();
        if (last > worst)
            worst = last, worstAt = n * kStep;
    }
    std::printf("chain of %d released horizontally: largest joint gap after %.0f s %.3e m; largest of the run "
                "%.3e m at %.2f s\n",
                count, steps * kStep, last, worst, worstAt);
    EXPECT_LT(last, 0.05);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

// A wheel (a cylinder of 0.5 m radius, 0.2 m thick, 10 kg: I = m r^2 / 2 =
// 1.25 kg m^2) on a hinge to the world about its own axis, motorised
// towards 10 rad/s with a torque bound of 2 N m. It spins up at the bound,
// reaching the target speed at t = I w / tau = 6.25 s (within 2 %), then
// holds it within 0.5 % for 3 s.
TEST(MotorisedHinge, WheelReachesItsTargetSpeedAtTheTorqueBound)
{
    MessageCount messages;
    Scene s;
    const double m = 10, r = 0.5, omega = 10, tau = 2;
    ZkPart *wheel = s.body(new Zk::ZkCylinder(r, 0.2), m, 0, 0, 1);
    const Zk::ZkReal centre[3] = {0, 0, 1}, axis[3] = {0, 0, 1};
    Zk::ZkHinge *hinge = new Zk::ZkHinge(wheel, nullptr, centre, axis);
    ASSERT_TRUE(hinge->setControl(Zk::ZkHinge::kAngularCoordinate, Zk::ZkConstraint::kControlMotorized));
    hinge->setMotorParameters(Zk::ZkHinge::kAngularCoordinate, omega, tau, 0);
    s.universe->addConstraint(hinge);

    const double I = 0.5 * m * r * r, expected = I * omega / tau;
    double reached = -1, previous = 0;
    const int steps = static_cast<int>(std::lround((expected + 3) / kStep));
    double lowest = 1e300, highest = 0;
    for (int n = 1; n <= steps; ++n) {
        s.step();
        Zk::ZkReal w[3];
        wheel->getAngularVelocity(w);
        const double spin = std::fabs(w[2]);
        if (reached < 0 && spin >= omega * (1 - 1e-6))
            reached = (n - 1 + (omega - previous) / (spin - previous)) * kStep;
        else if (reached > 0) {
            lowest = std::fmin(lowest, spin);
            highest = std::fmax(highest, spin);
        }
        previous = spin;
    }
    std::printf("motorised wheel: target speed reached at %.4f s (I w / tau = %.4f s), then %.5f to %.5f rad/s\n",
                reached, expected, lowest, highest);
    ASSERT_GT(reached, 0);
    EXPECT_NEAR(reached, expected, 0.02 * expected);
    EXPECT_GT(lowest, omega * 0.995);
    EXPECT_LT(highest, omega * 1.005);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

} // namespace
