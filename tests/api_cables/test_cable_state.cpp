// The snapshot of a cable: what it records, its text dump, a state built
// from points and cut with a gap, the restore options, equality, copies,
// and a moved snapshot.

#include <cmath>
#include <limits>
#include <string>

#include "api/recording/zkstateconstraint.h"
#include "api_cables/cable_state_fixture.h"

namespace test_cable_state {

using cable_fixture::Capture;
using cable_state_fixture::counts;
using Zk::ZkArray;
using Zk::ZkCable;
using Zk::ZkCableState;
using Zk::ZkVector3;

typedef cable_state_fixture::StraightScene CableState;

ZkArray<ZkVector3> alongX(std::initializer_list<double> xs)
{
    ZkArray<ZkVector3> points;
    for (double x : xs)
        points.push_back(ZkVector3(x, 0, 0));
    return points;
}

std::vector<double> lengths(const ZkCableState &s)
{
    return std::vector<double>(s.getSegmentLengths().begin(), s.getSegmentLengths().end());
}

std::vector<int> stateCounts(const ZkCableState &s)
{
    return std::vector<int>(s.getPartCounts().begin(), s.getPartCounts().end());
}

TEST_F(CableState, RecordsEveryPartAndPrintsTheChain)
{
    ZkCable *cable = straight(5, 8);
    cable->getCablePart(0, 3)->setLinearVelocity(0.5, 0, 0);
    ZkCableState state(cable);
    EXPECT_EQ(state.getBaseObject(), cable);
    EXPECT_EQ(state.getTransforms().size(), 5u);
    EXPECT_EQ(state.getLinearVelocities().size(), 5u);
    EXPECT_EQ(state.getAngularVelocities().size(), 5u);
    EXPECT_EQ(lengths(state), std::vector<double>({1, 1, 1, 1}));
    EXPECT_EQ(stateCounts(state), std::vector<int>({5}));
    EXPECT_EQ(state.getLinearVelocities()[3], ZkVector3(0.5, 0, 0));
    EXPECT_EQ(state.getAttachmentType(0), 0);
    EXPECT_EQ(state.getDistanceJointState(), nullptr);

    testing::internal::CaptureStdout();
    state.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCable Count = 1\n5 parts\n"
                                                      "   0 0 0 (len=1)\n   1 0 0 (len=1)\n   2 0 0 (len=1)\n"
                                                      "   3 0 0 (len=1)\n   4 0 0\n\n");
}

TEST_F(CableState, InitLaysOneSectionThroughThePoints)
{
    ZkCableState state;
    state.init(alongX({0, 1, 3}));
    EXPECT_EQ(lengths(state), std::vector<double>({1, 2}));
    EXPECT_EQ(stateCounts(state), std::vector<int>({3}));
    ASSERT_EQ(state.getTransforms().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(state.getTransforms()[static_cast<size_t>(i)].getRow(2), ZkVector3(1, 0, 0)) << i;
    EXPECT_EQ(state.getTransforms()[2].getTranslation(), ZkVector3(3, 0, 0));
    EXPECT_EQ(state.getLinearVelocities()[2], ZkVector3(0, 0, 0));

    // One point, repeated or non-finite points leave the state alone.
    Capture capture;
    state.init(alongX({7}));
    state.init(alongX({0, 1, 1}));
    state.init(alongX({0, std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_EQ(lengths(state), std::vector<double>({1, 2}));
    EXPECT_EQ(capture.warnings.size(), 2u);
}

// Five parts one metre apart, the link cut near a point with a gap: the
// sections it leaves, where the new ends lie and the lengths along the
// chain (a pair straddling the cut holds the distance between its parts).
TEST_F(CableState, BreakCutsTheLinkNearThePoint)
{
    struct Case {
        const char *name;
        unsigned section, link;
        double at, gap;
        std::vector<int> counts;
        std::vector<double> x, lengths;
        const char *info;
    } cases[] = {
        {"middle of link 1", 0, 1, 1.5, 0.1, {3, 4}, {0, 1, 1.45, 1.55, 2, 3, 4}, {1, 0.45, 0.1, 0.45, 1, 1}, nullptr},
        {"close to part 1", 0, 1, 1.01, 0.1, {2, 4}, {0, 1, 1.1, 2, 3, 4}, {1, 0.1, 0.9, 1, 1}, nullptr},
        {"close to part 2", 0, 1, 1.99, 0.1, {3, 3}, {0, 1, 1.9, 2, 3, 4}, {1, 0.9, 0.1, 1, 1}, nullptr},
        {"off the link", 0, 1, 7.0, 0.1, {3, 4}, {0, 1, 1.45, 1.55, 2, 3, 4}, {1, 0.45, 0.1, 0.45, 1, 1}, nullptr},
        {"gap longer than link 2", 0, 2, 2.5, 5, {3, 2}, {0, 1, 2, 3, 4}, {1, 1, 1, 1}, nullptr},
        {"gap longer than link 0", 0, 0, 0.5, 5, {5}, {0, 1, 2, 3, 4}, {1, 1, 1, 1}, "linkIndex 0 and gap larger"},
        {"section too large", 1, 0, 0.5, 0.1, {5}, {0, 1, 2, 3, 4}, {1, 1, 1, 1}, "cable index too large"},
        {"link too large", 0, 4, 4.5, 0.1, {5}, {0, 1, 2, 3, 4}, {1, 1, 1, 1}, "linkIndex must be smaller"},
        // A one-part section could not be rebuilt on a cable.
        {"one part left", 0, 3, 3.5, 5, {5}, {0, 1, 2, 3, 4}, {1, 1, 1, 1}, "fewer than 2 parts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZkCableState state;
        state.init(alongX({0, 1, 2, 3, 4}));
        Capture capture;
        state.breakCable(c.section, c.link, ZkVector3(c.at, 0.2, 0), c.gap);
        EXPECT_EQ(stateCounts(state), c.counts);
        ASSERT_EQ(state.getTransforms().size(), c.x.size());
        ASSERT_EQ(lengths(state).size(), c.lengths.size());
        for (size_t i = 0; i < c.x.size(); ++i)
            EXPECT_NEAR(state.getTransforms()[i].getTranslation()[0], c.x[i], 1e-12) << i;
        for (size_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_NEAR(state.getSegmentLengths()[i], c.lengths[i], 1e-12) << i;
        EXPECT_EQ(state.getLinearVelocities().size(), c.x.size());
        if (c.info)
            EXPECT_EQ(capture.count(capture.infos, c.info), 1);
        else
            EXPECT_EQ(capture.total(), 0u);
    }
}

// The second section cut again, addressed by its own link index, and the
// state applied to a cable: the cable takes its sections and parts, and a
// snapshot of it reads back the same arrays, boundary lengths included.
TEST_F(CableState, BrokenStateAppliedToACableReadsBackTheSame)
{
    ZkCableState state;
    state.init(alongX({0, 1, 2, 3, 4, 5, 6, 7}));
    state.breakCable(0, 1, ZkVector3(1.5, 0, 0), 0.1);
    state.breakCable(1, 2, ZkVector3(3.5, 0, 0), 0.2);
    ASSERT_EQ(stateCounts(state), std::vector<int>({3, 4, 5}));
    EXPECT_NEAR(state.getTransforms()[6].getTranslation()[0], 3.4, 1e-12);
    EXPECT_NEAR(state.getTransforms()[7].getTranslation()[0], 3.6, 1e-12);

    ZkCable *cable = straight(4, 16);
    state.setBaseObject(cable);
    state.restore(false);
    EXPECT_EQ(counts(cable), std::vector<int>({3, 4, 5}));
    EXPECT_TRUE(cable_state_fixture::chainsSound(cable));
    EXPECT_TRUE(ZkCableState(cable) == state);

    // The print walks the chain layout: no length after a section's end.
    testing::internal::CaptureStdout();
    state.print();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("Cable Count = 3\n3 parts\n   0 0 0 (len=1)\n   1 0 0 (len=0.45)\n   1.45 0 0\n4 parts\n"
                        "   1.55 0 0 (len=0.45)\n"),
              std::string::npos)
        << text;
}

TEST_F(CableState, NonFinitePointIsRefused)
{
    ZkCableState state;
    state.init(alongX({0, 1, 2, 3}));
    Capture capture;
    state.breakCable(0, 1, ZkVector3(std::numeric_limits<double>::quiet_NaN(), 0, 0), 0.1);
    EXPECT_EQ(stateCounts(state), std::vector<int>({4}));
    EXPECT_EQ(capture.infos.size(), 1u);
    // A gap that is not positive counts as 1e-7.
    state.breakCable(0, 1, ZkVector3(1.5, 0, 0), -3);
    EXPECT_EQ(stateCounts(state), std::vector<int>({3, 3}));
    EXPECT_NEAR(state.getSegmentLengths()[2], 1e-7, 1e-15);
}

// A restore by option goes as far as the larger of the option and the
// cable's own; a kinematic restore leaves a frozen cable alone, a full one
// does not.
TEST_F(CableState, RestoreOptionsPickTheRestore)
{
    struct Case {
        Zk::ZkAssemblyBase::eStateOption own;
        int option; // -1: restore(), -2: restoreKinematic()
        bool restored;
    } cases[] = {
        {Zk::ZkAssemblyBase::kStateFull, 0, true},       {Zk::ZkAssemblyBase::kStateFull, 1, false},
        {Zk::ZkAssemblyBase::kStateFull, 2, false},      {Zk::ZkAssemblyBase::kStateFull, 3, false},
        {Zk::ZkAssemblyBase::kStateKinematic, 0, false}, {Zk::ZkAssemblyBase::kStateNone, -1, false},
        {Zk::ZkAssemblyBase::kStateFull, -1, true},      {Zk::ZkAssemblyBase::kStateFull, -2, false},
        {Zk::ZkAssemblyBase::kStateFull, 7, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "own " << c.own << " option " << c.option);
        ZkCable *cable = straight(4, 8);
        ZkCableState state(cable);
        cable->breakCable(0, 2);
        cable->freeze(true);
        cable->setStateOption(c.own);
        if (c.option == -1)
            state.restore(false);
        else if (c.option == -2)
            state.restoreKinematic(false);
        else
            state.restoreWithOptions(static_cast<Zk::ZkAssemblyBase::eStateOption>(c.option), false);
        EXPECT_EQ(cable->getCableCount(), c.restored ? 1 : 2);
        universe->removeAssembly(cable);
        delete cable;
    }
    // Unfrozen, option 1 restores kinematically: the sections come back.
    ZkCable *cable = straight(4, 8);
    ZkCableState state(cable);
    cable->breakCable(0, 2);
    state.restoreWithOptions(Zk::ZkAssemblyBase::kStateKinematic, false);
    EXPECT_EQ(cable->getCableCount(), 1);
}

TEST_F(CableState, EqualityIgnoresTheDistanceJointSnapshot)
{
    ZkCable *cable = straight(5, 8, true, Zk::ZkCableProperties::kGeometryNone, true);
    ASSERT_NE(cable->getDistanceJoint(), nullptr);
    ZkCableState withJoint(cable);
    ASSERT_NE(withJoint.getDistanceJointState(), nullptr);
    cable->enableDistanceJoint(false);
    ZkCableState without(cable);
    EXPECT_EQ(without.getDistanceJointState(), nullptr);
    EXPECT_TRUE(withJoint == without);
    EXPECT_FALSE(withJoint != without);

    // Copies own their joint snapshot.
    ZkCableState copy(withJoint);
    ASSERT_NE(copy.getDistanceJointState(), nullptr);
    EXPECT_NE(copy.getDistanceJointState(), withJoint.getDistanceJointState());
    without = withJoint;
    ASSERT_NE(without.getDistanceJointState(), nullptr);
    EXPECT_NE(without.getDistanceJointState(), withJoint.getDistanceJointState());
    Zk::ZkStateBase *clone = withJoint.clone();
    EXPECT_TRUE(*static_cast<ZkCableState *>(clone) == withJoint);
    delete clone;

    // Any recorded difference counts: a velocity, a length, a count.
    ZkCableState moved(cable);
    cable->getCablePart(0, 2)->setLinearVelocity(0, 0, 1e-300);
    EXPECT_FALSE(ZkCableState(cable) == moved);
    cable->getCablePart(0, 2)->setLinearVelocity(0, 0, 0);
    cable->setSegmentLength(0, 2, 1.25);
    EXPECT_FALSE(ZkCableState(cable) == moved);
}

// A moved snapshot is the cable moved rigidly: positions and frames follow
// the motion, velocities turn with it.
TEST_F(CableState, TransformMovesTheSnapshotRigidly)
{
    ZkCable *cable = straight(3, 6);
    cable->getCablePart(0, 1)->setLinearVelocity(1, 0, 0);
    cable->getCablePart(0, 1)->setAngularVelocity(0, 2, 0);
    ZkCableState state(cable);
    Zk::ZkTransform motion; // a quarter turn about z, then up 5 m
    motion.setRotation(ZkVector3(0, 1, 0), ZkVector3(-1, 0, 0), ZkVector3(0, 0, 1));
    motion.setTranslation(0, 0, 5);
    state.transform(motion);
    for (int i = 0; i < 3; ++i) {
        const ZkVector3 p = state.getTransforms()[static_cast<size_t>(i)].getTranslation();
        EXPECT_NEAR(p[0], 0, 1e-15);
        EXPECT_NEAR(p[1], i, 1e-15);
        EXPECT_NEAR(p[2], 5, 1e-15);
        EXPECT_NEAR(state.getTransforms()[static_cast<size_t>(i)].getRow(2)[1], 1, 1e-15);
    }
    EXPECT_NEAR(state.getLinearVelocities()[1][1], 1, 1e-15);
    EXPECT_NEAR(state.getAngularVelocities()[1][0], -2, 1e-15);
    state.restore(false);
    EXPECT_NEAR(cable->getCablePart(0, 2)->getPosition()[1], 2, 1e-15);
    EXPECT_EQ(cable->getCablePartCount(0), 3);
}

// A cable welded into one body comes back welded from a full restore; a
// kinematic one keeps the welding the cable has now.
TEST_F(CableState, RigidFlagComesBackWithTheFullRestore)
{
    ZkCable *cable = straight(5, 8);
    cable->setRigidState(Zk::ZkAssemblyBase::kRigidMerged);
    ASSERT_EQ(cable->getRigidState(), Zk::ZkAssemblyBase::kRigidMerged);
    ZkCableState rigid(cable);
    EXPECT_TRUE(rigid.getRigid());
    cable->setRigidState(Zk::ZkAssemblyBase::kRigidSeparate);
    rigid.restore(false);
    EXPECT_EQ(cable->getRigidState(), Zk::ZkAssemblyBase::kRigidMerged);
    EXPECT_EQ(counts(cable), std::vector<int>({5}));
    cable->setRigidState(Zk::ZkAssemblyBase::kRigidSeparate);
    rigid.restoreKinematic(false);
    EXPECT_EQ(cable->getRigidState(), Zk::ZkAssemblyBase::kRigidSeparate);
    step(2);
    EXPECT_TRUE(cable_state_fixture::chainsSound(cable));
}

// The assembly's own saved state of a cable is a cable snapshot.
TEST_F(CableState, SavedStateOfTheCableBringsItBack)
{
    ZkCable *cable = straight(6, 8);
    cable->saveState();
    ASSERT_NE(dynamic_cast<ZkCableState *>(cable->getSavedState()), nullptr);
    ASSERT_TRUE(cable->breakCable(0, 3));
    cable->restoreState();
    EXPECT_EQ(counts(cable), std::vector<int>({6}));
    EXPECT_TRUE(*static_cast<ZkCableState *>(cable->getSavedState()) == ZkCableState(cable));
}

// A snapshot of a destroyed cable keeps the name and binds again to a new
// cable of that name.
TEST_F(CableState, OrphanedStateReconnectsByName)
{
    ZkCable *cable = straight(4, 8);
    ZkCableState state(cable);
    universe->removeAssembly(cable);
    delete cable;
    EXPECT_EQ(state.getBaseObject(), nullptr);
    state.restore(false); // nothing
    ZkCable *again = straight(6, 8);
    state.reconnectBaseObject();
    ASSERT_EQ(state.getBaseObject(), again);
    state.restore(false);
    EXPECT_EQ(again->getCablePartCount(0), 4);
}

// The end's fastening kind comes back with the snapshot: a joint switched
// off after the snapshot is on again, and the distance joint's snapshot is
// taken while the joint spans the cable.
TEST_F(CableState, RestoreGivesTheEndsTheirFasteningKind)
{
    ZkCable *cable = straight(5, 10, true, Zk::ZkCableProperties::kGeometryNone, true);
    Zk::ZkPart *anchor = new Zk::ZkPart(1.0);
    anchor->setPosition(-0.5, 0, 0);
    universe->addEntity(anchor);
    anchor->setControl(Zk::ZkEntity::kControlAnimated);
    ZkCable::Attachment fastening;
    fastening.setPart(anchor);
    fastening.setType(Zk::ZkConstraintAttachment::kAttachmentRelativePart);
    Zk::ZkTransform at;
    fastening.setTransform(at); // the world origin, where the first part is
    fastening.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
    cable->setAttachment(fastening, 0);
    Zk::CablePartAttachment *end0 = cable->getPartAttachments()[0];
    end0->getPart();
    Zk::ZkConstraint *joint = end0->getConstraint();
    ASSERT_NE(joint, nullptr);
    ASSERT_TRUE(joint->isEnabled());

    Zk::ZkStateBase *base = cable->createState();
    ZkCableState *state = dynamic_cast<ZkCableState *>(base);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getAttachmentType(0), ZkCable::Attachment::kAttachmentBallAndSocket);
    EXPECT_EQ(state->getAttachmentType(1), ZkCable::Attachment::kAttachmentNone);
    EXPECT_EQ(state->getSubStateCount(), 1); // the registered joints' assembly
    ASSERT_NE(state->getDistanceJointState(), nullptr);

    fastening.setAttachmentType(ZkCable::Attachment::kAttachmentNone);
    cable->setAttachment(fastening, 0);
    EXPECT_FALSE(joint->isEnabled());
    base->restore(false);
    EXPECT_TRUE(joint->isEnabled());
    ZkCable::Attachment now;
    cable->getAttachment(0, &now);
    EXPECT_EQ(now.getAttachmentType(), ZkCable::Attachment::kAttachmentBallAndSocket);
    EXPECT_EQ(joint->getPart(1), cable->getCablePart(0, 0));
    step(2);
    delete base;
}

} // namespace test_cable_state
