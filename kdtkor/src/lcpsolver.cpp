#include "kdtkor/src/lcpsolver.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpmatrix.h"
#include "kdtkor/src/memory.h"
#include "kdtkor/src/tightfactor.h"

namespace {

inline int RoundUp4(int n) { return (n + 3) & ~3; }

// Marks an entry of the tight rows' product table not computed yet.
const KaReal kUnknown = -DBL_MAX;

// a . b over rows [from, to), in four interleaved partial sums.
inline KaReal LcpDot(const KaReal *__restrict a, const KaReal *__restrict b, int from, int to)
{
    KaReal s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int k = from;
    for (; k + 4 <= to; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < to; ++k)
        s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}

// Bob Jenkins' lookup2 mixing step of three 32-bit words.
inline void Mix(uint32_t &a, uint32_t &b, uint32_t &c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

inline uint32_t Word(const unsigned char *k) {
    return (uint32_t)k[0] | ((uint32_t)k[1] << 8) | ((uint32_t)k[2] << 16) | ((uint32_t)k[3] << 24);
}

// Work arrays taken from the memory handler. A pool gets a mark so that
// everything taken here goes back at once; any other handler gets each block
// back through destroy_aligned.
struct LcpScratch {
    MemoryHandler *memory;
    MemoryPool *pool;
    void *blocks[16];
    int count;

    explicit LcpScratch(MemoryHandler *m) : memory(m), pool(dynamic_cast<MemoryPool *>(m)), count(0) {
        if (pool) pool->push_mark();
    }
    ~LcpScratch() {
        for (int i = count - 1; i >= 0; --i) memory->destroy_aligned(blocks[i]);
        if (pool) pool->pop_mark();
    }
    void *take(size_t bytes, const char *name) {
        void *p = memory->create_aligned(bytes, 16, name);
        if (p && count < 16) blocks[count++] = p;
        return p;
    }
    // Gives `old` back (a pool keeps it until the mark).
    void give(void *old) {
        for (int i = 0; old && i < count; ++i)
            if (blocks[i] == old) {
                memory->destroy_aligned(old);
                blocks[i] = blocks[--count];
                break;
            }
    }
    // Gives `old` back (a pool keeps it until the mark) and takes a new block.
    void *replace(void *old, size_t bytes, const char *name) {
        for (int i = 0; old && i < count; ++i)
            if (blocks[i] == old) {
                memory->destroy_aligned(old);
                blocks[i] = blocks[--count];
                break;
            }
        return take(bytes, name);
    }
};


// A solve whose rows are all free and unbounded (ball joints, hinges
// without limits) settles in the first iteration unless the unconstrained
// solution is not finite: x = A^-1 b, nothing turns tight. This does what
// that iteration does, in the same order and with the same arithmetic (the
// factored path adds the zero correction A^-1 E z, turning a -0 into +0),
// without the work arrays and the active-set bookkeeping. False, with
// nothing but x and the states' reset written, when a row has a bound, a
// tight or fixed state, or a force past a bound: the full method then runs
// from the start and gives its own result.
bool SolveUnbounded(LCPMatrix *A, KaReal *x, const KaReal *b, const KaReal *lo, const KaReal *hi,
                    int *state, const KdtKorLcpParameters *lcp, int n, int padded, KaReal tol) {
    if (lcp->lcp_max_iterations <= 0) return false;
    const bool warm = lcp->lcp_warm_start != 0;
    for (int i = 0; i < n; ++i) {
        const KaReal l = lo[i], h = hi[i];
        if (l > -DBL_MAX || h < DBL_MAX || (std::fabs(l) < tol && std::fabs(h) < tol) ||
            (warm && state[i] != kKdtKorLcpFree))
            return false;
    }
    for (int i = 0; i < n; ++i) state[i] = kKdtKorLcpFree;
    // No row is fixed at zero: this pins nothing, but factorises a matrix
    // that waits for its pins, as the full method's call does.
    if (A->pinRows(state, kKdtKorLcpFixedAtZero) > 0) {
        A->releasePins();
        return false;
    }
    for (int i = 0; i < n; ++i) x[i] = b[i];
    for (int i = n; i < padded; ++i) x[i] = 0.0;
    A->solve(x, 1);
    // The padding rows of x are 0 (z0 is 0 there, and 0 + 0 = +0).
    if (A->lowerStart(0) >= 0 && A->column_slot != nullptr)
        for (int i = 0; i < n; ++i) x[i] = x[i] + 0.0;
    for (int i = n; i < padded; ++i) x[i] = 0.0;
    for (int i = 0; i < n; ++i)
        if (x[i] > hi[i] + tol || x[i] < lo[i] - tol) return false;
    return true;
}

}  // namespace

uint32_t KdtKorLcpStateKey(const int *state, int n) {
    static_assert(sizeof(int) == 4, "row states are hashed as 4-byte words");
    const unsigned char *k = reinterpret_cast<const unsigned char *>(state);
    const uint32_t length = (uint32_t)(n > 0 ? n : 0) * 4u;
    uint32_t len = length;
    uint32_t a = 0x9e3779b9u, b = 0x9e3779b9u, c = 0;
    while (len >= 12) {
        a += Word(k);
        b += Word(k + 4);
        c += Word(k + 8);
        Mix(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    // The tail is a whole number of 4-byte words: 0, 4 or 8 bytes. The low
    // byte of c is reserved for the length.
    if (len >= 8) b += Word(k + 4);
    if (len >= 4) a += Word(k);
    Mix(a, b, c);
    return c;
}

bool lcp_simple_hash_table::create(MemoryHandler *handler, int cap) {
    memory = handler;
    capacity = cap > 0 ? cap : 1;
    count = 0;
    size_t bytes = ((size_t)capacity * sizeof(uint32_t) + 15) & ~(size_t)15;
    keys = static_cast<uint32_t *>(memory->create_aligned(bytes, 16, "hash keys"));
    return keys != nullptr;
}

void lcp_simple_hash_table::release() {
    if (keys) memory->destroy_aligned(keys);
    keys = nullptr;
    count = 0;
}

bool lcp_simple_hash_table::insert(uint32_t key) {
    for (int i = 0; i < count; ++i)
        if (keys[i] == key) return true;
    if (count + 1 >= capacity) {
        KaFatalError(12, "lcp_simple_hash_table: error in size: current item: %d size = %d\n", count,
                     capacity);
        return false;
    }
    keys[count++] = key;
    return false;
}

int KdtKorCycleDetectLcp(LCPMatrix *A, KaReal *x, const KaReal *b, const KaReal *lo,
                         const KaReal *hi, int *state, const KdtKorLcpParameters *lcp,
                         MemoryHandler *memory) {
    if (!A || !x || !b || !lo || !hi || !state || !lcp || !memory) {
        KaWarning(0, "KdtKorCycleDetectLcp: null argument.\n");
        return 0;
    }
    const int n = A->size();
    if (n <= 0) return 0;
    const int padded = A->getPaddedSize() > RoundUp4(n) ? A->getPaddedSize() : RoundUp4(n);
    const int maxIterations = lcp->lcp_max_iterations > 0 ? lcp->lcp_max_iterations : 0;
    const KaReal tol = lcp->lcp_tolerance;
    if (SolveUnbounded(A, x, b, lo, hi, state, lcp, n, padded, tol)) return 1;

    LcpScratch scratch(memory);
    lcp_simple_hash_table table;
    table.keys = nullptr;
    KaReal *z0 = static_cast<KaReal *>(scratch.take(sizeof(KaReal) * padded, "z0"));
    KaReal *w = static_cast<KaReal *>(scratch.take(sizeof(KaReal) * padded, "w"));
    int *P = static_cast<int *>(scratch.take(sizeof(int) * padded, "P"));
    KaReal *qjj = static_cast<KaReal *>(scratch.take(sizeof(KaReal) * padded, "qjj"));
    int *tight = static_cast<int *>(scratch.take(sizeof(int) * padded, "tight"));
    int *start = static_cast<int *>(scratch.take(sizeof(int) * padded, "start states"));
    if (!z0 || !w || !P || !qjj || !tight || !start || !table.create(memory, maxIterations + 2)) {
        KaWarning(12, "KdtKorCycleDetectLcp: no working memory for %d rows.\n", n);
        table.release();
        return 0;
    }
    for (int i = 0; i < n; ++i) P[i] = i;

    if (!lcp->lcp_warm_start)
        for (int i = 0; i < n; ++i) state[i] = kKdtKorLcpFree;
    for (int i = 0; i < n; ++i)
        if (std::fabs(lo[i]) < tol && std::fabs(hi[i]) < tol) state[i] = kKdtKorLcpFixedAtZero;
    // Rows fixed at zero decouple when A can pin them (factorised with their
    // rows and columns made the identity's): their force is then exactly 0
    // and they stay out of the dense tight-set system. Without iterations
    // nothing is held: x = A^-1 b.
    const bool pinned = maxIterations > 0 && A->pinRows(state, kKdtKorLcpFixedAtZero) > 0;
    auto isPinned = [&](int i) { return pinned && state[i] == kKdtKorLcpFixedAtZero; };

    // Unconstrained solution z0 = A^-1 b.
    for (int i = 0; i < padded; ++i) x[i] = i < n && !isPinned(i) ? b[i] : 0.0;
    A->solve(x, 1);
    for (int i = 0; i < padded; ++i) z0[i] = i < n ? x[i] : 0.0;

    // Only a row with a finite bound, or one that starts tight, can ever be
    // tight. The dense tight-set matrix grows with the tight set itself
    // (doubling, up to those rows): a chain of bilateral joints needs none,
    // and a contact island whose rows mostly stay free needs little.
    int canBeTight = 0;
    for (int i = 0; i < n; ++i)
        if (!isPinned(i) && (state[i] != kKdtKorLcpFree || lo[i] > -DBL_MAX || hi[i] < DBL_MAX)) ++canBeTight;
    KaReal *mjj = nullptr;
    int mjjSide = 0;
    // A factor L L^T gives the tight set's entries of A^-1 as products of
    // forward substitutions (see LCPMatrix::lowerColumn); other matrices
    // give whole inverse columns.
    const bool lower = A->lowerStart(0) >= 0 && A->column_slot != nullptr;
    KaReal *gjj = nullptr;
    int gSide = 0;
    // With such a factor the tight set's LDL^T is kept across iterations.
    KdtKorTightFactor factor = {};
    void *factorBlock = nullptr;
    KaReal *v = lower ? static_cast<KaReal *>(scratch.take(sizeof(KaReal) * padded, "v")) : nullptr;
    // A large matrix gives the tight set's entries of A^-1 from whole
    // columns instead: each row, when it first turns tight, costs one solve
    // A^-1 e_i, read at the rows met so far (its entries with the rows met
    // later come from their own columns), and nothing of it is kept but
    // those entries. Caching L^-1 e_i would hold N reals for every tight
    // row, which on a large island is more than its whole band.
    const bool direct = lower && padded >= kKdtKorLcpDirectRows;
    // The rows that turn tight together are solved for in groups, sharing
    // the passes over the factor (LCPMatrix::solveUnitMany).
    int *slotOf = nullptr, *slotRow = nullptr, *joining = nullptr;
    KaReal *columnBlock = nullptr;
    KaReal *joinColumns[LCPMatrix::kManyColumns] = {};
    int slots = 0;
    if (direct) {
        slotOf = static_cast<int *>(scratch.take(sizeof(int) * padded, "slot of"));
        slotRow = static_cast<int *>(scratch.take(sizeof(int) * padded, "slot row"));
        joining = static_cast<int *>(scratch.take(sizeof(int) * padded, "joining"));
        columnBlock = static_cast<KaReal *>(
            scratch.take(sizeof(KaReal) * size_t(padded) * LCPMatrix::kManyColumns, "columns"));
        if (slotOf)
            for (int i = 0; i < n; ++i) slotOf[i] = -1;
        if (columnBlock)
            for (int c = 0; c < LCPMatrix::kManyColumns; ++c) joinColumns[c] = columnBlock + size_t(c) * padded;
    }
    if ((lower && !v) || (direct && (!slotOf || !slotRow || !joining || !columnBlock))) {
        KaWarning(12, "KdtKorCycleDetectLcp: no working memory for %d rows.\n", n);
        table.release();
        if (pinned) A->releasePins();
        return 0;
    }

    table.insert(KdtKorLcpStateKey(state, n));
    for (int i = 0; i < n; ++i) start[i] = state[i];
    int iter = 0, limit = maxIterations, strictAfter = lcp->lcp_strict_iteration;
    bool strict = false, cycling = false, stop = false, failed = false, repeated = false, again = false;
    int cycleCount = 0;
    // A large island (more rows that can be tight than iterations) hands
    // over to the caller's fallback once the pivoting stops making progress:
    // after more row changes than it has rows (the first iteration's not
    // counted), or when the next tight set
    // would exceed kKdtKorLcpTightBudget rows (its dense working set grows
    // with the square of the tight rows, each new one costing a solve with
    // the whole factor).
    const bool large = canBeTight > maxIterations;
    long pivots = 0;
    bool overBudget = false;
    // The tight rows' entries of A^-1 from a factor L L^T cost a product
    // of two columns of L^-1 each (the rows below the later one's start).
    // A large island's warm-started pivoting spends at most
    // kKdtKorLcpProductBudget x n x the iterative solver's sweeps in those
    // products: an iteration whose new tight rows would pass that hands over
    // before their columns are solved.
    const double productBudget = static_cast<double>(kKdtKorLcpProductBudget) * n *
                                 (lcp->iterative_max_iterations > 1 ? lcp->iterative_max_iterations : 1);
    double products = 0.0;
    const bool productsBounded = large && lcp->lcp_warm_start;

    while (!stop) {
        if (iter >= limit || repeated) {
            // Unsettled: the iteration limit, or an active set repeated
            // while strict. On redundant rows (a box resting face down on
            // four corner contacts with friction: twelve rows on six degrees
            // of freedom, A singular but for the diagonal epsilon) the
            // changes of many rows at once wander through active sets whose
            // free rows take forces of order b / epsilon, and the one-change
            // steps after lcp_strict_iteration start from such a set, too
            // far from the solution for the iterations left. From the
            // starting states (all free, or the warm start's) one change of
            // every row out of its bounds clamps most of the rows that end
            // tight; one change per iteration after it, the first row in the
            // examination order (the least-index rule, which cannot cycle
            // for a positive definite A), settles such a set in about two
            // iterations per row. So an unsettled pass is followed by one
            // such pass from the starting states, with iterations of its
            // own; the solve fails only when that one does not settle
            // either. One change per iteration reaches no more rows than
            // the iterations: past lcp_max_iterations rows that can be tight
            // (a heap's island) the second pass would only add its work to a
            // failed solve, and it is not tried. (With a single iteration it
            // would repeat the first.)
            if (again || maxIterations <= 1 || canBeTight > maxIterations) break;
            again = true;
            repeated = false;
            for (int i = 0; i < n; ++i) state[i] = start[i];
            table.clear();
            table.insert(KdtKorLcpStateKey(state, n));
            strict = false;
            cycling = false;
            cycleCount = 0;
            strictAfter = iter - 1;
            limit = iter + maxIterations;
        }
        // Tight set T in the examination order.
        int m = 0;
        for (int k = 0; k < n; ++k)
            if (state[P[k]] != 0 && !isPinned(P[k])) tight[m++] = P[k];
        if (m > canBeTight) {
            // Only a non-finite force can push an unbounded row past a bound.
            KaWarning(12, "KdtKorCycleDetectLcp: unbounded row clamped; the solve is not finite.\n");
            failed = true;
            break;
        }
        if (!lower && m > mjjSide) {
            int side = 2 * mjjSide > m ? 2 * mjjSide : m;
            if (side > canBeTight) side = canBeTight;
            mjj = static_cast<KaReal *>(
                scratch.replace(mjj, sizeof(KaReal) * size_t(side) * size_t(side), "mjj"));
            if (!mjj) {
                KaWarning(12, "KdtKorCycleDetectLcp: no working memory for %d rows.\n", n);
                table.release();
                if (pinned) A->releasePins();
                return 0;
            }
            mjjSide = side;
        }
        if (lower && m > factor.stride) {
            // The factor's block grows as the dense matrix did (doubling, up
            // to the rows that can be tight), keeping the rows factorised.
            int side = 2 * factor.stride > m ? 2 * factor.stride : m;
            if (side > canBeTight) side = canBeTight;
            void *block = scratch.take(KdtKorTightFactorBytes(side), "mjj");
            if (!block) {
                KaWarning(12, "KdtKorCycleDetectLcp: no working memory for %d rows.\n", n);
                table.release();
                if (pinned) A->releasePins();
                return 0;
            }
            KdtKorTightFactor grown;
            KdtKorTightFactorInit(&grown, block, side);
            if (factorBlock) KdtKorTightFactorMove(&grown, &factor);
            scratch.give(factorBlock);
            factorBlock = block;
            factor = grown;
        }

        // The tight rows are held at their targets by extra row forces z:
        // x = z0 + A^-1 E z, where E injects z into the tight rows, so
        // (E^T A^-1 E) z = target - z0 on T. Row k of mjj is the inverse column
        // of tight row k read at the tight rows (symmetric since A is).
        for (int k = 0; k < m; ++k) {
            const int s = state[tight[k]];
            const KaReal target = (s & kKdtKorLcpAtLower) ? lo[tight[k]]
                                  : (s & kKdtKorLcpAtUpper) ? hi[tight[k]]
                                                             : 0.0;
            qjj[k] = target - z0[tight[k]];
        }
        bool columns = true;
        if (direct) {
            // The rows new to the tight set, by where their columns start
            // (neighbours in the factor share most of a forward pass).
            int joined = 0;
            for (int k = 0; k < m; ++k)
                if (slotOf[tight[k]] < 0) joining[joined++] = tight[k];
            std::sort(joining, joining + joined, [A](int a, int c) {
                const int sa = A->lowerStart(a), sc = A->lowerStart(c);
                return sa < sc || (sa == sc && a < c);
            });
            if (slots + joined > gSide) {
                int side = 2 * gSide > 16 ? 2 * gSide : 16;
                if (side < slots + joined) side = slots + joined;
                if (side > canBeTight) side = canBeTight;
                KaReal *grown =
                    static_cast<KaReal *>(scratch.take(sizeof(KaReal) * size_t(side) * size_t(side), "gjj"));
                if (grown) {
                    for (int a = 0; a < gSide; ++a)
                        for (int c = 0; c < gSide; ++c) grown[size_t(a) * side + c] = gjj[size_t(a) * gSide + c];
                    scratch.give(gjj);
                    gjj = grown;
                    gSide = side;
                } else {
                    columns = false;
                }
            }
            for (int j = 0; j < joined && columns; j += LCPMatrix::kManyColumns) {
                const int count = joined - j < LCPMatrix::kManyColumns ? joined - j : LCPMatrix::kManyColumns;
                A->solveUnitMany(joinColumns, joining + j, count);
                for (int c = 0; c < count; ++c) {
                    const int sk = slots++;
                    slotOf[joining[j + c]] = sk;
                    slotRow[sk] = joining[j + c];
                    for (int t = 0; t <= sk; ++t) {
                        const KaReal g = joinColumns[c][slotRow[t]];
                        gjj[size_t(sk) * gSide + t] = g;
                        gjj[size_t(t) * gSide + sk] = g;
                    }
                }
            }
            if (!columns) {
                KaWarning(12, "KdtKorCycleDetectLcp: no working memory for %d rows.\n", n);
                table.release();
                if (pinned) A->releasePins();
                return 0;
            }
        } else if (lower) {
            if (productsBounded) {
                // The products the rows without a column yet will need, each
                // pair once (v, not used before the solve below, holds the
                // columns' starts).
                double coming = 0.0;
                for (int k = 0; k < m; ++k) v[k] = A->lowerStart(tight[k]);
                for (int k = 0; k < m; ++k) {
                    if (A->column_slot[tight[k]] >= 0) continue;
                    const KaReal fk = v[k];
                    for (int l = 0; l < m; ++l)
                        if (l <= k || A->column_slot[tight[l]] >= 0) coming += padded - (fk > v[l] ? fk : v[l]);
                }
                if (products + coming > productBudget) {
                    overBudget = true;
                    ++iter;
                    break;
                }
            }
            // (A^-1)_kl = y_k . y_l with y_k = L^-1 e_k: every tight row's
            // y first (a later one may grow the cache and move the earlier
            // ones), then the products, each pair once per solve (kept in
            // "gjj" by cache slot).
            for (int k = 0; k < m && columns; ++k) columns = A->lowerColumn(tight[k]) != nullptr;
            if (columns && A->cache_used > gSide) {
                // Slots count every column cached since the factorisation,
                // an earlier solve's included.
                int side = 2 * gSide > A->cache_used ? 2 * gSide : A->cache_used;
                if (side > n) side = n;
                if (side < A->cache_used) side = A->cache_used;
                KaReal *grown = static_cast<KaReal *>(
                    scratch.take(sizeof(KaReal) * size_t(side) * size_t(side), "gjj"));
                if (!grown) {
                    KaWarning(12, "KdtKorCycleDetectLcp: no working memory for %d rows.\n", n);
                    table.release();
                    if (pinned) A->releasePins();
                    return 0;
                }
                for (size_t e = 0; e < size_t(side) * size_t(side); ++e) grown[e] = kUnknown;
                for (int a = 0; a < gSide; ++a)
                    for (int c = 0; c < gSide; ++c) grown[size_t(a) * side + c] = gjj[size_t(a) * gSide + c];
                scratch.give(gjj);
                gjj = grown;
                gSide = side;
            }
            for (int k = 0; k < m && columns && !overBudget; ++k) {
                const int sk = A->column_slot[tight[k]];
                const KaReal *yk = A->lowerColumn(tight[k]);
                const int fk = A->lowerStart(tight[k]);
                for (int l = 0; l <= k; ++l) {
                    const int sl = A->column_slot[tight[l]];
                    KaReal &g = gjj[size_t(sk) * gSide + sl];
                    if (g == kUnknown) {
                        const int fl = A->lowerStart(tight[l]);
                        products += padded - (fk > fl ? fk : fl);
                        if (productsBounded && products > productBudget) {
                            overBudget = true;
                            break;
                        }
                        const KaReal *yl = A->lowerColumn(tight[l]);
                        g = LcpDot(yk, yl, fk > fl ? fk : fl, padded);
                        gjj[size_t(sl) * gSide + sk] = g;
                    }
                }
            }
        } else {
            for (int k = 0; k < m; ++k) {
                const KaReal *col = A->inverseColumn(tight[k]);
                if (!col) {
                    columns = false;
                    break;
                }
                for (int l = 0; l < m; ++l) mjj[k * m + l] = col[tight[l]];
            }
        }
        if (!columns) {
            // The cache could not grow: the last x stands.
            failed = true;
            break;
        }
        if (overBudget) {
            ++iter;
            break;
        }
        if (lower) {
            // The tight set's factor follows the set (a few rows joining or
            // leaving cost rank-one changes, not a factorisation), with the
            // entries of A^-1 from the table filled above.
            KdtKorTightFactorFollow(&factor, tight, m, gjj, gSide, direct ? slotOf : A->column_slot);
            KdtKorTightFactorSolve(&factor, qjj);
        } else if (m > 0) {
            A->factorizeDense(mjj, m);
            A->solveDense(mjj, qjj, m);
        }
        if (lower) {
            // x = z0 + A^-1 E z in one solve.
            for (int i = 0; i < padded; ++i) v[i] = 0.0;
            for (int k = 0; k < m; ++k) v[tight[k]] = qjj[k];
            if (m > 0) A->solve(v, 1);
            for (int i = 0; i < padded; ++i) x[i] = z0[i] + v[i];
        } else {
            for (int i = 0; i < padded; ++i) x[i] = z0[i];
            for (int k = 0; k < m; ++k) {
                const KaReal *col = A->inverseColumn(tight[k]);
                const KaReal z = qjj[k];
                for (int i = 0; i < n; ++i) x[i] += z * col[i];
            }
        }
        for (int k = 0; k < m; ++k) {
            const int i = tight[k];
            if (state[i] & kKdtKorLcpAtLower) x[i] = lo[i];
            else if (state[i] & kKdtKorLcpAtUpper) x[i] = hi[i];
            else if (state[i] & 0x20) x[i] = 0.0;
        }

        // Residual w = A x - b, zero on fixed rows.
        A->multiply(x, w);
        for (int i = 0; i < n; ++i) w[i] = (state[i] & kKdtKorLcpFixed) ? 0.0 : w[i] - b[i];

        // Sign and bound tests. A strict pass changes one row only (the first
        // in the examination order), which cannot cycle for a positive
        // definite A.
        int changed = 0;
        for (int k = 0; k < n; ++k) {
            const int i = P[k];
            const int old = state[i];
            if (old & kKdtKorLcpFixed) continue;
            int s = 0;
            if (x[i] > hi[i] + tol) s += kKdtKorLcpAtUpper;
            if (x[i] < lo[i] - tol) s += kKdtKorLcpAtLower;
            if (old == kKdtKorLcpAtLower && w[i] > -tol) s += kKdtKorLcpAtLower;
            if (old == kKdtKorLcpAtUpper && w[i] < tol) s += kKdtKorLcpAtUpper;
            if (s != old) {
                state[i] = s;
                ++changed;
                if (strict) break;
            }
        }
        stop = changed == 0;
        // The first iteration moves every row out of its bounds at once;
        // the changes after it are the pivoting's.
        if (iter > 0)
            pivots += changed;
        // The rows the next iteration's dense working set holds: its tight
        // set, and on a large matrix every row ever tight in this solve.
        int next = direct ? slots : 0;
        if (!stop && large)
            for (int i = 0; i < n; ++i)
                next += state[i] != 0 && !isPinned(i) && !(direct && slotOf[i] >= 0);
        if (!stop && large && (pivots > n || next > kKdtKorLcpTightBudget)) {
            ++iter;
            overBudget = true;
            break;
        }

        // A settled active set repeats itself trivially; only a changed set
        // can reveal a cycle.
        if (lcp->lcp_cycle_detection && !stop && table.insert(KdtKorLcpStateKey(state, n))) {
            if (!strict) {
                cycling = true;
                strict = true;
                table.clear();
            } else {
                ++iter;
                repeated = true;
                continue;
            }
        }
        if (cycling && ++cycleCount > 5) {
            strict = false;
            cycling = false;
            cycleCount = 0;
            table.clear();
        }
        if (iter > strictAfter) strict = true;
        ++iter;
    }

    if (!stop && !failed && !repeated && !overBudget) {
        failed = true;
#if KA_DEBUG
        KaWarning(12, "cycle detect LCP solver: maximum iteration exceeded %d\n", iter);
#endif
    }
    failed = failed || repeated || overBudget;
    table.release();
    if (pinned) A->releasePins();
    return failed ? -iter : iter;
}

int KdtKorOverrideInfiniteValues(int n, const KaReal *x, KaReal *lo, KaReal *hi, int *state,
                                 const int *normalOffset, const KaReal *friction,
                                 const KaReal *cohesion) {
    if (n <= 0 || !x || !lo || !hi || !state || !normalOffset || !friction || !cohesion) return 0;
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        if (normalOffset[i] == -1) continue;
        const int normalRow = i - normalOffset[i];
        KaReal ln = (normalRow >= 0 && normalRow < n) ? x[normalRow] : 0.0;
        KaReal mu = friction[i];
        KaReal kappa = cohesion[i];
        if (!std::isfinite(ln)) {
            KaWarning(12, "Overriding a normal force that was infinite.\n");
            ln = 0.0;
        }
        if (!std::isfinite(mu)) {
            KaWarning(12, "Overriding an friction coefficient that was infinite\n");
            mu = 0.0;
        }
        if (!std::isfinite(kappa)) {
            KaWarning(12, "Overriding a cohesion coefficient that was infinite\n");
            kappa = 0.0;
        }
        state[i] = kKdtKorLcpFree;
        ++changed;
        // Coulomb's cone, linearised per direction, shifted by cohesion:
        // |f_t| <= mu |f_n| + kappa.
        KaReal bound = kappa;
        if (ln > 0.0 && mu != 0.0) bound = mu * ln + kappa;
        else if (ln < 0.0 && mu != 0.0) bound = kappa - mu * ln;
        hi[i] = bound;
        lo[i] = -bound;
    }
    return changed;
}
