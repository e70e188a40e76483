/*
 * Builds a random packed partition and, beside it, the dense matrix J M^-1 J^T + diag(epsilon)
 * worked out directly from the same Jacobian rows and inverse mass blocks, so a solver's assembled
 * matrix can be checked element by element. build fills the body index map, the inverse masses,
 * the packed input and the reference in one pass, and must run before `input` or `reference` are
 * read.
 */
#ifndef PARTITION_TEST_SUPPORT_H
#define PARTITION_TEST_SUPPORT_H

// A random packed partition with its dense reference J M^-1 J^T + diag(eps).

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamemory.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"
#include "solver_test_support.h"

namespace kortest {

struct Partition {
    std::vector<KdtKorBody> bodies;
    std::vector<KaIntPair> pairs;
    KaIntPairArray map{};
    std::vector<double> invMass;  // 12 per body
    KdtKorInput *input = nullptr;
    Dense reference;              // J M^-1 J^T + diag(epsilon)

    Partition() = default;
    Partition(const Partition &) = delete;
    ~Partition()
    {
        // A default-constructed Partition that never ran build still has a null input, so there is
        // nothing to free.
        if (input) {
            KdtKorInputFree(input, nullptr);
            KaMemoryAPI.destroy(input);
        }
    }

    // `numBodies` bodies, `numConstraints` constraints of 1..maxRows rows on
    // 1..3 bodies chosen near each other (so the band stays narrow), one of
    // them listing the same body twice when `repeatBody` is set.
    void build(int numBodies, int numConstraints, int maxRows, std::mt19937 &rng, bool repeatBody = false)
    {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        bodies.assign(numBodies, KdtKorBody{});
        pairs.resize(numBodies);
        for (int i = 0; i < numBodies; ++i)
            pairs[i] = KaIntPair{reinterpret_cast<intptr_t>(&bodies[i]), i};
        // Each pair holds a body's address and its index in `bodies`; the array is sorted before
        // the input receives it.
        map.count = numBodies;
        map.pairs = pairs.data();
        KaIntPairArraySort(&map);

        invMass.assign(12 * numBodies, 0.0);
        for (int b = 0; b < numBodies; ++b) {
            double *m = &invMass[12 * b];
            // The 3x3 angular block sits at m[4 * j + k], with a row stride of 4, and is symmetric
            // with off-diagonals in [-0.2, 0.2].
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k <= j; ++k)
                    m[4 * j + k] = m[4 * k + j] = 0.2 * u(rng);
            // Diagonals m[0], m[5] and m[10] lie in [1, 2], above the at most 0.4 of off-diagonals
            // in their row, so the block is positive definite.
            for (int j = 0; j < 3; ++j)
                m[5 * j] = 1.0 + std::fabs(u(rng));
            // Slot 3 holds the scalar inverse mass, in [0.5, 1.5], that scales the linear part.
            m[3] = 0.5 + std::fabs(u(rng));
        }

        struct Row {
            int body[3];
            double J[3][6];
            int count;
        };
        std::vector<Row> rows;
        std::vector<int> rowCounts(numConstraints);
        std::uniform_int_distribution<int> nr(1, maxRows), nb(1, 3), near(0, 3);
        input = KdtKorInputCreate(nullptr);
        int totalRows = 0;
        // Every row count is drawn first so that Resize and Reset get the total before any
        // constraint is added.
        for (int c = 0; c < numConstraints; ++c)
            totalRows += rowCounts[c] = nr(rng);
        KdtKorInputResize(input, numConstraints, numBodies, totalRows, nullptr);
        KdtKorInputReset(input, totalRows, numConstraints, numBodies);
        KdtKorInputSetBodyIndexArray(input, &map);

        for (int c = 0; c < numConstraints; ++c) {
            const int n = rowCounts[c];
            int count = nb(rng);
            KdtKorBody *slots[3] = {nullptr, nullptr, nullptr};
            int index[3] = {-1, -1, -1};
            // base spreads constraints evenly over the bodies: with 10 bodies and 20 constraints,
            // constraint 7 gets base 3 and slots among bodies 3 to 6, clamped to the last body.
            // Slots drawn independently can coincide.
            const int base = std::min(numBodies - 1, c * numBodies / numConstraints);
            for (int s = 0; s < count; ++s) {
                index[s] = std::min(numBodies - 1, base + near(rng));
                slots[s] = &bodies[index[s]];
            }
            // Only the middle constraint is forced onto two slots of one body.
            if (repeatBody && c == numConstraints / 2) {
                count = 2;
                index[1] = index[0];
                slots[1] = slots[0];
            }
            KdtKorJacobianBuffer J[3];
            KdtKorRowView view;
            KdtKorInputGetRowView(input, &view, J);
            for (int r = 0; r < n; ++r) {
                Row row{};
                row.count = count;
                for (int s = 0; s < count; ++s) {
                    row.body[s] = index[s];
                    for (int k = 0; k < 6; ++k)
                        row.J[s][k] = J[s][r][k] = u(rng);
                }
                view.epsilon[r] = 0.01 * (1.0 + std::fabs(u(rng)));
                view.lo[r] = -1.0, view.hi[r] = 1.0;
                rows.push_back(row);
            }
            KdtKorInputAddConstraint(input, &view, slots, count, n, 100 + c);
        }
        KdtKorInputComputeInvMassJacobian(input, invMass.data());

        const int N = static_cast<int>(rows.size());
        reference = Dense(N);
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) {
                // The diagonal term comes from input->epsilon, which assumes the packed rows keep
                // the order of `rows`.
                double s = i == j ? input->epsilon[i] : 0.0;
                for (int a = 0; a < rows[i].count; ++a)
                    for (int b = 0; b < rows[j].count; ++b) {
                        // Every pair of slots that share a body adds its term, so a body listed
                        // twice contributes four products.
                        if (rows[i].body[a] != rows[j].body[b])
                            continue;
                        const double *m = &invMass[12 * rows[i].body[a]];
                        // J_i M^-1 J_j^T for one body.
                        s += m[3] * (rows[i].J[a][0] * rows[j].J[b][0] + rows[i].J[a][1] * rows[j].J[b][1] +
                                     rows[i].J[a][2] * rows[j].J[b][2]);
                        for (int p = 0; p < 3; ++p)
                            for (int q = 0; q < 3; ++q)
                                s += rows[i].J[a][3 + p] * m[4 * p + q] * rows[j].J[b][3 + q];
                    }
                reference(i, j) = s;
            }
    }
};

} // namespace kortest

#endif
