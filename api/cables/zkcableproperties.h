#ifndef ZKCABLEPROPERTIES_H
#define ZKCABLEPROPERTIES_H

#include "api/cables/zkcableintersectsub.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zksequentialid.h"
#include "api/foundation/zkstring.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCable;
class ZkCableBase;
class ZkCollisionGeometry;
class ZkConstraint;
class ZkEntity;
class ZkMaterial;
class ZkPart;
class ZkUniverse;

// The parameter and resource record of one cable, shared by all its
// sections: segment length bounds, stiffness and damping per unit length,
// level-of-detail limits, the parts' geometry, material and fluid settings,
// and the pools of parts and prismatic segment constraints that sections
// borrow. Every part and segment constraint is created here, added to the
// main cable's assembly (which owns and deletes it) and carries the address
// of its record (CPData, CCData) as its opaque user data; the addresses are
// renewed whenever a record array may have moved.
//
// Lengths in metres, masses in kilograms, stiffness per unit length in N
// (a segment of length L gets stiffness / L), damping likewise.
class ZkCableProperties {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // 0 none, 1 one sphere shared by all parts, 2 one capsule per part,
    // 3 a composite of capsules per part. With int underneath, a number
    // outside 0-3 a host passes is a value of the type, which is refused.
    enum CableGeometryType : int { kGeometryNone = 0, kGeometrySphere = 1, kGeometryCapsule = 2, kGeometryComposite = 3 };

    // One record per part, indexed by the part's creation index.
    struct CPData {
        bool subdivide = false;
        // 0 inner part, 1 the cable's first part, 2 its last part.
        int endMarker = 0;
        // The section the part is lent to; null while pooled.
        ZkCableBase *section = nullptr;
        ZkPart *part = nullptr;
    };
    // One record per segment constraint, indexed by creation index.
    struct CCData {
        // Rest length of the segment (m).
        double length = 0;
        ZkTransform refKinTm[2];
        ZkConstraint *constraint = nullptr;
    };

    // The validated record of a cable; creates poolMaxSize parts and
    // poolMaxSize - 1 segment constraints into the pools and gives the parts
    // their geometry. A record that cannot be built (pool size at most 2 or
    // above getPoolLimit(), a density, length or radius that is not positive
    // and finite, fewer than 2 initial parts, a segment length minimum that
    // is not positive, bounds that hold no segment length, a geometry type
    // outside 0-3) is reported (fatal in the debug configuration, a warning
    // in the release one) and stays empty: no parts, no constraints, no
    // reserve, so that sections can take nothing from it.
    ZkCableProperties(double linearDensity, CableGeometryType type, double radius, double segmentLengthMin,
                      double segmentLengthMax, double length, int initialPartCount, int poolMaxSize,
                      bool distanceJointEnabled, ZkCable *cable);
    // A copy takes the settings, not the resources: the parts, constraints,
    // records, pools, spare geometries and universe stay with the source
    // (which alone owns them), so the copy is an empty record with the same
    // parameters. Assignment likewise keeps the target's own resources.
    ZkCableProperties(const ZkCableProperties &other);
    ZkCableProperties &operator=(const ZkCableProperties &other);
    // Unregisters the subscriber from the universe and deletes the spare
    // composite capsules; parts and constraints belong to the cable.
    ~ZkCableProperties();

    // The largest number of parts a record creates (pool and reserve).
    static int getPoolLimit() { return 1 << 16; }
    // The longest cable a record accepts (m), as far as positions reach.
    static double getLengthLimit() { return 1e15; }

    // ---- counts ----
    int getInitialPartCount() const { return mInitialPartCount; }
    int getMinPartCount() const { return mMinPartCount; }
    int getPoolReserve() const { return mPoolReserve; }
    int getPoolMaxSize() const { return mPoolMaxSize; }
    // Pooled parts plus the reserve: how many more parts sections can take.
    int getPoolSize() const { return static_cast<int>(mPartPool.size()) + mPoolReserve; }
    // (parts created + reserve) x segment length maximum.
    double getMaxCableLength() const { return (mPoolMaxSize + mPoolReserve) * mSegmentLengthMax; }

    // ---- lengths and geometry ----
    double getLinearDensity() const { return mLinearDensity; }
    double getRefLength() const { return mRefLength; }
    // A length (m) that is not positive and finite, or is above
    // getLengthLimit(), warns and changes nothing.
    void setRefLenght(double length);
    // The nominal segment length.
    double getSegmentLength() const { return mSegmentLength; }
    double getSegmentLengthMin() const { return mSegmentLengthMin; }
    double getSegmentLengthMax() const { return mSegmentLengthMax; }
    double getFirstSegmentMargin() const { return mFirstSegmentMargin; }
    const ZkVector3 &getFirstPartAttachmentOffset() const { return mFirstPartAttachmentOffset; }
    const ZkVector3 &getSecondPartAttachmentDirection() const { return mSecondPartAttachmentDirection; }
    const ZkVector3 &getPrimaryAxis() const { return mPrimaryAxis; }
    const ZkVector3 &getSecondaryAxis() const { return mSecondaryAxis; }
    double getRadius() const { return mRadius; }
    CableGeometryType getCableGeometryType() const { return mGeometryType; }
    int getCompositeRequestID() const { return mCompositeRequestID; }
    int getCompositeCapsuleMaxCount() const { return mCompositeCapsuleMaxCount; }
    // n outside 1 ... getCompositeCapsuleLimit() warns and changes nothing.
    void setCompositeCapsuleMaxCount(int n);
    static int getCompositeCapsuleLimit() { return 1000; }
    bool getDistanceJointEnabled() const { return mDistanceJointEnabled; }
    void setDistanceJointEnabled(bool on) { mDistanceJointEnabled = on; }
    void setTextureFile(const ZkString<512> &file) { mTextureFile = file; }
    const ZkString<512> &getTextureFile() const { return mTextureFile; }

    // ---- kinematic-part test ----
    int getKinematicPartStart() const { return mKinematicPartStart; }
    // A start outside 0 ... getPoolLimit() warns and changes nothing.
    void setKinematicPartStart(int start);
    int getKinematicEndMargin() const { return mKinematicEndMargin; }
    double getMaxElongationForKinematic() const { return mMaxElongationForKinematic; }
    double getMaxElongationForKinematicSquared() const { return mMaxElongationForKinematic2; }
    double getMaxDisplacementForKinematic() const { return mMaxDisplacementForKinematic; }
    // Both thresholds (relative to the segment length) and the square of the
    // first. A value that is not finite, or negative, warns and changes nothing.
    void setKinematicMaxDisplacement(double maxElongation, double maxDisplacement);

    // ---- flags ----
    bool isLODEnabled() const { return mLODEnabled; }
    void enableLOD(bool on) { mLODEnabled = on; }
    bool getSleepTestEnabled() const { return mSleepTestEnabled; }
    void setSleepTestEnabled(bool on) { mSleepTestEnabled = on; }
    int getParkMode() const { return mParkMode; }
    int getParkedCount() const { return mParkedCount; }
    bool getSphericalInertiaEnabled() const { return mSphericalInertiaEnabled; }
    void *getUserData() const { return mUserData; }
    void setUserData(void *data) { mUserData = data; }
    ZkCable *getMainCable() const { return mMainCable; }
    ZkUniverse *getUniverse() const { return mUniverse; }
    const ZkSequentialID &getInternalID() const { return mInternalID; }
    ZkCableIntersectSub &getIntersectSubscriber() { return mIntersectSub; }
    const ZkCableIntersectSub &getIntersectSubscriber() const { return mIntersectSub; }

    // ---- stiffness and damping per unit length ----
    double getUnitTorsionStiffness() const { return mUnitTorsionStiffness; }
    double getUnitTorsionDamping() const { return mUnitTorsionDamping; }
    double getUnitBendingStiffness1() const { return mUnitBendingStiffness1; }
    double getUnitBendingDamping1() const { return mUnitBendingDamping1; }
    double getUnitBendingStiffness2() const { return mUnitBendingStiffness2; }
    double getUnitBendingDamping2() const { return mUnitBendingDamping2; }
    double getUnitElongationStiffness() const { return mUnitElongationStiffness; }
    double getUnitElongationDamping() const { return mUnitElongationDamping; }
    void getElongationStiffnessAndDamping(double &stiffness, double &damping) const;
    bool getIsotropicBendingResistance() const { return mIsotropicBending; }

    // Stores length (m) as the constraint's rest length and gives it the
    // relaxation of equations 2, 3 and 4 and the lock of coordinate 0, each
    // unit value / length. A length that is not positive and finite warns
    // "should never get a negative length" and changes nothing.
    void setConstraintLength(ZkConstraint *constraint, double length);
    // The relaxation setters store, then re-apply every segment's stored
    // length through the cable (updateCableRelax). Torsion, bending 1 and
    // elongation; bending 2 unchanged. In all of them a stiffness (N) that
    // is not positive and finite, or a damping (N s) that is not finite or
    // is negative, warns with the setter's name and the value and changes
    // nothing.
    void setRelaxCable(double torsionStiffness, double torsionDamping, double bendingStiffness,
                       double bendingDamping, double elongationStiffness, double elongationDamping);
    // Equation 2 (ZkPrismatic::kConstraintA0) torsion, 3 bending 1, 4
    // bending 2; any other index warns and changes nothing.
    void setRelaxConstraint(int index, double stiffness, double damping);
    // The same pairs; any other index warns and leaves the outputs.
    void getRelaxConstraint(int index, double &stiffness, double &damping) const;
    void setElongationStiffnessAndDamping(double stiffness, double damping);
    void setUnitTorsionStiffness(double v);
    void setUnitTorsionDamping(double v);
    // With isotropic bending the other direction takes the same value.
    void setUnitBendingStiffness1(double v);
    void setUnitBendingDamping1(double v);
    void setUnitBendingStiffness2(double v);
    void setUnitBendingDamping2(double v);
    void setUnitElongationStiffness(double v);
    void setUnitElongationDamping(double v);
    // Switching on copies direction 1 into direction 2 and updates the cable.
    void setIsotropicBendingResistance(bool on);

    // ---- settings pushed to every created part ----
    // Every part's mass times new / old density; dynamic parts woken. A
    // density that is not positive and finite is asserted and refused.
    void setLinearDensity(double density);
    // Damping of a shortest segment's mass (kg/s, kg m^2/s); stored per unit
    // mass and given to every dynamic part in proportion to its mass.
    void setVelocityDamping(double linear, double angular);
    double getLinearVelocityDamping() const;
    double geAngularVelocityDamping() const;
    double getLinearVelocityDampingPerMass() const { return mLinearVelocityDampingPerMass; }
    double getAngularVelocityDampingPerMass() const { return mAngularVelocityDampingPerMass; }
    // Every part's four thresholds; all four 0 switch the sleep test off. A
    // threshold that is not finite, or negative, warns and changes nothing.
    void setAutoSleepThreshold(double linearSpeed, double angularSpeed, double linearAcceleration,
                               double angularAcceleration);
    void setFastMoving(bool fast);
    // The main section's first part's flag (false without one).
    bool getFastMoving() const;
    void setSphericalInertiaEnabled(bool on);
    void setSolverGroup(int group);
    int getSolverGroup() const;
    // Lock force bounds of coordinate 0 of every segment constraint: minimum
    // -f (elongation) or maximum f (compression), N. f not positive and
    // finite: nothing (fatal in the debug configuration, a warning in the
    // release one).
    void setElongationMaxForce(double f);
    void setCompressionMaxForce(double f);
    double getElongationMaxForce() const;
    double getCompressionMaxForce() const;
    // n < 2: nothing (a warning in the debug configuration). Above the parts
    // created and reserved, the reserve grows; then the main section keeps
    // at least n parts.
    void setMinPartCount(int n);
    // Given to every collision geometry of every part created so far, and to
    // every part geometry made later (reserve parts, a new geometry type).
    void setInternalID(const ZkSequentialID &id);

    // ---- level of detail ----
    // Stores min and max (m) after informing of unwise values (LOD switched
    // off when max <= 2 min). Values that are not positive and finite are
    // refused with a warning.
    void setLODSegmentLengthLimits(double min, double max);
    // Post-steps between subdivision and merge tests; both at the largest
    // int switch LOD off, otherwise it is switched on and the limits checked.
    void setLODTestFrameCount(int upFrames, int downFrames);
    void setLODTestFrequency(int upFrames, int downFrames) { setLODTestFrameCount(upFrames, downFrames); }
    int getLODTestFrameCountUp() const { return mLODUpFrames; }
    int getLODTestFrameCountDown() const { return mLODDownFrames; }
    // Radii of curvature (m) for splitting and merging; rDown must exceed
    // rUp (fatal otherwise, nothing changes). rDown the largest double: never merge.
    void setLODRadiusOfCurvatureLimits(double radiusForLODUp, double radiusForLODDown);
    void getLODRadiusOfCurvatureLimits(double *radiusForLODUp, double *radiusForLODDown) const;
    // Cosine limits stored as given; Kup < Kdown required (fatal otherwise).
    void setLODCurvatureLimits(double Kup, double Kdown);
    double getLODCurvatureLimitUp() const { return mKup; }
    double getLODCurvatureLimitDown() const { return mKdown; }

    // ---- records ----
    static CPData *getData(ZkEntity *part);
    static CCData *getData(ZkConstraint *constraint);
    static bool getPartSubdivideFlag(ZkPart *part);
    static void setPartSubdivideFlag(ZkPart *part, bool flag);
    static ZkTransform &getConstraintRefKinTm(ZkConstraint *constraint, int index);
    static void setConstraintRefKinTm(ZkConstraint *constraint, const ZkTransform &tm, int index);
    // The stored rest length; 0 for a constraint without record.
    static double getConstraintLength(const ZkConstraint *constraint);
    int getPartRecordCount() const { return static_cast<int>(mPartRecords.size()); }
    int getSegmentRecordCount() const { return static_cast<int>(mSegmentRecords.size()); }

    // ---- pools ----
    // A part lent to section: the last pooled one, or a new one from the
    // reserve. Null, with a warning (fatal in the debug configuration), when
    // the pool and the reserve are empty.
    ZkPart *pullPart(ZkCableBase *section);
    // Back to the pool, owner cleared (the caller disabled it).
    void pushPart(ZkPart *part);
    // A pooled segment constraint (still disabled); null as pullPart.
    ZkConstraint *pullConstraint();
    // Back to the pool, disabled.
    void pushConstraint(ZkConstraint *constraint);
    // n pooled-or-reserved parts: more than pooled grows the reserve;
    // otherwise every pooled part and constraint is deleted and the reserve
    // becomes n. A negative n counts as 0.
    void setPoolSize(int n);
    void setPoolReserve(int n);
    // The reserve never goes below 0 nor above what getPoolLimit() allows.
    void addPoolReserve(int n);
    // Attaches a segment constraint's slot 0 (slot 1) to part with the
    // properties' axes, at the first-part offset (second-part direction x
    // segment length) times scale.
    void setConstraintFirstPart(ZkConstraint *constraint, ZkPart *part, double scale);
    void setConstraintSecondPart(ZkConstraint *constraint, ZkPart *part, double scale);

    // ---- part geometry ----
    // Gives every created part the geometry of type with radius (m), keeping,
    // replacing or rebuilding the geometries as needed.
    void setCableGeometryType(CableGeometryType type, double radius);
    // Fluid settings of every part's geometry but part 0's. A drag
    // coefficient or buoyancy scale that is not finite, or negative, warns
    // (naming the setter and the value) and changes nothing. Enabling with
    // drag and buoyancy scale both 0 warns and stays off.
    void setFluidInteraction(bool enabled, double dragCoefficient, double buoyancyScale);
    void setFluidInteractionEnabled(bool on) { setFluidInteraction(on, mDragCoefficient, mBuoyancyScale); }
    void setFluidInteractionDragCoeff(double c);
    void setFluidInteractionBuoyancyScale(double s);
    bool getFluidInteractionEnabled() const { return mFluidEnabled; }
    double getFluidInteractionDragCoeff() const { return mDragCoefficient; }
    double getFluidInteractionBuoyancyScale() const { return mBuoyancyScale; }
    // Every part's geometry takes the material (null: the table's material 0).
    void setMaterial(ZkMaterial *material);
    // The frame's material of that name; an unknown name warns and stores null.
    void setMaterial(const char *name);
    // The stored material's name, or that of the table's material 0.
    const char *getMaterial() const;
    void setCompositeRequestID(int id);
    int getSpareCompositeCapsuleCount() const { return static_cast<int>(mCompositeCapsules.size()); }

    // ---- intersect subscriber settings ----
    bool getForceSubdivisionOnContact() const { return mIntersectSub.mForceSubdivisionOnContact; }
    void setForceSubdivisionOnContact(bool on) { mIntersectSub.mForceSubdivisionOnContact = on; }
    // Contacts shallower than p (m) are culled; a negative p culls none. NaN
    // warns and changes nothing.
    void setContactCullingMaxPenetration(double p);
    // Length (m) from the start within which contacts with the listed
    // geometries are culled. Not finite, or negative: a warning, nothing changed.
    void setCullingLength(double length);
    // Culling on with that contact index; registers the subscriber with the universe.
    void setContactCullingIndex(int index);
    void addCollisionGeometryToBeCulledWithinLength(const ZkCollisionGeometry *geometry);
    void removeCollisionGeometryToBeCulledWithinLength(const ZkCollisionGeometry *geometry);

    // The n transforms of a point list: each placed at its point with its z
    // axis towards the next point (the last keeps the previous direction).
    // Fewer than 2 points leave out unchanged; false then, and for repeated
    // or non-finite points (out unchanged too).
    static bool transformsFromPoints(const ZkArray<ZkVector3> &points, ZkArray<ZkTransform> &out);

protected:
    friend class ZkCable;
    friend class ZkCableBase;

    // The part (constraint) created with index i; null outside the records.
    ZkPart *getPartFromAssembly(int i) const;
    ZkConstraint *getConstraintFromAssembly(int i) const;
    int getInternalPoolMaxSize() const { return mPoolMaxSize + mPoolReserve; }

    ZkPart *createPart(double mass, int index);
    ZkConstraint *createConstraint(int index);
    bool createNewSegment();
    void forceLongTermPark();
    // Follows the cable into a universe (subscriber registration, wakes).
    void setUniverse(ZkUniverse *universe);
    // A spare capsule geometry for a composite part, or a new one of length (m).
    ZkCollisionGeometry *getCompositeCapsuleGeometry(double length);
    void putCompositeCapsuleGeometry(ZkCollisionGeometry *geometry);

private:
    // Whether a setter may store value (positive: above 0, else 0 or above;
    // finite in both cases); otherwise a warning naming the setter, what the
    // value is and the value, and false.
    static bool acceptValue(const char *setter, const char *what, double value, bool positive);
    // A stiffness above 0 and a damping of 0 or above, both finite.
    static bool acceptRelaxation(const char *setter, double stiffness, double damping);
    // The default settings (constructor step "init").
    void initDefaults();
    void initPartsAndConstraints();
    // Whether the record has its parts (a validated construction).
    bool isBuilt() const { return mBuilt; }
    // Points every created part and constraint at its record again.
    void renewRecordPointers();
    // Re-applies the stored lengths through the main cable.
    void updateCable();
    // Copies the settings (everything but the resources) from other.
    void copySettings(const ZkCableProperties &other);
    // Geometry helpers (zkcablepropertiesgeometry.cpp).
    void giveFluidSettings(ZkCollisionGeometry *geometry) const;
    // Gives part the geometry; one the part could not take (out of memory,
    // which the part reports) belongs to nobody and is deleted. False then.
    static bool giveGeometry(ZkPart *part, ZkCollisionGeometry *geometry);
    ZkCollisionGeometry *newCapsuleGeometry(double length) const;
    void removeAllGeometries();

    ZkUniverse *mUniverse = nullptr;
    // Set once a validated construction has created the parts.
    bool mBuilt = false;
    int mParkMode = 2;
    int mParkedCount = 0;
    int mPoolMaxSize = 0;
    int mPoolReserve = 0;
    int mMinPartCount = 2;
    int mInitialPartCount = 0;
    double mLinearDensity = 0;
    double mRefLength = 0;
    double mSegmentLength = 0;
    double mSegmentLengthMin = 0;
    double mSegmentLengthMax = 0;
    double mFirstSegmentMargin = 0;
    ZkVector3 mFirstPartAttachmentOffset;
    ZkVector3 mSecondPartAttachmentDirection;
    ZkVector3 mPrimaryAxis;
    ZkVector3 mSecondaryAxis;
    ZkSequentialID mInternalID;
    int mKinematicPartStart = 2;
    int mKinematicEndMargin = 1;
    double mMaxElongationForKinematic = 0.0001;
    double mMaxElongationForKinematic2 = 1e-8;
    double mMaxDisplacementForKinematic = 0.00001;
    double mKdown = 0;
    double mKup = 0;
    int mLODUpFrames = 1;
    int mLODDownFrames = 10;
    bool mLODEnabled = true;
    double mBuoyancyScale = 1;
    double mDragCoefficient = 0;
    bool mFluidEnabled = false;
    bool mSleepTestEnabled = true;
    double mUnitTorsionStiffness = 100000, mUnitTorsionDamping = 10000;
    double mUnitBendingStiffness1 = 10000, mUnitBendingDamping1 = 1000;
    double mUnitBendingStiffness2 = 10000, mUnitBendingDamping2 = 1000;
    double mUnitElongationStiffness = 100000, mUnitElongationDamping = 10000;
    double mLinearVelocityDampingPerMass = 0;
    double mAngularVelocityDampingPerMass = 0;
    bool mIsotropicBending = false;
    ZkArray<CPData> mPartRecords;
    ZkArray<CCData> mSegmentRecords;
    ZkArray<ZkPart *> mPartPool;
    ZkArray<ZkConstraint *> mConstraintPool;
    ZkCableIntersectSub mIntersectSub;
    void *mUserData = nullptr;
    ZkCable *mMainCable = nullptr;
    double mRadius = 0;
    CableGeometryType mGeometryType = kGeometryNone;
    int mCompositeCapsuleMaxCount = 5;
    int mCompositeRequestID = 4;
    ZkMaterial *mMaterial = nullptr;
    bool mDistanceJointEnabled = false;
    ZkString<512> mTextureFile;
    ZkArray<ZkCollisionGeometry *> mCompositeCapsules;
    bool mSphericalInertiaEnabled = true;
};

} // namespace Zk

#endif
