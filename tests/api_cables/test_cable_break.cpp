// Breaking a cable: a section cut in two, the refused cuts, and the cut
// through a snapshot that leaves a gap.

#include "api_cables/cable_state_fixture.h"

namespace test_cable_break {

using cable_fixture::Capture;
using cable_state_fixture::chainsSound;
using cable_state_fixture::chainX;
using cable_state_fixture::counts;
using Zk::ZkCable;
using Zk::ZkConstraint;
using Zk::ZkVector3;

typedef cable_state_fixture::StraightScene CableBreak;

TEST_F(CableBreak, CutAtTwoLeavesTwoAndFourWithTheLinkPooled)
{
    ZkCable *cable = straight(6, 8);
    ZkConstraint *cut = cable->getCableConstraint(0, 1);
    Zk::ZkPart *tail = cable->getCablePart(0, 2);
    const int pooled = cable->getProperties()->getPoolSize();
    ASSERT_TRUE(cable->breakCable(0, 2));
    EXPECT_EQ(counts(cable), std::vector<int>({2, 4}));
    EXPECT_EQ(chainX(cable), std::vector<double>({0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(chainsSound(cable));
    // The cut link is disabled and lent to no section; parts stay lent.
    EXPECT_FALSE(cut->isEnabled());
    EXPECT_EQ(cable->getCableConstraint(0, 1), nullptr);
    EXPECT_EQ(cable->getCableConstraint(1, 0)->getPart(0), tail);
    EXPECT_EQ(cable->getProperties()->getPoolSize(), pooled);
    EXPECT_NE(Zk::ZkCableProperties::getData(tail)->section, nullptr);
    EXPECT_NE(Zk::ZkCableProperties::getData(tail)->section, static_cast<Zk::ZkCableBase *>(cable));
    int section = -1;
    EXPECT_EQ(cable->getPartIndex(tail, &section), 0);
    EXPECT_EQ(section, 1);
    // The new section has no elongation of its own; the cable's last part is
    // now the new section's.
    EXPECT_EQ(cable->getCableLastPart(1)->getName(), std::string("cable_last_part"));
    EXPECT_EQ(cable->getPartAwakeCount(), 2);

    // The pooled link serves the next cut's rebuild: no constraint is held
    // twice after growing the first section back.
    cable->setCablePartCount(0, 3);
    EXPECT_EQ(counts(cable), std::vector<int>({3, 4}));
    EXPECT_TRUE(chainsSound(cable));
    step(3);
    EXPECT_TRUE(chainsSound(cable));
}

TEST_F(CableBreak, CutsThatWouldLeaveFewerThanTwoPartsAreRefused)
{
    struct Case {
        const char *name;
        int section, part;
        const char *warning;
    } cases[] = {
        {"at part 1", 0, 1, "partIndex out of range"},
        {"at count - 1", 0, 5, "partIndex out of range"},
        {"at 0", 0, 0, "partIndex out of range"},
        {"beyond the parts", 0, 9, "partIndex out of range"},
        {"section 1 of one", 1, 2, "cableIndex out of range"},
        {"negative section", -1, 2, "cableIndex out of range"},
    };
    ZkCable *cable = straight(6, 8);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture;
        EXPECT_FALSE(cable->breakCable(c.section, c.part));
        EXPECT_EQ(counts(cable), std::vector<int>({6}));
        // Told in both configurations (bad input gets a message), not only
        // in the debug one.
        EXPECT_TRUE(capture.has(c.warning));
    }
    EXPECT_TRUE(chainsSound(cable));

    // Without a universe nothing is cut.
    ZkCable *free = straight(6, 8, false);
    {
        Capture capture;
        EXPECT_FALSE(free->breakCable(0, 3));
        EXPECT_TRUE(capture.has("universe must be set"));
    }
    EXPECT_EQ(counts(free), std::vector<int>({6}));
    delete free;
}

TEST_F(CableBreak, ExtraSectionsBreakAgainInChainOrder)
{
    ZkCable *cable = straight(9, 12);
    ASSERT_TRUE(cable->breakCable(0, 2));
    ASSERT_TRUE(cable->breakCable(1, 2));
    ASSERT_TRUE(cable->breakCable(2, 2));
    EXPECT_EQ(counts(cable), std::vector<int>({2, 2, 2, 3}));
    EXPECT_EQ(chainX(cable), std::vector<double>({0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(chainsSound(cable));
    // Two-part sections cannot be cut again.
    EXPECT_FALSE(cable->breakCable(2, 1));
    step(2);
    EXPECT_TRUE(chainsSound(cable));
}

// Capsule parts: the first part of each piece has no segment behind it.
TEST_F(CableBreak, FirstPartsOfBothPiecesLoseTheirCapsule)
{
    ZkCable *cable = straight(6, 8, true, Zk::ZkCableProperties::kGeometryCapsule);
    ASSERT_TRUE(cable->breakCable(0, 3));
    Zk::ZkPart *head = cable->getCablePart(1, 0);
    Zk::ZkCollisionGeometry *g = head->getCollisionGeometry(0);
    EXPECT_EQ(g->getTemporaryDisabledStatus(), Zk::ZkCollisionGeometry::kDisabled);
    Zk::ZkTransform rel;
    g->getRelativeTransform(&rel);
    EXPECT_EQ(rel.getTranslation(), ZkVector3(0, 0, 0));
    EXPECT_EQ(cable->getCablePart(1, 1)->getCollisionGeometry(0)->getTemporaryDisabledStatus(),
              Zk::ZkCollisionGeometry::kEnabled);
}

// Through the snapshot: a gap of two radii opens at the point, with new end
// parts where the link is long enough, and the distance joint goes.
TEST_F(CableBreak, CutWithAGapAddsASectionAndDropsTheDistanceJoint)
{
    ZkCable *cable = straight(5, 10, true, Zk::ZkCableProperties::kGeometryNone, true);
    ASSERT_NE(cable->getDistanceJoint(), nullptr);
    ASSERT_TRUE(cable->getDistanceJoint()->isEnabled());
    const double at[3] = {2.5, 0.3, 0};
    ASSERT_TRUE(cable->breakCable(0, 2, at));
    EXPECT_EQ(counts(cable), std::vector<int>({4, 3}));
    const std::vector<double> x = chainX(cable);
    ASSERT_EQ(x.size(), 7u);
    EXPECT_NEAR(x[3], 2.45, 1e-12); // radius 0.05: a 0.1 gap
    EXPECT_NEAR(x[4], 2.55, 1e-12);
    EXPECT_FALSE(cable->getDistanceJoint()->isEnabled());
    // The host's flag stays for a cable rebuilt in one piece.
    EXPECT_TRUE(cable->getDistanceJointEnabled());
    EXPECT_TRUE(chainsSound(cable));

    // A link or section out of range, a cut leaving one part, a null point:
    // nothing happens.
    Capture capture;
    const double nearStart[3] = {0.5, 0, 0};
    EXPECT_FALSE(cable->breakCable(0, 3, nearStart));
    EXPECT_FALSE(cable->breakCable(4, 0, nearStart));
    EXPECT_FALSE(cable->breakCable(-1, 0, nearStart));
    EXPECT_FALSE(cable->breakCable(0, 0, nullptr));
    EXPECT_TRUE(capture.has("null") || capture.has("no point"));
    EXPECT_EQ(counts(cable), std::vector<int>({4, 3}));
}

} // namespace test_cable_break
