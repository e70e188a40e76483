/*
 * Implements the recorder's command state machine and frame counters. doCommand applies a command
 * to the mode, frame range and flags, then notifies the subscribers; advance later reads the
 * stored last command and moves the current, end and count fields once per update. The two share
 * mLastCommand: doCommand sets it and advance clears it to kNoCommand, so an update only sees the
 * latest command given since the previous update. The name setters copy into fixed 512-byte
 * buffers through storeName, which bounds the read and ends the text, and frame sums go through
 * addSaturated so that no int counter overflows.
 */
#include "api/recording/zkrecorderbase.h"

#include <climits>
#include <cstring>

#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaconfig.h"

namespace Zk {

namespace {

// Copies at most capacity - 1 characters of name (null: none) and ends the
// text; returns the stored length. Reads no further than it needs.
size_t storeName(char *out, const char *name, size_t capacity)
{
    // strnlen stops at capacity - 1, so a longer name is cut and the terminator at out[n] stays
    // inside the buffer; for example, a 600-character name stores 511.
    const size_t n = name ? strnlen(name, capacity - 1) : 0;
    // Skipped when n is 0, so a null name never reaches memcpy.
    if (n)
        std::memcpy(out, name, n);
    out[n] = '\0';
    return n;
}

// Length of name up to limit + 1 (enough to tell "longer than limit").
[[maybe_unused]] size_t lengthUpTo(const char *name, size_t limit)
{
    // Reading at most limit + 1 characters is enough to report "too long" without scanning the
    // rest of a long name; with limit 512, any longer name gives 513. Only the debug checks in the
    // setters call it, hence maybe_unused.
    return name ? strnlen(name, limit + 1) : 0;
}

bool isSlash(char c)
{
    return c == '/' || c == '\\';
}

long long magnitude(int step)
{
    // Widened to long long before negating, so INT_MIN gives 2147483648 instead of overflowing
    // int.
    return step < 0 ? -static_cast<long long>(step) : step;
}

} // namespace

ZkRecorderBase::ZkRecorderBase()
{
    storeName(mPathName, "./", kNameCapacity);
    storeName(mDirName, "Movie", kNameCapacity);
    storeName(mFileName, "Movie", kNameCapacity);
    mFourthName[0] = '\0';
    mSubscribers.reserve(5);
}

ZkRecorderBase::ZkRecorderBase(const ZkRecorderBase &other)
{
    // The default member initializers run first, then copyFrom overwrites every field, so the copy
    // constructor and assignment share one list of fields.
    copyFrom(other);
}

ZkRecorderBase &ZkRecorderBase::operator=(const ZkRecorderBase &other)
{
    // Self-assignment is skipped because memcpy of a buffer onto itself would overlap.
    if (this != &other)
        copyFrom(other);
    return *this;
}

void ZkRecorderBase::copyFrom(const ZkRecorderBase &other)
{
    mMode = other.mMode;
    mLastCommand = other.mLastCommand;
    mCurrentFrame = other.mCurrentFrame;
    mStartFrame = other.mStartFrame;
    mEndFrame = other.mEndFrame;
    mPaused = other.mPaused;
    mSingleStepping = other.mSingleStepping;
    mFrameStep = other.mFrameStep;
    mStopAfterNextFrame = other.mStopAfterNextFrame;
    mFrameCount = other.mFrameCount;
    mDumpingSequence = other.mDumpingSequence;
    // Whole buffers are copied, including bytes past the terminator, so no length is needed and
    // nothing is read past 512 bytes.
    std::memcpy(mPathName, other.mPathName, kNameCapacity);
    std::memcpy(mDirName, other.mDirName, kNameCapacity);
    std::memcpy(mFileName, other.mFileName, kNameCapacity);
    std::memcpy(mFourthName, other.mFourthName, kNameCapacity);
    mReserved0 = other.mReserved0;
    mReserved1 = other.mReserved1;
    mFPS = other.mFPS;
    // The pointers are copied, so both objects notify the same subscribers and neither owns them.
    mSubscribers = other.mSubscribers;
}

ZkRecorderBase::~ZkRecorderBase() {}

void ZkRecorderBase::reset()
{
    mFrameCount = 0;
    mEndFrame = 0;
    mMode = kModeStandBy;
}

bool ZkRecorderBase::addSubscriber(Subscriber *subscriber)
{
    // The linear scan keeps each pointer listed only once.
    for (Subscriber *s : mSubscribers)
        if (s == subscriber)
            return false;
    const size_t before = mSubscribers.size();
    mSubscribers.push_back(subscriber);
    // Success is judged by the size, so a push_back that did not grow the list returns false.
    return mSubscribers.size() != before;
}

bool ZkRecorderBase::removeSubscriber(Subscriber *subscriber)
{
    return mSubscribers.remove(subscriber);
}

int ZkRecorderBase::addSaturated(long long a, long long b)
{
    const long long r = a + b; // both within int: no overflow in 64 bits
    // For example, INT_MAX + 1 gives INT_MAX and INT_MIN - 1 gives INT_MIN.
    return r > INT_MAX ? INT_MAX : r < INT_MIN ? INT_MIN : static_cast<int>(r);
}

void ZkRecorderBase::clampCurrent(int low, int high)
{
    // High is applied first and low last, so when low > high the result is low; with [5, 3], a
    // frame of 9 ends at 5.
    if (mCurrentFrame > high)
        mCurrentFrame = high;
    if (mCurrentFrame < low)
        mCurrentFrame = low;
}

void ZkRecorderBase::clampCurrentToFrames()
{
    // An empty recording has no valid index, so the frame becomes 0 rather than being clamped into
    // [0, -1].
    if (mFrameCount < 1)
        mCurrentFrame = 0;
    else
        clampCurrent(0, mFrameCount - 1);
}

void ZkRecorderBase::endDumping()
{
    // The flag is cleared before the hook runs, so a hook that reads isDumpingSequence sees false.
    mDumpingSequence = false;
    endDumpingSequence();
}

void ZkRecorderBase::record(bool busy)
{
    // Live record sets the dumping flag before calling this, so it lands in stand-by with the flag
    // set, which isDoingLiveRecording reads as live recording.
    if ((mMode == kModeStandBy || mMode == kModeWait) && !busy) {
        mMode = mDumpingSequence ? kModeStandBy : kModeRecord;
        mCurrentFrame = mStartFrame = mEndFrame = 0;
        mFrameCount = 0;
        mPaused = false;
    }
}

void ZkRecorderBase::play()
{
    mMode = kModePlay;
    mPaused = false;
    mSingleStepping = false;
    // A step of 0 leaves the current frame where it is.
    if (mFrameStep > 0)
        mCurrentFrame = mStartFrame;
    else if (mFrameStep < 0)
        mCurrentFrame = mEndFrame;
}

void ZkRecorderBase::doCommand(const eCommand &command)
{
    const eCommand c = command; // the argument may be our own field
    mLastCommand = c;
    // Taken once, before any rule acts, so each case sees the state as it was when the command
    // arrived.
    const bool busy = isRecording() || isDoingLiveRecording();
    const bool frames = mFrameCount > 0;
    switch (c) {
    case kRecord:
        record(busy);
        break;
    case kStopRecording:
        // Busy also covers live recording, whose mode is already stand-by; in that case only the
        // dumping sequence changes.
        if (busy) {
            mMode = kModeStandBy;
            if (mDumpingSequence)
                endDumping();
        }
        break;
    case kPlay:
        if (frames && !busy)
            play();
        break;
    case kWait:
        if (mMode == kModePlay) {
            mMode = kModeWait;
            if (mDumpingSequence)
                endDumping();
        }
        break;
    case kSingleStep:
        if (frames && (mMode == kModePlay || mMode == kModeWait)) {
            mMode = kModePlay;
            mSingleStepping = true;
            mStopAfterNextFrame = true;
            mPaused = false;
            // Puts the frame inside the play range so that the next update shows it and steps it.
            clampCurrent(mStartFrame, mEndFrame);
        }
        break;
    case kPlayAndDump:
        if (frames && !busy) {
            if (mFrameStep < 0)
                mFrameStep = mFrameStep == INT_MIN ? INT_MAX : -mFrameStep;
            mDumpingSequence = true;
            startDumpingSequence();
            // The play rule, whose condition (frames, not busy before the
            // command) holds here.
            play();
        }
        break;
    case kLiveRecord:
        if (mMode == kModeStandBy && !busy) {
            mDumpingSequence = true;
            startDumpingSequence();
        }
        // Runs even when the live-record condition failed. In wait and not busy, it starts
        // recording without starting a dumping sequence; when busy, it does nothing.
        record(busy);
        break;
    case kEndDumping:
        if (mDumpingSequence) {
            // Here the hook runs while the flag is still true, the opposite order from endDumping.
            endDumpingSequence();
            mDumpingSequence = false;
        }
        break;
    case kGoToStart:
    case kGoToEnd:
        if (frames && !busy) {
            mCurrentFrame = c == kGoToStart ? mStartFrame : mEndFrame;
            mMode = kModePlay;
        }
        break;
    case kSetStartHere:
    case kSetEndHere:
        if (mMode == kModePlay || mMode == kModeWait) {
            // Clamped first so that the stored bound lies in [0, count - 1], whatever the current
            // frame was.
            clampCurrentToFrames();
            (c == kSetStartHere ? mStartFrame : mEndFrame) = mCurrentFrame;
        }
        break;
    case kResetStart:
        if (!busy) {
            mStartFrame = 0;
            clampCurrentToFrames();
        }
        break;
    case kResetEnd:
        if (!busy) {
            // With no frames, the end frame is 0 rather than -1.
            mEndFrame = mFrameCount > 0 ? mFrameCount - 1 : 0;
            clampCurrentToFrames();
        }
        break;
    case kStop:
        if (mDumpingSequence)
            endDumping();
        mMode = kModeStandBy;
        mSingleStepping = mStopAfterNextFrame = mPaused = false;
        break;
    case kFaster:
        // Computed in long long, so neither the magnitude of INT_MIN nor count - 1 overflows. With
        // 10 frames the magnitude grows to at most 9, and a step of 0 becomes 1.
        if (magnitude(mFrameStep) < static_cast<long long>(mFrameCount) - 1)
            mFrameStep = mFrameStep >= 0 ? mFrameStep + 1 : mFrameStep - 1;
        break;
    case kSlower:
        // A step of 1, 0 or -1 stays as it is; any other step shrinks towards 1 or -1 without
        // crossing 0.
        if (magnitude(mFrameStep) > 1)
            mFrameStep = mFrameStep >= 0 ? mFrameStep - 1 : mFrameStep + 1;
        break;
    case kResume:
        mSingleStepping = mStopAfterNextFrame = mPaused = false;
        break;
    case kTogglePause:
        mPaused = !mPaused;
        break;
    default:
        break;
    }
    // By index, the size read afresh: a subscriber that changes the list
    // from notify cannot make the walk leave it.
    for (size_t i = 0; i < mSubscribers.size(); ++i)
        mSubscribers[i]->notify(c);
}

ZkRecorderBase::eModeEnum ZkRecorderBase::advance(const UpdateTexts &texts)
{
    // While paused, nothing moves and mLastCommand is kept, so the command still takes effect at
    // the first update after unpausing.
    if (mPaused)
        return mMode;
    // After go to start or end nothing advances, and mLastCommand is not cleared, so later updates
    // also return here until another command replaces it.
    if (mLastCommand == kGoToStart || mLastCommand == kGoToEnd)
        return mMode;
    if (mLastCommand == kStopRecording) {
        // Drops the frame that the last recording update advanced to: a current frame of 10
        // becomes 9, with end 9 and count 10.
        mCurrentFrame = addSaturated(mCurrentFrame, -1);
        mEndFrame = mCurrentFrame;
        mFrameCount = addSaturated(mCurrentFrame, 1);
    }
    if (mMode == kModeRecord) {
        // While recording, the end frame equals the current frame, so the message fires on every
        // 30th frame.
        if (texts.recording && mEndFrame % 30 == 0)
            ZkInfo(0, texts.recording, mCurrentFrame);
        // A current frame of 4 becomes 5, with end 5 and count 6; the count stays one past the
        // current index.
        mCurrentFrame = addSaturated(mCurrentFrame, 1);
        mEndFrame = mCurrentFrame;
        mFrameCount = addSaturated(mCurrentFrame, 1);
    }
    if (mMode == kModePlay) {
        if (mFrameCount < 1 && texts.noFrames)
            ZkWarning(0, "%s", texts.noFrames);
        // Outside the play range nothing moves and the mode stays play.
        if (mStartFrame <= mCurrentFrame && mCurrentFrame <= mEndFrame) {
            // A single step shows this frame and drops to wait, but the frame still advances by
            // the step below.
            if (mStopAfterNextFrame) {
                if (texts.playing)
                    ZkInfo(0, texts.playing, mCurrentFrame);
                mStopAfterNextFrame = false;
                mMode = kModeWait;
            } else if (texts.playing && mCurrentFrame % 30 == 0) {
                ZkInfo(0, texts.playing, mCurrentFrame);
            }
            mCurrentFrame = addSaturated(mCurrentFrame, mFrameStep);
            // Reaching the end frame itself also ends playback. With range 0-9 and step 4, frame 4
            // becomes 8, then 8 becomes 12, which is clamped to 9, and the recorder waits.
            if (mCurrentFrame < mStartFrame || mCurrentFrame >= mEndFrame) {
                clampCurrent(mStartFrame, mEndFrame);
                if (texts.endPlayback)
                    ZkInfo(0, "%s", texts.endPlayback);
                if (mDumpingSequence) {
                    if (texts.endDumping)
                        ZkInfo(0, "%s", texts.endDumping);
                    endDumping();
                }
                mMode = kModeWait;
            }
        }
    }
    // Single stepping only lasts while in play mode.
    if (mMode != kModePlay)
        mSingleStepping = false;
    // Cleared so the next update does not repeat this command's effect, such as the stop-recording
    // rollback.
    mLastCommand = kNoCommand;
    return mMode;
}

void ZkRecorderBase::setPathName(const char *name)
{
#if KA_DEBUG
    if (name) {
        const size_t n = lengthUpTo(name, kNameCapacity);
        if (n < 1 || n > kNameCapacity)
            ZkFatalError(0, "ZkRecorderBase::setPathName: inName length too long\n. ");
    }
#endif
    const size_t n = storeName(mPathName, name, kNameCapacity);
    // The slash only goes in when n + 2 bytes fit: 510 characters get one, 511 do not. A null or
    // empty name becomes "/".
    if ((n == 0 || !isSlash(mPathName[n - 1])) && n < kNameCapacity - 1) {
        mPathName[n] = '/';
        mPathName[n + 1] = '\0';
    }
}

void ZkRecorderBase::setDirName(const char *name)
{
#if KA_DEBUG
    if (lengthUpTo(name, kNameCapacity) >= kNameCapacity)
        ZkFatalError(0, "ZkRecorderBase::setDirName: inName length too long \n.");
#endif
    const size_t n = storeName(mDirName, name, kNameCapacity);
    // Only one separator is removed, so "a//" becomes "a/".
    if (n > 0 && isSlash(mDirName[n - 1]))
        mDirName[n - 1] = '\0';
}

void ZkRecorderBase::setFileName(const char *name)
{
#if KA_DEBUG
    if (lengthUpTo(name, kNameCapacity) >= kNameCapacity)
        ZkFatalError(0, "ZkRecorderBase::setFileName: inName length too long \n.");
#endif
    // Stored as given, cut to 511 characters.
    storeName(mFileName, name, kNameCapacity);
}

} // namespace Zk
