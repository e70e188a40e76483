#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "api/data/zkdelegate.h"
#include "kaglobals/include/kamemory.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_delegate {

namespace {

using Zk::ZkData::bindState;
using Zk::ZkData::bindTransfer;
using Zk::ZkData::bindValue;
using Zk::ZkData::Delegate;
using Zk::ZkData::DelegateConnection;
using Zk::ZkData::implementation::BaseDelegateCB;
using Zk::ZkData::implementation::DelegateCB;

// Stands in for the field a delegate passes to its callbacks: something with
// a current value.
struct Probe {
    bool value = false;
    bool getValue() const { return value; }
};
typedef Delegate<const Probe &> ProbeDelegate;

// A callable that logs its tag and counts its living copies, so that a test
// sees both the calling order and who still owns a callback.
struct Tagged {
    Tagged(std::vector<int> *log, int tag, std::shared_ptr<int> alive) : log(log), tag(tag), alive(std::move(alive))
    {
        ++*this->alive;
    }
    Tagged(const Tagged &o) : log(o.log), tag(o.tag), alive(o.alive) { ++*alive; }
    Tagged &operator=(const Tagged &) = delete;
    ~Tagged() { --*alive; }
    void operator()(const Probe &) const { log->push_back(tag); }
    std::vector<int> *log;
    int tag;
    std::shared_ptr<int> alive;
};

struct DelegateTest : ::testing::Test {
    std::vector<int> notify(ProbeDelegate &d)
    {
        log.clear();
        d(probe);
        return log;
    }
    Tagged tagged(int tag) { return Tagged(&log, tag, alive); }
    Probe probe;
    std::vector<int> log;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

typedef std::vector<int> Calls;

TEST_F(DelegateTest, CallableConnectedTwiceRunsTwiceInConnectionOrder)
{
    ProbeDelegate d;
    d.connect(tagged(1));
    d.connect(tagged(2));
    d.connect(tagged(1));
    EXPECT_EQ(notify(d), (Calls{1, 2, 1}));
    EXPECT_EQ(*alive, 3);   // the handles were dropped; the delegate keeps the callbacks
}

TEST_F(DelegateTest, DisconnectedCallbackIsSkippedKeptAndRunsLastAfterConnect)
{
    {
        ProbeDelegate d;
        DelegateConnection first = d.connect(tagged(1));
        d.connect(tagged(2));
        d.connect(tagged(3));

        first.disconnect();
        EXPECT_EQ(notify(d), (Calls{2, 3}));
        EXPECT_EQ(*alive, 3);
        EXPECT_TRUE(first.isConnected());   // the handle does not tell on or off

        first.connect();
        EXPECT_EQ(notify(d), (Calls{2, 3, 1}));

        // Redundant switching changes nothing.
        first.connect();
        EXPECT_EQ(notify(d), (Calls{2, 3, 1}));
        first.disconnect();
        first.disconnect();
        EXPECT_EQ(notify(d), (Calls{2, 3}));
    }
    EXPECT_EQ(*alive, 0);   // the active and the inactive callbacks died with the delegate
}

TEST_F(DelegateTest, DestroyingAHandleLeavesItsCallbackRunning)
{
    ProbeDelegate d;
    {
        DelegateConnection h = d.connect(tagged(7));
        EXPECT_TRUE(h.isConnected());
    }
    EXPECT_EQ(notify(d), (Calls{7}));
}

TEST_F(DelegateTest, HandleThatOutlivesItsDelegateIsEmptyAndInert)
{
    DelegateConnection h;
    EXPECT_FALSE(h.isConnected());
    {
        ProbeDelegate d;
        h = d.connect(tagged(1));
        EXPECT_TRUE(h.isConnected());
    }
    EXPECT_FALSE(h.isConnected());
    h.disconnect();   // would reach the dead delegate (sanitizer report) if not emptied
    h.connect();
    DelegateConnection copy(h);
    EXPECT_FALSE(copy.isConnected());
}

TEST_F(DelegateTest, CopiedHandleControlsTheSameCallback)
{
    ProbeDelegate d;
    DelegateConnection h = d.connect(tagged(1));
    d.connect(tagged(2));
    DelegateConnection copy(h);
    copy.disconnect();
    EXPECT_EQ(notify(d), (Calls{2}));
    h.connect();
    EXPECT_EQ(notify(d), (Calls{2, 1}));
}

TEST_F(DelegateTest, AssigningAHandleMovesItsRegistration)
{
    auto d2 = std::make_unique<ProbeDelegate>();
    DelegateConnection h;
    {
        ProbeDelegate d1;
        h = d1.connect(tagged(1));
        h = d2->connect(tagged(2));
        // d1 dies now: h is no longer registered with it and keeps d2.
    }
    EXPECT_TRUE(h.isConnected());
    h.disconnect();
    EXPECT_EQ(notify(*d2), Calls{});
    h.connect();
    EXPECT_EQ(notify(*d2), (Calls{2}));
    d2.reset();
    EXPECT_FALSE(h.isConnected());
}

TEST_F(DelegateTest, CallbackOfAnotherArgumentTypeIsLeftAlone)
{
    ProbeDelegate d;
    d.connect(tagged(1));
    auto *stranger = new DelegateCB<const int &, std::function<void(const int &)>>([](const int &) {});
    {
        DelegateConnection h(stranger, &d);
        EXPECT_TRUE(h.isConnected());
        h.disconnect();
        h.connect();
    }
    EXPECT_EQ(notify(d), (Calls{1}));
    delete stranger;   // not the delegate's: it never took it
}

TEST_F(DelegateTest, CloneIsIndependentOfItsOriginal)
{
    BaseDelegateCB<const Probe &> *original = new DelegateCB<const Probe &, Tagged>(tagged(4));
    BaseDelegateCB<const Probe &> *copy = original->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*alive, 2);
    delete original;
    copy->invoke(probe);
    EXPECT_EQ(log, (Calls{4}));
    delete copy;
    EXPECT_EQ(*alive, 0);
}

// The four kinds of bound target: a member without parameters (the argument
// is not passed on), a member taking the value, a member taking a fixed code
// and the value, and a plain function taking the field.
struct Listener {
    void transfer() { ++transfers; }
    void onValue(bool v) { values.push_back(v); }
    void onState(int code, bool v) { states.push_back(code * 10 + (v ? 1 : 0)); }
    int transfers = 0;
    std::vector<bool> values;
    std::vector<int> states;
};
int gFunctionCalls = 0;
const Probe *gFunctionArgument = nullptr;
void plainFunction(const Probe &p)
{
    ++gFunctionCalls;
    gFunctionArgument = &p;
}

TEST_F(DelegateTest, BoundTargetsReceiveWhatTheirKindPasses)
{
    Listener l;
    ProbeDelegate d;
    d.connect(bindTransfer(&l, &Listener::transfer));
    d.connect(bindValue(&l, &Listener::onValue));
    d.connect(bindState(&l, &Listener::onState, 1));
    d.connect(&plainFunction);
    gFunctionCalls = 0;
    probe.value = true;
    d(probe);
    probe.value = false;
    d(probe);
    EXPECT_EQ(l.transfers, 2);
    EXPECT_EQ(l.values, (std::vector<bool>{true, false}));
    EXPECT_EQ(l.states, (std::vector<int>{11, 10}));
    EXPECT_EQ(gFunctionCalls, 2);
    EXPECT_EQ(gFunctionArgument, &probe);
}

// Allocation counter on the memory hooks.
KaMemoryAPIType gSavedHooks;
int gAllocations = 0;
void *countCreate(size_t size)
{
    ++gAllocations;
    return gSavedHooks.create(size);
}
void *countCreateZeroed(size_t size)
{
    ++gAllocations;
    return gSavedHooks.createZeroed(size);
}
void *countResize(void *block, size_t size)
{
    ++gAllocations;
    return gSavedHooks.resize(block, size);
}
struct CountAllocations {
    CountAllocations()
    {
        gSavedHooks = KaMemoryAPI;
        gAllocations = 0;
        KaMemoryAPI.create = countCreate;
        KaMemoryAPI.createZeroed = countCreateZeroed;
        KaMemoryAPI.resize = countResize;
    }
    ~CountAllocations() { KaMemoryAPI = gSavedHooks; }
};

// Four callbacks 0-3 that log their number and then run their script, which
// may switch callbacks through the handles or notify again.
struct Reentry {
    Reentry()
    {
        log.reserve(64);
        for (int i = 0; i < 4; ++i)
            handle[i] = d.connect([this, i](const Probe &p) {
                log.push_back(i);
                if (script[i])
                    script[i](p);
            });
    }
    // Notifies once more from inside a callback, only at the outer level.
    void renotify(const Probe &p)
    {
        if (depth > 0)
            return;
        ++depth;
        d(p);
        --depth;
    }
    ProbeDelegate d;
    DelegateConnection handle[4];
    std::function<void(const Probe &)> script[4];
    std::vector<int> log;
    int depth = 0;
};

struct ReentryCase {
    const char *what;
    std::function<void(Reentry &)> prepare;
    Calls first;
    Calls second;
    bool allocates;   // creates a callback, which allocates by nature
};

TEST_F(DelegateTest, CallbacksChangingTheListDuringNotificationAreEachCalledOnce)
{
    const ReentryCase cases[] = {
        {"1 switches itself off",
         [](Reentry &r) { r.script[1] = [&r](const Probe &) { r.handle[1].disconnect(); }; },
         {0, 1, 2, 3}, {0, 2, 3}, false},
        {"1 switches off the later 2",
         [](Reentry &r) { r.script[1] = [&r](const Probe &) { r.handle[2].disconnect(); }; },
         {0, 1, 3}, {0, 1, 3}, false},
        {"2 switches off the earlier 0",
         [](Reentry &r) { r.script[2] = [&r](const Probe &) { r.handle[0].disconnect(); }; },
         {0, 1, 2, 3}, {1, 2, 3}, false},
        {"1 switches itself off and on: moved last, never twice",
         [](Reentry &r) {
             r.script[1] = [&r](const Probe &) {
                 r.handle[1].disconnect();
                 r.handle[1].connect();
             };
         },
         {0, 1, 2, 3}, {0, 2, 3, 1}, false},
        {"1 switches on the inactive 3: from the next notification on",
         [](Reentry &r) {
             r.handle[3].disconnect();
             r.script[1] = [&r](const Probe &) { r.handle[3].connect(); };
         },
         {0, 1, 2}, {0, 1, 2, 3}, false},
        {"0 switches off 1 and 2, then 1 on again",
         [](Reentry &r) {
             r.script[0] = [&r](const Probe &) {
                 r.handle[1].disconnect();
                 r.handle[2].disconnect();
                 r.handle[1].connect();
             };
         },
         {0, 3}, {0, 3}, false},
        {"1 notifies again",
         [](Reentry &r) { r.script[1] = [&r](const Probe &p) { r.renotify(p); }; },
         {0, 1, 0, 1, 2, 3, 2, 3}, {0, 1, 0, 1, 2, 3, 2, 3}, false},
        {"1 notifies again and 2 switches itself off inside",
         [](Reentry &r) {
             r.script[1] = [&r](const Probe &p) { r.renotify(p); };
             r.script[2] = [&r](const Probe &) { r.handle[2].disconnect(); };
         },
         {0, 1, 0, 1, 2, 3, 3}, {0, 1, 0, 1, 3, 3}, false},
        {"1 connects a new callable once",
         [](Reentry &r) {
             r.script[1] = [&r, done = false](const Probe &) mutable {
                 if (!done)
                     r.d.connect([&r](const Probe &) { r.log.push_back(9); });
                 done = true;
             };
         },
         {0, 1, 2, 3}, {0, 1, 2, 3, 9}, true},
    };
    for (const ReentryCase &c : cases) {
        SCOPED_TRACE(c.what);
        Reentry r;
        c.prepare(r);
        {
            CountAllocations count;
            r.d(probe);
            const int allocations = gAllocations;
            if (!c.allocates) {
                EXPECT_EQ(allocations, 0);
            }
        }
        EXPECT_EQ(r.log, c.first);
        r.log.clear();
        {
            CountAllocations count;
            r.d(probe);
            EXPECT_EQ(gAllocations, 0);
        }
        EXPECT_EQ(r.log, c.second);
    }
}

// A callback that destroys its own delegate while the delegate notifies:
// the notification stops after it, no later callback runs, nothing of the
// dead delegate is touched (the sanitizers of the debug configuration
// watch), and every callback is deleted, the running ones once they return.
TEST_F(DelegateTest, CallbackDestroyingItsDelegateEndsTheNotificationSafely)
{
    {
        ProbeDelegate *d = new ProbeDelegate;
        d->connect(tagged(0));
        Tagged one = tagged(1);
        d->connect([one, &d](const Probe &p) {
            one(p);
            delete d;
            d = nullptr;
        });
        d->connect(tagged(2));
        log.clear();
        (*d)(probe);
        EXPECT_EQ(log, (Calls{0, 1}));
        EXPECT_EQ(d, nullptr);
    }
    EXPECT_EQ(*alive, 0);

    // The same from inside a notification started by a callback: callback 1
    // notifies again, and in that inner notification callback 2 destroys the
    // delegate. Both notifications stop; 1 (still running in the outer one)
    // and 2 are deleted when their calls return.
    {
        ProbeDelegate *d = new ProbeDelegate;
        d->connect(tagged(0));
        Tagged one = tagged(1), two = tagged(2);
        int depth = 0;
        d->connect([one, &d, &depth](const Probe &p) {
            one(p);
            if (depth++ == 0)
                (*d)(p);
        });
        d->connect([two, &d](const Probe &p) {
            two(p);
            delete d;
            d = nullptr;
        });
        d->connect(tagged(3));
        log.clear();
        (*d)(probe);
        EXPECT_EQ(log, (Calls{0, 1, 0, 1, 2}));
        EXPECT_EQ(d, nullptr);
    }
    EXPECT_EQ(*alive, 0);
}

} // namespace

} // namespace test_delegate
