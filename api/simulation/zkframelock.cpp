/*
 * Paces a loop to a target frame time and adapts the time step to the load. doFrameLock reads the
 * time since its last call from the lock's own timer, sleeps off the rest of the requested step
 * and carries the sleep's error into the next call. It then moves the step toward leaving
 * mTargetIdle seconds idle, clamps it to the bounds and smooths it with mFilter. init sets the
 * step and bounds, and getTimeStepStatus reports whether the smoothed step sits at a bound.
 */
#include "api/simulation/zkframelock.h"

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "api/foundation/zkthread.h"
#include "api/foundation/zktimer.h"

namespace Zk {

namespace {

// Sleeps shorter than this (s) are not worth a system call.
const ZkReal kMinSleep = 1e-9f;
// Bounds closer than this (s) leave the time step alone.
const ZkReal kMinRange = 1e-5f;
// Margin (s) within which getTimeStepStatus counts the step as at a bound.
const ZkReal kStatusTolerance = 1e-5f;

} // namespace

ZkFrameLock::ZkFrameLock()
    : mSleepError(0.0), mTargetIdle(0.002f), mMinTimeStep(1.0f / 60.0f), mMaxTimeStep(0.05f), mTimeStep(1.0 / 60.0),
      mLastOverallTime(0.0), mFilter(0.01f), mTimer(new ZkTimer())
{
}

ZkFrameLock::ZkFrameLock(const ZkFrameLock &other)
    : mSleepError(other.mSleepError), mTargetIdle(other.mTargetIdle), mMinTimeStep(other.mMinTimeStep),
      mMaxTimeStep(other.mMaxTimeStep), mTimeStep(other.mTimeStep), mLastOverallTime(other.mLastOverallTime),
      mFilter(other.mFilter), mTimer(new ZkTimer())
{
}

// The timer is not copied; each lock keeps its own.
ZkFrameLock &ZkFrameLock::operator=(const ZkFrameLock &other)
{
    mSleepError = other.mSleepError;
    mTargetIdle = other.mTargetIdle;
    mMinTimeStep = other.mMinTimeStep;
    mMaxTimeStep = other.mMaxTimeStep;
    mTimeStep = other.mTimeStep;
    mLastOverallTime = other.mLastOverallTime;
    mFilter = other.mFilter;
    return *this;
}

ZkFrameLock::~ZkFrameLock() { delete mTimer; }

void ZkFrameLock::init(ZkReal timeStep, ZkReal targetIdle, ZkReal minTimeStep, ZkReal maxTimeStep)
{
    // Equal bounds mean a fixed step, so the range check is skipped.
    if (maxTimeStep != minTimeStep && (timeStep < minTimeStep || timeStep > maxTimeStep))
        ZkWarning(0, "ZkFrameLock::init : bad frame rate consistency.\n");
    mTimeStep = timeStep;
    mTargetIdle = targetIdle;
    mMinTimeStep = minTimeStep;
    mMaxTimeStep = maxTimeStep;
    mLastOverallTime = 0.0;
}

ZkReal ZkFrameLock::doFrameLock(ZkReal x)
{
    if (!std::isfinite(x)) {
        ZkWarning(0, "ZkFrameLock::doFrameLock: time step %g is not finite; ignored.\n", x);
        return mTimeStep;
    }
    const ZkReal range = std::fabs(mMaxTimeStep - mMinTimeStep);
    // On the first call the timer is not running, so elapsed time counts as 0 and the whole step
    // is slept.
    mLastOverallTime = mTimer && mTimer->isRunning() ? mTimer->stop() : 0.0;
    // For example, x = 0.02 after 0.015 elapsed with no carried error gives sleep = 0.005.
    const ZkReal sleep = x - mLastOverallTime + mSleepError;
    if (sleep > kMinSleep) {
        if (mTimer)
            mTimer->start();
        // Whole microseconds; a sleep past the range of the count is cut to it.
        const double micro = sleep * 1000000.0;
        const double limit = 4294967295.0;
        ZkThreadMicroSleep(static_cast<unsigned long>(micro < limit ? micro : limit));
        const ZkReal slept = mTimer ? mTimer->stop() : sleep;
        // Positive when the thread woke early; the next call adds it to its sleep.
        mSleepError = sleep - slept;
        // With a target idle of 0.002 and a sleep of 0.005, x shrinks by 0.003.
        if (range >= kMinRange && sleep > mTargetIdle) {
            x -= sleep - mTargetIdle;
            if (x < mMinTimeStep)
                x = mMinTimeStep;
        }
    } else {
        mSleepError = 0.0;
    }
    if (range >= kMinRange) {
        // An overrun gives a negative sleep, so x grows by the whole shortfall.
        if (sleep < mTargetIdle) {
            x += mTargetIdle - sleep;
            if (x > mMaxTimeStep)
                x = mMaxTimeStep;
        }
        // With mFilter 0.01, a step of 0.01667 and x = 0.02, the new step is about 0.0167.
        mTimeStep = (1.0 - mFilter) * mTimeStep + mFilter * x;
    }
    if (mTimer)
        mTimer->start();
    return mTimeStep;
}

void ZkFrameLock::reset() { mLastOverallTime = 0.0; }

ZkFrameLock::TimeStepStatusEnum ZkFrameLock::getTimeStepStatus() const
{
    if (mTimeStep <= mMinTimeStep + kStatusTolerance)
        return kTimeStepAtMinimum;
    if (mTimeStep >= mMaxTimeStep - kStatusTolerance)
        return kTimeStepAtMaximum;
    return kTimeStepInRange;
}

} // namespace Zk
