/*
 * Checks the section profiler and its timer. Sections are started and ended by name inside frames,
 * and starting another section stops exclusive ones. Frame records are kept only with logging on.
 * Results come in three styles: an averages table, a per-frame listing, and a space-separated data
 * file with gnuplot scripts. Handlers capture warnings and infos as level plus formatted text, so
 * tests match on both. Each test runs in a fresh temporary directory because the files go to the
 * working directory.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kaprofile.h"
#include "kaglobals/include/katimer.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_profile {

namespace {

// One captured message: its level and the text formatted from the handler's format and arguments.
struct Message {
    int level;
    std::string text;
};
std::vector<Message> gWarnings;
std::vector<Message> gInfos;

void record(std::vector<Message> &to, int level, const char *format, va_list args)
{
    char text[2048];
    // vsnprintf cuts longer messages to 2047 characters and a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    to.push_back({level, text});
}
void captureWarning(int level, const char *format, va_list args) { record(gWarnings, level, format, args); }
void captureInfo(int level, const char *format, va_list args) { record(gInfos, level, format, args); }

// True only if some warning at exactly this level contains the piece; matching text at another
// level does not count.
bool warned(const std::string &piece, int level)
{
    for (const Message &m : gWarnings)
        if (m.level == level && m.text.find(piece) != std::string::npos)
            return true;
    return false;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> split(const std::string &text, char sep)
{
    // getline drops a final empty piece, so "a\nb\n" gives two pieces, one per line, while empty
    // pieces between adjacent separators stay.
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string piece; std::getline(s, piece, sep);)
        out.push_back(piece);
    return out;
}

// Records every warning and info whatever its level, works in a temporary
// working directory, and stops the profiler afterwards.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        gInfos.clear();
        oldWarning = KaSetWarningHandler(captureWarning);
        oldInfo = KaSetInfoHandler(captureInfo);
        // mkdtemp replaces the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/zk_profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The old directory is saved so TearDown can go back to it before deleting the temporary
        // one.
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        // Stopped first so no timing state carries into the next test.
        KaProfileStopTiming();
        KaSetWarningHandler(oldWarning);
        KaSetInfoHandler(oldInfo);
        ASSERT_EQ(chdir(oldCwd), 0);
        // Single quotes keep the path one shell word.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    KaMessageHandler oldWarning, oldInfo;
    std::string dir;
    char oldCwd[4096];
};

TEST_F(ProfileTest, StartingASectionStopsRunningExclusiveOnes)
{
    // Second argument 0: logging off, as in the tests named for it below.
    KaProfileStartTiming(KaProfileMode{0, 0}, 0);
    EXPECT_GT(KaProfileGetClockSpeed(), 0u);
    KaProfileStartSection("A", 1);
    // A is exclusive (1). Starting B, which is not, stops A, so ending A finds nothing running,
    // returns 0 and warns at level 3.
    KaProfileStartSection("B", 0);
    EXPECT_EQ(KaProfileEndSectionFn("A"), 0.0);
    EXPECT_TRUE(warned("You tried to stop A which you hadn't started", 3));
    gWarnings.clear();
    EXPECT_GE(KaProfileEndSectionFn("B"), 0.0);
    EXPECT_TRUE(gWarnings.empty());

    // Exclusive sections are also stopped on request; others keep running.
    KaProfileStartSection("X", 1);
    KaProfileStartSection("Y", 0);
    // Only X is exclusive, so only X stops; Y still ends without a warning.
    KaProfileEndExclusiveSections();
    EXPECT_EQ(KaProfileEndSectionFn("X"), 0.0);
    EXPECT_TRUE(warned("stop X", 3));
    gWarnings.clear();
    KaProfileEndSectionFn("Y");
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(ProfileTest, RestartingASectionCountsTwoCalls)
{
    KaProfileStartTiming(KaProfileMode{0, 0}, 0);
    KaProfileStartSection("S", 0);
    // Starting S again while it runs counts a second call but leaves a single run open.
    KaProfileStartSection("S", 0);
    EXPECT_EQ(KaProfileGetSectionTimesCalled("S"), 2);
    double first = KaProfileEndSectionFn("S");
    EXPECT_GE(first, 0.0);
    EXPECT_TRUE(gWarnings.empty());
    EXPECT_EQ(KaProfileEndSectionFn("S"), 0.0); // one run, one end
    EXPECT_TRUE(warned("stop S", 3));
    // Without frames the section keeps accumulating.
    KaProfileStartSection("S", 0);
    EXPECT_GE(KaProfileEndSectionFn("S"), first);
}

TEST_F(ProfileTest, SectionAndFrameCallsDoNothingWhileTimingIsOff)
{
    // Timing was never started, so these calls change nothing and warn about nothing.
    KaProfileStartSection("S", 0);
    EXPECT_EQ(KaProfileEndSectionFn("S"), 0.0);
    KaProfileStartFrame();
    KaProfileEndFrame();
    EXPECT_EQ(KaProfileGetFrameCount(), 0);
    EXPECT_EQ(KaProfileGetSectionTimesCalled("S"), 0);
    EXPECT_TRUE(gWarnings.empty());
    KaProfileStartSection(nullptr, 0); // ignored, not a crash
}

TEST_F(ProfileTest, WithoutLoggingOneFrameRecordIsReused)
{
    KaProfileStartTiming(KaProfileMode{0, 0}, 0);
    for (int i = 0; i < 2; ++i) {
        KaProfileStartFrame();
        KaProfileStartSection("S", 0);
        KaProfileEndSectionFn("S");
        KaProfileEndFrame();
    }
    // With logging off both frames share one record: the count is 1 while the last frame number is
    // 1, numbering from 0.
    EXPECT_EQ(KaProfileGetFrameCount(), 1);
    EXPECT_EQ(KaProfileGetLastFrameNumber(), 1);
}

TEST_F(ProfileTest, FramesClearSectionsAndCloseLeftoverRuns)
{
    // Logging on, so each finished frame keeps its own record.
    KaProfileStartTiming(KaProfileMode{0, 0}, 1);
    KaProfileStartFrame();
    KaProfileStartSection("S", 0);
    KaProfileStartFrame(); // the first frame never ended
    EXPECT_TRUE(warned("You started a Frame when there was already one running", 3));
    KaProfileEndFrame(); // S still running
    EXPECT_TRUE(warned("You left the timer \"S\" running until the end of the frame", 3));
    // The unfinished first frame is not kept: one frame recorded, numbered 0.
    EXPECT_EQ(KaProfileGetFrameCount(), 1);
    EXPECT_EQ(KaProfileGetLastFrameNumber(), 0);

    // The next frame starts counting afresh.
    KaProfileStartFrame();
    EXPECT_EQ(KaProfileGetSectionTimesCalled("S"), 0);
    gWarnings.clear();
    // Asking for a section time mid-frame warns at level 3.
    KaProfileGetSectionTime("S");
    EXPECT_TRUE(warned("while a frame was under way", 3));
    KaProfileStartSection("S", 0);
    KaProfileEndSectionFn("S");
    KaProfileStartSection("S", 0);
    double interval = KaProfileEndSectionInterval("S"); // keeps only the second run
    KaProfileEndFrame();
    EXPECT_EQ(KaProfileGetFrameCount(), 2);
    EXPECT_EQ(KaProfileGetLastFrameNumber(), 1);
    // After the frame ends, the section's time is the interval of its last run, not the sum of
    // both runs.
    EXPECT_DOUBLE_EQ(KaProfileGetSectionTime("S"), interval);
    EXPECT_EQ(KaProfileGetSectionTime("unknown"), 0.0);
    EXPECT_GE(KaProfileGetAverageSectionTime(), 0.0);
}

TEST_F(ProfileTest, ZeroFramesReportAndWriteNothing)
{
    // Before timing starts, and after it starts with no frames, averages and section times are 0.
    EXPECT_EQ(KaProfileGetAverageSectionTime(), 0.0);
    KaProfileStartTiming(KaProfileMode{0, 0}, 1);
    EXPECT_EQ(KaProfileGetAverageSectionTime(), 0.0);
    EXPECT_EQ(KaProfileGetSectionTime("S"), 0.0);
    // Every style in turn; with no frames none may print infos or create files.
    for (int style : {0, 1, 2}) {
        KaProfileSetOutputStyle(style, 0.2f, 10);
        KaProfileOutputResults();
    }
    EXPECT_TRUE(gInfos.empty());
    struct stat st;
    // stat fails when a file does not exist.
    EXPECT_NE(stat("KaProfile.dat", &st), 0);
    EXPECT_NE(stat("cyclePlot.gpt", &st), 0);
}

// Three sections called 1, 2 and 3 times per frame, and a fourth frame
// layout: the data file's columns are the frame number, then four per section
// (cycles, times called, count 0, count 1), then three for the whole frame.
void runFrames(int frames, bool varyCalls)
{
    for (int f = 0; f < frames; ++f) {
        KaProfileStartFrame();
        const char *names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            // With varyCalls, A runs f + 1 times in frame f; otherwise section i runs i + 1 times.
            int calls = varyCalls && i == 0 ? f + 1 : i + 1;
            for (int c = 0; c < calls; ++c) {
                KaProfileStartSection(names[i], 0);
                KaProfileEndSectionFn(names[i]);
            }
        }
        KaProfileEndFrame();
    }
}

TEST_F(ProfileTest, DataFileAndPlotsDescribeTheColumns)
{
    // With mode {0, 1} the count plots are titled as cache misses; the smoothing test's mode {0,
    // 0} expects other titles.
    KaProfileStartTiming(KaProfileMode{0, 1}, 1);
    runFrames(14, false);
    // Smoothing factor 0.2 and settle time 10.
    KaProfileSetOutputStyle(kKaProfileDataFile, 0.2f, 10);
    KaProfileOutputResults();

    // Section i owns columns 2 + 4i to 5 + 4i; e.g. C, i = 2, plots cycles from column 10 and
    // calls from 11, and the whole frame's three columns follow at 14 to 16.
    EXPECT_EQ(readFile("cyclePlot.gpt"),
              "plot \"KaProfile.dat\" using 1:2 title \"A - Cycles\" with lines, "
              "\"KaProfile.dat\" using 1:6 title \"B - Cycles\" with lines, "
              "\"KaProfile.dat\" using 1:10 title \"C - Cycles\" with lines, "
              "\"KaProfile.dat\" using 1:14 title \"Whole Frame\" with lines\n");
    EXPECT_EQ(readFile("timesCalledPlot.gpt"),
              "plot \"KaProfile.dat\" using 1:3 title \"A - Times Called\" with lines, "
              "\"KaProfile.dat\" using 1:7 title \"B - Times Called\" with lines, "
              "\"KaProfile.dat\" using 1:11 title \"C - Times Called\" with lines\n");
    EXPECT_EQ(readFile("count0Plot.gpt"),
              "plot \"KaProfile.dat\" using 1:4 title \"A - ICache Misses\" with lines, "
              "\"KaProfile.dat\" using 1:8 title \"B - ICache Misses\" with lines, "
              "\"KaProfile.dat\" using 1:12 title \"C - ICache Misses\" with lines, "
              "\"KaProfile.dat\" using 1:15 title \"Whole Frame\" with lines\n");
    EXPECT_EQ(readFile("count1Plot.gpt"),
              "plot \"KaProfile.dat\" using 1:5 title \"A - DCache Misses\" with lines, "
              "\"KaProfile.dat\" using 1:9 title \"B - DCache Misses\" with lines, "
              "\"KaProfile.dat\" using 1:13 title \"C - DCache Misses\" with lines, "
              "\"KaProfile.dat\" using 1:16 title \"Whole Frame\" with lines\n");

    std::vector<std::string> lines = split(readFile("KaProfile.dat"), '\n');
    // 14 frame lines and 4 averages lines; split drops the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 14u + 4u);
    for (int f = 0; f < 14; ++f) {
        const std::string &line = lines[size_t(f)];
        bool settling = f <= 10; // frame numbers 0 to the settle time
        // Settle time 10 counts inclusively, so 11 lines, frames 0 to 10, start with '#'.
        EXPECT_EQ(line[0] == '#', settling) << line;
        std::vector<std::string> cols = split(settling ? line.substr(1) : line, ' ');
        ASSERT_EQ(cols.size(), 1u + 4u * 3u + 3u) << line;
        EXPECT_EQ(cols[0], std::to_string(f));
        for (int i = 0; i < 3; ++i) {
            // Constant call counts stay exact under smoothing, since f x v + (1 - f) x v = v.
            EXPECT_EQ(cols[size_t(2 + 4 * i)], std::to_string(i + 1)) << line; // times called
            EXPECT_EQ(cols[size_t(3 + 4 * i)], "0");                             // count 0
            EXPECT_EQ(cols[size_t(4 + 4 * i)], "0");                             // count 1
        }
        EXPECT_GT(std::stoull(cols[13]), 0u); // whole-frame cycles, column 14
    }
    EXPECT_EQ(lines[14], "#Averages:");
    EXPECT_EQ(lines[15].rfind("#CPU Cycles: ", 0), 0u);
    EXPECT_EQ(lines[16], "#Count 0: 0");
    EXPECT_EQ(lines[17], "#Count 1: 0");
    // The first info echoes the settings, settle time 10 among them.
    EXPECT_TRUE(gInfos[0].text.find("twiddler=0 output.settletime=10 thisfd=") == 0);
}

// Smoothing: new = f x value + (1 - f) x previous, seeded from the frame at
// the settle position. Section A is called f + 1 times in frame f; with
// f = 0.5 and settle time 2 the seed is 3 calls:
//   frame 0: 0.5*1 + 0.5*3 = 2      frame 1: 0.5*2 + 0.5*2 = 2
//   frame 2: 0.5*3 + 0.5*2 = 2.5->3 frame 3: 0.5*4 + 0.5*3 = 3.5->4
//   frame 4: 0.5*5 + 0.5*4 = 4.5->5 (each value rounded before it carries on)
TEST_F(ProfileTest, DataFileSmoothsFromTheSettleFrame)
{
    KaProfileStartTiming(KaProfileMode{0, 0}, 1);
    runFrames(5, true);
    // Factor 0.5, settle time 2, as traced in the comment above.
    KaProfileSetOutputStyle(kKaProfileDataFile, 0.5f, 2);
    KaProfileOutputResults();
    std::vector<std::string> lines = split(readFile("KaProfile.dat"), '\n');
    ASSERT_GE(lines.size(), 5u);
    const char *expected[] = {"2", "2", "3", "4", "5"};
    for (int f = 0; f < 5; ++f) {
        // Settling lines lose their '#' before splitting; piece 2 is column 3, A's times called.
        std::string line = lines[size_t(f)][0] == '#' ? lines[size_t(f)].substr(1) : lines[size_t(f)];
        EXPECT_EQ(split(line, ' ')[2], expected[f]) << line;
    }
    // Settle time 2 marks frames 0 to 2; frame 3 is the first plain line.
    EXPECT_EQ(lines[2][0], '#');
    EXPECT_NE(lines[3][0], '#');
    EXPECT_NE(readFile("count0Plot.gpt").find("A - VeOps"), std::string::npos);
    EXPECT_NE(readFile("count1Plot.gpt").find("A - FlOps"), std::string::npos);
}

TEST_F(ProfileTest, AveragesTableListsEverySection)
{
    KaProfileStartTiming(KaProfileMode{0, 0}, 1);
    runFrames(3, false);
    KaProfileOutputResults(); // style 0 by default
    std::vector<std::string> texts;
    for (const Message &m : gInfos) {
        EXPECT_EQ(m.level, 0);
        texts.push_back(m.text);
    }
    // The table arrives as 14 infos, one line each, all at level 0.
    ASSERT_EQ(texts.size(), 14u);
    EXPECT_EQ(texts[0], "Averages over 3 frames. NB: Sections can be concurrent.\n");
    EXPECT_EQ(texts[2], "Section profiled                Av cycles   Av %   av ms\n");
    // Section names are right-aligned so that name, colon and space fill 32 characters: 29 spaces
    // before "A: ".
    EXPECT_EQ(texts[3].substr(0, 32), std::string(29, ' ') + "A: ");
    EXPECT_EQ(texts[5].substr(0, 32), std::string(29, ' ') + "C: ");
    EXPECT_EQ(texts[7].rfind("Sections total                   ", 0), 0u);
    EXPECT_EQ(texts[9].rfind("total                            ", 0), 0u);
    EXPECT_EQ(texts[11].rfind("Clock speed (approx):", 0), 0u);
    EXPECT_EQ(texts[11].substr(texts[11].size() - 3), "hz\n");
    EXPECT_NE(texts[12].find("milliseconds (sections)"), std::string::npos);
    EXPECT_NE(texts[13].find("milliseconds (total)"), std::string::npos);
    // Sections run one after another inside their frames: each is a share of it.
    for (int i = 3; i <= 5; ++i) {
        double percent = 0;
        // %*d skips the cycles column; the percentage comes next.
        ASSERT_EQ(std::sscanf(texts[size_t(i)].c_str() + 32, "%*d %lf", &percent), 1);
        EXPECT_GE(percent, 0.0);
        EXPECT_LE(percent, 100.0);
    }
}

TEST_F(ProfileTest, FrameListingAndUnknownStyle)
{
    KaProfileStartTiming(KaProfileMode{0, 0}, 0);
    runFrames(1, false);
    KaProfileSetOutputStyle(kKaProfileFrameListing, 0.2f, 10);
    KaProfileOutputResults();
    ASSERT_GE(gInfos.size(), 8u);
    // With logging off the listing opens with a level-1 notice before frame 0.
    EXPECT_EQ(gInfos[0].level, 1); // logging was off
    EXPECT_NE(gInfos[0].text.find("You didn't turn logging on"), std::string::npos);
    EXPECT_EQ(gInfos[1].text, "Frame 0.\n");
    EXPECT_EQ(gInfos[2].text.rfind("A: ", 0), 0u);
    // The test expects the line after A's to match it exactly.
    EXPECT_EQ(gInfos[2].text, gInfos[3].text);

    // 7 names no style: a level-12 warning instead of output.
    KaProfileSetOutputStyle(7, 0.2f, 10);
    KaProfileOutputResults();
    EXPECT_TRUE(warned("KaProfile output style not recognized", 12));
}

TEST_F(ProfileTest, OutOfRangeOutputSettingsWarnAndAreIgnored)
{
    KaProfileStartTiming(KaProfileMode{0, 0}, 1);
    runFrames(3, false);
    // Factor 2.0 and settle time 300 are each refused with a level-0 warning, and the earlier
    // values stay.
    KaProfileSetOutputStyle(kKaProfileDataFile, 2.0f, 300);
    EXPECT_TRUE(warned("Smoothing factor", 0));
    EXPECT_TRUE(warned("Settle time 300", 0));
    KaProfileOutputResults();
    // Defaults kept: settle time 10, so every one of the three frames is settling.
    std::vector<std::string> lines = split(readFile("KaProfile.dat"), '\n');
    // Three frame lines and four averages lines; with settle time 10 all three frames are
    // commented.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2][0], '#');
}

TEST_F(ProfileTest, RestartFreesTheEarlierRecords)
{
    // Leaks would be reported by the sanitized configuration.
    KaProfileStartTiming(KaProfileMode{0, 0}, 1);
    runFrames(2, false);
    // Starting again discards earlier frames and sections: counts read 0 and the next frame is
    // numbered 0.
    KaProfileStartTiming(KaProfileMode{0, 0}, 1);
    EXPECT_EQ(KaProfileGetFrameCount(), 0);
    EXPECT_EQ(KaProfileGetSectionTimesCalled("A"), 0);
    runFrames(1, false);
    EXPECT_EQ(KaProfileGetLastFrameNumber(), 0);
}

// Reuses the profile fixture for captured warnings and cleanup.
class TimerTest : public ProfileTest {};

TEST_F(TimerTest, TotalIsTheSumOfFinishedRuns)
{
    KaTimer t;
    KaTimerInit(&t);
    EXPECT_GT(KaProfileGetClockSpeed(), 0u);
    EXPECT_EQ(KaTimerIsRunning(&t), 0);
    KaTimerStartTimer(&t);
    EXPECT_EQ(KaTimerIsRunning(&t), 1);
    EXPECT_GE(KaTimerGetTime(&t), 0.0);
    // Stop returns the run just ended, which GetLastTime then repeats.
    double first = KaTimerStopTimer(&t);
    EXPECT_DOUBLE_EQ(KaTimerGetLastTime(&t), first);
    KaTimerStartTimer(&t);
    double second = KaTimerStopTimer(&t);
    EXPECT_GE(first, 0.0);
    // The total is the sum of both runs, allowing a tiny absolute and relative rounding
    // difference.
    EXPECT_NEAR(KaTimerGetTotalTime(&t), first + second, 1e-12 + 1e-12 * (first + second));
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(TimerTest, MisuseWarnsAndLeavesTheTotalAlone)
{
    KaTimer t;
    KaTimerInit(&t);
    // Stopping a timer that never started returns 0, warns at level 0 and adds nothing to the
    // total.
    EXPECT_EQ(KaTimerStopTimer(&t), 0.0);
    EXPECT_TRUE(warned("KaTimerStopTimer: Timer is not running", 0));
    EXPECT_EQ(KaTimerGetTotalTime(&t), 0.0);
    KaTimerGetTime(&t);
    EXPECT_TRUE(warned("KaTimerGetTime: Timer is not running", 0));
    KaTimerStartTimer(&t);
    // A second start while running only warns.
    KaTimerStartTimer(&t);
    EXPECT_TRUE(warned("already running", 0));
    KaTimerGetLastTime(&t);
    EXPECT_TRUE(warned("KaTimerGetLastTime: Timer is running", 0));
    // Null timers read as a zero total and not running.
    EXPECT_EQ(KaTimerGetTotalTime(nullptr), 0.0);
    EXPECT_EQ(KaTimerIsRunning(nullptr), 0);
}

} // namespace

} // namespace test_profile
