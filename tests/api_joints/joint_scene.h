#ifndef TESTS_API_JOINTS_JOINT_SCENE_H
#define TESTS_API_JOINTS_JOINT_SCENE_H

// Two parts in a universe stepped by the frame, for the joints' kinematics.

#include <cmath>
#include <random>

#include "api/constraints/zkconstraint.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtconstraint.h"

namespace joints {

const double kGravity = 9.81;  // m/s^2, along -y

// Steps of the kinematics runs: 500 at h = 0.01 in release, fewer under the
// sanitizers of the debug configuration.
#if KA_DEBUG
const int kKinematicSteps = 120;
#else
const int kKinematicSteps = 500;
#endif

struct Vec {
    double x, y, z;
};

inline Vec sub(const double *a, const double *b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double dot(const Vec &a, const double *b) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }
inline double norm(const Vec &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// Angle (rad) between two directions.
inline double angle(const double *a, const double *b)
{
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    return std::atan2(std::sqrt(dot(c, c)), dot(a, b));
}
// Angle (rad) of the rotation R0 R1^T between the rotations of two frames.
inline double rotationAngle(const KaMatrix4 f0, const KaMatrix4 f1)
{
    double trace = 0;
    for (int r = 0; r < 3; ++r)
        trace += dot(f0 + 4 * r, f1 + 4 * r);
    const double c = std::max(-1.0, std::min(1.0, (trace - 1) / 2));
    return std::acos(c);
}

// A universe with gravity (0, -9.81, 0) at h = 0.01 s holding part a (1 kg,
// inertia 0.1 kg m^2) at the origin and part b (2 kg, 0.2 kg m^2) at (0.5, 0,
// 0); both never fall asleep. The universe deletes the parts and the joint.
class TwoParts {
public:
    explicit TwoParts(double gravity = kGravity)
    {
        frame = Zk::ZkFrame::instance();
        frame->setTimeStep(0.01);
        universe = new Zk::ZkUniverse();
        frame->addUniverse(universe);
        universe->setGravity(0, -gravity, 0);
        a = makePart(1, 0.1, 0, 0, 0);
        b = makePart(2, 0.2, 0.5, 0, 0);
    }
    ~TwoParts()
    {
        frame->removeUniverse(universe);
        delete universe;
    }
    TwoParts(const TwoParts &) = delete;
    TwoParts &operator=(const TwoParts &) = delete;

    // Velocity components uniform in [-1, 1] (m/s, rad/s) from a fixed seed.
    void randomVelocities(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> u(-1, 1);
        for (Zk::ZkPart *p : {a, b}) {
            p->setLinearVelocity(u(random), u(random), u(random));
            p->setAngularVelocity(u(random), u(random), u(random));
        }
    }

    void add(Zk::ZkConstraint *joint) { universe->addConstraint(joint); }
    void step() { frame->step(); }

    // Total linear momentum (kg m/s).
    Vec momentum() const
    {
        double va[3], vb[3];
        a->getLinearVelocity(va);
        b->getLinearVelocity(vb);
        return {va[0] + 2 * vb[0], va[1] + 2 * vb[1], va[2] + 2 * vb[2]};
    }

    Zk::ZkFrame *frame;
    Zk::ZkUniverse *universe;
    Zk::ZkPart *a, *b;

private:
    Zk::ZkPart *makePart(double mass, double inertia, double x, double y, double z)
    {
        Zk::ZkPart *p = new Zk::ZkPart(mass);
        const double I[3][3] = {{inertia, 0, 0}, {0, inertia, 0}, {0, 0, inertia}};
        p->setMassAndInertia(mass, I);
        p->setPosition(x, y, z);
        p->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
        universe->addEntity(p);
        return p;
    }
};

} // namespace joints

#endif
