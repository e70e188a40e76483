// A rope hanging from its animated first part with a mass at its end,
// stepped through the frame: the top segment carries the weight below it,
// and the stretch does not depend on how finely the rope is cut.

#include <cmath>

#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkprismatic.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_hanging {

using cable_fixture::CableScene;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

typedef CableScene CableHanging;

const double kG = 9.81;
// Rope of 2 m at 1 kg/m carrying 10 kg: the load's share of the stretch
// (M g L) dominates the rope's own (rho g L^2 / 2), and the lightest link
// (0.05 kg at 40 parts) carries its pull at h = 0.01 s.
const double kLength = 2.0, kDensity = 1.0, kLoad = 10.0;

struct Hang {
    double topForce;  // N, the first segment's coordinate force
    double stretch;   // m, current length - rest length
};

Hang hang(Zk::ZkFrame *frame, int parts)
{
    Zk::ZkUniverse *universe = new Zk::ZkUniverse();
    universe->setGravity(0, 0, -kG);
    frame->addUniverse(universe);
    ZkCable *rope = new ZkCable("rope", kDensity, ZkCableProperties::kGeometryNone, 0.01, 0.01, 1.0, kLength, parts,
                                ZkVector3(0, 0, 3), ZkVector3(0, 0, -1), parts, false);
    // Little resistance to bending or twisting: a rope.
    ZkCableProperties *p = rope->getProperties();
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA0, 10, 1);
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA1, 1, 0.1);
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA2, 1, 0.1);
    // Light elongation damping: a segment creeps to its stretch in c / k
    // (0.01 s here, 0.1 s at the default 10000 N s per unit length), and
    // the automatic disabling takes a creep that slow for rest, so at the
    // default damping the rope falls asleep 19 % short of its stretch
    // (test_cable_stretch checks it with the disabling off).
    p->setElongationStiffnessAndDamping(100000.0, 1000.0);
    rope->getCablePart(0, 0)->setControl(Zk::ZkEntity::kControlAnimated);
    Zk::ZkPart *end = rope->getCableLastPart(0);
    Zk::ZkPart *load = new Zk::ZkPart(kLoad);
    load->setPosition(end->getPosition().data());
    universe->addAssembly(rope);
    universe->addEntity(load);
    const double axis[3] = {1, 0, 0};
    universe->addConstraint(new Zk::ZkBallAndSocket(end, load, end->getPosition().data(), axis));
    for (int i = 0; i < 300; ++i)
        frame->step();
    Hang h;
    h.topForce = std::fabs(rope->getCableConstraint(0, 0)->getCoordinateForce(0));
    h.stretch = rope->getCurrentLength() - rope->getRestLength();
    delete universe;
    return h;
}

TEST_F(CableHanging, TopSegmentCarriesTheWeightAndStretchIsIndependentOfTheParts)
{
    const double weight = (kLoad + kDensity * kLength) * kG;
    const double k = 100000.0; // elongation stiffness per unit length (N)
    double first = 0;
    for (int parts : {10, 20, 40}) {
        SCOPED_TRACE(parts);
        const Hang h = hang(frame, parts);
        EXPECT_NEAR(h.topForce, weight, 0.01 * weight);
        // n - 1 segments of l = L / (n - 1), segment i carrying the load and
        // the n - 1 - i parts below it: stretch = sum T_i l / k
        //   = g (M L + rho L^2 n / (2 (n - 1))) / k.
        const double expected = kG * (kLoad * kLength + kDensity * kLength * kLength * parts / (2.0 * (parts - 1))) / k;
        EXPECT_NEAR(h.stretch, expected, 0.05 * expected);
        if (first == 0)
            first = h.stretch;
        EXPECT_NEAR(h.stretch, first, 0.02 * first);
    }
}

} // namespace test_cable_hanging
