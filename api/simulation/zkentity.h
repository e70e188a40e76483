#ifndef ZKENTITY_H
#define ZKENTITY_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkbaseuserdata.h"
#include "api/foundation/zkeulerangles.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "api/foundation/zkvisitor.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkAssemblyBase;
class ZkCollisionGeometry;
class ZkConstraint;
class ZkUniverse;

// Anything placed in a universe with a world transform: collision sensors and
// parts derive from it. An entity holds its transform through a pointer (its
// own storage, or a part's dynamics body), an absolute scale, the scene-graph
// node bound to it, the control that says who moves it, and the animation
// drivers that make one entity follow another.
//
// Transforms are row-major rigid 4 x 4 matrices with points as row vectors
// (p_world = p_local * R + t); "a * b" applies a, then b. Lengths in metres,
// angles in radians, times in seconds.
//
// Followers form a tree under their leaders; an entity updates its followers
// before the step when it is node-driven or frozen, after the step when it
// is dynamic, and never by itself when it is animated (its own leader moves
// it and its followers). Loops are fatal errors.
class ZkEntity : public ZkBaseUserData {
    ZK_DECLARE_CLASS_TYPE(ZkEntity, 256, ZkBaseUserData)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum EntityControlTypeEnum { kControlAnimated = 0, kControlNode = 1, kControlDynamic = 2 };
    enum EntityTypeEnum { kCollisionSensorType = 0, kPartType = 1 };
    // setNode: 1 pushes the entity's transform to the node; any other value
    // pulls the node's transform into the entity.
    enum NodeInitialTransformEnum { kNodeFromEntity = 1, kEntityFromNode = 0 };
    // The internal control of a frozen entity.
    static const int sControlFrozen = -1;

    // Computes a follower's transform from its leader's.
    class AnimationDriver {
    public:
        ZK_DECLARE_MEMORY_OPERATORS
        virtual ~AnimationDriver() {}
        // Places follower from leader over dt (s); nothing without a leader.
        virtual void update(ZkEntity *leader, ZkEntity *follower, ZkReal dt) = 0;
    };

    // The follower takes the leader's transform. One instance serves the
    // whole process (sharedInstance).
    class FollowAnimationDriver : public AnimationDriver {
    public:
        void update(ZkEntity *leader, ZkEntity *follower, ZkReal dt) override;
        static FollowAnimationDriver *sharedInstance();
    };

    // The follower takes offset * leader transform.
    class FollowWithOffsetAnimationDriver : public AnimationDriver {
    public:
        explicit FollowWithOffsetAnimationDriver(const ZkTransform &offset) : mOffset(offset) {}
        void update(ZkEntity *leader, ZkEntity *follower, ZkReal dt) override;
        void setOffset(const ZkTransform &offset) { mOffset = offset; }
        const ZkTransform &getOffset() const { return mOffset; }

    private:
        ZkTransform mOffset;
        ZkTransform mScratch;
    };

    ~ZkEntity() override;

    const char *getClassName() const override { return "ZkEntity"; }
    // Names the entity in sNameMap.
    void setName(const char *name) override;
    static ZkEntity *findFromName(const char *name);
    static ZkArray<ZkEntity *> findAllFromName(const char *name);

    virtual int getType() const = 0;
    virtual void setControl(EntityControlTypeEnum control) = 0;
    // The base sets the internal control to sControlFrozen, or back to the control.
    virtual void freeze(bool frozen);
    virtual int getConstraintCount() const { return 0; }
    virtual ZkConstraint *getConstraint(int) const { return nullptr; }
    virtual int getCollisionGeometryCount() const { return 0; }
    virtual ZkCollisionGeometry *getCollisionGeometry(int) const { return nullptr; }
    // World bounds of the entity's geometries; false when it has none that count.
    virtual bool getBoundingBox(ZkReal min[3], ZkReal max[3]) const = 0;
    virtual bool getBoundingSphere(ZkReal centre[3], ZkReal *radius) const = 0;
    // setTransform(tm); parts move with the velocity that covers the move in dt.
    virtual void setTransform(const ZkReal tm[4][4], ZkReal dt);
    // Copies tm into the transform and the commanded transform; a transform
    // with an element that is not finite is refused with a warning.
    virtual void setTransform(const ZkReal tm[4][4]);
    void setTransform(const ZkTransform &tm) { setTransform(asMatrix(tm)); }
    virtual void updateTransform() {}
    virtual int getNewResponseID() = 0;
    virtual int getResponseID() const = 0;
    virtual bool setResponseID(int id) = 0;
    // Leaves the current universe (_removeFromUniverse), then joins u
    // (_addToUniverse); a frozen entity is unfrozen meanwhile and frozen again.
    virtual void _setUniverse(ZkUniverse *u);
    virtual void _removeFromUniverse() {}
    virtual void _addToUniverse(ZkUniverse *) {}
    virtual void _updateFromMergeParent() {}

    // ---- Transform ----
    const ZkTransform &getTransform() const { return *mTransformPtr; }
    void getTransform(ZkReal out[4][4]) const;
    const ZkReal (*getTransformPtr() const)[4] { return asMatrix(*mTransformPtr); }
    const ZkVector3 &getPosition() const { return mTransformPtr->getTranslation(); }
    void getPosition(ZkReal out[3]) const;
    // The translation replaced, through the virtual setTransform.
    void setPosition(const ZkReal p[3]);
    void setPosition(ZkReal x, ZkReal y, ZkReal z);
    // q = (w, x, y, z). A q whose squared length differs from 1 by 1e-7 or
    // more is normalised in the caller's array; a zero or non-finite q is
    // refused with a warning and nothing changes. The rotation is rebuilt
    // orthonormal when needed; the translation is kept.
    void setOrientationQuaternion(ZkReal q[4]);
    void setOrientationQuaternion(ZkReal w, ZkReal x, ZkReal y, ZkReal z);
    void getOrientationQuaternion(ZkReal q[4]) const;
    void setOrientationEulerAngles(const ZkEulerAngles &angles);
    void setOrientationEulerAngles(ZkReal a, ZkReal b, ZkReal c, ZkEulerAngles::ZkEulerAnglesOrder order);
    void getOrientationEulerAngles(ZkEulerAngles &angles, ZkEulerAngles::ZkEulerAnglesOrder order) const;
    void setOrientationEulerXYZ(const ZkVector3 &angles);
    void setOrientationEulerXYZ(ZkReal a, ZkReal b, ZkReal c);
    void getOrientationEulerXYZ(ZkVector3 &angles) const;
    void setAbsoluteScale(const ZkReal scale[3]);
    void getAbsoluteScale(ZkReal scale[3]) const;

    // The transform relative to the scene-graph frame (see setSceneGraphParent
    // and setRelativeToSceneGraphParentTM).
    void getTransformLocal(ZkReal out[4][4]) const;
    void setSceneGraphParent(ZkEntity *parent) { mSceneGraphParent = parent; }
    ZkEntity *getSceneGraphParent() const { return mSceneGraphParent; }
    // Allocates the matrix on first use (no memory: warning, nothing kept).
    void setRelativeToSceneGraphParentTM(const ZkReal tm[4][4]);
    const ZkReal *getRelativeToSceneGraphParentTransformPtr() const { return mRelativeToSceneGraphParentTM; }

    // ---- Scene-graph node (through the frame's scene-graph interface) ----
    // Binds node to this entity, releasing the node bound before (then the
    // result is at least true). initial 1 pushes the entity's transform to
    // the node, another value pulls the node's into the entity. The node
    // already bound: false, nothing changes. A node bound to another entity
    // warns "ZkEntity::setNode: Entity <this>, Node already used by another
    // entity <other>, call to setNode ignored": the entity keeps its previous
    // node and the result is false.
    bool setNode(ZkNode node, NodeInitialTransformEnum initial);
    ZkNode getNode() const { return mNode; }
    static ZkEntity *getEntityFromNode(ZkNode node);
    // The local transform, its translation divided by the scale, to the node.
    void updateNode();
    // The node's world transform and scale into the entity, when known.
    void updateFromNode();
    // The same from another node, applied whatever the interface answers.
    void setTransformFromNode(ZkNode node);
    // The entity's world transform to the node.
    void updateToNode();
    // For node-driven entities: the entity stands at tm with the velocity
    // that covers the move (parts), before the step.
    void preStepUpdateFromNode(const ZkReal tm[4][4]);

    // ---- Animation ----
    // Drops the current leader, deletes a replaced offset driver the entity
    // owns, stores driver and leader. A leader without driver, and a leader
    // chain that comes back to this entity, are fatal errors after which
    // driver and leader are cleared.
    void setAnimationDriver(AnimationDriver *driver, ZkEntity *leader);
    AnimationDriver *getAnimationDriver() const { return mAnimationDriver; }
    ZkEntity *getAnimLeader() const { return mAnimLeader; }
    int getAnimDependencyCount() const { return static_cast<int>(mAnimDependencies.size()); }
    ZkEntity *getAnimDependency(int i) const;
    void enableAnimationDriver(ZkEntity *leader);
    void disableAnimationDriver();
    // Follows leader with the shared driver, or with an offset driver the
    // entity owns (reused when it has one); placeNow places it at once.
    void followEntity(ZkEntity *leader, bool placeNow, const ZkTransform *offset);
    void updateAnimationDriverAndDependency() { _updateAnimationDriverAndDependency(); }
    void _addAnimDependency(ZkEntity *e);
    void _removeAnimDependency(ZkEntity *e);
    void _setAnimUpdateIndicator();
    int _getAnimUpdateIndicator() const { return mAnimUpdateIndicator; }

    // ---- Control ----
    int getControl() const { return mControl; }
    int getInternalControl() const { return mInternalControl; }
    void _setInternalControl(int control);
    bool isControlledByAnimationDriver() const { return mInternalControl == kControlAnimated; }
    bool isControlledByNode() const { return mInternalControl == kControlNode; }
    bool isControlledByDynamics() const { return mInternalControl == kControlDynamic; }
    bool isFrozen() const { return mInternalControl == sControlFrozen; }

    // ---- Stepping hooks (called by the assembly) ----
    void preStep();
    void updateAnimatedEntity();
    void postStep();

    // ---- Membership ----
    ZkUniverse *getUniverse() const { return mUniverse; }
    ZkAssemblyBase *getAssembly() const { return mAssembly; }
    void _setAssembly(ZkAssemblyBase *assembly) { mAssembly = assembly; }
    ZkVisitor::ReturnCode visit(ZkVisitor *visitor) { return visitor->acceptEntity(this); }
    // The time step of the entity's universe (s), 0 outside a universe.
    ZkReal _getUniverseTimeStep() const;

protected:
    // For the destructor of an entity still in an assembly (the host's
    // mistake): the entity leaves its universe (through the universe, with
    // its events, when the root assembly holds it) or its assembly, so that
    // neither keeps it. Returns whether it was in a universe.
    bool _leaveAssemblyBeforeDeletion();

    ZkEntity();

    // The matrix behind the transform pointer (a part points it at its body).
    void _setTransformPtr(ZkTransform *tm) { mTransformPtr = tm; }
    // Points the transform back at the entity's own storage, keeping its value
    // unless the storage it pointed at is gone (a part whose body went back
    // to its pool).
    void _resetTransformPtr(bool keepValue)
    {
        if (keepValue && mTransformPtr != &mOwnTransform)
            mOwnTransform = *mTransformPtr;
        mTransformPtr = &mOwnTransform;
    }
    ZkTransform *_getTransformPtr() { return mTransformPtr; }
    void _setControlMember(EntityControlTypeEnum control) { mControl = control; }
    const ZkTransform &_getCommandedTransform() const { return mCommandedTransform; }
    // The last transform handed to setTransform, for subclasses that place
    // the matrix behind the transform pointer themselves.
    void _setCommandedTransform(const ZkTransform &tm) { mCommandedTransform = tm; }
    void _updateAnimationDriverAndDependency();

    static const ZkReal (*asMatrix(const ZkTransform &t))[4]
    {
        return reinterpret_cast<const ZkReal(*)[4]>(t.data());
    }

private:
    // Stores the new rotation rows (kept orthonormal) and applies the transform.
    void applyRotation(ZkTransform &tm);
    // Unbinds the node (destructor).
    void _releaseNode();

    ZkEntity *mAnimLeader = nullptr;
    AnimationDriver *mAnimationDriver = nullptr;
    ZkArray<ZkEntity *> mAnimDependencies;
    ZkNode mNode;
    ZkAssemblyBase *mAssembly = nullptr;
    ZkUniverse *mUniverse = nullptr;
    ZkEntity *mSceneGraphParent = nullptr;
    ZkTransform *mTransformPtr;
    ZkReal *mRelativeToSceneGraphParentTM = nullptr;
    ZkTransform mCommandedTransform;
    ZkVector3 mAbsoluteScale;
    EntityControlTypeEnum mControl = kControlNode;
    ZkTransform mOwnTransform;
    int mAnimUpdateIndicator = 2;
    int mInternalControl = kControlNode;

    static ZkNameMap *sNameMap;
};

// A follower driver with two offsets O1 and O2 and a mode 1-8 giving the
// follower's transform from the leader's L: 1 O1*L, 2 L*O1, 3 O2^-1*L,
// 4 L*O2^-1, 5 O2^-1*O1*L, 6 L*O2^-1*O1, 7 O2^-1*L*O1, 8 O1*L*O2^-1.
// Mode 0 (reference values other than 0 and 1) places nothing.
class ZkFollowAnimationDriverWithOffsets : public ZkEntity::AnimationDriver {
public:
    enum UseOffsetFromEnum { kOffsetFromLeader = 0, kOffsetFromFollower = 1 };
    enum UseOffsetRefEnum { kOffsetRefLeader = 0, kOffsetRefFollower = 1 };

    // from != 0: offset is O2 (O1 identity), else O1; mode 4 (from, ref both
    // set), 2 (ref only), 3 (from only), 1 (neither).
    ZkFollowAnimationDriverWithOffsets(const ZkTransform &offset, const UseOffsetFromEnum &from,
                                       const UseOffsetRefEnum &ref);
    // O1, O2 given; mode 5 (0, 0), 6 (1, 1), 7 (ref1 1, ref2 0), 8 (0, 1).
    ZkFollowAnimationDriverWithOffsets(const ZkTransform &offset1, const UseOffsetRefEnum &ref1,
                                       const ZkTransform &offset2, const UseOffsetRefEnum &ref2);

    void update(ZkEntity *leader, ZkEntity *follower, ZkReal dt) override;
    // Copies a new first offset.
    void setTransformPtr(const ZkTransform &offset1) { mOffset1 = offset1; }
    int getMode() const { return mMode; }

private:
    ZkTransform mOffset1;
    ZkTransform mOffset2;
    int mMode = 0;
};

} // namespace Zk

#endif
