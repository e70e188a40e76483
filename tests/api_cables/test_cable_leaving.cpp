// A part or constraint of a cable deleted by the host: the cable forgets it
// before it goes, so that no later step, rebuild or tear-down reads it.

#include <functional>
#include <string>

#include "api/constraints/zkconstraint.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_leaving {

using cable_fixture::CableScene;
using cable_fixture::Capture;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

typedef CableScene CableLeaving;

// A capsule cable of 5 parts 0.25 m apart along x (pool 10), paying out, with
// its distance joint, hanging under gravity from nothing.
ZkCable *payingOut(Zk::ZkUniverse *universe)
{
    ZkCable *cable = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 1.0, 5,
                                 ZkVector3(0, 0, 1), ZkVector3(1, 0, 0), 10, true);
    universe->addAssembly(cable);
    cable->setSelfCollide(Zk::ZkAssemblyBase::kSelfCollideEnabled);
    cable->setElongationVelocity(0.2);
    return cable;
}

// The pooled part the pool lends next (the last pooled one is not known
// from outside): a created part that no section holds.
Zk::ZkPart *pooledPart(ZkCable *cable)
{
    for (unsigned i = 0; i < cable->getEntityCountBase(); ++i) {
        Zk::ZkPart *p = static_cast<Zk::ZkPart *>(cable->getEntityBase(i));
        int section = -1;
        if (cable->getPartIndex(p, &section) < 0)
            return p;
    }
    return nullptr;
}

// Deleting what the cable holds in its chain cuts the chain where the cable
// cannot mend it: the cable says so and empties itself (the pools take back
// the rest). Deleting what it only pools takes one part from the pool. Either
// way the steps, a rebuild and the tear-down that follow touch nothing freed
// (the sanitized configuration checks it).
TEST_F(CableLeaving, ADeletedPartOrConstraintIsForgottenBeforeItGoes)
{
    struct Case {
        const char *what;
        std::function<Zk::ZkBase *(ZkCable *)> pick;
        bool lent; // held by a section (or the cable's joints): the cable empties
    };
    const Case cases[] = {
        {"interior part", [](ZkCable *c) { return c->getCablePart(0, 2); }, true},
        {"first part", [](ZkCable *c) { return c->getCablePart(0, 0); }, true},
        {"last part", [](ZkCable *c) { return c->getCableLastPart(0); }, true},
        {"segment constraint", [](ZkCable *c) { return c->getCableConstraint(0, 1); }, true},
        {"elongation constraint", [](ZkCable *c) { return c->getCableConstraint(0, 0); }, true},
        {"pooled part", [](ZkCable *c) { return pooledPart(c); }, false},
        {"distance joint", [](ZkCable *c) { return c->getDistanceJoint(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ZkCable *cable = payingOut(universe);
        step(5);
        const int parts = cable->getCablePartCount(0);
        const int pool = cable->getProperties()->getPoolSize();
        ASSERT_GE(parts, 5);
        Zk::ZkConstraint *joint = cable->getDistanceJoint();
        Zk::ZkBase *victim = c.pick(cable);
        ASSERT_NE(victim, nullptr);
        const bool pooled = victim == pooledPart(cable);
        const bool partGoes = victim->isOfClassType(Zk::ZkPart::getStaticClassType());
        const bool jointGoes = victim == joint;
        {
            Capture capture;
            // The host's way out of the universe does not reach a cable's
            // part; its deletion does (reported as deleting a part in its
            // universe).
            if (partGoes)
                universe->removeEntity(static_cast<Zk::ZkPart *>(victim));
            delete victim;
            EXPECT_EQ(Capture::count(capture.warnings, "left cable 'rope'"), c.lent ? 1 : 0);
        }
        if (c.lent) {
            EXPECT_EQ(cable->getCablePartCount(0), 0);
            EXPECT_EQ(cable->getCablePart(0, 0), nullptr);
            // Every part but a deleted one is back in the pool.
            EXPECT_EQ(cable->getProperties()->getPoolSize(), pool + parts - (partGoes ? 1 : 0));
        } else {
            EXPECT_EQ(cable->getCablePartCount(0), parts);
            EXPECT_EQ(cable->getProperties()->getPoolSize(), pool - (pooled ? 1 : 0));
        }
        EXPECT_EQ(cable->getDistanceJoint(), jointGoes ? nullptr : joint);
        step(5);
        // A rebuild from the pool that is left works as on any cable.
        const double tm[3][4][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}},
                                    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.3, 0, 1, 1}},
                                    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.6, 0, 1, 1}}};
        int counts[1] = {3};
        cable->reset(tm, counts, 1);
        EXPECT_EQ(cable->getCablePartCount(0), 3);
        step(5);
    }
}

} // namespace test_cable_leaving
