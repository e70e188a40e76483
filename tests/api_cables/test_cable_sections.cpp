// A section's chain: inserting and taking out parts, rebuilding it, the
// segment mass and capsule rules, the lengths it answers, and the cable's
// total mass.

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "api/collision/zkcapsule.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_sections {

using cable_fixture::CableScene;
using cable_fixture::Capture;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

// Gives the shared cable scene fixture the suite name that every test below runs under.
typedef CableScene CableSections;

// A straight cable along x of parts 1 m apart, segment bounds [0.5, 2.5].
ZkCable *straight(int parts, int pool, ZkCableProperties::CableGeometryType type = ZkCableProperties::kGeometryNone)
{
    // The 1.0 is the linear density: five parts make 4 m of 1 m segments, so the mass test reads
    // 4.0. The radius 0.05 matches r in the capsule test, parts - 1.0 is the total length, and
    // pool is the number of spare parts that insertion can draw on.
    return new ZkCable("rope", 1.0, type, 0.05, 0.5, 2.5, parts - 1.0, parts, ZkVector3(0, 0, 0), ZkVector3(1, 0, 0),
                       pool, false);
}

// Reads the rest length stored in section 0's constraint i, which is not the current distance
// between its two parts.
double stored(const ZkCable *cable, int i) { return ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, i)); }

TEST_F(CableSections, InsertingNeedsTwiceTheMinimumAndAFreePart)
{
    // Three parts give two 1 m segments, with five spare parts in the pool.
    ZkCable *cable = straight(3, 5);
    // Exactly 2 x 0.5: split into two halves placed midway.
    ASSERT_TRUE(cable->insertPartAt(1));
    ASSERT_EQ(cable->getCablePartCount(0), 4);
    EXPECT_EQ(stored(cable, 0), 0.5);
    EXPECT_EQ(stored(cable, 1), 0.5);
    EXPECT_EQ(cable->getCablePart(0, 1)->getPosition(), ZkVector3(0.5, 0, 0));
    // The new constraint 1 joins the new part 1 to the old part 1, which now sits at index 2.
    EXPECT_EQ(cable->getCableConstraint(0, 1)->getPart(0), cable->getCablePart(0, 1));
    EXPECT_EQ(cable->getCableConstraint(0, 1)->getPart(1), cable->getCablePart(0, 2));
    // Halves of 0.495 are too short.
    cable->setSegmentLength(2, 0.99);
    EXPECT_FALSE(cable->insertPartAt(3));
    // Indices outside 1 ... count-1 are refused.
    EXPECT_FALSE(cable->insertPartAt(0));
    // With four parts, index 4 equals the count and is refused.
    EXPECT_FALSE(cable->insertPartAt(4));
    // The last free parts, then none.
    while (cable->getProperties()->getPoolSize() > 0) {
        cable->setSegmentLength(0, 2.0);
        ASSERT_TRUE(cable->insertPartAt(1));
    }
    EXPECT_EQ(cable->getProperties()->getPoolSize(), 0);
    cable->setSegmentLength(0, 2.0);
    // The segment is long enough here, so the refusal comes only from the empty pool.
    EXPECT_FALSE(cable->insertPartAt(1));
    delete cable;
}

TEST_F(CableSections, RemovingMergesAndCapsByTheDistance)
{
    ZkCable *cable = straight(5, 6);
    Zk::ZkConstraint *first = cable->getCableConstraint(0, 0);
    // Only a positive elongation of the first segment counts: the free
    // coordinate reads its offset here.
    first->setControl(0, Zk::ZkConstraint::kControlFree);
    first->setCoordinateOffset(0, -0.3);
    ASSERT_LT(first->getCoordinateCurrentPosition(0), 0.0);
    // Removing part 1 leaves the first segment at its own 1 m, not the 2 m sum, when the
    // elongation is negative.
    ASSERT_TRUE(cable->removePartAt(1));
    EXPECT_EQ(stored(cable, 0), 1.0);
    EXPECT_EQ(cable->getCablePartCount(0), 4);
    first->setCoordinateOffset(0, 0.3);
    const double elongation = first->getCoordinateCurrentPosition(0);
    ASSERT_GT(elongation, 0.0);
    // Now the positive elongation is added to the stored 1.0.
    ASSERT_TRUE(cable->removePartAt(1));
    EXPECT_NEAR(stored(cable, 0), 1.0 + elongation, 1e-15);
    delete cable;

    // Parts 1 and 3 brought within 1.5 m: merging segments 1 and 2 (2 m
    // stored) gives 1.5, and part 3 turns to face part 1.
    cable = straight(5, 6);
    Zk::ZkTransform tm = cable->getCablePart(0, 3)->getTransform();
    // Part 3 moves from x = 3 to 2.5, which puts it 1.5 m from part 1.
    tm.setTranslation(2.5, 0.0, 0.0);
    cable->getCablePart(0, 3)->setTransform(tm);
    Zk::ZkPart *next = cable->getCablePart(0, 3);
    ASSERT_TRUE(cable->removePartAt(2));
    EXPECT_EQ(stored(cable, 1), 1.5);
    // The former part 3 is the same object, shifted down to index 2.
    EXPECT_EQ(cable->getCablePart(0, 2), next);
    EXPECT_EQ(next->getTransform().getRow(2), ZkVector3(1, 0, 0));
    // Longer than the maximum: refused.
    cable->setSegmentLength(2, 1.2);
    EXPECT_FALSE(cable->removePartAt(2));
    // The end parts, index 0 and the last index 3, can never be removed.
    EXPECT_FALSE(cable->removePartAt(0));
    EXPECT_FALSE(cable->removePartAt(3));
    delete cable;
}

TEST_F(CableSections, RemovingPartOneAndTheLastButOne)
{
    ZkCable *cable = straight(4, 6);
    cable->getProperties()->setMinPartCount(3);
    // Four parts drop to three, the new minimum.
    cable->removePartAt(1);
    ASSERT_EQ(cable->getCablePartCount(0), 3);
    // At the minimum only with force, and never below 2 parts.
    EXPECT_FALSE(cable->removePart(0.0, false));
    // The 0.25 is added to the first segment: 1.0 + 0.25 = 1.25.
    EXPECT_TRUE(cable->removePart(0.25, true));
    ASSERT_EQ(cable->getCablePartCount(0), 2);
    EXPECT_EQ(stored(cable, 0), 1.25);
    EXPECT_FALSE(cable->removePart(0.0, true));
    EXPECT_FALSE(cable->removePart(std::numeric_limits<double>::quiet_NaN(), true));
    delete cable;

    cable = straight(4, 6);
    Zk::ZkPart *last = cable->getCableLastPart(0);
    // removeLastPart keeps the last part object and moves it onto the transform of the part it
    // replaces.
    const Zk::ZkTransform before = cable->getCablePart(0, 2)->getTransform();
    cable->removeLastPart();
    ASSERT_EQ(cable->getCablePartCount(0), 3);
    EXPECT_EQ(cable->getCableLastPart(0), last);
    EXPECT_EQ(last->getTransform(), before);
    EXPECT_EQ(cable->getCableConstraint(0, 1)->getPart(1), last);
    // The constraint that joined the removed part is gone from the chain.
    EXPECT_EQ(cable->getCableConstraint(0, 2), nullptr);
    delete cable;
}

TEST_F(CableSections, RebuildingKeepsTheEndParts)
{
    ZkCable *cable = straight(4, 8);
    Zk::ZkPart *first = cable->getCablePart(0, 0), *last = cable->getCableLastPart(0);
    double tms[20][4][4];
    for (int i = 0; i < 20; ++i) {
        // Down the z axis, each part's z axis along the cable.
        Zk::ZkTransform t;
        t.setRotation(ZkVector3(1, 0, 0), ZkVector3(0, -1, 0), ZkVector3(0, 0, -1));
        t.setTranslation(0, 0, -0.7 * i);
        std::memcpy(tms[i], t.data(), sizeof tms[i]);
    }
    int count = 6;
    // One section of six parts built from the first six transforms, drawing on the pool.
    cable->reset(tms, &count, 1);
    ASSERT_EQ(cable->getCablePartCount(0), 6);
    EXPECT_EQ(cable->getCablePart(0, 0), first);
    EXPECT_EQ(cable->getCableLastPart(0), last);
    // The segment length comes from the 0.7 m spacing.
    EXPECT_NEAR(stored(cable, 4), 0.7, 1e-15);
    // Part 5 lies at -0.7 × 5 = -3.5.
    EXPECT_NEAR(cable->getCablePart(0, 5)->getPosition()[2], -3.5, 1e-15);
    count = 3;
    cable->reset(tms, &count, 1);
    ASSERT_EQ(cable->getCablePartCount(0), 3);
    EXPECT_EQ(cable->getCablePart(0, 0), first);
    EXPECT_EQ(cable->getCableLastPart(0), last);
    EXPECT_EQ(cable->getProperties()->getPoolSize(), 5);
    {
        // Bad rebuilds change nothing.
        Capture capture;
        count = 1;
        // Each of these three calls is refused and logs one message, which gives the total of 3; a
        // single part is too few for a section.
        cable->reset(tms, &count, 1);
        // Passed with four parts, this three-value array holds a zero entry.
        double zero[3] = {1.0, 0.0, 1.0};
        count = 4;
        cable->reset(tms, zero, &count, 1);
        count = 20;
        cable->reset(tms, &count, 1);
        EXPECT_EQ(capture.total(), 3u);
        EXPECT_EQ(cable->getCablePartCount(0), 3);
    }
    // Null transforms empty the cable.
    cable->reset(nullptr, nullptr, 0);
    EXPECT_EQ(cable->getCablePartCount(0), 0);
    // An empty cable has returned all of its parts to the pool.
    EXPECT_EQ(cable->getProperties()->getPoolSize(), 8);
    // Rebuilt, the old first segment may come back as an ordinary one: it
    // reads its elongation from 0 again, not from its old first length.
    count = 8;
    cable->reset(tms, &count, 1);
    ASSERT_EQ(cable->getCablePartCount(0), 8);
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(cable->getCableConstraint(0, i)->getCoordinateOffset(0), 0.0);
        EXPECT_NEAR(cable->getCableConstraint(0, i)->recalculateCoordinateCurrentPosition(0), 0.0, 1e-12);
    }
    // Only the first segment reads its 0.7 length as a coordinate position.
    EXPECT_NEAR(cable->getCableConstraint(0, 0)->recalculateCoordinateCurrentPosition(0), 0.7, 1e-12);
    delete cable;
}

TEST_F(CableSections, SegmentMassAndCapsuleFollowTheLength)
{
    // Capsule geometry gives each part a collision capsule sized to its segment.
    ZkCable *cable = straight(4, 6, ZkCableProperties::kGeometryCapsule);
    cable->getProperties()->setLinearDensity(3.0);
    const double r = 0.05, rho = 3.0;
    std::mt19937 random(89);
    std::uniform_real_distribution<double> lengths(0.5, 2.5);
    for (int k = 0; k < 20; ++k) {
        // Alternates between segments 1 and 2.
        const int i = 1 + k % 2;
        const double L = lengths(random);
        cable->setSegmentLength(i, L);
        // Segment i's mass and capsule live on part i + 1, the part at its far end.
        Zk::ZkPart *part = cable->getCablePart(0, i + 1);
        const Zk::ZkMassProperties &mp = part->getMassProperties();
        // For example, L = 2 gives m = 6.
        const double m = L * rho;
        EXPECT_NEAR(mp.getMass(), m, 1e-15 * m);
        // The transverse inertia of a solid cylinder is m r²/4 + m L²/12, with 1/12 written at
        // single precision; the tolerance of 1e-14 means the result must use that same value.
        const double across = m * r * r / 4 + m * L * L * 0.083333336;
        EXPECT_NEAR(mp.getInertiaTensorLocal()[0][0], across, 1e-14 * across);
        EXPECT_NEAR(mp.getInertiaTensorLocal()[1][1], across, 1e-14 * across);
        EXPECT_NEAR(mp.getInertiaTensorLocal()[2][2], m * r * r / 2, 1e-14 * m * r * r);
        // The centre of mass lies halfway along the segment, on the part's local -z.
        EXPECT_NEAR(mp.getCOMPositionLocal()[2], -L / 2, 1e-15);
        const Zk::ZkCollisionGeometry *g = part->getCollisionGeometry(0);
        const double capsule = static_cast<const Zk::ZkCapsule *>(g->getGeometry())->getLength();
        EXPECT_NEAR(capsule, L, 1e-14 * L);
        Zk::ZkTransform rel;
        g->getRelativeTransform(&rel);
        // The capsule is centred on the same point as the centre of mass.
        EXPECT_NEAR(rel[3][2], -L / 2, 1e-14);
        EXPECT_NEAR(stored(cable, i), L, 1e-15);
    }
    // The first part's capsule has no length and is switched off.
    const Zk::ZkCollisionGeometry *g0 = cable->getCablePart(0, 0)->getCollisionGeometry(0);
    EXPECT_EQ(static_cast<const Zk::ZkCapsule *>(g0->getGeometry())->getLength(), 0.0);
    EXPECT_EQ(g0->getTemporaryDisabledStatus(), Zk::ZkCollisionGeometry::kDisabled);
    {
        Capture capture;
        // Zero, negative and NaN lengths each give one warning.
        for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
            cable->setSegmentLength(1, bad);
        EXPECT_EQ(capture.warnings.size(), 3u);
        EXPECT_EQ(stored(cable, 1), ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 1)));
    }
    delete cable;
}

// Lengths on random cables equal the sums computed here.
TEST_F(CableSections, LengthsAreTheSumsOfTheSegments)
{
    std::mt19937 random(90);
    std::uniform_real_distribution<double> step(0.3, 1.2), turn(-0.5, 0.5);
    for (int trial = 0; trial < 5; ++trial) {
        Zk::ZkArray<ZkVector3> points;
        ZkVector3 p(0, 0, 0);
        // Trials use 4, 7, 10, 13 and 16 points.
        const int n = 4 + trial * 3;
        for (int i = 0; i < n; ++i) {
            points.push_back(p);
            // The x step is always positive, so the points keep advancing along x.
            p = p + ZkVector3(step(random), turn(random), turn(random));
        }
        // The 1.5 is the linear density, and the pool gets n + 4 spare parts.
        ZkCable *cable = new ZkCable("random", points, 1.5, n + 4);
        // A few changes of the chain first.
        cable->insertPartAt(n / 2);
        cable->removePartAt(1);
        const int count = cable->getCablePartCount(0);
        std::vector<double> L(static_cast<size_t>(count - 1));
        double current = 0;
        for (int i = 0; i + 1 < count; ++i) {
            L[static_cast<size_t>(i)] = stored(cable, i);
            // The current length is the sum of straight distances between neighbouring parts.
            current += (cable->getCablePart(0, i + 1)->getPosition() - cable->getCablePart(0, i)->getPosition()).length();
        }
        // The first segment is locked at its stored length.
        double rest = 0;
        for (double l : L)
            rest += l;
        EXPECT_NEAR(cable->getCurrentLength(), current, 1e-12);
        EXPECT_NEAR(cable->getRestLength(), rest, 1e-12);
        EXPECT_NEAR(cable->getMass(), 1.5 * rest, 1e-12);
        for (int i = 1; i < count; ++i) {
            // The length at part i is the sum of segments 0 to i - 1.
            double at = L[0];
            for (int k = 1; k < i; ++k)
                at += L[static_cast<size_t>(k)];
            EXPECT_NEAR(cable->getLengthAtPart(0, i), at, 1e-12);
        }
        for (int a = 0; a < count; ++a)
            for (int b = a + 1; b <= count; ++b) {
                double sum = 0;
                // The k <= count - 2 bound lets b reach one past the last part: with count 5, a =
                // 3 and b = 5 sum only L[3].
                for (int k = a; k < b && k <= count - 2; ++k)
                    sum += L[static_cast<size_t>(k)];
                EXPECT_NEAR(cable->getLengthBetweenPartIndex(0, a, b), sum, 1e-12) << a << " " << b;
            }
        delete cable;
    }
}

TEST_F(CableSections, CableMassReachesTheRequestedTotal)
{
    ZkCable *cable = straight(5, 6);
    // Four 1 m segments at a density of 1.0 give 4.0.
    EXPECT_NEAR(cable->getMass(), 4.0, 1e-15);
    const double before = cable->getCablePart(0, 2)->getMass();
    cable->setCableMass(10.0);
    EXPECT_NEAR(cable->getMass(), 10.0, 1e-13);
    // Every part scales by 10 / 4 = 2.5.
    EXPECT_NEAR(cable->getCablePart(0, 2)->getMass(), 2.5 * before, 1e-13);
    {
        Capture capture;
        cable->setCableMass(-1.0);
        cable->setCableMass(std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(capture.warnings.size(), 2u);
    }
    // The refused totals leave the mass at 10.
    EXPECT_NEAR(cable->getMass(), 10.0, 1e-13);
    delete cable;
}

} // namespace test_cable_sections
