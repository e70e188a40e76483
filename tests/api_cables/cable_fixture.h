#ifndef TESTS_API_CABLES_CABLE_FIXTURE_H
#define TESTS_API_CABLES_CABLE_FIXTURE_H

// A frame with one universe (gravity set, h = 0.01), a message capture, and
// a cable kind that builds its properties record by hand, so that the
// record, its pools and its geometries can be checked on their own.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api_constraints/constraint_fixture.h"

namespace cable_fixture {

// Collects infos, warnings and fatal errors while it lives (the fatal
// handler returns); has() looks through all three.
struct Capture : constraint_fixture::Capture {
    bool has(const std::string &text) const
    {
        return count(infos, text) + count(warnings, text) + count(fatals, text) > 0;
    }
};

// An empty cable named name that takes a properties record built on it.
class RecordCable : public Zk::ZkCable {
public:
    explicit RecordCable(const char *name = "rope")
    {
        if (name)
            setName(name);
    }
    Zk::ZkCableProperties *build(double density, Zk::ZkCableProperties::CableGeometryType type, double radius,
                                 double segMin, double segMax, double length, int parts, int pool)
    {
        mProperties = new Zk::ZkCableProperties(density, type, radius, segMin, segMax, length, parts, pool, false,
                                                this);
        return mProperties;
    }
    // The part (constraint) created with index i, found through the
    // assembly's lists while nothing else has joined them.
    Zk::ZkPart *part(int i) const { return static_cast<Zk::ZkPart *>(getEntityBase(static_cast<unsigned>(i))); }
    Zk::ZkConstraint *constraint(int i) const { return getConstraintBase(static_cast<unsigned>(i)); }
};

struct CableScene : ::testing::Test {
    Zk::ZkFrame *frame = nullptr;
    Zk::ZkUniverse *universe = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr);
        frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new Zk::ZkUniverse();
        universe->setGravity(0, 0, -9.81);
        frame->addUniverse(universe);
    }
    void TearDown() override
    {
        delete universe;
        universe = nullptr;
        Zk::ZkFrame::release();
    }
    void step(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            frame->step();
    }
};

} // namespace cable_fixture

#endif
