#ifndef ZKCOMPOSITECOLLISIONGEOMETRY_H
#define ZKCOMPOSITECOLLISIONGEOMETRY_H

#include "api/collision/zkcollisiongeometry.h"

namespace Zk {

// A rigid cluster of collision geometries (its children) under one composite
// model of the collision module: the broad phase sees one model, the pair
// tests see every child. The children are the user data of the composite
// model's elements, in element order; each is placed in the composite's
// frame by its own relative transform and follows the composite's entity.
// The composite owns its children and deletes them with it (last first).
//
// It holds no shape and no material of its own (getGeometry, getLokcGeometry
// and getMaterial answer null; getMaterial(int) too, there being no shape to
// read a material map from); its request id is 5 and its relative transform
// the identity at construction. Material, relative density, fluid data and
// the fast-moving flag set on the composite reach every child.
//
// Transforms are row-major 4 x 4 rigid matrices, translation in row 3;
// lengths in metres, masses in kilograms.
class ZkCompositeCollisionGeometry : public ZkCollisionGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkCompositeCollisionGeometry, 404, ZkCollisionGeometry)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Room for maxCount children (at least 1; the room doubles when full).
    // Out of memory: a composite without model (fatal in the debug
    // configuration), which accepts no child.
    explicit ZkCompositeCollisionGeometry(int maxCount = 4);
    // Still in an entity: fatal; after a host handler returned, the composite
    // first leaves its entity so that nothing keeps a pointer to it. Then
    // every child leaves the composite and is deleted, last first.
    ~ZkCompositeCollisionGeometry() override;

    const char *getClassName() const override { return "ZkCompositeCollisionGeometry"; }

    // ---- Children ----
    // Adds child in the composite's frame (its relative transform, the
    // identity when it has none). Refused with a warning, nothing changed:
    // null; this composite or one that holds it ("cannot add a composite to
    // itself"); a geometry held by an entity or by a composite (this one
    // included); a geometry without model. A child of a composite that is in
    // a part joins that part.
    virtual void addCollisionGeometry(ZkCollisionGeometry *child);
    // Takes child out (not deleted: the caller owns it again); false when it
    // is not a child.
    virtual bool removeCollisionGeometry(ZkCollisionGeometry *child);
    // Takes child i out; an index outside [0, count) changes nothing.
    virtual void removeCollisionGeometry(int i);
    virtual bool containCollisionGeometry(ZkCollisionGeometry *child) const;
    // Child i; null for an index outside [0, count).
    virtual ZkCollisionGeometry *getCollisionGeometry(int i) const;
    int getCollisionGeometryCount() const;
    // Takes every child out and deletes it, last first (the destructor's
    // work; before the collision module ends, the composites no composite
    // holds are emptied this way, so that their children still go).
    void _deleteChildren();

    // ---- Overrides of the collision geometry ----
    // A new composite of the same room with a clone of every child
    // (clone(cloneGeometry)), the relative transform, the flag word and the
    // temporary disabled status; null when memory runs out.
    ZkCollisionGeometry *clone(bool cloneGeometry) override;
    // Builds every child, then the composite's bounding sphere.
    void build() override;
    // A composite takes no shape: fatal.
    void replaceGeometry(ZkGeometry *geometry) override;
    void setMaterial(ZkMaterial *material) override;
    ZkMaterial *getMaterial(int primitive) override;
    ZkMaterial *getMaterial() override { return nullptr; }
    // Sets every child's relative density; returns true.
    bool setRelativeDensity(double density) override;
    double getRelativeDensity() const override { return 1.0; }
    // The children's combined mass (sum of volume x relative density),
    // inertia (kg m^2, about the combined centre of mass), centre of mass
    // and volume, in the composite's frame. False, writing nothing, without
    // model.
    bool computeMassPropertiesFromDensity(double *mass, double inertia[3][3], double com[3],
                                          double *volume) override;
    using ZkCollisionGeometry::computeMassPropertiesFromDensity;
    // (0, 0, 0).
    void getCOM(double out[3]) const override;
    // The composite's transform, then every child's from it.
    void updateTransform() override;
    // The composite takes ZkAddCompositeFluidInteractionForce, every child
    // its own shape's default; a top-level composite in a universe registers
    // with its fluid update. Returns true.
    bool setDefaultFluidInteractionForceFn() override;
    // Forwarded to every child; the composite keeps none.
    void setFluidInteractionData(const FluidInteractionData &data) override;
    void setFluidInteractionData(const double buoyancyCenter[3], const double dragCoefficients[3],
                                 double buoyancyScale, double liftCoefficient) override;
    // The composite's entity, then every child's.
    void _setEntity(ZkEntity *entity) override;
    void _setFastMoving(bool fast) override;
};

} // namespace Zk

#endif
