#ifndef ZKCOLLISIONSENSOR_H
#define ZKCOLLISIONSENSOR_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zkentity.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkGeometry;
class ZkMaterial;

// An entity that carries collision geometries but no dynamics: it detects
// contact and overlap without reacting. Its geometries' collision models
// enter the universe's collision space with the sensor, follow the sensor's
// transform, and show the collision module the velocities the host sets
// (stored only: nothing integrates them). Pair events reach the response
// functors and intersect subscribers of the sensor's response id
// (ZkUniverse::kResponseSensor by default). The geometries of one sensor
// never collide with one another.
//
// A sensor owns its geometries and deletes them with itself. It is
// node-driven (control 1) or animated (0); frozen, its models are placed
// once and left out of the space's updates. ZkPart derives from it and
// binds the models to its dynamics body instead.
//
// Lengths in metres, velocities in m/s and rad/s (world axes).
class ZkCollisionSensor : public ZkEntity {
    ZK_DECLARE_CLASS_TYPE(ZkCollisionSensor, 263, ZkEntity)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Node-driven, no geometry, response id kResponseSensor, not fast-moving,
    // zero velocities.
    ZkCollisionSensor();
    // Each geometry leaves the universe's space, leaves the sensor and is
    // deleted, in order.
    ~ZkCollisionSensor() override;

    const char *getClassName() const override { return "ZkCollisionSensor"; }
    // The entity's name, then every model's name.
    void setName(const char *name) override;
    int getType() const override { return kCollisionSensorType; }
    // 0 and 1 are taken (a frozen sensor is unfrozen meanwhile and frozen
    // again); 2 warns "ZkCollisionSensor cannot be dynamically controlled.";
    // any other value warns at level 1. Nothing when unchanged.
    void setControl(EntityControlTypeEnum control) override;
    // In a universe, frozen models are placed once and excluded from the
    // space's updates; unfrozen ones are included again.
    void freeze(bool frozen) override;
    int getCollisionGeometryCount() const override { return static_cast<int>(mGeometries.size()); }
    // Index outside [0, count): fatal "ZkCollisionSensor::getCollisionGeometry:
    // id out of bound", then null.
    ZkCollisionGeometry *getCollisionGeometry(int index) const override;
    // The union of the geometries' boxes (geometries temporarily disabled are
    // skipped); false, with a degenerate box at the position, when none counts.
    bool getBoundingBox(ZkReal min[3], ZkReal max[3]) const override;
    // The smallest sphere the code below grows over the geometries' spheres;
    // without geometry the position and radius 0 (false); when every
    // geometry is skipped the outputs are untouched (false).
    bool getBoundingSphere(ZkReal centre[3], ZkReal *radius) const override;
    // Frozen: placed once (unfrozen, moved, frozen again). Otherwise moved,
    // then the geometries follow (updateTransform).
    using ZkEntity::setTransform;
    void setTransform(const ZkReal tm[4][4]) override;
    void updateTransform() override;
    // A new response id with this sensor's response functions; outside a
    // universe fatal, then -1.
    int getNewResponseID() override;
    int getResponseID() const override { return mResponseId; }
    // Outside a universe, or for an id whose response functions differ from
    // the current one's: fatal and false. Otherwise every model takes it.
    bool setResponseID(int id) override;
    void _removeFromUniverse() override;
    void _addToUniverse(ZkUniverse *universe) override;

    // ---- Geometries ----
    // Takes cg (from its previous entity when it has one). Null is fatal.
    // When memory for the list runs out, warns and leaves cg where it was.
    virtual void addCollisionGeometry(ZkCollisionGeometry *cg);
    // A new collision geometry over shape with material, relative transform
    // (null: none) and relative density, added; returns it. Null, with a
    // warning, when memory runs out: the shape then stays the caller's (a
    // shape no geometry references is the caller's to delete).
    virtual ZkCollisionGeometry *addGeometry(ZkGeometry *shape, ZkMaterial *material, const ZkReal relativeTM[4][4],
                                             ZkReal relativeDensity);
    // Deprecated: the material of that id in the frame's material table.
    ZkCollisionGeometry *addGeometry(ZkGeometry *shape, int materialId, const ZkReal relativeTM[4][4],
                                     ZkReal relativeDensity);
    // False when cg is not one of the sensor's geometries. The geometry is
    // not deleted.
    virtual bool removeCollisionGeometry(ZkCollisionGeometry *cg);
    // Index outside [0, count): fatal, then false.
    virtual bool removeCollisionGeometry(int index);
    // The shape of geometry index (null outside the list).
    ZkGeometry *getGeometry(int index) const;
    // Mass (kg), inertia per unit mass about the centre of mass, centre of
    // mass in the sensor frame and (when volume is not null) volume of all
    // geometries together, whatever their mass flag; false without geometry.
    bool getGeometryMassProperties(ZkReal *mass, ZkReal I[3][3], ZkReal com[3], ZkReal *volume) const;

    // ---- Velocities the collision module sees (stored only) ----
    virtual void setLinearVelocity(ZkReal x, ZkReal y, ZkReal z);
    virtual void setLinearVelocity(const ZkReal v[3]);
    virtual void setAngularVelocity(ZkReal x, ZkReal y, ZkReal z);
    virtual void setAngularVelocity(const ZkReal w[3]);
    virtual void getLinearVelocity(ZkReal out[3]) const;
    virtual void getLinearVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const;
    virtual void getAngularVelocity(ZkReal out[3]) const;
    virtual void getAngularVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const;

    // Every geometry's updateCollision (re-sorts the models in the space).
    virtual void updateCollision();

    // Unless frozen, every geometry takes the flag (path intersection).
    void setFastMoving(bool fast);
    bool getFastMoving() const { return mFastMoving; }

protected:
    // Inserts cg's model into the universe's space and keeps it from
    // colliding with the sensor's other geometries (collision enabled), or
    // takes it out (disabled). Without a universe: fatal.
    virtual void _updateCollisionGeometry(ZkCollisionGeometry *cg);
    friend class ZkCollisionGeometry;

    // disconnect: the model leaves the space (cg goes to another universe or
    // none); otherwise it stays, and its pairs with the remaining geometries
    // are enabled again (it moves to another entity of the same universe).
    bool _removeCollisionGeometry(ZkCollisionGeometry *cg, bool disconnect);
    bool _removeCollisionGeometry(int index, bool disconnect);
    // Applies the frozen state to the models of the enabled geometries.
    void _updateSpace();
    int getNewResponseID(ZkCollisionSensor *templateSensor);
    void _setFastMovingMember(bool fast) { mFastMoving = fast; }
    void _setResponseIDMember(int id) { mResponseId = id; }
    const ZkArray<ZkCollisionGeometry *> &_getGeometries() const { return mGeometries; }

private:
    ZkCollisionSensor(const ZkCollisionSensor &) = delete;
    ZkCollisionSensor &operator=(const ZkCollisionSensor &) = delete;

    ZkArray<ZkCollisionGeometry *> mGeometries;
    int mResponseId;
    bool mFastMoving = false;
    ZkVector3 mLinearVelocity;
    ZkVector3 mAngularVelocity;
};

} // namespace Zk

#endif
