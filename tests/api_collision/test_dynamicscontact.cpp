/*
 * Checks the wrappers around kdt contact constraints. A ZkDynamicsContactInput walks a chain of
 * contacts through each contact's next link, and a ZkDynamicsContact gives access to one contact's
 * data. The fixture builds a fresh world with two enabled bodies for each test. chain links new
 * contacts in order and records their wrappers in contacts, so tests can pick a contact by index
 * and compare iteration against it. The tests cover iteration, shared surfaces within group runs,
 * duplication, part pairs, enabling, forces, friction callbacks, class ids and the
 * contact-properties facade.
 */
#include <gtest/gtest.h>

#include <vector>

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkcontactproperties.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api_foundation/messagecapture.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"

namespace {

using Zk::ZkDynamicsContact;
using Zk::ZkDynamicsContactInput;
using Zk::ZkPart;
using Zk::ZkVector3;

// Two enabled bodies in a world and helpers that chain contacts between them
// as a collision pair's list.
struct ContactListTest : ::testing::Test {
    void SetUp() override
    {
        world = KdtWorldCreate(4, 8);
        for (LokdBody *&b : bodies) {
            b = KdtBodyCreate(world);
            KdtBodySetMass(b, 1.0);
            KdtBodyEnable(b);
        }
    }
    // Destroying the world is the only cleanup; the tests free no bodies or contacts on their own.
    void TearDown() override { KdtWorldDestroy(world); }

    // A chain of enabled contacts with these group indices; returns the first.
    ZkDynamicsContact *chain(const std::vector<int> &groups)
    {
        LokdContactID previous = nullptr, first = nullptr;
        for (int g : groups) {
            LokdContactID c = KdtContactCreate(world);
            LokdContactSetBodies(c, bodies[0], bodies[1]);
            LokdContactSetGroupIndex(c, g);
            // Every contact starts with surface 0.25, which the surface tests use as the untouched
            // value.
            LokdContactSetSurface(c, 0.25);
            KdtConstraintEnable(c);
            // Each new contact is linked behind the previous one, so the chain runs in the order
            // of groups and the first contact is the head.
            if (previous)
                LokdContactSetNext(previous, c);
            else
                first = c;
            previous = c;
            contacts.push_back(ZkDynamicsContact::fromContact(c));
        }
        // The returned head is what a ZkDynamicsContactInput is built from.
        return ZkDynamicsContact::fromContact(first);
    }

    LokdWorld *world = nullptr;
    LokdBody *bodies[2] = {nullptr, nullptr};
    std::vector<ZkDynamicsContact *> contacts;
};

TEST_F(ContactListTest, IteratorWalksThePairsListToNull)
{
    ZkDynamicsContactInput input(chain({0, 0, 1}));
    std::vector<ZkDynamicsContact *> seen;
    for (auto it = input.dynamicsContactBegin(); it != input.dynamicsContactEnd(); ++it)
        seen.push_back(*it);
    EXPECT_EQ(seen, contacts);
    auto it = input.dynamicsContactBegin();
    // Post-increment yields the old position and then moves on to the second contact.
    EXPECT_EQ(*(it++), contacts[0]);
    EXPECT_EQ(*it, contacts[1]);
    // With a null head, begin already equals end.
    ZkDynamicsContactInput empty(nullptr);
    EXPECT_TRUE(empty.dynamicsContactBegin() == empty.dynamicsContactEnd());
    ZkDynamicsContactInput copy(input);
    EXPECT_EQ(*copy.dynamicsContactBegin(), contacts[0]);
}

TEST_F(ContactListTest, SurfacesAreSharedAmongTheEnabledContactsOfEachGroupRun)
{
    ZkDynamicsContactInput input(chain({0, 0, 0, 1, 2, 2, -1, 3}));
    contacts[1]->enableContact(false);
    contacts[4]->enableContact(false);
    contacts[5]->enableContact(false);
    // The two enabled contacts of the group-0 run get 0.5 each and group 1's lone contact gets
    // 1.0. Disabled contacts, the -1 contact and the group-3 contact keep 0.25.
    input.recomputeContactSurface();
    const std::vector<double> expected = {0.5, 0.25, 0.5, 1.0, 0.25, 0.25, 0.25, 0.25};
    for (size_t i = 0; i < contacts.size(); ++i)
        EXPECT_EQ(contacts[i]->getSurface(), expected[i]) << i;

    // A pair without groups is left alone.
    contacts.clear();
    ZkDynamicsContactInput ungrouped(chain({-1, -1}));
    ungrouped.recomputeContactSurface();
    EXPECT_EQ(contacts[0]->getSurface(), 0.25);
    EXPECT_EQ(contacts[1]->getSurface(), 0.25);
}

TEST_F(ContactListTest, DuplicateIsAppendedInAGroupOfItsOwn)
{
    ZkDynamicsContactInput input(chain({0, 0, 1}));
    ZkDynamicsContact *source = contacts[1];
    source->setPosition(ZkVector3(1, 2, 3));
    source->setNormal(ZkVector3(0, 0, 1));
    source->setPenetration(0.01);
    source->setDirection(ZkVector3(1, 0, 0));
    source->setWeakContact(true);
    // Restitution is changed in place and written back with the name steel, so the copy's material
    // values and name can both be checked.
    LokdContactGetParams(source->getContactID())->values.restitution = 0.4;
    LokdContactSetParams(source->getContactID(), LokdContactGetParams(source->getContactID()), "steel");

    auto it = input.dynamicsContactBegin();
    // The iterator now points at contacts[1], the source.
    ++it;
    // The copy is appended after contacts[2] with group index 2, which no contact in {0, 0, 1}
    // uses. It is enabled with surface 1.0 and is not weak, but it keeps the source's geometry,
    // material and second body.
    ZkDynamicsContact *copy = *input.addDuplicateContact(it);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ZkDynamicsContact::fromContact(LokdContactGetNext(contacts[2]->getContactID())), copy);
    EXPECT_EQ(LokdContactGetNext(copy->getContactID()), nullptr);
    EXPECT_EQ(copy->getGroupIndex(), 2);
    EXPECT_EQ(copy->getSurface(), 1.0);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_FALSE(copy->getWeakContact());
    EXPECT_EQ(copy->getPosition()[2], 3.0);
    EXPECT_EQ(copy->getNormal()[2], 1.0);
    EXPECT_EQ(copy->getPenetration(), 0.01);
    EXPECT_EQ(copy->getDirection()[0], 1.0);
    EXPECT_EQ(copy->getContactMaterial()->values.restitution, 0.4);
    EXPECT_STREQ(copy->getContactMaterialName(), "steel");
    EXPECT_EQ(KdtConstraintGetBody(copy->getContactID(), 1), bodies[1]);
}

TEST_F(ContactListTest, DuplicateWithoutARecordLeftLeavesTheListUntouched)
{
    MessageCapture messages;
    ZkDynamicsContactInput input(chain({0}));
    // A pool that cannot grow, used up.
    LokPoolSetGrowth(&world->constraintPool, 0, 0.0f);
    std::vector<LokdContactID> filler;
    for (int i = 0; i < 100; ++i) {
        LokdContactID c = KdtContactCreate(world);
        if (!c)
            break;
        filler.push_back(c);
    }
    ASSERT_LT(filler.size(), 100u);
    // With no record left, duplicating returns end and leaves the head's next link null, and
    // duplicating from end also returns end.
    auto result = input.addDuplicateContact(input.dynamicsContactBegin());
    EXPECT_TRUE(result == input.dynamicsContactEnd());
    EXPECT_EQ(LokdContactGetNext(contacts[0]->getContactID()), nullptr);
    EXPECT_TRUE(input.addDuplicateContact(input.dynamicsContactEnd()) == input.dynamicsContactEnd());
}

TEST_F(ContactListTest, PartPairsComeFromTheBodiesAndTheOriginalBodies)
{
    int partA = 0, partB = 0, root = 0;
    // These parts are only tags stored as body user data and compared by address.
    ZkPart *a = static_cast<ZkPart *>(static_cast<void *>(&partA));
    ZkPart *b = static_cast<ZkPart *>(static_cast<void *>(&partB));
    ZkPart *r = static_cast<ZkPart *>(static_cast<void *>(&root));
    ZkDynamicsContact *c = chain({-1});
    // Part A was merged into the root part: the contact acts on the root's
    // body, and recorded A's own body as the original.
    LokdBody *merged = KdtBodyCreate(world);
    KdtBodySetUserData(bodies[0], r);
    KdtBodySetUserData(bodies[1], b);
    KdtBodySetUserData(merged, a);
    // pairBody holds the original bodies. getPartPair reads the constraint's bodies (root and b),
    // while getOriginalPartPair reads pairBody (a and b).
    KdtContactFromConstraint(c->getContactID())->pairBody[0] = merged;
    KdtContactFromConstraint(c->getContactID())->pairBody[1] = bodies[1];
    ZkPart *p1 = nullptr, *p2 = nullptr;
    c->getPartPair(&p1, &p2);
    EXPECT_EQ(p1, r);
    EXPECT_EQ(p2, b);
    c->getOriginalPartPair(&p1, &p2);
    EXPECT_EQ(p1, a);
    EXPECT_EQ(p2, b);
}

TEST_F(ContactListTest, EnableForceAndFrictionDirectionForwardToTheRecord)
{
    ZkDynamicsContact *c = chain({-1});
    // enableContact returns the state after the call, even when it was already enabled.
    EXPECT_FALSE(c->enableContact(false));
    EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(c->enableContact(true));
    EXPECT_TRUE(c->enableContact(true));
    int data = 7;
    c->setUserData(&data);
    EXPECT_EQ(c->getUserData(), &data);
    ZkVector3 force(9, 9, 9);
    // Index 2 leaves the vector as it was, while index 0 writes zeros.
    c->getForce(2, force);
    EXPECT_EQ(force[0], 9.0);
    c->getForce(0, force);
    EXPECT_EQ(force[0], 0.0);
    EXPECT_FALSE(c->getIsSliding());
    EXPECT_FALSE(c->getMatched());

    // Static so the capture-free lambdas, which become plain function pointers, can record the
    // body they were called with.
    static LokdBody *called = nullptr;
    called = nullptr;
    KdtBodySetFrictionDirectionCallback(bodies[1], [](LokdBodyID body, LokdConstraintID) { called = body; }, nullptr);
    c->applyFrictionDirectionSubscriber();
    EXPECT_EQ(called, bodies[1]);
    // Once body 0 also has a callback, the last body seen is body 0.
    KdtBodySetFrictionDirectionCallback(bodies[0], [](LokdBodyID body, LokdConstraintID) { called = body; }, nullptr);
    c->applyFrictionDirectionSubscriber();
    EXPECT_EQ(called, bodies[0]);
}

TEST(DynamicsContactClasses, ClassIdsFollowTheirParents)
{
    EXPECT_EQ(ZkDynamicsContact::getStaticClassType(), 349);
    ZkDynamicsContact *none = nullptr;
    (void)none;
    const Zk::ZkArray<int> &ids = ZkDynamicsContact::getIDVector();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], 257);
    ZkDynamicsContactInput input(nullptr);
    // The class-type queries are made through the base reference to check they answer for the
    // derived input.
    Zk::ZkDynamicsResponseInput &base = input;
    EXPECT_TRUE(base.isOfClassType(318));
    EXPECT_TRUE(base.isOfClassType(276));
    EXPECT_TRUE(base.isOfExactClassType(276));
    EXPECT_FALSE(base.isOfExactClassType(318));
    EXPECT_STREQ(input.getClassName(), "ZkDynamicsContactInput");
}

// The deprecated facade edits the contact's own material; each contact record
// keeps one facade for the life of the process.
TEST_F(ContactListTest, DeprecatedContactPropertiesFacadeEditsTheContactsMaterial)
{
    ZkDynamicsContact *first = chain({-1, -1});
    ZkDynamicsContact *second = contacts[1];
    // Repeated calls return the same facade for one contact, and the second contact gets a
    // different one. Setting the friction type writes the primary friction model into the first
    // contact's material only.
    Zk::ZkContactProperties *p = first->getContactProperties();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(first->getContactProperties(), p);
    EXPECT_NE(second->getContactProperties(), p);
    p->setFrictionType(Zk::ZkContactProperties::kFrictionTypeTwoDirections);
    EXPECT_EQ(p->getFrictionType(), Zk::ZkContactProperties::kFrictionTypeTwoDirections);
    EXPECT_EQ(first->getContactMaterial()->values.frictionModel[0], p->getFrictionModelPrimary());
    EXPECT_NE(second->getContactMaterial()->values.frictionModel[0], p->getFrictionModelPrimary());
}

} // namespace
