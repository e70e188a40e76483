/*
 * Checks that every number of a tire model set, and of the soil laws a soft-terrain set holds, is
 * finite, and names the first one that is not. Each public check matches the set's class against
 * the kinds it knows. It lists that kind's members as name-value pairs in a fixed order and hands
 * the list to one scanner, which stops at the first NaN or infinity. The soft-terrain check first
 * checks its own values, then runs the pressure-sinkage and shearing checks on its held laws.
 */
#include "api/vehicles/zktiremodelparamscheck.h"

#include <cmath>
#include <initializer_list>

#include "api/vehicles/zkpressuresinkageparams.h"
#include "api/vehicles/zkshearingparams.h"
#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"

namespace Zk {

namespace {

// Pairs a member's reported name with its value. The names are string literals, so the pointer a
// check returns stays valid after the call.
struct Member {
    const char *name;
    double value;
};

// Scans in list order, so the returned name is the earliest non-finite member as listed; an empty
// list gives null. std::isfinite is false for NaN, +inf and -inf.
const char *firstNonFinite(std::initializer_list<Member> members)
{
    for (const Member &m : members)
        if (!std::isfinite(m.value))
            return m.name;
    return nullptr;
}

// Downcasts only when isOfExactClassType accepts K's type, otherwise returns null so the caller
// tries the next kind. A set that matches none of the kinds reaches the final null.
template <typename K, typename Root>
const K *exactly(const Root &params)
{
    return params.isOfExactClassType(K::getStaticClassType()) ? static_cast<const K *>(&params) : nullptr;
}

} // namespace

// Each known kind lists all its coefficients. For example, a Wong law with kc = 1.0, kphi = inf
// and n = NaN returns "kphi", the first non-finite member in its list.
const char *ZkPressureSinkageParamsFirstNonFinite(const ZkPressureSinkageParams &params)
{
    if (const auto *p = exactly<ZkPressureSinkageParamsBekker>(params))
        return firstNonFinite({{"kc", p->kc}, {"kphi", p->kphi}, {"n", p->n}});
    if (const auto *p = exactly<ZkPressureSinkageParamsMuskeg>(params))
        return firstNonFinite({{"kp", p->kp}, {"mm", p->mm}});
    if (const auto *p = exactly<ZkPressureSinkageParamsSnow>(params))
        return firstNonFinite({{"k1", p->k1}, {"k2", p->k2}, {"zmax1", p->zmax1}, {"zmax2", p->zmax2}});
    if (const auto *p = exactly<ZkPressureSinkageParamsWong>(params))
        return firstNonFinite({{"kc", p->kc}, {"kphi", p->kphi}, {"n", p->n}, {"c1", p->c1}, {"c2", p->c2}});
    if (const auto *p = exactly<ZkPressureSinkageParamsReece>(params))
        return firstNonFinite({{"kc", p->kc},
                               {"kphi", p->kphi},
                               {"n", p->n},
                               {"c1", p->c1},
                               {"c2", p->c2},
                               {"exitRatio", p->exitRatio},
                               {"cohesion", p->cohesion},
                               {"weightDensity", p->weightDensity}});
    return nullptr;
}

// The exponential and hump laws list the same three members; Wong adds residualRatio, checked
// last.
const char *ZkShearingParamsFirstNonFinite(const ZkShearingParams &params)
{
    if (const auto *p = exactly<ZkShearingParamsExponential>(params))
        return firstNonFinite(
            {{"frictionAngle", p->frictionAngle}, {"cohesion", p->cohesion}, {"shearModulus", p->shearModulus}});
    if (const auto *p = exactly<ZkShearingParamsHump>(params))
        return firstNonFinite(
            {{"frictionAngle", p->frictionAngle}, {"cohesion", p->cohesion}, {"shearModulus", p->shearModulus}});
    if (const auto *p = exactly<ZkShearingParamsWong>(params))
        return firstNonFinite({{"frictionAngle", p->frictionAngle},
                               {"cohesion", p->cohesion},
                               {"shearModulus", p->shearModulus},
                               {"residualRatio", p->residualRatio}});
    return nullptr;
}

// The magic formula list includes the mutable a11, whose value depends on the last evaluation, so
// the same set can pass before an evaluation and fail after one.
const char *ZkTireModelParamsFirstNonFinite(const ZkTireModelParams &params)
{
    if (const auto *p = exactly<ZkTireModelParamsMagicFormula>(params)) {
        const ZkTireModelParamsMagicFormula &q = *p;
        return firstNonFinite({
            {"a0", q.a0},
            {"a1", q.a1},
            {"a2", q.a2},
            {"a3", q.a3},
            {"a4", q.a4},
            {"a5", q.a5},
            {"a6", q.a6},
            {"a7", q.a7},
            {"a8", q.a8},
            {"a9", q.a9},
            {"a10", q.a10},
            {"a11", q.a11},
            {"a12", q.a12},
            {"a13", q.a13},
            {"a111", q.a111},
            {"a112", q.a112},
            {"b0", q.b0},
            {"b1", q.b1},
            {"b2", q.b2},
            {"b3", q.b3},
            {"b4", q.b4},
            {"b5", q.b5},
            {"b6", q.b6},
            {"b7", q.b7},
            {"b8", q.b8},
            {"b9", q.b9},
            {"b10", q.b10},
            {"c0", q.c0},
            {"c1", q.c1},
            {"c2", q.c2},
            {"c3", q.c3},
            {"c4", q.c4},
            {"c5", q.c5},
            {"c6", q.c6},
            {"c7", q.c7},
            {"c8", q.c8},
            {"c9", q.c9},
            {"c10", q.c10},
            {"c11", q.c11},
            {"c12", q.c12},
            {"c13", q.c13},
            {"c14", q.c14},
            {"c15", q.c15},
            {"c16", q.c16},
            {"c17", q.c17}});
    }
    if (const auto *p = exactly<ZkTireModelParamsFiala>(params))
        return firstNonFinite({{"longitudinalStiffness", p->longitudinalStiffness},
                               {"corneringStiffness", p->corneringStiffness},
                               {"frictionMax", p->frictionMax},
                               {"frictionMin", p->frictionMin},
                               {"aligningLength", p->aligningLength}});
    // The list follows the class's declaration order, where b3 and b4 come before b1, so names are
    // reported in that order.
    if (const auto *p = exactly<ZkTireModelParamsCompositeSlip>(params)) {
        const ZkTireModelParamsCompositeSlip &q = *p;
        return firstNonFinite({
            {"a0", q.a0},
            {"a1", q.a1},
            {"a2", q.a2},
            {"a3", q.a3},
            {"a4", q.a4},
            {"b3", q.b3},
            {"b4", q.b4},
            {"b1", q.b1},
            {"c1", q.c1},
            {"c2", q.c2},
            {"c3", q.c3},
            {"c4", q.c4},
            {"extraCoefficient", q.extraCoefficient},
            {"longitudinalStiffnessRatio", q.longitudinalStiffnessRatio},
            {"ratedLoad", q.ratedLoad},
            {"aligningSaturation", q.aligningSaturation},
            {"aligningLongitudinalCoupling", q.aligningLongitudinalCoupling},
            {"surfaceFriction", q.surfaceFriction},
            {"inflationPressure", q.inflationPressure},
            {"treadWidth", q.treadWidth},
            {"contactLengthFactor", q.contactLengthFactor},
            {"frictionReduction", q.frictionReduction},
            {"aligningStiffness", q.aligningStiffness}});
    }
    if (const auto *p = exactly<ZkTireModelParamsSoftTerrain>(params)) {
        // The set's own scalars come first, then the pressure-sinkage law, then external and
        // internal shearing; the first failure stops the rest. For example, a NaN lugHeight
        // together with an infinite kc returns "lugHeight", not "kc".
        const char *bad = firstNonFinite({{"lugHeight", p->getLugHeight()},
                                          {"lugCarcassWidthRatio", p->getLugCarcassWidthRatio()},
                                          {"lugCarcassAreaRatio", p->getLugCarcassAreaRatio()},
                                          {"lateralForce.forceCoefficient", p->getLateralForce().forceCoefficient},
                                          {"lateralForce.slipAngleRate", p->getLateralForce().slipAngleRate}});
        // A missing law is skipped, not reported, so an empty slot passes.
        if (!bad && p->getPressureSinkageParams())
            bad = ZkPressureSinkageParamsFirstNonFinite(*p->getPressureSinkageParams());
        if (!bad && p->getExternalShearingParams())
            bad = ZkShearingParamsFirstNonFinite(*p->getExternalShearingParams());
        if (!bad && p->getInternalShearingParams())
            bad = ZkShearingParamsFirstNonFinite(*p->getInternalShearingParams());
        return bad;
    }
    // A root set or any kind not matched above gives null, as if every member were finite.
    return nullptr;
}

} // namespace Zk
