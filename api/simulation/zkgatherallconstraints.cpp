#include "api/simulation/zkgatherallconstraints.h"

namespace Zk {

// Most scenes have fewer constraints than this, so gathering seldom grows.
GatherAllConstraints::GatherAllConstraints() { mConstraints.reserve(128); }

ZkVisitor::ReturnCode GatherAllConstraints::acceptConstraint(ZkConstraint *constraint)
{
    if (constraint)
        mConstraints.push_back(constraint);
    return kContinue;
}

} // namespace Zk
