#ifndef TESTS_ROBUSTNESS_FAILING_RUNS_H
#define TESTS_ROBUSTNESS_FAILING_RUNS_H

// The life of a scene in a universe of its own, its parts added as a careful
// host adds them, run again and again with each allocation failing in turn,
// for the tests that build a whole scene under the failing memory hooks.
// The frame is the caller's, made outside the hooks.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "api/collision/zkgeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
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

// part carrying shape (with the material), placed by place(part) and added
// to the universe, as a careful host does it; null when either could not
// be made or the part could not be added (what was made is then deleted, a
// shape the part did not take released).
template <typename Place>
Zk::ZkPart *addPart(Zk::ZkUniverse *universe, Zk::ZkPart *part, Zk::ZkGeometry *shape, Zk::ZkMaterial *material,
                    Place place)
{
    if (!part || !shape) {
        delete part;
        if (shape) {
            shape->ref();
            shape->unref();
        }
        return nullptr;
    }
    place(part);
    if (!part->addGeometry(shape, material, nullptr, 1) && shape->referenceCount() == 0) {
        shape->ref();
        shape->unref();
    }
    if (!universe->addEntity(part)) {
        delete part;
        return nullptr;
    }
    return part;
}

// What a run under the hooks came to: its allocating calls, whether one
// failed, the blocks it left, and the messages it gave (their count and the
// first).
struct Outcome {
    long calls;
    bool failed;
    size_t live;
    int messages;
    std::string first;
};

// run(messages) with allocation n failing in the mode (none when n is 0),
// the messages it gives kept.
template <typename Run> Outcome runFailing(long n, Mode mode, Run run)
{
    Messages messages;
    FailingHooks hooks(n, mode);
    run(messages);
    return {hooks.calls(), hooks.failed(), hooks.liveBlocks(), messages.count, messages.first};
}

// run once without failure, then once with each allocation of the sweep
// failing in the mode: every run must end with no block left.
// check(n, outcome) looks further at each (n 0 for the run without failure).
// The count of allocations is printed as "failing memory (<what>): <calls>
// allocations in <life>".
template <typename Run, typename Check>
void failEachAllocation(const char *what, const char *life, Mode mode, Run run, Check check)
{
    const Outcome clean = runFailing(0, mode, run);
    ASSERT_GT(clean.calls, 0);
    EXPECT_EQ(clean.live, 0u) << "blocks left by a run without failure";
    check(0L, clean);
    std::printf("failing memory (%s): %ld allocations in %s\n", what, clean.calls, life);
    const FailingSweep sweep(clean.calls);
    int leaking = 0;
    for (long n = sweep.first; n <= sweep.last; n += sweep.stride) {
        const Outcome o = runFailing(n, mode, run);
        ASSERT_TRUE(o.failed) << "allocation " << n << " of " << clean.calls << " never came";
        if (o.live != 0 && ++leaking <= 20)
            ADD_FAILURE() << "allocation " << n << " failing leaves " << o.live << " block(s); first message: "
                          << o.first;
        check(n, o);
    }
    EXPECT_EQ(leaking, 0);
}

} // namespace failing_hooks

#endif
