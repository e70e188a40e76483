// The frame's one-off pair test of two collision geometries.
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcollisionpairrequest.h"
#include "api/collision/zkintersectresult.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"

namespace Zk {

namespace {

// The pair of the last one-off test. A result keeps a pointer to its pair,
// so the pair outlives the call: the result's geometries stay readable until
// the next one-off test.
LokcModelPair sOneOffPair;

bool intersectOnce(const ZkCollisionGeometry *a, const ZkCollisionGeometry *b, LokcRequest *request,
                   ZkIntersectResult *result)
{
    LokcModel *ma = a ? a->getLokcModel() : nullptr;
    LokcModel *mb = b ? b->getLokcModel() : nullptr;
    if (!ma || !mb || !result || !result->getLokcIntersectResult()) {
        ZkWarning(0, "ZkFrame::intersectPair: needs two collision geometries with models and a result.\n");
        return false;
    }
    LokcModelPairInit(&sOneOffPair, ma, mb);
    if (!LokcModelPairBoundsOverlap(&sOneOffPair))
        return false;
    if (request)
        LokcHelloWithRequest(&sOneOffPair, request);
    else
        LokcHello(&sOneOffPair);
    LokcIntersect(&sOneOffPair, result->getLokcIntersectResult());
    LokcGoodbye(&sOneOffPair);
    return true;
}

} // namespace

void ZkFrame::intersectPair(const ZkCollisionGeometry *a, const ZkCollisionGeometry *b, ZkIntersectResult *result)
{
    intersectOnce(a, b, nullptr, result);
}

void ZkFrame::intersectPair(const ZkCollisionGeometry *a, const ZkCollisionGeometry *b,
                            ZkCollisionPairRequest *request, ZkIntersectResult *result)
{
    intersectOnce(a, b, request ? request->getLokcRequest() : nullptr, result);
}

} // namespace Zk
