#include "api/simulation/zkframe.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <typeinfo>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcollisionpairrequest.h"
#include "api/collision/zkdistance.h"
#include "api/collision/zkgeometry.h"
#include "api/collision/zkintersectfilteraccept.h"
#include "api/collision/zkmaterialtable.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkthread.h"
#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "api/recording/dumpfilehelper.h"
#include "api/simulation/zknode.h"
#include "api/simulation/zkscenegraphinterface.h"
#include "api/simulation/zkstepperbase.h"
#include "kaglobals/include/kaprofile.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/convex/ixtrianglemeshconvex.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/primitives/ixtrianglelistlinesegment.h"
#include "kcd/src/primitives/kcdprimitives.h"
#include "kcd/src/util/kcdcompositegeometry.h"
#include "kcd/src/util/kcdcompositeinteractions.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkFrame *ZkFrame::s_ZkFrame = nullptr;

namespace {

// The class id of ZkUniverse: a registered stepper of this class also joins
// the universe list.
const int kUniverseClassID = 262;

// Lists of up to this many steppers are sorted by insertion sort, which keeps
// equal priorities in registration order; longer lists by std::sort.
const size_t kInsertionSortLimit = 32;

// The frame's single-precision constants.
const ZkReal kDefaultTimeStep = 0.05f;
const ZkReal kDefaultMinTimeStep = 0.0125f;
const ZkReal kDefaultMaxTimeStep = 0.05f;
const ZkReal kDefaultSmoothing = 0.9f;
const ZkReal kFallbackSmoothing = 0.1f;
const ZkReal kFrameDefaultContactTolerance = 0.001f;

// Room for host-defined geometry types beyond the built-in slots, and the
// collision models of the module's first pool block.
const int kExtraGeometryTypes = 20;
const int kFirstModelBlock = 20;
// Records of each shared pool's first block.
const int kFirstPoolBlock = 10;

template <typename Priority>
void sortByPriority(ZkArray<ZkStepperBase *> &list, Priority priority)
{
    const size_t n = list.size();
    if (n <= kInsertionSortLimit) {
        for (size_t i = 1; i < n; ++i) {
            ZkStepperBase *s = list[i];
            const int p = priority(s);
            size_t j = i;
            for (; j > 0 && priority(list[j - 1]) > p; --j)
                list[j] = list[j - 1];
            list[j] = s;
        }
        return;
    }
    std::sort(list.begin(), list.end(), [&](const ZkStepperBase *a, const ZkStepperBase *b) {
        return priority(a) < priority(b);
    });
}

#if defined(ZK_DEBUG)
void printLeakedBlock(size_t blockSize)
{
    ZkWarning(0, "Memory check: block of size=%d not deleted in zelkor\n", static_cast<int>(blockSize));
}
#endif

} // namespace

// ---- life of the frame ----

ZkFrame *ZkFrame::instance()
{
    if (!s_ZkFrame) {
        ZkFrame *frame = new ZkFrame();
        // A frame that lacks any of its shared resources would fail later,
        // far from the cause: it goes at once, and the next call tries again.
        if (frame && !frame->isComplete()) {
            delete frame;
            frame = nullptr;
        }
        if (!frame)
            ZkFatalError(0, "ZkFrame::instance: not enough memory for the frame.\n");
        s_ZkFrame = frame;
    }
    return s_ZkFrame;
}

ZkFrame *ZkFrame::currentInstance() { return s_ZkFrame; }

void ZkFrame::release()
{
    ZkFrame *frame = s_ZkFrame;
    if (frame)
        delete frame;
    s_ZkFrame = nullptr;
}

ZkFrame::ZkFrame()
    : mBodyPool(nullptr), mConstraintPool(nullptr), mNeedsBuild(true), mNextInternalID(1),
      mTimeStep(kDefaultTimeStep), mMinTimeStep(kDefaultMinTimeStep), mMaxTimeStep(kDefaultMaxTimeStep),
      mSmoothing(kDefaultSmoothing), mAutomatic(false), mTimer(nullptr), mMaxThreadCount(0),
      mSGInterface(nullptr), mMaterialTable(nullptr), mDefaultRequest(nullptr), mCollisionTime(0.0),
      mDynamicsTime(0.0), mPsDynamicsTime(0.0), mPsCollisionTime(0.0), mThreadPool(nullptr), mMemoryTracking(true),
      mWalking(false), mCollisionModule(false), mCollisionTypes(false), mWorkers(nullptr), mPreviousWorkers{nullptr, 0, nullptr}, mPreviousTracker{nullptr, nullptr, nullptr}
{
    setName("Frame");
    resetZkBaseCounter();
    ZkTimer::configure();
    mMaxThreadCount = static_cast<int>(ZkThreadGetCPUCount());

    // The collision module and the geometry types built so far, in the order
    // their pair tables expect.
    LokcInit(kExtraGeometryTypes, kFirstModelBlock);
    mCollisionModule = gLokcFramework != nullptr;
    if (mCollisionModule) {
        LokcRegisterPrimitiveTypes();
        LokcTriangleMeshRegisterType();
        LokcConvexMeshRegisterType();
        LokcRGHeightFieldRegisterType();
        mCollisionTypes = LokcTriangleMeshConvexRegister() != 0;
        LokcCompositeRegisterType();
        LokcCompositeRegisterInteractions();
        // Composite pair tests ask the elements' intersect filters.
        ZkInstallIntersectFilterAccept();
        LokcTriangleListRegisterLineSegment();
    }

    // The default pair request: the module's defaults, installed as the
    // module's default, then face normals first.
    mDefaultRequest = new ZkCollisionPairRequest();
    if (mDefaultRequest && mDefaultRequest->getLokcRequest()) {
        LokcRequestInit(mDefaultRequest->getLokcRequest());
        LokcSetDefaultRequest(mDefaultRequest->getLokcRequest());
        mDefaultRequest->setFaceNormalsFirst(true);
    }

    mBodyPool = static_cast<LokPool *>(ZkMemory::createZeroed(sizeof(LokPool)));
    mConstraintPool = static_cast<LokPool *>(ZkMemory::createZeroed(sizeof(LokPool)));
    if (mBodyPool)
        LokPoolInitDefault(mBodyPool, kFirstPoolBlock, static_cast<int>(sizeof(LokdBody)), 16);
    if (mConstraintPool)
        LokPoolInitDefault(mConstraintPool, kFirstPoolBlock, getLokdConstraintUnionSize(),
                           kLokdConstraintRecordAlignment);
    if (!mBodyPool || !mConstraintPool)
        ZkWarning(0, "ZkFrame::ZkFrame: not enough memory for the body and constraint pools.\n");

    mTimer = new ZkTimer();
    if (mTimer) {
        mTimer->reset();
        mTimer->start();
    }

    mMaterialTable = new ZkMaterialTable();
    if (!mMaterialTable)
        ZkWarning(0, "ZkFrame::ZkFrame: not enough memory for the material table.\n");

    KaProfileStartTiming(KaProfileMode{0, 0}, 0);
    setContactTolerance(kFrameDefaultContactTolerance);

    // The solver's waves reach the worker pool through the runtime's table.
    installWorkersTable();

    // From here on the frame exists for ZkBase: objects register with it.
    const ZkBaseTracker tracker = {this, trackerAdd, trackerRemove};
    mPreviousTracker = setZkBaseTracker(&tracker);
}

ZkFrame::~ZkFrame()
{
    // Steppers still registered go with the frame. The lists are emptied
    // first, so a stepper that unregisters itself in its destructor finds
    // nothing to change.
    // Taken over, not copied: a copy could fail and leave them alive.
    StepperList steppers;
    steppers.swap(mPhaseLists[ZkStepperBase::kPreStep]);
    for (StepperList &list : mPhaseLists)
        list.clear();
    mPsSteppers.clear();
    mUniverses.clear();
    for (ZkStepperBase *stepper : steppers)
        delete stepper;
    // Universes the host never registered outlive the frame as objects:
    // their engine side (the bodies and constraints they hold in the
    // frame's pools, their world and space) goes now, while the pools and
    // the collision module still exist.
    releaseUnregisteredUniverses();

    // The materials go while the frame still hears of deleted objects.
    delete mMaterialTable;
    mMaterialTable = nullptr;
    if (mDefaultRequest && mDefaultRequest->getLokcRequest() &&
        LokcGetDefaultRequest() == mDefaultRequest->getLokcRequest())
        LokcSetDefaultRequest(nullptr);
    delete mDefaultRequest;
    mDefaultRequest = nullptr;
    s_ZkFrame = nullptr;
    setZkBaseTracker(&mPreviousTracker);

    // The host is told of the objects it left alive in both configurations:
    // they outlive the frame, and whatever they reach of it is gone. The
    // pool report and the list by name are the debug configuration's.
    if (mMemoryTracking) {
#if defined(ZK_DEBUG)
        LokPoolReportLeaks(printLeakedBlock);
#endif
        if (!mInstances.empty()) {
            ZkWarning(0, "ZkFrame::~ZkFrame: ZkBase : %d object(s) leaking.\n", static_cast<int>(mInstances.size()));
#if defined(ZK_DEBUG)
            for (ZkBase *object : mInstances)
                ZkWarning(0, "name = %s (%s) \n", object->getName(), typeid(*object).name());
#endif
        }
    }

    if (mConstraintPool) {
        LokPoolDestroy(mConstraintPool);
        ZkMemory::destroy(mConstraintPool);
    }
    if (mBodyPool) {
        LokPoolDestroy(mBodyPool);
        ZkMemory::destroy(mBodyPool);
    }

    // Collision geometries and shapes the host still holds lose what the
    // module is about to free, so that deleting them later touches nothing.
    if (mCollisionModule) {
        ZkCollisionGeometry::_forgetAllLokcModels();
        ZkGeometry::_releaseAllLokcGeometries();
        // The next frame's module starts with an empty interaction table.
        _resetDistanceRegistration();
        LokcTerm();
    }

    delete mSGInterface;
    mSGInterface = nullptr;
    delete mTimer;
    KaProfileStopTiming();

    // Hand the engine's waves back before the pool goes.
    const KaWorkersAPIType current = KaWorkersGetAPI();
    if (current.context == this && current.run == runWave)
        KaWorkersSetAPI(&mPreviousWorkers);
    delete mWorkers;
    delete mThreadPool;
}

bool ZkFrame::isComplete() const
{
    return mCollisionModule && mCollisionTypes && mDefaultRequest && mDefaultRequest->getLokcRequest() && mBodyPool &&
           mConstraintPool && mTimer && mMaterialTable && mMaterialTable->getMaterialCount() > 0;
}

int ZkFrame::getNewInternalID(int n)
{
    if (n < 0 || n > INT_MAX - mNextInternalID) {
        ZkWarning(0, "ZkFrame::getNewInternalID: %d more ids do not fit after %d; none given.\n", n,
                  mNextInternalID);
        return -1;
    }
    const int id = mNextInternalID;
    mNextInternalID += n;
    return id;
}

// ---- memory tracking ----

void ZkFrame::trackerAdd(void *context, ZkBase *object) { static_cast<ZkFrame *>(context)->addZkBaseInstance(object); }

bool ZkFrame::trackerRemove(void *context, ZkBase *object)
{
    return static_cast<ZkFrame *>(context)->removeZkBaseInstance(object);
}

// Only a ZkBase constructor adds, and a live object is constructed once: the
// list takes it without looking for it first (which made building n objects
// cost n² / 2 comparisons). Removal looks from the newest end, where the
// temporaries of the class layer are, and keeps the order of the others.
void ZkFrame::addZkBaseInstance(ZkBase *object)
{
    if (mMemoryTracking && object)
        mInstances.push_back(object);
}

bool ZkFrame::removeZkBaseInstance(ZkBase *object)
{
    if (!mMemoryTracking)
        return false;
    for (size_t i = mInstances.size(); i-- > 0;)
        if (mInstances[i] == object) {
            mInstances.erase(mInstances.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

// ---- steppers ----

void ZkFrame::addStepper(ZkStepperBase *stepper)
{
    if (!stepper || hasStepper(stepper))
        return;
    stepper->setTimeStep(mTimeStep);
    for (StepperList &list : mPhaseLists)
        list.push_back(stepper);
    if (stepper->isOfClassType(kUniverseClassID))
        mUniverses.addUnique(stepper);
    sortSteppers();
}

bool ZkFrame::removeStepper(ZkStepperBase *stepper)
{
    if (!stepper)
        return false;
    mUniverses.remove(stepper);
    bool found = false;
    for (StepperList &list : mPhaseLists)
        found = list.remove(stepper);
    // A phase walking its copy does not call the stepper again.
    if (mWalking) {
        for (ZkStepperBase *&entry : mWalk)
            if (entry == stepper)
                entry = nullptr;
    }
    return found;
}

bool ZkFrame::hasStepper(ZkStepperBase *stepper) const
{
    for (ZkStepperBase *s : mPhaseLists[ZkStepperBase::kPreStep])
        if (s == stepper)
            return true;
    return false;
}

ZkStepperBase *ZkFrame::getStepper(int index) const
{
    const StepperList &list = mPhaseLists[ZkStepperBase::kPreStep];
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index] : nullptr;
}

int ZkFrame::getStepperCount() const { return static_cast<int>(mPhaseLists[ZkStepperBase::kPreStep].size()); }

int ZkFrame::getUniverseCount() const { return static_cast<int>(mUniverses.size()); }

void ZkFrame::sortSteppers()
{
    for (int phase = 0; phase < ZkStepperBase::kPhaseCount; ++phase)
        sortByPriority(mPhaseLists[phase], [phase](const ZkStepperBase *s) { return s->mPriority[phase]; });
}

void ZkFrame::addPsStepper(ZkStepperBase *stepper)
{
    if (!stepper)
        return;
    mPsSteppers.addUnique(stepper);
    addStepper(stepper);
}

bool ZkFrame::removePsStepper(ZkStepperBase *stepper)
{
    mPsSteppers.remove(stepper);
    return removeStepper(stepper);
}

ZkStepperBase *ZkFrame::getPsStepper(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mPsSteppers.size() ? mPsSteppers[index] : nullptr;
}

int ZkFrame::getPsStepperCount() const { return static_cast<int>(mPsSteppers.size()); }

// ---- stepping ----

bool ZkFrame::beginWalk(const StepperList &list, const char *phase)
{
    if (mWalking) {
        ZkWarning(0, "ZkFrame::%s: called while another phase of the frame runs; ignored.\n", phase);
        return false;
    }
    mWalk = list;
    mWalking = true;
    return true;
}

void ZkFrame::step()
{
    preStepUpdate();
    updateCollision();
    updateForcesAndAdvance();
    postStepUpdate();
}

void ZkFrame::preStepUpdate()
{
    mCollisionTime = 0.0;
    mDynamicsTime = 0.0;
    mPsDynamicsTime = 0.0;
    mPsCollisionTime = 0.0;
    if (mNeedsBuild)
        build();
    if (mAutomatic && mTimer) {
        const ZkReal measured = mTimer->stop();
        ZkReal h = measured * (1.0 - mSmoothing) + mSmoothing * mTimeStep;
        mTimer->start();
        if (h > mMaxTimeStep)
            h = mMaxTimeStep;
        else if (h < mMinTimeStep)
            h = mMinTimeStep;
        setTimeStep(h);
    }
    sceneGraphPreStep();
    if (!beginWalk(mPhaseLists[ZkStepperBase::kPreStep], "preStepUpdate"))
        return;
    for (size_t i = 0; i < mWalk.size(); ++i)
        if (ZkStepperBase *s = mWalk[i])
            s->preStepUpdate();
    endWalk();
}

void ZkFrame::updateCollision()
{
    if (!beginWalk(mPhaseLists[ZkStepperBase::kUpdateCollision], "updateCollision"))
        return;
    for (size_t i = 0; i < mWalk.size(); ++i)
        if (ZkStepperBase *s = mWalk[i])
            s->updateCollision();
    endWalk();
}

void ZkFrame::updateForcesAndAdvance()
{
    if (mTimeStep == 0.0)
        return;
    if (!beginWalk(mPhaseLists[ZkStepperBase::kUpdateForces], "updateForcesAndAdvance"))
        return;
    for (size_t i = 0; i < mWalk.size(); ++i)
        if (ZkStepperBase *s = mWalk[i])
            s->updateForces();
    endWalk();
    if (!beginWalk(mPhaseLists[ZkStepperBase::kAdvance], "updateForcesAndAdvance"))
        return;
    for (size_t i = 0; i < mWalk.size(); ++i)
        if (ZkStepperBase *s = mWalk[i])
            s->advance();
    endWalk();
}

void ZkFrame::postStepUpdate()
{
    if (!beginWalk(mPhaseLists[ZkStepperBase::kPostStep], "postStepUpdate"))
        return;
    for (size_t i = 0; i < mWalk.size(); ++i) {
        if (ZkStepperBase *s = mWalk[i]) {
            s->postStepUpdate();
            // The stepper may have removed itself in its post-step.
            if (mWalk[i]) {
                mCollisionTime += s->getCollisionTime();
                mDynamicsTime += s->getDynamicsTime();
            }
        }
    }
    endWalk();
    sceneGraphUpdateNodes();
}

void ZkFrame::updatePsForcesAndAdvance()
{
    if (!beginWalk(mPsSteppers, "updatePsForcesAndAdvance"))
        return;
    for (size_t i = 0; i < mWalk.size(); ++i)
        if (ZkStepperBase *s = mWalk[i])
            s->updateForces();
    for (size_t i = 0; i < mWalk.size(); ++i)
        if (ZkStepperBase *s = mWalk[i])
            s->advance();
    endWalk();
}

void ZkFrame::setTimeStep(ZkReal timeStep)
{
    if (!std::isfinite(timeStep)) {
        ZkWarning(0, "ZkFrame::setTimeStep: time step %g is not finite; ignored.\n", timeStep);
        return;
    }
    if (timeStep < 0.0) {
        setAutomaticTimeStep(true, kDefaultMinTimeStep, kDefaultMaxTimeStep, kDefaultSmoothing);
        return;
    }
    mTimeStep = timeStep;
    for (ZkStepperBase *s : mPhaseLists[ZkStepperBase::kPreStep])
        s->setTimeStep(timeStep);
}

void ZkFrame::setAutomaticTimeStep(bool on, ZkReal minTimeStep, ZkReal maxTimeStep, ZkReal smoothing)
{
    if (!std::isfinite(minTimeStep) || !std::isfinite(maxTimeStep) || minTimeStep < 0.0 || maxTimeStep < 0.0) {
        ZkWarning(0, "ZkFrame::setAutomaticTimeStep: bounds %g and %g must be finite and not negative; ignored.\n",
                  minTimeStep, maxTimeStep);
        return;
    }
    // Switched on, the step is clamped to [min, max]: a bound of 0 would
    // make steps of no time.
    if (on && (!(minTimeStep > 0.0) || !(maxTimeStep > 0.0))) {
        ZkWarning(0, "ZkFrame::setAutomaticTimeStep: bounds %g and %g must be above 0 to switch on; ignored.\n",
                  minTimeStep, maxTimeStep);
        return;
    }
    mAutomatic = on;
    mMinTimeStep = minTimeStep;
    mMaxTimeStep = maxTimeStep;
    mSmoothing = smoothing >= 0.0 && smoothing <= 1.0 ? smoothing : kFallbackSmoothing;
    if (on)
        mTimeStep = minTimeStep;
}

void ZkFrame::build()
{
    if (ZkSceneGraphInterface *sg = getSGInterface())
        sg->buildTraversal();
    mNeedsBuild = false;
}

void ZkFrame::sceneGraphPreStep()
{
    if (ZkSceneGraphInterface *sg = getSGInterface())
        sg->preStepUpdate();
}

void ZkFrame::sceneGraphUpdateNodes()
{
    if (ZkSceneGraphInterface *sg = getSGInterface())
        sg->updateAllNodes();
}

void ZkFrame::updateAllNodes() { sceneGraphUpdateNodes(); }

// ---- scene graph ----

void ZkFrame::setSGInterface(ZkSceneGraphInterface *sgInterface)
{
    if (mSGInterface != sgInterface)
        delete mSGInterface;
    mSGInterface = sgInterface;
}

ZkSceneGraphInterface *ZkFrame::getSGInterface()
{
    if (!mSGInterface) {
        mSGInterface = ZkGraphics::createSceneGraphInterface();
        if (!mSGInterface)
            ZkWarning(0, "ZkFrame::getSGInterface: not enough memory for the scene-graph interface.\n");
    }
    return mSGInterface;
}

ZkEntity *ZkFrame::getEntityFromNode(const ZkNode &node)
{
    ZkSceneGraphInterface *sg = getSGInterface();
    return sg ? sg->getEntityFromNode(node) : nullptr;
}

void ZkFrame::setTraversalOptimizeLevel(int level)
{
    if (ZkSceneGraphInterface *sg = getSGInterface())
        sg->setOptimizeLevel(level);
}

// ---- shared resources ----

void ZkFrame::setContactTolerance(ZkReal tolerance)
{
    // A tolerance that is not positive would make pair tests report only
    // penetrating contacts (or none): it is refused, not applied.
    if (!(tolerance > 0.0)) {
        ZkAssert(false, "ZkFrame::setContactTolerance: the contact tolerance must be larger than 0 (%g).\n",
                 tolerance);
        return;
    }
    LokcSetDefaultContactTolerance(tolerance);
    KaReal distance = 0.0, ratio = 0.0;
    LokcGetContactParameters(&distance, &ratio);
    LokcSetContactParameters(tolerance, ratio);
}

ZkReal ZkFrame::getContactTolerance() const { return LokcGetDefaultContactTolerance(); }

ZkThreadPool *ZkFrame::getThreadPool()
{
    if (!mThreadPool) {
        const unsigned count = mMaxThreadCount > 0 ? static_cast<unsigned>(mMaxThreadCount) : 0u;
        mThreadPool = ZkThreadPool::createNew(count, "ZkFrame ThreadPool");
        if (mThreadPool) {
            mWorkers = new ZkThreadPoolWorkers(mThreadPool);
            installWorkersTable();
        }
    }
    return mThreadPool;
}

void ZkFrame::setMaxThreadCount(int count)
{
    if (count < 0) {
        ZkWarning(0, "ZkFrame::setMaxThreadCount: thread count %d is negative; ignored.\n", count);
        return;
    }
    mMaxThreadCount = count;
    if (!mThreadPool)
        installWorkersTable();
}

void ZkFrame::installWorkersTable()
{
    unsigned threads = 0;
    if (mThreadPool)
        threads = mWorkers ? mThreadPool->getThreadCount() + 1 : 0;
    else if (mMaxThreadCount > 0)
        threads = static_cast<unsigned>(mMaxThreadCount) + 1;
    const KaWorkersAPIType api = {this, threads, runWave};
    const KaWorkersAPIType previous = KaWorkersSetAPI(&api);
    if (previous.context != this || previous.run != runWave)
        mPreviousWorkers = previous;
}

bool ZkFrame::runWave(void *context, const KaWorkUnit *units, int count, unsigned maxThreads)
{
    ZkFrame *frame = static_cast<ZkFrame *>(context);
    if (!frame->getThreadPool() || !frame->mWorkers)
        return false;
    return frame->mWorkers->run(units, count, maxThreads);
}

void ZkFrame::dumpMaterialPropertyTable(const char *path)
{
    DumpFileHelper file(path);
    if (mMaterialTable)
        mMaterialTable->dump(path);
}

void *ZkFrame::allocateMemory(size_t size) { return ZkMemory::create(size); }

void ZkFrame::destroyMemory(void *block) { ZkMemory::destroy(block); }

void ZkFrame::setWarningLevel(int level) { setZkWarningLevel(level); }

} // namespace Zk
