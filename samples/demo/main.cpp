// Demo host program: a small dynamics world stepped through the toolkit's
// procedural interface. A ball falls under gravity, a pendulum swings on a
// ball joint, and a hanging pair comes to rest and goes to sleep.
#include <cmath>
#include <cstdio>

#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"

namespace {

const double kG = 9.81;  // m/s^2
const double kStep = 0.01; // s

LokdBody *addBody(LokdWorld *world, double mass, double x, double y, double z)
{
    LokdBody *b = KdtBodyCreate(world);
    KdtBodySetMass(b, mass);
    KdtBodySetPosition(b, x, y, z);
    KdtBodyEnable(b);
    return b;
}

// A ball joint holding body a at the world point p (to the world when b is null).
LokdConstraintID addBallJoint(LokdWorld *world, LokdBody *a, LokdBody *b, double px, double py, double pz)
{
    LokdConstraintID c = KdtBSJointCreate(world);
    KdtConstraintSetBodies(c, a, b);
    KdtConstraintSetPosition(c, px, py, pz);
    KdtConstraintEnable(c);
    return c;
}

void showFallingBall()
{
    std::printf("== A ball dropped from 10 m (step %.2f s)\n", kStep);
    std::printf("%6s %12s %12s %12s %12s\n", "t (s)", "height (m)", "exact (m)", "v (m/s)", "y0-gt^2/2");
    LokdWorld *world = KdtWorldCreate(1, 0);
    KdtWorldSetGravity(world, 0, -kG, 0);
    LokdBody *ball = addBody(world, 1.0, 0, 10, 0);
    for (int n = 1; n <= 100; ++n) {
        KdtWorldStep(world, kStep);
        if (n % 10)
            continue;
        KaVector3 x, v;
        KdtBodyGetPosition(ball, x);
        KdtBodyGetLinearVelocity(ball, v);
        // Semi-implicit Euler: x_n = x_0 - h^2 g n(n+1)/2, which approaches
        // the continuous parabola as the step shrinks.
        const double t = n * kStep;
        std::printf("%6.2f %12.6f %12.6f %12.6f %12.6f\n", t, x[1], 10 - kStep * kStep * kG * n * (n + 1) / 2,
                    v[1], 10 - kG * t * t / 2);
    }
    KdtWorldDestroy(world);
}

void showPendulum()
{
    // A 1 kg ball of radius 0.1 m on a 1 m rod: a physical pendulum with
    // I = m L^2 + 0.4 m r^2 about the pivot, small-angle period
    // 2 pi sqrt(I / (m g L)), and a slightly longer one at this amplitude.
    const double length = 1.0, radius = 0.1, start = 0.3; // m, m, rad
    const double own = 0.4 * radius * radius;               // kg m^2 about the centre
    const double omega = std::sqrt(kG * length / (length * length + own));
    std::printf("== A pendulum released at %.2f rad (small-angle period %.4f s)\n", start, 2 * M_PI / omega);
    std::printf("%6s %12s %12s\n", "t (s)", "angle (rad)", "small-angle");
    LokdWorld *world = KdtWorldCreate(1, 1);
    KdtWorldSetGravity(world, 0, -kG, 0);
    LokdBody *bob = addBody(world, 1.0, length * std::sin(start), -length * std::cos(start), 0);
    KdtBodySetSphericalInertiaTensor(bob, own);
    addBallJoint(world, bob, nullptr, 0, 0, 0);
    for (int n = 1; n <= 200; ++n) {
        KdtWorldStep(world, kStep);
        if (n % 20)
            continue;
        KaVector3 x;
        KdtBodyGetPosition(bob, x);
        const double t = n * kStep;
        std::printf("%6.2f %12.6f %12.6f\n", t, std::atan2(x[0], -x[1]), start * std::cos(omega * t));
    }
    KdtWorldDestroy(world);
}

void showSleep()
{
    std::printf("== A hanging pair at rest goes to sleep\n");
    LokdWorld *world = KdtWorldCreate(2, 2);
    KdtWorldSetGravity(world, 0, -kG, 0);
    LokdBody *top = addBody(world, 2.0, 0, -1, 0);
    LokdBody *bottom = addBody(world, 1.0, 0, -2, 0);
    LokdConstraintID pivot = addBallJoint(world, top, nullptr, 0, 0, 0);
    addBallJoint(world, bottom, top, 0, -1.5, 0);
    int steps = 0;
    KaVector3 f;
    while (KdtWorldGetEnabledBodies(world) > 0 && steps < 100) {
        KdtConstraintGetForce(pivot, 0, f);
        KdtWorldStep(world, kStep);
        ++steps;
    }
    std::printf("%s after %d steps; the pivot held %.4f N (weight of the pair %.4f N)\n",
                KdtWorldGetEnabledBodies(world) ? "still awake" : "asleep", steps, f[1], 3.0 * kG);
    KdtWorldDestroy(world);
}

} // namespace

int main()
{
    std::printf("Zelkor Toolkit demo\n");
    showFallingBall();
    showPendulum();
    showSleep();
    return 0;
}
