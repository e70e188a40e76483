#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "contact_test_support.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/stdconstraintsolver.h"
#include "kdtkor/src/steppermodel.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_contact_physics {

// A 1 kg box (inertia 0.4 kg m^2 about every axis, half-size 0.5 m) on the
// ground y = 0, held by four contacts at its bottom corners that the test
// places every step. Each step packs the contact rows with their builder and
// hands the partition of one body straight to the solver and the stepper.

using namespace contacttest;

namespace {

const KaReal kG = 9.81;

class ContactPhysicsTest : public ContactScene {
protected:
    void SetUp() override
    {
        ContactScene::SetUp();
        workspace.resize(1 << 20);
        kp.workspace = workspace.data();
        kp.workspace_size = workspace.size();
        for (int i = 0; i < 4; ++i) {
            KaReal x = (i & 1) ? 0.5 : -0.5, z = (i & 2) ? 0.5 : -0.5;
            corners.push_back({x, -0.5, z});
            contacts.push_back(addContact(box, nullptr, x, 0, z));
        }
    }

    // Every contact gets the same material through `setup`.
    template <class F> void forEachMaterial(F setup)
    {
        for (LokdContactID c : contacts)
            setup(LokdContactGetParams(c)->values);
    }

    // The box back at rest on the ground, its contacts fresh.
    void SetUpBox()
    {
        KdtBodySetQuaternion(box, 1, 0, 0, 0);
        KdtBodySetPosition(box, 0, 0.5, 0);
        KdtBodyResetVelocityAndAcceleration(box);
        for (LokdContactID c : contacts) {
            record(c)->state = 0;
            record(c)->slipDisplacement[0] = record(c)->slipDisplacement[1] = 0;
        }
    }

    const KaReal *com() const { return box->korBody.comTransform + 12; }
    const KaReal *velocity() const { return box->korBody.linearVelocity; }

    // Places the contacts at the box's bottom corners (the box does not
    // turn in these scenes) and steps once with gravity along `g` plus `push`.
    void step(const KaReal g[3], const KaReal push[3] = nullptr)
    {
        for (size_t i = 0; i < contacts.size(); ++i) {
            KaReal p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = com()[k] + corners[i][k];
            LokdContactSetPosition(contacts[i], p[0], 0, p[2]);
            LokdContactSetPenetration(contacts[i], -p[1]);
        }
        KdtKorBody *kb = &box->korBody;
        for (int k = 0; k < 3; ++k)
            kb->force[k] += g[k] + (push ? push[k] : 0);   // 1 kg
        kp.time_step = h;
        rows = build(contacts);
        stepper.setup(1, input, &kp, &kb, KdtKorCycleDetectLcp, &matrix, &solver, &pool);
        stepper.step();
        for (int k = 0; k < 3; ++k)
            kb->force[k] = kb->torque[k] = kb->constraintForce[k] = kb->constraintTorque[k] = 0;
    }

    // Sum of the normal rows' forces of the last step (N).
    KaReal normalForce() const
    {
        KaReal sum = 0;
        for (int r = 0, i = 0; i < (int)contacts.size(); ++i) {
            sum += input->lambda[r];
            r += input->block_rows[i];
        }
        return sum;
    }

    KdtKorParameters kp;
    std::vector<unsigned char> workspace;
    MemoryPool pool;
    bvbCholRRT matrix;
    std_constraint_solver solver;
    StableStepper stepper;
    std::vector<LokdContactID> contacts;
    std::vector<std::vector<KaReal>> corners;
    int rows = 0;
};

const KaReal kDown[3] = {0, -kG, 0};

} // namespace

TEST_F(ContactPhysicsTest, BoxRestsWithNormalForcesCarryingItsWeight)
{
    forEachMaterial([](LokdMaterialValues &m) {
        m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
        m.frictionCoefficient[0] = m.frictionCoefficient[1] = 0.5;
    });
    for (int i = 0; i < 100; ++i)
        step(kDown);
    EXPECT_EQ(rows, 12);
    KaReal speed = std::sqrt(velocity()[0] * velocity()[0] + velocity()[1] * velocity()[1] +
                             velocity()[2] * velocity()[2]);
    EXPECT_LT(speed, 1e-6);
    EXPECT_NEAR(normalForce(), 1.0 * kG, 1e-6 * kG);
    EXPECT_NEAR(com()[1], 0.5, 1e-6);
}

// On a 30 degree slope (gravity turned by 30 degrees about z instead) the
// friction bound mu lambda_n lets the box slide with a = g (sin - mu cos);
// a coefficient above tan 30 holds it.
TEST_F(ContactPhysicsTest, BoxOnSlopeSlidesOrSticksByTheScaledBoxBound)
{
    struct Case {
        KaReal mu;
        bool slides;
    } cases[] = {{0.3, true}, {0.7, false}};
    const KaReal angle = M_PI / 6;
    const KaReal g[3] = {kG * std::sin(angle), -kG * std::cos(angle), 0};
    const KaReal stepH = 0.002, duration = 1.0;
    for (const Case &k : cases) {
        SetUpBox();
        KdtBclSetStepParameters(&params, stepH);
        h = stepH;
        forEachMaterial([&](LokdMaterialValues &m) {
            m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
            m.frictionCoefficient[0] = m.frictionCoefficient[1] = k.mu;
        });
        const KaReal x0 = com()[0];
        const int steps = (int)std::lround(duration / stepH);
        for (int i = 0; i < steps; ++i)
            step(g);
        const KaReal travelled = com()[0] - x0;
        if (k.slides) {
            const KaReal expected = 0.5 * kG * (std::sin(angle) - k.mu * std::cos(angle)) * duration * duration;
            EXPECT_NEAR(travelled, expected, 0.01 * expected) << k.mu;
        } else {
            EXPECT_LT(std::fabs(travelled), 1e-6) << k.mu;
        }
        EXPECT_NEAR(normalForce(), kG * std::cos(angle), 1e-3) << k.mu;
    }
}

// A horizontal push P on the resting box against each model's bound:
// acceleration (P - bound) / m once P exceeds it.
TEST_F(ContactPhysicsTest, EachFrictionModelResistsWithItsOwnBound)
{
    struct Case {
        const char *name;
        int model;
        KaReal value;      // box force per contact (N) or coefficient
        KaReal resisting;  // total friction force while sliding (N)
    } cases[] = {
        {"box", kLokdFrictionModelBox, 0.5, 2.0},
        {"scaled box", kLokdFrictionModelScaledBox, 0.3, 0.3 * kG},
        {"box proportional (not converted)", kLokdFrictionModelBoxProportionalHigh, 0.5, 0},
        {"none", kLokdFrictionModelNone, 0.5, 0},
    };
    const KaReal push[3] = {6, 0, 0};
    for (const Case &k : cases) {
        SetUpBox();
        forEachMaterial([&](LokdMaterialValues &m) {
            m.frictionModel[0] = m.frictionModel[1] = k.model;
            m.boxFrictionForce[0] = m.boxFrictionForce[1] = k.value;
            m.frictionCoefficient[0] = m.frictionCoefficient[1] = k.value;
            m.staticFrictionScale[0] = m.staticFrictionScale[1] = 1;
        });
        const int steps = 50;
        for (int i = 0; i < steps; ++i)
            step(kDown, push);
        const KaReal a = velocity()[0] / (steps * h);
        EXPECT_NEAR(a, push[0] - k.resisting, 1e-6 * push[0]) << k.name;
        EXPECT_NEAR(velocity()[1], 0, 1e-6) << k.name;
    }
}

TEST_F(ContactPhysicsTest, RestitutionReturnsAFractionOfTheApproachSpeed)
{
    struct Case {
        KaReal approach, rebound;
    } cases[] = {{-2, 1}, {-0.05, 0}};   // below the threshold 0.1: no bounce
    for (const Case &k : cases) {
        SetUpBox();
        forEachMaterial([](LokdMaterialValues &m) {
            m.restitution = 0.5;
            m.restitutionThreshold = 0.1;
        });
        KdtBodySetLinearVelocity(box, 0, k.approach, 0);
        step(kDown);
        EXPECT_NEAR(velocity()[1], k.rebound, 1e-6) << k.approach;
    }
}

// Adhesion A lets the normal rows pull: a lift below A leaves the box in
// place, a larger one accelerates it by (lift - A) / m.
TEST_F(ContactPhysicsTest, AdhesionHoldsUntilThePullExceedsIt)
{
    struct Case {
        KaReal pull, acceleration, normal;
    } cases[] = {{2, 0, -2}, {5, 2, -3}};
    for (const Case &k : cases) {
        SetUpBox();
        forEachMaterial([](LokdMaterialValues &m) { m.maxAdhesiveForce = 0.75; });
        const KaReal lift[3] = {0, kG + k.pull, 0};
        step(kDown, lift);
        EXPECT_NEAR(velocity()[1] / h, k.acceleration, 1e-6) << k.pull;
        EXPECT_NEAR(normalForce(), k.normal, 1e-6) << k.pull;
    }
}

} // namespace test_contact_physics
