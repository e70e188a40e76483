#include "kcd/src/primitives/ixtrianglecontactbuffer.h"

#include <algorithm>
#include <climits>

#include "kaglobals/include/kachunk.h"
#include "kcd/src/frame/kcdframe.h"

namespace {

KaChunk sWorkspace;
bool sReleasedAtTerm = false;

void releaseWorkspace(void)
{
    KaChunkTerm(&sWorkspace);
    sReleasedAtTerm = false;
}

void *workspace(int bytes)
{
    if (!sWorkspace.ownsMemory)
        KaChunkSetAuto(&sWorkspace, bytes, alignof(LokcContact));
    if (gLokcFramework && !sReleasedAtTerm && sWorkspace.ownsMemory)
        sReleasedAtTerm = LokcAddTerminationCallback(releaseWorkspace) != nullptr;
    return sWorkspace.ownsMemory ? KaChunkGetMem(&sWorkspace, bytes) : nullptr;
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
    size_ = std::max(0, kLokcTriangleContactStackLimit - spare);
}

LokcTriangleContactBuffer::~LokcTriangleContactBuffer()
{
    // Without a framework nothing would free the workspace later.
    if (usedWorkspace_ && !sReleasedAtTerm)
        KaChunkTerm(&sWorkspace);
}

int LokcDoubleContactBufferSetting(int setting)
{
    if (setting > INT_MAX / 2)
        return setting;
    return setting < 1 ? 1 : 2 * setting;
}
