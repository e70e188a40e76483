// A cable fastened at both ends with one allocation failing: end 1 by the
// host's own ball joint, registered with the cable, end 0 by a ball joint
// the cable makes itself, so that the cable's registered-constraints
// assembly is made, added and filled while memory fails. For every n from 1
// to the number of allocations the run makes, allocation n returns null
// (and, in a second pass, allocation n and every later one). Every case must
// end clean: no crash, no sanitizer finding, no block left with the memory
// hooks; a registration refused for want of memory says so, and the host,
// told that its joint stayed its own, deletes it.

#include <gtest/gtest.h>

#include "api/cables/zkcable.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkballandsocket.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "failing_runs.h"

namespace test_failing_memory_cableattachment {

using failing_hooks::Messages;
using failing_hooks::Mode;
using namespace Zk;

// A ball of radius 0.1 at p, in the universe (animated when m is 0); null
// when it could not be made or added.
ZkPart *ball(ZkUniverse *universe, double m, const ZkVector3 &p)
{
    ZkPart *part = new ZkPart(m > 0 ? m : 1.0);
    ZkSphere *shape = new ZkSphere(0.1);
    part = failing_hooks::addPart(universe, part, shape, nullptr, [&p](ZkPart *made) { made->setPosition(p.data()); });
    if (part && m == 0)
        part->setControl(ZkEntity::kControlAnimated);
    return part;
}

// What a run tells of the host's registration.
struct Registration {
    bool tried = false;
    bool registered = false;
};

// A capsule cable of 4 parts (0.3 m apart along x, pool 6) hung between an
// animated anchor at its start and a 1 kg weight at its end, stepped 5 times
// at 10 ms and torn down with its universe.
void runFastened(Registration &r)
{
    failing_hooks::inUniverse([&r](ZkFrame *frame, ZkUniverse *universe) {
        ZkPart *anchor = ball(universe, 0, ZkVector3(-0.1, 0, 2));
        ZkPart *weight = ball(universe, 1, ZkVector3(1.0, 0, 2));
        ZkCable *cable = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 0.9, 4,
                                     ZkVector3(0, 0, 2), ZkVector3(1, 0, 0), 6, false);
        if (cable && !universe->addAssembly(cable)) {
            delete cable;
            cable = nullptr;
        }
        if (cable && weight && cable->getCableLastPart(0)) {
            const ZkReal at[3] = {0.95, 0, 2}, axis[3] = {0, 0, 1};
            ZkBallAndSocket *host = new ZkBallAndSocket(weight, cable->getCableLastPart(0), at, axis);
            if (host) {
                r.tried = true;
                r.registered = cable->registerAttachmentConstraint(host);
                // Not taken: the joint is still the host's.
                if (!r.registered)
                    delete host;
            }
        }
        if (cable && anchor) {
            ZkCable::Attachment a;
            a.setPart(anchor);
            a.setType(ZkConstraintAttachment::kAttachmentRelativePart);
            ZkTransform tm;
            tm.setTranslation(-0.05, 0, 2);
            a.setTransform(tm);
            a.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
            cable->setAttachment(a, 0);
        }
        for (int i = 0; i < 5; ++i)
            frame->step();
    });
}

// What a run told: of the host's registration, and whether its messages
// speak of memory or of another assembly.
struct Told {
    Registration registration;
    bool saysMemory = false;
    bool saysOtherAssembly = false;
};

// The frame is made once, outside the hooks, and a first run without them
// brings what it keeps across universes to its working size.
void failEveryAllocationInTurn(Mode mode)
{
    ASSERT_EQ(ZkFrame::currentInstance(), nullptr);
    ZkFrame *frame = ZkFrame::instance();
    frame->setMaxThreadCount(0);
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    frame->getMaterialTable()->getContactMaterial(0, 0);
    ZkDynamicsContactInput::getIDVector();
    Registration warm;
    runFastened(warm);

    Told told;
    auto run = [&told](const Messages &messages) {
        told = Told();
        runFastened(told.registration);
        told.saysMemory = messages.has("out of memory");
        told.saysOtherAssembly = messages.has("belongs to another assembly");
    };
    long calls = 0;
    int refused = 0;
    auto check = [&told, &calls, &refused](long n, const failing_hooks::Outcome &o) {
        if (n == 0) {
            calls = o.calls;
            EXPECT_TRUE(told.registration.registered);
        } else if (told.registration.tried && !told.registration.registered) {
            ++refused;
            EXPECT_TRUE(told.saysMemory) << "allocation " << n << ": " << o.first;
            EXPECT_FALSE(told.saysOtherAssembly) << "allocation " << n;
        }
    };
    failing_hooks::failEachAllocation("fastened cable", "the run", mode, run, check);
    // The sweep reaches the registration's own allocations.
    const failing_hooks::FailingSweep sweep(calls);
    if (sweep.stride == 1 && sweep.first < sweep.last) {
        EXPECT_GT(refused, 0);
    }
    ZkFrame::release();
}

TEST(FailingMemoryCableAttachment, EveryAllocationOfAFastenedCableFailsCleanlyOnce)
{
    failEveryAllocationInTurn(Mode::kOnce);
}

TEST(FailingMemoryCableAttachment, EveryAllocationOfAFastenedCableFailsCleanlyFromThereOn)
{
    failEveryAllocationInTurn(Mode::kFromOn);
}

} // namespace test_failing_memory_cableattachment
