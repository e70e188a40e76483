#ifndef ZKCOLLISIONGEOMETRY_H
#define ZKCOLLISIONGEOMETRY_H

#include <cstdint>

#include "api/collision/zkgeometry.h"
#include "api/foundation/zkbaseuserdata.h"
#include "api/foundation/zksequentialid.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zknode.h"
#include "kcd/src/frame/kcdmodel.h"

struct LokdBody;

namespace Zk {

class ZkCollisionGeometry;
class ZkCompositeCollisionGeometry;
class ZkEntity;
class ZkFluidState;
class ZkIntersectFilter;
class ZkMassProperties;
class ZkMaterial;

// Adds the fluid force and torque of one geometry to its part; returns
// whether the geometry touched the fluid.
typedef bool (*ZkFluidInteractionForceFn)(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);

// Places one shape in a collision sensor or part through one collision model
// of the collision module, whose user data is this object. It holds the
// placement relative to its entity, the material, the relative density, the
// request and response ids, the user id read by intersect rules, the
// collision flag, the fluid hooks and the fast-moving flag. Each collision
// geometry holds one reference on its shape.
//
// A collision geometry is created free (no entity) and placed by the entity
// that takes it (_setEntity). A shape without a collision-module geometry at
// construction (a mesh not built, a primitive whose sizes were refused)
// gives a collision geometry without model: it keeps material, ids and
// flags, and every model operation does nothing and answers 0, null, false
// or the identity.
//
// Transforms are row-major 4 x 4 rigid matrices, translation in row 3;
// lengths in metres, masses in kilograms, times in seconds.
class ZkCollisionGeometry : public ZkBaseUserData {
    ZK_DECLARE_CLASS_TYPE(ZkCollisionGeometry, 353, ZkBaseUserData)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    static const uint32_t sUseInMassBit = 1;
    static const uint32_t sUseInCollisionBit = 2;
    static const uint32_t sUseInFluidInteractionBit = 4;
    static const uint32_t sUseInLastBit = 8;

    // The model's temporary disabled status: 0 enabled, 1 disabled but sorted
    // in the space, 2 disabled and out of the space's sorting.
    enum TemporaryDisabledStatus { kEnabled = 0, kDisabled = 1, kDisabledUnsorted = 2 };

    // Coefficients the fluid forces read.
    struct FluidInteractionData {
        ZK_DECLARE_MEMORY_OPERATORS
        double mBuoyancyCenter[3] = {0, 0, 0};  // geometry frame, used when fully submerged
        double mDragCoefficients[3] = {1, 1, 1}; // 0 body or side drag, 2 end-face drag
        double mLiftCoefficient = 0;             // 0: no lift
        double mBuoyancyScale = 1;               // factor on the submerged volume
    };

    // Flags 3, request id 1 over a triangle mesh, terrain or height field and
    // 0 otherwise, relative density 1; one reference on geometry. A null
    // geometry, or a composite shape, is a fatal error in the debug
    // configuration and gives a geometry without shape or model.
    explicit ZkCollisionGeometry(ZkGeometry *geometry);
    // Still in a composite or an entity: fatal (after a host handler
    // returned, the geometry first leaves its composite). Frees the relative
    // transform and the model and releases the shape (the last release
    // deletes it).
    ~ZkCollisionGeometry() override;
    ZkCollisionGeometry(const ZkCollisionGeometry &) = delete;
    ZkCollisionGeometry &operator=(const ZkCollisionGeometry &) = delete;

    // Every live collision geometry forgets its model, which the collision
    // module frees when it ends; the frame calls it just before. Geometries
    // the host deletes later then touch nothing of the module.
    static void _forgetAllLokcModels();

    const char *getClassName() const override { return "ZkCollisionGeometry"; }
    // Names the geometry in sNameMap.
    void setName(const char *name) override;
    static ZkCollisionGeometry *findFromName(const char *name);
    static ZkArray<ZkCollisionGeometry *> findAllFromName(const char *name);

    // A new collision geometry over this shape, or over its clone(); copies
    // density, material, response id, relative transform, flags, disabled
    // status, fluid data and function. Null when memory runs out.
    virtual ZkCollisionGeometry *clone(bool cloneGeometry);
    // The shape's build (its result is not used).
    virtual void build();
    // Swaps the shape (null is refused with a warning); switches fluid
    // interaction off and recomputes request ids 0 and 1 for the new shape.
    virtual void replaceGeometry(ZkGeometry *geometry);
    virtual const ZkGeometry *getGeometry() const { return mGeometry; }
    virtual ZkGeometry *getGeometry() { return mGeometry; }
    virtual void setMaterial(ZkMaterial *material) { mMaterial = material; }
    // The shape's material of that primitive when it lies in the shape's
    // material map, else the geometry's material.
    virtual ZkMaterial *getMaterial(int primitive);
    virtual ZkMaterial *getMaterial() { return mMaterial; }
    // 0 clears sUseInMassBit, any other value sets it; returns true (false
    // without a model, or for a value that is not finite or negative, which
    // is refused with a warning; so is 0 for the last geometry that gives a
    // dynamic part its mass, which would keep a mass from nothing).
    virtual bool setRelativeDensity(double density);
    // 1 without a model.
    virtual double getRelativeDensity() const;
    // Mass (volume x relative density), inertia and centre of mass in the
    // entity's frame, and the volume when asked; false, writing nothing,
    // without a model or when the shape cannot give them.
    virtual bool computeMassPropertiesFromDensity(double *mass, double inertia[3][3], double com[3], double *volume);
    // The same into mp (tensor, then mass, then centre of mass).
    virtual bool computeMassPropertiesFromDensity(ZkMassProperties *mp, double *volume);
    // The density form scaled to the given mass (the centre of mass does not
    // depend on it). A mass that is not positive and finite is refused
    // (false, warning).
    virtual bool computeMassPropertiesFromMass(double mass, double com[3], double inertia[3][3], double *volume);
    // World centre of mass: translation + rotation applied to the model's
    // centre-of-mass offset; the translation alone without a model.
    virtual void getCOM(double out[3]) const;
    // The transform extrapolated over t (s) with the model's velocities,
    // turning about its centre of mass.
    virtual void getTransformAtTime(double out[4][4], double t) const;
    // Recomputes the model's global transform from its relative one.
    virtual void updateTransform();
    virtual LokcGeometry *getLokcGeometry() const { return mGeometry ? mGeometry->getLokcGeometry() : nullptr; }
    // The fluid hooks: a geometry with a function takes part in fluid
    // interaction (sUseInFluidInteractionBit).
    virtual bool addFluidInteractionForce(const ZkFluidState *fluid);
    virtual bool getFluidInteractionEnabled() const { return mFluidInteractionForceFn != nullptr; }
    virtual void setFluidInteractionForceFn(ZkFluidInteractionForceFn fn);
    virtual bool setDefaultFluidInteractionForceFn();
    // Data with a value that is not finite or a negative drag coefficient,
    // and null arrays, are refused with a warning (nothing changes).
    virtual void setFluidInteractionData(const FluidInteractionData &data);
    virtual void setFluidInteractionData(const double buoyancyCenter[3], const double dragCoefficients[3],
                                         double buoyancyScale, double liftCoefficient);
    virtual const FluidInteractionData *getFluidInteractionData() const { return mFluidInteractionData; }
    // Called by the sensor or part that takes (e) or gives back (null) the geometry.
    virtual void _setEntity(ZkEntity *entity);
    virtual void _setFastMoving(bool fast);

    // ---- Model ----
    LokcModel *getLokcModel() const { return mLokcModelID; }
    LokcModel *&getLokcModel() { return mLokcModelID; }
    // The composite holding the geometry; null for a geometry of no
    // composite. A composite parent that is not a ZkCompositeCollisionGeometry
    // is the fatal error "internal error" in the debug configuration and
    // null in the release configuration.
    ZkCompositeCollisionGeometry *getParent() const;
    // The entity holding the geometry; null while free.
    ZkEntity *getEntity() { return mEntity; }
    const ZkEntity *getEntity() const { return mEntity; }
    // The dynamics body of the part holding the geometry (read by the bridge);
    // null for sensors and free geometries.
    LokdBody *getLokdBody() const { return mBody; }
    // Binds the geometry to its part's body (null: none); called by the part
    // that takes the geometry.
    void _setLokdBody(LokdBody *body) { mBody = body; }

    // ---- Placement ----
    // tm relative to the entity; null clears it (a composite child keeps the identity).
    void setRelativeTransform(const double tm[4][4]);
    // tm (world) made relative to the entity in place; the identity (1e-14)
    // clears the relative transform.
    void setRelativeFromAbsoluteTransform(double tm[4][4]);
    // Fits the shape around the points (world frame) starting from the
    // geometry's world transform, as the shape's computeSmallestEnclosing
    // does, then places the geometry at the fitted transform relative to its
    // entity. A geometry without shape warns and changes nothing; so does a
    // fit that did not run (the shape's warning).
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkGeometry::eSmallestEnclosingLockedAxes locked,
                                  bool keepCentre);
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkGeometry::eSmallestEnclosingLockedAxes locked,
                                  bool keepCentre);
    void setRelativePosition(const double p[3]);
    void setRelativePosition(double x, double y, double z);
    // Euler angles of KaMatrix4FromEulerAngles.
    void setRelativeOrientation(const double e[3]);
    void setRelativeOrientation(double a, double b, double c);
    // The relative matrix, null when there is none.
    const double *getRelativeTransformPtr() const;
    // Copies it and returns true, or writes the identity and returns false.
    bool getRelativeTransform(ZkTransform *out) const;
    void getRelativeTransform(double out[4][4]) const;
    // The model's global transform (the identity while free).
    const double *getTransformPtr() const;
    double *getTransformPtr();
    const ZkTransform &getTransform() const;
    void getTransform(double out[4][4]) const;
    // World bounds looking ahead one time step of the entity's universe.
    void getBoundingBox(double min[3], double max[3]) const;
    void getBoundingSphere(double centre[3], double *radius) const;
    // Re-sorts the model in its space (or its composite parent's).
    void updateCollision();
    // After a placement change: the transform, then the collision (frozen
    // entity) or the part's mass.
    void _applyGeometricalChange();
    // Tells a dynamic part that its mass changed.
    void updatePartMass();

    // ---- Material, ids, flags ----
    // Deprecated: the material of that id in the frame's material table.
    bool setMaterialID(int id);
    int getMaterialID();
    bool setResponseID(int id);
    int getResponseID() const;
    // On a part in a universe, an id at or above the universe's largest
    // request id grows the request table to twice the id (at most its
    // capacity), and the pairs of the model take the requests of their new
    // ids. An id outside [0, 4095] is refused (warning, false).
    bool setRequestID(int id);
    int getRequestID() const;
    void setCollisionGeometryID(const ZkSequentialID &id) { mCollisionGeometryID = id; }
    const ZkSequentialID &getCollisionGeometryID() const { return mCollisionGeometryID; }
    void setInternalID(const ZkSequentialID &id) { mCollisionGeometryID = id; }
    const ZkSequentialID &getInternalID() const { return mCollisionGeometryID; }
    void setIntersectFilter(ZkIntersectFilter *filter);
    ZkIntersectFilter *getIntersectFilter() const;
    void setGraphicsData(ZkNode node) { mGraphicsData = node; }
    ZkNode getGraphicsData() const { return mGraphicsData; }
    void setInternalFlag(uint32_t flag) { mInternalFlag = flag; }
    uint32_t getInternalFlag() const { return mInternalFlag; }

    // On an entity in a universe, a change inserts the model into the space
    // or takes it out (the entity's _updateCollisionGeometry).
    void setCollisionEnable(bool enable);
    bool getCollisionEnable() const { return (mInternalFlag & sUseInCollisionBit) != 0; }
    void setTemporaryDisabledStatus(TemporaryDisabledStatus status);
    TemporaryDisabledStatus getTemporaryDisabledStatus() const;

    // When set, every collision geometry registers in its shape's owner list.
    static void setAutomaticGeometryOwnerListMaintenance(bool on) { sAutomaticGeometryOwnerListMaintenance = on; }
    static bool getAutomaticGeometryOwnerListMaintenance() { return sAutomaticGeometryOwnerListMaintenance; }
    static bool sAutomaticGeometryOwnerListMaintenance;

protected:
    // For composites: flags 3, no shape, no model.
    ZkCollisionGeometry();

    // The collision geometry whose model is this model's composite parent.
    ZkCollisionGeometry *_getParentGeometry() const;

private:
    // Request id 1 over mesh-like shapes, 0 otherwise.
    static int defaultRequestID(const ZkGeometry *geometry);
    void linkLive();

    // Every live collision geometry, in a list through the geometries.
    static ZkCollisionGeometry *sLiveFirst;
    ZkCollisionGeometry *mLivePrevious = nullptr;
    ZkCollisionGeometry *mLiveNext = nullptr;

    ZkEntity *mEntity = nullptr;
    LokcModel *mLokcModelID = nullptr;
    ZkMaterial *mMaterial = nullptr;
    ZkFluidInteractionForceFn mFluidInteractionForceFn = nullptr;
    FluidInteractionData *mFluidInteractionData = nullptr;
    uint32_t mInternalFlag = sUseInMassBit | sUseInCollisionBit;
    ZkGeometry *mGeometry = nullptr;
    ZkNode mGraphicsData;
    ZkSequentialID mCollisionGeometryID;
    LokdBody *mBody = nullptr;
    // The relative matrix and the global matrix it gives, owned (memory hooks).
    double *mRelativeTM = nullptr;
    double *mOwnGlobalTM = nullptr;

    static ZkNameMap *sNameMap;
};

} // namespace Zk

#endif
