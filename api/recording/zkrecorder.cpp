/*
 * Adds a channel store and a frame-space setting to ZkRecorderBase; update hands the playback
 * rules to the base's advance with this class's warning text.
 */
#include "api/recording/zkrecorder.h"

namespace Zk {

// Zero is replaced by 1024, so the frame space is never 0.
ZkRecorder::ZkRecorder(unsigned frameSpace) : mFrameSpace(frameSpace ? frameSpace : 1024) {}

ZkRecorder::ZkRecorder(const ZkRecorder &other) : ZkRecorderBase(other), mFrameSpace(other.mFrameSpace) {}

ZkRecorder &ZkRecorder::operator=(const ZkRecorder &other)
{
    ZkRecorderBase::operator=(other);
    mFrameSpace = other.mFrameSpace;
    return *this;
}

ZkRecorder::~ZkRecorder()
{
    for (Channel *c : mChannels)
        delete c;
}

void ZkRecorder::addChannel(Channel *channel)
{
    if (!channel)
        return;
    const size_t before = mChannels.size();
    mChannels.push_back(channel);
    if (mChannels.size() == before)
        delete channel; // no memory to keep it: owned all the same
}

void ZkRecorder::reserveFrameSpace(unsigned n)
{
    // Only growth reserves, by the difference: space 1024 and n 1500 make each channel reserve 476
    // more frames.
    if (n <= mFrameSpace)
        return;
    for (Channel *c : mChannels)
        c->reserve(n - mFrameSpace);
}

ZkRecorderBase::eModeEnum ZkRecorder::update()
{
    static const UpdateTexts texts = {"ZkRecorder::update(), mFrameCount == 0\n", nullptr, nullptr, nullptr, nullptr};
    return advance(texts);
}

} // namespace Zk
