#ifndef TESTS_API_SIMULATION_NAME_TREE_FIXTURE_H
#define TESTS_API_SIMULATION_NAME_TREE_FIXTURE_H

#include <gtest/gtest.h>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/constraints/zkhinge.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "frame_test_util.h"

namespace name_tree_fixture {

// An assembly class that is not a ZkAssembly (as cables are).
class OtherAssembly : public Zk::ZkAssemblyBase {
public:
    const char *getClassName() const override { return "OtherAssembly"; }
    using ZkAssemblyBase::addAssembly;
};

// A part class of the host, unknown to the library's registry by type.
class HostPart : public Zk::ZkPart {
public:
    explicit HostPart(Zk::ZkReal mass) : ZkPart(mass) {}
    const char *getClassName() const override { return "HostPart"; }
};

// The frame with universe "U": its root assembly holds the assembly "car",
// which holds the part "wheel" (one box geometry "tyre"), the part "hub"
// and the hinge "axle" between them.
struct NameTree : FrameTest {
    Zk::ZkFrame *frame = nullptr;
    Zk::ZkUniverse *universe = nullptr;
    Zk::ZkAssembly *car = nullptr;
    Zk::ZkPart *wheel = nullptr;
    Zk::ZkPart *hub = nullptr;
    Zk::ZkCollisionGeometry *tyre = nullptr;
    Zk::ZkHinge *axle = nullptr;

    void SetUp() override
    {
        FrameTest::SetUp();
        frame = Zk::ZkFrame::instance();
        universe = new Zk::ZkUniverse();
        universe->setName("U");
        frame->addUniverse(universe);
        car = new Zk::ZkAssembly();
        car->setName("car");
        wheel = new Zk::ZkPart(1);
        wheel->setName("wheel");
        tyre = wheel->addGeometry(new Zk::ZkBox(1, 1, 1), nullptr, nullptr, 1);
        tyre->setName("tyre");
        hub = new Zk::ZkPart(1);
        hub->setName("hub");
        const Zk::ZkReal pivot[3] = {0, 0, 0}, axis[3] = {0, 1, 0};
        axle = new Zk::ZkHinge(wheel, hub, pivot, axis);
        axle->setName("axle");
        car->addEntity(wheel);
        car->addEntity(hub);
        car->addConstraint(axle);
        universe->addAssembly(car);
    }
};

} // namespace name_tree_fixture

#endif
