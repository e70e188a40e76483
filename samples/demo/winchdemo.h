#ifndef SAMPLES_DEMO_WINCHDEMO_H
#define SAMPLES_DEMO_WINCHDEMO_H

#include "api/simulation/zkframe.h"

// Runs the winch scene (winchscene.h) on the frame at 0.01 s until the buoy
// has rested on the water for 3 s, each frame's row in demo_winch.csv; the
// state recorder records the last 2 s and replays them. A summary goes to
// standard output. Returns false (with a message on standard error) when the
// file cannot be written or the scene cannot be built.
bool runWinchDemo(Zk::ZkFrame *frame);

#endif
