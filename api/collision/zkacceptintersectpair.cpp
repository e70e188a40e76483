/*
 * Keeps an intersect result when either entity of its pair belongs to the stored assembly,
 * compared by pointer; clone makes a new predicate over that same assembly pointer.
 */
#include "api/collision/zkacceptintersectpair.h"

#include "api/collision/zkintersectresult.h"
#include "api/simulation/zkentity.h"

namespace Zk {

AcceptIntersectPair::~AcceptIntersectPair() {}

bool AcceptIntersectPair::accept(ZkIntersectResult *result)
{
    if (!result)
        return false;
    // Both start null, so an entity the result leaves unset counts as no match.
    ZkEntity *e1 = nullptr, *e2 = nullptr;
    result->getEntityPair(&e1, &e2);
    return (e1 && e1->getAssembly() == mAssembly) || (e2 && e2->getAssembly() == mAssembly);
}

ZkAcceptNotificationBase *AcceptIntersectPair::clone() { return new AcceptIntersectPair(mAssembly); }

} // namespace Zk
