#include "kdtkor/src/tightfactor.h"

#include <cstring>

#include "kdtkor/src/denseldlt.h"

namespace {

inline size_t TightFactorRound16(size_t bytes) { return (bytes + 15) & ~static_cast<size_t>(15); }

inline size_t FactorBytes(int side) { return TightFactorRound16(sizeof(KaReal) * static_cast<size_t>(side) * side); }
inline size_t WorkBytes(int side) { return TightFactorRound16(sizeof(KaReal) * static_cast<size_t>(KdtKorDenseLdltWorkSize(side))); }
inline size_t RowBytes(int side) { return TightFactorRound16(sizeof(KaReal) * static_cast<size_t>(side + 1)); }
inline size_t IntBytes(int side) { return TightFactorRound16(sizeof(int) * static_cast<size_t>(side)); }

// One rank-one change costs about m^2 multiply-adds in a chain that each
// step waits on (the factorisation's dot products overlap theirs), taken as
// four times the work.
const double kChangeWeight = 4.0;

} // namespace

size_t KdtKorTightFactorBytes(int side)
{
    if (side < 1)
        side = 1;
    return FactorBytes(side) + WorkBytes(side) + RowBytes(side) + 3 * IntBytes(side);
}

void KdtKorTightFactorInit(KdtKorTightFactor *f, void *block, int side)
{
    if (side < 1)
        side = 1;
    char *p = static_cast<char *>(block);
    f->F = reinterpret_cast<KaReal *>(p);
    p += FactorBytes(side);
    f->work = reinterpret_cast<KaReal *>(p);
    p += WorkBytes(side);
    f->a = reinterpret_cast<KaReal *>(p);
    p += RowBytes(side);
    f->rows = reinterpret_cast<int *>(p);
    p += IntBytes(side);
    f->removed = reinterpret_cast<int *>(p);
    p += IntBytes(side);
    f->joined = reinterpret_cast<int *>(p);
    f->stride = side;
    f->m = 0;
    f->rank_one_changes = 0;
    f->refactorised_rows = 0;
    f->fallbacks = 0;
}

void KdtKorTightFactorMove(KdtKorTightFactor *to, const KdtKorTightFactor *from)
{
    const int m = from->m < to->stride ? from->m : to->stride;
    for (int j = 0; j < m; ++j)
        std::memcpy(to->F + static_cast<long>(j) * to->stride, from->F + static_cast<long>(j) * from->stride,
                    sizeof(KaReal) * static_cast<size_t>(j + 1));
    std::memcpy(to->rows, from->rows, sizeof(int) * static_cast<size_t>(m));
    to->m = m;
    to->rank_one_changes = from->rank_one_changes;
    to->refactorised_rows = from->refactorised_rows;
    to->fallbacks = from->fallbacks;
}

void KdtKorTightFactorFollow(KdtKorTightFactor *f, const int *tight, int m, const KaReal *g, int gStride,
                             const int *slot)
{
    if (m > f->stride)
        m = f->stride;
    auto G = [&](int i, int j) { return g[static_cast<long>(slot[i]) * gStride + slot[j]]; };

    // Rows before the first difference keep their factor.
    int p0 = 0;
    while (p0 < m && p0 < f->m && f->rows[p0] == tight[p0])
        ++p0;
    if (p0 == m && p0 == f->m)
        return;

    // The rows that leave (their positions in the factor) and those that join
    // (their positions in the new tight list): both lists ascend.
    int left = 0, joining = 0;
    for (int i = p0, j = p0; i < f->m || j < m;) {
        if (i < f->m && j < m && f->rows[i] == tight[j]) {
            ++i;
            ++j;
        } else if (j >= m || (i < f->m && f->rows[i] < tight[j])) {
            f->removed[left++] = i++;
        } else {
            f->joined[joining++] = j++;
        }
    }

    // Factorising rows p0 .. m - 1 again costs about (m^3 - p0^3) / 6
    // multiply-adds; each change about weight * m^2.
    const double big = f->m > m ? f->m : m;
    const double refactor = (static_cast<double>(m) * m * m - static_cast<double>(p0) * p0 * p0) / 6.0;
    bool updated = f->m > 0 && kChangeWeight * (left + joining) * big * big < refactor;
    if (updated) {
        // Leaving rows from the last up, so the positions before each stay put.
        for (int k = left - 1; k >= 0 && updated; --k) {
            const int pos = f->removed[k];
            updated = KdtKorDenseLdltRemove(f->F, f->stride, f->m, pos, f->work);
            std::memmove(f->rows + pos, f->rows + pos + 1, sizeof(int) * static_cast<size_t>(f->m - pos - 1));
            --f->m;
        }
        // Joining rows in their new order: when row tight[q] joins, every row
        // before it in the new list is in place, so it joins at position q.
        for (int k = 0; k < joining && updated; ++k) {
            const int q = f->joined[k];
            const int row = tight[q];
            for (int l = 0; l < q; ++l)
                f->a[l] = G(row, f->rows[l]);
            f->a[q] = G(row, row);
            for (int l = q; l < f->m; ++l)
                f->a[l + 1] = G(row, f->rows[l]);
            updated = KdtKorDenseLdltInsert(f->F, f->stride, f->m, q, f->a, kKdtKorTightFactorPivotFloor, f->work);
            std::memmove(f->rows + q + 1, f->rows + q, sizeof(int) * static_cast<size_t>(f->m - q));
            f->rows[q] = row;
            ++f->m;
        }
        if (updated)
            f->rank_one_changes += left + joining;
        else
            ++f->fallbacks;
    }
    if (!updated) {
        for (int j = p0; j < m; ++j) {
            KaReal *Fj = f->F + static_cast<long>(j) * f->stride;
            const KaReal *gj = g + static_cast<long>(slot[tight[j]]) * gStride;
            for (int l = 0; l <= j; ++l)
                Fj[l] = gj[slot[tight[l]]];
        }
        KdtKorDenseLdltFactorRows(f->F, f->stride, p0, m);
        f->refactorised_rows += m - p0;
    }
    if (m > 0)
        std::memcpy(f->rows, tight, sizeof(int) * static_cast<size_t>(m));
    f->m = m;
}

void KdtKorTightFactorSolve(const KdtKorTightFactor *f, KaReal *b)
{
    KdtKorDenseLdltSolveRows(f->F, f->stride, b, f->m);
}
