// A body hanging on a prismatic joint whose coordinate is locked softly: the
// lock is a spring-damper to its target, stepped through the world.
#include <gtest/gtest.h>

#include <cmath>

#include "kdt/src/kdtlimit.h"
#include "physics_scene.h"

using namespace physics;

namespace test_lockspring {

const double kMass = 10.0, kH = 0.01;

// A body of kMass at the origin on a vertical prismatic joint to the world,
// its coordinate locked at 0 with stiffness k (N/m) and damping c (N s/m).
struct SoftLock {
    Scene s;
    LokdBody *body;
    LokdConstraintID joint;
    LokdLimitID lock;
    SoftLock(double k, double c)
    {
        body = s.body(kMass, 0, 0, 0, 1.0);
        joint = KdtPrismaticCreate(s.w);
        KdtConstraintSetBodies(joint, body, nullptr);
        KdtConstraintSetPosition(joint, 0, 0, 0);
        KdtConstraintSetAxis(joint, 0, 1, 0);
        KdtConstraintEnable(joint);
        lock = KdtConstraintGetLimit(joint, 0);
        KdtLimitSetLock(lock, 0, -DBL_MAX, DBL_MAX);
        KdtLimitSetLockSpring(lock, k, c);
    }
    // Downward deflection (m): the coordinate runs along +y, gravity along -y.
    double deflection() { return -KdtLimitGetPosition(lock); }
};

// At rest the damper carries nothing, so the spring alone holds the weight:
// the deflection is m g / k whatever the damping. The soft row gives exactly
// that at a fixed point (epsilon h^2 / gamma is the compliance 1/k), so
// after ten creep times c / k, or ten decay times 2 m / (c + k h) of the
// swing (the step adds k h to the damping), the deflection and the
// coordinate's force are within 0.1 % of m g / k and m g.
TEST(SoftLock, HoldsTheWeightAtItsStiffnessWhateverItsDamping)
{
    const struct {
        double k, c;
    } cases[] = {{1e5, 0}, {1e5, 1e3}, {1e5, 1e4}, {1e5, 1e5}, {1e3, 0}, {1e3, 1e3}};
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << "k " << t.k << " c " << t.c);
        SoftLock lock(t.k, t.c);
        // A slow creep counts as rest to the automatic disabling (below).
        KdtPartitionParamsSetAutoDisable(&lock.s.w->partitionParameters, 0);
        const double settle = 10 * std::fmax(t.c / t.k, 2 * kMass / (t.c + t.k * kH));
        lock.s.step(kH, static_cast<int>(settle / kH) + 10);
        const double weight = kMass * kG;
        EXPECT_NEAR(lock.deflection(), weight / t.k, 1e-3 * weight / t.k);
        EXPECT_NEAR(std::fabs(KdtConstraintLimitGetForce(lock.joint, 0)), weight, 1e-3 * weight);
    }
}

// A stiffly damped lock creeps towards its deflection at a speed of about
// (m g / c) e^(-t k / c): with the default thresholds (squared speed 0.02,
// squared acceleration 0.002) that is rest, so the body falls asleep as
// soon as its alive window of 10 steps is over, holding a share of its
// deflection between 1 - e^(-8 h k / c) and 1 - e^(-10 h k / c) (the
// mass's inertia delays the creep by about a step), and stays there. Lowering the thresholds or switching the
// automatic disabling off lets it settle.
TEST(SoftLock, StiffDampingFallsAsleepPartWayAtTheDefaultThresholds)
{
    const double k = 1e5;
    for (double c : {1e4, 1e5}) {
        SCOPED_TRACE(c);
        SoftLock lock(k, c);
        lock.s.step(kH, 200);
        EXPECT_FALSE(KdtBodyIsEnabled(lock.body));
        const double share = lock.deflection() / (kMass * kG / k);
        EXPECT_GT(share, 1 - std::exp(-8 * kH * k / c));
        EXPECT_LT(share, 1 - std::exp(-10 * kH * k / c));
    }
}

} // namespace test_lockspring
