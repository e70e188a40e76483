#include <gtest/gtest.h>

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/constraints/zkconstraintfrictiondirectionsub.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "constraint_fixture.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_frictiondirection {

using namespace Zk;
using constraint_fixture::Capture;
using constraint_fixture::FrameTest;
using constraint_fixture::TestJoint;

namespace {

// The host's way to the axis subscribers: classes of its own.
struct PerpendicularSub : ZkFrictionDirectionPerpendicularToAxisSub {
    explicit PerpendicularSub(const ZkVector3 &axis) : ZkFrictionDirectionPerpendicularToAxisSub(axis) {}
};
struct ParallelSub : ZkFrictionDirectionParallelToAxisSub {
    ParallelSub() {}
    explicit ParallelSub(const ZkVector3 &axis) : ZkFrictionDirectionParallelToAxisSub(axis) {}
};

// A chain of contact records with the given normals, each with the direction
// (0, 0, 7) as a marker of "not set".
class ContactChain {
public:
    explicit ContactChain(std::initializer_list<ZkVector3> normals) : mWorld(KdtWorldCreate(1, 4))
    {
        LokdContactID previous = nullptr;
        for (const ZkVector3 &n : normals) {
            LokdContactID c = KdtContactCreate(mWorld);
            LokdContactSetNormal(c, n[0], n[1], n[2]);
            LokdContactSetDirection(c, 0, 0, 7);
            if (previous)
                LokdContactSetNext(previous, c);
            else
                mFirst = c;
            mContacts.push_back(c);
            previous = c;
        }
    }
    ~ContactChain()
    {
        for (LokdContactID c : mContacts)
            KdtContactDestroy(c);
        KdtWorldDestroy(mWorld);
    }
    ZkDynamicsContactInput input() const { return ZkDynamicsContactInput(ZkDynamicsContact::fromContact(mFirst)); }
    ZkVector3 direction(int i) const { return ZkDynamicsContact::fromContact(mContacts[i])->getDirection(); }

private:
    LokdWorldID mWorld;
    LokdContactID mFirst = nullptr;
    std::vector<LokdContactID> mContacts;
};

void expectVector(const ZkVector3 &v, double x, double y, double z, const char *what)
{
    EXPECT_NEAR(v[0], x, 1e-12) << what;
    EXPECT_NEAR(v[1], y, 1e-12) << what;
    EXPECT_NEAR(v[2], z, 1e-12) << what;
}

} // namespace

struct FrictionDirectionTest : FrameTest {};

TEST_F(FrictionDirectionTest, AxisSubscribersKeepAUnitAxisAndTellTheirType)
{
    PerpendicularSub perpendicular(ZkVector3(0, 0, 2));
    expectVector(perpendicular.getReferenceDirection(), 0, 0, 1, "constructed");
    perpendicular.setReferenceDirection(ZkVector3(-3, 0, 0));
    expectVector(perpendicular.getReferenceDirection(), -1, 0, 0, "set");
    EXPECT_EQ(perpendicular.getFrictionDirectionType(), FrictionDirectionSubscriber::kFrictionDirectionPerpendicularToAxis);
    ParallelSub parallel;
    expectVector(parallel.getReferenceDirection(), 0, 0, 0, "default");
    EXPECT_EQ(parallel.getFrictionDirectionType(), FrictionDirectionSubscriber::kFrictionDirectionParallelToAxis);
}

// d = n × axis across the axis; a normal along the axis gives no direction
// and the contact keeps its own.
TEST_F(FrictionDirectionTest, PerpendicularDirectionsAndNormalsAlongTheAxis)
{
    ContactChain chain({ZkVector3(0, 0, 1), ZkVector3(1, 0, 0), ZkVector3(0, 0.6, 0.8)});
    ZkDynamicsContactInput input = chain.input();
    ZkFrictionDirectionPerpendicularToAxisSub::updateContactDirection(ZkVector3(1, 0, 0), &input);
    expectVector(chain.direction(0), 0, 1, 0, "n = z");
    expectVector(chain.direction(1), 0, 0, 7, "n along the axis");
    // n = (0, 0.6, 0.8): d = (0, 0.8, -0.6).
    expectVector(chain.direction(2), 0, 0.8, -0.6, "tilted n");
}

// Each contact gets the axis projected on its own plane.
TEST_F(FrictionDirectionTest, ParallelDirectionsAreTheAxisOnEachContactPlane)
{
    const double s = std::sqrt(0.5);
    ContactChain chain({ZkVector3(0, 0, 1), ZkVector3(s, 0, s), ZkVector3(1, 0, 0)});
    ZkDynamicsContactInput input = chain.input();
    ZkFrictionDirectionParallelToAxisSub::updateContactDirection(ZkVector3(1, 0, 0), &input);
    expectVector(chain.direction(0), 1, 0, 0, "n = z");
    expectVector(chain.direction(1), s, 0, -s, "n at 45 degrees");
    expectVector(chain.direction(2), 0, 0, 7, "n along the axis");
}

TEST_F(FrictionDirectionTest, ConstraintSubscriberWorksFromTheSlotsWorldAxes)
{
    ZkPart *part = new ZkPart(1.0);
    ZkPart *other = new ZkPart(1.0);
    TestJoint joint;
    joint.setPart(0, part);
    const ZkReal primary[3] = {1, 0, 0}, secondary[3] = {0, 1, 0};
    joint.setPartAttachmentAxes(0, primary, secondary);

    ContactChain chain({ZkVector3(0, 0, 1)});
    ZkDynamicsContactInput input = chain.input();
    {
        // A part that is not in the slot only warns.
        Capture capture;
        ZkConstraintFrictionDirectionSub wrong(&joint, 0, 0, 0);
        wrong.notify(other, &input);
        EXPECT_EQ(Capture::count(capture.warnings, "ZkConstraintFrictionDirectionSub::notify: invalid argument"), 1);
        expectVector(chain.direction(0), 0, 0, 7, "unchanged");
    }
    // Secondary axis (0, 1, 0), perpendicular: d = z × y = (-1, 0, 0).
    ZkConstraintFrictionDirectionSub secondaryPerpendicular(&joint, 0, 1, 0);
    secondaryPerpendicular.notify(part, &input);
    expectVector(chain.direction(0), -1, 0, 0, "secondary, perpendicular");
    // Primary axis, parallel: along x.
    ZkConstraintFrictionDirectionSub primaryParallel(&joint, 0, 0, 1);
    primaryParallel.notify(part, &input);
    expectVector(chain.direction(0), 1, 0, 0, "primary, parallel");
    expectVector(primaryParallel.getReferenceDirection(), 1, 0, 0, "relative primary");
    expectVector(secondaryPerpendicular.getReferenceDirection(), 0, 1, 0, "relative secondary");
    joint.setParts(nullptr, nullptr);
    delete part;
    delete other;
}

// A box sliding on a ground part: with a perpendicular subscriber on the box
// every contact's friction direction is across the box's axis.
TEST_F(FrictionDirectionTest, SlidingBoxGetsDirectionsAcrossItsAxis)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    ZkUniverse *universe = new ZkUniverse();
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);

    ZkPart *ground = new ZkPart();
    ground->addCollisionGeometry(new ZkCollisionGeometry(new ZkBox(20, 20, 1)));
    ground->setPosition(0, 0, -0.5);
    ZkPart *box = new ZkPart(1.0);
    box->addCollisionGeometry(new ZkCollisionGeometry(new ZkBox(1, 1, 1)));
    // Turned 30 degrees about z.
    const double a = M_PI / 6;
    ZkTransform tm;
    tm.setRotationFromEulerAngles(0, 0, a, ZkEulerAngles::kXYZs);
    tm.setTranslation(0, 0, 0.499);
    box->setTransform(tm);
    box->setLinearVelocity(1, 0, 0);
    box->setFrictionDirectionSubscriber(new PerpendicularSub(ZkVector3(1, 0, 0)));
    universe->addEntity(ground);
    universe->addEntity(box);

    // The box's axis in the world, from its transform: along neither world axis.
    ZkVector3 axis;
    box->getTransform().rotate(ZkVector3(1, 0, 0), axis);
    ASSERT_NEAR(std::fabs(axis[0]), std::cos(a), 1e-12);
    int checked = 0;
    for (int step = 0; step < 5; ++step) {
        frame->step();
        for (auto it = box->dynamicsContactBegin(); it != box->dynamicsContactEnd(); ++it) {
            const ZkVector3 d = (*it)->getDirection();
            EXPECT_NEAR(d.dot(axis), 0, 1e-9);
            EXPECT_NEAR(d.length(), 1, 1e-9);
            ++checked;
        }
    }
    EXPECT_GE(checked, 4);
    // The universe walks the same running contacts.
    int inWorld = 0;
    for (auto it = universe->dynamicsContactBegin(); it != universe->dynamicsContactEnd(); ++it)
        inWorld += (*it)->isEnabled() ? 1 : 0;
    int onBox = 0;
    for (auto it = box->dynamicsContactBegin(); it != box->dynamicsContactEnd(); ++it)
        ++onBox;
    EXPECT_EQ(inWorld, onBox);
    EXPECT_EQ(universe->enabledConstraintsBegin(), universe->enabledConstraintsEnd()); // contacts left out
}

} // namespace test_frictiondirection
