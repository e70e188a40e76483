/*
 * Keeps a growable stack of node handles over a root that getTop falls back to when the stack is
 * empty. Out-of-range reads return NONE, and no operation touches reference counts.
 */
#include "api/simulation/zknodestack.h"

namespace Zk {

ZkNodeStack::ZkNodeStack() = default;

ZkNodeStack::ZkNodeStack(ZkNode root) : mRoot(root) {}

ZkNodeStack::~ZkNodeStack() = default;

ZkNode ZkNodeStack::getTop() const { return mStack.empty() ? mRoot : mStack.back(); }

void ZkNodeStack::pushStack(ZkNode node) { mStack.push_back(node); }

void ZkNodeStack::popStack()
{
    if (!mStack.empty())
        mStack.pop_back();
}

// The root is forgotten only when the stack was already empty on entry. For example, with two
// elements both become NONE and are popped, and the root is kept; with none, the root becomes
// NONE.
void ZkNodeStack::reset()
{
    for (size_t i = 0; i < mStack.size(); ++i)
        mStack[i] = ZkNode::NONE;
    if (mStack.empty())
        mRoot = ZkNode::NONE;
    while (!mStack.empty())
        mStack.pop_back();
}

ZkNode ZkNodeStack::get(int i) const
{
    return (i >= 0 && static_cast<size_t>(i) < mStack.size()) ? mStack[i] : ZkNode::NONE;
}

ZkNode ZkNodeStack::get_begin() const { return mStack.empty() ? ZkNode::NONE : mStack.front(); }

ZkNode ZkNodeStack::get_last() const { return mStack.empty() ? ZkNode::NONE : mStack.back(); }

// Always NONE, so NONE also ends a walk that reads past get_last.
ZkNode ZkNodeStack::get_end() const { return ZkNode::NONE; }

int ZkNodeStack::get_size() const { return static_cast<int>(mStack.size()); }

bool ZkNodeStack::is_empty() const { return mStack.empty(); }

} // namespace Zk
