/*
 * Records what a constraint solver works on, and provides small strided vector helpers over KaReal
 * arrays. setup only stores the pointers and counts it is given. Each helper visits element i at
 * x[i * incx], so a stride of 1 walks a contiguous array and larger strides walk one column of a
 * row-major table.
 */
#include "kdtkor/src/constraintsolver.h"

#include <cmath>

// Every pointer starts null and every count zero, so a solver must go through setup before solve.
constraint_solver::constraint_solver()
    : num_rows(0), input(nullptr), parameters(nullptr), matrix(nullptr), lcp_solver(nullptr),
      memory_pool(nullptr), bodies(nullptr), num_bodies(0) {}

// Only copies the arguments: nothing is allocated or checked here, and the empty destructor frees
// none of them.
void constraint_solver::setup(int rows, LCPMatrix *m, KdtKorInput *in, KdtKorParameters *params,
                              KdtKorLcpFunction lcp, MemoryHandler *pool, KdtKorBody **b,
                              int nb) {
    num_rows = rows;
    matrix = m;
    input = in;
    parameters = params;
    lcp_solver = lcp;
    memory_pool = pool;
    bodies = b;
    num_bodies = nb;
}

void KdtKorVectorCopy(int n, const KaReal *x, int incx, KaReal *y, int incy) {
    for (int i = 0; i < n; ++i) y[i * incy] = x[i * incx];
}

void KdtKorVectorScale(int n, KaReal a, const KaReal *x, int incx, KaReal *y, int incy) {
    // Writes zeros instead of 0 * x, so a NaN or infinity in x still gives 0 in y.
    if (a == 0.0) {
        for (int i = 0; i < n; ++i) y[i * incy] = 0.0;
        return;
    }
    for (int i = 0; i < n; ++i) y[i * incy] = a * x[i * incx];
}

void KdtKorVectorAxpy(int n, KaReal a, const KaReal *x, int incx, KaReal *y, int incy) {
    if (a == 1.0) {
        for (int i = 0; i < n; ++i) y[i * incy] += x[i * incx];
        return;
    }
    for (int i = 0; i < n; ++i) y[i * incy] += a * x[i * incx];
}

KaReal KdtKorVectorNorm(int n, const KaReal *x, int incx) {
    KaReal s = 0.0;
    for (int i = 0; i < n; ++i) s += x[i * incx] * x[i * incx];
    return std::sqrt(s);
}

void KdtKorVectorSubtract(int n, const KaReal *x, int incx, KaReal *y, int incy) {
    for (int i = 0; i < n; ++i) y[i * incy] -= x[i * incx];
}

void KdtKorVectorMultiplyAdd(int n, KaReal a, const KaReal *x, int incx, const KaReal *y,
                             int incy, KaReal b, KaReal *z, int incz) {
    // z is overwritten without being read, so NaN contents of z do not reach the result.
    if (b == 0.0) {
        for (int i = 0; i < n; ++i) z[i * incz] = a * x[i * incx] * y[i * incy];
        return;
    }
    for (int i = 0; i < n; ++i) z[i * incz] = a * x[i * incx] * y[i * incy] + b * z[i * incz];
}

int KdtKorVectorZeroNonFinite(int n, KaReal *x, int incx) {
    int replaced = 0;
    for (int i = 0; i < n; ++i) {
        // Catches NaN and both infinities: {1, NaN, inf} becomes {1, 0, 0} and returns 2.
        if (!std::isfinite(x[i * incx])) {
            x[i * incx] = 0.0;
            ++replaced;
        }
    }
    return replaced;
}
