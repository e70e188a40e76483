/*
 * Answers the pair view's queries by forwarding each to the collision module's pair record. Every
 * call is guarded, so a view without a record returns nulls and false and never touches the
 * module.
 */
#include "api/collision/zkcollisiongeometrypair.h"

#include "api/collision/zkcollisiongeometry.h"

namespace Zk {

void ZkCollisionGeometryPair::getCollisionGeometryPair(ZkCollisionGeometry **cg1, ZkCollisionGeometry **cg2) const
{
    LokcModel *m1 = nullptr, *m2 = nullptr;
    // Without a record both models stay null, so both outputs come back null; each geometry is
    // read from its model's user data.
    if (mPair)
        LokcModelPairGetModels(mPair, &m1, &m2);
    *cg1 = m1 ? static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(m1)) : nullptr;
    *cg2 = m2 ? static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(m2)) : nullptr;
}

bool ZkCollisionGeometryPair::getWasIntersecting() const
{
    return mPair && LokcModelPairGetWasIntersecting(mPair) != 0;
}

void *ZkCollisionGeometryPair::getUserData() const { return mPair ? LokcModelPairGetUserData(mPair) : nullptr; }

void ZkCollisionGeometryPair::setUserData(void *data)
{
    if (mPair)
        LokcModelPairSetUserData(mPair, data);
}

} // namespace Zk
