// A universe's snapshot holding a rope that paid out and broke, a box
// hanging by a hinge, a box resting on the ground and two boxes sliding and
// tumbling on it with friction: restored, the universe continues as the
// uninterrupted run did, contacts included, and two runs from one restore
// are the same to the last bit.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/cables/zkcable.h"
#include "api/collision/zkbox.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/constraints/zkhinge.h"
#include "api/recording/zkstateuniverse.h"
#include "api_cables/cable_fixture.h"
#include "support/bit_compare.h"

namespace test_cable_universerestore {

using cable_fixture::CableScene;
using namespace Zk;

struct UniverseRestore : CableScene {
    ZkCable *rope = nullptr;
    std::vector<ZkPart *> parts; // the boxes: resting, hanging, sliding, tumbling

    ZkPart *box(const char *name, const ZkVector3 &at, const ZkVector3 &size, bool dynamic)
    {
        ZkPart *p = new ZkPart();
        p->setName(name);
        if (dynamic)
            p->setControl(ZkEntity::kControlDynamic);
        p->setPosition(at[0], at[1], at[2]);
        p->addGeometry(new ZkBox(size[0], size[1], size[2]), nullptr, nullptr, 500);
        universe->addEntity(p);
        return p;
    }

    // The ground, a 0.4 m box resting on it, a box hanging by a hinge from
    // the world and swinging, and a 2 m rope of 1 kg/m hanging from a hook
    // above the ground (fastened to the world, running down), paid out by
    // 0.3 m at 0.5 m/s and then cut in two: its lower piece falls to the
    // ground.
    void build()
    {
        // Friction that reads the last step: a limit from the last normal
        // force, static friction above the sliding limit, integrated slip.
        ZkContactMaterial *cm = frame->getMaterialTable()->getContactMaterial(0, 0);
        cm->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBoxFast);
        cm->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.3);
        cm->setStaticFrictionScale(ZkMaterialBase::kFrictionAxisLinear, 1.5);
        cm->setIntegratedSlipDisplacement(true);
        box("ground", ZkVector3(0, 0, -0.5), ZkVector3(20, 20, 1), false);
        parts.push_back(box("resting", ZkVector3(3, 0, 0.2), ZkVector3(0.4, 0.4, 0.4), true));
        ZkPart *hanging = box("hanging", ZkVector3(-2, 0, 2.5), ZkVector3(0.3, 0.1, 0.6), true);
        parts.push_back(hanging);
        const ZkReal pivot[3] = {-2, 0, 2.8}, axis[3] = {0, 1, 0};
        universe->addConstraint(new ZkHinge(hanging, nullptr, pivot, axis));
        hanging->setAngularVelocity(0, 2, 0);
        ZkPart *sliding = box("sliding", ZkVector3(-4, 3, 0.15), ZkVector3(0.5, 0.3, 0.3), true);
        parts.push_back(sliding);
        ZkPart *tumbling = box("tumbling", ZkVector3(4, -3, 0.6), ZkVector3(0.6, 0.2, 0.4), true);
        parts.push_back(tumbling);

        rope = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 2.0, 9,
                           ZkVector3(0, 0, 2.6), ZkVector3(0, 0, -1), 100, false);
        universe->addAssembly(rope);
        ZkCable::Attachment hook;
        hook.setType(ZkConstraintAttachment::kAttachmentAbsolute);
        hook.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        hook.setAxis(ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
        hook.setPosition(ZkVector3(0, 0, 2.6));
        rope->setAttachment(hook, 0);
        step(10);
        rope->setElongationVelocity(0.5);
        step(60);
        rope->setElongationVelocity(0);
        ASSERT_TRUE(rope->breakCable(0, rope->getCablePartCount(0) / 2));
        step(10);
        // Thrown along the ground, they slide, stick and tumble through the
        // snapshot's time and on.
        sliding->wakeDynamics(true);
        sliding->setLinearVelocity(3, 0.8, 0);
        tumbling->wakeDynamics(true);
        tumbling->setLinearVelocity(-1.5, 0.5, 1);
        tumbling->setAngularVelocity(6, 3, 1);
        step(20);
    }

    // Per step, for the parts that touch nothing (the hanging box and the
    // rope's upper piece, which hangs from the hook), for the boxes on the
    // ground and for the rope's fallen piece: the section's part count and
    // rest length, then the transform and the velocities of every part.
    struct Runs {
        std::vector<double> free, touching, fallen;
    };
    Runs run(int steps)
    {
        Runs out;
        auto add = [](std::vector<double> &to, const ZkPart *p) {
            const ZkReal *tm = p->getTransform().data();
            to.insert(to.end(), tm, tm + 16);
            ZkVector3 v, w;
            p->getLinearVelocity(v.data());
            p->getAngularVelocity(w.data());
            to.insert(to.end(), v.data(), v.data() + 3);
            to.insert(to.end(), w.data(), w.data() + 3);
        };
        for (int s = 0; s < steps; ++s) {
            step();
            for (int c = 0; c < rope->getCableCount(); ++c) {
                std::vector<double> &to = c == 0 ? out.free : out.fallen;
                to.push_back(rope->getCablePartCount(c));
                to.push_back(rope->getLengthAtPart(c, rope->getCablePartCount(c) - 1));
                for (int i = 0; i < rope->getCablePartCount(c); ++i)
                    add(to, rope->getCablePart(c, i));
            }
            add(out.touching, parts[0]);
            add(out.free, parts[1]);
            add(out.touching, parts[2]);
            add(out.touching, parts[3]);
        }
        return out;
    }
};

// The rope's snapshot brings back its sections, segment rest lengths and
// the last forces of its segment joints, the hinge's state its last force,
// the boxes' states the motion their bodies integrate, and the universe's
// its contacts: made anew from the restored positions, each pair gets back
// the contacts it held with what they carried (last forces and row results,
// anchors and slip), the world its constraints' and bodies' orders and the
// bodies their counts towards sleep. Two runs from one restore agree bit for
// bit, and so does every body with the uninterrupted run. The cable's
// snapshot gives every awake part back the motion its body integrates
// (frames, quaternion, velocities and the last step's accelerations): its
// rebuild places parts through their frames, which rounds (the upper piece
// 1.2e-14 apart over 200 steps), and starts them at rest, and the next
// step's automatic disabling, reading no acceleration, put the fallen piece,
// slow but still settling, to sleep at once (0.021 apart). And the restore
// leaves the cable's sleep test on: taking the parts out of their merges
// went through the cable's merge, which turns the test off, so the fallen
// piece's part the uninterrupted run parks 17 steps on stayed dynamic
// (0.0034 apart).
TEST_F(UniverseRestore, ContinuesAsTheUninterruptedRun)
{
    build();
    ASSERT_EQ(rope->getCableCount(), 2);
    ZkStateUniverse state(universe);
    EXPECT_GT(state.getContactHistory().getContactCount(), 8u);
    const Runs straight = run(200);
    state.restore(false);
    EXPECT_TRUE(rope->getProperties()->getSleepTestEnabled());
    const Runs first = run(200);
    state.restore(false);
    const Runs second = run(200);
    for (const std::vector<double> Runs::*part : {&Runs::free, &Runs::touching, &Runs::fallen}) {
        ASSERT_EQ((first.*part).size(), (second.*part).size());
        EXPECT_EQ(std::memcmp((first.*part).data(), (second.*part).data(), (first.*part).size() * sizeof(double)), 0)
            << "largest difference " << zktest::largestDifference(first.*part, second.*part);
    }
    std::printf("restored run against the uninterrupted one: largest difference %g without contacts, %g on the "
                "ground, %g for the rope's fallen piece\n",
                zktest::largestDifference(straight.free, first.free), zktest::largestDifference(straight.touching, first.touching),
                zktest::largestDifference(straight.fallen, first.fallen));
    EXPECT_EQ(zktest::largestDifference(straight.free, first.free), 0.0);
    EXPECT_EQ(zktest::largestDifference(straight.touching, first.touching), 0.0);
    EXPECT_EQ(zktest::largestDifference(straight.fallen, first.fallen), 0.0);
}

} // namespace test_cable_universerestore

