#ifndef ZKGEOMETRY_H
#define ZKGEOMETRY_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkbaseuserdata.h"
#include "api/foundation/zkrefcount.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "kcd/src/frame/kcdgeometry.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkMaterial;

// A shape of the class layer: one geometry of the collision module, shared by
// reference count among the collision geometries that place it. The shape
// adds a material per primitive, the cached volume and centre of mass, and
// the list of collision geometries that registered as its owners. Shapes
// carry no placement.
//
// The count starts at 0; each collision geometry holds one reference and the
// last unref deletes the shape. A shape without a collision-module geometry
// (a mesh not built yet, or a primitive whose sizes were refused) answers
// false to isOfType, leaves the outputs of its bounding queries untouched and
// gives collision geometries without a model.
//
// Lengths in metres, volumes in cubic metres.
class ZkGeometry : public ZkBaseUserData, public ZkRefCount {
    ZK_DECLARE_CLASS_TYPE(ZkGeometry, 266, ZkBaseUserData)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Locked axes of the smallest-enclosing fits: -1 none, 0-2 the x, y or z
    // axis of the placement (rotation only about it), 3 all (orientation kept).
    enum eSmallestEnclosingLockedAxes {
        kSmallestEnclosingNoAxisLocked = -1,
        kSmallestEnclosingXAxisLocked = 0,
        kSmallestEnclosingYAxisLocked = 1,
        kSmallestEnclosingZAxisLocked = 2,
        kSmallestEnclosingAllAxesLocked = 3,
    };

    // The debug configuration warns "Object <name> being deleted while still
    // referenced" when the count is above 1. Destroys the collision-module
    // geometry.
    ~ZkGeometry() override;
    ZkGeometry(const ZkGeometry &) = delete;
    ZkGeometry &operator=(const ZkGeometry &) = delete;

    // Destroys the collision-module geometry of every live shape, which is
    // left without one. The frame calls it before it ends the collision
    // module, so that shapes the host deletes later touch nothing of it.
    static void _releaseAllLokcGeometries();

    const char *getClassName() const override = 0;
    virtual bool isComposite() const { return false; }
    // A new shape of the same kind and sizes (planes, convex meshes and
    // height fields answer themselves).
    virtual ZkGeometry *clone() = 0;
    virtual bool build() { return true; }
    virtual bool isBuilt() const { return true; }
    // Fits the shape around points; the base warns
    // "ZkGeometry::computeSmallestEnclosing: not implemented.\n" and changes nothing.
    virtual void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *tm,
                                          eSmallestEnclosingLockedAxes locked, bool keepCentre);
    virtual void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *tm,
                                          eSmallestEnclosingLockedAxes locked, bool keepCentre);
    // Sets the shape's sizes from a vector (meaning per shape); the base does nothing.
    virtual void setDimensions(const ZkVector3 &) {}

    LokcGeometry *getLokcGeometry() const { return mLokcGeometry; }
    // False without a collision-module geometry, else whether the shape is
    // exactly of that class.
    bool isOfType(int classId) const;

    // Volume (m^3) and centre of mass (shape frame), computed on first use
    // and again after a size change; -1 and (0, 0, 0) when they cannot be.
    double getVolume();
    const ZkVector3 &getCOM();

    // World bounds under tm; nothing without a collision-module geometry.
    void getBoundingBox(const double tm[4][4], double min[3], double max[3]) const;
    // The enclosing sphere in the shape frame; radius -1 without a geometry.
    void getBoundingSphere(double centre[3], double *radius) const;
    double getBoundingSphereRadius() const;
    // The support point along direction under tm.
    void getExtremePoint(const double tm[4][4], double direction[3], double out[3]) const;

    // The map of one material per primitive (empty by default).
    ZkArray<ZkMaterial *> &createMaterialMap(int count, ZkMaterial *material);
    const ZkArray<ZkMaterial *> &getMaterialMap() const { return mMaterialMap; }
    // Writes entry primitive when it lies in the map; returns whether it did.
    bool setMaterial(int primitive, ZkMaterial *material);

    // The collision geometries that registered themselves (duplicates kept).
    void addOwner(ZkCollisionGeometry *owner) { mOwners.push_back(owner); }
    void removeOwner(ZkCollisionGeometry *owner) { mOwners.remove(owner); }
    bool hasOwner(ZkCollisionGeometry *owner) const;
    // updatePartMass on every owner, then updateCollision on every owner.
    void updateOwners();

    // Appends a directory to the data-file search path of the shape readers.
    static void addFileSearchPath(const char *dir);

protected:
    ZkGeometry();

    // Recomputes the cache unless it is valid; warns when that fails.
    void _computeMassProperties();
    // Volume and centre of mass from the collision module's function.
    virtual bool _computeMassPropertiesImplementation();
    // The size changed: the cache is computed again on next use.
    void _invalidateMassProperties() { mMassPropertiesValid = false; }
    // Frees what the shape keeps in its collision-module geometry (called
    // before _releaseAllLokcGeometries destroys it); the base has nothing.
    virtual void _releaseLokcGeometryData() {}
    // Stores what an override of _computeMassPropertiesImplementation computed.
    void _setMassProperties(double volume, const ZkVector3 &centreOfMass)
    {
        mVolume = volume;
        mCOM = centreOfMass;
    }

    // Whether value may be a size (positive, or non-negative when zero is
    // allowed, and finite). Otherwise reports text: a fatal error in the
    // debug configuration, a warning in the release configuration.
    static bool _checkSize(double value, bool allowZero, const char *text);
    // Reports a null collision-module geometry after its creation.
    static void _reportOutOfMemory(const char *text);

    LokcGeometry *mLokcGeometry = nullptr;

private:
    // Every live shape, in a list through the shapes themselves.
    static ZkGeometry *sLiveFirst;
    ZkGeometry *mLivePrevious = nullptr;
    ZkGeometry *mLiveNext = nullptr;

    ZkArray<ZkMaterial *> mMaterialMap;
    bool mMassPropertiesValid = false;
    double mVolume = -1;
    ZkVector3 mCOM;
    ZkArray<ZkCollisionGeometry *> mOwners;
};

} // namespace Zk

#endif
