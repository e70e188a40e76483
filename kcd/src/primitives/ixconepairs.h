#ifndef IXCONEPAIRS_H
#define IXCONEPAIRS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The cone pairs that only tell whether the shapes touch: cone-cone,
// cone-box and cone-cylinder (model 1 the cone). Each clears the result's
// contact and group counts and answers with the model GJK
// (GjkKaIntersectModels) without witness points: touching pairs report touch
// 1 with no contacts, no normal and no group.

int LokcConeConeIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcConeBoxIntersect(LokcModelPair *pair, LokcIntersectResult *result);
int LokcConeCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Enter (Cone, Cone), (Cone, Box) and (Cone, Cylinder) with their intersect
// function only. Return 1.
int LokcConeConeRegister(void);
int LokcConeBoxRegister(void);
int LokcConeCylinderRegister(void);

#endif
