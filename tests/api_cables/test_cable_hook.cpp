// Ropes on a hook: a rope fastened to the world at one end and to a load at
// the other lies between the two points from the first step; the rope of
// the README hangs below its hook; a hanging rope reeled in loses exactly
// the length it was reeled in by.

#include <algorithm>
#include <climits>
#include <cmath>

#include "api/cables/zkcable.h"
#include "api/collision/zkbox.h"
#include "api/constraints/zkconstraint.h"
#include "api/simulation/zkassembly.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_hook {

using cable_fixture::CableScene;
using cable_fixture::Capture;
using namespace Zk;

typedef CableScene CableHook;

ZkVector3 attachmentPoint(const ZkConstraint *c, int slot)
{
    ZkReal p[3] = {0, 0, 0};
    c->getPartAttachmentPosition(slot, p);
    return ZkVector3(p[0], p[1], p[2]);
}

// The end joint of the cable's end (the registered constraint holding the
// end part in slot 1).
ZkConstraint *endJoint(ZkCable *cable, int end)
{
    ZkAssembly *registered = cable->getRegisteredAssembly();
    ZkPart *part = end == 0 ? cable->getCablePart(0, 0) : cable->getCableLastPart(0);
    for (unsigned i = 0; registered && i < registered->getConstraintCountBase(); ++i)
        if (registered->getConstraintBase(i)->getPart(1) == part)
            return registered->getConstraintBase(i);
    return nullptr;
}

// The largest distance between neighbouring parts of the main section.
double largestGap(const ZkCable *cable)
{
    double m = 0;
    for (int i = 0; i + 1 < cable->getCablePartCount(0); ++i)
        m = std::max(m, (cable->getCablePart(0, i + 1)->getPosition() - cable->getCablePart(0, i)->getPosition())
                            .length());
    return m;
}

// A 3 m rope of 1 kg/m from a hook at (0, 0, 10), fastened there to the
// world with the frame whose primary axis points down, and at its other end
// to a 20 kg box whose centre is at (1, 0, 6.8), at (0, 0, 0.2) on the box:
// both fastened, the rope is laid straight from (0, 0, 10) to (1, 0, 7)
// whichever end is fastened first. From the first step on every segment
// stays within the maximum length and both joints stay closed while the
// load swings under the hook.
TEST_F(CableHook, RopeFromTheWorldToALoadLiesBetweenThemFromTheFirstStep)
{
    for (int firstEnd = 0; firstEnd < 2; ++firstEnd) {
        SCOPED_TRACE(firstEnd == 0 ? "world end first" : "load end first");
        ZkCable *rope = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 3.0, 13,
                                    ZkVector3(0, 0, 10), ZkVector3(0, 0, -1), 100, false);
        universe->addAssembly(rope);
        ZkPart *load = new ZkPart();
        load->setControl(ZkEntity::kControlDynamic);
        load->setPosition(1, 0, 6.8);
        load->addGeometry(new ZkBox(0.3, 0.3, 0.4), nullptr, nullptr, 555.5555555555555);
        universe->addEntity(load);

        ZkCable::Attachment hook; // to the world, the rope running down from it
        hook.setType(ZkConstraintAttachment::kAttachmentAbsolute);
        hook.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        hook.setAxis(ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
        hook.setPosition(ZkVector3(0, 0, 10));
        ZkCable::Attachment onLoad; // to the load, 0.2 m above its centre
        onLoad.setPart(load);
        onLoad.setType(ZkConstraintAttachment::kAttachmentRelativePart);
        onLoad.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        onLoad.setAxis(ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
        onLoad.setPosition(ZkVector3(0, 0, 0.2));
        Capture capture;
        rope->setAttachment(firstEnd == 0 ? hook : onLoad, firstEnd);
        rope->setAttachment(firstEnd == 0 ? onLoad : hook, 1 - firstEnd);
        EXPECT_EQ(capture.warnings.size(), 0u) << (capture.warnings.empty() ? "" : capture.warnings[0]);

        const ZkVector3 top(0, 0, 10), bottom(1, 0, 7);
        const int n = rope->getCablePartCount(0);
        ASSERT_GE(n, 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(rope->getCablePart(0, 0)->getPosition()[k], top[k], 1e-9);
            EXPECT_NEAR(rope->getCableLastPart(0)->getPosition()[k], bottom[k], 1e-9);
        }
        const ZkVector3 u = (bottom - top) / (bottom - top).length();
        for (int i = 0; i < n; ++i) {
            const ZkVector3 off = rope->getCablePart(0, i)->getPosition() - top;
            EXPECT_NEAR((off - u * off.dot(u)).length(), 0.0, 1e-9) << "part " << i << " off the line";
        }
        for (int s = 0; s <= 100; ++s) {
            SCOPED_TRACE(s);
            EXPECT_LE(largestGap(rope), 0.5 * 1.01);
            for (int end = 0; end < 2; ++end) {
                const ZkConstraint *joint = endJoint(rope, end);
                ASSERT_NE(joint, nullptr);
                // A ball joint under the load's pull: closed within 1 mm.
                EXPECT_LT((attachmentPoint(joint, 0) - attachmentPoint(joint, 1)).length(), 1e-3) << "end " << end;
            }
            step();
        }
        // After 1 s the load hangs from the rope, swinging towards the
        // hook's vertical: within the rope's length of the hook, below it.
        const ZkVector3 end = rope->getCableLastPart(0)->getPosition();
        EXPECT_LT((end - top).length(), std::sqrt(10.0) * 1.01);
        EXPECT_LT(end[2], 7.2);
        universe->removeAssembly(rope);
        delete rope;
        universe->removeEntity(load);
        delete load;
    }
}

// The README's rope: 2 m of 1 kg/m from a hook at (0, 0, 5), fastened to
// the world with the primary axis of the fastening frame (the direction
// the rope runs from its first part) pointing down. It hangs below the hook
// while it pays out at 0.2 m/s.
TEST_F(CableHook, ReadmeRopeHangsBelowItsHook)
{
    ZkFrame *frame = this->frame;
    // EXAMPLE cable
    // A 2 m rope of 1 kg/m, 9 capsule parts hanging from a hook, paying out
    // at 0.2 m/s (parts go in behind the first one as it lengthens, and the
    // level of detail merges straight runs).
    const ZkVector3 hook(0, 0, 5);
    ZkCable *rope = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 2.0, 9, hook,
                                ZkVector3(0, 0, -1), 100, false);
    universe->addAssembly(rope);  // the universe's assemblies own it
    ZkCable::Attachment fastening; // its first part on a ball joint at the hook
    fastening.setType(ZkConstraintAttachment::kAttachmentAbsolute);
    fastening.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
    // The fastening frame's primary axis (its first row) is the direction
    // the rope runs from the fastened end: down, to hang from the hook.
    fastening.setAxis(ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
    fastening.setPosition(hook);
    rope->setAttachment(fastening, 0);
    rope->setElongationVelocity(0.2);
    for (int i = 0; i < 100; ++i)
        frame->step();
    const double paidOut = rope->getRestLength() - 2.0; // 0.2 m/s for 1 s
    // END
    EXPECT_NEAR(paidOut, 0.2, 1e-9);
    // Every part on the vertical below the hook, each lower than the one
    // before, the last about the rest length down (the rope's stretch under
    // its weight is far below 1 cm).
    double z = hook[2] + 1e-9;
    for (int i = 0; i < rope->getCablePartCount(0); ++i) {
        const ZkVector3 p = rope->getCablePart(0, i)->getPosition();
        EXPECT_NEAR(p[0], 0.0, 1e-6) << i;
        EXPECT_NEAR(p[1], 0.0, 1e-6) << i;
        EXPECT_LT(p[2], z) << i;
        z = p[2];
    }
    EXPECT_NEAR(rope->getCableLastPart(0)->getPosition()[2], hook[2] - rope->getRestLength(), 0.01);
}

// A 3 m rope hanging from a hook is reeled in by 2 m at 0.5 m/s, with and
// without level of detail: at every step the rest length is L - v t to
// 1e-9, parts taken out included (taking part 1 out hands the whole
// paid-out length on, the lock position the rope was reeled to).
TEST_F(CableHook, ReelingInTwoMetresLeavesTheRestLengthAtLMinusVt)
{
    for (bool lod : {false, true}) {
        SCOPED_TRACE(lod ? "level of detail" : "no level of detail");
        ZkCable *rope = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.02, 0.1, 0.5, 3.0, 13,
                                    ZkVector3(0, 0, 10), ZkVector3(0, 0, -1), 100, false);
        if (!lod)
            rope->getProperties()->setLODTestFrameCount(INT_MAX, INT_MAX);
        universe->addAssembly(rope);
        ZkCable::Attachment hook;
        hook.setType(ZkConstraintAttachment::kAttachmentAbsolute);
        hook.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        hook.setAxis(ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
        hook.setPosition(ZkVector3(0, 0, 10));
        rope->setAttachment(hook, 0);
        step(20);
        const double L = rope->getRestLength();
        const int parts = rope->getCablePartCount(0);
        rope->setElongationVelocity(-0.5);
        for (int k = 1; k <= 400; ++k) {
            step();
            ASSERT_NEAR(rope->getRestLength(), L - 0.5 * 0.01 * k, 1e-9) << "step " << k;
        }
        EXPECT_LT(rope->getCablePartCount(0), parts);
        EXPECT_NEAR(rope->getRestLength(), L - 2.0, 1e-9);
        universe->removeAssembly(rope);
        delete rope;
    }
}

} // namespace test_cable_hook
