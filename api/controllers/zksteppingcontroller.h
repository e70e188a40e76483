#ifndef ZKSTEPPINGCONTROLLER_H
#define ZKSTEPPINGCONTROLLER_H

#include "api/controllers/zkcontrollerbase.h"

namespace Zk {

class ZkUniverse;

// A controller that also takes part in the simulation step through preStep,
// step and postStep, and knows the universe it works in. The composite that
// owns it calls the three hooks, in that order within a step and only while
// the controller is active, and hands it its universe.
//
// It carries a subscriber through which it hears that an object it refers
// to is being destroyed: a subclass registers getBaseSubscriber() for
// ZkBase::kDestroyed with those objects, and onDelete(object) runs once for
// each of them as it dies.
class ZkSteppingController : public ZkControllerBase {
    ZK_DECLARE_CLASS_TYPE(ZkSteppingController, 384, ZkControllerBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Reports the destruction of watched objects to its controller.
    class BaseSubscriber : public ZkBase::Subscriber {
    public:
        ZK_DECLARE_MEMORY_OPERATORS

        explicit BaseSubscriber(ZkSteppingController *controller) : mController(controller) {}
        // kDestroyed: the controller's onDelete(object), then this subscriber
        // leaves the object's kDestroyed subscribers. Other events: nothing.
        void notify(ZkBase::Event event, ZkBase *object) override;

    private:
        ZkSteppingController *mController;
    };

    // No universe; a new base subscriber (none when memory runs out).
    ZkSteppingController();
    // Leaves the owning composite, then deletes the base subscriber.
    ~ZkSteppingController() override;

    virtual void preStep() = 0;
    virtual void step() = 0;
    virtual void postStep() = 0;

    // The universe the controller works in; null until set.
    virtual void setUniverse(ZkUniverse *universe) { mUniverse = universe; }
    ZkUniverse *getUniverse() const { return mUniverse; }

protected:
    // The subscriber to register with watched objects; null only when memory
    // ran out at construction.
    BaseSubscriber *getBaseSubscriber() const { return mBaseSubscriber; }

    // Told that a watched object is being destroyed (its name is still
    // readable, its class no longer). Empty by default.
    virtual void onDelete(ZkBase *object) { (void)object; }

private:
    BaseSubscriber *mBaseSubscriber;
    ZkUniverse *mUniverse = nullptr;
};

} // namespace Zk

#endif
