#ifndef ZKRECORDER_H
#define ZKRECORDER_H

#include "api/recording/zkrecorderbase.h"

namespace Zk {

// The plain recorder: the command rules of ZkRecorderBase with a frame store
// of channels that a subclass fills (the library adds none).
class ZkRecorder : public ZkRecorderBase {
public:
    // Per-frame data of one kind, owned by the recorder.
    class Channel {
    public:
        ZK_DECLARE_MEMORY_OPERATORS
        virtual ~Channel() {}
        // Make room for additional more frames.
        virtual void reserve(unsigned additional) = 0;
    };

    // frameSpace: frames the channels hold; 0 means 1024.
    explicit ZkRecorder(unsigned frameSpace = 0);
    // The base state and the frame space; the channels are owned, so a copy
    // starts without any.
    ZkRecorder(const ZkRecorder &other);
    ZkRecorder &operator=(const ZkRecorder &other);
    // Deletes every channel.
    ~ZkRecorder() override;

    // n above the frame space: every channel reserves n - frame space more
    // frames (the frame space itself stays). Otherwise nothing.
    void reserveFrameSpace(unsigned n);
    unsigned getFrameSpace() const { return mFrameSpace; }

    // 1. Paused, or the last command is go to start or end: the mode, nothing
    //    else. 2. After stop recording: current - 1 becomes the end frame,
    //    count = current + 1. 3. Recording: current + 1, end = current, count
    //    = current + 1. 4. Playing (warning "ZkRecorder::update(),
    //    mFrameCount == 0\n" without frames): within [start, end] a pending
    //    single step goes to wait, then current + frame step; at or past the
    //    end, or before the start, the current frame is clamped into [start,
    //    end], a dumping sequence ends and the mode becomes wait. 5. Not
    //    playing: single stepping ends. 6. No command pending; the mode.
    eModeEnum update() override;

protected:
    // Adds a channel, owned from then on; null is ignored.
    void addChannel(Channel *channel);

    unsigned mFrameSpace;
    int mUnused = -1;
    ZkArray<Channel *> mChannels;
    ZkArray<Channel *> mSecondList;
};

} // namespace Zk

#endif
