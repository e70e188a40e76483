// The bridge's plan and pair tests in one wave of the worker threads. The
// one wave is taken only when nothing of the step can call host code before
// or between the tests (no intersect filter, no friction direction callback,
// no subscriber, only the library's hellos, responses and goodbyes, models
// of built-in types);
// each worker then decides, tests and answers its own pairs. A rain of
// spheres and boxes in a bin is stepped on one and on four threads, plain
// and with one such host hook: the step must go through one wave exactly
// when no hook is there, and every step's contacts and trajectories must be
// the same bit for bit on one and four threads, and the same whether one
// wave or the two passes ran (an accepting filter, a silent subscriber or a
// hello that only forwards changes nothing but the path). A filter that
// keeps one pair apart keeps it apart, on every thread count, without the
// one wave.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkbridge.h"
#include "api/collision/zkbridgepairtests.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectfilter.h"
#include "api/collision/zkintersectsubscriber.h"
#include "api/collision/zkresponsefunctors.h"
#include "api/collision/zkresponsepair.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtbodyfriction.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"
#include "support/bit_compare.h"
#include "support/part_states.h"
#include "rain_bin.h"

namespace test_threaded_one_wave {

using namespace Zk;

class OpenUniverse : public ZkUniverse {
public:
    using ZkUniverse::ZkUniverse;
    using ZkUniverse::getBridge;
};

// Lets every pair through: only its presence matters.
class AcceptingFilter : public ZkIntersectFilter {};

// Keeps two geometries apart.
class SeparatingFilter : public ZkIntersectFilter {
public:
    ZkCollisionGeometry *a = nullptr, *b = nullptr;
    bool isPairEnabled(ZkCollisionGeometry *g1, ZkCollisionGeometry *g2) override
    {
        return !((g1 == a && g2 == b) || (g1 == b && g2 == a));
    }
};

// Hears every part-part event and does nothing.
class SilentSubscriber : public ZkIntersectSubscriber {
public:
    void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
    void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *, ZkDynamicsResponseInput *) override {}
};

// The library's hello, as host code: the step's hellos run before the plan.
class ForwardingHello : public ZkResponseStartBody_Body {};

enum Hook { kNone, kAcceptingFilter, kFrictionCallback, kSubscriber, kHostHello, kSeparatingFilter };

struct RainRun {
    std::vector<double> values; // every step's contacts, then transforms and velocities
    int oneWave = 0;            // steps whose tests ran in one wave
    int twoPasses = 0;          // steps whose tests ran ahead after the plan's passes
    int mostThreads = 0;
    long apartContacts = 0;     // contacts between the pair the separating filter keeps apart
    long contacts = 0;
    long warmed = 0;            // sorts beside the workers' loading of the next wave's lines
};

// `count` parts, spheres and boxes taking turns in layers of 16, falling into
// a 1.2 m bin; `hook` on one part (the first sphere) and its neighbour below
// (the separating filter's pair is the first sphere and the part under it).
RainRun rain(int count, int steps, int threads, Hook hook)
{
    RainRun run;
    ZkFrame *frame = collisiontest::startRainFrame(threads);
    OpenUniverse *universe = new OpenUniverse(count + 8, 16 * count + 64);
    collisiontest::addRainUniverse(frame, universe, 20);

    collisiontest::addRainBin(universe, nullptr);

    std::vector<ZkPart *> parts;
    std::vector<ZkCollisionGeometry *> geometries;
    for (int i = 0; i < count; ++i) {
        const int layer = i / 16, k = i % 16;
        ZkPart *part = new ZkPart(1 + 0.5 * (i % 3));
        part->setPosition(-0.45 + 0.3 * (k % 4) + 0.04 * (layer % 2), -0.45 + 0.3 * (k / 4), 0.15 + 0.25 * layer);
        geometries.push_back(i % 2 == 0 ? part->addGeometry(new ZkBox(0.2, 0.16, 0.12), nullptr, nullptr, 1)
                                        : part->addGeometry(new ZkSphere(0.1), nullptr, nullptr, 1));
        part->setLinearVelocity(0.4 * std::sin(1.7 * i), 0.4 * std::cos(2.3 * i), 0);
        part->setAngularVelocity(0.5 * std::sin(i), 0.7 * std::cos(3.0 * i), 0.3);
        universe->addEntity(part);
        parts.push_back(part);
    }

    // The first sphere (index 1) and the box right under it (index 17).
    AcceptingFilter accepting;
    SeparatingFilter separating;
    separating.a = geometries[1];
    separating.b = geometries[17];
    static const double axis[3] = {0, 0, 1};
    if (hook == kAcceptingFilter)
        geometries[1]->setIntersectFilter(&accepting);
    if (hook == kSeparatingFilter)
        geometries[1]->setIntersectFilter(&separating);
    if (hook == kFrictionCallback)
        KdtBodySetFrictionDirectionCallback(parts[1]->getLokdBody(), KdtBodyFrictionDirectionAcross,
                                            const_cast<double *>(axis));
    if (hook == kHostHello) {
        ZkResponsePair pair = *universe->getResponsePair(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart);
        pair.setHello(new ForwardingHello);
        universe->setResponsePair(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart, pair);
    }
    SilentSubscriber subscriber;
    if (hook == kSubscriber)
        universe->addIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart,
                                         kIntersectNewTouching, &subscriber, 0);
    const LokdBody *apart[2] = {parts[1]->getLokdBody(), parts[17]->getLokdBody()};

    const long warmedBefore = LokcSpaceUpdateCompanionGetCount();
    for (int s = 0; s < steps; ++s) {
        frame->step();
        const ZkBridgePairTests *ahead = universe->getBridge()->getPairTests();
        if (ahead && ahead->getLastRunPairCount() > 0) {
            ++(ahead->getLastRunClassified() ? run.oneWave : run.twoPasses);
            if (ahead->getLastRunThreadCount() > run.mostThreads)
                run.mostThreads = ahead->getLastRunThreadCount();
        }
        for (LokdBaseConstraint *c = universe->getLokdWorld()->constraints; c; c = c->next) {
            if (c->bclH.typeId != kLokdConstraintTypeContact)
                continue;
            const LokdContact *k = reinterpret_cast<const LokdContact *>(c);
            const double v[] = {k->position[0], k->position[1], k->position[2], k->normal[0], k->normal[1],
                                k->normal[2], k->penetration, k->direction[0], k->direction[1], k->direction[2],
                                c->bclH.rowForce[0]};
            run.values.insert(run.values.end(), v, v + sizeof(v) / sizeof(v[0]));
            ++run.contacts;
            const bool a = c->body[0] == apart[0] || c->body[1] == apart[0];
            const bool b = c->body[0] == apart[1] || c->body[1] == apart[1];
            run.apartContacts += a && b;
        }
        zktest::appendPartStates(parts, run.values);
    }
    run.warmed = LokcSpaceUpdateCompanionGetCount() - warmedBefore;
    if (hook == kFrictionCallback)
        KdtBodySetFrictionDirectionCallback(parts[1]->getLokdBody(), nullptr, nullptr);
    for (ZkCollisionGeometry *g : geometries)
        g->setIntersectFilter(nullptr);
    if (hook == kSubscriber)
        universe->removeIntersectSubscriber(ZkUniverse::kResponsePart, ZkUniverse::kResponsePart,
                                            kIntersectNewTouching, &subscriber);
    frame->removeUniverse(universe);
    delete universe;
    ZkFrame::release();
    return run;
}

// Enough parts on four threads for the models' bounds to be found ahead
// (from 256 models), whose wave also tells whether every model is plain; on
// one thread every model is looked at by the bridge. Scaled down under the
// sanitizers.
const int kCount = KA_DEBUG ? 64 : 272;
const int kSteps = KA_DEBUG ? 60 : 120;

TEST(ThreadedOneWave, TakenExactlyWhenNoHookCanRunAndSameBitForBit)
{
    ASSERT_EQ(KdtBodyGetFrictionCallbackCount(), 0);
    struct Case {
        Hook hook;
        bool oneWave;
        const char *name;
    } cases[] = {{kNone, true, "no hook"},
                 {kAcceptingFilter, false, "a filter on one geometry"},
                 {kFrictionCallback, false, "a friction direction callback on one body"},
                 {kSubscriber, false, "a subscriber to new touches"},
                 {kHostHello, false, "a hello functor of the host's"}};
    RainRun plainOne;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RainRun one = rain(kCount, kSteps, 1, c.hook);
        const RainRun four = rain(kCount, kSteps, 4, c.hook);
        EXPECT_EQ(KdtBodyGetFrictionCallbackCount(), 0) << "a body's callback left counted";
        EXPECT_GT(one.contacts, 10L * kSteps);
        // Every step that tested ahead went the expected way, on both counts.
        EXPECT_GT(one.oneWave + one.twoPasses, kSteps / 2);
        EXPECT_EQ(c.oneWave ? one.twoPasses : one.oneWave, 0);
        EXPECT_EQ(c.oneWave ? four.twoPasses : four.oneWave, 0);
        EXPECT_EQ(one.oneWave, four.oneWave);
        EXPECT_GE(four.mostThreads, 2) << "the worker threads never took a share of the pairs";
        // The workers load the next wave's lines while the space sorts only
        // after a wave of one (the two passes keep no lines), never on one
        // thread; the results above are the same either way.
        EXPECT_EQ(one.warmed, 0);
        if (c.oneWave)
            EXPECT_GT(four.warmed, kSteps / 2);
        else
            EXPECT_EQ(four.warmed, 0);
        EXPECT_EQ(zktest::firstBitDifference(one.values, four.values), -1);
        if (c.hook == kNone)
            plainOne = one;
        // The accepting filter, the silent subscriber and the forwarding
        // hello change the path, never the results.
        if (c.hook == kAcceptingFilter || c.hook == kSubscriber || c.hook == kHostHello) {
            EXPECT_EQ(zktest::firstBitDifference(plainOne.values, four.values), -1);
        }
    }
}

TEST(ThreadedOneWave, FilteredPairStaysApartOnEveryThreadCount)
{
    // Without the filter the two parts touch.
    const RainRun plain = rain(kCount, kSteps, 4, kNone);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const RainRun run = rain(kCount, kSteps, threads, kSeparatingFilter);
        EXPECT_EQ(run.oneWave, 0);
        EXPECT_EQ(run.apartContacts, 0);
    }
    EXPECT_GT(plain.apartContacts, 0) << "the scene no longer brings the filtered pair together";
}

// The count the one wave asks follows the bodies: set and cleared, a body
// destroyed with its callback, a world destroyed with one.
TEST(ThreadedOneWave, FrictionCallbackCountFollowsTheBodies)
{
    static const double axis[3] = {0, 0, 1};
    void *data = const_cast<double *>(axis);
    const long before = KdtBodyGetFrictionCallbackCount();
    LokdWorldID world = KdtWorldCreate(8, 8);
    ASSERT_NE(world, nullptr);
    LokdBodyID a = KdtBodyCreate(world), b = KdtBodyCreate(world);
    ASSERT_TRUE(a && b);
    KdtBodySetFrictionDirectionCallback(a, KdtBodyFrictionDirectionAcross, data);
    KdtBodySetFrictionDirectionCallback(a, KdtBodyFrictionDirectionAlong, data); // replaced: still one
    KdtBodySetFrictionDirectionCallback(b, KdtBodyFrictionDirectionAcross, data);
    EXPECT_EQ(KdtBodyGetFrictionCallbackCount(), before + 2);
    KdtBodySetFrictionDirectionCallback(b, nullptr, nullptr);
    EXPECT_EQ(KdtBodyGetFrictionCallbackCount(), before + 1);
    KdtBodySetFrictionDirectionCallback(b, KdtBodyFrictionDirectionAcross, data);
    KdtBodyDestroyInWorld(b);
    EXPECT_EQ(KdtBodyGetFrictionCallbackCount(), before + 1);
    KdtWorldDestroy(world); // a still has its callback
    EXPECT_EQ(KdtBodyGetFrictionCallbackCount(), before);
}

} // namespace test_threaded_one_wave
