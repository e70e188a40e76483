#ifndef ZKMERGERESTORE_H
#define ZKMERGERESTORE_H

#include "api/foundation/zkarray.h"

namespace Zk {

class ZkPart;

// Taking a part out of its merge tree around a state restore, and putting it
// back, so that the restore writes each part's own body.
//
// unmergeForRestore: the part's merge parent goes to *savedParent (when not
// null) and the part leaves it; children is cleared and receives the parts
// merged directly into the part, each of which leaves it too (what is merged
// below them stays). Nothing for a null part.
void unmergeForRestore(ZkPart *part, ZkPart **savedParent, ZkArray<ZkPart *> &children);
// Every part of children is merged into part again, then part into
// savedParent (null: none): after unmergeForRestore with the same array the
// merge tree is as it was, sibling order included. Nothing for a null part.
void remergeAfterRestore(ZkPart *part, ZkPart *savedParent, const ZkArray<ZkPart *> &children);

} // namespace Zk

#endif
