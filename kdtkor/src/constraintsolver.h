#ifndef CONSTRAINTSOLVER_H
#define CONSTRAINTSOLVER_H

#include "kdtkor/src/lcpsolver.h"

class LCPMatrix;
class MemoryHandler;
struct KdtKorBody;
struct KdtKorInput;
struct KdtKorParameters;

// A constraint solver finds the force (`lambda`) of every row of one
// partition for one solve, from the rows packed in the partition's input and
// the right-hand side (`rhs`) the stepper model prepared. The solver frame
// keeps one object of each kind and selects one by the parameters'
// `constraint_solver` number.
class constraint_solver {
public:
    constraint_solver();
    virtual ~constraint_solver() {}

    // Stores what the next solves work on: the partition's `num_rows` rows of
    // `input`, the linear solver `matrix` (its memory handler set), the LCP
    // solver, the working memory and the partition's bodies.
    virtual void setup(int num_rows, LCPMatrix *matrix, KdtKorInput *input,
                       KdtKorParameters *parameters, KdtKorLcpFunction lcp_solver,
                       MemoryHandler *memory_pool, KdtKorBody **bodies, int num_bodies);
    // Solves for the row forces; returns the LCP iterations spent (0 for
    // solvers that count none).
    virtual int solve() = 0;
    // Gives back what setup took from the working memory.
    virtual void cleanup() = 0;

    int getRowCount() const { return num_rows; }

protected:
    int num_rows;
    KdtKorInput *input;
    KdtKorParameters *parameters;
    LCPMatrix *matrix;
    KdtKorLcpFunction lcp_solver;
    MemoryHandler *memory_pool;
    KdtKorBody **bodies;
    int num_bodies;
};

// Small vector operations of the solver over n elements with element strides.
// A value is replaced by 0 where the solver tests it for being finite.
void KdtKorVectorCopy(int n, const KaReal *x, int incx, KaReal *y, int incy);
// y = a x; a of 0 writes zeros.
void KdtKorVectorScale(int n, KaReal a, const KaReal *x, int incx, KaReal *y, int incy);
// y += a x.
void KdtKorVectorAxpy(int n, KaReal a, const KaReal *x, int incx, KaReal *y, int incy);
// Euclidean norm.
KaReal KdtKorVectorNorm(int n, const KaReal *x, int incx);
// y -= x.
void KdtKorVectorSubtract(int n, const KaReal *x, int incx, KaReal *y, int incy);
// z = a x (.) y + b z, element-wise; b of 0 overwrites z.
void KdtKorVectorMultiplyAdd(int n, KaReal a, const KaReal *x, int incx, const KaReal *y,
                             int incy, KaReal b, KaReal *z, int incz);
// Replaces every non-finite element by 0; returns how many were replaced.
int KdtKorVectorZeroNonFinite(int n, KaReal *x, int incx);

#endif
