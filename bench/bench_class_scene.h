#ifndef BENCH_CLASS_SCENE_H
#define BENCH_CLASS_SCENE_H

// A scene as a host builds it through the class interface, for the scene
// benchmarks: the frame with every pair test registered, one universe
// registered with it at step 0.01 s, gravity along -z, and the heap the scene
// came to hold since it was made.

#include <malloc.h>

#include <cstddef>

#include "api/collision/zkframeregisterallinteractions.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"

namespace bench {

// Bytes the C library's heap has handed out (small blocks and mapped ones).
inline size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

class ClassScene {
public:
    static constexpr double kStep = 0.01; // s

    // g in m/s^2, along -z.
    ClassScene(int maxGeometries, int maxPairs, double g) : mHeapBefore(heapInUse())
    {
        frame = Zk::ZkFrame::instance();
        Zk::ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(kStep);
        universe = new Zk::ZkUniverse(maxGeometries, maxPairs);
        frame->addUniverse(universe);
        universe->setGravity(0, 0, -g);
    }
    ~ClassScene()
    {
        delete universe;
        Zk::ZkFrame::release();
    }
    ClassScene(const ClassScene &) = delete;
    ClassScene &operator=(const ClassScene &) = delete;

    // Heap held by the scene since it was made, in bytes.
    size_t heapHeld() const { return heapInUse() - mHeapBefore; }

    Zk::ZkFrame *frame;
    Zk::ZkUniverse *universe;
    int joints = 0;

private:
    size_t mHeapBefore;
};

} // namespace bench

#endif
