// Values that are not finite are refused by the setters of bodies,
// constraints, contacts and the world, in both configurations: a warning
// names the call and the records stay exactly as they were.

#include <gtest/gtest.h>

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
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_finite {

namespace {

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
        KdtBodySetPosition(b0, 1, 0, 0);
        KdtBodyEnable(b0);
        KdtBodyEnable(b1);
        hinge = KdtHingeCreate(world);
        KdtConstraintSetBodies(hinge, b0, b1);
        KdtConstraintSetPosition(hinge, 0.5, 0, 0);
        KdtConstraintSetAxis(hinge, 0, 0, 1);
        KdtConstraintEnable(hinge);
        contact = KdtContactCreate(world);
        LokdContactSetBodies(contact, b0, nullptr);
    }
    void TearDown() override { KdtWorldDestroy(world); }

public:
    // Every byte the setters could change.
    std::vector<char> state() const
    {
        std::vector<char> s;
        auto add = [&s](const void *p, size_t n) {
            const char *c = static_cast<const char *>(p);
            s.insert(s.end(), c, c + n);
        };
        add(b0, sizeof(LokdBody));
        add(b1, sizeof(LokdBody));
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

struct Setter {
    const char *name;
    std::function<void(FiniteTest &, KaReal)> call;
};

} // namespace

TEST_F(FiniteTest, SettersRefuseNaNAndInfinityAndChangeNothing)
{
    KaMatrix4 tm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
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
    for (const Setter &s : setters) {
        for (KaReal bad : {kNaN, kInf, -kInf}) {
            const std::vector<char> before = state();
            MessageCapture capture;
            s.call(*this, bad);
            EXPECT_TRUE(state() == before) << s.name << "(" << bad << ") changed the state";
            const std::string expected = std::string(s.name) + ": refused a value that is not finite";
            EXPECT_NE(capture.warnings().find(expected), std::string::npos) << s.name << ": " << capture.warnings();
            EXPECT_TRUE(capture.fatals().empty()) << s.name << ": " << capture.fatals();
        }
    }
    // The refusals left a world that steps to finite positions.
    for (int i = 0; i < 10; ++i)
        KdtWorldStep(world, 0.01);
    KaVector3 p;
    KdtBodyGetPosition(b0, p);
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
}

// The warning is shown at the default threshold, so a host that changed
// nothing sees it.
TEST_F(FiniteTest, RefusalIsShownAtTheDefaultWarningThreshold)
{
    static std::string shown;
    shown.clear();
    const int oldLevel = KaGetWarningLevel();
    KaSetWarningLevel(0);
    KaOutputFunction old = KaSetWarningOutput([](int, const char *text) { shown += text; });
    KdtBodySetMass(b0, kNaN);
    KaSetWarningOutput(old);
    KaSetWarningLevel(oldLevel);
    EXPECT_NE(shown.find("KdtBodySetMass: refused a value that is not finite; nothing changed."), std::string::npos);
    EXPECT_EQ(KdtBodyGetMass(b0), 1.0);
}

} // namespace test_finite
