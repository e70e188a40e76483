#ifndef ZKCOLLISIONGEOMETRYFUNCTIONS_H
#define ZKCOLLISIONGEOMETRYFUNCTIONS_H

#include "kcd/src/frame/kcdmodel.h"

namespace ZkPs {
class ZkParticleSystem;
}

namespace Zk {

class ZkCollisionGeometry;

// The collision geometry a model belongs to (its user data); null for a null
// model or a model of no collision geometry.
ZkCollisionGeometry *getCollisionGeometry(LokcModel *model);
// Stores the particle system as the model's second user pointer, which the
// bridge reads on particle-system models (type 12). A null model does nothing.
void setParticleSystem(LokcModel *model, ZkPs::ZkParticleSystem *system);

} // namespace Zk

#endif
