/*
 * Tests of the tire and soil parameter sets: cloning through the root class (the root kinds give
 * nullptr, concrete kinds copy themselves), class ids and their parent chains, assignment, exact
 * equality over every coefficient, and the soft-terrain set's law slots, which assign in place
 * when the new law has the held kind and otherwise hold a fresh clone. They also cover deep
 * cloning, keeping held laws when memory is refused, and the contact material refusing sets or
 * rolling-resistance values that are not finite. `Capture` collects the warnings each step is
 * expected to raise, and `RefusedMemory` makes allocations fail while it is in scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "api/collision/zkcontactmaterial.h"
#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zkpressuresinkageparams.h"
#include "api/vehicles/zkshearingparams.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "vehicles_fixture.h"

namespace test_tireparams {

using namespace Zk;
using vehicles_fixture::Capture;
using vehicles_fixture::RefusedMemory;

// Copies a `ZkArray<int>` into a `std::vector` so gtest can compare it with `==` and print it when
// a check fails.
std::vector<int> ids(const ZkArray<int> &v)
{
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(v.size()); ++i)
        out.push_back(v[i]);
    return out;
}

// The soft-terrain set clones only through the root.
std::unique_ptr<ZkTireModelParams> cloneOf(const ZkTireModelParams &p) { return std::unique_ptr<ZkTireModelParams>(p.clone()); }

TEST(TireParams, RootsCloneToNullAndKindsCloneThemselves)
{
    // A default-constructed root kind has no concrete law to copy, so its `clone()` returns
    // nullptr.
    EXPECT_EQ(ZkTireModelParams().clone(), nullptr);
    EXPECT_EQ(ZkPressureSinkageParams().clone(), nullptr);
    EXPECT_EQ(ZkShearingParams().clone(), nullptr);

    ZkPressureSinkageParamsSnow snow;
    snow.zmax2 = 3.5;
    std::unique_ptr<ZkPressureSinkageParams> s(snow.clone());
    // The clone must be of the snow kind (363) exactly, not merely a pressure-sinkage law, before
    // the cast on the next line is valid.
    ASSERT_TRUE(s && s->isOfExactClassType(363));
    EXPECT_EQ(static_cast<ZkPressureSinkageParamsSnow *>(s.get())->zmax2, 3.5);

    ZkShearingParamsWong wong;
    wong.residualRatio = 0.5;
    std::unique_ptr<ZkShearingParams> w(wong.clone());
    ASSERT_TRUE(w && w->isOfExactClassType(367));
    EXPECT_EQ(static_cast<ZkShearingParamsWong *>(w.get())->residualRatio, 0.5);
}

TEST(TireParams, ClassTreesAndIdVectors)
{
    // Each id vector lists the class's own id first, then its parent's: the magic formula (356)
    // sits under the tire-model root (355).
    EXPECT_EQ(ids(ZkTireModelParamsMagicFormula::getIDVector()), (std::vector<int>{356, 355}));
    EXPECT_EQ(ids(ZkTireModelParamsSoftTerrain::getIDVector()), (std::vector<int>{359, 355}));
    // Reece and Wong are laws of their own, not refinements of Bekker.
    EXPECT_EQ(ids(ZkPressureSinkageParamsReece::getIDVector()), (std::vector<int>{410, 360}));
    EXPECT_EQ(ids(ZkPressureSinkageParamsWong::getIDVector()), (std::vector<int>{406, 360}));
    ZkPressureSinkageParamsReece reece;
    const ZkPressureSinkageParams &r = reece;
    // `isOfClassType` accepts the parent id 360 but rejects the sibling kinds 406 and 361, while
    // `isOfExactClassType` rejects the parent.
    EXPECT_TRUE(r.isOfClassType(360));
    EXPECT_FALSE(r.isOfClassType(406));
    EXPECT_FALSE(r.isOfClassType(361));
    EXPECT_FALSE(r.isOfExactClassType(360));
    EXPECT_EQ(ids(ZkShearingParamsHump::getIDVector()), (std::vector<int>{366, 364}));
    ZkTireModelParamsFiala fiala;
    // Fiala derives from the root 355 but not from the magic formula 356, so a magic-formula check
    // must not catch it.
    EXPECT_TRUE(static_cast<const ZkTireModelParams &>(fiala).isOfClassType(355));
    EXPECT_FALSE(static_cast<const ZkTireModelParams &>(fiala).isOfClassType(356));
}

TEST(TireParams, AssignmentsCopyEachKindsOwnValues)
{
    ZkPressureSinkageParamsBekker bekker;
    ZkPressureSinkageParamsWong wong;
    // Bekker and Wong start from the same `kc`, `kphi` and `n`, so a mix-up between their shared
    // members would go unseen here.
    EXPECT_EQ(bekker.kc, wong.kc);
    EXPECT_EQ(bekker.kphi, wong.kphi);
    EXPECT_EQ(bekker.n, wong.n);

    ZkPressureSinkageParamsWong w2;
    w2.kc = 1, w2.kphi = 2, w2.n = 3, w2.c1 = 4, w2.c2 = 5;
    // Assignment must carry Wong's own `c1` and `c2` as well as the three members it shares with
    // Bekker.
    wong = w2;
    EXPECT_EQ((std::vector<double>{wong.kc, wong.kphi, wong.n, wong.c1, wong.c2}), (std::vector<double>{1, 2, 3, 4, 5}));

    ZkPressureSinkageParamsReece r2, reece;
    r2.kc = 1, r2.kphi = 2, r2.n = 3, r2.c1 = 4, r2.c2 = 5, r2.exitRatio = 6, r2.cohesion = 7, r2.weightDensity = 8;
    // Reece's assignment must also copy its `exitRatio`, `cohesion` and `weightDensity`, eight
    // values in all.
    reece = r2;
    EXPECT_EQ((std::vector<double>{reece.kc, reece.kphi, reece.n, reece.c1, reece.c2, reece.exitRatio, reece.cohesion,
                                   reece.weightDensity}),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Every coefficient takes part in equality, and equality is exact.
template <typename Set>
void expectEveryCoefficientCompared(int count)
{
    // Each pass changes one coefficient of a fresh set and compares it with this untouched
    // default.
    const Set reference;
    for (int i = 0; i < count; ++i) {
        Set changed;
        // The coefficients follow the root's vtable pointer, in order.
        double *values = reinterpret_cast<double *>(reinterpret_cast<char *>(&changed) + sizeof(ZkTireModelParams));
        // The byte offset holds only while the doubles lie packed right after the root base, which
        // the caller's `static_assert`s check by size.
        const double saved = values[i];
        // `nextafter` towards a huge value moves the coefficient by one ulp, so any tolerance in
        // `==` would let this pass as equal.
        values[i] = std::nextafter(saved, 1e300);
        EXPECT_FALSE(changed == reference) << "coefficient " << i;
        // A NaN makes a set unequal even to itself, which shows each coefficient is compared with
        // floating-point `==` and not bitwise.
        values[i] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_FALSE(changed == changed) << "coefficient " << i << " NaN";
        // Putting the saved value back must restore equality, or the change leaked into something
        // other than the one coefficient.
        values[i] = saved;
        EXPECT_TRUE(changed == reference);
    }
}

TEST(TireParams, RigidGroundSetsCompareEveryCoefficientExactly)
{
    // These sizes tie the loop counts below to the layout: 45 doubles after the root for the magic
    // formula, 23 for composite slip.
    static_assert(sizeof(ZkTireModelParamsMagicFormula) == sizeof(ZkTireModelParams) + 45 * sizeof(double));
    static_assert(sizeof(ZkTireModelParamsCompositeSlip) == sizeof(ZkTireModelParams) + 23 * sizeof(double));
    expectEveryCoefficientCompared<ZkTireModelParamsMagicFormula>(45);
    expectEveryCoefficientCompared<ZkTireModelParamsCompositeSlip>(23);

    // Fiala's layout is not size-checked, so its named members are tested one by one, together
    // with assignment and clone.
    ZkTireModelParamsFiala a, b;
    EXPECT_TRUE(a == b);
    b.aligningLength = std::nan("");
    EXPECT_FALSE(b == b);
    b.aligningLength = a.aligningLength;
    b.frictionMin = 1.0;
    EXPECT_FALSE(a == b);
    a = b;
    EXPECT_TRUE(a == b);
    std::unique_ptr<ZkTireModelParams> c(b.clone());
    ASSERT_TRUE(c && c->isOfExactClassType(358));
    EXPECT_TRUE(*static_cast<ZkTireModelParamsFiala *>(c.get()) == b);
}

TEST(TireParams, MagicFormulaA11IsWritableThroughAConstSet)
{
    ZkTireModelParamsMagicFormula set;
    const ZkTireModelParamsMagicFormula before = set;
    const ZkTireModelParamsMagicFormula &held = set;
    // `a11` can be written through a const reference, and equality still sees the change; a dump
    // leaves `a111 · 4 + a112` here for a 4 kN load.
    held.a11 = held.a111 * 4.0 + held.a112; // what an evaluation at 4 kN leaves
    EXPECT_FALSE(set == before);
}

TEST(TireParams, PressureSinkageSetReplacesOrAssignsByKind)
{
    ZkTireModelParamsSoftTerrain set;
    // A fresh soft-terrain set already holds a law of kind 361 in its pressure-sinkage slot.
    ASSERT_TRUE(set.getPressureSinkageParams()->isOfExactClassType(361));

    ZkPressureSinkageParamsMuskeg muskeg;
    muskeg.kp = 10;
    set.setPressureSinkageParams(muskeg);
    ZkPressureSinkageParams *held = set.getPressureSinkageParams();
    ASSERT_TRUE(held->isOfExactClassType(362));
    // A law of a different kind replaces the held one with a clone, never the caller's object.
    EXPECT_NE(held, &muskeg);
    muskeg.kp = 20, muskeg.mm = 30;
    set.setPressureSinkageParams(muskeg);
    // A second muskeg law is assigned into the held object: the pointer stays the same and only
    // the values change.
    EXPECT_EQ(set.getPressureSinkageParams(), held);
    EXPECT_EQ(static_cast<ZkPressureSinkageParamsMuskeg *>(held)->kp, 20);
    EXPECT_EQ(static_cast<ZkPressureSinkageParamsMuskeg *>(held)->mm, 30);

    ZkPressureSinkageParamsReece reece;
    set.setPressureSinkageParams(reece);
    reece.weightDensity = 9, reece.kc = 1;
    // The first Reece call replaced the muskeg law; this second one assigns in place, so
    // `weightDensity` 9 and `kc` 1 appear.
    set.setPressureSinkageParams(reece);
    auto *r = static_cast<ZkPressureSinkageParamsReece *>(set.getPressureSinkageParams());
    ASSERT_TRUE(r->isOfExactClassType(410));
    EXPECT_EQ(r->weightDensity, 9);
    EXPECT_EQ(r->kc, 1);

    // Setting the held law itself is harmless.
    set.setPressureSinkageParams(*set.getPressureSinkageParams());
    EXPECT_EQ(set.getPressureSinkageParams(), r);
}

// A kind of the host's, unknown to the set: always replaced by its clone.
class HostLaw : public ZkShearingParams {
public:
    ZkShearingParams *clone() const override { return new HostLaw(*this); }
    double value = 0;
};

TEST(TireParams, ShearingSlotsGetOneObjectPerKind)
{
    ZkTireModelParamsSoftTerrain set;
    ZkShearingParams *external = set.getExternalShearingParams();
    ASSERT_TRUE(external->isOfExactClassType(365));
    ZkShearingParamsExponential e;
    e.cohesion = 4;
    set.setExternalShearingParams(e);
    // The exponential law is assigned into the held external law, so the pointer is unchanged.
    EXPECT_EQ(set.getExternalShearingParams(), external);
    EXPECT_EQ(static_cast<ZkShearingParamsExponential *>(external)->cohesion, 4);

    ZkShearingParamsWong w;
    w.residualRatio = 0.5;
    set.setInternalShearingParams(w);
    ASSERT_TRUE(set.getInternalShearingParams()->isOfExactClassType(367));
    EXPECT_EQ(static_cast<ZkShearingParamsWong *>(set.getInternalShearingParams())->residualRatio, 0.5);
    // Replacing the internal slot leaves the external slot's object untouched.
    EXPECT_EQ(set.getExternalShearingParams(), external);

    HostLaw host;
    host.value = 7;
    set.setInternalShearingParams(host);
    ZkShearingParams *held = set.getInternalShearingParams();
    ASSERT_NE(held, &host);
    EXPECT_EQ(static_cast<HostLaw *>(held)->value, 7);
    // The clone is made before the old law is freed; freeing first would copy from released
    // memory.
    set.setInternalShearingParams(*held); // its own law, cloned before the old one goes
    EXPECT_EQ(static_cast<HostLaw *>(set.getInternalShearingParams())->value, 7);
}

TEST(TireParams, SoftTerrainEqualityComparesKindsAndValues)
{
    ZkTireModelParamsSoftTerrain a, b;
    EXPECT_TRUE(a == b);
    // The default Hump and Exponential differ; give the Hump the same numbers.
    ZkShearingParamsExponential e;
    ZkShearingParamsHump hump;
    // The default Hump and Exponential laws differ in their numbers, so they are given the same
    // ones; any inequality left must then come from the kind.
    hump.frictionAngle = e.frictionAngle, hump.cohesion = e.cohesion, hump.shearModulus = e.shearModulus;
    b.setExternalShearingParams(hump);
    EXPECT_FALSE(a == b);
    a.setExternalShearingParams(hump);
    EXPECT_TRUE(a == b);

    ZkPressureSinkageParamsBekker nan;
    nan.n = std::nan("");
    a.setPressureSinkageParams(nan);
    b.setPressureSinkageParams(nan);
    // With `n` NaN, two sets holding equal-looking laws still compare unequal.
    EXPECT_FALSE(a == b);
    ZkPressureSinkageParamsBekker plain;
    a.setPressureSinkageParams(plain);
    b.setPressureSinkageParams(plain);
    EXPECT_TRUE(a == b);

    // Each of the five lug and lateral-force settings, changed alone, must make the set differ
    // from a default one.
    for (int field = 0; field < 5; ++field) {
        ZkTireModelParamsSoftTerrain c;
        switch (field) {
        case 0: c.setLugHeight(0.01); break;
        case 1: c.setLugCarcassWidthRatio(0.5); break;
        case 2: c.setLugCarcassAreaRatio(0.5); break;
        case 3: c.getLateralForce().forceCoefficient = 1.0; break;
        default: c.setLateralForce(ZkLateralForceParams{1.5, 0.3}); break;
        }
        EXPECT_FALSE(c == ZkTireModelParamsSoftTerrain()) << "field " << field;
    }
}

TEST(TireParams, SoftTerrainCloneIsDeep)
{
    auto *source = new ZkTireModelParamsSoftTerrain;
    ZkPressureSinkageParamsSnow snow;
    snow.k1 = 2;
    source->setPressureSinkageParams(snow);
    source->setInternalShearingParams(ZkShearingParamsHump());
    source->setLugHeight(0.02);
    source->setLateralForce(ZkLateralForceParams{1.2, 0.4});
    std::unique_ptr<ZkTireModelParams> copy = cloneOf(*source);
    ASSERT_TRUE(copy && copy->isOfExactClassType(359));
    auto *soft = static_cast<ZkTireModelParamsSoftTerrain *>(copy.get());
    EXPECT_TRUE(*soft == *source);
    EXPECT_NE(soft->getPressureSinkageParams(), source->getPressureSinkageParams());
    EXPECT_NE(soft->getInternalShearingParams(), source->getInternalShearingParams());
    // Once the source is deleted, the reads below would touch freed laws if the clone had shared
    // them.
    delete source; // the copy must not share a law with it
    EXPECT_EQ(static_cast<ZkPressureSinkageParamsSnow *>(soft->getPressureSinkageParams())->k1, 2);
    EXPECT_TRUE(soft->getInternalShearingParams()->isOfExactClassType(366));
    EXPECT_EQ(soft->getLugHeight(), 0.02);
    EXPECT_EQ(soft->getLateralForce().slipAngleRate, 0.4);

    // A contact material keeps a clone of its own.
    ZkContactMaterial material;
    // The material stores a clone of its own, so its pointer differs from `soft` but compares
    // equal to it.
    material.setTireModelParams(soft);
    ASSERT_NE(material.getTireModelParams(), nullptr);
    EXPECT_NE(material.getTireModelParams(), soft);
    ASSERT_TRUE(material.getTireModelParams()->isOfExactClassType(359));
    EXPECT_TRUE(*static_cast<const ZkTireModelParamsSoftTerrain *>(material.getTireModelParams()) == *soft);
}

// A failed allocation keeps the law held, so the model never reads an empty
// slot, and says so; a clone that cannot be completed is not made at all.
TEST(TireParams, OutOfMemoryKeepsTheLawHeld)
{
    ZkTireModelParamsSoftTerrain set;
    ZkPressureSinkageParams *pressure = set.getPressureSinkageParams();
    ZkShearingParams *external = set.getExternalShearingParams();
    Capture capture;
    {
        // While allocation is refused, each setter keeps the law it held, and cloning the whole
        // set yields nullptr rather than a partial copy.
        RefusedMemory refused;
        set.setPressureSinkageParams(ZkPressureSinkageParamsMuskeg());
        set.setExternalShearingParams(ZkShearingParamsWong());
        set.setInternalShearingParams(HostLaw());
        EXPECT_EQ(cloneOf(set), nullptr);
        EXPECT_EQ(ZkTireModelParamsFiala().clone(), nullptr);
    }
    EXPECT_EQ(set.getPressureSinkageParams(), pressure);
    EXPECT_EQ(set.getExternalShearingParams(), external);
    // The failed host-law setter leaves the internal slot's default, kind 365.
    EXPECT_TRUE(set.getInternalShearingParams()->isOfExactClassType(365));
    // Four of the calls in the refused scope report out of memory.
    EXPECT_EQ(Capture::count(capture.warnings, "out of memory"), 4);
    EXPECT_TRUE(set == ZkTireModelParamsSoftTerrain());
}

// A member that is not a finite number makes a tire or soil set meaningless
// (an infinite stiffness gives forces without bound, or silently none): the
// contact material refuses the set, naming the member, and keeps what it
// held.
TEST(TireParams, SetsWithAMemberThatIsNotFiniteAreRefusedByName)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ZkTireModelParamsMagicFormula magic;
    magic.c17 = -inf;
    ZkTireModelParamsFiala fiala;
    fiala.corneringStiffness = inf;
    ZkTireModelParamsCompositeSlip slip;
    slip.aligningStiffness = nan;
    ZkTireModelParamsSoftTerrain soft;
    soft.setLugHeight(inf);
    ZkTireModelParamsSoftTerrain softLateral;
    softLateral.getLateralForce().slipAngleRate = -inf;
    struct Case {
        const ZkTireModelParams *params;
        const char *member;
    };
    const Case cases[] = {{&magic, "c17"},
                          {&fiala, "corneringStiffness"},
                          {&slip, "aligningStiffness"},
                          {&soft, "lugHeight"},
                          {&softLateral, "lateralForce.slipAngleRate"}};
    ZkTireModelParamsFiala good;
    for (const Case &c : cases) {
        ZkContactMaterial m;
        // A good Fiala set is stored first, so each refusal can be seen to keep it: the material
        // still holds a Fiala after every bad set.
        m.setTireModelParams(&good);
        Capture capture;
        m.setTireModelParams(c.params);
        ASSERT_NE(m.getTireModelParams(), nullptr) << c.member;
        EXPECT_TRUE(m.getTireModelParams()->isOfExactClassType(ZkTireModelParamsFiala::getStaticClassType()));
        ASSERT_EQ(capture.warnings.size(), 1u) << c.member;
        // The warning names the bad member, with a dotted path for a member inside the
        // lateral-force settings, and says the parameters are unchanged.
        EXPECT_EQ(capture.warnings[0], std::string("ZkContactMaterial::setTireModelParams: ") + c.member +
                                           " of the tire model parameters is not a finite number; parameters "
                                           "unchanged.\n");
    }

    // The soft-terrain set holds any law (its equality compares NaNs as
    // unequal); a law with a member that is not finite is refused when the
    // set is given to a material.
    struct LawCase {
        ZkTireModelParamsSoftTerrain set;
        const char *member;
    };
    // Each entry puts one non-finite member inside a law held by a soft-terrain set; the set takes
    // it, and the material must catch it.
    LawCase laws[3];
    ZkPressureSinkageParamsReece reece;
    reece.weightDensity = inf;
    laws[0].set.setPressureSinkageParams(reece);
    laws[0].member = "weightDensity";
    ZkShearingParamsWong wong;
    wong.residualRatio = -inf;
    laws[1].set.setExternalShearingParams(wong);
    laws[1].member = "residualRatio";
    ZkPressureSinkageParamsBekker bekker;
    bekker.n = nan;
    laws[2].set.setPressureSinkageParams(bekker);
    laws[2].member = "n";
    for (const LawCase &c : laws) {
        ZkContactMaterial m;
        Capture capture;
        m.setTireModelParams(&c.set);
        // This material held nothing before, so the refusal leaves it with nullptr.
        EXPECT_EQ(m.getTireModelParams(), nullptr) << c.member;
        ASSERT_EQ(capture.warnings.size(), 1u) << c.member;
        // `rfind(..., 0) == 0` checks only that the warning begins with the prefix and the member
        // name followed by a space.
        EXPECT_EQ(capture.warnings[0].rfind(std::string("ZkContactMaterial::setTireModelParams: ") + c.member + " ", 0),
                  0u)
            << capture.warnings[0];
    }
}

// The rolling-resistance values of a material: a negative coefficient (a
// resistance that drives the wheel) or one that is not finite is refused.
TEST(TireParams, RollingResistanceValuesThatDriveTheWheelOrAreNotFiniteAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    ZkContactMaterial m;
    m.setRollingResistanceBaseCoeff(0.01);
    m.setRollingResistanceSpeedFactor(0.002);
    const double xs[2] = {0, 10}, ys[2] = {0.01, 0.02};
    m.setRollingResistanceCoeffTable(2, xs, ys);
    Capture capture;
    // Every bad value is tried on the base coefficient, the speed factor and the table's
    // coefficients: three refusals each.
    for (double bad : {-0.01, inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
        m.setRollingResistanceBaseCoeff(bad);
        m.setRollingResistanceSpeedFactor(bad);
        const double badY[2] = {0.01, bad}, badX[2] = {0, bad};
        m.setRollingResistanceCoeffTable(2, xs, badY);
        // The table's speeds are tried only for +inf and NaN, because `-0.01` and `-inf` test true
        // for `< 0`; that adds two warnings to the twelve.
        if (!(bad < 0))
            m.setRollingResistanceCoeffTable(2, badX, ys);
    }
    EXPECT_EQ(m.getRollingResistanceBaseCoeff(), 0.01);
    EXPECT_EQ(m.getRollingResistanceSpeedFactor(), 0.002);
    // The table still gives 0.02 at speed 10, so no refused call changed it.
    EXPECT_EQ(m.getRollingResistanceCoeffTable().interp_y(10), 0.02);
    EXPECT_EQ(capture.warnings.size(), 4u * 3 + 2); // the table's speeds are checked for inf and NaN
}

} // namespace test_tireparams
