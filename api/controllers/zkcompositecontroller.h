#ifndef ZKCOMPOSITECONTROLLER_H
#define ZKCOMPOSITECONTROLLER_H

#include "api/foundation/zkbaseuserdata.h"

namespace Zk {

class ZkUniverse;

// A controller made of child controllers. Every assembly embeds one, named
// like the assembly, and drives its three step hooks from the assembly's
// pre-step, step and post-step; the assembly hands it the universe its tree
// is connected to.
//
// This is the controller's core: name, owner, the step hooks and the
// universe. It holds no children yet, so the step hooks do nothing.
class ZkCompositeController : public ZkBaseUserData {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkCompositeController() {}
    ~ZkCompositeController() override;

    const char *getClassName() const override { return "ZkCompositeController"; }
    void setName(const char *name) override { ZkBaseUserData::setName(name); }

    // The object that holds the controller (an assembly holds its own);
    // null when free.
    virtual void _setOwner(ZkBase *owner) { mOwner = owner; }
    ZkBase *getOwner() const { return mOwner; }

    // The hooks of a simulation step, in this order within the step.
    virtual void preStep() {}
    virtual void step() {}
    virtual void postStep() {}

    // The universe the controller works in; null outside one.
    virtual void setUniverse(ZkUniverse *universe) { mUniverse = universe; }
    ZkUniverse *getUniverse() const { return mUniverse; }

private:
    ZkCompositeController(const ZkCompositeController &) = delete;
    ZkCompositeController &operator=(const ZkCompositeController &) = delete;

    ZkBase *mOwner = nullptr;
    ZkUniverse *mUniverse = nullptr;
};

} // namespace Zk

#endif
