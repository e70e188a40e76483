#ifndef RAIN_BIN_H
#define RAIN_BIN_H

// The bin the threaded collision tests rain their parts into: a ground plane
// and four static walls 1.5 m high and 0.2 m thick around a 1.2 m square,
// each a part of its own with `material` (null: the default material).

#include "api/collision/zkbox.h"
#include "api/collision/zkplane.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace collisiontest {

inline void addRainBin(Zk::ZkUniverse *universe, Zk::ZkMaterial *material)
{
    auto fixed = [&](Zk::ZkGeometry *shape, double x, double y, double z) {
        Zk::ZkPart *part = new Zk::ZkPart();
        part->setPosition(x, y, z);
        part->addGeometry(shape, material, nullptr, 1);
        universe->addEntity(part);
    };
    const double half = 0.6, wall = 1.5;
    fixed(new Zk::ZkPlane, 0, 0, 0);
    fixed(new Zk::ZkBox(0.2, 2 * half + 0.4, wall), -half - 0.1, 0, wall / 2);
    fixed(new Zk::ZkBox(0.2, 2 * half + 0.4, wall), half + 0.1, 0, wall / 2);
    fixed(new Zk::ZkBox(2 * half, 0.2, wall), 0, -half - 0.1, wall / 2);
    fixed(new Zk::ZkBox(2 * half, 0.2, wall), 0, half + 0.1, wall / 2);
}

} // namespace collisiontest

#endif
