#ifndef BVTREE_H
#define BVTREE_H

#include <cstddef>
#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/obbfit.h"

// The bounding-volume tree of a triangle mesh: a binary tree of boxes over
// the mesh's triangles, in mesh coordinates, one triangle per leaf. Upper
// levels hold fitted (oriented) or axis-aligned boxes; a deformable tree
// keeps what it needs to refit its boxes in place after vertices moved.
//
// Layout: a mesh of n triangles has exactly 2n - 1 nodes in one array, in
// preorder (root at index 0; a node's left subtree follows it, then its right
// subtree), so every subtree is a contiguous run of the array and children
// lie after their parents. Every inner node has two children; a node's box
// contains every vertex of the triangles below it; box axes are orthonormal.
//
// Nothing here recurses: the build, refits and walks use an explicit stack or
// the parent links, so a tree as deep as its triangle count (skewed input)
// costs no call-stack depth.
//
// Queries walk the links themselves (root = the first node of m_BVTree): a
// node is a leaf when both children are null; a leaf's triangle is
// `triangle`.

struct CxTriangleMesh;

// Kinds of node box.
enum {
    kBVBoxFitted = 0,           // oriented box fitted to the node's triangles
    kBVBoxAxisAligned = 1,      // axis-aligned box
    kBVBoxAxisAlignedFirst = 2, // axis-aligned, on the level where fitted boxes begin below
};

struct BVNode {
    BVNode *left;   // first child; null for a leaf
    BVNode *right;  // second child; null for a leaf
    BVNode *parent; // null for the root
    BVBox box;      // mesh coordinates
    int32_t triangle; // a leaf's triangle; -1 in inner nodes
    int32_t boxKind;  // kBVBoxFitted, kBVBoxAxisAligned or kBVBoxAxisAlignedFirst

    static bool isLeaf(const BVNode *node) { return !node->left && !node->right; }
};

// The run of triangle indices a node covers.
struct BVNodeRange {
    int32_t *indices;
    int32_t count;
};

class BVTree {
public:
    // A tree for the mesh's current triangles (n >= 1), through the memory
    // hooks: 2n - 1 nodes with null links and triangle -1. `options` bit 1
    // (value 2) makes it deformable. Null, after error 3 naming what could not
    // be had ("m_mesh" for a null or empty mesh, "m_BVTree" for the nodes),
    // when it cannot be made.
    static BVTree *create(CxTriangleMesh *mesh, int options);
    // Frees the tree and everything it owns; null is ignored.
    static void destroy(BVTree *tree);

    // Builds the nodes over the mesh's triangles. An obbSubtreeHeight below 0
    // becomes 1 for a deformable tree (fitted leaves, axis-aligned boxes
    // above) and 999999999 otherwise (every node fitted). Returns false,
    // after error 3 ("int"), when its working memory cannot be had; the tree
    // then has no valid nodes and must be destroyed.
    bool build();

    // Refits the boxes of the node's subtree after vertices moved, children
    // before parents: leaves from their triangle, axis-aligned inner boxes by
    // merging the children's, fitted inner boxes along their current axes.
    void refit(BVNode *node);
    // Refits only the boxes of the subtree that overlap the query box (half
    // extents, and a transform taking mesh coordinates into the query box's
    // centred frame); the normals of refit leaves are recomputed into the
    // mesh's normals array (when it has one). A box apart from the query box
    // is left with its subtree; an inner box is refit when a child changed.
    // Returns whether anything below the node changed.
    bool refitInBox(BVNode *node, const lsVec3 &halfExtents, const lsTransform &boxTransform);
    // Smallest and largest leaf depth below the node, the node at `depth`
    // (the root at 0): the minimum starts at 1000000, the maximum at 0.
    void getDepth(const BVNode *node, int *minDepth, int *maxDepth, int depth) const;
    int nodeIndex(const BVNode *node) const { return static_cast<int>(node - m_BVTree); }

    BVNode *root() const { return m_BVTree; }
    int getNodeTotal() const { return 2 * m_triangleCount - 1; }
    // The tree's height: the largest leaf depth, known after the build.
    int getHeight() const { return m_height; }
    // Bytes the tree holds through the memory hooks.
    size_t getMemoryUsed() const;

    CxTriangleMesh *m_mesh;  // not owned
    BVNode *m_BVTree;        // 2n - 1 nodes; owned
    int nodeCount;           // index of the last node handed out by the build
    bool deformable;
    int obbSubtreeHeight;    // -1: resolved by the build
    int32_t *triangleIndices;   // deformable: the build's permutation of the triangles
    int32_t *cornerVertices;    // deformable: distinct vertex of corner 3t + j
    int32_t *vertexStamps;      // deformable: one per distinct vertex, -1 at the build
    int stamp;                  // next stamp; starts at 0
    BVNodeRange *nodeRanges;    // deformable: each node's run of triangleIndices

private:
    BVTree() = default;
    ~BVTree() = default;
    void refitNode(BVNode *node);
    bool buildCornerTable();
    void fitAlongAxesOfSubtree(BVNode *node);

    int m_triangleCount = 0;
    int m_vertexCount = 0;    // distinct vertices (deformable)
    int m_height = 0;
    uint8_t *m_marks = nullptr;    // refitInBox: per node 0 apart, 1 overlapping, 2 changed
    int32_t *m_visited = nullptr;  // refitInBox: the overlapping inner nodes in preorder
};

#endif
