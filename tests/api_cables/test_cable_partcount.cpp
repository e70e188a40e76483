// Changing how many parts a section has: shrinking where the segments are
// shortest, growing where they are longest, the limits of the minimum and
// of the pool, and re-laying the cable between its fastenings.

#include <cmath>

#include "api/collision/zksphere.h"
#include "api_cables/cable_state_fixture.h"

namespace test_cable_partcount {

using cable_fixture::Capture;
using cable_state_fixture::chainsSound;
using cable_state_fixture::chainX;
using cable_state_fixture::counts;
using Zk::ZkArray;
using Zk::ZkCable;
using Zk::ZkVector3;

struct CablePartCount : cable_state_fixture::StraightScene {
    // Parts at x = 0, 1, 2, 2.5, 3, 3.25, 4.25: segments 1, 1, 0.5, 0.5,
    // 0.25, 1 (bounds 0.125 and 2), pool of pool parts.
    ZkCable *uneven(int pool)
    {
        ZkArray<ZkVector3> points;
        for (double x : {0.0, 1.0, 2.0, 2.5, 3.0, 3.25, 4.25})
            points.push_back(ZkVector3(x, 0, 0));
        ZkCable *c = new ZkCable("uneven", points, 1.0, pool);
        universe->setGravity(0, 0, 0);
        universe->addAssembly(c);
        return c;
    }
};

TEST_F(CablePartCount, ShrinkingTakesThePartBetweenTheShortestPair)
{
    ZkCable *cable = uneven(9);
    // Interior sums 2, 1.5, 1, 0.75, 1.25: the part at 3 goes; then 2, 1.5,
    // 1.25, 1.75: the part at 2.5, its neighbours keeping their places.
    cable->setCablePartCount(0, 6);
    EXPECT_EQ(chainX(cable), std::vector<double>({0, 1, 2, 2.5, 3.25, 4.25}));
    EXPECT_EQ(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 3)), 0.75);
    cable->setCablePartCount(0, 5);
    EXPECT_EQ(chainX(cable), std::vector<double>({0, 1, 2, 3.25, 4.25}));
    EXPECT_EQ(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 2)), 1.25);
    EXPECT_TRUE(chainsSound(cable));
}

TEST_F(CablePartCount, GrowingSplitsTheLongestUpToThePool)
{
    ZkCable *cable = uneven(9);
    // The longest, the first on ties: segment 0 (1 m), then the 1 m from 1.
    Capture capture;
    cable->setCablePartCount(0, 20);
    EXPECT_TRUE(capture.has("partCount was adapted to the part pool capacity"));
    EXPECT_EQ(chainX(cable), std::vector<double>({0, 0.5, 1, 1.5, 2, 2.5, 3, 3.25, 4.25}));
    EXPECT_TRUE(chainsSound(cable));
    cable->setCablePartCount(0, 10);
    EXPECT_TRUE(capture.has("The cable part pool is empty, resize not implemented"));
    EXPECT_EQ(cable->getCablePartCount(0), 9);
}

// A section cut off by a break shrinks and grows on its own; its first
// segment is an ordinary one (no elongation behind its part 1).
TEST_F(CablePartCount, BadSectionsAndCountsAreReported)
{
    ZkCable *cable = uneven(9);
    ASSERT_TRUE(cable->breakCable(0, 3));
    Capture capture;
    cable->setCablePartCount(2, 4);
    cable->setCablePartCount(-1, 4);
    EXPECT_EQ(capture.count(capture.warnings, "cableIndex out of bounds"), 2);
    // Below the minimum of 2: raised to it. The parts sit at 2.5, 3, 3.25, 4.25: the
    // part at 3 goes (0.5 + 0.25), then the one at 3.25 (0.75 + 1).
    cable->setCablePartCount(1, -5);
    EXPECT_TRUE(capture.has("partCount was reset to the minimum part count"));
    EXPECT_EQ(counts(cable), std::vector<int>({3, 2}));
    EXPECT_EQ(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(1, 0)), 1.75);
    cable->setCablePartCount(1, 4);
    EXPECT_EQ(counts(cable), std::vector<int>({3, 4}));
    EXPECT_EQ(chainX(cable), std::vector<double>({0, 1, 2, 2.5, 2.9375, 3.375, 4.25}));
    EXPECT_TRUE(chainsSound(cable));
}

// Fastened at both ends, the cable is laid again with the count asked,
// evenly between the fastening points; the segment limits make room for the
// spacing.
TEST_F(CablePartCount, ResetPartCountReLaysBetweenTheFastenings)
{
    ZkCable *cable = straight(6, 10);
    ZkCable::Attachment a, b;
    Zk::ZkPart *anchors[2];
    const ZkVector3 at[2] = {ZkVector3(0, 0, 1), ZkVector3(4, 3, 1)};
    for (int end = 0; end < 2; ++end) {
        anchors[end] = new Zk::ZkPart(1.0);
        anchors[end]->addGeometry(new Zk::ZkSphere(0.2), static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1);
        anchors[end]->setPosition(at[end].data());
        universe->addEntity(anchors[end]);
        anchors[end]->setControl(Zk::ZkEntity::kControlAnimated);
        ZkCable::Attachment &x = end == 0 ? a : b;
        x.setPart(anchors[end]);
        x.setType(Zk::ZkConstraintAttachment::kAttachmentRelativePart);
        Zk::ZkTransform tm;
        tm.setTranslation(at[end]);
        x.setTransform(tm);
        x.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        cable->setAttachment(x, end);
    }
    for (int n : {12, 3}) {
        SCOPED_TRACE(n);
        cable->resetPartCount(n);
        ASSERT_EQ(cable->getCablePartCount(0), n);
        for (int i = 0; i < n; ++i) {
            const ZkVector3 expected = at[0] + (at[1] - at[0]) * (static_cast<double>(i) / (n - 1));
            EXPECT_NEAR((cable->getCablePart(0, i)->getPosition() - expected).length(), 0, 1e-9) << i;
        }
        // 5 m over n - 1 spacings lies within the limits.
        const double spacing = 5.0 / (n - 1);
        EXPECT_LE(cable->getProperties()->getSegmentLengthMin(), spacing + 1e-12);
        EXPECT_GE(cable->getProperties()->getSegmentLengthMax(), spacing - 1e-12);
        EXPECT_TRUE(chainsSound(cable));
    }
    step(2);
    EXPECT_TRUE(chainsSound(cable));

    // Unfastened, nothing is laid.
    ZkCable *free = straight(4, 8);
    free->resetPartCount(7);
    EXPECT_EQ(free->getCablePartCount(0), 4);
}

} // namespace test_cable_partcount
