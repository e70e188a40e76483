#ifndef MESHNODETESTS_H
#define MESHNODETESTS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/cxtriangle.h"

// What the triangle-mesh pair tests need to walk a mesh's tree of boxes
// against another shape: node boxes carried into other frames, the cheap
// pruning tests, and the walk itself. Lengths in metres. Nothing here
// allocates or reports.

// The node box's frame (axes in rows 0-2, centre in row 3, mesh coordinates)
// followed by T (a rigid transform as a KaMatrix4): the box in T's target
// frame. The fourth column is set to (0, 0, 0, 1).
void nodeFrameCompose(const BVBox &box, const KaReal *T, lsTransform &out);
// The components of p - centre along the box's three axes (p in mesh
// coordinates): p in the box's own frame.
lsVec3 nodeFrameToLocal(const BVBox &box, const lsVec3 &p);
// True when |point_i| <= halfExtent_i + radius on all three axes (the point in
// the box's own frame): the sphere may touch the box.
bool sphereOverlapsNodeBox(const KaReal halfExtents[3], const lsVec3 &point, KaReal radius);
// True when the box (given in a plane's frame, the plane being z = 0) lies
// wholly above the plane: r < c with c the centre's height and
// r = sum_i |axis_i.z| halfExtent_i.
bool nodeBoxAbovePlane(const lsTransform &boxInPlane, const KaReal halfExtents[3]);

// The source triangle in the box's own frame: corners by nodeFrameToLocal,
// edges recomputed, the source's normal rotated into the frame (not
// recomputed), edge values and index copied. The target's vertex pointers
// must point at storage of the caller's.
void triangleToNodeFrame(const CxTriangle &source, CxTriangle &target, const BVBox &box);
// Separating-axis test of the box of half extents h centred at the origin
// along the coordinate axes against the triangle (its corners, edges and unit
// normal): the face axis, the three box axes and the nine edge x axis cross
// products (those longer than the tolerance). True when an axis separates
// them by more than the tolerance t (a negative t counts as 0).
bool boxTriangleSeparated(KaReal t, const KaReal h[3], const CxTriangle &triangle);

// Walks the tree from `root` depth first, left child before right, without
// recursion. visit(node) is called for every node reached and returns what
// to do next: kBVWalkDescend (an inner node's children are visited),
// kBVWalkSkip (not its children) or kBVWalkStop (the walk ends). A tree
// deeper than the walk's stack has its deep subtrees' leaves visited in
// order without pruning, so the walk never loses a leaf.
enum { kBVWalkDescend = 0, kBVWalkSkip = 1, kBVWalkStop = 2 };

template <class Visit> void BVTreeWalk(BVNode *root, Visit &&visit)
{
    enum { kStackSize = 256 };
    BVNode *stack[kStackSize];
    int top = 0;
    if (root)
        stack[top++] = root;
    while (top > 0) {
        BVNode *node = stack[--top];
        const int next = visit(node);
        if (next == kBVWalkStop)
            return;
        if (next != kBVWalkDescend || BVNode::isLeaf(node))
            continue;
        if (top + 2 <= kStackSize) {
            stack[top++] = node->right;
            stack[top++] = node->left;
            continue;
        }
        // The subtree is a contiguous run of the node array ending at its
        // rightmost leaf: its leaves, in walk order.
        const BVNode *end = node->right;
        while (!BVNode::isLeaf(end))
            end = end->right;
        for (BVNode *n = node + 1; n <= end; ++n)
            if (BVNode::isLeaf(n) && visit(n) == kBVWalkStop)
                return;
    }
}

#endif
