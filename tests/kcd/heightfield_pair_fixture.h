#pragma once
// A framework with the primitive and height-field types and their pair tests
// registered, and a request asking up to 16 contacts in no groups: the
// set-up of the tests that put one primitive on a height field.
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/ixprimitiveinteractions.h"

namespace kcdtest {

class HeightFieldPairTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        LokcRegisterPrimitiveTypes();
        LokcRGHeightFieldRegisterType();
        LokcRegisterPrimitiveInteractions();
        LokcRGHeightFieldRegisterInteractions();
        LokcRequestInit(&request_);
        request_.contactMaxCount = 16;
        request_.groupMaxCount = 0;
    }
    // Gives each model the contact tolerance `tolerance` (m), makes their
    // pair with this fixture's request and runs its test into `storage`.
    void intersect(LokcModel *first, LokcModel *second, KaReal tolerance, LokcModelPair &pair,
                   ResultStorage &storage)
    {
        LokcModelSetContactTolerance(first, tolerance);
        LokcModelSetContactTolerance(second, tolerance);
        LokcModelPairInit(&pair, first, second);
        LokcModelPairSetRequest(&pair, &request_);
        LokcHello(&pair);
        LokcIntersect(&pair, &storage.result);
    }
    LokcRequest request_;
};

} // namespace kcdtest
