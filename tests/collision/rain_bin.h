#ifndef RAIN_BIN_H
#define RAIN_BIN_H

// What the threaded collision tests share to rain parts into a bin: the
// frame on a number of threads, the universe's settings, and the bin.

#include "api/collision/zkbox.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkplane.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"

namespace collisiontest {

// The frame stepping at 0.01 s on `threads` threads (the calling one and
// threads - 1 workers), every interaction registered.
inline Zk::ZkFrame *startRainFrame(int threads)
{
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    frame->setMaxThreadCount(threads - 1);
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    return frame;
}

// `universe` added to `frame` under gravity, never asleep, with the
// iterative solver at `sweeps` sweeps (it keeps a pile cheap to step).
inline void addRainUniverse(Zk::ZkFrame *frame, Zk::ZkUniverse *universe, int sweeps)
{
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);
    universe->setAutoSleep(false);
    Zk::ZkSolverParameters *solver = universe->getSolverParameters(0);
    solver->setConstraintSolver(Zk::ZkSolverParameters::kIterativeSolver);
    solver->setConstraintIterativeSolverMaxIteration(sweeps);
}

// The bin: a ground plane and four static walls 1.5 m high and 0.2 m thick
// around a 1.2 m square, each a part of its own with `material` (null: the
// default material).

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
