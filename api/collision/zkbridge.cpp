#include "api/collision/zkbridge.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <typeinfo>

#include "api/collision/zkbridgepairtests.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkgeometry.h"
#include "api/collision/zkintersectfilter.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkresponsefunctors.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkentity.h"
#include "kcd/src/frame/kcdboundsahead.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kaglobals/include/kaworkers.h"

namespace Zk {

namespace {

// The class id of ZkPart: the entities whose pairs take the request table.
const int kPartClassId = 264;

bool isParticleModel(const LokcModel *model)
{
    return model->mGeometry && model->mGeometry->mID == ZkBridge::kParticleGeometryType;
}

ZkCollisionGeometry *bridgeGeometryOf(const LokcModel *model)
{
    return isParticleModel(model) ? nullptr : static_cast<ZkCollisionGeometry *>(model->mUserData);
}

bool isPartInUniverse(const ZkEntity *entity)
{
    return entity && entity->getUniverse() && entity->isOfExactClassType(kPartClassId);
}

// An intersect result that holds nothing but its pair.
void initEmptyResult(LokcIntersectResult *result, LokcModelPair *pair)
{
    *result = LokcIntersectResult();
    result->pair = pair;
}

} // namespace

ZkBridge *ZkBridge::sWalking = nullptr;

// ---- Construction ----

ZkBridge::ZkBridge(ZkMaterialTable *materialTable, LokcSpace space, LokdWorldID world, int contactBufferSize)
    : mMaterialTable(materialTable), mSpace(space), mWorld(world)
{
    const bool tables = mResponseTable.grow(5, ZkResponsePair()) && mRequestTable.grow(6, ZkCollisionPairRequest());

    mContactPool = static_cast<LokPool *>(ZkMemory::createZeroed(sizeof(LokPool)));
    if (mContactPool)
        setContactBufferSize(contactBufferSize, 2);
    else
        ZkWarning(0, "ZkBridge: no memory for the contact pool.\n");
    setPairContainerSize(1000);
    mPairTests = new ZkBridgePairTests;
    if (!mPairTests)
        ZkWarning(0, "ZkBridge: no memory for the pair tests run ahead; every pair is tested in the walk.\n");
    // While the space sorts, the workers load the lines of the pairs they
    // will likely test next (a space without room for it sorts alone).
    if (mPairTests && mSpace) {
        mPairTests->setOwnerBodies(ownerBodies);
        LokcSpaceSetUpdateCompanion(mSpace, warmWhileSorting, this);
    }
    // Out of memory (the tables warned): an incomplete bridge, which
    // isComplete() tells.
    if (!tables)
        return;

    // Request defaults per pair of request ids; later rows override earlier ones.
    mRequestTable.getEntry(0, 0).setGroupMaxCount(1);
    mRequestTable.getEntry(0, 1).setGroupMaxCount(4);
    mRequestTable.getEntry(0, 5).setGroupMaxCount(4);
    mRequestTable.getEntry(1, 1).setGroupMaxCount(4);
    for (int k = 0; k <= 5; ++k) {
        mRequestTable.getEntry(3, k).setContactMaxCount(2);
        mRequestTable.getEntry(3, k).setGroupMaxCount(3);
    }
    for (int k = 0; k <= 5; ++k) {
        mRequestTable.getEntry(4, k).setContactMaxCount(2);
        mRequestTable.getEntry(4, k).setGroupMaxCount(2);
    }
    mRequestTable.getEntry(4, 4).setGroupMaxCount(1);
    mRequestTable.getEntry(4, 4).setContactMaxCount(1);
    mRequestTable.getEntry(3, 3).setGroupMaxCount(1);
    mRequestTable.getEntry(3, 0).setGroupMaxCount(1);
    mRequestTable.getEntry(4, 0).setGroupMaxCount(1);
    for (int k = 0; k <= 5; ++k)
        mRequestTable.getEntry(2, k).setContactMaxCount(0);
}

bool ZkBridge::isComplete() const
{
    if (!mContactPool || !mPairContainer || mResponseTable.getSize() < 6 || mRequestTable.getSize() < 7)
        return false;
    for (int i = 0; i < mRequestTable.getSize(); ++i)
        for (int j = i; j < mRequestTable.getSize(); ++j)
            if (!mRequestTable.getEntry(i, j).getLokcRequest())
                return false;
    for (int i = 0; i < mResponseTable.getSize(); ++i)
        for (int j = i; j < mResponseTable.getSize(); ++j)
            if (!mResponseTable.getEntry(i, j).getRequest().getLokcRequest())
                return false;
    return true;
}

ZkBridge::~ZkBridge()
{
    // Deleted from inside its own walk (a subscriber deleting the universe):
    // leave the chain of walking bridges, and let the models waiting for the
    // walk's end go with the bridge.
    for (ZkBridge **p = &sWalking; *p; p = &(*p)->mOuterWalking)
        if (*p == this) {
            *p = mOuterWalking;
            break;
        }
    if (mWalkDepth > 0 && mSpace)
        LokcSpaceHoldPairRecords(mSpace, 0);
    for (size_t i = 0; i < mAdopted.size(); ++i) {
        if (mAdopted[i]->mSpace == mSpace)
            LokcSpaceRemoveModel(mAdopted[i]);
        LokcModelDestroy(mAdopted[i]);
        mAdoptedShapes[i]->unref();
    }
    deleteAllUserDynamicsContacts();
    if (mPairContainer)
        LokcModelPairContainerDestroy(mPairContainer);
    if (mSpace)
        LokcSpaceSetUpdateCompanion(mSpace, nullptr, this);
    delete mPairTests;
    if (mContactPool) {
        LokPoolDestroy(mContactPool);
        ZkMemory::destroy(mContactPool);
    }
    // The user-contact array and the tables go with the members, the
    // subscriber lists with the handler.
}

// ---- Contact buffers and pair container ----

int ZkBridge::getContactBufferSize() const
{
    return mContactPool ? mContactPool->elementSize / static_cast<int>(sizeof(LokcContact)) : 0;
}

int ZkBridge::getContactBufferCount() const { return mContactBufferCount; }

bool ZkBridge::setContactBufferSize(int contactsPerBuffer, int bufferCount)
{
    if (!mContactPool)
        return false;
    if (contactsPerBuffer < 1 || contactsPerBuffer > kMaxContactBufferSize || bufferCount < 1) {
        ZkWarning(0, "ZkBridge::setContactBufferSize: invalid buffer size %d or count %d (1 to %d contacts, at least "
                     "1 buffer).\n",
                  contactsPerBuffer, bufferCount, static_cast<int>(kMaxContactBufferSize));
        return false;
    }
    const bool idle = LokPoolGetUsedCount(mContactPool) == 0;
    ZkAssert(idle, "ZkBridge::setContactBufferSize: some element are still in used\n");
    if (!idle)
        return false;
    LokPoolDestroy(mContactPool);
    LokPoolInit(mContactPool, bufferCount, contactsPerBuffer * static_cast<int>(sizeof(LokcContact)), 2, 0.0f, 0);
    LokPoolSetName(mContactPool, "bridge contact pool");
    mContactBufferCount = bufferCount;
    return true;
}

bool ZkBridge::setPairContainerSize(int n)
{
    if (n <= mPairContainerCapacity)
        return true;
    LokcModelPairContainer *container = LokcModelPairContainerCreate(n);
    if (!container) {
        ZkWarning(0, "ZkBridge::setPairContainerSize: no memory for %d pairs.\n", n);
        return false;
    }
    if (mPairContainer)
        LokcModelPairContainerDestroy(mPairContainer);
    mPairContainer = container;
    mPairContainerCapacity = n;
    return true;
}

// ---- Tables ----

bool ZkBridge::setResponsePairMaxIndex(int m) { return mResponseTable.grow(m, ZkResponsePair()); }

bool ZkBridge::haveSameResponseFunction(int a, int b)
{
    return mResponseTable.getEntry(a, a).getActive() == mResponseTable.getEntry(a, b).getActive();
}

int ZkBridge::getNewResponseIDFromTemplateID(int t)
{
    if (t < 0 || t > mResponseTable.getMaxIndex()) {
        ZkWarning(0, "ZkBridge::getNewResponseIDFromTemplateID: no response id %d.\n", t);
        return -1;
    }
    const ZkResponsePair pattern(mResponseTable.getEntry(t, t));
    const int k = mResponseTable.getSize();
    return mResponseTable.setEntry(k, k, pattern) ? k : -1;
}

bool ZkBridge::setPartPartCollisionRequestIDMaxCount(int m)
{
    if (m < mRequestTable.getSize())
        return false;
    const int i = mRequestTable.getMaxIndex();
    // A copy: growing rebuilds the array the entry lies in.
    const ZkCollisionPairRequest pattern(mRequestTable.getEntry(1, 1));
    if (!mRequestTable.grow(m, pattern))
        return false;
    // The ids from the previous largest one up to m (excluded) take the rows
    // of ids 0, 2, 3 and 4; m itself stays a copy of (1, 1).
    for (int j = i; j < m; ++j) {
        mRequestTable.getEntry(3, j).setContactMaxCount(2);
        mRequestTable.getEntry(3, j).setGroupMaxCount(3);
        mRequestTable.getEntry(4, j).setContactMaxCount(2);
        mRequestTable.getEntry(4, j).setGroupMaxCount(2);
        mRequestTable.getEntry(0, j).setContactMaxCount(4);
        mRequestTable.getEntry(0, j).setGroupMaxCount(4);
        mRequestTable.getEntry(2, j).setContactMaxCount(0);
    }
    return true;
}

// ---- Pair filtering ----

LokdBody *ZkBridge::getModelBody(LokcModel *model)
{
    if (!model)
        return nullptr;
    ZkCollisionGeometry *geometry = bridgeGeometryOf(model);
    return geometry ? geometry->getLokdBody() : nullptr;
}

LokdBody *ZkBridge::getMergeRootBody(LokdBody *body)
{
    if (!body)
        return nullptr;
    return body->node_data.mergeRoot ? body->node_data.mergeRoot : body;
}

bool ZkBridge::isPairEnabled(LokcModel *m1, LokcModel *m2, bool sensorSensor, bool sensorOther,
                             bool acceptNonDynamic)
{
    return filtersEnablePair(m1, m2) && bodiesEnablePair(m1, m2, sensorSensor, sensorOther, acceptNonDynamic);
}

bool ZkBridge::filtersEnablePair(LokcModel *m1, LokcModel *m2)
{
    const bool p1 = isParticleModel(m1);
    const bool p2 = isParticleModel(m2);
    if (p1 && p2)
        return false;
    ZkIntersectFilter *f1 = static_cast<ZkIntersectFilter *>(m1->mIntersectFilter);
    ZkIntersectFilter *f2 = static_cast<ZkIntersectFilter *>(m2->mIntersectFilter);
    if (p1 || p2) {
        LokcModel *p = p1 ? m1 : m2;
        LokcModel *g = p1 ? m2 : m1;
        ZkIntersectFilter *fp = p1 ? f1 : f2;
        ZkIntersectFilter *fg = p1 ? f2 : f1;
        ZkParticleSystem *particles = static_cast<ZkParticleSystem *>(p->mUserData2);
        ZkCollisionGeometry *geometry = static_cast<ZkCollisionGeometry *>(g->mUserData);
        if (fp && !fp->isPairEnabled(particles, geometry))
            return false;
        if (fg && fg != fp && !fg->isPairEnabled(particles, geometry))
            return false;
        return true;
    }
    ZkCollisionGeometry *g1 = static_cast<ZkCollisionGeometry *>(m1->mUserData);
    ZkCollisionGeometry *g2 = static_cast<ZkCollisionGeometry *>(m2->mUserData);
    if (f1 && !f1->isPairEnabled(g1, g2))
        return false;
    if (f2 && f2 != f1 && !f2->isPairEnabled(g1, g2))
        return false;
    return true;
}

bool ZkBridge::bodiesEnablePair(LokcModel *m1, LokcModel *m2, bool sensorSensor, bool sensorOther,
                                bool acceptNonDynamic)
{
    // A particle model's pairs answer to the filters alone.
    if (isParticleModel(m1) || isParticleModel(m2))
        return true;
    LokdBody *b1 = getMergeRootBody(getModelBody(m1));
    LokdBody *b2 = getMergeRootBody(getModelBody(m2));
    if (b1 && b1 == b2)
        return false;
    if (!b1 && !b2)
        return sensorSensor;
    if (!b1 || !b2)
        return sensorOther;
    if (KdtBodyIsEnabled(b1) || KdtBodyIsEnabled(b2))
        return true;
    return acceptNonDynamic && (!KdtBodyIsFrozen(b1) || !KdtBodyIsFrozen(b2));
}

// ---- Stepping ----

// ---- The walk and the removals it defers ----

void ZkBridge::beginWalk()
{
    if (mWalkDepth++ > 0)
        return;
    mOuterWalking = sWalking;
    sWalking = this;
    // The walk reads the space's pair records; a callback that moves a
    // model, toggles a pair or takes markers out opens a new change phase,
    // which would hand the step's goodbye records back to the space's pool
    // under the walk. Held, they stay whole until the walk is over.
    LokcSpaceHoldPairRecords(mSpace, 1);
}

void ZkBridge::closeWalkPhase()
{
    // A callback may have opened a change phase already (the lists the walk
    // read are committed then); otherwise open it, as between steps.
    if (!LokcSpaceIsChanging(mSpace))
        LokcSpaceBeginChanges(mSpace);
}

void ZkBridge::endWalk()
{
    if (--mWalkDepth > 0)
        return;
    LokcSpaceHoldPairRecords(mSpace, 0);
    for (ZkBridge **p = &sWalking; *p; p = &(*p)->mOuterWalking)
        if (*p == this) {
            *p = mOuterWalking;
            break;
        }
    mOuterWalking = nullptr;
}

bool ZkBridge::isModelLeaving(const LokcModel *model) const
{
    for (LokcModel *m : mLeaving)
        if (m == model)
            return true;
    return false;
}

bool ZkBridge::deferModelRemoval(LokcModel *model, const ZkGeometry *ownerShape)
{
    if (!model || !model->mSpace)
        return false;
    for (ZkBridge *b = sWalking; b; b = b->mOuterWalking) {
        if (b->mSpace != model->mSpace)
            continue;
        const bool noted = b->isModelLeaving(model);
        if (!noted) {
            const size_t n = b->mLeaving.size();
            b->mLeaving.push_back(model);
            if (b->mLeaving.size() == n)
                return false; // no memory: the caller removes it now
        }
        if (!ownerShape)
            return true;
        const size_t n = b->mAdopted.size();
        b->mAdopted.push_back(model);
        b->mAdoptedShapes.push_back(ownerShape);
        if (b->mAdopted.size() == n + 1 && b->mAdoptedShapes.size() == n + 1) {
            ownerShape->ref();
            return true;
        }
        // No memory: nothing adopted, the caller removes and destroys it now.
        if (b->mAdopted.size() > n)
            b->mAdopted.pop_back();
        if (b->mAdoptedShapes.size() > n)
            b->mAdoptedShapes.pop_back();
        b->mLeaving.remove(model);
        return false;
    }
    return false;
}

void ZkBridge::finishDeferredRemovals()
{
    if (mWalkDepth > 0 || mFinishing || (mLeaving.empty() && mAdopted.empty()))
        return;
    mFinishing = true;
    // The goodbyes of the models taken out may note further removals: those
    // leave in the next round.
    while (!mLeaving.empty()) {
        for (LokcModel *model : mLeaving)
            if (model->mSpace == mSpace)
                LokcSpaceRemoveModel(model);
        mLeaving.clear();
        updatePairs();
    }
    for (size_t i = 0; i < mAdopted.size(); ++i) {
        LokcModelDestroy(mAdopted[i]);
        mAdoptedShapes[i]->unref();
    }
    mAdopted.clear();
    mAdoptedShapes.clear();
    mFinishing = false;
}

bool ZkBridge::readAllPairs(LokcSpacePairIterator *iterator, bool withFrozen)
{
    for (;;) {
        LokcSpacePairIteratorBegin(mSpace, iterator);
        LokcSpacePairIteratorSetStayGuess(iterator, mStayGuess.data(), static_cast<int>(mStayGuess.size()));
        LokcModelPairContainerReset(mPairContainer);
        const bool more = withFrozen ? LokcSpaceGetPairsWithFrozen(mSpace, iterator, mPairContainer)
                                     : LokcSpaceGetPairs(mSpace, iterator, mPairContainer);
        // Batches read later (no memory for a larger container) go without
        // the guess: a walk nested in this one's callbacks keeps a new guess
        // in the same array, which may then have moved.
        LokcSpacePairIteratorSetStayGuess(iterator, nullptr, 0);
        if (!more)
            return false;
        // Reading has no effect on the space: read again into a container
        // twice as large.
        if (mPairContainerCapacity > INT_MAX / 2 || !setPairContainerSize(2 * mPairContainerCapacity))
            return true;
    }
}

void ZkBridge::guessNextStays()
{
    // The next step's stay list is this one's stays followed by its hellos
    // in the order the space listed them (the container holds them
    // reversed), but for the pairs that end. A guess that cannot be kept
    // (memory) is left empty: the reading only loads nothing ahead then.
    int stays = 0, hellos = 0;
    LokcModelPair **stay = LokcModelPairContainerGetStays(mPairContainer, &stays);
    LokcModelPair **hello = LokcModelPairContainerGetHellos(mPairContainer, &hellos);
    const size_t n = static_cast<size_t>(stays) + static_cast<size_t>(hellos);
    mStayGuess.resize(n);
    if (mStayGuess.size() < n) {
        mStayGuess.clear();
        return;
    }
    LokcModelPair **to = mStayGuess.data();
    for (int k = 0; k < stays; ++k)
        *to++ = stay[k];
    for (int k = hellos - 1; k >= 0; --k)
        *to++ = hello[k];
}

void ZkBridge::update(ZkReal dt)
{
    if (!mSpace || !mPairContainer)
        return;
    beginWalk();
    LokcSpaceEndChanges(mSpace);
    LokcSpacePairIterator iterator;
    bool more = readAllPairs(&iterator, mStaySubscribed);
    for (;;) {
        handlePairTransitions();
        handleCollisions(dt);
        if (!more)
            break;
        LokcModelPairContainerReset(mPairContainer);
        more = mStaySubscribed ? LokcSpaceGetPairsWithFrozen(mSpace, &iterator, mPairContainer)
                               : LokcSpaceGetPairs(mSpace, &iterator, mPairContainer);
    }
    endWalk();
    guessNextStays();
    closeWalkPhase();
    finishDeferredRemovals();
}

void ZkBridge::updatePairs()
{
    if (!mSpace || !mPairContainer)
        return;
    beginWalk();
    LokcSpaceEndChanges(mSpace);
    LokcSpacePairIterator iterator;
    bool more = readAllPairs(&iterator, false);
    for (;;) {
        handlePairTransitions();
        if (!more)
            break;
        LokcModelPairContainerReset(mPairContainer);
        more = LokcSpaceGetPairs(mSpace, &iterator, mPairContainer);
    }
    endWalk();
    guessNextStays();
    closeWalkPhase();
    finishDeferredRemovals();
}

void ZkBridge::handlePairTransitions()
{
    int count = 0;
    LokcModelPair **goodbyes = LokcModelPairContainerGetGoodbyes(mPairContainer, &count);
    for (int k = 0; k < count; ++k) {
        LokcModelPair *pair = goodbyes[k];
        ZkResponsePair &response = mResponseTable.getEntry(pair->model1->mResponseID, pair->model2->mResponseID);
        if (LokcModelPairGetWasIntersecting(pair)) {
            if (getListCount() > 0 && mNotifySubscribers) {
                ZkSubscriberListResponse *list = getIntersectSubscriberList(
                    pair->model1->mResponseID, pair->model2->mResponseID, kIntersectStoppedTouching);
                if (list) {
                    LokcIntersectResult result;
                    initEmptyResult(&result, pair);
                    result.touch = 1;
                    ZkIntersectResult wrapped(&result);
                    list->notifyDisjoint(kIntersectStoppedTouching, &wrapped);
                }
            }
            LokcModelPairSetWasIntersecting(pair, 0);
        }
        if (response.getGoodbye())
            (*response.getGoodbye())(this, pair, mSpace, mWorld, &response);
    }
    LokcModelPairContainerGoodbyeAll(mPairContainer);

    LokcModelPair **hellos = LokcModelPairContainerGetHellos(mPairContainer, &count);
    for (int k = 0; k < count; ++k) {
        LokcModelPair *pair = hellos[k];
        // A model on its way out: its pair ends right after the walk.
        if (!mLeaving.empty() && (isModelLeaving(pair->model1) || isModelLeaving(pair->model2)))
            continue;
        ZkResponsePair &response = mResponseTable.getEntry(pair->model1->mResponseID, pair->model2->mResponseID);
        if (response.getHello())
            (*response.getHello())(this, pair, mSpace, mWorld, &response);
        else
            LokcHello(pair);
    }
}

bool ZkBridge::intersect(int index, LokcModelPair *pair, LokcIntersectResult *result, ZkReal dt,
                         LokcContact **buffer)
{
    for (int attempt = 0;; ++attempt) {
        const int capacity = getContactBufferSize();
        *buffer = static_cast<LokcContact *>(LokPoolGetStruct(mContactPool));
        if (!*buffer) {
            ZkWarning(0, "ZkBridge::handleCollisions: no contact buffer left, pair not tested.\n");
            return false;
        }
        // The capacity the result was made with: a test run ahead may have
        // had smaller buffers than a doubling since has made.
        int tested = capacity;
        if (attempt > 0 || !mPairTests ||
            !mPairTests->take(index, pair, result, *buffer, capacity, mContactPool, &tested)) {
            *result = LokcIntersectResult();
            result->contacts = *buffer;
            result->contactMaxCount = capacity;
            result->contactPool = mContactPool;
            LokcPathIntersect(pair, result, dt);
        }
        // A result that reaches the last slots may have been cut short. A
        // request keeps at most kMaxContactCount contacts, so a buffer with
        // room for more than that never is, and doubling stops there.
        if (attempt > 0 || result->contactCount < tested - 1 || tested > ZkCollisionPairRequest::kMaxContactCount)
            return true;
        LokPoolPutStruct(mContactPool, *buffer);
        *buffer = nullptr;
        // Buffers doubled since the test ran ahead: tested again in them.
        if (capacity > tested)
            continue;
        int doubled = 2 * capacity;
        if (doubled > kMaxContactBufferSize)
            doubled = kMaxContactBufferSize;
        ZkInfo(0,
               "ZkBridge::handleCollisions: ContactBuffer size has been increased to %d, the initial buffer size can "
               "be set using ZkUniverse::setContactBufferSize.\n",
               doubled);
        if (!setContactBufferSize(doubled, mContactBufferCount))
            return false;
    }
}

namespace {

// A model's fields that the plan reads span its whole record.
void prefetchModel(const LokcModel *model)
{
    const char *bytes = reinterpret_cast<const char *>(model);
    for (size_t at = 0; at < sizeof(LokcModel); at += 64)
        __builtin_prefetch(bytes + at);
}

// The plan reads, for each pair, its two models, their geometries and owners
// and the owners' bodies: a chain of dependent loads, most of them misses
// (the models' first lines were just rewritten by the bounds, on another
// processor). Loading each link a few pairs ahead overlaps the misses of
// several pairs instead of taking them one after another.
void prefetchAhead(LokcModelPair *const *pairs, int k, int end)
{
    // The pair records first: every later link hangs on them.
    if (k + 12 < end)
        __builtin_prefetch(pairs[k + 12]);
    if (k + 8 < end) {
        prefetchModel(pairs[k + 8]->model1);
        prefetchModel(pairs[k + 8]->model2);
    }
    if (k + 4 < end) {
        for (const LokcModel *m : {pairs[k + 4]->model1, pairs[k + 4]->model2}) {
            __builtin_prefetch(m->mGeometry);
            __builtin_prefetch(m->mUserData);
        }
    }
    if (k + 2 < end) {
        for (const LokcModel *m : {pairs[k + 2]->model1, pairs[k + 2]->model2}) {
            const LokdBody *body = ZkBridge::getModelBody(const_cast<LokcModel *>(m));
            if (body) {
                __builtin_prefetch(body);
                __builtin_prefetch(reinterpret_cast<const char *>(body) + 64);
            }
        }
    }
}

} // namespace

void ZkBridge::classifyUnit(void *argument, unsigned)
{
    const PlanUnit &unit = *static_cast<const PlanUnit *>(argument);
    ZkBridge &self = *unit.bridge;
    LokcModelPair **pairs = self.mPairContainer->array;
    int libraryIds[2] = {-1, -1};
    bool library = false;
    // Whether a model of the bridge's space is excluded from updates, asked
    // of the sort without a virtual call per model (the same answer as
    // LokcModelIsFrozenNoCheck for a model of that space).
    const CxSmallSort *sort = dynamic_cast<const CxSmallSort *>(self.mSpace);
    auto frozen = [sort](LokcModel *m) {
        return sort ? !sort->IsModelEnabledHere(m->mHandle) : LokcModelIsFrozenNoCheck(m) != 0;
    };
    for (int k = unit.begin; k < unit.begin + 12 && k < unit.end; ++k)
        __builtin_prefetch(pairs[k]);
    for (int k = unit.begin; k < unit.begin + 8 && k < unit.end; ++k) {
        prefetchModel(pairs[k]->model1);
        prefetchModel(pairs[k]->model2);
    }
    for (int k = unit.begin; k < unit.end; ++k) {
        prefetchAhead(pairs, k, unit.end);
        signed char &verdict = self.mVerdicts[static_cast<size_t>(k - unit.first)];
        LokcModelPair *pair = pairs[k];
        LokcModel *m1 = pair->model1;
        LokcModel *m2 = pair->model2;
        if (self.pairLeavesSpace(m1, m2)) {
            verdict = kPlanSkip;
            continue;
        }
        if (m1->mTemporaryDisabledStatus != 0 || m2->mTemporaryDisabledStatus != 0) {
            verdict = kPlanSerial;
            continue;
        }
        if (unit.dt != 0 && frozen(m1) && frozen(m2)) {
            verdict = kPlanSkip;
            continue;
        }
        // Filters (host code) and particle rules are for the stepping thread;
        // without them the filters let the pair through.
        if (m1->mIntersectFilter || m2->mIntersectFilter || isParticleModel(m1) || isParticleModel(m2)) {
            verdict = kPlanSerial;
            continue;
        }
        const LokdBody *o1 = getModelBody(m1), *o2 = getModelBody(m2);
        if ((o1 && o1->frictionDirectionCallback) || (o2 && o2->frictionDirectionCallback) ||
            !ZkBridgePairTests::mayTestAhead(pair, unit.dt)) {
            verdict = kPlanSerial;
            continue;
        }
        verdict = bodiesEnablePair(m1, m2, self.mSensorSensorSubscribed, self.mSensorOtherSubscribed,
                                   self.mAcceptNonDynamicPairCollision)
                      ? kPlanTest
                      : kPlanAsleep;
        // Whether its dispatch calls only the library's response, asked once
        // per run of pairs with the same ids (the rain's pairs share theirs).
        if (m1->mResponseID != libraryIds[0] || m2->mResponseID != libraryIds[1]) {
            libraryIds[0] = m1->mResponseID;
            libraryIds[1] = m2->mResponseID;
            library = self.isLibraryResponse(libraryIds[0], libraryIds[1]);
        }
        if (library)
            verdict = static_cast<signed char>(verdict | kPlanLibrary);
    }
}

bool ZkBridge::classifyPairs(ZkReal dt, int begin, int end)
{
    const int n = end - begin;
    const int unitCount = (n + kPlanPairsPerUnit - 1) / kPlanPairsPerUnit;
    if (mVerdicts.size() < static_cast<size_t>(n))
        mVerdicts.resize(static_cast<size_t>(n));
    if (mPlanUnits.size() < static_cast<size_t>(unitCount))
        mPlanUnits.resize(static_cast<size_t>(unitCount));
    if (mPlanWave.size() < static_cast<size_t>(unitCount))
        mPlanWave.resize(static_cast<size_t>(unitCount));
    if (mVerdicts.size() < static_cast<size_t>(n) || mPlanUnits.size() < static_cast<size_t>(unitCount) ||
        mPlanWave.size() < static_cast<size_t>(unitCount))
        return false;
    for (int u = 0; u < unitCount; ++u) {
        PlanUnit &unit = mPlanUnits[static_cast<size_t>(u)];
        unit.bridge = this;
        unit.first = begin;
        unit.begin = begin + u * kPlanPairsPerUnit;
        unit.end = unit.begin + kPlanPairsPerUnit < end ? unit.begin + kPlanPairsPerUnit : end;
        unit.dt = dt;
        mPlanWave[static_cast<size_t>(u)] = {classifyUnit, &unit};
    }
    unsigned threads = static_cast<unsigned>(n / kPlanPairsPerThread);
    if (threads > KaWorkersGetThreadCount())
        threads = KaWorkersGetThreadCount();
    KaWorkersRunOn(mPlanWave.data(), unitCount, threads < 1 ? 1 : threads);
    return true;
}

bool ZkBridge::planPairTests(ZkReal dt, int begin, int end)
{
    if (mPairTests)
        mPairTests->clear();
    const int n = end - begin;
    if (mPairTests)
        mPairTests->forgetWarmLines();
    if (!mPairTests || n < ZkBridgePairTests::kMinPairs)
        return false;
    mFilterAnswers.resize(static_cast<size_t>(n));
    if (mFilterAnswers.size() < static_cast<size_t>(n))
        return false; // no memory (reported): a plain walk
    // The skip conditions of the walk, in its order, before any functor or
    // subscriber runs; the walk checks them again when it comes to the pair.
    // Up to the first pair whose handling in the walk could call host code,
    // the pairs tested ahead have their responses made ahead too: host code
    // could change what a later pair's response reads (a body moved, a
    // model taken out), so no response runs ahead of it.
    //
    // The conditions that only read the pair are found first on the worker
    // threads (classifyPairs); the pairs that need the stepping thread (a
    // filter to ask, a goodbye to give, a test the walk runs) are decided
    // here, and once a filter has been asked, every later pair is decided
    // here too (a filter may change what the others read).
    mAnswersMarked = false;
    if (planInOneWave(dt, begin, end))
        return true;
    bool classified = classifyPairs(dt, begin, end);
    // Every pair's verdict is written: the answered ones can be marked there.
    signed char *marks = classified ? mVerdicts.data() : nullptr;
    mLibraryIds[0] = mLibraryIds[1] = -1;
    bool hostFree = true;
    LokcModelPair **pairs = mPairContainer->array;
    for (int k = begin; k < end; ++k) {
        signed char &answer = mFilterAnswers[static_cast<size_t>(k - begin)];
        answer = -1;
        LokcModelPair *pair = pairs[k];
        // A pair the workers decided is not read here: its record may sit
        // in another processor's cache.
        if (classified) {
            const signed char verdict = mVerdicts[static_cast<size_t>(k - begin)];
            if (verdict == kPlanSkip)
                continue;
            if (verdict != kPlanSerial) {
                answer = 1;
                if (hostFree)
                    hostFree = (verdict & kPlanLibrary) != 0;
                if ((verdict & ~kPlanLibrary) == kPlanTest)
                    mPairTests->add(k, pair, hostFree);
                continue;
            }
        }
        LokcModel *m1 = pair->model1;
        LokcModel *m2 = pair->model2;
        if (classified && (m1->mIntersectFilter || m2->mIntersectFilter || isParticleModel(m1) || isParticleModel(m2)))
            classified = false;
        if (pairLeavesSpace(m1, m2))
            continue;
        if (m1->mTemporaryDisabledStatus != 0 || m2->mTemporaryDisabledStatus != 0) {
            // The walk ends its touching with the goodbye functor.
            if (hostFree && LokcModelPairGetWasIntersecting(pair)) {
                const ZkResponseGoodbye *goodbye = mResponseTable.getEntry(m1->mResponseID, m2->mResponseID).getGoodbye();
                hostFree = !goodbye || typeid(*goodbye) == typeid(ZkResponseEndBody_Body);
            }
            continue;
        }
        if (dt != 0 && LokcModelIsFrozenNoCheck(m1) && LokcModelIsFrozenNoCheck(m2))
            continue;
        answer = filtersEnablePair(m1, m2) ? 1 : 0;
        if (!answer)
            continue;
        const bool ahead = ZkBridgePairTests::mayTestAhead(pair, dt);
        // A pair the walk tests itself, or whose dispatch may reach host
        // code; also one whose bodies are asleep now (a contact made
        // earlier in the walk may wake them, and the walk then handles it).
        if (hostFree) {
            const LokdBody *o1 = getModelBody(m1), *o2 = getModelBody(m2);
            hostFree = ahead && libraryResponse(m1->mResponseID, m2->mResponseID) &&
                       !(o1 && o1->frictionDirectionCallback) && !(o2 && o2->frictionDirectionCallback);
        }
        if (!bodiesEnablePair(m1, m2, mSensorSensorSubscribed, mSensorOtherSubscribed, mAcceptNonDynamicPairCollision))
            continue;
        if (ahead)
            mPairTests->add(k, pair, hostFree);
    }
    if (mPairTests->getCount() < ZkBridgePairTests::kMinPairs ||
        !mPairTests->run(dt, getContactBufferSize(), KaWorkersGetThreadCount(), mContactPool, respondAhead, this,
                         marks, begin, kPlanAnswered))
        mPairTests->clear();
    else
        mAnswersMarked = marks != nullptr;
    return true;
}

bool ZkBridge::responsesHostFree() const
{
    // Looked at every step (a response pair is changed through references):
    // a table of more ids than a universe usually has is not worth the look.
    const int m = mResponseTable.getMaxIndex();
    if (m > 32)
        return false;
    for (int i = 0; i <= m; ++i)
        for (int j = i; j <= m; ++j) {
            // The hellos and goodbyes of the step run before the plan: host
            // code there could set a filter after the models were looked at.
            const ZkResponseHello *hello = mResponseTable.getEntry(i, j).getHello();
            if (hello && typeid(*hello) != typeid(ZkResponseStartBody_Body) &&
                typeid(*hello) != typeid(ZkResponseStart_Sensor_Body) &&
                typeid(*hello) != typeid(ZkResponseStart_Sensor_Sensor) &&
                typeid(*hello) != typeid(ZkResponseStart_Sensor_PS))
                return false;
            const ZkResponseGoodbye *goodbye = mResponseTable.getEntry(i, j).getGoodbye();
            if (goodbye && typeid(*goodbye) != typeid(ZkResponseEndBody_Body))
                return false;
            if (!isLibraryResponse(i, j) || !isLibraryResponse(j, i))
                return false;
        }
    return true;
}

bool ZkBridge::planInOneWave(ZkReal dt, int begin, int end)
{
    if (KdtBodyGetFrictionCallbackCount() != 0 || !responsesHostFree())
        return false;
    CxSmallSort *sort = dynamic_cast<CxSmallSort *>(mSpace);
    if (!sort || !LokcSpaceModelsPlain(sort))
        return false;
    const size_t n = static_cast<size_t>(end - begin);
    if (mVerdicts.size() < n)
        mVerdicts.resize(n);
    if (mVerdicts.size() < n)
        return false;
    // No filter to ask: the walk's check of the filters lets every pair through.
    std::memset(mFilterAnswers.data(), -1, n);
    mOneWaveFirst = begin;
    mOneWaveDt = dt;
    mOneWaveSort = sort;
    if (!mPairTests->runAll(mPairContainer->array, begin, end, classifyAhead, dt, getContactBufferSize(),
                            KaWorkersGetThreadCount(), mContactPool, respondAhead, this, mVerdicts.data(), begin,
                            kPlanAnswered, prefetchBodies)) {
        mPairTests->clear();
        return false;
    }
    mAnswersMarked = true;
    return true;
}

void ZkBridge::ownerBodies(const LokcModelPair *pair, const void **body1, const void **body2)
{
    *body1 = getModelBody(pair->model1);
    *body2 = getModelBody(pair->model2);
}

int ZkBridge::warmWhileSorting(void *context, KaWorkUnit *units, int maxUnits, const std::atomic<bool> *sorted)
{
    ZkBridge *self = static_cast<ZkBridge *>(context);
    return self->mPairTests ? self->mPairTests->warmUnits(units, maxUnits, sorted) : 0;
}

void ZkBridge::prefetchBodies(const LokcModelPair *pair)
{
    // The body records are a few kilobytes and were last written by the
    // solver's threads: only the line the enabled test and the merge root
    // share is loaded.
    for (const LokcModel *m : {pair->model1, pair->model2}) {
        const LokdBody *body = getModelBody(const_cast<LokcModel *>(m));
        if (body)
            __builtin_prefetch(reinterpret_cast<const char *>(body) + offsetof(LokdBody, enabledTime));
    }
}

int ZkBridge::classifyAhead(void *context, int index, LokcModelPair *pair)
{
    ZkBridge &self = *static_cast<ZkBridge *>(context);
    signed char &verdict = self.mVerdicts[static_cast<size_t>(index - self.mOneWaveFirst)];
    LokcModel *m1 = pair->model1;
    LokcModel *m2 = pair->model2;
    if (self.pairLeavesSpace(m1, m2)) {
        verdict = kPlanSkip;
        return ZkBridgePairTests::kNotAhead;
    }
    // The walk ends its touching with the library's goodbye.
    if (m1->mTemporaryDisabledStatus != 0 || m2->mTemporaryDisabledStatus != 0) {
        verdict = kPlanSerial;
        return ZkBridgePairTests::kNotAhead;
    }
    if (self.mOneWaveDt != 0 && !self.mOneWaveSort->IsModelEnabledHere(m1->mHandle) &&
        !self.mOneWaveSort->IsModelEnabledHere(m2->mHandle)) {
        verdict = kPlanSkip;
        return ZkBridgePairTests::kNotAhead;
    }
    // Plain models have no filter and test ahead; a pair that has no test
    // function yet is left to the walk (it only sets the empty test, with
    // a message in the debug configuration).
    if (!ZkBridgePairTests::mayTestAhead(pair, self.mOneWaveDt)) {
        verdict = kPlanSerial;
        return ZkBridgePairTests::kNotAhead;
    }
    if (!bodiesEnablePair(m1, m2, self.mSensorSensorSubscribed, self.mSensorOtherSubscribed,
                          self.mAcceptNonDynamicPairCollision)) {
        verdict = static_cast<signed char>(kPlanAsleep | kPlanLibrary);
        return ZkBridgePairTests::kNotAhead;
    }
    verdict = static_cast<signed char>(kPlanTest | kPlanLibrary);
    return ZkBridgePairTests::kAheadRespond;
}

bool ZkBridge::isLibraryResponse(int id1, int id2) const
{
    const ZkResponseActive *active = mResponseTable.getEntry(id1, id2).getActive();
    bool answer = !active || typeid(*active) == typeid(ZkResponseBody_Body);
    if (answer && getListCount() > 0 && mNotifySubscribers)
        answer = !getIntersectSubscriberList(id1, id2, kIntersectStillTouching) &&
                 !getIntersectSubscriberList(id1, id2, kIntersectNewTouching) &&
                 !getIntersectSubscriberList(id1, id2, kIntersectStoppedTouching);
    return answer;
}

bool ZkBridge::libraryResponse(int id1, int id2)
{
    if (id1 == mLibraryIds[0] && id2 == mLibraryIds[1])
        return mLibraryAnswer;
    const bool answer = isLibraryResponse(id1, id2);
    mLibraryIds[0] = id1;
    mLibraryIds[1] = id2;
    mLibraryAnswer = answer;
    return answer;
}

bool ZkBridge::respondAhead(void *context, LokcModelPair *pair, LokcIntersectResult *result, int capacity)
{
    ZkBridge *self = static_cast<ZkBridge *>(context);
    // A result that may have been cut short is tested again by the walk.
    if (result->contactCount >= capacity - 1 && capacity <= ZkCollisionPairRequest::kMaxContactCount)
        return false;
    // A time of impact lowers the walk's safe time: the walk takes it.
    if (result->touch && result->timeOfImpact > 0)
        return false;
    const bool was = LokcModelPairGetWasIntersecting(pair) != 0;
    if (!result->touch && !was)
        return true; // no event: the walk has nothing to deliver
    ZkResponsePair &response = self->mResponseTable.getEntry(pair->model1->mResponseID, pair->model2->mResponseID);
    ZkResponseActive *active = response.getActive();
    // The plan offered only pairs whose active functor is the library's.
    if (active && !ZkResponseBody_Body::answersAlone(self, pair, result))
        return false;
    // The pair's touching state as the walk sets it (a flag of the pair's
    // own), then its response.
    // Written only when it changes: the record shares its lines with other
    // pairs' records, which other threads test at the same time, and the
    // stepping thread reads it again when it reads next step's pairs.
    if (was != (result->touch != 0))
        LokcModelPairSetWasIntersecting(pair, result->touch ? 1 : 0);
    if (active)
        (*active)(self, pair, result, self->mSpace, self->mWorld, &response);
    return true;
}

int ZkBridge::touchEvent(LokcModelPair *pair, int touch, double timeOfImpact)
{
    if (touch) {
        if (timeOfImpact > 0 && timeOfImpact < mCollisionSafeTime)
            mCollisionSafeTime = timeOfImpact;
        if (LokcModelPairGetWasIntersecting(pair))
            return kIntersectStillTouching;
        LokcModelPairSetWasIntersecting(pair, 1);
        return kIntersectNewTouching;
    }
    if (LokcModelPairGetWasIntersecting(pair)) {
        LokcModelPairSetWasIntersecting(pair, 0);
        return kIntersectStoppedTouching;
    }
    return -1;
}

bool ZkBridge::pairLeavesSpace(const LokcModel *m1, const LokcModel *m2) const
{
    if (m1->mSpace != mSpace || m2->mSpace != mSpace)
        return true;
    return !mLeaving.empty() && (isModelLeaving(m1) || isModelLeaving(m2));
}

bool ZkBridge::walkEnablesPair(int k, bool planned, LokcModel *m1, LokcModel *m2)
{
    const int answer = planned ? mFilterAnswers[static_cast<size_t>(k - mPairContainer->helloStart)] : -1;
    if (answer == 0)
        return false;
    if (answer < 0 && !filtersEnablePair(m1, m2))
        return false;
    return bodiesEnablePair(m1, m2, mSensorSensorSubscribed, mSensorOtherSubscribed, mAcceptNonDynamicPairCollision);
}

void ZkBridge::handleCollisions(ZkReal dt)
{
    mCollisionSafeTime = dt;
    LokcModelPair **pairs = mPairContainer->array;
    const int begin = mPairContainer->helloStart;
    const int end = mPairContainer->stayEnd;
    const bool planned = planPairTests(dt, begin, end);
    const bool marked = planned && mAnswersMarked;
    for (int k = begin; k < end; ++k) {
        LokcModelPair *pair = pairs[k];
        // Answered on a worker: tested, its touching state set and its
        // response made there (marked in mVerdicts, or else found in the
        // list). Before it in the walk nothing called host code, which alone
        // takes models out, disables them or moves them; the library's
        // responses only wake bodies. So the pair is still in the space and
        // enabled, and nothing is left to do.
        if (marked && mVerdicts[static_cast<size_t>(k - begin)] == kPlanAnswered)
            continue;
        int touch = 0;
        double timeOfImpact = 0;
        if (planned && !marked && mPairTests->takeAnswered(k, pair, &touch, &timeOfImpact))
            continue;
        LokcModel *m1 = pair->model1;
        LokcModel *m2 = pair->model2;
        if (pairLeavesSpace(m1, m2))
            continue;
        if (m1->mTemporaryDisabledStatus != 0 || m2->mTemporaryDisabledStatus != 0) {
            if (LokcModelPairGetWasIntersecting(pair)) {
                LokcModelPairSetWasIntersecting(pair, 0);
                ZkResponsePair &response = mResponseTable.getEntry(m1->mResponseID, m2->mResponseID);
                if (response.getGoodbye())
                    (*response.getGoodbye())(this, pair, mSpace, mWorld, &response);
            }
            continue;
        }
        if (dt != 0 && LokcModelIsFrozenNoCheck(m1) && LokcModelIsFrozenNoCheck(m2))
            continue;
        if (!walkEnablesPair(k, planned, m1, m2))
            continue;

        LokcIntersectResult result;
        LokcContact *buffer = nullptr;
        if (!intersect(k, pair, &result, dt, &buffer))
            continue;
        const int event = touchEvent(pair, result.touch, result.timeOfImpact);
        if (event >= 0)
            dispatchResponse(pair, &result, static_cast<ZkIntersectEventType>(event));
        LokPoolPutStruct(mContactPool, buffer);
    }
    if (mPairTests)
        mPairTests->clear();
    notifyFrozenPairs();
}

void ZkBridge::notifyFrozenPairs()
{
    if (getListCount() == 0 || !mStaySubscribed)
        return;
    int count = 0;
    LokcModelPair **frozen = LokcModelPairContainerGetFrozen(mPairContainer, &count);
    for (int k = 0; k < count; ++k) {
        LokcModelPair *pair = frozen[k];
        if (pair->model1->mSpace != mSpace || pair->model2->mSpace != mSpace)
            continue;
        if (!mLeaving.empty() && (isModelLeaving(pair->model1) || isModelLeaving(pair->model2)))
            continue;
        ZkSubscriberListResponse *list =
            getIntersectSubscriberList(pair->model1->mResponseID, pair->model2->mResponseID, kIntersectFrozenPair);
        if (!list)
            continue;
        LokcIntersectResult result;
        initEmptyResult(&result, pair);
        ZkIntersectResult wrapped(&result);
        list->notifyIntersect(kIntersectFrozenPair, &wrapped, nullptr);
    }
}

void ZkBridge::dispatchResponse(LokcModelPair *pair, LokcIntersectResult *result, ZkIntersectEventType event)
{
    const int id1 = pair->model1->mResponseID;
    const int id2 = pair->model2->mResponseID;
    ZkResponsePair &response = mResponseTable.getEntry(id1, id2);
    if (response.getActive())
        (*response.getActive())(this, pair, result, mSpace, mWorld, &response);
    if (getListCount() == 0 || !mNotifySubscribers)
        return;
    ZkSubscriberListResponse *list = getIntersectSubscriberList(id1, id2, event);
    if (!list)
        return;
    ZkIntersectResult wrapped(result);
    if (event == kIntersectStoppedTouching) {
        list->notifyDisjoint(event, &wrapped);
    } else {
        ZkDynamicsContactInput input(ZkDynamicsContact::fromContact(static_cast<LokdContactID>(pair->userData)));
        list->notifyIntersect(event, &wrapped, &input);
    }
}

void ZkBridge::updateRequests(ZkCollisionGeometry *geometry)
{
    // Read from the space's pair table, model by model: the change phase the
    // space is in between steps stays open, so transitions the host caused
    // since the last step stay pending for the next update. The pairs
    // re-pointed are those the last step started, staying or frozen (a pair
    // without a test function was never started, or has no test to ask).
    if (!geometry || !mSpace || !isPartInUniverse(geometry->getEntity()))
        return;
    LokcModel *model = geometry->getLokcModel();
    if (!model || model->mSpace != mSpace)
        return;
    LokcSpaceModelIterator iterator;
    LokcSpaceModelIteratorInit(&iterator);
    LokcModel *other = nullptr;
    while (LokcSpaceModelIteratorNext(mSpace, &iterator, &other)) {
        if (!other || other == model || isParticleModel(other))
            continue;
        LokcModelPair *pair = LokcSpaceGetModelPair(model, other);
        if (!pair || !pair->intersectFn)
            continue;
        ZkCollisionGeometry *otherGeometry = static_cast<ZkCollisionGeometry *>(other->mUserData);
        if (!otherGeometry || !isPartInUniverse(otherGeometry->getEntity()))
            continue;
        LokcModelPairSetRequest(pair, mRequestTable.getEntry(pair->model1->mRequestID, pair->model2->mRequestID));
    }
}

// ---- User contacts ----

ZkDynamicsContact *ZkBridge::createUserDynamicsContact(LokdBody *body1, LokdBody *body2,
                                                       const ZkContactMaterial *contactMaterial,
                                                       const double position[3], const double normal[3],
                                                       ZkReal penetration)
{
    LokdContactID contact = KdtContactCreate(mWorld);
    if (!contact)
        return nullptr;
    LokdContactSetBodies(contact, body1, body2);
    KdtConstraintWakeBodies(contact);
    KdtConstraintEnable(contact);
    LokdContactSetNormal(contact, normal[0], normal[1], normal[2]);
    LokdContactSetPosition(contact, position[0], position[1], position[2]);
    LokdContactSetPenetration(contact, penetration);
    LokdContactSetSurface(contact, 0);
    LokdContactSetWeakContact(contact, 0);
    LokdContactSetGroupIndex(contact, 0);
    if (contactMaterial)
        LokdContactSetParams(contact, *contactMaterial);
    mUserContacts.push_back(contact);
    return ZkDynamicsContact::fromContact(contact);
}

void ZkBridge::destroyUserContact(LokdContactID contact)
{
    KdtConstraintWakeBodies(contact);
    KdtConstraintDisable(contact);
    KdtContactDestroy(contact);
}

void ZkBridge::deleteUserDynamicsContact(ZkDynamicsContact *contact)
{
    if (!contact)
        return;
    LokdContactID id = contact->getContactID();
    for (auto it = mUserContacts.begin(); it != mUserContacts.end(); ++it) {
        if (*it == id) {
            mUserContacts.erase(it);
            destroyUserContact(id);
            return;
        }
    }
}

void ZkBridge::deleteAllUserDynamicsContacts()
{
    for (LokdContactID contact : mUserContacts)
        destroyUserContact(contact);
    mUserContacts.clear();
}

void ZkBridge::disableUserDynamicsContacts()
{
    for (LokdContactID contact : mUserContacts)
        ZkDynamicsContact::fromContact(contact)->enableContact(false);
}

// ---- Subscribers ----

void ZkBridge::addIntersectSubscriber(int id1, int id2, ZkIntersectEventType event, ZkIntersectSubscriber *subscriber,
                                      unsigned priority)
{
    ZkSubscriberListResponseHandler::addIntersectSubscriber(id1, id2, event, subscriber, priority);
    if (event == kIntersectFrozenPair) {
        mStaySubscribed = true;
        ++mStaySubscriberCount;
    }
    if (id1 == kResponseSensor || id2 == kResponseSensor) {
        if (id1 == id2) {
            mSensorSensorSubscribed = true;
            ++mSensorSensorSubscriberCount;
        } else {
            mSensorOtherSubscribed = true;
            ++mSensorOtherSubscriberCount;
        }
    }
}

bool ZkBridge::removeIntersectSubscriber(int id1, int id2, ZkIntersectEventType event,
                                         ZkIntersectSubscriber *subscriber)
{
    const bool removed = ZkSubscriberListResponseHandler::removeIntersectSubscriber(id1, id2, event, subscriber);
    if (!removed)
        return false;
    if (event == kIntersectFrozenPair && --mStaySubscriberCount <= 0) {
        mStaySubscriberCount = 0;
        mStaySubscribed = false;
    }
    if (id1 == kResponseSensor || id2 == kResponseSensor) {
        if (id1 == id2) {
            if (--mSensorSensorSubscriberCount <= 0) {
                mSensorSensorSubscriberCount = 0;
                mSensorSensorSubscribed = false;
            }
        } else if (--mSensorOtherSubscriberCount <= 0) {
            mSensorOtherSubscriberCount = 0;
            mSensorOtherSubscribed = false;
        }
    }
    return true;
}

void ZkBridge::removeAllIntersectSubscriber()
{
    ZkSubscriberListResponseHandler::removeAllIntersectSubscriber();
    mStaySubscribed = mSensorSensorSubscribed = mSensorOtherSubscribed = false;
    mStaySubscriberCount = mSensorSensorSubscriberCount = mSensorOtherSubscriberCount = 0;
}

} // namespace Zk
