#ifndef IXAXISCROSS_H
#define IXAXISCROSS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// Crosses with a coordinate axis e_i (i = 0 x, 1 y, 2 z) without the zero
// products, and the closed-range test the capsule pairs use.

// out = v x e_i: out[i] = 0, out[j] = v[k], out[k] = -v[j] with
// j = (i + 1) mod 3, k = (j + 1) mod 3. out may be v.
inline void lsVec3CrossAxis(lsVec3 &out, const lsVec3 &v, int i)
{
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    const KaReal vj = v[j], vk = v[k];
    out[i] = 0;
    out[j] = vk;
    out[k] = -vj;
}

// out = e_i x v: out[i] = 0, out[j] = -v[k], out[k] = v[j]. out may be v.
inline void lsAxisCrossVec3(lsVec3 &out, int i, const lsVec3 &v)
{
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    const KaReal vj = v[j], vk = v[k];
    out[i] = 0;
    out[j] = -vk;
    out[k] = vj;
}

// a <= x <= b.
inline bool InClosedRange(KaReal x, KaReal a, KaReal b) { return a <= x && x <= b; }

#endif
