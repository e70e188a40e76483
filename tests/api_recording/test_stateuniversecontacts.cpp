// A universe's snapshot keeps its contacts' history: restored at any step
// of a box's fall, impact, slide and tumble on a floor with friction that
// reads the last step, the universe repeats the uninterrupted run bit for
// bit; a part destroyed after the snapshot leaves nothing behind to read.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkmaterialtable.h"
#include "api/recording/zkstateuniverse.h"
#include "recording_fixture.h"

namespace test_stateuniversecontacts {

using namespace Zk;

struct UniverseContacts : recording_fixture::Scene {
    std::vector<ZkPart *> boxes;

    ZkPart *floor()
    {
        ZkPart *p = new ZkPart();
        p->setName("floor");
        p->setPosition(0, 0, -0.5);
        p->addGeometry(new ZkBox(20, 20, 1), nullptr, nullptr, 1000);
        universe->addEntity(p);
        return p;
    }

    // A floor whose friction takes its limit from the last normal force,
    // holds above it while sticking and integrates the slip; a 0.3 m box
    // thrown along it from 0.45 m up, spinning, first touches it after about
    // 30 steps, slides, tips and comes to rest; a second box rests on the
    // floor beside it.
    void build(bool convex = false)
    {
        universe->setGravity(0, 0, -9.81);
        ZkContactMaterial *cm = frame->getMaterialTable()->getContactMaterial(0, 0);
        cm->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBoxFast);
        cm->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.4);
        cm->setStaticFrictionScale(ZkMaterialBase::kFrictionAxisLinear, 1.5);
        cm->setIntegratedSlipDisplacement(true);
        floor();
        if (convex) {
            // An irregular hull of eight points about 0.3 m across.
            const double points[8][3] = {{-0.15, -0.14, -0.15}, {0.16, -0.15, -0.13}, {0.15, 0.15, -0.16},
                                         {-0.14, 0.16, -0.15}, {-0.15, -0.15, 0.14}, {0.15, -0.16, 0.15},
                                         {0.13, 0.15, 0.15},   {-0.16, 0.14, 0.16}};
            ZkPart *p = new ZkPart();
            p->setControl(ZkEntity::kControlDynamic);
            p->setPosition(0, 0, 0.6);
            p->addGeometry(new ZkConvexMesh(points, 8, 0), nullptr, nullptr, 1000);
            p->setName("thrown");
            boxes.push_back(p);
        } else {
            boxes.push_back(box("thrown", 0.3, 0, 0, 0.6));
        }
        boxes.push_back(box("resting", 0.3, 1, 1, 0.15));
        for (ZkPart *b : boxes)
            universe->addEntity(b);
        boxes[0]->setLinearVelocity(1.5, 0.3, 0);
        boxes[0]->setAngularVelocity(4, 1, 2);
    }

    std::vector<double> run(int steps)
    {
        std::vector<double> out;
        for (int s = 0; s < steps; ++s) {
            step();
            for (ZkPart *b : boxes) {
                const ZkReal *tm = b->getTransform().data();
                out.insert(out.end(), tm, tm + 16);
                const ZkVector3 v = linearVelocity(b), w = angularVelocity(b);
                out.insert(out.end(), v.data(), v.data() + 3);
                out.insert(out.end(), w.data(), w.data() + 3);
            }
        }
        return out;
    }
};

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// A snapshot at every step from before the impact to the slide: 30 steps
// from each restore repeat the 30 uninterrupted steps to the last bit. The
// restored state then steps on as the uninterrupted run does, so each
// snapshot is taken from a run that went through all the restores before.
// A box thrown, or a convex hull, whose pair with the floor keeps its last
// separating simplex from step to step (the restore's contacts start from
// the cache the run left: the hull's contacts do not depend on it).
struct ThrownCase {
    const char *name;
    bool hull;
};

struct UniverseContactsThrown : UniverseContacts, ::testing::WithParamInterface<ThrownCase> {};

TEST_P(UniverseContactsThrown, EverySnapshotAroundTheImpactContinuesTheRun)
{
    recording_fixture::Messages messages;
    build(GetParam().hull);
    step(24);
    int touching = 0;
    for (int k = 24; k < 60; ++k) {
        ZkStateUniverse state(universe);
        touching += state.getContactHistory().getContactCount() > 4 ? 1 : 0;
        const std::vector<double> straight = run(30);
        state.restore(false);
        EXPECT_TRUE(sameBits(straight, run(30))) << "snapshot after step " << k;
        state.restore(false);
        step();
    }
    // The thrown part touched the floor at most of the snapshots.
    EXPECT_GT(touching, 20);
    EXPECT_FALSE(messages.has("ZkContactHistory"));
}

INSTANTIATE_TEST_SUITE_P(Parts, UniverseContactsThrown,
                         ::testing::Values(ThrownCase{"Box", false}, ThrownCase{"Hull", true}),
                         [](const ::testing::TestParamInfo<ThrownCase> &info) { return info.param.name; });

// Parts destroyed after the snapshot and a new part made in their place:
// the history is only compared with what the restore finds, never read
// through the records it kept, and the universe steps on.
TEST_F(UniverseContacts, PartsDestroyedAfterTheSnapshotLeaveNothingToRead)
{
    build();
    step(40);
    ZkStateUniverse state(universe);
    ASSERT_GT(state.getContactHistory().getContactCount(), 4u);
    universe->removeEntity(boxes[1]);
    delete boxes[1];
    ZkPart *other = box("other", 0.3, 1, 1, 0.15);
    universe->addEntity(other);
    boxes[1] = other;
    step(5);
    state.restore(false);
    run(50);
    EXPECT_NEAR(other->getPosition()[2], 0.15, 0.01);
    EXPECT_LT(boxes[0]->getPosition()[2], 0.3);
}

} // namespace test_stateuniversecontacts
