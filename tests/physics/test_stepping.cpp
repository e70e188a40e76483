// Properties of stepping itself: threads do not change the numbers, and a
// grown world steps without allocating.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "kaglobals/include/kamemory.h"
#include "physics_scene.h"
#include "tests/support/allocation_counter.h"

using namespace physics;

namespace {

// 40 two-link pendulums at different angles (40 islands) and a 30-link chain
// (one large island) in one world.
std::vector<LokdBody *> buildIslands(Scene &s)
{
    std::vector<LokdBody *> bodies;
    for (int i = 0; i < 40; ++i) {
        const double z = 2.0 * i, a = 0.1 + 0.03 * i;
        LokdBody *top = s.body(1, std::sin(a), -std::cos(a), z, 0.01);
        LokdBody *bottom = s.body(0.5 + 0.1 * i, 2 * std::sin(a), -2 * std::cos(a), z, 0.01);
        s.ball(top, nullptr, 0, 0, z);
        s.ball(bottom, top, 1.5 * std::sin(a), -1.5 * std::cos(a), z);
        bodies.push_back(top);
        bodies.push_back(bottom);
    }
    Scene &scene = s;
    Chain c = makeChain(scene, 30, 0.1, 0.1, 1e-4);
    bodies.insert(bodies.end(), c.links.begin(), c.links.end());
    return bodies;
}

// Everything the step writes into a body and the next step reads.
std::vector<double> state(const std::vector<LokdBody *> &bodies)
{
    std::vector<double> out;
    for (LokdBody *b : bodies) {
        KaMatrix4 tm;
        KaVector3 v, w;
        KdtBodyGetTransform(b, tm);
        KdtBodyGetLinearVelocity(b, v);
        KdtBodyGetAngularVelocity(b, w);
        out.insert(out.end(), tm, tm + 16);
        out.insert(out.end(), v, v + 3);
        out.insert(out.end(), w, w + 3);
    }
    return out;
}

// The solver runs the partitions of a batch on worker threads, but every
// shared write happens on the caller in slot order: 4 threads on a pool give
// the same bits as no threads at all.
TEST(Threads, FourThreadsOnAPoolGiveTheSameBitsAsOne)
{
    std::vector<double> serial, threaded;
    {
        Scene s(0, 128);
        std::vector<LokdBody *> bodies = buildIslands(s);
        s.step(0.01, 200);
        serial = state(bodies);
    }
    {
        std::unique_ptr<Zk::ZkThreadPool> pool(Zk::ZkThreadPool::createNew(4, "physics"));
        Zk::ZkThreadPoolWorkers workers(pool.get());
        workers.install();
        Scene s(4, 128);
        std::vector<LokdBody *> bodies = buildIslands(s);
        s.step(0.01, 200);
        threaded = state(bodies);
        workers.uninstall();
    }
    ASSERT_EQ(serial.size(), threaded.size());
    EXPECT_EQ(std::memcmp(serial.data(), threaded.data(), serial.size() * sizeof(double)), 0);
    // And something did move.
    EXPECT_NE(serial[12], std::sin(0.1));
}

using zktest::AllocationCounter;

// Once the partition output, the solver slots and their workspaces have grown
// to a scene, stepping it allocates nothing: steps 100-200 of a swinging
// chain and of the pendulum islands make no call to an allocating hook.
TEST(Memory, GrownWorldStepsWithoutAllocating)
{
    for (int threads : {0, 4}) {
        SCOPED_TRACE(threads);
        AllocationCounter counter;
        std::unique_ptr<Zk::ZkThreadPool> pool(threads ? Zk::ZkThreadPool::createNew(threads, "physics") : nullptr);
        std::unique_ptr<Zk::ZkThreadPoolWorkers> workers(pool ? new Zk::ZkThreadPoolWorkers(pool.get()) : nullptr);
        if (workers)
            workers->install();
        {
            Scene s(threads, 128);
            buildIslands(s);
            s.step(0.01, 100);
            const int grown = AllocationCounter::calls();
            EXPECT_GT(grown, 0);
            s.step(0.01, 100);
            EXPECT_EQ(AllocationCounter::calls() - grown, 0);
        }
        if (workers)
            workers->uninstall();
    }
}

} // namespace
