/*
 * Searches each visited container's direct children for the wanted full identifier, keeping the
 * first match of the whole walk.
 */
#include "api/data/zkfieldvisitor.h"

#include <strings.h>

#include "api/data/zkcontainer.h"

namespace Zk {
namespace ZkData {

void InputOutputVisitor::visit(Container &container)
{
    // Once a match is held, later containers are skipped.
    if (mFound)
        return;
    for (FieldBase *child : container.getChildren()) {
        const ZkID &fullID = child->getFullID();
        if (fullID == mFullID || (mExact == 0 && strcasecmp(fullID.c_str(), mFullID.c_str()) == 0)) {
            mFound = child;
            return;
        }
    }
}

} // namespace ZkData
} // namespace Zk
