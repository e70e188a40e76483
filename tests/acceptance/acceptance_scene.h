#ifndef TESTS_ACCEPTANCE_ACCEPTANCE_SCENE_H
#define TESTS_ACCEPTANCE_ACCEPTANCE_SCENE_H

// Scenes built the way a host builds them: the frame, one universe, parts
// carrying shapes with materials, and joints; nothing below the class layer
// is called. Gravity is 9.81 m/s^2 along -z, the step 0.01 s, and every
// material starts frictionless; each scene sets what else it needs.
//
// The debug configuration runs under the sanitizers at a fraction of the
// release speed: scenes that take seconds in release shrink there through
// `scaled`.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"

namespace acceptance {

const double kG = 9.81;     // m/s^2
const double kStep = 0.01;  // s

#ifdef ZK_DEBUG
const bool kDebugConfiguration = true;
#else
const bool kDebugConfiguration = false;
#endif

// The release figure, or the debug one under the sanitizers.
inline int scaled(int release, int debug) { return kDebugConfiguration ? debug : release; }

// Counts the warnings and fatal errors while it lives (a scene that warns
// has gone wrong somewhere: a full buffer, a refused model). Messages that
// begin with the given text, when one is given, are counted apart instead,
// in `apart` (a limit a scene is known to reach and records).
class MessageCount {
public:
    explicit MessageCount(const char *apartText = nullptr) : mApartText(apartText)
    {
        sCurrent = this;
        mWarning = Zk::ZkSetWarningHandler(onWarning);
        mFatal = Zk::ZkSetFatalErrorHandler(onFatal);
    }
    ~MessageCount()
    {
        Zk::ZkSetWarningHandler(mWarning);
        Zk::ZkSetFatalErrorHandler(mFatal);
        sCurrent = nullptr;
    }
    MessageCount(const MessageCount &) = delete;
    MessageCount &operator=(const MessageCount &) = delete;

    int warnings = 0, fatals = 0, apart = 0;
    std::string first;

private:
    static bool setApart(const char *f)
    {
        const char *t = sCurrent->mApartText;
        if (!t || std::strncmp(f, t, std::strlen(t)) != 0)
            return false;
        ++sCurrent->apart;
        return true;
    }
    static void keep(const char *f, va_list a)
    {
        if (!sCurrent->first.empty())
            return;
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, f, a);
        sCurrent->first = buffer;
    }
    static void onWarning(int, const char *f, va_list a)
    {
        if (!setApart(f))
            ++sCurrent->warnings, keep(f, a);
    }
    static void onFatal(int, const char *f, va_list a)
    {
        if (!setApart(f))
            ++sCurrent->fatals, keep(f, a);
    }

    static inline MessageCount *sCurrent = nullptr;
    const char *mApartText;
    KaMessageHandler mWarning, mFatal;
};

// A frame with one universe, stepped at kStep under gravity along -z.
// Deleting the scene deletes the universe with every part and joint in it,
// then the frame.
class Scene {
public:
    explicit Scene(int maxGeometries = 32, int maxPairs = 256)
    {
        frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(kStep);
        universe = new Zk::ZkUniverse(maxGeometries, maxPairs);
        frame->addUniverse(universe);
        universe->setGravity(0, 0, -kG);
    }
    ~Scene()
    {
        delete universe;
        Zk::ZkFrame::release();
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // A part without mass (node-driven: it never moves by itself) carrying
    // the plane z = 0, placed by tm when given.
    Zk::ZkPart *ground(Zk::ZkMaterial *material = nullptr, const Zk::ZkTransform *tm = nullptr)
    {
        Zk::ZkPart *p = new Zk::ZkPart();
        if (tm)
            p->setTransform(*tm);
        p->addGeometry(new Zk::ZkPlane, material, nullptr, 1);
        universe->addEntity(p);
        return p;
    }
    // A fixed box (no mass) of the given sides centred at (x, y, z).
    Zk::ZkPart *wall(double sx, double sy, double sz, double x, double y, double z,
                     Zk::ZkMaterial *material = nullptr)
    {
        Zk::ZkPart *p = new Zk::ZkPart();
        p->setPosition(x, y, z);
        p->addGeometry(new Zk::ZkBox(sx, sy, sz), material, nullptr, 1);
        universe->addEntity(p);
        return p;
    }
    // A dynamic part of mass m (kg) carrying shape, at (x, y, z): its inertia
    // is the shape's, scaled to m.
    Zk::ZkPart *body(Zk::ZkGeometry *shape, double m, double x, double y, double z,
                     Zk::ZkMaterial *material = nullptr)
    {
        Zk::ZkPart *p = new Zk::ZkPart(m);
        p->setPosition(x, y, z);
        p->addGeometry(shape, material, nullptr, 1);
        universe->addEntity(p);
        return p;
    }
    Zk::ZkPart *box(double side, double m, double x, double y, double z, Zk::ZkMaterial *material = nullptr)
    {
        return body(new Zk::ZkBox(side, side, side), m, x, y, z, material);
    }
    Zk::ZkPart *sphere(double r, double m, double x, double y, double z, Zk::ZkMaterial *material = nullptr)
    {
        return body(new Zk::ZkSphere(r), m, x, y, z, material);
    }

    // A material of the frame's table with scaled-box friction mu on both
    // linear axes (mu 0 leaves it frictionless).
    Zk::ZkMaterial *material(const char *name, double mu)
    {
        Zk::ZkMaterial *m = frame->getMaterialTable()->registerMaterial(name);
        if (mu > 0) {
            m->setFrictionModel(Zk::ZkMaterialBase::kFrictionAxisLinear, Zk::ZkMaterialBase::kFrictionModelScaledBox);
            m->setFrictionCoefficient(Zk::ZkMaterialBase::kFrictionAxisLinear, mu);
        }
        return m;
    }

    // Rolling and spinning resistance on material m: scaled-box friction on
    // the three angular axes of a contact, a torque of at most arm (m) times
    // the normal force. Without it a ball or a capsule on a hillside rolls
    // on for ever, and a ball that landed spinning about the normal spins on.
    static void rollingResistance(Zk::ZkMaterial *m, double arm)
    {
        for (int axis : {Zk::ZkMaterialBase::kFrictionAxisAngularNormal, Zk::ZkMaterialBase::kFrictionAxisAngularPrimary,
                         Zk::ZkMaterialBase::kFrictionAxisAngularSecondary}) {
            m->setFrictionModel(axis, Zk::ZkMaterialBase::kFrictionModelScaledBox);
            m->setFrictionCoefficient(axis, arm);
        }
    }

    // Solves every partition of the universe with the given constraint
    // solver (through solver group 0, which every part starts in).
    void useConstraintSolver(Zk::ZkSolverParameters::eConstraintSolver solver)
    {
        universe->getSolverParameters(0)->setConstraintSolver(solver);
    }

    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            frame->step();
    }

    Zk::ZkFrame *frame;
    Zk::ZkUniverse *universe;
};

inline double norm(const Zk::ZkReal v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

inline double speed(const Zk::ZkPart *p)
{
    Zk::ZkReal v[3];
    const_cast<Zk::ZkPart *>(p)->getLinearVelocity(v);
    return norm(v);
}

inline double distance(const Zk::ZkVector3 &a, const Zk::ZkVector3 &b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return norm(d);
}

// The deepest penetration among a part's dynamics contacts (m; 0 without).
inline double deepestContact(Zk::ZkPart *p)
{
    double deepest = 0;
    for (Zk::ZkPart::DynamicsContactIterator it = p->dynamicsContactBegin(); it != p->dynamicsContactEnd(); ++it)
        deepest = std::fmax(deepest, (*it)->getPenetration());
    return deepest;
}

} // namespace acceptance

#endif
