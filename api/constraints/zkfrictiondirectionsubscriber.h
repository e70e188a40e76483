#ifndef ZKFRICTIONDIRECTIONSUBSCRIBER_H
#define ZKFRICTIONDIRECTIONSUBSCRIBER_H

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkDynamicsContactInput;
class ZkPart;

// A part's hook that sets the principal friction direction of its dynamics
// contacts. A part holds at most one and deletes it; each time the contacts
// of a pair touching the part are written, the part calls notify with itself
// and a view of those contacts, inside the step, before the forces phase.
class FrictionDirectionSubscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum eFrictionDirectionType {
        kFrictionDirectionPerpendicularToAxis = 0,
        kFrictionDirectionParallelToAxis = 1,
        kFrictionDirectionOther = 2
    };

    virtual ~FrictionDirectionSubscriber() {}
    // Sets the directions of the contacts (ZkDynamicsContact::setDirection).
    virtual void notify(ZkPart *part, ZkDynamicsContactInput *contacts) = 0;
    // The direction the subscriber works from, in the part's frame.
    virtual void setReferenceDirection(const ZkVector3 &direction) = 0;
    virtual ZkVector3 getReferenceDirection() = 0;
    virtual eFrictionDirectionType getFrictionDirectionType() { return kFrictionDirectionOther; }
};

} // namespace Zk

#endif
