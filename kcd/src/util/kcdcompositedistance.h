#ifndef KCDCOMPOSITEDISTANCE_H
#define KCDCOMPOSITEDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The distance bound of a composite and any other model: each element is
// measured against the other model through the ordinary dispatch.

// Installs LokcCompositeApproximateDistance for the composite paired with
// every type id below the type-table size; returns 1.
int LokcCompositeRegisterDistance(void);

// The composite as the pair's first model. Every element of status 0 is
// paired with the other model (hello, LokcApproximateDistance with the
// request, goodbye). An element nearer than the result's distance as the
// caller set it gives the result its distance, upper bound, points and
// triangle indices, point 1 and triangle 1 on the element (taken crosswise
// when its pair was exchanged), and the queried pair then holds the element
// as model 1 and the other model as model 2; a farther element with a smaller
// upper bound lowers the upper bound. Returns the number of elements (0 for
// an empty composite, the result then as the caller set it).
int LokcCompositeApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request,
                                     LokcDistanceResult *result);

#endif
