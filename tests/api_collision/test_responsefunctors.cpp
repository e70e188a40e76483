/*
 * Drives the body-to-body contact response by hand, without any collision detection. `build` makes
 * a fresh scene with two sphere bodies, a model pair and a referenced functor. `run` fills an
 * intersect result with synthetic contacts and calls the functor on it. `list` reads back the
 * contact chain the functor keeps in the pair's user data. `reset` runs the end functor before
 * deleting the scene, so contacts go back to a live world. The tests check contact reuse and
 * destruction, group surfaces, friction models, contact matching, static pairs, unregistered
 * materials and an exhausted constraint pool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkresponsefunctors.h"
#include "api/collision/zksphere.h"
#include "api_collision/bridge_scene.h"
#include "kdt/src/kdtcontact.h"

namespace {

using namespace Zk;
using bridge_scene::Messages;
using bridge_scene::Scene;

// The contact update called directly on a pair of two part geometries, with
// results written by hand: bodies at (0, 0, 0) and (0, 0, 3), unrotated.
class ResponseFunctorTest : public ::testing::Test {
protected:
    // The frame lives for the whole suite, so the material table used by the friction and matching
    // cases outlasts each scene built and reset inside it.
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }

    // A new scene (the previous one ended) with the pair built in it.
    Scene &build(double m1 = 2, double m2 = 10, int maxConstraints = 1024)
    {
        // Case loops call `build` several times within one test, so the previous pair is ended and
        // its scene deleted here before `mScene` is overwritten.
        reset();
        mScene = new Scene(maxConstraints);
        Scene &scene = *mScene;
        b1 = scene.dynamicBody(m1, 0, 0, 0);
        b2 = scene.dynamicBody(m2, 0, 0, 3);
        g1 = scene.add(new ZkSphere(0.5), b1, 9);
        g2 = scene.add(new ZkSphere(0.5), b2, 9);
        // The pair starts with no contacts; after each `run` its user data heads the chain that
        // `list` walks.
        LokcModelPairInit(&pair, g1->getLokcModel(), g2->getLokcModel());
        LokcModelPairSetRequest(&pair, request);
        // The functor is reference counted: it is taken here and given back in `reset`.
        functor = new ZkResponseBody_Body;
        functor->ref();
        return scene;
    }
    // Ends the pair (its contacts go back to the world) and the scene.
    void reset()
    {
        if (!mScene)
            return;
        // The end functor is built in place and called while the bridge, space and world still
        // exist, because ending the pair returns its contacts to that world.
        ZkResponseEndBody_Body end;
        end.buildInPlace();
        end(mScene->bridge, &pair, mScene->space, mScene->world, nullptr);
        functor->unref();
        functor = nullptr;
        delete mScene;
        mScene = nullptr;
    }
    void TearDown() override { reset(); }

    // Runs the functor over n contacts at (x0 + k, 0, 0.5), normal +z.
    void run(int n, double x0 = 0, int groupCount = 0, const int *groupCounts = nullptr, const double *surfaces = nullptr)
    {
        // At least one element is kept so `data()` points somewhere even for n = 0, while the
        // counts below stay 0.
        contacts.assign(n > 0 ? n : 1, LokcContact());
        for (int k = 0; k < n; ++k) {
            LokcContact &c = contacts[k];
            c.position.set(x0 + k, 0, 0.5);
            c.normal.set(0, 0, 1);
            // A separation of -0.01 is what the tests read back as a penetration of 0.01.
            c.separation = -0.01;
            c.index1 = c.index2 = 0;
            c.model1 = pair.model1;
            c.model2 = pair.model2;
        }
        LokcIntersectResult result = LokcIntersectResult();
        result.pair = &pair;
        result.contacts = contacts.data();
        result.contactMaxCount = n;
        result.contactCount = n;
        // With n = 0, `touch` is false; the functor takes that as the end of the pair's contacts
        // and empties the list.
        result.touch = n > 0;
        result.groupCount = groupCount;
        // Each group gives its contacts an equal share of its surface. For counts {4, 1} and
        // surfaces {2, 3}, the first four contacts get 2 / 4 = 0.5 and the fifth gets 3.
        for (int g = 0; g < groupCount; ++g) {
            result.groups[g].contactCount = groupCounts[g];
            result.groups[g].surface = surfaces[g];
            result.groups[g].normal.set(0, 0, 1);
        }
        (*functor)(mScene->bridge, &pair, &result, mScene->space, mScene->world, nullptr);
    }
    std::vector<LokdContact *> list() const
    {
        std::vector<LokdContact *> out;
        // Each link is a constraint ID, converted back to the contact that embeds it.
        for (LokdContactID c = static_cast<LokdContactID>(pair.userData); c; c = LokdContactGetNext(c))
            out.push_back(KdtContactFromConstraint(c));
        return out;
    }
    void useMaterial(ZkMaterial *m)
    {
        g1->setMaterial(m);
        g2->setMaterial(m);
    }

    Scene *mScene = nullptr;
    LokdBody *b1 = nullptr, *b2 = nullptr;
    ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
    ZkCollisionPairRequest request;
    LokcModelPair pair;
    ZkResponseBody_Body *functor = nullptr;
    std::vector<LokcContact> contacts;
};

TEST_F(ResponseFunctorTest, ContactsAreReusedInListOrderAndTheExtraOnesDestroyed)
{
    Scene &scene = build();
    run(5);
    const std::vector<LokdContact *> five = list();
    ASSERT_EQ(five.size(), 5u);
    // The world's constraint count is taken after five contacts, so that shrinking to three shows
    // up as exactly two destroyed.
    const int total = KdtWorldGetTotalConstraints(scene.world);
    run(3);
    const std::vector<LokdContact *> three = list();
    ASSERT_EQ(three.size(), 3u);
    // The surviving contacts are the first three of the earlier list, in the same order.
    EXPECT_EQ(three, std::vector<LokdContact *>(five.begin(), five.begin() + 3));
    EXPECT_EQ(KdtWorldGetTotalConstraints(scene.world), total - 2);
    for (LokdContact *c : three) {
        EXPECT_EQ(c->header.body[0], b1);
        EXPECT_EQ(c->header.body[1], b2);
        EXPECT_EQ(c->pairBody[0], b1);
        EXPECT_NEAR(c->penetration, 0.01, 1e-15);
        EXPECT_TRUE(KdtConstraintIsEnabled(&c->header));
    }
    // An empty result ends the list.
    run(0);
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(KdtWorldGetTotalConstraints(scene.world), total - 5);
}

TEST_F(ResponseFunctorTest, ContactsTakeTheirGroupsShareOfTheGroupSurface)
{
    struct Case {
        int groupCount;
        int counts[2];
        double surfaces[2];
        double expected[5];
        int groups[5];
    };
    // Without groups, every contact has surface 1 and group index -1.
    const Case cases[] = {
        {0, {0, 0}, {0, 0}, {1, 1, 1, 1, 1}, {-1, -1, -1, -1, -1}},
        {2, {4, 1}, {2.0, 3.0}, {0.5, 0.5, 0.5, 0.5, 3.0}, {0, 0, 0, 0, 1}},
    };
    for (const Case &k : cases) {
        build();
        run(5, 0, k.groupCount, k.counts, k.surfaces);
        const std::vector<LokdContact *> l = list();
        ASSERT_EQ(l.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(l[i]->surface, k.expected[i]) << i;
            EXPECT_EQ(l[i]->groupIndex, k.groups[i]) << i;
        }
    }
}

TEST_F(ResponseFunctorTest, ProportionalBoxFrictionScalesWithTheBodiesMasses)
{
    ZkMaterialTable *table = ZkFrame::instance()->getMaterialTable();
    struct Case {
        const char *name;
        int model;
        double m2;
        bool secondStatic;
        double factor;
    };
    // The factor is the mass used to scale the box friction force of 3. `propHigh` uses the larger
    // mass, 10, and `propLow` the smaller, 2. Once body 2 is kinematic, `propHigh` gets 2, so only
    // body 1's mass counts.
    const Case cases[] = {
        {"propHigh", ZkMaterialBase::kFrictionModelBoxProportionalHigh, 10, false, 10},
        {"propLow", ZkMaterialBase::kFrictionModelBoxProportionalLow, 10, false, 2},
        {"propHighStatic", ZkMaterialBase::kFrictionModelBoxProportionalHigh, 10, true, 2},
    };
    for (const Case &k : cases) {
        build(2, k.m2);
        if (k.secondStatic)
            KdtBodyKinematic(b2);
        ZkMaterial *m = table->registerMaterial(k.name);
        m->setFrictionModel(kLokdFrictionAxisLinear, k.model);
        m->setBoxFrictionForce(kLokdFrictionAxisLinear, 3.0);
        useMaterial(m);
        run(1);
        LokdContact *c = list().at(0);
        EXPECT_EQ(c->material.values.frictionModel[0], kLokdFrictionModelBox) << k.name;
        EXPECT_DOUBLE_EQ(c->material.values.boxFrictionForce[0], 3.0 * k.factor) << k.name;
        EXPECT_DOUBLE_EQ(c->material.values.boxFrictionForce[1], 3.0 * k.factor) << k.name;
    }
}

TEST_F(ResponseFunctorTest, ScaledBoxFastIsScaledBoxFirstThenBoxWithThePreviousNormalForce)
{
    build();
    ZkMaterial *m = ZkFrame::instance()->getMaterialTable()->registerMaterial("fast");
    m->setFrictionModel(kLokdFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBoxFast);
    m->setFrictionCoefficient(kLokdFrictionAxisLinear, 0.4);
    useMaterial(m);
    run(1);
    LokdContact *c = list().at(0);
    EXPECT_EQ(c->material.values.frictionModel[0], kLokdFrictionModelScaledBox);
    EXPECT_FALSE(c->state & kLokdContactStateMatched);
    // What the solve and the row builder leave: a normal force and the anchors.
    c->header.bclH.rowForce[0] = 25.0;
    c->anchor[0][0] = 0, c->anchor[0][1] = 0, c->anchor[0][2] = 0.5;
    c->anchor[1][0] = 0, c->anchor[1][1] = 0, c->anchor[1][2] = -2.5;
    run(1);
    ASSERT_EQ(list().at(0), c);
    EXPECT_TRUE(c->state & kLokdContactStateMatched);
    EXPECT_EQ(c->material.values.frictionModel[0], kLokdFrictionModelBox);
    EXPECT_DOUBLE_EQ(c->material.values.boxFrictionForce[0], 25.0 * 0.4);
}

TEST_F(ResponseFunctorTest, MatchingIsStrictWithinEpsilonInEitherBodyFrameOverAtMost99Records)
{
    ZkMaterial *m = ZkFrame::instance()->getMaterialTable()->registerMaterial("tracked");
    m->setIntegratedSlipDisplacement(ZkMaterial::kActivated);
    // The epsilon is read from the same request object the pair was given in `build`.
    const double eps = request.getContactMatchingEpsilon();
    struct Case {
        int previous;
        int target;      // previous contact whose place the new one takes
        double shift[2]; // shift along x in the frame of body 1, body 2
        bool matched;
    };
    const Case cases[] = {
        {3, 1, {0.5 * eps, 0.5 * eps}, true},
        {3, 1, {eps, 0.5 * eps}, true}, // within epsilon in the second frame only
        {3, 1, {eps, eps}, false},      // exactly epsilon in both frames
        {150, 98, {0, 0}, true},        // the 99th record
        {150, 99, {0, 0}, false},       // the 100th is not looked at
    };
    for (const Case &k : cases) {
        build();
        useMaterial(m);
        run(k.previous);
        std::vector<LokdContact *> old = list();
        ASSERT_EQ(static_cast<int>(old.size()), k.previous);
        for (int i = 0; i < k.previous; ++i) {
            LokdContact *c = old[i];
            // Record i is anchored at x = i in both body frames. The new contact from `run(1,
            // target)` sits at x = target, so only the target record can match, and only by its
            // shift.
            c->anchor[0][0] = i, c->anchor[0][1] = 0, c->anchor[0][2] = 0.5;
            c->anchor[1][0] = i, c->anchor[1][1] = 0, c->anchor[1][2] = -2.5;
        }
        old[k.target]->anchor[0][0] -= k.shift[0];
        old[k.target]->anchor[1][0] -= k.shift[1];
        old[k.target]->slipDisplacement[0] = 0.125;
        run(1, k.target);
        LokdContact *c = list().at(0);
        EXPECT_EQ((c->state & kLokdContactStateMatched) != 0, k.matched) << k.previous << " " << k.target;
        if (k.matched) {
            // A matched contact keeps the previous record's anchor, shift included, rather than
            // taking the new position.
            EXPECT_EQ(c->anchor[0][0], k.target - k.shift[0]);
        }
    }
}

TEST_F(ResponseFunctorTest, StaticPairsKeepTheirContactsAndUnknownMaterialsAreSkipped)
{
    build();
    run(2);
    const std::vector<LokdContact *> two = list();
    // With both bodies kinematic, a result of four contacts leaves the earlier two untouched. Body
    // 1 is made dynamic again so the material check below runs on a dynamic pair.
    KdtBodyKinematic(b1);
    KdtBodyKinematic(b2);
    run(4);
    EXPECT_EQ(list(), two);
    KdtBodyMakeDynamic(b1);

    // A material outside the table: the fatal report, when it returns,
    // skips the contact.
    Messages messages;
    ZkMaterial stray;
    // The stray material is not in the frame's table, so each of the three contacts raises one
    // fatal report.
    g2->setMaterial(&stray);
    run(3);
    EXPECT_EQ(Messages::count(messages.fatals, "Material not registered"), 3);
    // Either outcome passes, because what remains depends on whether the fatal report returns.
    EXPECT_TRUE(list().empty() || list() == two);
    g2->setMaterial(nullptr);
}

TEST_F(ResponseFunctorTest, ExhaustedConstraintPoolKeepsTheContactsWritten)
{
    // The pair is capped at three constraints, so a result of five cannot all be stored.
    build(2, 10, 3);
    // The world's pools cannot grow past their first blocks.
    KaMemoryAPIType saved = KaMemoryAPI;
    // Allocation is made to fail only for the call to `run`, and is restored before the assertions
    // and teardown allocate again.
    KaMemoryAPI.create = [](size_t) -> void * { return nullptr; };
    Messages messages;
    run(5);
    KaMemoryAPI = saved;
    EXPECT_EQ(list().size(), 3u);
    // The warning reports both counts: five found, three handled.
    EXPECT_EQ(Messages::count(messages.warnings, "there were 5 contacts found and only 3 could be handle"), 1);
}

} // namespace
