#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "tire_model_probe.h"
#include "wheel_scene.h"

namespace test_tirescenes {

using namespace Zk;
using wheel_scene::kG;
using wheel_scene::kRadius;
using wheel_scene::kWidth;
using wheel_scene::Probe;
using wheel_scene::WheelScene;

// The wheels of issue 83's scenes, now with forces from the models.
struct TireScenes : WheelScene {
    std::vector<ZkDynamicsContact *> groundContacts() const
    {
        std::vector<ZkDynamicsContact *> out;
        for (auto it = wheel->dynamicsContactBegin(); it != wheel->dynamicsContactEnd(); ++it)
            out.push_back(*it);
        return out;
    }
    // Drives the wheel at (vx, vy) with spin ω.y × R = spin for one step.
    void drive(Probe &s, double vx, double vy, double spin)
    {
        const double v[3] = {vx, vy, 0}, w[3] = {0, spin / kRadius, 0};
        wheel->setLinearVelocity(v);
        wheel->setAngularVelocity(w);
        s.preStep();
        frame->step();
    }
};

// On rigid ground every handled contact's two linear axes are box limited
// over the wheel's contact count, and the solver keeps each contact's
// friction within them. The traction is Fiala's for the wheel's whole load
// and slip, and the desired traction sums it over the contacts. The
// cornering row's limit is the model's |cornering|. This light wheel's
// inertia would let a traction limit of the model's force at the slip read
// stop the sliding within one step (the next step then reads no slip, and
// the force flips at the step rate): its traction row is the model's curve
// linearised about the sliding speed read, a row with slip, limited to the
// model's saturation force (Fiala's at slip 1, μ Fz - (μ Fz)² / (4 Cs)).
TEST_F(TireScenes, RigidGroundLimitsAreTheModelsForcesOverTheContactCount)
{
    ZkTireModelParamsFiala fiala;
    pairMaterial()->setTireModelParams(&fiala);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    step(*s, 5);
    for (int i = 0; i < 3; ++i) {
        drive(*s, 2.0, 0.1, 1.996); // slip 0.002, slip angle 2.9 degrees
        const double n = s->contactCount();
        ASSERT_GE(n, 1.0);
        const double load = s->load(), slip = s->getSlip(), mu = 1.05;
        ASSERT_GT(load, 0.5 * wheel->getMass() * kG);
        EXPECT_NEAR(slip, 0.002, 2e-4);
        // Fiala below the critical slip: Cs s.
        ASSERT_LT(slip, mu * load / (2 * fiala.longitudinalStiffness));
        EXPECT_NEAR(s->getPreviousTractionForce(), fiala.longitudinalStiffness * slip, 1e-9 * 220);
        const double t = std::fabs(s->getPreviousTractionForce()) / n;
        const double c = std::fabs(s->getPreviousCorneringForce()) / n;
        const double muFz = mu * load, saturation = (muFz - muFz * muFz / (4 * fiala.longitudinalStiffness)) / n;
        ASSERT_GT(c, 1.0);
        int handled = 0;
        for (ZkDynamicsContact *contact : groundContacts()) {
            ZkContactMaterial own(contact->getContactMaterial());
            EXPECT_EQ(own.getFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary),
                      ZkMaterialBase::kFrictionModelBox);
            EXPECT_EQ(own.getFrictionModel(ZkMaterialBase::kFrictionAxisLinearSecondary),
                      ZkMaterialBase::kFrictionModelBox);
            EXPECT_NEAR(own.getBoxFrictionForce(ZkMaterialBase::kFrictionAxisLinearPrimary), saturation,
                        1e-9 * saturation);
            EXPECT_GT(own.getSlip(ZkMaterialBase::kFrictionAxisLinearPrimary), 0.0);
            EXPECT_NEAR(own.getBoxFrictionForce(ZkMaterialBase::kFrictionAxisLinearSecondary), c, 1e-9 * c);
            // The solved friction stays within the limits.
            ZkPart *p0, *p1;
            contact->getPartPair(&p0, &p1);
            ZkVector3 f, lateral;
            contact->getForce(p0 == wheel ? 0 : 1, f);
            lateral.cross(contact->getNormal(), contact->getDirection());
            EXPECT_LE(std::fabs(f.dot(contact->getDirection())), saturation * (1 + 1e-6) + 1e-9);
            EXPECT_LE(std::fabs(f.dot(lateral)), c * (1 + 1e-6) + 1e-9);
            ++handled;
        }
        EXPECT_EQ(handled, static_cast<int>(n));
        EXPECT_NEAR(s->getDesiredTractionForce(), handled * t, 1e-9 * handled * t);
        s->postStep();
    }
}

// On soft soil the resting wheel sinks until the soil carries its weight: at
// the settled sinkage the model's wheel load W(z) is m g, however many
// contacts share it (each contact's surface 1 / n shares the stiffness of
// the compliance z / W).
// Each step switches the soil resistance motor on with bounds ±|motion
// resistance force|, and postStep takes it out of the universe again.
TEST_F(TireScenes, SoftSoilCarriesTheWeightAndSwitchesTheMotor)
{
    ZkTireModelParamsSoftTerrain soft;
    pairMaterial()->setTireModelParams(&soft);
    addWheel();
    std::unique_ptr<Probe> s = makeSubscriber();
    const int constraints = universe->getRootAssembly()->getConstraintCount();
    step(*s, 150);
    s->preStep();
    frame->step();
    ZkMotorConstraint *motor = s->motor();
    const double f = s->getExternalRollingResistanceForce();
    ASSERT_GT(f, 1.0);
    EXPECT_EQ(motor->getUniverse(), universe);
    EXPECT_TRUE(motor->isEnabled());
    EXPECT_EQ(universe->getRootAssembly()->getConstraintCount(), constraints + 1);
    EXPECT_EQ(motor->getMotorMinimumForce(0), -f);
    EXPECT_EQ(motor->getMotorMaximumForce(0), f);
    EXPECT_FALSE(motor->getCoordinateAngular(0));

    // The soil's load at the wheel's sinkage, from the model for the whole
    // wheel (one contact's compliance z / W).
    const std::vector<ZkDynamicsContact *> contacts = groundContacts();
    ASSERT_GE(contacts.size(), 2u);
    double z = 0;
    for (ZkDynamicsContact *c : contacts)
        z += c->getPenetration() / static_cast<double>(contacts.size());
    tire_model_probe::ModelProbe model(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), wheel, kRadius,
                                       kWidth, nullptr, 0);
    ZkContactMaterial m;
    model.setInputs(&soft, 1.0, 0, 0, 0, 0, z, 1.0);
    model.calculateSoftTerrainTireForces(&m);
    const double W = z / m.getCompliance(), weight = wheel->getMass() * kG;
    // Settled and damped: the spring of each contact is exactly its share.
    EXPECT_NEAR(W, weight, 1e-4 * weight) << "sinkage " << z << " with " << contacts.size() << " contacts";

    s->postStep();
    EXPECT_EQ(motor->getUniverse(), nullptr);
    EXPECT_FALSE(motor->isEnabled());
    EXPECT_EQ(universe->getRootAssembly()->getConstraintCount(), constraints);
}

// A soft soil that cannot shear (no cohesion, no friction angle) gives no
// traction: the linear primary and angular secondary axes get no friction,
// while a sideways slide still gets its cornering limit.
TEST_F(TireScenes, SoftSoilWithoutTractionGivesNoFrictionOnPrimaryAndAngularSecondary)
{
    ZkTireModelParamsSoftTerrain soft;
    ZkShearingParamsExponential slick;
    slick.frictionAngle = 0;
    slick.cohesion = 0;
    soft.setExternalShearingParams(slick);
    soft.setInternalShearingParams(slick);
    pairMaterial()->setTireModelParams(&soft);
    addWheel(0, 0.01);
    std::unique_ptr<Probe> s = makeSubscriber();
    step(*s, 3);
    drive(*s, 1.0, 0.3, 1.0);
    ASSERT_GT(s->load(), 0.0);
    EXPECT_EQ(s->getPreviousTractionForce(), 0.0);
    EXPECT_GT(s->getPreviousCorneringForce(), 0.0);
    const std::vector<ZkDynamicsContact *> contacts = groundContacts();
    ASSERT_FALSE(contacts.empty());
    for (ZkDynamicsContact *contact : contacts) {
        ZkContactMaterial own(contact->getContactMaterial());
        EXPECT_EQ(own.getFrictionModel(ZkMaterialBase::kFrictionAxisLinearPrimary), ZkMaterialBase::kFrictionModelNone);
        EXPECT_EQ(own.getFrictionModel(ZkMaterialBase::kFrictionAxisAngularSecondary),
                  ZkMaterialBase::kFrictionModelNone);
        EXPECT_EQ(own.getFrictionModel(ZkMaterialBase::kFrictionAxisLinearSecondary),
                  ZkMaterialBase::kFrictionModelBox);
        EXPECT_GT(own.getCompliance(), 0.0);
    }
    s->postStep();
}

} // namespace test_tirescenes
