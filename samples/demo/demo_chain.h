#ifndef SAMPLES_DEMO_DEMO_CHAIN_H
#define SAMPLES_DEMO_DEMO_CHAIN_H

// A chain pendulum: ten 0.2 m links on ball joints, released horizontally
// from a pivot at the origin, swinging for five seconds. The light links whip
// fast near the free end, so each frame of 1/60 s is taken in four steps: the
// joints' drift grows with the step.

#include <cmath>
#include <cstdio>
#include <vector>

#include "demo_world.h"

namespace demo {

inline void runChain(Trajectories &out)
{
    const int links = 10, steps = 300;
    const double length = 0.2, mass = 0.5;   // m, kg per link
    World world(links + 1);
    std::vector<LokdBody *> chain;
    for (int i = 0; i < links; ++i) {
        // A thin rod's inertia about its centre, m l^2 / 12.
        LokdBody *b = world.body(mass, mass * length * length / 12, (i + 0.5) * length, 0, 0);
        world.ball(b, i ? chain.back() : nullptr, i * length, 0, 0);
        chain.push_back(b);
    }
    double lowest = 0, widestGap = 0;
    const int substeps = 4;
    for (int n = 1; n <= steps; ++n) {
        for (int k = 0; k < substeps; ++k)
            KdtWorldStep(world.w, kStep / substeps);
        for (int i = 0; i < links; ++i)
            out.write("chain", i, n, chain[i]);
        KaVector3 end;
        KdtBodyGetPosition(chain.back(), end);
        lowest = std::fmin(lowest, end[1]);
        // Gap of each joint: the end of one link against the start of the next,
        // each at half a link along the link's own x axis.
        double previous[3] = {0, 0, 0};
        for (LokdBody *b : chain) {
            KaMatrix4 tm;
            KdtBodyGetTransform(b, tm);
            double gap = 0;
            for (int k = 0; k < 3; ++k) {
                const double d = tm[12 + k] - 0.5 * length * tm[k] - previous[k];
                gap += d * d;
                previous[k] = tm[12 + k] + 0.5 * length * tm[k];
            }
            widestGap = std::fmax(widestGap, std::sqrt(gap));
        }
    }
    KaVector3 end;
    KdtBodyGetPosition(chain.back(), end);
    std::printf("Chain pendulum: %d links of %.2f m, %d frames of %.4f s in %d steps each\n", links, length, steps,
                kStep, substeps);
    std::printf("  free end now at (%.3f, %.3f) m, lowest %.3f m (chain length %.2f m)\n", end[0], end[1], lowest,
                links * length);
    std::printf("  largest joint gap %.2e m\n", widestGap);
}

} // namespace demo

#endif
