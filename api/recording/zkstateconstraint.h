#ifndef ZKSTATECONSTRAINT_H
#define ZKSTATECONSTRAINT_H

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"
#include "api/recording/zkstatebase.h"
#include "api/recording/zkstatepartref.h"
#include "kdt/src/kdtconstraint.h"

namespace Zk {

class ZkConstraint;
class ZkPart;

// The saved state of one coordinate of a constraint (metres or radians by
// the coordinate's type; velocities per second). The limit values mean
// something only while the limits are active.
struct ZkStateConstraintCoordinate {
    bool limitsActive = false;
    ZkReal lowerLimitPosition = DBL_MAX;
    ZkReal upperLimitPosition = -DBL_MAX;
    ZkReal lowerLimitVelocity = 0;
    ZkReal upperLimitVelocity = 0;
    int32_t control = 0; // ZkConstraint::CoordinateControlEnum
    ZkReal lockPosition = 0;
    ZkReal coordinateOffset = 0;
    ZkReal lockVelocity = 0;
    ZkReal motorDesiredVelocity = 0;
    ZkReal internalPosition = 0;
};

// The saved attachment of one part slot: the part (watched: null once it is
// destroyed, so that a restore finds it again by name), its name, and the
// attachment frame relative to the part (m; unit axes).
struct ZkStateConstraintAttachment {
    ZkStatePartRef part;
    std::string partName;
    ZkVector3 position;
    ZkVector3 primaryAxis = ZkVector3(1, 0, 0);
    ZkVector3 secondaryAxis = ZkVector3(0, 1, 0);
};

// The snapshot of one constraint: enable flag, coordinates (limits, control,
// lock, motor, offset, internal position), the length of a spring, distance
// joint or winch (m; negative when none), and the part and frame of every
// part slot. No sub-states.
class ZkStateConstraint : public ZkStateBase {
public:
    ZkStateConstraint();
    // Bound to constraint and captured; null leaves the defaults.
    explicit ZkStateConstraint(ZkConstraint *constraint);
    ZkStateConstraint(const ZkStateConstraint &other);
    ZkStateConstraint &operator=(const ZkStateConstraint &other);
    ~ZkStateConstraint() override;

    ZkStateBase *clone() const override;
    void load() override;
    void restore(bool updateNodes) const override;
    void restoreKinematic(bool updateNodes) const override;
    void restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const override;
    // Unbound: the constraint of the stored name in the assembly of the stored
    // assembly name, else any constraint of that name; none warns
    // "ZkStateConstraint::reconnectBaseObject : cannot find constraint named
    // '%s'\n" and the state stays unbound.
    void reconnectBaseObject() override;
    // The base's operation; then the assembly name becomes that of the
    // constraint's assembly (empty when none or object is no constraint).
    void setBaseObject(ZkBase *object) override;

    // Capture; nothing for null.
    void loadState(ZkConstraint *constraint);
    // Full restore: dynamics reset, every saved coordinate below the
    // constraint's count, the length (or a gear ratio's reference positions
    // when a length was saved), the enable flag, and the attachments when
    // the slot counts match (a part found by name when its pointer is gone),
    // then the last step's results saved with the state, so that the next
    // step goes on as it would have from the capture.
    // Null: warning "ZkStateConstraint::restore : constraint is NULL\n".
    void restoreState(ZkConstraint *constraint, bool updateNodes) const;
    // Kinematic restore: dynamics reset; the limits whose saved velocity is
    // not 0, the lock position when its velocity is not 0, offsets and
    // internal positions; a winch's distance; the last step's results when
    // the slot counts match. Null: warning
    // "ZkStateConstraint::restoreKinematic : constraint is NULL\n".
    void restoreKinematicState(ZkConstraint *constraint, bool updateNodes) const;

    // The text dump to stream (standard output when null).
    void printContent(FILE *stream) const;

    ZkReal getLength() const { return mLength; }
    bool getEnabled() const { return mEnabled; }
    const char *getAssemblyName() const { return mAssemblyName.c_str(); }
    const ZkArray<ZkStateConstraintCoordinate> &getCoordinates() const { return mCoordinates; }
    const ZkArray<ZkStateConstraintAttachment> &getAttachments() const { return mAttachments; }

private:
    ZkReal mLength = -1;
    bool mEnabled = false;
    ZkArray<ZkStateConstraintCoordinate> mCoordinates;
    std::string mAssemblyName;
    // Completed by a restore that finds a part by name.
    mutable ZkArray<ZkStateConstraintAttachment> mAttachments;
    // The constraint's last step's results (forces on its parts, row forces
    // and errors, limit positions, friction per-step values), given back
    // after the restore's dynamics reset; none for a state never captured.
    bool mHasLastStep = false;
    LokdConstraintDynamics mLastStep = {};

    void restoreLastStep(ZkConstraint *constraint) const;
};

} // namespace Zk

#endif
