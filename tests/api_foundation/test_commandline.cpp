/*
 * Tests ZkCommandLine's option lookup: each getter finds an option by name, parses the argument
 * after it and, when asked to eat, removes both from the argument list. A missing or malformed
 * value is reported through the info output, which the fixture redirects into gInfo so tests can
 * search the text; in some cases, seen below, the option is removed even when eat is false. The
 * tests also cover null entries inside argv, removal by position, null option names going to the
 * fatal-error handler, and the help text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/foundation/zkcommandline.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_commandline {

namespace {

using Zk::ZkCommandLine;

// Collects all info text of one test; SetUp clears it.
std::string gInfo;
// The message level is ignored; only the text is kept.
void captureInfo(int, const char *text) { gInfo += text; }

// Copies the arguments still in the line, so comparisons show exactly what was eaten.
std::vector<std::string> arguments(const ZkCommandLine &line)
{
    std::vector<std::string> out;
    for (int i = 0; i < line.count(); ++i)
        out.push_back(line[i]);
    return out;
}

// Captures the info reports of each test.
class CommandLine : public ::testing::Test {
protected:
    // Keeps the previous info handler in old so TearDown can put it back and output outside this
    // fixture is not redirected.
    void SetUp() override
    {
        gInfo.clear();
        old = KaSetInfoOutput(captureInfo);
    }
    void TearDown() override { KaSetInfoOutput(old); }
    KaOutputFunction old;
};

TEST_F(CommandLine, GetIntEatsOptionAndValue)
{
    const char *argv[] = {"prog", "-n", "5", "-v"};
    ZkCommandLine line(4, argv);
    // With eat true both "-n" and "5" are removed.
    EXPECT_EQ(line.getInt("-n", true), 5);
    EXPECT_EQ(arguments(line), (std::vector<std::string>{"prog", "-v"}));
    EXPECT_TRUE(gInfo.empty());
    // -v is last: reported, and consumed although eat is false.
    EXPECT_EQ(line.getInt("-v", false), 0);
    EXPECT_EQ(arguments(line), (std::vector<std::string>{"prog"}));
    EXPECT_NE(gInfo.find("Numerical parameter that should follow -v is missing! Defaulting to 0.\n"),
              std::string::npos);
    gInfo.clear();
    EXPECT_EQ(line.getInt("-absent", true), 0); // absent: silent
    EXPECT_TRUE(gInfo.empty());
}

TEST_F(CommandLine, OnlyTheExactTextZeroIsAZeroValue)
{
    // Per the test name, only the literal text "0" is taken as a zero value; "0.0" counts as
    // missing.
    const char *argv[] = {"prog", "-x", "0.0", "-y", "0", "-z", "abc"};
    ZkCommandLine line(7, argv);
    EXPECT_EQ(line.getZkReal("-x", false), 0.0);
    EXPECT_NE(gInfo.find("Floating point parameter that should follow -x is missing!"), std::string::npos);
    EXPECT_EQ(line.count(), 7); // invalid value without eat: nothing consumed
    // With eat true only the option is removed; the rejected "0.0" stays, leaving six arguments.
    EXPECT_EQ(line.getZkReal("-x", true), 0.0);
    EXPECT_EQ(line.count(), 6); // the option alone
    gInfo.clear();
    // "0" is accepted without any report.
    EXPECT_EQ(line.getInt("-y", true), 0);
    EXPECT_TRUE(gInfo.empty());
    EXPECT_EQ(line.getInt("-z", false), 0);
    EXPECT_FALSE(gInfo.empty());
}

// A host may pass an argv with a null entry inside its count: every reader
// treats it as a missing value, with the usual report.
TEST_F(CommandLine, NullArgumentInsideTheCountIsAMissingValue)
{
    // Null entries sit at indices 2, 4, 6 and 9, all inside the count of 10, so "-a" is followed
    // by just one value before a null.
    const char *argv[] = {"prog", "-n", nullptr, "-r", nullptr, "-s", nullptr, "-a", "1", nullptr};
    ZkCommandLine line(10, argv);
    EXPECT_EQ(line.getInt("-n", false), 0);
    EXPECT_EQ(line.getZkReal("-r", false), 0.0);
    EXPECT_EQ(line.getZkString("-s", false), nullptr);
    double values[2] = {7, 7};
    EXPECT_EQ(line.getZkRealArray("-a", values, 2, false), 0);
    EXPECT_EQ(line.getZkRealArray("-a", values, 0x7fffffff, false), 0); // count past the end, no overflow
    EXPECT_NE(gInfo.find("Numerical parameter that should follow -n is missing!"), std::string::npos);
    EXPECT_NE(gInfo.find("Floating point parameter that should follow -r is missing!"), std::string::npos);
    EXPECT_NE(gInfo.find("String parameter that should follow -s is missing!"), std::string::npos);
    EXPECT_NE(gInfo.find("Floating point 2-vector that should follow -a is missing or incomplete!"),
              std::string::npos);
}

TEST_F(CommandLine, RealArrayNeedsAllValues)
{
    const char *shortArgv[] = {"prog", "-p", "1", "2"};
    ZkCommandLine shortLine(4, shortArgv);
    double values[3] = {9, 9, 9};
    // Only two values follow "-p" where three are needed, so 0 is returned.
    EXPECT_EQ(shortLine.getZkRealArray("-p", values, 3, false), 0);
    EXPECT_NE(gInfo.find("Floating point 3-vector that should follow -p is missing or incomplete!\n"),
              std::string::npos);
    // A failed read leaves the output array untouched.
    EXPECT_EQ(values[0], 9);
    // The option itself is dropped although eat is false, while the two values stay.
    EXPECT_EQ(arguments(shortLine), (std::vector<std::string>{"prog", "1", "2"}));

    const char *argv[] = {"prog", "-p", "1", "0", "2", "rest"};
    ZkCommandLine line(6, argv);
    // "0" is accepted as one of the values; the option and all three values are eaten, leaving
    // "rest".
    EXPECT_EQ(line.getZkRealArray("-p", values, 3, true), 3);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 2);
    EXPECT_EQ(arguments(line), (std::vector<std::string>{"prog", "rest"}));
    EXPECT_EQ(line.getZkRealArray("-q", values, 3, true), 3); // absent: n, untouched
}

TEST_F(CommandLine, StringValueMustNotStartWithDash)
{
    // Writable arrays rather than literals, so the returned pointer can be compared with a3
    // itself.
    char a0[] = "prog", a1[] = "-f", a2[] = "-g", a3[] = "file.txt";
    char *argv[] = {a0, a1, a2, a3};
    ZkCommandLine line(4, argv);
    EXPECT_EQ(line.getZkString("-f", true), nullptr);
    EXPECT_NE(gInfo.find("String parameter that should follow -f is missing! Returning null pointer.\n"),
              std::string::npos);
    EXPECT_NE(gInfo.find("String parameters aren't allowed to start with `-'.\n"), std::string::npos);
    EXPECT_EQ(line.getZkString("-g", true), a3);
    // "-f" was eaten although its value was refused, and "-g" with its file name.
    EXPECT_EQ(arguments(line), (std::vector<std::string>{"prog"}));
}

TEST_F(CommandLine, CheckForListAndEatArg)
{
    const char *argv[] = {"prog", "-a", "x", "-b", "y"};
    ZkCommandLine line(5, argv);
    // The list ends with a null pointer; "-b" matches and is eaten, so the next check for it
    // fails.
    const char *names[] = {"-c", "-b", nullptr};
    EXPECT_TRUE(line.checkForList(names, true));
    EXPECT_FALSE(line.checkFor("-b", false));
    EXPECT_EQ(line.getPos("-a"), 1);
    EXPECT_EQ(line.getPos("-A"), -1);
    int positions[] = {3, 2, 2, 17}; // unsorted, repeated, out of range
    line.eatArg(positions, 4);
    // After "-b" was eaten the list was prog, -a, x, y; positions 3 and 2 remove y and x, while
    // the repeat and 17 change nothing.
    EXPECT_EQ(arguments(line), (std::vector<std::string>{"prog", "-a"}));
    // An index past the count gives a null pointer.
    EXPECT_EQ(line[5], nullptr);
}

// The handler counts calls and returns instead of ending the program, so each check can go on to
// answer false.
int gFatalCalls = 0;
void returningFatal(int, const char *, va_list) { ++gFatalCalls; }

TEST_F(CommandLine, NullNamesAreFatalAndAnswerFalse)
{
    const char *argv[] = {"prog"};
    ZkCommandLine line(1, argv);
    gFatalCalls = 0;
    KaMessageHandler old = KaSetFatalErrorHandler(returningFatal);
    EXPECT_FALSE(line.checkFor(nullptr, true));
    EXPECT_FALSE(line.checkForList(nullptr, true));
    KaSetFatalErrorHandler(old);
    EXPECT_EQ(gFatalCalls, 2);
}

TEST_F(CommandLine, HelpListsOptions)
{
    const char *argv[] = {"prog"};
    ZkCommandLine line(1, argv);
    // Registers a name and description that printHelp prints on one line.
    line.addOption("-n", "count");
    // Redirects standard output so the help text can be compared exactly.
    testing::internal::CaptureStdout();
    line.printHelp();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "usage: [options]\noption: -n (count)\n");
}

} // namespace

} // namespace test_commandline
