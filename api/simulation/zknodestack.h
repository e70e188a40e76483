#ifndef ZKNODESTACK_H
#define ZKNODESTACK_H

#include "api/foundation/zkarray.h"
#include "api/simulation/zknode.h"

namespace Zk {

// A small stack of node handles for hosts that walk node trees, over a root
// node that stands for the bottom of the walk. Handles are plain copies: the
// stack counts no references.
class ZkNodeStack {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // An empty stack over the null root, or over `root`.
    ZkNodeStack();
    explicit ZkNodeStack(ZkNode root);
    virtual ~ZkNodeStack();

    // The last element; the root while the stack is empty.
    virtual ZkNode getTop() const;
    // Appends a copy of node.
    virtual void pushStack(ZkNode node);
    // Removes the last element; nothing when the stack is empty.
    virtual void popStack();
    // Sets every element to NONE and pops them all. A reset of an empty stack
    // also forgets the root (without unref); a non-empty stack keeps it.
    virtual void reset();
    // Element i for 0 <= i < size; NONE otherwise.
    virtual ZkNode get(int i) const;
    // The first and the last element; NONE when the stack is empty.
    virtual ZkNode get_begin() const;
    virtual ZkNode get_last() const;
    // The position after the last element, where no element lies: NONE.
    virtual ZkNode get_end() const;
    virtual int get_size() const;
    virtual bool is_empty() const;

    ZkNode getRoot() const { return mRoot; }

private:
    ZkNode mRoot;
    ZkArray<ZkNode> mStack;
};

} // namespace Zk

#endif
