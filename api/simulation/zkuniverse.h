#ifndef ZKUNIVERSE_H
#define ZKUNIVERSE_H

#include "api/collision/zkintersectsubscriber.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"
#include "api/foundation/zkvisitor.h"
#include "api/simulation/zkentityconstraintcollection.h"
#include "api/simulation/zkstepperbase.h"
#include "kcd/src/frame/kcdtypes.h"
#include "kdt/src/kdttypes.h"

namespace Zk {

class DisabledCollisions;
class ZkAssembly;
class ZkAssemblyBase;
class ZkBridge;
class ZkCollisionGeometry;
class ZkCollisionGeometryPair;
class ZkCollisionPairRequest;
class ZkCollisionSensor;
class ZkIntersectRules;
class ZkCompositeController;
class ZkConstraint;
class ZkContactMaterial;
class ZkContactProperties;
class ZkDynamicsContact;
class ZkDynamicsContactInput;
class ZkEntity;
class ZkFluidInteractionUniverseUpdate;
class ZkFluidState;
class ZkInternalIDIntersectSubscriber;
class ZkMaterial;
class ZkPart;
class ZkContactHistory;
class ZkResponsePair;
class ZkDynamicsContact;
class ZkSolverParameters;

// One simulation world: a dynamics world, a sort-and-sweep collision space
// and the bridge that turns collision pairs into dynamics contacts, with the
// root assembly ("rootMechanism") through which every entity, constraint and
// assembly enters it. A stepper of the frame: its pre-step runs the root
// assembly's pre-step; its collision phase updates the space, runs the
// bridge's pass, the update subscribers and the root assembly's step; its
// forces phase steps the dynamics world; its post-step runs the root
// assembly's post-step. Times in seconds, measured times in milliseconds.
//
// Collection events (ZkEntityConstraintCollectionBase::Event): 0 entity
// added, 1 entity about to be removed, 2 entity removed, 3 constraint added,
// 4 constraint removed, 5 a collision geometry's model entered the space,
// 6 it left the space, 7 assembly added, 8 assembly removed.
//
// The host creates and deletes universes; registered with the frame
// (ZkFrame::addUniverse), a universe takes the frame's time step, and one
// still registered when the frame goes is deleted with it. A universe
// leaves the frame when it is deleted.
class ZkUniverse : public ZkStepperBase {
    ZK_DECLARE_CLASS_TYPE(ZkUniverse, 262, ZkStepperBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    typedef ZkEntityConstraintCollection<ZkUniverse> Collection;
    typedef Collection::Subscriber CollectionSubscriber;
    typedef ZkIntersectSubscriber IntersectSubscriber;
    typedef ZkIntersectEventType eIntersectEventType;

    // Response ids of the collision models: parts, sensors, particles; the
    // host's own ids start at kResponseUser.
    static constexpr int kResponsePart = 0;
    static constexpr int kResponseSensor = 1;
    static constexpr int kResponseParticle = 2;
    static constexpr int kResponseSphParticle = 3;
    static constexpr int kResponseUser = 4;
    // The largest solver group: each group up to the one asked for is a
    // record the world creates.
    static constexpr int kMaxSolverGroup = 1023;

    // A callback run once per step after the collision pass, in registration
    // order; not owned.
    class UpdateSubscriber {
    public:
        ZK_DECLARE_MEMORY_OPERATORS
        virtual ~UpdateSubscriber() {}
        virtual void update(ZkUniverse *universe) = 0;
        // Called by resetContacts.
        virtual void reset() {}
    };

    // A space for maxGeometries models (rounded up to an even count) and
    // maxPairs pairs, pairs created disabled when initPairDisabled is set; a
    // count below 1 is warned about and 1 is used. Creates the frame when
    // there is none. When memory for the root
    // assembly, the world, the space or the bridge runs out, the constructor
    // reports it as a fatal error and the universe stays empty: additions
    // warn and return false, steps do nothing.
    explicit ZkUniverse(int maxGeometries = 25, int maxPairs = 300, bool initPairDisabled = false);
    // Leaves the frame, deletes the root assembly with its contents, the
    // bridge, the world and the space.
    ~ZkUniverse() override;

    const char *getClassName() const override { return "ZkUniverse"; }

    // ---- content (through the root assembly) ----
    // Events 0 on success; removeEntity sends 1 first, then 2 on success.
    bool addEntity(ZkEntity *entity);
    bool removeEntity(ZkEntity *entity);
    // Attaches a detached top-level assembly under the root assembly; false,
    // nothing changed, for null and for an assembly that has a parent or is
    // in a universe.
    bool addAssembly(ZkAssemblyBase *assembly);
    // Detaches one of the root assembly's sub-assemblies; false for null.
    bool removeAssembly(ZkAssemblyBase *assembly);
    // The root assembly's addConstraint; event 3 on success.
    bool addConstraint(ZkConstraint *constraint);
    // The root assembly's removeConstraint, then event 4 (also for a
    // constraint that was not there).
    void removeConstraint(ZkConstraint *constraint);
    ZkAssembly *getRootAssembly() { return mRootAssembly; }
    ZkCompositeController *getControllerInterface();
    void updateCollisionGeometryTransforms();
    void updateAnimatedEntities();

    // ---- collection subscribers, and the object's own ----
    using ZkBase::addSubscriber;
    using ZkBase::isSubscribed;
    using ZkBase::removeSubscriber;
    void addSubscriber(ZkEntityConstraintCollectionBase::Event e, CollectionSubscriber *s)
    {
        mCollection.addSubscriber(e, s);
    }
    void addSubscriber(CollectionSubscriber *s) { mCollection.addSubscriber(s); }
    void removeSubscriber(ZkEntityConstraintCollectionBase::Event e, CollectionSubscriber *s)
    {
        mCollection.removeSubscriber(e, s);
    }
    void removeSubscriber(CollectionSubscriber *s) { mCollection.removeSubscriber(s); }
    bool isSubscribed(ZkEntityConstraintCollectionBase::Event e, CollectionSubscriber *s) const
    {
        return mCollection.isSubscribed(e, s);
    }
    bool isSubscribed(CollectionSubscriber *s) const { return mCollection.isSubscribed(s); }

    // ---- update subscribers (appended without a duplicate test) ----
    void addUpdateSubscriber(UpdateSubscriber *subscriber);
    // Removes the first occurrence.
    void removeUpdateSubscriber(UpdateSubscriber *subscriber);
    bool containsUpdateSubscriber(UpdateSubscriber *subscriber) const;
    int getUpdateSubscriberCount() const { return static_cast<int>(mUpdateSubscribers.size()); }
    // Null outside [0, count).
    UpdateSubscriber *getUpdateSubscriber(int index) const;

    // ---- fluids (the universe's fluid update, owned, made on first use) ----
    // Takes the state over (the updater deletes it with the universe),
    // keeping the list densest first. A state of another universe leaves
    // that one first (info). Null is refused with a warning.
    void addFluidState(ZkFluidState *state);
    // Hands the state back to the host; false when it is not this universe's.
    bool removeFluidState(ZkFluidState *state);
    int getFluidStateCount() const;
    // The i-th state, densest first; null out of range or without states.
    ZkFluidState *getFluidState(int index) const;
    // Registers (add) or unregisters a top-level collision geometry with the
    // fluid update; a geometry without force function is never registered.
    void resetFluidInteraction(ZkCollisionGeometry *geometry, bool add);
    // The updater, null until the first state or fluid geometry arrives.
    ZkFluidInteractionUniverseUpdate *getFluidInteractionUpdate() const { return mFluidUpdate; }

    // ---- intersect subscribers (the bridge's lists) ----
    void addIntersectSubscriber(int responseId1, int responseId2, eIntersectEventType event,
                                IntersectSubscriber *subscriber, unsigned priority);
    int getIntersectSubscriberPriority(int responseId1, int responseId2, eIntersectEventType event,
                                       IntersectSubscriber *subscriber);
    bool removeIntersectSubscriber(int responseId1, int responseId2, eIntersectEventType event,
                                   IntersectSubscriber *subscriber);
    // Created and registered on the first call for part-part and part-sensor
    // pairs, events 2, 0 and 3.
    ZkInternalIDIntersectSubscriber *getDefaultInternalIDIntersectSubscriber();
    DisabledCollisions *getDisabledCollisions() { return mDisabledCollisions; }
    // The universe's rules on the geometries' internal ids, created on first
    // call and deleted with the universe.
    ZkIntersectRules *getDefaultIntersectRules();

    // ---- collision pairs (which geometries are tested against each other) ----
    // Nulls, objects of another universe and geometries of one entity are
    // ignored (the geometry-pair forms answer false). A change marks the
    // self-collision state of the nearest common assembly to be computed
    // again when it may no longer hold.
    void enablePairIntersect(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2);
    void disablePairIntersect(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2);
    void enablePairIntersect(const ZkCollisionGeometry *g, const ZkCollisionSensor *s);
    void disablePairIntersect(const ZkCollisionGeometry *g, const ZkCollisionSensor *s);
    void enablePairIntersect(ZkAssemblyBase *a, const ZkCollisionGeometry *g);
    void disablePairIntersect(ZkAssemblyBase *a, const ZkCollisionGeometry *g);
    void enablePairIntersect(ZkAssemblyBase *a, const ZkCollisionSensor *s);
    void disablePairIntersect(ZkAssemblyBase *a, const ZkCollisionSensor *s);
    void enablePairIntersect(ZkAssemblyBase *a1, ZkAssemblyBase *a2);
    void disablePairIntersect(ZkAssemblyBase *a1, ZkAssemblyBase *a2);
    bool enablePairIntersect(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2);
    bool disablePairIntersect(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2);
    // Every pair of the sensor's geometries (or of the geometry) with every
    // other model of the space. The disabling forms skip geometries whose
    // collision is off.
    void enablePairsWith(const ZkCollisionSensor *s);
    void disablePairsWith(const ZkCollisionSensor *s);
    void enablePairsWith(const ZkCollisionGeometry *g);
    void disablePairsWith(const ZkCollisionGeometry *g);
    // The two-sensor forms over every two sensors of the universe; the
    // kinematic forms only where neither sensor is controlled by dynamics.
    void enableAllPairs();
    void disableAllPairs();
    void enableKinematicPairs();
    void disableKinematicPairs();
    // Both geometries collision-enabled and their pair enabled in the space.
    bool getPairIntersectEnabled(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2) const;
    // Enabled pairs of models in the space.
    int getPairEnabledCount() const;
    // Whether the bounds overlap in the broad phase now (collision-enabled
    // geometries only). Sensors: one geometry of each suffices; a null
    // sensor answers false (a fatal error in the debug configuration).
    bool isPairNearby(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2) const;
    bool isPairNearby(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2) const;
    bool isPairNearby(ZkAssemblyBase *a, const ZkCollisionSensor *s) const;
    bool isPairNearby(ZkAssemblyBase *a1, ZkAssemblyBase *a2) const;
    // Clears every record of the tree and records each disabled pair of two
    // entities' geometries at the nearest common assembly of the entities
    // (in the universe's record when there is none).
    void recordDisabledCollisions();
    // Disables the pairs of the universe's record and, when recursive, those
    // of every assembly's record.
    void applyDisabledCollisions(bool recursive);

    // ---- collision pairs and responses (the bridge's tables) ----
    int getPartPartCollisionRequestIDMaxCount() const;
    bool setPartPartCollisionRequestIDMaxCount(int maxId);
    // Grows the request table so that max(id1, id2) is its largest id, then
    // answers its entry; null (warning) for a negative id or one beyond the
    // table's capacity.
    ZkCollisionPairRequest *getPartPartCollisionPairRequest(int requestId1, int requestId2);
    ZkCollisionPairRequest *getSensorPartCollisionPairRequest();
    ZkCollisionPairRequest *getSensorSensorCollisionPairRequest();
    bool setResponsePairMaxIndex(int maxIndex);
    int getResponsePairMaxIndex() const;
    // Null (warning) for an id beyond the table.
    ZkResponsePair *getResponsePair(unsigned id1, unsigned id2);
    const ZkResponsePair *getResponsePair(unsigned id1, unsigned id2) const;
    // Grows the table for a new id; refused (warning) beyond its capacity.
    void setResponsePair(unsigned id1, unsigned id2, const ZkResponsePair &pair);
    bool haveSameResponseFunction(unsigned id1, unsigned id2);
    int getNewResponseIDFromTemplateID(unsigned templateId);
    void setAcceptNonDynamicPairCollision(bool accept);
    bool getAcceptNonDynamicPairCollision() const;
    ZkReal getCollisionSafeTime() const;
    // Refused (information) while stepping or for a zero argument.
    void setContactBufferSize(unsigned contactsPerBuffer, unsigned bufferCount);
    void getContactBufferSize(unsigned &contactsPerBuffer, unsigned &bufferCount) const;
    // Models in the space; the space's maximum; the bridge's pair capacity.
    int getCollisionGeometryCount() const;
    int getCollisionGeometryMaxCount() const { return mMaxGeometries; }
    int getCollisionGeometryPairMaxCount() const;
    // The pair the space keeps for the two geometries' models (a view over
    // it, valid while the pair exists); a view without pair (null
    // getLokcModelPair) when either geometry is null, has no model or does
    // not collide, or the space keeps no such pair.
    ZkCollisionGeometryPair getCollisionGeometryPair(const ZkCollisionGeometry *g1,
                                                     const ZkCollisionGeometry *g2) const;
    // The dynamics contacts the bridge attached to that pair; empty when
    // there is no pair.
    ZkDynamicsContactInput getDynamicsContactInputOnPair(const ZkCollisionGeometry *g1,
                                                         const ZkCollisionGeometry *g2) const;

    // ---- materials ----
    ZkMaterial *getMaterial(const char *name);
    ZkContactMaterial *getContactMaterial(const ZkMaterial *m1, const ZkMaterial *m2);
    // Deprecated forms (the debug configuration says so on every call).
    int getMaterialID(const char *name);
    ZkContactProperties *getContactProperties(int id1, int id2);
    ZkContactProperties *getContactProperties(const char *name1, const char *name2);

    // ---- dynamics world settings ----
    void setGravity(const ZkVector3 &g);
    void setGravity(ZkReal x, ZkReal y, ZkReal z);
    void getGravity(double g[3]) const;
    ZkVector3 getGravity() const;
    void setAutoSleep(bool on);
    bool getAutoSleep() const;
    void resetDynamics();
    int getLastPartitionCount() const;
    int getSolverParametersCount() const;
    // Group index, creating groups up to it as copies of group 0; null for a
    // negative index.
    ZkSolverParameters *getSolverParameters(int group);
    // Fills the group's constraint softness from its compliances, the time
    // step and the damping ratio; a negative group is refused with a warning.
    void setCriticalConstraintParameters(int group, ZkReal dampingRatio);
    // The linear damping and kinetic loss of a constraint of that stiffness
    // at the universe's time step; a stiffness of the largest double is rigid.
    ZkReal getCriticalDamping(ZkReal stiffness, ZkReal dampingRatio) const;
    ZkReal getCriticalLoss(ZkReal stiffness, ZkReal dampingRatio) const;
    // -1 switches cross grouping off (and is answered while it is off).
    void setPartitionerCrossGroupingDepth(int depth);
    int getPartitionerCrossGroupingDepth() const;
    void setPartitionerMaxSecondarySize(int size);
    int getPartitionerMaxSecondarySize() const;
    void setSolverThreadCount(int count);
    int getSolverThreadCount() const;
    // Ignores a count <= 0.
    void setMaxSimultaneousSolverCount(int count);
    int getMaxSimultaneousSolverCount() const;
    void setSolverMaxCouplingIteration(int count);
    int getSolverMaxCouplingIteration() const;
    void setSolverCouplingTolerance(ZkReal tolerance);
    ZkReal getSolverCouplingTolerance() const;

    // Runs a collision pass with a zero time step; notify false keeps the
    // intersect subscribers silent. Every update subscriber is then reset.
    // Parts asleep stay asleep: their pairs with other sleeping or
    // non-dynamic parts are not tested.
    void resetContacts(bool notify);
    // As resetContacts, for a restore: the models of sleeping parts are
    // first placed where their parts are, then history (not null) gives
    // the models it knows the bounds the space held for them when it was
    // taken, so that the pass finds the pairs the snapshot's universe had.
    void resetContacts(bool notify, const ZkContactHistory *history);

    // ---- dynamics contacts made by the host ----
    // A contact between part1 and part2 (either may be null: the fixed
    // world) at position (m) with the unit normal pointing from part2 towards
    // part1 and the penetration (m), acting for the next step only (the
    // post-step disables it). At least one part must be given (assertion,
    // null); one of them must be dynamic and in this universe (warning,
    // null); a part outside this universe stands as the fixed world. A null
    // material takes the contact material of material ids (0, 0).
    // Non-finite values are refused (warning, null).
    ZkDynamicsContact *createUserDynamicsContact(ZkPart *part1, ZkPart *part2, ZkContactMaterial *material,
                                                 const ZkVector3 &position, const ZkVector3 &normal,
                                                 ZkReal penetration);
    // Null is asserted; a contact the host did not make is left alone.
    void deleteUserDynamicsContact(ZkDynamicsContact *contact);
    void deleteAllUserDynamicsContacts();

    // Every dynamic collision sensor of the universe tree (parts) gets
    // setFastMoving(fast).
    void setForceFastMoving(bool fast);

    // ---- dynamic parts (the world's enabled bodies) ----
    // Walks the parts whose bodies are enabled, in the world's order. The
    // current part may be disabled or removed meanwhile: the walk goes on
    // with its successor while it is enabled, else with the next part
    // remembered when it arrived when that one is enabled, else it warns
    // and ends.
    class DynamicPartIterator {
    public:
        DynamicPartIterator() = default;
        // At part when it is in a universe and controlled by dynamics, else the end.
        explicit DynamicPartIterator(ZkPart *part);
        ZkPart *operator*() const;
        DynamicPartIterator &operator++();
        DynamicPartIterator operator++(int);
        bool operator==(const DynamicPartIterator &o) const { return mBody == o.mBody; }
        bool operator!=(const DynamicPartIterator &o) const { return mBody != o.mBody; }

    private:
        LokdBody *mBody = nullptr;
        LokdBody *mNext = nullptr;
    };
    DynamicPartIterator dynamicPartBegin() const;
    DynamicPartIterator dynamicPartEnd() const { return DynamicPartIterator(); }
    // beginUniverse, acceptEntity for each dynamic part (as the iterator
    // walks them), endUniverse; a 2 stops the walk and is returned.
    ZkVisitor::ReturnCode visitDynamicEntities(ZkVisitor *visitor);

    // ---- traversal ----
    // beginUniverse, the root assembly's tree, endUniverse (see ZkVisitor).
    ZkVisitor::ReturnCode visit(ZkVisitor *visitor);

    // beginUniverse; acceptConstraint for each running constraint of the
    // world (contacts left out), in the world's order; endUniverse. A visitor
    // may disable the constraint it is given; the walk then goes on from the
    // next running one, or warns and stops when it lost its place.
    ZkVisitor::ReturnCode visitEnabledConstraints(ZkVisitor *visitor);

    // Walks the running constraints of the world (contacts left out). The
    // default iterator is the end. Equality compares the current constraint.
    class EnabledConstraintsIterator {
    public:
        EnabledConstraintsIterator() : mCurrent(nullptr), mNext(nullptr) {}
        // The first running constraint of the universe's world.
        explicit EnabledConstraintsIterator(const ZkUniverse *universe);
        // At the constraint when it runs in a universe; else the end.
        explicit EnabledConstraintsIterator(ZkConstraint *constraint);
        ZkConstraint *operator*() const;
        // The remembered next one when it still runs; else the current one's
        // successor when the current one still runs; else a warning and the end.
        EnabledConstraintsIterator &operator++();
        EnabledConstraintsIterator operator++(int);
        bool operator==(const EnabledConstraintsIterator &o) const { return mCurrent == o.mCurrent; }
        bool operator!=(const EnabledConstraintsIterator &o) const { return mCurrent != o.mCurrent; }

    private:
        void moveTo(LokdConstraintID record);
        LokdConstraintID mCurrent;
        LokdConstraintID mNext;
    };
    EnabledConstraintsIterator enabledConstraintsBegin() const { return EnabledConstraintsIterator(this); }
    EnabledConstraintsIterator enabledConstraintsEnd() const { return EnabledConstraintsIterator(); }

    // Walks the enabled dynamics contacts of the world, with the same rule.
    class DynamicsContactIterator {
    public:
        DynamicsContactIterator() : mCurrent(nullptr), mNext(nullptr) {}
        explicit DynamicsContactIterator(const ZkUniverse *universe);
        ZkDynamicsContact *operator*() const;
        DynamicsContactIterator &operator++();
        DynamicsContactIterator operator++(int);
        bool operator==(const DynamicsContactIterator &o) const { return mCurrent == o.mCurrent; }
        bool operator!=(const DynamicsContactIterator &o) const { return mCurrent != o.mCurrent; }

    private:
        void moveTo(LokdConstraintID record);
        LokdConstraintID mCurrent;
        LokdConstraintID mNext;
    };
    DynamicsContactIterator dynamicsContactBegin() const { return DynamicsContactIterator(this); }
    DynamicsContactIterator dynamicsContactEnd() const { return DynamicsContactIterator(); }

    // ---- stepping ----
    void preStepUpdate() override;
    void updateCollision() override;
    void updateForces() override;
    void advance() override {}
    void postStepUpdate() override;
    ZkReal getCollisionTime() override { return mCollisionTime; }
    ZkReal getDynamicsTime() override { return mDynamicsTime; }

    // ---- diagnostics (they write text and change nothing) ----
    // A text dump of the universe to path through the shared dump file
    // (standard error for null; nothing is written when the file cannot be
    // opened, which the dump file warns about): the top-level assemblies;
    // every sensor and part with its reference path, control, pose (m, rad),
    // velocities, mass, sleep state and collision geometries; every
    // constraint with its attachments, ratios and coordinates; the counts of
    // dynamic, frozen and asleep parts and of enabled constraints (also to
    // standard output); the solver groups in use and their secondary groups
    // (groups the world does not hold are passed over, since reading them
    // would create them); the default auto-sleep parameters; then the
    // material table's own dump.
    void printContent(const char *path) override;
    // Writes to standard error the parts whose principal inertias differ by
    // more than 10000 times, a largest-to-smallest mass ratio of the dynamic
    // parts above 1000, and the constraints between two dynamic parts whose
    // masses differ by more than 1000 times.
    void verifyUniverseContent();
    // Checks the dynamic entities (rigid transform within 0.001, mass within
    // [1e-6, 100000], and at verbosity > 0 finite velocities) and the enabled
    // constraints (relaxation, motor, lock and limit values; at verbosity > 1
    // the motor and lock settings are listed and every unlimited coordinate
    // counts as a problem). Writes each finding to standard error after the
    // label, then "No problem found." or blank lines. True when nothing was
    // found. A null label is the empty one.
    bool verifyDynamics(const char *label, int verbosity);

    // ---- read-only state ----
    LokdWorldID getLokdWorld() const { return mWorld; }
    LokcSpace getLokcSpace() const { return mSpace; }
    bool getStepping() const { return mStepping; }
    bool getInitPairDisabled() const { return mInitPairDisabled; }
    bool getNoRootMechanismsCompatibilityMode() const { return false; }
    // Obsolete: prints so in the debug configuration.
    void configure();

protected:
    // Used by entities, parts and the connector. While the universe steps,
    // each warns that it is called inside the step. Inside the bridge's walk
    // of the pairs (intersect subscribers and response functors), a model to
    // insert waits until the walk is over (its event 5 comes then), and a
    // removed model's pairs end once the walk is over: the walk is never
    // re-entered.
    void insertLokdBody(LokdBody *body);
    // False when the space refuses the model; event 5 for a collision
    // geometry's model.
    bool insertLokcModel(LokcModel *model);
    // The space's answer; on success the bridge runs the model's goodbyes at
    // once, and event 6 for a collision geometry's model.
    bool removeLokcModel(LokcModel *model);
    ZkBridge *getBridge() { return mBridge; }
    // Marks assembly's state to be computed when the change (enabled or not)
    // may break it; the recursive form also marks every ancestor.
    void _selfCollideDirtyComputation(bool enabled, ZkAssemblyBase *assembly);
    void _recurseSelfCollideDirtyComputation(bool enabled, ZkAssemblyBase *assembly);
    void _addDisabledCollisions(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2);
    const Collection &getCollection() const { return mCollection; }

private:
    friend class UniverseConnector;
    friend class ZkAssemblyBase;
    // Lets go of the engine when the frame goes first.
    friend class ZkFrame;
    // Re-points the pairs of a geometry whose request id changed.
    friend class ZkCollisionGeometry;

    ZkUniverse(const ZkUniverse &) = delete;
    ZkUniverse &operator=(const ZkUniverse &) = delete;

    void initialize(int maxGeometries, int maxPairs);
    // The frame is going while the host still holds this universe: the tree
    // leaves it, and its world, space and bridge go; the objects stay.
    void _releaseEngine();
    // The engine side's teardown, shared by the destructor and
    // _releaseEngine: the disabled-collision record, the bridge, the world
    // and the space; null afterwards, so a second call finds nothing.
    void destroyEngine();
    // Whether construction got the root assembly, the world, the space and
    // the bridge; otherwise warns "<who>: the universe is incomplete ...".
    bool isComplete(const char *who) const;
    // The nearest assembly holding both trees; null for a null one.
    static ZkAssemblyBase *nearestCommonAssembly(ZkAssemblyBase *a, ZkAssemblyBase *b);
    void toggleSensors(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2, bool enable);
    // The enable and disable forms of the pair toggles: the same refusals,
    // then the pairs switched and the self-collision state marked dirty.
    bool toggleGeometries(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2, bool enable);
    void toggleAssemblyGeometry(ZkAssemblyBase *a, const ZkCollisionGeometry *g, bool enable);
    void toggleAssemblySensor(ZkAssemblyBase *a, const ZkCollisionSensor *s, bool enable);
    void toggleAssemblies(ZkAssemblyBase *a1, ZkAssemblyBase *a2, bool enable);
    void toggleAllPairs(bool enable, bool kinematicOnly);
    // The pieces of construction, stepping and destruction that involve the
    // bridge and the disabled-collision record.
    void createDisabledCollisions();
    void destroyDisabledCollisions();
    void createBridge(int maxPairs);
    void destroyBridge();
    // The bridge's pass over the space's pair transitions and tests (dt, s).
    void runCollisionPass(ZkReal dt);
    // The goodbyes of pairs ended outside the pass (a model left the space).
    void runPendingGoodbyes();
    // User contacts act for one step.
    void endOfStepContacts();
    void runUpdateSubscribers();
    bool insertNow(LokcModel *model);
    // Ends the walk: pending goodbyes, then the waiting models.
    void endCollisionPass();
    // The body-enabled and body-disabled callbacks of the world.
    static void bodyEnabled(LokdBodyID body);
    static void bodyDisabled(LokdBodyID body);

    Collection mCollection;
    ZkAssembly *mRootAssembly;
    ZkArray<UpdateSubscriber *> mUpdateSubscribers;
    bool mStepping;
    int mMaxGeometries;
    LokdWorldID mWorld;
    LokcSpace mSpace;
    ZkBridge *mBridge;
    ZkReal mCollisionTime;
    ZkReal mDynamicsTime;
    bool mInitPairDisabled;
    ZkInternalIDIntersectSubscriber *mDefaultInternalIDSubscriber;
    DisabledCollisions *mDisabledCollisions;
    ZkIntersectRules *mIntersectRules = nullptr;
    // Set while the bridge walks the space's pairs: models inserted then
    // wait in mDeferredModels, and the goodbyes of models removed then run
    // once the walk is over.
    bool mInCollisionPass;
    bool mGoodbyesPending;
    ZkArray<LokcModel *> mDeferredModels;
    // The walk over the update subscribers, in place (no copy, so a step
    // allocates nothing): the index of the one running and the end of the
    // walk, both moved back by a removal before them; -1 and 0 outside it.
    int mUpdateWalkIndex;
    int mUpdateWalkEnd;
    ZkFluidInteractionUniverseUpdate *mFluidUpdate = nullptr;
    // Made and registered as update subscriber on first use; null when
    // memory runs out (warning).
    ZkFluidInteractionUniverseUpdate *fluidUpdate();
    // Unregisters and deletes it with the states it holds.
    void destroyFluidUpdate();
    // A state the fluid update could not list (memory ran out): it names no
    // universe, and the warning says so.
    void forgetUnlistedFluidState(ZkFluidState *state);
};

} // namespace Zk

#endif
