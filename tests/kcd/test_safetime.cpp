#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "kaglobals/include/kamathmatrix4.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdbox.h"
#include "placed_model_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_safetime {

namespace {

using kcdtest::PlacedModel;

class SafeTimeTest : public kcdtest::PrimitiveTest {
protected:
    int safeTime(PlacedModel &a, PlacedModel &b, double step, const KaVector3 ha, const KaVector3 hb,
                 double *time)
    {
        LokcModelPair pair;
        LokcModelPairInit(&pair, a.model, b.model);
        LokcSafeTimeResult result = {nullptr, -1};
        const int answer = LokcGenericSafeTime(&pair, step, ha, hb, &result);
        EXPECT_EQ(result.pair, &pair);
        *time = result.safeTime;
        return answer;
    }
};

const KaVector3 kUnit = {0.5, 0.5, 0.5};

// Boxes 1 m apart (centres 2 m apart along x), unit cubes, over a step of 1 s.
TEST_F(SafeTimeTest, TranslatingBoxesGetTheMomentTheirGapCloses)
{
    struct Case {
        const char *name;
        double gapCentre; // x of the second box
        double v1, v2;    // x velocities
        int answer;
        double time;
    } cases[] = {
        {"at rest apart", 2, 0, 0, 0, 1},
        {"overlapping", 0.8, 0, 0, 1, 0},
        {"closing at 2", 2, 1, -1, 1, 0.5},
        {"closing at 1 from one side", 2, 0, -1, 1, 1},
        {"closing too slowly", 2, 0.4, 0, 0, 1},
        {"moving apart", 2, -1, 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlacedModel a(LokcBoxCreate(1, 1, 1)), b(LokcBoxCreate(1, 1, 1));
        b.at(c.gapCentre, 0, 0);
        a.moving(c.v1, 0, 0);
        b.moving(c.v2, 0, 0);
        double time;
        EXPECT_EQ(safeTime(a, b, 1, kUnit, kUnit, &time), c.answer);
        EXPECT_NEAR(time, c.time, 1e-12);
    }
}

TEST_F(SafeTimeTest, SubStepsKeepTheTurnPerSubStepWithinTheLimit)
{
    EXPECT_EQ(LokcSafeTimeSubstepCount(1, 0.3, 0.2), 3); // 2.5 turns of 0.2 rad
    EXPECT_EQ(LokcSafeTimeSubstepCount(1, 0, 0), 1);
    EXPECT_EQ(LokcSafeTimeSubstepCount(0.1, 1.0, 0.9), 1); // 0.95 of one sub-step's turn
    EXPECT_EQ(LokcSafeTimeSubstepCount(1, 1e9, 0), kLokcSafeTimeMaxSubsteps + 1);
    EXPECT_EQ(LokcSafeTimeSubstepCount(1, std::numeric_limits<double>::infinity(), 0),
              kLokcSafeTimeMaxSubsteps + 1);
    EXPECT_EQ(LokcSafeTimeSubstepCount(1, std::nan(""), 0), kLokcSafeTimeMaxSubsteps + 1);
}

// A turn faster than the sub-steps resolve, or a state that is not a number,
// bounds nothing: the pair may touch at once (and the query ends).
TEST_F(SafeTimeTest, UnboundedMotionMayTouchNow)
{
    const double values[] = {std::numeric_limits<double>::infinity(), std::nan(""), 1e12};
    for (double w : values) {
        PlacedModel a(LokcBoxCreate(1, 1, 1)), b(LokcBoxCreate(1, 1, 1));
        b.at(100, 0, 0);
        a.turning(0, 0, w);
        double time;
        EXPECT_EQ(safeTime(a, b, 1, kUnit, kUnit, &time), 1) << w;
        EXPECT_EQ(time, 0) << w;
    }
    PlacedModel a(LokcBoxCreate(1, 1, 1)), b(LokcBoxCreate(1, 1, 1));
    b.at(100, 0, 0);
    a.moving(std::nan(""), 0, 0);
    double time;
    EXPECT_EQ(safeTime(a, b, 1, kUnit, kUnit, &time), 1);
    EXPECT_EQ(time, 0);
}

// Static overlap of two boxes: the swept test over an empty interval.
bool overlapAt(const KaVector3 ha, const KaMatrix4 ta, const KaVector3 hb, const KaMatrix4 tb)
{
    const KaVector3 zero = {0, 0, 0};
    KaReal entry;
    return LokcSweptOBBOverlap(ha, ta, zero, hb, tb, zero, 0, &entry) != 0;
}

// The first sampled moment at which the two models, integrated as the safe
// time integrates them, overlap; -1 when they never do within the step.
double firstOverlap(PlacedModel &a, const KaVector3 ha, PlacedModel &b, const KaVector3 hb, double step, int samples)
{
    for (int i = 0; i <= samples; ++i) {
        const double t = step * i / samples;
        KaMatrix4 ta, tb;
        std::memcpy(ta, a.tm, sizeof(ta));
        std::memcpy(tb, b.tm, sizeof(tb));
        KaMatrix4TMIntegrateAboutPoint(ta, 1e-14, t, a.linear, a.angular, a.tm, nullptr, a.model->mCOMOffset);
        KaMatrix4TMIntegrateAboutPoint(tb, 1e-14, t, b.linear, b.angular, b.tm, nullptr, b.model->mCOMOffset);
        if (overlapAt(ha, ta, hb, tb))
            return t;
    }
    return -1;
}

// A rod 4 m long turning at 1 rad/s about its centre sweeps into a small box
// 1.5 m away: the safe time lies within one sub-step (0.2 rad of turn) of the
// moment the rod reaches it.
TEST_F(SafeTimeTest, ATurningRodIsCaughtWithinOneSubStep)
{
    const KaVector3 rod = {2, 0.1, 0.1}, small = {0.1, 0.1, 0.1};
    PlacedModel a(LokcBoxCreate(4, 0.2, 0.2)), b(LokcBoxCreate(0.2, 0.2, 0.2));
    b.at(0, 1.5, 0);
    a.turning(0, 0, 1);
    const double step = 2;
    const double truth = firstOverlap(a, rod, b, small, step, 20000);
    ASSERT_GT(truth, 1.2);
    double time;
    ASSERT_EQ(safeTime(a, b, step, rod, small, &time), 1);
    const double subStep = step / LokcSafeTimeSubstepCount(step, 1, 0);
    EXPECT_NEAR(time, truth, subStep);
}

// Translating boxes: the safe time never comes after the first overlap, and
// "cannot touch" is only said of boxes that stay apart for the whole step.
TEST_F(SafeTimeTest, TheSafeTimeOfTranslatingBoxesNeverMissesTheirFirstOverlap)
{
    std::mt19937 rng(33);
    std::uniform_real_distribution<double> size(0.1, 2), speed(-8, 8);
    int touching = 0;
    for (int n = 0; n < 300; ++n) {
        const KaVector3 ha = {size(rng), size(rng), size(rng)}, hb = {size(rng), size(rng), size(rng)};
        PlacedModel a(LokcBoxCreate(2 * ha[0], 2 * ha[1], 2 * ha[2])), b(LokcBoxCreate(2 * hb[0], 2 * hb[1], 2 * hb[2]));
        kcdtest::randomRigid(rng, a.tm);
        kcdtest::randomRigid(rng, b.tm);
        for (int k = 12; k < 15; ++k) { // within 3 m
            a.tm[k] *= 0.3;
            b.tm[k] *= 0.3;
        }
        a.moving(speed(rng), speed(rng), speed(rng));
        b.moving(speed(rng), speed(rng), speed(rng));
        const double truth = firstOverlap(a, ha, b, hb, 1, 400);
        double time;
        const int answer = safeTime(a, b, 1, ha, hb, &time);
        if (truth >= 0) {
            ++touching;
            ASSERT_EQ(answer, 1) << n;
            EXPECT_LE(time, truth + 1e-9) << n;
        } else if (answer == 0) {
            EXPECT_EQ(time, 1) << n;
        }
    }
    EXPECT_GT(touching, 20);
}

} // namespace

} // namespace test_safetime
