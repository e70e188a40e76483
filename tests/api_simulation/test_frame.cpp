/*
 * Tests for the frame singleton. They cover creation and release, default settings, ID blocks,
 * priority-ordered stepper phases, fixed and automatic time steps, the contact tolerance, the
 * worker pool and leak reports. They also cover the frame lock on its own, the scene-graph
 * adapter, allocation-free stepping and the material table. Tests get the frame from
 * ZkFrame::instance(), which creates it on first use; ZkFrame::release() destroys it together with
 * what it still owns. Each LoggingStepper appends "name.phase" entries to a shared Log, so a whole
 * call sequence is checked with one comparison.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "api/foundation/zkthread.h"
#include "api/foundation/zkthreadpool.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkframelock.h"
#include "api/simulation/zknode.h"
#include "api/simulation/zkscenegraphinterface.h"
#include "api_foundation/messagecapture.h"
#include "api_simulation/frame_test_util.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/util/kcdcompositegeometry.h"

namespace {

using Zk::ZkFrame;
using Zk::ZkFrameLock;
using Zk::ZkReal;
// Entries are appended in call order, so two logs compare equal only when the same phases ran in
// the same order.
typedef std::vector<std::string> Log;

// A plain object of the class layer, to watch the frame's instance list.
class Plain : public Zk::ZkBase {
public:
    // Building a Plain registers it with the frame, which gives it a serial-based name; the first
    // test relies on this.
    const char *getClassName() const override { return "Plain"; }
};

TEST_F(FrameTest, InstanceIsCreatedOnceAndAfterReleaseAFreshFrameStartsTheSerialsAgain)
{
    // currentInstance() never creates a frame, unlike instance(), so it shows whether one exists
    // at this point.
    EXPECT_EQ(ZkFrame::currentInstance(), nullptr);
    ZkFrame *frame = ZkFrame::instance();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(ZkFrame::instance(), frame);
    EXPECT_EQ(ZkFrame::currentInstance(), frame);
    EXPECT_STREQ(frame->getName(), "Frame");
    EXPECT_STREQ(frame->getClassName(), "ZkFrame");
    std::string firstName;
    {
        // Two objects alive together must get different names; the first name is kept for
        // comparison once the frame is rebuilt.
        Plain a, b;
        firstName = a.getName();
        EXPECT_NE(firstName, b.getName());
    }
    // After release, no frame exists until the next instance() call, so currentInstance() returns
    // null.
    ZkFrame::release();
    EXPECT_EQ(ZkFrame::currentInstance(), nullptr);

    // The serials start again: the first object of the new frame takes the
    // name the first object of the old one took.
    frame = ZkFrame::instance();
    EXPECT_STREQ(frame->getName(), "Frame");
    Plain first;
    EXPECT_EQ(first.getName(), firstName);
}

TEST_F(FrameTest, FreshFrameHoldsItsDefaults)
{
    ZkFrame *frame = ZkFrame::instance();
    // The defaults come from float constants, so they are compared with float literals widened to
    // double: 0.05f widened is not exactly 0.05.
    EXPECT_EQ(frame->getTimeStep(), static_cast<double>(0.05f));
    EXPECT_FALSE(frame->getAutomaticTimeStep());
    EXPECT_EQ(frame->getMinTimeStep(), static_cast<double>(0.0125f));
    EXPECT_EQ(frame->getMaxTimeStep(), static_cast<double>(0.05f));
    EXPECT_EQ(frame->getTimeStepDelta(), static_cast<double>(0.9f));
    EXPECT_EQ(frame->getContactTolerance(), static_cast<double>(0.001f));
    EXPECT_FALSE(frame->isBuilt());
    EXPECT_EQ(frame->getMaxThreadCount(), static_cast<int>(Zk::ZkThreadGetCPUCount()));
    ASSERT_NE(frame->getBodyPool(), nullptr);
    ASSERT_NE(frame->getConstraintPool(), nullptr);
    EXPECT_EQ(frame->getBodyPool()->alignment, 16);
    EXPECT_TRUE(frame->getEnableMemoryTracking());
    // The collision module holds the 13 built-in slots and 20 for the host,
    // with the types built so far registered.
    EXPECT_EQ(LokcGeometryGetTypeTableSize(), 33);
    // The primitives, the triangle mesh, the convex mesh, the height field
    // and the composite, whose id 11 is the highest yet.
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 12);
    EXPECT_TRUE(LokcGeometryTypeIsRegistered(LokcRGHeightFieldGetTypeId()));
    EXPECT_TRUE(LokcGeometryTypeIsRegistered(LokcCompositeGetTypeId()));
    EXPECT_TRUE(LokcGeometryTypeIsRegistered(LokcTriangleMeshGetTypeId()));
    EXPECT_TRUE(LokcGeometryTypeIsRegistered(LokcConvexMeshGetTypeId()));
    // Each call reserves a block of n consecutive IDs and returns its first ID. A block of 3 takes
    // 1 to 3, so the next single IDs are 4 and then 5.
    EXPECT_EQ(frame->getNewInternalID(3), 1);
    EXPECT_EQ(frame->getNewInternalID(1), 4);
    EXPECT_EQ(frame->getNewInternalID(1), 5);
    {
        MessageCapture messages;
        // A negative count, and a count too large to fit after the next free ID, are each refused
        // with -1 and one warning. Neither reserves anything, so a request for zero still returns
        // 6.
        EXPECT_EQ(frame->getNewInternalID(-1), -1);
        EXPECT_EQ(frame->getNewInternalID(2147483647), -1);
        EXPECT_EQ(messages.warnings.size(), 2u);
    }
    EXPECT_EQ(frame->getNewInternalID(0), 6);
}

TEST_F(FrameTest, PhasesRunInPriorityOrderAndEqualPrioritiesKeepRegistrationOrder)
{
    ZkFrame *frame = ZkFrame::instance();
    Log log;
    // The third argument sets the pre-step priority, which orders both getStepper and the pre
    // phase: B at 3 comes before A and C at 5. A and C tie, so they keep registration order. Only
    // C's post-step priority is changed.
    LoggingStepper *a = new LoggingStepper("A", &log, 5);
    LoggingStepper *b = new LoggingStepper("B", &log, 3);
    LoggingStepper *c = new LoggingStepper("C", &log, 5);
    c->setPriorityPostStep(1);
    frame->addStepper(a);
    frame->addStepper(b);
    frame->addStepper(c);
    frame->addStepper(a);  // already registered: listed once, no new time step
    // Registering a stepper hands it the frame's time step once; the repeated add leaves the count
    // at one.
    EXPECT_EQ(a->timeStepCalls, 1);
    EXPECT_EQ(a->getTimeStep(), frame->getTimeStep());
    ASSERT_EQ(frame->getStepperCount(), 3);
    EXPECT_EQ(frame->getStepper(0), b);
    EXPECT_EQ(frame->getStepper(1), a);
    EXPECT_EQ(frame->getStepper(2), c);
    // Indices outside 0..count-1 give null instead of failing.
    for (int bad : {-1, 3})
        EXPECT_EQ(frame->getStepper(bad), nullptr);
    EXPECT_EQ(frame->getUniverseCount(), 0);

    // The first step also builds the frame, as isBuilt() confirms below.
    frame->step();
    // The pre phase follows the sorted list (B, A, C). Collision, forces and advance run A, B, C,
    // which is registration order. The post phase starts with C after its post-step priority
    // change.
    const Log expected = {"B.pre",    "A.pre",      "C.pre",     "A.collision", "B.collision",
                          "C.collision", "A.forces", "B.forces",  "C.forces",    "A.advance",
                          "B.advance", "C.advance",  "C.post",    "A.post",      "B.post"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(frame->isBuilt());
    // Three post-steps of 1.5 ms collision and 2.5 ms dynamics each.
    EXPECT_DOUBLE_EQ(frame->getCollisionTime(), 4.5);
    EXPECT_DOUBLE_EQ(frame->getDynamicsTime(), 7.5);
    // No particle steppers are registered, so their timings stay at zero.
    EXPECT_EQ(frame->getPsCollisionTime(), 0.0);
    EXPECT_EQ(frame->getPsDynamicsTime(), 0.0);

    // removeStepper reports true only while the stepper is registered; the frame keeps no
    // reference afterwards.
    EXPECT_TRUE(frame->removeStepper(a));
    EXPECT_FALSE(frame->removeStepper(a));
    EXPECT_FALSE(frame->hasStepper(a));
    delete a;  // removal never deletes
}

TEST_F(FrameTest, LongListsAreSortedByPriority)
{
    ZkFrame *frame = ZkFrame::instance();
    std::vector<LoggingStepper *> steppers;
    for (int i = 0; i < 40; ++i) {
        // (i*7)%11 gives 0, 7, 3, 10, ... for i = 0, 1, 2, 3, so most insertions land inside the
        // list rather than at its end.
        steppers.push_back(new LoggingStepper(std::to_string(i), nullptr, (i * 7) % 11));
        frame->addStepper(steppers.back());
    }
    ASSERT_EQ(frame->getStepperCount(), 40);
    for (int i = 1; i < 40; ++i) {
        auto *prev = static_cast<LoggingStepper *>(frame->getStepper(i - 1));
        auto *next = static_cast<LoggingStepper *>(frame->getStepper(i));
        // Only non-decreasing order is checked; steppers with equal priorities may appear in any
        // order here.
        EXPECT_LE(prev->getPriorityPreStep(), next->getPriorityPreStep());
    }
}

TEST_F(FrameTest, ZeroTimeStepSkipsForcesAndAdvanceOnly)
{
    ZkFrame *frame = ZkFrame::instance();
    Log log;
    LoggingStepper *a = new LoggingStepper("A", &log);
    frame->addStepper(a);
    // A fixed time step reaches registered steppers at once, not at the next step.
    frame->setTimeStep(0.0);
    EXPECT_EQ(a->getTimeStep(), 0.0);
    frame->step();
    // A zero time step drops only the forces and advance phases; the pre, collision and post
    // phases still run.
    EXPECT_EQ(log, (Log{"A.pre", "A.collision", "A.post"}));
}

TEST_F(FrameTest, NegativeTimeStepSwitchesToAutomaticAndTheNextStepClampsAndPropagates)
{
    ZkFrame *frame = ZkFrame::instance();
    LoggingStepper *a = new LoggingStepper("A", nullptr);
    frame->addStepper(a);
    // A negative value turns automatic mode on and sets the frame's step to the minimum bound.
    // Steppers keep the old 0.05f until the next step passes the new value on.
    frame->setTimeStep(-1.0);
    EXPECT_TRUE(frame->getAutomaticTimeStep());
    EXPECT_EQ(frame->getTimeStep(), static_cast<double>(0.0125f));
    EXPECT_EQ(a->getTimeStep(), static_cast<double>(0.05f));  // not yet propagated
    frame->step();
    // After a step, the automatic value lies within the bounds and has been passed to the stepper.
    const double h = frame->getTimeStep();
    EXPECT_GE(h, static_cast<double>(0.0125f));
    EXPECT_LE(h, static_cast<double>(0.05f));
    EXPECT_EQ(a->getTimeStep(), h);

    // A fixed value set while automatic is on lasts until the next pre-step.
    frame->setTimeStep(0.3);
    // A fixed value reaches the stepper at once, but automatic mode stays on. The next step
    // therefore recomputes the value and brings it back under the maximum.
    EXPECT_EQ(a->getTimeStep(), 0.3);
    frame->step();
    EXPECT_LE(frame->getTimeStep(), static_cast<double>(0.05f));

    // Smoothing 0: the measured frame time itself, clamped at both ends.
    frame->setAutomaticTimeStep(true, 0.001, 0.002, 0.0);
    // Sleeping 5 ms makes the measured frame time exceed the 0.002 maximum, so with smoothing 0
    // the step is clamped to 0.002.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame->step();
    EXPECT_EQ(frame->getTimeStep(), 0.002);
    // A step that finishes far faster than 0.5 s is raised to the 0.5 minimum, and the stepper
    // receives it.
    frame->setAutomaticTimeStep(true, 0.5, 0.6, 0.0);
    frame->step();
    EXPECT_EQ(frame->getTimeStep(), 0.5);
    EXPECT_EQ(a->getTimeStep(), 0.5);
}

TEST_F(FrameTest, AutomaticTimeStepStoresItsBoundsAndMendsTheSmoothing)
{
    ZkFrame *frame = ZkFrame::instance();
    struct Case {
        double smoothing, stored;
    };
    // A smoothing value above 1, below 0 or NaN is stored as 0.1f; 0 and 1 are kept as given. Each
    // call also resets the step to the 0.01 minimum.
    for (const Case &c : {Case{1.5, 0.1f}, Case{-0.2, 0.1f}, Case{NAN, 0.1f}, Case{0.0, 0.0}, Case{1.0, 1.0}}) {
        frame->setAutomaticTimeStep(true, 0.01, 0.02, c.smoothing);
        EXPECT_EQ(frame->getTimeStepDelta(), c.stored) << c.smoothing;
        EXPECT_EQ(frame->getTimeStep(), 0.01);
        EXPECT_EQ(frame->getMinTimeStep(), 0.01);
        EXPECT_EQ(frame->getMaxTimeStep(), 0.02);
    }
    frame->setAutomaticTimeStep(false, 0.03, 0.04, 0.5);
    EXPECT_FALSE(frame->getAutomaticTimeStep());
    EXPECT_EQ(frame->getTimeStep(), 0.01);  // switching off keeps the time step
}

TEST_F(FrameTest, NonFiniteTimeStepsAndBadBoundsAreRefused)
{
    MessageCapture messages;
    ZkFrame *frame = ZkFrame::instance();
    LoggingStepper *a = new LoggingStepper("A", nullptr);
    frame->addStepper(a);
    frame->setTimeStep(0.02);
    // Each non-finite value is refused with one warning, which makes three in total. Unlike -1.0,
    // negative infinity does not switch on automatic mode, and the stepper keeps 0.02.
    for (double bad : {static_cast<double>(NAN), static_cast<double>(INFINITY), -static_cast<double>(INFINITY)}) {
        frame->setTimeStep(bad);
        EXPECT_EQ(frame->getTimeStep(), 0.02);
        EXPECT_EQ(a->getTimeStep(), 0.02);
        EXPECT_FALSE(frame->getAutomaticTimeStep());
    }
    EXPECT_EQ(messages.warnings.size(), 3u);
    struct Bounds {
        double min, max;
    };
    // Each pair has a non-finite or a negative bound. The whole request is refused with a warning,
    // so automatic mode stays off and the min bound and smoothing keep their defaults. Four more
    // warnings bring the total to seven.
    for (const Bounds &b : {Bounds{NAN, 0.1}, Bounds{0.01, INFINITY}, Bounds{-0.01, 0.1}, Bounds{0.01, -1.0}}) {
        frame->setAutomaticTimeStep(true, b.min, b.max, 0.5);
        EXPECT_FALSE(frame->getAutomaticTimeStep());
        EXPECT_EQ(frame->getMinTimeStep(), static_cast<double>(0.0125f));
        EXPECT_EQ(frame->getTimeStepDelta(), static_cast<double>(0.9f));
    }
    EXPECT_EQ(messages.warnings.size(), 7u);
}

// A stepper that, in its pre-step, removes one stepper and adds another.
class RegisteringStepper : public LoggingStepper {
public:
    using LoggingStepper::LoggingStepper;
    // The base call logs first, then this stepper changes the frame's list in the middle of the
    // pre phase. Clearing both pointers keeps the change to a single run.
    void preStepUpdate() override
    {
        LoggingStepper::preStepUpdate();
        if (toRemove)
            ZkFrame::instance()->removeStepper(toRemove);
        if (toAdd)
            ZkFrame::instance()->addStepper(toAdd);
        toRemove = toAdd = nullptr;
    }
    Zk::ZkStepperBase *toRemove = nullptr;
    Zk::ZkStepperBase *toAdd = nullptr;
};

TEST_F(FrameTest, SteppersAddedOrRemovedDuringAPhaseTakePartFromTheNextPhase)
{
    ZkFrame *frame = ZkFrame::instance();
    Log log;
    // Priorities put C (0) before A (1) before B (2). C joins during the pre phase and B leaves
    // during it, so neither runs in that phase.
    RegisteringStepper *a = new RegisteringStepper("A", &log, 1);
    LoggingStepper *b = new LoggingStepper("B", &log, 2);
    LoggingStepper *c = new LoggingStepper("C", &log, 0);
    frame->addStepper(a);
    frame->addStepper(b);
    a->toRemove = b;
    a->toAdd = c;
    // Its log entries are discarded on the next line, so only the phase calls below are compared.
    frame->updateCollision();  // outside a step: runs alone
    log.clear();
    frame->preStepUpdate();
    EXPECT_EQ(log, (Log{"A.pre"}));  // B removed before its turn, C not yet in
    frame->updateCollision();
    // Collision sees the changed list: A, then the newly added C, with B gone.
    EXPECT_EQ(log, (Log{"A.pre", "A.collision", "C.collision"}));
    // Removal does not delete b, so the test must. A and C are still registered and are deleted
    // when the frame is released.
    delete b;
}

TEST_F(FrameTest, ReleaseDeletesTheSteppersStillRegistered)
{
    ZkFrame *frame = ZkFrame::instance();
    // Each LoggingStepper destructor sets the flag it points to, so the test can observe deletion.
    bool aGone = false, bGone = false;
    LoggingStepper *a = new LoggingStepper("A", nullptr);
    LoggingStepper *b = new LoggingStepper("B", nullptr);
    a->destroyed = &aGone;
    b->destroyed = &bGone;
    frame->addStepper(a);
    frame->addPsStepper(b);
    // Adding b a second time is ignored, just as for normal steppers.
    frame->addPsStepper(b);
    EXPECT_EQ(frame->getPsStepperCount(), 1);
    EXPECT_EQ(frame->getPsStepper(0), b);
    EXPECT_EQ(frame->getPsStepper(1), nullptr);
    // Release deletes steppers still registered in both the normal list and the particle list.
    ZkFrame::release();
    EXPECT_TRUE(aGone);
    EXPECT_TRUE(bGone);
}

TEST_F(FrameTest, ParticleSteppersRunForcesThenAdvanceWhenTheHostAsks)
{
    ZkFrame *frame = ZkFrame::instance();
    Log log;
    LoggingStepper *a = new LoggingStepper("A", &log);
    LoggingStepper *p = new LoggingStepper("P", &log);
    LoggingStepper *q = new LoggingStepper("Q", &log);
    frame->addStepper(a);
    frame->addPsStepper(p);
    frame->addPsStepper(q);
    frame->setTimeStep(0.0);  // no zero test for particle steppers
    // All particle steppers run forces first, in registration order, and then advance. Stepper A
    // is not called.
    frame->updatePsForcesAndAdvance();
    EXPECT_EQ(log, (Log{"P.forces", "Q.forces", "P.advance", "Q.advance"}));
    EXPECT_TRUE(frame->removePsStepper(p));
    EXPECT_FALSE(frame->hasStepper(p));
    EXPECT_EQ(frame->getPsStepperCount(), 1);
    delete p;
}

TEST_F(FrameTest, ContactToleranceReachesTheCollisionModuleAndANonPositiveOneIsRefused)
{
    MessageCapture messages;
    ZkFrame *frame = ZkFrame::instance();
    // The tolerance is passed to the collision module as the contact distance; the ratio is read
    // back alongside it.
    frame->setContactTolerance(0.02);
    EXPECT_EQ(frame->getContactTolerance(), 0.02);
    KaReal distance = 0, ratio = 0;
    LokcGetContactParameters(&distance, &ratio);
    EXPECT_NEAR(distance, 0.02, 1e-15);
    EXPECT_NEAR(ratio, static_cast<double>(0.99f), 1e-15);
    // A tolerance that is not positive is reported and, unlike a stored
    // value, not applied: pair tests would otherwise report no touching pairs.
    for (double bad : {0.0, -0.01, static_cast<double>(NAN)}) {
        frame->setContactTolerance(bad);
        EXPECT_EQ(frame->getContactTolerance(), 0.02);
    }
    // Each refused value is reported through the fatal channel, which MessageCapture intercepts,
    // and the stored 0.02 is kept.
    EXPECT_EQ(messages.fatals.size(), 3u);
}

TEST_F(FrameTest, MaxThreadCountSetsThePoolOnlyUntilItExists)
{
    MessageCapture messages;
    ZkFrame *frame = ZkFrame::instance();
    // A negative count is refused with a warning.
    frame->setMaxThreadCount(-2);
    EXPECT_EQ(messages.warnings.size(), 1u);
    frame->setMaxThreadCount(2);
    // The first setting creates the pool: two workers plus the calling thread make three.
    EXPECT_EQ(KaWorkersGetThreadCount(), 3u);  // the caller and two workers
    Zk::ZkThreadPool *pool = frame->getThreadPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->getName(), "ZkFrame ThreadPool");
    EXPECT_EQ(pool->getThreadCount(), 2u);
    // Once the pool exists, a new maximum is only stored; the pool keeps its two threads.
    frame->setMaxThreadCount(5);
    EXPECT_EQ(frame->getMaxThreadCount(), 5);
    EXPECT_EQ(frame->getThreadPool(), pool);
    EXPECT_EQ(pool->getThreadCount(), 2u);
    EXPECT_EQ(KaWorkersGetThreadCount(), 3u);
    ZkFrame::release();
    // Release tears down the workers.
    EXPECT_EQ(KaWorkersGetThreadCount(), 0u);  // the serial table is back
}

// Objects the host left alive are counted in a warning in both
// configurations (they outlive the frame, and what they reach of it is
// gone); the debug configuration lists them by name as well.
TEST_F(FrameTest, LiveObjectsAreListedAndLeaksReportedInBothConfigurations)
{
    MessageCapture messages;
    ZkFrame::instance();
    // This object outlives the frame. The scoped one below is destroyed first, so the report
    // counts one object.
    Plain *leak = new Plain;
    leak->setName("kept");
    {
        Plain gone;
    }
    ZkFrame::release();
    // Both builds count the leak; the debug build adds a second warning that names it.
    ASSERT_EQ(messages.warnings.size(), kDebugBuild ? 2u : 1u);
    EXPECT_EQ(messages.warnings[0], "ZkFrame::~ZkFrame: ZkBase : 1 object(s) leaking.\n");
    if (kDebugBuild) {
        // rfind at position 0 is a prefix test.
        EXPECT_EQ(messages.warnings[1].rfind("name = kept (", 0), 0u);
    }
    delete leak;

    // Without tracking nothing is listed.
    messages.warnings.clear();
    // Tracking is switched off on the fresh frame before the new object is created.
    ZkFrame::instance()->setEnableMemoryTracking(false);
    leak = new Plain;
    ZkFrame::release();
    EXPECT_TRUE(messages.warnings.empty());
    delete leak;
}

TEST(FrameLock, FreshLockIsAtItsMinimumAndEqualBoundsOnlySleep)
{
    // The lock is used alone here, with no frame.
    ZkFrameLock lock;
    EXPECT_EQ(lock.getTimeStepStatus(), ZkFrameLock::kTimeStepAtMinimum);
    EXPECT_EQ(lock.getLastOverAllTime(), 0.0);

    // The last two arguments are the step's bounds. With both at 0.01, nothing can adapt, so every
    // call returns 0.01.
    lock.init(0.01, 0.002, 0.01, 0.01);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lock.doFrameLock(0.001), 0.01);
    // A locked frame records a positive overall time, and reset() sets it back to zero.
    EXPECT_GT(lock.getLastOverAllTime(), 0.0);
    lock.reset();
    EXPECT_EQ(lock.getLastOverAllTime(), 0.0);

    // The copy takes the settings and state, not the timer.
    ZkFrameLock copy(lock);
    EXPECT_EQ(copy.doFrameLock(0.001), 0.01);
    ZkFrameLock assigned;
    assigned = lock;
    // Assignment carries the status over as well.
    EXPECT_EQ(assigned.getTimeStepStatus(), ZkFrameLock::kTimeStepAtMinimum);
}

TEST(FrameLock, AnIdleFrameGrowsTheStepTowardsTheMaximum)
{
    // The host spends no time: the whole step is slept, which is more than
    // the idle target, so the filtered step moves up from the minimum within
    // its bounds.
    ZkFrameLock lock;
    lock.init(0.01, 0.0, 0.005, 0.02);
    lock.setTimeStepFilter(0.5);
    ZkReal h = 0.01;
    h = lock.doFrameLock(0.001);
    EXPECT_GE(h, 0.005);
    EXPECT_LE(h, 0.02);
    // The expected status is derived from where h landed, with 1e-5 slack: 1 near the minimum, 2
    // near the maximum, 0 between.
    EXPECT_EQ(lock.getTimeStepStatus(), h <= 0.005 + 1e-5 ? 1 : (h >= 0.02 - 1e-5 ? 2 : 0));
}

TEST(FrameLock, InconsistentBoundsWarnAndNonFiniteStepsAreRefused)
{
    MessageCapture messages;
    ZkFrameLock lock;
    lock.init(0.1, 0.002, 0.01, 0.02);
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], "ZkFrameLock::init : bad frame rate consistency.\n");
    // A first step of 0.1 above the 0.02 maximum warns and marks the status as at maximum.
    EXPECT_EQ(lock.getTimeStepStatus(), ZkFrameLock::kTimeStepAtMaximum);
    // Non-finite host times are refused with a warning each, and the current step of 0.1 is
    // returned.
    EXPECT_EQ(lock.doFrameLock(NAN), 0.1);
    EXPECT_EQ(lock.doFrameLock(INFINITY), 0.1);
    EXPECT_EQ(messages.warnings.size(), 3u);
}

} // namespace

namespace {

// A scene-graph adapter that logs the frame's calls into it.
class LoggingSceneGraph : public Zk::TrivialSceneGraphInterface {
public:
    // The log and the flag belong to the test; the flag shows when the frame deletes the adapter.
    explicit LoggingSceneGraph(std::vector<std::string> *log, bool *deleted = nullptr) : log(log), deleted(deleted) {}
    ~LoggingSceneGraph() override
    {
        if (deleted)
            *deleted = true;
    }
    // The comma expression appends to the log and then returns 0.
    int buildTraversal() override { return log->push_back("build"), 0; }
    void preStepUpdate() override { log->push_back("sg.pre"); }
    void updateAllNodes() override { log->push_back("sg.nodes"); }
    void setOptimizeLevel(int level) override { log->push_back("level " + std::to_string(level)); }
    std::vector<std::string> *log;
    bool *deleted;
};

TEST_F(FrameTest, TheStepDrivesTheSceneGraphInterfaceAroundTheSteppers)
{
    ZkFrame *frame = ZkFrame::instance();
    Log log;
    bool firstDeleted = false, secondDeleted = false;
    // The frame takes ownership: it deletes this adapter when the adapter is replaced.
    frame->setSGInterface(new LoggingSceneGraph(&log, &firstDeleted));
    frame->addStepper(new LoggingStepper("A", &log));
    frame->step();
    frame->step();
    // Only the first step calls buildTraversal. Every step wraps the steppers' phases between
    // sg.pre and sg.nodes.
    EXPECT_EQ(log, (Log{"build", "sg.pre", "A.pre", "A.collision", "A.forces", "A.advance", "A.post", "sg.nodes",
                        "sg.pre", "A.pre", "A.collision", "A.forces", "A.advance", "A.post", "sg.nodes"}));
    log.clear();
    frame->updateAllNodes();
    frame->setTraversalOptimizeLevel(2);
    EXPECT_EQ(log, (Log{"sg.nodes", "level 2"}));
    // The NONE node maps to no entity.
    EXPECT_EQ(frame->getEntityFromNode(Zk::ZkNode::NONE), nullptr);

    // Installing a new adapter deletes the old one, and release deletes the current one.
    frame->setSGInterface(new LoggingSceneGraph(&log, &secondDeleted));
    EXPECT_TRUE(firstDeleted);
    ZkFrame::release();
    EXPECT_TRUE(secondDeleted);
}

TEST_F(FrameTest, WithoutAHostInterfaceTheFirstUseCreatesTheTrivialOne)
{
    ZkFrame *frame = ZkFrame::instance();
    // Without a host adapter, the first request creates a trivial one, and later requests return
    // that same object.
    Zk::ZkSceneGraphInterface *sg = frame->getSGInterface();
    ASSERT_NE(sg, nullptr);
    EXPECT_NE(dynamic_cast<Zk::TrivialSceneGraphInterface *>(sg), nullptr);
    EXPECT_EQ(frame->getSGInterface(), sg);
}

} // namespace

#include "support/allocation_counter.h"

namespace {

// Once the walk copy has grown, a step allocates nothing.
TEST_F(FrameTest, StepsAfterTheFirstAllocateNothing)
{
    ZkFrame *frame = ZkFrame::instance();
    for (int i = 0; i < 40; ++i)
        frame->addStepper(new LoggingStepper(std::to_string(i), nullptr, i % 3));
    frame->setTimeStep(0.01);
    // The first step lets internal storage grow to its working size.
    frame->step();
    // The counter starts from zero here, so only the ten later steps are measured.
    zktest::AllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        frame->step();
    EXPECT_EQ(zktest::AllocationCounter::calls(), 0);
}

} // namespace

#include <cstdio>
#include <fstream>
#include <sstream>

#include "api/collision/zkcollisionpairrequest.h"
#include "api/collision/zkmaterialtable.h"
#include "kcd/src/frame/kcdrequest.h"
#include "support/temp_path.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_frame {

namespace {

TEST_F(FrameTest, TheFrameOwnsTheMaterialTableAndTheDefaultRequestAsksForFaceNormalsFirst)
{
    ZkFrame *frame = ZkFrame::instance();
    ASSERT_NE(frame->getMaterialTable(), nullptr);
    Zk::ZkCollisionPairRequest *request = frame->getDefaultCollisionPairRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->getFaceNormalsFirst());
    // The default pair request wraps the collision module's own default request.
    EXPECT_EQ(LokcGetDefaultRequest(), request->getLokcRequest());
    EXPECT_EQ(request->getContactMaxCount(), 4);

    const std::string path = zktest::processTempPath("frame_materials.txt");
    // The dump writes the material table as text, and the default material must appear in it.
    frame->dumpMaterialPropertyTable(path.c_str());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("default"), std::string::npos);
    // The temporary file is removed so later runs start without it.
    std::remove(path.c_str());
}

} // namespace

} // namespace test_frame
