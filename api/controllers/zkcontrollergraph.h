#ifndef ZKCONTROLLERGRAPH_H
#define ZKCONTROLLERGRAPH_H

#include "api/simulation/zkstepperbase.h"

namespace Zk {

// The one object that runs the controllers: a stepper of the frame at
// priority 3 in every phase, so its pre-step comes before the universes'
// (priority 5). It is created by the first controller, whose constructor
// registers it with the frame (connectToFrame) and marks it for rebuild
// (reset); later controllers find it registered. The frame deletes it with
// the other steppers on ZkFrame::release, and the next controller creates a
// new one.
//
// The graph is either built or marked for rebuild: every structural change
// (a controller made or destroyed, children and connections of composites
// added or removed) marks it, and the ordered update rebuilds it first.
// The dependency order and the traversal of the controllers are not built
// yet: a pre-step traverses nothing.
class ZkControllerGraph : public ZkStepperBase {
    ZK_DECLARE_CLASS_TYPE(ZkControllerGraph, 385, ZkStepperBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // The graph, created on the first call; null when memory runs out.
    static ZkControllerGraph *instance();
    // The graph, or null; never creates it.
    static ZkControllerGraph *currentInstance() { return mInstance; }

    // Not built, not connected; every phase priority 3.
    ZkControllerGraph();
    // Clears the singleton; a graph still registered with the frame leaves
    // it, so that no step calls the dead stepper.
    ~ZkControllerGraph() override;

    const char *getClassName() const override { return "ZkControllerGraph"; }

    // Registers this graph with the frame (ZkFrame::instance(), created when
    // needed) unless the frame holds it already; nothing when no frame can
    // be made.
    void connectToFrame();
    // Unregisters it from the frame, when the frame holds it.
    void disconnectFromFrame();
    // Whether connectToFrame registered it (and disconnectFromFrame did not
    // undo it).
    bool isConnected() const { return mConnected; }

    // Marks the graph for rebuild.
    void reset() { mBuilt = false; }
    bool isBuilt() const { return mBuilt; }

    void preStepUpdate() override {}
    void updateCollision() override {}
    void updateForces() override {}
    void advance() override {}
    void postStepUpdate() override {}

private:
    ZkControllerGraph(const ZkControllerGraph &) = delete;
    ZkControllerGraph &operator=(const ZkControllerGraph &) = delete;

    bool mBuilt = false;
    bool mConnected = false;

    static ZkControllerGraph *mInstance;
};

} // namespace Zk

#endif
