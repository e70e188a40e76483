#ifndef TESTS_ROBUSTNESS_FAILING_RUNS_H
#define TESTS_ROBUSTNESS_FAILING_RUNS_H

// The life of a scene in a universe of its own, for the tests that build a
// whole scene under the failing memory hooks. The frame is the caller's,
// made outside the hooks.

#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "failing_hooks.h"

namespace failing_hooks {

// life(frame, universe) in a universe of the current frame (gravity 9.81
// m/s^2 down z), which is then taken out of the frame and deleted; nothing
// when the universe could not be made.
template <typename Life> void inUniverse(Life life)
{
    Zk::ZkFrame *frame = Zk::ZkFrame::currentInstance();
    Zk::ZkUniverse *universe = new Zk::ZkUniverse(8, 16);
    if (!universe)
        return;
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);
    life(frame, universe);
    frame->removeUniverse(universe);
    delete universe;
}

} // namespace failing_hooks

#endif
