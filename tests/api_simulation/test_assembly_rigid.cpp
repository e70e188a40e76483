#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/simulation/zkassembly.h"
#include "api/simulation/zkmassproperties.h"
#include "api/simulation/zkmergerestore.h"
#include "api/simulation/zkpart.h"
#include "assembly_fixture.h"
#include "entity_fixture.h"
#include "frame_test_util.h"
#include "kdt/src/kdtbody.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_assembly_rigid {

using namespace Zk;
using assembly_fixture::NamedEntity;
using part_fixture::PartScene;

struct RigidTest : PartScene {
    // A dynamic box of edge e (m) and density 1000 at (x, y, z).
    ZkPart *box(double e, double x, double y, double z, bool dynamic = true)
    {
        const double p[3] = {x, y, z};
        return boxPart(e, e, e, p, dynamic, 1000);
    }
};

TEST_F(RigidTest, RigidStateCountsTheMergeRootsOfTheDynamicParts)
{
    // (dynamic parts, merges as child -> parent index) -> state
    struct Case {
        int parts;
        std::vector<std::pair<int, int>> merges;
        ZkAssemblyBase::eRigidState expected;
    } cases[] = {
        {1, {}, ZkAssemblyBase::kRigidPartial},
        {2, {{1, 0}}, ZkAssemblyBase::kRigidMerged},
        {2, {}, ZkAssemblyBase::kRigidSeparate},
        {3, {{1, 0}}, ZkAssemblyBase::kRigidPartial},
        {3, {{1, 0}, {2, 1}}, ZkAssemblyBase::kRigidMerged},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.parts);
        ZkAssembly *a = new ZkAssembly();
        a->addEntity(box(1, 0, 0, 10, false)); // node-driven parts do not count
        std::vector<ZkPart *> parts;
        for (int i = 0; i < k.parts; ++i) {
            parts.push_back(box(1, 2.0 * i, 0, 0));
            a->addEntity(parts.back());
        }
        ASSERT_TRUE(universe->addAssembly(a));
        for (const auto &m : k.merges)
            ASSERT_TRUE(parts[m.first]->setMergeParent(parts[m.second]));
        EXPECT_EQ(a->getRigidState(), k.expected);
        universe->removeAssembly(a);
        delete a;
    }
}

// Merging a tree makes one body of the summed mass properties: a force on
// any member then gives the group the velocity change of one rigid part of
// that mass and inertia about the common centre of mass.
TEST_F(RigidTest, MergedTreeMovesAsOnePartOfTheSummedMassProperties)
{
    ZkAssembly *top = new ZkAssembly(), *sub = new ZkAssembly();
    ZkPart *a = box(1, 0, 0, 0), *b = box(0.5, 2, 0, 0), *c = box(0.8, 0, 1.5, -1);
    top->addEntity(new NamedEntity("marker"));
    top->addEntity(box(1, 0, 0, 8, false));
    top->addEntity(a);
    sub->addEntity(b);
    sub->addEntity(c);
    top->addAssembly(sub);
    ASSERT_TRUE(universe->addAssembly(top));
    ASSERT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidSeparate);

    // Sums before merging, from each part's own record (world axes).
    double M = 0, mc[3] = {0, 0, 0};
    struct Own {
        double m, c[3], I[3][3];
    };
    std::vector<Own> own;
    for (ZkPart *p : {a, b, c}) {
        Own o;
        o.m = p->getMass();
        p->getCOMPosition(o.c);
        p->getInertiaAbsolute(o.I);
        own.push_back(o);
        M += o.m;
        for (int k = 0; k < 3; ++k)
            mc[k] += o.m * o.c[k];
    }
    double com[3], I[3][3] = {};
    for (int k = 0; k < 3; ++k)
        com[k] = mc[k] / M;
    for (const Own &o : own) {
        // Parallel axes: I_i + m_i (|d|^2 E - d d^T), d from the common centre.
        const double d[3] = {o.c[0] - com[0], o.c[1] - com[1], o.c[2] - com[2]};
        const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                I[i][j] += o.I[i][j] + o.m * ((i == j ? d2 : 0.0) - d[i] * d[j]);
    }

    // No reference frame stored: the tree's first entity is not a part, so
    // the first dynamic part (a; the node-driven one is passed over) is the root.
    top->setRigidState(ZkAssemblyBase::kRigidMerged);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidMerged);
    EXPECT_EQ(sub->getRigidState(), ZkAssemblyBase::kRigidMerged);
    for (ZkPart *p : {a, b, c})
        EXPECT_EQ(p->getMergeRoot(), a);
    EXPECT_NEAR(KdtBodyGetMass(a->getLokdBody()), M, 1e-12 * M);

    const double F[3] = {30, -20, 50}, at[3] = {0.1, 1.7, -1.2};
    c->addForceAtPosition(F, at);
    step();
    const double h = 0.01;
    // v = h F / M at the centre, which moved by h v; w = h I^-1 ((at - com) x F).
    const double r[3] = {at[0] - com[0], at[1] - com[1], at[2] - com[2]};
    const double tau[3] = {r[1] * F[2] - r[2] * F[1], r[2] * F[0] - r[0] * F[2], r[0] * F[1] - r[1] * F[0]};
    const double det = I[0][0] * (I[1][1] * I[2][2] - I[1][2] * I[2][1]) -
                       I[0][1] * (I[1][0] * I[2][2] - I[1][2] * I[2][0]) +
                       I[0][2] * (I[1][0] * I[2][1] - I[1][1] * I[2][0]);
    double w[3];
    for (int i = 0; i < 3; ++i) {
        // Cramer's rule, column i replaced by tau.
        double A[3][3];
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                A[p][q] = q == i ? tau[p] : I[p][q];
        w[i] = h *
               (A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0])) /
               det;
    }
    double wb[3], vb[3], centre[3];
    for (int k = 0; k < 3; ++k)
        centre[k] = com[k] + h * h * F[k] / M;
    KdtBodyGetAngularVelocity(a->getLokdBody(), wb);
    KdtBodyGetVelocityAtPoint(a->getLokdBody(), centre, vb);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(vb[k], h * F[k] / M, 1e-12) << k;
        EXPECT_NEAR(wb[k], w[k], 1e-12) << k;
    }

    // Separating gives every part its own body again; with a part stored as
    // reference frame, merging goes into that part.
    top->setRigidState(ZkAssemblyBase::kRigidSeparate);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidSeparate);
    for (ZkPart *p : {a, b, c})
        EXPECT_TRUE(p->isMergeRoot() && !p->getMergeParent());
    EXPECT_EQ(KdtBodyGetMass(a->getLokdBody()), a->getMass());
    top->setReferenceFrame(c);
    top->setRigidState(ZkAssemblyBase::kRigidMerged);
    for (ZkPart *p : {a, b, c})
        EXPECT_EQ(p->getMergeRoot(), c);
}

TEST_F(RigidTest, MembershipAndMergingMarkTheStateUpTheTree)
{
    ZkAssembly *top = new ZkAssembly(), *mid = new ZkAssembly(), *low = new ZkAssembly();
    ZkPart *p1 = box(1, 0, 0, 0), *p2 = box(1, 2, 0, 0), *p3 = box(1, 4, 0, 0);
    mid->addEntity(p1);
    mid->addEntity(p2);
    mid->addAssembly(low);
    top->addAssembly(mid);
    ASSERT_TRUE(universe->addAssembly(top));
    ASSERT_TRUE(p2->setMergeParent(p1));
    ASSERT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidMerged);
    ASSERT_EQ(mid->getRigidState(), ZkAssemblyBase::kRigidMerged);

    // A part turning dynamic (or frozen back out of the count) changes the
    // state as much as a newcomer does.
    ZkPart *q = box(1, 6, 0, 0, false);
    mid->addEntity(q);
    ASSERT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidMerged);
    q->setControl(ZkEntity::kControlDynamic);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidPartial);
    q->freeze(true);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidMerged);
    q->freeze(false);
    EXPECT_EQ(mid->getRigidState(), ZkAssemblyBase::kRigidPartial);
    q->setControl(ZkEntity::kControlNode);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidMerged);

    // A separate part two levels down: the cached states above it go stale.
    low->addEntity(p3);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidPartial);
    EXPECT_EQ(mid->getRigidState(), ZkAssemblyBase::kRigidPartial);
    ASSERT_TRUE(p3->setMergeParent(p2));
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidMerged);
    p3->setMergeParent(nullptr);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidPartial);
    low->removeEntity(p3);
    EXPECT_EQ(low->getRigidState(), ZkAssemblyBase::kRigidPartial);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidMerged);
    delete p3;

    // A merge made in another tree re-roots the parts merged below the moved
    // one: x1 of tree X hangs on y of tree Y; merging y into x2 gives both
    // parts of X one root. X never took part in the call, yet its state is
    // computed again.
    ZkAssembly *X = new ZkAssembly(), *Y = new ZkAssembly();
    ZkPart *x1 = box(1, 0, 5, 0), *x2 = box(1, 2, 5, 0), *y = box(1, 4, 5, 0);
    X->addEntity(x1);
    X->addEntity(x2);
    Y->addEntity(y);
    ASSERT_TRUE(universe->addAssembly(X));
    ASSERT_TRUE(universe->addAssembly(Y));
    ASSERT_TRUE(x1->setMergeParent(y));
    ASSERT_EQ(X->getRigidState(), ZkAssemblyBase::kRigidSeparate);
    ASSERT_TRUE(y->setMergeParent(x2));
    EXPECT_EQ(x1->getMergeRoot(), x2);
    EXPECT_EQ(X->getRigidState(), ZkAssemblyBase::kRigidMerged);
}

TEST_F(RigidTest, DetachingASubAssemblyUndoesItsPartsMerging)
{
    ZkAssembly *top = new ZkAssembly(), *sub = new ZkAssembly();
    ZkPart *t = box(1, 0, 0, 0), *s1 = box(1, 2, 0, 0), *s2 = box(1, 4, 0, 0);
    top->addEntity(t);
    sub->addEntity(s1);
    sub->addEntity(s2);
    top->addAssembly(sub);
    ASSERT_TRUE(universe->addAssembly(top));
    ASSERT_TRUE(s1->setMergeParent(t));
    ASSERT_TRUE(s2->setMergeParent(s1));
    const double own = t->getMass();
    top->removeAssembly(sub);
    for (ZkPart *p : {t, s1, s2})
        EXPECT_TRUE(p->isMergeRoot() && !p->getMergeParent()) << p->getName();
    EXPECT_EQ(KdtBodyGetMass(t->getLokdBody()), own);
    EXPECT_EQ(top->getRigidState(), ZkAssemblyBase::kRigidPartial);
    delete sub;
}

// R <- C <- (G1, G2), R <- C2: taking C out for a restore and putting it
// back leaves parents, merged mass properties and the order of C's
// children as they were.
TEST_F(RigidTest, UnmergeForRestoreThenRemergeRebuildsTheTree)
{
    ZkPart *R = box(1, 0, 0, 0), *C = box(0.6, 2, 0, 0), *C2 = box(0.7, 0, 2, 0);
    ZkPart *G1 = box(0.4, 3, 1, 0), *G2 = box(0.3, 3, -1, 0.5);
    for (ZkPart *p : {R, C, C2, G1, G2})
        ASSERT_TRUE(universe->addEntity(p));
    ASSERT_TRUE(C->setMergeParent(R));
    ASSERT_TRUE(C2->setMergeParent(R));
    ASSERT_TRUE(G1->setMergeParent(C));
    ASSERT_TRUE(G2->setMergeParent(C));
    ZkMassProperties before;
    before.copy(*R->getMergedMassProperties());
    const ZkTransform g1Rel = G1->getMergeData()->rootRelativeTransform;

    ZkPart *saved = nullptr;
    ZkArray<ZkPart *> children;
    children.push_back(R); // cleared first
    unmergeForRestore(C, &saved, children);
    EXPECT_EQ(saved, R);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], G2); // newest first
    EXPECT_EQ(children[1], G1);
    for (ZkPart *p : {C, G1, G2})
        EXPECT_EQ(p->getMergeParent(), nullptr);
    EXPECT_EQ(C2->getMergeParent(), R);
    EXPECT_NEAR(KdtBodyGetMass(R->getLokdBody()), R->getMass() + C2->getMass(), 1e-9);

    remergeAfterRestore(C, saved, children);
    EXPECT_EQ(C->getMergeParent(), R);
    EXPECT_EQ(G1->getMergeParent(), C);
    EXPECT_EQ(G2->getMergeParent(), C);
    EXPECT_EQ(C->getMergeData()->firstChild->part, G2);
    EXPECT_EQ(C->getMergeData()->firstChild->nextSibling->part, G1);
    const ZkMassProperties &after = *R->getMergedMassProperties();
    EXPECT_NEAR(after.getMass(), before.getMass(), 1e-12 * before.getMass());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(after.getCOMPositionLocal()[i], before.getCOMPositionLocal()[i], 1e-12);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(after.getInertiaTensorLocal()[i][j], before.getInertiaTensorLocal()[i][j],
                        1e-12 * before.getInertiaTensorLocal()[0][0]);
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(G1->getMergeData()->rootRelativeTransform[i][j], g1Rel[i][j], 1e-12);

    // A null part is left alone.
    unmergeForRestore(nullptr, &saved, children);
    remergeAfterRestore(nullptr, nullptr, children);
    EXPECT_EQ(children.size(), 2u);
}

// Without a saved state a restore resets the update subscribers and says
// that no saved state exists. Every assembly brings the frame and its
// controller graph: the test ends without one.
struct AssemblyState : FrameTest {
};

TEST_F(AssemblyState, RestoreResetsTheSubscribersAndWarnsWithoutASavedState)
{
    struct Counter : ZkAssemblyBase::UpdateSubscriber {
        int resets = 0;
        void reset() override { ++resets; }
    };
    ZkAssembly a;
    Counter *c = new Counter();
    a.addUpdateSubscriber(c, false);
    EXPECT_EQ(a.getStateOption(), ZkAssemblyBase::kStateFull);
    a.setStateOption(ZkAssemblyBase::kStateRootPositionOnly);
    EXPECT_EQ(a.getStateOption(), ZkAssemblyBase::kStateRootPositionOnly);
    entity_fixture::Capture capture;
    a.restoreState();
    EXPECT_EQ(c->resets, 1);
    EXPECT_TRUE(capture.hasWarning("ZkAssemblyBase::restoreState: A saved state does not exist."));
}

} // namespace test_assembly_rigid
