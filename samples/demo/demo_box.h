#ifndef SAMPLES_DEMO_DEMO_BOX_H
#define SAMPLES_DEMO_DEMO_BOX_H

// A box dropped onto the ground: four contacts at its bottom corners, placed
// by the demo before every step (it has no collision detection), bring it to
// rest, and once it has stayed still it goes to sleep. Like a collision
// detector, the demo enables a corner's contact only once the corner is
// within a millimetre of the ground; a contact enabled farther out would
// brake the fall while the box is still in the air.

#include <cstdio>

#include "demo_world.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtcontactmaterial.h"

namespace demo {

inline void runBox(Trajectories &out)
{
    const double half = 0.25, mass = 2.0, drop = 0.3;   // m, kg, m
    World world(8);
    // A cube's inertia about its centre, m (2 half)^2 / 6; a slight spin so
    // that it lands on a corner first.
    LokdBody *box = world.body(mass, mass * 4 * half * half / 6, 0, half + drop, 0);
    KdtBodySetAngularVelocity(box, 0, 0, 0.5);
    LokdContactID contacts[4];
    for (LokdContactID &c : contacts) {
        c = KdtContactCreate(world.w);
        LokdContactSetBodies(c, box, nullptr);
        LokdContactSetNormal(c, 0, 1, 0);
        LokdMaterialValues &m = LokdContactGetParams(c)->values;
        m.frictionModel[0] = m.frictionModel[1] = kLokdFrictionModelScaledBox;
        m.frictionCoefficient[0] = m.frictionCoefficient[1] = 0.6;
    }
    int n = 0, landed = -1;
    for (; n < 600 && KdtBodyIsEnabled(box); ++n) {
        KaMatrix4 tm;
        KdtBodyGetTransform(box, tm);
        for (int k = 0; k < 4; ++k) {
            const double lx = (k & 1) ? half : -half, lz = (k & 2) ? half : -half;
            double p[3];
            for (int a = 0; a < 3; ++a)
                p[a] = lx * tm[a] - half * tm[4 + a] + lz * tm[8 + a] + tm[12 + a];
            LokdContactSetPosition(contacts[k], p[0], 0, p[2]);
            LokdContactSetPenetration(contacts[k], -p[1]);
            const bool touching = p[1] <= 1e-3;
            if (touching != (KdtConstraintIsEnabled(contacts[k]) != 0)) {
                if (touching)
                    KdtConstraintEnable(contacts[k]);
                else
                    KdtConstraintDisable(contacts[k]);
            }
            if (landed < 0 && touching)
                landed = n;
        }
        KdtWorldStep(world.w, kStep);
        out.write("box", 0, n + 1, box);
    }
    KaVector3 x;
    KdtBodyGetPosition(box, x);
    std::printf("Box: %.2f m cube of %.1f kg dropped from %.2f m\n", 2 * half, mass, drop);
    std::printf("  touched down at step %d, %s after %d steps (%.2f s), resting centre height %.4f m (half size %.2f)\n",
                landed, KdtBodyIsEnabled(box) ? "still awake" : "asleep", n, n * kStep, x[1], half);
}

} // namespace demo

#endif
