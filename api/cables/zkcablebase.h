#ifndef ZKCABLEBASE_H
#define ZKCABLEBASE_H

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zksequentialid.h"

namespace Zk {

class ZkCable;
class ZkCableProperties;
class ZkConstraint;
class ZkMassProperties;
class ZkGearRatio;
class ZkPart;

// One section of a cable: parts 0 ... n-1 in cable order and the n-1
// segment constraints between them (constraint i joins part i, its slot 0,
// and part i+1, its slot 1), with the elongation, distance-joint and
// level-of-detail state of that run of parts. Parts and constraints belong
// to the cable's pools (ZkCableProperties) and are only lent to sections;
// a section never deletes them. The cable itself is its first section.
class ZkCableBase {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkCableBase() = default;
    // Every field; the copy shares the parts, constraints and properties.
    ZkCableBase(const ZkCableBase &other) = default;
    ZkCableBase &operator=(const ZkCableBase &other) = default;
    virtual ~ZkCableBase() = default;

    // ---- per-step hooks ----
    virtual void preStep() {}
    // Forced subdivisions, the minimum part count, paying out or reeling in,
    // the level-of-detail tests, the kinematic-part test and the composite
    // capsule chains (zkcablestep.cpp); nothing for an inactive section.
    virtual void postStep();
    // Lists the section's segment constraints and parts (information
    // messages; zkcablediagnostics.cpp). Nothing for an inactive section.
    virtual void printDebug();
    // Re-applies the stored lengths of segment constraints 1 ... n-2, so
    // that changed per-length stiffness and damping reach them.
    virtual void updateCableRelax();

    // Inserts parts into the longest segments until the section holds the
    // properties' minimum part count (or an insertion fails).
    void testMinPartCount();

    // ---- building the chain ----
    // Makes c the section's elongation constraint: coordinate 0 gets rigid
    // stops at 0.01 x segment length minimum and at max(its length + the
    // first-segment margin, 1.01 x segment length maximum), its position is
    // computed every step and its angular equations are not relaxed. The
    // constraint it replaces gets its relaxation back and its stops off.
    void setupFirstConstraint(ZkConstraint *c);
    // Splits segment i-1 in two halves with a pooled part placed midway (i
    // from 1 to count-1). False, nothing changed, for another index, an
    // empty pool, or halves shorter than the segment length minimum.
    bool insertPartAt(int i);
    // Merges segments i-1 and i by taking part i out (i from 1 to count-2).
    // The merged length is their sum (for i = 1 the first segment's positive
    // paid-out length), capped by the distance between the two remaining
    // parts; for i = 1 under a locked elongation the lock position counts,
    // uncapped, so that reeling in keeps the rest length the lock gives.
    // False, nothing changed, for another index or a merged length above the
    // segment length maximum or below 1e-14 m.
    bool removePartAt(int i);
    // Takes part 1 out, giving the first segment the length of segment 1 +
    // extraLength (m). False at the minimum part count (unless force, with
    // more than 2 parts), and for an extraLength that is not finite.
    bool removePart(double extraLength, bool force);
    // Takes the second-to-last part out, the last part taking its place.
    // Nothing below 3 parts.
    void removeLastPart();
    // Segment i (0 ... count-2) gets the length (m): the attachment on its
    // part 1, its stiffness, the part's mass and its capsule. A length that
    // is not finite or below 1e-14 m is refused with a warning.
    void setSegmentLength(int i, double length);
    void setSegmentLength(ZkConstraint *c, ZkPart *part, double length);
    // Frozen, geometry 0 given the status.
    void disablePart(ZkPart *part, ZkCollisionGeometry::TemporaryDisabledStatus status);
    // Unfrozen, dynamic, geometry 0 enabled.
    void enablePart(ZkPart *part);
    // Gives every part back to the pools (geometries parked) and every
    // constraint; the section is left inactive and empty.
    void disable();
    // Parts from the kinematic part start on that are not under dynamics
    // control become dynamic.
    void wakeDynamics();

    // ---- lengths (m) ----
    // Sum of the distances between neighbouring parts' origins; 0 for two
    // parts whose locked elongation is not positive.
    double getCurrentLength() const;
    // The floored paid-out length plus the stored lengths of segments 1 ... n-2
    // (of every segment for a section cut off by breaking, which pays out
    // nothing).
    double getRestLength() const;
    // No effect.
    void setRestLength(double) {}
    // The length of cable from part 0 to part i: the paid-out length plus
    // the stored lengths of segments 1 ... i-1 (0 ... i-1 for a section cut
    // off by breaking); 0 for part 0 and for i outside the section.
    double getLengthAtPart(int i) const;
    // The stored lengths of segments a ... b-1 (for a = 0 on a section with
    // an elongation constraint the paid-out length in place of segment 0's);
    // 0 for a outside the section or a >= b.
    double getLengthBetweenPartIndex(int a, int b) const;
    // Rest length x linear density (kg).
    double getCableMass() const;

    // ---- parts and constraints ----
    // Null outside 0 ... count-1.
    ZkPart *getPart(int i) const;
    ZkPart *getFirstPart() const { return getPart(0); }
    ZkPart *getLastPart() const { return getPart(mPartCount - 1); }
    // Null outside 0 ... count-2.
    ZkConstraint *getSegmentConstraint(int i) const;
    // The part's index, -1 when the section does not hold it.
    int getPartIndex(const ZkPart *part) const;
    bool containsConstraint(const ZkConstraint *constraint) const;
    int getPartCount() const { return mPartCount; }
    int getPartAwakeCount() const { return mAwakePartCount; }
    int getPartAsleepCount() const { return mPartCount - mAwakePartCount; }
    ZkCableProperties *getCableProperties() const { return mProperties; }
    // The properties' internal id (the null id without properties).
    ZkSequentialID getPartsInternalID() const;
    void setPartsInternalID(const ZkSequentialID &id);
    ZkConstraint *getDistanceJoint() const { return mDistanceJoint; }
    double getDistanceJointStiffnessScale() const { return mDistanceJointStiffnessScale; }
    double getElongationLockVelocity() const { return mElongationLockVelocity; }
    double getElongationMotorVelocity() const { return mElongationMotorVelocity; }
    bool getNeedRebuild() const { return mNeedRebuild; }
    bool isActive() const { return mActive; }
    ZkGearRatio *getElongationDriver() const { return mElongationDriver; }
    ZkConstraint *getFirstConstraint() const { return mFirstConstraint; }

    // ---- diagnostics (zkcablediagnostics.cpp) ----
    // Checks the section's consistency within 0.001 m: counts, the first
    // constraint at its lock while the lock is held (beside the stretch its
    // lock's force explains: lock - (F + c dv) / k), and for segments
    // 1 ... n-2 the stored length against the capsule and attachment 1, the
    // coordinate against its attachments' distance along the axis, the
    // attachments' gap across the axis, and the parts of each constraint. A
    // segment's stretch under a load is not a mismatch. Every mismatch is an
    // information message; true when there was none. Changes nothing.
    bool test();
    // ---- elongation and distance joint (zkcableelongation.cpp) ----
    // The elongation driver exists and is enabled.
    bool getElongationDriverActive() const;
    // Stops the elongation: lock velocity and motor force 0, a motorized
    // coordinate's desired velocity 0, else the lock velocity 0.
    void resetVelocity();
    // The elongation coordinate's lock velocity (m/s); the distance joint,
    // when enabled, follows the rest length. A non-finite velocity is
    // refused with a warning.
    void setLockVelocity(double v);
    // Tension (N) of segment i (0 ... count-2): |coordinate 0 force| of its
    // constraint (segment 1's while driven, segment 0 being free then), plus
    // the enabled distance joint's. Outside the segments: fatal in the debug
    // configuration, a warning and 0 in the release one. Driven with 2
    // parts: an info and 0.
    double getTension(int i) const;
    // The distance joint's upper stop at x (m), moving with the lock
    // velocity, stiffness and damping scale x unit value / x. Nothing
    // without an enabled joint; a length that is not positive and finite
    // warns and changes nothing.
    void setDistanceJointLength(double x);
    // Stores the scale and re-applies the length.
    void setDistanceJointStiffnessScale(double scale);
    double getDistanceJointLengthOffset() const { return mDistanceJointLengthOffset; }

    // ---- stepping and level of detail (zkcablestep.cpp, zkcablelevelofdetail.cpp) ----
    // Pays out (inserting at index 1) or reels in (taking part 1 out) from
    // the paid-out length of the elongation coordinate.
    void testElongation();
    // Flags the part after the given one's segment for subdivision (part 0
    // flags part 1; the last part and parts of other sections nothing).
    void forceSubdivision(ZkPart *part, bool flag);
    // Composite geometry: every part but part 0 gets one capsule along its
    // segment where the cable runs straight, else a chain of capsules along
    // the Hermite curve through the neighbouring origins.
    void updateCompositeGeometry();

protected:
    friend class ZkCable;
    // Captures and gives back the elongation, the counters and the awake
    // part count.
    friend class ZkCableState;

    // Merges segments at straight joints; splits them at bent joints.
    void testLODDown();
    void testLODUp();
    // Resting parts become kinematic; they wake when their dynamic
    // neighbour moves away.
    void testForKinematicParts();

    // The largest of the floored paid-out length and the stored lengths of
    // segment constraints 1 ... n-2 (0 ... n-2 for a section cut off by
    // breaking) (m); 0 for an empty section.
    double _getCurrentLargestSegmentLength() const;
    // The paid-out length of the first segment (m): the lock position of
    // the first constraint's coordinate 0 when locked, else its current
    // position; floored at 0.01 x segment length minimum when not locked
    // and floored is set. 0 without a first constraint.
    double _getPaidOutLength(bool floored) const;
    // The first segment whose stored length the length sums read: 1 for a
    // section with an elongation constraint (segment 0 is its paid-out
    // length), 0 for one cut off by breaking.
    int firstStoredSegment() const;
    // The mass properties of a segment of length L on part: mass L x
    // density, inertia (m r^2/4 + m L^2/12, the same, m r^2/2), centre of
    // mass (0, 0, -L/2); then the part's velocity damping from its mass.
    void applySegmentMass(ZkPart *part, double length);
    void _setPartMassProperties(ZkPart *part, const ZkMassProperties &mp);
    // The capsule of part's geometry 0 takes the length, reaching back by
    // half of it; nothing when the lengths agree within 1e-14 (relative).
    void applyCapsuleLength(ZkPart *part, double length);
    // The section's first part: capsule of length 0 at its origin, disabled.
    void settleFirstPartCapsule();
    void countAwakeParts();
    ZkCable *mainCable() const;
    // Whether the main cable's self-collision is on.
    bool selfCollides() const;

    ZkCableProperties *mProperties = nullptr;
    int mPartCount = 0;
    ZkGearRatio *mElongationDriver = nullptr;
    ZkConstraint *mDistanceJoint = nullptr;
    double mDistanceJointStiffnessScale = 1.0;
    bool mActive = true;
    double mElongationLockVelocity = 0;
    double mElongationMotorVelocity = 0;
    double mElongationMotorMaxForce = 0;
    ZkPart *mFirstPart = nullptr;
    ZkConstraint *mFirstConstraint = nullptr;
    int mAwakePartCount = 0;
    int mLODUpCounter = 0;
    int mLODDownCounter = 0;
    bool mNeedRebuild = true;
    double mDistanceJointLengthOffset = 0;
    ZkArray<ZkPart *> mParts;
    ZkArray<ZkConstraint *> mSegmentConstraints;
};

} // namespace Zk

#endif
