// Snapshots of cables that the frame steps: taken, then the cable paid out,
// subdivided and broken, and restored exactly; runs from one restore that
// agree bit for bit; an assembly's snapshot holding a cable; broken cables'
// snapshots restored over each other.

#include "api/recording/zkstate.h"
#include "api/simulation/zkassembly.h"
#include "api_cables/cable_state_fixture.h"
#include "api_cables/cable_step_fixture.h"

namespace test_cable_snapshot_step {

using cable_state_fixture::chainsSound;
using cable_state_fixture::counts;
using Zk::ZkCable;
using Zk::ZkCableState;

// A cable of 4 parts falling under gravity (segments 0.1 to 0.5, pool 20).
struct SnapshotStep : cable_step_fixture::StepScene {
    ZkCable *falling()
    {
        cable_step_fixture::CableRecipe recipe;
        make(recipe);
        universe->setGravity(0, 0, -9.81);
        step(5);
        return cable;
    }
    // Pays out, subdivides and breaks the cable.
    void changeEverything()
    {
        cable->setElongationVelocity(1.0);
        step(20);
        cable->setElongationVelocity(0);
        cable->setCablePartCount(0, cable->getCablePartCount(0) + 2);
        ASSERT_TRUE(cable->breakCable(0, 2));
        step(3);
    }
};

TEST_F(SnapshotStep, RestoreBringsBackPartsSectionsAndMotionExactly)
{
    falling();
    const ZkCableState snapshot(cable);
    ASSERT_NE(snapshot.getLinearVelocities()[3][2], 0.0);
    const int parts = cable->getCablePartCount(0);
    changeEverything();
    ASSERT_GE(cable->getCablePartCount(0) + cable->getCablePartCount(1), parts + 2);
    ASSERT_EQ(cable->getCableCount(), 2);

    snapshot.restore(false);
    EXPECT_EQ(counts(cable), std::vector<int>({parts}));
    EXPECT_TRUE(ZkCableState(cable) == snapshot);
    EXPECT_TRUE(chainsSound(cable));
    for (int i = 0; i < parts; ++i) {
        Zk::ZkVector3 v;
        cable->getCablePart(0, i)->getLinearVelocity(v.data());
        EXPECT_EQ(v, snapshot.getLinearVelocities()[static_cast<size_t>(i)]) << i;
    }
}

// From one restore, the same steps give the same cable to the last bit,
// whichever pooled parts the restore happened to lend.
TEST_F(SnapshotStep, TwoRunsFromOneRestoreAreBitIdentical)
{
    falling();
    cable->setElongationVelocity(0.5);
    step(4);
    ASSERT_TRUE(cable->breakCable(0, 2));
    const ZkCableState snapshot(cable);
    ZkCableState runs[2];
    for (ZkCableState &run : runs) {
        snapshot.restore(false);
        cable->setElongationVelocity(2.0);
        step(15);
        run.loadState(cable);
        // Something else between the runs.
        cable->setCablePartCount(0, cable->getCablePartCount(0) + 1);
        step(2);
    }
    EXPECT_GT(runs[0].getTransforms().size(), snapshot.getTransforms().size());
    EXPECT_TRUE(runs[0] == runs[1]);
    EXPECT_EQ(std::vector<int>(runs[0].getPartCounts().begin(), runs[0].getPartCounts().end()),
              std::vector<int>(runs[1].getPartCounts().begin(), runs[1].getPartCounts().end()));
}

// An assembly's snapshot holds the cable's own snapshot and restores it.
TEST_F(SnapshotStep, AssemblyStateHoldingACableRestoresIt)
{
    cable_step_fixture::CableRecipe recipe;
    make(recipe);
    universe->removeAssembly(cable);
    Zk::ZkAssembly *holder = new Zk::ZkAssembly();
    holder->addAssembly(cable);
    universe->addAssembly(holder);
    universe->setGravity(0, 0, -9.81);
    step(3);
    Zk::ZkState state(holder);
    const ZkCableState *held = dynamic_cast<const ZkCableState *>(state.findSubState(cable));
    ASSERT_NE(held, nullptr);
    const ZkCableState before(cable);
    changeEverything();
    state.restore(false);
    EXPECT_TRUE(ZkCableState(cable) == before);
    EXPECT_EQ(cable->getCableCount(), 1);
    step(2);
    EXPECT_TRUE(chainsSound(cable));
}

// Snapshots of a cable in one, two and three sections restored over each
// other while it steps: each restore gives back exactly its snapshot (run
// under the sanitizers in the debug configuration).
TEST_F(SnapshotStep, BrokenSnapshotsRestoreOverEachOther)
{
    falling();
    cable->setCablePartCount(0, 8);
    ZkCableState one(cable);
    ASSERT_TRUE(cable->breakCable(0, 3));
    step(2);
    ZkCableState two(cable);
    ASSERT_TRUE(cable->breakCable(1, 2));
    step(2);
    ZkCableState three(cable);
    ASSERT_EQ(three.getPartCounts().size(), 3u);
    for (const ZkCableState *s : {&one, &three, &two, &three, &one, &two}) {
        s->restore(false);
        EXPECT_TRUE(ZkCableState(cable) == *s) << s->getPartCounts().size() << " sections";
        EXPECT_TRUE(chainsSound(cable));
        step(2);
    }
    // A cut with a gap on top of a restored break.
    two.restore(false);
    const Zk::ZkVector3 p = cable->getCablePart(1, 1)->getPosition();
    const double at[3] = {p[0], p[1], p[2]};
    ASSERT_TRUE(cable->breakCable(1, 1, at));
    EXPECT_EQ(cable->getCableCount(), 3);
    EXPECT_TRUE(chainsSound(cable));
    step(2);
    EXPECT_TRUE(chainsSound(cable));
}

} // namespace test_cable_snapshot_step
