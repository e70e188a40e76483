/*
 * Adapts the collision module's composite filter callback to ZkIntersectFilter: the void pointers
 * become typed pointers, and the bool answer becomes 1 or 0.
 */
#include "api/collision/zkintersectfilteraccept.h"

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkintersectfilter.h"
#include "kcd/src/util/kcdcompositeinteractions.h"

namespace Zk {

int ZkIntersectFilterAccept(void *filter, void *userData1, void *userData2)
{
    // Missing arguments mean nothing to veto, so the pair is accepted.
    if (!filter || !userData1 || !userData2)
        return 1;
    ZkIntersectFilter *f = static_cast<ZkIntersectFilter *>(filter);
    return f->isPairEnabled(static_cast<ZkCollisionGeometry *>(userData1),
                            static_cast<ZkCollisionGeometry *>(userData2))
               ? 1
               : 0;
}

void ZkInstallIntersectFilterAccept() { LokcSetIntersectFilterAcceptFn(ZkIntersectFilterAccept); }

} // namespace Zk
