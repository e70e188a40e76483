#ifndef TESTS_API_CABLES_CABLE_STEP_FIXTURE_H
#define TESTS_API_CABLES_CABLE_STEP_FIXTURE_H

// Cables that pay out, reel in and change their part count while the frame
// steps: a straight cable along x, floating (no gravity) unless a test
// hangs it, with its first part dynamic so that the step changes lengths.

#include <climits>

#include "api/cables/zkcable.h"
#include "api/constraints/zkconstraint.h"
#include "api_cables/cable_fixture.h"

namespace cable_step_fixture {

struct CableRecipe {
    int parts = 4;
    int pool = 20;
    double segMin = 0.1;
    double segMax = 0.5;
    double length = 0.9;
    bool distanceJoint = false;
    bool lod = false;
};

struct StepScene : cable_fixture::CableScene {
    Zk::ZkCable *cable = nullptr;

    // A cable in the universe; level of detail and the sleep test as asked
    // (sleep test off), gravity off.
    Zk::ZkCable *make(const CableRecipe &s)
    {
        universe->setGravity(0, 0, 0);
        cable = new Zk::ZkCable("rope", 1.0, Zk::ZkCableProperties::kGeometryNone, 0.01, s.segMin, s.segMax, s.length,
                                s.parts, Zk::ZkVector3(0, 0, 0), Zk::ZkVector3(1, 0, 0), s.pool, s.distanceJoint);
        Zk::ZkCableProperties *p = cable->getProperties();
        p->setSleepTestEnabled(false);
        if (s.lod)
            p->setLODTestFrameCount(1, 10);
        else
            p->setLODTestFrameCount(INT_MAX, INT_MAX);
        universe->addAssembly(cable);
        return cable;
    }
    Zk::ZkConstraint *first() const { return cable->getCableConstraint(0, 0); }
    // The lock position of the elongation coordinate (m).
    double paidOut() const { return first()->getLockPosition(0); }
};

} // namespace cable_step_fixture

#endif
