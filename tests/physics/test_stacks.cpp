// Stacks of unit cubes resting on placed contacts: each box stands on the
// one below (the lowest on the ground) through four contacts at its bottom
// corners, with scaled-box friction (mu = 0.5), placed before every step
// from the boxes' poses. At rest box i's centre sits at y = 0.5 + i (m).

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtcontactmaterial.h"
#include "physics_scene.h"

namespace {

using physics::Scene;

struct Stack {
    std::vector<LokdBody *> boxes;
    std::vector<LokdContactID> contacts;  // 4 per box

    Stack(Scene &s, int n)
    {
        for (int i = 0; i < n; ++i) {
            LokdBody *box = s.body(1.0, 0, 0.5 + i, 0, 1.0 / 6);
            for (int k = 0; k < 4; ++k) {
                LokdContactID c = KdtContactCreate(s.w);
                LokdContactSetBodies(c, box, i ? boxes.back() : nullptr);
                LokdContactSetNormal(c, 0, 1, 0);
                LokdMaterialValues &m = LokdContactGetParams(c)->values;
                m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
                m.frictionCoefficient[0] = m.frictionCoefficient[1] = 0.5;
                KdtConstraintEnable(c);
                contacts.push_back(c);
            }
            boxes.push_back(box);
        }
    }
    // Contacts at the four bottom corners of every box, on the plane of the
    // top face of the box below (of the ground for the lowest box), with the
    // corner's depth below that plane as penetration.
    void place()
    {
        for (size_t i = 0; i < boxes.size(); ++i) {
            KaMatrix4 tm;
            KdtBodyGetTransform(boxes[i], tm);
            double floor = 0;
            if (i > 0) {
                KaVector3 below;
                KdtBodyGetPosition(boxes[i - 1], below);
                floor = below[1] + 0.5;
            }
            for (int k = 0; k < 4; ++k) {
                const double lx = (k & 1) ? 0.5 : -0.5, lz = (k & 2) ? 0.5 : -0.5;
                double p[3];
                for (int a = 0; a < 3; ++a)
                    p[a] = lx * tm[a] - 0.5 * tm[4 + a] + lz * tm[8 + a] + tm[12 + a];
                LokdContactSetPosition(contacts[4 * i + k], p[0], floor, p[2]);
                LokdContactSetPenetration(contacts[4 * i + k], floor - p[1]);
            }
        }
    }
};

struct StackCase {
    const char *name;
    int boxes;
    int solver;      // 0 standard, 1 iterative
    int sweeps;      // iterative_max_iterations; -1 keeps the default
    double tolerance; // iterative_tolerance; -1 keeps the default
    double seconds;
    double vertical; // m: allowed |top height - rest height|
    double lateral;  // m: allowed horizontal travel of the top box
};

// The standard solver solves every step exactly and holds any height to
// nanometres. The iterative solver sweeps block Gauss-Seidel from zero forces
// every step; its error falls by a fixed factor per sweep that approaches 1
// as the stack grows (about 0.98 per sweep for ten boxes), so the sweeps a
// stack needs grow with its height: three boxes hold at the default 20
// sweeps, ten need a few hundred. The lateral bounds guard the slow sideways
// creep that the unconverged friction forces leave.
const StackCase kCases[] = {
    {"StandardTenBoxes", 10, 0, -1, -1, 2.0, 1e-6, 1e-6},
    {"IterativeThreeBoxesAtDefaults", 3, 1, -1, -1, 1.0, 1e-3, 0.02},
    {"IterativeTenBoxesAt200Sweeps", 10, 1, 200, 1e-9, 1.0, 1e-3, 0.03},
};

class StackRests : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackRests, TopBoxStaysAtItsRestHeight)
{
    const StackCase &sc = GetParam();
    Scene s(0, 5 * sc.boxes);
    KdtPartitionParamsSetAutoDisable(&s.w->partitionParameters, 0);
    s.w->korParameters.constraint_solver = sc.solver;
    if (sc.sweeps >= 0)
        s.w->korParameters.lcp.iterative_max_iterations = sc.sweeps;
    if (sc.tolerance >= 0)
        s.w->korParameters.lcp.iterative_tolerance = sc.tolerance;
    Stack stack(s, sc.boxes);
    const double h = 1.0 / 60;
    const int steps = static_cast<int>(std::lround(sc.seconds / h));
    for (int i = 0; i < steps; ++i) {
        stack.place();
        s.step(h);
    }
    KaVector3 top;
    KdtBodyGetPosition(stack.boxes.back(), top);
    EXPECT_NEAR(top[1], 0.5 + (sc.boxes - 1), sc.vertical);
    EXPECT_LT(std::hypot(top[0], top[2]), sc.lateral);
}

INSTANTIATE_TEST_SUITE_P(Stacks, StackRests, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StackCase> &i) { return std::string(i.param.name); });

} // namespace
