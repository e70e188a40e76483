// A universe's rules on the internal ids of collision geometries.
#include <gtest/gtest.h>

#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkintersectrules.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "bridge_scene.h"

namespace test_intersectrules {

using namespace Zk;
// The tests build rules directly under this short name.
typedef ZkIntersectRules::IntersectRule Rule;

// Ids in increasing index order (the first use of a name numbers it).
struct Ids {
    // none is never given a name and stands for id 0, as the info texts for wide rules show.
    // Members are initialized in declaration order, not in the order of the initializer list, so
    // two to seven get increasing indices.
    ZkSequentialID none, two, three, four, five, seven;
    Ids()
        : two("rules two"), three("rules three"), four("rules four"), five("rules five"), seven("rules seven")
    {
    }
};

struct RulesScene : ::testing::Test {
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = nullptr;
    Ids id;

    // Each test gets a new universe added to the frame singleton; TearDown only releases the
    // frame.
    void SetUp() override
    {
        frame = ZkFrame::instance();
        universe = new ZkUniverse();
        frame->addUniverse(universe);
    }
    void TearDown() override { ZkFrame::release(); }

    // A part with one box whose geometry has the id, in the universe.
    ZkCollisionGeometry *add(const ZkSequentialID &gid, double x)
    {
        ZkPart *part = new ZkPart();
        const double p[3] = {x, 0, 0};
        part->setPosition(p);
        ZkCollisionGeometry *g = part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);
        g->setInternalID(gid);
        universe->addEntity(part);
        return g;
    }
    bool on(const ZkCollisionGeometry *a, const ZkCollisionGeometry *b) const
    {
        return universe->getPairIntersectEnabled(a, b);
    }
};

TEST_F(RulesScene, RuleKeepsTheLargerIdFirstAndTellsOfWideRules)
{
    bridge_scene::Messages messages;
    // Seven is the larger id, so the constructor swaps it into first place. A specific rule like
    // this one draws no info message.
    const Rule r(id.three, id.seven, false);
    EXPECT_EQ(r.getFirstID(), id.seven);
    EXPECT_EQ(r.getSecondID(), id.three);
    EXPECT_FALSE(r.getEnable());
    EXPECT_TRUE(messages.infos.empty());
    struct Case {
        Rule rule;
        const char *info;
    };
    // These wide rules, with both ids 0, or with second id 0 and enable false, reach every
    // geometry and each draws one info. The expected texts must match exactly, spelling included.
    const Case cases[] = {
        {Rule(id.none, id.none, true),
         "IntersectRule::set: having both ID set to 0 might interfer with other rules.\n"},
        {Rule(id.none, id.five, false), "IntersectRule::set: having second ID set to 0 with enabled to false might "
                                        "interfer with other rules.\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bridge_scene::Messages::count(messages.infos, c.info), 1) << c.info;
    EXPECT_EQ(messages.infos.size(), 2u);
}

TEST_F(RulesScene, WideRulesEnableNothingNewAndDisableEverything)
{
    ZkCollisionGeometry *a = add(id.two, 0), *b = add(id.five, 2), *c = add(id.none, 4);
    ZkIntersectRules *rules = universe->getDefaultIntersectRules();
    ASSERT_EQ(rules, universe->getDefaultIntersectRules());
    {
        bridge_scene::Messages messages;
        // Enabling every pair is already the default, so the rule is reported and not stored, as
        // the empty list after it shows.
        rules->addIntersectRule(Rule(id.none, id.none, true));
        EXPECT_EQ(bridge_scene::Messages::count(messages.infos, "ZkIntersectRules::addIntersectRule: this rule will "
                                                                "be ignored since this is the default internal "
                                                                "behaviour.\n"),
                  1);
    }
    EXPECT_TRUE(rules->getIntersectRules().empty());
    // A rule disabling every pair is stored and turns off every existing pair, leaving zero
    // enabled pairs.
    rules->addIntersectRule(Rule(id.none, id.none, false));
    EXPECT_EQ(rules->getIntersectRules().size(), 1u);
    EXPECT_EQ(universe->getPairEnabledCount(), 0);
    EXPECT_FALSE(on(a, b) || on(b, c) || on(a, c));
    // A geometry added later is apart from everything as well.
    ZkCollisionGeometry *d = add(id.seven, 6);
    EXPECT_FALSE(on(d, a));
    EXPECT_EQ(universe->getPairEnabledCount(), 0);
}

TEST_F(RulesScene, SpecificRuleWinsOverTheGenericOneAlsoForLaterGeometries)
{
    ZkCollisionGeometry *five = add(id.five, 0), *two = add(id.two, 2), *four = add(id.four, 4),
                        *other = add(id.none, 6);
    ZkIntersectRules *rules = universe->getDefaultIntersectRules();
    // The generic rule turns five off against everything; the specific one then enables five with
    // two again. getInteractionEnabled gives the same answer in both argument orders.
    rules->addIntersectRule(Rule(id.five, id.none, false));
    rules->addIntersectRule(Rule(id.five, id.two, true));
    EXPECT_TRUE(rules->getInteractionEnabled(id.five, id.two));
    EXPECT_TRUE(rules->getInteractionEnabled(id.two, id.five));
    EXPECT_FALSE(rules->getInteractionEnabled(id.five, id.four));
    EXPECT_TRUE(rules->getInteractionEnabled(id.two, id.four));
    EXPECT_TRUE(rules->getInteractionEnabled(id.none, id.none));

    ZkCollisionGeometry *lateFive = add(id.five, 8), *lateTwo = add(id.two, 10);
    const std::vector<ZkCollisionGeometry *> fives = {five, lateFive};
    for (ZkCollisionGeometry *f : fives) {
        EXPECT_TRUE(on(f, two));
        EXPECT_TRUE(on(f, lateTwo));
        EXPECT_FALSE(on(f, four));
        EXPECT_FALSE(on(f, other));
    }
    // Five against five also falls under the generic rule, so the two fives stay apart.
    EXPECT_FALSE(on(five, lateFive));
    EXPECT_TRUE(on(two, four));

    // Removing a rule undoes nothing.
    rules->removeIntersectRule(Rule(id.five, id.none, false));
    EXPECT_FALSE(rules->containIntersectRule(Rule(id.five, id.none, false)));
    EXPECT_FALSE(on(five, four));
    // The rules now report five with four as enabled, while the universe's pair, disabled under
    // the removed rule, stays off.
    EXPECT_TRUE(rules->getInteractionEnabled(id.five, id.four));
}

TEST_F(RulesScene, GenericRulesGoBeforeSpecificOnes)
{
    ZkIntersectRules *rules = universe->getDefaultIntersectRules();
    const Rule specific(id.seven, id.three, false), offFive(id.five, id.none, false), onFour(id.four, id.none, true),
        offTwo(id.two, id.none, false);
    // offTwo is added twice but stored once. The three generic rules (second id none) come back
    // ahead of the specific one whatever the insertion order, and here the two disabling rules
    // come before the enabling one.
    for (const Rule &r : {specific, onFour, offFive, offTwo, offTwo})
        rules->addIntersectRule(r);
    const std::vector<Rule> expected = {offTwo, offFive, onFour, specific};
    ASSERT_EQ(rules->getIntersectRules().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(rules->getIntersectRules()[i] == expected[i]) << i;
}

// A geometry outside the space when the rules start sends no leaving event
// when it is deleted: the rules must not keep it.
TEST_F(RulesScene, GeometriesOutsideTheSpaceAreListedWhenTheyEnterIt)
{
    ZkCollisionGeometry *kept = add(id.five, 0), *off = add(id.two, 2), *other = add(id.four, 4);
    off->setCollisionEnable(false);
    ZkIntersectRules *rules = universe->getDefaultIntersectRules();
    ZkEntity *owner = off->getEntity();
    // The disabled geometry's entity is removed and deleted before the rules are first applied,
    // while it is outside the space.
    universe->removeEntity(owner);
    delete owner;
    // late is outside the space when the wide rule is added, so the rule must reach it once it is
    // enabled.
    ZkCollisionGeometry *late = add(id.two, 6);
    late->setCollisionEnable(false);
    rules->addIntersectRule(Rule(id.none, id.none, false));
    EXPECT_FALSE(on(kept, other));
    // Entering the space later, it meets the rules.
    late->setCollisionEnable(true);
    EXPECT_FALSE(on(late, kept));
}

TEST_F(RulesScene, GeometryOfAnotherUniverseIsRefused)
{
    add(id.five, 0);
    ZkIntersectRules *rules = universe->getDefaultIntersectRules();
    ZkUniverse *second = new ZkUniverse();
    ZkPart *part = new ZkPart();
    // This geometry has id five, like one in the first universe, but it belongs to second.
    ZkCollisionGeometry *stranger = part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);
    stranger->setInternalID(id.five);
    second->addEntity(part);
    rules->addIntersectRule(Rule(id.five, id.none, false));
    const int before = second->getPairEnabledCount();
    {
        bridge_scene::Messages messages;
        rules->applyIntersectRules(stranger);
        // The expected text, with its period after the newline, must match exactly.
        EXPECT_EQ(bridge_scene::Messages::count(messages.fatals, "ZkIntersectRules::applyIntersectRules: collision "
                                                                 "geometry must be added to the universe\n."),
                  1);
    }
    // The refused call leaves the second universe's enabled pair count as it was.
    EXPECT_EQ(second->getPairEnabledCount(), before);
    // second was never added to the frame, so the test deletes it itself.
    delete second;
}

} // namespace test_intersectrules
