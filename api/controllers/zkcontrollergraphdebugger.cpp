/*
 * Carries out the debugger's listener side and its controls for the application, with every flag
 * and the breakpoint list read or written under one mutex through the local Lock guard. The
 * application's calls (pause, stop, resume, stepOver, skip, setBreakpoints) only set flags and
 * return at once. skipController, called on the stepping thread before each controller, tests the
 * breakpoints, halts, and polls those flags until one of them releases it. stop and resume, like
 * skipController with onBreak, let go of the lock before calling their hook.
 */
#include "api/controllers/zkcontrollergraphdebugger.h"

#include "api/controllers/zkcontrollerbase.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/foundation/zkstringutils.h"

namespace Zk {

namespace {

// Holds the debugger's mutex for one scope (no lock without a mutex: memory
// ran out at construction).
class Lock {
public:
    explicit Lock(ZkMutex *mutex) : mMutex(mutex)
    {
        if (mMutex)
            ZkMutexLock(mMutex);
    }
    ~Lock()
    {
        if (mMutex)
            ZkMutexUnlock(mMutex);
    }

private:
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    ZkMutex *mMutex;
};

} // namespace

// The mutex is null when memory runs out; every Lock then does nothing, and the flags are read and
// written without locking.
ZkControllerGraphDebugger::ZkControllerGraphDebugger() : mMutex(ZkMutexCreate()) {}

ZkControllerGraphDebugger::~ZkControllerGraphDebugger()
{
    // Detaching first means the graph no longer calls this listener while the rest of the object
    // is torn down.
    detach();
    if (mMutex)
        ZkMutexDestroy(mMutex);
}

// The flag comes by reference so that its value is read while the lock is held, not copied before
// it is taken.
bool ZkControllerGraphDebugger::readFlag(const bool &flag) const
{
    Lock lock(mMutex);
    return flag;
}

bool ZkControllerGraphDebugger::isStopped() { return readFlag(mStopped); }
bool ZkControllerGraphDebugger::isPaused() const { return readFlag(mPaused); }
bool ZkControllerGraphDebugger::isStepping() const { return readFlag(mStepping); }
bool ZkControllerGraphDebugger::isSkipping() const { return readFlag(mSkipping); }

void ZkControllerGraphDebugger::attach()
{
    // Resuming first clears a stop left from an earlier session, which would otherwise keep
    // suppressing every update.
    resume();
    ZkControllerGraph *graph = ZkControllerGraph::currentInstance();
    if (graph)
        graph->setListener(this);
}

void ZkControllerGraphDebugger::detach()
{
    ZkControllerGraph *graph = ZkControllerGraph::currentInstance();
    // Another listener installed since is left in place.
    if (graph && graph->getListener() == this)
        graph->setListener(nullptr);
}

void ZkControllerGraphDebugger::pause()
{
    Lock lock(mMutex);
    mPaused = true;
}

void ZkControllerGraphDebugger::stop()
{
    {
        Lock lock(mMutex);
        // Clearing mPaused lets a halted skipController return false, so the halted controller is
        // still traversed; mStopped then makes isStopped suppress the following steps.
        mPaused = false;
        mStopped = true;
    }
    onStop();
}

void ZkControllerGraphDebugger::resume()
{
    {
        Lock lock(mMutex);
        mPaused = false;
        mStopped = false;
        mStepping = false;
        mSkipping = false;
    }
    onResume();
}

void ZkControllerGraphDebugger::stepOver()
{
    Lock lock(mMutex);
    mStepping = true;
}

void ZkControllerGraphDebugger::skip()
{
    Lock lock(mMutex);
    mSkipping = true;
}

ZkArray<ZkControllerGraphDebugger::Breakpoint> ZkControllerGraphDebugger::getBreakpoints() const
{
    Lock lock(mMutex);
    return mBreakpoints;
}

void ZkControllerGraphDebugger::setBreakpoints(const ZkArray<Breakpoint> &breakpoints)
{
    Lock lock(mMutex);
    mBreakpoints = breakpoints;
}

bool ZkControllerGraphDebugger::matches(const Breakpoint &breakpoint, ZkControllerBase *controller)
{
    if (breakpoint.activeAndDirtyOnly && !(controller->isActive() && controller->getDirty()))
        return false;
    return ZkStringUtils::match(breakpoint.pattern.c_str(), controller->getName(), false);
}

bool ZkControllerGraphDebugger::skipController(ZkControllerBase *controller)
{
    {
        Lock lock(mMutex);
        // Breakpoints are tested only when not already paused, so after pause() the next
        // controller halts with no breakpoint; the first matching breakpoint is enough.
        if (!mPaused) {
            for (const Breakpoint &breakpoint : mBreakpoints) {
                if (matches(breakpoint, controller)) {
                    mPaused = true;
                    break;
                }
            }
        }
        if (!mPaused)
            return false;
        // An earlier stepOver or skip counts for one halt only: after stepOver, mPaused stays
        // true, so the next call comes here, clears mStepping and halts before the next
        // controller.
        mStepping = false;
        mSkipping = false;
    }
    onBreak(controller);
    // resume or stop clears mPaused and stepOver sets mStepping (both return false, traversed);
    // skip returns true. Stepping is tested first, so when both are set the controller is
    // traversed.
    for (;;) {
        {
            Lock lock(mMutex);
            if (!mPaused || mStepping)
                return false;
            if (mSkipping)
                return true;
        }
        ZkThreadMicroSleep(100000);
    }
}

} // namespace Zk
