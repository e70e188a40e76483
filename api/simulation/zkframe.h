#ifndef ZKFRAME_H
#define ZKFRAME_H

#include <cstddef>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkbase.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zktimer.h"
#include "kaglobals/include/kapool.h"
#include "kaglobals/include/kaworkers.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkCollisionPairRequest;
class ZkEntity;
class ZkIntersectResult;
class ZkMaterialTable;
class ZkNode;
class ZkSceneGraphInterface;
class ZkStepperBase;
class ZkThreadPool;
class ZkThreadPoolWorkers;
class ZkUniverse;
class ZkVisitor;

// The process-wide root of the class layer, reached through instance(). It
// owns what every universe shares (the body and constraint pools, the
// material table, the default collision pair request, the worker pool, the
// scene-graph link and the collision module's set-up) and steps every
// registered stepper in four phases, each over its own list sorted by that
// phase's priority. Time steps are in seconds, measured times in
// milliseconds.
//
// Steppers added or removed while a phase runs: each phase walks a copy of
// its list taken when the phase starts, so the lists stay valid. A stepper
// added during a phase takes part from the next phase on; a stepper removed
// during a phase is not called again, also later in the same phase.
//
// Everything runs on the caller's thread without locks. The worker pool is
// lent to the constraint solver, and to the bridges' pair tests (which run
// ahead of their walk, ZkBridgePairTests), through the runtime's workers
// table, which the frame installs while it exists; the pool itself is
// created on the first wave handed over (or the first getThreadPool()).
class ZkFrame : public ZkBase {
    ZK_DECLARE_CLASS_TYPE(ZkFrame, 260, ZkBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // ---- life of the frame ----

    // The frame, created on first call. When memory for the frame or any of
    // its shared resources (collision module, pools, default pair request,
    // material table) runs out: the fatal error "ZkFrame::instance: not
    // enough memory for the frame.\n", nothing kept, and null when the
    // handler returns; the next call tries again.
    static ZkFrame *instance();
    // The frame, or null; never creates it.
    static ZkFrame *currentInstance();
    // Destroys the frame (when it exists) with every stepper still registered.
    // Collision geometries and shapes the host still holds lose their
    // collision models and module geometries (they stay usable as objects
    // without them): deleting them, or parts holding them, afterwards
    // touches nothing of the frame or the collision module. A universe
    // never registered with the frame outlives it as an object: its tree
    // leaves it and its world, space and bridge go with the frame, so
    // deleting it afterwards touches nothing of either.
    static void release();

    const char *getClassName() const override { return "ZkFrame"; }

    // The next internal id; the counter moves on by n (ids start at 1). A
    // negative n, or one that would overflow the counter, warns and gives -1.
    int getNewInternalID(int n);

    // ---- steppers ----

    // Registers a stepper: it takes the frame's time step and joins the five
    // phase lists, which are re-sorted. A stepper already registered (or null)
    // is left alone. A universe also joins the universe list.
    void addStepper(ZkStepperBase *stepper);
    // Unregisters a stepper (never deletes it); true when it was registered.
    bool removeStepper(ZkStepperBase *stepper);
    bool hasStepper(ZkStepperBase *stepper) const;
    // The registered steppers in pre-step order; null outside [0, count).
    ZkStepperBase *getStepper(int index) const;
    int getStepperCount() const;
    // Re-sorts the five phase lists by their priorities (ascending).
    void sortSteppers();

    // The same operations for universes (defined with the universe class).
    void addUniverse(ZkUniverse *universe);
    bool removeUniverse(ZkUniverse *universe);
    // The registered universes in registration order; null outside [0, count).
    ZkUniverse *getUniverse(int index) const;
    int getUniverseCount() const;
    // Every universe made while this frame lives, registered or not, so that
    // the frame can let go of those the host still holds when it goes.
    void _universeCreated(ZkUniverse *universe);
    void _universeDeleted(ZkUniverse *universe);

    // Particle steppers: also registered as steppers; the host steps their
    // forces and advance with updatePsForcesAndAdvance.
    void addPsStepper(ZkStepperBase *stepper);
    bool removePsStepper(ZkStepperBase *stepper);
    ZkStepperBase *getPsStepper(int index) const;
    int getPsStepperCount() const;

    // ---- stepping ----

    // preStepUpdate, updateCollision, updateForcesAndAdvance, postStepUpdate.
    void step();
    // Resets the time accumulators, builds the scene-graph traversal on the
    // first step, computes the automatic time step when it is on, runs the
    // scene-graph pre-step hook and every stepper's pre-step.
    void preStepUpdate();
    void updateCollision();
    // Nothing while the time step is 0; otherwise every stepper's forces,
    // then every stepper's advance.
    void updateForcesAndAdvance();
    // Every stepper's post-step, summing their collision and dynamics times;
    // then the scene-graph node update.
    void postStepUpdate();
    // Forces, then advance, of every particle stepper (not part of step()).
    void updatePsForcesAndAdvance();

    // x >= 0: stores x and hands it to every stepper (automatic mode, when on,
    // replaces it at the next pre-step). x < 0: switches the automatic time
    // step on with its defaults. NaN is refused with a warning.
    void setTimeStep(ZkReal timeStep);
    ZkReal getTimeStep() const { return mTimeStep; }
    // Stores the mode and the bounds; a smoothing outside [0, 1] becomes 0.1.
    // Switching on sets the frame's time step to the minimum (the steppers get
    // it at the next pre-step). Bounds that are NaN, infinite or negative, or
    // a bound of 0 when switching on, are refused with a warning and nothing
    // changes.
    void setAutomaticTimeStep(bool on, ZkReal minTimeStep, ZkReal maxTimeStep, ZkReal smoothing);
    bool getAutomaticTimeStep() const { return mAutomatic; }
    ZkReal getMinTimeStep() const { return mMinTimeStep; }
    ZkReal getMaxTimeStep() const { return mMaxTimeStep; }
    // The smoothing factor s of new = (1 - s) measured + s previous.
    ZkReal getTimeStepDelta() const { return mSmoothing; }

    // What the steppers spent in the last step, in milliseconds. The particle
    // accumulators are reset at every pre-step and nothing adds to them.
    ZkReal getCollisionTime() const { return mCollisionTime; }
    ZkReal getDynamicsTime() const { return mDynamicsTime; }
    ZkReal getPsCollisionTime() const { return mPsCollisionTime; }
    ZkReal getPsDynamicsTime() const { return mPsDynamicsTime; }

    // Builds the scene-graph traversal; the first pre-step calls it.
    void build();
    bool isBuilt() const { return !mNeedsBuild; }

    // ---- shared resources ----

    // The pools of dynamics body records and of constraint records.
    LokPool *getBodyPool() { return mBodyPool; }
    LokPool *getConstraintPool() { return mConstraintPool; }
    ZkMaterialTable *getMaterialTable() { return mMaterialTable; }
    void dumpMaterialPropertyTable(const char *path);
    ZkCollisionPairRequest *getDefaultCollisionPairRequest() { return mDefaultRequest; }

    // The contact tolerance (m) of new collision models and of contact
    // merging. A tolerance that is not positive is a fatal error and is not
    // applied.
    void setContactTolerance(ZkReal tolerance);
    ZkReal getContactTolerance() const;

    // The worker pool, created on first call with the maximum thread count.
    ZkThreadPool *getThreadPool();
    // Stores the thread count of a pool not yet created; a pool that exists
    // keeps its threads. A negative count is refused with a warning.
    void setMaxThreadCount(int count);
    int getMaxThreadCount() const { return mMaxThreadCount; }

    // The scene-graph adapter (deleted by the frame when replaced or with the
    // frame) and the operations of it the frame forwards.
    void setSGInterface(ZkSceneGraphInterface *sgInterface);
    ZkSceneGraphInterface *getSGInterface();
    void updateAllNodes();
    ZkEntity *getEntityFromNode(const ZkNode &node);
    void setTraversalOptimizeLevel(int level);

    // A pair test of two collision geometries outside stepping; the result is
    // left as it was when their bounds do not overlap.
    void intersectPair(const ZkCollisionGeometry *a, const ZkCollisionGeometry *b, ZkIntersectResult *result);
    void intersectPair(const ZkCollisionGeometry *a, const ZkCollisionGeometry *b, ZkCollisionPairRequest *request,
                       ZkIntersectResult *result);

    // The class layer's allocator.
    void *allocateMemory(size_t size);
    void destroyMemory(void *block);
    // The class layer's warning verbosity.
    void setWarningLevel(int level);

    // Visits the universes in registration order; stops when a visit returns
    // 2 and returns the last result (0 without universes).
    int visit(ZkVisitor *visitor);

    // Whether live ZkBase objects are listed (on at construction).
    void setEnableMemoryTracking(bool enabled) { mMemoryTracking = enabled; }
    bool getEnableMemoryTracking() const { return mMemoryTracking; }

protected:
    ZkFrame();
    ~ZkFrame() override;

    // Called for every ZkBase constructed and destroyed while the frame exists.
    void addZkBaseInstance(ZkBase *object);
    bool removeZkBaseInstance(ZkBase *object);

private:
    ZkFrame(const ZkFrame &) = delete;
    ZkFrame &operator=(const ZkFrame &) = delete;

    typedef ZkArray<ZkStepperBase *> StepperList;

    static void trackerAdd(void *context, ZkBase *object);
    static bool trackerRemove(void *context, ZkBase *object);
    static bool runWave(void *context, const KaWorkUnit *units, int count, unsigned maxThreads);
    void installWorkersTable();
    // Whether construction got every shared resource.
    bool isComplete() const;

    // Copies list into the walk copy; false (with a warning) while another
    // phase walks, which leaves the walk copy to it.
    bool beginWalk(const StepperList &list, const char *phase);
    void endWalk() { mWalking = false; }
    void sceneGraphPreStep();
    // Lets the universes still alive and never registered go of the frame's
    // pools and the collision module (defined with the universe class).
    void releaseUnregisteredUniverses();
    void sceneGraphUpdateNodes();

    // Phase lists, by phase index of ZkStepperBase.
    StepperList mPhaseLists[5];
    StepperList mUniverses;     // universes, as steppers, in registration order
    StepperList mPsSteppers;
    ZkArray<ZkUniverse *> mLiveUniverses; // registered or not, in creation order
    ZkArray<ZkBase *> mInstances;
    LokPool *mBodyPool;
    LokPool *mConstraintPool;
    bool mNeedsBuild;
    int mNextInternalID;
    ZkReal mTimeStep;
    ZkReal mMinTimeStep;
    ZkReal mMaxTimeStep;
    ZkReal mSmoothing;
    bool mAutomatic;
    ZkTimer *mTimer;
    int mMaxThreadCount;
    ZkSceneGraphInterface *mSGInterface;
    ZkMaterialTable *mMaterialTable;
    ZkCollisionPairRequest *mDefaultRequest;
    ZkReal mCollisionTime;
    ZkReal mDynamicsTime;
    ZkReal mPsDynamicsTime;
    ZkReal mPsCollisionTime;
    ZkThreadPool *mThreadPool;
    bool mMemoryTracking;

    // The walk copy of the running phase; removeStepper nulls entries in it.
    StepperList mWalk;
    bool mWalking;
    // Whether the constructor initialised the collision module and
    // registered its geometry types (false when memory ran out).
    bool mCollisionModule;
    bool mCollisionTypes;
    // Lends the pool to the engine's waves; created with the pool.
    ZkThreadPoolWorkers *mWorkers;
    KaWorkersAPIType mPreviousWorkers;
    ZkBaseTracker mPreviousTracker;

    static ZkFrame *s_ZkFrame;
};

} // namespace Zk

#endif
