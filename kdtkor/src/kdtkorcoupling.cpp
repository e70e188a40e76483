#include "kdtkor/src/kdtkorcoupling.h"

#include <climits>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"

namespace {

enum { kShareReals = 8 };

// Two reals side by side (GCC's vector extension): one SSE2 operation for two
// of the same scalar operations, each lane rounding as the scalar would.
typedef KaReal CouplingPair __attribute__((vector_size(16)));

inline CouplingPair CouplingLoadPair(const KaReal *p)
{
    CouplingPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void CouplingStorePair(KaReal *p, CouplingPair v) { std::memcpy(p, &v, sizeof v); }

// The forces of the other partitions on the body of block k: its accumulator
// less what this partition put in through every block of the same body, in
// block order (the order in which the end of the pass took them in).
void otherForces(const KdtKorInput &in, const KdtKorCouplingShare *share, bool shareApplied, int k,
                 KaReal out[6])
{
    const KdtKorBody *body = in.block_body[k];
    for (int j = 0; j < 3; ++j) {
        out[j] = body->constraintForce[j];
        out[3 + j] = body->constraintTorque[j];
    }
    if (!shareApplied)
        return;
    // The body's blocks form a list through its partition index; the body
    // pointer is compared as well, so that a body the index map did not know
    // (given index 0) never mixes with the body really at index 0.
    const int index = in.block_body_index[k];
    const int first = (index >= 0 && index < in.max_bodies) ? in.body_first_block[index] : -1;
    for (int b = first; b >= 0; b = in.block_next[b]) {
        if (in.block_body[b] != body)
            continue;
        const KaReal *a = share->applied + kShareReals * static_cast<size_t>(b);
        for (int j = 0; j < 3; ++j) {
            out[j] -= a[j];
            out[3 + j] -= a[4 + j];
        }
    }
}

} // namespace

bool KdtKorCouplingShareReserve(KdtKorCouplingShare *share, int blocks)
{
    if (!share)
        return false;
    if (blocks <= share->capacity)
        return true;
    // Half as much again: a partition that grows by a few blocks next
    // time does not allocate again.
    if (blocks <= INT_MAX / 3 * 2)
        blocks += blocks / 2;
    void *mem = KaMemoryAPI.createAligned(sizeof(KaReal) * kShareReals * static_cast<size_t>(blocks), 64);
    if (!mem) {
        KaWarning(12, "KdtKorCouplingShareReserve: no memory for %d blocks.\n", blocks);
        return false;
    }
    KdtKorCouplingShareFree(share);
    share->applied = static_cast<KaReal *>(mem);
    share->capacity = blocks;
    return true;
}

void KdtKorCouplingShareFree(KdtKorCouplingShare *share)
{
    if (!share)
        return;
    if (share->applied)
        KaMemoryAPI.destroyAligned(share->applied);
    share->applied = nullptr;
    share->capacity = 0;
}

void KdtKorCouplingPass(KdtKorInput *input, const KaReal *rhs0, const KdtKorCouplingShare *share,
                        bool shareApplied)
{
    KdtKorInput &in = *input;
    std::memcpy(in.rhs, rhs0, sizeof(KaReal) * static_cast<size_t>(in.num_rows));
    // The rows see the other partitions' forces as known forces:
    //   rhs = rhs0 - J M^-1 F_other.
    for (int k = 0; k < in.num_blocks; ++k) {
        KaReal f[6];
        otherForces(in, share, shareApplied, k, f);
        // A body no other partition pulls on (the first pass of a partition
        // alone, whose bodies' accumulators start the step empty) changes
        // nothing but the sign of a zero.
        if (f[0] == 0.0 && f[1] == 0.0 && f[2] == 0.0 && f[3] == 0.0 && f[4] == 0.0 && f[5] == 0.0)
            continue;
        const KaReal *J = in.block_inv_mass_jacobian[k];
        KaReal *o = in.rhs + in.block_first_row[k];
        for (int r = 0; r < in.block_rows[k]; ++r, J += 6)
            o[r] += -1.0 * (J[0] * f[0] + J[1] * f[1] + J[2] * f[2] + J[3] * f[3] + J[4] * f[4] + J[5] * f[5]);
    }
}

void KdtKorCouplingEndPass(KdtKorInput *input, KdtKorCouplingShare *share, bool shareApplied)
{
    KdtKorInput &in = *input;
    if (shareApplied) {
        for (int k = 0; k < in.num_blocks; ++k) {
            const KaReal *a = share->applied + kShareReals * static_cast<size_t>(k);
            KdtKorBody *body = in.block_body[k];
            for (int j = 0; j < 3; ++j) {
                body->constraintForce[j] -= a[j];
                body->constraintTorque[j] -= a[4 + j];
            }
        }
    }
    for (int k = 0; k < in.num_blocks; ++k) {
        KaReal f[6] = {0, 0, 0, 0, 0, 0};
        const KaReal *J = in.block_jacobian[k];
        const KaReal *lambda = in.lambda + in.block_first_row[k];
        if (in.block_rows[k] == 3) {
            // A point joint's three rows written out, the same sums in the
            // same order (from 0, row after row), two columns at a time.
            const KaReal l0 = lambda[0], l1 = lambda[1], l2 = lambda[2];
            const CouplingPair zero = {0.0, 0.0};
#pragma GCC unroll 3
            for (int j = 0; j < 6; j += 2)
                CouplingStorePair(f + j, ((zero + CouplingLoadPair(J + j) * l0) + CouplingLoadPair(J + 6 + j) * l1) +
                                     CouplingLoadPair(J + 12 + j) * l2);
        } else {
            for (int r = 0; r < in.block_rows[k]; ++r, J += 6)
                for (int j = 0; j < 6; ++j)
                    f[j] += J[j] * lambda[r];
        }
        KaReal *bf = in.block_force + kShareReals * static_cast<size_t>(k);
        KaReal *a = share->applied + kShareReals * static_cast<size_t>(k);
        bf[0] = a[0] = f[0];
        bf[1] = a[1] = f[1];
        bf[2] = a[2] = f[2];
        bf[4] = a[4] = f[3];
        bf[5] = a[5] = f[4];
        bf[6] = a[6] = f[5];
        bf[3] = a[3] = bf[7] = a[7] = 0.0;
        KdtKorBody *body = in.block_body[k];
        for (int j = 0; j < 3; ++j) {
            body->constraintForce[j] += f[j];
            body->constraintTorque[j] += f[3 + j];
        }
    }
}

// --- the built-in models with the shared-body-safe coupling ---------------------------

#define KDTKOR_COUPLED_STEPPER(Class, Base)                                                          \
    void Class::setup(int nb, KdtKorInput *in, KdtKorParameters *params, KdtKorBody **b,              \
                      KdtKorLcpFunction lcp, LCPMatrix *linear, constraint_solver *cs,                \
                      MemoryHandler *pool)                                                            \
    {                                                                                                 \
        ready = in && KdtKorCouplingShareReserve(share, in->num_blocks);                              \
        Base::setup(nb, in, params, b, lcp, linear, cs, pool);                                        \
    }                                                                                                 \
    void Class::couplingPass()                                                                        \
    {                                                                                                 \
        if (!ready) {                                                                                 \
            Base::couplingPass();                                                                     \
            return;                                                                                   \
        }                                                                                             \
        if (!hasConstraints() || !rhs0)                                                               \
            return;                                                                                   \
        KdtKorCouplingPass(input, rhs0, share, pass_counter != 0);                                    \
        ++pass_counter;                                                                               \
    }                                                                                                 \
    void Class::endPass()                                                                             \
    {                                                                                                 \
        if (!ready) {                                                                                 \
            Base::endPass();                                                                          \
            return;                                                                                   \
        }                                                                                             \
        if (!hasConstraints() || !rhs0)                                                               \
            return;                                                                                   \
        KdtKorCouplingEndPass(input, share, pass_counter > 1);                                        \
    }

KDTKOR_COUPLED_STEPPER(CoupledStableStepper, StableStepper)
KDTKOR_COUPLED_STEPPER(CoupledKorModel, kor_model)
