#ifndef ZKCABLESTATE_H
#define ZKCABLESTATE_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"
#include "api/recording/zkstatebase.h"
#include "api/recording/zkstateconstraint.h"
#include "api/recording/zkstatepartref.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"

namespace Zk {

class ZkCable;

// How the cable was paying out when the snapshot was taken: coordinate 0 of
// the main section's first segment constraint (its control, lock position
// (m) and velocity (m/s), offset, internal position, limits and motor), the
// motor's force bounds (N) and loss, the main section's elongation lock and
// motor velocities (m/s) and motor maximum force (N), and whether the
// elongation driver was coupled.
struct ZkCableElongationState {
    ZkStateConstraintCoordinate coordinate;
    ZkReal motorMinimumForce = 0;
    ZkReal motorMaximumForce = 0;
    ZkReal motorLoss = 0;
    double lockVelocity = 0;
    double motorVelocity = 0;
    double motorMaxForce = 0;
    bool driverActive = false;
};

// The snapshot of one cable: the world transform and the velocities (m/s,
// rad/s, world axes) of every part, section after section, each section
// from its part 0; the part count of each section, main section first; the
// segment lengths (m); the rigid flag, the merge parents of the main
// section's two end parts, the attachment types of both ends and, while the
// distance joint is in use, a snapshot of that joint. A restore rebuilds
// the cable with ZkCable::reset, so a snapshot taken before the cable was
// paid out, reeled in, subdivided or broken brings back its parts and
// sections too.
//
// Segment lengths run along the whole chain: one per pair of consecutive
// parts over all sections taken as one chain, sum of the part counts - 1
// values, as ZkCable::reset reads them. No constraint joins a pair across
// a section boundary: its length only gives the next section's first part
// its mass (length x linear density). A capture stores the length of the
// mass that part carries (the segment it ended before the cut), breakCable
// the distance between the two new ends. init, breakCable, print and the
// restores all read and write that layout.
//
// A captured state also holds what the cable's stepping carries from one
// step to the next: the elongation (ZkCableElongationState), each section's
// level-of-detail frame counters and awake part count, the parts parked
// by the sleep test (every part's control and whether its dynamics were
// awake, every segment's reference frames of its parked neighbours), and
// the motion each awake part's body integrates (PartStepping). A
// restore gives them back after the rebuild, which would otherwise leave
// the cable locked where it is with every part dynamic and awake, so that a
// cable paying out or reeling in goes on doing so at the saved speed and the
// restored run continues as the uninterrupted one.
//
// A state can also be built from points (init) and edited by breakCable
// without a cable, then applied to one with setBaseObject and restore. Such
// a state holds no elongation (init), or loses it with an edit that cuts the
// first segment, whose length it gave; the restore then leaves the cable
// locked at its first segment's length, at rest, as ZkCable::reset does.
class ZkCableState : public ZkStateBase {
public:
    // Unbound, every array empty, no merge parents, attachment types -1.
    ZkCableState();
    // Bound to cable and captured (loadState); null leaves it unbound.
    explicit ZkCableState(ZkCable *cable);
    // Every field; the distance-joint snapshot deep-copied.
    ZkCableState(const ZkCableState &other);
    ZkCableState &operator=(const ZkCableState &other);
    ~ZkCableState() override;

    ZkStateBase *clone() const override;
    // loadState(the cable) when bound, then load() on every sub-state.
    void load() override;
    // Full restore onto the bound cable; nothing when unbound or when the
    // cable's state option is kStateNone.
    void restore(bool updateNodes) const override;
    // Kinematic restore; nothing when unbound, kStateNone, or every part
    // of the cable frozen.
    void restoreKinematic(bool updateNodes) const override;
    // By the larger of option and the cable's own: 0 full, 1 kinematic,
    // anything else nothing.
    void restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const override;
    // Unbound: the cable of the stored name (an assembly of that name that
    // is no cable is not taken); then the sub-states.
    void reconnectBaseObject() override;
    // Every part transform followed by motion (world space), every velocity
    // rotated by its rotation, then the sub-states. The distance-joint
    // snapshot is not moved.
    void transform(const ZkTransform &motion) override;

    // Capture: binds to cable and records every section. Nothing for null.
    void loadState(ZkCable *cable);
    // Full restore: the end parts out of their merges, the rigid state 0
    // (the sleep test kept as it stood), the cable rebuilt from the arrays
    // with their velocities, its stepping (elongation, counters, parked
    // parts, the parts' motions), the distance joint, the sub-states, the
    // end attachments' types, the rigid state 1 when it was, the merges
    // back as the snapshot saw them. Nothing for null, for kStateNone, or
    // for arrays that do not agree in size (a
    // warning).
    void restoreState(ZkCable *cable, bool updateNodes) const;
    // Kinematic restore: as the full one, but the rigid state and the end
    // parts' merge parents stay as they are now, and the sub-states are
    // restored kinematically. Nothing for a cable whose parts are all frozen.
    void restoreKinematicState(ZkCable *cable, bool updateNodes) const;

    // A one-section state through the points (m): each part at its point,
    // its z axis towards the next point (the last keeps the previous
    // direction), zero velocities, lengths the distances. Fewer than 2
    // points, points that are not finite or repeated: nothing changes (a
    // warning for the last two).
    void init(const ZkArray<ZkVector3> &points);
    // Cuts the link between part link and part link+1 of the section near
    // the world point, leaving gap (m; not positive counts as 1e-7) between
    // the two new ends: new end parts are added at the cut where the link is
    // long enough, and the section is split in two right there. Refused with
    // an information message, nothing changed, for a section or link out of
    // range, for link 0 when the gap is longer than the link, and for a cut
    // that would leave a section of fewer than 2 parts (a cable cannot be
    // rebuilt from it). A non-finite point or gap is refused too.
    void breakCable(unsigned int section, unsigned int link, const ZkVector3 &point, double gap);
    // Writes the snapshot to standard output: the section count, then each
    // section's part count and one line per part with its position and the
    // length of the segment that follows it within the section.
    void print() const;

    // Equal transforms, segment lengths, velocities and part counts, element
    // by element; nothing else is compared.
    bool operator==(const ZkCableState &other) const;
    bool operator!=(const ZkCableState &other) const { return !(*this == other); }

    const ZkArray<ZkTransform> &getTransforms() const { return mTransforms; }
    const ZkArray<double> &getSegmentLengths() const { return mSegmentLengths; }
    const ZkArray<ZkVector3> &getLinearVelocities() const { return mLinearVelocities; }
    const ZkArray<ZkVector3> &getAngularVelocities() const { return mAngularVelocities; }
    const ZkArray<int> &getPartCounts() const { return mPartCounts; }
    bool getRigid() const { return mRigid; }
    ZkPart *getFirstPartMergeParent() const { return mFirstPartMergeParent.get(); }
    ZkPart *getLastPartMergeParent() const { return mLastPartMergeParent.get(); }
    // The distance joint's snapshot; null when the joint was not in use.
    const ZkStateConstraint *getDistanceJointState() const { return mDistanceJointState; }
    // ZkCable::Attachment::AttachmentType of end 0 (1); -1 when none was recorded.
    int getAttachmentType(int end) const { return end == 0 || end == 1 ? mAttachmentTypes[end] : -1; }
    // The elongation at the capture; null for a state that holds none.
    const ZkCableElongationState *getElongationState() const { return mHasElongation ? &mElongation : nullptr; }

private:
    ZkCable *boundCable() const;
    // The arrays agree: as many transforms and velocities as parts, one
    // length fewer, every count at least 1.
    bool consistent() const;
    // Rebuilds the cable from the arrays and gives every part its velocities;
    // then the distance joint. False when the arrays are refused.
    bool applyArrays(ZkCable *cable, bool updateNodes) const;
    // The shared body of the two restores.
    void restoreInto(ZkCable *cable, bool updateNodes, bool kinematic) const;
    // Records (gives back to the rebuilt cable) what the stepping carries
    // over: the elongation, the sections' counters, the parked parts.
    void captureStepping(ZkCable *cable);
    void applyStepping(ZkCable *cable) const;
    // The saved motions back onto the parts of the rebuilt layout, each
    // where its body stands exactly at the saved frame.
    void applyMotions(ZkCable *cable) const;
    // Drops the sections' counters and parked parts, which an edit of the
    // arrays' layout makes meaningless.
    void forgetLayoutStepping();

    ZkArray<ZkTransform> mTransforms;
    ZkArray<double> mSegmentLengths;
    ZkArray<ZkVector3> mLinearVelocities;
    ZkArray<ZkVector3> mAngularVelocities;
    ZkArray<int> mPartCounts;
    bool mRigid = false;
    // Watched: a merge parent destroyed after the snapshot is not followed.
    ZkStatePartRef mFirstPartMergeParent;
    ZkStatePartRef mLastPartMergeParent;
    // The last step's results of every segment constraint, section after
    // section (part count - 1 each), given back after the rebuild; empty for
    // a snapshot edited since its capture. Not compared by operator==.
    ZkArray<LokdConstraintDynamics> mSegmentResults;
    ZkStateConstraint *mDistanceJointState = nullptr;
    int mAttachmentTypes[2] = {-1, -1};
    // What the stepping carries over (see above). The counters are three per
    // section (level of detail up and down, awake parts), section after
    // section; the parts' controls and awake flags follow the transforms,
    // the reference frames two per segment constraint as the results do.
    // Empty for a state edited since its capture, whose sections start
    // counting afresh with every part dynamic and awake. None is compared by
    // operator==.
    struct PartStepping {
        int control = 2; // ZkEntity::EntityControlTypeEnum
        bool awake = true;
        // The motion the body integrates (frames, quaternion, velocities
        // and the last step's accelerations), for a dynamic part awake at
        // the capture that follows no other body: put back bit for bit
        // after the rebuild, which places parts through their frames (one
        // rounding) and starts their accelerations at 0, which the next
        // step's automatic disabling reads.
        bool hasMotion = false;
        LokdBodyMotion motion = {};
    };
    bool mHasElongation = false;
    ZkCableElongationState mElongation;
    ZkArray<int> mSectionCounters;
    ZkArray<PartStepping> mPartStepping;
    ZkArray<ZkTransform> mSegmentRefKinTms;
};

} // namespace Zk

#endif
