#ifndef GJKSTATS_H
#define GJKSTATS_H

// What the last cached GJK query of the calling thread did, for tests and
// benchmarks. Not part of the module's interface.

struct GjkKaQueryStats {
    int initialised;           // 1 when the query initialised its state
    int iterations;            // passes of the closest-point stage (1 .. 30)
    int result;                // its result code: 0 inside, 1 touching, 2 near, 3 apart, 4 stopped
    int penetrationIterations; // expansions of the depth stage (0 when it did not run)
};

// The record of the calling thread's last GjkKaDistance.
const GjkKaQueryStats &GjkKaLastQueryStats(void);

#endif
