// A rope paying out, reeling in, held or driven by a motor, whole or cut in
// two, saved in the middle of its run and restored (onto the cable in
// place, or with the whole universe): the restored run goes on paying out
// or reeling in at the saved speed and gives the rest lengths and part
// positions of the uninterrupted run. A cable driven by a drum stays
// coupled to it; a snapshot edited through the first segment, or built
// from points, leaves its cable locked at rest.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "api/cables/zkcable.h"
#include "api/cables/zkcablestate.h"
#include "api/constraints/zkconstraint.h"
#include "api/recording/zkstateuniverse.h"
#include "api_cables/cable_fixture.h"
#include "support/bit_compare.h"
#include "api_cables/cable_step_fixture.h"

namespace test_cable_elongationrestore {

using cable_fixture::CableScene;
using namespace Zk;

enum class Drive { PayingOut, ReelingIn, Locked, Motor };
enum class Saved { CableInPlace, UniverseSnapshot };

struct RestoreCase {
    const char *name;
    Drive drive;
    Saved saved;
    bool distanceJoint;
    bool broken;
};

void PrintTo(const RestoreCase &c, std::ostream *out) { *out << c.name; }

struct RopeScene : CableScene {
    ZkCable *rope = nullptr;

    // A 2 m rope of 1 kg/m (segments 0.1 to 0.5 m, default level of detail
    // and sleep test) fastened to the world at a hook at (0, 0, 3), hanging
    // down, with or without its distance joint, set going and run for 40
    // steps (h = 0.01): paid out or reeled in at 0.5 m/s, held, or driven by
    // a motor at 0.5 m/s (bounds 1000 N); cut above its last segment after
    // 20 steps when asked.
    void build(Drive drive, bool distanceJoint = false, bool broken = false)
    {
        rope = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 2.0, 9,
                           ZkVector3(0, 0, 3), ZkVector3(0, 0, -1), 100, distanceJoint);
        universe->addAssembly(rope);
        ZkCable::Attachment hook;
        hook.setType(ZkConstraintAttachment::kAttachmentAbsolute);
        hook.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        hook.setAxis(ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
        hook.setPosition(ZkVector3(0, 0, 3));
        rope->setAttachment(hook, 0);
        step(10);
        if (drive == Drive::Motor)
            rope->setElongationMotor(0.5, -1000, 1000, 0);
        else
            rope->setElongationVelocity(drive == Drive::PayingOut ? 0.5 : drive == Drive::ReelingIn ? -0.5 : 0.0);
        step(20);
        if (broken) {
            ASSERT_TRUE(rope->breakCable(0, rope->getCablePartCount(0) - 2));
        }
        step(20);
    }

    // Per step and section: the part count, the rest length and every
    // part's transform.
    std::vector<double> run(int steps)
    {
        std::vector<double> out;
        for (int s = 0; s < steps; ++s) {
            step();
            for (int c = 0; c < rope->getCableCount(); ++c) {
                out.push_back(rope->getCablePartCount(c));
                out.push_back(rope->getLengthAtPart(c, rope->getCablePartCount(c) - 1));
                for (int i = 0; i < rope->getCablePartCount(c); ++i) {
                    const ZkReal *tm = rope->getCablePart(c, i)->getTransform().data();
                    out.insert(out.end(), tm, tm + 16);
                }
            }
        }
        return out;
    }
};

struct ElongationRestore : RopeScene, ::testing::WithParamInterface<RestoreCase> {};
typedef RopeScene EditedSnapshot;

// Two runs from one restore agree bit for bit. Against the uninterrupted
// run the cable's own state agrees to rounding (1e-12 over 100 steps): the
// rebuild may lend other pooled parts for the same places, so that the
// world meets the same bodies and rows in another order and the solver's
// sums round differently in the last bits (some 1e-15 m). The universe's
// snapshot gives the world its orders back: to the last bit.
TEST_P(ElongationRestore, ContinuesAsTheUninterruptedRun)
{
    const RestoreCase &c = GetParam();
    build(c.drive, c.distanceJoint, c.broken);
    // A broken cable has no distance joint; a motor drives without it.
    const bool joint = c.distanceJoint && c.drive != Drive::Motor && !c.broken;
    ASSERT_EQ(rope->getDistanceJoint() && rope->getDistanceJoint()->isEnabled(), joint);
    const double v = rope->getElongationLockVelocity();
    const double restLength = rope->getRestLength();
    std::unique_ptr<ZkStateBase> state;
    if (c.saved == Saved::CableInPlace)
        state.reset(new ZkCableState(rope));
    else
        state.reset(new ZkStateUniverse(universe));
    const int steps = 100;
    const std::vector<double> straight = run(steps);
    // A locked coordinate pays out (reels in) at v exactly: L + v t. A motor
    // runs at what its force bounds allow against the rope's weight.
    const double straightRest = rope->getRestLength();
    if (c.drive != Drive::Motor) {
        EXPECT_NEAR(straightRest, restLength + v * steps * 0.01, 1e-9);
    }
    state->restore(false);
    EXPECT_EQ(rope->getElongationLockVelocity(), v);
    EXPECT_EQ(rope->getRestLength(), restLength);
    EXPECT_EQ(rope->getDistanceJoint() && rope->getDistanceJoint()->isEnabled(), joint);
    const std::vector<double> first = run(steps);
    EXPECT_NEAR(rope->getRestLength(), straightRest, 1e-12);
    state->restore(false);
    const std::vector<double> second = run(steps);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0)
        << "largest difference " << zktest::largestDifference(first, second);
    std::printf("%s: restored run against the uninterrupted one: largest difference %g\n", c.name,
                zktest::largestDifference(straight, first));
    EXPECT_LT(zktest::largestDifference(straight, first), 1e-12);
    if (c.saved == Saved::UniverseSnapshot) {
        EXPECT_EQ(zktest::largestDifference(straight, first), 0.0);
    }
}

const RestoreCase kCases[] = {
    {"PayingOutInPlace", Drive::PayingOut, Saved::CableInPlace, false, false},
    {"PayingOutUniverse", Drive::PayingOut, Saved::UniverseSnapshot, false, false},
    {"ReelingInInPlace", Drive::ReelingIn, Saved::CableInPlace, false, false},
    {"ReelingInUniverse", Drive::ReelingIn, Saved::UniverseSnapshot, false, false},
    {"LockedInPlace", Drive::Locked, Saved::CableInPlace, false, false},
    {"LockedUniverse", Drive::Locked, Saved::UniverseSnapshot, false, false},
    {"MotorInPlace", Drive::Motor, Saved::CableInPlace, false, false},
    {"MotorUniverse", Drive::Motor, Saved::UniverseSnapshot, false, false},
    // With the distance joint, which follows the rest length at the lock's
    // speed, and which a motor switches off.
    {"PayingOutWithJointUniverse", Drive::PayingOut, Saved::UniverseSnapshot, true, false},
    {"ReelingInWithJointInPlace", Drive::ReelingIn, Saved::CableInPlace, true, false},
    {"MotorWithJointInPlace", Drive::Motor, Saved::CableInPlace, true, false},
    // Cut in two above its last segment while paying out or reeling in: the
    // upper piece goes on, the lower one falls.
    {"PayingOutBrokenInPlace", Drive::PayingOut, Saved::CableInPlace, false, true},
    {"ReelingInBrokenUniverse", Drive::ReelingIn, Saved::UniverseSnapshot, false, true},
};

INSTANTIATE_TEST_SUITE_P(Drives, ElongationRestore, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RestoreCase> &info) { return info.param.name; });

typedef cable_step_fixture::StepScene DriverRestore;

// A cable paid out by a drum through its gear ratio (0.2 m/s), saved and
// restored: the drum still pays it out, as much as in the uninterrupted run
// (to 1e-9 m over 50 steps: the drum is not in the cable's snapshot and
// turns on, and the coupling starts from the positions of the restore).
TEST_F(DriverRestore, ADrivenCableStaysCoupledToItsDrum)
{
    cable_step_fixture::CableRecipe recipe;
    recipe.pool = 40;
    make(recipe);
    const double omega = -2.0, ratio = 0.1;
    ZkPart *drum = new ZkPart(1e6);
    const double at[3] = {0, 1, 0}, w[3] = {0, 0, omega};
    drum->setPosition(at);
    universe->addEntity(drum);
    drum->setAngularVelocity(w);
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 1), true, ratio);
    step(30);
    const ZkCableState state(cable);
    const double rest0 = cable->getRestLength();
    step(50);
    const double straight = cable->getRestLength() - rest0;
    state.restore(false);
    EXPECT_TRUE(cable->getElongationDriverActive());
    EXPECT_EQ(first()->getControl(0), ZkConstraint::kControlFree);
    EXPECT_EQ(cable->getRestLength(), rest0);
    step(50);
    const double restored = cable->getRestLength() - rest0;
    EXPECT_NEAR(restored, -ratio * omega * 50 * 0.01, 0.02 * 0.1);
    EXPECT_NEAR(restored, straight, 1e-9);
}

// A rope paying out and cut with a gap (through a snapshot that is edited
// and restored) goes on paying out, as one cut without a gap does; a cut in
// its first segment, whose length was the paid-out one, leaves it locked at
// rest. A snapshot built from points holds no elongation: its cable is
// locked at rest too.
TEST_F(EditedSnapshot, KeepsThePayOutUnlessItsFirstSegmentChanged)
{
    build(Drive::PayingOut);
    ASSERT_GT(rope->getCablePartCount(0), 4);
    const ZkCableState before(rope);
    const ZkVector3 middle = (rope->getCablePart(0, 2)->getPosition() + rope->getCablePart(0, 3)->getPosition()) / 2;
    ASSERT_TRUE(rope->breakCable(0, 2, middle.data()));
    EXPECT_EQ(rope->getElongationLockVelocity(), 0.5);
    EXPECT_EQ(rope->getCableConstraint(0, 0)->getLockVelocity(0), 0.5);

    before.restore(false);
    const ZkVector3 first = (rope->getCablePart(0, 0)->getPosition() + rope->getCablePart(0, 1)->getPosition()) / 2;
    ASSERT_TRUE(rope->breakCable(0, 0, first.data()));
    EXPECT_EQ(rope->getElongationLockVelocity(), 0.0);
    EXPECT_EQ(rope->getCableConstraint(0, 0)->getLockVelocity(0), 0.0);
    EXPECT_EQ(rope->getCableConstraint(0, 0)->getControl(0), ZkConstraint::kControlLocked);

    before.restore(false);
    ASSERT_EQ(rope->getElongationLockVelocity(), 0.5);
    ZkCableState points;
    ZkArray<ZkVector3> through;
    for (double z : {3.0, 2.6, 2.2})
        through.push_back(ZkVector3(0, 0, z));
    points.init(through);
    EXPECT_EQ(points.getElongationState(), nullptr);
    points.setBaseObject(rope);
    points.restore(false);
    EXPECT_EQ(rope->getElongationLockVelocity(), 0.0);
    EXPECT_EQ(rope->getCableConstraint(0, 0)->getLockVelocity(0), 0.0);
}

} // namespace test_cable_elongationrestore
