/*
 * Tests how a ZkConnection converts a value when the output and input hold different number types,
 * or when a number becomes text. runRows sends a table of values through one connection. For each
 * row it checks either the converted value at the sink, or exactly one "cannot convert" warning
 * with the sink still at its sentinel. The tests cover real to integer and bool, integer to bool
 * and unsigned, exact widenings, a brute-force check around each range bound, and numbers to
 * strings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/controllers/zkconnection.h"
#include "controller_support.h"

namespace test_conversions {

namespace {

using Zk::ZkConnection;

// NaN and both infinities appear in the rows that every conversion to int, unsigned or bool must
// refuse.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

template <typename T>
struct Row {
    // Held as a double so one Row type serves every source type. Every integer used, up to
    // 4294967295.0, is exact in a double.
    double source;   // converted to the source type S
    bool accepted;
    // Not read for refused rows, which leave the sentinel instead.
    T result;        // the sink's value when accepted
};

// Sets an output of type S to each row's value, connected to an input of
// type T that starts at sentinel: an accepted value arrives, a refused one
// warns "cannot convert" with the two ports' own identifiers and leaves the
// sentinel.
template <typename S, typename T>
void runRows(const std::vector<Row<T>> &rows, T sentinel)
{
    LoggingController a;
    LoggingController b;
    Zk::ZkOutput<S> out(S(), "out", &a);
    Zk::ZkInput<T> in(sentinel, "in", &b, false);
    // One connection serves every row. Setting the output pushes each value through it to the
    // input.
    ZkConnection connection(Zk::Output(&out), Zk::Input(&in), false);
    for (const Row<T> &row : rows) {
        SCOPED_TRACE(row.source);
        // The sentinel is restored before each row, so a refused row is judged against it and not
        // against the previous row's result.
        in.setValue(sentinel);
        // Opened after the reset, so only warnings raised by this row's setValue are counted.
        MessageCapture capture;
        // For a double source the value passes unchanged, NaN and infinities included. For integer
        // sources the rows hold exact integers, so 4294967295.0 becomes UINT_MAX.
        out.setValue(static_cast<S>(row.source));
        if (row.accepted) {
            EXPECT_TRUE(capture.warnings.empty());
            EXPECT_EQ(in.getValue(), row.result);
        } else {
            ASSERT_EQ(capture.warnings.size(), 1u);
            // "out" and "in" are the names the two ports were given when they were built.
            EXPECT_EQ(capture.warnings[0], "ZkConnection: cannot convert value of out -> in \n");
            EXPECT_EQ(in.getValue(), sentinel);
        }
    }
}

using Conversions = ControllerTest;

TEST_F(Conversions, RealToIntegerTruncatesTowardZeroWithinTheRange)
{
    // Truncation toward zero gives 3.7 to 3 and -3.7 to -3. 3.0e10 lies outside the int range of
    // about ±2.1e9, so it is refused.
    runRows<double, int>({{3.7, true, 3},
                          {-3.7, true, -3},
                          {3.0e10, false, 0},
                          {-3.0e10, false, 0},
                          {kNaN, false, 0},
                          {kInf, false, 0},
                          {-kInf, false, 0}},
                         99);
    // -0.5 is accepted and arrives as 0 because it truncates to zero. -1.0 is already out of
    // range.
    runRows<double, unsigned int>({{-0.5, true, 0u},
                                   {-1.0, false, 0u},
                                   {7.9, true, 7u},
                                   {kNaN, false, 0u},
                                   {kInf, false, 0u},
                                   {-kInf, false, 0u}},
                                  99u);
    // bool behaves like the range 0 to 1. 0.5 and -0.5 truncate to 0 and arrive as false, 1.9
    // truncates to 1 and arrives as true, and 2.0 and -1.0 are refused. The sentinel true shows
    // that false really arrived.
    runRows<double, bool>({{0.5, true, false},
                           {1.9, true, true},
                           {-0.5, true, false},
                           {2.0, false, false},
                           {-1.0, false, false},
                           {kNaN, false, false},
                           {kInf, false, false}},
                          true);
}

TEST_F(Conversions, IntegersToBoolAndUnsignedAcceptOnlyTheirRange)
{
    // Only 0 and 1 convert to bool; 2 and -1 are refused.
    runRows<int, bool>({{0, true, false}, {1, true, true}, {2, false, false}, {-1, false, false}}, true);
    // The sentinel true shows that 0 arrives as false.
    runRows<unsigned int, bool>({{0, true, false}, {1, true, true}, {2, false, false}, {4294967295.0, false, false}},
                                true);
    // Every non-negative int fits in unsigned int, so INT_MAX keeps its value, while -1 and
    // INT_MIN are refused.
    runRows<int, unsigned int>({{0, true, 0u}, {INT_MAX, true, static_cast<unsigned>(INT_MAX)}, {-1, false, 0u},
                                {INT_MIN, false, 0u}},
                               99u);
}

TEST_F(Conversions, ExactWideningsKeepEveryValue)
{
    // Every int is exact in a double. The sentinel 0.5 is not an integer, so any row that failed
    // to arrive would show.
    runRows<int, double>({{INT_MIN, true, INT_MIN}, {INT_MAX, true, INT_MAX}, {-7, true, -7.0}}, 0.5);
    runRows<unsigned int, double>({{4294967295.0, true, 4294967295.0}, {0, true, 0.0}}, 0.5);
    // Rows 1 and 0 become true and false through the cast to bool before they are sent.
    runRows<bool, double>({{1, true, 1.0}, {0, true, 0.0}}, 0.5);
    runRows<bool, int>({{1, true, 1}, {0, true, 0}}, 99);
    runRows<bool, unsigned int>({{1, true, 1u}, {0, true, 0u}}, 99u);
}

// Values at and beside the bounds of each real conversion, against the rule
// checked by brute force: accepted strictly inside (low - 1, high + 1), the
// result truncated toward zero.
TEST_F(Conversions, RealBoundsMatchABruteForceRule)
{
    // Five probes around a bound: the bound, the nearest doubles below and above it, and the bound
    // ± 0.5. For 2.0 that is 2.0, the double just under 2, the double just over 2, 1.5 and 2.5.
    auto around = [](double bound) {
        std::vector<double> values;
        for (double x : {bound, std::nextafter(bound, -kInf), std::nextafter(bound, kInf), bound - 0.5,
                         bound + 0.5})
            values.push_back(x);
        return values;
    };
    // Probes each of low - 1, low, high and high + 1. A value is expected to be accepted only when
    // it lies strictly inside (low - 1, high + 1), and its result is convert(trunc(x)). For int,
    // INT_MAX + 0.5 is accepted and gives INT_MAX, while INT_MAX + 1 is refused.
    auto rows = [&](double low, double high, auto convert) {
        using T = decltype(convert(0.0));
        std::vector<Row<T>> result;
        for (double bound : {low - 1.0, low, high, high + 1.0})
            for (double x : around(bound)) {
                const bool inside = x > low - 1.0 && x < high + 1.0;
                // Refused rows store T(), which runRows never compares.
                result.push_back({x, inside, inside ? convert(std::trunc(x)) : T()});
            }
        return result;
    };
    runRows<double, int>(rows(INT_MIN, INT_MAX, [](double x) { return static_cast<int>(x); }), 12345);
    runRows<double, unsigned int>(rows(0.0, UINT_MAX, [](double x) { return static_cast<unsigned int>(x); }), 12345u);
    // For bool the open range is (-1, 2). The double just above -1 truncates to -0.0, which
    // compares equal to 0 and gives false, while 1.5 gives true.
    runRows<double, bool>(rows(0.0, 1.0, [](double x) { return x != 0.0; }), true);
}

TEST_F(Conversions, NumbersBecomeTheirStreamTextWithANewline)
{
    LoggingController c;
    Zk::ZkOutput<double> real(0.0, "real", &c);
    Zk::ZkOutput<int> count(0, "count", &c);
    Zk::ZkInput<std::string> realText("", "realText", &c, false);
    Zk::ZkInput<std::string> countText("", "countText", &c, false);
    ZkConnection r(Zk::Output(&real), Zk::Input(&realText), false);
    ZkConnection n(Zk::Output(&count), Zk::Input(&countText), false);
    int notified = 0;
    // Counts each notification the string input sends, to show when its text changes.
    realText.connect([&](const Zk::ZkData::Field<std::string> &) { ++notified; });

    real.setValue(2.5);
    count.setValue(-42);
    // The text is the number in default stream formatting followed by a newline.
    EXPECT_EQ(realText.getValue(), "2.5\n");
    EXPECT_EQ(countText.getValue(), "-42\n");
    // The output notifies again, the text is the same: the sink is not
    // notified a second time.
    real.setValue(2.5);
    // Still 1: the same text again does not notify the sink.
    EXPECT_EQ(notified, 1);
    // Default stream formatting writes small values in exponent form, so 1e-7 becomes "1e-07".
    real.setValue(1e-7);
    EXPECT_EQ(realText.getValue(), "1e-07\n");
}

} // namespace

} // namespace test_conversions
