#ifndef ZKCABLEBASE_H
#define ZKCABLEBASE_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zksequentialid.h"

namespace Zk {

class ZkCableProperties;
class ZkConstraint;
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
    virtual void postStep() {}
    virtual void printDebug() {}
    // Re-applies the stored lengths of segment constraints 1 ... n-2, so
    // that changed per-length stiffness and damping reach them.
    virtual void updateCableRelax();

    // Inserts parts into the longest segments until the section holds the
    // properties' minimum part count (or an insertion fails).
    void testMinPartCount();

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

protected:
    friend class ZkCable;

    // The largest of the floored paid-out length and the stored lengths of
    // segment constraints 1 ... n-2 (m); 0 for an empty section.
    double _getCurrentLargestSegmentLength() const;
    // The paid-out length of the first segment (m): the lock position of
    // the first constraint's coordinate 0 when locked, else its current
    // position; floored at 0.01 x segment length minimum when not locked
    // and floored is set. 0 without a first constraint.
    double _getPaidOutLength(bool floored) const;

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
    ZkArray<ZkConstraint *> mConstraints;
};

} // namespace Zk

#endif
