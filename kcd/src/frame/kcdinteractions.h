#ifndef KCDINTERACTIONS_H
#define KCDINTERACTIONS_H

#include <cstdint>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdtypes.h"

// Two models whose bounds overlap in the broad phase form a model pair. When
// the pair begins, LokcHello binds it to the pair-test functions of its two
// geometry types from the interaction table (exchanging the models when the
// table says so); every step its intersect function runs; when it ends,
// LokcGoodbye releases it.

struct LokcModelPair {
    LokcModel *model1;  // after LokcHello its geometry has the first type of the element used
    LokcModel *model2;
    LokcRequest *request;               // the module's default request at initialisation
    void *userData;                     // the owner's pointer
    void *pairData;                     // the pair test's own record, from hello to goodbye
    LokcIntersectFn intersectFn;        // set by hello, cleared by goodbye
    LokcPathIntersectFn pathIntersectFn; // set by hello, cleared by goodbye
    LokcSafeTimeFn safetimeFn;          // set by hello
    LokcGoodbyeFn goodbyeFn;            // set by hello
    void *responseData;                 // kept for the owner
    uint32_t flags;                     // bit 0: touched at the last intersection (the owner's)
    int32_t kind;                       // pair kind; nothing in the module reads it
};

#endif
