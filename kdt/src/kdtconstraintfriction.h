#ifndef KDTCONSTRAINTFRICTION_H
#define KDTCONSTRAINTFRICTION_H

#include "kaglobals/include/katypes.h"

// Friction of a constraint along one of its six axes (three linear, three
// angular), as the dynamics toolkit keeps it inside every constraint record.
//
// The record holds plain data only: the engine must not depend on the class
// layer, so the class layer's ZkConstraintFriction (api/constraints) is a thin
// object with virtual operations that is bound to one of these members and
// reads and writes it through the functions below. The row builders and the
// unpacking of results read the fields directly.
struct LokdConstraintFriction {
    bool proportional;        // force bound = coefficient x the constraint's normal force
    bool enabled;
    int partReferenceIndex;   // body slot (0 or 1) whose attachment frame gives the axis
    KaReal maxForce;          // N (or N m on an angular axis): the friction limit
    KaReal loss;              // compliance-like loss of the friction row
    KaReal coefficient;       // dimensionless, used when proportional
    KaReal staticFrictionScale;
    int lastStepRow;          // row this member produced in the previous build; 0 none
    bool *proportionalFlag;   // the owning record's `proportionalFriction`, or null
};

// Construction defaults: disabled, not proportional, part reference 0, force,
// loss and coefficient 0, static friction scale 1, last step row 0, no flag.
void KdtConstraintFrictionInit(LokdConstraintFriction *friction);
// The reset of the class layer: the same values, but the flag pointer is kept.
void KdtConstraintFrictionReset(LokdConstraintFriction *friction);
// Stores the address of the owning record's proportional-friction flag.
void KdtConstraintFrictionSetProportionalFlag(LokdConstraintFriction *friction, bool *flag);

// Setting `enabled` on a proportional member, or making a member proportional,
// raises the record's flag so that the unpacking recomputes the friction limit.
// The flag is never lowered here; the record clears it when it is created.
void KdtConstraintFrictionSetEnabled(LokdConstraintFriction *friction, bool enabled);
void KdtConstraintFrictionSetProportional(LokdConstraintFriction *friction, bool proportional);

#endif
