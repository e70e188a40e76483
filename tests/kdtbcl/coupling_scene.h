#ifndef TESTS_KDTBCL_COUPLING_SCENE_H
#define TESTS_KDTBCL_COUPLING_SCENE_H

// A small stand-in for the world step: bodies and enabled constraints of a
// world are packed into one partition by their own row builders, solved and
// integrated by the solver's StableStepper, and the force accumulators are
// emptied, once per step. There is no gravity and no partitioning: one scene
// is one island.

#include <cstring>
#include <vector>

#include "kaglobals/include/kamathquaternion.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtworld.h"
#include "kdtbcl/src/kdtbclsoftness.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/stdconstraintsolver.h"
#include "kdtkor/src/steppermodel.h"

class CouplingScene {
public:
    explicit CouplingScene(double timeStep)
        : h(timeStep), input(KdtKorInputCreate(nullptr)), workspace(1 << 20)
    {
        world = KdtWorldCreate(8, 8);
        // The world's rigid-row defaults: compliance 1e-10, damping ratio 5.
        KdtBclSetCriticalParameters(&softness, 1e-10, 1e-10, h, 5);
        KdtBclSetStepParameters(&softness, h);
        KdtKorParametersReset(&korParameters);
        korParameters.time_step = h;
        korParameters.workspace = workspace.data();
        korParameters.workspace_size = workspace.size();
    }
    ~CouplingScene()
    {
        KdtKorInputFree(input, nullptr);
        KaMemoryAPI.destroy(input);
        KdtWorldDestroy(world);
    }

    // An enabled body of the given mass (kg) and spherical inertia (kg m^2)
    // at rest at a point (m).
    LokdBodyID addBody(double mass, double inertia, double x = 0, double y = 0, double z = 0)
    {
        LokdBodyID b = KdtBodyCreate(world);
        KdtBodySetMass(b, mass);
        KdtBodySetSphericalInertiaTensor(b, inertia);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        bodies.push_back(b);
        return b;
    }

    // Packs every enabled constraint of the world with its row builder, then
    // solves and integrates the step. Returns the rows packed.
    int step()
    {
        std::vector<LokdConstraintID> list;
        int rows = 0;
        for (LokdConstraintID c = KdtConstraintGetFirst(world); c; c = KdtConstraintGetNext(c)) {
            list.push_back(c);
            rows += c->bclH.maxRows;
        }
        const int nc = int(list.size()), nb = int(bodies.size());
        KdtKorInputResize(input, nc, nb, rows, nullptr);
        KdtKorInputReset(input, rows, nc, nb);
        for (LokdConstraintID c : list)
            c->rowBuilder(input, &c->bclH, &softness);
        indexBlocks();
        std::vector<KdtKorBody *> kor;
        for (LokdBodyID b : bodies)
            kor.push_back(&b->korBody);
        stepper.setup(nb, input, &korParameters, kor.data(), KdtKorCycleDetectLcp, &matrix, &solver, &pool);
        stepper.step();
        for (LokdBodyID b : bodies)
            for (int k = 0; k < 3; ++k)
                b->korBody.force[k] = b->korBody.torque[k] = b->korBody.constraintForce[k] =
                    b->korBody.constraintTorque[k] = 0;
        return input->num_rows;
    }

    // Runs one constraint's builder alone on a fresh input; returns its rows.
    int build(LokdConstraintID c)
    {
        KdtKorInputResize(input, 1, int(bodies.size()), c->bclH.maxRows, nullptr);
        KdtKorInputReset(input, c->bclH.maxRows, 1, int(bodies.size()));
        return c->rowBuilder(input, &c->bclH, &softness);
    }

    // Turn of a body about the world x axis (rad), from its quaternion.
    static double angleAboutX(LokdBodyID b)
    {
        const KaReal *q = b->korBody.quaternion;
        return 2 * std::atan2(q[1], q[0]);
    }

    double h;
    LokdWorldID world = nullptr;
    std::vector<LokdBodyID> bodies;
    LokdConstraintParameters softness{};
    KdtKorInput *input;

private:
    // Gives each block the index of its body and rebuilds the per-body block
    // lists in packing order (the partition's body index map does this in the
    // world step).
    void indexBlocks()
    {
        const int nb = int(bodies.size());
        for (int b = 0; b < nb; ++b)
            input->body_first_block[b] = input->body_last_block[b] = -1;
        input->max_body_index = 0;
        for (int k = 0; k < input->num_blocks; ++k) {
            int index = 0;
            for (int b = 0; b < nb; ++b)
                if (&bodies[b]->korBody == input->block_body[k])
                    index = b;
            input->block_body_index[k] = index;
            input->block_next[k] = -1;
            if (index > input->max_body_index)
                input->max_body_index = index;
            if (input->body_first_block[index] < 0)
                input->body_first_block[index] = k;
            else
                input->block_next[input->body_last_block[index]] = k;
            input->body_last_block[index] = k;
        }
    }

    std::vector<unsigned char> workspace;
    KdtKorParameters korParameters;
    MemoryPool pool;
    bvbCholRRT matrix;
    std_constraint_solver solver;
    StableStepper stepper;
};

#endif
