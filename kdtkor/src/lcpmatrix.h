#ifndef LCPMATRIX_H
#define LCPMATRIX_H

#include <cstddef>

#include "kaglobals/include/katypes.h"
#include "kdtkor/src/denseldlt.h"

class MemoryHandler;
struct KdtKorInput;

// The system matrix of a partition, A = J M^-1 J^T + diag(epsilon): symmetric
// positive definite, with its nonzeros near the diagonal when rows sharing a
// body are packed together. The constraint solvers and the LCP solver build,
// factorise and solve with A through this interface; implementations differ in
// storage (skyline, tiled skyline, small dense).
//
// Vectors passed to solve, solveUnit and multiply must hold at least
// `getPaddedSize()` entries (the implementations may pad n up to a multiple of
// 4); entries past n are work space.
class LCPMatrix {
public:
    // Bits of `state`.
    enum { kAllocated = 2, kFactorised = 4, kCleared = 0x10 };

    LCPMatrix();
    virtual ~LCPMatrix() {}

    // Sizes the matrix for n rows and takes its arrays from the memory
    // handler (which must be set); state = allocated.
    virtual void allocate(int n) = 0;
    // Releases the arrays; state = 0.
    virtual void deallocate() = 0;
    // Once per build (skipped while cleared): forget the cache, empty the band.
    virtual void clear() = 0;
    // A(i, j) = A(j, i) = value; the base stores nothing and returns 0.
    virtual int setElement(int i, int j, KaReal value);
    // A(i, j): 0 outside the stored band.
    virtual KaReal getElement(int i, int j) const = 0;
    // The factor's element where the factor overwrote the matrix.
    virtual KaReal getFactorElement(int i, int j) const = 0;
    // Builds A from a packed input whose inv_mass_jacobian is filled.
    virtual void calcJinvMJT(const KdtKorInput *input) = 0;
    // Factorises A (nothing when already factorised).
    virtual void factorize() = 0;
    // y = A x.
    virtual void multiply(const KaReal *x, KaReal *y) = 0;
    // x = A^-1 x in place, for m right-hand sides (m = 1).
    virtual void solve(KaReal *x, int m) = 0;
    // x = A^-1 e_i.
    virtual void solveUnit(KaReal *x, int i) = 0;
    // In-place LDL^T of a dense m x m row-major matrix D (lower triangle used;
    // unit L below the diagonal, D on it).
    virtual void factorizeDense(KaReal *D, int m);
    // Solves with the LDL^T of factorizeDense, b in place.
    virtual void solveDense(const KaReal *D, KaReal *b, int m);
    virtual KaReal getDiagonal(int i) const = 0;
    // A text naming the method.
    virtual const char *description() const = 0;

    // Factorises A with the rows whose state equals `value` pinned: their
    // rows and columns are those of the identity, so they decouple from the
    // others and, with a zero right-hand side there, solve to exactly 0. Any
    // other row then solves as in A with those rows' forces held at 0, which
    // is how the LCP solver treats rows fixed at zero, without carrying them
    // in its dense tight-set system. A null `state` factorises A as built.
    // Refactorises only when the pinned set changed; forgets the cached
    // inverse columns then. Returns the pinned row count, or -1 when the
    // matrix cannot pin (the base, or a build whose input had no row with
    // two finite bounds or a friction row, which keeps no copy of A).
    int pinRows(const int *state, int value);
    // Unpins every row without factorising: the matrix is marked
    // unfactorised, A as built is put back by the next operation that reads
    // the matrix, and the next one that needs the factor (solve, solveUnit,
    // inverseColumn, or a pinRows) makes it. A solve that pins rows ends with
    // this: the next one mostly pins another set and would only put A back
    // and refactorise again. Nothing happens when no row is pinned.
    void releasePins();
    // True when the matrix factorises on demand (solve and solveUnit
    // factorise an unfactorised matrix first) and keeps the copy of A that
    // pinning needs: the factorisation can then wait for the first solve,
    // which mostly pins rows first.
    bool factorsOnDemand() const { return (state & kAllocated) && hasMatrixCopy(); }

    // For a matrix factorised as A = L L^T: y = L^-1 e_i (getPaddedSize()
    // reals). Then (A^-1)_kl = (L^-1 e_k) . (L^-1 e_l), so a few entries of
    // A^-1 cost forward substitutions from their rows on and dot products,
    // without the backward substitution over the whole factor that a column
    // of A^-1 takes. lowerStart(i) is the first row of L^-1 e_i that may be
    // nonzero, -1 for a matrix without such a factor (the base).
    virtual int lowerStart(int i) const { (void)i; return -1; }
    virtual void solveUnitLower(KaReal *y, int i) { (void)y; (void)i; }
    // cols[c] = A^-1 e_(rows[c]) for c < count (count <= kManyColumns), each
    // getPaddedSize() reals: what solveUnit gives for each, computed
    // together where a storage can share its passes over the factor. The
    // base solves them one by one. (After the interface's numbered
    // operations, which keep their slots.)
    virtual void solveUnitMany(KaReal *const *cols, const int *rows, int count);
    enum { kManyColumns = 8 };
    // L^-1 e_i from the cache, which it shares with inverseColumn (asking for
    // the other kind forgets every cached column); computed the first time
    // after a factorisation, grown and accounted for as inverseColumn does.
    // Null when the matrix has no such factor, keeps its columns in place, or
    // the memory handler gave no memory for a grown cache.
    const KaReal *lowerColumn(int i);

    // Entries a vector handed to solve, solveUnit or multiply must hold.
    virtual int getPaddedSize() const { return n; }

    // The inverse column A^-1 e_i from the cache, computed with solveUnit the
    // first time it is asked for after a factorisation and never again until
    // the next one; counts the requests in column_solved. Requires a
    // factorised matrix (an unfactorised one is factorised first). When the
    // columns the build reserved are all taken, the cache grows (see
    // reserveInverseColumnsFor), so the returned pointer stays valid only
    // until the next request of a column not cached yet. Null when the
    // memory handler gave no memory for a grown cache.
    const KaReal *inverseColumn(int i);

    // Sizes the cache for `columns` inverse columns (at most n) taking a
    // larger block from the memory handler only when the one it has is too
    // small, and forgets every cached column. A matrix built element by
    // element is sized at factorize as reserveInverseColumnsFor(n) says
    // unless this was called after the build. False when the handler gave
    // no memory.
    bool reserveInverseColumns(int columns);
    // What the Cholesky solvers reserve at a build from an input with
    // `clampable` clampable rows: the most distinct columns one
    // factorisation of this matrix object was asked for so far (at least
    // kMinCachedColumns), never more than the clampable rows. A solve that
    // asks for more grows the cache in a block outside the solve's scratch
    // marks (create_unmarked, twice the columns each time, at most n) and
    // raises the peak, so the next build reserves them; their bytes are told
    // to the memory handler (add_needed_bytes) so that the next workspace
    // holds them too. The cache follows the demand like the workspace does:
    // a partition whose LCP clamps no row keeps a cache of a few columns,
    // and none is ever computed twice in one factorisation.
    bool reserveInverseColumnsFor(int clampable);
    enum { kMinCachedColumns = 16 };
    // Columns the cache held when it was last sized (before any growth).
    int getCachedColumnCapacity() const { return cache_columns; }
    // Columns the cache block holds now (the reservation or a grown block).
    int getInverseCacheSlots() const { return cache_capacity; }

    void setMemoryHandler(MemoryHandler *handler) { memory_handler = handler; }
    MemoryHandler *getMemoryHandler() const { return memory_handler; }
    int size() const { return n; }

    int n;                       // rows
    int *column_solved;          // requests of each inverse column since the last clear
    KaReal *inverse_columns;     // cache: slot s at s * inverse_stride
    int inverse_stride;
    MemoryHandler *memory_handler;
    int state;                   // kAllocated | kFactorised | kCleared
    // Per row: its slot in the cache, -1 none yet. Null for a matrix whose
    // cache holds every column in place (column i in slot i).
    int *column_slot;
    int cache_columns;           // slots when the cache was last sized
    int cache_capacity;          // slots the cache block holds (more once grown)
    int cache_used;              // slots handed out since the last factorisation
    bool cache_reserved;         // the cache was sized since the last build
    int cache_demand;            // distinct columns asked for since the last factorisation
    int cache_demand_peak;       // the most of them so far; survives allocate
    int *pinned;                 // per row: 1 when pinned (pinRows); null without
    bool cache_lower;            // the cache holds L^-1 e_i, not A^-1 e_i
    bool restore_pending;        // pins released, A not put back yet (releasePins)

protected:
    // Puts A back after releasePins, when it has not been yet. Every
    // operation that reads the stored matrix or factor calls it first.
    void settle()
    {
        if (restore_pending) {
            restore_pending = false;
            restorePinnedMatrix(0);
        }
    }
    // Takes column_solved, column_slot and pinned for `count` rows (one
    // block) from the memory handler and drops any cache; false when the
    // handler gave no memory.
    bool takeInverseBookkeeping(int count);
    // Gives the cache and its bookkeeping back to the memory handler.
    void releaseInverseCache();
    // After a (re)build: zero the request counts of `count` rows and free
    // every slot; the cache must be sized again (cache_reserved false).
    void forgetInverseColumns(int count);
    // After a refactorisation of the same build: every cached column is
    // stale, the cache keeps its size.
    void dropCachedColumns();
    // Twice the slots (at most n) in a block outside the scratch marks, the
    // cached columns copied over; false when it cannot grow.
    bool growInverseCache();
    // Column i of the cache for a factorised matrix whose cache holds the
    // kind asked for: L^-1 e_i (lower) or A^-1 e_i, computed and accounted
    // for the first time it is asked; null when the cache cannot grow.
    const KaReal *cachedColumn(int i, bool lower);
    // Marks the rows whose state equals `value` as pinned (none for a null
    // state), sets `changed` when the set differs from the last one, and
    // returns the count.
    int updatePins(const int *state, int value, bool &changed);
    // What pinRows needs of a storage: whether it kept a copy of A since its
    // build, and putting that copy back with the rows marked in `pinned`
    // (`count` of them) and their columns replaced by the identity's. The
    // base keeps no copy and cannot pin.
    virtual bool hasMatrixCopy() const { return false; }
    virtual void restorePinnedMatrix(int count) { (void)count; }
    LCPMatrix(const LCPMatrix &) = default;
    LCPMatrix &operator=(const LCPMatrix &) = default;
};

// Padded rows from which the LCP solver takes the tight set's entries of
// A^-1 from whole columns A^-1 e_i (solveUnitMany), kept only at the tight
// rows, rather than from the products of cached columns of L^-1 (N reals per
// tight row): its working memory then follows the tight set's square, not N
// times the tight rows. Below, the cached columns' dot products are the
// cheaper. A matrix this large reserves no cached columns at its build.
enum { kKdtKorLcpDirectRows = 2048 };


// Reports a broken precondition of a linear solver (`text` names it): a fatal
// error at level 1 in the debug configuration, a warning at level 12 in
// release. The caller then carries on safely.
void KdtKorReportMisuse(const char *text);

// Stride of an inverse-column cache for n rows: n rounded up to a multiple of
// 12, then, when that is not one already, to a multiple of 16.
int KdtKorInverseStride(int n);

// Bytes of an inverse-column cache of `columns` columns of `stride` reals,
// rounded to whole 64-byte lines plus one line of slack.
size_t KdtKorInverseCacheBytes(int stride, int columns);

// Rows of a packed input whose force the LCP solver can ever clamp, and so
// whose inverse column it can ask for: a finite bound, a friction row (its
// bounds come from its normal force between solves) or a state that is not
// free (a warm start). Rows with both bounds infinite stay free for good.
int KdtKorClampableRowCount(const KdtKorInput *input, int n);

// True when some row of a packed input may be fixed at zero by the LCP
// solver: both bounds finite, or a friction row (whose bounds follow its
// normal force and are zero without one). Only then does a Cholesky solver
// keep the copy of A that pinRows needs.
bool KdtKorHasPinnableRows(const KdtKorInput *input, int n);

#endif
