#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "api/collision/zkcontactmaterial.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "tire_model_probe.h"
#include "vehicles_fixture.h"

namespace test_softterrainmodel {

using namespace Zk;
using tire_model_probe::ModelFixture;
using tire_model_probe::ModelProbe;
using vehicles_fixture::Capture;

const double kPi = 3.141592653589793;

// The kind of a law by its exact class id (0 for another).
template <typename Law>
int kindOf(const Law *law, std::initializer_list<int> ids)
{
    for (int id : ids)
        if (law->isOfExactClassType(id))
            return id;
    return 0;
}

struct SoilForces {
    double W, traction, resistance, cornering, aligning, torque, soilTorque;
};

// The soft-soil model written out again from its equations: the wheel sunk by
// z, the arc from θ2 to θ1, lug and carcass pressures and shears, and the
// six integrals as 30-step left sums.
struct SoilModel {
    const ZkTireModelParamsSoftTerrain &p;
    double z, R, w, i, alpha;
    double b = 0, t1 = 0, t2 = 0, Rc = 0, zc = 0, tc = 0;

    SoilModel(const ZkTireModelParamsSoftTerrain &params, double sinkage, double radius, double width, double slip,
              double angle)
        : p(params), z(sinkage), R(radius), w(width), i(slip), alpha(angle)
    {
        const double h = p.getLugHeight();
        const double c = std::sqrt(z * (2 * R - z));
        b = std::min(w, c);
        if (h != 0)
            b = std::min(b, p.getLugCarcassWidthRatio() * w);
        t1 = std::asin(c / R);
        Rc = R - h;
        zc = z - h;
        tc = std::asin((zc > 0 ? std::sqrt(zc * (2 * Rc - zc)) : 0) / Rc);
        if (const auto *r = dynamic_cast<const ZkPressureSinkageParamsReece *>(p.getPressureSinkageParams()))
            t2 = -std::acos(1 - (1 - std::cos(t1)) * r->exitRatio);
    }

    double pressure(double s, double th) const
    {
        const ZkPressureSinkageParams *law = p.getPressureSinkageParams();
        const int id = kindOf(law, {361, 362, 363, 406, 410});
        if (id == 361) {
            const auto &q = static_cast<const ZkPressureSinkageParamsBekker &>(*law);
            return 1000 * (q.kc / b + q.kphi) * std::pow(s, q.n);
        }
        if (id == 406) {
            const auto &q = static_cast<const ZkPressureSinkageParamsWong &>(*law);
            const double tm = t1 * (q.c1 + q.c2 * std::fabs(i));
            if (th < tm)
                s = R * (std::cos(t1 - th / tm * (t1 - tm)) - std::cos(t1));
            return 1000 * (q.kc / b + q.kphi) * std::pow(s, q.n);
        }
        if (id == 362) {
            const auto &q = static_cast<const ZkPressureSinkageParamsMuskeg &>(*law);
            return 1000 * (q.kp * s + 4 * q.mm * s * s / b);
        }
        if (id == 363) {
            const auto &q = static_cast<const ZkPressureSinkageParamsSnow &>(*law);
            const double r = s / (q.zmax1 / 100 + q.zmax2 / 10000 / b), K = q.k1 + 100 * b * q.k2;
            return 1000 * (r < 0.999 ? -K * std::log(1 - r) : -K * std::log(0.001) + 1e5 * (r - 0.999));
        }
        if (id == 410) {
            const auto &q = static_cast<const ZkPressureSinkageParamsReece &>(*law);
            const double tm = t1 * (q.c1 + q.c2 * std::fabs(i));
            if (th < tm)
                s = R * (std::cos(t1 - (th - t2) / (tm - t2) * (t1 - tm)) - std::cos(t1));
            return 1000 * std::pow(s / b, q.n) * (q.cohesion * q.kc + b * q.weightDensity * q.kphi);
        }
        return 0;
    }
    static double shear(const ZkShearingParams *law, double sigma, double j)
    {
        const int id = kindOf(law, {365, 366, 367});
        double phi = 0, c = 0, K = 0;
        if (id == 365) {
            const auto &q = static_cast<const ZkShearingParamsExponential &>(*law);
            phi = q.frictionAngle, c = q.cohesion, K = q.shearModulus / 100;
            return (sigma * std::tan(phi * kPi / 180) + 1000 * c) * (1 - std::exp(-j / K));
        }
        if (id == 366) {
            const auto &q = static_cast<const ZkShearingParamsHump &>(*law);
            phi = q.frictionAngle, c = q.cohesion, K = q.shearModulus / 100;
            return (sigma * std::tan(phi * kPi / 180) + 1000 * c) * j / K * std::exp(1 - j / K);
        }
        const auto &q = static_cast<const ZkShearingParamsWong &>(*law);
        K = q.shearModulus / 100;
        const double kr = q.residualRatio, e = 2.718281828459;
        return (sigma * std::tan(q.frictionAngle * kPi / 180) + 1000 * q.cohesion) * kr * (1 - std::exp(-j / K)) *
               (1 + std::exp(1 - j / K) * (1 / (kr * (1 - 1 / e)) - 1));
    }
    double sigmaLug(double th) const { return pressure(z - R * (1 - std::cos(th)), th); }
    double sigmaCarcass(double th) const { return th > tc ? 0 : pressure(zc - Rc * (1 - std::cos(th)), th); }
    double rho() const { return p.getLugCarcassAreaRatio(); }
    double sigma(double th) const { return rho() * sigmaLug(th) + (zc > 0 ? (1 - rho()) * sigmaCarcass(th) : 0); }
    double tau(double th) const
    {
        const double j = R * ((t1 - th) - (1 - i) * (std::sin(t1) - std::sin(th)));
        const double sj = j < 0 ? -1 : 1;
        double t = rho() * sj * shear(p.getExternalShearingParams(), sigmaLug(th), std::fabs(j));
        if (zc > 0)
            t += (1 - rho()) * sj * shear(p.getInternalShearingParams(), sigmaCarcass(th), std::fabs(j));
        return t;
    }
    double lateral(double th) const
    {
        const ZkLateralForceParams &l = p.getLateralForce();
        return l.forceCoefficient * sigma(th) * (1 - std::exp(-l.slipAngleRate * std::fabs(alpha))) *
               (alpha < 0 ? -1 : 1);
    }
    double sum(const std::function<double(double)> &f) const
    {
        double s = 0;
        for (int k = 0; k < 30; ++k)
            s += f(t2 + k * (t1 - t2) / 30) * ((t1 - t2) / 30);
        return s * R * w;
    }
    SoilForces forces() const
    {
        SoilForces f;
        f.W = sum([&](double t) { return sigma(t) * std::cos(t) + tau(t) * std::sin(t); });
        f.traction = std::fabs(sum([&](double t) { return tau(t) * std::cos(t); }));
        f.resistance = std::fabs(sum([&](double t) { return -sigma(t) * std::sin(t); }));
        f.cornering = std::fabs(sum([&](double t) { return lateral(t); }));
        f.aligning = sum([&](double t) { return -lateral(t) * R * std::sin(t); });
        f.torque = std::fabs(sum([&](double t) { return tau(t) * R; }));
        f.soilTorque = f.torque - f.traction * R;
        return f;
    }
};

using SoftTerrainModel = ModelFixture;

struct SoilRun {
    SoilForces got;
    double compliance, damping;
};

// The subscriber's model for one contact: sinkage z, slip, slip angle, n the
// wheel's contact count.
SoilRun evaluate(ModelProbe &s, const ZkTireModelParamsSoftTerrain &p, double z, double slip, double angle,
             double n = 1.0)
{
    ZkContactMaterial m;
    s.setInputs(&p, 1000, slip, angle, 0, 1.0, z, n);
    s.calculateSoftTerrainTireForces(&m);
    return {{0, s.traction(), s.motionResistance(), s.cornering(), s.aligning(), s.resistanceTorque(),
             s.soilResistanceTorque()},
            m.getCompliance(),
            m.getDamping()};
}

// Every pressure-sinkage and shearing law, with and without lugs and carcass,
// against the equations: the six outputs, the compliance z / W and the
// damping W / z × ratio (1e-9 relative).
TEST_F(SoftTerrainModel, MatchesItsEquationsForEveryLaw)
{
    const double R = 0.4, w = 0.25;
    std::unique_ptr<ModelProbe> s = probe(R, w);
    ZkPressureSinkageParamsBekker bekker, bekkerRoot;
    bekkerRoot.n = 0.8;
    ZkPressureSinkageParamsWong wong;
    ZkPressureSinkageParamsMuskeg muskeg;
    ZkPressureSinkageParamsSnow snow, shallowSnow;
    shallowSnow.zmax1 = 2.0; // the deepest sinkage below passes 0.999 of it
    shallowSnow.k2 = 3.0;
    ZkPressureSinkageParamsReece reece;
    const ZkPressureSinkageParams *laws[] = {&bekker, &bekkerRoot, &wong, &muskeg, &snow, &shallowSnow, &reece};
    ZkShearingParamsExponential exponential;
    ZkShearingParamsHump hump;
    ZkShearingParamsWong wongShear;
    const ZkShearingParams *shears[] = {&exponential, &hump, &wongShear};
    struct Lugs {
        double h, rho;
    };
    int cases = 0;
    for (const ZkPressureSinkageParams *law : laws)
        for (int k = 0; k < 3; ++k)
            for (const Lugs &lugs : {Lugs{0, 1}, Lugs{0.01, 0.6}, Lugs{0.03, 0.3}}) {
                ZkTireModelParamsSoftTerrain p;
                p.setPressureSinkageParams(*law);
                p.setExternalShearingParams(*shears[k]);
                p.setInternalShearingParams(*shears[(k + 1) % 3]);
                p.setLugHeight(lugs.h);
                p.setLugCarcassAreaRatio(lugs.rho);
                p.setLugCarcassWidthRatio(0.5);
                for (double z : {0.005, 0.02, 0.05})
                    for (double slip : {-0.5, 0.0, 0.3, 1.0})
                        for (double angle : {-0.2, 0.0, 0.1}) {
                            const SoilForces want = SoilModel(p, z, R, w, slip, angle).forces();
                            const SoilRun run = evaluate(*s, p, z, slip, angle);
                            const std::string what = std::to_string(kindOf(law, {361, 362, 363, 406, 410})) + " shear " +
                                                     std::to_string(k) + " h " + std::to_string(lugs.h) + " z " +
                                                     std::to_string(z) + " slip " + std::to_string(slip);
                            auto near = [&](double got, double expected, const char *name) {
                                EXPECT_NEAR(got, expected, 1e-9 * (std::fabs(expected) + 1e-3)) << name << " " << what;
                            };
                            near(run.got.traction, want.traction, "traction");
                            near(run.got.resistance, want.resistance, "resistance");
                            near(run.got.cornering, want.cornering, "cornering");
                            near(run.got.aligning, want.aligning, "aligning");
                            near(run.got.torque, want.torque, "torque");
                            near(run.got.soilTorque, want.soilTorque, "soil torque");
                            near(run.compliance, z / want.W, "compliance");
                            near(run.damping, want.W / z * 0.1, "damping");
                            ++cases;
                        }
            }
    EXPECT_EQ(cases, 7 * 3 * 3 * 3 * 4 * 3);
}

// The forces are summed in one pass over the arc; they are, to the bit, the
// integrals of the six integrands that intf gives one by one.
TEST_F(SoftTerrainModel, OnePassSumsAreTheIntegralsOfTheIntegrands)
{
    const double R = 0.4, w = 0.25;
    std::unique_ptr<ModelProbe> s = probe(R, w);
    ZkPressureSinkageParamsReece reece;
    ZkPressureSinkageParamsWong wong;
    for (int kind = 0; kind < 3; ++kind) {
        ZkTireModelParamsSoftTerrain p;
        if (kind == 1) {
            p.setPressureSinkageParams(wong);
            p.setLugHeight(0.01);
            p.setLugCarcassAreaRatio(0.6);
            p.setInternalShearingParams(ZkShearingParamsHump());
        }
        if (kind == 2)
            p.setPressureSinkageParams(reece);
        for (double angle : {-0.2, 0.0, 0.1}) {
            const double z = 0.03, slip = 0.4;
            const SoilRun run = evaluate(*s, p, z, slip, angle);
            const double hi = s->entryAngle();
            const double lo = kind == 2 ? -std::acos(1 - (1 - std::cos(hi)) * reece.exitRatio) : 0.0;
            using M = ModelProbe;
            EXPECT_EQ(run.compliance, z / (s->intf(lo, hi, &M::verticalLoad) * R * w)) << kind << " " << angle;
            EXPECT_EQ(run.got.traction, std::fabs(s->intf(lo, hi, &M::tractionStress) * R * w));
            EXPECT_EQ(run.got.resistance, std::fabs(s->intf(lo, hi, &M::resistanceStress) * R * w));
            EXPECT_EQ(run.got.cornering, std::fabs(s->intf(lo, hi, &M::lateralForce) * R * w));
            EXPECT_EQ(run.got.aligning, s->intf(lo, hi, &M::aligningTorque) * R * w);
            EXPECT_EQ(run.got.torque, std::fabs(s->intf(lo, hi, &M::resistanceTorque)) * R * w);
        }
    }
}

// A wheel of radius 0.5 m and width 0.3 m sunk 5 cm in the default Bekker
// soil: the motion resistance is the work of compacting the rut, k w z² / 2
// for the linear law with k = (kc / b + kphi) × 1000 and b the chord's half
// (0.218 m < w): 869.7 N, within 0.5 % for the 30-step sum.
TEST_F(SoftTerrainModel, BekkerMotionResistanceIsTheCompactionWork)
{
    std::unique_ptr<ModelProbe> s = probe(0.5, 0.3);
    ZkTireModelParamsSoftTerrain p;
    const double z = 0.05, b = std::sqrt(z * (1.0 - z));
    const double k = (5.7 / b + 2293.0) * 1000;
    const double expected = k * 0.3 * z * z / 2;
    EXPECT_NEAR(expected, 869.7, 0.05);
    const SoilRun run = evaluate(*s, p, z, 0.2, 0);
    EXPECT_NEAR(run.got.resistance, expected, 0.005 * expected);
    EXPECT_EQ(s->contactWidth(), b);
}

// Zero lug height: the contact width is min(w, c), and the carcass is the lug
// (same sinkage, same entry angle), so any area ratio gives what ratio 1 does
// when both shearing laws are the same.
TEST_F(SoftTerrainModel, ZeroLugHeightMakesTheCarcassTheLug)
{
    std::unique_ptr<ModelProbe> s = probe(0.4, 0.1);
    ZkTireModelParamsSoftTerrain p;
    const SoilRun whole = evaluate(*s, p, 0.03, 0.3, 0.1);
    EXPECT_EQ(s->contactWidth(), 0.1); // w below the half chord 0.15
    EXPECT_EQ(s->carcassSinkage(), 0.03);
    EXPECT_EQ(s->carcassEntryAngle(), s->entryAngle());
    p.setLugCarcassAreaRatio(0.4);
    const SoilRun split = evaluate(*s, p, 0.03, 0.3, 0.1);
    EXPECT_NEAR(split.got.traction, whole.got.traction, 1e-12 * whole.got.traction);
    EXPECT_NEAR(split.got.resistance, whole.got.resistance, 1e-12 * whole.got.resistance);
    EXPECT_NEAR(split.got.cornering, whole.got.cornering, 1e-12 * whole.got.cornering);
    EXPECT_NEAR(split.compliance, whole.compliance, 1e-12 * whole.compliance);
}

// A sinkage below the lug height leaves the carcass above the soil: it
// carries neither pressure nor shear, so every output is the lugs' share ρ of
// the all-lug wheel's.
TEST_F(SoftTerrainModel, SinkageBelowTheLugHeightGivesNoCarcassTerm)
{
    std::unique_ptr<ModelProbe> s = probe(0.4, 0.2);
    ZkTireModelParamsSoftTerrain p;
    p.setLugHeight(0.04);
    p.setLugCarcassWidthRatio(2.0); // the width stays min(w, c)
    const SoilRun lugs = evaluate(*s, p, 0.03, 0.3, 0.1);
    EXPECT_LT(s->carcassSinkage(), 0.0);
    p.setLugCarcassAreaRatio(0.25);
    const SoilRun share = evaluate(*s, p, 0.03, 0.3, 0.1);
    EXPECT_NEAR(share.got.traction, 0.25 * lugs.got.traction, 1e-12 * lugs.got.traction);
    EXPECT_NEAR(share.got.resistance, 0.25 * lugs.got.resistance, 1e-12 * lugs.got.resistance);
    EXPECT_NEAR(share.got.cornering, 0.25 * lugs.got.cornering, 1e-12 * lugs.got.cornering);
    EXPECT_NEAR(share.got.soilTorque, 0.25 * lugs.got.soilTorque, 1e-9 * std::fabs(lugs.got.soilTorque));
    EXPECT_NEAR(share.compliance, lugs.compliance / 0.25, 1e-12 * share.compliance);
}

// The shear displacement at zero slip, R ((θ1 − θ) − (sin θ1 − sin θ)), is
// small but not zero: exponential shearing gives traction. The traction rises
// with the slip and stays below the soil's strength A c + W tan φ, A the arc's
// area w R θ1.
TEST_F(SoftTerrainModel, TractionRisesWithSlipBelowTheSoilStrength)
{
    const double R = 0.4, w = 0.2, z = 0.03;
    std::unique_ptr<ModelProbe> s = probe(R, w);
    ZkTireModelParamsSoftTerrain p;
    const ZkShearingParamsExponential soil;
    double previous = 0;
    for (double slip : {0.0, 0.05, 0.2, 0.5, 1.0}) {
        const SoilRun run = evaluate(*s, p, z, slip, 0);
        const double W = z / run.compliance;
        const double strength =
            w * R * s->entryAngle() * soil.cohesion * 1000 + W * std::tan(soil.frictionAngle * kPi / 180);
        EXPECT_GT(run.got.traction, previous) << slip;
        EXPECT_LT(run.got.traction, strength) << slip;
        previous = run.got.traction;
    }
    EXPECT_GT(previous, 0.5 * z / evaluate(*s, p, z, 1.0, 0).compliance * std::tan(31.5 * kPi / 180));
}

// Reece soil: the arc starts behind the bottom, at θ2 = −acos(1 − (1 − cos θ1)
// × exitRatio); integrating from 0 would lose the rear pressure.
TEST_F(SoftTerrainModel, ReeceIntegratesFromItsNegativeExitAngle)
{
    const double R = 0.4, w = 0.2, z = 0.04;
    std::unique_ptr<ModelProbe> s = probe(R, w);
    ZkTireModelParamsSoftTerrain p;
    ZkPressureSinkageParamsReece reece;
    reece.exitRatio = 0.4;
    p.setPressureSinkageParams(reece);
    const SoilRun run = evaluate(*s, p, z, 0.2, 0.1);
    SoilModel model(p, z, R, w, 0.2, 0.1);
    ASSERT_LT(model.t2, -0.1);
    EXPECT_NEAR(run.got.cornering, model.forces().cornering, 1e-9 * run.got.cornering);
    model.t2 = 0;
    EXPECT_GT(std::fabs(run.got.cornering - model.forces().cornering), 0.05 * run.got.cornering);
}

// Slip angle 0: no lateral stress anywhere, so no cornering force and no
// aligning moment; a negative angle turns the moment's sign.
TEST_F(SoftTerrainModel, SlipAngleZeroGivesNoCorneringForce)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsSoftTerrain p;
    const SoilRun straight = evaluate(*s, p, 0.02, 0.3, 0);
    EXPECT_EQ(straight.got.cornering, 0.0);
    EXPECT_EQ(straight.got.aligning, 0.0);
    EXPECT_GT(straight.got.traction, 0.0);
    const SoilRun left = evaluate(*s, p, 0.02, 0.3, 0.2), right = evaluate(*s, p, 0.02, 0.3, -0.2);
    EXPECT_GT(left.got.cornering, 0.0);
    EXPECT_EQ(left.got.cornering, right.got.cornering);
    EXPECT_EQ(left.got.aligning, -right.got.aligning);
}

// The compliance is z / W for the whole wheel, whatever the contact count:
// the pair's contacts share the stiffness through their surfaces (1 / n
// each), not through the compliance (the scene test of the resting wheel
// shows the soil then carries the weight once).
TEST_F(SoftTerrainModel, ComplianceIsTheWheelsWhateverTheContactCount)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsSoftTerrain p;
    const SoilRun one = evaluate(*s, p, 0.02, 0.3, 0.1, 1.0);
    const SoilRun two = evaluate(*s, p, 0.02, 0.3, 0.1, 2.0);
    EXPECT_EQ(two.compliance, one.compliance);
    EXPECT_EQ(two.damping, one.damping);
    EXPECT_EQ(two.got.traction, one.got.traction);
}

// The integral is the left-point sum of 30 equal steps: for f(θ) = θ over
// [0, 1] that is 29 / 60, not 1 / 2.
struct LinearProbe : ModelProbe {
    using ModelProbe::ModelProbe;
    double identity(double theta) { return theta; }
};
TEST_F(SoftTerrainModel, IntegralIsThe30StepLeftSum)
{
    LinearProbe s(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), wheel, 0.3, 0.2, nullptr, 0);
    const ModelProbe::Integrand f = static_cast<ModelProbe::Integrand>(&LinearProbe::identity);
    EXPECT_NEAR(s.intf(0, 1, f), 29.0 / 60, 1e-15);
    EXPECT_NEAR(s.intf(-0.5, 1, f), -0.5 * 1.5 + 1.5 * 1.5 * 29.0 / 60, 1e-15);
}

// Snow: past 0.999 of the sinkage limit the pressure continues along a line
// of slope 100000 per unit of r (× 1000) instead of growing without bound.
TEST_F(SoftTerrainModel, SnowContinuesLinearlyPastTheSinkageLimit)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsSoftTerrain p;
    ZkPressureSinkageParamsSnow snow;
    p.setPressureSinkageParams(snow);
    s->setInputs(&p, 1000, 0, 0, 0);
    const double b = 0.1, limit = 0.01 * snow.zmax1;
    s->setSoilContext(b, 0.3, nullptr);
    const double at = -snow.k1 * std::log(1 - 0.999) * 1000;
    EXPECT_NEAR(s->pressureAtSinkage(0.999 * limit, 0), at, 1e-9 * at);
    EXPECT_NEAR(s->pressureAtSinkage(0.998999 * limit, 0), at, 1e-3 * at);
    for (double r : {1.0, 1.5, 3.0})
        EXPECT_NEAR(s->pressureAtSinkage(r * limit, 0), at + (r - 0.999) * 1e8, 1e-9 * (at + r * 1e8)) << r;
}

// The Wong shearing law takes e as 2.718281828459 (the true e would shift the
// result by some 1e-14 relative).
TEST_F(SoftTerrainModel, WongShearTakesEAs2_718281828459)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsSoftTerrain p;
    s->setInputs(&p, 1000, 0, 0, 0);
    const double b = 0.1;
    ZkShearingParamsWong wong;
    s->setSoilContext(b, 0.3, &wong);
    const double sigma = 20000, j = 0.05, K = 0.093, kr = wong.residualRatio;
    const double tmax = sigma * std::tan(wong.frictionAngle * kPi / 180) + 1000 * wong.cohesion;
    const double expected =
        tmax * (1 - std::exp(-j / K)) * kr * (1 + (1 / (kr * (1 - 1 / 2.718281828459)) - 1) * std::exp(1 - j / K));
    EXPECT_NEAR(s->shearAtPressure(sigma, j), expected, 1e-15 * expected);
    EXPECT_EQ(s->shearAtPressure(sigma, -j), s->shearAtPressure(sigma, j));
}

// No load or no sinkage: every output 0, compliance and damping untouched.
TEST_F(SoftTerrainModel, ZeroLoadOrSinkageGivesZeros)
{
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsSoftTerrain p;
    for (double load : {0.0, 1000.0}) {
        ZkContactMaterial m;
        m.setCompliance(1e-3);
        s->setInputs(&p, load, 0.3, 0.1, 0, 1.0, load == 0 ? 0.02 : 0.0);
        s->calculateSoftTerrainTireForces(&m);
        EXPECT_EQ(s->traction(), 0.0);
        EXPECT_EQ(s->cornering(), 0.0);
        EXPECT_EQ(s->motionResistance(), 0.0);
        EXPECT_EQ(s->soilResistanceTorque(), 0.0);
        EXPECT_EQ(m.getCompliance(), 1e-3);
        EXPECT_EQ(m.getDamping(), 0.0);
    }
}

// A contact the laws cannot describe gets no tire force and keeps its
// compliance and damping, with one warning per kind: a sinkage beyond the
// diameter or below 0, no width, a negative base under a fractional exponent
// (a Wong soil whose maximum lies past the entry angle), and soil laws that
// carry no load (a host's pressure law with no cohesion or friction).
TEST_F(SoftTerrainModel, ContactsWithoutASoilLoadGetNoTireForce)
{
    struct HostLaw : ZkPressureSinkageParams {
        ZkPressureSinkageParams *clone() const override { return new HostLaw(); }
    };
    ZkPressureSinkageParamsWong pastEntry;
    pastEntry.c1 = 1.5;
    pastEntry.n = 0.7;
    ZkShearingParamsExponential frictionless;
    frictionless.frictionAngle = 0;
    frictionless.cohesion = 0;
    struct Case {
        double z, w;
        int law; // 0 Bekker, 1 Wong past the entry, 2 the host's law
        const char *warning;
    };
    const Case cases[] = {
        {0.7, 0.2, 0, "not between 0 and the wheel's diameter"},
        {-0.01, 0.2, 0, "not between 0 and the wheel's diameter"},
        {0.02, 0.0, 0, "not between 0 and the wheel's diameter"},
        {0.02, 0.2, 1, "no finite, positive load"},
        {0.02, 0.2, 2, "no finite, positive load"},
    };
    Capture capture;
    for (const Case &c : cases) {
        std::unique_ptr<ModelProbe> s = probe(0.3, c.w);
        ZkTireModelParamsSoftTerrain p;
        if (c.law == 1)
            p.setPressureSinkageParams(pastEntry);
        if (c.law == 2) {
            p.setPressureSinkageParams(HostLaw());
            p.setExternalShearingParams(frictionless);
        }
        ZkContactMaterial m;
        m.setCompliance(1e-4);
        m.setDamping(5.0);
        s->setInputs(&p, 1000, 0.3, 0.1, 0, 1.0, c.z);
        s->calculateSoftTerrainTireForces(&m);
        EXPECT_EQ(s->traction(), 0.0) << c.z << " " << c.law;
        EXPECT_EQ(s->cornering(), 0.0) << c.z << " " << c.law;
        EXPECT_EQ(s->aligning(), 0.0) << c.z << " " << c.law;
        EXPECT_EQ(s->motionResistance(), 0.0) << c.z << " " << c.law;
        EXPECT_EQ(s->soilResistanceTorque(), 0.0) << c.z << " " << c.law;
        EXPECT_EQ(m.getCompliance(), 1e-4);
        EXPECT_EQ(m.getDamping(), 5.0);
        EXPECT_EQ(Capture::count(capture.warnings, c.warning), 1) << c.z << " " << c.law;
        capture.warnings.clear();
    }
    EXPECT_TRUE(capture.fatals.empty());
}

// Law kinds the model does not know: a host's pressure law gives pressure 0
// (no message), a host's shearing law shear 0, which the debug configuration
// reports as a fatal error for the lugs and for the carcass.
TEST_F(SoftTerrainModel, OtherLawKindsGiveZero)
{
    struct HostLaw : ZkPressureSinkageParams {
        ZkPressureSinkageParams *clone() const override { return new HostLaw(); }
    };
    struct HostShear : ZkShearingParams {
        ZkShearingParams *clone() const override { return new HostShear(); }
    };
    std::unique_ptr<ModelProbe> s = probe();
    ZkTireModelParamsSoftTerrain p;
    p.setPressureSinkageParams(HostLaw());
    s->setInputs(&p, 1000, 0, 0, 0);
    s->setSoilContext(0.1, 0.3, nullptr);
    Capture capture;
    EXPECT_EQ(s->pressureAtSinkage(0.02, 0.1), 0.0);
    EXPECT_TRUE(capture.fatals.empty());
    const HostShear host;
    s->setSoilContext(0.1, 0.3, &host);
    EXPECT_EQ(s->shearAtPressure(1e4, 0.01), 0.0);
    // A whole wheel with a host's shearing law under the carcass.
    ZkTireModelParamsSoftTerrain q;
    q.setInternalShearingParams(host);
    q.setLugCarcassAreaRatio(0.5);
    ZkContactMaterial m;
    s->setInputs(&q, 1000, 0.3, 0, 0, 1.0, 0.02);
    s->calculateSoftTerrainTireForces(&m);
    EXPECT_GT(s->traction(), 0.0); // the lugs' share
#if defined(ZK_DEBUG)
    EXPECT_GE(Capture::count(capture.fatals, "shearAtPressure: Invalid shearing type"), 2);
    EXPECT_GE(Capture::count(capture.fatals, "shearStressCarcass: Invalid shearing type"), 1);
    // Asked of a set that is not soft terrain, the pressure is 0 after the
    // fatal error.
    ZkTireModelParamsMagicFormula magic;
    s->setInputs(&magic, 1000, 0, 0, 0);
    EXPECT_EQ(s->pressureAtSinkage(0.02, 0.1), 0.0);
    EXPECT_EQ(Capture::count(capture.fatals, "pressureAtSinkage: tire model not of type soft terrain"), 1);
#else
    EXPECT_TRUE(capture.fatals.empty());
#endif
}

} // namespace test_softterrainmodel
