#ifndef TESTS_KDTKOR_KORHARNESS_H
#define TESTS_KDTKOR_KORHARNESS_H

// A small stand-in for the solver frame and the packing: one partition's
// bodies, packed rows, parameters, working memory and solver objects, with
// helpers that pack point-to-point joints and contacts the way the row
// builders do.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kaglobals/include/kamath.h"
#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/itrconstraintsolver.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/stdconstraintsolver.h"
#include "kdtkor/src/steppermodel.h"

namespace korharness {

const double kInf = DBL_MAX;

// A body at `position` with identity orientation, at rest.
inline void InitBody(KdtKorBody &b, double mass, double ixx, double iyy, double izz,
                     double x = 0.0, double y = 0.0, double z = 0.0) {
    std::memset(&b, 0, sizeof b);
    b.tag = 100;
    b.invMass = 1.0 / mass;
    b.bodyInertia[0][0] = ixx;
    b.bodyInertia[1][1] = iyy;
    b.bodyInertia[2][2] = izz;
    b.bodyInvInertia[0][0] = 1.0 / ixx;
    b.bodyInvInertia[1][1] = 1.0 / iyy;
    b.bodyInvInertia[2][2] = 1.0 / izz;
    b.quaternion[0] = 1.0;
    for (int i = 0; i < 4; ++i) b.comTransform[i * 5] = 1.0;
    b.comTransform[12] = x;
    b.comTransform[13] = y;
    b.comTransform[14] = z;
}

// What the world does between steps: empty the accumulators.
inline void ClearAccumulators(KdtKorBody &b) {
    for (int k = 0; k < 3; ++k) b.force[k] = b.torque[k] = b.constraintForce[k] = b.constraintTorque[k] = 0.0;
    std::memset(b.tensionStiffness, 0, sizeof b.tensionStiffness);  // emptied with them, as the world does
    for (int k = 0; k < 3; ++k) b.tensionTurn[k] = 0.0;
}

struct Partition {
    std::vector<KdtKorBody *> bodies;
    KdtKorInput *input;
    KdtKorParameters params;
    std::vector<unsigned char> workspace;
    MemoryPool pool;
    bvbCholRRT matrix;
    std_constraint_solver stdSolver;
    itr_constraint_solver itrSolver;
    StableStepper stable;
    kor_model isotropic;

    struct Row {
        double J[2][6];
        double xi, c, lo, hi, eps, gamma;
    };
    struct Constraint {
        int a, b;  // body indices, -1 for the world
        std::vector<Row> rows;
        std::vector<int> normalOffset;
        double mu;
    };
    std::vector<Constraint> constraints;

    explicit Partition(double h, size_t workspaceBytes = 1 << 20)
        : input(KdtKorInputCreate(nullptr)), workspace(workspaceBytes) {
        params.time_step = h;
        params.workspace = workspace.empty() ? nullptr : workspace.data();
        params.workspace_size = workspace.size();
    }
    ~Partition() {
        KdtKorInputFree(input, nullptr);
        KaMemoryAPI.destroy(input);
    }

    int addBody(KdtKorBody *b) {
        bodies.push_back(b);
        return (int)bodies.size() - 1;
    }

    // Point-to-point joint holding the world point `p` of body a on body b
    // (or on the world): C = (x_a + r_a) - (x_b + r_b); dC/dt = v_a - r_a x w_a
    // - v_b + r_b x w_b, so the angular Jacobian of a is -[r_a]x.
    void addBallJoint(int a, int b, const double p[3], double eps = 1e-9, double gamma = 0.0) {
        Constraint c;
        c.a = a;
        c.b = b;
        c.mu = 0.0;
        for (int k = 0; k < 3; ++k) {
            Row row = {};
            row.lo = -kInf;
            row.hi = kInf;
            row.eps = eps;
            row.gamma = gamma;
            for (int s = 0; s < 2; ++s) {
                const int body = s == 0 ? a : b;
                if (body < 0) continue;
                const double sign = s == 0 ? 1.0 : -1.0;
                const double *x = bodies[body]->comTransform + 12;
                const double r[3] = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
                // Row k of -[r]x: (0, r_z, -r_y), (-r_z, 0, r_x), (r_y, -r_x, 0).
                const double skew[3][3] = {{0.0, r[2], -r[1]}, {-r[2], 0.0, r[0]}, {r[1], -r[0], 0.0}};
                row.J[s][k] = sign;
                for (int j = 0; j < 3; ++j) row.J[s][3 + j] = sign * skew[k][j];
            }
            c.rows.push_back(row);
            c.normalOffset.push_back(-1);
        }
        constraints.push_back(c);
    }

    // A contact of body a with the ground at its centre of mass: a normal row
    // along +y (0 <= f_n) and two friction rows along x and z whose bounds
    // start unbounded and follow mu f_n.
    void addContact(int a, double mu) {
        Constraint c;
        c.a = a;
        c.b = -1;
        c.mu = mu;
        for (int k = 0; k < 3; ++k) {
            Row row = {};
            const int axis = k == 0 ? 1 : (k == 1 ? 0 : 2);
            row.J[0][axis] = 1.0;
            row.lo = k == 0 ? 0.0 : -kInf;
            row.hi = kInf;
            row.eps = 1e-9;
            c.rows.push_back(row);
            c.normalOffset.push_back(k == 0 ? -1 : k);
        }
        constraints.push_back(c);
    }

    // Packs every constraint into the input, then gives each block the index
    // of its body in `bodies` and rebuilds the per-body block lists in
    // packing order (the partition's body index map does this in the world).
    void pack() {
        int rows = 0;
        for (const Constraint &c : constraints) rows += (int)c.rows.size();
        const int nc = (int)constraints.size(), nb = (int)bodies.size();
        KdtKorInputResize(input, nc, nb, rows, nullptr);
        KdtKorInputReset(input, rows, nc, nb);
        if (nc == 0) return;  // an input without constraints has no arrays
        for (const Constraint &c : constraints) {
            KdtKorJacobianBuffer jac[2];
            std::memset(jac, 0, sizeof jac);
            KdtKorRowView view;
            KdtKorInputGetRowView(input, &view, jac);
            const int r0 = input->num_rows;
            for (size_t i = 0; i < c.rows.size(); ++i) {
                const Row &row = c.rows[i];
                view.xi[i] = row.xi;
                view.c[i] = row.c;
                view.lo[i] = row.lo;
                view.hi[i] = row.hi;
                view.epsilon[i] = row.eps;
                view.gamma[i] = row.gamma;
                for (int s = 0; s < 2; ++s)
                    for (int j = 0; j < 6; ++j) jac[s][i][j] = row.J[s][j];
            }
            KdtKorBody *pair[2] = {c.a >= 0 ? bodies[c.a] : nullptr, c.b >= 0 ? bodies[c.b] : nullptr};
            KdtKorInputAddConstraint(input, &view, pair, 2, (int)c.rows.size(), 1);
            for (size_t i = 0; i < c.rows.size(); ++i) {
                input->normal_offset[r0 + i] = c.normalOffset[i];
                if (c.normalOffset[i] != -1) {
                    input->friction_coefficient[r0 + i] = c.mu;
                    input->cohesion[r0 + i] = 0.0;
                    ++input->scaled_box_rows;
                }
            }
        }
        for (int b = 0; b < nb; ++b) input->body_first_block[b] = input->body_last_block[b] = -1;
        input->max_body_index = 0;
        for (int k = 0; k < input->num_blocks; ++k) {
            int index = 0;
            for (int b = 0; b < nb; ++b)
                if (bodies[b] == input->block_body[k]) index = b;
            input->block_body_index[k] = index;
            input->block_next[k] = -1;
            if (index > input->max_body_index) input->max_body_index = index;
            if (input->body_first_block[index] < 0) input->body_first_block[index] = k;
            else input->block_next[input->body_last_block[index]] = k;
            input->body_last_block[index] = k;
        }
    }

    WorldStepper &stepper(bool isotropicModel) {
        return isotropicModel ? static_cast<WorldStepper &>(isotropic) : static_cast<WorldStepper &>(stable);
    }

    // Setup with the chosen constraint solver (the standard one by default).
    void setup(WorldStepper &s, bool iterative = false) {
        constraint_solver *cs = iterative ? static_cast<constraint_solver *>(&itrSolver)
                                          : static_cast<constraint_solver *>(&stdSolver);
        s.setup((int)bodies.size(), input, &params, bodies.data(), KdtKorCycleDetectLcp, &matrix, cs, &pool);
    }

    // One whole step of the partition on its own with the StableStepper.
    void step(bool iterative = false) {
        setup(stable, iterative);
        stable.step();
    }
};

}  // namespace korharness

#endif
