#ifndef TESTS_KDTBCL_ROWS_SUPPORT_H
#define TESTS_KDTBCL_ROWS_SUPPORT_H

// A stand-in for the world step around the row builders: real bodies and
// constraints of a world, packed by their own row builders into one
// partition's KdtKorInput and solved and integrated by the constraint solver
// directly (the korharness partition), with gravity applied as the world
// would. Also the softness block a partition would get.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtworld.h"
#include "kdtbcl/src/kdtbclrows.h"
#include "kdtbcl/src/kdtbclsoftness.h"
#include "kdtkor/korharness.h"

namespace rowtest {

// The softness block for step h: rigid rows of compliance k and damping
// ratio r at that step (damping r h / k, loss k / h), with the step fields
// derived as the packing derives them.
inline LokdConstraintParameters Parameters(double h, double k = 1e-10, double ratio = 5.0)
{
    LokdConstraintParameters p;
    std::memset(&p, 0, sizeof p);
    p.linearCompliance = p.angularCompliance = k;
    p.linearDamping = p.angularDamping = k != 0.0 ? ratio * h / k : 0.0;
    p.linearLoss = p.angularLoss = k / h;
    p.timeStep = h;
    p.invTimeStep = 1.0 / h;
    p.invTimeStep2 = 1.0 / (h * h);
    const double f = 1.0 / (p.invTimeStep * k * p.linearDamping + 1.0);
    p.linearPositionGamma = p.angularPositionGamma = f;
    p.linearPositionEpsilon = p.angularPositionEpsilon = k * f * p.invTimeStep2;
    p.linearVelocityEpsilon = p.angularVelocityEpsilon = p.invTimeStep * p.linearLoss;
    return p;
}

inline double Dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Scene {
    double h;
    LokdWorldID world;
    korharness::Partition part;
    LokdConstraintParameters params;
    std::vector<LokdBodyID> bodies;
    std::vector<LokdConstraintID> constraints;
    std::vector<int> firstRow, rowCount;
    double gravity = 9.81;

    explicit Scene(double step = 0.01) : h(step), world(KdtWorldCreate(64, 64)), part(step), params(Parameters(step)) {}
    ~Scene() { KdtWorldDestroy(world); }

    // A dynamic body of mass m with a spherical inertia, at (x, y, z).
    LokdBodyID addBody(double m, double inertia, double x, double y, double z)
    {
        LokdBodyID b = KdtBodyCreate(world);
        KdtBodySetMass(b, m);
        KdtBodySetSphericalInertiaTensor(b, inertia);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        bodies.push_back(b);
        part.addBody(&b->korBody);
        return b;
    }

    // Binds and enables a constraint; `place` sets its attachments before
    // enabling (positions and axes are world values).
    template <class Place> LokdConstraintID add(LokdConstraintID c, LokdBodyID b0, LokdBodyID b1, Place place)
    {
        KdtConstraintSetBodies(c, b0, b1);
        place(c);
        KdtConstraintEnable(c);
        constraints.push_back(c);
        return c;
    }

    // Every constraint's builder appends its rows; then every block gets the
    // index of its body in `part.bodies` (what the world's body map does).
    int pack()
    {
        KdtKorInput *in = part.input;
        int reserve = 0;
        for (LokdConstraintID c : constraints)
            reserve += c->bclH.maxRows;
        const int nc = static_cast<int>(constraints.size()), nb = static_cast<int>(part.bodies.size());
        KdtKorInputResize(in, nc, nb, reserve, nullptr);
        KdtKorInputReset(in, reserve, nc, nb);
        firstRow.assign(constraints.size(), 0);
        rowCount.assign(constraints.size(), 0);
        for (size_t i = 0; i < constraints.size(); ++i) {
            firstRow[i] = in->num_rows;
            rowCount[i] = constraints[i]->rowBuilder(in, &constraints[i]->bclH, &params);
        }
        for (int b = 0; b < nb; ++b)
            in->body_first_block[b] = in->body_last_block[b] = -1;
        in->max_body_index = 0;
        for (int k = 0; k < in->num_blocks; ++k) {
            int index = 0;
            for (int b = 0; b < nb; ++b)
                if (part.bodies[b] == in->block_body[k])
                    index = b;
            in->block_body_index[k] = index;
            in->block_next[k] = -1;
            if (index > in->max_body_index)
                in->max_body_index = index;
            if (in->body_first_block[index] < 0)
                in->body_first_block[index] = k;
            else
                in->block_next[in->body_last_block[index]] = k;
            in->body_last_block[index] = k;
        }
        return in->num_rows;
    }

    // One step: forces emptied, gravity (-y) applied, rows built, solved and
    // integrated.
    void step()
    {
        for (LokdBodyID b : bodies) {
            korharness::ClearAccumulators(b->korBody);
            b->korBody.force[1] = -gravity / b->korBody.invMass;
        }
        pack();
        part.step();
    }

    // Force of row r of constraint i in the last step.
    double lambda(size_t i, int r) const { return part.input->lambda[firstRow[i] + r]; }
};

// World frame of a constraint's slot.
inline void Frame(LokdConstraintID c, int slot, KaMatrix4 out) { KdtConstraintGetWorldFrame(c, slot, out); }

} // namespace rowtest

#endif
