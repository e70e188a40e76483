// A class-layer scene built, stepped and torn down with one allocation
// failing: for every n from 1 to the number of allocations the whole run
// makes, allocation n (through the runtime's memory hooks) returns null.
// Whatever fails must fail cleanly: no crash, no sanitizer finding, a message
// for what could not be done, and after tear-down the hooks hold no block.
//
// Each run builds its own frame, whose profiler calibrates the clock (a busy
// wait of 0.1 s of processor time): that wait is most of the test's time.
//
// The scene is what a careful host builds: the frame, one universe, a
// material, a ground plane, a box resting on it and a box hanging from a
// hinge, stepped a few times. The host checks what the library hands back
// and leaves out what it did not get.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/collision/zkbox.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/constraints/zkhinge.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kamemory.h"
#include "failing_hooks.h"

namespace test_failing_memory {

// The hooks fail the allocation numbered n alone (their mode kOnce).
using failing_hooks::FailingHooks;
using failing_hooks::Messages;

// Set when a new-expression of the host yields null: the null is what the
// library answers there (its allocation operators report nothing).
bool gHostSawNull = false;

template <typename T>
T *checked(T *object)
{
    if (!object)
        gHostSawNull = true;
    return object;
}

// Adds shape to part; a shape the part did not take goes back.
void addShape(Zk::ZkPart *part, Zk::ZkGeometry *shape, Zk::ZkMaterial *material)
{
    if (!shape)
        return;
    if (part->addGeometry(shape, material, nullptr, 1))
        return;
    if (shape->referenceCount() == 0) {
        shape->ref();
        shape->unref();
    }
}

// A part (dynamic of mass m when m > 0) carrying shape at (x, y, z), added
// to the universe; null when the host could not make it.
Zk::ZkPart *addPart(Zk::ZkUniverse *universe, double m, Zk::ZkGeometry *shape, Zk::ZkMaterial *material, double x,
                    double y, double z)
{
    Zk::ZkPart *part = checked(m > 0 ? new Zk::ZkPart(m) : new Zk::ZkPart());
    if (!part) {
        if (shape) {
            shape->ref();
            shape->unref();
        }
        return nullptr;
    }
    part->setPosition(x, y, z);
    addShape(part, shape, material);
    if (!universe->addEntity(part)) {
        delete part;
        return nullptr;
    }
    return part;
}

// The whole life of the scene: build, three steps of 10 ms, tear-down.
void runScene()
{
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    if (!frame)
        return;
    Zk::ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    Zk::ZkUniverse *universe = checked(new Zk::ZkUniverse(8, 16));
    if (universe) {
        frame->addUniverse(universe);
        universe->setGravity(0, 0, -9.81);
        Zk::ZkMaterialTable *table = frame->getMaterialTable();
        Zk::ZkMaterial *steel = table ? table->registerMaterial("steel") : nullptr;
        addPart(universe, 0, checked(new Zk::ZkPlane), steel, 0, 0, 0);
        addPart(universe, 1, checked(new Zk::ZkBox(0.5, 0.5, 0.5)), steel, 0, 0, 0.249);
        Zk::ZkPart *hanging = addPart(universe, 1, checked(new Zk::ZkBox(0.2, 0.2, 1)), steel, 2, 0, 1);
        if (hanging) {
            const Zk::ZkReal pivot[3] = {2, 0, 1.5}, axis[3] = {0, 1, 0};
            Zk::ZkHinge *hinge = checked(new Zk::ZkHinge(hanging, nullptr, pivot, axis));
            if (hinge && !universe->addConstraint(hinge))
                delete hinge;
            const Zk::ZkReal push[3] = {10, 0, 0};
            hanging->addForce(push);
        }
        for (int i = 0; i < 3; ++i)
            frame->step();
        frame->removeUniverse(universe);
        delete universe;
    }
    Zk::ZkFrame::release();
}

struct Outcome {
    long calls;        // allocating calls of the run
    bool failed;       // whether allocation n was reached
    size_t live;       // blocks the hooks hold after tear-down
    int messages;      // warnings and fatal errors
    std::string first; // the first of them
};

Outcome runFailing(long n)
{
    Messages messages;
    FailingHooks hooks(n);
    gHostSawNull = false;
    runScene();
    return {hooks.calls(), hooks.failed(), hooks.liveBlocks(), messages.count + (gHostSawNull ? 1 : 0),
            gHostSawNull ? "a null object for the host" : messages.first};
}

// Every allocation of the scene's life fails in turn. Each failure that the
// host can see (a null object, a refused insertion) or that the library
// works around is reported: a run whose failing allocation was reached gives
// at least one message.
TEST(FailingMemory, EveryAllocationOfASceneFailsCleanlyInTurn)
{
    // What the process keeps for its whole life (the id vectors of the
    // class types, the list of live disabled-collision records) is built by
    // a first run outside the hooks.
    runScene();
    const Outcome clean = runFailing(0);
    ASSERT_GT(clean.calls, 0);
    EXPECT_EQ(clean.live, 0u) << "blocks left by a run without failure";
    EXPECT_EQ(clean.messages, 0) << clean.first;
    std::printf("failing memory: %ld allocations in the scene's life\n", clean.calls);

    // ZK_FAILING_MEMORY_AT=<n> runs allocation n alone (to debug one case).
    long first = 1, last = clean.calls;
    if (const char *at = std::getenv("ZK_FAILING_MEMORY_AT"))
        first = last = std::atol(at);
    int leaking = 0, silent = 0;
    for (long n = first; n <= last; ++n) {
        const Outcome o = runFailing(n);
        ASSERT_TRUE(o.failed) << "allocation " << n << " of " << clean.calls << " never came";
        if (o.live != 0 && ++leaking <= 20)
            ADD_FAILURE() << "allocation " << n << " failing leaves " << o.live << " block(s); first message: "
                          << o.first;
        if (o.messages == 0 && ++silent <= 20)
            ADD_FAILURE() << "allocation " << n << " failing gives no message";
    }
    EXPECT_EQ(leaking, 0);
    EXPECT_EQ(silent, 0);
}

} // namespace test_failing_memory
