// The universe's lookups of a pair of collision geometries and of the
// dynamics contacts the bridge made for it.
#include <gtest/gtest.h>

#include <set>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcollisiongeometrypair.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace test_universepairlookups {

using namespace Zk;

// A 1 m box resting 1 cm deep on a node-driven ground box (top face z = 0),
// and a third box far away.
struct PairLookupScene : ::testing::Test {
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = nullptr;
    ZkPart *box = nullptr;
    ZkCollisionGeometry *boxGeometry = nullptr, *groundGeometry = nullptr, *farGeometry = nullptr;

    void SetUp() override
    {
        frame = ZkFrame::instance();
        ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new ZkUniverse();
        frame->addUniverse(universe);
        universe->setGravity(ZkVector3(0, 0, -9.81));
        // The ground box is 1 m thick and centred at z = -0.5, so its top is at z = 0. The moving
        // box is centred at z = 0.49, so its bottom is at z = -0.01, 1 cm into the ground. The
        // third box is at z = 50, far from both.
        groundGeometry = add(new ZkBox(10, 10, 1), -0.5, false, nullptr);
        boxGeometry = add(new ZkBox(1, 1, 1), 0.49, true, &box);
        farGeometry = add(new ZkBox(1, 1, 1), 50, false, nullptr);
    }
    void TearDown() override { ZkFrame::release(); }

    // add puts the shape on a new part at (0, 0, z), makes the part dynamic when asked, hands the
    // part back through out when out is not null, and returns the geometry.
    ZkCollisionGeometry *add(ZkBox *shape, double z, bool dynamic, ZkPart **out)
    {
        ZkPart *part = new ZkPart();
        if (dynamic)
            part->setControl(ZkEntity::kControlDynamic);
        const double p[3] = {0, 0, z};
        part->setPosition(p);
        ZkCollisionGeometry *g = part->addGeometry(shape, nullptr, nullptr, 1.0);
        universe->addEntity(part);
        if (out)
            *out = part;
        return g;
    }
    // The contacts are collected into a set, so their order does not matter in comparisons.
    std::set<ZkDynamicsContact *> pairContacts() const
    {
        std::set<ZkDynamicsContact *> out;
        const ZkDynamicsContactInput input = universe->getDynamicsContactInputOnPair(boxGeometry, groundGeometry);
        for (auto it = input.dynamicsContactBegin(); it != input.dynamicsContactEnd(); ++it)
            out.insert(*it);
        return out;
    }
};

TEST_F(PairLookupScene, TouchingPartsGiveTheirPairAndExactlyItsContacts)
{
    // One step is needed before any pair or contact exists.
    frame->step();
    const ZkCollisionGeometryPair pair = universe->getCollisionGeometryPair(boxGeometry, groundGeometry);
    ASSERT_NE(pair.getLokcModelPair(), nullptr);
    // The lookup gives the same pair whichever geometry comes first.
    EXPECT_EQ(universe->getCollisionGeometryPair(groundGeometry, boxGeometry).getLokcModelPair(),
              pair.getLokcModelPair());
    ZkCollisionGeometry *a = nullptr, *b = nullptr;
    pair.getCollisionGeometryPair(&a, &b);
    EXPECT_EQ(std::set<ZkCollisionGeometry *>({a, b}), std::set<ZkCollisionGeometry *>({boxGeometry, groundGeometry}));
    EXPECT_TRUE(pair.getWasIntersecting());

    // The box touches nothing else: its body's contacts are the pair's.
    std::set<ZkDynamicsContact *> ofBox;
    for (auto it = box->dynamicsContactBegin(); it != box->dynamicsContactEnd(); ++it)
        ofBox.insert(*it);
    const std::set<ZkDynamicsContact *> ofPair = pairContacts();
    EXPECT_GE(ofPair.size(), 1u);
    // The contacts seen through the body and through the pair are the same set.
    EXPECT_EQ(ofPair, ofBox);

    // No pair: bounds apart, a null geometry, one geometry twice.
    EXPECT_EQ(universe->getCollisionGeometryPair(boxGeometry, farGeometry).getLokcModelPair(), nullptr);
    EXPECT_EQ(universe->getCollisionGeometryPair(nullptr, boxGeometry).getLokcModelPair(), nullptr);
    // Naming one geometry twice gives no pair.
    EXPECT_EQ(universe->getCollisionGeometryPair(boxGeometry, boxGeometry).getLokcModelPair(), nullptr);
    const ZkDynamicsContactInput none = universe->getDynamicsContactInputOnPair(boxGeometry, farGeometry);
    EXPECT_TRUE(none.dynamicsContactBegin() == none.dynamicsContactEnd());
}

TEST_F(PairLookupScene, DisabledCollisionGivesNoPairAndNoContacts)
{
    frame->step();
    ASSERT_FALSE(pairContacts().empty());
    // Turning collision off drops the pair and its contacts at once, with no step needed, and
    // another step does not bring them back.
    boxGeometry->setCollisionEnable(false);
    EXPECT_EQ(universe->getCollisionGeometryPair(boxGeometry, groundGeometry).getLokcModelPair(), nullptr);
    EXPECT_TRUE(pairContacts().empty());
    frame->step();
    EXPECT_TRUE(pairContacts().empty());
}

} // namespace test_universepairlookups
