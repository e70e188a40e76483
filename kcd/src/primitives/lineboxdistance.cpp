#include "kcd/src/primitives/lineboxdistance.h"

#include <algorithm>
#include <cfloat>

namespace {

// How far x lies outside [-h, h], signed: negative below, positive above.
inline KaReal excess(KaReal x, KaReal h) { return x < -h ? x + h : (x > h ? x - h : 0); }

KaReal sqrDistAt(const lsVec3 &h, const lsVec3 &P, const lsVec3 &D, KaReal l)
{
    KaReal s = 0;
    for (int i = 0; i < 3; ++i) {
        const KaReal e = excess(P[i] + l * D[i], h[i]);
        s += e * e;
    }
    return s;
}

// The minimiser within [lo, hi] of the quadratic piece that holds the
// parameter `probe` (a point strictly inside the piece). Every axis outside
// its slab at probe contributes (P_i + l D_i -+ h_i)^2 on the whole piece.
KaReal pieceMinimiser(const lsVec3 &h, const lsVec3 &P, const lsVec3 &D, KaReal probe, KaReal lo, KaReal hi)
{
    KaReal a = 0, b = 0; // f(l) = a l^2 + 2 b l + const
    for (int i = 0; i < 3; ++i) {
        const KaReal x = P[i] + probe * D[i];
        KaReal offset;
        if (x < -h[i])
            offset = P[i] + h[i];
        else if (x > h[i])
            offset = P[i] - h[i];
        else
            continue;
        a += D[i] * D[i];
        b += offset * D[i];
    }
    if (a > 0)
        return std::min(hi, std::max(lo, -b / a));
    return b > 0 ? lo : (b < 0 ? hi : lo);
}

} // namespace

KaReal SegmentBoxSqrDist(const lsVec3 &h, const lsVec3 &P, const lsVec3 &D, KaReal lo, KaReal hi, KaReal *lambda,
                         lsVec3 *boxPoint)
{
    // Breakpoints strictly inside (lo, hi), sorted; the pieces lie between.
    KaReal cuts[8];
    int n = 0;
    cuts[n++] = lo;
    for (int i = 0; i < 3; ++i) {
        if (D[i] == 0)
            continue;
        for (int s = -1; s <= 1; s += 2) {
            const KaReal l = (s * h[i] - P[i]) / D[i];
            if (l > lo && l < hi)
                cuts[n++] = l;
        }
    }
    cuts[n++] = hi;
    for (int i = 2; i < n - 1; ++i) // insertion sort of the inner cuts
        for (int j = i; j > 1 && cuts[j] < cuts[j - 1]; --j) {
            const KaReal swap = cuts[j];
            cuts[j] = cuts[j - 1];
            cuts[j - 1] = swap;
        }

    KaReal bestL = lo, best = DBL_MAX;
    for (int k = 0; k + 1 < n; ++k) {
        const KaReal l0 = cuts[k], l1 = cuts[k + 1];
        KaReal probe;
        if (l0 == -DBL_MAX)
            probe = l1 - 1;
        else if (l1 == DBL_MAX)
            probe = l0 + 1;
        else
            probe = 0.5 * (l0 + l1);
        const KaReal l = pieceMinimiser(h, P, D, probe, l0, l1);
        const KaReal f = sqrDistAt(h, P, D, l);
        if (f < best) {
            best = f;
            bestL = l;
        }
    }
    *lambda = bestL;
    for (int i = 0; i < 3; ++i) {
        const KaReal x = P[i] + bestL * D[i];
        (*boxPoint)[i] = std::min(h[i], std::max(-h[i], x));
    }
    return best;
}

KaReal LineBoxSqrDist(const lsVec3 &h, const lsVec3 &P, const lsVec3 &D, KaReal *lambda, lsVec3 *boxPoint)
{
    if (D.x == 0 && D.y == 0 && D.z == 0)
        return SegmentBoxSqrDist(h, P, D, 0, 0, lambda, boxPoint);
    return SegmentBoxSqrDist(h, P, D, -DBL_MAX, DBL_MAX, lambda, boxPoint);
}
