#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "api/recording/zkrecorder.h"
#include "api_constraints/constraint_fixture.h"

namespace test_recorder {

using namespace Zk;
using constraint_fixture::Capture;
typedef ZkRecorderBase R;

// Logs every command it is told of.
struct CommandLog : ZkRecorderBase::Subscriber {
    std::vector<int> commands;
    void notify(const ZkRecorderBase::eCommand &command) override { commands.push_back(command); }
};

// A recorder that counts its dumping hooks and may own channels.
struct Recorder : ZkRecorder {
    int started = 0, ended = 0;
    explicit Recorder(unsigned frameSpace = 0) : ZkRecorder(frameSpace) {}
    void startDumpingSequence() override { ++started; }
    void endDumpingSequence() override { ++ended; }
    using ZkRecorder::addChannel;

    void command(R::eCommand c) { doCommand(c); }
    // Current, end frame and frame count.
    std::vector<int> frames() const { return {getCurrentFrame(), getEndFrame(), getFrameCount()}; }
    // Record n frames (0 to n - 1) and stop.
    void recordFrames(int n)
    {
        command(R::kRecord);
        for (int i = 0; i < n; ++i)
            update();
        command(R::kStopRecording);
        update();
    }
};

TEST(Recorder, RecordThreeUpdatesStopOneUpdate)
{
    Recorder r;
    EXPECT_TRUE(r.isStandBy());
    r.command(R::kRecord);
    EXPECT_TRUE(r.isRecording());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.update(), R::kModeRecord);
    EXPECT_EQ(r.frames(), (std::vector<int>{3, 3, 4}));
    r.command(R::kStopRecording);
    EXPECT_EQ(r.update(), R::kModeStandBy);
    EXPECT_EQ(r.frames(), (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(r.getLastCommand(), R::kNoCommand);
}

// The situations a command meets, and what it makes of them: the mode and
// current frame after it. Every command reaches the subscriber, refused or not.
enum Situation { kFresh, kRecorded, kPlaying, kWaiting, kRecordingNow, kPausedRecording };

void prepare(Recorder &r, Situation s)
{
    switch (s) {
    case kFresh:
        break;
    case kRecorded: // frames 0-2, current 2
        r.recordFrames(3);
        break;
    case kPlaying:
        r.recordFrames(3);
        r.command(R::kPlay);
        r.update(); // current 1
        break;
    case kWaiting:
        r.recordFrames(3);
        r.command(R::kPlay);
        r.update();
        r.command(R::kWait);
        break;
    case kRecordingNow:
        r.command(R::kRecord);
        r.update();
        r.update(); // current 2, count 3
        break;
    case kPausedRecording:
        r.command(R::kRecord);
        r.update();
        r.update();
        r.command(R::kTogglePause);
        break;
    }
}

struct CommandCase {
    Situation situation;
    R::eCommand command;
    R::eModeEnum mode;
    int current;
};

TEST(Recorder, CommandsActByModeAndAlwaysReachTheSubscribers)
{
    const CommandCase cases[] = {
        {kFresh, R::kRecord, R::kModeRecord, 0},
        {kFresh, R::kPlay, R::kModeStandBy, 0}, // no frames
        {kFresh, R::kSingleStep, R::kModeStandBy, 0},
        {kFresh, R::kGoToStart, R::kModeStandBy, 0},
        {kFresh, R::kSetStartHere, R::kModeStandBy, 0},
        {kFresh, R::kStopRecording, R::kModeStandBy, 0},
        {kFresh, static_cast<R::eCommand>(19), R::kModeStandBy, 0},
        {kFresh, static_cast<R::eCommand>(-4), R::kModeStandBy, 0},
        {kRecorded, R::kPlay, R::kModePlay, 0},
        {kRecorded, R::kRecord, R::kModeRecord, 0},
        {kRecorded, R::kStopRecording, R::kModeStandBy, 2}, // not busy
        {kRecorded, R::kGoToEnd, R::kModePlay, 2},
        {kRecorded, R::kWait, R::kModeStandBy, 2},       // not playing
        {kRecorded, R::kSingleStep, R::kModeStandBy, 2}, // neither play nor wait
        {kPlaying, R::kWait, R::kModeWait, 1},
        {kPlaying, R::kRecord, R::kModePlay, 1},
        {kPlaying, R::kLiveRecord, R::kModePlay, 1},
        {kPlaying, R::kSingleStep, R::kModePlay, 1},
        {kPlaying, R::kStop, R::kModeStandBy, 1},
        {kWaiting, R::kPlay, R::kModePlay, 0},
        {kWaiting, R::kRecord, R::kModeRecord, 0},
        {kWaiting, R::kLiveRecord, R::kModeRecord, 0}, // an ordinary recording
        {kWaiting, R::kSingleStep, R::kModePlay, 1},
        {kRecordingNow, R::kPlay, R::kModeRecord, 2}, // busy
        {kRecordingNow, R::kRecord, R::kModeRecord, 2},
        {kRecordingNow, R::kGoToStart, R::kModeRecord, 2},
        {kRecordingNow, R::kStopRecording, R::kModeStandBy, 2},
        {kPausedRecording, R::kPlay, R::kModePlay, 0}, // paused: not busy
        {kPausedRecording, R::kGoToEnd, R::kModePlay, 2},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "situation " << c.situation << ", command " << c.command);
        Recorder r;
        prepare(r, c.situation);
        CommandLog log;
        EXPECT_TRUE(r.addSubscriber(&log));
        r.command(c.command);
        EXPECT_EQ(r.getMode(), c.mode);
        EXPECT_EQ(r.getCurrentFrame(), c.current);
        EXPECT_EQ(log.commands, std::vector<int>{c.command});
        EXPECT_EQ(r.getLastCommand(), c.command);
    }
}

TEST(Recorder, PlayingForwardStopsOnTheEndFrameBackwardOnceMoreOnTheStart)
{
    Recorder r;
    r.recordFrames(5); // frames 0-4
    ASSERT_EQ(r.frames(), (std::vector<int>{4, 4, 5}));
    r.setFrameStep(2);
    r.command(R::kPlay);
    std::vector<int> seen{r.getCurrentFrame()};
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i) {
        modes.push_back(r.update());
        seen.push_back(r.getCurrentFrame());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 4, 4}));
    EXPECT_EQ(modes, (std::vector<int>{R::kModePlay, R::kModeWait, R::kModeWait}));

    r.setFrameStep(-1);
    r.command(R::kPlay);
    EXPECT_EQ(r.getCurrentFrame(), 4);
    seen.clear();
    modes.clear();
    for (int i = 0; i < 5; ++i) {
        modes.push_back(r.update());
        seen.push_back(r.getCurrentFrame());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0, 0}));
    EXPECT_EQ(modes, (std::vector<int>{R::kModePlay, R::kModePlay, R::kModePlay, R::kModePlay, R::kModeWait}));
}

TEST(Recorder, SingleStepGoToStartAndSpeed)
{
    Recorder r;
    r.recordFrames(3);
    r.command(R::kPlay);
    r.command(R::kWait);
    r.command(R::kSingleStep);
    EXPECT_EQ(r.update(), R::kModeWait);
    EXPECT_EQ(r.getCurrentFrame(), 1);

    // Go to start holds the frame until the next command.
    r.command(R::kGoToStart);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(r.update(), R::kModePlay);
    EXPECT_EQ(r.getCurrentFrame(), 0);
    r.command(R::kResume);
    r.update();
    EXPECT_EQ(r.getCurrentFrame(), 1);

    // Faster up to frame count - 1 = 2; slower down to magnitude 1.
    r.command(R::kFaster);
    r.command(R::kFaster);
    EXPECT_EQ(r.getFrameStep(), 2);
    r.command(R::kSlower);
    r.command(R::kSlower);
    EXPECT_EQ(r.getFrameStep(), 1);
    r.setFrameStep(-1);
    r.command(R::kSlower);
    EXPECT_EQ(r.getFrameStep(), -1);
    r.command(R::kFaster);
    EXPECT_EQ(r.getFrameStep(), -2);

    // Set start and end here clamp into the recorded frames.
    r.setStartEndFrame(0, 2);
    r.command(R::kGoToEnd);
    r.command(R::kSetStartHere);
    EXPECT_EQ(r.getStartFrame(), 2);
    r.command(R::kResetStart);
    r.command(R::kResetEnd);
    EXPECT_EQ(r.getStartFrame(), 0);
    EXPECT_EQ(r.getEndFrame(), 2);
}

// The dumping hooks: play and dump starts a sequence that the end of the
// range ends; live record in stand-by records with the sequence on, and stop
// recording ends it.
TEST(Recorder, DumpingSequencesStartAndEndAtTheirCommands)
{
    Recorder r;
    r.recordFrames(3);
    r.setFrameStep(-1);
    r.command(R::kPlayAndDump);
    EXPECT_EQ(r.getFrameStep(), 1);
    EXPECT_TRUE(r.isDumpingSequence());
    EXPECT_EQ(r.started, 1);
    EXPECT_TRUE(r.isPlaying());
    EXPECT_EQ(r.getCurrentFrame(), 0);
    r.update();
    r.update();
    EXPECT_TRUE(r.isWaiting());
    EXPECT_FALSE(r.isDumpingSequence());
    EXPECT_EQ(r.ended, 1);

    r.command(R::kStop);
    r.command(R::kLiveRecord);
    EXPECT_EQ(r.started, 2);
    EXPECT_TRUE(r.isDoingLiveRecording());
    EXPECT_TRUE(r.isStandBy());
    EXPECT_EQ(r.getFrameCount(), 0);
    r.command(R::kStopRecording);
    EXPECT_EQ(r.ended, 2);
    EXPECT_FALSE(r.isDumpingSequence());
    r.command(R::kEndDumping); // no sequence: nothing
    EXPECT_EQ(r.ended, 2);
}

// Whatever range and step the host sets, the frame arithmetic stays within
// int (this runs under the undefined-behaviour checker in the debug build).
TEST(Recorder, ReversedAndOversizedRangesAndStepsStayInBounds)
{
    Capture capture;
    Recorder r;
    r.recordFrames(3);
    r.setStartEndFrame(5, 2);
    r.command(R::kPlay);
    EXPECT_EQ(r.getCurrentFrame(), 5);
    EXPECT_EQ(r.update(), R::kModePlay); // outside the range: nothing moves
    EXPECT_EQ(r.getCurrentFrame(), 5);
    r.command(R::kSingleStep);
    EXPECT_EQ(r.getCurrentFrame(), 5);

    r.setStartEndFrame(0, INT_MAX);
    r.setFrameStep(INT_MAX);
    r.command(R::kPlay);
    r.update();
    EXPECT_EQ(r.getCurrentFrame(), INT_MAX);
    EXPECT_TRUE(r.isWaiting());
    r.command(R::kSingleStep);
    r.update();
    EXPECT_EQ(r.getCurrentFrame(), INT_MAX);

    r.setStartEndFrame(INT_MIN, INT_MAX);
    r.setFrameStep(INT_MIN);
    r.command(R::kStop);
    r.command(R::kPlayAndDump);
    EXPECT_EQ(r.getFrameStep(), INT_MAX);
    r.command(R::kStop);
    r.command(R::kGoToStart);
    EXPECT_EQ(r.getCurrentFrame(), INT_MIN);
    r.command(R::kStopRecording); // refused, but pending for the update
    r.update();
    EXPECT_EQ(r.frames(), (std::vector<int>{INT_MIN, INT_MIN, INT_MIN + 1}));
    EXPECT_EQ(capture.warnings, std::vector<std::string>{"ZkRecorder::update(), mFrameCount == 0\n"});
    r.command(R::kFaster);
    r.command(R::kSlower);
    EXPECT_EQ(r.getFrameStep(), INT_MAX - 1);
}

// A stop-recording command, refused while playing, still takes the current
// frame back at the next update: play mode is left without frames, and the
// update says so.
TEST(Recorder, PlayWithoutFramesWarns)
{
    Recorder r;
    r.recordFrames(3);
    r.command(R::kPlay);
    r.command(R::kStopRecording);
    Capture capture;
    EXPECT_EQ(r.update(), R::kModePlay);
    EXPECT_EQ(r.frames(), (std::vector<int>{-1, -1, 0}));
    EXPECT_EQ(capture.warnings, std::vector<std::string>{"ZkRecorder::update(), mFrameCount == 0\n"});
    r.reset();
    EXPECT_TRUE(r.isStandBy());
}

TEST(Recorder, SubscribersAndCopies)
{
    Recorder r;
    CommandLog a, b;
    EXPECT_TRUE(r.addSubscriber(&a));
    EXPECT_FALSE(r.addSubscriber(&a));
    EXPECT_FALSE(r.removeSubscriber(&b));
    r.addSubscriber(&b);
    r.setFPS(30);
    r.setFileName("take");
    r.recordFrames(2);

    // A copy takes every field and shares the subscribers.
    ZkRecorder copy(r);
    EXPECT_EQ(copy.getFrameCount(), 2);
    EXPECT_EQ(copy.getFPS(), 30);
    EXPECT_STREQ(copy.getFileName(), "take");
    copy.doCommand(R::kPlay);
    EXPECT_EQ(a.commands.back(), R::kPlay);
    EXPECT_EQ(b.commands.back(), R::kPlay);

    // A subscriber that unsubscribes from its notification is safe.
    struct Leaving : ZkRecorderBase::Subscriber {
        ZkRecorderBase *recorder = nullptr;
        int calls = 0;
        void notify(const ZkRecorderBase::eCommand &) override
        {
            ++calls;
            recorder->removeSubscriber(this);
        }
    } leaving;
    Recorder fresh;
    fresh.addSubscriber(&leaving);
    leaving.recorder = &fresh;
    fresh.command(R::kStop);
    fresh.command(R::kStop);
    EXPECT_EQ(leaving.calls, 1);
}

TEST(Recorder, ChannelsReserveBeyondTheFrameSpaceAndAreOwned)
{
    struct Channel : ZkRecorder::Channel {
        std::vector<unsigned> *reserved;
        int *deleted;
        Channel(std::vector<unsigned> *r, int *d) : reserved(r), deleted(d) {}
        ~Channel() override { ++*deleted; }
        void reserve(unsigned n) override { reserved->push_back(n); }
    };
    std::vector<unsigned> reserved;
    int deleted = 0;
    {
        EXPECT_EQ(Recorder().getFrameSpace(), 1024u);
        Recorder r(100);
        r.addChannel(new Channel(&reserved, &deleted));
        r.addChannel(new Channel(&reserved, &deleted));
        r.addChannel(nullptr);
        r.reserveFrameSpace(100);
        EXPECT_TRUE(reserved.empty());
        r.reserveFrameSpace(150);
        EXPECT_EQ(reserved, (std::vector<unsigned>{50, 50}));
        EXPECT_EQ(r.getFrameSpace(), 100u);
        Recorder copy(r); // channels are owned: the copy has none
        copy.reserveFrameSpace(300);
        EXPECT_EQ(reserved.size(), 2u);
    }
    EXPECT_EQ(deleted, 2);
}

// Names keep at most 511 characters; the path gets a slash when it has room
// and none at its end, the directory loses a trailing one. The debug
// configuration reports the lengths it takes for too long first.
TEST(Recorder, NamesAreStoredTruncatedWithTheirSlashRules)
{
    const std::string a510(510, 'a'), a511(511, 'a'), a512(512, 'a'), a600(600, 'a'), a510x = a510 + "/x";
    struct NameCase {
        int which; // 0 path, 1 directory, 2 file
        const char *name;
        std::string stored;
        bool debugReport;
    };
    const NameCase cases[] = {
        {0, "frames", "frames/", false},
        {0, "frames/", "frames/", false},
        {0, "frames\\", "frames\\", false},
        {0, "", "/", true},
        {0, nullptr, "/", false},
        {0, a510.c_str(), a510 + "/", false},
        {0, a511.c_str(), a511, false},
        {0, a512.c_str(), a511, false},
        {0, a600.c_str(), a511, true},
        {1, "Movie\\", "Movie", false},
        {1, "Movie/", "Movie", false},
        {1, "", "", false},
        {1, nullptr, "", false},
        {1, a511.c_str(), a511, false},
        {1, a512.c_str(), a511, true},
        {1, a510x.c_str(), a510, true}, // cut to a510 + "/", then the slash goes
        {2, "shot", "shot", false},
        {2, nullptr, "", false},
        {2, a511.c_str(), a511, false},
        {2, a512.c_str(), a511, true},
        {2, a600.c_str(), a511, true},
    };
    const char *reports[] = {"ZkRecorderBase::setPathName: inName length too long\n. ",
                             "ZkRecorderBase::setDirName: inName length too long \n.",
                             "ZkRecorderBase::setFileName: inName length too long \n."};
    for (const NameCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << (c.name ? std::string(c.name).size() : 0));
        Recorder r;
        Capture capture;
        const std::string name = c.name ? c.name : "";
        const char *arg = c.name ? name.c_str() : nullptr;
        if (c.which == 0)
            r.setPathName(arg);
        else if (c.which == 1)
            r.setDirName(arg);
        else
            r.setFileName(arg);
        const char *stored = c.which == 0 ? r.getPathName() : c.which == 1 ? r.getDirName() : r.getFileName();
        EXPECT_EQ(std::string(stored), c.stored);
#if defined(ZK_DEBUG)
        EXPECT_EQ(capture.fatals, c.debugReport ? std::vector<std::string>{reports[c.which]} : std::vector<std::string>{});
#else
        (void)reports;
        EXPECT_TRUE(capture.fatals.empty());
#endif
    }
    Recorder r;
    EXPECT_STREQ(r.getPathName(), "./");
    EXPECT_STREQ(r.getDirName(), "Movie");
    EXPECT_STREQ(r.getFileName(), "Movie");
    EXPECT_EQ(r.getFPS(), 25);
}

} // namespace test_recorder
