// The tire force models of one wheel contact: the three rigid-ground models
// and the soft-soil model, which integrates six stresses over the contact arc.

#include <benchmark/benchmark.h>

#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/vehicles/zktiremodelparamscompositeslip.h"
#include "api/vehicles/zktiremodelparamsfiala.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "api_vehicles/tire_model_probe.h"

namespace {

using namespace Zk;

struct AxisSub : ZkFrictionDirectionPerpendicularToAxisSub {
    AxisSub() : ZkFrictionDirectionPerpendicularToAxisSub(ZkVector3(0, 0, 1)) {}
};

ZkPart *wheelPart()
{
    ZkPart *part = new ZkPart();
    part->setFrictionDirectionSubscriber(new AxisSub());
    return part;
}

// A frame, a wheel part and a probe over it for the length of one benchmark.
struct Wheel {
    ZkFrame *frame = ZkFrame::instance();
    ZkPart *part = wheelPart();
    tire_model_probe::ModelProbe *probe = new tire_model_probe::ModelProbe(
        ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), part, 0.4, 0.25, nullptr, 0);
    ~Wheel()
    {
        delete probe;
        delete part;
        ZkFrame::release();
    }
};

template <typename Params>
void BM_RigidGroundModel(benchmark::State &state)
{
    Wheel wheel;
    Params params;
    double slip = 0;
    for (auto _ : state) {
        wheel.probe->setInputs(&params, 4000, slip, 0.05, 0.01);
        wheel.probe->calculateTireForces();
        benchmark::DoNotOptimize(wheel.probe->traction());
        slip = slip > 0.9 ? 0 : slip + 0.01;
    }
}
BENCHMARK_TEMPLATE(BM_RigidGroundModel, ZkTireModelParamsMagicFormula);
BENCHMARK_TEMPLATE(BM_RigidGroundModel, ZkTireModelParamsFiala);
BENCHMARK_TEMPLATE(BM_RigidGroundModel, ZkTireModelParamsCompositeSlip);

// Arg 0: Bekker lugs only; 1: Wong pressure with lugs and carcass.
void BM_SoftTerrainModel(benchmark::State &state)
{
    Wheel wheel;
    ZkTireModelParamsSoftTerrain params;
    if (state.range(0) == 1) {
        params.setPressureSinkageParams(ZkPressureSinkageParamsWong());
        params.setInternalShearingParams(ZkShearingParamsWong());
        params.setLugHeight(0.01);
        params.setLugCarcassAreaRatio(0.5);
    }
    ZkContactMaterial material;
    double slip = 0;
    for (auto _ : state) {
        wheel.probe->setInputs(&params, 4000, slip, 0.05, 0, 1.0, 0.03);
        wheel.probe->calculateSoftTerrainTireForces(&material);
        benchmark::DoNotOptimize(wheel.probe->traction());
        slip = slip > 0.9 ? 0 : slip + 0.01;
    }
}
BENCHMARK(BM_SoftTerrainModel)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
