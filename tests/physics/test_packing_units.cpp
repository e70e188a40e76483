// Packing and unpacking inside the solver slots' work units: a batch of
// independent partitions packs, steps and unpacks each partition in one unit,
// on the workers when the step is threaded. The numbers must be those of
// packing every partition first and unpacking every one after the solve, and
// a row builder of the caller's must still run on the stepping thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtrowbuilders.h"
#include "physics_scene.h"

using namespace physics;

namespace test_packing_units {

// The threads a caller's row builder ran on.
std::vector<std::thread::id> &builderThreads()
{
    static std::vector<std::thread::id> threads;
    return threads;
}

// A caller's row builder: the ball joint's own, called through the host.
int callersBallRows(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    builderThreads().push_back(std::this_thread::get_id());
    return KdtBclAddBSJoint(input, header, parameters);
}

// 24 islands of three kinds (a hinge to the world with a motor, then a body
// on a ball joint below; a two-link ball pendulum; a free body kicked by an
// impulse) and one more pendulum whose top joint builds its rows through the
// caller's builder when `callers` is set. Stepped 90 times at 1/60 s on the
// given thread count; returns the final transforms and velocities of the 24
// islands' bodies.
std::vector<double> run(int threads, bool callers)
{
    Scene s(threads, 128);
    std::vector<LokdBody *> bodies;
    for (int i = 0; i < 24; ++i) {
        const double z = 2.0 * i, a = 0.2 + 0.04 * i;
        LokdBody *top = s.body(1.0 + 0.05 * i, std::sin(a), -std::cos(a), z, 0.02);
        bodies.push_back(top);
        if (i % 3 == 2) {
            if (i % 2)
                KdtBodySetAngularVelocity(top, 0.3, -1.0, 0.2 * i);
            continue;
        }
        LokdBody *bottom = s.body(0.5, 2 * std::sin(a), -2 * std::cos(a), z, 0.01);
        bodies.push_back(bottom);
        if (i % 3 == 0) {
            LokdConstraintID hinge = s.hinge(top, nullptr, 0, 0, z, 0, 0, 1);
            KdtLimitSetMotor(KdtConstraintGetLimit(hinge, 0), 1.5, 20.0, -20.0);
        } else {
            s.ball(top, nullptr, 0, 0, z);
        }
        s.ball(bottom, top, 1.5 * std::sin(a), -1.5 * std::cos(a), z);
    }
    LokdBody *extraTop = s.body(1, 0.5, -1, -4, 0.01);
    LokdBody *extraBottom = s.body(1, 1.0, -2, -4, 0.01);
    LokdConstraintID hung = s.ball(extraTop, nullptr, 0, 0, -4);
    s.ball(extraBottom, extraTop, 0.75, -1.5, -4);
    if (callers)
        hung->rowBuilder = callersBallRows;

    for (int step = 0; step < 90; ++step) {
        if (step == 30)
            for (size_t k = 0; k < bodies.size(); k += 3)
                KdtBodyAddImpulse(bodies[k], 0.5, 1.0, -0.25);
        s.step(1.0 / 60);
    }
    return bodyStates(bodies);
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Own builders only: each partition packed and unpacked in its unit, serially
// and on 4 workers. A caller's builder in one island: every partition packed
// on the stepping thread before the solve and unpacked after it. All four
// runs give the same bits, and the caller's builder never left the stepping
// thread.
TEST(PackingInUnits, GivesTheBitsOfPackingBeforeTheSolveAndKeepsCallersBuildersOnTheSteppingThread)
{
    const std::vector<double> unitsSerial = run(0, false);
    const std::vector<double> beforeSerial = run(0, true);
    std::unique_ptr<Zk::ZkThreadPool> pool(Zk::ZkThreadPool::createNew(4, "physics"));
    Zk::ZkThreadPoolWorkers workers(pool.get());
    workers.install();
    const std::vector<double> unitsThreaded = run(4, false);
    builderThreads().clear();
    const std::vector<double> beforeThreaded = run(4, true);
    workers.uninstall();

    EXPECT_TRUE(sameBits(unitsSerial, beforeSerial));
    EXPECT_TRUE(sameBits(unitsSerial, unitsThreaded));
    EXPECT_TRUE(sameBits(unitsSerial, beforeThreaded));
    ASSERT_EQ(builderThreads().size(), 90u);
    for (const std::thread::id &id : builderThreads())
        EXPECT_EQ(id, std::this_thread::get_id());
    // Something moved: the first top body left its start.
    EXPECT_GT(std::fabs(unitsSerial[12] - std::sin(0.2)), 1e-3);
}

} // namespace test_packing_units
