#pragma once

#include <vector>

#include "api/simulation/zkpart.h"

namespace zktest {

// Appends the parts' states, part by part: the 16 entries of the transform
// (row by row), then the linear and the angular velocity (m/s, rad/s), so
// that two runs can be compared value by value.
inline void appendPartStates(const std::vector<Zk::ZkPart *> &parts, std::vector<double> &states)
{
    for (const Zk::ZkPart *part : parts) {
        const Zk::ZkTransform &tm = part->getTransform();
        double v[3], w[3];
        part->getLinearVelocity(v);
        part->getAngularVelocity(w);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                states.push_back(tm[r][c]);
        states.insert(states.end(), v, v + 3);
        states.insert(states.end(), w, w + 3);
    }
}

} // namespace zktest
