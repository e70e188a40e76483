#ifndef ZKACCEPTINTERSECTPAIR_H
#define ZKACCEPTINTERSECTPAIR_H

#include "api/foundation/zkacceptnotificationbase.h"

namespace Zk {

class ZkAssemblyBase;

// Accepts a result when either entity of its pair belongs to the assembly
// (defined with the assembly class).
class AcceptIntersectPair : public ZkAcceptNotificationBase {
public:
    explicit AcceptIntersectPair(ZkAssemblyBase *assembly) : mAssembly(assembly) {}
    ~AcceptIntersectPair() override;
    bool accept(ZkIntersectResult *result) override;
    // A predicate over the same assembly.
    ZkAcceptNotificationBase *clone() override;
    ZkAssemblyBase *getAssembly() const { return mAssembly; }

private:
    ZkAssemblyBase *mAssembly;
};

} // namespace Zk

#endif
