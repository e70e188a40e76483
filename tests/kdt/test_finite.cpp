// Values that are not finite are refused by the setters of bodies,
// constraints, contacts and the world, in both configurations: a warning
// names the call and the records stay exactly as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtrelaxation.h"
#include "kdt/src/kdtrprojoint.h"
#include "kdt/src/kdtspring.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_finite {

namespace {

// Quiet NaN and positive infinity; the loops below also use -kInf, so both signs of infinity are
// tried.
const KaReal kNaN = std::numeric_limits<KaReal>::quiet_NaN();
const KaReal kInf = std::numeric_limits<KaReal>::infinity();

// Two bodies joined by a hinge, and a contact on body 0, in a world with gravity.
class FiniteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = KdtWorldCreate(4, 4);
        ASSERT_NE(world, nullptr);
        KdtWorldSetGravity(world, 0, -9.81, 0);
        b0 = KdtBodyCreate(world);
        b1 = KdtBodyCreate(world);
        // b0 is moved to x = 1, so the hinge at 0.5 lies between the two bodies.
        KdtBodySetPosition(b0, 1, 0, 0);
        KdtBodyEnable(b0);
        KdtBodyEnable(b1);
        hinge = KdtHingeCreate(world);
        KdtConstraintSetBodies(hinge, b0, b1);
        KdtConstraintSetPosition(hinge, 0.5, 0, 0);
        KdtConstraintSetAxis(hinge, 0, 0, 1);
        KdtConstraintEnable(hinge);
        contact = KdtContactCreate(world);
        // The contact has b0 and no second body.
        LokdContactSetBodies(contact, b0, nullptr);
    }
    void TearDown() override { KdtWorldDestroy(world); }

public:
    // Every byte the setters could change.
    std::vector<char> state() const
    {
        // The raw bytes of both bodies, the hinge and contact records and the gravity vector are
        // joined into one buffer. Comparing two snapshots byte for byte shows whether a refused
        // call wrote anything.
        std::vector<char> s;
        auto add = [&s](const void *p, size_t n) {
            const char *c = static_cast<const char *>(p);
            s.insert(s.end(), c, c + n);
        };
        add(b0, sizeof(LokdBody));
        add(b1, sizeof(LokdBody));
        // Each constraint is copied at the full union size, so the fields of either type's layout
        // are covered.
        const size_t record = static_cast<size_t>(getLokdConstraintUnionSize());
        add(hinge, record);
        add(contact, record);
        add(world->gravity, sizeof(world->gravity));
        return s;
    }

    LokdWorldID world = nullptr;
    LokdBodyID b0 = nullptr, b1 = nullptr;
    LokdConstraintID hinge = nullptr, contact = nullptr;
};

// The name labels failures and is also the prefix the expected warning must contain.
struct Setter {
    const char *name;
    std::function<void(FiniteTest &, KaReal)> call;
};

} // namespace

TEST_F(FiniteTest, SettersRefuseNaNAndInfinityAndChangeNothing)
{
    // A valid transform with translation (2, 3, 4). Each lambda below copies it and puts the bad
    // value into a single element, so that element alone makes the input invalid.
    KaMatrix4 tm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    // Identity orientation and inertia; one diagonal element is replaced in the same way.
    KaMatrix3 m3 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const std::vector<Setter> setters = {
        {"KdtBodySetLinearVelocity", [](FiniteTest &t, KaReal v) { KdtBodySetLinearVelocity(t.b0, 1, v, 1); }},
        {"KdtBodySetAngularVelocity", [](FiniteTest &t, KaReal v) { KdtBodySetAngularVelocity(t.b0, v, 0, 0); }},
        {"KdtBodySetLinearVelocityDamping", [](FiniteTest &t, KaReal v) { KdtBodySetLinearVelocityDamping(t.b0, v); }},
        {"KdtBodySetAngularVelocityDamping",
         [](FiniteTest &t, KaReal v) { KdtBodySetAngularVelocityDamping(t.b0, v); }},
        {"KdtBodyAddForce", [](FiniteTest &t, KaReal v) { KdtBodyAddForce(t.b0, 0, 0, v); }},
        {"KdtBodyAddForceAtPosition",
         [](FiniteTest &t, KaReal v) { KdtBodyAddForceAtPosition(t.b0, 1, 0, 0, 0, v, 0); }},
        {"KdtBodyAddForceAtLocalPosition",
         [](FiniteTest &t, KaReal v) { KdtBodyAddForceAtLocalPosition(t.b0, 1, 0, 0, v, 0, 0); }},
        {"KdtBodyAddTorque", [](FiniteTest &t, KaReal v) { KdtBodyAddTorque(t.b0, 0, v, 0); }},
        {"KdtBodyAddImpulse", [](FiniteTest &t, KaReal v) { KdtBodyAddImpulse(t.b0, v, 0, 0); }},
        {"KdtBodyAddImpulseAtPosition",
         [](FiniteTest &t, KaReal v) { KdtBodyAddImpulseAtPosition(t.b0, 1, 0, 0, 0, 0, v); }},
        {"KdtBodySetTransform",
         [tm](FiniteTest &t, KaReal v) {
             KaMatrix4 m;
             std::memcpy(m, tm, sizeof m);
             m[13] = v;
             KdtBodySetTransform(t.b0, m);
         }},
        {"KdtBodySetTransformAndUpdateConstraintAttachments",
         [tm](FiniteTest &t, KaReal v) {
             KaMatrix4 m;
             std::memcpy(m, tm, sizeof m);
             m[5] = v;
             KdtBodySetTransformAndUpdateConstraintAttachments(t.b0, m);
         }},
        {"KdtBodyMoveTo",
         [tm](FiniteTest &t, KaReal v) {
             KaMatrix4 m;
             std::memcpy(m, tm, sizeof m);
             m[0] = v;
             KdtBodyMoveTo(t.b0, m, 0.01);
         }},
        {"KdtBodySetPosition", [](FiniteTest &t, KaReal v) { KdtBodySetPosition(t.b0, 0, 0, v); }},
        {"KdtBodySetOrientation",
         [m3](FiniteTest &t, KaReal v) {
             KaMatrix3 m;
             std::memcpy(m, m3, sizeof m);
             m[4] = v;
             KdtBodySetOrientation(t.b0, m);
         }},
        {"KdtBodySetQuaternion", [](FiniteTest &t, KaReal v) { KdtBodySetQuaternion(t.b0, 1, v, 0, 0); }},
        {"KdtBodySetMass", [](FiniteTest &t, KaReal v) { KdtBodySetMass(t.b0, v); }},
        {"KdtBodySetMassAndScaleInertia", [](FiniteTest &t, KaReal v) { KdtBodySetMassAndScaleInertia(t.b0, v); }},
        {"KdtBodySetInertiaTensor",
         [m3](FiniteTest &t, KaReal v) {
             KaMatrix3 m;
             std::memcpy(m, m3, sizeof m);
             m[8] = v;
             KdtBodySetInertiaTensor(t.b0, m);
         }},
        {"KdtBodySetSphericalInertiaTensor",
         [](FiniteTest &t, KaReal v) { KdtBodySetSphericalInertiaTensor(t.b0, v); }},
        {"KdtBodySetCenterOfMassRelativeTransform",
         [tm](FiniteTest &t, KaReal v) {
             KaMatrix4 m;
             std::memcpy(m, tm, sizeof m);
             m[12] = v;
             KdtBodySetCenterOfMassRelativeTransform(t.b0, m);
         }},
        {"KdtBodySetFastSpinAxis", [](FiniteTest &t, KaReal v) { KdtBodySetFastSpinAxis(t.b0, 1, v, 0); }},
        {"KdtBodySetFastSpinAxisRel", [](FiniteTest &t, KaReal v) { KdtBodySetFastSpinAxisRel(t.b0, v, 1, 0); }},
        {"KdtWorldSetGravity", [](FiniteTest &t, KaReal v) { KdtWorldSetGravity(t.world, 0, v, 0); }},
        {"KdtConstraintBodySetPosition",
         [](FiniteTest &t, KaReal v) { KdtConstraintBodySetPosition(t.hinge, 0, v, 0, 0); }},
        {"KdtConstraintBodySetPositionRel",
         [](FiniteTest &t, KaReal v) { KdtConstraintBodySetPositionRel(t.hinge, 1, 0, v, 0); }},
        {"KdtConstraintBodyCOMSetPositionRel",
         [](FiniteTest &t, KaReal v) { KdtConstraintBodyCOMSetPositionRel(t.hinge, 0, 0, 0, v); }},
        {"KdtConstraintSetPosition", [](FiniteTest &t, KaReal v) { KdtConstraintSetPosition(t.hinge, v, 0, 0); }},
        {"KdtConstraintSetAxis", [](FiniteTest &t, KaReal v) { KdtConstraintSetAxis(t.hinge, 0, v, 1); }},
        {"KdtConstraintBodySetAxis", [](FiniteTest &t, KaReal v) { KdtConstraintBodySetAxis(t.hinge, 0, v, 0, 1); }},
        {"KdtConstraintBodySetAxisRel",
         [](FiniteTest &t, KaReal v) { KdtConstraintBodySetAxisRel(t.hinge, 1, 0, 0, v); }},
        {"KdtConstraintBodySetAxes",
         [](FiniteTest &t, KaReal v) { KdtConstraintBodySetAxes(t.hinge, 0, 0, 0, 1, v, 0, 0); }},
        {"KdtConstraintBodySetAxesRel",
         [](FiniteTest &t, KaReal v) { KdtConstraintBodySetAxesRel(t.hinge, 1, 0, 0, 1, 1, v, 0); }},
        {"KdtConstraintSetAxes", [](FiniteTest &t, KaReal v) { KdtConstraintSetAxes(t.hinge, v, 0, 1, 1, 0, 0); }},
        {"LokdContactSetPosition", [](FiniteTest &t, KaReal v) { LokdContactSetPosition(t.contact, 0, v, 0); }},
        {"LokdContactSetNormal", [](FiniteTest &t, KaReal v) { LokdContactSetNormal(t.contact, 0, v, 0); }},
        {"LokdContactSetDirection", [](FiniteTest &t, KaReal v) { LokdContactSetDirection(t.contact, v, 0, 0); }},
        {"LokdContactSetPenetration", [](FiniteTest &t, KaReal v) { LokdContactSetPenetration(t.contact, v); }},
    };
    // Every setter is tried with NaN, +∞ and -∞ in turn.
    for (const Setter &s : setters) {
        for (KaReal bad : {kNaN, kInf, -kInf}) {
            // A fresh snapshot before each call, so one refusal is judged against the state just
            // before it.
            const std::vector<char> before = state();
            // A new capture for each call, so the warning checked belongs to this call alone.
            MessageCapture capture;
            s.call(*this, bad);
            // Byte equality: the refused call must not write any field, not even partly.
            EXPECT_TRUE(state() == before) << s.name << "(" << bad << ") changed the state";
            const std::string expected = std::string(s.name) + ": refused a value that is not finite";
            // The warning must name the setter, and an empty warning text would fail here.
            EXPECT_NE(capture.warnings().find(expected), std::string::npos) << s.name << ": " << capture.warnings();
            // Refusal is a warning only, in both configurations, never a fatal message.
            EXPECT_TRUE(capture.fatals().empty()) << s.name << ": " << capture.fatals();
        }
    }
    // The refusals left a world that steps to finite positions.
    for (int i = 0; i < 10; ++i)
        KdtWorldStep(world, 0.01);
    // b0's position after ten steps is the check that the earlier refusals left finite state.
    KaVector3 p;
    KdtBodyGetPosition(b0, p);
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

// The warning is shown at the default threshold, so a host that changed
// nothing sees it.
TEST_F(FiniteTest, RefusalIsShownAtTheDefaultWarningThreshold)
{
    // Static, because the lambda given as the output function cannot capture and must still reach
    // this string.
    static std::string shown;
    shown.clear();
    const int oldLevel = KaGetWarningLevel();
    // The level is changed only for this call and restored right after.
    KaSetWarningLevel(0);
    // The previous output function is returned, so it can be put back.
    KaOutputFunction old = KaSetWarningOutput([](int, const char *text) { shown += text; });
    KdtBodySetMass(b0, kNaN);
    // Output and level are restored before the checks, so a failure cannot leave the hook in
    // place.
    KaSetWarningOutput(old);
    KaSetWarningLevel(oldLevel);
    EXPECT_NE(shown.find("KdtBodySetMass: refused a value that is not finite; nothing changed."), std::string::npos);
    // b0's mass was never set, so it still reads its starting value 1 after the refusal.
    EXPECT_EQ(KdtBodyGetMass(b0), 1.0);
}

// The limit, motor, lock, spring, relaxation, RPRO-strength, contact-surface,
// safe-time and automatic-disabling setters: the same refusal, one warning each.
class FiniteJointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Bodies are not enabled here; only the setters' refusals are under test, and the world is
        // never stepped.
        world = KdtWorldCreate(4, 8);
        ASSERT_NE(world, nullptr);
        b0 = KdtBodyCreate(world);
        b1 = KdtBodyCreate(world);
        // b1 sits at x = 1, so the two bodies are apart for the constraints joining them.
        KdtBodySetPosition(b1, 1, 0, 0);
        hinge = KdtHingeCreate(world);
        spring = KdtSpringCreate(world);
        rpro = KdtRPROJointCreate(world);
        cone = KdtConeLimitCreate(world);
        distance = KdtDistanceCreate(world);
        contact = KdtContactCreate(world);
        // All two-body constraints join b0 and b1; the contact below takes b0 alone.
        for (LokdConstraintID c : {hinge, spring, rpro, cone, distance})
            KdtConstraintSetBodies(c, b0, b1);
        LokdContactSetBodies(contact, b0, nullptr);
        // The hinge's limit 0 serves for every limit, motor and lock setter.
        limit = KdtConstraintGetLimit(hinge, 0);
        ASSERT_NE(limit, nullptr);
    }
    void TearDown() override { KdtWorldDestroy(world); }

public:
    // Also takes in the default auto-disable parameters, which are global rather than held by a
    // body, so a write by the default setter is caught.
    std::vector<char> state() const
    {
        std::vector<char> s;
        auto add = [&s](const void *p, size_t n) {
            const char *c = static_cast<const char *>(p);
            s.insert(s.end(), c, c + n);
        };
        add(b0, sizeof(LokdBody));
        const size_t record = static_cast<size_t>(getLokdConstraintUnionSize());
        for (LokdConstraintID c : {hinge, spring, rpro, cone, distance, contact})
            add(c, record);
        // Four thresholds and the window are read through the getter into locals, and their bytes
        // are added to the snapshot.
        KaReal defaults[4];
        int window = 0;
        KdtBodyGetDefaultAutoDisableParameters(&defaults[0], &defaults[1], &defaults[2], &defaults[3], &window);
        add(defaults, sizeof defaults);
        add(&window, sizeof window);
        return s;
    }

    LokdWorldID world = nullptr;
    LokdBodyID b0 = nullptr, b1 = nullptr;
    LokdConstraintID hinge = nullptr, spring = nullptr, rpro = nullptr, cone = nullptr, distance = nullptr,
                     contact = nullptr;
    LokdcLimit *limit = nullptr;
};

struct JointSetter {
    const char *name;
    std::function<void(FiniteJointTest &, KaReal)> call;
};

TEST_F(FiniteJointTest, LimitSpringRelaxationAndSleepSettersRefuseNaNAndInfinity)
{
    // A name that appears twice, such as DriveToPosition or LockSpring, tests a different argument
    // of the same call each time.
    const std::vector<JointSetter> setters = {
        {"KdtSingleLimitSetStop", [](FiniteJointTest &t, KaReal v) { KdtSingleLimitSetStop(&t.limit->lower, v); }},
        {"KdtSingleLimitSetStiffness",
         [](FiniteJointTest &t, KaReal v) { KdtSingleLimitSetStiffness(&t.limit->upper, v); }},
        {"KdtSingleLimitSetDamping", [](FiniteJointTest &t, KaReal v) { KdtSingleLimitSetDamping(&t.limit->lower, v); }},
        {"KdtSingleLimitSetRestitution",
         [](FiniteJointTest &t, KaReal v) { KdtSingleLimitSetRestitution(&t.limit->lower, v); }},
        {"KdtSingleLimitSetVelocity", [](FiniteJointTest &t, KaReal v) { KdtSingleLimitSetVelocity(&t.limit->upper, v); }},
        {"KdtLimitSetOffset", [](FiniteJointTest &t, KaReal v) { KdtLimitSetOffset(t.limit, v); }},
        {"KdtLimitSetMotorParameters", [](FiniteJointTest &t, KaReal v) { KdtLimitSetMotorParameters(t.limit, v, -1, 1); }},
        {"KdtLimitSetMotor", [](FiniteJointTest &t, KaReal v) { KdtLimitSetMotor(t.limit, 1, v, 1); }},
        {"KdtLimitSetLimitedForceMotor",
         [](FiniteJointTest &t, KaReal v) { KdtLimitSetLimitedForceMotor(t.limit, 1, -1, v); }},
        {"KdtLimitSetMotorLoss", [](FiniteJointTest &t, KaReal v) { KdtLimitSetMotorLoss(t.limit, v); }},
        {"KdtLimitDriveToPosition", [](FiniteJointTest &t, KaReal v) { KdtLimitDriveToPosition(t.limit, v, 0.1, 1, -1, 1); }},
        {"KdtLimitDriveToPosition", [](FiniteJointTest &t, KaReal v) { KdtLimitDriveToPosition(t.limit, 0, 0.1, v, -1, 1); }},
        {"KdtLimitSetLockForces", [](FiniteJointTest &t, KaReal v) { KdtLimitSetLockForces(t.limit, v, 1); }},
        {"KdtLimitSetLockParameters", [](FiniteJointTest &t, KaReal v) { KdtLimitSetLockParameters(t.limit, v, -1, 1); }},
        {"KdtLimitSetLock", [](FiniteJointTest &t, KaReal v) { KdtLimitSetLock(t.limit, 0, -1, v); }},
        {"KdtLimitSetLockPosition", [](FiniteJointTest &t, KaReal v) { KdtLimitSetLockPosition(t.limit, v); }},
        {"KdtLimitSetLockVelocity", [](FiniteJointTest &t, KaReal v) { KdtLimitSetLockVelocity(t.limit, v); }},
        {"KdtLimitSetLockSpring", [](FiniteJointTest &t, KaReal v) { KdtLimitSetLockSpring(t.limit, v, 1); }},
        {"KdtLimitSetLockSpring", [](FiniteJointTest &t, KaReal v) { KdtLimitSetLockSpring(t.limit, 1, v); }},
        {"KdtConstraintLimitSetCurrentPosition",
         [](FiniteJointTest &t, KaReal v) { KdtConstraintLimitSetCurrentPosition(t.hinge, 0, v); }},
        {"KdtConstraintLimitSetInternalPosition",
         [](FiniteJointTest &t, KaReal v) { KdtConstraintLimitSetInternalPosition(t.hinge, 0, v); }},
        {"KdtSpringSetNaturalLength", [](FiniteJointTest &t, KaReal v) { KdtSpringSetNaturalLength(t.spring, v); }},
        {"KdtSpringSetStiffness", [](FiniteJointTest &t, KaReal v) { KdtSpringSetStiffness(t.spring, v); }},
        {"KdtSpringSetDamping", [](FiniteJointTest &t, KaReal v) { KdtSpringSetDamping(t.spring, v); }},
        {"KdtSpringSetMaxSpringForce", [](FiniteJointTest &t, KaReal v) { KdtSpringSetMaxSpringForce(t.spring, v); }},
        {"KdtDistanceSetDistance", [](FiniteJointTest &t, KaReal v) { KdtDistanceSetDistance(t.distance, v); }},
        {"KdtConeLimitSetConeHalfAngle", [](FiniteJointTest &t, KaReal v) { KdtConeLimitSetConeHalfAngle(t.cone, v); }},
        {"KdtConeLimitSetStiffness", [](FiniteJointTest &t, KaReal v) { KdtConeLimitSetStiffness(t.cone, v); }},
        {"KdtConeLimitSetDamping", [](FiniteJointTest &t, KaReal v) { KdtConeLimitSetDamping(t.cone, v); }},
        {"KdtConstraintRelaxConstraint",
         [](FiniteJointTest &t, KaReal v) { KdtConstraintRelaxConstraint(t.hinge, 1, 100, v, 0); }},
        {"KdtConstraintSetRelaxConstraintStiffness",
         [](FiniteJointTest &t, KaReal v) { KdtConstraintSetRelaxConstraintStiffness(t.hinge, 1, v); }},
        {"KdtConstraintSetRelaxConstraintDamping",
         [](FiniteJointTest &t, KaReal v) { KdtConstraintSetRelaxConstraintDamping(t.hinge, 1, v); }},
        {"KdtConstraintSetRelaxConstraintLoss",
         [](FiniteJointTest &t, KaReal v) { KdtConstraintSetRelaxConstraintLoss(t.hinge, 1, v); }},
        {"KdtConstraintSetRelaxConstraintMinMaxForce",
         [](FiniteJointTest &t, KaReal v) { KdtConstraintSetRelaxConstraintMinMaxForce(t.hinge, 1, -1, v); }},
        {"KdtRPROJointSetLinearStrength",
         [](FiniteJointTest &t, KaReal v) { KdtRPROJointSetLinearStrength(t.rpro, 1, v, 1); }},
        {"KdtRPROJointSetAngularStrength",
         [](FiniteJointTest &t, KaReal v) { KdtRPROJointSetAngularStrength(t.rpro, v, 1, 1); }},
        {"KdtRPROJointSetRelativeVelocity",
         [](FiniteJointTest &t, KaReal v) { KdtRPROJointSetRelativeVelocity(t.rpro, 0, 0, v); }},
        {"KdtRPROJointSetRelativeLinearVelocity",
         [](FiniteJointTest &t, KaReal v) {
             // The bad value goes into one component of an otherwise valid vector.
             const KaVector3 w = {v, 0, 0};
             KdtRPROJointSetRelativeLinearVelocity(t.rpro, w);
         }},
        {"KdtRPROJointSetRelativeAngularVelocity",
         [](FiniteJointTest &t, KaReal v) {
             const KaVector3 w = {0, v, 0};
             KdtRPROJointSetRelativeAngularVelocity(t.rpro, w);
         }},
        {"KdtRPROJointSetRelativeQuaternion",
         [](FiniteJointTest &t, KaReal v) {
             // A quaternion that is valid except for the bad component.
             const KaVector4 q = {1, 0, v, 0};
             KdtRPROJointSetRelativeQuaternion(t.rpro, q);
         }},
        {"KdtRPROJointSetAttachmentQuaternion",
         [](FiniteJointTest &t, KaReal v) { KdtRPROJointSetAttachmentQuaternion(t.rpro, v, 0, 0, 0, 1); }},
        {"LokdContactSetSurface", [](FiniteJointTest &t, KaReal v) { LokdContactSetSurface(t.contact, v); }},
        {"KdtBodySetSafeTime", [](FiniteJointTest &t, KaReal v) { KdtBodySetSafeTime(t.b0, v); }},
        {"KdtBodySetAutoDisableVelocityThreshold",
         [](FiniteJointTest &t, KaReal v) { KdtBodySetAutoDisableVelocityThreshold(t.b0, v); }},
        {"KdtBodySetAutoDisableAngularVelocityThreshold",
         [](FiniteJointTest &t, KaReal v) { KdtBodySetAutoDisableAngularVelocityThreshold(t.b0, v); }},
        {"KdtBodySetAutoDisableAccelerationThreshold",
         [](FiniteJointTest &t, KaReal v) { KdtBodySetAutoDisableAccelerationThreshold(t.b0, v); }},
        {"KdtBodySetAutoDisableAngularAccelerationThreshold",
         [](FiniteJointTest &t, KaReal v) { KdtBodySetAutoDisableAngularAccelerationThreshold(t.b0, v); }},
        {"KdtBodySetDefaultAutoDisableParameters",
         [](FiniteJointTest &, KaReal v) { KdtBodySetDefaultAutoDisableParameters(0.1, 0.1, v, 0.1, 5); }},
    };
    // Same pattern as the first test, plus a check that exactly one warning is printed.
    for (const JointSetter &s : setters) {
        for (KaReal bad : {kNaN, kInf, -kInf}) {
            const std::vector<char> before = state();
            MessageCapture capture;
            s.call(*this, bad);
            EXPECT_TRUE(state() == before) << s.name << "(" << bad << ") changed the state";
            const std::string expected = std::string(s.name) + ": refused a value that is not finite";
            const std::string &w = capture.warnings();
            // Position of the expected text, used below to look for a second refusal after it.
            const size_t at = w.find(expected);
            EXPECT_NE(at, std::string::npos) << s.name << ": " << w;
            // One warning: the text appears once and nothing else was said.
            EXPECT_EQ(w.find("refused", at + expected.size()), std::string::npos) << s.name << ": " << w;
            // Exactly one newline, so one line of output in total, given that each warning ends in
            // a newline.
            EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << s.name << ": " << w;
            EXPECT_TRUE(capture.fatals().empty()) << s.name << ": " << capture.fatals();
        }
    }
}

} // namespace test_finite
