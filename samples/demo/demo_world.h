#ifndef SAMPLES_DEMO_DEMO_WORLD_H
#define SAMPLES_DEMO_DEMO_WORLD_H

// The demo's world: gravity along -y, sleeping on, and the trajectory file
// every scene appends its bodies' states to.

#include <cstdio>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"

namespace demo {

const double kG = 9.81;         // m/s^2
const double kStep = 1.0 / 60;  // s

class World {
public:
    explicit World(int capacity) : w(KdtWorldCreate(capacity, capacity))
    {
        KdtPartitionParamsInit(&w->partitionParameters);  // partitioner and sleeping
        KdtWorldSetGravity(w, 0, -kG, 0);
    }
    ~World()
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
    }
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // An enabled body of mass m (kg), spherical inertia i (kg m^2) at a point (m).
    LokdBody *body(double m, double i, double x, double y, double z)
    {
        LokdBody *b = KdtBodyCreate(w);
        KdtBodySetMass(b, m);
        KdtBodySetSphericalInertiaTensor(b, i);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        return b;
    }
    // A ball joint holding a to b (null: the world) at the world point p.
    LokdConstraintID ball(LokdBody *a, LokdBody *b, double x, double y, double z)
    {
        LokdConstraintID c = KdtBSJointCreate(w);
        KdtConstraintSetBodies(c, a, b);
        KdtConstraintSetPosition(c, x, y, z);
        KdtConstraintEnable(c);
        return c;
    }

    LokdWorld *w;
};

// One CSV row per body and step: scene,body,step,t,x,y,z,vx,vy,vz,awake.
class Trajectories {
public:
    explicit Trajectories(const char *path) : mFile(std::fopen(path, "w"))
    {
        if (mFile)
            std::fprintf(mFile, "scene,body,step,t,x,y,z,vx,vy,vz,awake\n");
    }
    ~Trajectories()
    {
        if (mFile)
            std::fclose(mFile);
    }
    Trajectories(const Trajectories &) = delete;
    Trajectories &operator=(const Trajectories &) = delete;

    bool ok() const { return mFile != nullptr; }
    void write(const char *scene, int index, int step, LokdBody *b)
    {
        if (!mFile)
            return;
        KaVector3 x, v;
        KdtBodyGetPosition(b, x);
        KdtBodyGetLinearVelocity(b, v);
        std::fprintf(mFile, "%s,%d,%d,%.4f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%d\n", scene, index, step, step * kStep, x[0],
                     x[1], x[2], v[0], v[1], v[2], KdtBodyIsEnabled(b) ? 1 : 0);
    }

private:
    std::FILE *mFile;
};

} // namespace demo

#endif
