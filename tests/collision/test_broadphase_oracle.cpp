#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/kcdbox.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_broadphase_oracle {

// A space's broad phase against brute force: boxes turning and moving in small
// steps, jumps and teleports while models are inserted and removed; after
// every step the hello, stay and goodbye pairs the space reports through the
// model-pair container must be the transitions of plain overlap of the boxes'
// world bounds (computed here from their corners) between the previous step
// and this one.

namespace {

using collisiontest::CollisionModule;

#ifdef ZK_DEBUG
const int kSteps = 4000;
#else
const int kSteps = 30000;
#endif
const int kModels = 40;
const double kWorld = 6; // m, the cube the boxes live in

typedef std::pair<const LokcModel *, const LokcModel *> Key;

Key keyOf(const LokcModel *a, const LokcModel *b) { return a < b ? Key(a, b) : Key(b, a); }

struct Body {
    kcdtest::GeometryPtr geometry;
    LokcModel *model = nullptr;
    KaMatrix4 tm;
    double h[3];
    bool in = false;
    double lo[3], hi[3]; // world bounds, from the corners

    void bounds()
    {
        for (int j = 0; j < 3; ++j) {
            double r = 0;
            for (int i = 0; i < 3; ++i)
                r += std::fabs(tm[4 * i + j]) * h[i];
            lo[j] = tm[12 + j] - r;
            hi[j] = tm[12 + j] + r;
        }
    }
};

bool overlap(const Body &a, const Body &b)
{
    for (int j = 0; j < 3; ++j)
        if (a.hi[j] < b.lo[j] || b.hi[j] < a.lo[j])
            return false;
    return true;
}

TEST(BroadPhaseOracle, SpaceTransitionsMatchBruteForceOverLongRandomMotionWithInsertsAndRemovals)
{
    CollisionModule module;
    std::mt19937 rng(43);
    std::uniform_real_distribution<double> unit(0, 1), size(0.05, 0.6), place(0, kWorld);
    std::vector<Body> bodies(kModels);
    for (Body &b : bodies) {
        for (double &x : b.h)
            x = size(rng);
        b.geometry.reset(LokcBoxCreate(2 * b.h[0], 2 * b.h[1], 2 * b.h[2]));
        kcdtest::randomRigid(rng, b.tm);
        for (int j = 0; j < 3; ++j)
            b.tm[12 + j] = place(rng);
        b.model = LokcModelCreate(b.geometry.get());
        LokcModelSetTransformPtr(b.model, b.tm);
    }
    LokcSpace space = LokcAxisSortCreate(7, 8, 8, 0); // grows as models and pairs come
    ASSERT_NE(space, nullptr);
    LokcModelPairContainer *container = LokcModelPairContainerCreate(16); // read in several rounds
    std::set<Key> previous;
    long hellos = 0, goodbyes = 0, stays = 0, inserts = 0, removals = 0;
    int failures = 0;
    for (int step = 0; step < kSteps && failures < 5; ++step) {
        if (step > 0) {
            ASSERT_EQ(LokcSpaceBeginChanges(space), 1);
        }
        // A model removed in the phase ends the pairs it had in the space at
        // that moment, those that began in this phase with a model inserted
        // before it included: these are goodbyes without a hello.
        std::multiset<Key> endedUnseen;
        std::vector<const Body *> insertedNow;
        for (Body &b : bodies) {
            const double r = unit(rng);
            if (!b.in) {
                if (r < (step == 0 ? 0.7 : 0.02)) {
                    for (int j = 0; j < 3; ++j)
                        b.tm[12 + j] = place(rng);
                    ASSERT_EQ(LokcSpaceInsertModel(space, b.model), 1);
                    b.in = true;
                    b.bounds();
                    insertedNow.push_back(&b);
                    ++inserts;
                }
                continue;
            }
            if (r < 0.015) {
                ASSERT_EQ(LokcSpaceRemoveModel(b.model), 1);
                for (const Body *other : insertedNow)
                    if (other->in && overlap(*other, b))
                        endedUnseen.insert(keyOf(other->model, b.model));
                b.in = false;
                ++removals;
            } else if (r < 0.03) {
                for (int j = 0; j < 3; ++j)
                    b.tm[12 + j] = place(rng); // a teleport
            } else if (r < 0.5) {
                const double scale = r < 0.1 ? 0.5 : 0.03; // a jump or a small step
                for (int j = 0; j < 3; ++j)
                    b.tm[12 + j] = std::min(kWorld, std::max(0.0, b.tm[12 + j] + scale * (2 * unit(rng) - 1)));
                if (r < 0.2) {
                    KaMatrix4 turned;
                    kcdtest::randomRigid(rng, turned);
                    for (int k = 0; k < 12; ++k)
                        b.tm[k] = turned[k];
                }
            }
        }
        LokcSpaceUpdateAll(space);
        LokcSpaceEndChanges(space);

        std::set<Key> current;
        for (int i = 0; i < kModels; ++i) {
            if (!bodies[i].in)
                continue;
            bodies[i].bounds();
            for (int k = 0; k < i; ++k)
                if (bodies[k].in && overlap(bodies[i], bodies[k]))
                    current.insert(keyOf(bodies[i].model, bodies[k].model));
        }

        std::multiset<Key> hello, stay, goodbye;
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space, &iterator);
        bool more = true;
        while (more) {
            LokcModelPairContainerReset(container);
            more = LokcSpaceGetPairs(space, &iterator, container);
            int n = 0;
            LokcModelPair **pairs = LokcModelPairContainerGetHellos(container, &n);
            for (int k = 0; k < n; ++k)
                hello.insert(keyOf(pairs[k]->model1, pairs[k]->model2));
            pairs = LokcModelPairContainerGetStays(container, &n);
            for (int k = 0; k < n; ++k)
                stay.insert(keyOf(pairs[k]->model1, pairs[k]->model2));
            pairs = LokcModelPairContainerGetGoodbyes(container, &n);
            for (int k = 0; k < n; ++k)
                goodbye.insert(keyOf(pairs[k]->model1, pairs[k]->model2));
        }
        std::multiset<Key> expectHello, expectStay, expectGoodbye(endedUnseen);
        for (const Key &k : current)
            (previous.count(k) ? expectStay : expectHello).insert(k);
        for (const Key &k : previous)
            if (!current.count(k))
                expectGoodbye.insert(k);
        if (hello != expectHello || stay != expectStay || goodbye != expectGoodbye) {
            ++failures;
            ADD_FAILURE() << "step " << step << ": hello " << hello.size() << " (expected " << expectHello.size()
                          << "), stay " << stay.size() << " (" << expectStay.size() << "), goodbye "
                          << goodbye.size() << " (" << expectGoodbye.size() << ")";
        }
        hellos += static_cast<long>(hello.size());
        stays += static_cast<long>(stay.size());
        goodbyes += static_cast<long>(goodbye.size());
        previous.swap(current);
    }
    // The run went through every kind of transition many times.
    EXPECT_GT(hellos, kSteps / 4);
    EXPECT_GT(goodbyes, kSteps / 4);
    EXPECT_GT(stays, kSteps);
    EXPECT_GT(removals, kSteps / 4);
    EXPECT_GT(inserts, kSteps / 4);

    LokcSpaceBeginChanges(space);
    for (Body &b : bodies)
        if (b.in)
            LokcSpaceRemoveModel(b.model);
    LokcModelPairContainerDestroy(container);
    LokcSpaceDestroy(space);
    for (Body &b : bodies)
        LokcModelDestroy(b.model);
}

} // namespace

} // namespace test_broadphase_oracle
