// The universe's side of the bridge: its creation with the built-in response
// pairs, the per-step calls, the intersect subscribers and the request,
// response and contact-buffer tables it forwards.

#include "api/collision/zkbridge.h"
#include "api/collision/zkcontacthistory.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/collision/zkinternalidintersectsubscriber.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkresponsefunctors.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "kcd/src/frame/kcdspace.h"

namespace Zk {

namespace {

// Contacts per pooled contact buffer of a new universe.
const int kContactBufferSize = 1025;

} // namespace

// Gives the universe its own disabled-collision record. destroyDisabledCollisions deletes it and
// sets the pointer to null, so a repeated destroy deletes nothing.
void ZkUniverse::createDisabledCollisions()
{
    mDisabledCollisions = new DisabledCollisions();
    if (!mDisabledCollisions)
        ZkWarning(0, "ZkUniverse::ZkUniverse: not enough memory for the disabled-collision record.\n");
}

void ZkUniverse::destroyDisabledCollisions()
{
    delete mDisabledCollisions;
    mDisabledCollisions = nullptr;
}

// Builds the bridge over the space and world, using the frame's material table and pooled buffers
// of kContactBufferSize contacts. maxPairs sizes the pair container. With no space, world or
// frame, it returns early and mBridge stays unset. After this call mBridge is either null or has
// all four built-in response rows. That is why every forwarding method below first checks mBridge.
void ZkUniverse::createBridge(int maxPairs)
{
    if (!mSpace || !mWorld)
        return;
    ZkFrame *frame = ZkFrame::instance();
    if (!frame)
        return;
    mBridge = new ZkBridge(frame->getMaterialTable(), mSpace, mWorld, kContactBufferSize);
    if (!mBridge) {
        ZkFatalError(0, "ZkUniverse::ZkUniverse: not enough memory for the bridge.\n");
        return;
    }
    // The && short-circuits, so the pair container is sized only for a bridge that reports itself
    // complete. A failure in either step skips all the response rows and reaches the cleanup
    // below.
    bool complete = mBridge->isComplete() && mBridge->setPairContainerSize(maxPairs);

    // Each row is built in one response pair; the bridge keeps its own
    // references on the functors. A functor that could not be made leaves
    // the bridge without its response: the bridge goes.
    if (complete) {
        // Part-part is the only built-in row with all three functors: hello when a pair starts,
        // active while it lasts, goodbye when it ends.
        ZkResponsePair pair;
        ZkResponseHello *hello = new ZkResponseStartBody_Body();
        ZkResponseActive *active = new ZkResponseBody_Body();
        ZkResponseGoodbye *goodbye = new ZkResponseEndBody_Body();
        pair.setHello(hello);
        pair.setActive(active);
        pair.setGoodbye(goodbye);
        // The chain stops at the first null functor, so setResponsePair is called only with a row
        // whose three functors all exist.
        complete = hello && active && goodbye && mBridge->setResponsePair(kResponsePart, kResponsePart, pair);
    }
    // The sensor-part, sensor-sensor and particle-sensor rows each get only a hello functor, so
    // they respond when a pair starts and have no active or goodbye response.
    if (complete) {
        ZkResponsePair pair;
        ZkResponseHello *hello = new ZkResponseStart_Sensor_Body();
        pair.setHello(hello);
        complete = hello && mBridge->setResponsePair(kResponseSensor, kResponsePart, pair);
    }
    if (complete) {
        ZkResponsePair pair;
        ZkResponseHello *hello = new ZkResponseStart_Sensor_Sensor();
        pair.setHello(hello);
        complete = hello && mBridge->setResponsePair(kResponseSensor, kResponseSensor, pair);
    }
    if (complete) {
        ZkResponsePair pair;
        ZkResponseHello *hello = new ZkResponseStart_Sensor_PS();
        pair.setHello(hello);
        complete = hello && mBridge->setResponsePair(kResponseParticle, kResponseSensor, pair);
    }
    // One message covers both an incomplete bridge and a response row the bridge would not take.
    // The bridge is deleted, so callers see the same state as when it was never made.
    if (!complete) {
        delete mBridge;
        mBridge = nullptr;
        ZkFatalError(0, "ZkUniverse::ZkUniverse: not enough memory for the bridge.\n");
        return;
    }
    // Sensor pairs report overlap without contacts.
    mBridge->getResponsePair(kResponsePart, kResponseSensor).getRequest().setContactMaxCount(0);
    mBridge->getResponsePair(kResponseSensor, kResponseSensor).getRequest().setContactMaxCount(0);
}

// Subscribers are taken off the bridge before the default internal-ID subscriber is deleted, so
// the bridge holds no registration of it when it goes. With no bridge, only the subscriber is
// deleted.
void ZkUniverse::destroyBridge()
{
    if (mBridge)
        mBridge->removeAllIntersectSubscriber();
    delete mDefaultInternalIDSubscriber;
    mDefaultInternalIDSubscriber = nullptr;
    delete mBridge;
    mBridge = nullptr;
}

// The flag is raised before update and endCollisionPass runs after it returns. Every collision
// pass, including the zero-length one in resetContacts, goes through this bracket.
void ZkUniverse::runCollisionPass(ZkReal dt)
{
    if (!mBridge)
        return;
    // Subscribers and functors that insert or remove models while the
    // bridge walks the pairs would have the space reopen its change phase
    // under the walk (and a removal would run the bridge again inside it).
    mInCollisionPass = true;
    mBridge->update(dt);
    endCollisionPass();
}

// Forwards to the bridge's updatePairs. resetContacts makes the same call directly, right after
// its collision pass.
void ZkUniverse::runPendingGoodbyes()
{
    if (mBridge)
        mBridge->updatePairs();
}

void ZkUniverse::endOfStepContacts()
{
    if (mBridge)
        mBridge->disableUserDynamicsContacts();
}

// Same as passing a null history: models and bounds are not restored.
void ZkUniverse::resetContacts(bool notify) { resetContacts(notify, nullptr); }

// Rebuilds contact state from scratch. It updates every model path with a zero time, optionally
// repositions frozen models and restores bounds from a history, then runs a zero-length collision
// pass and updatePairs. Last, every update subscriber is reset. It does nothing unless both the
// bridge and the space exist.
void ZkUniverse::resetContacts(bool notify, const ZkContactHistory *history)
{
    if (!mBridge || !mSpace)
        return;
    LokcSpacePathUpdateAll(mSpace, 0.0);
    if (history) {
        // The models of sleeping parts are left out of the update, and a
        // restore may have moved their parts: they are placed where their
        // parts now are, then the models the history knows take back the
        // bounds the space held for them.
        LokcSpaceModelIterator it;
        LokcSpaceModelIteratorInit(&it);
        LokcModel *model = nullptr;
        // Null models are skipped. Only models reported frozen get the extra path update, because
        // the update-all pass leaves them out.
        while (LokcSpaceModelIteratorNext(mSpace, &it, &model))
            if (model && LokcModelIsFrozenNoCheck(model))
                LokcSpacePathUpdateModel(model, 0.0, 1);
        history->restoreBounds(mSpace);
    }
    // When notify is false, intersect subscribers are muted only for the pass and updatePairs. The
    // later call turns notification on unconditionally, whatever its earlier setting was.
    if (!notify)
        mBridge->setNotifySubscribers(false);
    runCollisionPass(0.0);
    mBridge->updatePairs();
    if (!notify)
        mBridge->setNotifySubscribers(true);
    // Update subscribers are reset after the pass whether or not notify is set.
    for (size_t i = 0; i < mUpdateSubscribers.size(); ++i)
        mUpdateSubscribers[i]->reset();
}

// ---- intersect subscribers ----

void ZkUniverse::addIntersectSubscriber(int responseId1, int responseId2, eIntersectEventType event,
                                        IntersectSubscriber *subscriber, unsigned priority)
{
    // Without a bridge, the registration is silently dropped.
    if (mBridge)
        mBridge->addIntersectSubscriber(responseId1, responseId2, event, subscriber, priority);
}

int ZkUniverse::getIntersectSubscriberPriority(int responseId1, int responseId2, eIntersectEventType event,
                                               IntersectSubscriber *subscriber)
{
    // -1 means there is no bridge. Otherwise the bridge's answer is returned as is.
    return mBridge ? mBridge->getIntersectSubscriberPriority(responseId1, responseId2, event, subscriber) : -1;
}

bool ZkUniverse::removeIntersectSubscriber(int responseId1, int responseId2, eIntersectEventType event,
                                           IntersectSubscriber *subscriber)
{
    // False when there is no bridge, as well as when the bridge finds no such registration.
    return mBridge && mBridge->removeIntersectSubscriber(responseId1, responseId2, event, subscriber);
}

// Created lazily on the first call, and only if a bridge exists. Later calls return the same
// object. destroyBridge deletes it. Without a bridge the result is null.
ZkInternalIDIntersectSubscriber *ZkUniverse::getDefaultInternalIDIntersectSubscriber()
{
    if (!mDefaultInternalIDSubscriber && mBridge) {
        mDefaultInternalIDSubscriber = new ZkInternalIDIntersectSubscriber();
        if (!mDefaultInternalIDSubscriber) {
            ZkWarning(0, "ZkUniverse::getDefaultInternalIDIntersectSubscriber: out of memory.\n");
            return nullptr;
        }
        // Part-part and part-sensor pairs: new touching, still touching,
        // stopped touching.
        const int others[2] = {kResponsePart, kResponseSensor};
        const ZkIntersectEventType events[3] = {kIntersectNewTouching, kIntersectStillTouching,
                                                kIntersectStoppedTouching};
        // Registers the subscriber at priority 0 for 2 × 3 = 6 combinations: part with part, then
        // part with sensor, each for the three touching events.
        for (int other : others)
            for (ZkIntersectEventType event : events)
                mBridge->addIntersectSubscriber(kResponsePart, other, event, mDefaultInternalIDSubscriber, 0);
    }
    return mDefaultInternalIDSubscriber;
}

// ---- request table ----

int ZkUniverse::getPartPartCollisionRequestIDMaxCount() const
{
    // -1 without a bridge. The value is the bridge's largest request index.
    return mBridge ? mBridge->getPartPartCollisionRequestIDMaxIndex() : -1;
}

bool ZkUniverse::setPartPartCollisionRequestIDMaxCount(int maxId)
{
    // A negative maxId is refused before it reaches the bridge.
    return mBridge && maxId >= 0 && mBridge->setPartPartCollisionRequestIDMaxCount(maxId);
}

ZkCollisionPairRequest *ZkUniverse::getPartPartCollisionPairRequest(int requestId1, int requestId2)
{
    if (!mBridge)
        return nullptr;
    if (requestId1 < 0 || requestId2 < 0) {
        ZkWarning(0, "ZkUniverse::getPartPartCollisionPairRequest: request ids (%d, %d) must not be negative.\n",
                  requestId1, requestId2);
        return nullptr;
    }
    // The table grows to cover the larger id. Example: ids (3, 7) with largest index 5 ask the
    // bridge to grow to 7. If the recheck still finds the index below 7, null is returned.
    const int largest = requestId1 > requestId2 ? requestId1 : requestId2;
    if (largest > mBridge->getPartPartCollisionRequestIDMaxIndex())
        mBridge->setPartPartCollisionRequestIDMaxCount(largest);
    // The table refuses to grow beyond its capacity (with a warning).
    if (largest > mBridge->getPartPartCollisionRequestIDMaxIndex())
        return nullptr;
    return &mBridge->getPartPartCollisionPairRequest(requestId1, requestId2);
}

ZkCollisionPairRequest *ZkUniverse::getSensorPartCollisionPairRequest()
{
    // Points at the request stored in the bridge's (sensor, part) row, so changes made through it
    // act on that row.
    return mBridge ? &mBridge->getResponsePair(kResponseSensor, kResponsePart).getRequest() : nullptr;
}

ZkCollisionPairRequest *ZkUniverse::getSensorSensorCollisionPairRequest()
{
    return mBridge ? &mBridge->getResponsePair(kResponseSensor, kResponseSensor).getRequest() : nullptr;
}

// ---- response table ----

bool ZkUniverse::setResponsePairMaxIndex(int maxIndex)
{
    // A negative index is refused here. Otherwise the bridge decides.
    return mBridge && maxIndex >= 0 && mBridge->setResponsePairMaxIndex(maxIndex);
}

int ZkUniverse::getResponsePairMaxIndex() const { return mBridge ? mBridge->getResponsePairMaxIndex() : -1; }

namespace {

bool validResponseIds(const ZkBridge *bridge, unsigned id1, unsigned id2, const char *method)
{
    // Both ids must be no greater than the bridge's largest response index. Example: with largest
    // 4, (2, 4) passes, while (2, 5) warns with the caller's name and fails.
    const unsigned largest = static_cast<unsigned>(bridge->getResponsePairMaxIndex());
    if (id1 <= largest && id2 <= largest)
        return true;
    ZkWarning(0, "ZkUniverse::%s: response ids (%u, %u) are beyond the largest id %u.\n", method, id1, id2, largest);
    return false;
}

} // namespace

ZkResponsePair *ZkUniverse::getResponsePair(unsigned id1, unsigned id2)
{
    // Null without a bridge or for ids past the largest index. Ids that pass come from an int
    // bound, so the casts keep their values.
    if (!mBridge || !validResponseIds(mBridge, id1, id2, "getResponsePair"))
        return nullptr;
    return &mBridge->getResponsePair(static_cast<int>(id1), static_cast<int>(id2));
}

const ZkResponsePair *ZkUniverse::getResponsePair(unsigned id1, unsigned id2) const
{
    // Forwards to the non-const overload so both share the same checks.
    return const_cast<ZkUniverse *>(this)->getResponsePair(id1, id2);
}

// Unlike getResponsePair, ids may exceed the current largest index. Only ids above kMaxIdCount are
// refused here, which keeps the int casts below from changing their values.
void ZkUniverse::setResponsePair(unsigned id1, unsigned id2, const ZkResponsePair &pair)
{
    if (!mBridge)
        return;
    // Ids that do not fit an int are beyond any table; the table refuses
    // (with a warning) the ones beyond its capacity.
    if (id1 > static_cast<unsigned>(ZkSymmetricTable<ZkResponsePair>::kMaxIdCount) ||
        id2 > static_cast<unsigned>(ZkSymmetricTable<ZkResponsePair>::kMaxIdCount)) {
        ZkWarning(0, "ZkUniverse::setResponsePair: response ids (%u, %u) are too large.\n", id1, id2);
        return;
    }
    mBridge->setResponsePair(static_cast<int>(id1), static_cast<int>(id2), pair);
}

bool ZkUniverse::haveSameResponseFunction(unsigned id1, unsigned id2)
{
    // False both without a bridge and for ids past the largest index, the same result as for
    // different functions.
    if (!mBridge || !validResponseIds(mBridge, id1, id2, "haveSameResponseFunction"))
        return false;
    return mBridge->haveSameResponseFunction(static_cast<int>(id1), static_cast<int>(id2));
}

int ZkUniverse::getNewResponseIDFromTemplateID(unsigned templateId)
{
    // The template id is checked as both ids of a pair. -1 reports no bridge or an out-of-range
    // id.
    if (!mBridge || !validResponseIds(mBridge, templateId, templateId, "getNewResponseIDFromTemplateID"))
        return -1;
    return mBridge->getNewResponseIDFromTemplateID(static_cast<int>(templateId));
}

// ---- switches and buffers ----

void ZkUniverse::setAcceptNonDynamicPairCollision(bool accept)
{
    if (mBridge)
        mBridge->setAcceptNonDynamicPairCollision(accept);
}

bool ZkUniverse::getAcceptNonDynamicPairCollision() const
{
    // False without a bridge.
    return mBridge && mBridge->getAcceptNonDynamicPairCollision();
}

// 0 without a bridge.
ZkReal ZkUniverse::getCollisionSafeTime() const { return mBridge ? mBridge->getCollisionSafeTime() : 0.0; }

void ZkUniverse::setContactBufferSize(unsigned contactsPerBuffer, unsigned bufferCount)
{
    // Refused while a step runs or when either value is zero. The bridge is not touched and keeps
    // its sizes.
    if (mStepping || contactsPerBuffer == 0 || bufferCount == 0) {
        ZkInfo(0, "ZkUniverse::setContactBufferSize: this should not be called during an update step with positive "
                  "values.\n");
        return;
    }
    // Values above 0x7fffffff are clamped so the int casts stay positive. For example, 0x80000000
    // contacts becomes 0x7fffffff.
    if (mBridge)
        mBridge->setContactBufferSize(static_cast<int>(contactsPerBuffer > 0x7fffffffu ? 0x7fffffffu : contactsPerBuffer),
                                      static_cast<int>(bufferCount > 0x7fffffffu ? 0x7fffffffu : bufferCount));
}

void ZkUniverse::getContactBufferSize(unsigned &contactsPerBuffer, unsigned &bufferCount) const
{
    // Both outputs are 0 without a bridge.
    contactsPerBuffer = mBridge ? static_cast<unsigned>(mBridge->getContactBufferSize()) : 0u;
    bufferCount = mBridge ? static_cast<unsigned>(mBridge->getContactBufferCount()) : 0u;
}

// 0 without a bridge; otherwise the pair container size set at creation or later by the bridge.
int ZkUniverse::getCollisionGeometryPairMaxCount() const { return mBridge ? mBridge->getPairContainerSize() : 0; }

// ---- materials ----

ZkMaterial *ZkUniverse::getMaterial(const char *name)
{
    // Material lookups go through the table the bridge was built with, taken from the frame. The
    // result is null when there is no bridge or no table.
    ZkMaterialTable *table = mBridge ? mBridge->getMaterialTable() : nullptr;
    return table ? table->getMaterial(name) : nullptr;
}

ZkContactMaterial *ZkUniverse::getContactMaterial(const ZkMaterial *m1, const ZkMaterial *m2)
{
    ZkMaterialTable *table = mBridge ? mBridge->getMaterialTable() : nullptr;
    return table ? table->getContactMaterial(m1, m2) : nullptr;
}

namespace {

void deprecated(const char *old, const char *replacement)
{
    // Shared by the deprecated accessors below. Each of them warns on every call, then forwards as
    // the replacement would.
    ZkWarnDeprecated(old, replacement);
}

} // namespace

int ZkUniverse::getMaterialID(const char *name)
{
    deprecated("ZkUniverse::getMaterialID", "ZkUniverse::getMaterial");
    ZkMaterialTable *table = mBridge ? mBridge->getMaterialTable() : nullptr;
    // -1 when there is no bridge or no table.
    return table ? table->getMaterialID(name) : -1;
}

ZkContactProperties *ZkUniverse::getContactProperties(int id1, int id2)
{
    deprecated("ZkUniverse::getContactProperties", "ZkUniverse::getContactMaterial");
    ZkMaterialTable *table = mBridge ? mBridge->getMaterialTable() : nullptr;
    // Null when there is no bridge or no table. The ids go to the material table unchecked.
    return table ? table->getContactProperties(id1, id2) : nullptr;
}

ZkContactProperties *ZkUniverse::getContactProperties(const char *name1, const char *name2)
{
    deprecated("ZkUniverse::getContactProperties", "ZkUniverse::getContactMaterial");
    ZkMaterialTable *table = mBridge ? mBridge->getMaterialTable() : nullptr;
    // Same lookup by material names. Null when there is no bridge or no table.
    return table ? table->getContactProperties(name1, name2) : nullptr;
}

} // namespace Zk
