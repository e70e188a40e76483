#ifndef IXPRIMITIVEDISTANCE_H
#define IXPRIMITIVEDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// Closest distances of primitive model pairs, for the distance slots of the
// interaction table. Each pair function works in model 1's frame with
// T = T2 T1^-1, fills the result's distance and upper bound (the same value,
// m) and its two closest points in world coordinates (point1 on model 1),
// and returns 1. Overlapping shapes give 0, except the signed cases of
// primitivedistance.h (parallel capsules, cylinder-sphere). A model without
// a transform is the fatal error 18 and leaves the result unchanged (0).

int LokcSphereSphereDistance(LokcModelPair *pair, LokcDistanceResult *result);
int LokcBoxSphereDistance(LokcModelPair *pair, LokcDistanceResult *result);
int LokcBoxBoxDistance(LokcModelPair *pair, LokcDistanceResult *result);
int LokcBoxCapsuleDistance(LokcModelPair *pair, LokcDistanceResult *result);
int LokcCapsuleSphereDistance(LokcModelPair *pair, LokcDistanceResult *result);
int LokcCapsuleCapsuleDistance(LokcModelPair *pair, LokcDistanceResult *result);
int LokcCylinderSphereDistance(LokcModelPair *pair, LokcDistanceResult *result);

// The approximate distance of a primitive pair (the request is not read):
// (Sphere, Sphere), (Box, Sphere), (Box, Box), (Box, Capsule),
// (Capsule, Sphere), (Capsule, Capsule) and (Cylinder, Sphere) go to their
// function above. A pair that reaches it in the other order (a table whose
// element for the pair was never given a swap flag) is measured the same way
// and its points are handed back in the pair's order. Any other pair: distance
// 1.7976931348623157e308, upper bound its negative, nothing else written.
void LokcPrimitiveApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request, LokcDistanceResult *result);

// Enter LokcPrimitiveApproximateDistance as the approximate-distance function
// of the seven pairs above (both orders). The second repeats the first: no
// primitive pair has a distance function of its own, so LokcDistance falls
// back on the approximate one.
void LokcRegisterPrimitiveApproximateDistances(void);
void LokcRegisterPrimitiveDistances(void);

#endif
