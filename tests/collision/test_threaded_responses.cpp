// The library's response to a touching pair made on the worker thread that
// tested the pair: a rain of boxes and spheres with two materials (one whose
// contacts carry slip history and scaled friction from one step to the
// next, one with mass-proportional friction) into a bin, stepped without
// subscribers (the responses run ahead) on one and on four threads, and once
// with a subscriber that does nothing (every response then made by the walk,
// on the stepping thread, as always). Every step's dynamics contacts - their
// geometry, anchors, friction direction, slip, state bits and the material
// values the response worked out - and every part's transform and
// velocities must be the same bit for bit in the three runs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkbridge.h"
#include "api/collision/zkbridgepairtests.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kaconfig.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"
#include "support/bit_compare.h"
#include "support/part_states.h"
#include "rain_bin.h"

namespace test_threaded_responses {

using namespace Zk;

class OpenUniverse : public ZkUniverse {
public:
    using ZkUniverse::ZkUniverse;
    using ZkUniverse::getBridge;
};

// Hears every touching pair and does nothing: its presence alone makes the
// walk answer each pair itself.
class SilentSubscriber : public ZkIntersectSubscriber {
public:
    void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
    void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *, ZkDynamicsResponseInput *) override {}
};

struct RainRun {
    std::vector<double> contacts; // every step's dynamics contacts, in the world's order
    std::vector<double> states;   // every step's transforms and velocities
    long answered = 0;            // responses made on the workers, all steps
    long testedAhead = 0;         // pairs tested ahead, all steps
    long matched = 0;             // contacts that continued one of the step before
    long scaledFast = 0;          // contacts whose fast scaled friction became a box
    int mostThreads = 0;
};

void recordContacts(LokdWorldID world, RainRun &run)
{
    for (LokdBaseConstraint *c = world->constraints; c; c = c->next) {
        if (c->bclH.typeId != kLokdConstraintTypeContact)
            continue;
        const LokdContact *k = reinterpret_cast<const LokdContact *>(c);
        const LokdMaterialValues &m = k->material.values;
        const double v[] = {k->position[0], k->position[1], k->position[2], k->normal[0], k->normal[1],
                            k->normal[2], k->penetration, k->surface, k->anchor[0][0], k->anchor[0][1],
                            k->anchor[0][2], k->anchor[1][0], k->anchor[1][1], k->anchor[1][2], k->direction[0],
                            k->direction[1], k->direction[2], k->slipDisplacement[0], k->slipDisplacement[1],
                            double(k->state), double(k->groupIndex), double(m.options), double(m.frictionModel[0]),
                            double(m.frictionModel[1]), m.boxFrictionForce[0], m.boxFrictionForce[1],
                            m.frictionCoefficient[0], c->bclH.rowForce[0]};
        run.contacts.insert(run.contacts.end(), v, v + sizeof(v) / sizeof(v[0]));
        run.matched += (k->state & kLokdContactStateMatched) != 0;
    }
}

// `count` parts, boxes and spheres taking turns, in layers of 16 over a
// 1.2 m bin; every third one "grip" (with its own kind: slip history and
// fast scaled friction, coefficient 0.6), the others "plain" (with grip:
// box friction proportional to the heavier mass). Stepped `steps` times at
// 0.01 s on `threads` threads (iterative solver, 20 sweeps); with `silent`, a subscriber hears every
// part-part event.
RainRun rain(int count, int steps, int threads, bool silent)
{
    RainRun run;
    ZkFrame *frame = collisiontest::startRainFrame(threads);
    ZkMaterialTable *table = frame->getMaterialTable();
    ZkMaterial *grip = table->registerMaterial("grip");
    ZkMaterial *plain = table->registerMaterial("plain");
    ZkContactMaterial *gg = table->getContactMaterial(grip, grip);
    gg->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBoxFast);
    gg->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.6);
    gg->setIntegratedSlipDisplacement(true);
    ZkContactMaterial *gp = table->getContactMaterial(grip, plain);
    gp->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelBoxProportionalHigh);
    gp->setBoxFrictionForce(ZkMaterialBase::kFrictionAxisLinear, 2.0);
    table->getContactMaterial(plain, plain)->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.3);

    OpenUniverse *universe = new OpenUniverse(count + 8, 16 * count + 64);
    collisiontest::addRainUniverse(frame, universe, 20);
    SilentSubscriber subscriber;
    const ZkIntersectEventType events[] = {kIntersectStillTouching, kIntersectNewTouching,
                                           kIntersectStoppedTouching};
    if (silent)
        for (ZkIntersectEventType event : events)
            universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event,
                                             &subscriber, 0);

    collisiontest::addRainBin(universe, grip);

    std::vector<ZkPart *> parts;
    for (int i = 0; i < count; ++i) {
        const int layer = i / 16, k = i % 16;
        ZkPart *part = new ZkPart(1 + 0.5 * (i % 3));
        part->setPosition(-0.45 + 0.3 * (k % 4) + 0.04 * (layer % 2), -0.45 + 0.3 * (k / 4), 0.15 + 0.25 * layer);
        ZkMaterial *material = i % 3 == 0 ? grip : plain;
        if (i % 2 == 0)
            part->addGeometry(new ZkBox(0.2, 0.16, 0.12), material, nullptr, 1);
        else
            part->addGeometry(new ZkSphere(0.1), material, nullptr, 1);
        part->setLinearVelocity(0.4 * std::sin(1.7 * i), 0.4 * std::cos(2.3 * i), 0);
        part->setAngularVelocity(0.5 * std::sin(i), 0.7 * std::cos(3.0 * i), 0.3);
        universe->addEntity(part);
        parts.push_back(part);
    }

    for (int s = 0; s < steps; ++s) {
        frame->step();
        const ZkBridgePairTests *ahead = universe->getBridge()->getPairTests();
        if (ahead && ahead->getLastRunPairCount() > 0) {
            run.testedAhead += ahead->getLastRunPairCount();
            run.answered += ahead->getLastRunAnsweredCount();
            if (ahead->getLastRunThreadCount() > run.mostThreads)
                run.mostThreads = ahead->getLastRunThreadCount();
        }
        recordContacts(universe->getLokdWorld(), run);
        zktest::appendPartStates(parts, run.states);
    }
    for (size_t i = 0; i + 27 < run.contacts.size(); i += 28)
        run.scaledFast += run.contacts[i + 22] == kLokdFrictionModelBox && run.contacts[i + 26] == 0.6;
    if (silent)
        for (ZkIntersectEventType event : events)
            universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event,
                                                &subscriber);
    frame->removeUniverse(universe);
    delete universe;
    ZkFrame::release();
    return run;
}


TEST(ThreadedResponses, ResponsesMadeOnTheWorkersWriteTheContactsTheWalkWouldWrite)
{
    const int count = KA_DEBUG ? 48 : 96;
    const int steps = KA_DEBUG ? 100 : 150;
    const RainRun walk = rain(count, steps, 1, true);
    const RainRun one = rain(count, steps, 1, false);
    const RainRun four = rain(count, steps, 4, false);

    // The scene does what it is meant to: with a subscriber no response
    // runs ahead; without, most pairs tested ahead are answered there, on
    // more than one thread, and contacts carry slip history and turn their
    // fast scaled friction into box friction.
    EXPECT_EQ(walk.answered, 0);
    EXPECT_GT(walk.testedAhead, 0);
    EXPECT_GT(one.answered, one.testedAhead / 4);
    EXPECT_EQ(one.answered, four.answered);
    EXPECT_GE(four.mostThreads, 2) << "the worker threads never took a share of the pairs";
    EXPECT_GT(walk.matched, 10L * steps);
    EXPECT_GT(walk.scaledFast, 0);

    ASSERT_EQ(walk.contacts.size(), one.contacts.size());
    EXPECT_EQ(zktest::firstBitDifference(walk.contacts, one.contacts), -1);
    ASSERT_EQ(walk.contacts.size(), four.contacts.size());
    EXPECT_EQ(zktest::firstBitDifference(walk.contacts, four.contacts), -1);
    ASSERT_EQ(walk.states.size(), four.states.size());
    EXPECT_EQ(zktest::firstBitDifference(walk.states, one.states), -1);
    EXPECT_EQ(zktest::firstBitDifference(walk.states, four.states), -1);
    for (double v : four.states)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace test_threaded_responses
