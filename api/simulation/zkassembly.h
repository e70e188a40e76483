#ifndef ZKASSEMBLY_H
#define ZKASSEMBLY_H

#include "api/foundation/zktransform.h"
#include "api/simulation/zkassemblybase.h"

namespace Zk {

class ZkEntity;
class ZkGraphicAsset;

// The assembly the host builds: an assembly base with public membership
// operations, indexed access and graphic assets.
class ZkAssembly : public ZkAssemblyBase {
    ZK_DECLARE_CLASS_TYPE(ZkAssembly, 386, ZkAssemblyBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkAssembly() {}
    // Releases the graphic assets, then destroys the assembly base.
    ~ZkAssembly() override;

    const char *getClassName() const override { return "ZkAssembly"; }

    // See ZkAssemblyBase::_addEntity and _removeEntity.
    bool addEntity(ZkEntity *entity) { return _addEntity(entity); }
    bool removeEntity(ZkEntity *entity) { return _removeEntity(entity); }
    // See ZkAssemblyBase::_addConstraint and _removeConstraint.
    bool addConstraint(ZkConstraint *constraint) { return _addConstraint(constraint); }
    void removeConstraint(ZkConstraint *constraint) { _removeConstraint(constraint); }
    void addAssembly(ZkAssemblyBase *child) override { ZkAssemblyBase::addAssembly(child); }
    void removeAssembly(ZkAssemblyBase *child) override { ZkAssemblyBase::removeAssembly(child); }

    // Stores a counted reference unless the asset is listed already; the
    // assembly becomes its owner in either case.
    void addGraphicAsset(ZkGraphicAsset *asset);
    // Erases a listed asset (releasing the reference) and clears its owner.
    void removeGraphicAsset(ZkGraphicAsset *asset);

    int getEntityCount() const { return static_cast<int>(_getEntityCount()); }
    int getConstraintCount() const { return static_cast<int>(_getConstraintCount()); }
    int getAssemblyCount() const { return static_cast<int>(getAssemblyCountBase()); }
    int getGraphicAssetCount() const override { return static_cast<int>(mGraphicAssets.size()); }
    // Null for a negative index or one at or beyond the count.
    ZkEntity *getEntity(int index) const { return index < 0 ? nullptr : _getEntity(static_cast<unsigned>(index)); }
    ZkConstraint *getConstraint(int index) const
    {
        return index < 0 ? nullptr : _getConstraint(static_cast<unsigned>(index));
    }
    ZkAssemblyBase *getAssembly(int index) const
    {
        return index < 0 ? nullptr : ZkAssemblyBase::getAssembly(static_cast<unsigned>(index));
    }
    ZkGraphicAsset *getGraphicAsset(int index) const override;

    // ---- the assembly's own transform: that of its reference frame ----
    // The stored entity; without one, the first entity of the tree in depth
    // first order (own entities, then sub-assemblies), null when none.
    ZkEntity *getReferenceFrame() const;
    // Null, or an entity of this tree. Another tree's entity is refused with
    // the warning "ZkAssembly::setReferencePart cannot use part '<entity>'
    // since it belongs to '<its assembly>'." and the old frame stays. An
    // entity that leaves the tree (or is deleted) stops being the frame.
    void setReferenceFrame(ZkEntity *entity);
    // The reference frame's world transform; the identity without one.
    const ZkTransform &getTransform() const;
    // Moves the tree by delta = inverse(getTransform()) then target
    // (re-orthonormalised), so that the reference frame ends at target and
    // every other entity keeps its pose relative to it; nothing when delta
    // is the identity within 1e-7. Without a reference frame target acts as
    // a world delta. A target that is not finite: warning, nothing moves.
    void setTransform(const ZkTransform &target);
    ZkVector3 getPosition() const { return getTransform().getTranslation(); }
    // The current transform with the translation p (m).
    void setPosition(const ZkVector3 &p);
    // Euler angles (rad) in ZkEulerAngles::defaultEulerOrder.
    ZkVector3 getOrientationEulerAngles() const;
    void setOrientationEulerAngles(const ZkVector3 &angles);
    // Merges into the reference frame when it is a part (see
    // ZkAssemblyBase::_setRigidState).
    void setRigidState(eRigidState state) override;

    // Remove and delete every entity (constraint, sub-assembly), always the
    // first one.
    void clearEntities();
    void clearConstraints();
    void clearAssemblies();

protected:
    void _forgetReferenceFrame(const ZkEntity *entity, const ZkAssemblyBase *subtree) override;

private:
    ZkEntity *mReferenceFrame = nullptr;
    ZkArray<ZkGraphicAsset *> mGraphicAssets;
};

} // namespace Zk

#endif
