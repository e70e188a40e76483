/*
 * Casts a world segment against a built triangle mesh model and reports its nearest crossing. The
 * segment's ends are taken into the mesh frame so they can be tested against the oriented boxes of
 * the bounding volume tree. The tree is walked depth first without a stack. Each leaf whose box
 * the segment meets has its triangle and stored normal taken to world and tested there, so the
 * position, normal and distance come out in world units. One segment parameter, shared by every
 * triangle test, holds the nearest crossing found so far. Registration installs the function for
 * the triangle mesh type id.
 */
#include "kcd/src/mesh/ixtrianglemeshlinesegment.h"

#include <cmath>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/segmenttriangle.h"

namespace {

lsVec3 meshSegmentPoint(const KaVector3 p) { return lsVec3(p[0], p[1], p[2]); }

// The segment a -> b (in the box's centred frame) against the box of half
// extents e: separating axes are the box's three axes and their cross
// products with the segment.
bool segmentMissesBox(const lsVec3 &a, const lsVec3 &b, const KaReal e[3])
{
    // Midpoint and half direction: a box axis separates when the midpoint's distance along it
    // exceeds the box's half extent plus the segment's half projection. Example: e = 1, m.x = 3,
    // w.x = 1 gives 3 > 2, a miss.
    const lsVec3 m = (a + b) * 0.5, w = (b - a) * 0.5;
    const lsVec3 aw(std::fabs(w.x), std::fabs(w.y), std::fabs(w.z));
    for (int i = 0; i < 3; ++i)
        if (std::fabs(m[i]) > e[i] + aw[i])
            return true;
    // The other three axes are the box axes crossed with w; each compares the midpoint's
    // projection with the projected radii of box and segment.
    return std::fabs(m.y * w.z - m.z * w.y) > e[1] * aw.z + e[2] * aw.y ||
           std::fabs(m.x * w.z - m.z * w.x) > e[0] * aw.z + e[2] * aw.x ||
           std::fabs(m.x * w.y - m.y * w.x) > e[0] * aw.y + e[1] * aw.x;
}

// p in the box's centred frame: its components along the box's axes.
lsVec3 inBoxFrame(const BVBox &box, const lsVec3 &p)
{
    // frame[3] serves as the box centre and frame[0..2] as its axes, all in the mesh frame.
    const lsVec3 r = p - box.frame[3];
    return lsVec3(r.dot(box.frame[0]), r.dot(box.frame[1]), r.dot(box.frame[2]));
}

} // namespace

int LokcTriangleMeshLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                LokcLineSegmentResult *result)
{
    if (!model || !model->mGeometry || model->mGeometry->mID != kLokcGeometryTriangleMesh || !model->mGlobalTM ||
        !p0 || !p1 || !result)
        return 0;
    const CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(model->mGeometry);
    if (!CxTriangleMeshIsBuilt(mesh)) {
        LokcError(gLokcCoreErrorList, kLokcErrorMeshNotBuilt, " (LokcTriangleMeshLineSegment)");
        return 0;
    }
    const lsTransform &tm = *lsTransformFromMatrix(model->mGlobalTM);
    const lsVec3 w0 = meshSegmentPoint(p0), w1 = meshSegmentPoint(p1);
    // The node boxes live in the mesh frame, so only the box tests use these; the triangle tests
    // use the world ends.
    lsVec3 a, b;
    tm.inverseTransformPoint(w0, a);
    tm.inverseTransformPoint(w1, b);
    const lsVec3 d = w1 - w0;
    const KaReal length = d.norm();
    // Segment parameter of the nearest crossing so far; 2 lies past the segment's end, so the call
    // returns 0 unless a test brings it to 1 or less.
    KaReal best = 2;

    // Depth first, left before right, along the parent links: no stack, so
    // a tree as deep as its triangle count costs nothing more.
    const BVNode *top = mesh->mTree->root();
    const BVNode *node = top;
    for (;;) {
        bool descend = false;
        if (!segmentMissesBox(inBoxFrame(node->box, a), inBoxFrame(node->box, b), node->box.extents)) {
            if (BVNode::isLeaf(node)) {
                const int t = node->triangle;
                const lsVec3 *p, *q, *r;
                CxTriangleMeshGetTriangleVertices(mesh, t, &p, &q, &r);
                lsVec3 wp, wq, wr, wn, hit;
                tm.transformPoint(*p, wp);
                tm.transformPoint(*q, wq);
                tm.transformPoint(*r, wr);
                tm.transformVector(mesh->mNormals[t], wn);
                KaReal distance;
                // Passing best lets each test measure against the nearest crossing so far; the
                // result fields are overwritten on each success.
                if (SegmentTriangleIntersect(wp, wq, wr, wn, w0, w1, d, length, &best, &hit, &distance)) {
                    result->position = hit;
                    result->distance = distance;
                    result->normal = wn;
                    result->faceIndex = t;
                }
            } else {
                descend = true;
            }
        }
        if (descend) {
            node = node->left;
            continue;
        }
        // Climb: a left child passes on to its right sibling, a right child moves up, and reaching
        // the root ends the walk.
        for (;;) {
            if (node == top)
                return best <= 1 ? 1 : 0;
            const BVNode *parent = node->parent;
            if (node == parent->left) {
                node = parent->right;
                break;
            }
            node = parent;
        }
    }
}

void LokcTriangleMeshRegisterLineSegment(void)
{
    LokcSetLineSegmentFn(kLokcGeometryTriangleMesh, LokcTriangleMeshLineSegment);
}
