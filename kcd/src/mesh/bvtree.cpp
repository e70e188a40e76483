#include "kcd/src/mesh/bvtree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/obbdisjoint.h"

namespace {

template <typename T> T *allocate(size_t count)
{
    return static_cast<T *>(KaMemoryAPI.create(count * sizeof(T)));
}

void release(void *block)
{
    if (block)
        KaMemoryAPI.destroy(block);
}

void bvTreeAllocationFailed(const char *what) { LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, what); }

// Index of the highest set bit: 0 for 1, 1 for 2-3, 2 for 4-7, ...
int highestBit(int count)
{
    int level = 0;
    while (count >>= 1)
        ++level;
    return level;
}

// Where a triangle lies along an axis: the middle of the interval its three
// corners span.
KaReal triangleCentre(const CxTriangleMesh *mesh, int t, const lsVec3 &axis)
{
    const lsVec3 *p, *q, *r;
    CxTriangleMeshGetTriangleVertices(mesh, t, &p, &q, &r);
    const KaReal a = axis.dot(*p), b = axis.dot(*q), c = axis.dot(*r);
    return (std::max(a, std::max(b, c)) + std::min(a, std::min(b, c))) / 2;
}

// Triangles before `split` stay in front; every other one is swapped to the
// back, which fills from the end; the element swapped in is examined next.
// Returns the front count.
int partition(const CxTriangleMesh *mesh, int32_t *indices, int count, const lsVec3 &axis, KaReal split)
{
    int front = 0, back = count - 1;
    while (front <= back) {
        if (triangleCentre(mesh, indices[front], axis) < split)
            ++front;
        else
            std::swap(indices[front], indices[back--]);
    }
    return front;
}

// Splits a run of two or more triangles along the box's axes (largest extent
// first) at the box's centre, nudging the split by a tenth of the extent when
// over 90 % fall on one side; when no axis separates them, alternate
// triangles go to the two sides. `scratch` holds count ints. Returns the
// front count, always in 1 .. count - 1.
int splitTriangles(const CxTriangleMesh *mesh, const BVBox &box, int32_t *indices, int count, int32_t *scratch)
{
    for (int i = 0; i < 3; ++i) {
        const lsVec3 &axis = box.frame[i];
        KaReal split = axis.dot(box.frame[3]);
        int front = partition(mesh, indices, count, axis, split);
        const KaReal ratio = static_cast<KaReal>(front) / count;
        if (ratio > 0.9) {
            split -= 0.1 * box.extents[i];
            front = partition(mesh, indices, count, axis, split);
        } else if (ratio < 0.1) {
            split += 0.1 * box.extents[i];
            front = partition(mesh, indices, count, axis, split);
        }
        if (front > 0 && front < count)
            return front;
    }
    // By position: even places to the front, odd ones to the back.
    const int front = (count + 1) / 2;
    for (int k = 0; k < count; ++k)
        scratch[(k & 1) ? front + k / 2 : k / 2] = indices[k];
    std::memcpy(indices, scratch, sizeof(int32_t) * count);
    return front;
}

// One pending node of the build.
struct BuildTask {
    int32_t *indices;
    int count;
    BVNode *parent;
    bool isLeft;
    int depth;
};

// Index one past the last node of the subtree below `node` (its rightmost leaf + 1).
int subtreeEnd(const BVTree *tree, const BVNode *node)
{
    while (!BVNode::isLeaf(node))
        node = node->right ? node->right : node->left;
    return tree->nodeIndex(node) + 1;
}

// The walk of a subtree in preorder without a stack: `enter` is called on
// every node reached and returns whether to descend into it.
template <typename Enter> void walkSubtree(BVNode *top, Enter enter)
{
    BVNode *node = top;
    for (;;) {
        if (enter(node) && !BVNode::isLeaf(node)) {
            node = node->left ? node->left : node->right;
            continue;
        }
        // Up until a right sibling is still to be visited.
        for (;;) {
            if (node == top)
                return;
            BVNode *parent = node->parent;
            if (node == parent->left && parent->right) {
                node = parent->right;
                break;
            }
            node = parent;
        }
    }
}

} // namespace

BVTree *BVTree::create(CxTriangleMesh *mesh, int options)
{
    if (!mesh || mesh->mTriangleCount < 1) {
        bvTreeAllocationFailed("m_mesh");
        return nullptr;
    }
    void *memory = KaMemoryAPI.create(sizeof(BVTree));
    if (!memory) {
        bvTreeAllocationFailed("BVTree");
        return nullptr;
    }
    BVTree *tree = new (memory) BVTree();
    tree->m_mesh = mesh;
    tree->nodeCount = 0;
    tree->deformable = (options & kLokcTriangleMeshDeformable) != 0;
    tree->obbSubtreeHeight = -1;
    tree->triangleIndices = nullptr;
    tree->cornerVertices = nullptr;
    tree->vertexStamps = nullptr;
    tree->stamp = 0;
    tree->nodeRanges = nullptr;
    tree->m_triangleCount = mesh->mTriangleCount;

    const size_t nodes = 2 * static_cast<size_t>(tree->m_triangleCount) - 1;
    tree->m_BVTree = allocate<BVNode>(nodes);
    tree->m_marks = allocate<uint8_t>(nodes);
    tree->m_visited = allocate<int32_t>(nodes);
    if (tree->deformable) {
        tree->nodeRanges = allocate<BVNodeRange>(nodes);
        if (tree->nodeRanges)
            std::memset(tree->nodeRanges, 0, nodes * sizeof(BVNodeRange));
    }
    if (!tree->m_BVTree || !tree->m_marks || !tree->m_visited || (tree->deformable && !tree->nodeRanges)) {
        bvTreeAllocationFailed("m_BVTree");
        destroy(tree);
        return nullptr;
    }
    for (size_t k = 0; k < nodes; ++k) {
        BVNode &node = tree->m_BVTree[k];
        node.left = node.right = node.parent = nullptr;
        node.triangle = -1;
        node.boxKind = kBVBoxFitted;
    }
    return tree;
}

void BVTree::destroy(BVTree *tree)
{
    if (!tree)
        return;
    release(tree->m_BVTree);
    release(tree->triangleIndices);
    release(tree->nodeRanges);
    release(tree->cornerVertices);
    release(tree->vertexStamps);
    release(tree->m_marks);
    release(tree->m_visited);
    tree->~BVTree();
    KaMemoryAPI.destroy(tree);
}

size_t BVTree::getMemoryUsed() const
{
    const size_t n = static_cast<size_t>(m_triangleCount), nodes = 2 * n - 1;
    size_t bytes = sizeof(BVTree) + nodes * (sizeof(BVNode) + sizeof(uint8_t) + sizeof(int32_t));
    if (deformable)
        bytes += nodes * sizeof(BVNodeRange) + n * sizeof(int32_t) + 3 * n * sizeof(int32_t) +
                 static_cast<size_t>(m_vertexCount) * sizeof(int32_t);
    return bytes;
}

bool BVTree::build()
{
    const int n = m_triangleCount;
    int32_t *indices = allocate<int32_t>(n);
    int32_t *scratch = allocate<int32_t>(n);
    // Pending right subtrees along the current path, plus the node at hand.
    BuildTask *stack = allocate<BuildTask>(static_cast<size_t>(n) + 1);
    if (!indices || !scratch || !stack) {
        release(indices);
        release(scratch);
        release(stack);
        bvTreeAllocationFailed("int");
        return false;
    }
    for (int k = 0; k < n; ++k)
        indices[k] = k;
    if (obbSubtreeHeight < 0)
        obbSubtreeHeight = deformable ? 1 : 999999999;

    nodeCount = 0;
    m_height = 0;
    int top = 0;
    stack[top++] = BuildTask{indices, n, nullptr, true, 0};
    bool first = true;
    while (top > 0) {
        const BuildTask task = stack[--top];
        if (!first)
            ++nodeCount;
        first = false;
        BVNode *node = &m_BVTree[nodeCount];
        node->parent = task.parent;
        if (task.parent) {
            if (task.isLeft)
                task.parent->left = node;
            else
                task.parent->right = node;
        }
        if (deformable)
            nodeRanges[nodeCount] = BVNodeRange{task.indices, task.count};

        const int level = highestBit(task.count);
        if (level < obbSubtreeHeight) {
            OBBFit::fit(m_mesh, node->box, task.indices, task.count, true);
            node->boxKind = kBVBoxFitted;
        } else {
            FitAxisAlignedBox(m_mesh, node->box, task.indices, task.count);
            node->boxKind = level == obbSubtreeHeight ? kBVBoxAxisAlignedFirst : kBVBoxAxisAligned;
        }
        if (task.count == 1) {
            node->triangle = task.indices[0];
            m_height = std::max(m_height, task.depth);
            continue;
        }
        const int front = splitTriangles(m_mesh, node->box, task.indices, task.count, scratch);
        // Right first, so the left subtree is built (and numbered) first.
        stack[top++] = BuildTask{task.indices + front, task.count - front, node, false, task.depth + 1};
        stack[top++] = BuildTask{task.indices, front, node, true, task.depth + 1};
    }
    release(scratch);
    release(stack);

    if (!deformable) {
        release(indices);
        return true;
    }
    triangleIndices = indices;
    return buildCornerTable();
}

// Corner 3t + j gets the number of its distinct vertex; vertices are told
// apart by the address of their point and numbered in order of first
// appearance.
bool BVTree::buildCornerTable()
{
    struct CornerKey {
        const lsVec3 *point;
        int32_t corner;
    };
    const int corners = 3 * m_triangleCount;
    cornerVertices = allocate<int32_t>(corners);
    CornerKey *keys = allocate<CornerKey>(corners);
    if (!cornerVertices || !keys) {
        release(keys);
        bvTreeAllocationFailed("int");
        return false;
    }
    for (int c = 0; c < corners; ++c)
        keys[c] = CornerKey{m_mesh->mHalfEdges[c].vertex, c};
    std::sort(keys, keys + corners, [](const CornerKey &a, const CornerKey &b) {
        return a.point != b.point ? std::less<const lsVec3 *>()(a.point, b.point) : a.corner < b.corner;
    });
    // First the first corner of each vertex, then, walking corners in order,
    // numbers in order of first appearance (a first corner is never after
    // the corners that refer to it).
    for (int k = 0, groupFirst = 0; k < corners; ++k) {
        if (k == 0 || keys[k].point != keys[k - 1].point)
            groupFirst = keys[k].corner;
        cornerVertices[keys[k].corner] = groupFirst;
    }
    release(keys);
    int vertices = 0;
    for (int c = 0; c < corners; ++c)
        cornerVertices[c] = cornerVertices[c] == c ? vertices++ : cornerVertices[cornerVertices[c]];
    m_vertexCount = vertices;

    vertexStamps = allocate<int32_t>(static_cast<size_t>(vertices));
    if (!vertexStamps) {
        bvTreeAllocationFailed("int");
        return false;
    }
    for (int v = 0; v < vertices; ++v)
        vertexStamps[v] = -1;
    stamp = 0;
    return true;
}

// An ordinary tree keeps no runs: a fitted inner box is refit along its axes
// from the leaves of its subtree, which lie in one run of the node array.
void BVTree::fitAlongAxesOfSubtree(BVNode *node)
{
    const int begin = nodeIndex(node), end = subtreeEnd(this, node);
    BVBox &box = node->box;
    lsVec3 centre(0, 0, 0);
    for (int a = 0; a < 3; ++a) {
        bool first = true;
        KaReal min = 0, max = 0;
        for (int k = begin; k < end; ++k) {
            const int t = m_BVTree[k].triangle;
            if (t < 0)
                continue;
            const lsVec3 *v[3];
            CxTriangleMeshGetTriangleVertices(m_mesh, t, &v[0], &v[1], &v[2]);
            for (const lsVec3 *p : v) {
                const KaReal d = box.frame[a].dot(*p);
                if (first) {
                    min = max = d;
                    first = false;
                }
                min = d < min ? d : min;
                max = d > max ? d : max;
            }
        }
        box.extents[a] = std::fabs(max - min) / 2;
        centre.addScaled(min + box.extents[a], box.frame[a]);
    }
    box.frame[3] = centre;
    SortBoxAxes(box);
}

// One node's own box from its triangle or its children (which are current).
void BVTree::refitNode(BVNode *node)
{
    if (BVNode::isLeaf(node)) {
        if (node->boxKind != kBVBoxFitted)
            FitAxisAlignedBox(m_mesh, node->box, &node->triangle, 1);
        else
            OBBFit::fitTriangle(m_mesh, node->box, node->triangle);
        return;
    }
    if (node->boxKind != kBVBoxFitted) {
        MergeChildBoxes(node->box, node->left->box, node->right->box);
        return;
    }
    if (deformable) {
        const BVNodeRange &range = nodeRanges[nodeIndex(node)];
        OBBFit::refitKeepAxes(m_mesh, node->box, range.indices, range.count, cornerVertices, vertexStamps, &stamp);
        // Stamps only grow; long before they could wrap, every mark is
        // cleared and counting starts again.
        if (stamp > INT_MAX / 2) {
            for (int v = 0; v < m_vertexCount; ++v)
                vertexStamps[v] = -1;
            stamp = 0;
        }
    } else {
        fitAlongAxesOfSubtree(node);
    }
}

void BVTree::refit(BVNode *node)
{
    // Children lie after their parents: backwards over the subtree's run
    // refits every child before its parent.
    const int begin = nodeIndex(node);
    for (int k = subtreeEnd(this, node) - 1; k >= begin; --k)
        refitNode(&m_BVTree[k]);
}

bool BVTree::refitInBox(BVNode *node, const lsVec3 &halfExtents, const lsTransform &boxTransform)
{
    enum { kApart = 0, kOverlapping = 1, kChanged = 2 };
    lsVec3 *normals = m_mesh->mNormals;
    int visited = 0;
    // Down: test each box reached against the query box (the node box in
    // the query frame); refit overlapping leaves at once, note overlapping
    // inner nodes.
    walkSubtree(node, [&](BVNode *n) {
        lsTransform relative;
        for (int a = 0; a < 3; ++a) {
            lsVec3 axis;
            boxTransform.transformVector(n->box.frame[a], axis);
            relative.m[a][0] = axis.x;
            relative.m[a][1] = axis.y;
            relative.m[a][2] = axis.z;
        }
        lsVec3 centre;
        boxTransform.transformPoint(n->box.frame[3], centre);
        relative.m[3][0] = centre.x;
        relative.m[3][1] = centre.y;
        relative.m[3][2] = centre.z;
        const lsVec3 extents(n->box.extents[0], n->box.extents[1], n->box.extents[2]);
        const int k = nodeIndex(n);
        if (OBBDisjoint(relative, halfExtents, extents) != 0) {
            m_marks[k] = kApart;
            return false;
        }
        if (BVNode::isLeaf(n)) {
            refitNode(n);
            if (normals)
                normals[n->triangle] = CxTriangleMeshComputeNormal(m_mesh, n->triangle);
            m_marks[k] = kChanged;
            return false;
        }
        m_marks[k] = kOverlapping;
        m_visited[visited++] = k;
        return true;
    });
    // Up: in reverse preorder every child is settled before its parent; both
    // children of an overlapping node were reached, so their marks are fresh.
    for (int v = visited - 1; v >= 0; --v) {
        BVNode *n = &m_BVTree[m_visited[v]];
        if (m_marks[nodeIndex(n->left)] == kChanged || m_marks[nodeIndex(n->right)] == kChanged) {
            refitNode(n);
            m_marks[m_visited[v]] = kChanged;
        }
    }
    return m_marks[nodeIndex(node)] == kChanged;
}

void BVTree::getDepth(const BVNode *node, int *minDepth, int *maxDepth, int depth) const
{
    int lowest = 1000000, highest = 0;
    const BVNode *n = node;
    int d = depth;
    for (;;) {
        if (!BVNode::isLeaf(n)) {
            n = n->left ? n->left : n->right;
            ++d;
            continue;
        }
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
        for (;;) {
            if (n == node) {
                *minDepth = lowest;
                *maxDepth = highest;
                return;
            }
            const BVNode *parent = n->parent;
            if (n == parent->left && parent->right) {
                n = parent->right;
                break;
            }
            n = parent;
            --d;
        }
    }
}
