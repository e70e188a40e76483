// A rope paying out, reeling in or held, saved in the middle of its run and
// restored (onto the cable in place, or with the whole universe): the
// restored run goes on paying out or reeling in at the saved speed and
// gives the rest lengths and part positions of the uninterrupted run.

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

namespace test_cable_elongationrestore {

using cable_fixture::CableScene;
using namespace Zk;

enum class Drive { PayingOut, ReelingIn, Locked };
enum class Saved { CableInPlace, UniverseSnapshot };

struct RestoreCase {
    const char *name;
    Drive drive;
    Saved saved;
};

void PrintTo(const RestoreCase &c, std::ostream *out) { *out << c.name; }

struct ElongationRestore : CableScene, ::testing::WithParamInterface<RestoreCase> {
    ZkCable *rope = nullptr;

    // A 2 m rope of 1 kg/m (segments 0.1 to 0.5 m, default level of detail
    // and sleep test) fastened to the world at a hook at (0, 0, 3), hanging
    // down, set going and run for 40 steps (h = 0.01): paid out or reeled
    // in at 0.5 m/s, or held.
    void build(Drive drive)
    {
        rope = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 2.0, 9,
                           ZkVector3(0, 0, 3), ZkVector3(0, 0, -1), 100, false);
        universe->addAssembly(rope);
        ZkCable::Attachment hook;
        hook.setType(ZkConstraintAttachment::kAttachmentAbsolute);
        hook.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        hook.setAxis(ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
        hook.setPosition(ZkVector3(0, 0, 3));
        rope->setAttachment(hook, 0);
        step(10);
        rope->setElongationVelocity(drive == Drive::PayingOut ? 0.5 : drive == Drive::ReelingIn ? -0.5 : 0.0);
        step(40);
    }

    // Per step: the part count, the rest length and every part's transform.
    std::vector<double> run(int steps)
    {
        std::vector<double> out;
        for (int s = 0; s < steps; ++s) {
            step();
            out.push_back(rope->getCablePartCount(0));
            out.push_back(rope->getRestLength());
            for (int i = 0; i < rope->getCablePartCount(0); ++i) {
                const ZkReal *tm = rope->getCablePart(0, i)->getTransform().data();
                out.insert(out.end(), tm, tm + 16);
            }
        }
        return out;
    }
};

double largestDifference(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return INFINITY;
    double m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// Two runs from one restore agree bit for bit. Against the uninterrupted
// run they agree to rounding (1e-12 over 100 steps): the rebuild may lend
// other pooled parts for the same places, so that the world meets the same
// bodies and rows in another order and the solver's sums round differently
// in the last bits (some 1e-15 m).
TEST_P(ElongationRestore, ContinuesAsTheUninterruptedRun)
{
    const RestoreCase &c = GetParam();
    build(c.drive);
    const double v = rope->getElongationLockVelocity();
    const double restLength = rope->getRestLength();
    std::unique_ptr<ZkStateBase> state;
    if (c.saved == Saved::CableInPlace)
        state.reset(new ZkCableState(rope));
    else
        state.reset(new ZkStateUniverse(universe));
    const int steps = 100;
    const std::vector<double> straight = run(steps);
    // The uninterrupted run paid out (reeled in) at v: L + v t.
    EXPECT_NEAR(rope->getRestLength(), restLength + v * steps * 0.01, 1e-9);
    state->restore(false);
    EXPECT_EQ(rope->getElongationLockVelocity(), v);
    const std::vector<double> first = run(steps);
    EXPECT_NEAR(rope->getRestLength(), restLength + v * steps * 0.01, 1e-9);
    state->restore(false);
    const std::vector<double> second = run(steps);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0)
        << "largest difference " << largestDifference(first, second);
    std::printf("%s: restored run against the uninterrupted one: largest difference %g\n", c.name,
                largestDifference(straight, first));
    EXPECT_LT(largestDifference(straight, first), 1e-12);
}

const RestoreCase kCases[] = {
    {"PayingOutInPlace", Drive::PayingOut, Saved::CableInPlace},
    {"PayingOutUniverse", Drive::PayingOut, Saved::UniverseSnapshot},
    {"ReelingInInPlace", Drive::ReelingIn, Saved::CableInPlace},
    {"ReelingInUniverse", Drive::ReelingIn, Saved::UniverseSnapshot},
    {"LockedInPlace", Drive::Locked, Saved::CableInPlace},
    {"LockedUniverse", Drive::Locked, Saved::UniverseSnapshot},
};

INSTANTIATE_TEST_SUITE_P(Drives, ElongationRestore, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RestoreCase> &info) { return info.param.name; });

} // namespace test_cable_elongationrestore
