#ifndef KCDPRIMITIVEBOUNDS_H
#define KCDPRIMITIVEBOUNDS_H

#include <cmath>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmath.h"

// Pieces shared by the bounds functions of the primitive geometry types.

// The interval record (c_j - e_j, c_j + e_j per axis) of a box of centre c and
// world half extents e, and its two corners.
inline void LokcWriteCentredBounds(const lsVec3 &centre, const lsVec3 &extent, KaVector3 min, KaVector3 max,
                                   LokcInterval interval)
{
    for (int j = 0; j < 3; ++j) {
        interval[2 * j] = centre[j] - extent[j];
        interval[2 * j + 1] = centre[j] + extent[j];
    }
    LokcConvertBounds(interval, min, max);
}

// World half extents of the box of local half extents h rotated by R:
// e_j = |R[0][j]| h.x + |R[1][j]| h.y + |R[2][j]| h.z, summed in that order.
inline lsVec3 LokcRotatedHalfExtents(const lsTransform &R, const KaReal h[3])
{
    lsVec3 e;
    for (int j = 0; j < 3; ++j)
        e[j] = std::fabs(R.m[0][j]) * h[0] + std::fabs(R.m[1][j]) * h[1] + std::fabs(R.m[2][j]) * h[2];
    return e;
}

// The bounds functions need the model's transform: a null one is fatal error
// 18, after which the function writes nothing.
inline bool LokcCheckTransform(const KaReal *transform)
{
    if (transform)
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, "");
    return false;
}

// The identity centre-of-mass transform written into a KaMatrix4.
inline void LokcWriteIdentity(KaReal *transform)
{
    for (int k = 0; k < 16; ++k)
        transform[k] = (k % 5 == 0) ? 1 : 0;
}

// Writes a diagonal inertia tensor (3 x 3 row-major).
inline void LokcWriteDiagonalInertia(KaReal *inertia, KaReal xx, KaReal yy, KaReal zz)
{
    for (int k = 0; k < 9; ++k)
        inertia[k] = 0;
    inertia[0] = xx;
    inertia[4] = yy;
    inertia[8] = zz;
}

// Half extent on world axis j of a disc of radius r whose normal is the unit
// axis a: sqrt(1 - a_j^2) r, 0 when the root's argument is not positive.
inline KaReal LokcDiscHalfExtent(KaReal axisComponent, KaReal radius)
{
    const KaReal s = 1 - axisComponent * axisComponent;
    return s > 0 ? std::sqrt(s) * radius : 0;
}

// -1, 0 or +1.
inline KaReal LokcSign(KaReal x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

#endif
