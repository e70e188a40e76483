#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "api/recording/zkstateentity.h"
#include "recording_fixture.h"

namespace test_stateentity {

using namespace Zk;
using recording_fixture::expectNear;
using recording_fixture::Messages;
using recording_fixture::Scene;

using StateEntity = Scene;

// A moving dynamic part, then the same part node-driven or frozen: only the
// first saves its velocities; the others save zero and awake.
TEST_F(StateEntity, OnlyAPartUnderDynamicsSavesItsVelocities)
{
    ZkPart *p = box("p", 1, 0, 0, 10);
    universe->addEntity(p);
    const ZkReal v[3] = {1, 2, 3}, w[3] = {0.5, 0, -0.5};
    p->setLinearVelocity(v);
    p->setAngularVelocity(w);
    ZkStateEntity moving(p);
    expectNear(moving.getLinearVelocity(), ZkVector3(v), 0);
    expectNear(moving.getAngularVelocity(), ZkVector3(w), 0);
    EXPECT_EQ(moving.getControl(), ZkEntity::kControlDynamic);
    EXPECT_FALSE(moving.getFrozen());

    p->freeze(true);
    ZkStateEntity frozen(p);
    EXPECT_TRUE(frozen.getFrozen());
    EXPECT_EQ(frozen.getLinearVelocity(), ZkVector3());
    EXPECT_EQ(frozen.getAngularVelocity(), ZkVector3());
    EXPECT_TRUE(frozen.getAwake());

    ZkPart *node = box("node", 1, 3, 0, 0, false);
    universe->addEntity(node);
    ZkStateEntity driven(node);
    EXPECT_EQ(driven.getControl(), ZkEntity::kControlNode);
    EXPECT_EQ(driven.getLinearVelocity(), ZkVector3());
    EXPECT_TRUE(driven.getAwake());
}

// Full restore: the saved place, velocities and sleep flag of a moving part,
// and a frozen part placed and frozen again; the kinematic restore leaves a
// frozen part exactly where it is.
TEST_F(StateEntity, FullRestoreRefreezesAndKinematicRestoreLeavesAFrozenPart)
{
    ZkPart *p = box("p", 1, 0, 0, 10), *f = box("f", 1, 5, 0, 0);
    universe->addEntity(p);
    universe->addEntity(f);
    const ZkReal v[3] = {1, 0, 0};
    p->setLinearVelocity(v);
    f->freeze(true);
    ZkStateEntity sp(p), sf(f);

    step(5);
    f->freeze(false);
    f->setPosition(9, 9, 9);
    f->freeze(true);
    sf.restoreKinematic(false);
    EXPECT_EQ(f->getPosition(), ZkVector3(9, 9, 9));
    EXPECT_TRUE(f->isFrozen());

    sf.restore(false);
    EXPECT_EQ(f->getPosition(), ZkVector3(5, 0, 0));
    EXPECT_TRUE(f->isFrozen());
    EXPECT_EQ(f->getControl(), ZkEntity::kControlDynamic);

    sp.restore(false);
    EXPECT_EQ(p->getPosition(), ZkVector3(0, 0, 10));
    expectNear(linearVelocity(p), ZkVector3(v), 0);
    EXPECT_TRUE(p->isDynamicsAwake());

    // Control: a kinematic restore keeps the current one, a full one sets it.
    p->setControl(ZkEntity::kControlNode);
    sp.restoreKinematic(false);
    EXPECT_EQ(p->getControl(), ZkEntity::kControlNode);
    sp.restoreWithOptions(ZkAssemblyBase::kStateFull, false);
    EXPECT_EQ(p->getControl(), ZkEntity::kControlDynamic);
}

// A part merged when captured and unmerged since comes back merged with a
// full restore only; a kinematic restore keeps the present merge tree, the
// parts merged into the restored part included.
TEST_F(StateEntity, MergesComeBackWithFullRestoresOnly)
{
    ZkPart *parent = box("parent", 1, 0, 0, 0), *child = box("child", 1, 2, 0, 0), *grand = box("grand", 1, 4, 0, 0);
    universe->addEntity(parent);
    universe->addEntity(child);
    universe->addEntity(grand);
    ASSERT_TRUE(child->setMergeParent(parent));
    ZkStateEntity state(child);
    EXPECT_EQ(state.getMergeParent(), parent);

    child->setMergeParent(nullptr);
    ASSERT_TRUE(grand->setMergeParent(child));
    state.restoreKinematic(false);
    EXPECT_EQ(child->getMergeParent(), nullptr);
    EXPECT_EQ(grand->getMergeParent(), child);

    state.restore(false);
    EXPECT_EQ(child->getMergeParent(), parent);
    EXPECT_EQ(grand->getMergeParent(), child);
    EXPECT_EQ(child->getPosition(), ZkVector3(2, 0, 0));
}

// The saved merge parent is watched: once it is destroyed the state holds
// null, and a restore finds a part re-created under its name (before, a
// restore merged into the freed part).
TEST_F(StateEntity, DestroyedMergeParentIsFoundAgainByName)
{
    ZkPart *parent = box("parent", 1, 0, 0, 0), *child = box("child", 1, 2, 0, 0);
    universe->addEntity(parent);
    universe->addEntity(child);
    ASSERT_TRUE(child->setMergeParent(parent));
    ZkStateEntity state(child);
    universe->removeEntity(parent);
    delete parent;
    EXPECT_EQ(state.getMergeParent(), nullptr);
    EXPECT_STREQ(state.getMergeParentName(), "parent");

    state.restore(false); // no part of that name: restored unmerged
    EXPECT_EQ(child->getMergeParent(), nullptr);
    ZkPart *again = box("parent", 1, -2, 0, 0);
    universe->addEntity(again);
    state.restore(false);
    EXPECT_EQ(child->getMergeParent(), again);
}

// transform(motion) moves the saved transform after it and turns both
// velocities by the motion's rotation, as a direct computation does; a pure
// translation leaves the velocities alone.
TEST_F(StateEntity, TransformMovesThePoseAndTurnsBothVelocities)
{
    ZkPart *p = box("p", 1, 1, 2, 3);
    universe->addEntity(p);
    ZkReal q0[4] = {0.9, 0.1, -0.3, 0.2};
    p->setOrientationQuaternion(q0);
    const ZkReal v[3] = {1, -2, 0.5}, w[3] = {0.3, 0.7, -1.1};
    p->setLinearVelocity(v);
    p->setAngularVelocity(w);
    const ZkStateEntity saved(p);

    std::mt19937 rng(79);
    std::normal_distribution<double> n(0, 1);
    for (int k = 0; k < 20; ++k) {
        ZkReal q[4] = {n(rng), n(rng), n(rng), n(rng)};
        ZkStateEntity state(saved);
        // A free part's setter turns the random quaternion into a rotation.
        ZkPart *probe = box("probe", 1, 0, 0, 0, false);
        probe->setOrientationQuaternion(q);
        ZkTransform motion = probe->getTransform();
        delete probe;
        motion.setTranslation(n(rng), n(rng), n(rng));
        state.transform(motion);
        // Directly: R' = R_saved R_motion (rows), t' = t_saved R_motion + t_motion,
        // velocities as row vectors times R_motion.
        const ZkTransform &s = saved.getTransform();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                double x = r == 3 ? motion.data()[12 + c] : 0;
                for (int j = 0; j < 3; ++j)
                    x += s.data()[4 * r + j] * motion.data()[4 * j + c];
                EXPECT_NEAR(state.getTransform().data()[4 * r + c], x, 1e-12);
            }
        for (int c = 0; c < 3; ++c) {
            double lv = 0, av = 0;
            for (int j = 0; j < 3; ++j) {
                lv += v[j] * motion.data()[4 * j + c];
                av += w[j] * motion.data()[4 * j + c];
            }
            EXPECT_NEAR(state.getLinearVelocity()[c], lv, 1e-12);
            EXPECT_NEAR(state.getAngularVelocity()[c], av, 1e-12);
        }
    }
    ZkStateEntity shifted(saved);
    ZkTransform translation;
    translation.setTranslation(5, -1, 2);
    shifted.transform(translation);
    EXPECT_EQ(shifted.getLinearVelocity(), saved.getLinearVelocity());
    EXPECT_EQ(shifted.getAngularVelocity(), saved.getAngularVelocity());
    expectNear(shifted.getTransform().getTranslation(), ZkVector3(6, 1, 5), 1e-15);
}

// Of two entities of one name, reconnection takes the one in the assembly the
// state saw its entity in.
TEST_F(StateEntity, ReconnectionPrefersTheEntityOfTheSavedAssembly)
{
    ZkAssembly *first = new ZkAssembly(), *second = new ZkAssembly();
    first->setName("first");
    second->setName("second");
    ZkPart *twin = box("twin", 1, 0, 0, 0);
    second->addEntity(twin);
    ASSERT_TRUE(universe->addAssembly(first));
    ASSERT_TRUE(universe->addAssembly(second));
    ZkStateEntity state(twin);
    EXPECT_STREQ(state.getAssemblyName(), "second");
    second->removeEntity(twin);
    delete twin;
    ZkPart *elsewhere = box("twin", 1, 5, 0, 0), *home = box("twin", 1, 6, 0, 0);
    first->addEntity(elsewhere);
    second->addEntity(home);
    state.reconnectBaseObject();
    EXPECT_EQ(state.getBaseObject(), home);
}

TEST_F(StateEntity, NullEntityWarnsAndAnUnboundStateDoesNothing)
{
    Messages messages;
    ZkStateEntity state;
    state.restore(false);
    state.restoreKinematic(false);
    state.load();
    EXPECT_TRUE(messages.lines.empty());
    state.restoreState(nullptr, false);
    EXPECT_TRUE(messages.has("ZkStateEntity::restore : entity is NULL"));
    messages.lines.clear();
    state.restoreKinematicState(nullptr, false);
    EXPECT_TRUE(messages.has("ZkStateEntity::restore : entity is NULL"));
}

// The text dump goes to the stream it is given.
TEST_F(StateEntity, PrintContentWritesToTheStreamGiven)
{
    ZkPart *p = box("printed", 1, 1, 2, 3);
    universe->addEntity(p);
    ZkStateEntity state(p);
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    state.printContent(f);
    std::rewind(f);
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text, n), "Entity Name: printed of control type 2\n   1 0 0\n   0 1 0\n   0 0 1\n   1 2 3\n"
                                    " v 0 0 0\n w 0 0 0\n");
}

} // namespace test_stateentity
