/*
 * Finds where two triangle meshes touch by walking their two bounding-volume trees together from
 * the roots, using an explicit stack of node pairs. Node pairs whose boxes are separated are
 * dropped, inner nodes are split into their children, and pairs of leaves become triangle tests.
 * meshMeshIntersect first checks that both meshes are built and placed. It then runs one of two
 * walks: meshMeshTouch, which only asks whether the meshes touch and stops at the first
 * overlapping triangle pair, or collectMeshMesh, which gathers contacts under reduction settings
 * drawn from both meshes. For large meshes the collected normals are then normalised and pruned,
 * and the result normal is taken from the first contact.
 */
#include "kcd/src/mesh/ixtrianglemeshtrianglemesh.h"

#include <algorithm>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshmeshboxes.h"
#include "kcd/src/mesh/meshmeshleafcontacts.h"
#include "kcd/src/mesh/meshmeshplanarize.h"
#include "kcd/src/mesh/tritrioverlap.h"

namespace {

// The cap handed to meshMeshIntersect by the registered entry point; LokcContactSimplifyResult
// later cuts the result down to the request's own count.
const int kMaxContacts = 12;

// One pending pair: a is always a node of mesh A's tree, b a node of mesh B's.
struct NodePair {
    const BVNode *a;
    const BVNode *b;
};

// The pending node pairs of a walk, last in first out, so that pushing the
// second child's pair before the first's visits the trees depth first, first
// child first. A walk that splits one node per step holds at most one
// pending pair per level of its path, so heightA + heightB + 1 pairs are
// enough; up to kInline of them live here, more in one block from the
// memory hooks for the call.
class NodePairStack {
public:
    NodePairStack() = default;
    // The heap block exists only when reserve replaced the inline array, so only then is there
    // anything to release.
    ~NodePairStack()
    {
        if (items_ != inline_)
            KaMemoryAPI.destroy(items_);
    }
    // Copying is forbidden because items_ may point into this object's own inline_ array, and a
    // copy would keep pointing into the source.
    NodePairStack(const NodePairStack &) = delete;
    NodePairStack &operator=(const NodePairStack &) = delete;

    // Room for the walk of two trees; false (error 5) when it cannot be had.
    bool reserve(const BVTree *treeA, const BVTree *treeB)
    {
        // For example, heights 50 and 50 need 102 slots, which fit inline; heights 60 and 70 need
        // 132 and take a heap block.
        const long needed = static_cast<long>(treeA->getHeight()) + treeB->getHeight() + 2;
        if (needed <= kInline)
            return true;
        // The block holds exactly `needed` pairs and push never grows it, so the walks must stay
        // within this bound.
        void *block = KaMemoryAPI.create(sizeof(NodePair) * static_cast<size_t>(needed));
        if (!block) {
            LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, "NodePairStack");
            return false;
        }
        items_ = static_cast<NodePair *>(block);
        return true;
    }
    bool empty() const { return count_ == 0; }
    // There is no bounds check here; the walks rely on the room that reserve set up.
    void push(const BVNode *a, const BVNode *b) { items_[count_++] = NodePair{a, b}; }
    // Callers test empty() before every pop.
    NodePair pop() { return items_[--count_]; }

private:
    static const int kInline = 128;
    NodePair inline_[kInline];
    NodePair *items_ = inline_;
    int count_ = 0;
};

// A leaf (B's, or A's) against an inner node of the other tree: the flat
// leaf box leaves its third extent out.
bool leafAndBoxApart(const BVNode *leaf, const lsTransform &TL, const BVNode *node, const lsTransform &TN)
{
    // nodeBoxIsFlat chooses the separating-axis variant that ignores the leaf box's third extent.
    if (nodeBoxIsFlat(leaf))
        return obbSeparatedFlatBox(leaf->box, TL, node->box, TN) != 0;
    return obbSeparated(leaf->box, TL, node->box, TN) != 0;
}

// Precondition: the model's geometry really is a CxTriangleMesh, because the cast does not check
// it.
const CxTriangleMesh *meshOf(const LokcModel *model) { return static_cast<const CxTriangleMesh *>(model->mGeometry); }

void clearResult(LokcIntersectResult *result)
{
    // Besides the library clear, the normal is zeroed, so a result with no contacts reports a zero
    // normal.
    LokcIntersectResultClear(result);
    result->normal.clear();
}

} // namespace

bool meshMeshIsSmall(int countA, int countB)
{
    // For example, 100 and 15 triangles sum to 115 with one count under 20, so the pair is small.
    // 60 and 60 sum to 120, so it is not. 30 and 30 are not small either, because neither count is
    // under 20.
    return countA + countB < 120 && (countA < 20 || countB < 20);
}

int collectMeshMesh(LokcIntersectResult *result, const LokcTriangleMeshContactReduction &settings,
                    LokcModel *modelA, LokcModel *modelB, const lsTransform &TA, const lsTransform &TB, bool small)
{
    const CxTriangleMesh *meshA = meshOf(modelA), *meshB = meshOf(modelB);
    // If the stack cannot be had, the result stays as the caller cleared it and the caller sees no
    // contacts.
    NodePairStack stack;
    if (!stack.reserve(meshA->mTree, meshB->mTree))
        return 0;
    stack.push(meshA->mTree->root(), meshB->mTree->root());
    while (!stack.empty()) {
        const NodePair p = stack.pop();
        const BVNode *a = p.a, *b = p.b;
        // Four cases: both leaves are tested as triangles, both inner nodes split the larger one,
        // and a mixed pair splits the inner side.
        const bool leafA = BVNode::isLeaf(a), leafB = BVNode::isLeaf(b);
        if (leafA && leafB) {
            // The small variant feeds planarizeSmallMeshContacts after the walk.
            if (small)
                leafPairContactsSmall(result, settings, a, meshA, TA, b, meshB, TB);
            else
                leafPairContacts(result, settings, a, meshA, TA, b, meshB, TB);
        } else if (!leafA && !leafB) {
            if (obbSeparated(a->box, TA, b->box, TB))
                continue;
            // Split the larger box, so that the two stay comparable; B on a tie.
            if (nodeBoxSize(b) < nodeBoxSize(a)) {
                // The right child is pushed first so that the left child is popped and visited
                // first.
                stack.push(a->right, b);
                stack.push(a->left, b);
            } else {
                stack.push(a, b->right);
                stack.push(a, b->left);
            }
        } else if (!leafA) {
            // Here A is inner and B is a leaf, so only A can be split; B's flat leaf box is tested
            // against A's box.
            if (leafAndBoxApart(b, TB, a, TA))
                continue;
            stack.push(a->right, b);
            stack.push(a->left, b);
        } else {
            // Here A is a leaf and B is inner, the mirror image of the case above.
            if (leafAndBoxApart(a, TA, b, TB))
                continue;
            stack.push(a, b->right);
            stack.push(a, b->left);
        }
    }
    return small ? planarizeSmallMeshContacts(result, modelA, modelB, TA, TB) : 1;
}

bool meshMeshTouch(const BVTree *treeA, const BVTree *treeB, const lsTransform &TA, const lsTransform &TB)
{
    // The meshes come from the trees themselves, so this walk needs no model.
    const CxTriangleMesh *meshA = treeA->m_mesh, *meshB = treeB->m_mesh;
    NodePairStack stack;
    if (!stack.reserve(treeA, treeB))
        return false;
    stack.push(treeA->root(), treeB->root());
    while (!stack.empty()) {
        const NodePair p = stack.pop();
        const BVNode *a = p.a, *b = p.b;
        const bool leafA = BVNode::isLeaf(a), leafB = BVNode::isLeaf(b);
        if (leafA && leafB) {
            // The leaf boxes are tested first, so the six vertex transforms happen only for leaves
            // whose boxes overlap.
            if (obbSeparated(a->box, TA, b->box, TB))
                continue;
            const lsVec3 *p0, *p1, *p2;
            lsVec3 va[3], vb[3];
            // Both triangles are carried into the world frame so that TriTriOverlap compares them
            // in one frame.
            CxTriangleMeshGetTriangleVertices(meshA, a->triangle, &p0, &p1, &p2);
            TA.transformPoint(*p0, va[0]);
            TA.transformPoint(*p1, va[1]);
            TA.transformPoint(*p2, va[2]);
            CxTriangleMeshGetTriangleVertices(meshB, b->triangle, &p0, &p1, &p2);
            TB.transformPoint(*p0, vb[0]);
            TB.transformPoint(*p1, vb[1]);
            TB.transformPoint(*p2, vb[2]);
            if (TriTriOverlap(&va[0].x, &va[1].x, &va[2].x, &vb[0].x, &vb[1].x, &vb[2].x))
                return true; // the first overlapping pair answers
        } else if (!leafA && !leafB) {
            if (obbSeparated(a->box, TA, b->box, TB))
                continue;
            // Unlike collectMeshMesh, no box sizes are compared here.
            stack.push(a->right, b); // A is always the node split
            stack.push(a->left, b);
        } else if (!leafA) {
            if (leafAndBoxApart(b, TB, a, TA))
                continue;
            stack.push(a->right, b);
            stack.push(a->left, b);
        } else {
            if (leafAndBoxApart(a, TA, b, TB))
                continue;
            stack.push(a, b->right);
            stack.push(a, b->left);
        }
    }
    return false;
}

int meshMeshIntersect(LokcIntersectResult *result, int maxCount, LokcModel *modelA, LokcModel *modelB)
{
    const CxTriangleMesh *meshA = meshOf(modelA), *meshB = meshOf(modelB);
    bool ready = true;
    // Each mesh is checked on its own, so two unbuilt meshes give two reports.
    if (!CxTriangleMeshIsBuilt(meshA)) {
        LokcError(gLokcCoreErrorList, kLokcErrorMeshNotBuilt, "");
        ready = false;
    }
    if (!CxTriangleMeshIsBuilt(meshB)) {
        LokcError(gLokcCoreErrorList, kLokcErrorMeshNotBuilt, "");
        ready = false;
    }
    // The transforms are checked only when both meshes are built, so one call never reports both
    // kinds of failure.
    if (ready && (!modelA->mGlobalTM || !modelB->mGlobalTM)) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullTransform, "LokcTriangleMeshTriangleMeshIntersect");
        ready = false;
    }
    // The result is cleared on every path, failure included.
    clearResult(result);
    if (!ready) {
        result->touch = 0;
        return 0;
    }
    const lsTransform &TA = *lsTransformFromMatrix(modelA->mGlobalTM);
    const lsTransform &TB = *lsTransformFromMatrix(modelB->mGlobalTM);

    // Either a zero request capacity or a zero maxCount turns the call into a touch-only query
    // with no contacts.
    if (result->contactMaxCount <= 0 || maxCount <= 0) {
        const int touch = meshMeshTouch(meshA->mTree, meshB->mTree, TA, TB) ? 1 : 0;
        result->touch = touch;
        return touch;
    }

    const bool small = meshMeshIsSmall(meshA->mTriangleCount, meshB->mTriangleCount);
    LokcTriangleMeshContactReduction settings;
    settings.maxCount = maxCount;
    // Merging uses the smaller culling distance and the larger culling cosine, the stricter of
    // each. For example, distances 0.02 and 0.05 give 0.02, stored squared as 0.0004.
    const KaReal distance = std::min(meshA->mCullingDistance, meshB->mCullingDistance);
    settings.mergeDistanceSquared = distance * distance;
    settings.normalThreshold = std::max(meshA->mCullingCosine, meshB->mCullingCosine);
    // The return value is not used; if the stack fails, no contacts are added and the result
    // reports no touch.
    collectMeshMesh(result, settings, modelA, modelB, TA, TB, small);

    LokcContact *contacts = result->contacts;
    // Small meshes skip this step: their contacts already share the planarised normal.
    if (!small) {
        // A normal too short to give a direction removes its contact: the last
        // contact takes its slot and is examined in turn.
        for (int i = 0; i < result->contactCount;) {
            // The value normalize returns is compared with 1e-7. For example, with contacts [P, Q,
            // R] and Q too short, R moves into Q's slot, the count becomes 2, and R is then
            // checked.
            if (contacts[i].normal.normalize() < 1e-7)
                contacts[i] = contacts[--result->contactCount];
            else
                ++i;
        }
    }
    // With no contact left, the normal stays zero from clearResult.
    if (result->contactCount > 0)
        result->normal = contacts[0].normal;
    const int touch = result->contactCount > 0 ? 1 : 0;
    result->touch = touch;
    return touch;
}

int LokcTriangleMeshTriangleMeshIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    // The pair's first model is mesh A and its second is mesh B, which fixes the normal direction
    // and which index goes into each primitive slot.
    const int touch = meshMeshIntersect(result, kMaxContacts, pair->model1, pair->model2);
    // The touch was decided before simplification, so simplifying never changes the returned
    // value.
    LokcContactSimplifyResult(result);
    return touch;
}

int LokcTriangleMeshTriangleMeshRegister(void)
{
    LokcInteractions interactions;
    // Clearing first leaves every other function of the element empty, so the registration sets
    // the intersect function alone, with no broker.
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcTriangleMeshTriangleMeshIntersect;
    LokcInteractionTableSetElement(kLokcGeometryTriangleMesh, kLokcGeometryTriangleMesh, &interactions, nullptr);
    return 1;
}
