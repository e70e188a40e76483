// The joint row builders: how many rows each joint builds in each state, that
// every position row's Jacobian is the rate of its error (finite differences
// over moved bodies), and the particular rows of the hinge family.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtjoints.h"
#include "kdt/src/kdtrowbuilders.h"
#include "rows_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_joint_rows {

using rowtest::Scene;

namespace {

enum State { kFree, kStops, kLocked, kMotor, kStopsLocked };

// Puts every served limit of a joint into a state. Stops at [10, 11] lie
// beyond any coordinate of the scene, so an active limit sits at its lower stop.
void setLimits(LokdConstraintID c, State state, int firstLimit = 0)
{
    for (int i = firstLimit; i < KdtConstraintGetLimitCount(c); ++i) {
        LokdLimitID l = KdtConstraintGetLimit(c, i);
        if (state == kStops || state == kStopsLocked) {
            LokdcSingleLimit s;
            KdtSingleLimitReset(&s);
            KdtSingleLimitSetStop(&s, 11.0);
            KdtLimitSetUpperLimit(l, &s);
            KdtSingleLimitSetStop(&s, 10.0);
            KdtLimitSetLowerLimit(l, &s);
            KdtLimitActivateLimits(l, 1);
        }
        if (state == kLocked || state == kStopsLocked)
            KdtLimitSetLock(l, 10.5, -DBL_MAX, DBL_MAX);
        if (state == kMotor)
            KdtLimitSetMotor(l, 1.0, -10.0, 10.0);
    }
}

void enableFriction(LokdConstraintID c)
{
    for (LokdConstraintFriction &f : c->bclH.friction) {
        KdtConstraintFrictionSetEnabled(&f, true);
        f.maxForce = 1.0;
    }
}

// Two bodies in general poses and a joint between them attached near both,
// primary axis along (1, 2, 2)/3. The double hinge's attachments are apart
// (its rows need a link).
struct JointScene : Scene {
    LokdConstraintID joint = nullptr;
    JointScene(LokdConstraintID (*create)(LokdWorld *))
    {
        LokdBodyID b0 = addBody(2.0, 0.3, 0.1, 0.2, 0.3);
        LokdBodyID b1 = addBody(3.0, 0.5, 1.0, -0.2, 0.4);
        KdtBodySetQuaternion(b0, 0.9, 0.1, -0.3, 0.2);
        KdtBodySetQuaternion(b1, 0.8, -0.2, 0.1, 0.4);
        joint = add(create(world), b0, b1, [](LokdConstraintID c) {
            KdtConstraintSetPosition(c, 0.6, 0.1, 0.35);
            KdtConstraintSetAxis(c, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
            if (c->bclH.typeId == kLokdConstraintTypeDoubleHinge)
                KdtConstraintBodySetPosition(c, 0, 0.6, 0.4, 0.15);
        });
    }
    int build()
    {
        pack();
        return rowCount[0];
    }
};

struct TypeRows {
    const char *name;
    LokdConstraintID (*create)(LokdWorld *);
    int firstLimit;   // limits the builder serves in the standard way start here
    int free, stops, locked, motor, stopsLocked, friction;  // rows by state; friction: free + friction rows
};

// Rows by joint and state: the geometric rows, one row per served limit (two
// at a stop while locked), six friction rows when all members are on.
const TypeRows kTypeRows[] = {
    {"BSJoint", KdtBSJointCreate, 0, 3, 3, 3, 3, 3, 9},
    {"Hinge", KdtHingeCreate, 0, 5, 6, 6, 6, 7, 11},
    {"Prismatic", KdtPrismaticCreate, 0, 5, 6, 6, 6, 7, 11},
    {"RPRO", KdtRPROJointCreate, 0, 6, 6, 6, 6, 6, 12},
    {"Universal", KdtUniversalCreate, 0, 4, 6, 6, 6, 8, 10},
    {"Homokinetic", KdtHomokineticCreate, 0, 4, 4, 4, 4, 4, 10},
    {"Linear1", KdtLinear1Create, 0, 1, 1, 1, 1, 1, 7},
    {"Linear2", KdtLinear2Create, 0, 2, 2, 2, 2, 2, 8},
    {"Linear3", KdtLinear3Create, 0, 3, 3, 3, 3, 3, 9},
    {"Angular3", KdtAngular3Create, 0, 3, 3, 3, 3, 3, 9},
    {"Cylindrical", KdtCylindricalCreate, 0, 4, 6, 6, 6, 8, 10},
    {"DoubleHinge", KdtDoubleHingeCreate, 1, 4, 6, 6, 6, 8, 4},
    {"A1P3", KdtA1P3JointCreate, 0, 2, 6, 6, 6, 10, 8},
    {"A2P3", KdtA2P3JointCreate, 0, 1, 6, 6, 6, 11, 7},
    {"MotorJoint", KdtMotorJointCreate, 0, 0, 1, 1, 1, 1, 0},
};

} // namespace

TEST(JointRows, RowCountsByJointAndState)
{
    for (const TypeRows &t : kTypeRows) {
        const State states[] = {kFree, kStops, kLocked, kMotor, kStopsLocked};
        const int expected[] = {t.free, t.stops, t.locked, t.motor, t.stopsLocked};
        for (int s = 0; s < 5; ++s) {
            JointScene scene(t.create);
            setLimits(scene.joint, states[s], t.firstLimit);
            EXPECT_EQ(scene.build(), expected[s]) << t.name << " state " << s;
            EXPECT_EQ(scene.part.input->num_rows, expected[s]) << t.name << " state " << s;
        }
        JointScene scene(t.create);
        enableFriction(scene.joint);
        EXPECT_EQ(scene.build(), t.friction) << t.name << " with friction";
    }
}

TEST(JointRows, LargestBuildsFitTheRowArrays)
{
    // Every limit at a stop while locked and all six friction members on: the
    // prismatic joint gives 2 + 3 + 2 + 6 = 13 rows and the A1P3 joint
    // 2 + 8 + 6 = 16, each within its maxRows. The A2P3 joint would need
    // 1 + 10 + 6 = 17: it builds the 16 its maxRows and the row arrays hold,
    // leaving out its last friction member (angular about axis 2), a turn
    // that its perpendicularity row and its locked limits already hold.
    struct Case {
        const char *name;
        LokdConstraintID (*create)(LokdWorld *);
        int rows, frictionRows;
    } cases[] = {{"Prismatic", KdtPrismaticCreate, 13, 6}, {"A1P3", KdtA1P3JointCreate, 16, 6},
                 {"A2P3", KdtA2P3JointCreate, 16, 5}};
    for (const Case &k : cases) {
        JointScene scene(k.create);
        setLimits(scene.joint, kStopsLocked);
        enableFriction(scene.joint);
        EXPECT_EQ(scene.joint->bclH.maxRows, k.name[0] == 'P' ? 13 : 16) << k.name;
        EXPECT_EQ(scene.build(), k.rows) << k.name;
        EXPECT_EQ(scene.part.input->num_rows, k.rows) << k.name;
        // The friction members take the last rows, in order, as long as there is room.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(scene.joint->bclH.friction[i].lastStepRow,
                      i < k.frictionRows ? k.rows - k.frictionRows + i : 0)
                << k.name << " friction " << i;
    }
    EXPECT_EQ(kLokdConstraintMaxRows, 16);
    EXPECT_EQ(kKdtKorMaxConstraintRows, 16);
}

TEST(JointRows, BuildNeverWritesPastTheReservedRows)
{
    // A joint whose maxRows is below what its state asks for is cut at maxRows
    // (the friction rows go first); the rows of the next constraint are safe.
    JointScene scene(KdtA2P3JointCreate);
    setLimits(scene.joint, kStopsLocked);
    enableFriction(scene.joint);
    scene.joint->bclH.maxRows = 12;
    EXPECT_EQ(scene.build(), 12);
    EXPECT_EQ(scene.joint->bclH.friction[0].lastStepRow, 11);
    EXPECT_EQ(scene.joint->bclH.friction[1].lastStepRow, 0);
}

// --- every position row's Jacobian is the rate of its error ----------------------

namespace {

// Moves both bodies by their velocities over dt (signed) along a straight
// line and a constant-axis turn.
void moveBodies(Scene &s, double dt)
{
    for (LokdBodyID b : s.bodies) {
        KdtKorBody &k = b->korBody;
        for (int i = 0; i < 3; ++i)
            k.comTransform[12 + i] += dt * k.linearVelocity[i];
        KaQuaternionIntegrate(k.quaternion, k.angularVelocity, dt);
        KaQuaternionToTM(k.comTransform, k.quaternion);
    }
}

struct Pose {
    KaMatrix4 com[2];
    KaVector4 q[2];
};

Pose savePose(Scene &s)
{
    Pose p;
    for (int i = 0; i < 2; ++i) {
        KaMatrix4Copy(p.com[i], s.bodies[i]->korBody.comTransform);
        KaVector4Copy(p.q[i], s.bodies[i]->korBody.quaternion);
    }
    return p;
}

void restorePose(Scene &s, const Pose &p)
{
    for (int i = 0; i < 2; ++i) {
        KaMatrix4Copy(s.bodies[i]->korBody.comTransform, p.com[i]);
        KaVector4Copy(s.bodies[i]->korBody.quaternion, p.q[i]);
    }
}

// Checks (xi(+dt) - xi(-dt)) / 2dt = J v for every position row of the
// scene's joint.
void expectJacobiansAreRates(JointScene &s, const std::string &name)
{
    const double v[2][6] = {{0.3, -0.2, 0.5, 0.7, -0.4, 0.9}, {-0.6, 0.1, 0.2, -0.3, 0.8, 0.5}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3; ++k) {
            s.bodies[i]->korBody.linearVelocity[k] = v[i][k];
            s.bodies[i]->korBody.angularVelocity[k] = v[i][3 + k];
        }
    const double dt = 1e-5;
    const Pose pose = savePose(s);
    moveBodies(s, dt);
    const int n = s.build();
    ASSERT_GT(n, 0) << name;
    std::vector<double> plus(s.part.input->xi, s.part.input->xi + n);
    restorePose(s, pose);
    moveBodies(s, -dt);
    ASSERT_EQ(s.build(), n) << name;
    std::vector<double> minus(s.part.input->xi, s.part.input->xi + n);
    restorePose(s, pose);
    ASSERT_EQ(s.build(), n) << name;
    const KdtKorInput *in = s.part.input;
    for (int r = 0; r < n; ++r) {
        if (!(in->row_flags[r] & kLokdRowPosition))
            continue;
        double rate = 0.0;
        for (int b = 0; b < in->num_blocks; ++b) {
            const KdtKorBody *body = in->block_body[b];
            const double *J = in->block_jacobian[b] + 6 * r;
            rate += rowtest::Dot(J, body->linearVelocity) + rowtest::Dot(J + 3, body->angularVelocity);
        }
        const double fd = (plus[r] - minus[r]) / (2.0 * dt);
        EXPECT_NEAR(rate, fd, 1e-7 * (1.0 + std::fabs(fd))) << name << " row " << r;
    }
}

} // namespace

TEST(JointRows, EveryPositionRowsJacobianIsTheRateOfItsError)
{
    // All limits at a stop while locked, so that stop and lock rows (and the
    // double hinge's axis-angle rows) are checked with the geometric ones.
    for (const TypeRows &t : kTypeRows) {
        JointScene scene(t.create);
        setLimits(scene.joint, kStopsLocked, t.firstLimit);
        expectJacobiansAreRates(scene, t.name);
    }
    // The other shapes of the shared pieces: point rows along an attachment
    // frame, perpendicular hinge rows around a fast-spinning body, the two
    // rows of an angular 3 with its rotation free, and the lock.
    struct Variant {
        const char *name;
        LokdConstraintID (*create)(LokdWorld *);
        std::function<void(JointScene &)> set;
    } variants[] = {
        {"Hinge frame 0", KdtHingeCreate,
         [](JointScene &s) { reinterpret_cast<LokdHinge *>(s.joint)->linearAxisReferencePartIndex = 0; }},
        {"Hinge frame 1", KdtHingeCreate,
         [](JointScene &s) { reinterpret_cast<LokdHinge *>(s.joint)->linearAxisReferencePartIndex = 1; }},
        {"Hinge spin 0", KdtHingeCreate, [](JointScene &s) { KdtBodySetFastSpinAxis(s.bodies[0], 0, 0, 1); }},
        {"Hinge spin 1", KdtHingeCreate, [](JointScene &s) { KdtBodySetFastSpinAxis(s.bodies[1], 0, 1, 0); }},
        {"Angular3 free", KdtAngular3Create, [](JointScene &s) { KdtAngular3EnableRotation(s.joint, 1); }},
        {"Lock", KdtHingeCreate, [](JointScene &s) { s.joint->rowBuilder = KdtBclAddLock; }},
        {"Prismatic motor", KdtPrismaticCreate,
         [](JointScene &s) { KdtLimitSetMotor(KdtConstraintGetLimit(s.joint, 0), 1, -1, 1); }},
    };
    for (const Variant &k : variants) {
        JointScene scene(k.create);
        k.set(scene);
        expectJacobiansAreRates(scene, k.name);
    }
}

// --- the rows of particular joints ----------------------------------------------------

TEST(JointRows, HingeRowsDependOnFastSpin)
{
    // Without fast spin the two angular rows are orientation rows (position
    // errors of about half the misalignment); with slot 0 spinning fast they
    // are the perpendicularity rows W0.0 . W1.1 and W0.0 . W1.2.
    JointScene plain(KdtHingeCreate);
    plain.build();
    EXPECT_EQ(plain.part.input->row_flags[3] & ~kLokdRowSoftnessGiven, kLokdRowAngular | kLokdRowPosition);

    JointScene spin(KdtHingeCreate);
    KdtBodySetFastSpinAxis(spin.bodies[0], 0, 0, 1);
    ASSERT_EQ(KdtBclFastSpinBody(&spin.joint->bclH), 0);
    // Misalign the axes: turn body 1 a little.
    KaVector4 &q = spin.bodies[1]->korBody.quaternion;
    KaVector3 w = {0.05, 0.02, 0.0};
    KaQuaternionIntegrate(q, w, 1.0);
    KaQuaternionToTM(spin.bodies[1]->korBody.comTransform, q);
    spin.build();
    KaMatrix4 w0, w1;
    rowtest::Frame(spin.joint, 0, w0);
    rowtest::Frame(spin.joint, 1, w1);
    EXPECT_NEAR(spin.part.input->xi[3], rowtest::Dot(w0, w1 + 4), 1e-14);
    EXPECT_NEAR(spin.part.input->xi[4], rowtest::Dot(w0, w1 + 8), 1e-14);
}

TEST(JointRows, MotorJointNeverAddsASecondRow)
{
    // At a stop while locked a hinge adds the stop row and the lock row; the
    // motor joint adds the stop row only.
    JointScene motor(KdtMotorJointCreate);
    setLimits(motor.joint, kStopsLocked);
    EXPECT_EQ(motor.build(), 1);
    EXPECT_EQ(motor.part.input->lo[0], 0.0); // one-sided: the lower stop
    EXPECT_EQ(motor.part.input->hi[0], DBL_MAX);

    // A free motor joint adds nothing and takes no row of the input.
    JointScene idle(KdtMotorJointCreate);
    EXPECT_EQ(idle.build(), 0);
    EXPECT_EQ(idle.part.input->num_rows, 0);
}

namespace {

std::string g_warnings;
void captureWarning(int, const char *text) { g_warnings += text; }

} // namespace

TEST(JointRows, LockHoldsEverythingWhateverTheType)
{
    // Six rows for every type that can be locked (maxRows above 5). A record
    // that reserved fewer rows gets none, with a warning, rather than rows
    // written over the next constraint's.
    g_warnings.clear();
    KaOutputFunction old = KaSetWarningOutput(captureWarning);
    const int oldLevel = KaGetWarningLevel();
    KaSetWarningLevel(100);
    for (const TypeRows &t : kTypeRows) {
        JointScene scene(t.create);
        setLimits(scene.joint, kStopsLocked, t.firstLimit);
        enableFriction(scene.joint);
        scene.joint->rowBuilder = KdtBclAddLock;
        const int expected = scene.joint->bclH.maxRows > 5 ? 6 : 0;
        EXPECT_EQ(scene.build(), expected) << t.name;
        EXPECT_EQ(scene.part.input->num_rows, expected) << t.name;
    }
    KaSetWarningOutput(old);
    KaSetWarningLevel(oldLevel);
    EXPECT_NE(g_warnings.find("no room for 6 rows"), std::string::npos);
}

TEST(JointRows, VelocityPointAsksForTheRelativeVelocity)
{
    // Type 6 has no creator: a ball joint record given the velocity point's
    // builder and data (u0 in attachment 0's axes, u1 in the world for a slot
    // without solver body) asks for J v = w0 - w1 with w0 = u0 turned into the
    // world by W0.
    Scene s;
    LokdBodyID b = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
    LokdConstraintID c = s.add(KdtBSJointCreate(s.world), b, nullptr, [](LokdConstraintID k) {
        KdtConstraintSetPosition(k, 0.0, 0.0, 0.0);
        KdtConstraintSetAxis(k, 0.0, 1.0, 0.0);
    });
    c->rowBuilder = KdtBclAddVelocityPoint;
    KaReal *u = static_cast<KaReal *>(KdtConstraintGetTypeData(c));
    const KaReal data[6] = {2.0, 0.0, 0.0, 0.0, 0.0, 0.5};
    for (int i = 0; i < 6; ++i)
        u[i] = data[i];
    s.pack();
    ASSERT_EQ(s.rowCount[0], 3);
    // W0's primary axis is world y: w0 = (0, 2, 0); w1 = (0, 0, 0.5); the
    // velocity terms are -(w0 - w1) component by component.
    const KaVector3 rel = {0.0, 2.0, -0.5};
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(s.part.input->c[j], -rel[j], 1e-12) << j;
}

} // namespace test_joint_rows
