#ifndef IXTRIANGLECONTACTBUFFER_H
#define IXTRIANGLECONTACTBUFFER_H

#include "kcd/src/frame/kcdinteractions.h"

// The raw contact buffer of the pair tests that gather contacts triangle by
// triangle (triangle lists, height fields) before reducing them. Its size is
// an exported setting the host may write (and the height-field tests double),
// so it is bounded: the usable size is the setting limited to
// [0, kLokcTriangleContactBufferMax]; up to kLokcTriangleContactStackLimit
// contacts (spare slots included) live in the call's own frame, a larger
// buffer in one workspace from the memory hooks that grows to the largest
// size asked for and is reused (one workspace per thread, freed when the
// thread ends or by LokcTerm). When the workspace cannot grow, the stack
// buffer is used and the usable size shrinks to fit it. One such buffer is in
// use at a time on a thread.

enum {
    kLokcTriangleContactStackLimit = 160,
    kLokcTriangleContactBufferMax = 1 << 16,
};

class LokcTriangleContactBuffer {
public:
    // Room for size(setting) usable contacts and `spare` more behind them.
    LokcTriangleContactBuffer(int setting, int spare);
    ~LokcTriangleContactBuffer();
    LokcTriangleContactBuffer(const LokcTriangleContactBuffer &) = delete;
    LokcTriangleContactBuffer &operator=(const LokcTriangleContactBuffer &) = delete;

    LokcContact *contacts() { return contacts_; }
    // Usable contacts (the announced capacity), spare slots not counted.
    int size() const { return size_; }

private:
    LokcContact local_[kLokcTriangleContactStackLimit];
    LokcContact *contacts_;
    int size_;
    bool usedWorkspace_;
};

// A setting doubled, or kept when doubling would pass the int range.
int LokcDoubleContactBufferSetting(int setting);

#endif
