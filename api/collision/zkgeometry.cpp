/*
 * Base behaviour of collision geometries that wrap a Lokc geometry handle. Instances link
 * themselves into a static doubly linked list at construction and unlink at destruction, so
 * _releaseAllLokcGeometries can free every handle in one pass. Queries (bounding box and sphere,
 * extreme point, mass properties) forward to the handle and return early or fail when it is null;
 * mass properties are cached once computed. It also keeps a per-primitive material map, the
 * collision geometries that own it, and shared size checks and error reporting.
 */
#include "api/collision/zkgeometry.h"

#include <cmath>

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kasearchpath.h"

namespace Zk {

ZkGeometry *ZkGeometry::sLiveFirst = nullptr;

ZkGeometry::ZkGeometry()
{
    // Pushes this object onto the front of the list, so it becomes sLiveFirst.
    mLiveNext = sLiveFirst;
    if (sLiveFirst)
        sLiveFirst->mLivePrevious = this;
    sLiveFirst = this;
}

ZkGeometry::~ZkGeometry()
{
    // A null previous means this object is the head, so the head moves on to the next one.
    if (mLivePrevious)
        mLivePrevious->mLiveNext = mLiveNext;
    else
        sLiveFirst = mLiveNext;
    if (mLiveNext)
        mLiveNext->mLivePrevious = mLivePrevious;
#ifdef ZK_DEBUG
    if (referenceCount() > 1 && referenceCount() != kInPlaceMarker)
        ZkWarning(0, "Object %s being deleted while still referenced\n", getName());
#endif
    LokcGeometryDestroy(mLokcGeometry);
    mLokcGeometry = nullptr;
}

void ZkGeometry::_releaseAllLokcGeometries()
{
    // The handles are destroyed, but the objects stay in the list with a null handle; their
    // queries then return early and isOfType answers false.
    for (ZkGeometry *g = sLiveFirst; g; g = g->mLiveNext) {
        // Extra data is released only for objects that still hold a handle, and before that handle
        // is destroyed.
        if (g->mLokcGeometry)
            g->_releaseLokcGeometryData();
        LokcGeometryDestroy(g->mLokcGeometry);
        g->mLokcGeometry = nullptr;
    }
}

void ZkGeometry::computeSmallestEnclosing(const ZkVector3 *, int, ZkTransform *, eSmallestEnclosingLockedAxes, bool)
{
    ZkWarning(0, "ZkGeometry::computeSmallestEnclosing: not implemented.\n");
}

void ZkGeometry::computeSmallestEnclosing(const ZkArray<ZkVector3> &, ZkTransform *, eSmallestEnclosingLockedAxes,
                                          bool)
{
    ZkWarning(0, "ZkGeometry::computeSmallestEnclosing: not implemented.\n");
}

bool ZkGeometry::isOfType(int classId) const
{
    if (!mLokcGeometry)
        return false;
    return isOfExactClassType(classId);
}

double ZkGeometry::getVolume()
{
    // Returns the stored volume even when the computation fails.
    _computeMassProperties();
    return mVolume;
}

const ZkVector3 &ZkGeometry::getCOM()
{
    _computeMassProperties();
    return mCOM;
}

void ZkGeometry::_computeMassProperties()
{
    if (mMassPropertiesValid)
        return;
    // A failure is not cached: the next call computes again and warns again.
    mMassPropertiesValid = _computeMassPropertiesImplementation();
    if (!mMassPropertiesValid)
        ZkWarning(0, "ZkGeometry::_computeMassProperties: an error occurred while trying to compute mass "
                     "properties.\n");
}

bool ZkGeometry::_computeMassPropertiesImplementation()
{
    if (!mLokcGeometry)
        return false;
    ZkTransform com;
    KaReal inertia[9];
    if (!LokcGeometryGetMassProperties(mLokcGeometry, com.data(), inertia, &mVolume))
        return false;
    // Only the translation of the returned frame is kept; the inertia is dropped.
    mCOM = com.getTranslation();
    return true;
}

void ZkGeometry::getBoundingBox(const double tm[4][4], double min[3], double max[3]) const
{
    // With no handle, min and max are left unwritten.
    if (!mLokcGeometry)
        return;
    LokcInterval interval;
    LokcGeometryGetAABB(mLokcGeometry, &tm[0][0], min, max, interval);
}

void ZkGeometry::getBoundingSphere(double centre[3], double *radius) const
{
    if (!mLokcGeometry)
        return;
    LokcGeometryGetBSphere(mLokcGeometry, centre, radius);
}

double ZkGeometry::getBoundingSphereRadius() const
{
    double centre[3] = {0, 0, 0};
    // The -1 stays when there is no handle, so a negative radius means no bounding sphere.
    double radius = -1;
    getBoundingSphere(centre, &radius);
    return radius;
}

void ZkGeometry::getExtremePoint(const double tm[4][4], double direction[3], double out[3]) const
{
    if (!mLokcGeometry)
        return;
    LokcGeometryGetExtremePoint(mLokcGeometry, &tm[0][0], direction, out);
}

ZkArray<ZkMaterial *> &ZkGeometry::createMaterialMap(int count, ZkMaterial *material)
{
    // Replaces any previous map: count 3 with material m gives [m, m, m]; a count of 0 or less
    // leaves it empty.
    mMaterialMap.clear();
    for (int i = 0; i < count; ++i)
        mMaterialMap.push_back(material);
    return mMaterialMap;
}

bool ZkGeometry::setMaterial(int primitive, ZkMaterial *material)
{
    // An index out of range, including any index before a map is created, returns false and
    // changes nothing.
    if (primitive < 0 || static_cast<size_t>(primitive) >= mMaterialMap.size())
        return false;
    mMaterialMap[primitive] = material;
    return true;
}

bool ZkGeometry::hasOwner(ZkCollisionGeometry *owner) const
{
    for (size_t i = 0; i < mOwners.size(); ++i)
        if (mOwners[i] == owner)
            return true;
    return false;
}

void ZkGeometry::updateOwners()
{
    // Every owner updates its part mass before any owner updates collision, so the collision
    // updates see all the masses already refreshed.
    for (size_t i = 0; i < mOwners.size(); ++i)
        mOwners[i]->updatePartMass();
    for (size_t i = 0; i < mOwners.size(); ++i)
        mOwners[i]->updateCollision();
}

void ZkGeometry::addFileSearchPath(const char *dir)
{
    if (dir)
        KaAddSearchPath(dir);
}

bool ZkGeometry::_checkSize(double value, bool allowZero, const char *text)
{
    // NaN and infinities always fail. allowZero decides whether 0 passes: with it, 0.0 and -0.0
    // pass (-0.0 >= 0 holds); without it, both fail.
    const bool ok = std::isfinite(value) && (allowZero ? value >= 0.0 : value > 0.0);
    if (!ok) {
#ifdef ZK_DEBUG
        // Debug builds stop on a bad size, while release builds warn and let the caller handle the
        // false result.
        ZkFatalError(0, "%s", text);
#else
        ZkWarning(0, "%s", text);
#endif
    }
    return ok;
}

void ZkGeometry::_reportOutOfMemory(const char *text)
{
#ifdef ZK_DEBUG
    ZkFatalError(0, "%s", text);
#else
    ZkWarning(0, "%s", text);
#endif
}

} // namespace Zk
