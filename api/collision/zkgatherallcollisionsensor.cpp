#include "api/collision/zkgatherallcollisionsensor.h"

#include "api/simulation/zkcollisionsensor.h"

namespace Zk {

// Most scenes have fewer sensors than this, so gathering seldom grows.
GatherAllCollisionSensor::GatherAllCollisionSensor() { mSensors.reserve(128); }

ZkVisitor::ReturnCode GatherAllCollisionSensor::acceptEntity(ZkEntity *entity)
{
    if (entity && entity->isOfClassType(ZkCollisionSensor::getStaticClassType()))
        mSensors.push_back(static_cast<ZkCollisionSensor *>(entity));
    return kContinue;
}

} // namespace Zk
