// Deforming a terrain: the host moves the corners of chosen triangles along
// the up axis, then deform() brings the grid's cell heights, the collision
// bounds, the edge angles and the vertex normals up to date. Triangles keep
// their horizontal footprint, so the cell lists stay valid.
#include <cfloat>
#include <cmath>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmessages.h"
#include "api/terrain/zkterrain.h"
#include "api/terrain/zktrianglebin.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace Zk {

namespace {

const char *kSubBinAxisMessage =
    "ZkTriangleBin::deform - A terrain can be deformed only if its hierarchical subdivisions are using the same "
    "up-axis";

} // namespace

void ZkTerrain::setTriangleHeightAndNormal(int i, double h0, double h1, double h2, double normal[3])
{
    ZkTriangleBin *bin = getZkTriangleBin();
    if (!isCreated() || i < 0 || static_cast<unsigned>(i) >= mMeshData->getTriangleCount() ||
        !std::isfinite(h0) || !std::isfinite(h1) || !std::isfinite(h2) ||
        (normal && !(std::isfinite(normal[0]) && std::isfinite(normal[1]) && std::isfinite(normal[2])))) {
        ZkWarning(0, "ZkTerrain::setTriangleHeightAndNormal: needs a created terrain, a triangle index in the mesh "
                     "and finite heights and normal; triangle %d left as it is.\n",
                  i);
        return;
    }
    const unsigned t = static_cast<unsigned>(i);
    ZkVector3 *v[3];
    mMeshData->getTriangleVertexPointers(t, &v[0], &v[1], &v[2]);
    const int up = bin->getUpAxis();
    ZkReal m[3], M[3];
    for (int k = 0; k < 3; ++k) {
        m[k] = std::fmin((*v[0])[k], std::fmin((*v[1])[k], (*v[2])[k]));
        M[k] = std::fmax((*v[0])[k], std::fmax((*v[1])[k], (*v[2])[k]));
    }
    // A sub-bin whose up axis is one of the terrain's horizontal axes sorted
    // its triangles by their heights: moving them would leave its cell lists
    // and heights stale, so the move is refused before anything changes.
    if (!bin->subBinsKeepUpAxis(m, M, up)) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "%s", kSubBinAxisMessage);
#else
        ZkWarning(0, "%s", kSubBinAxisMessage);
#endif
        return;
    }
    mMeshData->setTriangleHeightAndNormal(up, t, h0, h1, h2, normal);
    ZkVector3 &dm = bin->getDeformedRegionMin();
    ZkVector3 &dM = bin->getDeformedRegionMax();
    ZkTriangleBin::growBox(dm, dM, v);
    bin->getDeformedTriangles().push_back(i);
}

void ZkTerrain::deform()
{
    ZkTriangleBin *bin = getZkTriangleBin();
    if (!isCreated())
        return;
    ZkArray<int> &triangles = bin->getDeformedTriangles();
    if (triangles.empty())
        return;
    ZkVector3 &dm = bin->getDeformedRegionMin();
    ZkVector3 &dM = bin->getDeformedRegionMax();
    const int up = bin->getUpAxis();
    if (!bin->refreshCellHeights(dm.data(), dM.data(), up)) {
        // setTriangleHeightAndNormal refuses such triangles; reaching here
        // means the grid changed since.
#ifdef ZK_DEBUG
        ZkFatalError(0, "%s", kSubBinAxisMessage);
#else
        ZkWarning(0, "%s", kSubBinAxisMessage);
#endif
    }

    // The collision bounds follow the cells along up.
    ZkReal lowest, highest;
    if (bin->getHeightRange(&lowest, &highest)) {
        LokcTriangleList *list = static_cast<LokcTriangleList *>(mLokcGeometry);
        KaVector3 lo = {list->mMin[0], list->mMin[1], list->mMin[2]};
        KaVector3 hi = {list->mMax[0], list->mMax[1], list->mMax[2]};
        lo[up] = lowest;
        hi[up] = highest;
        LokcTriangleListSetAABB(mLokcGeometry, lo, hi);
        _invalidateMassProperties();
    }

    const bool normals = !mMeshData->getVertexNormals().empty();
    for (size_t k = 0; k < triangles.size(); ++k) {
        const unsigned t = static_cast<unsigned>(triangles[k]);
        mMeshData->updateTriangleAngles(t);
        if (normals)
            for (unsigned c = 0; c < 3; ++c)
                mMeshData->updateVertexNormal(t, c);
    }
    dm.set(DBL_MAX, DBL_MAX, DBL_MAX);
    dM.set(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    triangles.clear();
}

} // namespace Zk
