// The operations of the car wheel (axes, friction direction of the wheel
// part, suspension, offsets) and of the wheel constraint (attachments,
// springs, relaxed rows and the wheel table it owns).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/constraints/zkcarwheel.h"
#include "api/constraints/zkconstraintaccessor.h"
#include "api/constraints/zkwheelconstraint.h"
#include "constraint_fixture.h"
#include "coupling_scene.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace test_wheeljoints {

using namespace Zk;
using constraint_fixture::Capture;
using constraint_fixture::FrameTest;
using coupling_scene::Scene;

// Unit axes, used as world or relative axes throughout; kY and kZ act as the wheel and steering
// axes in the constructors below.
const ZkReal kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};

// Componentwise check against an absolute tolerance, true only when all three differences are at
// most tolerance; a NaN in either vector makes it false because every comparison with NaN fails.
bool same(const ZkReal a[3], const ZkReal b[3], double tolerance = 1e-12)
{
    return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance &&
           std::fabs(a[2] - b[2]) <= tolerance;
}

// Copies the ZkVector3 into a plain array so both overloads share one comparison.
bool same(const ZkVector3 &a, const ZkReal b[3], double tolerance = 1e-12)
{
    const ZkReal v[3] = {a[0], a[1], a[2]};
    return same(v, b, tolerance);
}

// A host's subscriber that tells when the part deletes it.
class MarkedSubscriber : public FrictionDirectionSubscriber {
public:
    // The constructor clears the flag, so one flag can be reused for several subscribers; the
    // destructor sets it, which is how the tests see that the part deleted this subscriber.
    explicit MarkedSubscriber(bool *deleted) : mDeleted(deleted) { *mDeleted = false; }
    ~MarkedSubscriber() override { *mDeleted = true; }
    // Stubs: the tests only check who owns and deletes this subscriber, never its notifications or
    // direction.
    void notify(ZkPart *, ZkDynamicsContactInput *) override {}
    void setReferenceDirection(const ZkVector3 &) override {}
    ZkVector3 getReferenceDirection() override { return ZkVector3(0, 0, 0); }

private:
    bool *mDeleted;
};

using CarWheelAxes = FrameTest;

// The wheel axis comes first: setAttachmentAxes(w, s) makes s the steering
// (primary) axis and w the wheel (secondary) axis of both slots.
TEST_F(CarWheelAxes, AttachmentAxesTakeTheWheelAxisFirst)
{
    // A default wheel with no parts still stores axes and positions in both attachment slots.
    ZkCarWheel wheel;
    wheel.setAttachmentAxes(kY, kZ);
    for (int slot = 0; slot < 2; ++slot) {
        ZkReal primary[3], secondary[3];
        // Both slots are read back because the single call set both; kY comes back as secondary
        // and kZ as primary in each.
        wheel.getPartAttachmentAxes(slot, primary, secondary);
        EXPECT_TRUE(same(primary, kZ)) << slot;
        EXPECT_TRUE(same(secondary, kY)) << slot;
    }
    // An asymmetric point, so a swapped or dropped component would show in either slot.
    const ZkReal point[3] = {0.5, -1, 2};
    wheel.setAttachmentPosition(point);
    for (int slot = 0; slot < 2; ++slot) {
        ZkReal p[3];
        wheel.getPartAttachmentPosition(slot, p);
        EXPECT_TRUE(same(p, point)) << slot;
    }
}

// The wheel part is turned a quarter turn about z, so the world wheel axis y
// is its relative x. Each change of slot 1's axes installs a new subscriber
// perpendicular to that relative axis and makes it the fast-spin axis;
// slot 0's axes leave the wheel part alone.
TEST_F(CarWheelAxes, SlotOnesAxesReplaceTheWheelPartsFrictionDirection)
{
    Scene s;
    ZkPart *chassis = s.part(10, 1, 0, 0, 0), *tyre = s.part(1, 0.1, 1, 0, 0, M_PI / 2);
    const ZkReal centre[3] = {1, 0, 0};
    // Here the steering axis kZ comes before the wheel axis kY; the expected reference kX is world
    // y seen from the tyre turned a quarter turn about z.
    ZkCarWheel *wheel = new ZkCarWheel(chassis, tyre, centre, kZ, kY);
    s.add(wheel);
    // Only the part in slot 1 gets a subscriber; the chassis in slot 0 gets none.
    EXPECT_EQ(chassis->getFrictionDirectionSubscriber(), nullptr);
    FrictionDirectionSubscriber *first = tyre->getFrictionDirectionSubscriber();
    ASSERT_NE(first, nullptr) << "the constructor installs one";
    EXPECT_EQ(first->getFrictionDirectionType(), FrictionDirectionSubscriber::kFrictionDirectionPerpendicularToAxis);
    EXPECT_TRUE(same(first->getReferenceDirection(), kX));
    ZkReal spin[3];
    // The fast-spin axis set by the constructor matches the subscriber's reference direction.
    EXPECT_TRUE(tyre->getFastSpinAxisRel(spin));
    EXPECT_TRUE(same(spin, kX));

    // Slot 0: the wheel part's subscriber stays.
    bool deleted = false;
    // Installing a marked subscriber first lets the flag show whether a change to slot 0 would
    // replace and delete it.
    MarkedSubscriber *mine = new MarkedSubscriber(&deleted);
    tyre->setFrictionDirectionSubscriber(mine);
    wheel->setPartAttachmentAxes(0, kZ, kX);
    EXPECT_EQ(tyre->getFrictionDirectionSubscriber(), mine);
    EXPECT_FALSE(deleted);

    const ZkReal tilted[3] = {0, 0.6, 0.8}, up[3] = {0, -0.8, 0.6};
    // Worked cases, with world y mapping to relative x and world z staying z: tilted (0, 0.6, 0.8)
    // becomes (0.6, 0, 0.8); relative kY stays (0, 1, 0); world kX becomes (0, -1, 0); a relative
    // x given through the slot's attachment stays (1, 0, 0). up and tilted are perpendicular unit
    // vectors (0.6·-0.8 + 0.8·0.6 = 0).
    struct Case {
        const char *name;
        std::function<void()> change;
        ZkReal expected[3]; // the wheel axis relative to the tyre
    } cases[] = {
        {"world axes of slot 1", [&] { wheel->setPartAttachmentAxes(1, up, tilted); }, {0.6, 0, 0.8}},
        {"relative axes of slot 1", [&] { wheel->setPartAttachmentAxesRel(1, kZ, kY); }, {0, 1, 0}},
        {"both slots", [&] { wheel->setSteeringAndWheelAxes(kZ, kX); }, {0, -1, 0}},
        {"the slot's handle", [&] { wheel->getPartAttachments()[1]->setSecondaryAxisRel(ZkVector3(1, 0, 0)); },
         {1, 0, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh marked subscriber for each case resets the shared flag, so each case must delete
        // the subscriber it finds.
        tyre->setFrictionDirectionSubscriber(new MarkedSubscriber(&deleted));
        k.change();
        EXPECT_TRUE(deleted) << "the part deleted the subscriber it had";
        FrictionDirectionSubscriber *after = tyre->getFrictionDirectionSubscriber();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->getFrictionDirectionType(), FrictionDirectionSubscriber::kFrictionDirectionPerpendicularToAxis);
        // In every case the new subscriber's reference and the fast-spin axis both equal the wheel
        // axis in the tyre's frame.
        EXPECT_TRUE(same(after->getReferenceDirection(), k.expected, 1e-12));
        EXPECT_TRUE(tyre->getFastSpinAxisRel(spin));
        EXPECT_TRUE(same(spin, k.expected, 1e-12));
    }
    // Leaving the joint, the wheel part keeps its subscriber.
    FrictionDirectionSubscriber *last = tyre->getFrictionDirectionSubscriber();
    wheel->setPart(1, nullptr);
    EXPECT_EQ(tyre->getFrictionDirectionSubscriber(), last);
    // An empty slot 1 installs nothing anywhere.
    wheel->setSteeringAndWheelAxes(kZ, kY);
    EXPECT_EQ(tyre->getFrictionDirectionSubscriber(), last);
    EXPECT_EQ(chassis->getFrictionDirectionSubscriber(), nullptr);
}

using CarWheelSettings = FrameTest;

TEST_F(CarWheelSettings, SuspensionAndOffsetsReadBack)
{
    ZkCarWheel wheel;
    // A default wheel starts with both offsets at 0.
    EXPECT_EQ(wheel.getLongitudinalOffset(), 0);
    EXPECT_EQ(wheel.getTransversalOffset(), 0);
    wheel.setLongitudinalOffset(0.25);
    wheel.setTransversalOffset(-0.1);
    EXPECT_EQ(wheel.getLongitudinalOffset(), 0.25);
    EXPECT_EQ(wheel.getTransversalOffset(), -0.1);

    // A positive stiffness makes the suspension coordinate locked, as the control check below
    // expects.
    wheel.setSuspensionParams(2e4, 1500, -0.05);
    ZkReal kp, kd, reference;
    wheel.getSuspensionParams(&kp, &kd, &reference);
    EXPECT_NEAR(kp, 2e4, 1e-9);
    EXPECT_EQ(kd, 1500);
    EXPECT_EQ(reference, -0.05);
    EXPECT_EQ(wheel.getControl(ZkCarWheel::kSuspensionCoordinate), ZkConstraint::kControlLocked);
    // A stiffness of 0 releases the suspension.
    wheel.setSuspensionParams(0, 0, 0);
    EXPECT_EQ(wheel.getControl(ZkCarWheel::kSuspensionCoordinate), ZkConstraint::kControlFree);

    // Three calls that are each refused with one warning: a NaN damping, a negative stiffness and
    // a NaN offset.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Capture capture;
    wheel.setSuspensionParams(2e4, nan, 0);
    wheel.setSuspensionParams(-1, 10, 0);
    wheel.setLongitudinalOffset(nan);
    EXPECT_EQ(capture.warnings.size(), 3u);
    // The refused calls change nothing: the suspension stays free from the earlier (0, 0, 0) call
    // and the offset keeps 0.25.
    EXPECT_EQ(wheel.getControl(ZkCarWheel::kSuspensionCoordinate), ZkConstraint::kControlFree);
    EXPECT_EQ(wheel.getLongitudinalOffset(), 0.25);
}

using WheelConstraintOperations = FrameTest;

// A point set through either slot moves both; the wheel's own position
// follows once both slots hold parts.
TEST_F(WheelConstraintOperations, APointSetThroughOneSlotMovesBoth)
{
    Scene s;
    ZkPart *chassis = s.part(10, 1, 0, 0, 0), *tyre = s.part(1, 0.1, 1, 0, 0);
    const ZkReal centre[3] = {1, 0, 0};
    // For this class the constructor takes the wheel axis kY first; it reads back as secondary,
    // with kZ as primary.
    ZkWheelConstraint wheel(chassis, tyre, centre, kY, kZ);
    struct Case {
        const char *name;
        std::function<void(const ZkReal *)> set;
    } cases[] = {
        {"slot 0, three values", [&](const ZkReal *p) { wheel.setPartAttachmentPosition(0, p[0], p[1], p[2]); }},
        {"slot 1, an array", [&](const ZkReal *p) { wheel.setPartAttachmentPosition(1, p); }},
        {"both, an array", [&](const ZkReal *p) { wheel.setAttachmentPosition(p); }},
    };
    // x grows by 0.25 per case (1.25, 1.5, 1.75), so each case writes a new point and a slot that
    // missed the update would still hold the old one.
    double x = 1;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        x += 0.25;
        const ZkReal point[3] = {x, 0.1, -0.2};
        k.set(point);
        // Both slots are read whatever slot was written.
        for (int slot = 0; slot < 2; ++slot) {
            ZkReal p[3];
            wheel.getPartAttachmentPosition(slot, p);
            EXPECT_TRUE(same(p, point, 1e-12)) << slot;
        }
    }
    // The hinge (spin) axis is the secondary one, the steering axis primary.
    ZkReal primary[3], secondary[3];
    wheel.getPartAttachmentAxes(1, primary, secondary);
    EXPECT_TRUE(same(primary, kZ));
    EXPECT_TRUE(same(secondary, kY));
    // The first axis given, kX, comes back as slot 1's secondary (spin) axis, and the primary
    // stays kZ.
    wheel.setPartAttachmentAxes(0, kX, kZ);
    wheel.getPartAttachmentAxes(1, primary, secondary);
    EXPECT_TRUE(same(primary, kZ));
    EXPECT_TRUE(same(secondary, kX));
}

// The relaxed rows give the damping first; the springs of the coordinates
// read back as set.
TEST_F(WheelConstraintOperations, SpringsAndRelaxedRowsReadBack)
{
    // A wheel without parts is enough to store and read back every spring.
    ZkWheelConstraint wheel;
    wheel.setLongitudinalParams(3e5, 200);
    wheel.setRollParams(4e5, 300);
    ZkReal first, second;
    wheel.getLongitudinalParams(&first, &second);
    EXPECT_EQ(first, 200);
    EXPECT_NEAR(second, 3e5, 1e-6);
    // Setting longitudinal parameters turns on relaxation of row 1, and roll parameters turn on
    // row 2.
    EXPECT_TRUE(wheel.getRelaxationEnabled(1));
    wheel.getRollParams(&first, &second);
    EXPECT_EQ(first, 300);
    EXPECT_NEAR(second, 4e5, 1e-6);
    EXPECT_TRUE(wheel.getRelaxationEnabled(2));

    ZkReal kp, kd, reference;
    // Vertical, lateral and yaw parameters read back stiffness first, unlike the relaxed rows.
    wheel.setVerticalParams(5e4, 900, 0.1);
    wheel.getVerticalParams(&kp, &kd, &reference);
    EXPECT_NEAR(kp, 5e4, 1e-6);
    EXPECT_EQ(kd, 900);
    EXPECT_EQ(reference, 0.1);
    wheel.setLateralParams(6e4, 800);
    wheel.getLateralParams(&kp, &kd);
    EXPECT_NEAR(kp, 6e4, 1e-6);
    EXPECT_EQ(kd, 800);
    wheel.setYawParams(7e3, 70);
    wheel.getYawParams(&kp, &kd);
    EXPECT_NEAR(kp, 7e3, 1e-9);
    EXPECT_EQ(kd, 70);
    // None of these setters touches the pitch coordinate, which stays free.
    EXPECT_EQ(wheel.getControl(ZkWheelConstraint::kPitchCoordinate), ZkConstraint::kControlFree);
}

using WheelTable = FrameTest;

// The table as the host passes it, row-major; the record sees it column by
// column.
const ZkReal kTable3[3][6] = {{-0.1, 0.01, 0.02, 0.001, 0.002, 0.003},
                              {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                              {0.1, -0.01, -0.02, -0.001, -0.002, -0.003}};

// Reads the constraint's record as a LokdWheelConstraint so the tests can check that the table is
// mirrored into it.
const LokdWheelConstraint *recordOf(const ZkWheelConstraint &w)
{
    return reinterpret_cast<const LokdWheelConstraint *>(w.getLokConstraint());
}

// Checks both views: the API's (row, column) read and the record's arrays, where
// tableColumns[c][row] holds table[row][c]; e.g. kTable3[2][5] = -0.003 must be at
// tableColumns[5][2]. The row-count asserts end the helper before it reads past a shorter record.
void expectTableReachesRecord(const ZkWheelConstraint &w, int rows, const ZkReal (*table)[6])
{
    ASSERT_EQ(w.getNumberOfWheelTableRows(), rows);
    const LokdWheelConstraint *r = recordOf(w);
    ASSERT_EQ(r->tableRows, rows);
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(w.getWheelTableData(row, c), table[row][c]) << row << "," << c;
            EXPECT_EQ(r->tableColumns[c][row], table[row][c]) << row << "," << c;
        }
}

TEST_F(WheelTable, ATableRoundTripsAndReachesTheRecordColumnByColumn)
{
    // The constructor that takes a row count and a table fills both views as setWheelTable does.
    ZkWheelConstraint fromConstructor(3, kTable3);
    expectTableReachesRecord(fromConstructor, 3, kTable3);

    ZkWheelConstraint wheel;
    // A default constraint has an empty table, and its record shows 0 rows.
    EXPECT_EQ(wheel.getNumberOfWheelTableRows(), 0);
    EXPECT_EQ(recordOf(wheel)->tableRows, 0);
    wheel.setWheelTable(3, kTable3);
    expectTableReachesRecord(wheel, 3, kTable3);
    EXPECT_EQ(wheel.getWheelTableData(2, 5), kTable3[2][5]);

    // The same row count reuses the columns.
    KaReal *const column0 = recordOf(wheel)->tableColumns[0];
    ZkReal scaled[3][6];
    // Doubling every entry changes every value, so a column left stale would fail the comparison.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            scaled[r][c] = 2 * kTable3[r][c];
    wheel.setWheelTable(3, scaled);
    EXPECT_EQ(recordOf(wheel)->tableColumns[0], column0);
    expectTableReachesRecord(wheel, 3, scaled);

    // Another count reallocates, and the record points at the new columns.
    const ZkReal two[2][6] = {{-1, 1, 2, 3, 4, 5}, {1, 6, 7, 8, 9, 10}};
    // Two rows is the smallest count accepted, since the next test refuses 1, 0 and -3.
    wheel.setWheelTable(2, two);
    expectTableReachesRecord(wheel, 2, two);
}

// Tables the toolkit could not read, and reads outside the table: the
// message (fatal in the debug configuration), nothing changed, 0.
TEST_F(WheelTable, UnreadableTablesAndReadsOutsideAreRefused)
{
    ZkWheelConstraint wheel;
    {
        Capture capture;
        // Reading from an empty table returns 0 and reports the empty table.
        EXPECT_EQ(wheel.getWheelTableData(0, 0), 0);
        EXPECT_TRUE(capture.hasReport("ZkWheelConstraint::getWheelTableData: The wheel constraint table is empty.\n"));
    }
    wheel.setWheelTable(3, kTable3);
    const std::string rowsText =
        "ZkWheelConstraint::ZkWheelConstraint: There must be more than one row for the wheel constraint table.\n";
    // Counts of one row or fewer are refused by setWheelTable with the constructor's message, and
    // the 3-row table stays in both views.
    for (int rows : {1, 0, -3}) {
        SCOPED_TRACE(rows);
        Capture capture;
        wheel.setWheelTable(rows, kTable3);
        EXPECT_TRUE(capture.hasReport(rowsText));
        expectTableReachesRecord(wheel, 3, kTable3);
    }
    {
        Capture capture;
        // A constructor given one row leaves the table empty, with 0 rows in the record.
        ZkWheelConstraint one(1, kTable3);
        EXPECT_TRUE(capture.hasReport(rowsText));
        EXPECT_EQ(one.getNumberOfWheelTableRows(), 0);
        EXPECT_EQ(recordOf(one)->tableRows, 0);
    }
    // A copy of kTable3 with one NaN in the middle row, so the check must cover interior entries,
    // not only the first or last row.
    ZkReal withNaN[3][6];
    std::copy(&kTable3[0][0], &kTable3[0][0] + 18, &withNaN[0][0]);
    withNaN[1][4] = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *text;
    } refused[] = {
        {"null table", [&] { wheel.setWheelTable(3, nullptr); }, "the wheel table is null"},
        {"NaN value", [&] { wheel.setWheelTable(3, withNaN); }, "refused a value that is not finite"},
    };
    // Each refused call yields exactly one warning containing the given text, and the previous
    // table survives unchanged.
    for (const Case &k : refused) {
        SCOPED_TRACE(k.name);
        Capture capture;
        k.call();
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find(k.text), std::string::npos);
        expectTableReachesRecord(wheel, 3, kTable3);
    }
    const std::string outside = "ZkWheelConstraint::getWheelTableData: Invalid input of row or column.\n";
    // Row 3 and column 6 are one past the last index of the 3×6 table; -1 checks the lower bound
    // of each index.
    const int reads[][2] = {{3, 0}, {0, 6}, {-1, 0}, {0, -1}};
    for (const auto &rc : reads) {
        SCOPED_TRACE(std::to_string(rc[0]) + "," + std::to_string(rc[1]));
        Capture capture;
        EXPECT_EQ(wheel.getWheelTableData(rc[0], rc[1]), 0);
        EXPECT_TRUE(capture.hasReport(outside));
    }
}

} // namespace test_wheeljoints
