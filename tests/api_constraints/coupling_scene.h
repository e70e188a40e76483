#ifndef TESTS_API_CONSTRAINTS_COUPLING_SCENE_H
#define TESTS_API_CONSTRAINTS_COUPLING_SCENE_H

// A universe stepped by the frame at h = 0.01 s for the coupling and wheel
// joints, with parts built the way a host builds them. Deleting the scene
// deletes the universe with every part and joint added to it.

#include <cmath>

#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkhinge.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace coupling_scene {

#if KA_DEBUG
const bool kDebugConfiguration = true;
#else
const bool kDebugConfiguration = false;
#endif

// The release figure, or the debug one under the sanitizers.
inline int scaled(int release, int debug) { return kDebugConfiguration ? debug : release; }

class Scene {
public:
    // gz: gravity along z (m/s^2).
    explicit Scene(double gz = 0)
    {
        frame = Zk::ZkFrame::instance();
        frame->setTimeStep(kStep);
        universe = new Zk::ZkUniverse();
        frame->addUniverse(universe);
        universe->setGravity(0, 0, gz);
    }
    ~Scene()
    {
        frame->removeUniverse(universe);
        delete universe;
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // A dynamic part of mass m (kg) and inertia I (kg m^2, the same about
    // every axis) at (x, y, z), turned by angle (rad) about z; it never
    // falls asleep.
    Zk::ZkPart *part(double m, double I, double x, double y, double z, double angle = 0)
    {
        Zk::ZkPart *p = new Zk::ZkPart(m);
        const double inertia[3][3] = {{I, 0, 0}, {0, I, 0}, {0, 0, I}};
        p->setMassAndInertia(m, inertia);
        p->setPosition(x, y, z);
        if (angle != 0)
            p->setOrientationQuaternion(std::cos(angle / 2), 0, 0, std::sin(angle / 2));
        p->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
        universe->addEntity(p);
        return p;
    }
    // A hinge of p to other (null: the world) about the world axis through
    // p's origin.
    Zk::ZkHinge *hinge(Zk::ZkPart *p, Zk::ZkPart *other, const double axis[3])
    {
        const Zk::ZkTransform &t = p->getTransform();
        const double origin[3] = {t[3][0], t[3][1], t[3][2]};
        Zk::ZkHinge *h = new Zk::ZkHinge(p, other, origin, axis);
        add(h);
        return h;
    }
    void add(Zk::ZkConstraint *c) { universe->addConstraint(c); }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            frame->step();
    }

    static constexpr double kStep = 0.01;
    Zk::ZkFrame *frame;
    Zk::ZkUniverse *universe;
};

// The turn (rad) of p about world z from its x axis, continued from the
// previous value so that whole turns add up.
inline double turnAboutZ(const Zk::ZkPart *p, double previous)
{
    const Zk::ZkTransform &t = p->getTransform();
    const double a = std::atan2(t[0][1], t[0][0]);
    const double twoPi = 2 * M_PI;
    return a + twoPi * std::round((previous - a) / twoPi);
}

inline double angularVelocityZ(Zk::ZkPart *p)
{
    double w[3];
    p->getAngularVelocity(w);
    return w[2];
}

} // namespace coupling_scene

#endif
