// A cable built, paid out, subdivided, snapshotted and rebuilt in a universe
// with one allocation failing: for every n from 1 to the number of
// allocations the run makes, allocation n returns null (and, in a second
// pass, allocation n and every later one). Whatever fails must fail cleanly:
// no crash, no sanitizer finding, and after the universe's tear-down the
// memory hooks hold no block.

#include <gtest/gtest.h>

#include "api/cables/zkcable.h"
#include "api/cables/zkcablestate.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkmaterialtable.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "failing_runs.h"

namespace test_failing_memory_cable {

using failing_hooks::Messages;
using failing_hooks::Mode;

// The cable's whole life as a careful host leads it: a capsule cable of 5
// parts (pool 12) in a universe, self-collision on, paid out for 20 steps of
// 10 ms, a snapshot taken and restored, grown to 9 parts, reset to its start
// and torn down. The host checks what the library hands back.
void runCable()
{
    failing_hooks::inUniverse([](Zk::ZkFrame *frame, Zk::ZkUniverse *universe) {
        Zk::ZkCable *cable =
            new Zk::ZkCable("rope", 1.0, Zk::ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 1.2, 5,
                            Zk::ZkVector3(0, 0, 1), Zk::ZkVector3(1, 0, 0), 12, true);
        if (cable && !universe->addAssembly(cable)) {
            delete cable;
            cable = nullptr;
        }
        if (cable) {
            cable->setSelfCollide(Zk::ZkAssemblyBase::kSelfCollideEnabled);
            cable->setElongationVelocity(0.5);
        }
        for (int i = 0; i < 20; ++i)
            frame->step();
        if (cable) {
            Zk::ZkStateBase *state = cable->createState();
            if (state) {
                cable->setElongationVelocity(0);
                frame->step();
                state->restore(false);
                delete state;
            }
            cable->setCablePartCount(0, 9);
            frame->step();
            cable->resetPartCount(4);
            frame->step();
        }
    });
}

// The frame is made once, outside the hooks (its profiler's clock
// calibration is a busy wait of 0.1 s each time), and a first run without
// the hooks brings what it keeps across universes to its working size.
void failEveryAllocationInTurn(Mode mode)
{
    ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    // The steps run on the caller's thread alone: the worker pool, made at
    // the first solve of two partitions at once and kept by the frame, would
    // otherwise be made by whichever run first splits the cable so.
    frame->setMaxThreadCount(0);
    Zk::ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    // The table makes a pair's contact material when a contact first meets
    // it and keeps it with the frame: the cable's own pair is made now.
    frame->getMaterialTable()->getContactMaterial(0, 0);
    // So is the class-id list of a contact's response input, which the
    // cable's subscriber asks for at its first contact.
    Zk::ZkDynamicsContactInput::getIDVector();
    runCable();
    // A run without failure says nothing.
    auto check = [](long n, const failing_hooks::Outcome &o) {
        if (n == 0) {
            EXPECT_EQ(o.messages, 0) << o.first;
        }
    };
    failing_hooks::failEachAllocation("cable", "the cable's life", mode, [](const Messages &) { runCable(); }, check);
    Zk::ZkFrame::release();
}

TEST(FailingMemoryCable, EveryAllocationOfACablesLifeFailsCleanlyOnce)
{
    failEveryAllocationInTurn(Mode::kOnce);
}

TEST(FailingMemoryCable, EveryAllocationOfACablesLifeFailsCleanlyFromThereOn)
{
    failEveryAllocationInTurn(Mode::kFromOn);
}

} // namespace test_failing_memory_cable
