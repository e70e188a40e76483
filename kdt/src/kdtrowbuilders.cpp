#include "kdt/src/kdtrowbuilders.h"

// Placeholder builders, overridden at link time by the row-building module's
// definitions: until that module provides a type's builder, the type adds no
// rows, so packing drops it for the step instead of calling a missing function.
// Each placeholder is distinct so that the lock builder stays recognisable.

#define KDT_PLACEHOLDER_BUILDER(name)                                                                     \
    __attribute__((weak)) int name(KdtKorInput *, LokdBclHeader *, LokdConstraintParameters *)         \
    {                                                                                                    \
        return 0;                                                                                        \
    }

KDT_PLACEHOLDER_BUILDER(KdtBclAddBSJoint)
KDT_PLACEHOLDER_BUILDER(KdtBclAddHinge)
KDT_PLACEHOLDER_BUILDER(KdtBclAddPrismatic)
KDT_PLACEHOLDER_BUILDER(KdtBclAddCarWheel2)
KDT_PLACEHOLDER_BUILDER(KdtBclAddWheelConstraint)
KDT_PLACEHOLDER_BUILDER(KdtBclAddContact)
KDT_PLACEHOLDER_BUILDER(KdtBclAddVelocityPoint)
KDT_PLACEHOLDER_BUILDER(KdtBclAddRPROJoint)
KDT_PLACEHOLDER_BUILDER(KdtBclAddUniversal)
KDT_PLACEHOLDER_BUILDER(KdtBclAddHomokinetic)
KDT_PLACEHOLDER_BUILDER(KdtBclAddLinear1)
KDT_PLACEHOLDER_BUILDER(KdtBclAddLinear2)
KDT_PLACEHOLDER_BUILDER(KdtBclAddLinear3)
KDT_PLACEHOLDER_BUILDER(KdtBclAddAngular3)
KDT_PLACEHOLDER_BUILDER(KdtBclAddSpring)
KDT_PLACEHOLDER_BUILDER(KdtBclAddConeLimit)
KDT_PLACEHOLDER_BUILDER(KdtBclAddCylindrical)
KDT_PLACEHOLDER_BUILDER(KdtBclAddDistance)
KDT_PLACEHOLDER_BUILDER(KdtBclAddDoubleHinge)
KDT_PLACEHOLDER_BUILDER(KdtBclAddA1P3Joint)
KDT_PLACEHOLDER_BUILDER(KdtBclAddA2P3Joint)
KDT_PLACEHOLDER_BUILDER(KdtBclAddMotorJoint)
KDT_PLACEHOLDER_BUILDER(KdtBclAddLock)
