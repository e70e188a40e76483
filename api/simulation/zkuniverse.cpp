#include "api/simulation/zkuniverse.h"

#include <climits>

#include <cfloat>
#include <cstddef>

#include "api/collision/zkbridge.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkintersectrules.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zktimer.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverseconnector.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtbcl/src/kdtbclsoftness.h"

namespace Zk {

namespace {

// The space sorts on all three axes.
const int kAllAxes = 7;

// A contact of the world's pool forgets its bodies without touching them:
// they were records of the frame's body pool, gone with the frame.
void forgetReleasedBodies(void *record, void *)
{
    LokdBaseConstraint *c = static_cast<LokdBaseConstraint *>(record);
    if (c->bclH.typeId == kLokdConstraintTypeDestroyed)
        return;
    for (int i = 0; i < kLokdConstraintMaxBodies; ++i) {
        c->body[i] = nullptr;
        c->bodyLink[i] = LokdBodyLink{nullptr, nullptr, c};
    }
}
// Geometry type of particle-system models; their user data is not a
// collision geometry.
const int kUniverseParticleSystemType = 12;

// The collision geometry owning a model, or null.
ZkCollisionGeometry *universeGeometryOf(LokcModel *model)
{
    if (!model)
        return nullptr;
    LokcGeometry *geometry = LokcModelGetGeometry(model);
    if (geometry && geometry->mID == kUniverseParticleSystemType)
        return nullptr;
    return static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(model));
}

// The entity owning a body (its part), or null.
ZkEntity *entityOf(LokdBodyID body) { return body ? static_cast<ZkEntity *>(body->userData) : nullptr; }

// Applies f to the model of every collision-enabled geometry of the body's
// entity.
template <typename F>
void forEachEnabledModel(LokdBodyID body, F f)
{
    ZkEntity *entity = entityOf(body);
    if (!entity)
        return;
    for (int i = 0; i < entity->getCollisionGeometryCount(); ++i) {
        ZkCollisionGeometry *g = entity->getCollisionGeometry(i);
        if (g && g->getCollisionEnable() && g->getLokcModel())
            f(g->getLokcModel());
    }
}

} // namespace

// ---- construction ----

ZkUniverse::ZkUniverse(int maxGeometries, int maxPairs, bool initPairDisabled)
    : mRootAssembly(nullptr), mStepping(false), mMaxGeometries(0), mWorld(nullptr), mSpace(nullptr),
      mBridge(nullptr), mCollisionTime(0.0), mDynamicsTime(0.0), mInitPairDisabled(initPairDisabled),
      mDefaultInternalIDSubscriber(nullptr), mDisabledCollisions(nullptr), mInCollisionPass(false),
      mGoodbyesPending(false), mUpdateWalkIndex(-1), mUpdateWalkEnd(0)
{
    mRootAssembly = new ZkAssembly();
    if (!mRootAssembly) {
        ZkFatalError(0, "ZkUniverse::ZkUniverse: not enough memory for the root assembly.\n");
        return;
    }
    createDisabledCollisions();
    mRootAssembly->setName("rootMechanism");
    UniverseConnector::connectAssembly(this, mRootAssembly);
    initialize(maxGeometries, maxPairs);
}

void ZkUniverse::initialize(int maxGeometries, int maxPairs)
{
    setPriorityPreStep(5);
    setPriorityUpdateCollision(5);
    setPriorityUpdateForces(5);
    setPriorityAdvance(5);
    setPriorityPostStep(5);
    if (ZkFrame *frame = ZkFrame::instance())
        frame->_universeCreated(this);
    setTimeStep(0.02);

    mWorld = KdtWorldCreate(1, 1);
    if (!mWorld) {
        ZkFatalError(0, "ZkUniverse::ZkUniverse: the dynamics world could not be created.\n");
        return;
    }
    KdtWorldSetEnableCallback(mWorld, bodyEnabled);
    KdtWorldSetDisableCallback(mWorld, bodyDisabled);
    KdtWorldSetCrossGroupingEnabled(mWorld, 1);

    if (ZkSolverParameters *group0 = ZkSolverParameters::fromRecord(KdtWorldGetSolverGroup(mWorld, 0))) {
        group0->constraintParameters = mWorld->constraintParameters;
        group0->korParameters = mWorld->korParameters;
    }
    setMaxSimultaneousSolverCount(8);

    // ((n + 1) / 2) * 2: the space wants an even model count (the largest
    // even int for a count that would overflow on rounding up).
    // The counts size the space's first blocks; a count below 1 is no
    // capacity at all, and the host is told which one was replaced.
    if (maxGeometries < 1 || maxPairs < 1)
        ZkWarning(0, "ZkUniverse::ZkUniverse: the capacities of %d collision geometries and %d pairs must be at "
                     "least 1; 1 is used for a smaller one.\n", maxGeometries, maxPairs);
    if (maxGeometries < 1)
        maxGeometries = 1;
    mMaxGeometries = maxGeometries >= INT_MAX - 1 ? INT_MAX - 1 : (maxGeometries + 1) / 2 * 2;
    if (maxPairs < 1)
        maxPairs = 1;
    mSpace = LokcAxisSortCreate(kAllAxes, mMaxGeometries, maxPairs, mInitPairDisabled ? 1 : 0);
    if (!mSpace)
        ZkFatalError(0, "ZkUniverse::ZkUniverse: the collision space for %d models and %d pairs could not be created.\n",
                     mMaxGeometries, maxPairs);

    setAutoSleep(true);
    mStepping = false;
    createBridge(maxPairs);
}

ZkUniverse::~ZkUniverse()
{
    // A universe the host deletes leaves the frame, which would otherwise
    // delete it a second time when it is released.
    if (ZkFrame *frame = ZkFrame::currentInstance()) {
        frame->removeUniverse(this);
        frame->_universeDeleted(this);
    }
    mStepping = false;
    // The rules leave the collection's subscribers before the tree goes.
    delete mIntersectRules;
    mIntersectRules = nullptr;
    if (mRootAssembly) {
        UniverseConnector::disconnectAssembly(mRootAssembly);
        delete mRootAssembly;
        mRootAssembly = nullptr;
    }
    destroyEngine();
    // Last: the parts leaving with the root assembly unregistered their
    // geometries from it. It deletes the fluid states it still holds.
    destroyFluidUpdate();
}

void ZkUniverse::_releaseEngine()
{
    // The frame goes while the host still holds this universe: the tree
    // leaves it (its parts give their bodies back to the frame's pool), and
    // what lives in the frame's pools or the collision module goes now.
    // The objects stay; the destructor later finds nothing of the engine.
    mStepping = false;
    if (mRootAssembly)
        UniverseConnector::disconnectAssembly(mRootAssembly);
    destroyEngine();
}

void ZkUniverse::destroyEngine()
{
    destroyDisabledCollisions();
    // Deleted after the frame was released: the bodies the world's contacts
    // name went with the frame's pool, and the contacts' links to them must
    // not be followed when the contacts and the world go. (While the frame
    // releases this universe's engine it is still the current frame, and its
    // pool still holds the bodies.)
    if (mWorld && !ZkFrame::currentInstance())
        LokPoolForEachRecord(&mWorld->constraintPool, forgetReleasedBodies, nullptr);
    destroyBridge();
    if (mWorld)
        KdtWorldDestroy(mWorld);
    mWorld = nullptr;
    if (mSpace)
        LokcSpaceDestroy(mSpace);
    mSpace = nullptr;
}

void ZkUniverse::configure()
{
#if defined(ZK_DEBUG)
    ZkInfo(0, "ZkUniverse::configure: This method is obsolete.\n");
#endif
}

// ---- frame ----

void ZkFrame::addUniverse(ZkUniverse *universe) { addStepper(universe); }

void ZkFrame::_universeCreated(ZkUniverse *universe)
{
    if (universe)
        mLiveUniverses.addUnique(universe);
}

void ZkFrame::_universeDeleted(ZkUniverse *universe) { mLiveUniverses.remove(universe); }

void ZkFrame::releaseUnregisteredUniverses()
{
    // Taken over first: a universe's teardown must find no list to change.
    ZkArray<ZkUniverse *> alive;
    alive.swap(mLiveUniverses);
    for (ZkUniverse *universe : alive)
        universe->_releaseEngine();
}

bool ZkFrame::removeUniverse(ZkUniverse *universe) { return removeStepper(universe); }

ZkUniverse *ZkFrame::getUniverse(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mUniverses.size() ? static_cast<ZkUniverse *>(mUniverses[index])
                                                                         : nullptr;
}

int ZkFrame::visit(ZkVisitor *visitor)
{
    int result = ZkVisitor::kContinue;
    for (size_t i = 0; i < mUniverses.size(); ++i) {
        result = static_cast<ZkUniverse *>(mUniverses[i])->visit(visitor);
        if (result == ZkVisitor::kStop)
            break;
    }
    return result;
}

// ---- content ----

bool ZkUniverse::isComplete(const char *who) const
{
    if (mRootAssembly && mWorld && mSpace && mBridge)
        return true;
    ZkWarning(0, "%s: the universe is incomplete (memory ran out while it was built); call ignored.\n", who);
    return false;
}

bool ZkUniverse::addEntity(ZkEntity *entity)
{
    if (!isComplete("ZkUniverse::addEntity") || !mRootAssembly->addEntity(entity))
        return false;
    mCollection.notifyCollection(this, ZkEntityConstraintCollectionBase::kEntityAdded, entity);
    return true;
}

bool ZkUniverse::removeEntity(ZkEntity *entity)
{
    mCollection.notifyCollection(this, ZkEntityConstraintCollectionBase::kEntityAboutToBeRemoved, entity);
    if (!mRootAssembly || !mRootAssembly->removeEntity(entity))
        return false;
    mCollection.notifyCollection(this, ZkEntityConstraintCollectionBase::kEntityRemoved, entity);
    return true;
}

bool ZkUniverse::addAssembly(ZkAssemblyBase *assembly)
{
    if (!assembly || assembly->hasParent() || !isComplete("ZkUniverse::addAssembly"))
        return false;
    mRootAssembly->addAssembly(assembly);
    // The root assembly refuses (with a fatal error) an assembly that is in
    // a universe or holds the root: the answer says whether it was attached.
    return assembly->getParent() == mRootAssembly;
}

bool ZkUniverse::removeAssembly(ZkAssemblyBase *assembly)
{
    if (!assembly || !mRootAssembly)
        return false;
    mRootAssembly->removeAssembly(assembly);
    return true;
}

ZkCompositeController *ZkUniverse::getControllerInterface()
{
    return mRootAssembly ? mRootAssembly->getControllerInterface() : nullptr;
}

void ZkUniverse::updateCollisionGeometryTransforms()
{
    if (mRootAssembly)
        mRootAssembly->updateCollisionGeometryTransforms();
}

void ZkUniverse::updateAnimatedEntities()
{
    if (mRootAssembly)
        mRootAssembly->updateAnimatedEntities();
}

// ---- bodies and models ----

void ZkUniverse::insertLokdBody(LokdBody *body)
{
    if (mStepping)
        ZkWarning(0, "ZkUniverse insert part: cannot be called while stepping (check intersect subscribers).\n");
    if (mWorld && body)
        KdtWorldInsertBody(mWorld, body);
}

bool ZkUniverse::insertLokcModel(LokcModel *model)
{
    if (mStepping)
        ZkWarning(0, "ZkUniverse insert collision geometry: cannot be called while stepping (check intersect "
                     "subscribers).\n");
    if (!mSpace || !model)
        return false;
    if (mInCollisionPass) {
        mDeferredModels.addUnique(model);
        return true;
    }
    return insertNow(model);
}

bool ZkUniverse::insertNow(LokcModel *model)
{
    if (!LokcSpaceInsertModel(mSpace, model))
        return false;
    if (ZkCollisionGeometry *g = universeGeometryOf(model))
        mCollection.notifyCollection(this, ZkEntityConstraintCollectionBase::kCollisionGeometryAdded, g);
    return true;
}

void ZkUniverse::endCollisionPass()
{
    mInCollisionPass = false;
    if (mGoodbyesPending) {
        mGoodbyesPending = false;
        runPendingGoodbyes();
    }
    while (!mDeferredModels.empty()) {
        LokcModel *model = mDeferredModels.front();
        mDeferredModels.erase(mDeferredModels.begin());
        if (!insertNow(model))
            ZkWarning(0, "ZkUniverse insert collision geometry: the space refused a model inserted while "
                         "stepping.\n");
    }
}

bool ZkUniverse::removeLokcModel(LokcModel *model)
{
    if (mStepping)
        ZkWarning(0, "ZkUniverse remove collision geometry: cannot be called while stepping (check intersect "
                     "subscribers).\n");
    if (!model)
        return false;
    // A model still waiting for the end of the walk never entered the space.
    if (mDeferredModels.remove(model))
        return true;
    // While the bridge walks the pairs the model only notes its removal: the
    // space leaves its change phase closed under the walk, and the model
    // leaves it (with its goodbyes) once the walk is over.
    const bool removed = (mBridge && mBridge->isWalkingPairs() && ZkBridge::deferModelRemoval(model)) ||
                         LokcSpaceRemoveModel(model) != 0;
    if (removed) {
        if (mInCollisionPass)
            mGoodbyesPending = true;
        else
            runPendingGoodbyes();
        if (ZkCollisionGeometry *g = universeGeometryOf(model))
            mCollection.notifyCollection(this, ZkEntityConstraintCollectionBase::kCollisionGeometryRemoved, g);
    }
    return removed;
}

int ZkUniverse::getCollisionGeometryCount() const
{
    // Models removed during the pair walk count as gone.
    return mSpace ? LokcSpaceGetModelCount(mSpace) - (mBridge ? mBridge->getLeavingModelCount() : 0) : 0;
}

void ZkUniverse::bodyEnabled(LokdBodyID body) { forEachEnabledModel(body, LokcSpaceEnableModel); }

void ZkUniverse::bodyDisabled(LokdBodyID body) { forEachEnabledModel(body, LokcSpaceDisableModel); }

// ---- update subscribers ----

void ZkUniverse::addUpdateSubscriber(UpdateSubscriber *subscriber)
{
    if (subscriber)
        mUpdateSubscribers.push_back(subscriber);
}

void ZkUniverse::removeUpdateSubscriber(UpdateSubscriber *subscriber)
{
    for (size_t i = 0; i < mUpdateSubscribers.size(); ++i) {
        if (mUpdateSubscribers[i] != subscriber)
            continue;
        mUpdateSubscribers.erase(mUpdateSubscribers.begin() + static_cast<std::ptrdiff_t>(i));
        // During the walk: the ones after it move down one place, and so
        // does the walk (the one removed, if still to come, is not run).
        const int removed = static_cast<int>(i);
        if (removed <= mUpdateWalkIndex)
            --mUpdateWalkIndex;
        if (removed < mUpdateWalkEnd)
            --mUpdateWalkEnd;
        return;
    }
}

bool ZkUniverse::containsUpdateSubscriber(UpdateSubscriber *subscriber) const
{
    for (UpdateSubscriber *s : mUpdateSubscribers)
        if (s == subscriber)
            return true;
    return false;
}

ZkUniverse::UpdateSubscriber *ZkUniverse::getUpdateSubscriber(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mUpdateSubscribers.size() ? mUpdateSubscribers[index]
                                                                                 : nullptr;
}

void ZkUniverse::runUpdateSubscribers()
{
    // In place, by index: a subscriber may remove itself or another while it
    // runs (removeUpdateSubscriber moves the walk back), and one added runs
    // from the next step on, as those present when the walk began run now.
    // A walk started from inside one (a subscriber stepping again) keeps the
    // outer walk's place.
    const int outerIndex = mUpdateWalkIndex, outerEnd = mUpdateWalkEnd;
    mUpdateWalkEnd = static_cast<int>(mUpdateSubscribers.size());
    for (mUpdateWalkIndex = 0; mUpdateWalkIndex < mUpdateWalkEnd; ++mUpdateWalkIndex)
        mUpdateSubscribers[static_cast<size_t>(mUpdateWalkIndex)]->update(this);
    mUpdateWalkIndex = outerIndex;
    mUpdateWalkEnd = outerEnd;
}

// ---- dynamics world settings ----

void ZkUniverse::setGravity(const ZkVector3 &g) { setGravity(g[0], g[1], g[2]); }

void ZkUniverse::setGravity(ZkReal x, ZkReal y, ZkReal z)
{
    if (mWorld)
        KdtWorldSetGravity(mWorld, x, y, z);
}

void ZkUniverse::getGravity(double g[3]) const
{
    KaVector3 v = {0.0, 0.0, 0.0};
    if (mWorld)
        KdtWorldGetGravity(mWorld, v);
    g[0] = v[0];
    g[1] = v[1];
    g[2] = v[2];
}

ZkVector3 ZkUniverse::getGravity() const
{
    double g[3];
    getGravity(g);
    return ZkVector3(g[0], g[1], g[2]);
}

void ZkUniverse::setAutoSleep(bool on)
{
    if (mWorld)
        KdtWorldSetAutoDisableMode(mWorld, on ? 1 : 0);
}

bool ZkUniverse::getAutoSleep() const { return mWorld && KdtWorldGetAutoDisable(mWorld) != 0; }

void ZkUniverse::resetDynamics()
{
    if (mWorld)
        KdtWorldResetDynamics(mWorld);
}

int ZkUniverse::getLastPartitionCount() const { return mWorld ? mWorld->partitionOutput.nPartitions : 0; }

int ZkUniverse::getSolverParametersCount() const { return mWorld ? KdtWorldGetSolverGroupCount(mWorld) : 0; }

ZkSolverParameters *ZkUniverse::getSolverParameters(int group)
{
    if (!mWorld || group < 0)
        return nullptr;
    if (group > kMaxSolverGroup) {
        ZkWarning(0, "ZkUniverse::getSolverParameters: solver group %d is beyond the largest group %d.\n", group,
                  static_cast<int>(kMaxSolverGroup));
        return nullptr;
    }
    const int existing = KdtWorldGetSolverGroupCount(mWorld);
    ZkSolverParameters *result = ZkSolverParameters::fromRecord(KdtWorldGetSolverGroup(mWorld, group));
    if (!result)
        return nullptr;
    // Groups made now copy group 0's blocks, not the world's defaults.
    if (group >= existing && existing > 0) {
        const ZkSolverParameters *group0 = ZkSolverParameters::fromRecord(KdtWorldGetSolverGroup(mWorld, 0));
        for (int i = existing; i <= group; ++i) {
            ::ZkSolverParameters *g = KdtWorldGetSolverGroup(mWorld, i);
            g->korParameters = group0->korParameters;
            g->constraintParameters = group0->constraintParameters;
        }
    }
    return result;
}

namespace {

// The reference step of the critical parameters: the time step, 1/60 s
// when it is 0.
ZkReal referenceStep(ZkReal h) { return h == 0.0 ? 1.0 / 60.0 : h; }

} // namespace

void ZkUniverse::setCriticalConstraintParameters(int group, ZkReal dampingRatio)
{
    // There is no group below 0 to fill.
    if (group < 0) {
        ZkWarning(0, "ZkUniverse::setCriticalConstraintParameters: solver group %d is negative; ignored.\n", group);
        return;
    }
    ZkSolverParameters *g = getSolverParameters(group);
    if (!g)
        return;
    LokdConstraintParameters &p = g->constraintParameters;
    KdtBclSetCriticalParameters(&p, p.linearCompliance, p.angularCompliance, referenceStep(getTimeStep()),
                                dampingRatio);
}

namespace {

LokdConstraintParameters criticalParameters(ZkReal stiffness, ZkReal dampingRatio, ZkReal h)
{
    // The largest double stands for a rigid constraint.
    const ZkReal compliance = stiffness == DBL_MAX ? 0.0 : 1.0 / stiffness;
    LokdConstraintParameters p = {};
    KdtBclSetCriticalParameters(&p, compliance, compliance, referenceStep(h), dampingRatio);
    return p;
}

} // namespace

ZkReal ZkUniverse::getCriticalDamping(ZkReal stiffness, ZkReal dampingRatio) const
{
    return criticalParameters(stiffness, dampingRatio, getTimeStep()).linearDamping;
}

ZkReal ZkUniverse::getCriticalLoss(ZkReal stiffness, ZkReal dampingRatio) const
{
    return criticalParameters(stiffness, dampingRatio, getTimeStep()).linearLoss;
}

void ZkUniverse::setPartitionerCrossGroupingDepth(int depth)
{
    if (!mWorld)
        return;
    if (depth == -1) {
        KdtWorldSetCrossGroupingEnabled(mWorld, 0);
        return;
    }
    KdtWorldSetCrossGroupingEnabled(mWorld, 1);
    KdtWorldSetPartitionerCrossGroupingDepth(mWorld, depth);
}

int ZkUniverse::getPartitionerCrossGroupingDepth() const
{
    if (!mWorld || !KdtWorldGetCrossGroupingEnabled(mWorld))
        return -1;
    return KdtWorldGetPartitionerCrossGroupingDepth(mWorld);
}

void ZkUniverse::setPartitionerMaxSecondarySize(int size)
{
    if (mWorld)
        KdtWorldSetPartitionerMaxSecondarySize(mWorld, size);
}

int ZkUniverse::getPartitionerMaxSecondarySize() const
{
    return mWorld ? KdtWorldGetPartitionerMaxSecondarySize(mWorld) : 0;
}

void ZkUniverse::setSolverThreadCount(int count)
{
    if (mWorld)
        KdtWorldSetSolverThreadCount(mWorld, count);
}

int ZkUniverse::getSolverThreadCount() const { return mWorld ? KdtWorldGetSolverThreadCount(mWorld) : 0; }

void ZkUniverse::setMaxSimultaneousSolverCount(int count)
{
    if (mWorld && count > 0)
        mWorld->maxSimultaneousSolvers = count;
}

int ZkUniverse::getMaxSimultaneousSolverCount() const { return mWorld ? mWorld->maxSimultaneousSolvers : 0; }

void ZkUniverse::setSolverMaxCouplingIteration(int count)
{
    if (mWorld)
        KdtWorldSetSolverMaxCouplingIteration(mWorld, count);
}

int ZkUniverse::getSolverMaxCouplingIteration() const
{
    return mWorld ? KdtWorldGetSolverMaxCouplingIteration(mWorld) : 0;
}

void ZkUniverse::setSolverCouplingTolerance(ZkReal tolerance)
{
    if (mWorld)
        KdtWorldSetSolverCouplingTolerance(mWorld, tolerance);
}

ZkReal ZkUniverse::getSolverCouplingTolerance() const
{
    return mWorld ? KdtWorldGetSolverCouplingTolerance(mWorld) : 0.0;
}

// ---- traversal ----

ZkVisitor::ReturnCode ZkUniverse::visit(ZkVisitor *visitor)
{
    if (!visitor)
        return ZkVisitor::kContinue;
    ZkVisitor::ReturnCode r = visitor->beginUniverse(this);
    if (r != ZkVisitor::kContinue)
        return r;
    if (mRootAssembly) {
        r = mRootAssembly->visit(visitor);
        if (r == ZkVisitor::kStop)
            return r;
    }
    return visitor->endUniverse(this);
}

// ---- stepping ----

void ZkUniverse::preStepUpdate()
{
    if (mRootAssembly)
        mRootAssembly->preStep();
    mStepping = true;
}

void ZkUniverse::updateCollision()
{
    ZkTimer timer;
    timer.start();
    if (mSpace)
        LokcSpacePathUpdateAll(mSpace, getTimeStep());
    runCollisionPass(getTimeStep());
    mCollisionTime = timer.stop() * 1000.0;
    runUpdateSubscribers();
    if (mRootAssembly)
        mRootAssembly->step();
}

void ZkUniverse::updateForces()
{
    ZkTimer timer;
    timer.start();
    if (mWorld)
        KdtWorldStep(mWorld, getTimeStep());
    mDynamicsTime = timer.stop() * 1000.0;
}

void ZkUniverse::postStepUpdate()
{
    mStepping = false;
    if (mRootAssembly)
        mRootAssembly->postStep();
    endOfStepContacts();
}

} // namespace Zk
