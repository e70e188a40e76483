// Stepper models: body integration checked against its exact discrete
// formulas and against the physics of a torque-free rigid body, the
// gyroscopic term, damping, coupling passes and working memory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kaglobals/include/kamessage.h"
#include "korharness.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_stepper {

using namespace korharness;

namespace {

double Dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Norm(const double *a) { return std::sqrt(Dot(a, a)); }

// World angular momentum and kinetic energy of a body from its orientation:
// L = R^T I_b R w, E = w . L / 2.
void Momentum(const KdtKorBody &b, double L[3]) {
    KdtKorBody copy = b;
    KdtKorBodyComputeWorldInertia(&copy, false);
    for (int k = 0; k < 3; ++k) L[k] = Dot(copy.worldInertia[k], b.angularVelocity);
}

std::string g_text;
void Capture(int, const char *format, va_list args) {
    char buf[256];
    vsnprintf(buf, sizeof buf, format, args);
    g_text += buf;
}

}  // namespace

TEST(Stepper, FallsExactlyAsTheIntegratorSays) {
    // Semi-implicit Euler: v_n = -g h n, y_N = y0 + h sum v_n = y0 - g h^2 N(N+1)/2.
    const double h = 0.01, g = 9.81, y0 = 10.0;
    const int N = 100;
    KdtKorBody body;
    InitBody(body, 2.0, 1.0, 1.0, 1.0, 0.0, y0, 0.0);
    Partition p(h);
    p.addBody(&body);
    p.pack();
    for (int n = 1; n <= N; ++n) {
        ClearAccumulators(body);
        body.force[1] = -g / body.invMass;
        p.step();
        EXPECT_NEAR(body.comTransform[13], y0 - g * h * h * n * (n + 1) / 2.0, 1e-12) << n;
    }
    EXPECT_NEAR(body.linearVelocity[1], -g * h * N, 1e-12);
    EXPECT_EQ(body.comTransform[12], 0.0);
    EXPECT_EQ(body.comTransform[15], 1.0);
}

TEST(Stepper, DampingAddsToMassAndInertiaEachStep) {
    // No forces: v+ = m v / (m + h c), so v_N = v0 (m / (m + h c))^N; a spin
    // about a principal axis of a spherical body decays alike with I.
    struct Case {
        bool isotropicModel;
        double mass, inertia, linearDamping, angularDamping;
    } cases[] = {{false, 2.0, 0.5, 3.0, 0.7}, {true, 1.5, 2.0, 0.2, 4.0}, {false, 1.0, 1.0, 0.0, 0.0}};
    const double h = 0.02;
    const int N = 50;
    for (const Case &c : cases) {
        KdtKorBody body;
        InitBody(body, c.mass, c.inertia, c.inertia, c.inertia);
        body.flags |= kKdtKorBodySphericalInertia;
        body.linearVelocityDamping = c.linearDamping;
        body.angularVelocityDamping = c.angularDamping;
        body.linearVelocity[0] = 3.0;
        body.angularVelocity[2] = 2.0;
        Partition p(h);
        p.addBody(&body);
        p.pack();
        double x = 0.0, v = 3.0;
        for (int n = 0; n < N; ++n) {
            ClearAccumulators(body);
            p.setup(p.stepper(c.isotropicModel));
            p.stepper(c.isotropicModel).step();
            v *= c.mass / (c.mass + h * c.linearDamping);
            x += h * v;
        }
        const double w = 2.0 * std::pow(c.inertia / (c.inertia + h * c.angularDamping), N);
        EXPECT_NEAR(body.linearVelocity[0], v, 1e-12);
        EXPECT_NEAR(body.comTransform[12], x, 1e-12);
        EXPECT_NEAR(body.angularVelocity[2], w, 1e-12);
        EXPECT_EQ(body.angularVelocity[0], 0.0);
    }
}

TEST(Stepper, TorqueFreeAsymmetricBodyKeepsMomentumAndEnergy) {
    // Euler's equations for inertia diag(1, 2, 3): L is constant in the
    // world and E = w . L / 2 is conserved. The spin mixes all three axes, so
    // a gyroscopic term of the wrong sign turns L by tens of degrees.
    const double h = 0.01;
    KdtKorBody body;
    InitBody(body, 1.0, 1.0, 2.0, 3.0);
    body.angularVelocity[0] = 0.3;
    body.angularVelocity[1] = 0.3;
    body.angularVelocity[2] = 0.3;
    Partition p(h);
    p.addBody(&body);
    p.pack();
    double L0[3];
    Momentum(body, L0);
    const double E0 = 0.5 * Dot(body.angularVelocity, L0);
    double worstAngle = 0.0, worstEnergy = 0.0;
    for (int n = 0; n < 1000; ++n) {
        ClearAccumulators(body);
        p.step();
        double L[3];
        Momentum(body, L);
        const double c = Dot(L, L0) / (Norm(L) * Norm(L0));
        worstAngle = std::fmax(worstAngle, std::acos(std::fmin(1.0, c)) * 180.0 / M_PI);
        worstEnergy = std::fmax(worstEnergy, std::fabs(0.5 * Dot(body.angularVelocity, L) / E0 - 1.0));
    }
    EXPECT_LT(worstAngle, 1.0);
    EXPECT_LT(worstEnergy, 0.005);
    // The body did tumble: its angular velocity left its start.
    EXPECT_GT(std::fabs(body.angularVelocity[0] - 0.3), 0.01);
}

TEST(Stepper, GyroscopicTorqueIsAddedOncePerBodyAcrossPartitions) {
    const double h = 0.01;
    KdtKorBody body;
    InitBody(body, 1.0, 1.0, 2.0, 3.0);
    body.angularVelocity[0] = 1.0;
    body.angularVelocity[1] = 2.0;
    body.angularVelocity[2] = -1.0;
    // L = (1, 4, -3); -w x L = L x w = (4*-1 - -3*2, -3*1 - 1*-1, 1*2 - 4*1).
    const double expected[3] = {2.0, -2.0, -2.0};
    Partition primary(h), secondary(h);
    primary.addBody(&body);
    secondary.addBody(&body);
    primary.pack();
    secondary.pack();
    KdtKorInputSetSecondary(secondary.input, 1);
    primary.setup(primary.stable);
    secondary.setup(secondary.stable);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(body.torque[k], expected[k]);
    primary.stable.finish();
    secondary.stable.finish();
    EXPECT_EQ(body.flags & kKdtKorBodyGyroscopicApplied, 0);
}

TEST(Stepper, IsotropicModelUsesTheMeanInertiaAndNoGyroscopicTerm) {
    KdtKorBody body;
    InitBody(body, 1.0, 1.0, 2.0, 3.0);
    body.angularVelocity[0] = 1.0;
    body.angularVelocity[1] = 0.5;
    Partition p(0.01);
    p.addBody(&body);
    p.pack();
    for (int n = 0; n < 10; ++n) {
        ClearAccumulators(body);
        p.setup(p.isotropic);
        EXPECT_EQ(body.worldInertia[0][0], 2.0);
        EXPECT_EQ(body.worldInertia[1][1], 2.0);
        EXPECT_EQ(body.worldInertia[0][1], 0.0);
        EXPECT_EQ(body.torque[2], 0.0);
        p.isotropic.step();
    }
    EXPECT_DOUBLE_EQ(body.angularVelocity[0], 1.0);
    EXPECT_DOUBLE_EQ(body.angularVelocity[1], 0.5);
    EXPECT_STREQ(p.isotropic.description(), "vintage kor model: very stable but without non-inertial forces");
    EXPECT_STREQ(p.stable.description(), "stable rotational model: very stable with non-inertial forces");
}

TEST(Stepper, WorldInertiaFollowsTheOrientation) {
    // A quarter turn about z swaps the body's x and y axes in the world.
    KdtKorBody body;
    InitBody(body, 1.0, 1.0, 2.0, 3.0);
    const double s = std::sqrt(0.5);
    body.quaternion[0] = s;
    body.quaternion[3] = s;
    KaQuaternionToTM(body.comTransform, body.quaternion);
    KdtKorBodyComputeWorldInertia(&body, false);
    EXPECT_NEAR(body.worldInertia[0][0], 2.0, 1e-14);
    EXPECT_NEAR(body.worldInertia[1][1], 1.0, 1e-14);
    EXPECT_NEAR(body.worldInertia[2][2], 3.0, 1e-14);
    EXPECT_NEAR(body.worldInvInertia[0][0], 0.5, 1e-14);
    EXPECT_EQ(body.worldInertia[0][3], 1.0);
}

TEST(Stepper, QuaternionMethodsAgreeAndUnknownMethodIsFatal) {
    const double h = 1e-3;
    KdtKorBody ref;
    InitBody(ref, 1.0, 1.0, 1.0, 1.0);
    ref.angularVelocity[0] = 0.3;
    ref.angularVelocity[1] = -1.2;
    ref.angularVelocity[2] = 0.7;
    KdtKorBody exact = ref;
    KdtKorBodyUpdateQuaternion(&exact, 2, h);
    for (int method : {1, 3}) {
        KdtKorBody b = ref;
        KdtKorBodyUpdateQuaternion(&b, method, h);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(b.quaternion[i], exact.quaternion[i], 1e-6) << method;
    }
    KdtKorBody still = ref;
    still.angularVelocity[0] = still.angularVelocity[1] = still.angularVelocity[2] = 0.0;
    KdtKorBodyUpdateQuaternion(&still, 3, h);
    EXPECT_EQ(still.quaternion[0], 1.0);
    EXPECT_EQ(still.quaternion[1], 0.0);

    g_text.clear();
    KaMessageHandler old = KaSetFatalErrorHandler(Capture);
    KdtKorBody b = ref;
    KdtKorBodyUpdateQuaternion(&b, 4, h);
    KaSetFatalErrorHandler(old);
    EXPECT_EQ(g_text, "\n ++ Lokds:: body_update_quaternion:: No such method : 4 \n++");
    EXPECT_EQ(b.quaternion[0], 1.0);
}

TEST(Stepper, FastSpinAxisKeepsItsSpinExactly) {
    // A fast wheel about the body's y axis: the spin is integrated as an
    // exact rotation, so after N steps the wheel has turned by w h N exactly
    // (here a whole number of half turns), whatever the step.
    const double h = 0.01, spin = 50.0 * M_PI;
    KdtKorBody body;
    InitBody(body, 1.0, 1.0, 1.0, 1.0);
    body.flags |= kKdtKorBodyFastSpinAxis | kKdtKorBodySphericalInertia;
    body.fastSpinAxis[1] = 1.0;
    body.angularVelocity[1] = spin;
    Partition p(h);
    p.addBody(&body);
    p.pack();
    for (int n = 0; n < 10; ++n) {
        ClearAccumulators(body);
        p.step();
    }
    // 10 steps of pi/2 each: 5 pi, i.e. q = (cos 5pi/2, 0, sin 5pi/2, 0) = (0, 0, 1, 0).
    EXPECT_NEAR(std::fabs(body.quaternion[2]), 1.0, 1e-12);
    EXPECT_NEAR(body.quaternion[0], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(body.angularVelocity[1], spin);
}

TEST(Stepper, CouplingPassSeesOtherPartitionsForcesOnlyOnce) {
    const double h = 0.01;
    KdtKorBody body;
    InitBody(body, 2.0, 1.0, 1.0, 1.0);
    const double anchor[3] = {0.0, 0.0, 0.0};
    Partition p(h);
    p.addBody(&body);
    p.addBallJoint(0, -1, anchor);
    p.pack();
    ClearAccumulators(body);
    body.constraintForce[0] = 4.0;  // put in by another partition
    p.setup(p.stable);
    p.stable.resetPasses();
    p.stable.couplingPass();
    // rhs = rhs0 - J M^-1 F_other: row 0 reads F_x / m.
    EXPECT_DOUBLE_EQ(p.input->rhs[0], p.stable.getBaseRhs()[0] - 2.0);
    p.stable.solve();
    p.stable.endPass();
    // The joint cancels the other partition's push and its own force is in
    // the body; a second pass takes it out again before subtracting.
    EXPECT_NEAR(body.constraintForce[0], 0.0, 1e-6);
    p.stable.couplingPass();
    EXPECT_NEAR(p.input->rhs[0], p.stable.getBaseRhs()[0] - 2.0, 1e-12);
    EXPECT_EQ(p.stable.getPassCounter(), 2);
    p.stable.finish();
}

TEST(Stepper, HangingBodyStaysAtRestOnItsJoint) {
    // A body hanging 1 m below a world anchor: the joint carries m g and the
    // body does not move.
    const double h = 0.01, g = 9.81;
    KdtKorBody body;
    InitBody(body, 3.0, 0.1, 0.1, 0.1, 0.0, -1.0, 0.0);
    const double anchor[3] = {0.0, 0.0, 0.0};
    for (bool iterative : {false, true}) {
        Partition p(h);
        p.addBody(&body);
        p.addBallJoint(0, -1, anchor, 0.0);
        p.pack();
        for (int n = 0; n < 20; ++n) {
            ClearAccumulators(body);
            body.force[1] = -3.0 * g;
            p.step(iterative);
            EXPECT_NEAR(p.input->lambda[1], 3.0 * g, 1e-9) << iterative;
        }
        EXPECT_NEAR(body.comTransform[13], -1.0, 1e-12);
        EXPECT_NEAR(Norm(body.linearVelocity), 0.0, 1e-12);
    }
}

TEST(Stepper, SmallWorkspaceSpillsOnceThenSuffices) {
    KdtKorBody body;
    InitBody(body, 1.0, 1.0, 1.0, 1.0);
    const double anchor[3] = {0.0, 1.0, 0.0};
    Partition p(0.01, 10);
    p.addBody(&body);
    p.addBallJoint(0, -1, anchor);
    p.pack();
    p.step();
    const size_t shortfall = p.params.workspace_shortfall;
    EXPECT_GT(shortfall, 0u);
    // The world asks its chunk for the old size plus the shortfall.
    std::vector<unsigned char> bigger(p.params.workspace_size + shortfall);
    p.params.workspace = bigger.data();
    p.params.workspace_size = bigger.size();
    p.params.workspace_shortfall = 0;
    ClearAccumulators(body);
    p.step();
    EXPECT_EQ(p.params.workspace_shortfall, 0u);
}

TEST(Stepper, BadSetupWarnsAndLeavesTheStepperIdle) {
    g_text.clear();
    KaMessageHandler old = KaSetWarningHandler(Capture);
    KdtKorBody body;
    InitBody(body, 1.0, 1.0, 1.0, 1.0);
    body.linearVelocity[0] = 1.0;
    Partition p(-1.0);
    p.addBody(&body);
    p.pack();
    p.step();
    KaSetWarningHandler(old);
    EXPECT_NE(g_text.find("time step must be positive"), std::string::npos);
    EXPECT_EQ(body.comTransform[12], 0.0);
}

TEST(Stepper, TensionStiffnessAddsInertiaAndSlowsNoSwing) {
    // A joint pulling along z at the body's arm stiffens turns about x and y
    // by k: the effective inertia gains h^2 k there, so a torque turns the
    // body more slowly; the isotropic model takes h^2 k (half the trace) on
    // every axis. The added inertia carries the momentum of the pull's line:
    // a body turning with that line (tensionTurn = K w) keeps its rate
    // exactly when no torque acts, and one turning against a line that
    // stays put (tensionTurn = 0) is stepped back as backward Euler steps a
    // spring, w+ = I w / (I + h^2 k) across the pull.
    const double h = 0.05, I = 0.5, k = 40.0, added = h * h * k;
    for (bool isotropic : {false, true}) {
        SCOPED_TRACE(isotropic);
        KdtKorBody body;
        InitBody(body, 1.0, I, I, I);
        body.flags |= kKdtKorBodySphericalInertia;
        body.tensionStiffness[0][0] = body.tensionStiffness[1][1] = k;
        body.torque[0] = body.torque[2] = 1.0;
        Partition p(h);
        p.addBody(&body);
        p.pack();
        p.setup(p.stepper(isotropic));
        p.stepper(isotropic).step();
        EXPECT_NEAR(body.angularVelocity[0], h / (I + added), 1e-14);
        EXPECT_NEAR(body.angularVelocity[2], h / (isotropic ? I + added : I), 1e-14);

        // (turn, tensionTurn about x, rates after one step): turning with the
        // line keeps every rate; against a still line the turn across the
        // pull falls to I w / (I + h^2 k); a spin about the pull's own axis
        // is kept either way.
        struct Turn {
            double w[3], turn, after[3];
        } turns[] = {
            {{1.0, 0.0, 2.0}, k * 1.0, {1.0, 0.0, 2.0}},
            {{1.0, 0.0, 0.0}, 0.0, {I / (I + added), 0.0, 0.0}},
            {{0.0, 0.0, 2.0}, 0.0, {0.0, 0.0, 2.0}},
        };
        for (const Turn &c : turns) {
            SCOPED_TRACE(testing::Message() << c.w[0] << " " << c.w[2] << ", line " << c.turn);
            InitBody(body, 1.0, I, I, I);
            body.flags |= kKdtKorBodySphericalInertia;
            body.tensionStiffness[0][0] = body.tensionStiffness[1][1] = k;
            for (int j = 0; j < 3; ++j) body.angularVelocity[j] = c.w[j];
            body.tensionTurn[0] = c.turn;
            p.setup(p.stepper(isotropic));
            p.stepper(isotropic).step();
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(body.angularVelocity[j], c.after[j], 1e-14) << j;
        }
    }
}

TEST(Stepper, TorqueOnATautLinkTurnsItAboutItsJoint) {
    // A light link (0.1 kg, 0.1 m) hanging from a world pivot 5 cm above its
    // centre of mass, pulled down by 98 N as the top link of a long chain is.
    // Its joint pulled it up by the same force in the last step, so the
    // point rows gave it the tension stiffness K = pull r (1 - y y^T): the
    // effective inertia is I + h^2 pull r about x and z (the isotropic model
    // takes that on every axis), and the mass is the body's own. From rest, a
    // torque tau about z turns it about the pivot: the joint holds the pivot
    // still, so w = h tau / (I + h^2 pull r + m r^2) after one step, and the
    // pull, which passes through the pivot, changes nothing. A loose joint
    // (no force in the last step, K = 0) leaves the body's own inertia:
    // w = h tau / (I + m r^2).
    const double h = 1.0 / 60, m = 0.1, r = 0.05, I = m * 0.1 * 0.1 / 12, tau = 0.01;
    const double anchor[3] = {0.0, r, 0.0};
    for (double pull : {0.0, 98.0})
        for (bool isotropic : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pull " << pull << (isotropic ? ", isotropic" : ""));
            KdtKorBody body;
            InitBody(body, m, I, I, I);
            body.tensionStiffness[0][0] = body.tensionStiffness[2][2] = pull * r;
            Partition p(h);
            p.addBody(&body);
            p.addBallJoint(0, -1, anchor, 1e-12);
            p.pack();
            body.force[1] = -pull;
            body.torque[2] = tau;
            p.setup(p.stepper(isotropic));
            const double stiff = I + h * h * pull * r;
            const KaReal *inv = p.stepper(isotropic).getInverseMass(0);
            EXPECT_DOUBLE_EQ(inv[0], 1.0 / stiff);
            EXPECT_DOUBLE_EQ(inv[5], 1.0 / (isotropic ? stiff : I));
            EXPECT_DOUBLE_EQ(inv[10], 1.0 / stiff);
            EXPECT_DOUBLE_EQ(inv[3], 1.0 / m);
            p.stepper(isotropic).step();
            const double w = h * tau / (stiff + m * r * r);
            EXPECT_NEAR(body.angularVelocity[2], w, 1e-9 * w);
            EXPECT_NEAR(body.linearVelocity[0], w * r, 1e-9 * w * r);  // the centre swings about the pivot
            EXPECT_NEAR(p.input->lambda[1], pull, 1e-9 * pull + 1e-12);
        }
}

// A body that no constraint touches, stepped alone, gets the bits a slot
// gives it, with either built-in model: spinning about a skew axis (a new
// world inertia and gyroscopic term every step), at rest (the world inertia
// and the effective inverse kept from the last step), and after its mass
// properties change between steps.
TEST(Stepper, AloneGivesTheBitsOfASlot) {
    const double h = 0.01;
    for (int model : {kKdtKorStepAloneStable, kKdtKorStepAloneIsotropic}) {
        for (bool spinning : {true, false}) {
            SCOPED_TRACE(model * 2 + (spinning ? 1 : 0));
            KdtKorBody slot, alone;
            for (KdtKorBody *b : {&slot, &alone}) {
                InitBody(*b, 2.0, 0.3, 0.5, 0.9, 0.0, 1.0, 0.0);
                b->linearVelocity[0] = 0.5;
                b->angularVelocityDamping = 0.01;
                if (spinning) {
                    b->angularVelocity[0] = 3.0;
                    b->angularVelocity[1] = -1.0;
                    b->angularVelocity[2] = 0.25;
                }
            }
            Partition p(h);
            p.addBody(&slot);
            p.pack();
            KdtKorBody *list[1] = {&alone};
            for (int n = 0; n < 40; ++n) {
                if (n == 20)
                    for (KdtKorBody *b : {&slot, &alone}) {
                        b->bodyInertia[1][1] = 0.7;
                        b->bodyInvInertia[1][1] = 1.0 / 0.7;
                        b->invMass = 0.25;
                    }
                for (KdtKorBody *b : {&slot, &alone}) {
                    ClearAccumulators(*b);
                    b->force[1] = -9.81 / b->invMass;
                }
                p.setup(p.stepper(model == kKdtKorStepAloneIsotropic));
                p.stepper(model == kKdtKorStepAloneIsotropic).step();
                KdtKorStepAlone(list, 1, model, h);
            }
            EXPECT_EQ(std::memcmp(slot.comTransform, alone.comTransform, sizeof slot.comTransform), 0);
            EXPECT_EQ(std::memcmp(slot.quaternion, alone.quaternion, sizeof slot.quaternion), 0);
            EXPECT_EQ(std::memcmp(slot.linearVelocity, alone.linearVelocity, sizeof slot.linearVelocity), 0);
            EXPECT_EQ(std::memcmp(slot.angularVelocity, alone.angularVelocity, sizeof slot.angularVelocity), 0);
            EXPECT_EQ(std::memcmp(slot.torque, alone.torque, sizeof slot.torque), 0);
            // And the kept inertia is what a fresh computation gives.
            KdtKorBody fresh = alone;
            KdtKorBodyComputeWorldInertiaUncached(&fresh, model == kKdtKorStepAloneIsotropic);
            KdtKorBodyComputeWorldInertia(&alone, model == kKdtKorStepAloneIsotropic);
            EXPECT_EQ(std::memcmp(fresh.worldInertia, alone.worldInertia, sizeof fresh.worldInertia), 0);
            EXPECT_EQ(std::memcmp(fresh.worldInvInertia, alone.worldInvInertia, sizeof fresh.worldInvInertia), 0);
            if (spinning) {
                EXPECT_NE(slot.quaternion[0], 1.0);
            }
        }
    }
}

} // namespace test_stepper
