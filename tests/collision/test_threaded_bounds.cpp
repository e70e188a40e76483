// The space's update with the models' bounds found on the frame's worker
// threads: a rain of spheres, boxes, capsules and cylinders in a bin, stepped
// with the frame's pool off and on four threads. The bounds found ahead
// must sort the space exactly as the bounds callback would, so every step's
// pairs, contacts and trajectories are the same bit for bit; a bound taken
// from the wrong model, from the last step or at the wrong time would change
// which pairs meet and when. A host pre-update on one model keeps every
// bound on the stepping thread, with the same results.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdboundsahead.h"
#include "kcd/src/frame/kcdmodel.h"
#include "support/bit_compare.h"
#include "support/part_states.h"
#include "rain_bin.h"

namespace test_threaded_bounds {

using namespace Zk;

// Each touching pair's event and contacts in the order the subscribers hear
// of them.
class ContactLog : public ZkIntersectSubscriber {
public:
    std::vector<double> values;
    long events = 0;

    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) override { record(event, result); }
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result, ZkDynamicsResponseInput *) override
    {
        record(event, result);
    }

private:
    void record(ZkIntersectEventType event, ZkIntersectResult *result)
    {
        ++events;
        values.push_back(event);
        const LokcIntersectResult *r = result->getLokcIntersectResult();
        values.push_back(r->contactCount);
        for (int i = 0; i < r->contactCount; ++i) {
            const LokcContact &c = r->contacts[i];
            const double v[] = {c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z,
                                c.separation};
            values.insert(values.end(), v, v + 7);
        }
    }
};

struct RainRun {
    std::vector<double> contacts, states;
    long events = 0;
    long boundsAhead = 0; // updates whose bounds were found on the workers
};

// A do-nothing pre-update of the host's.
void hostPreUpdate(LokcModel *) {}

RainRun rain(int count, int steps, int threads, bool withHostPreUpdate)
{
    RainRun run;
    ZkFrame *frame = collisiontest::startRainFrame(threads);
    ZkUniverse *universe = new ZkUniverse(count + 16, 8 * count + 64);
    collisiontest::addRainUniverse(frame, universe, 10);
    ContactLog log;
    const ZkIntersectEventType events[] = {kIntersectStillTouching, kIntersectNewTouching, kIntersectStoppedTouching};
    for (ZkIntersectEventType event : events)
        universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event, &log, 0);

    auto fixed = [&](ZkGeometry *shape, double x, double y, double z) {
        ZkPart *part = new ZkPart();
        part->setPosition(x, y, z);
        part->addGeometry(shape, nullptr, nullptr, 1);
        universe->addEntity(part);
    };
    const double half = 1.0, wall = 3;
    fixed(new ZkPlane, 0, 0, 0);
    fixed(new ZkBox(0.2, 2 * half + 0.4, wall), -half - 0.1, 0, wall / 2);
    fixed(new ZkBox(0.2, 2 * half + 0.4, wall), half + 0.1, 0, wall / 2);
    fixed(new ZkBox(2 * half, 0.2, wall), 0, -half - 0.1, wall / 2);
    fixed(new ZkBox(2 * half, 0.2, wall), 0, half + 0.1, wall / 2);

    std::vector<ZkPart *> parts;
    for (int i = 0; i < count; ++i) {
        const int layer = i / 49, k = i % 49;
        ZkPart *part = new ZkPart(1);
        part->setPosition(-0.84 + 0.28 * (k % 7) + 0.04 * (layer % 2), -0.84 + 0.28 * (k / 7), 0.2 + 0.25 * layer);
        ZkCollisionGeometry *g = nullptr;
        switch (i % 4) {
        case 0: g = part->addGeometry(new ZkSphere(0.09), nullptr, nullptr, 1); break;
        case 1: g = part->addGeometry(new ZkBox(0.16, 0.12, 0.1), nullptr, nullptr, 1); break;
        case 2: g = part->addGeometry(new ZkCapsule(0.05, 0.12), nullptr, nullptr, 1); break;
        default: g = part->addGeometry(new ZkCylinder(0.07, 0.1), nullptr, nullptr, 1); break;
        }
        if (withHostPreUpdate && i == count / 2)
            LokcModelSetPreUpdateCallback(g->getLokcModel(), hostPreUpdate);
        part->setAngularVelocity(0.5 * std::sin(i), 0.7 * std::cos(3.0 * i), 0.3);
        universe->addEntity(part);
        parts.push_back(part);
    }

    const long aheadBefore = LokcSpaceBoundsAheadGetCount();
    for (int s = 0; s < steps; ++s) {
        frame->step();
        zktest::appendPartStates(parts, run.states);
    }
    run.boundsAhead = LokcSpaceBoundsAheadGetCount() - aheadBefore;
    run.contacts.swap(log.values);
    run.events = log.events;
    for (ZkIntersectEventType event : events)
        universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event, &log);
    frame->removeUniverse(universe);
    delete universe;
    ZkFrame::release();
    return run;
}

TEST(ThreadedBounds, BoundsFoundOnTheWorkersSortTheSpaceAsTheCallbackWould)
{
    // Enough models for the bounds to be found ahead (a few hundred).
    const int count = 300;
    const int steps = 80;
    const RainRun serial = rain(count, steps, 1, false);
    const RainRun threaded = rain(count, steps, 4, false);
    const RainRun hosted = rain(count, steps, 4, true);

    // Without workers nothing runs ahead; on four threads nearly every step
    // (the pool starts with the first pair tests run ahead), and with a host
    // pre-update none.
    EXPECT_EQ(serial.boundsAhead, 0);
    EXPECT_GT(threaded.boundsAhead, steps / 2);
    EXPECT_EQ(hosted.boundsAhead, 0);
    // The rain lands and piles up: many touching pairs.
    EXPECT_GT(serial.events, 50L * steps);

    for (const RainRun *other : {&threaded, &hosted}) {
        EXPECT_EQ(serial.events, other->events);
        EXPECT_EQ(zktest::firstBitDifference(serial.contacts, other->contacts), -1);
        EXPECT_EQ(zktest::firstBitDifference(serial.states, other->states), -1);
    }
    for (double v : threaded.states)
        ASSERT_TRUE(std::isfinite(v));
}

} // namespace test_threaded_bounds
