/*
 * Implements the plain-data routines for the material records that every contact holds: filling
 * defaults, comparing values, mapping axis numbers to array indices, and copying a material into a
 * contact. Assign copies values and the integrated-slip flag but never the automatic-locking flag,
 * and it locks the target whether or not anything was copied.
 */
#include "kdt/src/kdtcontactmaterial.h"

void KdtMaterialValuesReset(LokdMaterialValues *v)
{
    v->userData = nullptr;
    v->options = 0;
    v->restitution = 0;
    // Only the threshold and the static friction scale start non-zero.
    v->restitutionThreshold = 0.001;
    v->compliance = 0;
    v->damping = 0;
    v->maxAdhesiveForce = 0;
    for (int a = 0; a < kLokdFrictionAxisCount; ++a) {
        v->frictionModel[a] = kLokdFrictionModelNone;
        v->boxFrictionForce[a] = 0;
        v->slip[a] = 0;
        v->slide[a] = 0;
        v->frictionCoefficient[a] = 0;
        v->staticFrictionScale[a] = 1.0;
    }
}

bool KdtMaterialValuesEqual(const LokdMaterialValues *a, const LokdMaterialValues *b)
{
    // userData is left out, so two materials with different user pointers still compare equal.
    if (a->options != b->options || a->restitution != b->restitution ||
        a->restitutionThreshold != b->restitutionThreshold || a->compliance != b->compliance ||
        a->damping != b->damping || a->maxAdhesiveForce != b->maxAdhesiveForce)
        return false;
    for (int k = 0; k < kLokdFrictionAxisCount; ++k)
        if (a->frictionModel[k] != b->frictionModel[k] || a->boxFrictionForce[k] != b->boxFrictionForce[k] ||
            a->slip[k] != b->slip[k] || a->slide[k] != b->slide[k] ||
            a->frictionCoefficient[k] != b->frictionCoefficient[k] ||
            a->staticFrictionScale[k] != b->staticFrictionScale[k])
            return false;
    return true;
}

int KdtMaterialAxisIndex(int axis)
{
    // Axis 6 maps to index 0; for example, 4 gives 4, while 5 and 7 give -1.
    if (axis == kLokdFrictionAxisLinear)
        return kLokdFrictionAxisLinearPrimary;
    return (axis >= 0 && axis < kLokdFrictionAxisCount) ? axis : -1;
}

void KdtContactMaterialInit(LokdContactMaterial *m)
{
    KdtMaterialValuesReset(&m->values);
    m->locked = false;
    m->automaticLocking = true;
    m->integratedSlipDisplacement = false;
}

void KdtContactMaterialAssign(LokdContactMaterial *to, const LokdContactMaterial *from)
{
    // Skipping self-assignment leaves a self-copy untouched apart from the lock below.
    if (to != from) {
        to->values = from->values;
        to->integratedSlipDisplacement = from->integratedSlipDisplacement;
    }
    to->locked = true;
}
