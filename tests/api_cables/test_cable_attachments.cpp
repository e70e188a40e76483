// Fastening a cable's ends: the joint each attachment type makes or
// reuses, the stored attachments and their accessors, the re-laying of a
// cable fastened at both ends, the move of a cable fastened at one, and
// what the step and the distance joint take from the fastenings.

#include <cfloat>
#include <climits>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkprismatic.h"
#include "api/constraints/zkrpro.h"
#include "api/simulation/zkassembly.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_attachments {

using cable_fixture::CableScene;
using cable_fixture::Capture;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkConstraint;
using Zk::ZkPart;
using Zk::ZkVector3;
// The attachment type constants used below (kAttachmentBallAndSocket, kAttachmentRPRO and its free
// variants) are read through this alias.
typedef ZkCable::Attachment Attachment;

// Compares component by component with an absolute tolerance, so a tolerance of 0 demands exact
// equality; a failure names the component's index.
void expectNear(const ZkVector3 &a, const ZkVector3 &b, double tolerance)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

ZkVector3 worldPosition(const ZkConstraint *c, int slot)
{
    // The buffer starts at zero and is copied into a vector after the call, so that tests can
    // compare the points of the joint's two slots with expectNear.
    Zk::ZkReal p[3] = {0, 0, 0};
    c->getPartAttachmentPosition(slot, p);
    return ZkVector3(p[0], p[1], p[2]);
}

// A fastening at a world point with world axes, on part (the world when null).
Attachment fastening(ZkPart *part, const ZkVector3 &at, int type, const ZkVector3 &primary = ZkVector3(1, 0, 0),
                     const ZkVector3 &secondary = ZkVector3(0, 1, 0))
{
    // A null part gives an absolute (world) fastening, any other part one relative to that part.
    Attachment a;
    a.setPart(part);
    a.setType(part ? Zk::ZkConstraintAttachment::kAttachmentRelativePart
                   : Zk::ZkConstraintAttachment::kAttachmentAbsolute);
    Zk::ZkTransform tm;
    tm.getRow(0) = primary;
    tm.getRow(1) = secondary;
    // The third row is primary × secondary, so the rows form a rotation only when the two axes are
    // given unit length and orthogonal; the defaults x and y give the z row (0, 0, 1).
    tm.getRow(2).cross(primary, secondary);
    tm.setTranslation(at);
    a.setTransform(tm);
    // The type is a plain int, so tests can also pass codes that name no attachment type (0, 9, -3
    // below).
    a.setAttachmentType(type);
    return a;
}

// A sphere cable of 11 parts one metre apart along x from the origin
// (segment limits 0.5 and 2, pool 30), floating, and resting anchor balls.
struct CableAttachments : CableScene {
    // Only the first make() sets this, so a later cable (the "other" one) leaves first(), last()
    // and jointOf() on the first; tests that restart the scene in a loop reset it to null.
    ZkCable *cable = nullptr;

    ZkCable *make(bool distanceJoint = false, const char *name = "rope", int parts = 11,
                  const ZkVector3 &direction = ZkVector3(1, 0, 0))
    {
        universe->setGravity(0, 0, 0);
        // A length of parts − 1 makes the nominal spacing 1 m: 11 parts span 10 m, within the 0.5
        // to 2 m segment limits.
        ZkCable *c = new ZkCable(name, 1.0, ZkCableProperties::kGeometrySphere, 0.1, 0.5, 2.0, parts - 1.0, parts,
                                 ZkVector3(0, 0, 0), direction, 30, distanceJoint);
        c->getProperties()->setSleepTestEnabled(false);
        // Both frame counts at INT_MAX, with the sleep test off, keep either test from acting
        // during the few steps these tests take.
        c->getProperties()->setLODTestFrameCount(INT_MAX, INT_MAX);
        universe->addAssembly(c);
        if (!cable)
            cable = c;
        return c;
    }
    ZkPart *anchor(const ZkVector3 &at, double radius = 0.2)
    {
        ZkPart *p = new ZkPart(1.0);
        p->addGeometry(new Zk::ZkSphere(radius), static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1);
        p->setPosition(at.data());
        universe->addEntity(p);
        // Animated control is set after the part joins the universe; the anchor then stays where
        // it was put while the cable hangs from it.
        p->setControl(Zk::ZkEntity::kControlAnimated);
        return p;
    }
    ZkPart *first() const { return cable->getCablePart(0, 0); }
    ZkPart *last() const { return cable->getCableLastPart(0); }
    // A fastened end switches off collision between the first geometries of the fastened part and
    // the end part; this reads whether that pair is on.
    bool pairOn(const ZkPart *a, const ZkPart *b) const
    {
        return universe->getPairIntersectEnabled(a->getCollisionGeometry(0), b->getCollisionGeometry(0));
    }
    // The accessor's joint, looked up through it.
    ZkConstraint *jointOf(int end) const
    {
        // end indexes the cable's two accessors: 0 is the start, 1 the end; the returned getPart()
        // value is not used.
        Zk::CablePartAttachment *a = cable->getPartAttachments()[static_cast<size_t>(end)];
        a->getPart();
        return a->getConstraint();
    }
};

// A ball fastening creates the "registeredConstraints" assembly with one ball joint, the anchor in
// slot 0 and the first part in slot 1; the same type again keeps that joint, while another type
// swaps in a new joint at the same count.
TEST_F(CableAttachments, BallJointIsReusedThenReplacedWhateverClassWasThere)
{
    make();
    ZkPart *a = anchor(ZkVector3(-1, 0, 0)), *b = anchor(ZkVector3(11, 0, 0));
    cable->setAttachment(fastening(a, a->getPosition(), Attachment::kAttachmentBallAndSocket), 0);
    Zk::ZkAssembly *registered = cable->getRegisteredAssembly();
    ASSERT_NE(registered, nullptr);
    EXPECT_STREQ(registered->getName(), "registeredConstraints");
    ASSERT_EQ(registered->getConstraintCount(), 1);
    ZkConstraint *ball = registered->getConstraint(0);
    EXPECT_TRUE(ball->isOfExactClassType(Zk::ZkBallAndSocket::getStaticClassType()));
    EXPECT_EQ(ball->getPart(0), a);
    EXPECT_EQ(ball->getPart(1), first());
    EXPECT_TRUE(ball->isEnabled());
    EXPECT_EQ(jointOf(0), ball);

    cable->setAttachment(fastening(a, a->getPosition(), Attachment::kAttachmentBallAndSocket), 0);
    ASSERT_EQ(registered->getConstraintCount(), 1);
    EXPECT_EQ(registered->getConstraint(0), ball);

    cable->setAttachment(fastening(a, a->getPosition(), Attachment::kAttachmentRPRO), 0);
    ASSERT_EQ(registered->getConstraintCount(), 1);
    ZkConstraint *rpro = registered->getConstraint(0);
    EXPECT_TRUE(rpro->isOfExactClassType(Zk::ZkRPRO::getStaticClassType()));
    EXPECT_TRUE(rpro->isEnabled());
    // The accessor lets go of the deleted ball joint and finds its successor.
    EXPECT_EQ(jointOf(0), rpro);

    // A joint of another class the host registered at the end is replaced too.
    ZkConstraint *host = new Zk::ZkPrismatic();
    host->setParts(b, last());
    cable->registerAttachmentConstraint(host);
    ASSERT_EQ(registered->getConstraintCount(), 2);
    cable->setAttachment(fastening(b, b->getPosition(), Attachment::kAttachmentBallAndSocket), 1);
    ASSERT_EQ(registered->getConstraintCount(), 2);
    EXPECT_EQ(registered->getConstraint(0), rpro);
    EXPECT_TRUE(registered->getConstraint(1)->isOfExactClassType(Zk::ZkBallAndSocket::getStaticClassType()));
    EXPECT_EQ(jointOf(1), registered->getConstraint(1));
}

TEST_F(CableAttachments, RPROTypesFreeTheirAxesAndAreReadBack)
{
    // DBL_MAX holds an angular axis and 1e-100 frees it; the strengths are copied as given, so
    // EXPECT_EQ can compare them exactly.
    const double held = DBL_MAX, free = 1e-100;
    struct Case {
        int type;
        double x, y, z;
    } cases[] = {{Attachment::kAttachmentRPRO, held, held, held},
                 {Attachment::kAttachmentRPROFreeX, free, held, held},
                 {Attachment::kAttachmentRPROFreeY, held, free, held},
                 {Attachment::kAttachmentRPROFreeYZ, held, free, free}};
    make();
    ZkPart *a = anchor(ZkVector3(-1, 0, 0));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        cable->setAttachment(fastening(a, a->getPosition(), c.type), 0);
        ASSERT_EQ(cable->getRegisteredAssembly()->getConstraintCount(), 1);
        auto *rpro = static_cast<Zk::ZkRPRO *>(cable->getRegisteredAssembly()->getConstraint(0));
        ASSERT_TRUE(rpro->isOfExactClassType(Zk::ZkRPRO::getStaticClassType()));
        Zk::ZkReal s[3] = {0, 0, 0};
        rpro->getAngularStrength(s);
        EXPECT_EQ(s[0], c.x);
        EXPECT_EQ(s[1], c.y);
        EXPECT_EQ(s[2], c.z);
        // Orientation rows bend like a shortest segment: per-length torsion
        // (100000, 10000) and bending (10000, 1000) over 0.5 m.
        EXPECT_NEAR(rpro->getRelaxationStiffness(3), 200000.0, 1e-6);
        EXPECT_NEAR(rpro->getRelaxationDamping(3), 20000.0, 1e-6);
        EXPECT_NEAR(rpro->getRelaxationStiffness(4), 20000.0, 1e-6);
        EXPECT_NEAR(rpro->getRelaxationDamping(4), 2000.0, 1e-6);
        // The type is read back twice: recovered from the joint's strengths alone, and from the
        // attachment the cable stored.
        EXPECT_EQ(ZkCable::findAttachmentTypeFromConstraint(rpro), c.type);
        Attachment stored;
        cable->getAttachment(0, &stored);
        EXPECT_EQ(stored.getAttachmentType(), c.type);
    }
}

TEST_F(CableAttachments, TypeFoundFromAJoint)
{
    // Codes from a joint: 0 for null or disabled, 1 for a ball joint, 2 to 5 for RPRO strength
    // patterns, 6 for any other class.
    const double held = DBL_MAX, free = 1e-100;
    struct Case {
        const char *what;
        double x, y, z;
        int expected;
    } cases[] = {{"x tested first", free, free, held, 3},
                 {"y and z", held, free, free, 5},
                 {"y", held, free, held, 4},
                 {"z alone", held, held, free, 2},
                 {"all held", held, held, held, 2},
                 {"just above tiny", 1e-13, held, held, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A stack RPRO in no assembly or universe is enough: only its class, strengths and enabled
        // flag decide the code.
        Zk::ZkRPRO rpro;
        const Zk::ZkReal s[3] = {c.x, c.y, c.z};
        rpro.setAngularStrength(s);
        rpro.enable(true);
        EXPECT_EQ(ZkCable::findAttachmentTypeFromConstraint(&rpro), c.expected);
        // Disabling the same joint turns any strength pattern into 0.
        rpro.enable(false);
        EXPECT_EQ(ZkCable::findAttachmentTypeFromConstraint(&rpro), 0);
    }
    Zk::ZkBallAndSocket ball;
    ball.enable(true);
    EXPECT_EQ(ZkCable::findAttachmentTypeFromConstraint(&ball), 1);
    Zk::ZkPrismatic other;
    other.enable(true);
    EXPECT_EQ(ZkCable::findAttachmentTypeFromConstraint(&other), 6);
    EXPECT_EQ(ZkCable::findAttachmentTypeFromConstraint(nullptr), 0);
}

TEST_F(CableAttachments, NoneDisablesTheJointAndLetsThePartsCollideAgain)
{
    // Every type outside the known codes, 0 among them, reads as none: the joint is disabled but
    // kept (its pointer is still read), the collision pair comes back and the stored type reads 0.
    for (int none : {0, 9, -3}) {
        SCOPED_TRACE(none);
        make();
        ZkPart *b = anchor(ZkVector3(11, 0, 0));
        cable->setAttachment(fastening(b, b->getPosition(), Attachment::kAttachmentBallAndSocket), 1);
        ZkConstraint *joint = jointOf(1);
        ASSERT_NE(joint, nullptr);
        EXPECT_FALSE(pairOn(b, last()));
        cable->setAttachment(fastening(b, b->getPosition(), none), 1);
        EXPECT_FALSE(joint->isEnabled());
        EXPECT_TRUE(pairOn(b, last()));
        Attachment stored;
        cable->getAttachment(1, &stored);
        EXPECT_EQ(stored.getAttachmentType(), 0);
        // TearDown and SetUp give each iteration a fresh frame, and cable is cleared so the next
        // make() sets it again.
        TearDown();
        SetUp();
        cable = nullptr;
    }
}

TEST_F(CableAttachments, UnsetEndIsRebuiltFromItsJointOrReadsAsNone)
{
    make();
    Attachment a;
    // An end with no fastening and no joint reads as type 0 with axes x and y at the origin,
    // exactly.
    cable->getAttachment(0, &a);
    EXPECT_EQ(a.getAttachmentType(), 0);
    expectNear(a.getPrimaryAxis(), ZkVector3(1, 0, 0), 0);
    expectNear(a.getSecondaryAxis(), ZkVector3(0, 1, 0), 0);
    expectNear(a.getPosition(), ZkVector3(0, 0, 0), 0);

    ZkPart *b = anchor(ZkVector3(10.5, 0, 0));
    const Zk::ZkReal at[3] = {10.25, 0, 0}, axis[3] = {0, 0, 1};
    // A host's own ball joint at 10.25 m, midway between the last part at 10 m and the anchor at
    // 10.5 m; registering it is enough for getAttachment to rebuild type, part and point from it.
    ZkConstraint *host = new Zk::ZkBallAndSocket(b, last(), at, axis);
    EXPECT_TRUE(cable->registerAttachmentConstraint(host));
    EXPECT_FALSE(pairOn(b, last()));
    cable->getAttachment(1, &a);
    EXPECT_EQ(a.getAttachmentType(), Attachment::kAttachmentBallAndSocket);
    EXPECT_EQ(a.getPart(), b);
    Zk::ZkTransform tm;
    a.getTransform(tm);
    expectNear(tm.getTranslation(), ZkVector3(10.25, 0, 0), 1e-12);

    // Unregistering returns the collision pair and empties the assembly without deleting the
    // joint, which the host then deletes itself.
    cable->unregisterAttachmentConstraint(host);
    EXPECT_TRUE(pairOn(b, last()));
    EXPECT_EQ(cable->getRegisteredAssembly()->getConstraintCount(), 0);
    delete host;
}

TEST_F(CableAttachments, BothEndsFastenedLayTheCableStraightBetweenThePoints)
{
    // Spacings below the minimum 0.5 or above the maximum 2 change the
    // count: the fewest parts within the maximum (2 parts over 3 m take 3,
    // where length / maximum would take 1 and divide by zero), length /
    // minimum below it.
    struct Case {
        int start;
        double D;
        int parts;
    } cases[] = {{11, 6.0, 11}, {11, 30.0, 16}, {2, 3.0, 3}, {11, 3.0, 6}, {11, 2.5, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.D);
        make(false, "rope", c.start);
        // The offset (0.6 D, 0.8 D) is a 3-4-5 triangle, so the points lie exactly D apart.
        const ZkVector3 p0(0, 0, 5), p1(0.6 * c.D, 0.8 * c.D, 5);
        // Anchors sit 0.3 m outward of each point along x, so the fastening point differs from the
        // anchor's own position.
        ZkPart *a = anchor(p0 - ZkVector3(0.3, 0, 0)), *b = anchor(p1 + ZkVector3(0.3, 0, 0));
        cable->setAttachment(fastening(a, p0, Attachment::kAttachmentBallAndSocket), 0);
        cable->setAttachment(fastening(b, p1, Attachment::kAttachmentBallAndSocket), 1);
        const int n = cable->getCablePartCount(0);
        EXPECT_EQ(n, c.parts);
        expectNear(first()->getPosition(), p0, 1e-9);
        expectNear(last()->getPosition(), p1, 1e-9);
        const ZkVector3 u = (p1 - p0) / c.D;
        // Each spacing must be D / (n − 1), point along the line from p0 to p1, and stay within
        // the 0.5 and 2 m limits.
        for (int i = 1; i < n; ++i) {
            SCOPED_TRACE(i);
            const ZkVector3 d = cable->getCablePart(0, i)->getPosition() - cable->getCablePart(0, i - 1)->getPosition();
            EXPECT_NEAR(d.length(), c.D / (n - 1), 1e-9);
            EXPECT_NEAR(d.dot(u), d.length(), 1e-9);
            EXPECT_GE(d.length(), 0.5 - 1e-12);
            EXPECT_LE(d.length(), 2.0 + 1e-12);
        }
        // The cable runs along the line, and the end joint holds both points.
        expectNear(first()->getTransform().getRow(2), u, 1e-9);
        for (int end = 0; end < 2; ++end)
            expectNear(worldPosition(jointOf(end), 0), worldPosition(jointOf(end), 1), 1e-9);
        TearDown();
        SetUp();
        cable = nullptr;
    }
}

// The end part takes the fastening's point, the cable running along its
// primary axis, whichever way the cable was laid before.
TEST_F(CableAttachments, OneFastenedEndCarriesTheCableOntoTheFastening)
{
    // Laid along +x, slanted and along −x: the start must land on the point with the same result
    // each time.
    for (const ZkVector3 &laid : {ZkVector3(1, 0, 0), ZkVector3(0, 0.6, 0.8), ZkVector3(-1, 0, 0)}) {
        SCOPED_TRACE(laid[1]);
        make(false, "rope", 11, laid);
        ZkPart *a = anchor(ZkVector3(3, 4, 6));
        // The anchor is 0.5 m above the point, and the fastening's primary axis points down, its
        // secondary along x.
        const ZkVector3 at(3, 4, 5.5), down(0, 0, -1);
        cable->setAttachment(fastening(a, at, Attachment::kAttachmentBallAndSocket, down, ZkVector3(1, 0, 0)), 0);
        expectNear(first()->getPosition(), at, 1e-9);
        expectNear(first()->getTransform().getRow(2), down, 1e-9);
        expectNear(first()->getTransform().getRow(0), ZkVector3(1, 0, 0), 1e-9);
        // The 11 parts keep their 1 m spacing, so the last one lies 10 m down the primary axis.
        expectNear(last()->getPosition(), at + down * 10.0, 1e-9);
        ZkConstraint *joint = jointOf(0);
        ASSERT_NE(joint, nullptr);
        expectNear(worldPosition(joint, 0), at, 1e-9);
        expectNear(worldPosition(joint, 1), at, 1e-9);
        EXPECT_EQ(cable->getCablePartCount(0), 11);
        TearDown();
        SetUp();
        cable = nullptr;
    }
}

TEST_F(CableAttachments, BallJointCarriesTheWeightOfTheHangingCable)
{
    // 10 m at 1 kg/m hung from a resting anchor by its first part.
    make();
    universe->setGravity(0, 0, -9.81);
    // The anchor is 0.2 m above the fastening point at z = 5, so the first part hangs below the
    // ball.
    ZkPart *a = anchor(ZkVector3(0, 0, 5.2));
    cable->setAttachment(fastening(a, ZkVector3(0, 0, 5), Attachment::kAttachmentBallAndSocket, ZkVector3(0, 0, -1),
                                   ZkVector3(1, 0, 0)),
                         0);
    // 200 steps of 0.01 s give the hanging chain 2 s to come to rest.
    step(200);
    ZkConstraint *joint = jointOf(0);
    ASSERT_NE(joint, nullptr);
    Zk::ZkReal f[3] = {0, 0, 0};
    // Slot 1 is the cable's first part, so this is the force the joint puts on the cable.
    joint->getPartForce(1, f);
    // At rest the joint carries every part's weight (the first part has the
    // mass of a nominal segment too: 11 kg).
    double mass = 0;
    for (int i = 0; i < cable->getCablePartCount(0); ++i)
        mass += cable->getCablePart(0, i)->getMass();
    EXPECT_NEAR(mass, 11.0, 1e-12);
    // 11 kg × 9.81 = 107.91 N, to be met within 1e-4 of itself vertically, with under that much
    // sideways.
    const double weight = mass * 9.81;
    EXPECT_NEAR(std::fabs(f[2]), weight, 1e-4 * weight);
    EXPECT_NEAR(std::hypot(f[0], f[1]), 0, 1e-4 * weight);
    expectNear(first()->getPosition(), ZkVector3(0, 0, 5), 1e-3);
}

TEST_F(CableAttachments, EmptyAttachmentHoldsTheEndPartWhereItIs)
{
    make();
    const ZkVector3 where = last()->getPosition();
    Attachment empty;
    // Only the type is set: no part or transform is given, and the end must stay where it lay,
    // both joint points on it.
    empty.setAttachmentType(Attachment::kAttachmentBallAndSocket);
    cable->setAttachment(empty, 1);
    ZkConstraint *joint = jointOf(1);
    ASSERT_NE(joint, nullptr);
    EXPECT_TRUE(joint->isEnabled());
    expectNear(last()->getPosition(), where, 1e-9);
    expectNear(worldPosition(joint, 0), where, 1e-9);
    expectNear(worldPosition(joint, 1), where, 1e-9);
}

TEST_F(CableAttachments, FasteningsThatCannotBeLaidWarnAndLeaveTheCable)
{
    struct Case {
        const char *what;
        bool startOnTheWorld;
        const char *message;
    } cases[] = {{"both ends at one point", false, "cable start and end positions are the same"}};
    // A start fastened to the world is fastened too: the cable is laid
    // between the two points (test_cable_hook.cpp).
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make();
        const ZkVector3 p(2, 2, 2);
        ZkPart *a = anchor(p + ZkVector3(0, 0, 1)), *b = anchor(p - ZkVector3(0, 0, 1));
        cable->setAttachment(fastening(c.startOnTheWorld ? nullptr : a, p, Attachment::kAttachmentBallAndSocket), 0);
        // Positions are taken after the start's fastening has moved the cable, and the capture
        // starts only then, so only the second call's effect is measured.
        std::vector<ZkVector3> before;
        for (int i = 0; i < cable->getCablePartCount(0); ++i)
            before.push_back(cable->getCablePart(0, i)->getPosition());
        Capture capture;
        cable->setAttachment(fastening(b, c.startOnTheWorld ? p + ZkVector3(5, 0, 0) : p,
                                       Attachment::kAttachmentBallAndSocket),
                             1);
        EXPECT_EQ(Capture::count(capture.warnings, c.message), 1);
        ASSERT_EQ(cable->getCablePartCount(0), static_cast<int>(before.size()));
        for (int i = 0; i < cable->getCablePartCount(0); ++i)
            expectNear(cable->getCablePart(0, i)->getPosition(), before[static_cast<size_t>(i)], 0);
        TearDown();
        SetUp();
        cable = nullptr;
    }
}

TEST_F(CableAttachments, BadRequestsWarnAndChangeNothing)
{
    make();
    ZkPart *a = anchor(ZkVector3(-1, 0, 0));
    Capture capture;
    // End index 2 is out of range: the call warns and no registered assembly is created.
    cable->setAttachment(fastening(a, a->getPosition(), 1), 2);
    EXPECT_EQ(cable->getRegisteredAssembly(), nullptr);
    Attachment out;
    cable->getAttachment(-1, &out);
    cable->getAttachment(0, nullptr);
    // The bad index and the null output each warn, making three warnings.
    EXPECT_EQ(capture.warnings.size(), 3u);
    cable->registerAttachmentConstraint(nullptr);
    cable->unregisterAttachmentConstraint(nullptr);
    // Null joints to register or unregister add no message at all: the total stays at three.
    EXPECT_EQ(capture.total(), 3u);
    // A frame that is not a number fastens nothing.
    cable->setAttachment(fastening(a, ZkVector3(NAN, 0, 0), 1), 0);
    EXPECT_EQ(Capture::count(capture.warnings, "the attachment's frame is not finite"), 1);
    EXPECT_EQ(cable->getRegisteredAssembly(), nullptr);
    Zk::ZkBallAndSocket loose;
    // A loose joint, when the cable holds no registered ones, gets its own warning.
    cable->unregisterAttachmentConstraint(&loose);
    EXPECT_EQ(Capture::count(capture.warnings, "There are no registered constraints for this cable"), 1);
    // Another assembly's joint stays there, and the host hears so.
    {
        Capture other;
        Zk::ZkAssembly *owner = new Zk::ZkAssembly();
        const Zk::ZkReal at[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
        ZkConstraint *held = new Zk::ZkBallAndSocket(a, first(), at, axis);
        owner->addConstraint(held);
        // A joint owned by another assembly is refused: it stays with its owner and is not added
        // to the cable's registered assembly.
        EXPECT_FALSE(cable->registerAttachmentConstraint(held));
        EXPECT_EQ(Capture::count(other.warnings, "the constraint belongs to another assembly; nothing changed"), 1);
        EXPECT_EQ(held->getAssembly(), owner);
        EXPECT_EQ(cable->getRegisteredAssembly()->getConstraintCount(), 0);
        EXPECT_FALSE(cable->registerAttachmentConstraint(nullptr));
        delete owner;
    }
    // A cable without parts has no ends to fasten.
    cable_fixture::RecordCable empty;
    empty.setAttachment(fastening(a, a->getPosition(), 1), 0);
    EXPECT_EQ(empty.getRegisteredAssembly(), nullptr);
}

TEST_F(CableAttachments, AccessorsFollowTheJointAndKeepItsFrameOrthogonal)
{
    make();
    const auto &accessors = cable->getPartAttachments();
    ASSERT_EQ(accessors.size(), 2u);
    EXPECT_EQ(accessors[0]->getIndex(), 0);
    EXPECT_EQ(accessors[1]->getIndex(), 1);
    // No joint yet: nothing to read, setters change nothing.
    EXPECT_EQ(accessors[0]->getPart(), nullptr);
    expectNear(accessors[0]->getPositionRel(), ZkVector3(0, 0, 0), 0);
    expectNear(accessors[0]->getPrimaryAxisRel(), ZkVector3(0, 0, 0), 0);
    accessors[0]->setPositionRel(ZkVector3(1, 2, 3));
    // Brought up to date, the accessor fastens its end with a ball joint.
    accessors[1]->refresh();
    EXPECT_TRUE(jointOf(1) && jointOf(1)->isOfExactClassType(Zk::ZkBallAndSocket::getStaticClassType()));

    ZkPart *a = anchor(ZkVector3(-1, 0, 0)), *b = anchor(ZkVector3(-2, 0, 0));
    cable->setAttachment(fastening(a, a->getPosition(), 1), 0);
    Zk::AttachmentInterface *end = accessors[0];
    EXPECT_EQ(end->getPart(), a);
    end->setPositionRel(ZkVector3(0.1, 0.2, 0.3));
    expectNear(end->getPositionRel(), ZkVector3(0.1, 0.2, 0.3), 1e-12);
    const ZkVector3 axes[] = {ZkVector3(0, 1, 1) / std::sqrt(2.0), ZkVector3(1, 1, 0) / std::sqrt(2.0),
                              ZkVector3(0.6, 0, 0.8)};
    for (const ZkVector3 &axis : axes) {
        // Setting the primary axis keeps it exact and moves the secondary to stay orthogonal to
        // it.
        end->setPrimaryAxisRel(axis);
        expectNear(end->getPrimaryAxisRel(), axis, 1e-12);
        EXPECT_NEAR(end->getPrimaryAxisRel().dot(end->getSecondaryAxisRel()), 0, 1e-12);
        // side is not orthogonal to axis (for the first axis their dot is 0.5 + 0.5 / √2 ≈ 0.85),
        // so reading the secondary back exactly means the primary is the axis that moves.
        const ZkVector3 side(-axis[1], axis[0] + axis[2], 0.5);
        end->setSecondaryAxisRel(side / side.length());
        expectNear(end->getSecondaryAxisRel(), side / side.length(), 1e-12);
        EXPECT_NEAR(end->getPrimaryAxisRel().dot(end->getSecondaryAxisRel()), 0, 1e-12);
    }
    // Changing the accessor's part moves the joint's slot 0 to the new part.
    end->setPart(b);
    EXPECT_EQ(jointOf(0)->getPart(0), b);
}

TEST_F(CableAttachments, StepKeepsFastenedPartsFromTouchingTheEndParts)
{
    // Type 1 (ball) against 0 (none): only a fastening keeps the anchor from touching the end
    // parts.
    for (int type : {1, 0}) {
        SCOPED_TRACE(type);
        make();
        // A ball around the first part, reaching into part 1's sphere.
        ZkPart *a = anchor(ZkVector3(0, 0, 0), 1.0);
        cable->setAttachment(fastening(a, ZkVector3(0, 0, 0), type), 0);
        int touching = 0;
        for (int i = 0; i < 3; ++i) {
            step();
            for (auto it = a->dynamicsContactBegin(); it != a->dynamicsContactEnd(); ++it)
                ++touching;
            // Between steps the pair with part 1 is on again.
            EXPECT_TRUE(pairOn(a, cable->getCablePart(0, 1)));
        }
        if (type == 1)
            EXPECT_EQ(touching, 0);
        else
            EXPECT_GT(touching, 0);
        TearDown();
        SetUp();
        cable = nullptr;
    }
}

// The pairs switched off for the step are watched for deletion: an outside
// part deleted after a step (its pairs still listed), then the cable, leave
// nothing that hears of the end parts' deletion (checked by the
// sanitizers of the debug configuration).
TEST_F(CableAttachments, OutsidePartDeletedBeforeTheCableLeavesNothingWatching)
{
    make();
    ZkPart *a = anchor(ZkVector3(0, 0, 0), 1.0);
    cable->setAttachment(fastening(a, ZkVector3(0, 0, 0), Attachment::kAttachmentBallAndSocket), 0);
    step(2);
    // The anchor goes while its pairs with the end parts are still listed, then the cable, with
    // steps between.
    universe->removeEntity(a);
    delete a;
    step(2);
    universe->removeAssembly(cable);
    delete cable;
    cable = nullptr;
    step();
}

TEST_F(CableAttachments, DistanceJointSpansFromTheFastenedOutsideParts)
{
    make(true);
    // The second cable is made after cable is set, so it stays "other" and only lends a part
    // below.
    ZkCable *other = make(false, "other");
    ZkPart *a = anchor(ZkVector3(-1, 0, 0)), *b = anchor(ZkVector3(11, 0, 0));
    ZkConstraint *joint = cable->getDistanceJoint();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getPart(0), first());
    // Two outside fastenings move the distance joint's slots from the cable's end parts onto the
    // anchors.
    cable->setAttachment(fastening(a, ZkVector3(-0.5, 0, 0), 1, ZkVector3(1, 0, 0)), 0);
    cable->setAttachment(fastening(b, ZkVector3(10.5, 0, 0), 1), 1);
    EXPECT_EQ(joint->getPart(0), a);
    EXPECT_EQ(joint->getPart(1), b);
    EXPECT_TRUE(joint->isEnabled());
    // A part of another cable is not an outside object; an end let go
    // takes the cable's own part back.
    ZkPart *otherPart = other->getCablePart(0, 3);
    // A fastening on another cable's part counts as no outside object, so slot 1 returns to the
    // last part.
    cable->setAttachment(fastening(otherPart, otherPart->getPosition(), 1), 1);
    EXPECT_EQ(joint->getPart(1), last());
    // Type 0 lets the start go, and slot 0 returns to the first part.
    cable->setAttachment(fastening(a, ZkVector3(-0.5, 0, 0), 0), 0);
    EXPECT_EQ(joint->getPart(0), first());
}

} // namespace test_cable_attachments
