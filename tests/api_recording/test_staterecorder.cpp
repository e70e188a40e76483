#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/recording/zkstate.h"
#include "api/recording/zkstaterecorder.h"
#include "recording_fixture.h"

namespace test_staterecorder {

using namespace Zk;
using recording_fixture::Messages;
using recording_fixture::Scene;
typedef ZkRecorderBase R;

TEST(StateRecorder, RecordingPrintsEveryThirtiethFrame)
{
    ZkStateRecorder r;
    r.doCommand(R::kRecord);
    Messages messages;
    for (int i = 0; i < 60; ++i)
        r.update();
    EXPECT_EQ(messages.lines, (std::vector<std::string>{"ZkStateRecorder: Recording 0.\n",
                                                         "ZkStateRecorder: Recording 30.\n"}));
}

// Frames are stored at the current frame: replaced below the count, appended
// at it, refused (with a warning) beyond it; read back below the count only,
// and a negative frame reads nothing without a word.
TEST(StateRecorder, StatesAreStoredAndReadAtTheCurrentFrameOnly)
{
    ZkStateRecorder r;
    ZkState state;
    Messages messages;
    r.doCommand(R::kRecord);
    r.setCurrentState(state); // frame 0: appended
    r.update();
    r.update(); // frame 2, one past the end
    r.setCurrentState(state);
    EXPECT_EQ(r.getStateCount(), 1);
    EXPECT_EQ(messages.lines,
              (std::vector<std::string>{"ZkStateRecorder: Recording 0.\n",
                                        "ZkStateRecorder::setCurrentState: current frame is beyond array size. \n"}));
    EXPECT_FALSE(r.getCurrentState(state));
    EXPECT_EQ(messages.lines.back(), "ZkStateRecorder::getCurrentState:  current frame is beyond array size. \n");

    // Stop at once: the current frame goes to -1.
    ZkStateRecorder empty;
    empty.doCommand(R::kRecord);
    empty.doCommand(R::kStopRecording);
    empty.update();
    ASSERT_EQ(empty.getCurrentFrame(), -1);
    messages.lines.clear();
    EXPECT_FALSE(empty.getCurrentState(state));
    empty.setCurrentState(state);
    EXPECT_EQ(empty.getStateCount(), 0);
    EXPECT_TRUE(messages.lines.empty());
}

// Start and end frames far outside the stored states: play reads what is
// there and refuses the rest.
TEST(StateRecorder, OversizedRangesReadOnlyStoredFrames)
{
    Messages messages;
    ZkStateRecorder r;
    ZkState state;
    r.doCommand(R::kRecord);
    for (int i = 0; i < 3; ++i) {
        r.setCurrentState(state);
        r.update();
    }
    r.doCommand(R::kStopRecording);
    r.update();
    r.setStartEndFrame(-5, 1000);
    r.setFrameStep(400);
    r.doCommand(R::kPlay);
    messages.lines.clear();
    int read = 0, refused = 0;
    for (int i = 0; i < 5; ++i) {
        (r.getCurrentState(state) ? read : refused) += 1;
        r.update();
    }
    EXPECT_EQ(r.getCurrentFrame(), 1000);
    EXPECT_EQ(read, 0); // -5 (silent), then 395, 795, 1000
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(r.getStateCount(), 3);
    EXPECT_EQ(std::count(messages.lines.begin(), messages.lines.end(),
                         "ZkStateRecorder::getCurrentState:  current frame is beyond array size. \n"),
              4);
}

// Random command sequences with random ranges and steps, extremes included:
// whatever the counters say, frames are stored and read only inside the
// array (the debug build runs this under the address and undefined-behaviour
// checkers), and the mode answers agree with the mode.
TEST(StateRecorder, RandomCommandSequencesStayInsideTheStoredFrames)
{
    Messages messages;
    ZkStateRecorder r;
    ZkState state;
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const int extremes[] = {INT_MIN, -7, -1, 0, 1, 2, 5, 40, INT_MAX};
    int stored = 0;
    for (int i = 0; i < 20000; ++i) {
        switch (next(8)) {
        case 0:
            r.setStartEndFrame(extremes[next(9)], extremes[next(9)]);
            break;
        case 1:
            r.setFrameStep(extremes[next(9)]);
            break;
        case 2:
        case 3:
            r.doCommand(static_cast<R::eCommand>(next(21)));
            break;
        case 4:
            r.setCurrentState(state);
            break;
        case 5:
            stored += r.getCurrentState(state) ? 1 : 0;
            break;
        default:
            r.update();
            break;
        }
        ASSERT_EQ(r.isRecording(), r.getMode() == R::kModeRecord && !r.isPaused());
        ASSERT_EQ(r.isPlaying(), r.getMode() == R::kModePlay && !r.isPaused());
        ASSERT_LE(r.getStateCount(), 20000);
    }
    EXPECT_GT(stored, 0);
    EXPECT_GT(r.getStateCount(), 0);
}

// A stack of boxes falling onto the ground, recorded for 100 frames into an
// assembly state per frame, then played back: every restored frame puts
// every box back on its recorded transform exactly.
struct FallingStack : Scene {
    ZkAssembly *stack = nullptr; // the recorded assembly
    std::vector<ZkPart *> boxes;

    void SetUp() override
    {
        Scene::SetUp();
        universe->setGravity(0, 0, -9.81);
        universe->addEntity(box("ground", 20, 0, 0, -10, false));
    }
    // The boxes in the universe's root assembly, or in an assembly of their
    // own below it.
    void build(bool subAssembly)
    {
        stack = universe->getRootAssembly();
        if (subAssembly) {
            stack = new ZkAssembly();
            stack->setName("stack");
        }
        for (int i = 0; i < 3; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "box%d", i);
            boxes.push_back(box(name, 1, 0.05 * i, 0.02 * i, 3 + 1.05 * i));
            stack->addEntity(boxes.back());
        }
        if (subAssembly) {
            ASSERT_TRUE(universe->addAssembly(stack));
        }
    }
    // Records n frames, one state before each step.
    void record(ZkStateRecorder &recorder, int n, std::vector<std::vector<double>> *recorded)
    {
        recorder.doCommand(R::kRecord);
        for (int f = 0; f < n; ++f) {
            ASSERT_EQ(recorder.getCurrentFrame(), f);
            recorder.setCurrentState(ZkState(stack));
            if (recorded)
                recorded->push_back(transforms());
            recorder.update();
            step();
        }
        recorder.doCommand(R::kStopRecording);
        recorder.update();
    }

    std::vector<double> transforms() const
    {
        std::vector<double> out;
        for (const ZkPart *p : boxes) {
            const ZkReal *tm = p->getTransform().data();
            out.insert(out.end(), tm, tm + 16);
        }
        return out;
    }
};

TEST_F(FallingStack, ReplaysItsTransformsExactly)
{
    Messages messages; // the recorder's progress
    ZkStateRecorder recorder;
    std::vector<std::vector<double>> recorded;
    build(false);
    record(recorder, 100, &recorded);
    ASSERT_EQ(recorder.getFrameCount(), 100);
    ASSERT_EQ(recorder.getStateCount(), 100);
    // The boxes fell: the replay has something to put back.
    ASSERT_GT(recorded[0][14] - transforms()[14], 2.0);

    recorder.doCommand(R::kPlay);
    ZkState state;
    int frames = 0;
    do {
        const int f = recorder.getCurrentFrame();
        ASSERT_TRUE(recorder.getCurrentState(state));
        state.restore(false);
        const std::vector<double> now = transforms();
        ASSERT_EQ(std::memcmp(now.data(), recorded[f].data(), now.size() * sizeof(double)), 0) << "frame " << f;
        ++frames;
    } while (recorder.update() == R::kModePlay);
    ASSERT_TRUE(recorder.getCurrentState(state)); // the end frame, shown in wait mode
    state.restore(false);
    EXPECT_EQ(transforms(), recorded[99]);
    EXPECT_EQ(frames, 99);

    // Replacing a frame: back at frame 5 the recorder stores the stack's
    // present state (frame 99's) there.
    recorder.setStartEndFrame(0, 5);
    recorder.doCommand(R::kGoToEnd);
    ASSERT_EQ(recorder.getCurrentFrame(), 5);
    recorder.setCurrentState(ZkState(stack));
    recorder.doCommand(R::kGoToStart);
    ASSERT_TRUE(recorder.getCurrentState(state));
    state.restore(false);
    ASSERT_EQ(transforms(), recorded[0]);
    recorder.doCommand(R::kGoToEnd);
    ASSERT_TRUE(recorder.getCurrentState(state));
    state.restore(false);
    EXPECT_EQ(transforms(), recorded[99]);
    EXPECT_EQ(recorder.getStateCount(), 100);
}

// The stored states moved with the array as it grew, each subscribing again
// under its new address: deleting a box reaches every stored copy (a stale
// subscription would be told at a freed address), and the states keep its
// name.
TEST_F(FallingStack, StoredStatesFollowTheirObjectsThroughArrayGrowth)
{
    Messages messages;
    ZkStateRecorder recorder;
    build(false);
    record(recorder, 40, nullptr);
    ZkPart *gone = boxes.back();
    boxes.pop_back();
    ASSERT_TRUE(stack->removeEntity(gone));
    delete gone;
    recorder.doCommand(R::kPlay);
    ZkState state;
    int unbound = 0;
    do {
        ASSERT_TRUE(recorder.getCurrentState(state));
        ASSERT_GE(state.getSubStateCount(), 3);
        for (int i = 0; i < state.getSubStateCount(); ++i)
            if (!state.getSubState(i)->getBaseObject()) {
                EXPECT_STREQ(state.getSubState(i)->getBaseObjectName(), "box2");
                ++unbound;
            }
        state.restore(false); // skips and purges the gone box's state
    } while (recorder.update() == R::kModePlay);
    EXPECT_EQ(unbound, 39);
}

// The state of an assembly below the root first moves the assembly as a
// whole to its first entity's saved place, then sets each entity; a part
// takes a transform within 1e-14 (relative) of its own as already there. So
// the replay of such an assembly comes back to rounding only (1.7e-15 on this
// stack), where that of a top-level assembly comes back exactly.
TEST_F(FallingStack, ASubAssemblyReplaysToRounding)
{
    Messages messages;
    ZkStateRecorder recorder;
    std::vector<std::vector<double>> recorded;
    build(true);
    record(recorder, 100, &recorded);
    recorder.doCommand(R::kPlay);
    ZkState state;
    double worst = 0;
    do {
        ASSERT_TRUE(recorder.getCurrentState(state));
        state.restore(false);
        const std::vector<double> now = transforms();
        const std::vector<double> &then = recorded[static_cast<size_t>(recorder.getCurrentFrame())];
        for (size_t k = 0; k < now.size(); ++k)
            worst = std::max(worst, std::fabs(now[k] - then[k]) / std::max(1.0, std::fabs(then[k])));
    } while (recorder.update() == R::kModePlay);
    std::printf("sub-assembly replay: largest relative difference %g\n", worst);
    EXPECT_LT(worst, 1e-14);
}

} // namespace test_staterecorder
