/*
 * Stores and fetches per-frame assembly snapshots by the current frame index, and runs the shared
 * update rule through advance with this recorder's own message texts.
 */
#include "api/recording/zkstaterecorder.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

ZkRecorderBase::eModeEnum ZkStateRecorder::update()
{
    // Static, so the texts are built once on the first call rather than on every update.
    static const UpdateTexts texts = {"ZkStateRecorder::update(), mFrameCount == 0\n",
                                      "ZkStateRecorder: Recording %d.\n", "ZkStateRecorder: Playing back %d.\n",
                                      "ZkStateRecorder: End playback.\n", "ZkStateRecorder: End dumping sequence.\n"};
    return advance(texts);
}

void ZkStateRecorder::setCurrentState(const ZkState &state)
{
    if (mCurrentFrame < 0)
        return;
    // The cast comes only after the negative check, so the size_t comparisons below never see a
    // negative frame wrapped into a huge index.
    const size_t frame = static_cast<size_t>(mCurrentFrame);
    // Frame equal to the count appends, which keeps index = frame; e.g. with 3 states stored,
    // frame 3 becomes the fourth entry.
    if (frame < mStates.size())
        mStates[frame] = state;
    else if (frame == mStates.size())
        mStates.push_back(state);
    else
        ZkWarning(0, "ZkStateRecorder::setCurrentState: current frame is beyond array size. \n");
}

bool ZkStateRecorder::getCurrentState(ZkState &state) const
{
    if (mCurrentFrame < 0)
        return false;
    const size_t frame = static_cast<size_t>(mCurrentFrame);
    if (frame >= mStates.size()) {
        ZkWarning(0, "ZkStateRecorder::getCurrentState:  current frame is beyond array size. \n");
        return false;
    }
    state = mStates[frame];
    return true;
}

} // namespace Zk
