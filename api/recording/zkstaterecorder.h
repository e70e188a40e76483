#ifndef ZKSTATERECORDER_H
#define ZKSTATERECORDER_H

#include "api/foundation/zkarray.h"
#include "api/recording/zkrecorderbase.h"
#include "api/recording/zkstate.h"

namespace Zk {

// The recorder with one assembly snapshot per frame: while recording the
// host hands it each frame's state (setCurrentState), while playing it reads
// the current frame's state back (getCurrentState) and restores it.
//
// States are kept by copy, index = frame, in an array that grows by
// n + n/2 + 1: every frame's full snapshot stays in memory. When the array
// grows its states move by copy, and each copy subscribes to its objects
// under its new address (the old one unsubscribes as it goes). The index
// always comes from the current frame checked against the stored states, so
// that no start or end frame, however set, reads or writes outside them.
class ZkStateRecorder : public ZkRecorderBase {
public:
    ZkStateRecorder() {}
    ~ZkStateRecorder() override {}

    // The update rule of ZkRecorder, with the infos "ZkStateRecorder:
    // Recording %d.\n" (every 30th end frame while recording), "ZkStateRecorder:
    // Playing back %d.\n" (every 30th frame and a single step), "ZkStateRecorder:
    // End playback.\n", "ZkStateRecorder: End dumping sequence.\n" and the
    // warning "ZkStateRecorder::update(), mFrameCount == 0\n".
    eModeEnum update() override;

    // Current frame negative: nothing. Below the stored count: that frame
    // becomes a copy of state; equal to it: a copy is appended. Beyond:
    // warning "ZkStateRecorder::setCurrentState: current frame is beyond
    // array size. \n", nothing stored.
    void setCurrentState(const ZkState &state);
    // False for a negative current frame (no message). Below the stored
    // count: state becomes a copy of that frame, true. Beyond: warning
    // "ZkStateRecorder::getCurrentState:  current frame is beyond array
    // size. \n", false.
    bool getCurrentState(ZkState &state) const;

    int getStateCount() const { return static_cast<int>(mStates.size()); }

protected:
    ZkArray<ZkState> mStates;
};

} // namespace Zk

#endif
