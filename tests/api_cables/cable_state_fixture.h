#ifndef TESTS_API_CABLES_CABLE_STATE_FIXTURE_H
#define TESTS_API_CABLES_CABLE_STATE_FIXTURE_H

// Straight cables whose parts lie one metre apart along x, in the scene's
// universe or on their own, and what the snapshot, break and rebuild tests
// read back from them: the part counts of every section, the chain of
// positions, and whether a constraint is lent to more than one place.

#include <climits>
#include <set>
#include <vector>

#include "api/cables/zkcable.h"
#include "api/cables/zkcablestate.h"
#include "api/constraints/zkconstraint.h"
#include "api_cables/cable_fixture.h"

namespace cable_state_fixture {

struct StraightScene : cable_fixture::CableScene {
    // parts parts 1 m apart from the origin along x (segment bounds 0.5 and
    // 2.5, radius 0.05), in the universe unless free; no gravity, level of
    // detail and the sleep test off.
    Zk::ZkCable *straight(int parts, int pool, bool inUniverse = true,
                          Zk::ZkCableProperties::CableGeometryType type = Zk::ZkCableProperties::kGeometryNone,
                          bool distanceJoint = false)
    {
        universe->setGravity(0, 0, 0);
        Zk::ZkCable *c = new Zk::ZkCable("rope", 1.0, type, 0.05, 0.5, 2.5, parts - 1.0, parts,
                                         Zk::ZkVector3(0, 0, 0), Zk::ZkVector3(1, 0, 0), pool, distanceJoint);
        c->getProperties()->setSleepTestEnabled(false);
        c->getProperties()->setLODTestFrameCount(INT_MAX, INT_MAX);
        if (inUniverse)
            universe->addAssembly(c);
        return c;
    }
};

// The part count of every section, main section first.
inline std::vector<int> counts(const Zk::ZkCable *c)
{
    std::vector<int> out;
    for (int s = 0; s < c->getCableCount(); ++s)
        out.push_back(c->getCablePartCount(s));
    return out;
}

// The x coordinate of every part along the chain.
inline std::vector<double> chainX(const Zk::ZkCable *c)
{
    std::vector<double> out;
    for (int s = 0; s < c->getCableCount(); ++s)
        for (int i = 0; i < c->getCablePartCount(s); ++i)
            out.push_back(c->getCablePart(s, i)->getPosition()[0]);
    return out;
}

// Every section's segment constraints: each joins its section's parts i and
// i+1, is enabled, and no constraint is held twice.
inline bool chainsSound(const Zk::ZkCable *c)
{
    std::set<const Zk::ZkConstraint *> seen;
    for (int s = 0; s < c->getCableCount(); ++s)
        for (int i = 0; i + 1 < c->getCablePartCount(s); ++i) {
            const Zk::ZkConstraint *k = c->getCableConstraint(s, i);
            if (!k || !k->isEnabled() || !seen.insert(k).second || k->getPart(0) != c->getCablePart(s, i) ||
                k->getPart(1) != c->getCablePart(s, i + 1))
                return false;
        }
    return true;
}

} // namespace cable_state_fixture

#endif
