#include "kdtkor/src/rowordering.h"

#include <cstddef>

#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/memory.h"

namespace {

// Scratch ints from the memory handler, given back together (a pool takes
// them back at once: they lie above a mark).
struct RowOrderScratch {
    MemoryHandler *memory;
    MemoryPool *pool;
    int *blocks[6];
    int count;
    explicit RowOrderScratch(MemoryHandler *m) : memory(m), pool(dynamic_cast<MemoryPool *>(m)), count(0)
    {
        if (pool)
            pool->push_mark();
    }
    ~RowOrderScratch()
    {
        for (int i = count - 1; i >= 0; --i)
            memory->destroy_aligned(blocks[i]);
        if (pool)
            pool->pop_mark();
    }
    int *take(int entries, const char *name)
    {
        const size_t bytes = sizeof(int) * static_cast<size_t>(entries > 0 ? entries : 1);
        int *p = static_cast<int *>(memory->create_aligned(bytes, 16, name));
        if (p)
            blocks[count++] = p;
        return p;
    }
};

// The constraint graph of an input, walked through the bodies' block lists:
// the neighbours of constraint c are the constraints of every block in the
// lists of c's bodies (c itself and repeats included; callers skip those).
struct ConstraintGraph {
    const KdtKorInput *in;
    const int *constraintOf;  // per block

    template <class Visit>
    void forEachNeighbour(int c, Visit visit) const
    {
        const int first = in->constraint_first_block[c];
        const int end = first + in->constraint_block_count[c];
        for (int b = first; b < end; ++b)
            for (int k = in->body_first_block[in->block_body_index[b]]; k >= 0; k = in->block_next[k])
                visit(constraintOf[k]);
    }
};

// Breadth-first levels from `start` over the unnumbered constraints
// (mark[c] != stamp), writing the visit order into queue and stamping what
// it reaches. Returns the count reached; `lastLevel` is where the last level
// starts in the queue, `depth` the number of levels.
int BreadthFirst(const ConstraintGraph &g, int start, int *queue, int *mark, int stamp, const int *numbered,
                 int &lastLevel, int &depth)
{
    int head = 0, tail = 0;
    queue[tail++] = start;
    mark[start] = stamp;
    depth = 0;
    lastLevel = 0;
    while (head < tail) {
        const int levelEnd = tail;
        lastLevel = head;
        ++depth;
        for (; head < levelEnd; ++head)
            g.forEachNeighbour(queue[head], [&](int k) {
                if (mark[k] != stamp && !numbered[k]) {
                    mark[k] = stamp;
                    queue[tail++] = k;
                }
            });
    }
    return tail;
}

bool OrderRows(const KdtKorInput *in, int n, MemoryHandler *memory, int *order, int *row_at)
{
    if (!in || !memory || n <= 0 || n > in->num_rows)
        return false;
    const int C = in->num_constraints;
    const int B = in->num_blocks;
    if (C < 3)
        return false;

    RowOrderScratch scratch(memory);
    int *constraintOf = scratch.take(B, "order blocks");
    int *degree = scratch.take(C, "order degree");
    int *mark = scratch.take(C, "order mark");
    int *numbered = scratch.take(C, "order numbered");
    int *queue = scratch.take(C, "order queue");
    int *sequence = scratch.take(C, "order sequence");
    if (!constraintOf || !degree || !mark || !numbered || !queue || !sequence)
        return false;

    // Blocks to constraints; every row must belong to exactly one constraint.
    for (int b = 0; b < B; ++b)
        constraintOf[b] = -1;
    int rowsCovered = 0;
    for (int c = 0; c < C; ++c) {
        const int first = in->constraint_first_block[c];
        const int count = in->constraint_block_count[c];
        if (count <= 0 || first < 0 || first + count > B)
            return false;
        for (int b = first; b < first + count; ++b) {
            if (constraintOf[b] >= 0 || in->block_first_row[b] != in->block_first_row[first])
                return false;
            constraintOf[b] = c;
        }
        rowsCovered += in->block_rows[first];
    }
    for (int b = 0; b < B; ++b)
        if (constraintOf[b] < 0)
            return false;
    if (rowsCovered != n)
        return false;
    for (int r = 0; r < n; ++r)
        row_at[r] = -1;  // used as "row seen" while checking
    for (int c = 0; c < C; ++c) {
        const int b = in->constraint_first_block[c];
        const int first = in->block_first_row[b];
        if (first < 0 || first + in->block_rows[b] > n)
            return false;
        for (int r = first; r < first + in->block_rows[b]; ++r) {
            if (row_at[r] >= 0)
                return false;
            row_at[r] = c;
        }
    }

    const ConstraintGraph g{in, constraintOf};
    for (int c = 0; c < C; ++c) {
        int d = 0;
        g.forEachNeighbour(c, [&](int) { ++d; });
        degree[c] = d;
        mark[c] = -1;
        numbered[c] = 0;
    }

    // Cuthill-McKee over each connected group, then the whole sequence
    // reversed.
    int placed = 0, stamp = 0;
    while (placed < C) {
        // The start: an unnumbered constraint of least degree, moved to a
        // pseudo-peripheral one (the least-degree constraint of the last
        // level, while that deepens the levels).
        int start = -1;
        for (int c = 0; c < C; ++c)
            if (!numbered[c] && (start < 0 || degree[c] < degree[start]))
                start = c;
        int lastLevel = 0, depth = 0;
        int reached = BreadthFirst(g, start, queue, mark, ++stamp, numbered, lastLevel, depth);
        for (int pass = 0; pass < 4; ++pass) {
            int candidate = queue[lastLevel];
            for (int q = lastLevel + 1; q < reached; ++q)
                if (degree[queue[q]] < degree[candidate])
                    candidate = queue[q];
            int candidateLast = 0, candidateDepth = 0;
            const int r = BreadthFirst(g, candidate, queue, mark, ++stamp, numbered, candidateLast, candidateDepth);
            if (candidateDepth <= depth) {
                // Not deeper: keep the start (the queue now holds the
                // candidate's levels, which the numbering does not use).
                reached = r;
                break;
            }
            start = candidate;
            depth = candidateDepth;
            lastLevel = candidateLast;
            reached = r;
        }
        // Number the group: each constraint's unnumbered neighbours in
        // increasing degree.
        int head = placed, tail = placed;
        sequence[tail++] = start;
        numbered[start] = 1;
        while (head < tail) {
            const int c = sequence[head++];
            const int from = tail;
            g.forEachNeighbour(c, [&](int k) {
                if (!numbered[k]) {
                    numbered[k] = 1;
                    // Insertion by degree among this constraint's newcomers.
                    int p = tail++;
                    while (p > from && degree[sequence[p - 1]] > degree[k]) {
                        sequence[p] = sequence[p - 1];
                        --p;
                    }
                    sequence[p] = k;
                }
            });
        }
        placed = tail;
    }
    for (int a = 0, b = C - 1; a < b; ++a, --b) {
        const int t = sequence[a];
        sequence[a] = sequence[b];
        sequence[b] = t;
    }

    // Rows in the new order, in runs of a few constraints: the rows that are
    // not friction rows of a run first, its friction rows after them.
    int place = 0;
    for (int s = 0; s < C; s += kKdtKorOrderRunConstraints) {
        const int end = s + kKdtKorOrderRunConstraints < C ? s + kKdtKorOrderRunConstraints : C;
        for (int pass = 0; pass < 2; ++pass)
            for (int q = s; q < end; ++q) {
                const int b = in->constraint_first_block[sequence[q]];
                const int first = in->block_first_row[b];
                for (int r = first; r < first + in->block_rows[b]; ++r) {
                    const bool friction = in->normal_offset && in->normal_offset[r] != -1;
                    if (friction == (pass == 1))
                        order[r] = place++;
                }
            }
    }
    for (int r = 0; r < n; ++r)
        row_at[order[r]] = r;
    return true;
}

} // namespace

bool KdtKorOrderRows(const KdtKorInput *in, int n, int padded, MemoryHandler *memory, int *order, int *row_at)
{
    for (int i = 0; i < padded; ++i)
        order[i] = row_at[i] = i;
    if (padded >= n && OrderRows(in, n, memory, order, row_at))
        return true;
    for (int i = 0; i < padded; ++i)
        order[i] = row_at[i] = i;
    return false;
}
