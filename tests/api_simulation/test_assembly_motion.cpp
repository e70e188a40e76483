#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/collision/zkbox.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkpart.h"
#include "assembly_fixture.h"
#include "assembly_tree_fixture.h"
#include "entity_fixture.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_assembly_motion {

using namespace Zk;
using assembly_fixture::NamedEntity;
using assembly_tree_fixture::expectSameTransform;
using assembly_tree_fixture::OneCandidateAssembly;
using assembly_tree_fixture::pose;
using assembly_tree_fixture::rows;
using entity_fixture::Capture;
using part_fixture::PartScene;

// A tree in the universe: top holds part a and entity x, its sub-assembly
// sub holds part b. Poses are turned and off the origin so that no two
// compositions agree by accident.
struct MotionTest : PartScene {
    ZkAssembly *top = nullptr;
    ZkAssembly *sub = nullptr;
    ZkPart *a = nullptr;
    ZkPart *b = nullptr;
    NamedEntity *x = nullptr;

    void SetUp() override
    {
        PartScene::SetUp();
        const double p[3] = {0, 0, 0};
        a = boxPart(1, 1, 1, p, true);
        b = boxPart(0.5, 0.5, 0.5, p, true);
        a->setTransform(pose(0.3, -0.2, 0.7, 1, 2, 3));
        b->setTransform(pose(-0.5, 0.1, 0.2, -2, 0.5, 1));
        x = new NamedEntity("x");
        x->setTransform(pose(0.1, 0.9, -0.4, 0.5, -1, 4));
        top = new ZkAssembly();
        sub = new ZkAssembly();
        top->addEntity(a);
        top->addEntity(x);
        sub->addEntity(b);
        top->addAssembly(sub);
        ASSERT_TRUE(universe->addAssembly(top));
    }

    void setVelocities()
    {
        a->setLinearVelocity(1, 2, 3);
        a->setAngularVelocity(0.5, 0, 0);
        b->setLinearVelocity(-1, 0, 0);
    }
    void expectAtRest(const ZkPart *p)
    {
        ZkReal v[3], w[3];
        p->getLinearVelocity(v);
        p->getAngularVelocity(w);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(v[k], 0.0) << p->getName();
            EXPECT_EQ(w[k], 0.0) << p->getName();
        }
    }
};

// Row vectors: transform(tm) gives P then tm (P * tm), tm acting in world
// axes; preTransform(tm) gives tm then P (tm * P), tm acting in the
// entity's own frame. Every entity of the tree moves, parts lose their
// velocities.
TEST_F(MotionTest, TransformAppliesTmAfterThePosePreTransformBefore)
{
    const ZkTransform tm = pose(0.4, 0.2, -0.3, 0.5, -0.7, 2);
    for (bool pre : {false, true}) {
        SCOPED_TRACE(pre ? "preTransform" : "transform");
        const ZkTransform pa = a->getTransform(), pb = b->getTransform(), px = x->getTransform();
        setVelocities();
        ZkTransform ea, eb, ex;
        if (pre) {
            ea.compound(tm, pa);
            eb.compound(tm, pb);
            ex.compound(tm, px);
            top->preTransform(rows(tm));
        } else {
            ea.compound(pa, tm);
            eb.compound(pb, tm);
            ex.compound(px, tm);
            top->transform(rows(tm));
        }
        expectSameTransform(a->getTransform(), ea, 1e-12);
        expectSameTransform(b->getTransform(), eb, 1e-12);
        expectSameTransform(x->getTransform(), ex, 1e-12);
        expectAtRest(a);
        expectAtRest(b);
    }
}

TEST_F(MotionTest, SetTransformPutsTheReferenceAtTheTargetAndKeepsTheRestRelativeToIt)
{
    top->setReferenceFrame(b);
    EXPECT_EQ(top->getReferenceFrame(), b);
    ZkTransform aInB, xInB;
    aInB.compoundFirstThenInverseSecond(a->getTransform(), b->getTransform());
    xInB.compoundFirstThenInverseSecond(x->getTransform(), b->getTransform());
    setVelocities();

    const ZkTransform target = pose(-0.8, 0.3, 1.1, 4, -3, 2);
    top->setTransform(target);
    expectSameTransform(b->getTransform(), target, 1e-12);
    expectSameTransform(top->getTransform(), target, 1e-12);
    ZkTransform ea, ex;
    ea.compound(aInB, b->getTransform());
    ex.compound(xInB, b->getTransform());
    expectSameTransform(a->getTransform(), ea, 1e-12);
    expectSameTransform(x->getTransform(), ex, 1e-12);
    expectAtRest(a);
    expectAtRest(b);

    // The same transform again changes nothing: the parts keep the
    // velocities set meanwhile and every pose stays bit for bit.
    setVelocities();
    const ZkTransform before = a->getTransform();
    top->setTransform(top->getTransform());
    EXPECT_TRUE(a->getTransform() == before);
    ZkReal v[3];
    a->getLinearVelocity(v);
    EXPECT_EQ(v[0], 1.0);

    // Position and angles go through the same path.
    top->setPosition(ZkVector3(1, 1, 1));
    EXPECT_NEAR(b->getPosition()[0], 1.0, 1e-12);
    EXPECT_NEAR(b->getPosition()[2], 1.0, 1e-12);
    top->setOrientationEulerAngles(ZkVector3(0.2, -0.1, 0.3));
    const ZkVector3 angles = top->getOrientationEulerAngles();
    EXPECT_NEAR(angles[0], 0.2, 1e-12);
    EXPECT_NEAR(angles[1], -0.1, 1e-12);
    EXPECT_NEAR(angles[2], 0.3, 1e-12);
    EXPECT_NEAR(b->getPosition()[1], 1.0, 1e-12);
}

// Without a reference frame the current transform is the identity, so the
// target is the world delta every entity goes through.
TEST_F(MotionTest, WithoutReferenceFrameTheTargetIsAWorldDelta)
{
    ZkAssembly *other = new ZkAssembly();
    OneCandidateAssembly *noFrame = new OneCandidateAssembly();
    NamedEntity *y = new NamedEntity("y"), *z = new NamedEntity("z");
    y->setTransform(pose(0.2, 0.2, 0.2, 1, 0, 0));
    z->setTransform(pose(0, 0.5, 0, 0, 1, 0));
    noFrame->addEntity(y);
    noFrame->addEntity(z);
    other->addAssembly(noFrame);
    ASSERT_EQ(other->getReferenceFrame(), nullptr);
    EXPECT_TRUE(other->getTransform().isIdentity(0.0));
    const ZkTransform py = y->getTransform(), pz = z->getTransform();
    const ZkTransform target = pose(0.3, 0, -0.6, 2, 2, 2);
    other->setTransform(target);
    ZkTransform ey, ez;
    ey.compound(py, target);
    ez.compound(pz, target);
    expectSameTransform(y->getTransform(), ey, 1e-12);
    expectSameTransform(z->getTransform(), ez, 1e-12);

    // The search takes the one entity such an assembly offers.
    noFrame->candidate = z;
    EXPECT_EQ(other->getReferenceFrame(), z);
    delete other;
}

TEST_F(MotionTest, ReferenceFrameIsTheFirstEntityOrOneOfTheTree)
{
    // Depth first: own entities before sub-assemblies.
    EXPECT_EQ(top->getReferenceFrame(), a);
    EXPECT_EQ(sub->getReferenceFrame(), b);

    // Another tree's entity is refused and the old frame stays.
    top->setReferenceFrame(x);
    ZkAssembly *stranger = new ZkAssembly();
    stranger->setName("stranger");
    NamedEntity *s = new NamedEntity("s");
    stranger->addEntity(s);
    {
        Capture capture;
        top->setReferenceFrame(s);
        EXPECT_TRUE(capture.hasWarning("ZkAssembly::setReferencePart cannot use part 's' since it belongs to "
                                       "'stranger'."));
    }
    EXPECT_EQ(top->getReferenceFrame(), x);
    delete stranger;

    // An entity that leaves the tree stops being its frame, so the
    // assembly never reads a removed (or deleted) entity's transform; so
    // does one in a sub-assembly that leaves.
    ASSERT_TRUE(top->removeEntity(x));
    delete x;
    x = nullptr;
    EXPECT_EQ(top->getReferenceFrame(), a);
    top->setReferenceFrame(b);
    top->removeAssembly(sub);
    EXPECT_EQ(top->getReferenceFrame(), a);
    delete sub;
}

TEST_F(MotionTest, TransformsThatAreNotFiniteMoveNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ZkTransform pa = a->getTransform();
    ZkTransform bad = pose(0, 0, 0, 1, 1, 1);
    bad[3][1] = nan;
    Capture capture;
    top->transform(rows(bad));
    top->preTransform(rows(bad));
    top->setTransform(bad);
    top->setPosition(ZkVector3(0, std::numeric_limits<double>::infinity(), 0));
    top->setOrientationEulerAngles(ZkVector3(nan, 0, 0));
    EXPECT_EQ(capture.warnings.size(), 5u);
    EXPECT_TRUE(a->getTransform() == pa);
}

} // namespace test_assembly_motion
