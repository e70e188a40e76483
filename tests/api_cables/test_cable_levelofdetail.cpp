// Level of detail (straight runs merged, bent joints kept), forced
// subdivisions, resting parts parked as kinematic and woken again, and the
// capsule chains of composite parts.

#include <cmath>
#include <vector>

#include "api/collision/zkcapsule.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/constraints/zkprismatic.h"
#include "api_cables/cable_step_fixture.h"

namespace test_cable_levelofdetail {

using cable_step_fixture::CableRecipe;
using cable_step_fixture::StepScene;
using Zk::ZkCableProperties;
using Zk::ZkTransform;
using Zk::ZkVector3;

typedef StepScene CableLevelOfDetail;

// Transforms through the points, each part's z axis along the segment that
// ends at it (the first part's along the first segment), as the segment
// constraints hold them.
std::vector<ZkTransform> behind(const std::vector<ZkVector3> &points)
{
    std::vector<ZkTransform> out;
    for (size_t i = 0; i < points.size(); ++i) {
        ZkVector3 d = i == 0 ? points[1] - points[0] : points[i] - points[i - 1];
        d.normalize();
        ZkTransform tm;
        tm.getRow(2) = d;
        tm.makeOrthonormal(2);
        tm.setTranslation(points[i]);
        out.push_back(tm);
    }
    return out;
}

// Points 0.2 apart along x, then turning by the angle (rad) at point corner.
std::vector<ZkVector3> bentPoints(int n, int corner, double angle)
{
    std::vector<ZkVector3> p;
    ZkVector3 at(0, 0, 0), dir(1, 0, 0);
    for (int i = 0; i < n; ++i) {
        p.push_back(at);
        if (i == corner)
            dir = ZkVector3(std::cos(angle), std::sin(angle), 0);
        at = at + dir * 0.2;
    }
    return p;
}

void rebuild(Zk::ZkCable *cable, const std::vector<ZkTransform> &tms)
{
    int count = static_cast<int>(tms.size());
    cable->reset(reinterpret_cast<const double(*)[4][4]>(tms.data()), &count, 1);
}

int dynamicCount(Zk::ZkCable *cable)
{
    int n = 0;
    for (int i = 0; i < cable->getCablePartCount(0); ++i)
        n += cable->getCablePart(0, i)->getControl() == Zk::ZkEntity::kControlDynamic ? 1 : 0;
    return n;
}

TEST_F(CableLevelOfDetail, StraightCableMergesDownToTheMinimumPartCount)
{
    CableRecipe s;
    s.lod = true;
    s.parts = 10;
    s.length = 1.8;
    s.segMax = 2.0;
    make(s);
    cable->getProperties()->setMinPartCount(3);
    step(150);
    EXPECT_EQ(cable->getCablePartCount(0), 3);
    EXPECT_NEAR(cable->getRestLength(), 1.8, 1e-6);
}

TEST_F(CableLevelOfDetail, JointBentPastARightAngleIsNeverMerged)
{
    CableRecipe s;
    s.lod = true;
    s.parts = 8;
    s.length = 1.4;
    s.segMax = 2.0;
    make(s);
    ZkCableProperties *p = cable->getProperties();
    // A floppy cable keeps its bend; limits that would merge any joint by
    // the bend measure alone.
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA1, 1e-6, 1e-6);
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA2, 1e-6, 1e-6);
    p->setLODCurvatureLimits(-10, -5);
    const int corner = 4;
    rebuild(cable, behind(bentPoints(8, corner, 2.0944))); // 120 degrees: cosine -0.5
    Zk::ZkPart *cornerPart = cable->getCablePart(0, corner);
    step(30);
    EXPECT_LT(cable->getCablePartCount(0), 8);
    EXPECT_GE(cable->getPartIndex(cornerPart), 1);
}

TEST_F(CableLevelOfDetail, DrivenCableNeverMergesPartOne)
{
    CableRecipe s;
    s.lod = true;
    s.parts = 8;
    s.length = 1.4;
    s.segMax = 2.0;
    make(s);
    Zk::ZkPart *drum = new Zk::ZkPart(1e6);
    universe->addEntity(drum);
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 1), true, 0.1);
    Zk::ZkPart *part1 = cable->getCablePart(0, 1);
    step(150);
    EXPECT_EQ(cable->getCablePartCount(0), 3);
    EXPECT_EQ(cable->getCablePart(0, 1), part1);
}

TEST_F(CableLevelOfDetail, ForcedSubdivisionFlagsTheNextPartAndSplitsItsSegment)
{
    make(CableRecipe());
    Zk::ZkPart *p0 = cable->getCablePart(0, 0), *p1 = cable->getCablePart(0, 1), *last = cable->getCableLastPart(0);
    cable->forceSubdivision(0, p0, true);
    EXPECT_TRUE(ZkCableProperties::getPartSubdivideFlag(p1));
    EXPECT_FALSE(ZkCableProperties::getPartSubdivideFlag(p0));
    cable->forceSubdivision(0, last, true);
    EXPECT_FALSE(ZkCableProperties::getPartSubdivideFlag(last));
    cable->forceSubdivision(5, p0, true); // no such section
    step();
    EXPECT_EQ(cable->getCablePartCount(0), 5);
    EXPECT_EQ(cable->getCablePart(0, 2), p1);
    EXPECT_FALSE(ZkCableProperties::getPartSubdivideFlag(p1));
}

TEST_F(CableLevelOfDetail, RestingPartsTurnKinematicAndWakeWhenTheirNeighbourMovesAway)
{
    CableRecipe s;
    s.parts = 8;
    s.length = 1.4;
    make(s);
    cable->getProperties()->setSleepTestEnabled(true);
    step(100);
    // Parts from the kinematic part start to the last but one are parked.
    EXPECT_EQ(dynamicCount(cable), 3);
    Zk::ZkPart *p1 = cable->getCablePart(0, 1), *p2 = cable->getCablePart(0, 2);
    EXPECT_EQ(p2->getControl(), Zk::ZkEntity::kControlAnimated);
    // Part 1 taken a millimetre back along the cable, away from its parked
    // neighbour (the thresholds: 1e-5 and 1e-4 of the segment length).
    ZkTransform tm = p1->getTransform();
    tm.setTranslation(tm.getTranslation() - ZkVector3(1e-3, 0, 0));
    p1->setTransform(reinterpret_cast<const double(*)[4]>(tm.data()));
    step();
    EXPECT_EQ(p2->getControl(), Zk::ZkEntity::kControlDynamic);
}

// The capsules of a composite part as pairs of end points in the world:
// centre + z l / 2 first (a chain's capsules point back along the curve).
std::vector<std::pair<ZkVector3, ZkVector3>> chain(Zk::ZkPart *part)
{
    std::vector<std::pair<ZkVector3, ZkVector3>> out;
    Zk::ZkCompositeCollisionGeometry *cg =
        static_cast<Zk::ZkCompositeCollisionGeometry *>(part->getCollisionGeometry(0));
    const ZkTransform &T = part->getTransform();
    for (int j = 0; j < cg->getCollisionGeometryCount(); ++j) {
        Zk::ZkCollisionGeometry *g = cg->getCollisionGeometry(j);
        ZkTransform rel;
        g->getRelativeTransform(&rel);
        const double half = static_cast<Zk::ZkCapsule *>(g->getGeometry())->getLength() / 2;
        const ZkVector3 centre = T.transform(rel.getTranslation());
        ZkVector3 z;
        T.rotate(rel.getRow(2), z);
        out.push_back({centre + z * half, centre - z * half});
    }
    return out;
}

TEST_F(CableLevelOfDetail, CompositePartsFollowTheCableWithCapsuleChains)
{
    CableRecipe s;
    s.parts = 8;
    s.length = 1.4;
    make(s);
    cable->setCableGeometryType(ZkCableProperties::kGeometryComposite, 0.02);
    const int corner = 3;
    rebuild(cable, behind(bentPoints(8, corner, 0.5)));
    cable->updateCompositeGeometry();
    const int n = cable->getCablePartCount(0);
    for (int i = 1; i < n; ++i) {
        SCOPED_TRACE(i);
        Zk::ZkPart *part = cable->getCablePart(0, i);
        const auto capsules = chain(part);
        // The bend at the corner shows in the joint between the corner part
        // and the next one: that part and the one after it carry the curve.
        const size_t expected = i == corner + 1 || i == corner + 2 ? 5u : 1u;
        ASSERT_EQ(capsules.size(), expected);
        const ZkVector3 &P0 = cable->getCablePart(0, i - 1)->getPosition(), &P1 = part->getPosition();
        if (expected == 1) {
            // One capsule along the part's axis, reaching back over the segment.
            ZkTransform rel;
            static_cast<Zk::ZkCompositeCollisionGeometry *>(part->getCollisionGeometry(0))
                ->getCollisionGeometry(0)
                ->getRelativeTransform(&rel);
            EXPECT_NEAR(rel[3][2], -0.1, 1e-12);
            EXPECT_LT((capsules[0].first - P1).length(), 1e-12);
            EXPECT_LT((capsules[0].second - P0).length(), 1e-12);
            continue;
        }
        EXPECT_LT((capsules.front().first - P0).length(), 1e-12);
        EXPECT_LT((capsules.back().second - P1).length(), 1e-12);
        for (size_t j = 1; j < capsules.size(); ++j)
            EXPECT_LT((capsules[j].first - capsules[j - 1].second).length(), 1e-12);
    }
    // Hanging from an animated first part the cable keeps its length, but
    // the chains follow the parts as they move.
    cable->getCablePart(0, 0)->setControl(Zk::ZkEntity::kControlAnimated);
    universe->setGravity(0, 0, -9.81);
    step(5);
    for (int i = corner + 1; i <= corner + 2; ++i) {
        const auto capsules = chain(cable->getCablePart(0, i));
        ASSERT_EQ(capsules.size(), 5u);
        EXPECT_LT((capsules.front().first - cable->getCablePart(0, i - 1)->getPosition()).length(), 1e-12);
        EXPECT_LT((capsules.back().second - cable->getCablePart(0, i)->getPosition()).length(), 1e-12);
    }
    universe->setGravity(0, 0, 0);

    // Straight again: the chains give their capsules back.
    const int spare = cable->getProperties()->getSpareCompositeCapsuleCount();
    rebuild(cable, behind(bentPoints(8, corner, 0)));
    cable->updateCompositeGeometry();
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(chain(cable->getCablePart(0, i)).size(), 1u);
    EXPECT_EQ(cable->getProperties()->getSpareCompositeCapsuleCount(), spare + 8);
}

} // namespace test_cable_levelofdetail
