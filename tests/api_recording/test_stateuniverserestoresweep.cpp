// A universe's snapshot restored at any step of a scene of tumbling boxes,
// a pendulum striking a resting cube and pushing it along the floor, and
// boxes coming to rest: into the universe that ran on, a second time, and
// into a universe built anew, the restored run repeats the uninterrupted
// one bit for bit, with sleeping on and off.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/constraints/zkhinge.h"
#include "api/recording/zkstateentity.h"
#include "api/recording/zkstateuniverse.h"
#include "kaglobals/include/kaconfig.h"
#include "recording_fixture.h"

namespace test_stateuniverserestoresweep {

using namespace Zk;

// The steps a run is compared over after each restore.
constexpr int kRunSteps = 300;

// The scene, built the same way into every universe and found by name: a
// plane with Coulomb friction 0.5 (scaled box); four boxes thrown spinning
// from up to 2 m; a 0.3 m cube resting 0.1 mm into the plane; a 0.2 m bob on
// a hinge to the world, released from horizontal, which strikes the cube at
// step 61 and pushes it along the plane. Returns the boxes, the cube and
// the bob.
std::vector<ZkPart *> buildScene(ZkUniverse *universe, bool sleeping)
{
    std::vector<ZkPart *> moving;
    universe->setGravity(0, 0, -9.81);
    universe->setAutoSleep(sleeping);
    ZkContactMaterial *cm = ZkFrame::instance()->getMaterialTable()->getContactMaterial(0, 0);
    cm->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
    cm->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.5);

    ZkPart *plane = new ZkPart();
    plane->setName("plane");
    plane->addGeometry(new ZkPlane, nullptr, nullptr, 1);
    universe->addEntity(plane);
    // A box of mass m (kg) and sides (m), named, at p, one of the moving
    // parts.
    auto addBox = [universe, &moving](const std::string &name, ZkReal m, const ZkVector3 &p, const ZkVector3 &sides) {
        ZkPart *box = new ZkPart(m);
        box->setName(name.c_str());
        box->setPosition(p[0], p[1], p[2]);
        box->addGeometry(new ZkBox(sides[0], sides[1], sides[2]), nullptr, nullptr, 1);
        universe->addEntity(box);
        moving.push_back(box);
        return box;
    };
    for (int i = 0; i < 4; ++i) {
        ZkPart *box = addBox("box" + std::to_string(i), 2 + i, ZkVector3(-2 + 0.9 * i, 0.3 * (i % 2), 0.8 + 0.4 * i),
                             ZkVector3(0.5, 0.3 + 0.05 * i, 0.2));
        box->setLinearVelocity(1.5 - 0.5 * i, 0.4 * i - 0.6, 0);
        box->setAngularVelocity(i % 2 ? 3 : -3, 2, 1 + i);
    }
    addBox("target", 1, ZkVector3(3, 0, 0.1499), ZkVector3(0.3, 0.3, 0.3));
    ZkPart *bob = addBox("bob", 1, ZkVector3(4.2, 0, 1.45), ZkVector3(0.2, 0.2, 0.2));
    const ZkReal pivot[3] = {3, 0, 1.45}, axis[3] = {0, 1, 0};
    ZkHinge *hinge = new ZkHinge(bob, nullptr, pivot, axis);
    hinge->setName("hinge");
    universe->addConstraint(hinge);
    return moving;
}

// Every moving part's transform, linear and angular velocity after each of
// a run's steps.
struct Trace {
    std::vector<double> values;
};

constexpr int kMoving = 6;
constexpr int kPerPart = 16 + 3 + 3;

struct Departure {
    int step = -1;        // first step that differs, -1 for none
    double distance = 0;  // largest difference of a position (m)
};

Departure compare(const Trace &a, const Trace &b)
{
    Departure d;
    if (a.values.size() != b.values.size()) {
        d.step = 0;
        d.distance = INFINITY;
        return d;
    }
    for (size_t i = 0; i < a.values.size(); ++i) {
        if (std::memcmp(&a.values[i], &b.values[i], sizeof(double)) == 0)
            continue;
        const int s = static_cast<int>(i / (kMoving * kPerPart));
        if (d.step < 0)
            d.step = s;
        const size_t k = i % kPerPart;
        if (k >= 12 && k < 15)
            d.distance = std::fmax(d.distance, std::fabs(a.values[i] - b.values[i]));
    }
    return d;
}

struct SweepScene : recording_fixture::Scene {
    std::vector<ZkPart *> moving;

    Trace run(int steps)
    {
        Trace out;
        out.values.reserve(static_cast<size_t>(steps) * kMoving * kPerPart);
        for (int s = 0; s < steps; ++s) {
            step();
            for (ZkPart *p : moving) {
                const ZkReal *tm = p->getTransform().data();
                out.values.insert(out.values.end(), tm, tm + 16);
                const ZkVector3 v = linearVelocity(p), w = angularVelocity(p);
                out.values.insert(out.values.end(), v.data(), v.data() + 3);
                out.values.insert(out.values.end(), w.data(), w.data() + 3);
            }
        }
        return out;
    }

    // The universe deleted and built anew, with the same names.
    void rebuild(bool sleeping)
    {
        delete universe;
        universe = new ZkUniverse();
        frame->addUniverse(universe);
        moving = buildScene(universe, sleeping);
    }
};

struct RestoreSweep : SweepScene, ::testing::WithParamInterface<bool> {};

TEST_P(RestoreSweep, EveryCaptureRepeatsTheUninterruptedRun)
{
    const bool sleeping = GetParam();
    recording_fixture::Messages messages;
    frame->setMaxThreadCount(0);
    std::string failures;
    // The debug library's checks make each step several times slower: it
    // takes every third capture (those where restores once departed among
    // them), the release library every one.
    const int stride = KA_DEBUG ? 15 : 5;
    for (int capture = stride; capture <= kRunSteps; capture += stride) {
        rebuild(sleeping);
        step(capture);
        ZkStateUniverse snapshot(universe);
        const Trace straight = run(kRunSteps);
        const char *names[3] = {"same universe", "second restore", "new universe"};
        for (int r = 0; r < 3; ++r) {
            if (r == 2) {
                rebuild(sleeping);
                snapshot.reconnectBaseObject();
            }
            snapshot.restore(false);
            const Departure d = compare(straight, run(kRunSteps));
            if (d.step >= 0) {
                char line[160];
                std::snprintf(line, sizeof line, "capture %d, %s: departs at step %d, by up to %.3g m\n", capture,
                              names[r], d.step + 1, d.distance);
                failures += line;
            }
        }
    }
    EXPECT_EQ(failures, "");
    EXPECT_FALSE(messages.has("ZkContactHistory"));
}

INSTANTIATE_TEST_SUITE_P(Sleeping, RestoreSweep, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "SleepingOn" : "SleepingOff";
                         });

// The cube sleeps from the first steps; the run on from the capture pushes
// it 0.7 m along the plane, where it sleeps again. Restored by the
// universe's snapshot, kinematically, or by the parts' own states, it is
// back where it slept at the capture, and the bob strikes it there: the
// space places the models of a part restored asleep where the part is.
struct RestoreCase {
    const char *name;
    int kind; // 0 universe, 1 universe kinematically, 2 the parts' states
};

void PrintTo(const RestoreCase &c, std::ostream *out) { *out << c.name; }

struct RestoreAsleepCases : SweepScene, ::testing::WithParamInterface<RestoreCase> {
    static void restoreBy(int kind, const ZkStateUniverse &universeState, const std::vector<ZkStateEntity *> &parts)
    {
        if (kind == 0)
            universeState.restore(false);
        else if (kind == 1)
            universeState.restoreKinematic(false);
        else
            for (ZkStateEntity *s : parts)
                s->restore(false);
    }
};

TEST_P(RestoreAsleepCases, TheBobStrikesTheCubeWhereItSleeps)
{
    frame->setMaxThreadCount(0);
    rebuild(true);
    ZkPart *target = moving[4];
    step(30);
    ASSERT_FALSE(target->isDynamicsAwake());
    ZkStateUniverse snapshot(universe);
    std::vector<ZkStateEntity *> parts;
    for (ZkPart *p : moving)
        parts.push_back(new ZkStateEntity(p));
    step(kRunSteps);
    ASSERT_FALSE(target->isDynamicsAwake());
    ASSERT_LT(target->getPosition()[0], 2.5);
    restoreBy(GetParam().kind, snapshot, parts);
    EXPECT_NEAR(target->getPosition()[0], 3, 1e-9);
    // Struck at step 61, the cube is pushed along (-x) at some 1.8 m/s.
    step(50);
    EXPECT_LT(target->getPosition()[0], 2.8);
    EXPECT_GT(moving[5]->getPosition()[0], target->getPosition()[0]);
    for (ZkStateEntity *s : parts)
        delete s;
}

INSTANTIATE_TEST_SUITE_P(Restores, RestoreAsleepCases,
                         ::testing::Values(RestoreCase{"Universe", 0}, RestoreCase{"UniverseKinematic", 1},
                                           RestoreCase{"PartStates", 2}),
                         [](const ::testing::TestParamInfo<RestoreCase> &info) { return info.param.name; });

} // namespace test_stateuniverserestoresweep
