/*
 * Tests the gear-ratio, screw, winch and differential coupling joints in two groups. Accessor
 * tests run on records from a plain LokPool with no world: they check the ordering of torque
 * bounds, the winch's positive-only bounds, setters that return the previous value, the choice of
 * reference slots, and the refusal of bad handles, out-of-range indices and NaN. Reset tests put
 * the joints on bodies in a world, turn or move the bodies about the world x axis, and check that
 * the measured part positions and the differential offset make the weighted coupling sum zero.
 * MessageCapture collects the warnings and fatal messages that the refusals produce.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtdifferentialjoint.h"
#include "kdt/src/kdtgearratio.h"
#include "kdt/src/kdtscrewjoint.h"
#include "kdt/src/kdtwinchjoint.h"
#include "kdt/src/kdtworld.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_coupling {

namespace {

// Accessors of the coupling joints on records from a plain pool.
class CouplingAccessorTest : public ::testing::Test {
protected:
    // Four records, each the size of the largest constraint type, so any coupling type fits; four
    // is the most that any test here creates at once.
    void SetUp() override { LokPoolInitDefault(&pool, 4, getLokdConstraintUnionSize(), 0); }
    void TearDown() override { LokPoolDestroy(&pool); }
    // Value-initialized, so TearDown acts on a known state even if SetUp did not run.
    LokPool pool{};
};

// The three types whose torque bounds stay ordered by swapping.
struct OrderedTorque {
    // Each entry names a type and gives its functions, so one loop runs the same checks on all
    // three types.
    const char *name;
    LokdConstraintID (*create)(LokPool *);
    KaReal (*setMax)(LokdConstraintID, KaReal);
    KaReal (*setMin)(LokdConstraintID, KaReal);
    KaReal (*getMax)(LokdConstraintID);
    KaReal (*getMin)(LokdConstraintID);
};

const OrderedTorque kOrdered[] = {
    {"gear", KdtGearRatioCreateInPool, KdtGearRatioSetMaxTorque, KdtGearRatioSetMinTorque, KdtGearRatioGetMaxTorque,
     KdtGearRatioGetMinTorque},
    {"screw", KdtScrewJointCreateInPool, KdtScrewJointSetMaxTorque, KdtScrewJointSetMinTorque,
     KdtScrewJointGetMaxTorque, KdtScrewJointGetMinTorque},
    {"differential", KdtDifferentialJointCreateInPool, KdtDifferentialJointSetMaxTorque,
     KdtDifferentialJointSetMinTorque, KdtDifferentialJointGetMaxTorque, KdtDifferentialJointGetMinTorque},
};

TEST_F(CouplingAccessorTest, TorqueBoundsStayOrderedBySwapping)
{
    for (const OrderedTorque &t : kOrdered) {
        // Adds the type name to any failure inside the loop.
        SCOPED_TRACE(t.name);
        LokdConstraintID c = t.create(&pool);
        // Fresh bounds are unbounded at ±DBL_MAX.
        EXPECT_EQ(t.getMax(c), DBL_MAX);
        EXPECT_EQ(t.getMin(c), -DBL_MAX);
        t.setMax(c, 10);
        // Bounds of -10 and 10 are the starting point for the swap cases below.
        t.setMin(c, -10);
        // A maximum that stays above the minimum is stored, and the old one returned.
        EXPECT_EQ(t.setMax(c, -5), 10);
        EXPECT_EQ(t.getMin(c), -10);
        EXPECT_EQ(t.getMax(c), -5);
        // One below the minimum becomes the minimum; the old minimum the maximum.
        EXPECT_EQ(t.setMax(c, -20), -10);
        EXPECT_EQ(t.getMin(c), -20);
        EXPECT_EQ(t.getMax(c), -10);
        // The minimum mirrors it.
        EXPECT_EQ(t.setMin(c, -15), -20);
        EXPECT_EQ(t.getMin(c), -15);
        // 30 lies above the maximum -10, so the bounds swap: the maximum becomes 30 and the
        // minimum becomes -10, which is also what is returned.
        EXPECT_EQ(t.setMin(c, 30), -10);
        EXPECT_EQ(t.getMin(c), -10);
        EXPECT_EQ(t.getMax(c), 30);
        // The record goes back to the pool, so every pass of the loop has room in the four-record
        // pool.
        KdtConstraintDestroyInPool(c, &pool);
    }
}

TEST_F(CouplingAccessorTest, WinchTorqueBoundsTakeOnlyPositiveValues)
{
    LokdConstraintID w = KdtWinchJointCreateInPool(&pool);
    // A negative minimum is refused and the current 0 is returned and kept.
    EXPECT_EQ(KdtWinchJointSetMinTorque(w, -1), 0);
    EXPECT_EQ(KdtWinchJointGetMinTorque(w), 0);
    EXPECT_EQ(KdtWinchJointSetMinTorque(w, 2), 2);
    // A maximum of 0 is refused and the unbounded default is returned.
    EXPECT_EQ(KdtWinchJointSetMaxTorque(w, 0), DBL_MAX);
    EXPECT_EQ(KdtWinchJointSetMaxTorque(w, 50), 50);
    // A negative maximum is refused and 50 stays.
    EXPECT_EQ(KdtWinchJointSetMaxTorque(w, -3), 50);
    EXPECT_EQ(KdtWinchJointGetMaxTorque(w), 50);
}

TEST_F(CouplingAccessorTest, WinchRatioAndDistanceKeepTheOffsetConsistent)
{
    LokdConstraintID c = KdtWinchJointCreateInPool(&pool);
    auto *w = reinterpret_cast<LokdWinchJoint *>(c);
    // The drum reference is written directly, standing in for a measurement that this world-less
    // record cannot take.
    w->firstPartReferencePosition = 0.5;
    // Without a dynamic drum nothing is re-measured; distance = (drum + offset) x ratio.
    EXPECT_EQ(KdtWinchJointSetDistance(c, 3), 0);
    EXPECT_EQ(KdtWinchJointGetDistance(c), 3);
    // The offset is 3 / 1 - 0.5 = 2.5, so (0.5 + 2.5) x 1 = 3.
    EXPECT_DOUBLE_EQ(w->differentialReferencePosition, 3.0 - 0.5);
    // Setting the ratio to 2 returns the old 1 and recomputes the offset as 3 / 2 - 0.5 = 1, so
    // the distance stays 3.
    EXPECT_EQ(KdtWinchJointSetRatio(c, 2), 1);
    EXPECT_DOUBLE_EQ(w->differentialReferencePosition, 1.5 - 0.5);
    EXPECT_DOUBLE_EQ((w->firstPartReferencePosition + w->differentialReferencePosition) * KdtWinchJointGetRatio(c),
                     3.0);
    // A ratio of 0 ties nothing to the drum: the offset only cancels it.
    EXPECT_EQ(KdtWinchJointSetRatio(c, 0), 2);
    // With ratio 0 the offset is -0.5, the negative of the drum reference.
    EXPECT_DOUBLE_EQ(w->differentialReferencePosition, -0.5);

    // Both distance bounds return their previous values: an unbounded maximum and a minimum of 0.
    EXPECT_EQ(KdtWinchJointSetMaxDistance(c, 8), DBL_MAX);
    EXPECT_EQ(KdtWinchJointSetMinDistance(c, 1), 0);
    EXPECT_EQ(KdtWinchJointGetMaxDistance(c), 8);
    EXPECT_EQ(KdtWinchJointGetMinDistance(c), 1);
    // The differential is stored and read back separately from the distance offset.
    EXPECT_EQ(KdtWinchJointSetDifferential(c, 0.25), 0);
    EXPECT_EQ(KdtWinchJointGetDifferential(c), 0.25);
}

TEST_F(CouplingAccessorTest, RatiosAndDifferentialsReturnThePreviousValue)
{
    LokdConstraintID g = KdtGearRatioCreateInPool(&pool);
    // The gear's ratio starts at 1 and its differential at 0; each setter returns the value it
    // replaces.
    EXPECT_EQ(KdtGearRatioSetRatio(g, -3), 1);
    EXPECT_EQ(KdtGearRatioGetRatio(g), -3);
    EXPECT_EQ(KdtGearRatioSetDifferential(g, 0.5), 0);
    EXPECT_EQ(KdtGearRatioGetDifferential(g), 0.5);

    LokdConstraintID s = KdtScrewJointCreateInPool(&pool);
    EXPECT_EQ(KdtScrewJointSetRatio(s, 4), 1);
    EXPECT_EQ(KdtScrewJointGetRatio(s), 4);
    EXPECT_EQ(KdtScrewJointSetDifferential(s, -1), 0);
    EXPECT_EQ(KdtScrewJointGetDifferential(s), -1);

    LokdConstraintID d = KdtDifferentialJointCreateInPool(&pool);
    // All three ratios are set in one call, which returns nothing; they are read back by index.
    KdtDifferentialJointSetRatios(d, 1, 1, -2);
    EXPECT_EQ(KdtDifferentialJointGetRatio(d, 0), 1);
    EXPECT_EQ(KdtDifferentialJointGetRatio(d, 2), -2);
}

TEST_F(CouplingAccessorTest, IndependentReferenceAxesSelectTheReferenceSlots)
{
    auto *g = reinterpret_cast<LokdGearRatio *>(KdtGearRatioCreateInPool(&pool));
    auto *s = reinterpret_cast<LokdScrewJoint *>(KdtScrewJointCreateInPool(&pool));
    auto *w = reinterpret_cast<LokdWinchJoint *>(KdtWinchJointCreateInPool(&pool));
    auto *d = reinterpret_cast<LokdDifferentialJoint *>(KdtDifferentialJointCreateInPool(&pool));
    // Each call takes the constraint handle, which is the address of the record's header.
    KdtGearRatioUseIndependentReferenceAxes(&g->header, 1);
    KdtScrewJointUseIndependentReferenceAxes(&s->header, 1);
    KdtWinchJointUseIndependentReferenceAxes(&w->header, 1);
    KdtDifferentialJointUseIndependentReferenceAxes(&d->header, 1);
    // Independent axes move the gear and screw references from slots 0 and 1 to slots 2 and 3, the
    // winch's from 0 to 3, and the differential's from 0 to 2 to 3 to 5.
    EXPECT_EQ(g->referenceSlot[0], 2);
    EXPECT_EQ(g->referenceSlot[1], 3);
    EXPECT_EQ(s->referenceSlot[0], 2);
    EXPECT_EQ(s->referenceSlot[1], 3);
    EXPECT_EQ(w->referenceSlot, 3);
    EXPECT_EQ(d->referenceSlot[0], 3);
    EXPECT_EQ(d->referenceSlot[2], 5);
    // Turning independent axes off puts each reference back in its first slots.
    KdtGearRatioUseIndependentReferenceAxes(&g->header, 0);
    KdtScrewJointUseIndependentReferenceAxes(&s->header, 0);
    KdtWinchJointUseIndependentReferenceAxes(&w->header, 0);
    KdtDifferentialJointUseIndependentReferenceAxes(&d->header, 0);
    EXPECT_EQ(g->referenceSlot[0], 0);
    EXPECT_EQ(g->referenceSlot[1], 1);
    EXPECT_EQ(s->referenceSlot[1], 1);
    EXPECT_EQ(w->referenceSlot, 0);
    EXPECT_EQ(d->referenceSlot[1], 1);
    EXPECT_EQ(d->referenceSlot[2], 2);
}

TEST_F(CouplingAccessorTest, BadHandlesAreReportedAndChangeNothing)
{
    MessageCapture capture;
    LokdConstraintID hinge = KdtHingeCreateInPool(&pool);
    // The hinge record is read through the gear layout only to keep the bytes at the ratio's
    // offset, so the refused setter is shown not to write them.
    const KaReal before = reinterpret_cast<LokdGearRatio *>(hinge)->ratio;

    // Bad handles return 0 from setters and getters alike.
    EXPECT_EQ(KdtGearRatioSetRatio(nullptr, 2), 0);
    EXPECT_EQ(KdtGearRatioSetRatio(hinge, 2), 0);
    EXPECT_EQ(reinterpret_cast<LokdGearRatio *>(hinge)->ratio, before);
    EXPECT_EQ(KdtScrewJointGetRatio(nullptr), 0);
    EXPECT_EQ(KdtWinchJointSetDistance(hinge, 1), 0);
    EXPECT_EQ(KdtDifferentialJointGetMaxTorque(nullptr), 0);
    // Wrong-type handle: none of the three ratios may be written.
    KdtDifferentialJointSetRatios(hinge, 1, 2, 3);
    // Choosing axes and re-measuring check nothing, and touch nothing either.
    KdtGearRatioUseIndependentReferenceAxes(nullptr, 1);
    KdtGearRatioResetPositions(hinge);
    KdtDifferentialJointResetPositions(nullptr);
    KdtWinchJointUseIndependentReferenceAxes(hinge, 1);
#if KA_DEBUG
    const std::string &f = capture.fatals();
    EXPECT_NE(f.find("Invalid LokdGearRatioID detected in function \"KdtGearRatioSetRatio\".\n"), std::string::npos);
    EXPECT_NE(f.find("Invalid LokdScrewJointID detected in function \"KdtScrewJointGetRatio\".\n"),
              std::string::npos);
    EXPECT_NE(f.find("Invalid LokdWinchJointID detected in function \"KdtWinchJointSetDistance\".\n"),
              std::string::npos);
    EXPECT_NE(f.find("Invalid LokdDifferentialJointID detected in function \"KdtDifferentialJointSetRatios\".\n"),
              std::string::npos);
    // None of the fatal messages mentions the unchecked calls.
    EXPECT_EQ(f.find("ReferenceAxes"), std::string::npos);
    EXPECT_EQ(f.find("ResetPositions"), std::string::npos);
#else
    // Release builds refuse without printing a fatal message.
    EXPECT_TRUE(capture.fatals().empty());
#endif
}

TEST_F(CouplingAccessorTest, DifferentialRatioIndexOutsideThreeIsRefused)
{
    MessageCapture capture;
    LokdConstraintID d = KdtDifferentialJointCreateInPool(&pool);
    // Only indices 0 to 2 are valid; 3 and -1 return 0.
    EXPECT_EQ(KdtDifferentialJointGetRatio(d, 3), 0);
    EXPECT_EQ(KdtDifferentialJointGetRatio(d, -1), 0);
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find("Assertion failed: i>=0 && i < 3\n"), std::string::npos);
#endif
}

TEST_F(CouplingAccessorTest, NotANumberIsRefusedWithAWarning)
{
    MessageCapture capture;
    LokdConstraintID g = KdtGearRatioCreateInPool(&pool);
    LokdConstraintID d = KdtDifferentialJointCreateInPool(&pool);
    LokdConstraintID w = KdtWinchJointCreateInPool(&pool);
    // A NaN ratio is refused and the current ratio 1 is returned.
    EXPECT_EQ(KdtGearRatioSetRatio(g, NAN), 1);
    EXPECT_EQ(KdtGearRatioSetMaxTorque(g, NAN), DBL_MAX);
    // One NaN among the three ratios refuses the whole call, so ratio 0 stays 1 although the 2
    // given for it is valid.
    KdtDifferentialJointSetRatios(d, 2, NAN, 2);
    EXPECT_EQ(KdtWinchJointSetDistance(w, NAN), 0);
    EXPECT_EQ(KdtGearRatioGetRatio(g), 1);
    EXPECT_EQ(KdtGearRatioGetMaxTorque(g), DBL_MAX);
    EXPECT_EQ(KdtDifferentialJointGetRatio(d, 0), 1);
    EXPECT_EQ(KdtWinchJointGetDistance(w), 0);
    EXPECT_NE(capture.warnings().find("KdtGearRatioSetRatio: value is not a number; ignored.\n"), std::string::npos);
    // Only the function name is checked in the winch warning.
    EXPECT_NE(capture.warnings().find("KdtWinchJointSetDistance"), std::string::npos);
}

// Position resets on bodies in a world: slot frames share the world x axis;
// the part bodies are then turned (or moved) and the coupling is re-measured.
class CouplingResetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = KdtWorldCreate(8, 8);
        // Three enabled bodies, enough for the differential; the gear and winch use the first two.
        for (LokdBodyID &b : bodies) {
            b = KdtBodyCreate(world);
            KdtBodyEnable(b);
        }
    }
    void TearDown() override { KdtWorldDestroy(world); }
    // Turns a body by `angle` about the world x axis.
    static void turn(LokdBodyID b, KaReal angle)
    {
        // Sets the quaternion in (w, x, y, z) order for a turn of angle about x, replacing any
        // earlier turn instead of adding to it.
        KdtBodySetQuaternion(b, std::cos(angle / 2), std::sin(angle / 2), 0, 0);
    }
    LokdWorldID world = nullptr;
    LokdBodyID bodies[3] = {};
};

TEST_F(CouplingResetTest, GearResetMeasuresTheAxesAndZeroesTheCouplingError)
{
    LokdConstraintID c = KdtGearRatioCreate(world);
    auto *g = reinterpret_cast<LokdGearRatio *>(c);
    KdtConstraintSetBodies(c, bodies[0], bodies[1]);
    // One world-x axis for all slot frames, so each body's turn about x is what the reset
    // measures.
    KdtConstraintSetAxis(c, 1, 0, 0);
    KdtConstraintEnable(c);
    KdtGearRatioSetRatio(c, 2);
    turn(bodies[0], 0.3);
    turn(bodies[1], -0.1);
    // The parts measure 0.3 and -0.1, so the offset is -(0.3 + 2 x -0.1) = -0.1 and the weighted
    // sum is zero.
    KdtGearRatioResetPositions(c);
    EXPECT_NEAR(g->partReferencePosition[0], 0.3, 1e-12);
    EXPECT_NEAR(g->partReferencePosition[1], -0.1, 1e-12);
    EXPECT_NEAR(g->partReferencePosition[0] + 2 * g->partReferencePosition[1] + g->differentialReferencePosition, 0,
                1e-12);

    // A translational second axis measures the travel of its attachment.
    g->motionAngular[1] = 0;
    // Only the x component lies along the axis, so the y of 5 is ignored and the travel measured
    // is 0.7.
    KdtBodySetPosition(bodies[1], 0.7, 5, 0);
    KdtGearRatioResetPositions(c);
    EXPECT_NEAR(g->partReferencePosition[1], 0.7, 1e-12);
    // The offset becomes -(0.3 + 2 x 0.7) = -1.7.
    EXPECT_NEAR(g->differentialReferencePosition, -(0.3 + 2 * 0.7), 1e-12);
}

TEST_F(CouplingResetTest, GearAngleContinuesAcrossHalfTurns)
{
    LokdConstraintID c = KdtGearRatioCreate(world);
    auto *g = reinterpret_cast<LokdGearRatio *>(c);
    KdtConstraintSetBodies(c, bodies[0], bodies[1]);
    KdtConstraintSetAxis(c, 1, 0, 0);
    KdtConstraintEnable(c);
    // Ten turns of 0.8 rad end at 8 rad, well past π. Each turn adds less than half a turn, and
    // the reset after each one lets the measured angle keep counting instead of wrapping back into
    // ±π.
    for (int k = 1; k <= 10; ++k) {
        turn(bodies[0], 0.8 * k);
        KdtGearRatioResetPositions(c);
    }
    EXPECT_NEAR(g->partReferencePosition[0], 8.0, 1e-9);
}

TEST_F(CouplingResetTest, DifferentialResetZeroesTheWeightedSum)
{
    LokdConstraintID c = KdtDifferentialJointCreate(world);
    auto *d = reinterpret_cast<LokdDifferentialJoint *>(c);
    KdtConstraintSetBodies(c, bodies[0], bodies[1]);
    KdtConstraintSetBody(c, 2, bodies[2]);
    KdtConstraintSetAxis(c, 1, 0, 0);
    KdtConstraintEnable(c);
    KdtDifferentialJointSetRatios(c, 1, 1, -2);
    turn(bodies[0], 0.2);
    turn(bodies[1], 0.6);
    turn(bodies[2], 0.1);
    KdtDifferentialJointResetPositions(c);
    EXPECT_NEAR(d->partReferencePosition[0], 0.2, 1e-12);
    EXPECT_NEAR(d->partReferencePosition[1], 0.6, 1e-12);
    EXPECT_NEAR(d->partReferencePosition[2], 0.1, 1e-12);
    // 1 x 0.2 + 1 x 0.6 - 2 x 0.1 = 0.6, so the offset is -0.6.
    EXPECT_NEAR(d->differentialReferencePosition, -(0.2 + 0.6 - 0.2), 1e-12);
}

TEST_F(CouplingResetTest, WinchDistanceMeasuresTheDrumOnlyWhenItIsDynamic)
{
    LokdConstraintID c = KdtWinchJointCreate(world);
    auto *w = reinterpret_cast<LokdWinchJoint *>(c);
    KdtConstraintSetBodies(c, bodies[0], bodies[1]);
    KdtConstraintSetAxis(c, 1, 0, 0);
    turn(bodies[0], 0.4);
    // Not enabled: no solver body, so the drum keeps its last measurement.
    KdtWinchJointSetDistance(c, 2);
    // The drum reference stays 0 although body 0 has turned 0.4.
    EXPECT_EQ(w->firstPartReferencePosition, 0);
    KdtConstraintEnable(c);
    // The ratio of 0.5 is set after enabling; the distance set next must hold with it.
    KdtWinchJointSetRatio(c, 0.5);
    // The previous distance, 2 from the call before enabling, is returned.
    EXPECT_EQ(KdtWinchJointSetDistance(c, 2), 2);
    // The drum position is minus its turn; the offset makes it give the distance.
    EXPECT_NEAR(w->firstPartReferencePosition, -0.4, 1e-12);
    // With a drum of -0.4, the offset is 2 / 0.5 + 0.4 = 4.4.
    EXPECT_NEAR((w->firstPartReferencePosition + w->differentialReferencePosition) * 0.5, 2, 1e-12);
}

} // namespace

} // namespace test_coupling
