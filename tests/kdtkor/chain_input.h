#ifndef TESTS_KDTKOR_CHAIN_INPUT_H
#define TESTS_KDTKOR_CHAIN_INPUT_H

// A packed partition of a chain of bodies joined by 3-row ball joints, for
// the linear and LCP solvers' tests and benchmarks: rows of neighbouring
// joints share a body, so A = J M^-1 J^T + eps has a band of 5 below the
// diagonal, the typical shape of a jointed mechanism.

#include <cmath>
#include <cstdint>
#include <vector>

#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamemory.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"

namespace kortest {

struct ChainInput {
    std::vector<KdtKorBody> bodies;
    std::vector<KaIntPair> pairs;
    KaIntPairArray map{};
    std::vector<double> invMass;
    KdtKorInput *input;

    // `links` joints with regularisation `epsilon` on every row; row r gets
    // the bounds +-bound(r) (infinite for a negative value).
    template <class Bound>
    ChainInput(int links, double epsilon, Bound bound)
    {
        const int nb = links + 1;
        bodies.assign(nb, KdtKorBody{});
        pairs.resize(nb);
        for (int i = 0; i < nb; ++i)
            pairs[i] = KaIntPair{reinterpret_cast<intptr_t>(&bodies[i]), i};
        map = KaIntPairArray{nb, pairs.data()};
        KaIntPairArraySort(&map);
        invMass.assign(12 * nb, 0.0);
        for (int b = 0; b < nb; ++b) {
            double *m = &invMass[12 * b];
            m[0] = m[5] = m[10] = 2.0 + 0.1 * std::sin(b);
            m[3] = 1.0 + 0.1 * std::cos(b);
        }
        input = KdtKorInputCreate(nullptr);
        KdtKorInputResize(input, links, nb, 3 * links, nullptr);
        KdtKorInputReset(input, 3 * links, links, nb);
        KdtKorInputSetBodyIndexArray(input, &map);
        KdtKorJacobianBuffer J[2] = {};
        for (int r = 0; r < 3; ++r) {
            // v_a + w_a x p_a - v_b - w_b x p_b = 0, anchors half a unit away.
            J[0][r][r] = 1.0, J[1][r][r] = -1.0;
            J[0][r][3 + (r + 1) % 3] = 0.5, J[0][r][3 + (r + 2) % 3] = -0.5;
            J[1][r][3 + (r + 1) % 3] = 0.5, J[1][r][3 + (r + 2) % 3] = -0.5;
        }
        for (int c = 0; c < links; ++c) {
            KdtKorRowView view;
            KdtKorInputGetRowView(input, &view, J);
            for (int r = 0; r < 3; ++r) {
                const double b = bound(3 * c + r);
                view.epsilon[r] = epsilon;
                view.lo[r] = b < 0.0 ? -INFINITY : -b;
                view.hi[r] = b < 0.0 ? INFINITY : b;
            }
            KdtKorBody *pair[2] = {&bodies[c], &bodies[c + 1]};
            KdtKorInputAddConstraint(input, &view, pair, 2, 3, 0);
        }
        KdtKorInputComputeInvMassJacobian(input, invMass.data());
    }
    ChainInput(const ChainInput &) = delete;
    ChainInput &operator=(const ChainInput &) = delete;
    ~ChainInput()
    {
        KdtKorInputFree(input, nullptr);
        KaMemoryAPI.destroy(input);
    }
};

} // namespace kortest

#endif
