#ifndef KDTCONTACTMATERIAL_H
#define KDTCONTACTMATERIAL_H

#include "kaglobals/include/katypes.h"

// The contact material as the dynamics toolkit keeps it inside every contact
// record: how a contact behaves along its normal (restitution, compliance,
// damping, adhesion) and along its five friction axes (model, box force,
// coefficient, slip, slide, static friction scale).
//
// The record is plain data. The engine may not depend on the class layer, so
// the class layer's ZkMaterialBase and ZkContactMaterial (api/collision) keep
// their values in these records and wrap them: a class-layer object either
// owns its record or is bound to the one inside a contact. The contact row
// builder reads the fields directly.

// Friction axes: indices into the per-axis arrays. The value 6 is accepted by
// the accessors as "both linear axes": setters write axes 0 and 1, getters
// read axis 0.
enum {
    kLokdFrictionAxisLinearPrimary = 0,
    kLokdFrictionAxisLinearSecondary = 1,
    kLokdFrictionAxisAngularNormal = 2,
    kLokdFrictionAxisAngularPrimary = 3,
    kLokdFrictionAxisAngularSecondary = 4,
    kLokdFrictionAxisCount = 5,
    kLokdFrictionAxisLinear = 6,
};

// Friction models. The contact rows distinguish box, scaled box and none; the
// other models are turned into one of those by the contact's owner before a
// step (the proportional boxes into box with a mass-scaled force, scaled box
// fast into box or scaled box, neutral into none).
enum {
    kLokdFrictionModelBox = 0,                // bounds +-box friction force
    kLokdFrictionModelScaledBox = 1,          // bounds +-coefficient x normal force
    kLokdFrictionModelBoxProportionalLow = 2,
    kLokdFrictionModelBoxProportionalHigh = 3,
    kLokdFrictionModelScaledBoxFast = 4,
    kLokdFrictionModelNeutral = 5,
    kLokdFrictionModelNone = 6,               // no friction row on the axis
};

// Option bits.
enum {
    kLokdMaterialOptionDirectionGiven = 1,    // the contact's friction direction was set
    kLokdMaterialOptionSoft = 4,              // compliance or damping is not 0
};

// The values of a material (forces in N, torques in N m on angular axes,
// velocities in m/s or rad/s, compliance in m/N, damping in N s/m).
struct LokdMaterialValues {
    void *userData;                           // not owned
    int options;                              // kLokdMaterialOption* bits
    KaReal restitution;
    KaReal restitutionThreshold;              // approach speed below which nothing bounces
    KaReal compliance;                        // of the normal row; 0 rigid
    KaReal damping;
    KaReal maxAdhesiveForce;                  // pull the normal row may exert
    int frictionModel[kLokdFrictionAxisCount];
    KaReal boxFrictionForce[kLokdFrictionAxisCount];
    KaReal slip[kLokdFrictionAxisCount];      // velocity-level softness of the friction row
    KaReal slide[kLokdFrictionAxisCount];     // target sliding velocity of the friction row
    KaReal frictionCoefficient[kLokdFrictionAxisCount];
    KaReal staticFrictionScale[kLokdFrictionAxisCount];
};

// A contact material: the values plus the state of a material made for one
// pair of materials that a contact's copy carries with it.
struct LokdContactMaterial {
    LokdMaterialValues values;
    bool locked;                              // source changes no longer re-merge it
    bool automaticLocking;                    // a value change locks it
    bool integratedSlipDisplacement;          // friction rows hold the accumulated slip
};

// The defaults: user data null, options 0, restitution 0, threshold 0.001,
// compliance, damping and adhesion 0; per axis model none, box force, slip,
// slide and coefficient 0, static friction scale 1.
void KdtMaterialValuesReset(LokdMaterialValues *values);
// Whether every value but the user data is equal.
bool KdtMaterialValuesEqual(const LokdMaterialValues *a, const LokdMaterialValues *b);

// The index of an axis for a getter (6 reads axis 0); -1 for any other value.
int KdtMaterialAxisIndex(int axis);

// A default contact material: default values, unlocked, automatic locking on,
// integrated slip off.
void KdtContactMaterialInit(LokdContactMaterial *material);
// The copy a contact takes of a contact material: the values and the
// integrated slip flag; the copy is locked (its source no longer drives it)
// and keeps its own automatic locking. Copying onto itself changes nothing
// but the lock.
void KdtContactMaterialAssign(LokdContactMaterial *to, const LokdContactMaterial *from);

#endif
