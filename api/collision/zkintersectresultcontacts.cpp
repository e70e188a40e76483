// The operations of ZkIntersectResult that read collision geometries and
// their contacts.
#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkintersectresult.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

void pairModels(const LokcIntersectResult *result, LokcModel **m1, LokcModel **m2)
{
    *m1 = *m2 = nullptr;
    if (result && result->pair)
        LokcModelPairGetModels(result->pair, m1, m2);
}

} // namespace

void ZkIntersectResult::getEntityPair(ZkEntity **e1, ZkEntity **e2) const
{
    ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
    getCollisionGeometryPair(&g1, &g2);
    *e1 = g1 ? g1->getEntity() : nullptr;
    *e2 = g2 ? g2->getEntity() : nullptr;
}

ZkCollisionContact ZkIntersectResult::getContact(int i) const
{
    LokcModel *m1, *m2;
    pairModels(mResult, &m1, &m2);
    if (!mResult || i < 0 || i >= mResult->contactCount) {
        ZkFatalError(0, "ZkIntersectResult::getContact: out of bounds");
        return ZkCollisionContact(nullptr, m1, m2);
    }
    return ZkCollisionContact(&mResult->contacts[i], m1, m2);
}

ZkCollisionContact ZkIntersectResult::CollisionContactIterator::operator*() const
{
    LokcModel *m1, *m2;
    pairModels(mResult, &m1, &m2);
    return ZkCollisionContact(mContact, m1, m2);
}

} // namespace Zk
