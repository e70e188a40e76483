// The caller's own work on each slot of a batch (its packing and unpacking):
// inside each slot's unit when the slots share no body and no integration
// filter is installed, else all prepares before the step and all finishes
// after it, in slot order; and for one step only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kaglobals/include/kaworkers.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"

namespace test_slotwork {

// What happened, in order: "p1" prepare of slot 1, "f0" finish of slot 0,
// "F0" the filter's phase 0, "s1" slot 1 was set up when its finish ran.
std::vector<std::string> g_events;

void Prepare(void *, int slot) { g_events.push_back("p" + std::to_string(slot)); }
void Finish(void *frames, int slot)
{
    g_events.push_back("f" + std::to_string(slot));
    // A finished slot has taken its passes (or none, when it sat out).
    g_events.push_back("s" + std::to_string(KdtKorConstraintFramesGetPassesDone(
                                static_cast<LokdsConstraintFrames *>(frames), slot)));
}
int Filter(void *, int phase)
{
    g_events.push_back("F" + std::to_string(phase));
    return 0;
}

// Runs a wave's units last to first, as a thread pool may.
bool Reverse(void *, const KaWorkUnit *u, int n, unsigned)
{
    for (int i = n - 1; i >= 0; --i)
        u[i].function(u[i].argument, static_cast<unsigned>(i));
    return true;
}

// A batch of n empty slots (no rows, no bodies), slot 1 secondary when asked.
struct Slots {
    LokdsConstraintFrames *frames = KdtKorConstraintFramesCreate(nullptr);
    explicit Slots(int n, bool secondary)
    {
        KdtKorSetRowsPerThread(frames, 0);
        KdtKorSetThreadCount(frames, 4);
        std::vector<int> zeros(n, 0), order(n);
        for (int i = 0; i < n; ++i)
            order[i] = i;
        EXPECT_TRUE(KdtKorConstraintFramesPrepare(frames, 0, n, zeros.data(), zeros.data(), zeros.data(), nullptr,
                                                  zeros.data(), order.data()));
        for (int i = 0; i < n; ++i) {
            KdtKorInputSetSecondary(KdtKorConstraintFramesGetInput(frames, i), secondary && i == 1);
            KdtKorConstraintFramesSetMaxCouplingIterations(frames, i, 0);
            KdtKorParameters *p = KdtKorConstraintFramesGetParameters(frames, i);
            p->frame = KdtKorConstraintFramesGetKorFrame(frames, i);
            p->time_step = 0.01;
        }
    }
    ~Slots() { KdtKorConstraintFramesDestroy(frames); }
};

TEST(SlotWork, RunsInsideEachUnitOrAroundTheWholeStep)
{
    const KaWorkersAPIType api = {nullptr, 4, Reverse};
    const KaWorkersAPIType previous = KaWorkersSetAPI(&api);
    struct Case {
        bool secondary, filter;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        // Independent slots: each unit prepares, steps and finishes its own
        // slot (the seam runs the units last to first).
        {false, false, {"p2", "f2", "s1", "p1", "f1", "s1", "p0", "f0", "s1"}},
        // A filter between the phases: every prepare before phase 0, every
        // finish after the slots are finished.
        {false, true, {"p0", "p1", "p2", "F0", "F1", "f0", "s1", "f1", "s1", "f2", "s1"}},
        // A secondary slot shares bodies with the others: the same.
        {true, false, {"p0", "p1", "p2", "f0", "s1", "f1", "s1", "f2", "s1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.secondary) + " " + std::to_string(c.filter));
        Slots s(3, c.secondary);
        if (c.filter)
            KdtKorConstraintFramesSetIntegrationFilter(s.frames, Filter, nullptr);
        g_events.clear();
        KdtKorConstraintFramesSetSlotWork(s.frames, Prepare, Finish, s.frames, 0);
        KdtKorStep(s.frames);
        EXPECT_EQ(g_events, c.events);
        // The work was for that step only.
        g_events.clear();
        KdtKorStep(s.frames);
        for (const std::string &e : g_events)
            EXPECT_EQ(e[0], 'F');
    }
    KaWorkersSetAPI(&previous);
}

} // namespace test_slotwork
