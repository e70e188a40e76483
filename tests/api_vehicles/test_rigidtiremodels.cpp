#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "tire_model_probe.h"
#include "vehicles_fixture.h"

namespace test_rigidtiremodels {

using namespace Zk;
using tire_model_probe::ModelFixture;
using tire_model_probe::ModelProbe;
using vehicles_fixture::Capture;

const double kPi = 3.141592653589793;

struct Forces {
    double traction, cornering, aligning;
};

// The three models written out again from their equations, one expression
// per quantity, for the same inputs as the subscriber's fields.

double magicCurve(double x, double BCD, double C, double D, double E, double Sh, double Sv)
{
    const double B = BCD / (C * D);
    const double phi = (1 - E) * B * (x + Sh) + E * std::atan(B * (x + Sh));
    return D * std::sin(C * std::atan(phi)) + Sv;
}

Forces magicFormula(const ZkTireModelParamsMagicFormula &p, double load, double slip, double angle, double camber,
                    double vx)
{
    const double Fz = load / 1000, k = slip * 100, a = angle * 180 / kPi, g = camber * 180 / kPi;
    const double a11 = p.a111 * Fz + p.a112;
    const double Dx = Fz * (p.b1 * Fz + p.b2);
    const double Fx = magicCurve(k, (p.b3 * Fz * Fz + p.b4 * Fz) * std::exp(-p.b5 * Fz), p.b0, Dx,
                                 p.b6 * Fz * Fz + p.b7 * Fz + p.b8, p.b9 * Fz + p.b10, 0);
    const double Dy = Fz * (p.a1 * Fz + p.a2), Svy = a11 * g * Fz + p.a12 * Fz + p.a13;
    double Fy = magicCurve(a, p.a3 * std::sin(2 * std::atan(Fz / p.a4)) * (1 - p.a5 * std::fabs(g)), p.a0, Dy,
                           p.a6 * Fz + p.a7, p.a8 * g + p.a9 * Fz + p.a10, Svy);
    const double Mz =
        magicCurve(a, (p.c3 * Fz * Fz + p.c4 * Fz) * (1 - p.c6 * std::fabs(g)) * std::exp(-p.c5 * Fz), p.c0,
                   Fz * (p.c1 * Fz + p.c2), (p.c7 * Fz * Fz + p.c8 * Fz + p.c9) * (1 - p.c10 * std::fabs(g)),
                   p.c11 * g + p.c12 * Fz + p.c13, (p.c14 * Fz * Fz + p.c15 * Fz) * g + p.c16 * Fz + p.c17);
    if (std::fabs(Dx) >= 1e-14) {
        const double bound = std::fabs(std::sqrt(std::max(0.0, 1 - (Fx / Dx) * (Fx / Dx))) * (Dy + Svy));
        Fy = std::max(-bound, std::min(bound, Fy));
    }
    return {vx < 0 ? -Fx : Fx, -Fy, -Mz};
}

Forces fiala(const ZkTireModelParamsFiala &p, double Fz, double s, double a, double vx)
{
    const double mu = 0.5 * (p.frictionMax + p.frictionMin);
    const double sg = s < 0 ? -1 : 1, ag = a < 0 ? -1 : 1;
    const double critical = std::fabs(mu * Fz / (2 * p.longitudinalStiffness));
    const double Fx = std::fabs(s) < critical
                          ? p.longitudinalStiffness * s
                          : sg * (mu * Fz - std::pow(mu * Fz, 2) / (4 * std::fabs(s) * p.longitudinalStiffness));
    Forces f{vx < 0 ? -Fx : Fx, -mu * Fz * ag, 0};
    if (std::fabs(a) < std::atan(3 * mu * Fz / p.corneringStiffness)) {
        const double H = 1 - p.corneringStiffness * std::fabs(std::tan(a)) / (3 * mu * Fz);
        f.cornering = -mu * Fz * (1 - std::pow(H, 3)) * ag;
        f.aligning = 0.6 * mu * Fz * p.aligningLength * (1 - H) * std::pow(H, 3) * ag;
    }
    return f;
}

Forces compositeSlip(const ZkTireModelParamsCompositeSlip &p, double load, double slip, double a, double g,
                     double vx)
{
    const double lbf = 2.2 / 9.8;
    const double Fz = load * lbf;
    const double S = std::max(-(1 - 1e-14), std::min(1 - 1e-14, slip));
    const double ap = 0.0768 * std::sqrt(Fz * p.ratedLoad) / ((p.inflationPressure + 5) * p.treadWidth);
    const double Ks = 2 / (ap * ap) * (p.a1 * Fz + p.a0 - p.a1 * Fz * Fz / p.a2);
    const double Kc = 2 / (ap * ap) * Fz * p.longitudinalStiffnessRatio;
    const double mu0 = (p.b1 * Fz * Fz + p.b3 * Fz + p.b4) * p.surfaceFriction * 1.1765;
    const double r = std::sqrt(std::pow(std::cos(a) * S, 2) + std::pow(std::sin(a), 2));
    const double mu = (1 - p.frictionReduction * r) * mu0;
    const double Kcr = r * (Ks - Kc) + Kc;
    const double t = std::tan(a);
    const double sigma = kPi * ap * ap / (8 * mu0 * Fz) * std::hypot(Ks * t, Kc * S / (1 - S));
    const double f = (p.c1 * std::pow(sigma, 3) + p.c2 * sigma * sigma + 4 / kPi * sigma) /
                     (p.c1 * std::pow(sigma, 3) + p.c3 * sigma * sigma + p.c4 * sigma + 1);
    double Fy = 0, Fx = 0, Mz = 0;
    if (std::fabs(a) > 1e-10) {
        Fy = mu * Fz * (t * f * Ks / std::hypot(Ks * t, Kcr * S) - (1 - f) * p.a3 * Fz * (1 - Fz / p.a4) * g);
        Mz = (Ks / 2 - (sigma * sigma + 2) * p.aligningLongitudinalCoupling * Kcr * S / (1 - S)) * t * ap * ap *
             p.aligningStiffness * Fz / std::pow(1 + p.aligningSaturation * sigma * sigma, 2);
    }
    if (std::fabs(S) > 1e-10)
        Fx = (S > 0 ? 1 : -1) * std::fabs(mu * Fz * f * Kcr * S / std::hypot(Kcr * S, Ks * t));
    return {(vx < 0 ? -Fx : Fx) / lbf, -Fy / lbf, -Mz / lbf * 0.3048};
}

using RigidTireModels = ModelFixture;

void expectForces(const ModelProbe &probe, const Forces &want, const char *model, double load, double slip,
                  double angle, double camber)
{
    const double tol = 1e-9;
    EXPECT_NEAR(probe.traction(), want.traction, tol * (std::fabs(want.traction) + 1))
        << model << " load " << load << " slip " << slip << " angle " << angle << " camber " << camber;
    EXPECT_NEAR(probe.cornering(), want.cornering, tol * (std::fabs(want.cornering) + 1))
        << model << " load " << load << " slip " << slip << " angle " << angle << " camber " << camber;
    EXPECT_NEAR(probe.aligning(), want.aligning, tol * (std::fabs(want.aligning) + 1))
        << model << " load " << load << " slip " << slip << " angle " << angle << " camber " << camber;
}

// Each model against its equations over a grid of load, slip, slip angle,
// camber and direction of travel (1e-9 relative).
TEST_F(RigidTireModels, EachModelMatchesItsEquationsOverAGrid)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsMagicFormula magic;
    ZkTireModelParamsFiala fialaParams;
    ZkTireModelParamsCompositeSlip composite;
    int cases = 0;
    for (double load : {300.0, 2000.0, 4000.0, 9000.0})
        for (double slip : {-1.0, -0.3, -0.02, 0.0, 0.01, 0.147, 0.5, 1.0})
            for (double angle : {-0.7, -0.05, 0.0, 1e-3, 0.2, 0.5})
                for (double camber : {-0.4, 0.0, 0.1})
                    for (double vx : {1.0, -1.0}) {
                        s->setInputs(&magic, load, slip, angle, camber, vx);
                        s->calculateTireForces();
                        expectForces(*s, magicFormula(magic, load, slip, angle, camber, vx), "magic", load, slip,
                                     angle, camber);
                        // The evaluation wrote the camber coefficient of this load.
                        EXPECT_DOUBLE_EQ(magic.a11, magic.a111 * load / 1000 + magic.a112);
                        s->setInputs(&fialaParams, load, slip, angle, camber, vx);
                        s->calculateTireForces();
                        expectForces(*s, fiala(fialaParams, load, slip, angle, vx), "fiala", load, slip, angle,
                                     camber);
                        s->setInputs(&composite, load, slip, angle, camber, vx);
                        s->calculateTireForces();
                        expectForces(*s, compositeSlip(composite, load, slip, angle, camber, vx), "composite", load,
                                     slip, angle, camber);
                        ++cases;
                    }
    EXPECT_EQ(cases, 4 * 8 * 6 * 3 * 2);
}

// The reference values at 4 kN with the default magic formula set.
TEST_F(RigidTireModels, MagicFormulaReferenceValuesAt4kN)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsMagicFormula magic;
    // At zero slip the horizontal shift b9 Fz + b10 still gives a force.
    s->setInputs(&magic, 4000, 0, 0, 0);
    s->calculateTireForces();
    EXPECT_NEAR(s->traction(), 93.05, 0.005);
    // The peak D = Fz (b1 Fz + b2) near 14.7 % slip, found by a sweep.
    double peak = 0, at = 0;
    for (int i = 0; i <= 400; ++i) {
        s->setInputs(&magic, 4000, i * 0.0005, 0, 0);
        s->calculateTireForces();
        if (s->traction() > peak)
            peak = s->traction(), at = i * 0.0005;
    }
    EXPECT_NEAR(peak, 4368.6, 0.05);
    EXPECT_NEAR(at, 0.147, 0.001);
    s->setInputs(&magic, 4000, 1, 0, 0);
    s->calculateTireForces();
    EXPECT_NEAR(s->traction(), 3029.0, 0.05);
}

// The friction ellipse limits only the lateral force: at the longitudinal
// peak there is no lateral grip left, while the longitudinal force and the
// aligning moment stay the curves' values whatever the slip angle.
TEST_F(RigidTireModels, TheEllipseLimitsOnlyTheLateralForce)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsMagicFormula magic;
    s->setInputs(&magic, 4000, 0.1469, 0, 0);
    s->calculateTireForces();
    const double peakFx = s->traction();
    s->setInputs(&magic, 4000, 0.0, 0.1, 0);
    s->calculateTireForces();
    const double freeFy = s->cornering(), freeMz = s->aligning();
    ASSERT_GT(std::fabs(freeFy), 1000.0);
    s->setInputs(&magic, 4000, 0.1469, 0.1, 0);
    s->calculateTireForces();
    EXPECT_EQ(s->traction(), peakFx);
    EXPECT_EQ(s->aligning(), freeMz);
    EXPECT_LT(std::fabs(s->cornering()), 0.02 * std::fabs(freeFy));
    EXPECT_EQ(s->cornering() < 0, freeFy < 0) << "the limit keeps the sign";
    // With a longitudinal peak of zero (b1 = b2 = 0) nothing is limited: the
    // lateral force is the curve's at any slip, a little above the one that
    // the 93 N of longitudinal force at zero slip left.
    magic.b1 = magic.b2 = 0;
    s->setInputs(&magic, 4000, 0, 0.1, 0);
    s->calculateTireForces();
    const double curveFy = s->cornering();
    EXPECT_GT(std::fabs(curveFy), std::fabs(freeFy));
    EXPECT_LT(std::fabs(curveFy), 1.001 * std::fabs(freeFy));
    for (double slip : {0.1469, 1.0}) {
        s->setInputs(&magic, 4000, slip, 0.1, 0);
        s->calculateTireForces();
        EXPECT_EQ(s->cornering(), curveFy) << slip;
    }
}

// Fiala at 4 kN: slope Cs below the critical slip μFz / (2Cs) = 0.0191, the
// sliding formula from it on; the lateral force saturates at μFz beyond
// atan(3μFz / Cα) = 13.73 degrees, where the aligning moment is 0.
TEST_F(RigidTireModels, FialaReferenceValuesAt4kN)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsFiala p;
    const double critical = 1.05 * 4000 / (2 * 110000.0);
    for (double slip : {0.001, 0.01, 0.019}) {
        s->setInputs(&p, 4000, slip, 0, 0);
        s->calculateTireForces();
        EXPECT_NEAR(s->traction(), 110000 * slip, 1e-9 * 110000 * slip);
    }
    // At the critical slip the sliding formula meets the line at μFz / 2.
    s->setInputs(&p, 4000, critical, 0, 0);
    s->calculateTireForces();
    EXPECT_NEAR(s->traction(), 4200 - 4200.0 * 4200 / (4 * critical * 110000), 1e-9);
    EXPECT_NEAR(s->traction(), 2100, 1e-9);
    s->setInputs(&p, 4000, 1, 0, 0);
    s->calculateTireForces();
    EXPECT_NEAR(s->traction(), 4159.9, 0.01);
    const double saturation = std::atan(3 * 1.05 * 4000 / 51560.0);
    EXPECT_NEAR(saturation * 180 / kPi, 13.73, 0.005);
    for (double angle : {saturation, saturation + 0.01, 0.9, -0.5}) {
        s->setInputs(&p, 4000, 0, angle, 0);
        s->calculateTireForces();
        EXPECT_NEAR(std::fabs(s->cornering()), 4200, 1e-9) << angle;
        EXPECT_NEAR(s->aligning(), 0.0, 1e-9) << angle;
        EXPECT_EQ(s->cornering() < 0, angle > 0) << angle;
    }
    s->setInputs(&p, 4000, 0, 0.5 * saturation, 0);
    s->calculateTireForces();
    EXPECT_LT(std::fabs(s->cornering()), 4200);
    EXPECT_GT(s->aligning(), 0.0);
}

// Composite slip at slip 1 computes with S = 1 − 1e-14: S / (1 − S) stays
// finite, and so do the forces; a slip beyond 1 is taken as that too.
TEST_F(RigidTireModels, CompositeSlipIsFiniteAtSlip1)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsCompositeSlip p;
    s->setInputs(&p, 4000, 1, 0.2, 0.05);
    s->calculateTireForces();
    const Forces atOne{s->traction(), s->cornering(), s->aligning()};
    EXPECT_TRUE(std::isfinite(atOne.traction) && std::isfinite(atOne.cornering) && std::isfinite(atOne.aligning));
    EXPECT_GT(atOne.traction, 0.0);
    s->setInputs(&p, 4000, 3, 0.2, 0.05);
    s->calculateTireForces();
    EXPECT_EQ(s->traction(), atOne.traction);
    EXPECT_EQ(s->cornering(), atOne.cornering);
}

// Zero load evaluates no model: all three outputs are 0, and the magic
// formula set is not written.
TEST_F(RigidTireModels, ZeroLoadGivesZeros)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsMagicFormula magic;
    ZkTireModelParamsFiala fialaParams;
    ZkTireModelParamsCompositeSlip composite;
    for (const ZkTireModelParams *p : {static_cast<const ZkTireModelParams *>(&magic),
                                       static_cast<const ZkTireModelParams *>(&fialaParams),
                                       static_cast<const ZkTireModelParams *>(&composite)}) {
        s->setInputs(p, 0, 0.3, 0.2, 0.1);
        s->calculateTireForces();
        EXPECT_EQ(s->traction(), 0.0);
        EXPECT_EQ(s->cornering(), 0.0);
        EXPECT_EQ(s->aligning(), 0.0);
    }
    EXPECT_EQ(magic.a11, 0.0);
}

// A curve whose shape factor C or peak D is zero has no sine term: B = BCD /
// (C·D) would be infinite or 0/0 and the force not a number. It is the curve's
// limit instead, its vertical shift alone (0 for the longitudinal force).
TEST_F(RigidTireModels, ZeroShapeFactorOrPeakGivesTheVerticalShiftNotNaN)
{
    std::unique_ptr<ModelProbe> s = probe();
    Capture capture;
    ZkTireModelParamsMagicFormula p;
    p.b1 = p.b2 = p.b3 = p.b4 = 0; // Dx = 0 and BCDx = 0
    p.a0 = 0;                      // Cy = 0
    p.a3 = 0;                      // and BCDy = 0
    p.c0 = 0;                      // Cz = 0 with BCDz ≠ 0
    for (double angle : {0.0, 0.1}) {
        s->setInputs(&p, 4000, 0.2, angle, 0);
        s->calculateTireForces();
        const double Fz = 4.0;
        EXPECT_EQ(s->traction(), 0.0);
        EXPECT_NEAR(s->cornering(), -(p.a12 * Fz + p.a13), 1e-12);
        EXPECT_NEAR(s->aligning(), -(p.c16 * Fz + p.c17), 1e-12);
    }
    EXPECT_TRUE(capture.warnings.empty());
}

// Parameters that are not numbers, or a load out of range, give no tire
// force rather than limits that are not numbers: warned about once.
TEST_F(RigidTireModels, NonFiniteResultsGiveNoTireForce)
{
    std::unique_ptr<ModelProbe> s = probe();
    Capture capture;
    ZkTireModelParamsMagicFormula magic;
    magic.b4 = std::nan("");
    ZkTireModelParamsFiala fialaParams;
    fialaParams.frictionMax = std::numeric_limits<double>::infinity();
    ZkTireModelParamsCompositeSlip composite;
    for (const ZkTireModelParams *p : {static_cast<const ZkTireModelParams *>(&magic),
                                       static_cast<const ZkTireModelParams *>(&fialaParams),
                                       static_cast<const ZkTireModelParams *>(&composite)}) {
        const double load = p == &composite ? std::numeric_limits<double>::infinity() : 4000;
        s->setInputs(p, load, 0.3, 0.2, 0.1);
        s->calculateTireForces();
        EXPECT_EQ(s->traction(), 0.0);
        EXPECT_EQ(s->cornering(), 0.0);
        EXPECT_EQ(s->aligning(), 0.0);
    }
    EXPECT_EQ(Capture::count(capture.warnings, "not finite"), 1);
    // Extreme but finite inputs stay finite.
    ZkTireModelParamsMagicFormula plain;
    for (double load : {1e-6, 1e7})
        for (double slip : {-1e6, 1e6})
            for (double angle : {-1.5707, 1.5707}) {
                s->setInputs(&plain, load, slip, angle, 0.5);
                s->calculateTireForces();
                EXPECT_TRUE(std::isfinite(s->traction()) && std::isfinite(s->cornering()) &&
                            std::isfinite(s->aligning()))
                    << load << " " << slip << " " << angle;
            }
    EXPECT_EQ(capture.warnings.size(), 1u);
}

// A set that is no rigid-ground model computes nothing; in the debug
// configuration that is a fatal error.
TEST_F(RigidTireModels, OtherParameterClassesComputeNothing)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParams root;
    ZkTireModelParamsSoftTerrain soft;
    Capture capture;
    for (const ZkTireModelParams *p : {static_cast<const ZkTireModelParams *>(&root),
                                       static_cast<const ZkTireModelParams *>(&soft),
                                       static_cast<const ZkTireModelParams *>(nullptr)}) {
        s->setInputs(p, 4000, 0.3, 0.2, 0);
        s->calculateTireForces();
        EXPECT_EQ(s->traction(), 0.0);
        EXPECT_EQ(s->cornering(), 0.0);
    }
#if defined(ZK_DEBUG)
    EXPECT_EQ(Capture::count(capture.fatals, "calculateTireForces: Invalid tire model type"), 3);
#else
    EXPECT_TRUE(capture.fatals.empty());
#endif
}

} // namespace test_rigidtiremodels
