/*
 * Reads and writes the per-model user pointers that tie a collision module model to its collision
 * geometry and to a particle system, skipping null models.
 */
#include "api/collision/zkcollisiongeometryfunctions.h"

#include "api/collision/zkcollisiongeometry.h"

namespace Zk {

ZkCollisionGeometry *getCollisionGeometry(LokcModel *model)
{
    return model ? static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(model)) : nullptr;
}

void setParticleSystem(LokcModel *model, ZkPs::ZkParticleSystem *system)
{
    if (model)
        LokcModelSetUserData2(model, system);
}

} // namespace Zk
