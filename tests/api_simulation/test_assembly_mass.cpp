#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkpart.h"
#include "assembly_fixture.h"
#include "assembly_tree_fixture.h"
#include "entity_fixture.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_assembly_mass {

using namespace Zk;
using assembly_fixture::NamedEntity;
using assembly_tree_fixture::pose;
using entity_fixture::Capture;
using entity_fixture::TestEntity;
using part_fixture::PartScene;

namespace {

// A class derived from ZkPart keeps its own account of mass: the assembly
// queries leave it out.
class DerivedPart : public ZkPart {
    ZK_DECLARE_CLASS_TYPE(DerivedPart, 405, ZkPart)

public:
    const char *getClassName() const override { return "DerivedPart"; }
};

class CollectEntities : public ZkVisitor {
public:
    ReturnCode acceptEntity(ZkEntity *e) override
    {
        all.push_back(e);
        return kContinue;
    }
    std::vector<ZkEntity *> all;
};

// Brute force over a list of entities: the mass and first moment of the
// exact ZkParts of control 2, and the union of the boxes of the parts with
// geometry.
struct Sums {
    double mass = 0;
    ZkVector3 moment;
    double min[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    double max[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    bool box = false;

    void add(const ZkEntity *e)
    {
        if (e->isOfExactClassType(ZkPart::getStaticClassType()) && e->getControl() == ZkEntity::kControlDynamic) {
            const ZkPart *p = static_cast<const ZkPart *>(e);
            double c[3];
            p->getCOMPosition(c);
            mass += p->getMass();
            moment += p->getMass() * ZkVector3(c);
        }
        double lo[3], hi[3];
        if (e->getType() == ZkEntity::kPartType && e->getCollisionGeometryCount() > 0 && e->getBoundingBox(lo, hi)) {
            box = true;
            for (int k = 0; k < 3; ++k) {
                min[k] = std::fmin(min[k], lo[k]);
                max[k] = std::fmax(max[k], hi[k]);
            }
        }
    }
};

void expectQueriesMatch(ZkAssemblyBase *a, const Sums &s, bool self)
{
    const double mass = self ? a->getMassSelf() : a->getMass();
    EXPECT_NEAR(mass, s.mass, 1e-12 * s.mass);
    double m = -1;
    const ZkVector3 c = self ? a->getCOMPositionSelf(&m) : a->getCOMPosition(&m);
    EXPECT_NEAR(m, s.mass, 1e-12 * s.mass);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c[k], s.mass > 0 ? s.moment[k] / s.mass : 0.0, 1e-12) << k;
    double lo[3], hi[3];
    EXPECT_EQ(self ? a->getBBoxSelf(lo, hi) : a->getBBox(lo, hi), s.box);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lo[k], s.min[k]) << k;
        EXPECT_EQ(hi[k], s.max[k]) << k;
    }
    double centre[3], radius = -1, rlo[3], rhi[3];
    EXPECT_EQ(self ? a->getBRadiusSelf(centre, &radius, rlo, rhi) : a->getBRadius(centre, &radius, rlo, rhi), s.box);
    if (!s.box) {
        EXPECT_EQ(radius, 0.0);
        return;
    }
    double r2 = 0;
    for (int k = 0; k < 3; ++k) {
        const double ck = 0.5 * (s.min[k] + s.max[k]);
        EXPECT_NEAR(centre[k], ck, 1e-12);
        EXPECT_EQ(rlo[k], s.min[k]);
        r2 += (s.max[k] - ck) * (s.max[k] - ck);
    }
    EXPECT_NEAR(radius, std::sqrt(r2), 1e-12);
}

} // namespace

// Random trees in a universe: every kind of entity the queries must tell
// apart (dynamic, frozen and node-driven parts, parts of a derived class,
// parts without geometry, plain entities) in assemblies nested at random.
TEST_F(PartScene, TreeMassCentreAndBoxesEqualBruteForceSums)
{
    std::mt19937 rng(67);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int tree = 0; tree < 6; ++tree) {
        SCOPED_TRACE(tree);
        std::vector<ZkAssembly *> assemblies{new ZkAssembly()};
        for (int i = 1; i < 5; ++i) {
            ZkAssembly *a = new ZkAssembly();
            assemblies[rng() % assemblies.size()]->addAssembly(a);
            assemblies.push_back(a);
        }
        std::vector<ZkPart *> toFreeze;
        for (int i = 0; i < 12; ++i) {
            ZkEntity *e = nullptr;
            const int kind = static_cast<int>(rng() % 6);
            if (kind == 5) {
                e = new NamedEntity("plain");
            } else {
                ZkPart *p = kind == 3 ? new DerivedPart() : new ZkPart();
                if (kind != 2) // 2 stays node-driven
                    p->setControl(ZkEntity::kControlDynamic);
                if (kind != 4) // 4 has no geometry
                    p->addGeometry(new ZkBox(1 + u(rng) * 0.5, 1 + u(rng) * 0.5, 1 + u(rng) * 0.5), nullptr, nullptr,
                                   2 + u(rng));
                if (kind == 0 && rng() % 2)
                    toFreeze.push_back(p);
                e = p;
            }
            e->setTransform(pose(u(rng), u(rng), u(rng), 5 * u(rng), 5 * u(rng), 5 * u(rng)));
            assemblies[rng() % assemblies.size()]->addEntity(e);
        }
        ASSERT_TRUE(universe->addAssembly(assemblies[0]));
        // A frozen dynamic part keeps control 2 and still weighs.
        for (ZkPart *p : toFreeze)
            p->freeze(true);

        for (ZkAssembly *a : assemblies) {
            CollectEntities tree;
            a->visit(&tree);
            Sums all, own;
            for (ZkEntity *e : tree.all) {
                all.add(e);
                if (e->getAssembly() == a)
                    own.add(e);
            }
            expectQueriesMatch(a, all, false);
            expectQueriesMatch(a, own, true);
        }
        universe->removeAssembly(assemblies[0]);
        delete assemblies[0];
    }
}

// Assemblies built without a universe: the controller embedded in each one
// still brings the frame and the controller graph up, which go at the end.
struct AssemblyQueries : ::testing::Test {
    void TearDown() override
    {
        ZkFrame::release();
        delete ZkControllerGraph::currentInstance();
    }
};

TEST_F(AssemblyQueries, EmptyTreeAnswersZeroFalseAndRadiusZero)
{
    ZkAssembly top;
    top.addAssembly(new ZkAssembly());
    EXPECT_EQ(top.getMass(), 0.0);
    double m = -1;
    const ZkVector3 c = top.getCOMPosition(&m);
    EXPECT_EQ(m, 0.0);
    EXPECT_TRUE(c == ZkVector3());
    EXPECT_TRUE(top.getCOMPosition(nullptr) == ZkVector3());
    double lo[3], hi[3], centre[3] = {7, 7, 7}, radius = -1;
    EXPECT_FALSE(top.getBBox(lo, hi));
    EXPECT_EQ(lo[0], DBL_MAX);
    EXPECT_EQ(hi[2], -DBL_MAX);
    EXPECT_FALSE(top.getBRadius(centre, &radius, nullptr, nullptr));
    EXPECT_EQ(radius, 0.0);
    EXPECT_EQ(top.getFreezeState(), ZkAssemblyBase::kFreezeNone);
    EXPECT_EQ(top.getRigidState(), ZkAssemblyBase::kRigidPartial);
}

// Freeze states over a parent with two entities and one sub-assembly with
// two entities: (entities frozen in parent, in sub) -> state.
TEST_F(AssemblyQueries, FreezeStateIsMixedAsSoonAsFrozenAndUnfrozenMeet)
{
    struct Case {
        int parentFrozen, subFrozen, expected;
    } cases[] = {
        {0, 0, 0}, {2, 2, 1}, {2, 1, 2}, // a mixed sub makes a frozen parent mixed
        {1, 0, 2}, {0, 2, 2}, {2, 0, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.parentFrozen << " " << k.subFrozen);
        ZkAssembly parent;
        ZkAssembly *sub = new ZkAssembly();
        parent.addAssembly(sub);
        for (int i = 0; i < 2; ++i) {
            TestEntity *p = new TestEntity(), *s = new TestEntity();
            parent.addEntity(p);
            sub->addEntity(s);
            p->freeze(i < k.parentFrozen);
            s->freeze(i < k.subFrozen);
        }
        EXPECT_EQ(parent.getFreezeState(), k.expected);
        parent.freeze(true);
        EXPECT_EQ(parent.getFreezeState(), ZkAssemblyBase::kFreezeAll);
        parent.freeze(false);
        EXPECT_EQ(parent.getFreezeState(), ZkAssemblyBase::kFreezeNone);
    }
}

TEST_F(PartScene, SolverGroupReachesEveryPartAndANegativeOneChangesNothing)
{
    ZkAssembly *top = new ZkAssembly(), *sub = new ZkAssembly(), *subsub = new ZkAssembly();
    sub->addAssembly(subsub);
    top->addAssembly(sub);
    const double p[3] = {0, 0, 0};
    std::vector<ZkPart *> parts;
    for (ZkAssembly *a : {top, sub, subsub})
        for (int i = 0; i < 2; ++i) {
            parts.push_back(boxPart(1, 1, 1, p, i == 0));
            a->addEntity(parts.back());
        }
    top->addEntity(new NamedEntity("plain"));
    ASSERT_TRUE(universe->addAssembly(top));
    top->applySolverGroup(3);
    for (ZkPart *q : parts)
        EXPECT_EQ(q->getSolverGroup(), 3);
    {
        Capture capture;
        top->applySolverGroup(-1);
        const char *text = "ZkAssemblyBase::applySolverGroup: grouping index must be larger or equal to 0.";
        EXPECT_TRUE(entity_fixture::kDebug ? capture.hasFatal(text) : capture.hasWarning(text));
        EXPECT_EQ(capture.fatals.size() + capture.warnings.size(), 1u);
    }
    for (ZkPart *q : parts)
        EXPECT_EQ(q->getSolverGroup(), 3);
}

} // namespace test_assembly_mass
