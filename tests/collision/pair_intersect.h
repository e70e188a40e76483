#ifndef COLLISION_PAIR_INTERSECT_H
#define COLLISION_PAIR_INTERSECT_H

// One intersect of two models, hello to goodbye, with the given request (it
// must outlive the intersect) or the module's default; capacity is the
// result's room for contacts.

#include "kcd/kcd_pair_contract.h"
#include "kcd/src/frame/kcdinteractions.h"

namespace collisiontest {

struct Intersect {
    LokcModelPair pair;
    kcdtest::ResultStorage storage;

    Intersect(LokcModel *first, LokcModel *second, int capacity, LokcRequest *request = nullptr) : storage(capacity)
    {
        LokcModelPairInit(&pair, first, second);
        if (request)
            LokcModelPairSetRequest(&pair, request);
        LokcHello(&pair);
        LokcIntersect(&pair, &storage.result);
    }
    ~Intersect() { LokcGoodbye(&pair); }
    Intersect(const Intersect &) = delete;
    Intersect &operator=(const Intersect &) = delete;
    const LokcIntersectResult &result() const { return storage.result; }
};

} // namespace collisiontest

#endif
