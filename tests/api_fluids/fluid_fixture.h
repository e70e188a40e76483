#ifndef TESTS_API_FLUIDS_FLUID_FIXTURE_H
#define TESTS_API_FLUIDS_FLUID_FIXTURE_H

// A frame with one universe whose gravity matches the fluids' (a new
// universe has none), parts carrying one sphere or box, a subscriber that
// records what the force functions hand over, and a message capture.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zksphere.h"
#include "api/fluids/zkfluidforces.h"
#include "api/fluids/zkfluidinteractionuniverseupdate.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api_constraints/constraint_fixture.h"
#include "support/frame_scene.h"

namespace fluid_fixture {

const double kG = 9.8;          // m/s^2, the fluids' default gravity
const double kWater = 1000.0;   // kg/m^3
const double kPi = 3.14159265358979323846;

// Every call's totals, in order; answers `pass` (true lets them through).
class RecordingSub : public Zk::ZkFluidState::Subscriber {
public:
    struct Call {
        Zk::ZkCollisionGeometry *geometry;
        Zk::ZkVector3 force, torque;
        bool fullySubmerged;
    };
    explicit RecordingSub(std::vector<Call> *log, bool pass = true) : mLog(log), mPass(pass) {}
    bool notifyFluidForce(Zk::ZkCollisionGeometry *g, Zk::ZkVector3 &f, Zk::ZkVector3 &t, bool full) override
    {
        mLog->push_back({g, f, t, full});
        return mPass;
    }

private:
    std::vector<Call> *mLog;
    bool mPass;
};

// A flat fluid that keeps the points its level and its density are asked
// at (the force functions read the density where each force acts).
class ProbePlanar : public Zk::ZkPlanarFluidState {
public:
    explicit ProbePlanar(double level) : ZkPlanarFluidState(level) {}
    double getLevel(const double p[3]) const override
    {
        probes.push_back(Zk::ZkVector3(p));
        return ZkPlanarFluidState::getLevel(p);
    }
    double getDensity(const double p[3]) const override
    {
        densityProbes.push_back(Zk::ZkVector3(p));
        return ZkPlanarFluidState::getDensity(p);
    }
    mutable std::vector<Zk::ZkVector3> probes, densityProbes;
};

// Collects infos, warnings and fatal errors while it lives (the fatal
// handler returns); has() looks through all three.
struct Capture : constraint_fixture::Capture {
    bool has(const std::string &text) const
    {
        return count(infos, text) + count(warnings, text) + count(fatals, text) > 0;
    }
};

// The shared scene with gravity -kG along z.
struct FluidScene : zktest::FrameScene {
    void SetUp() override
    {
        FrameScene::SetUp();
        if (!HasFatalFailure())
            universe->setGravity(0, 0, -kG);
    }

    // A dynamic part of that mass (kg) carrying one shape at its origin,
    // placed at (x, y, z), undamped, with the shape's default fluid function.
    static Zk::ZkPart *part(Zk::ZkGeometry *shape, double mass, double x, double y, double z)
    {
        Zk::ZkPart *p = new Zk::ZkPart(mass);
        p->setPosition(x, y, z);
        p->addGeometry(shape, nullptr, nullptr, 1.0);
        p->setLinearVelocityDamping(0.0);
        p->setAngularVelocityDamping(0.0);
        p->getCollisionGeometry(0)->setDefaultFluidInteractionForceFn();
        return p;
    }
    Zk::ZkPart *addSphere(double R, double mass, double x, double y, double z)
    {
        Zk::ZkPart *p = part(new Zk::ZkSphere(R), mass, x, y, z);
        universe->addEntity(p);
        return p;
    }
    Zk::ZkPart *addBox(double dx, double dy, double dz, double mass, double x, double y, double z)
    {
        Zk::ZkPart *p = part(new Zk::ZkBox(dx, dy, dz), mass, x, y, z);
        universe->addEntity(p);
        return p;
    }
};

} // namespace fluid_fixture

#endif
