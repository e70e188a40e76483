#ifndef PRIMITIVE_PAIR_SUPPORT_H
#define PRIMITIVE_PAIR_SUPPORT_H

// The framework with the primitive types and the basic primitive pair tests
// registered, and pairs of placed models run through LokcHello and
// LokcIntersect with the contract checked.

#include <memory>

#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/primitives/ixbasicprimitives.h"
#include "kcd_pair_contract.h"
#include "placed_model_support.h"

namespace kcdtest {

class PrimitivePairTest : public PrimitiveTest {
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        LokcRegisterBasicPrimitiveInteractions();
    }
};

// A pair of two placed models after LokcHello (models in the table's order),
// with a result of `capacity` contacts.
struct PairRun {
    LokcModelPair pair;
    ResultStorage storage;
    PairRun(PlacedModel &a, PlacedModel &b, int capacity = 8, LokcRequest *request = nullptr) : storage(capacity)
    {
        LokcModelPairInit(&pair, a.model, b.model);
        if (request)
            pair.request = request;
        LokcHello(&pair);
    }
    // LokcIntersect, then the contract; returns touch.
    int run()
    {
        LokcIntersect(&pair, &storage.result);
        EXPECT_TRUE(CheckPairContract(&pair, storage.result));
        return storage.result.touch;
    }
    const LokcIntersectResult &result() const { return storage.result; }
    const LokcContact &contact(int i) const { return storage.result.contacts[i]; }
};

} // namespace kcdtest

#endif
