// Deletion orders a host gets wrong: parts deleted after the frame is gone,
// and parts deleted while still in their universe, jointed or in contact.
// Nothing freed may be touched afterwards (the sanitizers of the debug
// configuration watch).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/collision/zkbox.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkplane.h"
#include "api/constraints/zkhinge.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkuniverse.h"
#include "api_foundation/messagecapture.h"

namespace test_part_deletion {

// Parts the host kept outside any universe outlive the frame: deleting them
// afterwards touches neither their bodies (gone with the frame's pool) nor
// their collision models (gone with the collision module), and a new frame
// works as before.
TEST(PartDeletion, PartsDeletedAfterTheFrameTouchNothingOfIt)
{
    ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    Zk::ZkFrameRegisterAllInteractions(frame);
    Zk::ZkPart *dynamic = new Zk::ZkPart(2);
    dynamic->addGeometry(new Zk::ZkBox(1, 1, 1), nullptr, nullptr, 1);
    Zk::ZkBox *shared = new Zk::ZkBox(0.5, 0.5, 0.5);
    dynamic->addGeometry(shared, nullptr, nullptr, 1);
    Zk::ZkPart *fixed = new Zk::ZkPart();
    fixed->addGeometry(new Zk::ZkPlane, nullptr, nullptr, 1);
    fixed->addGeometry(shared, nullptr, nullptr, 1);
    {
        MessageCapture messages;
        Zk::ZkFrame::release();
        delete dynamic;
        delete fixed;
    }
    EXPECT_EQ(Zk::ZkFrame::currentInstance(), nullptr);

    // The next frame starts clean.
    frame = Zk::ZkFrame::instance();
    Zk::ZkPart *next = new Zk::ZkPart(1);
    EXPECT_NE(next->addGeometry(new Zk::ZkBox(1, 1, 1), nullptr, nullptr, 1), nullptr);
    delete next;
    Zk::ZkFrame::release();
}

int contactCount(Zk::ZkPart *part)
{
    int n = 0;
    for (Zk::ZkPart::DynamicsContactIterator it = part->dynamicsContactBegin(); it != part->dynamicsContactEnd(); ++it)
        ++n;
    return n;
}

// A universe with a ground plane, a box resting on it (in contact) and two
// boxes hinged together, the first hinged to the world; stepped until the
// contact and the joints are in place.
struct Scene {
    Zk::ZkFrame *frame;
    Zk::ZkUniverse *universe;
    Zk::ZkPart *ground, *resting, *upper, *lower;
    Zk::ZkHinge *toWorld, *between;

    Scene()
    {
        frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new Zk::ZkUniverse(16, 64);
        frame->addUniverse(universe);
        universe->setGravity(0, 0, -9.81);
        ground = new Zk::ZkPart();
        ground->addGeometry(new Zk::ZkPlane, nullptr, nullptr, 1);
        universe->addEntity(ground);
        resting = box(1, 0, 0, 0.499);
        upper = box(0.2, 3, 0, 2.5);
        lower = box(0.2, 3, 0, 1.5);
        const Zk::ZkReal y[3] = {0, 1, 0}, top[3] = {3, 0, 3}, middle[3] = {3, 0, 2};
        toWorld = new Zk::ZkHinge(upper, nullptr, top, y);
        between = new Zk::ZkHinge(lower, upper, middle, y);
        universe->addConstraint(toWorld);
        universe->addConstraint(between);
        const Zk::ZkReal push[3] = {5, 0, 0};
        lower->addForce(push);
        step(5);
    }
    ~Scene()
    {
        Zk::ZkFrame::release();
    }
    Zk::ZkPart *box(double side, double x, double y, double z)
    {
        Zk::ZkPart *p = new Zk::ZkPart(1);
        p->setPosition(x, y, z);
        p->addGeometry(new Zk::ZkBox(side, side, side), nullptr, nullptr, 1);
        universe->addEntity(p);
        return p;
    }
    void step(int n)
    {
        for (int i = 0; i < n; ++i)
            frame->step();
    }
};

// Deleting a part still in its universe is the host's mistake and is
// reported (the dynamics toolkit's fatal error in the debug configuration,
// a warning in the release one); the part leaves its universe, its joints
// and its contacts before it goes, and the universe steps on without it.
TEST(PartDeletion, PartsDeletedInTheirUniverseLeaveNothingBehind)
{
    ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
    Scene s;
    ASSERT_GT(contactCount(s.resting), 0);
    {
        MessageCapture messages;
        delete s.resting;  // in contact with the ground
        delete s.upper;    // hinged to the world and to the lower box
        const size_t reports = messages.fatals.size() + messages.warnings.size();
        EXPECT_EQ(reports, 2u);
        if (kDebugBuild)
            ASSERT_EQ(messages.fatals.size(), 2u);
        else
            ASSERT_EQ(messages.warnings.size(), 2u);
        const std::string &first = kDebugBuild ? messages.fatals[0] : messages.warnings[0];
        EXPECT_EQ(first, "The body has to be remove from the world prior to deletion. \n");
    }
    EXPECT_EQ(s.universe->getRootAssembly()->getEntityCount(), 2);
    EXPECT_EQ(s.toWorld->getPart(0), nullptr);
    EXPECT_EQ(s.between->getPart(1), nullptr);
    EXPECT_EQ(contactCount(s.ground), 0);
    {
        MessageCapture messages;
        s.step(20);
        EXPECT_TRUE(messages.fatals.empty());
    }
    // The joint that named the deleted part holds the lower box to the world
    // by its empty slot: the box hangs on, its centre 0.5 m from the pivot.
    const Zk::ZkVector3 &p = s.lower->getPosition();
    EXPECT_NEAR(std::sqrt((p[0] - 3) * (p[0] - 3) + p[1] * p[1] + (p[2] - 2) * (p[2] - 2)), 0.5, 1e-3);
    delete s.between;
    delete s.toWorld;
}

} // namespace test_part_deletion
