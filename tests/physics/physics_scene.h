#ifndef TESTS_PHYSICS_PHYSICS_SCENE_H
#define TESTS_PHYSICS_PHYSICS_SCENE_H

// A world stepped through the whole toolkit (partitioning, packing, solving,
// integrating, sleeping) for the physics acceptance tests, with helpers that
// build the scenes the tests share.

#include <cmath>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"

namespace physics {

const double kG = 9.81;  // m/s^2

struct Scene {
    LokdWorld *w;
    // threads: the solver's thread count (0 steps every batch serially).
    explicit Scene(int threads = 0, int capacity = 8) : w(KdtWorldCreate(capacity, capacity))
    {
        KdtPartitionParamsInit(&w->partitionParameters);
        KdtKorSetThreadCount(w->constraintFrames, threads);
        // Every threaded batch uses every worker, however few its rows, so
        // that the threaded tests do run on the pool.
        KdtKorSetRowsPerThread(w->constraintFrames, 0);
        KdtWorldSetGravity(w, 0, -kG, 0);
    }
    ~Scene()
    {
        KdtPartitionOutputFree(&w->partitionOutput, nullptr);
        KdtWorldDestroy(w);
    }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;

    // An enabled body of mass m (kg) with spherical inertia i (kg m^2) at a point (m).
    LokdBody *body(double m, double x, double y, double z, double i = 0)
    {
        LokdBody *b = KdtBodyCreate(w);
        KdtBodySetMass(b, m);
        if (i > 0)
            KdtBodySetSphericalInertiaTensor(b, i);
        KdtBodySetPosition(b, x, y, z);
        KdtBodyEnable(b);
        return b;
    }
    // An enabled ball joint holding a to b (null: the world) at the world point p.
    LokdConstraintID ball(LokdBody *a, LokdBody *b, double px, double py, double pz)
    {
        LokdConstraintID c = KdtBSJointCreate(w);
        KdtConstraintSetBodies(c, a, b);
        KdtConstraintSetPosition(c, px, py, pz);
        KdtConstraintEnable(c);
        return c;
    }
    // An enabled hinge of a to b (null: the world) at p about the axis (ax, ay, az).
    LokdConstraintID hinge(LokdBody *a, LokdBody *b, double px, double py, double pz, double ax, double ay,
                           double az)
    {
        LokdConstraintID c = KdtHingeCreate(w);
        KdtConstraintSetBodies(c, a, b);
        KdtConstraintSetPosition(c, px, py, pz);
        KdtConstraintSetAxis(c, ax, ay, az);
        KdtConstraintEnable(c);
        return c;
    }
    void step(double h, int n = 1)
    {
        for (int i = 0; i < n; ++i)
            KdtWorldStep(w, h);
    }
};

// A horizontal chain of n links of mass m, spaced by `link` metres along +x
// from a world pivot at the origin, joined by ball joints at the midpoints.
struct Chain {
    std::vector<LokdBody *> links;
    std::vector<LokdConstraintID> joints;
    double link;
};

inline Chain makeChain(Scene &s, int n, double m, double link, double inertia)
{
    Chain c;
    c.link = link;
    for (int i = 0; i < n; ++i) {
        LokdBody *b = s.body(m, (i + 0.5) * link, 0, 0, inertia);
        c.joints.push_back(s.ball(b, i ? c.links.back() : nullptr, i * link, 0, 0));
        c.links.push_back(b);
    }
    return c;
}

// Everything a step writes into the bodies and the next step reads, body by
// body: the transform (16), the linear (3) and the angular velocity (3).
inline std::vector<double> bodyStates(const std::vector<LokdBody *> &bodies)
{
    std::vector<double> out;
    for (LokdBody *b : bodies) {
        KaMatrix4 tm;
        KaVector3 v, w;
        KdtBodyGetTransform(b, tm);
        KdtBodyGetLinearVelocity(b, v);
        KdtBodyGetAngularVelocity(b, w);
        out.insert(out.end(), tm, tm + 16);
        out.insert(out.end(), v, v + 3);
        out.insert(out.end(), w, w + 3);
    }
    return out;
}

inline double distance(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The largest joint gap of a chain (m): the distance between the two bodies'
// attachment points, each link's joints sitting at -link/2 and +link/2 along
// the body's own x axis (the links start untwisted).
inline double largestGap(const Chain &c)
{
    double worst = 0;
    double previousEnd[3] = {0, 0, 0};  // the world pivot
    for (LokdBody *b : c.links) {
        KaMatrix4 tm;
        KdtBodyGetTransform(b, tm);
        double start[3], end[3];
        for (int k = 0; k < 3; ++k) {
            // Row-major 4x4 with the translation in the last row: the x axis is row 0.
            start[k] = tm[12 + k] - 0.5 * c.link * tm[k];
            end[k] = tm[12 + k] + 0.5 * c.link * tm[k];
        }
        worst = std::fmax(worst, distance(start, previousEnd));
        for (int k = 0; k < 3; ++k)
            previousEnd[k] = end[k];
    }
    return worst;
}

} // namespace physics

#endif
