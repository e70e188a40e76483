#ifndef KDTROWBUILDERS_H
#define KDTROWBUILDERS_H

#include "kdt/src/kdtconstraint.h"

// The row builders that the type table installs as `rowBuilder` (one per
// type, the contact's, and the lock builder that replaces a locked
// constraint's). Each has the LokdRowBuilder signature: it appends the
// constraint's rows to the partition's input and returns how many it added.
// The row-building module defines them; this header is the contract between
// the type table and that module.

int KdtBclAddBSJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddHinge(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddPrismatic(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddCarWheel2(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddWheelConstraint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddContact(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddVelocityPoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddRPROJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddUniversal(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddHomokinetic(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddLinear1(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddLinear2(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddLinear3(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddAngular3(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddSpring(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddConeLimit(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddGearRatio(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddScrewJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddWinchJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddCylindrical(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddDistance(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddDoubleHinge(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddDifferentialJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddA1P3Joint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddA2P3Joint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddMotorJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);
int KdtBclAddLock(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters);

#endif
