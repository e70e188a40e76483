// A universe's pair tests on the frame's worker threads: a rain of mixed
// shapes (boxes, spheres, capsules, cylinders, convex meshes and two-sphere
// composites) into a bin with a bumpy height-field floor, stepped once with
// the frame's pool off (every test on the stepping thread) and once on four
// threads. Every step's contacts,
// in the order the subscribers hear of them, and every part's transform and
// velocities must be the same bit for bit: a pair test whose result depended
// on its thread, on the other tests running at the same time or on the order
// they finished in, or a merge that delivered the pairs out of order, shows
// up as a difference.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkbridge.h"
#include "api/collision/zkbridgepairtests.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkheightfield.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kaconfig.h"
#include "support/bit_compare.h"
#include "support/part_states.h"

namespace test_threaded_pair_tests {

using namespace Zk;

// Every contact of every touching pair, as the subscribers hear of them:
// the pair (geometry numbers), the event, then each contact's position,
// normal, separation, feature word and primitive indices.
class ContactLog : public ZkIntersectSubscriber {
public:
    std::map<const ZkCollisionGeometry *, int> numbers;
    std::vector<double> values;
    long touchingPairs = 0;

    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *result) override { record(event, result); }
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result, ZkDynamicsResponseInput *) override
    {
        record(event, result);
    }

private:
    void record(ZkIntersectEventType event, ZkIntersectResult *result)
    {
        ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
        result->getCollisionGeometryPair(&g1, &g2);
        values.push_back(numbers.count(g1) ? numbers[g1] : -1);
        values.push_back(numbers.count(g2) ? numbers[g2] : -1);
        values.push_back(event);
        const LokcIntersectResult *r = result->getLokcIntersectResult();
        touchingPairs += r->touch != 0;
        values.push_back(r->contactCount);
        values.push_back(r->groupCount);
        for (int i = 0; i < r->contactCount; ++i) {
            const LokcContact &c = r->contacts[i];
            const double v[] = {c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z,
                                c.separation, double(c.dims), double(c.index1), double(c.index2)};
            values.insert(values.end(), v, v + sizeof(v) / sizeof(v[0]));
        }
    }
};

struct RainRun {
    std::vector<double> contacts;  // every step's contact log, one after the other
    std::vector<double> states;    // every step's transforms and velocities
    long touchingPairs = 0;
    int stepsTestedAhead = 0;      // steps whose pairs were tested ahead of the walk
    int mostThreads = 0;           // the most threads one step's tests ran on
    double lowest = 1e9, farthest = 0; // m: the lowest centre and the largest |x| or |y| at the end
};

// A universe whose bridge the test may ask how its pair tests ran.
class OpenUniverse : public ZkUniverse {
public:
    using ZkUniverse::ZkUniverse;
    using ZkUniverse::getBridge;
};

// A convex mesh: an irregular octahedron of about 0.2 m.
ZkGeometry *octahedron()
{
    const double v[6][3] = {{0.11, 0, 0}, {-0.09, 0, 0}, {0, 0.1, 0.01}, {0, -0.12, 0}, {0.01, 0, 0.1}, {0, 0.02, -0.11}};
    return new ZkConvexMesh(v, 6, 0.0);
}

// Two spheres of 0.07 m, 0.16 m apart.
ZkCompositeCollisionGeometry *dumbbell()
{
    ZkCompositeCollisionGeometry *c = new ZkCompositeCollisionGeometry();
    for (int side = -1; side <= 1; side += 2) {
        ZkCollisionGeometry *g = new ZkCollisionGeometry(new ZkSphere(0.07));
        g->setRelativePosition(0.08 * side, 0, 0);
        c->addCollisionGeometry(g);
    }
    return c;
}

// `count` shapes of six kinds taking turns, dropped in layers of 25 into a
// 1.4 m bin with a turn each, stepped `steps` times at 0.01 s on `threads`
// threads (1: the frame's pool off).
RainRun rain(int count, int steps, int threads)
{
    RainRun run;
    ZkFrame *frame = ZkFrame::instance();
    frame->setMaxThreadCount(threads - 1);
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    OpenUniverse *universe = new OpenUniverse(count + 16, 16 * count + 64);
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);
    ContactLog log;
    for (ZkIntersectEventType event : {kIntersectStillTouching, kIntersectNewTouching, kIntersectStoppedTouching})
        universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, event, &log, 0);

    auto fixed = [&](ZkGeometry *shape, double x, double y, double z) {
        ZkPart *part = new ZkPart();
        part->setPosition(x, y, z);
        log.numbers[part->addGeometry(shape, nullptr, nullptr, 1)] = static_cast<int>(log.numbers.size());
        universe->addEntity(part);
    };
    const double half = 0.7, wall = 2;
    // The floor: a height field with bumps of 2 cm over the bin, a plane
    // 5 cm below it.
    ZkArray<double> heights;
    for (int j = 0; j <= 16; ++j)
        for (int i = 0; i <= 16; ++i)
            heights.push_back(0.02 * std::sin(1.3 * i) * std::cos(0.9 * j));
    fixed(new ZkHeightField(16, 16, 0.1, 0.1, -0.8, -0.8, heights), 0, 0, 0);
    fixed(new ZkPlane, 0, 0, -0.05);
    fixed(new ZkBox(0.2, 2 * half + 0.4, wall), -half - 0.1, 0, wall / 2);
    fixed(new ZkBox(0.2, 2 * half + 0.4, wall), half + 0.1, 0, wall / 2);
    fixed(new ZkBox(2 * half, 0.2, wall), 0, -half - 0.1, wall / 2);
    fixed(new ZkBox(2 * half, 0.2, wall), 0, half + 0.1, wall / 2);

    std::vector<ZkPart *> parts;
    for (int i = 0; i < count; ++i) {
        const int layer = i / 25, k = i % 25;
        ZkPart *part = new ZkPart(1);
        part->setPosition(-0.56 + 0.28 * (k % 5) + 0.03 * (layer % 2), -0.56 + 0.28 * (k / 5), 0.2 + 0.3 * layer);
        ZkCollisionGeometry *g = nullptr;
        switch (i % 6) {
        case 0: g = part->addGeometry(new ZkBox(0.18, 0.14, 0.1), nullptr, nullptr, 1); break;
        case 1: g = part->addGeometry(new ZkSphere(0.09), nullptr, nullptr, 1); break;
        case 2: g = part->addGeometry(new ZkCapsule(0.05, 0.14), nullptr, nullptr, 1); break;
        case 3: g = part->addGeometry(new ZkCylinder(0.07, 0.12), nullptr, nullptr, 1); break;
        case 4: g = part->addGeometry(octahedron(), nullptr, nullptr, 1); break;
        default:
            g = dumbbell();
            part->addCollisionGeometry(g);
            break;
        }
        log.numbers[g] = static_cast<int>(log.numbers.size());
        part->setAngularVelocity(0.5 * std::sin(i), 0.7 * std::cos(3.0 * i), 0.3);
        universe->addEntity(part);
        parts.push_back(part);
    }

    for (int s = 0; s < steps; ++s) {
        frame->step();
        const ZkBridgePairTests *ahead = universe->getBridge()->getPairTests();
        if (ahead && ahead->getLastRunPairCount() > 0) {
            ++run.stepsTestedAhead;
            if (ahead->getLastRunThreadCount() > run.mostThreads)
                run.mostThreads = ahead->getLastRunThreadCount();
        }
        zktest::appendPartStates(parts, run.states);
    }
    for (ZkPart *part : parts) {
        const ZkTransform &tm = part->getTransform();
        run.lowest = std::fmin(run.lowest, tm[3][2]);
        run.farthest = std::fmax(run.farthest, std::fmax(std::fabs(tm[3][0]), std::fabs(tm[3][1])));
    }
    run.contacts.swap(log.values);
    run.touchingPairs = log.touchingPairs;
    universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectStillTouching,
                                        &log);
    universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, kIntersectNewTouching,
                                        &log);
    universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart,
                                        kIntersectStoppedTouching, &log);
    frame->removeUniverse(universe);
    delete universe;
    ZkFrame::release();
    return run;
}


TEST(ThreadedPairTests, MixedRainFindsTheSameContactsAndTrajectoriesOnOneAndOnFourThreads)
{
    // The debug configuration (sanitizers) drops fewer shapes; both keep
    // well above the pair count from which the tests run ahead.
    const int count = KA_DEBUG ? 60 : 120;
    const int steps = KA_DEBUG ? 200 : 220;
    const RainRun serial = rain(count, steps, 1);
    const RainRun threaded = rain(count, steps, 4);

    // The scene does what it is meant to: the pairs were tested ahead on
    // most steps, on more than one thread, and many pairs touched.
    EXPECT_GT(serial.stepsTestedAhead, steps / 2);
    EXPECT_EQ(serial.stepsTestedAhead, threaded.stepsTestedAhead);
    EXPECT_EQ(serial.mostThreads, 1);
    EXPECT_GE(threaded.mostThreads, 2) << "the worker threads never took a share of the tests";
    EXPECT_GT(serial.touchingPairs, 20L * steps);

    EXPECT_EQ(serial.touchingPairs, threaded.touchingPairs);
    ASSERT_EQ(serial.contacts.size(), threaded.contacts.size());
    EXPECT_EQ(zktest::firstBitDifference(serial.contacts, threaded.contacts), -1);
    ASSERT_EQ(serial.states.size(), threaded.states.size());
    EXPECT_EQ(zktest::firstBitDifference(serial.states, threaded.states), -1);

    // And the rain stays in its bin, above its floor: no centre below the
    // smallest half size (0.05 m) less the bumps' 2 cm and 1 cm of
    // penetration, none beyond the walls' inner faces (0.7 m).
    for (size_t i = 0; i < threaded.states.size(); ++i)
        ASSERT_TRUE(std::isfinite(threaded.states[i])) << i;
    EXPECT_GT(threaded.lowest, 0.02);
    // The height field (geometry 0) carries the rain; nothing reaches the
    // plane below it (geometry 1).
    long onField = 0, onPlane = 0;
    for (size_t i = 0; i < threaded.contacts.size(); i += 5 + 10 * static_cast<size_t>(threaded.contacts[i + 3])) {
        onField += threaded.contacts[i] == 0 || threaded.contacts[i + 1] == 0;
        onPlane += threaded.contacts[i] == 1 || threaded.contacts[i + 1] == 1;
    }
    EXPECT_GT(onField, 10L * steps);
    EXPECT_EQ(onPlane, 0);
    EXPECT_LT(threaded.farthest, 0.7);
}

} // namespace test_threaded_pair_tests
