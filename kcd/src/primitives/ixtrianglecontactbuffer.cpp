/*
 * Contact buffer whose storage is its own local array while size plus spare fits the stack limit,
 * and otherwise a per-thread chunk. That chunk is registered with the thread-work framework for
 * later release, or freed by the destructor when registration never succeeded. Without chunk
 * memory the size shrinks so that it plus the spare fits the local array.
 */
#include "kcd/src/primitives/ixtrianglecontactbuffer.h"

#include <algorithm>
#include <climits>

#include "kaglobals/include/kachunk.h"
#include "kcd/src/frame/kcdthreadwork.h"

namespace {

// The workspace of the buffers past the stack limit, one per thread; freed
// when its thread ends or by LokcTerm (kcdthreadwork.h).
struct ContactBufferWorkspace {
    KaChunk chunk;
    bool releasedAtTerm;
};
thread_local ContactBufferWorkspace tContactBufferWorkspace = {};

void contactBufferReleaseWorkspace(void *object)
{
    ContactBufferWorkspace *w = static_cast<ContactBufferWorkspace *>(object);
    KaChunkTerm(&w->chunk);
    w->releasedAtTerm = false;
}

void *workspace(int bytes)
{
    ContactBufferWorkspace &w = tContactBufferWorkspace;
    // The chunk is allocated only while it holds no memory; later buffers on the same thread reuse
    // it.
    if (!w.chunk.ownsMemory)
        KaChunkSetAuto(&w.chunk, bytes, alignof(LokcContact));
    // Registration is retried on each call until it succeeds.
    if (!w.releasedAtTerm && w.chunk.ownsMemory)
        w.releasedAtTerm = LokcThreadWorkKeep(&w, contactBufferReleaseWorkspace);
    return w.chunk.ownsMemory ? KaChunkGetMem(&w.chunk, bytes) : nullptr;
}

} // namespace

LokcTriangleContactBuffer::LokcTriangleContactBuffer(int setting, int spare)
    : contacts_(local_), size_(std::min(std::max(setting, 0), static_cast<int>(kLokcTriangleContactBufferMax))),
      usedWorkspace_(false)
{
    spare = std::max(spare, 0);
    if (size_ + spare <= kLokcTriangleContactStackLimit)
        return;
    usedWorkspace_ = true;
    void *memory = workspace(static_cast<int>((size_ + spare) * sizeof(LokcContact)));
    if (memory) {
        contacts_ = static_cast<LokcContact *>(memory);
        return;
    }
    // Example: a spare above the stack limit leaves size 0.
    size_ = std::max(0, kLokcTriangleContactStackLimit - spare);
}

LokcTriangleContactBuffer::~LokcTriangleContactBuffer()
{
    // Without a framework nothing would free the workspace later.
    if (usedWorkspace_ && !tContactBufferWorkspace.releasedAtTerm)
        LokcThreadWorkReleaseNow(&tContactBufferWorkspace);
}

int LokcDoubleContactBufferSetting(int setting)
{
    // Doubling values above INT_MAX / 2 would overflow, so they are returned unchanged; 5 gives
    // 10, and 0 or less gives 1.
    if (setting > INT_MAX / 2)
        return setting;
    return setting < 1 ? 1 : 2 * setting;
}
