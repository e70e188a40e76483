#ifndef ZKSUBTRIBIN_H
#define ZKSUBTRIBIN_H

#include "api/terrain/zktrianglebin.h"

namespace Zk {

// The grid laid over one over-full cell of a triangle bin: the cell's
// triangles (its list, indices into the mesh) sorted again into a finer grid
// whose horizontal axes A' and B' are the cell's largest and middle extents
// (the cell's height range counting as an extent), and whose up axis is the
// smallest. It borrows the top-level bin's parameters, mesh data, marks and
// stamps.
class ZkSubTriBin : public ZkTriangleBin {
public:
    ZkSubTriBin(int axisA, int axisB, int up);
    ~ZkSubTriBin() override;

    // Takes its place under the parent: the source list and its count, the
    // depth, the box it covers (minimum, maximum) and the borrowed state.
    void attach(const ZkTriangleBin &parent, const int *source, int count, int depth, uint16_t *marks,
                uint16_t *stamps, int markRowLength, int threadCount, const ZkVector3 &minimum,
                const ZkVector3 &maximum);
    // Sorts the source triangles into countA × countB cells with the margin
    // (m), computes the cell heights and, below the maximum depth, refines
    // over-full cells. A count below 1 is fatal in the debug configuration
    // ("ZkSubTriBin::init  kBadParams") and gives kBadParams; kOutOfMemory
    // when an allocation fails (everything of the sub-bin freed).
    int init(ZkReal margin, int countA, int countB);

    // Two operations a sub-bin adds to the bin's table after its own
    // destructor, kept so that the table has its full order; neither does
    // anything: the first answers 0.
    virtual int reserved1() { return 0; }
    virtual void reserved2() {}
};

} // namespace Zk

#endif
