/*
 * Checks the core error table and the LokcError reporting path against the process-wide
 * gLokcCoreErrorList. The fixture copies all 42 table entries in SetUp and writes them back in
 * TearDown, so a test may change kinds and repeat counts freely. A MessageCapture member records
 * each message. The tests cover the table's layout, message assembly, routing by kind, repeat
 * counting, cutting to the message buffer and assertion reports. A death test shows that a fatal
 * entry ends the process when no host handler is installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/util/kasfcore.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_error {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;

// Tests change entries of the process-wide table; each restores what it changed.
class ErrorTableTest : public ::testing::Test {
protected:
    // Copies the whole table, end marker included, so any entry a test edits is restored; kEntries
    // must equal the table's length or entries past it would not be saved.
    void SetUp() override
    {
        for (int i = 0; i < kEntries; ++i)
            saved[i] = gLokcCoreErrorList[i];
    }
    void TearDown() override
    {
        for (int i = 0; i < kEntries; ++i)
            gLokcCoreErrorList[i] = saved[i];
    }
    // Looks an entry up by code, not by index: because code 2 is absent, code c from 3 on sits at
    // index c - 1, so code 35 is at index 34.
    static LokcErrorDescription &entry(int code) { return *LokcErrorFindDescription(gLokcCoreErrorList, code); }
    static constexpr int kEntries = 42;
    LokcErrorDescription saved[kEntries];
    MessageCapture capture;
};

// The expected code runs 0, 1, 3, 4 and so on, so index i holds i + 1 from index 2 on. The last
// index, 41, therefore holds 42, which the final check requires to be kLokcErrorEndMarker.
TEST_F(ErrorTableTest, TableHoldsEveryCodeOnceWithFiveRepeatsAndItsKind)
{
    const int warnings[] = {1, 7, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};
    int expected = 0;
    for (int i = 0; i < kEntries; ++i) {
        const LokcErrorDescription &e = gLokcCoreErrorList[i];
        EXPECT_EQ(e.code, expected) << i;
        EXPECT_EQ(e.repeatCount, 5) << e.code;
        bool warning = std::find(std::begin(warnings), std::end(warnings), e.code) != std::end(warnings);
        EXPECT_EQ(e.kind, warning ? kLokcErrorWarning : kLokcErrorFatal) << e.code;
        expected = e.code == 1 ? 3 : e.code + 1;
    }
    EXPECT_EQ(gLokcCoreErrorList[kEntries - 1].code, kLokcErrorEndMarker);
}

TEST_F(ErrorTableTest, MessageIsLokcTextContextAndLineBreakOfTheEntrysKind)
{
    const struct {
        int code;
        const char *context;
        Message::Kind kind;
        const char *text;
    } cases[] = {
        {1, "ctx", Message::kWarning, "Lokc: ctx\n"},
        {0, "whole message", Message::kFatal, "Lokc: whole message\n"},
        {41, "", Message::kWarning, "Lokc: LokcTerm: LokcLokcFramework already terminated.\n"},
        {8, "LokcModelGetAABB", Message::kFatal, "Lokc: Invalid LokcModelID.LokcModelGetAABB\n"},
        // Codes outside 1 .. 41 give no text; unknown codes take the end marker's
        // fatal entry, whose text a code within 1 .. 41 shows.
        {42, "end", Message::kFatal, "Lokc: end\n"},
        {50, "ctx", Message::kFatal, "Lokc: ctx\n"},
        {2, "ctx", Message::kFatal, "Lokc: No errorctx\n"},
        {15, "reserved", Message::kFatal, "Lokc: reserved\n"},
        {1, nullptr, Message::kWarning, "Lokc: \n"},
    };
    // Each message is "Lokc: " followed by the entry's text, the context and a line break. Text
    // and context are joined without a space, as code 8 shows, and a null context adds nothing.
    for (const auto &c : cases) {
        capture.clear();
        LokcError(gLokcCoreErrorList, c.code, c.context); // fatal ones return to us: the handler returns
        Message m = capture.only();
        EXPECT_EQ(m.kind, c.kind) << c.code;
        EXPECT_EQ(m.text, c.text) << c.code;
    }
}

// kLokcErrorInfo reaches the info channel, while a kind value outside the known ones, 7 here,
// produces no message at all.
TEST_F(ErrorTableTest, InformationalAndUnknownKindsReachInfoOrNothing)
{
    entry(1).kind = kLokcErrorInfo;
    LokcError(gLokcCoreErrorList, 1, "note");
    EXPECT_EQ(capture.only().kind, Message::kInfo);
    capture.clear();
    entry(1).kind = 7;
    LokcError(gLokcCoreErrorList, 1, "note");
    EXPECT_TRUE(capture.all().empty());
}

// The count acts as a countdown only at 1: that showing adds the note and leaves 0. Zero or
// negative counts are silent, and counts above 1 show every time without being decremented, so the
// default 5 never runs out.
TEST_F(ErrorTableTest, RepeatCountOneShowsOnceWithTheNoteThenNever)
{
    entry(35).repeatCount = 1;
    for (int i = 0; i < 3; ++i)
        LokcError(gLokcCoreErrorList, 35, "");
    EXPECT_EQ(capture.only().text, std::string("Lokc: ") + entry(35).text +
                                       "\n[This message will not be repeated again!]\n");
    EXPECT_EQ(entry(35).repeatCount, 0);

    capture.clear();
    entry(1).repeatCount = 0;
    LokcError(gLokcCoreErrorList, 1, "silenced");
    entry(1).repeatCount = -3;
    LokcError(gLokcCoreErrorList, 1, "silenced");
    EXPECT_TRUE(capture.all().empty());

    entry(1).repeatCount = 2; // above 1: every time, no note
    LokcError(gLokcCoreErrorList, 1, "a");
    LokcError(gLokcCoreErrorList, 1, "a");
    ASSERT_EQ(capture.all().size(), 2u);
    EXPECT_EQ(capture.all()[1].text, "Lokc: a\n");
    EXPECT_EQ(entry(1).repeatCount, 2);
}

// Entry 23's text contains "%s" and the context holds format directives, yet both print as they
// are: neither text is used as a format string.
TEST_F(ErrorTableTest, PercentSignsInTextAndContextPrintUnchanged)
{
    LokcError(gLokcCoreErrorList, 23, "BoxBox");
    Message m = capture.only();
    EXPECT_EQ(m.kind, Message::kFatal);
    EXPECT_EQ(m.text, "Lokc: Invalid Intersect Request (%s),.BoxBox\n");
    capture.clear();
    LokcError(gLokcCoreErrorList, 1, "%s%n%d%%");
    EXPECT_EQ(capture.only().text, "Lokc: %s%n%d%%\n");
}

// The message is cut to the 512-byte buffer; the line break, and the note of a
// last showing, always survive.
TEST_F(ErrorTableTest, LongContextIsCutToTheBufferKeepingNoteAndLineBreak)
{
    // 600 context bytes exceed the buffer, so the text keeps kLokcErrorMessageSize - 1 characters
    // (the buffer less its terminator): "Lokc: ", then only 'c's, then the line break.
    const std::string context(600, 'c');
    LokcError(gLokcCoreErrorList, 1, context.c_str());
    std::string text = capture.only().text;
    EXPECT_EQ(text.size(), size_t(kLokcErrorMessageSize - 1));
    EXPECT_EQ(text.compare(0, 6, "Lokc: "), 0);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find_first_not_of('c', 6), text.size() - 1);

    capture.clear();
    // On a last showing the context is cut further, so the note still fits in full after the line
    // break.
    entry(27).repeatCount = 1;
    LokcError(gLokcCoreErrorList, 27, context.c_str());
    text = capture.only().text;
    const std::string tail = "c\n[This message will not be repeated again!]\n";
    EXPECT_EQ(text.size(), size_t(kLokcErrorMessageSize - 1));
    EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
}

// LokcReportAssertion returns its argument. Only a false condition in a debug build reports, as a
// fatal message naming inExpression literally rather than the caller's expression.
TEST_F(ErrorTableTest, AssertionReportReturnsTheConditionAndReportsOnlyInDebug)
{
    EXPECT_TRUE(LokcReportAssertion(true));
    EXPECT_TRUE(capture.all().empty());
    EXPECT_FALSE(LokcReportAssertion(false));
    if (KA_DEBUG) {
        Message m = capture.only();
        EXPECT_EQ(m.kind, Message::kFatal);
        EXPECT_EQ(m.text, "Assertion failed: inExpression\n");
    } else {
        EXPECT_TRUE(capture.all().empty());
    }
}

// Without a host handler a fatal entry ends the process after its message.
TEST(ErrorTableDeathTest, FatalEntryWithDefaultHandlerEndsTheProcess)
{
    // EXPECT_DEATH matches stderr against a regular expression, so the parentheses and the dot of
    // the entry's text are escaped.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_DEATH(LokcError(gLokcCoreErrorList, 23, "BoxBox"),
                 "Lokc: Invalid Intersect Request \\(%s\\),\\.BoxBox");
}

} // namespace

} // namespace test_error
