#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/mesh/bvtree.h"
#include "mesh_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_bvtree {

namespace {

using meshtest::Face;
using meshtest::Point;
using meshtest::TestMesh;

// Leaves below every node, from the array backwards (children follow parents).
std::vector<int> subtreeSizes(const BVTree *tree)
{
    std::vector<int> size(tree->getNodeTotal());
    for (int k = tree->getNodeTotal() - 1; k >= 0; --k) {
        const BVNode &n = tree->m_BVTree[k];
        size[k] = BVNode::isLeaf(&n) ? 1 : 1 + size[tree->nodeIndex(n.left)] + size[tree->nodeIndex(n.right)];
    }
    return size;
}

// The invariants of a built tree; `tolerance` is relative to the mesh's size.
void expectTreeInvariants(const TestMesh &m, KaReal tolerance, const char *what)
{
    const BVTree *tree = m.tree();
    ASSERT_NE(tree, nullptr) << what;
    const int n = m.count();
    ASSERT_EQ(tree->getNodeTotal(), 2 * n - 1) << what;
    EXPECT_EQ(tree->nodeCount, 2 * n - 2) << what;
    const std::vector<int> size = subtreeSizes(tree);
    EXPECT_EQ(size[0], 2 * n - 1) << what;
    EXPECT_EQ(tree->m_BVTree[0].parent, nullptr) << what;

    KaReal scale = 1;
    for (const lsVec3 &p : m.points)
        scale = std::max(scale, std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z))));

    std::vector<int> seen(n, 0);
    int failures = 0;
    for (int k = 0; k < tree->getNodeTotal(); ++k) {
        const BVNode &node = tree->m_BVTree[k];
        if (BVNode::isLeaf(&node)) {
            ASSERT_GE(node.triangle, 0) << what;
            ASSERT_LT(node.triangle, n) << what;
            ++seen[node.triangle];
        } else {
            // Preorder: the left child next, the right one after the left subtree.
            EXPECT_EQ(node.triangle, -1) << what;
            ASSERT_TRUE(node.left && node.right) << what << " node " << k;
            EXPECT_EQ(tree->nodeIndex(node.left), k + 1) << what;
            EXPECT_EQ(tree->nodeIndex(node.right), k + 1 + size[k + 1]) << what;
            EXPECT_EQ(node.left->parent, &node) << what;
            EXPECT_EQ(node.right->parent, &node) << what;
        }
        if (meshtest::orthonormalError(node.box) > 1e-12 && failures++ < 5)
            ADD_FAILURE() << what << ": axes of node " << k << " not orthonormal";
        // Every vertex of every triangle below lies in the box.
        for (int j = k; j < k + size[k]; ++j) {
            const int t = tree->m_BVTree[j].triangle;
            if (t < 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                const KaReal out = meshtest::outsideBox(node.box, m.points[m.faces[t][c]]);
                if (out > tolerance * scale && failures++ < 5)
                    ADD_FAILURE() << what << ": node " << k << " misses a corner of triangle " << t << " by " << out;
            }
        }
    }
    for (int t = 0; t < n; ++t)
        EXPECT_EQ(seen[t], 1) << what << " triangle " << t;
}

std::vector<std::pair<const char *, std::function<void(std::mt19937 &, std::vector<Point> &, std::vector<Face> &)>>>
meshKinds()
{
    return {
        {"random", [](std::mt19937 &rng, std::vector<Point> &p,
                      std::vector<Face> &f) { meshtest::randomSoup(rng, 600, 0.5, p, f); }},
        {"clustered", [](std::mt19937 &rng, std::vector<Point> &p,
                         std::vector<Face> &f) { meshtest::clusteredSoup(rng, 400, p, f); }},
        {"skewed", [](std::mt19937 &, std::vector<Point> &p, std::vector<Face> &f) { meshtest::skewedSoup(120, p, f); }},
        {"one triangle", [](std::mt19937 &rng, std::vector<Point> &p,
                            std::vector<Face> &f) { meshtest::randomSoup(rng, 1, 1, p, f); }},
    };
}

TEST(BVTree, DefaultTreesFitEveryNodeOnRandomClusteredAndSkewedMeshes)
{
    std::mt19937 rng(21);
    for (const auto &kind : meshKinds()) {
        std::vector<Point> points;
        std::vector<Face> faces;
        kind.second(rng, points, faces);
        TestMesh m(points, faces);
        ASSERT_EQ(m.build(), 1) << kind.first;
        expectTreeInvariants(m, 1e-12, kind.first);
        for (int k = 0; k < m.tree()->getNodeTotal(); ++k)
            ASSERT_EQ(m.tree()->m_BVTree[k].boxKind, kBVBoxFitted) << kind.first;
        EXPECT_EQ(m.tree()->obbSubtreeHeight, 999999999);
        EXPECT_EQ(m.tree()->triangleIndices, nullptr);

        // The root box as a transform.
        KaMatrix4 tm;
        KaVector3 extents;
        LokcTriangleMeshGetOrientedBoundingBox(m.geometry, tm, extents);
        const BVBox &root = m.tree()->root()->box;
        EXPECT_EQ(tm[4], root.frame[1].x);
        EXPECT_EQ(tm[14], root.frame[3].z);
        EXPECT_EQ(extents[2], root.extents[2]);
    }
}

TEST(BVTree, DeformableTreeOfFourTrianglesFitsOnlyItsLeaves)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int t = 0; t < 4; ++t)
        meshtest::addTriangle(points, faces, {3.0 * t, 0, 0}, {3.0 * t + 1, 0, 0}, {3.0 * t, 1, 0.2 * t});
    TestMesh m(points, faces);
    ASSERT_EQ(m.build(kLokcTriangleMeshDeformable), 1);
    expectTreeInvariants(m, 1e-12, "deformable");
    const BVTree *tree = m.tree();
    EXPECT_EQ(tree->obbSubtreeHeight, 1);
    EXPECT_EQ(tree->root()->boxKind, kBVBoxAxisAligned);
    EXPECT_EQ(tree->root()->left->boxKind, kBVBoxAxisAlignedFirst);
    EXPECT_EQ(tree->root()->right->boxKind, kBVBoxAxisAlignedFirst);
    for (const BVNode *pair : {tree->root()->left, tree->root()->right}) {
        EXPECT_EQ(pair->left->boxKind, kBVBoxFitted);
        EXPECT_EQ(pair->right->boxKind, kBVBoxFitted);
    }
    // The runs cover the permuted indices; distinct vertices numbered in order.
    EXPECT_EQ(tree->nodeRanges[0].count, 4);
    EXPECT_EQ(tree->nodeRanges[0].indices, tree->triangleIndices);
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(tree->cornerVertices[c], c);
    int minDepth, maxDepth;
    CxTriangleMeshGetOBBDepth(m.geometry, &minDepth, &maxDepth);
    EXPECT_EQ(minDepth, 2);
    EXPECT_EQ(maxDepth, 2);
}

TEST(BVTree, SplitsSeparateStackedTrianglesAndHalveCoincidentOnes)
{
    // Two parallel triangles one above the other.
    TestMesh stacked({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, {{0, 1, 2}, {3, 4, 5}});
    ASSERT_EQ(stacked.build(), 1);
    EXPECT_NE(stacked.tree()->root()->left->triangle, stacked.tree()->root()->right->triangle);

    // Five copies of one triangle: no axis separates them, so they are
    // dealt out by position, three to the front.
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int t = 0; t < 5; ++t)
        meshtest::addTriangle(points, faces, {0, 0, 0}, {2, 0, 0}, {0, 1, 1});
    TestMesh same(points, faces);
    ASSERT_EQ(same.build(), 1);
    expectTreeInvariants(same, 1e-12, "coincident");
    EXPECT_EQ(subtreeSizes(same.tree())[1], 5); // 3 leaves
}

TEST(BVTree, CornerTableSharesWeldedVertices)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface({0, 0, 0}, {1, 2, 3}, points, faces);
    TestMesh box(points, faces);
    ASSERT_EQ(box.build(kLokcTriangleMeshDeformable), 1);
    const BVTree *tree = box.tree();
    // Corner c refers to point faces[c/3][c%3]; equal points, equal numbers,
    // numbered in order of first appearance.
    int next = 0;
    std::vector<int> number(8, -1);
    for (int c = 0; c < 36; ++c) {
        int &expected = number[faces[c / 3][c % 3]];
        if (expected < 0)
            expected = next++;
        EXPECT_EQ(tree->cornerVertices[c], expected) << c;
    }
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ(tree->vertexStamps[v], -1);
}

// Moves every vertex, deforms, and checks the tree again: for default trees
// (fitted inner boxes refit from their leaves), deformable trees (merged
// inner boxes) and deformable trees with fitted inner boxes (stamps).
TEST(BVTree, DeformKeepsEveryBoxAroundItsMovedTriangles)
{
    struct Case {
        const char *name;
        int options;
        int height;
    } cases[] = {{"default", 0, -1}, {"deformable", kLokcTriangleMeshDeformable, -1},
                 {"deformable, fitted to height 4", kLokcTriangleMeshDeformable, 4}};
    std::mt19937 rng(33);
    for (const Case &c : cases) {
        std::vector<Point> points;
        std::vector<Face> faces;
        meshtest::randomSoup(rng, 300, 0.5, points, faces);
        TestMesh m(points, faces);
        ASSERT_EQ(m.build(c.options, c.height), 1);
        std::normal_distribution<KaReal> push(0, 0.3);
        for (int round = 0; round < 3; ++round) {
            for (lsVec3 &p : m.points)
                p += lsVec3(push(rng), push(rng), push(rng));
            CxTriangleMeshDeform(m.geometry);
            expectTreeInvariants(m, 1e-12, c.name);
        }
        for (int t = 0; t < m.count(); ++t)
            EXPECT_LT((m.normals[t] - m.computedNormal(t)).norm(), 1e-15) << c.name;
        // Local bounds follow the vertices.
        KaVector3 centre;
        KaReal radius;
        LokcTriangleMeshGetBSphere(m.geometry, centre, &radius);
        for (const lsVec3 &p : m.points)
            EXPECT_LE((p - lsVec3(centre[0], centre[1], centre[2])).norm(), radius * (1 + 1e-12));
    }
}

TEST(BVTree, DeformInABoxRefitsWhatOverlapsItAndNothingElse)
{
    std::mt19937 rng(44);
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::randomSoup(rng, 400, 0.3, points, faces);
    TestMesh m(points, faces);
    ASSERT_EQ(m.build(kLokcTriangleMeshDeformable), 1);
    const std::vector<BVNode> before(m.tree()->m_BVTree, m.tree()->m_BVTree + m.tree()->getNodeTotal());

    // Lift every triangle lying wholly in x < -2 by 0.1 (it stays in the query box).
    std::vector<bool> moved(m.points.size(), false);
    for (const Face &f : m.faces)
        if (m.points[f[0]].x < -2 && m.points[f[1]].x < -2 && m.points[f[2]].x < -2)
            for (int v : f)
                moved[v] = true;
    for (size_t v = 0; v < m.points.size(); ++v)
        if (moved[v])
            m.points[v].z += 0.1;
    CxTriangleMeshDeformInBoundingBox(m.geometry, -10, -10, -10, -2, 10, 10);
    expectTreeInvariants(m, 1e-12, "in a box");

    // Boxes that do not overlap the query box are untouched.
    const BVTree *tree = m.tree();
    int untouched = 0;
    for (int k = 0; k < tree->getNodeTotal(); ++k) {
        const BVBox &b = tree->m_BVTree[k].box;
        KaReal lowX = b.frame[3].x - b.extents[0] * std::fabs(b.frame[0].x) - b.extents[1] * std::fabs(b.frame[1].x) -
                      b.extents[2] * std::fabs(b.frame[2].x);
        if (lowX > -2 + 1e-9) {
            ++untouched;
            EXPECT_EQ(std::memcmp(&b, &before[k].box, sizeof(BVBox)), 0) << k;
        }
    }
    EXPECT_GT(untouched, 100);
    // Normals of refit triangles follow their vertices.
    for (int t = 0; t < m.count(); ++t)
        if (moved[m.faces[t][0]]) {
            EXPECT_LT((m.normals[t] - m.computedNormal(t)).norm(), 1e-15);
        }
}

// A skewed mesh makes a tree as deep as its triangle count. Its build, refit
// and walks run in a thread with a 64 KiB stack: nothing may recurse per level.
TEST(BVTree, SkewedTreeAsDeepAsItsTrianglesNeedsNoDeepStack)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::skewedSoup(500, points, faces);
    TestMesh m(points, faces);
    struct Work {
        TestMesh *mesh;
        int built;
        int minDepth, maxDepth;
    } work = {&m, 0, 0, 0};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void *arg) -> void * {
                      Work *w = static_cast<Work *>(arg);
                      w->built = w->mesh->build();
                      CxTriangleMeshDeform(w->mesh->geometry);
                      CxTriangleMeshDeformInBoundingBox(w->mesh->geometry, -1, -1, -1, 1e300, 1e300, 1e300);
                      CxTriangleMeshGetOBBDepth(w->mesh->geometry, &w->minDepth, &w->maxDepth);
                      return nullptr;
                  },
                  &work),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(work.built, 1);
    EXPECT_EQ(work.minDepth, 1);
    EXPECT_GE(work.maxDepth, 400);
    EXPECT_EQ(m.tree()->getHeight(), work.maxDepth);
}

} // namespace

} // namespace test_bvtree
