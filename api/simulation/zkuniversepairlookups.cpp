// The universe's lookups of one pair of collision geometries in its space.
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcollisiongeometrypair.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/simulation/zkuniverse.h"
#include "kcd/src/frame/kcdspace.h"

namespace Zk {

ZkCollisionGeometryPair ZkUniverse::getCollisionGeometryPair(const ZkCollisionGeometry *g1,
                                                             const ZkCollisionGeometry *g2) const
{
    if (!g1 || !g2 || !g1->getCollisionEnable() || !g2->getCollisionEnable())
        return ZkCollisionGeometryPair(nullptr);
    LokcModel *m1 = g1->getLokcModel();
    LokcModel *m2 = g2->getLokcModel();
    // Only models of this universe's space: another space's pair record is
    // none of this universe's business.
    if (!m1 || !m2 || m1 == m2 || !m1->mSpace || m1->mSpace != m2->mSpace || m1->mSpace != getLokcSpace())
        return ZkCollisionGeometryPair(nullptr);
    return ZkCollisionGeometryPair(LokcSpaceGetModelPair(m1, m2));
}

ZkDynamicsContactInput ZkUniverse::getDynamicsContactInputOnPair(const ZkCollisionGeometry *g1,
                                                                 const ZkCollisionGeometry *g2) const
{
    LokcModelPair *pair = getCollisionGeometryPair(g1, g2).getLokcModelPair();
    // The bridge keeps the pair's list of dynamics contacts in the pair's
    // user pointer.
    LokdContactID first = pair ? static_cast<LokdContactID>(LokcModelPairGetUserData(pair)) : nullptr;
    return ZkDynamicsContactInput(ZkDynamicsContact::fromContact(first));
}

} // namespace Zk
