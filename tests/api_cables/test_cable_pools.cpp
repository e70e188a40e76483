// The pools of parts and segment constraints: what is created, lending and
// taking back, the reserve, rebuilding the pool, and the record addresses
// the parts and constraints carry across growth of the record arrays.

#include <string>

#include "api/constraints/zkprismatic.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_pools {

using cable_fixture::CableScene;
using cable_fixture::Capture;
using cable_fixture::RecordCable;
using Zk::ZkCableProperties;

// Gives the shared scene fixture this file's suite name, since TEST_F takes the suite name from
// the fixture type.
typedef CableScene CablePools;

// Every created part and constraint points at its own record, and the
// record back at it.
void expectRecordsConsistent(const ZkCableProperties *p, const RecordCable *cable)
{
    // Walks every part the cable currently holds, lent or pooled, so records reached only through
    // a part are checked as well.
    for (unsigned i = 0; i < cable->getEntityCountBase(); ++i) {
        Zk::ZkPart *part = static_cast<Zk::ZkPart *>(cable->getEntityBase(i));
        ASSERT_NE(ZkCableProperties::getData(part), nullptr);
        EXPECT_EQ(ZkCableProperties::getData(part)->part, part) << part->getName();
    }
    for (unsigned i = 0; i < cable->getConstraintCountBase(); ++i) {
        Zk::ZkConstraint *c = cable->getConstraintBase(i);
        ASSERT_NE(ZkCableProperties::getData(c), nullptr);
        EXPECT_EQ(ZkCableProperties::getData(c)->constraint, c) << c->getName();
    }
    // The part records number exactly the parts the pool may ever hold: created parts plus the
    // reserve, e.g. 10 + 3 = 13 after setPoolReserve(3).
    EXPECT_EQ(p->getPartRecordCount(), p->getPoolMaxSize() + p->getPoolReserve());
}

TEST_F(CablePools, CreatesFrozenParkedPartsAndDisabledSegments)
{
    RecordCable *cable = new RecordCable("rope");
    // The last argument is the pool size: ten parts are created up front, joined by nine segments,
    // one fewer than the parts.
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryNone, 0.1, 0.5, 4, 10, 11, 10);
    ASSERT_EQ(cable->getEntityCountBase(), 10u);
    ASSERT_EQ(cable->getConstraintCountBase(), 9u);
    EXPECT_EQ(p->getPoolSize(), 10);
    for (int i = 0; i < 10; ++i) {
        Zk::ZkPart *part = cable->part(i);
        EXPECT_EQ(std::string(part->getName()), "cable_part_" + std::to_string(i));
        EXPECT_TRUE(part->isFrozen());
        // Pooled parts wait frozen and parked far from any scene, at 1e10 on each axis.
        EXPECT_EQ(part->getPosition(), Zk::ZkVector3(1e10, 1e10, 1e10));
        // Mass of a nominal segment: density x length.
        EXPECT_DOUBLE_EQ(part->getMass(), 2.0);
        // The "Index" user data follows creation order, the same number as in the part's name.
        EXPECT_EQ(part->getUserData(Zk::ZkID("Index")).toInteger(), i);
    }
    for (int i = 0; i < 9; ++i) {
        Zk::ZkConstraint *c = cable->constraint(i);
        EXPECT_EQ(std::string(c->getName()), "rope_constraint_" + std::to_string(i));
        EXPECT_FALSE(c->isEnabled());
        EXPECT_TRUE(c->isLocked(0));
        // Covers the three relaxation coordinates A0 to A2, bounds included.
        for (int e = Zk::ZkPrismatic::kConstraintA0; e <= Zk::ZkPrismatic::kConstraintA2; ++e)
            EXPECT_TRUE(c->getRelaxationEnabled(e));
        EXPECT_EQ(ZkCableProperties::getConstraintLength(c), 1.0);
    }
    EXPECT_EQ(p->getFirstSegmentMargin(), 5.0);
    expectRecordsConsistent(p, cable);
    delete cable;
}

TEST_F(CablePools, EmptyPoolTakesFromTheReserve)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryNone, 0.1, 0.5, 4, 10, 11, 10);
    // Drains the ten created parts, so the next pull finds the pool empty.
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(p->pullPart(cable), nullptr);
    EXPECT_EQ(p->getPoolSize(), 0);
    {
        // Empty pool, no reserve: refused, reported.
        Capture capture;
        EXPECT_EQ(p->pullPart(cable), nullptr);
        EXPECT_TRUE(capture.hasReport("cannot create new part"));
    }
    // The reserve counts as pool size: such parts do not exist yet and are made when pulled.
    p->setPoolReserve(3);
    EXPECT_EQ(p->getPoolSize(), 3);
    Zk::ZkPart *made = p->pullPart(cable);
    ASSERT_NE(made, nullptr);
    // A made part continues the numbering after the ten built parts, 0 to 9.
    EXPECT_EQ(std::string(made->getName()), "cable_part_10");
    EXPECT_EQ(made->getMass(), 1.0);
    EXPECT_EQ(ZkCableProperties::getData(made)->section, cable);
    // Making a part moves one unit from the reserve to the maximum size: reserve 3 → 2, maximum 10
    // → 11.
    EXPECT_EQ(p->getPoolReserve(), 2);
    EXPECT_EQ(p->getPoolMaxSize(), 11);
    // Each made part brings one new segment, 9 → 10 constraints.
    EXPECT_EQ(cable->getConstraintCountBase(), 10u);
    // The new segment waits in the constraint pool, disabled.
    Zk::ZkConstraint *c = p->pullConstraint();
    EXPECT_EQ(c, cable->constraint(9));
    EXPECT_FALSE(c->isEnabled());
    // Returned at once so the pool keeps the new segment for later pulls.
    p->pushConstraint(c);
    expectRecordsConsistent(p, cable);

    // Growing the reserve far beyond the arrays' room moves the records:
    // every part and constraint follows its own.
    p->addPoolReserve(5000);
    expectRecordsConsistent(p, cable);
    // Takes 40 parts out of the enlarged reserve, so every made part gets its record in the moved
    // arrays.
    for (int i = 0; i < 40; ++i)
        ASSERT_NE(p->pullPart(cable), nullptr);
    expectRecordsConsistent(p, cable);
    // The flag lives in the part's record, so this reads back through a record created after the
    // move.
    ZkCableProperties::setPartSubdivideFlag(cable->part(45), true);
    EXPECT_TRUE(ZkCableProperties::getPartSubdivideFlag(cable->part(45)));
    delete cable;
}

TEST_F(CablePools, ReserveNeverGoesNegativeNorPastTheLimit)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryNone, 0.1, 0.5, 4, 10, 11, 10);
    p->setPoolReserve(3);
    // Segment records stay one fewer than part records: 13 parts, 12 segments.
    EXPECT_EQ(p->getPartRecordCount(), 13);
    EXPECT_EQ(p->getSegmentRecordCount(), 12);
    // Reserve 3 minus 5 stops at 0, not −2, and both record counts shrink back to the built pool.
    p->addPoolReserve(-5);
    EXPECT_EQ(p->getPoolReserve(), 0);
    EXPECT_EQ(p->getPartRecordCount(), 10);
    EXPECT_EQ(p->getSegmentRecordCount(), 9);
    p->setPoolReserve(-4);
    EXPECT_EQ(p->getPoolReserve(), 0);
    {
        Capture capture;
        // The request is cut so that maximum size plus reserve equals the pool limit, with a
        // single warning.
        p->addPoolReserve(2000000000);
        EXPECT_EQ(p->getPoolMaxSize() + p->getPoolReserve(), ZkCableProperties::getPoolLimit());
        EXPECT_EQ(capture.warnings.size(), 1u);
    }
    p->setPoolReserve(0);
    EXPECT_EQ(p->getPartRecordCount(), 10);
    expectRecordsConsistent(p, cable);
    delete cable;
}

TEST_F(CablePools, RebuildingThePoolDeletesPooledPartsOnly)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryCapsule, 0.1, 0.5, 4, 10, 11, 10);
    // Three parts and two segments lent out.
    Zk::ZkPart *kept[3];
    for (Zk::ZkPart *&k : kept)
        k = p->pullPart(cable);
    Zk::ZkConstraint *c0 = p->pullConstraint(), *c1 = p->pullConstraint();
    c0->enable(true);
    c1->enable(true);
    // More pooled parts than asked for: everything pooled goes.
    p->setPoolSize(2);
    EXPECT_EQ(cable->getEntityCountBase(), 3u);
    EXPECT_EQ(cable->getConstraintCountBase(), 2u);
    // The maximum size is left at the three lent parts, and the asked-for size of 2 becomes the
    // reserve.
    EXPECT_EQ(p->getPoolMaxSize(), 3);
    EXPECT_EQ(p->getPoolReserve(), 2);
    EXPECT_EQ(p->getPoolSize(), 2);
    for (Zk::ZkPart *k : kept)
        EXPECT_EQ(ZkCableProperties::getData(k)->part, k);
    EXPECT_EQ(ZkCableProperties::getData(c1)->constraint, c1);
    expectRecordsConsistent(p, cable);
    // A larger size only grows the reserve.
    p->setPoolSize(4);
    EXPECT_EQ(p->getPoolReserve(), 4);
    p->setPoolSize(0);
    EXPECT_EQ(p->getPoolSize(), 0);
    // The reserve makes parts again, one segment per part.
    p->setPoolReserve(1);
    Zk::ZkPart *made = p->pullPart(cable);
    ASSERT_NE(made, nullptr);
    // The made part adds a segment beside the two lent ones: 2 → 3.
    EXPECT_EQ(cable->getConstraintCountBase(), 3u);
    expectRecordsConsistent(p, cable);
    delete cable;
}

TEST_F(CablePools, SubscriberFollowsTheUniverse)
{
    RecordCable *cable = new RecordCable();
    ZkCableProperties *p = cable->build(2, ZkCableProperties::kGeometryCapsule, 0.1, 0.5, 4, 10, 11, 5);
    Zk::ZkCableIntersectSub *sub = &p->getIntersectSubscriber();
    // A priority of −1 means the subscriber is not registered, which is the case before the cable
    // joins.
    EXPECT_EQ(universe->getIntersectSubscriberPriority(0, 0, Zk::kIntersectNewTouching, sub), -1);
    ASSERT_TRUE(universe->addAssembly(cable));
    EXPECT_EQ(p->getUniverse(), universe);
    EXPECT_EQ(sub->mContactCullingOn, 1);
    EXPECT_EQ(sub->mContactCullingIndex, 1);
    // While the cable is in the universe, the subscriber is registered for new and still-touching
    // intersections alike.
    EXPECT_EQ(universe->getIntersectSubscriberPriority(0, 0, Zk::kIntersectNewTouching, sub), 0);
    EXPECT_EQ(universe->getIntersectSubscriberPriority(0, 0, Zk::kIntersectStillTouching, sub), 0);
    ASSERT_TRUE(universe->removeAssembly(cable));
    EXPECT_EQ(p->getUniverse(), nullptr);
    // Removal unregisters it again.
    EXPECT_EQ(universe->getIntersectSubscriberPriority(0, 0, Zk::kIntersectNewTouching, sub), -1);
    // In a universe when deleted: the record leaves the bridge's lists.
    ASSERT_TRUE(universe->addAssembly(cable));
    delete cable;
    // Steps run after the deletion, so the universe must no longer reach the deleted cable's
    // record or subscriber.
    step(2);
}

} // namespace test_cable_pools
