#ifndef TIGHTFACTOR_H
#define TIGHTFACTOR_H

#include <cstddef>

#include "kaglobals/include/katypes.h"

// The pivoting solver's tight-set factor: the LDL^T of the reduced matrix
// G_T = E^T A^-1 E over the tight rows T (in the solver's examination
// order), kept from one iteration of a solve to the next. Between two
// iterations the tight set mostly changes by a few rows (in the strict
// phase by exactly one); the factor then follows by one rank-one change per
// row that joins or leaves (KdtKorDenseLdltInsert, KdtKorDenseLdltRemove)
// instead of a factorisation of the whole m x m matrix. When many rows
// change, or an update loses accuracy (a pivot falls below
// kKdtKorTightFactorPivotFloor of what it was), the rows from the first one
// that differs are factorised again (the rows before it keep their factor,
// which a factorisation would give bit for bit).
//
// The memory is the caller's (one block of KdtKorTightFactorBytes(side)
// bytes for up to `side` tight rows); nothing is allocated here.
struct KdtKorTightFactor {
    KaReal *F;       // factor rows, row stride `stride`, lower triangle
    KaReal *work;    // KdtKorDenseLdltWorkSize(stride) reals
    KaReal *a;       // a joining row's entries, stride + 1 reals
    int *rows;       // the system row of each factor row (ascending)
    int *removed;    // positions of leaving rows, stride ints
    int *joined;     // positions of joining rows, stride ints
    int stride;      // rows the block holds
    int m;           // rows factorised
    // Counts since the factor was emptied, for the benchmarks' notes.
    long rank_one_changes;   // rows joined or left by rank-one changes
    long refactorised_rows;  // rows factorised (again)
    long fallbacks;          // updates abandoned for a lost pivot
};

// The smallest fraction of its old value a pivot may keep through a
// downdate (or a joining row's pivot of its diagonal) before the factor is
// made again from that row on.
const KaReal kKdtKorTightFactorPivotFloor = 1e-6;

// Bytes of the block for up to `side` tight rows (a multiple of 16).
size_t KdtKorTightFactorBytes(int side);
// Lays the factor out over `block` (KdtKorTightFactorBytes(side) bytes,
// 8-byte aligned), empty.
void KdtKorTightFactorInit(KdtKorTightFactor *f, void *block, int side);
// Moves the factor `from` into `to` (already laid out over a block of at
// least as many rows), rows, counts and all.
void KdtKorTightFactorMove(KdtKorTightFactor *to, const KdtKorTightFactor *from);

// Brings the factor to the tight rows tight[0 .. m) (ascending, m <= the
// block's rows). The reduced matrix's entries are read from a symmetric
// table: G(i, j) = g[slot[i] * gStride + slot[j]], which must hold every
// pair of the tight rows.
void KdtKorTightFactorFollow(KdtKorTightFactor *f, const int *tight, int m, const KaReal *g, int gStride,
                             const int *slot);

// Solves G_T z = b with the factor, b (m reals, in the tight order) in place.
void KdtKorTightFactorSolve(const KdtKorTightFactor *f, KaReal *b);

#endif
