// The frame's worker pool runs the solver's waves: stepping a world of many
// islands on it gives the serial result bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api_simulation/frame_test_util.h"
#include "physics/physics_scene.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_frame_threads {

namespace {

using physics::Scene;

// 12 two-link pendulums at different angles: 12 islands.
std::vector<LokdBody *> buildIslands(Scene &s)
{
    std::vector<LokdBody *> bodies;
    for (int i = 0; i < 12; ++i) {
        const double z = 2.0 * i, a = 0.1 + 0.05 * i;
        LokdBody *top = s.body(1, std::sin(a), -std::cos(a), z, 0.01);
        LokdBody *bottom = s.body(0.5 + 0.1 * i, 2 * std::sin(a), -2 * std::cos(a), z, 0.01);
        s.ball(top, nullptr, 0, 0, z);
        s.ball(bottom, top, 1.5 * std::sin(a), -1.5 * std::cos(a), z);
        bodies.push_back(top);
        bodies.push_back(bottom);
    }
    return bodies;
}

std::vector<double> steppedState(int threads)
{
    Scene s(threads, 32);
    std::vector<LokdBody *> bodies = buildIslands(s);
    s.step(0.01, 60);
    return physics::bodyStates(bodies);
}

TEST_F(FrameTest, IslandsSteppedOnTheFramesPoolMatchTheSerialResultBitForBit)
{
    const std::vector<double> serial = steppedState(0);

    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    frame->setMaxThreadCount(3);
    const std::vector<double> threaded = steppedState(3);
    // The waves went to the frame's pool of three workers.
    Zk::ZkThreadPool *pool = frame->getThreadPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getThreadCount(), 3u);

    ASSERT_EQ(serial.size(), threaded.size());
    EXPECT_EQ(std::memcmp(serial.data(), threaded.data(), serial.size() * sizeof(double)), 0);
    EXPECT_NE(serial[12], std::sin(0.1));  // the pendulums did swing
}

} // namespace

} // namespace test_frame_threads
