#ifndef ZKCABLEADAPTER_H
#define ZKCABLEADAPTER_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCable;
class ZkCableProperties;
class ZkPart;

// Lays a cable out between the points it is fastened to.
class CableAdapter {
public:
    // Rebuilds the cable's main section as one straight section of count
    // parts from startPosition to endPosition (m, world), its first frame
    // taken from the start part's (z along the line), the count adapted so
    // that the spacing lies within the segment length limits where it can
    // (the fewest parts with a spacing not above the maximum, at most the
    // pool's parts; for a spacing below the minimum, length / minimum parts,
    // at least 2). Warns and changes nothing when both parts are given at one
    // point, when only the end part is given, or when no line of at least two
    // distinct points can be laid; nothing without parts.
    static void resizeCable(ZkCable *cable, ZkPart *startPart, const ZkVector3 &startPosition, ZkPart *endPart,
                            const ZkVector3 &endPosition, int count);

    // The transforms of that line into out (cleared first): false, with out
    // empty, when no two distinct points can be laid (a zero length, a count
    // below 2, a spacing below 1e-14 m).
    static bool lineOfTransforms(const ZkTransform &start, const ZkVector3 &from, const ZkVector3 &to, int count,
                                 const ZkCableProperties &properties, ZkArray<ZkTransform> &out);
};

} // namespace Zk

#endif
