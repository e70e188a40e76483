// Calls with values the dynamics cannot use: each is refused with one
// message, and what it would have changed stays as it was.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/constraints/zkhinge.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "entity_fixture.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_bad_values {

using namespace Zk;
using entity_fixture::Capture;
using part_fixture::PartScene;

namespace {

const double kNaN = std::nan("");
const double kInf = HUGE_VAL;

// Everything a bad call could change, as text: a difference shows what moved.
std::string materialState(const ZkMaterialBase *m)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %d", m->getRestitution(),
                  m->getRestitutionThreshold(), m->getCompliance(), m->getDamping(), m->getAdhesiveForce(),
                  m->getOptions());
    std::string s = text;
    for (int axis = 0; axis < 5; ++axis) {
        std::snprintf(text, sizeof text, " | %d %.17g %.17g %.17g %.17g %.17g", m->getFrictionModel(axis),
                      m->getBoxFrictionForce(axis), m->getSlip(axis), m->getSlide(axis),
                      m->getFrictionCoefficient(axis), m->getStaticFrictionScale(axis));
        s += text;
    }
    return s;
}

std::string partState(const ZkPart *p)
{
    ZkReal I[3][3];
    p->getInertiaLocal(I);
    char text[256];
    std::snprintf(text, sizeof text, "%d %.17g %.17g %.17g %.17g %.17g %.17g", p->getControl(), p->getMass(), I[0][0],
                  I[1][1], I[2][2], p->getLinearVelocityDamping(), p->getAngularVelocityDamping());
    return text;
}

struct BadCall {
    std::string name;
    std::function<void()> call;
    std::string message; // the start of the one warning expected
};

} // namespace

struct BadValues : PartScene {};

TEST_F(BadValues, MaterialValuesThatAreNotFiniteOrNegativeAreRefused)
{
    ZkMaterial *m = frame->getMaterialTable()->registerMaterial("rubber");
    ASSERT_NE(m, nullptr);
    m->setFrictionModel(6, ZkMaterialBase::kFrictionModelScaledBox);
    m->setFrictionCoefficient(6, 0.8);
    m->setCompliance(1e-4);
    ZkContactMaterial *pair = frame->getMaterialTable()->getContactMaterial(m, m);
    const std::string before = materialState(m), pairBefore = materialState(pair);

    std::vector<BadCall> cases;
    const struct {
        const char *name;
        std::function<void(double)> set;
    } scalars[] = {
        {"setRestitution", [&](double v) { m->setRestitution(v); }},
        {"setRestitutionThreshold", [&](double v) { m->setRestitutionThreshold(v); }},
        {"setCompliance", [&](double v) { m->setCompliance(v); }},
        {"setDamping", [&](double v) { m->setDamping(v); }},
        {"setAdhesiveForce", [&](double v) { m->setAdhesiveForce(v); }},
        {"setFrictionCoefficient", [&](double v) { m->setFrictionCoefficient(6, v); }},
        {"setBoxFrictionForce", [&](double v) { m->setBoxFrictionForce(0, v); }},
        {"setSlip", [&](double v) { m->setSlip(2, v); }},
        {"setSlide", [&](double v) { m->setSlide(6, v); }},
        {"setStaticFrictionScale", [&](double v) { m->setStaticFrictionScale(1, v); }},
    };
    for (const auto &s : scalars)
        for (double v : {kNaN, kInf, -kInf, -0.5}) {
            char text[64];
            std::snprintf(text, sizeof text, "%g", v);
            auto set = s.set;
            cases.push_back({std::string(s.name) + "(" + text + ")", [set, v] { set(v); },
                             std::string("ZkMaterial::") + s.name + ": " + text + " is not a finite value of 0 or more"});
        }
    for (int model : {-1, 7})
        cases.push_back({"setFrictionModel(" + std::to_string(model) + ")", [m, model] { m->setFrictionModel(0, model); },
                         "ZkMaterial::setFrictionModel: " + std::to_string(model) + " is not a friction model"});
    // The contact material refuses the same values.
    cases.push_back({"contact material restitution", [pair] { pair->setRestitution(kNaN); },
                     "ZkContactMaterial::setRestitution: nan is not a finite value"});

    for (const BadCall &c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture;
        c.call();
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_EQ(capture.warnings[0].rfind(c.message, 0), 0u) << capture.warnings[0];
        EXPECT_TRUE(capture.fatals.empty());
        EXPECT_EQ(materialState(m), before);
        EXPECT_EQ(materialState(pair), pairBefore);
        EXPECT_FALSE(pair->isLocked());
    }
}

TEST_F(BadValues, PartMassesAndDampingsTheDynamicsCannotUseAreRefused)
{
    for (double mass : {1e300, 1e-300, 1e120}) {
        SCOPED_TRACE(mass);
        Capture capture;
        ZkPart *p = new ZkPart(mass);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find("gives an inertia the dynamics cannot invert; the part is node-driven"),
                  std::string::npos);
        EXPECT_EQ(p->getControl(), ZkEntity::kControlNode);
        delete p;
    }

    ZkPart *part = new ZkPart(2.0);
    ASSERT_TRUE(universe->addEntity(part));
    part->setLinearVelocityDamping(0.5);
    const std::string before = partState(part);
    const std::vector<BadCall> cases = {
        {"mass 1e300", [part] { part->setMass(1e300); }, "ZkPart::setMass: mass 1e+300 gives an inertia"},
        {"mass 1e-300", [part] { part->setMass(1e-300); }, "ZkPart::setMass: mass 1e-300 gives an inertia"},
        {"negative linear damping", [part] { part->setLinearVelocityDamping(-1); },
         "ZkPart::setLinearVelocityDamping: damping -1 must be finite and not negative"},
        {"NaN linear damping", [part] { part->setLinearVelocityDamping(kNaN); },
         "ZkPart::setLinearVelocityDamping: damping nan"},
        {"negative angular damping", [part] { part->setAngularVelocityDamping(-1e-9); },
         "ZkPart::setAngularVelocityDamping: damping -1e-09"},
        {"infinite angular damping", [part] { part->setAngularVelocityDamping(kInf); },
         "ZkPart::setAngularVelocityDamping: damping inf"},
    };
    for (const BadCall &c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture;
        c.call();
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_EQ(capture.warnings[0].rfind(c.message, 0), 0u) << capture.warnings[0];
        EXPECT_TRUE(capture.fatals.empty());
        EXPECT_EQ(partState(part), before);
    }
    // A mass far from 1 that the inertia still inverts is kept.
    part->setMass(1e90);
    EXPECT_EQ(part->getMass(), 1e90);
    step(2);
    EXPECT_TRUE(std::isfinite(part->getPosition()[2]));
}

// Density 0 leaves a geometry out of the mass; the last one of a dynamic
// part cannot leave, or the part would keep the mass of nothing.
TEST_F(BadValues, TheLastGeometryOfADynamicPartKeepsADensity)
{
    const double at[3] = {0, 0, 0};
    ZkPart *part = boxPart(1, 1, 1, at, true, 2.0);
    ZkCollisionGeometry *first = part->getCollisionGeometry(0);
    const std::string before = partState(part);
    {
        Capture capture;
        EXPECT_FALSE(first->setRelativeDensity(0));
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find("density 0 would leave part"), std::string::npos);
        EXPECT_EQ(first->getRelativeDensity(), 2.0);
        EXPECT_EQ(partState(part), before);
    }
    // With a second box carrying mass, the first may leave it.
    ZkCollisionGeometry *second = part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 3.0);
    Capture capture;
    EXPECT_TRUE(first->setRelativeDensity(0));
    EXPECT_DOUBLE_EQ(part->getMass(), 3.0);
    EXPECT_FALSE(second->setRelativeDensity(0));
    EXPECT_EQ(capture.warnings.size(), 1u);
    delete part;
}

TEST_F(BadValues, AnAutomaticTimeStepWithABoundOfZeroIsRefused)
{
    const double before = frame->getTimeStep();
    for (const auto &bounds : {std::make_pair(0.0, 0.05), std::make_pair(0.01, 0.0)}) {
        Capture capture;
        frame->setAutomaticTimeStep(true, bounds.first, bounds.second, 0.9);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find("must be above 0 to switch on; ignored"), std::string::npos);
        EXPECT_FALSE(frame->getAutomaticTimeStep());
        EXPECT_EQ(frame->getTimeStep(), before);
    }
    // Switching off takes any bounds of 0 or more.
    frame->setAutomaticTimeStep(false, 0, 0, 0.9);
    EXPECT_FALSE(frame->getAutomaticTimeStep());
}

// A constraint runs in one dynamics world: a part of another universe is not
// set, and a part that moves to another universe keeps the joint out of the
// solve, so that nothing of one world reaches the other.
TEST_F(BadValues, AJointNeverJoinsPartsOfTwoUniverses)
{
    ZkUniverse *other = new ZkUniverse();
    frame->addUniverse(other);
    ZkPart *a = new ZkPart(1.0), *b = new ZkPart(1.0), *c = new ZkPart(1.0);
    b->setPosition(1, 0, 0);
    c->setPosition(0, 1, 0);
    ASSERT_TRUE(universe->addEntity(a));
    ASSERT_TRUE(universe->addEntity(b));
    ASSERT_TRUE(other->addEntity(c));
    const ZkReal at[3] = {0.5, 0, 0}, axis[3] = {0, 0, 1};
    ZkHinge *hinge = new ZkHinge();
    ASSERT_TRUE(universe->addConstraint(hinge));
    hinge->setPart(0, a);
    {
        Capture capture;
        hinge->setPart(1, c);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find("is in another universe than constraint"), std::string::npos);
        EXPECT_EQ(hinge->getPart(1), nullptr);
        EXPECT_EQ(KdtConstraintGetBody(hinge->getLokConstraint(), 1), nullptr);
        EXPECT_EQ(c->getConstraintCount(), 0);
    }
    // A hinge outside any universe cannot join them either.
    ZkHinge *loose = new ZkHinge();
    loose->setPart(0, c);
    {
        Capture capture;
        loose->setPart(1, b);
        EXPECT_EQ(capture.warnings.size(), 1u);
        EXPECT_EQ(loose->getPart(1), nullptr);
    }
    loose->setPart(0, nullptr);
    delete loose;

    hinge->setPart(1, b);
    hinge->setPartAttachmentPosition(0, at);
    hinge->setPartAttachmentPosition(1, at);
    hinge->setPartAttachmentAxis(0, axis);
    hinge->setPartAttachmentAxis(1, axis);
    EXPECT_TRUE(hinge->isEnabledInternal());
    {
        Capture capture;
        ASSERT_TRUE(universe->removeEntity(b));
        ASSERT_TRUE(other->addEntity(b));
        EXPECT_EQ(capture.warnings.size(), 1u);
        EXPECT_FALSE(hinge->isEnabledInternal());
        EXPECT_FALSE(KdtConstraintIsEnabled(hinge->getLokConstraint()));
    }
    step(3);
    for (ZkPart *p : {a, b, c})
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(p->getPosition()[k]));
    // Back in the hinge's universe, the hinge runs again.
    ASSERT_TRUE(other->removeEntity(b));
    ASSERT_TRUE(universe->addEntity(b));
    EXPECT_TRUE(hinge->isEnabledInternal());
    universe->removeConstraint(hinge);
    delete hinge;
}

// The rounding of the geometry count up to an even number does not overflow;
// a space that large cannot be made, which is the one message.
TEST_F(BadValues, TheLargestCountsOfAUniverseDoNotOverflow)
{
    Capture capture;
    ZkUniverse *huge = new ZkUniverse(INT_MAX, INT_MAX);
    ASSERT_EQ(capture.fatals.size(), 1u);
    EXPECT_EQ(capture.fatals[0],
              "ZkUniverse::ZkUniverse: the collision space for 2147483646 models and 2147483647 pairs could not be "
              "created.\n");
    EXPECT_TRUE(capture.warnings.empty());
    delete huge;
}

// Capacities below 1 are no capacity: the universe says which it replaced by
// 1 and works with that.
TEST_F(BadValues, UniverseCapacitiesBelowOneAreReportedAndTakenAsOne)
{
    for (const std::array<int, 2> &counts : {std::array<int, 2>{-5, 300}, std::array<int, 2>{25, 0}}) {
        Capture capture;
        ZkUniverse *small = new ZkUniverse(counts[0], counts[1]);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find("must be at least 1; 1 is used"), std::string::npos) << capture.warnings[0];
        EXPECT_TRUE(capture.fatals.empty());
        delete small;
    }
}

// A motor's bounds are -f..f: a negative maximum force would put the lower
// bound above the upper one and is refused; so is a part rotation that is
// scaled by 0 or mirrored (scaled by -1), in both configurations.
TEST_F(BadValues, NegativeMotorForcesAndDegeneratePartRotationsAreRefused)
{
    const double p[3] = {0, 0, 1};
    ZkPart *part = boxPart(1, 1, 1, p, true);
    ASSERT_TRUE(universe->addEntity(part));
    const ZkReal at[3] = {0, 0, 1.5}, axis[3] = {0, 1, 0};
    ZkHinge *hinge = new ZkHinge(part, nullptr, at, axis);
    ASSERT_TRUE(universe->addConstraint(hinge));
    hinge->setMotorParameters(0, 1.0, 10.0, 0.0);
    {
        Capture capture;
        hinge->setMotorMaximumForce(0, -1);
        hinge->setMotorParameters(0, 2.0, -1, 0.0);
        // A misuse: fatal in the debug configuration, a warning in release.
        EXPECT_EQ(capture.fatals.size() + capture.warnings.size(), 2u);
        EXPECT_TRUE(capture.hasFatal("the maximum force must be 0 or more") ||
                    capture.hasWarning("the maximum force must be 0 or more"));
    }
    EXPECT_EQ(hinge->getMotorMaximumForce(0), 10.0);
    EXPECT_EQ(hinge->getMotorMinimumForce(0), -10.0);
    EXPECT_EQ(hinge->getMotorDesiredVelocity(0), 1.0);

    const ZkTransform before = part->getTransform();
    for (double scale : {0.0, -1.0}) {
        ZkReal tm[4][4] = {{scale, 0, 0, 0}, {0, scale, 0, 0}, {0, 0, scale, 0}, {2, 0, 1, 1}};
        for (ZkReal dt : {0.0, 0.01}) {
            Capture capture;
            part->setTransform(tm, dt);
            ASSERT_EQ(capture.warnings.size(), 1u) << scale << " " << dt;
            EXPECT_NE(capture.warnings[0].find("the rotation is degenerate or a reflection"), std::string::npos);
            EXPECT_EQ(part->getTransform(), before) << scale << " " << dt;
        }
    }
    universe->removeConstraint(hinge);
    delete hinge;
}

} // namespace test_bad_values
