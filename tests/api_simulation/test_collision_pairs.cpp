// Which collision geometries are tested against each other: the universe's
// pair switches, the self-collision of assemblies and the records of
// disabled pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectresult.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"
#include "entity_fixture.h"

namespace test_collision_pairs {

using namespace Zk;
// The file's comments call the enabled state 1 and the disabled state 0. Mixed and to-compute are
// the other states the tests use.
typedef ZkAssemblyBase::eSelfCollideState State;

// A universe of the frame with helpers to build box parts and assemblies.
struct PairScene : ::testing::Test {
    // Set by makeFrame. The frame is the process-wide instance, released in TearDown.
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = nullptr;

    // Each test starts with a fresh frame whose universe has every pair enabled from the start.
    void SetUp() override { makeFrame(false); }
    // Tests that rebuild the scene call TearDown and then makeFrame, because makeFrame requires
    // that no frame exists.
    void TearDown() override { ZkFrame::release(); }

    void makeFrame(bool initPairDisabled)
    {
        // An ASSERT in a void helper only returns from the helper, so a failure here leaves frame
        // and universe unchanged.
        ASSERT_EQ(ZkFrame::currentInstance(), nullptr);
        frame = ZkFrame::instance();
        ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        // The third argument makes the universe's pairs start disabled; the InitDisabled fixture
        // passes true.
        universe = new ZkUniverse(25, 300, initPairDisabled);
        frame->addUniverse(universe);
    }

    // A box part of unit size at x (node-driven unless dynamic).
    static ZkPart *box(double x, bool dynamic = false)
    {
        ZkPart *part = new ZkPart();
        // Parts are node-driven unless they are made dynamic here.
        if (dynamic)
            part->setControl(ZkEntity::kControlDynamic);
        const double p[3] = {x, 0, 0};
        part->setPosition(p);
        // Unit boxes set 2 apart do not overlap, while boxes set 0.5 apart do.
        part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);
        return part;
    }
    static const ZkCollisionGeometry *geo(const ZkEntity *e, int i = 0) { return e->getCollisionGeometry(i); }

    bool enabled(const ZkEntity *a, const ZkEntity *b) const
    {
        // Only the first geometry of each entity is compared.
        return universe->getPairIntersectEnabled(geo(a), geo(b));
    }

    // Every pair of collision geometries of the universe's sensors that the
    // space keeps enabled, counted one by one.
    int bruteForceEnabledCount()
    {
        // Every entity the visitor meets is gathered, not only sensors, and each of its geometries
        // is then listed.
        std::vector<const ZkCollisionGeometry *> all;
        GatherSensors gather;
        universe->visit(&gather);
        for (ZkEntity *e : gather.sensors)
            for (int i = 0; i < e->getCollisionGeometryCount(); ++i)
                all.push_back(e->getCollisionGeometry(i));
        int n = 0;
        // All n(n-1)/2 pairs are queried one by one. Pairs inside one entity count as disabled, as
        // FlatNewcomersMeetEveryPartEnabled shows by subtracting them.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                n += universe->getPairIntersectEnabled(all[i], all[j]) ? 1 : 0;
        return n;
    }

    struct GatherSensors : ZkVisitor {
        std::vector<ZkEntity *> sensors;
        ReturnCode acceptEntity(ZkEntity *e) override
        {
            sensors.push_back(e);
            // Returning kContinue lets the visit go on to the next entity.
            return kContinue;
        }
    };
};

// ---- pair switches ----

TEST_F(PairScene, GeometryPairsAreRefusedForOneEntityNullsAndOtherUniverses)
{
    ZkPart *part = box(0);
    // A second geometry on the same part lets the test try a pair inside one entity.
    part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);
    ZkPart *other = box(3);
    universe->addEntity(part);
    universe->addEntity(other);
    ZkUniverse *second = new ZkUniverse();
    ZkPart *far = box(0);
    // far belongs to a universe that is not in the frame.
    second->addEntity(far);

    const int before = universe->getPairEnabledCount();
    // Pairs inside one entity are refused in both directions.
    EXPECT_FALSE(universe->disablePairIntersect(geo(part, 0), geo(part, 1)));
    EXPECT_FALSE(universe->enablePairIntersect(geo(part, 0), geo(part, 1)));
    EXPECT_FALSE(universe->disablePairIntersect(geo(part), static_cast<const ZkCollisionGeometry *>(nullptr)));
    EXPECT_FALSE(universe->disablePairIntersect(geo(part), geo(far)));
    // The sensor overloads return nothing to check, so these calls are judged only by the
    // unchanged count below.
    universe->disablePairIntersect(part, static_cast<const ZkCollisionSensor *>(part));
    universe->disablePairIntersect(static_cast<const ZkCollisionSensor *>(nullptr), other);
    EXPECT_EQ(universe->getPairEnabledCount(), before);

    // A valid pair is accepted and lowers the count by exactly one.
    EXPECT_TRUE(universe->disablePairIntersect(geo(part, 1), geo(other)));
    EXPECT_FALSE(universe->getPairIntersectEnabled(geo(part, 1), geo(other)));
    EXPECT_EQ(universe->getPairEnabledCount(), before - 1);
    delete second;
}

TEST_F(PairScene, AllPairsSwitchEveryTwoSensorsAndTheCountFollows)
{
    // 130: more sensors than the gathering reserves room for.
    for (int n : {0, 1, 2, 5, 130}) {
        SCOPED_TRACE(n);
        // A fresh universe each time: the root assembly, marked by the
        // switches, computes its state from the pairs it has.
        TearDown();
        makeFrame(false);
        std::vector<ZkPart *> parts;
        for (int i = 0; i < n; ++i) {
            parts.push_back(box(2.0 * i));
            universe->addEntity(parts.back());
        }
        // The universe's count must agree with the brute-force count both after disabling all
        // pairs and after enabling them again.
        const int all = n * (n - 1) / 2;
        EXPECT_EQ(universe->getPairEnabledCount(), all);
        EXPECT_EQ(bruteForceEnabledCount(), all);
        universe->disableAllPairs();
        EXPECT_EQ(universe->getPairEnabledCount(), 0);
        EXPECT_EQ(bruteForceEnabledCount(), 0);
        universe->enableAllPairs();
        EXPECT_EQ(universe->getPairEnabledCount(), all);
    }
}

TEST_F(PairScene, KinematicFormsTouchOnlyPairsWithoutDynamics)
{
    // d1 and d2 are dynamic; k1 and k2 keep the default node-driven control.
    ZkPart *d1 = box(0, true), *d2 = box(2, true), *k1 = box(4), *k2 = box(6);
    for (ZkPart *p : {d1, d2, k1, k2})
        universe->addEntity(p);
    // Only the pair with no dynamic part, k1 and k2, is switched off; pairs with at least one
    // dynamic part stay on.
    universe->disableKinematicPairs();
    EXPECT_FALSE(enabled(k1, k2));
    for (std::pair<ZkPart *, ZkPart *> pr : {std::make_pair(d1, d2), std::make_pair(d1, k1), std::make_pair(d2, k2)})
        EXPECT_TRUE(enabled(pr.first, pr.second));
    EXPECT_EQ(universe->getPairEnabledCount(), bruteForceEnabledCount());
    universe->disableAllPairs();
    // After disableAllPairs, enabling the kinematic pairs brings back k1 and k2 alone, so the
    // count is 1.
    universe->enableKinematicPairs();
    EXPECT_TRUE(enabled(k1, k2));
    EXPECT_FALSE(enabled(d1, k1));
    EXPECT_EQ(universe->getPairEnabledCount(), 1);
}

TEST_F(PairScene, PairsWithEverythingFollowTheSensor)
{
    ZkPart *a = box(0), *b = box(2), *c = box(4);
    for (ZkPart *p : {a, b, c})
        universe->addEntity(p);
    // Of the three pairs, the two with b go off and a with c stays on.
    universe->disablePairsWith(static_cast<const ZkCollisionSensor *>(b));
    EXPECT_EQ(universe->getPairEnabledCount(), 1);
    EXPECT_TRUE(enabled(a, c));
    // Enabling through b's geometry brings back both of its pairs.
    universe->enablePairsWith(geo(b));
    EXPECT_EQ(universe->getPairEnabledCount(), 3);
}

TEST_F(PairScene, NearbyNeedsOverlappingBoundsAndCollisionEnabledGeometries)
{
    ZkPart *a = box(0), *b = box(0.5), *c = box(5);
    ZkAssembly *group = new ZkAssembly();
    group->addEntity(b);
    universe->addEntity(a);
    universe->addEntity(c);
    universe->addAssembly(group);
    // The queries come after one step of the frame.
    frame->step();
    EXPECT_TRUE(universe->isPairNearby(geo(a), geo(b)));
    EXPECT_TRUE(universe->isPairNearby(a, b));
    EXPECT_FALSE(universe->isPairNearby(a, c));
    // For assemblies, one nearby pair among their parts is enough: group holds b, which overlaps
    // a, and the root assembly holds everything.
    EXPECT_TRUE(universe->isPairNearby(group, a));
    EXPECT_FALSE(universe->isPairNearby(group, c));
    EXPECT_TRUE(universe->isPairNearby(universe->getRootAssembly(), group));

    // Switching off b's collision makes its pairs not nearby even though the bounds still overlap.
    b->getCollisionGeometry(0)->setCollisionEnable(false);
    EXPECT_FALSE(universe->isPairNearby(a, b));
    EXPECT_FALSE(universe->isPairNearby(group, a));

    entity_fixture::Capture capture;
    // A null argument returns false, and debug builds also report a fatal.
    EXPECT_FALSE(universe->isPairNearby(a, static_cast<const ZkCollisionSensor *>(nullptr)));
#if defined(ZK_DEBUG)
    EXPECT_TRUE(capture.hasFatal("ZkUniverse::isPairNearby: Unexpected null pointer in argument.\n"));
#endif
}

// More entity ranges than the assembly walker reserves room for.
TEST_F(PairScene, AssemblyPairsOverManySubAssemblies)
{
    // Each of the 300 sub-assemblies holds one part.
    const int n = 300;
    ZkAssembly *wide = new ZkAssembly();
    std::vector<ZkPart *> parts;
    for (int i = 0; i < n; ++i) {
        ZkAssembly *sub = new ZkAssembly();
        parts.push_back(box(2.0 * i));
        sub->addEntity(parts.back());
        wide->addAssembly(sub);
    }
    ZkAssembly *single = new ZkAssembly();
    ZkPart *outsider = box(-5);
    single->addEntity(outsider);
    universe->addAssembly(wide);
    universe->addAssembly(single);
    // Disabling the two assemblies reaches every part below them.
    universe->disablePairIntersect(wide, single);
    for (ZkPart *p : parts)
        ASSERT_FALSE(enabled(p, outsider));
    // Pairs inside wide are not touched.
    EXPECT_TRUE(enabled(parts[0], parts[n - 1]));
    // The assemblies are given in the other order and still re-enable every pair.
    universe->enablePairIntersect(single, wide);
    for (ZkPart *p : parts)
        ASSERT_TRUE(enabled(p, outsider));
}

// ---- self-collision ----

// An assembly of n box parts in the universe.
ZkAssembly *assemblyOf(ZkUniverse *universe, int n, double x0, std::vector<ZkPart *> *parts)
{
    // The parts are set 2 apart from x0. A null universe leaves the assembly unattached, and a
    // null list skips collecting the parts.
    ZkAssembly *a = new ZkAssembly();
    for (int i = 0; i < n; ++i) {
        ZkPart *p = PairScene::box(x0 + 2.0 * i);
        a->addEntity(p);
        if (parts)
            parts->push_back(p);
    }
    if (universe)
        universe->addAssembly(a);
    return a;
}

TEST_F(PairScene, DisablingTwoSensorsOfAnAssemblyMakesItMixed)
{
    std::vector<ZkPart *> p;
    ZkAssembly *a = assemblyOf(universe, 3, 0, &p);
    EXPECT_EQ(a->getSelfCollide(), State::kSelfCollideEnabled);
    // Disabling one of the three pairs does not store mixed; it stores to-compute, and the read
    // state is then worked out from the pairs.
    universe->disablePairIntersect(static_cast<const ZkCollisionSensor *>(p[0]), p[1]);
    EXPECT_EQ(a->getStoredSelfCollide(), State::kSelfCollideToCompute);
    EXPECT_EQ(a->getSelfCollide(), State::kSelfCollideMixed);
    EXPECT_TRUE(enabled(p[0], p[2]));
}

TEST_F(PairScene, SettingTheReportedStateChangesNoPairAndOtherValuesStoreToCompute)
{
    std::vector<ZkPart *> p;
    ZkAssembly *a = assemblyOf(universe, 2, 0, &p);
    // Behind the assembly's back: its state still says 1.
    disableGeometryPair(geo(p[0]), geo(p[1]));
    // Setting the state already stored changes no pair.
    a->setSelfCollide(State::kSelfCollideEnabled);
    EXPECT_FALSE(enabled(p[0], p[1]));
    // Mixed is not stored; to-compute is stored instead. The state read from the assembly's only
    // pair, which is disabled, comes out disabled.
    a->setSelfCollide(State::kSelfCollideMixed);
    EXPECT_EQ(a->getStoredSelfCollide(), State::kSelfCollideToCompute);
    EXPECT_EQ(a->getSelfCollide(), State::kSelfCollideDisabled);
    // Now enabled differs from what is stored, so the pair is switched back on.
    a->setSelfCollide(State::kSelfCollideEnabled);
    EXPECT_TRUE(enabled(p[0], p[1]));
}

TEST_F(PairScene, ComputedStateOverOwnPairsAndSubAssemblyPairs)
{
    // No entity and one sub-assembly: no pair is examined.
    ZkAssembly *empty = new ZkAssembly();
    // The sub-assembly's own pair is not examined, and with nothing examined the state reads
    // disabled.
    empty->addAssembly(assemblyOf(nullptr, 2, 0, nullptr));
    universe->addAssembly(empty);
    empty->setSelfCollide(State::kSelfCollideToCompute);
    EXPECT_EQ(empty->getSelfCollide(), State::kSelfCollideDisabled);

    // Own pairs all enabled, every pair with the sub-assembly disabled: the
    // assembly is mixed, whatever pair came last.
    std::vector<ZkPart *> own, inner;
    ZkAssembly *outer = assemblyOf(nullptr, 2, 10, &own);
    ZkAssembly *sub = assemblyOf(nullptr, 2, 20, &inner);
    outer->addAssembly(sub);
    universe->addAssembly(outer);
    // This disables own[0] against everything in outer, including own[1] and the sub-assembly's
    // parts. The next line turns the pair of own parts back on, and the line after disables own[1]
    // against the sub-assembly.
    universe->disablePairIntersect(outer, static_cast<const ZkCollisionSensor *>(own[0]));
    universe->enablePairIntersect(static_cast<const ZkCollisionSensor *>(own[0]), own[1]);
    universe->disablePairIntersect(sub, static_cast<const ZkCollisionSensor *>(own[1]));
    outer->setSelfCollide(State::kSelfCollideToCompute);
    EXPECT_TRUE(enabled(own[0], own[1]));
    EXPECT_FALSE(enabled(own[0], inner[0]));
    EXPECT_EQ(outer->getSelfCollide(), State::kSelfCollideMixed);
}

TEST_F(PairScene, EntityJoiningADisabledAssemblyIsApartFromItsSiblingsAndSubTrees)
{
    std::vector<ZkPart *> own, inner;
    ZkAssembly *a = assemblyOf(nullptr, 2, 0, &own);
    a->addAssembly(assemblyOf(nullptr, 2, 10, &inner));
    universe->addAssembly(a);
    ZkPart *outside = box(30);
    universe->addEntity(outside);
    // Disabling the assembly switches off its own pairs and their pairs with the sub-tree, but not
    // the pairs inside the sub-assembly.
    a->setSelfCollide(State::kSelfCollideDisabled);
    EXPECT_FALSE(enabled(own[0], own[1]));
    EXPECT_FALSE(enabled(own[0], inner[0]));
    EXPECT_TRUE(enabled(inner[0], inner[1])); // the sub-assembly's own business

    ZkPart *late = box(40);
    // A part that joins later takes on the same disabled pairs with the assembly's existing parts,
    // while its pair with an outside part stays enabled.
    a->addEntity(late);
    for (ZkPart *p : {own[0], own[1], inner[0], inner[1]})
        EXPECT_FALSE(enabled(late, p));
    EXPECT_TRUE(enabled(late, outside));
    // A geometry added later follows the same settings.
    late->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);
    EXPECT_FALSE(universe->getPairIntersectEnabled(geo(late, 1), geo(own[0])));
    EXPECT_TRUE(universe->getPairIntersectEnabled(geo(late, 1), geo(outside)));
}

// Parts added flat to the root (state 1) of a universe whose pairs start
// enabled meet every other part enabled, without a toggle for each pair
// (their models enter the space with every pair at its initial state): the
// same pairs as a toggle for each. A part taken out and added again comes
// back with its earlier disabled pairs enabled, as a new part would.
TEST_F(PairScene, FlatNewcomersMeetEveryPartEnabled)
{
    std::vector<ZkPart *> parts;
    for (int i = 0; i < 6; ++i) {
        // Even-indexed parts are dynamic, and parts 0 and 3 get a second, smaller box. That gives
        // 8 geometries and 28 pairs, minus the 2 inside a part.
        parts.push_back(box(1.5 * i, i % 2 == 0));
        if (i % 3 == 0)
            parts.back()->addGeometry(new ZkBox(0.5, 0.5, 0.5), nullptr, nullptr, 1.0);
        ASSERT_TRUE(universe->addEntity(parts.back()));
    }
    // 8 geometries, 2 parts with 2: every pair but the 2 within a part.
    EXPECT_EQ(bruteForceEnabledCount(), 8 * 7 / 2 - 2);
    EXPECT_EQ(universe->getPairEnabledCount(), 8 * 7 / 2 - 2);
    EXPECT_EQ(universe->getRootAssembly()->getSelfCollide(), State::kSelfCollideEnabled);

    universe->disablePairIntersect(static_cast<const ZkCollisionSensor *>(parts[0]), parts[1]);
    EXPECT_FALSE(enabled(parts[0], parts[1]));
    // Removing and re-adding the part drops its disabled pair, and the count returns to 26.
    ASSERT_TRUE(universe->removeEntity(parts[1]));
    ASSERT_TRUE(universe->addEntity(parts[1]));
    EXPECT_TRUE(enabled(parts[0], parts[1]));
    EXPECT_EQ(bruteForceEnabledCount(), 8 * 7 / 2 - 2);
}

TEST_F(PairScene, MixedLevelPassesTheNewcomerToItsParent)
{
    std::vector<ZkPart *> top, mid;
    ZkAssembly *parent = assemblyOf(nullptr, 1, 0, &top);
    ZkAssembly *child = assemblyOf(nullptr, 3, 10, &mid);
    parent->addAssembly(child);
    universe->addAssembly(parent);
    // The parent's disabled state covers top[0] against the child's parts.
    parent->setSelfCollide(State::kSelfCollideDisabled);
    // One disabled pair among the child's three parts makes the child mixed.
    universe->disablePairIntersect(static_cast<const ZkCollisionSensor *>(mid[0]), mid[1]);
    ASSERT_EQ(child->getSelfCollide(), State::kSelfCollideMixed);

    ZkPart *late = box(40);
    child->addEntity(late);
    EXPECT_TRUE(enabled(late, mid[0])); // the mixed level changed nothing
    EXPECT_FALSE(enabled(late, top[0])); // the parent's 0 did
}

struct PairSceneInitDisabled : PairScene {
    // The universe is built with its pairs starting disabled.
    void SetUp() override { makeFrame(true); }
};

TEST_F(PairSceneInitDisabled, ConnectedTreeGetsItsEnabledPairs)
{
    ZkPart *loose1 = PairScene::box(50), *loose2 = PairScene::box(52);
    std::vector<ZkPart *> on, off;
    ZkAssembly *a = assemblyOf(nullptr, 3, 0, &on);
    ZkAssembly *b = assemblyOf(nullptr, 2, 10, &off);
    // b is set to disabled before it joins a, so its own pair stays off while a's state 1 enables
    // the rest of the tree, b's parts included.
    b->setSelfCollide(State::kSelfCollideDisabled);
    a->addAssembly(b);
    universe->addAssembly(a);
    EXPECT_TRUE(universe->getPairIntersectEnabled(on[0]->getCollisionGeometry(0), on[2]->getCollisionGeometry(0)));
    EXPECT_TRUE(universe->getPairIntersectEnabled(on[1]->getCollisionGeometry(0), off[0]->getCollisionGeometry(0)));
    EXPECT_FALSE(universe->getPairIntersectEnabled(off[0]->getCollisionGeometry(0), off[1]->getCollisionGeometry(0)));
    // Entities joining the root (state 1) meet everything enabled.
    universe->addEntity(loose1);
    universe->addEntity(loose2);
    EXPECT_TRUE(universe->getPairIntersectEnabled(loose1->getCollisionGeometry(0), loose2->getCollisionGeometry(0)));
    // Entities joining the root meet even b's parts enabled.
    EXPECT_TRUE(universe->getPairIntersectEnabled(loose1->getCollisionGeometry(0), off[1]->getCollisionGeometry(0)));
}

// ---- records ----

TEST_F(PairScene, RecordedPairsComeBackAtTheNearestCommonAssembly)
{
    std::vector<ZkPart *> parts, inA, inB;
    ZkAssembly *a = assemblyOf(nullptr, 3, 0, &inA);
    ZkAssembly *b = assemblyOf(nullptr, 3, 10, &inB);
    a->addAssembly(b);
    universe->addAssembly(a);
    for (int i = 0; i < 2; ++i) {
        parts.push_back(box(30 + 2 * i));
        universe->addEntity(parts.back());
    }
    // parts holds the two root parts first, then a's three, then b's three.
    parts.insert(parts.end(), inA.begin(), inA.end());
    parts.insert(parts.end(), inB.begin(), inB.end());

    std::mt19937 random(66);
    std::set<std::pair<size_t, size_t>> disabled;
    for (int k = 0; k < 10; ++k) {
        // Pairs of a part with itself are skipped, and the set drops repeats, so fewer than 10
        // pairs may be disabled.
        size_t i = random() % parts.size(), j = random() % parts.size();
        if (i == j)
            continue;
        universe->disablePairIntersect(static_cast<const ZkCollisionSensor *>(parts[i]), parts[j]);
        disabled.insert(std::make_pair(std::min(i, j), std::max(i, j)));
    }
    auto disabledNow = [&] {
        std::set<std::pair<size_t, size_t>> now;
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
                if (!enabled(parts[i], parts[j]))
                    now.insert(std::make_pair(i, j));
        return now;
    };
    ASSERT_EQ(disabledNow(), disabled);

    // Each disabled pair is recorded at the nearest assembly that holds both parts.
    universe->recordDisabledCollisions();
    // Each pair sits in the record of the nearest assembly holding both parts.
    size_t recorded = 0;
    for (ZkAssemblyBase *holder : {static_cast<ZkAssemblyBase *>(universe->getRootAssembly()),
                                   static_cast<ZkAssemblyBase *>(a), static_cast<ZkAssemblyBase *>(b)}) {
        for (const DisabledCollisions::GeometryPair &g : holder->getDisabledCollisions()->getGeometryPairs()) {
            ZkAssemblyBase *x = g.first->getEntity()->getAssembly(), *y = g.second->getEntity()->getAssembly();
            const bool bothInB = x == b && y == b;
            const bool bothInA = (x == a || x == b) && (y == a || y == b);
            // A pair inside b belongs to b, a pair within a's tree belongs to a, and anything else
            // belongs to the root assembly.
            ZkAssemblyBase *expected = bothInB ? b : bothInA ? a : universe->getRootAssembly();
            EXPECT_EQ(holder, expected);
            ++recorded;
        }
    }
    // Every disabled pair is recorded exactly once across the three assemblies.
    EXPECT_EQ(recorded, disabled.size());
    // The universe's own record stays empty.
    EXPECT_TRUE(universe->getDisabledCollisions()->getGeometryPairs().empty());

    // Out and back in: the models come back with fresh pairs, the records
    // disable the same set again.
    universe->removeAssembly(a);
    universe->addAssembly(a);
    EXPECT_EQ(disabledNow(), disabled);

    // A recorded part deleted: the records forget it.
    const void *gone = geo(inB[0]);
    b->removeEntity(inB[0]);
    delete inB[0];
    // After this call, no record names the deleted geometry.
    universe->applyDisabledCollisions(true);
    for (ZkAssemblyBase *holder : {static_cast<ZkAssemblyBase *>(universe->getRootAssembly()),
                                   static_cast<ZkAssemblyBase *>(a), static_cast<ZkAssemblyBase *>(b)})
        for (const DisabledCollisions::GeometryPair &g : holder->getDisabledCollisions()->getGeometryPairs())
            EXPECT_TRUE(g.first != gone && g.second != gone);
}

// ---- physics ----

// Two overlapping unit boxes of one assembly, without gravity: at state 0
// nothing acts between them; at state 1 the contacts push them apart.
TEST_F(PairScene, OverlappingBoxesOfOneAssemblyPassThroughOrArePushedApart)
{
    // Each state gets its own fresh frame.
    for (State s : {State::kSelfCollideDisabled, State::kSelfCollideEnabled}) {
        SCOPED_TRACE(int(s));
        TearDown();
        makeFrame(false);
        // Without gravity, only contacts can move the boxes.
        universe->setGravity(0, 0, 0);
        ZkAssembly *a = new ZkAssembly();
        ZkPart *left = box(0, true), *right = box(0.5, true);
        a->addEntity(left);
        a->addEntity(right);
        // The state is set before the assembly joins the universe.
        a->setSelfCollide(s);
        universe->addAssembly(a);
        for (int i = 0; i < 100; ++i)
            frame->step();
        // The gap starts at 0.5. It stays 0.5 when the pair is off and grows past 0.95 once the
        // unit boxes are pushed out of overlap.
        const double gap = right->getPosition()[0] - left->getPosition()[0];
        if (s == State::kSelfCollideDisabled)
            EXPECT_NEAR(gap, 0.5, 1e-9);
        else
            EXPECT_GT(gap, 0.95);
    }
}

// A switch from an intersect subscriber meets the space while the bridge
// reads its pairs: the space takes the first switch of a pair as a change for
// the next step (the debug configuration warns that the space is not
// changing), and the pair is not met again.
struct DisableOnFirstTouch : ZkIntersectSubscriber {
    ZkUniverse *universe = nullptr;
    int calls = 0;
    bool answer = false;
    void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
    void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *result, ZkDynamicsResponseInput *) override
    {
        ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
        result->getCollisionGeometryPair(&g1, &g2);
        ++calls;
        // The call is made during the walk; the result shows whether the switch was accepted.
        answer = universe->disablePairIntersect(static_cast<const ZkCollisionGeometry *>(g1), g2);
    }
};

TEST_F(PairScene, SwitchFromAnIntersectSubscriberActsFromTheNextStep)
{
    universe->setGravity(0, 0, 0);
    DisableOnFirstTouch subscriber;
    subscriber.universe = universe;
    universe->addIntersectSubscriber(0, 0, kIntersectNewTouching, &subscriber, 0);
    ZkPart *left = box(0, true), *right = box(0.5, true);
    universe->addEntity(left);
    universe->addEntity(right);
    // Fifty steps give the pair many chances to be reported again.
    for (int i = 0; i < 50; ++i)
        frame->step();
    // One call means that, after the switch, the pair was never reported again as a new touch.
    EXPECT_EQ(subscriber.calls, 1);
    EXPECT_TRUE(subscriber.answer);
    EXPECT_FALSE(enabled(left, right));
    universe->removeIntersectSubscriber(0, 0, kIntersectNewTouching, &subscriber);
}

} // namespace test_collision_pairs
