// Deletion orders a host gets wrong: parts deleted after the frame is gone.
// Nothing of the frame or the collision module may be touched then (the
// sanitizers of the debug configuration watch).

#include <gtest/gtest.h>

#include "api/collision/zkbox.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkplane.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api_foundation/messagecapture.h"

namespace test_part_deletion {

// Parts the host kept outside any universe outlive the frame: deleting them
// afterwards touches neither their bodies (gone with the frame's pool) nor
// their collision models (gone with the collision module), and a new frame
// works as before.
TEST(PartDeletion, PartsDeletedAfterTheFrameTouchNothingOfIt)
{
    ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    Zk::ZkFrameRegisterAllInteractions(frame);
    Zk::ZkPart *dynamic = new Zk::ZkPart(2);
    dynamic->addGeometry(new Zk::ZkBox(1, 1, 1), nullptr, nullptr, 1);
    Zk::ZkBox *shared = new Zk::ZkBox(0.5, 0.5, 0.5);
    dynamic->addGeometry(shared, nullptr, nullptr, 1);
    Zk::ZkPart *fixed = new Zk::ZkPart();
    fixed->addGeometry(new Zk::ZkPlane, nullptr, nullptr, 1);
    fixed->addGeometry(shared, nullptr, nullptr, 1);
    {
        MessageCapture messages;
        Zk::ZkFrame::release();
        delete dynamic;
        delete fixed;
    }
    EXPECT_EQ(Zk::ZkFrame::currentInstance(), nullptr);

    // The next frame starts clean.
    frame = Zk::ZkFrame::instance();
    Zk::ZkPart *next = new Zk::ZkPart(1);
    EXPECT_NE(next->addGeometry(new Zk::ZkBox(1, 1, 1), nullptr, nullptr, 1), nullptr);
    delete next;
    Zk::ZkFrame::release();
}

} // namespace test_part_deletion
