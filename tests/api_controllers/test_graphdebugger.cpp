/*
 * Tests ZkControllerGraphDebugger, which halts the controller graph's update at breakpoints.
 * RecordingDebugger records each halt under a mutex and signals a condition variable. That lets
 * the test thread wait while a frame step runs on a second thread, then resume, step over, skip or
 * stop it. The GraphDebugger fixture adds PortControllers A, B and C to the root composite; each
 * appends its name to updates when it updates. The tests cover attaching before any graph exists,
 * breakpoints that never halt, a pattern, stepping, and stop.
 */
#include "composite_support.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "api/controllers/zkcontrollergraphdebugger.h"

using namespace Zk;

namespace test_graphdebugger {

// Remembers where the update halted; the test thread waits for a halt with a
// bounded wait.
class RecordingDebugger : public ZkControllerGraphDebugger {
public:
    // Waits until the update has halted `count` times in all; false after
    // ten seconds.
    bool waitForBreaks(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for with a predicate returns the predicate's last value, so a timeout gives false.
        // The lock keeps breaks consistent with onBreak on the stepping thread.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return breaks.size() >= count; });
    }
    std::vector<std::string> breakNames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy taken under the lock, so the caller can read it while the step goes on.
        return breaks;
    }
    int stops = 0, resumes = 0, orders = 0;

protected:
    void onBreak(ZkControllerBase *controller) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Runs on the thread that steps the frame. The push and the notify happen under the lock,
        // so a waiter sees the new size when it wakes.
        breaks.push_back(controller->getName());
        changed.notify_all();
    }
    void onStop() override { ++stops; }
    void onResume() override { ++resumes; }
    void onOrder(const ZkArray<ZkControllerBase *> &) override { ++orders; }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> breaks;
};

using ZkArrayOfBreakpoints = ZkArray<ZkControllerGraphDebugger::Breakpoint>;

// Builds a ZkArray from a braced list one element at a time.
ZkArrayOfBreakpoints breakpoints(std::initializer_list<ZkControllerGraphDebugger::Breakpoint> list)
{
    ZkArrayOfBreakpoints result;
    for (const auto &b : list)
        result.push_back(b);
    return result;
}

struct GraphDebugger : UniverseControllerTest {
    void SetUp() override
    {
        UniverseControllerTest::SetUp();
        for (const char *name : {"A", "B", "C"}) {
            // Each controller logs its name into updates when updated. chain keeps them in the
            // order A, B, C in which they were added.
            PortController *p = new PortController(name, &updates);
            root->addController(p);
            chain.push_back(p);
        }
    }
    // One frame step on its own thread, as an application runs it.
    void stepInThread() { stepper = std::thread([] { ZkFrame::instance()->step(); }); }
    void join()
    {
        // Joins only when a step thread was started and not yet joined.
        if (stepper.joinable())
            stepper.join();
    }
    void dirtyAll()
    {
        for (PortController *p : chain)
            p->setDirty(true);
    }
    std::vector<std::string> updates;
    std::vector<PortController *> chain;
    std::thread stepper;
};

TEST(GraphDebuggerAlone, AttachBeforeAnyControllerInstallsNothing)
{
    // With no controller there is no current graph. attach then installs nothing but still reports
    // one resume.
    ASSERT_EQ(ZkControllerGraph::currentInstance(), nullptr);
    RecordingDebugger debugger;
    debugger.attach();
    EXPECT_EQ(ZkControllerGraph::currentInstance(), nullptr);
    EXPECT_EQ(debugger.resumes, 1);
}

TEST_F(GraphDebugger, BreakpointsThatDoNotMatchNeverHalt)
{
    RecordingDebugger debugger;
    debugger.attach();
    // attach makes the debugger the current graph's listener.
    EXPECT_EQ(ZkControllerGraph::currentInstance()->getListener(), &debugger);
    // No breakpoints: the whole update runs.
    ZkFrame::instance()->step();
    // Without breakpoints the step updates all three in the order they were added and reports one
    // computed order.
    EXPECT_EQ(updates, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(debugger.orders, 1);

    // Restricted breakpoints pass a clean or an inactive controller, and an
    // empty pattern matches no named controller.
    debugger.setBreakpoints(breakpoints({{"A", true}, {"B", true}, {"", false}}));
    // A is made clean and B inactive, so neither restricted breakpoint halts at them.
    chain[0]->setDirty(false);
    chain[1]->setEnable(false);
    for (PortController *p : chain)
        EXPECT_FALSE(debugger.skipController(p)) << p->getName();
    EXPECT_FALSE(debugger.isPaused());
    EXPECT_TRUE(debugger.breakNames().empty());
    debugger.detach();
    EXPECT_EQ(ZkControllerGraph::currentInstance()->getListener(), nullptr);
}

TEST_F(GraphDebugger, APatternHaltsAtANameInCapitalsUntilResumed)
{
    // The pattern is written in lower case, yet it halts at this upper-case name.
    chain[1]->setName("ABCx");
    RecordingDebugger debugger;
    debugger.attach();
    debugger.setBreakpoints(breakpoints({{"abc*", false}}));
    updates.clear();
    stepInThread();
    // The step blocks on its own thread at the halt while the test waits.
    ASSERT_TRUE(debugger.waitForBreaks(1));
    EXPECT_TRUE(debugger.isPaused());
    debugger.resume();
    // Joining before reading updates makes sure the stepping thread has finished writing the log.
    join();
    EXPECT_EQ(debugger.breakNames(), std::vector<std::string>{"ABCx"});
    // The controller halted at is still updated once the step resumes.
    EXPECT_EQ(updates, (std::vector<std::string>{"A", "ABCx", "C"}));
}

TEST_F(GraphDebugger, StepOverAndSkipPassOneControllerEach)
{
    RecordingDebugger debugger;
    debugger.attach();
    debugger.setBreakpoints(breakpoints({{"A", false}}));
    stepInThread();
    ASSERT_TRUE(debugger.waitForBreaks(1));
    debugger.stepOver();   // A is traversed, halt before B
    ASSERT_TRUE(debugger.waitForBreaks(2));
    debugger.skip();       // B is not, halt before C
    ASSERT_TRUE(debugger.waitForBreaks(3));
    debugger.resume();
    join();
    EXPECT_EQ(debugger.breakNames(), (std::vector<std::string>{"A", "B", "C"}));
    // After stepOver and skip the update halts at the next controller even though no breakpoint
    // names it. The skipped B never updates.
    EXPECT_EQ(updates, (std::vector<std::string>{"A", "C"}));
}

TEST_F(GraphDebugger, StopEmptiesTheFollowingStepsUntilResume)
{
    RecordingDebugger debugger;
    debugger.attach();
    debugger.setBreakpoints(breakpoints({{"B", false}}));
    stepInThread();
    ASSERT_TRUE(debugger.waitForBreaks(1));
    debugger.stop();   // B is traversed, the step ends without halting
    join();
    EXPECT_EQ(updates, (std::vector<std::string>{"A", "B", "C"}));
    // The stop notice came once, and the step that was halted still updated every controller.
    EXPECT_EQ(debugger.stops, 1);

    updates.clear();
    // All three are made dirty, so the empty log that follows comes from the stop and not from a
    // lack of work.
    dirtyAll();
    ZkFrame::instance()->step();
    EXPECT_TRUE(updates.empty());
    // Breakpoints are cleared before resuming because the next step runs on the test thread, where
    // nothing could release a halt.
    debugger.setBreakpoints(ZkArrayOfBreakpoints());
    debugger.resume();
    ZkFrame::instance()->step();
    EXPECT_EQ(updates, (std::vector<std::string>{"A", "B", "C"}));
}

} // namespace test_graphdebugger
