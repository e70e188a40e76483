#ifndef ZKASSEMBLYBASE_H
#define ZKASSEMBLYBASE_H

#include "api/collision/zkintersectsubscriberlist.h"
#include "api/controllers/zkcompositecontroller.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkbaseuserdata.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkrefcount.h"
#include "api/foundation/zkvector3.h"
#include "api/foundation/zkvisitor.h"
#include "api/simulation/zkentityconstraintcollection.h"
#include "api/simulation/zknode.h"

namespace Zk {

class DisabledCollisions;
class ZkCollisionGeometry;
class ZkConstraint;
class ZkEntity;
class ZkGraphicAsset;
class ZkPart;
class ZkStateBase;
class ZkUniverse;

// While false, assemblies neither expose nor withdraw their children's
// controller ports (zkexposedfields.h) and say nothing about it. True at load.
extern bool gAssemblyBase_EnableFieldsAutoExposure;

// A named tree of entities, constraints, graphic assets and sub-assemblies.
// Every universe owns one root assembly; whatever the host adds to a universe
// ends up in its tree, and everything in a tree follows the tree into or out
// of a universe (through UniverseConnector). An assembly owns its entities,
// constraints and sub-assemblies and deletes them with itself; the remove
// operations give ownership back to the caller.
//
// Collection events sent to the assembly's own subscribers: 0 entity added,
// 1 entity about to be removed, 2 entity removed, 3 constraint added,
// 4 constraint removed, 7 sub-assembly attached, 8 sub-assembly detached.
//
// Misuse (null members, an entity of another assembly, a sub-assembly that
// already has a parent or a universe, or that would make a loop) is reported
// as a fatal error; when the host's fatal handler returns, nothing changes
// and the operation answers false where it answers at all.
class ZkAssemblyBase : public ZkBaseUserData,
                       public ZkSubscriberListResponseHandler,
                       public ZkEntityConstraintCollection<ZkAssemblyBase> {
    ZK_DECLARE_CLASS_TYPE(ZkAssemblyBase, 265, ZkBaseUserData)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    typedef ZkEntityConstraintCollection<ZkAssemblyBase> Collection;

    // A per-step callback of an assembly, held by counted reference.
    class UpdateSubscriber : public ZkRefCount {
        ZK_CLASS_TYPE_STATICS_(UpdateSubscriber, 314)

    public:
        bool isOfClassType(int classType) const override { return isOfExactClassType(classType); }
        bool isOfExactClassType(int classType) const override { return classType == getStaticClassType(); }

        UpdateSubscriber() {}
        UpdateSubscriber(const UpdateSubscriber &other) : ZkRefCount(other) {}
        // After the assembly's entities' pre-steps (dt: the universe's time step, s).
        virtual void preUpdate(double) {}
        // After the assembly's entities' post-steps.
        virtual void postUpdate(double) {}
        virtual void reset() {}

    protected:
        ~UpdateSubscriber() override {}
    };

    // Detaches from the parent and the universe, deletes the constraints, the
    // entities and the sub-assemblies (each from its last), then its exposures.
    ~ZkAssemblyBase() override = 0;

    const char *getClassName() const override { return "ZkAssemblyBase"; }
    // Names the assembly (in the assemblies' name map) and its controller.
    void setName(const char *name) override;
    // The assembly of that name; null when none (or none named yet).
    static ZkAssemblyBase *findFromName(const char *name);
    static ZkArray<ZkBase *> findAllFromName(const char *name);

    ZkCompositeController *getControllerInterface() { return &mController; }
    ZkUniverse *getUniverse() const { return mUniverse; }
    ZkAssemblyBase *getParent() const { return mParent; }
    bool hasParent() const { return mParent != nullptr; }
    // Not the top of the tree: the ancestor just below it (the assembly whose
    // parent has no parent), so that a host assembly added to a universe
    // answers for everything inside it rather than the universe's root
    // assembly. An assembly without a parent, or directly under the top,
    // answers itself.
    ZkAssemblyBase *getRootAssembly();
    // The pairs of collision disabled for this assembly (owned).
    DisabledCollisions *getDisabledCollisions() { return mDisabledCollisions; }
    ZkNode getNode() const { return mNode; }
    // Releases the old node and takes a reference on the new one.
    void setNode(ZkNode node);

    // Sub-assemblies by index; null outside [0, count).
    ZkAssemblyBase *getAssembly(unsigned index) const;
    unsigned getAssemblyCountBase() const { return static_cast<unsigned>(mAssemblies.size()); }
    // This assembly's own entities by index (the pair toggles walk them);
    // null outside [0, count).
    ZkEntity *getEntityBase(unsigned index) const { return _getEntity(index); }
    unsigned getEntityCountBase() const { return _getEntityCount(); }
    // This assembly's own constraints by index (the name paths list them);
    // null outside [0, count).
    ZkConstraint *getConstraintBase(unsigned index) const { return _getConstraint(index); }
    unsigned getConstraintCountBase() const { return _getConstraintCount(); }

    // ---- self-collision: whether the pairs inside the assembly collide ----
    // 0 disabled, 1 enabled (initial), 2 mixed, 3 to be computed by the next
    // getSelfCollide. Pairs inside a sub-assembly belong to that
    // sub-assembly's own setting.
    enum eSelfCollideState { kSelfCollideDisabled = 0, kSelfCollideEnabled = 1, kSelfCollideMixed = 2,
                             kSelfCollideToCompute = 3 };
    // 0 or 1 in a universe and different from getSelfCollide(): disables or
    // enables the pairs between every two own entities, between each own
    // entity and every sub-assembly tree, and between every two sub-assembly
    // trees. Any other value stores 3 and changes no pair. An assembly kind
    // with pairs of its own to keep (a cable's neighbouring parts) overrides it.
    virtual void setSelfCollide(eSelfCollideState state);
    // The stored state; a 3 is first replaced by _computeSelfCollide() (it
    // stays 3 outside a universe, where no pair can be read).
    eSelfCollideState getSelfCollide();
    // The stored state as it is (3 not computed).
    eSelfCollideState getStoredSelfCollide() const { return mSelfCollide; }
    // From the space: 1 when every examined pair is enabled, 0 when every
    // one is disabled or there is none, 2 when they differ. Examined: the
    // pairs of own geometries of different entities, then the pairs of
    // geometries of two different groups (the own entities, and each
    // sub-assembly's tree).
    eSelfCollideState _computeSelfCollide();
    // Re-applies the stored state of this assembly and, depth first, of each
    // assembly below it (2 and 3 become 3).
    void _applyRecursiveSelfCollide();

    // ---- motion of the whole tree ----
    // Transforms are rigid, row-major, points as row vectors; "a then b"
    // applies a first. transform(tm): every entity of the tree goes to
    // (its transform) then tm, so tm acts in world axes; preTransform(tm):
    // to tm then (its transform), so tm acts in each entity's own frame.
    // Parts moved have their dynamics reset; then every entity's node is
    // updated. A tm with an element that is not finite is refused with a
    // warning and nothing moves.
    virtual void transform(const ZkReal tm[4][4]);
    virtual void preTransform(const ZkReal tm[4][4]);
    // The moves without the node update: this assembly's own entities only,
    // or the whole tree.
    void _transformThisOnly(const ZkReal tm[4][4]);
    void _transform(const ZkReal tm[4][4]);
    void _preTransform(const ZkReal tm[4][4]);
    // updateNode on every entity of the tree.
    void _updateNode();

    // ---- mass and bounds ----
    // Mass (kg) of the own entities of exact class ZkPart and control 2
    // (dynamic); classes derived from ZkPart and other controls do not count.
    virtual ZkReal getMassSelf() const;
    // getMassSelf plus getMass of every sub-assembly.
    virtual ZkReal getMass() const;
    // Mass-weighted centre of mass (world, m) of the parts getMassSelf
    // (getMass) counts; the zero vector without mass. The mass (kg) goes to
    // *mass when mass is not null.
    virtual ZkVector3 getCOMPositionSelf(ZkReal *mass);
    virtual ZkVector3 getCOMPosition(ZkReal *mass);
    // World box (m) of the own parts (the tree's parts) that have a
    // collision geometry and a box; false, with min at +DBL_MAX and max at
    // -DBL_MAX, when none has.
    virtual bool getBBoxSelf(ZkReal min[3], ZkReal max[3]) const;
    virtual bool getBBox(ZkReal min[3], ZkReal max[3]) const;
    // The box's centre and the distance from it to a corner (m); the box to
    // min and max when both are not null. False, radius 0, without a box.
    virtual bool getBRadiusSelf(ZkReal center[3], ZkReal *radius, ZkReal min[3], ZkReal max[3]) const;
    virtual bool getBRadius(ZkReal center[3], ZkReal *radius, ZkReal min[3], ZkReal max[3]) const;

    // ---- freezing and solver groups ----
    // 0 nothing frozen (also an empty tree), 1 everything frozen, 2 mixed.
    enum EnumFreezeState { kFreezeNone = 0, kFreezeAll = 1, kFreezeMixed = 2 };
    // freeze on every entity, then on every sub-assembly.
    virtual void freeze(bool frozen);
    virtual EnumFreezeState getFreezeState() const;
    // setSolverGroup(group) on every part of the tree. A negative group is
    // refused and nothing changes (a fatal error in the debug configuration,
    // a warning in the release one).
    virtual void applySolverGroup(int group);

    // ---- rigid merging: the tree's dynamic parts welded into one body ----
    // 0 no two dynamic parts share a merge root, 1 all share one, 2 partly
    // merged or fewer than two dynamic parts (initial).
    enum eRigidState { kRigidSeparate = 0, kRigidMerged = 1, kRigidPartial = 2 };
    // The cached state, recomputed first when membership or merging changed.
    virtual eRigidState getRigidState();
    // _setRigidState(state, null).
    virtual void setRigidState(eRigidState state);
    // 0: every part of the tree leaves its merge parent. 1: every dynamic
    // part of the tree is merged into part, or when part is null into the
    // first dynamic part of the tree (depth first). Other values: nothing.
    void _setRigidState(eRigidState state, ZkPart *part);
    // Appends the tree's dynamic parts (sub-assemblies first, each storing
    // its own state) and stores the state of this assembly over them.
    void _recalcRigidState(ZkArray<const ZkPart *> &parts);
    // Marks the cached state (and the ancestors') to be computed again.
    void _dirtyRigidState();
    // Every dynamic part of the tree other than parent, and not already under
    // parent's merge root, gets setMergeParent(parent); null undoes the merging.
    virtual void setMergeParent(ZkPart *parent);
    void _setMergeParent(ZkPart *parent);

    // ---- saved state ----
    // How far a restore by option goes: 0 full, 1 kinematic, 2 root position
    // only, 3 none. The assembly only stores it. With int underneath, a
    // number outside 0-3 a host passes is still a value of the type, which
    // the restores refuse, rather than undefined behaviour.
    enum eStateOption : int { kStateFull = 0, kStateKinematic = 1, kStateRootPositionOnly = 2, kStateNone = 3 };
    void setStateOption(eStateOption option) { mStateOption = option; }
    eStateOption getStateOption() const { return mStateOption; }
    // A new snapshot of the assembly and everything in it (a ZkState of this
    // assembly; an assembly kind with a state of its own returns that). The
    // caller owns it.
    virtual ZkStateBase *createState();
    // Keeps one snapshot (owned by the assembly): recaptured in place when it
    // exists, made by createState otherwise.
    void saveState();
    // reset() on every update subscriber, in list order; then the saved
    // state is restored in full (restore(false)), and without one the
    // warning "ZkAssemblyBase::restoreState: A saved state does not exist.".
    virtual void restoreState();
    // The snapshot saveState keeps; null before the first.
    ZkStateBase *getSavedState() const { return mSavedState; }

    // ---- the tree's default reference frame ----
    // Depth first (own entities in order, then each sub-assembly), the
    // first entity for which its assembly's _referenceFrameCandidate
    // answers; null when none.
    ZkEntity *_findReferenceFrame() const;
    // The entity the search takes for e, one of this assembly's entities:
    // e itself here; an assembly kind that should offer only one of its
    // entities (a cable its first part) answers that one or null.
    virtual ZkEntity *_referenceFrameCandidate(ZkEntity *e) const { return e; }
    // A stored reference frame that is entity, or that lies in subtree, is
    // forgotten by this assembly and by every ancestor (the entity or the
    // subtree is leaving the tree).
    void _forgetReferenceFrameUp(const ZkEntity *entity, const ZkAssemblyBase *subtree);
    virtual void _forgetReferenceFrame(const ZkEntity *, const ZkAssemblyBase *) {}

    // ---- disabled collisions ----
    // Records the pair (by name order) in this assembly's record.
    void _addDisabledCollision(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2);
    // Disables every recorded pair in the universe (nothing for null).
    void _applyDisabledCollisions(ZkUniverse *universe);
    void applyDisabledCollisions() { _applyDisabledCollisions(mUniverse); }

    // Whether the entity (constraint) belongs to this assembly or to one of
    // its descendants; false for null.
    bool contains(const ZkEntity *entity) const;
    bool contains(const ZkConstraint *constraint) const;
    // Depth-first searches by exact name (null searches the empty name): this
    // assembly's own list first, in insertion order, then each sub-assembly
    // in insertion order. Null when none.
    ZkEntity *findEntityFromName(const char *name) const;
    ZkConstraint *findConstraintFromName(const char *name) const;
    ZkAssemblyBase *findSubAssemblyFromName(const char *name) const;

    // beginAssembly; the entities, constraints, graphic assets and
    // sub-assemblies; endAssembly. A non-zero beginAssembly is returned at
    // once; a 2 ends every loop and is returned; otherwise endAssembly's answer.
    ZkVisitor::ReturnCode visit(ZkVisitor *visitor);

    // ---- exposure of children's controller ports (zkexposedfields.h) ----
    class ExposedFields;
    // Whether the ports this assembly exposes are exposed to its parent in
    // turn (and so on up the tree). True here; an assembly kind that answers
    // false keeps its exposures in its own controller.
    virtual bool _shouldPropagateFieldsToParent() { return true; }
    // The exposure records, in exposure order; null outside [0, count).
    int _getExposedFieldsCount() const { return static_cast<int>(mExposedFields.size()); }
    const ExposedFields *_getExposedFields(int index) const;

    // Both kinds of subscriber: the object's own (ZkBase) and the collection's.
    using ZkBase::addSubscriber;
    using ZkBase::isSubscribed;
    using ZkBase::removeSubscriber;
    using Collection::addSubscriber;
    using Collection::isSubscribed;
    using Collection::removeSubscriber;

    // Stores a counted reference, at the front when first is set; ignored
    // when the subscriber is listed already (or null).
    void addUpdateSubscriber(UpdateSubscriber *subscriber, bool first);
    // Removes it (releasing the reference) when listed.
    void removeUpdateSubscriber(UpdateSubscriber *subscriber);
    bool containUpdateSubscriber(UpdateSubscriber *subscriber) const;
    int getUpdateSubscriberCount() const { return static_cast<int>(mUpdateSubscribers.size()); }
    UpdateSubscriber *getUpdateSubscriber(int index) const;

    // Per-step work, recursing through the sub-assemblies in insertion order.
    // preStep: controller, entities, sub-assemblies, update subscribers'
    // preUpdate. step: controller, sub-assemblies. postStep: entities,
    // sub-assemblies, update subscribers' postUpdate, controller.
    virtual void preStep();
    virtual void step();
    virtual void postStep();
    virtual void updateCollisionGeometryTransforms();
    virtual void updateAnimatedEntities();

    virtual int getGraphicAssetCount() const { return 0; }
    virtual ZkGraphicAsset *getGraphicAsset(int) const { return nullptr; }

    // The universe's intersect-subscriber lists of this assembly accept only
    // the results in which one entity belongs to this assembly.
    ZkSubscriberListResponse *createList(int id1, int id2, ZkIntersectEventType event) override;

    // ---- connection, driven by UniverseConnector ----
    // Stores the parent. With exposure on and a propagating assembly, the
    // exposed ports are first withdrawn from the former parent and then
    // exposed to the new one, record by record in order; nothing at all
    // when parent is the current one.
    virtual void _setParent(ZkAssemblyBase *parent);
    // Moves the tree to universe (null takes it out): intersect-subscriber
    // lists, universe pointers, controllers, then constraints and entities.
    virtual void _setUniverse(ZkUniverse *universe);

    // Sub-assemblies: protected here, public in ZkAssembly.
protected:
    ZkAssemblyBase();

    // Attaches a detached, top-level assembly as the last sub-assembly.
    virtual void addAssembly(ZkAssemblyBase *child);
    // Detaches a sub-assembly (not deleted); nothing when it is not one.
    virtual void removeAssembly(ZkAssemblyBase *child);

    // Adds an entity: false for null and for an entity of another assembly
    // (nothing changes); true when it is (or already was) a member.
    bool _addEntity(ZkEntity *entity);
    // False for null and for an entity that is not a member.
    bool _removeEntity(ZkEntity *entity);
    ZkEntity *_getEntity(unsigned index) const;
    unsigned _getEntityCount() const { return static_cast<unsigned>(mEntities.size()); }
    // Adds a constraint, which joins this assembly's universe (event 3):
    // false for null and for a constraint of another assembly (nothing
    // changes); true when it is (or already was) a member.
    bool _addConstraint(ZkConstraint *constraint);
    // Takes a member out of the assembly and its universe (event 4; not
    // deleted); null and non-members are ignored.
    void _removeConstraint(ZkConstraint *constraint);
    ZkConstraint *_getConstraint(unsigned index) const;
    unsigned _getConstraintCount() const { return static_cast<unsigned>(mConstraints.size()); }

    virtual void _connectUniverse(ZkUniverse *universe);
    // Overwrites the stored self-collision state without touching a pair
    // (so that a following setSelfCollide applies its state again).
    void _setStoredSelfCollide(eSelfCollideState state) { mSelfCollide = state; }
    void _connectSubscriber(ZkUniverse *universe);
    void _connectEntity(ZkUniverse *universe);
    void _connectConstraint(ZkUniverse *universe);

    // Whether the assembly is this one or one of its ancestors.
    bool isSelfOrAncestor(const ZkAssemblyBase *assembly) const;

    // Exposure of a child's port (1 input, 2 output, 3 parameter) as a port
    // of assembly's controller, and its withdrawal; the rebuild of records
    // over ports that already exist. See zkexposedfields.h.
    static void _exposeChildField(ZkAssemblyBase *assembly, ConnectionField child);
    static void _unexposeChildField(ZkAssemblyBase *assembly, ConnectionField child);
    static void _rebuildExposedFieldsArray(ZkAssemblyBase *assembly, ZkArray<ZkData::FieldBase *> fields);

private:
    friend class ZkUniverse;
    friend class UniverseConnector;
    // Reads the entity lists in place.
    friend class AssemblyPairIntersect;
    // A constraint or an entity deleted while still a member takes itself out.
    friend class ZkConstraint;
    friend class ZkEntity;

    ZkAssemblyBase(const ZkAssemblyBase &) = delete;
    ZkAssemblyBase &operator=(const ZkAssemblyBase &) = delete;

    // The exposure moves (zkassemblyexposure.cpp).
    void _exposeChildField(ConnectionField child);
    void _unexposeChildField(ConnectionField child);
    void _rebuildExposedFieldsArray(ZkArray<ZkData::FieldBase *> fields);
    // The index of the record of that child field; -1 when none.
    int findExposedFields(const ZkData::FieldBase *childField) const;
    // Withdraws record index: its connections, the parent's exposure of its
    // port, then the record, which deletes the port. With followRules the
    // parent is asked as exposure asks it (a propagating assembly's parent
    // must hold the port, or warns); otherwise, the port being about to
    // die, a record the parent holds on it goes and nothing is said.
    void withdrawExposedFields(int index, bool followRules);
    // The quiet withdrawal of the record of childField, when there is one.
    void withdrawHeldExposure(const ZkData::FieldBase *childField);
    // Every record withdrawn quietly (the destructor, whatever the switch).
    void releaseExposedFields();

    ZkAssemblyBase *mParent = nullptr;
    ZkArray<ZkAssemblyBase *> mAssemblies;
    ZkCompositeController mController;
    ZkArray<ZkEntity *> mEntities;
    ZkArray<ZkConstraint *> mConstraints;
    ZkUniverse *mUniverse = nullptr;
    DisabledCollisions *mDisabledCollisions = nullptr;
    eSelfCollideState mSelfCollide = kSelfCollideEnabled;
    eStateOption mStateOption = kStateFull;
    ZkStateBase *mSavedState = nullptr;
    bool mRigidStateDirty = false;
    eRigidState mRigidState = kRigidPartial;
    ZkNode mNode;
    ZkArray<UpdateSubscriber *> mUpdateSubscribers;
    // Counted references, in exposure order.
    ZkArray<ExposedFields *> mExposedFields;
    // Set by the destructor: the assembly's kind (and its answer to
    // _shouldPropagateFieldsToParent) is gone, so the parent is cleared of
    // whatever it holds on this assembly's ports.
    bool mDestroying = false;

    static ZkNameMap *sNameMap;
};

} // namespace Zk

#endif
