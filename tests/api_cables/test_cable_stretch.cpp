// A rope's stretch under a hanging load does not depend on the damping of
// its segments: at rest the dampers carry nothing.

#include <cmath>

#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkprismatic.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_stretch {

using cable_fixture::CableScene;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

typedef CableScene CableStretch;

// 2 m of rope at 1 kg/m in 10 parts, hanging from its animated first part
// with 10 kg ball-jointed at its end, elongation stiffness 100 000 N per
// unit length. Segment i of the n - 1 (l = L / (n - 1)) carries the load and
// the parts below it: stretch = g (M L + rho L^2 n / (2 (n - 1))) / k.
// The creep time of a segment is c / k whatever its length (both are per
// unit length): 0.1 s at the default damping 10 000, 1 s at 100 000; after
// 8 s the stretch is within 1 % of the stiffness's. The automatic
// disabling is off: it takes a creep this slow for rest (the parts fall
// asleep 10 steps in, about 20 % short at the default damping).
TEST_F(CableStretch, StretchFollowsTheStiffnessWhateverTheDamping)
{
    const double g = 9.81, L = 2.0, rho = 1.0, M = 10.0, k = 100000.0;
    const int n = 10;
    for (double c : {-1.0, 100000.0}) {
        SCOPED_TRACE(c);
        Zk::ZkUniverse *u = new Zk::ZkUniverse();
        u->setGravity(0, 0, -g);
        frame->addUniverse(u);
        u->setAutoSleep(false);
        ZkCable *rope = new ZkCable("rope", rho, ZkCableProperties::kGeometryNone, 0.01, 0.01, 1.0, L, n,
                                    ZkVector3(0, 0, 3), ZkVector3(0, 0, -1), n, false);
        ZkCableProperties *p = rope->getProperties();
        p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA0, 10, 1);
        p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA1, 1, 0.1);
        p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA2, 1, 0.1);
        if (c > 0)
            p->setElongationStiffnessAndDamping(k, c);
        ASSERT_EQ(p->getUnitElongationStiffness(), k);
        ASSERT_EQ(p->getUnitElongationDamping(), c > 0 ? c : 10000.0);
        rope->getCablePart(0, 0)->setControl(Zk::ZkEntity::kControlAnimated);
        Zk::ZkPart *end = rope->getCableLastPart(0);
        Zk::ZkPart *load = new Zk::ZkPart(M);
        load->setPosition(end->getPosition().data());
        u->addAssembly(rope);
        u->addEntity(load);
        const double axis[3] = {1, 0, 0};
        u->addConstraint(new Zk::ZkBallAndSocket(end, load, end->getPosition().data(), axis));
        for (int i = 0; i < 800; ++i)
            frame->step();
        const double expected = g * (M * L + rho * L * L * n / (2.0 * (n - 1))) / k;
        EXPECT_NEAR(rope->getCurrentLength() - rope->getRestLength(), expected, 0.01 * expected);
        delete u;
    }
}

} // namespace test_cable_stretch
