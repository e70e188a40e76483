#include "kcd/src/mesh/ixtrianglemeshsurfaces.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/heightfieldground.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/mesh/meshtrianglecontacts.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace {

enum { kMeshReductionCount = 12 };

// The other geometry's current triangle in mesh coordinates.
struct OtherTriangle {
    lsVec3 corners[3];
    CxTriangle triangle;
    OtherTriangle()
    {
        for (int i = 0; i < 3; ++i)
            triangle.vertex[i] = &corners[i];
    }
};

// What both tests take from the pair.
struct SurfacePair {
    const CxTriangleMesh *mesh;
    BVNode *root;
    const lsTransform *meshTm;
    lsTransform otherInMesh; // the other geometry's transform in the mesh's frame
    KaVector3 meshMin, meshMax; // the mesh's bounds in the other geometry's frame
    LokcTriangleMeshContactReduction settings;
    KaReal tolerance;

    // False (no touch, result cleared) for a mesh without tree or a model
    // without transform. Clears the result and its normal.
    bool read(LokcModelPair *pair, LokcIntersectResult *result)
    {
        LokcIntersectResultClear(result);
        result->normal.clear();
        if (!LokcPairHasTransforms(pair, result, true, true))
            return false;
        mesh = static_cast<const CxTriangleMesh *>(pair->model1->mGeometry);
        if (!mesh || !mesh->mTree || !mesh->mTree->root())
            return false;
        root = mesh->mTree->root();
        meshTm = lsTransformFromMatrix(pair->model1->mGlobalTM);
        const lsTransform &otherTm = *lsTransformFromMatrix(pair->model2->mGlobalTM);
        lsTransform meshInOther;
        meshInOther.multiply(*meshTm, otherTm);
        otherInMesh.multiply(otherTm, *meshTm);
        for (lsTransform *t : {&meshInOther, &otherInMesh}) {
            t->m[0][3] = t->m[1][3] = t->m[2][3] = 0;
            t->m[3][3] = 1;
        }
        LokcInterval interval;
        LokcGeometryGetAABB(pair->model1->mGeometry, meshInOther.elements(), meshMin, meshMax, interval);
        settings.maxCount = kMeshReductionCount;
        settings.mergeDistanceSquared = mesh->mCullingDistance * mesh->mCullingDistance;
        settings.normalThreshold = mesh->mCullingCosine;
        tolerance = LokcPairTolerance(pair);
        return true;
    }
};

// Steps after the triangles: overall normal, reduction to the request, world.
int meshSurfacesFinish(LokcIntersectResult *result, const lsTransform &meshTm)
{
    if (result->contactCount > result->contactMaxCount)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, "");
    lsVec3 sum(0, 0, 0);
    for (int i = 0; i < result->contactCount; ++i)
        sum += result->contacts[i].normal;
    LokcVec3NormalizeOrX(sum);
    result->normal = sum;
    LokcContactSimplifyResult(result);
    for (int i = 0; i < result->contactCount; ++i) {
        LokcContact &c = result->contacts[i];
        meshTm.transformPoint(c.position, c.position);
        meshTm.transformVector(c.normal, c.normal);
    }
    for (int g = 0; g < result->groupCount; ++g)
        meshTm.transformVector(result->groups[g].normal, result->groups[g].normal);
    meshTm.transformVector(result->normal, result->normal);
    return result->contactCount > 0 ? 1 : 0;
}

// min(request contactMaxCount, result capacity), at least 0; false (after
// error 23 in the debug configuration) for a pair without request.
bool meshSurfacesContactLimit(LokcModelPair *pair, const LokcIntersectResult *result, const char *context, int *limit)
{
    if (!LokcPairContactsWanted(pair, result, context, limit))
        return false;
    if (*limit < 0)
        *limit = 0;
    return true;
}

bool finite(const KaReal *v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

int meshSurfacesRegisterIntersect(int second, LokcIntersectFn intersect)
{
    LokcInteractions record;
    LokcInteractionsClear(&record);
    record.intersectFn = intersect;
    LokcInteractionTableSetElement(kLokcGeometryTriangleMesh, second, &record, nullptr);
    return 1;
}

// The mesh's lowest vertex in the field's frame, or the lowest point of the
// part of its surface over the grid (every triangle there clipped to the
// grid's rectangle, exact), found through the mesh's tree: a node whose box
// reaches no lower than the best point found, or (over the grid) lies
// beside the rectangle, is passed over, the child reaching lower visited
// first. fieldInMesh: the field in the mesh's frame, rigid.
struct MeshFieldGroundWalk {
    const CxTriangleMesh *mesh;
    lsVec3 axes[3], origin;          // the field's axes and origin in the mesh's frame
    const LokcGridRect *rect;        // null: the lowest vertex anywhere
    LokcLowestOverGrid *overGrid;    // with rect
    bool found = false;
    lsVec3 best{0, 0, 0};
    int triangle = -1;

    lsVec3 toField(const lsVec3 &p) const
    {
        const lsVec3 d = p - origin;
        return lsVec3(d.dot(axes[0]), d.dot(axes[1]), d.dot(axes[2]));
    }
    // The box's reach from its centre along the field's axis k.
    KaReal reach(const BVBox &box, int k) const
    {
        return box.extents[0] * std::fabs(box.frame[0].dot(axes[k])) +
               box.extents[1] * std::fabs(box.frame[1].dot(axes[k])) +
               box.extents[2] * std::fabs(box.frame[2].dot(axes[k]));
    }
    KaReal lowestOf(const BVNode *n) const { return toField(n->box.frame[3]).z - reach(n->box, 2); }
    void visit(const BVNode *n)
    {
        if (found && !(lowestOf(n) < best.z))
            return;
        if (rect) {
            const lsVec3 c = toField(n->box.frame[3]);
            const KaReal rx = reach(n->box, 0), ry = reach(n->box, 1);
            if (c.x + rx < rect->x0 || c.x - rx > rect->x1 || c.y + ry < rect->y0 || c.y - ry > rect->y1)
                return;
        }
        if (BVNode::isLeaf(n)) {
            const lsVec3 *corners[3];
            CxTriangleMeshGetTriangleVertices(mesh, n->triangle, &corners[0], &corners[1], &corners[2]);
            const lsVec3 p[3] = {toField(*corners[0]), toField(*corners[1]), toField(*corners[2])};
            if (rect) {
                overGrid->addTriangle(p[0], p[1], p[2]);
                if (overGrid->found() && (!found || overGrid->point().z < best.z)) {
                    found = true;
                    best = overGrid->point();
                    triangle = n->triangle;
                }
                return;
            }
            for (const lsVec3 &q : p)
                if (!found || q.z < best.z) {
                    found = true;
                    best = q;
                    triangle = n->triangle;
                }
            return;
        }
        const BVNode *first = n->left, *second = n->right;
        if (first && second && lowestOf(second) < lowestOf(first))
            std::swap(first, second);
        if (first)
            visit(first);
        if (second)
            visit(second);
    }
};

// The mesh's lowest vertex in the field's frame, with a triangle it is a
// corner of; beyond the grid the lowest point of the part of the mesh's
// surface over the grid. False when no part lies over the grid.
bool meshFieldGround(const CxTriangleMesh *mesh, const BVNode *root, const lsTransform &fieldInMesh,
                     const LokcRGHeightField *f, lsVec3 *low, int *triangle)
{
    MeshFieldGroundWalk walk{mesh, {fieldInMesh.axis(0), fieldInMesh.axis(1), fieldInMesh.axis(2)},
                             fieldInMesh.translation(), nullptr, nullptr};
    walk.visit(root);
    const LokcGridRect rect(f);
    if (walk.found && !rect.holds(walk.best.x, walk.best.y)) {
        LokcLowestOverGrid overGrid(rect);
        walk.rect = &rect;
        walk.overGrid = &overGrid;
        walk.found = false;
        walk.visit(root);
    }
    if (!walk.found)
        return false;
    *low = walk.best;
    *triangle = walk.triangle;
    return true;
}

} // namespace

int LokcTriangleMeshRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    SurfacePair s;
    if (!s.read(pair, result))
        return 0;
    LokcGeometry *field = pair->model2->mGeometry;
    const KaReal box[4] = {s.meshMin[0], s.meshMax[0], s.meshMin[1], s.meshMax[1]};
    int i0, i1, j0, j1;
    if (!CxRGHeightFieldFindIndicesInBox(field, box, &i0, &i1, &j0, &j1))
        return 0;
    int limit;
    if (!meshSurfacesContactLimit(pair, result, "TriangleMeshHeightField", &limit))
        return 0;
    const int cellsX = static_cast<LokcRGHeightField *>(field)->mCellsX;
    OtherTriangle work;
    const int capacity = result->contactMaxCount;
    bool full = false;
    for (int r = j0; r < j1 && !full; ++r)
        for (int c = i0; c < i1; ++c) {
            if (limit > 0 && result->contactCount >= capacity) {
                full = true;
                break;
            }
            // The lower triangle, then the upper: the upper's first corner is
            // the lower's second, its second the cell's far corner.
            for (int which = 0; which < 2 && !full; ++which) {
                if (which == 0) {
                    CxRGHeightFieldGetVertex(field, work.corners[0], c, r);
                    CxRGHeightFieldGetVertex(field, work.corners[1], c + 1, r);
                } else {
                    CxRGHeightFieldGetVertex(field, work.corners[0], c + 1, r);
                    CxRGHeightFieldGetVertex(field, work.corners[1], c + 1, r + 1);
                }
                CxRGHeightFieldGetVertex(field, work.corners[2], c, r + 1);
                for (int k = 0; k < 3; ++k)
                    s.otherInMesh.transformPoint(work.corners[k], work.corners[k]);
                work.triangle.update();
                // Every edge flat: no cell triangle lets an edge contact across it.
                work.triangle.setEdgeFlags();
                const int number = 2 * (r * cellsX + c) + which;
                work.triangle.setIndex(number);
                // The cell triangle's number goes with every contact it makes,
                // also with those the reduction moves into held slots.
                if (!collectMeshTriangle(result, work.triangle, s.mesh, s.root, s.tolerance, s.settings))
                    continue;
                if (limit == 0) {
                    LokcIntersectResultClear(result);
                    return 1;
                }
                full = result->contactCount >= capacity;
            }
            if (full)
                break;
        }
    // No cell triangle touches: the mesh may still lie in the ground below
    // the surface (the field's bounds reach below it), an overlap all the
    // same. Its lowest vertex, or beyond the grid the lowest point of the
    // part of its surface over the grid, against the surface above it; only
    // when the mesh's bounds reach below the highest sample.
    const LokcRGHeightField *f = static_cast<const LokcRGHeightField *>(field);
    lsVec3 low(0, 0, 0);
    int lowTriangle = -1;
    KaReal h = 0;
    if (result->contactCount == 0 && capacity >= 0 && s.meshMin[2] < f->mMaxHeight &&
        meshFieldGround(s.mesh, s.root, s.otherInMesh, f, &low, &lowTriangle) &&
        LokcRGHeightFieldGetHeightAt(field, low.x, low.y, &h) && low.z - h < 0 &&
        (f->mUseExtendedBounds || low.z - h > -f->mSurfaceThickness)) {
        if (limit == 0)
            return 1;
        LokcContact &k = result->contacts[0];
        s.otherInMesh.transformPoint(lsVec3(low.x, low.y, h), k.position);
        s.otherInMesh.transformVector(lsVec3(0, 0, 1), k.normal);
        k.separation = low.z - h;
        k.dims = 513;
        k.index1 = lowTriangle;
        k.index2 = -1;
        result->contactCount = 1;
    }
    return meshSurfacesFinish(result, *s.meshTm);
}

int LokcTriangleMeshTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    SurfacePair s;
    LokcTriangleList *list = static_cast<LokcTriangleList *>(pair->model2->mGeometry);
    list->mUserTriangleCount = 0;
    if (!s.read(pair, result))
        return 0;
    if (!list->mBoxGenerator || !list->mBoxGenerator(pair, s.meshMin, s.meshMax, nullptr))
        return 0;
    int limit;
    if (!meshSurfacesContactLimit(pair, result, "TriangleMeshTriList", &limit))
        return 0;
    const int n = list->mUserTriangles ? (list->mUserTriangleCount < list->mUserTriangleCapacity
                                              ? list->mUserTriangleCount
                                              : list->mUserTriangleCapacity)
                                       : 0;
    OtherTriangle work;
    for (int i = 0; i < n; ++i) {
        const LokcUserTriangle &user = list->mUserTriangles[i];
        if (!finite(user.vertex[0]) || !finite(user.vertex[1]) || !finite(user.vertex[2]) || !finite(user.normal))
            continue;
        // A triangle without edge values has no neighbour information.
        if (user.edgeValue[0])
            for (int k = 0; k < 3; ++k) {
                work.triangle.edgeCosines[k] = *user.edgeValue[k];
                work.triangle.edgeSines[k] = *user.edgeValue[3 + k];
            }
        else {
            work.triangle.edgeCosines.set(-2, -2, -2);
            work.triangle.edgeSines.set(0, 0, 0);
        }
        work.triangle.setIndex(user.index);
        for (int k = 0; k < 3; ++k)
            s.otherInMesh.transformPoint(lsVec3(user.vertex[k][0], user.vertex[k][1], user.vertex[k][2]),
                                         work.corners[k]);
        work.triangle.computeEdges();
        s.otherInMesh.transformVector(lsVec3(user.normal[0], user.normal[1], user.normal[2]), work.triangle.normal);
        if (!(work.triangle.normal.square_norm() > 0))
            continue;
        if (collectMeshTriangle(result, work.triangle, s.mesh, s.root, s.tolerance, s.settings) && limit == 0) {
            LokcIntersectResultClear(result);
            return 1;
        }
    }
    return meshSurfacesFinish(result, *s.meshTm);
}

int LokcTriangleMeshRGHeightFieldRegister(void)
{
    return meshSurfacesRegisterIntersect(kLokcGeometryRGHeightField, LokcTriangleMeshRGHeightFieldIntersect);
}

int LokcTriangleMeshTriangleListRegister(void)
{
    return meshSurfacesRegisterIntersect(kLokcGeometryTriangleList, LokcTriangleMeshTriangleListIntersect);
}
