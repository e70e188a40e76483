#ifndef ZK_TESTS_SUPPORT_FRAME_SCENE_H
#define ZK_TESTS_SUPPORT_FRAME_SCENE_H

// The scene most class-layer fixtures start from: the frame, every pair test
// registered, a 0.01 s step and one universe, which is the frame's (deleted
// with it). Every test starts without a frame and leaves none behind.

#include <gtest/gtest.h>

#include "api/collision/zkframeregisterallinteractions.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"

namespace zktest {

struct FrameScene : ::testing::Test {
    Zk::ZkFrame *frame = nullptr;
    Zk::ZkUniverse *universe = nullptr;

    void SetUp() override { open(frame, universe); }
    void TearDown() override { close(universe); }

    // The scene's start and end, for a fixture that cannot derive from this
    // one (its tests call a function of their own named step); after open,
    // the caller checks HasFatalFailure().
    static void open(Zk::ZkFrame *&frame, Zk::ZkUniverse *&universe)
    {
        ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
        frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new Zk::ZkUniverse();
        frame->addUniverse(universe);
    }
    static void close(Zk::ZkUniverse *&universe)
    {
        universe = nullptr;
        Zk::ZkFrame::release();
    }
    // n frame steps of 0.01 s.
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            frame->step();
    }
};

} // namespace zktest

#endif
