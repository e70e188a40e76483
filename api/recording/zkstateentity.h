#ifndef ZKSTATEENTITY_H
#define ZKSTATEENTITY_H

#include <cstdio>
#include <string>

#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "api/recording/zkstatebase.h"
#include "api/recording/zkstatepartref.h"
#include "kdt/src/kdtbody.h"

namespace Zk {

class ZkEntity;
class ZkPart;

// The snapshot of one entity: its world transform, velocities (world axes,
// m/s and rad/s), control type, frozen and sleep flags and, for a part of
// class ZkPart exactly, the part it was merged under. No sub-states.
//
// The merge parent is watched: when it is destroyed the pointer becomes null
// and a restore looks the part up by the name kept beside it.
//
// For a dynamic part it keeps as well the motion its body integrates (the
// centre-of-mass frame, its quaternion and the velocities, bit for bit): the
// transform and velocities above, set through the part, are converted and
// the quaternion taken again from the matrix, one rounding which a stiff
// contact or joint grows. The full and kinematic restores put the motion
// back when they placed the body exactly where it was captured; a snapshot
// moved by transform() no longer holds it.
class ZkStateEntity : public ZkStateBase {
public:
    // Unbound: identity transform, zero velocities, control 0, frozen, awake.
    ZkStateEntity();
    // Bound to entity and captured; a null entity leaves the defaults.
    explicit ZkStateEntity(ZkEntity *entity);
    ZkStateEntity(const ZkStateEntity &other);
    ZkStateEntity &operator=(const ZkStateEntity &other);
    ~ZkStateEntity() override;

    ZkStateBase *clone() const override;
    void load() override;
    void restore(bool updateNodes) const override;
    void restoreKinematic(bool updateNodes) const override;
    void restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const override;
    // Unbound: the entity of the stored name in the assembly of the stored
    // assembly name, else any entity of that name; none warns
    // "ZkStateEntity::reconnectBaseObject : cannot find entity named '%s'\n"
    // and the state stays unbound.
    void reconnectBaseObject() override;
    // The base's operation; then the assembly name becomes that of the
    // entity's assembly (empty when it has none or object is no entity).
    void setBaseObject(ZkBase *object) override;
    // The saved transform followed by motion (world space); both velocities
    // rotated by motion's rotation.
    void transform(const ZkTransform &motion) override;

    // Capture: binds to entity, then transform, control, velocities and
    // awake (zero and true unless a part under dynamics or animation),
    // frozen flag and merge parent. Nothing for null.
    void loadState(ZkEntity *entity);
    // Full restore: out of its merge tree for the duration, unfrozen, placed,
    // its control set, a dynamic part's velocities and sleep flag set, frozen
    // again when it was, its node updated when asked (or node-driven), then
    // merged back with the parts merged into it and under the saved merge
    // parent. Null: warning "ZkStateEntity::restore : entity is NULL\n".
    void restoreState(ZkEntity *entity, bool updateNodes) const;
    // Kinematic restore: a frozen entity stays as it is; otherwise placed
    // and, when dynamic, its velocities and sleep flag set; its merge tree
    // is kept as it is now. Control and frozen flag are not touched.
    void restoreKinematicState(ZkEntity *entity, bool updateNodes) const;

    // The text dump to stream (standard output when null): name and control,
    // the four rows of the saved transform, the two velocities. Nothing when
    // the base object is not an entity.
    void printContent(FILE *stream) const;

    const ZkTransform &getTransform() const { return mTransform; }
    const ZkVector3 &getLinearVelocity() const { return mLinearVelocity; }
    const ZkVector3 &getAngularVelocity() const { return mAngularVelocity; }
    int getControl() const { return mControl; }
    bool getFrozen() const { return mFrozen; }
    bool getAwake() const { return mAwake; }
    const char *getAssemblyName() const { return mAssemblyName.c_str(); }
    ZkPart *getMergeParent() const { return mMergeParent.get(); }
    const char *getMergeParentName() const { return mMergeParentName.c_str(); }

private:
    // The saved merge parent, found again by name after its destruction.
    ZkPart *resolveMergeParent() const;

    ZkTransform mTransform;
    ZkVector3 mLinearVelocity;
    ZkVector3 mAngularVelocity;
    int mControl = 0;
    bool mFrozen = true;
    bool mAwake = true;
    std::string mAssemblyName;
    mutable ZkStatePartRef mMergeParent;
    std::string mMergeParentName;
    LokdBodyMotion mMotion = {};
    bool mHasMotion = false;
};

} // namespace Zk

#endif
