#ifndef ZKPART_H
#define ZKPART_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkmassproperties.h"
#include "kdt/src/kdttypes.h"

namespace Zk {

class FrictionDirectionSubscriber;
class ZkConstraint;
class ZkDynamicsContact;
class ZkPart;

// A part's node in the merge tree that welds parts rigidly to a root part
// whose body carries the whole group. Children form a doubly linked list, the
// newest first. Transforms: part transform * parent (root) transform^-1.
struct ZkPartMergeData {
    ZK_DECLARE_MEMORY_OPERATORS

    explicit ZkPartMergeData(ZkPart *owner);

    ZkPart *part;
    ZkPartMergeData *parent = nullptr;
    ZkPartMergeData *root;
    ZkPartMergeData *firstChild = nullptr;
    ZkPartMergeData *nextSibling = nullptr;
    ZkPartMergeData *previousSibling = nullptr;
    ZkTransform relativeTransform;
    ZkTransform rootRelativeTransform;
    // The part's own mass properties plus those of its merged descendants,
    // in the part's frame.
    ZkMassProperties mergedMassProperties;
};

// An entity and a position (m) in its frame.
struct ZkPartAttachmentPosition {
    ZkEntity *entity = nullptr;
    ZkVector3 position;
    // The position in world coordinates (a node-driven entity is refreshed
    // from its node first); the stored position without an entity.
    ZkVector3 getAttachmentPosition() const;
};

// The rigid body of the class layer: a collision sensor that owns one
// dynamics body (from the frame's body pool), its mass properties, the
// constraints that reference it and, once merged, its node in a merge tree.
// Its collision models follow the body's transform and velocities; the
// geometries marked for mass (sUseInMassBit) give the body its mass, centre
// of mass and inertia unless the matching lock is set.
//
// Control: node-driven (1, the default and mass-0 construction: kinematic,
// disabled body), animated (0: kinematic) or dynamic (2: moved by the
// dynamics, asleep while its body is disabled); frozen parts keep their
// control and have internal control -1.
//
// Operations that need a dynamic part check the control (mass) or internal
// control (forces, impulses, energy, enabled steps) and then do nothing or
// return 0; the debug configuration warns "ZkPart::<op>(): Part <name> is
// not Dynamic.". A part whose body the pool could not supply (the toolkit
// warned) reports so again on each operation that needs the body, and does
// nothing.
//
// Units: m, kg, s, N, N m, rad; vectors in world axes unless "local".
// A part is destroyed out of its universe (its assembly removes it first).
class ZkPart : public ZkCollisionSensor {
    ZK_DECLARE_CLASS_TYPE(ZkPart, 264, ZkCollisionSensor)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Visits the contacts (type 5) among the constraints of the part's body.
    class DynamicsContactIterator {
    public:
        DynamicsContactIterator() = default;
        explicit DynamicsContactIterator(LokdConstraintNode *node) : mNode(node) {}
        ZkDynamicsContact *operator*() const;
        // Past the end: fatal "ZkPart::DynamicsContactIterator::operator++:
        // iterator past the end of the list".
        DynamicsContactIterator &operator++();
        DynamicsContactIterator operator++(int);
        bool operator==(const DynamicsContactIterator &o) const { return mNode == o.mNode; }
        bool operator!=(const DynamicsContactIterator &o) const { return mNode != o.mNode; }

    private:
        LokdConstraintNode *mNode = nullptr;
    };

    // A node-driven part without mass.
    ZkPart();
    // mass 0: node-driven; any other (positive, finite) mass: dynamic with
    // that mass (locked). A mass that is not positive and finite gives a
    // node-driven part with a warning; so does a mass whose unit-like inertia
    // the dynamics cannot invert (above some 1e100 kg or below some 1e-100 kg).
    // When memory for the mass record runs out (a fatal error), the part
    // stays node-driven: setControl then refuses the dynamic control with a
    // warning.
    explicit ZkPart(ZkReal mass);
    // Out of its universe first. Unmerges, releases its constraints and
    // gives the body back to the frame's pool. A part deleted while still in
    // its universe is reported ("The body has to be remove from the world
    // prior to deletion. \n": a fatal error in the debug configuration, a
    // warning in the release one) and leaves its universe, contacts and joint
    // records before it goes; one still in an assembly leaves the assembly.
    ~ZkPart() override;

    const char *getClassName() const override { return "ZkPart"; }
    // The sensor's names, then the body's name.
    void setName(const char *name) override;
    int getType() const override { return kPartType; }
    // See the control description above; a merged child refuses with a
    // warning; values outside 0-2 warn at level 1 and change nothing.
    void setControl(EntityControlTypeEnum control) override;
    void freeze(bool frozen) override;
    int getConstraintCount() const override;
    ZkConstraint *getConstraint(int index) const override;
    // Moves the body to tm at once with the velocity that covers the move in
    // dt (s), in a universe with dt > 0 and not frozen; else setTransform(tm).
    void setTransform(const ZkReal tm[4][4], ZkReal dt) override;
    // A transform equal to the current one within 1e-14 (relative) changes
    // nothing but the commanded transform (node-driven: exactly equal to the
    // commanded one changes nothing). Otherwise the body moves, the models
    // follow and the part wakes. Non-finite, or a rotation block whose
    // determinant is outside (0.5, 2) (scaled by 0, a reflection): warning,
    // nothing, in both configurations (and for the form with dt too).
    void setTransform(const ZkReal tm[4][4]) override;
    using ZkEntity::setTransform;
    void _removeFromUniverse() override;
    void _addToUniverse(ZkUniverse *universe) override;
    void _updateFromMergeParent() override;
    // The sensor's add, then the model follows the body (transform and
    // velocities), answers as kResponsePart and, on a dynamic part with the
    // geometry counting for mass, the mass is recomputed.
    void addCollisionGeometry(ZkCollisionGeometry *cg) override;
    using ZkCollisionSensor::removeCollisionGeometry;
    // The model leaves the body; mass recomputed when it counted.
    bool removeCollisionGeometry(int index) override;
    void setLinearVelocity(ZkReal x, ZkReal y, ZkReal z) override;
    void setLinearVelocity(const ZkReal v[3]) override;
    void setAngularVelocity(ZkReal x, ZkReal y, ZkReal z) override;
    void setAngularVelocity(const ZkReal w[3]) override;
    void getLinearVelocity(ZkReal out[3]) const override;
    void getLinearVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const override;
    void getAngularVelocity(ZkReal out[3]) const override;
    void getAngularVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const override;
    // A new collision geometry whose relative density gives it mass (kg);
    // a part that is not dynamic warns and adds it with density 1.
    virtual ZkCollisionGeometry *addGeometryWithMass(ZkGeometry *shape, ZkMaterial *material,
                                                     const ZkReal relativeTM[4][4], ZkReal mass);
    // The body's angular momentum (kg m^2/s) while dynamic.
    virtual void getAngularMomentum(ZkReal out[3]) const;

    // ---- Control, sleep ----
    // Wakes (true) or puts to sleep (false) a dynamic part; a kinematic one
    // wakes the dynamic bodies constrained to it. A merged child asks its root.
    void wakeDynamics(bool wake);
    bool isDynamicsAwake() const;
    // Velocities, accelerations and accumulated forces cleared.
    void resetDynamics();
    void setEnabledSteps(int steps);
    int getEnabledSteps() const;
    bool isMoving() const;

    // ---- Transforms ----
    // The current transform with pos as translation, through setTransform(tm, dt).
    void setPositionKinematic(const ZkReal pos[3], ZkReal dt);

    // ---- Velocities and accelerations (the body's) ----
    ZkReal *getLinearVelocityPtr();
    ZkReal *getAngularVelocityPtr();
    void getVelocityPointers(ZkReal **linear, ZkReal **angular);
    void getVelocityAtPoint(const ZkReal p[3], ZkReal out[3]) const;
    // Damping added to the mass (inertia) times the step (kg/s, kg m²/s);
    // a value that is negative or not finite is refused with a warning.
    ZkReal getLinearVelocityDamping() const;
    void setLinearVelocityDamping(ZkReal damping);
    ZkReal getAngularVelocityDamping() const;
    void setAngularVelocityDamping(ZkReal damping);
    // A merged child reads its root's body at its own origin.
    void getLinearAcceleration(ZkReal out[3]) const;
    void getAngularAcceleration(ZkReal out[3]) const;
    void getAccelerationAtPoint(const ZkReal p[3], ZkReal out[3]) const;
    int getLastPartitionIndex() const;

    // ---- Forces (N, N m, N s) ----
    void getForce(ZkReal out[3]) const;
    void getTorque(ZkReal out[3]) const;
    void getLastForceAndTorque(ZkReal force[3], ZkReal torque[3]) const;
    ZkReal getKineticEnergy() const;
    void addForce(const ZkReal f[3]);
    void addForceAtPosition(const ZkReal f[3], const ZkReal worldPos[3]);
    void addForceAtLocalPosition(const ZkReal f[3], const ZkReal localPos[3]);
    void addTorque(const ZkReal t[3]);
    void addImpulse(const ZkReal j[3]);
    void addImpulseAtPosition(const ZkReal j[3], const ZkReal worldPos[3]);

    // ---- Mass properties ----
    ZkReal getMass() const;
    // m > 0 and finite (else the assertion, nothing changes); keeps the
    // inertia per unit mass; sets the mass lock. A mass that leaves an
    // inertia the dynamics cannot invert is refused with a warning.
    void setMass(ZkReal m);
    // Sets the mass and inertia locks; m > 0, diagonal > 0, all finite, the
    // tensor invertible by the dynamics (else fatal, nothing changes).
    void setMassAndInertia(ZkReal m, const ZkReal I[3][3]);
    // A part whose record could not be allocated answers an empty record
    // (mass 0, identity frame).
    const ZkMassProperties &getMassProperties() const;
    void setMassProperties(const ZkMassProperties &mp);
    // The merge node's combined record when merged, else the own record.
    const ZkMassProperties *getMergedMassProperties() const;
    void setMassFromPart(const ZkPart *other);
    void setMassPropertiesFromGeometry(ZkCollisionGeometry *cg);
    void setInertiaAndCOMFromGeometry(ZkCollisionGeometry *cg);
    void resetMassPropertiesFromCollisionGeometry();
    void getInertia(ZkReal I[3][3]) const { getInertiaLocal(I); }
    void getInertiaLocal(ZkReal I[3][3]) const;
    void getInertiaAbsolute(ZkReal I[3][3]) const;
    void getOrthogonalInertia(ZkReal I[3][3], ZkReal tm[4][4]) const;
    void getCOMOffset(ZkReal out[3]) const;
    void getCOMPosition(ZkReal out[3]) const;
    void setCOMOffset(const ZkReal p[3]);
    void setCOMOffset(ZkReal x, ZkReal y, ZkReal z);
    void setCOMPosition(const ZkReal p[3]);
    void lockMassProperties();
    void setLockMass(bool lock);
    void setLockCOM(bool lock);
    void setLockInertia(bool lock);
    bool getLockMass() const { return mLockMass; }
    bool getLockCOM() const { return mLockCOM; }
    bool getLockInertia() const { return mLockInertia; }
    // Deprecated: use getMassProperties.
    bool getMassPropertiesLocal(ZkReal *mass, ZkReal I[3][3], ZkReal com[3]) const;
    bool getMassPropertiesAbsolute(ZkReal *mass, ZkReal I[3][3], ZkReal com[3]) const;

    // ---- Auto-sleep thresholds (the body's auto-disable) ----
    void setAutoSleepThreshold(ZkReal linearSpeed, ZkReal linearAcceleration, ZkReal angularSpeed,
                               ZkReal angularAcceleration, int stepLive);
    void setAutoSleepLinearSpeedThreshold(ZkReal v);
    void setAutoSleepLinearAccelerationThreshold(ZkReal v);
    void setAutoSleepAngularSpeedThreshold(ZkReal v);
    void setAutoSleepAngularAccelerationThreshold(ZkReal v);
    void setAutoSleepStepLiveThreshold(int steps);
    ZkReal getAutoSleepLinearSpeedThreshold() const;
    ZkReal getAutoSleepLinearAccelerationThreshold() const;
    ZkReal getAutoSleepAngularSpeedThreshold() const;
    ZkReal getAutoSleepAngularAccelerationThreshold() const;
    int getAutoSleepStepLiveThreshold() const;
    // Process-wide defaults every body takes on reset (0.02, 0.002, 0.001,
    // 0.002, 10 at load).
    static void setDefaultAutoSleepParameters(ZkReal linearSpeed, ZkReal linearAcceleration, ZkReal angularSpeed,
                                              ZkReal angularAcceleration, int stepLive);
    static void getDefaultAutoSleepParameters(ZkReal *linearSpeed, ZkReal *linearAcceleration, ZkReal *angularSpeed,
                                              ZkReal *angularAcceleration, int *stepLive);

    // ---- Fast spin and inertia options ----
    void setFastSpinAxis(const ZkReal axis[3]);
    void setFastSpinAxis(ZkReal x, ZkReal y, ZkReal z);
    void setFastSpinAxisRel(const ZkReal axis[3]);
    void setFastSpinAxisRel(ZkReal x, ZkReal y, ZkReal z);
    bool getFastSpinAxis(ZkReal out[3]) const;
    bool getFastSpinAxisRel(ZkReal out[3]) const;
    void setFastSpinAxisEnabled(bool enabled);
    bool getFastSpinAxisEnabled() const;
    void setSphericalInertiaEnabled(bool enabled);
    bool getSphericalInertiaEnabled() const;

    // ---- Solver group ----
    // A negative group is fatal; a group beyond the universe's largest is
    // refused with a warning (each group is a record of the world).
    void setSolverGroup(int group);
    int getSolverGroup() const;

    // ---- Merging ----
    // Welds this dynamic part to parent (null or itself: detaches); false
    // when unchanged, for a frozen parent or a part that is not dynamic.
    bool setMergeParent(ZkPart *parent);
    ZkPart *getMergeParent() const;
    ZkPart *getMergeRoot() const;
    bool isMergeRoot() const;
    // Without merge data fatal, then the identity.
    const ZkTransform &getMergeRootRelativeTransform() const;
    ZkPartMergeData *getMergeData() const { return mMergeData; }
    void unMerge();
    void updateMergedChildTransform();
    LokdBody *getLokdBody(int = 0) const { return mBody; }
    LokdBody *&getRootLokdBody();

    // ---- Contacts and friction ----
    DynamicsContactIterator dynamicsContactBegin() const;
    DynamicsContactIterator dynamicsContactEnd() const { return DynamicsContactIterator(); }
    // The part owns the subscriber (the previous one is deleted).
    void setFrictionDirectionSubscriber(FrictionDirectionSubscriber *subscriber);
    FrictionDirectionSubscriber *getFrictionDirectionSubscriber() const;

    static void setAutoFastMoving(bool on) { sAutoFastMoving = on; }
    static bool getAutoFastMoving() { return sAutoFastMoving; }

    // ---- Used by constraints and collision geometries ----
    // Adds constraint to the list (once); wakes a dynamic part. False when
    // memory runs out (the list warned; nothing changed).
    bool _addConstraint(ZkConstraint *constraint);
    // Drops it when the part holds exactly one of its part slots; wakes.
    void _removeConstraint(ZkConstraint *constraint);
    // Recomputes the mass properties from the geometries that count for mass.
    void _updateMass();
    // A dynamic part none of whose geometries counts for its mass (each has
    // density 0) keeps the mass it had: warns, from method, with that mass.
    void _warnNoGeometryForMass(const char *method) const;
    void _applyMassProperties(const ZkMassProperties &mp);
    void _applyMass(const ZkMassProperties &mp);
    void _applyInertia(const ZkMassProperties &mp);
    void _applyCOMRelativeTM(const ZkMassProperties &mp);
    // Re-expresses c's attachments on this body for the centre-of-mass frame C_new.
    void _adaptConstraintAttachmentPosition(ZkConstraint *c, const ZkTransform &comNew);
    void _updateCollisionGeometryCOMOffset();

protected:
    void _init();

private:
    ZkPart(const ZkPart &) = delete;
    ZkPart &operator=(const ZkPart &) = delete;

    bool checkDynamicControl(const char *warning) const;
    bool checkDynamicInternalControl(const char *warning) const;
    // Whether a force, torque or impulse may be applied: the part is
    // dynamic (debug warning otherwise), value and point (when given) are
    // finite (warning otherwise) and the body exists.
    bool acceptsLoad(const char *operation, const ZkReal *value, const ZkReal *point) const;
    // Mass setters' common end: through the merge tree, or applied directly.
    void beginOwnMassChange();
    void endOwnMassChange();

    // Merge tree (zkpartmerge.cpp).
    void attachMergeNode(ZkPartMergeData *node, ZkPartMergeData *parent);
    void reRoot(ZkPartMergeData *node);
    void addMergedMass(ZkPartMergeData *node, const ZkMassProperties &mp, const ZkTransform &tm, bool apply);
    void removeMergedMass(ZkPartMergeData *node, const ZkMassProperties &mp, const ZkTransform &tm, bool apply);
    void collectMergedConstraints(ZkArray<ZkConstraint *> &out) const;
    // Marks the rigid state of the assembly of every part of the subtree.
    static void dirtyRigidStates(const ZkPartMergeData *node);

    // Constraint hooks (zkpartconstraints.cpp).
    void _enableConstraintsOnInsertion();
    void _disableConstraintsOnRemoval();
    void _releaseConstraints();
    void _rebindConstraintsToRoot();

    LokdBody *mBody = nullptr;
    ZkArray<ZkConstraint *> mConstraints;
    ZkMassProperties *mMassProperties = nullptr;
    bool mLockMass = false;
    bool mLockCOM = false;
    bool mLockInertia = false;
    ZkPartMergeData *mMergeData = nullptr;
    // Stands for the root-body link while the pool supplied no body.
    LokdBody *mNoBody = nullptr;

    static bool sAutoFastMoving;
};

} // namespace Zk

#endif
