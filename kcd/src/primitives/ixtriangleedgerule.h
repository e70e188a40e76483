#ifndef IXTRIANGLEEDGERULE_H
#define IXTRIANGLEEDGERULE_H

#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/cxtriangle.h"

// The edge limit rule of the triangle contact generators, for a candidate
// normal m at edge f of the triangle.
enum LokcEdgeRuleVerdict {
    kLokcEdgeKeep,     // m stands, possibly turned onto the edge's limit direction
    kLokcEdgeRefuse,   // the triangle gives no contact
    kLokcEdgeFallBack, // the generator uses the triangle's face normal instead
};

// With cosN = n . m and side = e_f . (n x m): a normal steeper than the
// edge's cosine limit (cosN < c_f) is turned onto the limit direction when it
// lies on the limit's side (side s_f >= 0) and refused otherwise; a normal
// within the limit that leans onto the other side of the edge (cosN > 0,
// side s_f < 0) falls back to the face normal when c_f >= 0 or s_f >= 0.
inline LokcEdgeRuleVerdict LokcApplyEdgeRule(const CxTriangle &triangle, int f, lsVec3 &m)
{
    KaReal side, cosN;
    triangle.projectDirection(m, f, side, cosN);
    const KaReal c = triangle.edgeCosines[f], s = triangle.edgeSines[f];
    if (cosN < c) {
        if (side * s >= 0) {
            triangle.edgeSupportPoint(f, m);
            return kLokcEdgeKeep;
        }
        return kLokcEdgeRefuse;
    }
    if (cosN > 0 && side * s < 0 && (c >= 0 || s >= 0))
        return kLokcEdgeFallBack;
    return kLokcEdgeKeep;
}

#endif
