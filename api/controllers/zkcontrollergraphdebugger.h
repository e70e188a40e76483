#ifndef ZKCONTROLLERGRAPHDEBUGGER_H
#define ZKCONTROLLERGRAPHDEBUGGER_H

#include <string>

#include "api/controllers/zkcontrollergraphlistener.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkthread.h"

namespace Zk {

// An interactive debugger of the controller graph's update, installed as
// the graph's listener. A user on another thread sets breakpoints on
// controller names; the stepping thread then halts before a matching
// controller (skipController) and waits, polling every 100 ms, until the
// user steps over it (it is traversed, and the update halts again before the
// next controller), skips it (not traversed; halts again before the next),
// resumes (the update runs on to the next matching breakpoint) or stops (the
// halted controller is traversed, the rest of the step runs without halting,
// and from the next step on every update is suppressed until resume).
//
// The application derives from it to show where the update halted (onBreak,
// onStop, onResume, onOrder); the library creates none. The flags and the
// breakpoints are read and written only under the debugger's mutex; the
// stepping thread holds no lock while it sleeps or calls the four hooks.
class ZkControllerGraphDebugger : public ZkControllerGraphListener {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // A name pattern ("*" any run of characters, "?" any one; case is
    // ignored) and whether it only halts at controllers that are active and
    // dirty. An empty pattern matches only an unnamed controller.
    struct Breakpoint {
        std::string pattern;
        bool activeAndDirtyOnly = false;
        Breakpoint() {}
        Breakpoint(const std::string &p, bool restricted) : pattern(p), activeAndDirtyOnly(restricted) {}
    };

    // All flags false, no breakpoints; a new mutex.
    ZkControllerGraphDebugger();
    // detach(), then the mutex is destroyed.
    ~ZkControllerGraphDebugger() override;

    // ---- listener ----
    void orderComputed(const ZkArray<ZkControllerBase *> &order) override { onOrder(order); }
    bool isStopped() override;
    void updateFinished() override {}
    // Runs on the stepping thread before each controller; see the class
    // comment. True: the controller is not traversed.
    bool skipController(ZkControllerBase *controller) override;
    void controllerUpdated(ZkControllerBase *) override {}

    // ---- for the application (any thread) ----

    // resume(); then, when the controller graph exists, installs this
    // debugger as its listener. Before the first controller exists there is
    // no graph, and attach installs nothing: call it again afterwards.
    void attach();
    // When the graph exists and listens to this debugger, removes the
    // listener.
    void detach();
    // Halts before the next controller of the update.
    void pause();
    // Releases a halted update and suppresses the following steps' updates
    // until resume; then onStop.
    void stop();
    // Clears every flag (the update runs on); then onResume.
    void resume();
    // While halted: traverse this controller and halt before the next.
    void stepOver();
    // While halted: pass over this controller without traversing it and
    // halt before the next.
    void skip();

    // A copy of the breakpoints; replaces them all.
    ZkArray<Breakpoint> getBreakpoints() const;
    void setBreakpoints(const ZkArray<Breakpoint> &breakpoints);

    bool isPaused() const;
    bool isStepping() const;
    bool isSkipping() const;

protected:
    // The update halted before controller (stepping thread).
    virtual void onBreak(ZkControllerBase *controller) = 0;
    virtual void onStop() = 0;
    virtual void onResume() = 0;
    // The order the graph computed for this step (stepping thread).
    virtual void onOrder(const ZkArray<ZkControllerBase *> &order) = 0;

private:
    ZkControllerGraphDebugger(const ZkControllerGraphDebugger &) = delete;
    ZkControllerGraphDebugger &operator=(const ZkControllerGraphDebugger &) = delete;

    bool readFlag(const bool &flag) const;
    static bool matches(const Breakpoint &breakpoint, ZkControllerBase *controller);

    ZkMutex *mMutex;
    ZkArray<Breakpoint> mBreakpoints;
    bool mPaused = false;
    bool mStopped = false;
    bool mStepping = false;
    bool mSkipping = false;
};

} // namespace Zk

#endif
