#ifndef SAMPLES_DEMO_CAR_H
#define SAMPLES_DEMO_CAR_H

#include "api/simulation/zkframe.h"

// The car scene of the demo: a 24-bit bitmap height map is written to
// demo_terrain.bmp in the working directory and read back as a height
// field, flat for x < 4 m and rising at 10 degrees beyond; a 400 kg car on
// four sprung, motorised car wheels drives onto the ramp for 8 s in its own
// universe on the frame. The chassis and tyre trajectories go to
// demo_car.csv, a summary to standard output. Returns false (with a message
// on standard error) when a file cannot be written or read.
bool runCarDemo(Zk::ZkFrame *frame);

#endif
