#ifndef ZKFRAMELOCK_H
#define ZKFRAMELOCK_H

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkreal.h"

namespace Zk {

class ZkTimer;

// Holds the host's loop to real time: called once per frame with the time
// step about to be simulated (s), it sleeps for what is left of that step
// since the previous call and adapts the time step between its minimum and
// maximum so that about the target idle time is slept per frame. With the
// minimum equal to the maximum it only sleeps.
class ZkFrameLock {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum TimeStepStatusEnum { kTimeStepInRange = 0, kTimeStepAtMinimum = 1, kTimeStepAtMaximum = 2 };

    // Idle 0.002 s, bounds [1/60, 0.05] s and time step 1/60 s, filter 0.01.
    ZkFrameLock();
    // Copies the settings and state; each lock keeps a timer of its own.
    ZkFrameLock(const ZkFrameLock &other);
    ZkFrameLock &operator=(const ZkFrameLock &other);
    ~ZkFrameLock();

    // Stores the four values (s) and forgets the last overall time; warns
    // "ZkFrameLock::init : bad frame rate consistency." when the bounds differ
    // and the time step lies outside them (the values are kept).
    void init(ZkReal timeStep, ZkReal targetIdle, ZkReal minTimeStep, ZkReal maxTimeStep);
    // Sleeps the rest of timeStep since the previous call and returns the
    // next time step (s). A time step that is NaN or infinite is refused with
    // a warning: nothing sleeps and the stored time step is returned.
    ZkReal doFrameLock(ZkReal timeStep);
    // Forgets the last overall time.
    void reset();
    // The weight of the newest value in the filtered time step.
    void setTimeStepFilter(ZkReal filter) { mFilter = filter; }
    // Real time (s) between the last two calls of doFrameLock.
    ZkReal getLastOverAllTime() const { return mLastOverallTime; }
    TimeStepStatusEnum getTimeStepStatus() const;

private:
    ZkReal mSleepError;
    ZkReal mTargetIdle;
    ZkReal mMinTimeStep;
    ZkReal mMaxTimeStep;
    ZkReal mTimeStep;
    ZkReal mLastOverallTime;
    ZkReal mFilter;
    ZkTimer *mTimer;
};

} // namespace Zk

#endif
