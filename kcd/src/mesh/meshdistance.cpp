/*
 * Computes bracketed distances between a triangle mesh and either a second mesh or a sphere, box
 * or cylinder, by best-first descent of the meshes' box trees. Each entry point first checks the
 * models. It then builds a context holding one shape's frame relative to the other and runs a
 * search. The search pops the entry of smallest lower bound from a DistanceHeap and splits it into
 * children bounded by pairBounds or nodeBounds. Finally the entry point copies the bounds and
 * triangles into the result and measures the chosen triangles again to get their points.
 */
#include "kcd/src/mesh/meshdistance.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/primitives/boxtriangledistance.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/trianglepairdistance.h"

namespace {

// A binary heap in a growable array from the memory hooks, smallest lower
// bound on top; freed when it goes out of scope.
template <class Entry> class DistanceHeap {
public:
    // The name only labels the allocation-failure error; the pointer is kept, so the string must
    // outlive the heap.
    explicit DistanceHeap(const char *name) : name_(name) {}
    ~DistanceHeap() { KaMemoryAPI.destroy(entries_); }
    DistanceHeap(const DistanceHeap &) = delete;
    DistanceHeap &operator=(const DistanceHeap &) = delete;

    bool empty() const { return count_ == 0; }
    // Valid only while the heap is not empty. The reference points into the array, so it goes
    // stale after the next push (which may resize the array) or pop (which overwrites slot 0).
    const Entry &top() const { return entries_[0]; }
    // Set by the first failed grow and never cleared.
    bool failed() const { return failed_; }

    // False (error 5, once) when the array cannot grow.
    bool push(Entry entry)
    {
        if (count_ == capacity_ && !grow())
            return false;
        // Stamping the order here gives each entry of one heap a distinct value, so before is a
        // total order and entries with equal bounds leave in push order.
        entry.order = pushed_++;
        int i = count_++;
        // Sift up: each parent that does not come after the entry moves down into the hole, so the
        // entry is written only once, at its final slot.
        while (i > 0) {
            const int parent = (i - 1) / 2;
            if (!before(entry, entries_[parent]))
                break;
            entries_[i] = entries_[parent];
            i = parent;
        }
        entries_[i] = entry;
        return true;
    }
    // Requires a non-empty heap: returns the top and refills the root hole with the last entry,
    // sifted down.
    Entry pop()
    {
        const Entry result = entries_[0];
        const Entry last = entries_[--count_];
        int i = 0;
        for (;;) {
            int child = 2 * i + 1;
            if (child >= count_)
                break;
            if (child + 1 < count_ && before(entries_[child + 1], entries_[child]))
                ++child;
            // Moving the smaller child up keeps every parent before both of its children.
            if (!before(entries_[child], last))
                break;
            entries_[i] = entries_[child];
            i = child;
        }
        // When the heap is now empty, last was the popped top itself and has no slot left to fill.
        if (count_ > 0)
            entries_[i] = last;
        return result;
    }

private:
    static bool before(const Entry &a, const Entry &b)
    {
        if (a.lower != b.lower)
            return a.lower < b.lower;
        if (a.upper != b.upper)
            return a.upper < b.upper;
        return a.order < b.order;
    }
    bool grow()
    {
        // Capacities run 64, 128, 256, ..., so n pushes cost only about log2(n / 64) resizes.
        const int capacity = capacity_ ? 2 * capacity_ : 64;
        void *grown = KaMemoryAPI.resize(entries_, sizeof(Entry) * static_cast<size_t>(capacity));
        if (!grown) {
            // Reported once only, although every later push that needs to grow still fails.
            if (!failed_)
                LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, name_);
            failed_ = true;
            return false;
        }
        entries_ = static_cast<Entry *>(grown);
        capacity_ = capacity;
        return true;
    }

    Entry *entries_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    uint64_t pushed_ = 0;
    bool failed_ = false;
    const char *name_;
};

// Radius of the ball about the box centre that holds the whole box; extents (1, 2, 2) give 3.
KaReal halfDiagonal(const BVBox &box)
{
    return std::sqrt(box.extents[0] * box.extents[0] + box.extents[1] * box.extents[1] +
                     box.extents[2] * box.extents[2]);
}

// The box's own frame as a transform (rows its axes, row 3 its centre).
lsTransform boxFrame(const BVBox &box)
{
    lsTransform t;
    for (int i = 0; i < 4; ++i) {
        t.m[i][0] = box.frame[i].x;
        t.m[i][1] = box.frame[i].y;
        t.m[i][2] = box.frame[i].z;
        // The last column (0, 0, 0, 1) makes the centre row the translation of an affine
        // transform.
        t.m[i][3] = i == 3 ? 1 : 0;
    }
    return t;
}

// Returns the stored normal when the mesh has them, else one computed into `computed`. The result
// may point at that variable, so it must outlive every use of the pointer.
const lsVec3 *triangleNormal(const CxTriangleMesh *mesh, int t, lsVec3 &computed)
{
    if (mesh->mNormals)
        return mesh->mNormals + t;
    computed = CxTriangleMeshComputeNormal(mesh, t);
    return &computed;
}

// Names a triangle under an inner entry of a stopped search; the loop ends at the first node with
// no left child.
BVNode *leftmostLeaf(BVNode *node)
{
    while (node->left)
        node = node->left;
    return node;
}

// Rejects a mesh with no tree or no triangles, so the searches can always read a root and reach a
// leaf.
bool meshReady(const LokcModel *model, const char *context)
{
    const CxTriangleMesh *mesh = static_cast<const CxTriangleMesh *>(model->mGeometry);
    if (!mesh->mTree || mesh->mTriangleCount < 1) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, context);
        return false;
    }
    return true;
}

// ---- Mesh against mesh ----

struct MeshPairContext {
    const CxTriangleMesh *mesh1;
    const CxTriangleMesh *mesh2;
    lsTransform M; // mesh 2's coordinates into mesh 1's
};

void pairBounds(const MeshPairContext &c, BVPairDist &e)
{
    const BVNode *a = e.first, *b = e.second;
    if (BVNode::isLeaf(a) && BVNode::isLeaf(b)) {
        const lsVec3 *a0, *a1, *a2, *b0, *b1, *b2;
        CxTriangleMeshGetTriangleVertices(c.mesh1, a->triangle, &a0, &a1, &a2);
        CxTriangleMeshGetTriangleVertices(c.mesh2, b->triangle, &b0, &b1, &b2);
        lsVec3 na, nbLocal, nb, pb[3];
        const lsVec3 *normalA = triangleNormal(c.mesh1, a->triangle, na);
        // Mesh 2's normal and vertices are carried by M into mesh 1's coordinates, where the pair
        // is compared; mesh 1's data stays local.
        c.M.transformVector(*triangleNormal(c.mesh2, b->triangle, nbLocal), nb);
        c.M.transformPoint(*b0, pb[0]);
        c.M.transformPoint(*b1, pb[1]);
        c.M.transformPoint(*b2, pb[2]);
        TrianglePairDistance pair(a0, a1, a2, normalA, &pb[0], &pb[1], &pb[2], &nb);
        // A leaf pair is exact, so its spread upper - lower is zero.
        e.lower = e.upper = pair.distance();
        return;
    }
    // b's box in a's box frame.
    lsVec3 centre, t;
    // In a's box frame a's axes are the coordinate axes, so a's extent along u is simply the sum
    // of |u_i| times e_i.
    c.M.transformPoint(b->box.frame[3], centre);
    const lsTransform frameA = boxFrame(a->box);
    frameA.inverseTransformPoint(centre, t);
    const KaReal D = t.norm();
    lsVec3 u(0, 0, 0);
    // Coincident centres leave u zero, so both extents are 0 and the lower bound becomes D = 0.
    if (D > 0)
        u = t * (1 / D);
    KaReal ea = 0, eb = 0;
    for (int i = 0; i < 3; ++i) {
        ea += std::fabs(u[i]) * a->box.extents[i];
        lsVec3 axis, local;
        c.M.transformVector(b->box.frame[i], axis);
        frameA.inverseRotate(axis, local);
        eb += std::fabs(u.dot(local)) * b->box.extents[i];
    }
    // This bound is negative when the shapes overlap along the line. Example: D = 10, a's extents
    // (1, 1, 1) and u = (1, 0, 0) give ea = 1; an aligned b with extents (2, 0.5, 0.5) gives eb =
    // 2. Lower is 7, upper is 10 + 1.732 + 2.121 = 13.853.
    e.lower = D - (ea + eb);
    e.upper = D + halfDiagonal(a->box) + halfDiagonal(b->box);
}

// The defaults are what a search whose queue empties reports.
struct MeshPairSearch {
    int triangle1 = -1, triangle2 = -1;
    KaReal distance = DBL_MAX, upperBound = DBL_MAX;
};

MeshPairSearch meshMeshBestFirstSearch(const MeshPairContext &c, const LokcDistanceRequest &request)
{
    MeshPairSearch out;
    DistanceHeap<BVPairDist> queue("BVPairQueue");
    KaReal best = DBL_MAX;
    BVPairDist root{c.mesh1->mTree->root(), c.mesh2->mTree->root(), 0, 0, 0, 0};
    pairBounds(c, root);
    // When the first push fails, the result is lower bound 0 with the upper bound still DBL_MAX
    // and no triangles.
    if (!queue.push(root)) {
        out.distance = 0;
        return out;
    }
    best = root.upper;
    while (!queue.empty()) {
        const BVPairDist &top = queue.top();
        // The search continues only while the top entry can still change the answer. A leaf pair
        // on top has zero spread, so unless lower times the tolerance is negative it fails this
        // test and is reported by the code after the loop.
        if (!(top.upper > request.nearLimit && top.lower < request.farLimit &&
              top.lower * request.relativeTolerance < top.upper - top.lower))
            break;
        const BVPairDist e = queue.pop();
        const bool leaf1 = BVNode::isLeaf(e.first), leaf2 = BVNode::isLeaf(e.second);
        if (leaf1 && leaf2) {
            out.triangle1 = e.first->triangle;
            out.triangle2 = e.second->triangle;
            out.distance = out.upperBound = e.lower;
            return out;
        }
        // With both nodes inner, balance alternates the side: 0 splits mesh 1 (giving -1), then -1
        // splits mesh 2 (giving 0). A leaf on one side always sends the split to the other side.
        const bool expandSecond = leaf1 || (!leaf2 && e.balance < 0);
        BVPairDist children[2];
        for (int k = 0; k < 2; ++k) {
            BVPairDist &child = children[k];
            if (expandSecond) {
                child.first = e.first;
                child.second = k == 0 ? e.second->left : e.second->right;
                child.balance = e.balance + 1;
            } else {
                child.first = k == 0 ? e.first->left : e.first->right;
                child.second = e.second;
                child.balance = e.balance - 1;
            }
            pairBounds(c, child);
            // Lowering best before the prune test lets the first child's upper bound prune the
            // second child. A child never prunes itself, because its lower bound is not above its
            // upper bound.
            if (child.upper < best)
                best = child.upper;
            // On a failed push the search answers with lower bound 0 and the best upper bound
            // found so far.
            if (child.lower <= best && !queue.push(child)) {
                out.distance = 0;
                out.upperBound = best;
                return out;
            }
        }
    }
    if (queue.empty())
        return out;
    const BVPairDist &top = queue.top();
    out.distance = top.lower;
    out.upperBound = top.upper;
    // For a leaf, leftmostLeaf returns the node itself, so a stopped leaf pair names its own
    // triangles.
    out.triangle1 = leftmostLeaf(top.first)->triangle;
    out.triangle2 = leftmostLeaf(top.second)->triangle;
    return out;
}

// ---- Mesh against a primitive ----

struct MeshPrimitiveContext {
    LokcGeometry *primitive;
    const CxTriangleMesh *mesh;
    lsTransform P; // mesh coordinates into the primitive's frame
};

// The exact distance of triangle t and the primitive when below `bound`,
// else a value above the bound; the points (primitive frame) when wanted.
KaReal leafDistance(const MeshPrimitiveContext &c, int t, KaReal bound, LokcDistanceResult *record)
{
    const lsVec3 *v0, *v1, *v2;
    CxTriangleMeshGetTriangleVertices(c.mesh, t, &v0, &v1, &v2);
    record->distance = bound;
    // A mesh without stored normals passes null for the normal.
    LokcPrimitiveTriangleDistance(c.primitive, v0, v1, v2, c.mesh->mNormals ? c.mesh->mNormals + t : nullptr, c.P,
                                  record);
    return record->distance;
}

// B is the shared best upper bound: inner nodes lower it with their own upper bound, while leaves
// only read it as their measuring cut-off.
void nodeBounds(const MeshPrimitiveContext &c, BVDist &e, KaReal &B)
{
    const BVNode *node = e.node;
    if (BVNode::isLeaf(node)) {
        // Measured against a bound just above B, so a triangle at exactly B
        // is measured and goes before the ones that stopped at the bound.
        LokcDistanceResult record;
        const KaReal bound = B < DBL_MAX ? std::nextafter(B, DBL_MAX) : DBL_MAX;
        e.lower = e.upper = leafDistance(c, node->triangle, bound, &record);
        return;
    }
    lsVec3 t;
    // In the primitive frame the primitive's centre is the origin, so t itself is the centre line
    // and D is its length.
    c.P.transformPoint(node->box.frame[3], t);
    const KaReal D = t.norm();
    lsVec3 u(0, 0, 0);
    if (D > 0)
        u = t * (1 / D);
    KaReal en = 0;
    for (int i = 0; i < 3; ++i) {
        lsVec3 axis;
        c.P.transformVector(node->box.frame[i], axis);
        en += std::fabs(u.dot(axis)) * node->box.extents[i];
    }
    const KaReal rn = halfDiagonal(node->box);
    KaReal ep;
    bool inside;
    const int type = c.primitive->mID;
    // Box: the primitive's half extents projected on u. The node counts as inside when its ball
    // fits within each half extent.
    if (type == kLokcGeometryBox) {
        const KaReal *h = LokcBoxGetRadii(c.primitive);
        ep = std::fabs(u.x) * h[0] + std::fabs(u.y) * h[1] + std::fabs(u.z) * h[2];
        inside = std::fabs(t.x) + rn < h[0] && std::fabs(t.y) + rn < h[1] && std::fabs(t.z) + rn < h[2];
    } else if (type == kLokcGeometryCylinder) {
        const KaReal R = LokcCylinderGetRadius(c.primitive), H = LokcCylinderGetHalfHeight(c.primitive);
        // The cylinder's axis is z: radius times u's length in the xy plane, plus the half height
        // times |u_z|.
        ep = R * std::sqrt(u.x * u.x + u.y * u.y) + H * std::fabs(u.z);
        inside = std::sqrt(t.x * t.x + t.y * t.y) + rn < R && std::fabs(t.z) + rn < H;
    } else {
        const KaReal r = LokcSphereGetRadius(c.primitive);
        ep = r;
        inside = D + rn < r;
    }
    // Inside puts every triangle of the node within the primitive, where the signed distance is
    // not above 0.
    e.upper = inside ? 0 : D + rn;
    // Example: a sphere of r = 1 and a node 5 away with aligned extents (1, 1, 1) and u = (1, 0,
    // 0). Then en = 1 and ep = 1, so lower is 3 and upper is 5 + 1.732 = 6.732.
    e.lower = D - en - ep;
    if (e.upper < B)
        B = e.upper;
}

struct MeshPrimitiveSearch {
    int triangle = -1;
    KaReal distance = DBL_MAX, upperBound = DBL_MAX;
};

MeshPrimitiveSearch meshPrimitiveBestFirstSearch(const MeshPrimitiveContext &c, const LokcDistanceRequest &request)
{
    MeshPrimitiveSearch out;
    DistanceHeap<BVDist> queue("BVDistQueue");
    KaReal B = DBL_MAX;
    BVDist root{c.mesh->mTree->root(), 0, 0, 0};
    nodeBounds(c, root, B);
    if (!queue.push(root)) {
        out.distance = 0;
        return out;
    }
    // `pushing` is a second best upper bound that also takes leaf values and prunes children. B,
    // which only inner nodes lower, drives the stop test and the leaf cut-off.
    KaReal pushing = B;
    while (!queue.empty()) {
        const BVDist &top = queue.top();
        // Unlike the mesh pair search, the near and spread tests use B instead of the top's upper
        // bound. With tolerance 0 a leaf pops only when its value lies strictly below B.
        if (!(request.nearLimit < B && top.lower < request.farLimit &&
              top.lower * request.relativeTolerance < B - top.lower))
            break;
        const BVDist e = queue.pop();
        if (BVNode::isLeaf(e.node)) {
            out.triangle = e.node->triangle;
            out.distance = e.lower;
            out.upperBound = e.upper;
            return out;
        }
        BVNode *children[2] = {e.node->left, e.node->right};
        for (BVNode *node : children) {
            BVDist child{node, 0, 0, 0};
            // The first child may lower B, so the second child's leaf is measured against the
            // tighter cut-off.
            nodeBounds(c, child, B);
            if (child.upper < pushing)
                pushing = child.upper;
            if (child.lower <= pushing && !queue.push(child)) {
                out.distance = 0;
                out.upperBound = pushing;
                return out;
            }
        }
    }
    if (queue.empty())
        return out;
    const BVDist &top = queue.top();
    out.distance = top.lower;
    out.upperBound = top.upper;
    // A search stopped on an inner node names no triangle.
    out.triangle = BVNode::isLeaf(top.node) ? top.node->triangle : -1;
    return out;
}

bool isMesh(const LokcModel *model) { return model->mGeometry->mID == kLokcGeometryTriangleMesh; }

// Preset so that every early return leaves unanswered values; the points are left as they were.
void unanswered(LokcDistanceResult *result)
{
    result->distance = DBL_MAX;
    result->upperBound = DBL_MAX;
    result->triangle1 = result->triangle2 = -1;
}

} // namespace

KaReal LokcTriangleMeshWitnessPoints(const CxTriangleMesh *mesh1, int t1, const lsTransform &T1,
                                     const CxTriangleMesh *mesh2, int t2, const lsTransform &T2, lsVec3 &point1,
                                     lsVec3 &point2)
{
    const lsVec3 *a[3], *b[3];
    CxTriangleMeshGetTriangleVertices(mesh1, t1, &a[0], &a[1], &a[2]);
    CxTriangleMeshGetTriangleVertices(mesh2, t2, &b[0], &b[1], &b[2]);
    lsVec3 pa[3], pb[3], na, nb, n1, n2;
    for (int k = 0; k < 3; ++k) {
        T1.transformPoint(*a[k], pa[k]);
        T2.transformPoint(*b[k], pb[k]);
    }
    // Both triangles and their normals are carried into the world before comparison, so the points
    // come out in world coordinates.
    T1.transformVector(*triangleNormal(mesh1, t1, n1), na);
    T2.transformVector(*triangleNormal(mesh2, t2, n2), nb);
    TrianglePairDistance pair(&pa[0], &pa[1], &pa[2], &na, &pb[0], &pb[1], &pb[2], &nb);
    return pair.closestPoints(point1, point2);
}

void LokcTriangleMeshApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request,
                                         LokcDistanceResult *result)
{
    unanswered(result);
    LokcModel *m1 = pair->model1, *m2 = pair->model2;
    if (!m1->mGlobalTM || !m2->mGlobalTM) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, "LokcTriangleMeshApproximateDistance");
        return;
    }
    if (!meshReady(m1, "CxTriangleMesh") || !meshReady(m2, "CxTriangleMesh"))
        return;
    const lsTransform &T1 = *lsTransformFromMatrix(m1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(m2->mGlobalTM);
    MeshPairContext c;
    c.mesh1 = static_cast<const CxTriangleMesh *>(m1->mGeometry);
    c.mesh2 = static_cast<const CxTriangleMesh *>(m2->mGeometry);
    c.M.multiply(T2, T1);
    const MeshPairSearch s = meshMeshBestFirstSearch(c, *request);
    result->distance = s.distance;
    result->upperBound = s.upperBound;
    result->triangle1 = s.triangle1;
    result->triangle2 = s.triangle2;
    // The distance returned by the witness pass is dropped, so result->distance stays the search's
    // value.
    if (s.triangle1 >= 0 && s.triangle2 >= 0)
        LokcTriangleMeshWitnessPoints(c.mesh1, s.triangle1, T1, c.mesh2, s.triangle2, T2, result->point1,
                                      result->point2);
}

void LokcTriangleMeshDistance(LokcModelPair *pair, LokcDistanceResult *result)
{
    LokcDistanceRequest request;
    // Runs the approximate search with the defaults set by LokcDistanceRequestInit.
    LokcDistanceRequestInit(&request);
    LokcTriangleMeshApproximateDistance(pair, &request, result);
}

void LokcTriangleMeshPrimitiveApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request,
                                                  LokcDistanceResult *result)
{
    unanswered(result);
    LokcModel *meshModel = pair->model1, *primitiveModel = pair->model2;
    // A pair that arrives primitive first (its table element was given no
    // swap flag) is measured the same way and handed back in its own order.
    const bool swapped = !isMesh(meshModel) && isMesh(primitiveModel);
    if (swapped)
        std::swap(meshModel, primitiveModel);
    if (!meshModel->mGlobalTM || !primitiveModel->mGlobalTM) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, "LokcTriangleMeshPrimitiveApproximateDistance");
        return;
    }
    if (!meshReady(meshModel, "CxTriangleMesh"))
        return;
    const int type = primitiveModel->mGeometry->mID;
    // Any other primitive type leaves distance at DBL_MAX, sets upperBound to -DBL_MAX and reports
    // no error.
    if (type != kLokcGeometrySphere && type != kLokcGeometryBox && type != kLokcGeometryCylinder) {
        result->upperBound = -DBL_MAX;
        return;
    }
    const lsTransform &T1 = *lsTransformFromMatrix(meshModel->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(primitiveModel->mGlobalTM);
    MeshPrimitiveContext c;
    c.primitive = primitiveModel->mGeometry;
    c.mesh = static_cast<const CxTriangleMesh *>(meshModel->mGeometry);
    c.P.multiply(T1, T2);
    const MeshPrimitiveSearch s = meshPrimitiveBestFirstSearch(c, *request);
    result->distance = s.distance;
    result->upperBound = s.upperBound;
    if (s.triangle >= 0) {
        LokcDistanceResult record;
        // Measured again with no cut-off, so record holds a full distance and its points rather
        // than a value stopped at the search's bound.
        leafDistance(c, s.triangle, DBL_MAX, &record);
        // A search stopped on a leaf measured only against its bound: its
        // lower bound stays the answer when the triangle lies farther.
        if (record.distance < result->distance)
            result->distance = record.distance;
        lsVec3 onTriangle, onPrimitive;
        // The record's points are in the primitive frame, so T2, the primitive's world transform,
        // carries both of them into the world.
        T2.transformPoint(record.point2, onTriangle);
        T2.transformPoint(record.point1, onPrimitive);
        // Points and triangle index follow the pair's own order; the other triangle index stays -1
        // from unanswered.
        result->point1 = swapped ? onPrimitive : onTriangle;
        result->point2 = swapped ? onTriangle : onPrimitive;
    }
    if (swapped)
        result->triangle2 = s.triangle;
    else
        result->triangle1 = s.triangle;
}

void LokcRegisterMeshPrimitiveApproximateDistances(void)
{
    const int mesh = kLokcGeometryTriangleMesh;
    // Only the mesh-first order of each type pair is set here.
    LokcInteractionTableSetApproximateDistanceFn(mesh, kLokcGeometrySphere, LokcTriangleMeshPrimitiveApproximateDistance);
    LokcInteractionTableSetApproximateDistanceFn(mesh, kLokcGeometryBox, LokcTriangleMeshPrimitiveApproximateDistance);
    LokcInteractionTableSetApproximateDistanceFn(mesh, kLokcGeometryCylinder,
                                                 LokcTriangleMeshPrimitiveApproximateDistance);
}

// Sets the same approximate slots again; no separate exact function is registered for
// mesh-primitive pairs.
void LokcRegisterMeshPrimitiveDistances(void) { LokcRegisterMeshPrimitiveApproximateDistances(); }

void LokcRegisterTriangleMeshApproximateDistance(void)
{
    LokcInteractionTableSetApproximateDistanceFn(kLokcGeometryTriangleMesh, kLokcGeometryTriangleMesh,
                                                 LokcTriangleMeshApproximateDistance);
}

void LokcRegisterTriangleMeshDistance(void)
{
    // Only the exact slot is set here; the approximate slot comes from the function above.
    LokcInteractionTableSetDistanceFn(kLokcGeometryTriangleMesh, kLokcGeometryTriangleMesh, LokcTriangleMeshDistance);
}
