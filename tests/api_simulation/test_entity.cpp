/*
 * Exercises ZkEntity through the test entity: quaternion orientation, follow-animation drivers
 * checked against a separate 4 x 4 algebra (M4, of, operator*, inv), follower lifetimes and loop
 * refusal, update order against the leader's control, local transforms under a scene-graph parent,
 * freezing, and node binding through a map-backed scene graph installed in the frame. Capture
 * collects warnings and fatals so tests can check exact messages. ScopedUniverse supplies a
 * universe where animation hooks need one. Each test that installs a graph or creates a universe
 * releases the frame again at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <map>

#include "api/data/zkfield.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkscenegraphinterface.h"
#include "api/simulation/zkuniverse.h"
#include "entity_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_entity {

namespace {

using entity_fixture::Capture;
using entity_fixture::TestEntity;
using Zk::ZkEntity;
using Zk::ZkFollowAnimationDriverWithOffsets;
using Zk::ZkReal;
using Zk::ZkTransform;
using Zk::ZkVector3;

// Plain 4 x 4 algebra, independent of ZkTransform's composition code: with
// points as row vectors, "a then b" is the matrix product a * b.
struct M4 {
    ZkReal m[4][4];
};

// Copies the transform element by element, so products in the tests never go through ZkTransform's
// own multiply.
M4 of(const ZkTransform &t)
{
    M4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = t[i][j];
    return r;
}

M4 operator*(const M4 &a, const M4 &b)
{
    // r{} zeroes every element, which the += accumulation relies on; a * b then applies a first
    // and b second to row-vector points.
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// The inverse of a rigid transform: rotation R^T, translation -t R^T.
M4 inv(const M4 &a)
{
    // Valid only when the upper 3 x 3 is orthonormal, as with randomTransform's output. Column 3
    // of rows 0 to 2 stays 0 from r{}.
    M4 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[j][i];
    // r[3][j] = -sum_k t_k R[j][k], which is -t R^T; with R the identity and t (1, 2, 3) this
    // gives (-1, -2, -3).
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            r.m[3][j] -= a.m[3][k] * a.m[j][k];
    r.m[3][3] = 1;
    return r;
}

// Only columns 0 to 2 are compared, since column 3 of a rigid transform holds no data; a tol of 0
// demands exact equality.
void expectNear(const ZkTransform &t, const M4 &e, ZkReal tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(t[i][j], e.m[i][j], tol) << "element " << i << j;
}

// Translation and XYZ Euler angles are each drawn from [-2, 2], so the result is rigid and inv
// applies; the caller's seed keeps runs repeatable.
ZkTransform randomTransform(std::mt19937 &rng)
{
    std::uniform_real_distribution<ZkReal> u(-2, 2);
    return ZkTransform::createFromTranslationAndEulerAngles(ZkVector3(u(rng), u(rng), u(rng)),
                                                           ZkVector3(u(rng), u(rng), u(rng)),
                                                           Zk::ZkEulerAngles::kXYZs);
}

// A universe for the animation hooks (the test entity has no universe hooks
// of its own); the frame it creates goes with it.
struct ScopedUniverse {
    Zk::ZkUniverse *universe = new Zk::ZkUniverse();
    ~ScopedUniverse()
    {
        delete universe;
        Zk::ZkFrame::release();
    }
};

TEST(Entity, QuaternionTwoZeroZeroZeroIsNormalisedInPlace)
{
    TestEntity e;
    e.setPosition(1, 2, 3);
    e.setOrientationEulerXYZ(0.3, 0.2, 0.1);
    ZkReal q[4] = {2, 0, 0, 0};
    // (2, 0, 0, 0) is normalised in place to (1, 0, 0, 0), the identity rotation, replacing the
    // Euler rotation while the position stays (1, 2, 3).
    e.setOrientationQuaternion(q);
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(q[1], 0);
    EXPECT_TRUE(e.getTransform().isIdentity(0) == false);   // translation kept
    ZkTransform rotation = e.getTransform();
    rotation.setTranslation(0, 0, 0);
    EXPECT_TRUE(rotation.isIdentity(0));
    EXPECT_EQ(e.getPosition(), ZkVector3(1, 2, 3));
}

TEST(Entity, QuaternionGivesARotationAndRoundTrips)
{
    TestEntity e;
    // The squares sum to 0.09 + 0.16 + 1.44 + 0.25 = 1.94, so the call must rescale q in place to
    // unit length.
    ZkReal q[4] = {0.3, -0.4, 1.2, 0.5};   // not unit
    e.setOrientationQuaternion(q);
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1, 1e-15);
    EXPECT_TRUE(e.getTransform().isValid());
    ZkReal back[4];
    e.getOrientationQuaternion(back);
    // q and -q give the same rotation, so the read-back may come out negated; multiplying by the
    // sign of the first-component product aligns the two.
    const ZkReal sign = back[0] * q[0] < 0 ? -1 : 1;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sign * back[i], q[i], 1e-14);
    // Row 0 is the local x axis: for a turn about z by a, (cos a, sin a, 0).
    e.setOrientationQuaternion(std::cos(0.25), 0, 0, std::sin(0.25));
    EXPECT_NEAR(e.getTransform()[0][0], std::cos(0.5), 1e-15);
    EXPECT_NEAR(e.getTransform()[0][1], std::sin(0.5), 1e-15);
}

TEST(Entity, ZeroOrNonFiniteQuaternionIsRefused)
{
    Capture capture;
    TestEntity e;
    e.setOrientationEulerXYZ(0.1, 0.2, 0.3);
    const ZkTransform before = e.getTransform();
    // A zero quaternion and a NaN component are each refused with one warning, two in all, and the
    // transform stays as before.
    e.setOrientationQuaternion(0, 0, 0, 0);
    e.setOrientationQuaternion(std::nan(""), 0, 0, 1);
    EXPECT_EQ(e.getTransform(), before);
    EXPECT_EQ(capture.warnings.size(), 2u);
    EXPECT_TRUE(capture.hasWarning("ZkEntity::setOrientationQuaternion"));
}

// Pairs a driver mode with its expected follower transform, built from leader L and offsets O1, O2
// in row-vector order, applied left to right.
struct ModeCase {
    int mode;
    M4 (*expected)(const M4 &L, const M4 &O1, const M4 &O2);
};

TEST(Entity, DriverModesMatchTheirCompositions)
{
    const ModeCase cases[] = {
        {1, [](const M4 &L, const M4 &O1, const M4 &) { return O1 * L; }},
        {2, [](const M4 &L, const M4 &O1, const M4 &) { return L * O1; }},
        {3, [](const M4 &L, const M4 &, const M4 &O2) { return inv(O2) * L; }},
        {4, [](const M4 &L, const M4 &, const M4 &O2) { return L * inv(O2); }},
        {5, [](const M4 &L, const M4 &O1, const M4 &O2) { return inv(O2) * O1 * L; }},
        {6, [](const M4 &L, const M4 &O1, const M4 &O2) { return L * inv(O2) * O1; }},
        {7, [](const M4 &L, const M4 &O1, const M4 &O2) { return inv(O2) * L * O1; }},
        {8, [](const M4 &L, const M4 &O1, const M4 &O2) { return O1 * L * inv(O2); }},
    };
    typedef ZkFollowAnimationDriverWithOffsets D;
    std::mt19937 rng(5);
    const ZkTransform o1 = randomTransform(rng), o2 = randomTransform(rng), l = randomTransform(rng);
    const ZkTransform identity;
    TestEntity leader, follower;
    leader.setTransform(l);
    for (const ModeCase &c : cases) {
        // These choices pick the constructor arguments that make getMode return c.mode: modes 3
        // and 4 take the offset from the follower, modes 2 and 4 reference it to the follower, and
        // the two-offset modes 5 to 8 use leader/leader, follower/follower, follower/leader and
        // leader/follower references.
        const D::UseOffsetFromEnum from = c.mode == 3 || c.mode == 4 ? D::kOffsetFromFollower : D::kOffsetFromLeader;
        const D::UseOffsetRefEnum ref = c.mode == 2 || c.mode == 4 ? D::kOffsetRefFollower : D::kOffsetRefLeader;
        const D::UseOffsetRefEnum ref1 = c.mode == 6 || c.mode == 7 ? D::kOffsetRefFollower : D::kOffsetRefLeader;
        const D::UseOffsetRefEnum ref2 = c.mode == 6 || c.mode == 8 ? D::kOffsetRefFollower : D::kOffsetRefLeader;
        D driver = c.mode <= 4 ? D(from ? o2 : o1, from, ref) : D(o1, ref1, o2, ref2);
        ASSERT_EQ(driver.getMode(), c.mode);
        driver.update(&leader, &follower, 0);
        // The single-offset modes feed one offset, so the unused matrix becomes the identity:
        // modes 3 and 4 expect o2 inverted with O1 the identity, and modes 1 and 2 expect o1 with
        // O2 the identity. One formula table then serves both constructors.
        const M4 O1 = c.mode == 3 || c.mode == 4 ? of(identity) : of(o1);
        const M4 O2 = c.mode == 1 || c.mode == 2 ? of(identity) : of(o2);
        SCOPED_TRACE(c.mode);
        expectNear(follower.getTransform(), c.expected(of(l), O1, O2), 1e-12);
    }
    // Without a leader nothing moves.
    const ZkTransform before = follower.getTransform();
    // A null leader must leave the follower untouched.
    D(o1, D::kOffsetRefLeader, o2, D::kOffsetRefLeader).update(nullptr, &follower, 0);
    EXPECT_EQ(follower.getTransform(), before);
}

TEST(Entity, FollowWithOffsetReusesItsDriverUntilFollowingPlainly)
{
    TestEntity leader, follower;
    leader.setPosition(1, 0, 0);
    const ZkTransform offset = ZkTransform::createTranslation(ZkVector3(0, 2, 0));
    follower.followEntity(&leader, true, &offset);
    ZkEntity::AnimationDriver *first = follower.getAnimationDriver();
    EXPECT_EQ(follower.getPosition(), ZkVector3(1, 2, 0));
    EXPECT_EQ(follower.getControl(), ZkEntity::kControlAnimated);

    const ZkTransform other = ZkTransform::createTranslation(ZkVector3(0, 0, 3));
    // The second call keeps the same driver object and only swaps its offset: (1, 0, 0) plus (0,
    // 0, 3) gives (1, 0, 3), and the leader still counts one dependent.
    follower.followEntity(&leader, true, &other);
    EXPECT_EQ(follower.getAnimationDriver(), first);
    EXPECT_EQ(follower.getPosition(), ZkVector3(1, 0, 3));
    EXPECT_EQ(leader.getAnimDependencyCount(), 1);

    // With no offset the follower switches to the shared plain driver and sits exactly on the
    // leader at (1, 0, 0).
    follower.followEntity(&leader, true, nullptr);   // deletes the offset driver
    EXPECT_EQ(follower.getAnimationDriver(), ZkEntity::FollowAnimationDriver::sharedInstance());
    EXPECT_EQ(follower.getPosition(), ZkVector3(1, 0, 0));
}

TEST(Entity, LoopsAndSelfFollowingAreFatal)
{
    Capture capture;
    TestEntity a, b, c;
    a.followEntity(&b, false, nullptr);
    b.followEntity(&c, false, nullptr);
    const ZkTransform offset;
    // a follows b and b follows c, so c following a would close a loop; the call is refused and
    // leaves c with no leader or driver.
    c.followEntity(&a, false, &offset);
    EXPECT_TRUE(capture.hasFatal("ZkEntity::setAnimationDriver: looping not allowed\n"));
    EXPECT_EQ(c.getAnimLeader(), nullptr);
    EXPECT_EQ(c.getAnimationDriver(), nullptr);
    EXPECT_EQ(a.getAnimDependencyCount(), 0);

    // Following itself is a loop too, giving the second fatal; afterwards a has no leader and b no
    // dependents, so a's earlier link to b is gone as well.
    a.followEntity(&a, false, nullptr);
    EXPECT_EQ(capture.fatals.size(), 2u);
    EXPECT_EQ(a.getAnimLeader(), nullptr);
    EXPECT_EQ(b.getAnimDependencyCount(), 0);

    // A leader without a driver is refused and a stays leaderless.
    a.setAnimationDriver(nullptr, &b);
    EXPECT_TRUE(capture.hasFatal("ZkEntity::setAnimationDriver: Can't set an anim leader without an anim driver\n"));
    EXPECT_EQ(a.getAnimLeader(), nullptr);
}

// A follows B with an offset, B follows C with an offset: A's place is right
// only when B moved first.
TEST(Entity, FollowersMoveAfterDynamicAndBeforeNodeDrivenLeaders)
{
    ScopedUniverse scoped;
    for (ZkEntity::EntityControlTypeEnum control : {ZkEntity::kControlDynamic, ZkEntity::kControlNode}) {
        TestEntity a, b, c(control);
        for (TestEntity *e : {&a, &b, &c})
            e->_setUniverse(scoped.universe);
        const ZkTransform up = ZkTransform::createTranslation(ZkVector3(0, 0, 1));
        b.followEntity(&c, false, &up);
        a.followEntity(&b, false, &up);
        // The update indicator is 1 for a dynamic leader and 0 for a node-driven one, and 2 for b,
        // which both follows and leads.
        EXPECT_EQ(c._getAnimUpdateIndicator(), control == ZkEntity::kControlDynamic ? 1 : 0);
        EXPECT_EQ(b._getAnimUpdateIndicator(), 2);

        c.setPosition(5, 0, 0);
        for (TestEntity *e : {&a, &b, &c})
            e->preStep();
        // With a node-driven c, preStep already places a at c + 2 up = (5, 0, 2); with a dynamic
        // c, a is right only after postStep.
        const bool before = control == ZkEntity::kControlNode;
        EXPECT_EQ(a.getPosition() == ZkVector3(5, 0, 2), before);
        for (TestEntity *e : {&a, &b, &c})
            e->postStep();
        EXPECT_EQ(b.getPosition(), ZkVector3(5, 0, 1));
        EXPECT_EQ(a.getPosition(), ZkVector3(5, 0, 2));
    }
}

TEST(Entity, DeletingALeaderFreesItsFollowers)
{
    TestEntity follower;
    {
        TestEntity leader;
        const ZkTransform offset;
        // The leader leaves scope and is destroyed inside this block, which must clear the
        // follower's link and delete its owned offset driver.
        follower.followEntity(&leader, false, &offset);
        EXPECT_EQ(leader.getAnimDependencyCount(), 1);
    }
    EXPECT_EQ(follower.getAnimLeader(), nullptr);
    EXPECT_EQ(follower.getAnimationDriver(), nullptr);   // the owned offset driver is deleted
}

TEST(Entity, LocalTransformIsRelativeToParentAndExtraFrame)
{
    std::mt19937 rng(9);
    TestEntity parent, e;
    const ZkTransform p = randomTransform(rng), t = randomTransform(rng), rel = randomTransform(rng);
    parent.setTransform(p);
    e.setTransform(t);
    ZkReal out[4][4];
    e.getTransformLocal(out);
    ZkTransform local;
    local.set(out);
    // Without a parent the local transform is an exact copy of the world transform, hence
    // tolerance 0.
    expectNear(local, of(t), 0);

    e.setSceneGraphParent(&parent);
    e.getTransformLocal(out);
    local.set(out);
    // World = local * parent in row-vector order, so local = t * inv(p).
    expectNear(local, of(t) * inv(of(p)), 1e-12);

    ZkReal r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = rel[i][j];
    e.setRelativeToSceneGraphParentTM(r);
    e.getTransformLocal(out);
    local.set(out);
    // The relative frame sits between local and parent: world = local * rel * p.
    expectNear(local, of(t) * inv(of(rel) * of(p)), 1e-12);

    e.setSceneGraphParent(nullptr);
    e.getTransformLocal(out);
    local.set(out);
    // With the parent removed the relative frame still applies: local = t * inv(rel).
    expectNear(local, of(t) * inv(of(rel)), 1e-12);
}

TEST(Entity, FreezeAndUniverseChangesKeepTheControl)
{
    ScopedUniverse scoped;
    TestEntity e(ZkEntity::kControlDynamic);
    // Frozen before joining a universe, the entity stays frozen after, and unfreezing restores its
    // dynamic control.
    e.freeze(true);
    EXPECT_TRUE(e.isFrozen());
    e._setUniverse(scoped.universe);
    EXPECT_TRUE(e.isFrozen());
    e.freeze(false);
    EXPECT_TRUE(e.isControlledByDynamics());
    e.setName("entity-test");
    EXPECT_EQ(ZkEntity::findFromName("entity-test"), &e);
    // Data fields holding the entity show its name.
    const Zk::ZkData::Field<ZkEntity *> field(&e, Zk::ZkID("holder"), nullptr);
    EXPECT_EQ(field.toString(), "entity-test");
    EXPECT_EQ(e.getClassName(), std::string("ZkEntity"));
    EXPECT_TRUE(e.isOfClassType(ZkEntity::getStaticClassType()));
}

// A scene graph of nodes that only hold a world transform, bound to at most
// one entity each.
class MapSceneGraph : public Zk::ZkSceneGraphInterface {
public:
    bool setNodeLocalTransform(Zk::ZkNode node, const double tm[4][4]) override
    {
        // Nodes have no hierarchy here, so the local transform is stored straight as the world
        // transform, keyed by the node's pointer.
        std::memcpy(world[node.getNode()].m, tm, sizeof(M4));
        return true;
    }
    bool setNodeTransform(Zk::ZkNode node, double tm[4][4]) override { return setNodeLocalTransform(node, tm); }
    // Unknown nodes report failure; known ones always report a scale of 2 on each axis.
    bool getNodeAbsoluteTransform(Zk::ZkNode node, double tm[4][4], double scale[3], double[4][4]) override
    {
        auto it = world.find(node.getNode());
        if (it == world.end())
            return false;
        std::memcpy(tm, it->second.m, sizeof(M4));
        scale[0] = scale[1] = scale[2] = 2;
        return true;
    }
    // A node already bound to a different entity is refused; rebinding the same entity succeeds.
    bool registerEntityNode(Zk::ZkNode node, ZkEntity *entity) override
    {
        auto it = bound.find(node.getNode());
        if (it != bound.end() && it->second != entity)
            return false;
        bound[node.getNode()] = entity;
        return true;
    }
    // Reports whether a binding existed to remove.
    bool unregisterEntityNode(Zk::ZkNode node) override { return bound.erase(node.getNode()) > 0; }
    ZkEntity *getEntityFromNode(Zk::ZkNode node) override
    {
        auto it = bound.find(node.getNode());
        return it == bound.end() ? nullptr : it->second;
    }
    void preStepUpdate() override {}
    void updateAllNodes() override {}

    std::map<void *, M4> world;
    std::map<void *, ZkEntity *> bound;
};

TEST(Entity, NodeBindingPushesPullsAndRefusesANodeOfAnotherEntity)
{
    auto *graph = new MapSceneGraph;
    Zk::ZkFrame::instance()->setSGInterface(graph);
    int a = 0, b = 0;
    const Zk::ZkNode n1(&a), n2(&b);
    {
        Capture capture;
        TestEntity e, other;
        e.setPosition(1, 2, 3);
        EXPECT_TRUE(e.setNode(n1, ZkEntity::kNodeFromEntity));
        EXPECT_EQ(graph->bound[&a], &e);
        EXPECT_EQ(graph->world[&a].m[3][2], 3);   // pushed
        // Setting the node e already holds returns false.
        EXPECT_FALSE(e.setNode(n1, ZkEntity::kNodeFromEntity));
        EXPECT_EQ(ZkEntity::getEntityFromNode(n1), &e);

        M4 placed = of(ZkTransform::createTranslation(ZkVector3(7, 8, 9)));
        graph->world[&b] = placed;
        // kEntityFromNode copies the node's world transform into the entity, so other lands at (7,
        // 8, 9).
        EXPECT_TRUE(other.setNode(n2, ZkEntity::kEntityFromNode));   // pulled
        EXPECT_EQ(other.getPosition(), ZkVector3(7, 8, 9));
        // The default node interface asks the frame's graph for world
        // transforms; a node the graph does not know stays at the identity.
        EXPECT_EQ(n2.getAbsoluteTransform().getTranslation(), ZkVector3(7, 8, 9));
        int unknown = 0;
        EXPECT_TRUE(Zk::ZkNode(&unknown).getAbsoluteTransform().isIdentity(0.0));

        // n1 belongs to e: other keeps n2.
        EXPECT_FALSE(other.setNode(n1, ZkEntity::kEntityFromNode));
        // Refused because n1 is bound to e; the warning names both entities, and other keeps n2.
        EXPECT_TRUE(capture.hasWarning("ZkEntity::setNode: Entity " + std::string(other.getName()) +
                                       ", Node already used by another entity " + e.getName() +
                                       ", call to setNode ignored\n"));
        EXPECT_EQ(other.getNode(), n2);
        EXPECT_EQ(graph->bound[&b], &other);

        e.setPosition(4, 5, 6);
        // updateToNode pushes the new position, so the stored translation x becomes 4.
        e.updateToNode();
        EXPECT_EQ(graph->world[&a].m[3][0], 4);
        // Setting NONE removes e's binding from the graph.
        e.setNode(Zk::ZkNode::NONE, ZkEntity::kNodeFromEntity);
        EXPECT_EQ(graph->bound.count(&a), 0u);
    }
    // Leaving the block destroys other, whose destructor unbinds n2, leaving the graph empty.
    EXPECT_TRUE(graph->bound.empty());   // the destructor unbinds
    Zk::ZkFrame::release();
    // Once the frame is released there is no graph to ask, so the node reports the identity.
    EXPECT_TRUE(n2.getAbsoluteTransform().isIdentity(0.0));   // no frame, no graph
}

} // namespace

} // namespace test_entity
