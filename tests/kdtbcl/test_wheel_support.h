#ifndef TEST_WHEEL_SUPPORT_H
#define TEST_WHEEL_SUPPORT_H

// A small scene for the row builders of the wheels, springs, distance joints
// and cone limits: real bodies and constraints of a world, stepped without the
// world step. Each step packs the enabled constraints through their own row
// builders into one partition's input, solves and integrates it with the
// solver's standard pieces (the stand-in of tests/kdtkor/korharness.h) and
// copies the row results back into the records, as the packing does.

#include <cmath>
#include <cstring>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtworld.h"
#include "kdtbcl/src/kdtbclsoftness.h"
#include "kdtkor/korharness.h"

namespace wheeltest {

class Scene {
public:
    // A world with the default softness (compliance 1e-10, damping ratio 5 at
    // 1/60 s) derived for steps of h seconds.
    explicit Scene(double h) : h_(h), partition_(h)
    {
        world = KdtWorldCreate(16, 16);
        KdtBclSetCriticalParameters(&parameters, 1e-10, 1e-10, 1.0 / 60.0, 5.0);
        KdtBclSetStepParameters(&parameters, h);
    }
    ~Scene() { KdtWorldDestroy(world); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // A dynamic body of `mass` (kg) with a spherical inertia (kg m^2) at (x, y, z).
    LokdBody *addBody(double mass, double inertia, double x, double y, double z)
    {
        LokdBody *b = KdtBodyCreate(world);
        KdtBodySetMass(b, mass);
        KdtBodySetSphericalInertiaTensor(b, inertia);
        KdtBodySetPosition(b, x, y, z);
        bodies_.push_back(b);
        partition_.addBody(&b->korBody);
        return b;
    }

    // Takes part in every step from now on; enable it once its bodies are set.
    void addConstraint(LokdConstraintID c)
    {
        KdtConstraintEnable(c);
        constraints_.push_back(c);
    }

    // Packs every constraint through its builder; returns the rows packed.
    int pack()
    {
        int reserve = 0;
        for (LokdConstraintID c : constraints_)
            reserve += c->bclH.maxRows;
        KdtKorInput *input = partition_.input;
        const int nc = int(constraints_.size()), nb = int(bodies_.size());
        if (nc > 0)
            KdtKorInputResize(input, nc, nb, reserve, nullptr);
        KdtKorInputReset(input, reserve, nc, nb);
        packed_.clear();
        for (LokdConstraintID c : constraints_) {
            c->bclH.gflag = 0;
            if (c->rowBuilder(input, &c->bclH, &parameters) > 0)
                packed_.push_back(c);
        }
        // The partition's body lists in packing order (the world's body index
        // map does this in the packing).
        for (int b = 0; b < nb; ++b)
            input->body_first_block[b] = input->body_last_block[b] = -1;
        input->max_body_index = 0;
        for (int k = 0; k < input->num_blocks; ++k) {
            int index = 0;
            for (int b = 0; b < nb; ++b)
                if (&bodies_[b]->korBody == input->block_body[k])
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
        return input->num_rows;
    }

    // One step of h under gravity (m/s^2); row forces, errors and result
    // flags go back into the constraint records.
    void step()
    {
        pack();
        for (LokdBody *b : bodies_)
            for (int k = 0; k < 3; ++k)
                b->korBody.force[k] += gravity[k] * b->mass;
        partition_.step();
        for (size_t i = 0; i < packed_.size(); ++i) {
            LokdBaseConstraint *c = packed_[i];
            KdtKorOutputGetConstraintForces(partition_.input, int(i), c->bclH.solverBody, c->bclH.bodyCount,
                                            c->force, c->torque, c->bclH.rowForce, c->bclH.rowError,
                                            c->bclH.rowFlags);
        }
        for (LokdBody *b : bodies_)
            korharness::ClearAccumulators(b->korBody);
        time += h_;
    }

    KdtKorInput *input() { return partition_.input; }

    LokdWorld *world = nullptr;
    LokdConstraintParameters parameters{};
    double gravity[3] = {0, 0, 0};
    double time = 0;

private:
    double h_;
    korharness::Partition partition_;
    std::vector<LokdBody *> bodies_;
    std::vector<LokdConstraintID> constraints_;
    std::vector<LokdConstraintID> packed_;
};

// Centre of mass of a body as the solver moves it.
inline const double *centre(const LokdBody *b) { return b->korBody.comTransform + 12; }

inline double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace wheeltest

#endif
