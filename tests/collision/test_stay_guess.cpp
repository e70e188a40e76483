// Reading a space's pairs with a guess of its stay list. The guess only
// tells the reading which records to load early: the pairs read, their
// sections and their order must be exactly those of a reading without one,
// whatever the guess holds (the last read's stays and hellos as the bridge
// keeps them, the same shuffled, pairs that ended long ago, null entries),
// over a random scene with insertions, removals, motions, pairs disabled and
// enabled, and models excluded from updates, read into containers small
// enough to take several rounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/kcdbox.h"

namespace test_stay_guess {

namespace {

using collisiontest::CollisionModule;

#ifdef ZK_DEBUG
const int kSteps = 300;
#else
const int kSteps = 1500;
#endif
const int kModels = 60;
const double kWorld = 4; // m

struct Body {
    kcdtest::GeometryPtr geometry;
    LokcModel *model = nullptr;
    KaMatrix4 tm;
    bool in = false;
};

// One reading's sections, in order, with the guess's position at the end.
struct Reading {
    std::vector<LokcModelPair *> goodbye, hello, stay, frozen;
    int guessAt = 0;
    bool operator==(const Reading &o) const
    {
        return goodbye == o.goodbye && hello == o.hello && stay == o.stay && frozen == o.frozen;
    }
};

Reading read(LokcSpace space, LokcModelPairContainer *container, bool withFrozen,
             const std::vector<LokcModelPair *> *guess)
{
    Reading r;
    LokcSpacePairIterator iterator;
    LokcSpacePairIteratorBegin(space, &iterator);
    if (guess)
        LokcSpacePairIteratorSetStayGuess(&iterator, guess->data(), static_cast<int>(guess->size()));
    for (bool more = true; more;) {
        LokcModelPairContainerReset(container);
        more = withFrozen ? LokcSpaceGetPairsWithFrozen(space, &iterator, container)
                          : LokcSpaceGetPairs(space, &iterator, container);
        int n = 0;
        LokcModelPair **p = LokcModelPairContainerGetGoodbyes(container, &n);
        r.goodbye.insert(r.goodbye.end(), p, p + n);
        // Hellos and frozen pairs come reversed in each round's container:
        // kept in list order, so that rounds of any size read alike.
        p = LokcModelPairContainerGetHellos(container, &n);
        for (int k = n - 1; k >= 0; --k)
            r.hello.push_back(p[k]);
        p = LokcModelPairContainerGetStays(container, &n);
        r.stay.insert(r.stay.end(), p, p + n);
        p = LokcModelPairContainerGetFrozen(container, &n);
        for (int k = n - 1; k >= 0; --k)
            r.frozen.push_back(p[k]);
    }
    r.guessAt = iterator.stayGuessAt;
    return r;
}

TEST(StayGuess, AnyGuessReadsTheSamePairsInTheSameOrder)
{
    CollisionModule module;
    std::mt19937 rng(95);
    std::uniform_real_distribution<double> unit(0, 1), size(0.2, 0.7), place(0, kWorld);
    std::vector<Body> bodies(kModels);
    for (Body &b : bodies) {
        b.geometry.reset(LokcBoxCreate(size(rng), size(rng), size(rng)));
        kcdtest::randomRigid(rng, b.tm);
        b.model = LokcModelCreate(b.geometry.get());
        LokcModelSetTransformPtr(b.model, b.tm);
    }
    LokcSpace space = LokcAxisSortCreate(7, 8, 8, 0);
    ASSERT_NE(space, nullptr);
    LokcModelPairContainer *small = LokcModelPairContainerCreate(24);
    LokcModelPairContainer *large = LokcModelPairContainerCreate(4096);
    std::vector<LokcModelPair *> kept, shuffled, ended;
    long stays = 0, followed = 0, frozen = 0, toggles = 0, removals = 0;
    int failures = 0;
    for (int step = 0; step < kSteps && failures < 3; ++step) {
        if (step > 0) {
            ASSERT_EQ(LokcSpaceBeginChanges(space), 1);
        }
        for (Body &b : bodies) {
            const double r = unit(rng);
            if (!b.in) {
                if (r < (step == 0 ? 0.8 : 0.05)) {
                    for (int j = 0; j < 3; ++j)
                        b.tm[12 + j] = place(rng);
                    ASSERT_EQ(LokcSpaceInsertModel(space, b.model), 1);
                    b.in = true;
                }
                continue;
            }
            if (r < 0.01) {
                ASSERT_EQ(LokcSpaceRemoveModel(b.model), 1);
                b.in = false;
                ++removals;
            } else if (r < 0.02) {
                // Excluded from updates, or included again: its pairs with
                // other excluded models freeze.
                if (LokcModelIsFrozen(b.model))
                    LokcSpaceEnableModel(b.model);
                else
                    LokcSpaceDisableModel(b.model);
            } else if (r < 0.04) {
                Body &other = bodies[static_cast<size_t>(unit(rng) * kModels) % kModels];
                if (other.in && &other != &b) {
                    if (LokcSpacePairIsEnabled(b.model, other.model))
                        LokcSpaceDisablePair(b.model, other.model);
                    else
                        LokcSpaceEnablePair(b.model, other.model);
                    ++toggles;
                }
            } else if (r < 0.6) {
                for (int j = 0; j < 3; ++j)
                    b.tm[12 + j] = std::min(kWorld, std::max(0.0, b.tm[12 + j] + 0.08 * (2 * unit(rng) - 1)));
            }
        }
        LokcSpaceUpdateAll(space);
        LokcSpaceEndChanges(space);

        const bool withFrozen = step % 2 == 0;
        const Reading plain = read(space, large, withFrozen, nullptr);
        // The guess as the bridge keeps it; shuffled; stale pairs with nulls.
        const Reading guided = read(space, large, withFrozen, &kept);
        shuffled = kept;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const Reading mixed = read(space, small, withFrozen, &shuffled);
        std::vector<LokcModelPair *> stale(ended);
        stale.insert(stale.end(), 5, nullptr);
        stale.insert(stale.end(), kept.begin(), kept.end());
        const Reading wrong = read(space, small, withFrozen, &stale);
        if (!(guided == plain) || !(mixed == plain) || !(wrong == plain)) {
            ++failures;
            ADD_FAILURE() << "step " << step << ": a guess changed what was read";
        }
        stays += static_cast<long>(plain.stay.size());
        frozen += static_cast<long>(plain.frozen.size());
        followed += guided.guessAt;

        // Pairs that end are dropped by the next BeginChanges: their records
        // may be handed to other pairs, which is all a stale guess can meet.
        ended.insert(ended.end(), plain.goodbye.begin(), plain.goodbye.end());
        if (ended.size() > 200)
            ended.erase(ended.begin(), ended.begin() + 100);
        kept = plain.stay;
        kept.insert(kept.end(), plain.hello.begin(), plain.hello.end());
    }
    EXPECT_GT(stays, 10L * kSteps);
    EXPECT_GT(frozen, 0);
    EXPECT_GT(toggles, kSteps / 4);
    EXPECT_GT(removals, kSteps / 4);
    // The bridge's guess is followed through nearly the whole list: the
    // reading found its records where the guess put them.
    EXPECT_GT(followed, stays * 9 / 10);

    LokcSpaceBeginChanges(space);
    for (Body &b : bodies)
        if (b.in)
            LokcSpaceRemoveModel(b.model);
    LokcModelPairContainerDestroy(small);
    LokcModelPairContainerDestroy(large);
    LokcSpaceDestroy(space);
    for (Body &b : bodies)
        LokcModelDestroy(b.model);
}

// The readers ask the sort whether a model is updated without the virtual
// call; the answer must be the space's for every handle, in use or free,
// excluded or not, and out of range.
TEST(StayGuess, ReadersAskTheSortTheSpacesOwnEnabledAnswer)
{
    CollisionModule module;
    std::mt19937 rng(7);
    std::vector<Body> bodies(20);
    LokcSpace space = LokcAxisSortCreate(7, 4, 4, 0);
    ASSERT_NE(space, nullptr);
    const CxSmallSort *sort = dynamic_cast<const CxSmallSort *>(space);
    ASSERT_NE(sort, nullptr);
    for (Body &b : bodies) {
        b.geometry.reset(LokcBoxCreate(0.5, 0.5, 0.5));
        kcdtest::randomRigid(rng, b.tm);
        b.model = LokcModelCreate(b.geometry.get());
        LokcModelSetTransformPtr(b.model, b.tm);
        ASSERT_EQ(LokcSpaceInsertModel(space, b.model), 1);
    }
    for (size_t i = 0; i < bodies.size(); i += 3)
        LokcSpaceDisableModel(bodies[i].model);
    for (size_t i = 1; i < bodies.size(); i += 4)
        LokcSpaceRemoveModel(bodies[i].model); // handles freed, some excluded first
    for (int h = -2; h < space->GetMaxModelCount() + 2; ++h)
        EXPECT_EQ(sort->IsModelEnabledHere(h), space->IsModelEnabled(h)) << "handle " << h;
    for (Body &b : bodies)
        if (b.model->mSpace)
            LokcSpaceRemoveModel(b.model);
    LokcSpaceDestroy(space);
    for (Body &b : bodies)
        LokcModelDestroy(b.model);
}

TEST(StayGuess, NullIteratorIsReportedAndAnEmptyGuessIsNone)
{
    CollisionModule module;
    LokcSpace space = LokcAxisSortCreate(7, 8, 8, 0);
    ASSERT_NE(space, nullptr);
    LokcSpaceEndChanges(space);
    {
        kcdtest::MessageCapture capture;
        LokcSpacePairIteratorSetStayGuess(nullptr, nullptr, 3);
        ASSERT_EQ(capture.all().size(), 1u);
        EXPECT_NE(capture.all()[0].text.find("LokcSpacePairIteratorSetStayGuess"), std::string::npos);
    }
    LokcSpacePairIterator iterator;
    LokcSpacePairIteratorBegin(space, &iterator);
    LokcModelPair *one = nullptr;
    LokcSpacePairIteratorSetStayGuess(&iterator, &one, 0);
    EXPECT_EQ(iterator.stayGuess, nullptr);
    LokcSpacePairIteratorSetStayGuess(&iterator, nullptr, 4);
    EXPECT_EQ(iterator.stayGuess, nullptr);
    EXPECT_EQ(iterator.stayGuessCount, 0);
    LokcSpaceDestroy(space);
}

} // namespace

} // namespace test_stay_guess
