#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>

#include "api/collision/zkheightfield.h"
#include "api/fluids/zkheightfieldfluidstate.h"
#include "fluid_fixture.h"
#include "support/failing_hooks.h"

namespace test_fluid_state {

using namespace Zk;
using namespace fluid_fixture;

TEST(FluidState, NewPlanarStateHasTheDocumentedDefaults)
{
    ZkPlanarFluidState s(2.5);
    const double p[3] = {7, -3, 100}, q[3] = {8, 9, 10};
    EXPECT_EQ(s.getLevel(p), 2.5);
    double lo = 0, hi = 0, v[3] = {1, 1, 1};
    s.getMinMaxLevel(p, q, &lo, &hi);
    EXPECT_EQ(lo, 2.5);
    EXPECT_EQ(hi, 2.5);
    EXPECT_EQ(s.getDefaultDensity(), 1000.0);
    EXPECT_EQ(s.getDensity(p), 1000.0);
    s.getVelocity(p, v);
    EXPECT_EQ(ZkVector3(v), ZkVector3(0, 0, 0));
    EXPECT_EQ(s.getGravityMagnitude(), 9.8);
    EXPECT_EQ(s.getUpVector(), ZkVector3(0, 0, 1));
    EXPECT_EQ(s.getTemperature(p), 0.0);
    EXPECT_EQ(s.getUniverse(), nullptr);
    auto *sub = dynamic_cast<ZkFluidState::DefaultFluidStateSub *>(s.getSubscriber());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getFactor() * sub->getGravity(), 196.0);
    EXPECT_EQ(ZkFluidState::sSphereDragCoeff, 0.4000000059604645);
    EXPECT_EQ(ZkFluidState::sCylinderDragCoeff, 0.6000000238418579);
}

// Gravity is kept as a magnitude and an up vector opposite to it; a vector
// shorter than 1e-7 is no gravity, with up +z.
TEST(FluidState, GravitySetsMagnitudeAndUpVector)
{
    struct Case {
        ZkVector3 g;
        double magnitude;
        ZkVector3 up;
    } cases[] = {
        {{0, 0, -9.81}, 9.81, {0, 0, 1}},
        {{0, 9.8, 0}, 9.8, {0, -1, 0}},
        {{0, 0, 0}, 0.0, {0, 0, 1}},
        {{0, 0, 5e-8}, 0.0, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        ZkPlanarFluidState s(0);
        s.setGravity(c.g);
        EXPECT_NEAR(s.getGravityMagnitude(), c.magnitude, 1e-15);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(s.getUpVector()[i], c.up[i], 1e-15);
        if (c.magnitude > 0) {
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(s.getGravity()[i], c.g[i], 1e-15);
        }
    }
}

TEST(FluidState, NotANumberAndNonPositiveDensitiesAreRefused)
{
    Capture capture;
    ZkPlanarFluidState s(1.0);
    s.setGravity(NAN, 0, -1);
    s.setDefaultDensity(0.0);
    s.setDefaultDensity(-5.0);
    s.setDefaultDensity(NAN);
    s.setDefaultVelocity(ZkVector3(0, NAN, 0));
    s.setLevel(NAN);
    EXPECT_EQ(s.getGravityMagnitude(), 9.8);
    EXPECT_EQ(s.getDefaultDensity(), 1000.0);
    EXPECT_EQ(s.getDefaultVelocity(), ZkVector3(0, 0, 0));
    const double p[3] = {0, 0, 0};
    EXPECT_EQ(s.getLevel(p), 1.0);
    EXPECT_EQ(capture.total(), 6u);
}

// The default subscriber lets at most 20 x 9.8 = 196 m/s^2 of fluid
// acceleration through; the torque shrinks by the square of the force's
// factor.
TEST_F(FluidScene, DefaultSubscriberLimitsTheAccelerationAndScalesTorqueBySquare)
{
    ZkPart *p = addSphere(0.5, 1.0, 0, 0, 0);
    ZkCollisionGeometry *g = p->getCollisionGeometry(0);
    ZkFluidState::DefaultFluidStateSub sub;
    ZkVector3 f(0, 300, 0), t(1, 2, 3);
    EXPECT_TRUE(sub.notifyFluidForce(g, f, t, false));
    const double k = 196.0 / 300.0;
    EXPECT_NEAR(f[1], 196.0, 1e-12);
    EXPECT_EQ(f[0], 0.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(t[i], (i + 1) * k * k, 1e-14);

    ZkVector3 f2(0, 0, 196), t2(4, 5, 6);
    EXPECT_TRUE(sub.notifyFluidForce(g, f2, t2, true));
    EXPECT_EQ(f2, ZkVector3(0, 0, 196));
    EXPECT_EQ(t2, ZkVector3(4, 5, 6));

    // Without a dynamic part there is no mass: a force goes to zero, a zero
    // force stays as it is.
    ZkVector3 f3(1, 0, 0), t3(1, 1, 1), f4, t4(2, 2, 2);
    EXPECT_TRUE(sub.notifyFluidForce(nullptr, f3, t3, false));
    EXPECT_TRUE(sub.notifyFluidForce(nullptr, f4, t4, false));
    EXPECT_EQ(f3, ZkVector3(0, 0, 0));
    EXPECT_EQ(t3, ZkVector3(0, 0, 0));
    EXPECT_EQ(t4, ZkVector3(2, 2, 2));
}

// Installing the installed subscriber keeps it alive; a copy gets a default
// subscriber of its own (sharing one would delete it twice) and belongs to
// no universe.
TEST_F(FluidScene, SubscriberOwnershipAndCopies)
{
    std::vector<RecordingSub::Call> log;
    auto *planar = new ZkPlanarFluidState(1.0);
    RecordingSub *mine = new RecordingSub(&log);
    planar->setSubscriber(mine);
    planar->setSubscriber(mine);
    EXPECT_EQ(planar->getSubscriber(), mine);
    planar->setName("sea");
    planar->setGravity(0, -3, 0);
    universe->addFluidState(planar);

    ZkPlanarFluidState copy(*planar);
    EXPECT_EQ(copy.getName(), "sea");
    EXPECT_EQ(copy.getUpVector(), ZkVector3(0, 1, 0));
    EXPECT_EQ(copy.getUniverse(), nullptr);
    EXPECT_NE(copy.getSubscriber(), nullptr);
    EXPECT_NE(copy.getSubscriber(), mine);
    const double p[3] = {0, 0, 0};
    EXPECT_EQ(copy.getLevel(p), 1.0);

    planar->setSubscriber(nullptr);
    EXPECT_EQ(planar->getSubscriber(), nullptr);
    // The universe deletes the state with itself (sanitizers watch).
}

// Changing the density of a held state moves it to its density's place.
TEST_F(FluidScene, DensityChangeResortsTheUniverseList)
{
    auto *air = new ZkPlanarFluidState(10), *oil = new ZkPlanarFluidState(0.5), *water = new ZkPlanarFluidState(0);
    air->setDefaultDensity(1.2);
    oil->setDefaultDensity(900);
    universe->addFluidState(air);
    universe->addFluidState(oil);
    universe->addFluidState(water);
    ASSERT_EQ(universe->getFluidState(0), water);
    oil->setDefaultDensity(1100);
    EXPECT_EQ(universe->getFluidStateCount(), 3);
    EXPECT_EQ(universe->getFluidState(0), oil);
    EXPECT_EQ(universe->getFluidState(1), water);
    EXPECT_EQ(universe->getFluidState(2), air);
    EXPECT_EQ(oil->getUniverse(), universe);
}

// The surface of a height-field fluid follows the field wherever its
// geometry has been moved, and is -DBL_MAX off the field.
TEST_F(FluidScene, HeightFieldLevelFollowsTheMovedField)
{
    // 4 x 4 cells of 1 m, heights rising 0.25 m per metre along x.
    ZkArray<double> heights;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            heights.push_back(0.25 * i);
    ZkPart *ground = new ZkPart();
    ground->addGeometry(new ZkHeightField(4, 4, 1.0, 1.0, 0.0, 0.0, heights), nullptr, nullptr, 1.0);
    ground->setPosition(10, -2, 3);
    universe->addEntity(ground);
    ZkCollisionGeometry *g = ground->getCollisionGeometry(0);
    ZkHeightFieldFluidState s(g);
    EXPECT_EQ(s.getCollisionGeometry(), g);

    for (double x : {0.5, 1.3, 2.0, 3.9}) {
        const double p[3] = {10 + x, -2 + 1.5, 50};
        EXPECT_NEAR(s.getLevel(p), 3 + 0.25 * x, 1e-12) << x;
    }
    const double lo[3] = {10.5, -1.5, 0}, hi[3] = {12.5, -0.5, 1};
    double mn = 0, mx = 0;
    s.getMinMaxLevel(lo, hi, &mn, &mx);
    EXPECT_NEAR(mn, 3.0, 1e-12);
    EXPECT_NEAR(mx, 3.75, 1e-12);

    // Off the field: no ground, both outputs written.
    const double off[3] = {100, 100, 0}, off2[3] = {101, 101, 1};
    EXPECT_EQ(s.getLevel(off), -DBL_MAX);
    mn = mx = 7;
    s.getMinMaxLevel(off, off2, &mn, &mx);
    EXPECT_EQ(mn, -DBL_MAX);
    EXPECT_EQ(mx, -DBL_MAX);
}

// A shape that is not a height field is refused in both configurations,
// never read as one: the state then has no surface.
TEST_F(FluidScene, HeightFieldStateRefusesOtherShapes)
{
    ZkPart *p = addSphere(1.0, 1.0, 0, 0, 0);
    Capture capture;
    ZkHeightFieldFluidState s(p->getCollisionGeometry(0));
    ZkHeightFieldFluidState none(nullptr);
    EXPECT_TRUE(capture.has("ZkHeightFieldFluidState::ZkHeightFieldFluidState: not a height field"));
    const double q[3] = {0, 0, 0};
    double mn = 1, mx = 1;
    EXPECT_EQ(s.getLevel(q), -DBL_MAX);
    none.getMinMaxLevel(q, q, &mn, &mx);
    EXPECT_EQ(mx, -DBL_MAX);
    EXPECT_FALSE(ZkAddSphereFluidInteractionForce(p->getCollisionGeometry(0), &s));
}

// A fluid state handed to a universe, and re-sorted there by a new density,
// while memory runs out: each allocation of the two calls fails in turn. A
// state the universe could not list names no universe (the warning says so)
// and stays the host's, who deletes it after the universe (the sanitizer
// watches that delete); a listed state goes with its universe.
TEST_F(FluidScene, AStateTheUniverseCouldNotListNamesNoUniverse)
{
    for (long n = 1;; ++n) {
        ZkUniverse *u = new ZkUniverse();
        ZkPlanarFluidState *state = new ZkPlanarFluidState(0);
        Capture capture;
        long calls = 0;
        std::set<void *> blocks;
        {
            zktest::FailingHooks hooks(n, blocks);
            u->addFluidState(state);
            state->setDefaultDensity(900);
            calls = zktest::FailingHooks::calls;
        }
        const bool listed = u->getFluidStateCount() == 1 && u->getFluidState(0) == state;
        EXPECT_EQ(state->getUniverse() == u, listed) << "allocation " << n;
        EXPECT_EQ(state->getUniverse() == nullptr, !listed) << "allocation " << n;
        if (calls >= n) {
            EXPECT_FALSE(capture.warnings.empty()) << "allocation " << n << " fails without a word";
        } else {
            EXPECT_TRUE(listed);
        }
        delete u;
        if (!listed)
            delete state;
        if (calls < n)
            break;
    }
}

// Values that would give no sound fluid force are refused with a warning and
// change nothing: an infinite surface, drag coefficients that are negative
// (energy from nowhere) or not finite, a geometry's fluid data with such
// values.
TEST_F(FluidScene, BadLevelsAndDragCoefficientsAreRefusedWithAWarning)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    ZkPlanarFluidState water(0.5);
    const double p[3] = {0, 0, 0};
    for (double level : {inf, -inf}) {
        Capture capture;
        water.setLevel(level);
        EXPECT_EQ(water.getLevel(p), 0.5);
        EXPECT_TRUE(capture.has("ZkPlanarFluidState::setLevel: level")) << level;
    }
    struct Setter {
        void (*set)(double);
        double (*get)();
    };
    const Setter setters[] = {
        {ZkFluidState::setDefaultFaceDragCoefficient, ZkFluidState::getDefaultFaceDragCoefficient},
        {ZkFluidState::setDefaultSphereDragCoefficient, ZkFluidState::getDefaultSphereDragCoefficient},
        {ZkFluidState::setDefaultCylinderDragCoefficient, ZkFluidState::getDefaultCylinderDragCoefficient},
    };
    for (const Setter &s : setters)
        for (double c : {-1.0, nan, inf}) {
            Capture capture;
            const double before = s.get();
            s.set(c);
            EXPECT_EQ(s.get(), before) << c;
            EXPECT_TRUE(capture.has("must be finite and not negative; unchanged")) << c;
        }

    ZkCollisionGeometry *g = addSphere(0.5, 1.0, 0, 0, 0)->getCollisionGeometry(0);
    const double centre[3] = {0, 0, 0}, drag[3] = {0.3, 0.3, 0.3};
    g->setFluidInteractionData(centre, drag, 1.0, 0.0);
    struct Bad {
        double drag0, lift, scale;
        const char *why;
    };
    for (const Bad &b : {Bad{-0.5, 0, 1, "a negative drag coefficient"}, Bad{nan, 0, 1, "not finite"},
                         Bad{0.3, inf, 1, "not finite"}, Bad{0.3, 0, nan, "not finite"}}) {
        Capture capture;
        const double bad[3] = {b.drag0, 0.3, 0.3};
        g->setFluidInteractionData(centre, bad, b.scale, b.lift);
        EXPECT_EQ(g->getFluidInteractionData()->mDragCoefficients[0], 0.3) << b.why;
        EXPECT_EQ(g->getFluidInteractionData()->mLiftCoefficient, 0.0) << b.why;
        EXPECT_TRUE(capture.has(b.why)) << b.why;
    }
}

// A host fluid whose density is not positive gives no fluid force (the
// sphere falls freely, as in no fluid at all) and is reported once, not at
// every step.
TEST_F(FluidScene, AHostDensityThatIsNotPositiveGivesNoForceAndOneWarning)
{
    struct Vacuum : ZkPlanarFluidState {
        Vacuum() : ZkPlanarFluidState(10) {}
        double getDensity(const double *) const override { return -1000; }
    };
    ZkPart *ball = addSphere(0.5, 10.0, 0, 0, 0);
    Vacuum *fluid = new Vacuum;
    universe->addFluidState(fluid);
    Capture capture;
    const int steps = 5;
    for (int i = 0; i < steps; ++i)
        frame->step();
    double v[3];
    ball->getLinearVelocity(v);
    // Free fall over the steps taken: v = -g t, to the integrator's rounding.
    EXPECT_NEAR(v[2], -kG * steps * frame->getTimeStep(), 1e-9);
    EXPECT_EQ(Capture::count(capture.warnings, "ZkFluidState::densityAt: the fluid state"), 1);
}

} // namespace test_fluid_state
