#ifndef TESTS_API_SIMULATION_PART_FIXTURE_H
#define TESTS_API_SIMULATION_PART_FIXTURE_H

// A frame with one universe stepped through the class layer, and helpers
// that build parts with box geometries, for the part and sensor tests.

#include <gtest/gtest.h>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "support/frame_scene.h"

namespace part_fixture {

const double kG = 9.81; // m/s^2

struct PartScene : zktest::FrameScene {
    // A part carrying one box of sizes (x, y, z) m, placed at p; mass 0 makes
    // it node-driven, else dynamic with the box's mass from density.
    static Zk::ZkPart *boxPart(double x, double y, double z, const double p[3], bool dynamic, double density = 1.0)
    {
        Zk::ZkPart *part = new Zk::ZkPart();
        if (dynamic)
            part->setControl(Zk::ZkEntity::kControlDynamic);
        part->setPosition(p);
        part->addGeometry(new Zk::ZkBox(x, y, z), nullptr, nullptr, density);
        return part;
    }
};

} // namespace part_fixture

#endif
