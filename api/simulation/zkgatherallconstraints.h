#ifndef ZKGATHERALLCONSTRAINTS_H
#define ZKGATHERALLCONSTRAINTS_H

#include "api/collision/zkgatherallcollisionsensor.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkvisitor.h"

namespace Zk {

class ZkConstraint;

// Collects, in visiting order, every constraint of a tree. Every callback
// continues the walk.
class GatherAllConstraints : public virtual ZkVisitor {
public:
    GatherAllConstraints();
    ~GatherAllConstraints() override {}

    ReturnCode acceptConstraint(ZkConstraint *constraint) override;

    const ZkArray<ZkConstraint *> &getConstraints() const { return mConstraints; }

private:
    ZkArray<ZkConstraint *> mConstraints;
};

// Both gatherings in one walk: the collision sensors (parts included) and
// the constraints, each list in visiting order.
class GatherAllConstraintsAndSensors : public GatherAllConstraints, public GatherAllCollisionSensor {
public:
    GatherAllConstraintsAndSensors() {}
    ~GatherAllConstraintsAndSensors() override {}
};

} // namespace Zk

#endif
