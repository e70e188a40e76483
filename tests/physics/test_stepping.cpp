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
        serial = bodyStates(bodies);
    }
    {
        std::unique_ptr<Zk::ZkThreadPool> pool(Zk::ZkThreadPool::createNew(4, "physics"));
        Zk::ZkThreadPoolWorkers workers(pool.get());
        workers.install();
        Scene s(4, 128);
        std::vector<LokdBody *> bodies = buildIslands(s);
        s.step(0.01, 200);
        threaded = bodyStates(bodies);
        workers.uninstall();
    }
    ASSERT_EQ(serial.size(), threaded.size());
    EXPECT_EQ(std::memcmp(serial.data(), threaded.data(), serial.size() * sizeof(double)), 0);
    // And something did move.
    EXPECT_NE(serial[12], std::sin(0.1));
}

// FNV-1a over the bytes of a state: the fingerprint of a run, bit for bit.
unsigned long long fingerprint(const std::vector<double> &values)
{
    unsigned long long h = 1469598103934665603ull;
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(values.data());
    for (size_t i = 0; i < values.size() * sizeof(double); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// The four scenes whose final states pin the step's arithmetic: free bodies
// (half of them spinning about a skew axis with an unequal inertia, so the
// gyroscopic treatment works), 40 two-link pendulums, one 30-link chain and
// 20 chains of 10 links, each stepped 120 times at 1/60 s on the given
// thread count.
std::vector<double> pinnedScene(int scene, int threads)
{
    Scene s(threads, 256);
    std::vector<LokdBody *> bodies;
    if (scene == 0) {
        for (int i = 0; i < 64; ++i) {
            LokdBody *b = s.body(1.0 + 0.01 * i, (i % 8) * 2.0, 100.0, (i / 8) * 2.0, 0.4);
            if (i % 2) {
                const KaMatrix3 inertia = {0.2, 0.01, 0, 0.01, 0.5, 0.02, 0, 0.02, 0.9};
                KdtBodySetInertiaTensor(b, inertia);
                KdtBodySetAngularVelocity(b, 1.0 + 0.1 * i, -2.0, 0.5);
            }
            bodies.push_back(b);
        }
    } else if (scene == 1) {
        for (int i = 0; i < 40; ++i) {
            const double z = 2.0 * i, a = 0.1 + 0.03 * i;
            LokdBody *top = s.body(1, std::sin(a), -std::cos(a), z, 0.01);
            LokdBody *bottom = s.body(0.5 + 0.1 * i, 2 * std::sin(a), -2 * std::cos(a), z, 0.01);
            s.ball(top, nullptr, 0, 0, z);
            s.ball(bottom, top, 1.5 * std::sin(a), -1.5 * std::cos(a), z);
            bodies.push_back(top);
            bodies.push_back(bottom);
        }
    } else if (scene == 2) {
        bodies = makeChain(s, 30, 0.1, 0.1, 1e-4).links;
    } else {
        for (int k = 0; k < 20; ++k) {
            LokdBody *previous = nullptr;
            for (int i = 0; i < 10; ++i) {
                LokdBody *b = s.body(0.1, (i + 0.5) * 0.1, 0, 2.0 * k, 1e-4);
                s.ball(b, previous, i * 0.1, 0, 2.0 * k);
                bodies.push_back(b);
                previous = b;
            }
        }
    }
    s.step(1.0 / 60, 120);
    return bodyStates(bodies);
}

// The final states of the four scenes, serial and on 4 threads, hash to the
// values pinned here: a faster step must give the same bits.
// Three hashes changed once, with sums taken in another order: partitions
// of a few free rows solved by a dense Cholesky factor of their own instead
// of the band factorisation (the same solution), and the rows' base
// right-hand side taking J M^-1 (p / h + f) as one product. Largest
// differences after the 120 steps against the states before (position m /
// rotation entry / velocity m/s / angular velocity rad/s): pendulums
// 1.8e-14 / 8.2e-15 / 6.9e-14 / 1.4e-13, the 30-link chain 2.9e-15 /
// 5.4e-15 / 1.4e-14 / 1.2e-13, the 20 chains 3.9e-16 / 1.4e-15 / 3.9e-15 /
// 5.4e-14. The free bodies kept their bits.
TEST(Threads, PinnedScenesKeepTheirBits)
{
    const unsigned long long expected[4] = {0x3f6743a2027be39dull, 0xc97c22db4b8a92bcull, 0xae32547cc20efd06ull,
                                            0x153b989b0b3594a3ull};
    std::unique_ptr<Zk::ZkThreadPool> pool(Zk::ZkThreadPool::createNew(4, "physics"));
    for (int scene = 0; scene < 4; ++scene) {
        SCOPED_TRACE(scene);
        const unsigned long long serial = fingerprint(pinnedScene(scene, 0));
        Zk::ZkThreadPoolWorkers workers(pool.get());
        workers.install();
        const unsigned long long threaded = fingerprint(pinnedScene(scene, 4));
        workers.uninstall();
        EXPECT_EQ(serial, threaded);
        EXPECT_EQ(serial, expected[scene]);
    }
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
