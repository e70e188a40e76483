// The pivoting LCP solver on the rows of a box resting face down: four corner
// contacts, each a normal row and two friction rows, on one body's six
// degrees of freedom. A = J M^-1 J^T + epsilon I is singular but for epsilon
// (six of its twelve eigenvalues are epsilon), so the solve is redundant and
// its forces along those directions are of order b / epsilon.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpsolver.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/vbchol.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_lcp_resting_face {

namespace {

const int kRows = 12;

// One face contact set: A, b, bounds and the starting states.
struct FaceSet {
    std::vector<std::vector<double>> A;
    std::vector<double> b, lo, hi;
};

// A 2 kg box of 1.2 x 0.8 x 0.5 m resting on its largest face: contacts at
// its four lower corners, normal +z, each contact's friction directions
// turned by its own angle about the normal. The normal rows' right-hand
// sides are gravity's 9.81 m/s^2 plus each corner's depth correction, a few
// tenths apart; the friction rows' are small sliding speeds; the friction
// bounds are mu = 0.5 times a previous normal force (0 at some corners, as
// when the box rocked onto a diagonal).
FaceSet RestingFace(unsigned seed, double epsilon) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double m = 2.0, a = 1.2, w = 0.8, h = 0.5;
    const double inertia[3] = {m / 12 * (w * w + h * h), m / 12 * (a * a + h * h), m / 12 * (a * a + w * w)};
    const double corners[4][2] = {{0.6, 0.4}, {-0.6, 0.4}, {-0.6, -0.4}, {0.6, -0.4}};
    // Rows of J: the direction d at r, (d, r x d).
    double J[kRows][6];
    FaceSet s;
    for (int k = 0; k < 4; ++k) {
        const double r[3] = {corners[k][0], corners[k][1], -h / 2};
        const double angle = 2 * M_PI * u(rng);
        const double c = std::cos(angle), sn = std::sin(angle);
        const double dirs[3][3] = {{0, 0, 1}, {c, sn, 0}, {-sn, c, 0}};
        for (int q = 0; q < 3; ++q) {
            double *row = J[3 * k + q];
            const double *d = dirs[q];
            row[0] = d[0], row[1] = d[1], row[2] = d[2];
            row[3] = r[1] * d[2] - r[2] * d[1];
            row[4] = r[2] * d[0] - r[0] * d[2];
            row[5] = r[0] * d[1] - r[1] * d[0];
        }
        const double previous = u(rng) < 0.5 ? 0.0 : 10 * u(rng);
        const double bound = 0.5 * previous;
        s.b.push_back(9.81 + 0.4 * (u(rng) - 0.5));
        s.b.push_back(0.02 * (u(rng) - 0.5));
        s.b.push_back(0.02 * (u(rng) - 0.5));
        s.lo.insert(s.lo.end(), {0.0, -bound, -bound});
        s.hi.insert(s.hi.end(), {DBL_MAX, bound, bound});
    }
    s.A.assign(kRows, std::vector<double>(kRows, 0.0));
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kRows; ++j) {
            double v = i == j ? epsilon : 0.0;
            for (int q = 0; q < 3; ++q) v += J[i][q] * J[j][q] / m + J[i][3 + q] * J[j][3 + q] / inertia[q];
            s.A[i][j] = v;
        }
    return s;
}

struct Solve {
    int iterations;
    std::vector<double> x;
    std::vector<int> state;
};

Solve SolveFaceSet(const FaceSet &s, bool tiles) {
    std::vector<unsigned char> workspace(1 << 20);
    MemoryPool pool;
    pool.init(workspace.data(), workspace.size());
    vbChol skyline;
    bvbCholRRT tiled;
    LCPMatrix *A = tiles ? static_cast<LCPMatrix *>(&tiled) : static_cast<LCPMatrix *>(&skyline);
    A->setMemoryHandler(&pool);
    A->allocate(kRows);
    A->clear();
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j <= i; ++j) A->setElement(i, j, s.A[i][j]);
    A->factorize();
    const KdtKorLcpParameters lcp = KdtKorParameters().lcp;
    Solve r;
    r.x.assign(A->getPaddedSize() + 4, 0.0);
    r.state.assign(kRows, 0);
    r.iterations = KdtKorCycleDetectLcp(A, r.x.data(), s.b.data(), s.lo.data(), s.hi.data(), r.state.data(),
                                        &lcp, &pool);
    A->deallocate();
    return r;
}

} // namespace

// Every set settles within the solver's limits, at a solution: free rows
// inside their bounds with w = A x - b = 0 (to rounding on forces of order
// b / epsilon), rows at a bound with w of the sign that holds them there
// (within the solver's tolerance). When the one-change steps began only
// after the 20th of the 35 iterations, from wherever the changes of many rows
// at once had led, 3 of these 24 sets ended at the limit, their last forces
// up to 4 N outside the friction bounds.
TEST(LcpRestingFace, RedundantCornerContactsSettleAtASolution)
{
    const double tol = KdtKorParameters().lcp.lcp_tolerance;
    for (bool tiles : {false, true})
        for (unsigned seed = 0; seed < 24; ++seed) {
            SCOPED_TRACE(seed);
            SCOPED_TRACE(tiles ? "tiled Cholesky" : "skyline Cholesky");
            const FaceSet s = RestingFace(seed, 1e-7);
            const Solve r = SolveFaceSet(s, tiles);
            EXPECT_GT(r.iterations, 0);
            double force = 0;
            for (int i = 0; i < kRows; ++i)
                force = std::fmax(force, std::fabs(r.x[i]));
            for (int i = 0; i < kRows; ++i) {
                double w = -s.b[i];
                for (int j = 0; j < kRows; ++j)
                    w += s.A[i][j] * r.x[j];
                SCOPED_TRACE(i);
                EXPECT_GE(r.x[i], s.lo[i] - tol);
                EXPECT_LE(r.x[i], s.hi[i] + tol);
                if (r.state[i] == kKdtKorLcpFree) {
                    EXPECT_NEAR(w, 0.0, 1e-9 * (1 + force));
                } else if (r.state[i] == kKdtKorLcpAtLower) {
                    EXPECT_GT(w, -tol);
                } else if (r.state[i] == kKdtKorLcpAtUpper) {
                    EXPECT_LT(w, tol);
                }
            }
        }
}

} // namespace test_lcp_resting_face
