#ifndef ZKGATHERALLCOLLISIONSENSOR_H
#define ZKGATHERALLCOLLISIONSENSOR_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkvisitor.h"

namespace Zk {

class ZkCollisionSensor;

// Collects, in visiting order, every entity of a tree that is a collision
// sensor (parts included). Every callback continues the walk.
class GatherAllCollisionSensor : public virtual ZkVisitor {
public:
    GatherAllCollisionSensor();
    ~GatherAllCollisionSensor() override {}

    ReturnCode acceptEntity(ZkEntity *entity) override;

    const ZkArray<ZkCollisionSensor *> &getSensors() const { return mSensors; }

private:
    ZkArray<ZkCollisionSensor *> mSensors;
};

} // namespace Zk

#endif
