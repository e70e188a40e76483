/*
 * Sets the fields of one constraint's friction member. Init also clears the pointer to the owning
 * record's proportional-friction flag before the shared Reset. The two setters raise that flag
 * when the member is proportional.
 */
#include "kdt/src/kdtconstraintfriction.h"

void KdtConstraintFrictionInit(LokdConstraintFriction *friction)
{
    friction->proportionalFlag = nullptr;
    KdtConstraintFrictionReset(friction);
}

void KdtConstraintFrictionReset(LokdConstraintFriction *friction)
{
    friction->proportional = false;
    friction->enabled = false;
    friction->partReferenceIndex = 0;
    friction->maxForce = 0;
    friction->loss = 0;
    friction->coefficient = 0;
    friction->staticFrictionScale = 1;
    friction->lastStepRow = 0;
}

void KdtConstraintFrictionSetProportionalFlag(LokdConstraintFriction *friction, bool *flag)
{
    friction->proportionalFlag = flag;
}

void KdtConstraintFrictionSetEnabled(LokdConstraintFriction *friction, bool enabled)
{
    friction->enabled = enabled;
    // The flag is raised whether `enabled` turns on or off, as long as the member is proportional;
    // it is never lowered here.
    if (friction->proportional && friction->proportionalFlag)
        *friction->proportionalFlag = true;
}

void KdtConstraintFrictionSetProportional(LokdConstraintFriction *friction, bool proportional)
{
    friction->proportional = proportional;
    if (proportional && friction->proportionalFlag)
        *friction->proportionalFlag = true;
}
