#include "api/simulation/zkmergerestore.h"

#include "api/simulation/zkpart.h"

namespace Zk {

void unmergeForRestore(ZkPart *part, ZkPart **savedParent, ZkArray<ZkPart *> &children)
{
    if (!part)
        return;
    if (savedParent)
        *savedParent = part->getMergeParent();
    part->setMergeParent(nullptr);
    children.clear();
    const ZkPartMergeData *data = part->getMergeData();
    if (!data)
        return;
    // Listed first, detached after: detaching unlinks the child it is given.
    for (const ZkPartMergeData *child = data->firstChild; child; child = child->nextSibling)
        children.push_back(child->part);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->setMergeParent(nullptr);
}

void remergeAfterRestore(ZkPart *part, ZkPart *savedParent, const ZkArray<ZkPart *> &children)
{
    if (!part)
        return;
    // A merge puts the child at the head of its parent's list, which runs
    // newest first: merging from the last listed to the first rebuilds the
    // list in its former order, and with it the order in which the merged
    // mass properties are summed.
    for (size_t i = children.size(); i-- > 0;)
        if (children[i])
            children[i]->setMergeParent(part);
    part->setMergeParent(savedParent);
}

} // namespace Zk
