/*
 * Keeps the reference counts of the three functors a ZkResponsePair holds. Copy, assignment,
 * destruction and the setters all keep the rule that each non-null slot owns exactly one reference
 * on its functor.
 */
#include "api/collision/zkresponsepair.h"

namespace Zk {

namespace {

// Stores functor in slot, taking the new reference before releasing the old one, so putting a
// functor back into its own slot never lets its count reach zero in between.
template <typename F>
void responsePairReplace(F *&slot, F *functor)
{
    if (functor)
        functor->ref();
    F *old = slot;
    slot = functor;
    if (old)
        old->unref();
}

} // namespace

// The copy shares the functors of other, so each non-null one gains a reference for the new pair.
ZkResponsePair::ZkResponsePair(const ZkResponsePair &other)
    : mRequest(other.mRequest), mHello(other.mHello), mActive(other.mActive), mGoodbye(other.mGoodbye)
{
    if (mHello)
        mHello->ref();
    if (mActive)
        mActive->ref();
    if (mGoodbye)
        mGoodbye->ref();
}

ZkResponsePair &ZkResponsePair::operator=(const ZkResponsePair &other)
{
    // Taking the new references before releasing the old ones keeps a functor
    // shared by both pairs alive (self-assignment included).
    mRequest = other.mRequest;
    responsePairReplace(mHello, other.mHello);
    responsePairReplace(mActive, other.mActive);
    responsePairReplace(mGoodbye, other.mGoodbye);
    return *this;
}

ZkResponsePair::~ZkResponsePair()
{
    if (mHello)
        mHello->unref();
    if (mActive)
        mActive->unref();
    if (mGoodbye)
        mGoodbye->unref();
}

void ZkResponsePair::setHello(ZkResponseHello *hello) { responsePairReplace(mHello, hello); }
void ZkResponsePair::setActive(ZkResponseActive *active) { responsePairReplace(mActive, active); }
void ZkResponsePair::setGoodbye(ZkResponseGoodbye *goodbye) { responsePairReplace(mGoodbye, goodbye); }

} // namespace Zk
