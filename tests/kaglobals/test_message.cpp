/*
 * Checks the message layer. Each message reaches its output sink as two pieces: a prefix naming
 * its kind and level, then the formatted text. Messages above a kind's level threshold are
 * dropped, setters hand back what they replace, and long text is cut. Fatal errors go to a handler
 * that may return or abort. The fixture routes every kind to one vector and restores all sinks and
 * thresholds, so no test leaves settings for the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_message {

namespace {

std::vector<std::string> gPieces;
void capture(int, const char *text) { gPieces.push_back(text); }

// Installs the capturing sink for every kind and restores the old ones.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gPieces.clear();
        oldInfo = KaSetInfoOutput(capture);
        oldWarning = KaSetWarningOutput(capture);
        oldDebug = KaSetDebugOutput(capture);
        oldFatalSink = KaSetFatalErrorOutput(capture);
    }
    void TearDown() override
    {
        KaSetInfoOutput(oldInfo);
        KaSetWarningOutput(oldWarning);
        KaSetDebugOutput(oldDebug);
        KaSetFatalErrorOutput(oldFatalSink);
        // Thresholds go back to 0, under which the first test finds a level-1 warning dropped.
        KaSetWarningLevel(0);
        KaSetInfoLevel(0);
    }
    KaOutputFunction oldInfo, oldWarning, oldDebug, oldFatalSink;
};

TEST_F(MessageTest, LevelAboveThresholdIsDroppedUntilThresholdRaised)
{
    // With the threshold at 0 this level-1 warning is dropped; raised to 1 it passes.
    KaWarning(1, "careful %d\n", 7);
    EXPECT_TRUE(gPieces.empty());
    KaSetWarningLevel(1);
    KaWarning(1, "careful %d\n", 7);
    ASSERT_EQ(gPieces.size(), 2u);
    EXPECT_EQ(gPieces[0], "ZkWarning{1}: ");
    EXPECT_EQ(gPieces[1], "careful 7\n");
}

TEST_F(MessageTest, EachKindUsesItsPrefix)
{
    KaInfo(0, "a");
    KaDebug(0, "b");
    // Two pieces per message, so the prefixes sit at 0 and 2.
    ASSERT_EQ(gPieces.size(), 4u);
    EXPECT_EQ(gPieces[0], "ZkInfo{0}: ");
    EXPECT_EQ(gPieces[2], "ZkDebug{0}: ");
}

TEST_F(MessageTest, SettersReturnThePreviousFunction)
{
    EXPECT_EQ(KaSetWarningOutput(KaPrintToStderr), capture);
    EXPECT_EQ(KaSetWarningOutput(capture), KaPrintToStderr);
    // A null info handler swallows info messages, so the old one must be put back.
    KaMessageHandler h = KaSetInfoHandler(nullptr);
    EXPECT_EQ(h, KaDefaultInfoHandler);
    KaInfo(0, "dropped");
    EXPECT_TRUE(gPieces.empty());
    EXPECT_EQ(KaSetInfoHandler(h), nullptr);
}

TEST_F(MessageTest, LongTextIsCutToExactly5000Characters)
{
    std::string big(7000, 'x');
    // 7000 characters exceed the limit; the text piece must be exactly kKaMessageMaxLength long.
    KaWarning(0, "%s", big.c_str());
    ASSERT_EQ(gPieces.size(), 2u);
    EXPECT_EQ(gPieces[1].size(), size_t(kKaMessageMaxLength));
}

int gFatalCalls = 0;
int gFatalLevel = -1;
void returningFatal(int level, const char *, va_list) { ++gFatalCalls; gFatalLevel = level; }

TEST_F(MessageTest, HostFatalHandlerThatReturnsMakesFatalErrorReturn)
{
    KaMessageHandler old = KaSetFatalErrorHandler(returningFatal);
    KaSetFatalErrorLevel(0);
    testing::internal::CaptureStdout();
    // Once the handler returns, the only stdout output expected is the bare line ZkFatalError.
    KaFatalError(99, "bad %s\n", "thing");
    std::string out = testing::internal::GetCapturedStdout();
    KaSetFatalErrorHandler(old);
    EXPECT_EQ(out, "ZkFatalError\n");
    EXPECT_EQ(gFatalCalls, 1);
    EXPECT_EQ(gFatalLevel, 99); // no threshold applies to fatal errors
}

TEST(MessageDeathTest, DefaultFatalHandlerPrintsAndAborts)
{
    // The threadsafe style re-runs the test binary for the child rather than forking the running
    // process.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // Braces are escaped because the matcher is a regular expression; the child must write the
    // level-3 prefix before it aborts.
    EXPECT_DEATH(KaFatalError(3, "broken %d\n", 42), "Zelkor Toolkit: ZkFatalError\\{3\\}");
}

TEST(FileBaseName, TakesPartAfterLastSeparatorOfEitherKind)
{
    // A trailing separator leaves an empty name, as does empty input.
    const struct { const char *in, *out; } cases[] = {
        {"a/b/c.cpp", "c.cpp"}, {"a\\b\\c.cpp", "c.cpp"}, {"a/b\\c.cpp", "c.cpp"},
        {"c.cpp", "c.cpp"},     {"dir/", ""},             {"", ""},
    };
    for (auto &c : cases)
        EXPECT_STREQ(KaFileBaseName(c.in), c.out) << c.in;
    // Null is treated like empty input.
    EXPECT_STREQ(KaFileBaseName(nullptr), "");
}

} // namespace

} // namespace test_message
