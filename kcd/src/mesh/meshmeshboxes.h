#ifndef MESHMESHBOXES_H
#define MESHMESHBOXES_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/bvtree.h"

// Separating-axis tests of two tree boxes of two triangle meshes, each placed
// in the world by its mesh's transform: the box's axes are its frame rows
// turned by the transform, its centre is its frame centre carried by it.
// Every test returns 0 when the boxes overlap and otherwise the number of the
// first axis that separates them; callers use only zero against non-zero.
//
// With d = centre B - centre A (m):
//   16     the bounding spheres are apart: 2 (|eA|^2 + |eB|^2) < |d|^2;
//   3, 6, 2, 1, 5, 4   the axes a2, b2, a1, a0, b1, b0, in that order;
//   7 - 15 a_i x b_j for (i, j) = (0,0), (0,1), ..., (2,2).
// An axis L separates when |d . L| > rA + rB + 1e-6, the radii being the
// boxes' projections on L (from the extents and |a_i . b_j|, with nothing
// added to the latter). The 1e-6 keeps touching boxes together against
// rounding at the scale of metres.
//
// A leaf's fitted box is flat (third extent 0), so the flat variants leave
// the third extent's terms out of the sums: obbSeparatedFlatFlat for two
// flat boxes, obbSeparatedFlatBox for a flat first box and any second box.
// Nothing here allocates or reports.

int obbSeparated(const BVBox &a, const lsTransform &TA, const BVBox &b, const lsTransform &TB);
int obbSeparatedFlatFlat(const BVBox &a, const lsTransform &TA, const BVBox &b, const lsTransform &TB);
int obbSeparatedFlatBox(const BVBox &a, const lsTransform &TA, const BVBox &b, const lsTransform &TB);

// True for a leaf whose box is flat: a fitted box of one triangle. (A tree
// built without fitted boxes at its lowest level has axis-aligned leaf boxes
// with three extents; those take the full test.)
inline bool nodeBoxIsFlat(const BVNode *node)
{
    return BVNode::isLeaf(node) && node->boxKind == kBVBoxFitted;
}

// The sum of the node box's three half extents (m): the descent splits the
// node whose box is larger by this measure.
inline KaReal nodeBoxSize(const BVNode *node)
{
    return node->box.extents[0] + node->box.extents[1] + node->box.extents[2];
}

#endif
