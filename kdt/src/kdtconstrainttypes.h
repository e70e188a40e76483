#ifndef KDTCONSTRAINTTYPES_H
#define KDTCONSTRAINTTYPES_H

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtlimit.h"

// Constraint types: the type ids, the type table (what each type's creator
// puts into the generic header), the type data that follows the header, the
// typed creators and resets, and the size of the constraint union, the one
// record size every constraint pool uses so that any type fits any record.
//
// Every typed creator leaves the constraint disabled with its type's defaults;
// a creator from a pool binds it to no world, a creator in a world binds it to
// that world. A full pool gives null and, in the debug configuration, the
// type's level-0 warning "...: Constraint Pool Too Small.". Debug
// configuration: a typed reset reports a null constraint or one of another
// type as fatal with the type's handle name ("Invalid LokdHingeID detected in
// %s().\n" and the like).

enum LokdConstraintTypeId {
    kLokdConstraintTypeDestroyed = -1,
    kLokdConstraintTypeBSJoint = 0,
    kLokdConstraintTypeHinge = 1,
    kLokdConstraintTypePrismatic = 2,
    kLokdConstraintTypeCarWheel2 = 3,
    kLokdConstraintTypeWheelConstraint = 4,
    kLokdConstraintTypeContact = 5,
    kLokdConstraintTypeVelocityPoint = 6,  // has a row builder, no creator
    kLokdConstraintTypeRPROJoint = 7,
    kLokdConstraintTypeUniversal = 8,
    kLokdConstraintTypeHomokinetic = 9,
    kLokdConstraintTypeLinear1 = 10,
    kLokdConstraintTypeLinear2 = 11,
    kLokdConstraintTypeLinear3 = 12,
    kLokdConstraintTypeAngular3 = 13,
    kLokdConstraintTypeSpring = 14,
    kLokdConstraintTypeConeLimit = 15,
    kLokdConstraintTypeGearRatio = 16,
    kLokdConstraintTypeScrewJoint = 17,
    kLokdConstraintTypeWinchJoint = 18,
    kLokdConstraintTypeCylindrical = 19,
    kLokdConstraintTypeDistance = 20,
    kLokdConstraintTypeDoubleHinge = 21,
    kLokdConstraintTypeDifferentialJoint = 22,
    kLokdConstraintTypeA1P3Joint = 24,
    kLokdConstraintTypeA2P3Joint = 25,
    kLokdConstraintTypeMotorJoint = 26,
    kLokdConstraintTypeCount = 27
};

// The named handles are the constraint handle.
typedef LokdConstraintID LokdBSJointID;
typedef LokdConstraintID LokdHingeID;
typedef LokdConstraintID LokdPrismaticID;
typedef LokdConstraintID LokdCarWheel2ID;
typedef LokdConstraintID LokdWheelConstraintID;
typedef LokdConstraintID LokdRPROJointID;
typedef LokdConstraintID LokdUniversalID;
typedef LokdConstraintID LokdHomokineticID;
typedef LokdConstraintID LokdLinear1ID;
typedef LokdConstraintID LokdLinear2ID;
typedef LokdConstraintID LokdLinear3ID;
typedef LokdConstraintID LokdAngular3ID;
typedef LokdConstraintID LokdSpringID;
typedef LokdConstraintID LokdConeLimitID;
typedef LokdConstraintID LokdGearRatioID;
typedef LokdConstraintID LokdScrewJointID;
typedef LokdConstraintID LokdWinchJointID;
typedef LokdConstraintID LokdCylindricalID;
typedef LokdConstraintID LokdDistanceID;
typedef LokdConstraintID LokdDoubleHingeID;
typedef LokdConstraintID LokdDifferentialJointID;
typedef LokdConstraintID LokdA1P3JointID;
typedef LokdConstraintID LokdA2P3JointID;
typedef LokdConstraintID LokdMotorJointID;

// --- type records: the header followed by the type data ----------------------
// linearAxisReferencePartIndex: -1 the point rows run along the world axes; 0
// or 1 along the axes of that slot's attachment frame.

struct LokdBSJoint {
    LokdBaseConstraint header;
    int linearAxisReferencePartIndex;
};
struct LokdHinge {
    LokdBaseConstraint header;
    LokdcLimit limit[1];                 // angle about slot 1's primary axis
    int linearAxisReferencePartIndex;
};
struct LokdPrismatic {
    LokdBaseConstraint header;
    LokdcLimit limit[1];                 // travel along slot 0's primary axis
};
struct LokdCarWheel2 {
    LokdBaseConstraint header;
    LokdcLimit limit[3];                 // suspension, spin (hinge), steering
};
struct LokdWheelConstraint {
    LokdBaseConstraint header;
    LokdcLimit limit[4];                 // vertical, lateral, steering, spin (hinge)
    int tableRows;                       // 0: no wheel table
    KaReal *tableColumns[6];             // caller-owned: key, then five values
};
struct LokdRPROJoint {
    LokdBaseConstraint header;
    KaVector4 attachmentQuaternion[2];   // (w, x, y, z) of each attachment in its body
    int attachmentQuaternionSet[2];
    KaVector3 relativeLinearVelocity;    // m/s of the position target
    KaVector4 relativeQuaternion;        // target of attachment 0 relative to 1
    KaVector3 relativeAngularVelocity;   // rad/s of the orientation target
    int linearPlasticDeformation;
    int angularPlasticDeformation;
};
struct LokdUniversal {
    LokdBaseConstraint header;
    LokdcLimit limit[2];
    KaReal axesCosine;                   // cosine between the axes last given
    int linearAxisReferencePartIndex;
};
struct LokdHomokinetic {
    LokdBaseConstraint header;
    KaVector4 builderState[2];           // kept by the row builder between steps
    int builderStateFlags[2];
    int linearAxisReferencePartIndex;
};
struct LokdAngular3 {
    LokdBaseConstraint header;
    int rotationEnabled;                 // nonzero: rotation about the primary axis is free
};
struct LokdSpring {
    LokdBaseConstraint header;
    LokdcLimit limit[1];                 // distance; lock spring = the spring
};
struct LokdConeLimit {
    LokdBaseConstraint header;
    KaReal halfAngle;                    // rad
    KaReal cosHalfAngle;
    KaReal compliance;                   // 1 / stiffness; 0 rigid
    KaReal damping;
};
struct LokdGearRatio {
    LokdBaseConstraint header;
    KaReal ratio;
    KaReal maxTorque;
    KaReal minTorque;
    KaReal differentialReferencePosition;
    KaReal positionOffsetMeanLifeTime;   // s
    KaReal backlash;
    KaReal differential;
    int motionAngular[2];                // 3 rotational, 0 translational
    int referenceSlot[2];
    int positional;
    KaReal partReferencePosition[2];
};
struct LokdScrewJoint {
    LokdBaseConstraint header;
    KaReal ratio;
    KaReal maxTorque;
    KaReal minTorque;
    KaReal differential;
    int referenceSlot[2];
};
struct LokdWinchJoint {
    LokdBaseConstraint header;
    KaReal ratio;
    KaReal maxTorque;
    KaReal minTorque;
    KaReal differential;
    int positional;
    KaReal firstPartReferencePosition;
    KaReal differentialReferencePosition;
    KaReal positionOffsetMeanLifeTime;
    KaReal distance;
    KaReal minDistance;
    KaReal maxDistance;
    KaReal distanceRateScale;
    int motionAngular;
    int referenceSlot;
};
struct LokdCylindrical {
    LokdBaseConstraint header;
    LokdcLimit limit[2];                 // travel, then angle
};
struct LokdDistance {
    LokdBaseConstraint header;
    LokdcLimit limit;                    // not counted in limitCount
    KaReal distance;
};
struct LokdDoubleHinge {
    LokdBaseConstraint header;
    LokdcLimit limit[3];
};
struct LokdDifferentialJoint {
    LokdBaseConstraint header;
    KaReal ratio[3];
    KaReal minTorque;
    KaReal maxTorque;
    int referenceSlot[3];
    int motionAngular[3];
    int positional;
    KaReal partReferencePosition[3];
    KaReal differentialReferencePosition;
    KaReal positionOffsetMeanLifeTime;
};
struct LokdA1P3Joint {
    LokdBaseConstraint header;
    LokdcLimit limit[4];
};
struct LokdA2P3Joint {
    LokdBaseConstraint header;
    LokdcLimit limit[5];
};
struct LokdMotorJoint {
    LokdBaseConstraint header;
    LokdcLimit limit[1];
};

// --- the type table ------------------------------------------------------------

// Size in bytes of the constraint union: the largest record of all types, the
// contact included. Constraint pools use it as their element size.
int getLokdConstraintUnionSize(void);

// The row builder the type's creator installs; null for a type id without one.
LokdRowBuilder KdtConstraintTypeGetRowBuilder(int typeId);
// 1 when `builder` is one of the library's own row builders (a type's, the
// contact's, the velocity point's or the lock's), else 0 (a caller's). The
// library's builders write only their constraint, the packed input and the
// tension records of the constraint's dynamic bodies, and call back nothing
// but the message handlers.
int KdtRowBuilderIsBuiltIn(LokdRowBuilder builder);
// `maxRows`, `bodyCount` and `limitCount` the creator installs; -1 for a type
// id without a creator.
int KdtConstraintTypeGetMaxRows(int typeId);
int KdtConstraintTypeGetBodyCount(int typeId);
int KdtConstraintTypeGetLimitCount(int typeId);
// Size in bytes of the type's record; 0 for a type id without a creator.
int KdtConstraintTypeGetRecordSize(int typeId);
// Handle name used in messages ("LokdHingeID"); "" for an unknown id.
const char *KdtConstraintTypeGetHandleName(int typeId);

// --- creators and resets -----------------------------------------------------
// XxxCreateInPool (pool): the constraint or null. XxxCreate (world): the
// creator on the world's constraint pool, then bound to the world (a null
// world is fatal in the debug configuration and gives null). XxxReset
// (constraint): disables it and returns it to the type's defaults.

#define KDT_DECLARE_CONSTRAINT_TYPE(Create, CreateInPool, Reset)                                         \
    LokdConstraintID CreateInPool(LokPool *pool);                                                        \
    LokdConstraintID Create(LokdWorld *world);                                                           \
    void Reset(LokdConstraintID constraint);

KDT_DECLARE_CONSTRAINT_TYPE(KdtBSJointCreate, KdtBSJointCreateInPool, KdtBSJointReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtHingeCreate, KdtHingeCreateInPool, KdtHingeReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtPrismaticCreate, KdtPrismaticCreateInPool, KdtPrismaticReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtCarWheel2Create, KdtCarWheel2CreateInPool, KdtCarWheel2Reset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtWheelConstraintCreate, KdtWheelConstraintCreateInPool, KdtWheelConstraintReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtRPROJointCreate, KdtRPROCreateInPool, KdtRPROJointReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtUniversalCreate, KdtUniversalCreateInPool, KdtUniversalReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtHomokineticCreate, KdtHomokineticCreateInPool, KdtHomokineticReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtLinear1Create, KdtLinear1CreateInPool, KdtLinear1Reset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtLinear2Create, KdtLinear2CreateInPool, KdtLinear2Reset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtLinear3Create, KdtLinear3CreateInPool, KdtLinear3Reset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtAngular3Create, KdtAngular3CreateInPool, KdtAngular3Reset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtSpringCreate, KdtSpringCreateInPool, KdtSpringReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtConeLimitCreate, KdtConeLimitCreateInPool, KdtConeLimitReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtGearRatioCreate, KdtGearRatioCreateInPool, KdtGearRatioReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtScrewJointCreate, KdtScrewJointCreateInPool, KdtScrewJointReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtWinchJointCreate, KdtWinchJointCreateInPool, KdtWinchJointReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtCylindricalCreate, KdtCylindricalCreateInPool, KdtCylindricalReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtDistanceCreate, KdtDistanceCreateInPool, KdtDistanceReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtDoubleHingeCreate, KdtDoubleHingeCreateInPool, KdtDoubleHingeReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtDifferentialJointCreate, KdtDifferentialJointCreateInPool,
                            KdtDifferentialJointReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtA1P3JointCreate, KdtA1P3JointCreateInPool, KdtA1P3JointReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtA2P3JointCreate, KdtA2P3JointCreateInPool, KdtA2P3JointReset)
KDT_DECLARE_CONSTRAINT_TYPE(KdtMotorJointCreate, KdtMotorJointCreateInPool, KdtMotorJointReset)

#undef KDT_DECLARE_CONSTRAINT_TYPE

// The set-bodies callbacks of the two wheel types: the wheel body (slot 1)
// takes its contacts' friction direction from the spin axis (row 1 of slot 1's
// attachment frame); a wheel body that leaves the slot loses the callback.
void KdtCarWheel2SetBodies(LokdConstraintID constraint, LokdBody *body0, LokdBody *body1);
void KdtWheelConstraintSetBodies(LokdConstraintID constraint, LokdBody *body0, LokdBody *body1);

#endif
