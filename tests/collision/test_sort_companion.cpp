// Work run on the worker threads beside a space's sort. The companion's units
// run while the calling thread sorts: the update must give the same pairs as
// a sort alone, tell the units when the sort is over, wait for them before it
// returns, and ask a companion only while workers are installed and only of
// the space it was set for.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "api/foundation/zkthreadpool.h"
#include "api/foundation/zkthreadpoolworkers.h"
#include "collision_startup.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/kcdbox.h"

namespace test_sort_companion {

namespace {

using collisiontest::CollisionModule;

const int kModels = 80;
const int kSteps = 40;

// What the companion saw: units it was asked for and ran, on which workers,
// and whether each unit found the sort over before it returned.
struct Record {
    std::atomic<int> asked{0};
    std::atomic<int> ran{0};
    std::atomic<int> onCaller{0};
    std::atomic<int> sawSorted{0};
    int units = 2;
    const std::atomic<bool> *sorted = nullptr;
};

// Waits (bounded) for the sort to end, as a unit that loads lines until then.
void runUnit(void *argument, unsigned worker)
{
    Record &r = *static_cast<Record *>(argument);
    r.ran.fetch_add(1);
    if (worker == 0) {
        r.onCaller.fetch_add(1);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!r.sorted->load() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    if (r.sorted->load())
        r.sawSorted.fetch_add(1);
}

int companion(void *context, KaWorkUnit *units, int maxUnits, const std::atomic<bool> *sorted)
{
    Record &r = *static_cast<Record *>(context);
    r.asked.fetch_add(1);
    r.sorted = sorted;
    const int n = std::min(r.units, maxUnits);
    for (int i = 0; i < n; ++i)
        units[i] = {runUnit, &r};
    return n;
}

using PairSet = std::vector<std::pair<int, int>>;

struct Model {
    kcdtest::GeometryPtr geometry;
    LokcModel *model = nullptr;
    KaMatrix4 tm;
};

// Boxes moving at random in a space, updated kSteps times; every step's
// pairs (hello and stay, by model index). With `record`, the space has the
// companion.
std::vector<PairSet> run(Record *record)
{
    std::mt19937 rng(95);
    std::uniform_real_distribution<double> size(0.2, 0.7), place(0, 4), move(-0.15, 0.15);
    std::vector<Model> models(kModels);
    LokcSpace space = LokcAxisSortCreate(7, 8, 8, 0);
    EXPECT_NE(space, nullptr);
    if (!space)
        return {};
    if (record) {
        EXPECT_TRUE(LokcSpaceSetUpdateCompanion(space, companion, record));
    }
    for (size_t i = 0; i < models.size(); ++i) {
        Model &m = models[i];
        m.geometry.reset(LokcBoxCreate(size(rng), size(rng), size(rng)));
        kcdtest::randomRigid(rng, m.tm);
        for (int j = 0; j < 3; ++j)
            m.tm[12 + j] = place(rng);
        m.model = LokcModelCreate(m.geometry.get());
        LokcModelSetTransformPtr(m.model, m.tm);
        LokcModelSetUserData(m.model, reinterpret_cast<void *>(i));
        LokcSpaceInsertModel(space, m.model);
    }
    LokcModelPairContainer *container = LokcModelPairContainerCreate(4096);
    std::vector<PairSet> steps;
    for (int s = 0; s < kSteps; ++s) {
        if (s > 0)
            LokcSpaceBeginChanges(space);
        for (Model &m : models)
            for (int j = 0; j < 3; ++j)
                m.tm[12 + j] += move(rng);
        LokcSpacePathUpdateAll(space, 0.01);
        LokcSpaceEndChanges(space);
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space, &iterator);
        PairSet pairs;
        for (bool more = true; more;) {
            LokcModelPairContainerReset(container);
            more = LokcSpaceGetPairs(space, &iterator, container);
            for (int k = container->helloStart; k < container->stayEnd; ++k) {
                const LokcModelPair *p = container->array[k];
                pairs.emplace_back(static_cast<int>(reinterpret_cast<size_t>(p->model1->mUserData)),
                                   static_cast<int>(reinterpret_cast<size_t>(p->model2->mUserData)));
            }
        }
        steps.push_back(pairs);
    }
    LokcModelPairContainerDestroy(container);
    LokcSpaceDestroy(space);
    for (Model &m : models)
        LokcModelDestroy(m.model);
    return steps;
}

// The frame's way of lending a pool to the modules: three workers.
struct Workers {
    Zk::ZkThreadPool *pool = Zk::ZkThreadPool::createNew(3, "companion");
    Zk::ZkThreadPoolWorkers workers{pool};
    Workers() { workers.install(); }
    ~Workers()
    {
        workers.uninstall();
        delete pool;
    }
};

} // namespace

TEST(SortCompanion, UnitsRunBesideTheSortAndThePairsStayTheSame)
{
    CollisionModule module;
    const std::vector<PairSet> alone = run(nullptr);
    long meetings = 0;
    for (const PairSet &p : alone)
        meetings += static_cast<long>(p.size());
    ASSERT_GT(meetings, kSteps) << "the boxes no longer meet";

    Workers workers;
    Record record;
    const long before = LokcSpaceUpdateCompanionGetCount();
    const std::vector<PairSet> beside = run(&record);
    EXPECT_EQ(beside, alone);
    EXPECT_EQ(record.asked.load(), kSteps);
    EXPECT_EQ(LokcSpaceUpdateCompanionGetCount() - before, kSteps);
    // Every unit ran before its update returned, and each one on a worker
    // saw the sort end (a unit left to the caller after the sort returns).
    EXPECT_EQ(record.ran.load(), 2 * kSteps);
    EXPECT_EQ(record.sawSorted.load() + record.onCaller.load(), 2 * kSteps);
}

TEST(SortCompanion, AskedOnlyWithWorkersAndOnlyWhileSet)
{
    CollisionModule module;
    // No workers installed: the sort runs alone and the companion is not asked.
    {
        Record record;
        run(&record);
        EXPECT_EQ(record.asked.load(), 0);
    }
    Workers workers;
    // A companion that offers nothing leaves the sort alone.
    {
        Record record;
        record.units = 0;
        const long before = LokcSpaceUpdateCompanionGetCount();
        run(&record);
        EXPECT_EQ(record.asked.load(), kSteps);
        EXPECT_EQ(LokcSpaceUpdateCompanionGetCount(), before);
    }
    // Removal: only by its own context (or none); each space keeps its own.
    LokcSpace space = LokcAxisSortCreate(7, 8, 8, 0);
    LokcSpace second = LokcAxisSortCreate(7, 8, 8, 0);
    ASSERT_NE(space, nullptr);
    ASSERT_NE(second, nullptr);
    Record mine, other;
    EXPECT_TRUE(LokcSpaceSetUpdateCompanion(space, companion, &mine));
    EXPECT_TRUE(LokcSpaceSetUpdateCompanion(second, companion, &other));
    EXPECT_TRUE(LokcSpaceSetUpdateCompanion(space, nullptr, &other));
    LokcSpacePathUpdateAll(space, 0.01);
    EXPECT_EQ(mine.asked.load(), 1) << "removed by another owner's context";
    EXPECT_EQ(other.asked.load(), 0) << "asked for another space's update";
    LokcSpaceBeginChanges(space);
    EXPECT_TRUE(LokcSpaceSetUpdateCompanion(space, nullptr, &mine));
    LokcSpacePathUpdateAll(space, 0.01);
    EXPECT_EQ(mine.asked.load(), 1);
    LokcSpacePathUpdateAll(second, 0.01);
    EXPECT_EQ(other.asked.load(), 1);
    LokcSpaceDestroy(space);
    LokcSpaceDestroy(second);
}

} // namespace test_sort_companion
