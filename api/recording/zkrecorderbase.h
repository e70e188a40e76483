#ifndef ZKRECORDERBASE_H
#define ZKRECORDERBASE_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// A frame counter with a command state machine for recording and replaying a
// simulation frame by frame. The host sends commands with doCommand and calls
// update once per simulation step; subclasses keep per-frame data at the
// index of the current frame and implement update (ZkRecorder,
// ZkStateRecorder). The recorder writes no file itself: the path, directory
// and file names, the frames per second and the two dumping-sequence hooks
// serve subclasses that write frames out.
//
// Frame arithmetic saturates at the int range: whatever setStartEndFrame and
// setFrameStep were given, no counter overflows. Commands and updates are
// meant for one thread; nothing is locked.
class ZkRecorderBase {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum eModeEnum { kModeStandBy = 0, kModeRecord = 1, kModePlay = 2, kModeWait = 3 };

    // Based on int, so that any int a host passes is a value of the type
    // (one outside 0-18 does nothing).
    enum eCommand : int {
        kRecord = 0,
        kStopRecording = 1,
        kPlay = 2,
        kWait = 3,
        kSingleStep = 4,
        kPlayAndDump = 5,
        kLiveRecord = 6,
        kEndDumping = 7,
        kGoToStart = 8,
        kGoToEnd = 9,
        kSetStartHere = 10,
        kSetEndHere = 11,
        kResetStart = 12,
        kResetEnd = 13,
        kStop = 14,
        kFaster = 15,
        kSlower = 16,
        kResume = 17,
        kTogglePause = 18,
        kNoCommand = 19
    };

    // Told of every command given, whether or not it acted. A subscriber
    // must not add or remove subscribers from notify; should it do so, the
    // walk stays in bounds but may skip or repeat one.
    class Subscriber {
    public:
        virtual ~Subscriber() {}
        virtual void notify(const eCommand &command) = 0;
    };

    enum { kNameCapacity = 512 };

    // Stand-by, no command pending, frames 0, frame step 1, 25 frames per
    // second, path "./", directory and file "Movie".
    ZkRecorderBase();
    // Copy every field, the subscriber list included (subscribers are shared,
    // never owned).
    ZkRecorderBase(const ZkRecorderBase &other);
    ZkRecorderBase &operator=(const ZkRecorderBase &other);
    // Subscribers are not deleted.
    virtual ~ZkRecorderBase();

    // Frame count 0, end frame 0, stand-by; current and start frames stay.
    virtual void reset();
    // Advances the frame counters by the pending command and the mode; returns
    // the mode.
    virtual eModeEnum update() = 0;
    // Hooks of subclasses that write frames out; nothing here.
    virtual void startDumpingSequence() {}
    virtual void endDumpingSequence() {}

    // Records the command, applies it when its condition holds (a command
    // outside 0-18 does nothing), then notifies every subscriber in order.
    //   0 record (stand-by or wait, not busy): record mode (stand-by while a
    //     dumping sequence runs), frames and count 0, not paused.
    //   1 stop recording (busy): stand-by; a dumping sequence ends.
    //   2 play (frames, not busy): play from the start frame (step > 0), the
    //     end frame (step < 0) or here (step 0); not paused, not single stepping.
    //   3 wait (playing): wait; a dumping sequence ends.
    //   4 single step (frames, play or wait): play one frame step, then wait.
    //   5 play and dump (frames, not busy): frame step made positive, dumping
    //     sequence started, then the play rule.
    //   6 live record (stand-by, not busy): dumping sequence started; then the
    //     record rule in every case.
    //   7 end dumping (dumping): the sequence ends.
    //   8, 9 go to start / end (frames, not busy): that frame, play mode.
    //   10, 11 set start / end here (play or wait): the current frame clamped
    //     into the recorded frames becomes the start / end frame.
    //   12, 13 reset start / end (not busy): 0 / the last recorded frame.
    //   14 stop: stand-by, not paused, not single stepping; a dumping sequence ends.
    //   15, 16 faster / slower: the frame step's magnitude +1 (while below
    //     frame count - 1) / -1 (while above 1).
    //   17 resume: not paused, not single stepping. 18 toggle pause.
    // Busy means recording and not paused, or live recording, before the
    // command acts.
    void doCommand(const eCommand &command);

    // False when already listed.
    bool addSubscriber(Subscriber *subscriber);
    // False when not listed.
    bool removeSubscriber(Subscriber *subscriber);

    eModeEnum getMode() const { return mMode; }
    bool isRecording() const { return mMode == kModeRecord && !mPaused; }
    bool isPlaying() const { return mMode == kModePlay && !mPaused; }
    bool isStandBy() const { return mMode == kModeStandBy; }
    bool isWaiting() const { return mMode == kModeWait; }
    bool isPaused() const { return mPaused; }
    bool isDumpingSequence() const { return mDumpingSequence; }
    bool isDoingLiveRecording() const { return mMode == kModeStandBy && mDumpingSequence; }

    int getCurrentFrame() const { return mCurrentFrame; }
    int getStartFrame() const { return mStartFrame; }
    int getEndFrame() const { return mEndFrame; }
    int getFrameCount() const { return mFrameCount; }
    int getFrameStep() const { return mFrameStep; }
    int getFPS() const { return mFPS; }
    eCommand getLastCommand() const { return mLastCommand; }
    const char *getPathName() const { return mPathName; }
    const char *getDirName() const { return mDirName; }
    const char *getFileName() const { return mFileName; }

    // Frames advanced per update while playing (negative: backwards).
    void setFrameStep(int step) { mFrameStep = step; }
    // Stored unchecked; play and single step keep to the range as given.
    void setStartEndFrame(int start, int end)
    {
        mStartFrame = start;
        mEndFrame = end;
    }
    void setFPS(int fps) { mFPS = fps; }

    // The names keep at most 511 characters (null: empty).
    // Path: a slash is appended when the text ends in neither slash nor
    // backslash and is shorter than 511. The debug configuration reports a
    // non-null name whose length is not 1 to 512 as the fatal error
    // "ZkRecorderBase::setPathName: inName length too long\n. " first.
    void setPathName(const char *name);
    // Directory: a trailing slash or backslash is removed. Debug: a length of
    // 512 or more is the fatal error "ZkRecorderBase::setDirName: inName
    // length too long \n.".
    void setDirName(const char *name);
    // Debug: a length of 512 or more is the fatal error
    // "ZkRecorderBase::setFileName: inName length too long \n.".
    void setFileName(const char *name);

protected:
    // The texts of a subclass's update; null for none. Formats with %d get
    // the current frame.
    struct UpdateTexts {
        const char *noFrames;    // warning in play mode without frames
        const char *recording;   // info for every 30th end frame while recording
        const char *playing;     // info for every 30th frame and a single step
        const char *endPlayback; // info at the end of the play range
        const char *endDumping;  // info when that ends a dumping sequence
    };
    // The update rule both recorders follow, with their texts.
    eModeEnum advance(const UpdateTexts &texts);

    // The end of an active dumping sequence: dumping false, then the hook.
    void endDumping();
    // a + b within the int range.
    static int addSaturated(long long a, long long b);
    // The current frame into [low, high]: min with high first, then max with low.
    void clampCurrent(int low, int high);

    eModeEnum mMode = kModeStandBy;
    eCommand mLastCommand = kNoCommand;
    int mCurrentFrame = 0;
    int mStartFrame = 0;
    int mEndFrame = 0;
    bool mPaused = false;
    bool mSingleStepping = false;
    int mFrameStep = 1;
    bool mStopAfterNextFrame = false;
    int mFrameCount = 0;
    bool mDumpingSequence = false;
    char mPathName[kNameCapacity];
    char mDirName[kNameCapacity];
    char mFileName[kNameCapacity];
    // Copied with the object; nothing in the library sets or reads them.
    char mFourthName[kNameCapacity];
    unsigned int mReserved0 = 0;
    unsigned int mReserved1 = 0;
    int mFPS = 25;
    ZkArray<Subscriber *> mSubscribers;

private:
    void copyFrom(const ZkRecorderBase &other);
    // The record rule; busy as doCommand took it before the command acted.
    void record(bool busy);
    void play();
    // The current frame clamped into the recorded frames [0, count - 1].
    void clampCurrentToFrames();
};

} // namespace Zk

#endif
