#ifndef ZKCONTROLLERGRAPH_H
#define ZKCONTROLLERGRAPH_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkvisitor.h"
#include "api/simulation/zkstepperbase.h"

namespace Zk {

class ZkCompositeController;
class ZkConnection;
class ZkControllerBase;
class ZkControllerGraphListener;

// The one object that runs the controllers: a stepper of the frame at
// priority 3 in every phase, so its pre-step comes before the universes'
// (priority 5). It is created by the first controller, whose constructor
// registers it with the frame (connectToFrame) and marks it for rebuild
// (reset); later controllers find it registered. The frame deletes it with
// the other steppers on ZkFrame::release, and the next controller creates a
// new one.
//
// Its pre-step updates the controllers in dependency order: it collects the
// composite of every assembly of every universe (walking the frame) with all
// their children and connections, orders each controller after the
// controllers that feed it through non-feedback connections and after the
// composite that owns it, and traverses them in that order (see
// ZkControllerBase::traverse). Controllers in or behind a cycle of
// non-feedback connections are not traversed; the first step after each
// build that finds them warns "ZkControllerGraph: There seems to be a
// problem, maybe an undesirable loop, in the controller graph. Not all
// ZkControllers will be updated." (once: the steps after it would only
// repeat it). ZkCompositeController::createConnection refuses the connection
// that would close such a loop; one taken over through addConnection, or a
// loop through composites, is found here.
//
// The dependency maps are built lazily and rebuilt after a structural change
// marked the graph (reset): controllers made or destroyed, children and
// connections of composites added or removed, universes changed, states
// restored. A step without such a change only runs the ordering over the
// stored maps and allocates nothing.
class ZkControllerGraph : public ZkStepperBase {
    ZK_DECLARE_CLASS_TYPE(ZkControllerGraph, 385, ZkStepperBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // The graph, created on the first call; null when memory runs out.
    static ZkControllerGraph *instance();
    // The graph, or null; never creates it.
    static ZkControllerGraph *currentInstance() { return mInstance; }

    // Set while debugging (nothing in the library sets it): in the debug
    // configuration the next pre-step writes the computed order with each
    // controller's successors to "ZkControllerGraph.txt" in the current
    // directory, then clears the switch. No effect in release.
    static bool sDumpControllerGraph;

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
    // Called by a controller's destructor: marks the graph for rebuild and,
    // when the controller is destroyed during an update (by the update of
    // another controller), takes it out of the order being walked, so that
    // the walk never reaches the freed controller.
    void forget(const ZkControllerBase *controller);
    bool isBuilt() const { return mBuilt; }

    // Collects the controllers and connections of every universe of the
    // frame and derives the dependency maps. The values that composites
    // expose (connections of types 1 and 3) are copied to their children on
    // the way, without leaving any controller dirty that was not.
    void build();

    // The update of one step (see the class comment), building first when
    // marked. A listener whose isStopped answers true suppresses it whole.
    void preStepUpdate() override;
    void updateCollision() override {}
    void updateForces() override {}
    void advance() override {}
    void postStepUpdate() override {}

    // The connections of the last build, in collection order, that have both
    // ports and whose source (outgoing) or sink (incoming) port belongs to
    // controller; builds first when marked.
    ZkArray<ZkConnection *> getOutgoingConnections(const ZkControllerBase *controller);
    ZkArray<ZkConnection *> getIncomingConnections(const ZkControllerBase *controller);

    // The controllers and connections of the last build, in collection order.
    const ZkArray<ZkControllerBase *> &getControllers() const { return mControllers; }
    const ZkArray<ZkConnection *> &getConnections() const { return mConnections; }
    // The order of the last update (controllers in or behind a cycle left out).
    const ZkArray<ZkControllerBase *> &getOrder() const { return mOrder; }

    ZkControllerGraphListener *getListener() const { return mListener; }
    // Not owned; null removes it.
    void setListener(ZkControllerGraphListener *listener) { mListener = listener; }

private:
    friend class ZkControllerGraphVisitor;

    ZkControllerGraph(const ZkControllerGraph &) = delete;
    ZkControllerGraph &operator=(const ZkControllerGraph &) = delete;

    // Appends composite, its connections and, depth first, its children.
    void collect(ZkCompositeController *composite);
    // The index of controller among the distinct collected controllers
    // (sorted by address), or -1.
    int nodeOf(const ZkControllerBase *controller) const;
    // Fills the successor list and in-degree of node, and tells whether it
    // has no predecessor.
    bool linkNode(int node);
    // Orders the nodes from the roots (Kahn's queue over a copy of the
    // in-degrees) into mOrder; a node counts down only the successors it is
    // a predecessor of, so a feedback connection orders nothing.
    void computeOrder();
    void dumpGraph() const;

    bool mBuilt = false;
    bool mConnected = false;
    ZkArray<ZkControllerBase *> mControllers;
    ZkArray<ZkConnection *> mConnections;
    ZkControllerGraphListener *mListener = nullptr;

    // The dependency maps, over the distinct collected controllers sorted by
    // address (the map keys): each node's in-degree (predecessors, counting
    // controllers that were not collected, which never release it), and its
    // successors as node indices (-1 for a controller not collected, which
    // the ordering passes over) in mSuccessors[mSuccessorStart[n] ..
    // mSuccessorStart[n + 1]), with their pointers alongside for the dump.
    ZkArray<ZkControllerBase *> mNodes;
    ZkArray<int> mInDegree;
    ZkArray<int> mSuccessorStart;
    ZkArray<int> mSuccessors;
    ZkArray<ZkControllerBase *> mSuccessorPointers;
    // The successors a node releases when it is ordered: the collected sinks
    // of its non-feedback connections and its children, in
    // mReleased[mReleasedStart[n] .. mReleasedStart[n + 1]).
    ZkArray<int> mReleasedStart;
    ZkArray<int> mReleased;
    // Nodes without predecessors, once per collected occurrence.
    ZkArray<int> mRoots;

    // Build scratch: connections with both ports by source and by sink node
    // (CSR, in collection order), the per-node mark of listed neighbours,
    // and listed neighbours that were not collected.
    ZkArray<int> mOutStart, mOutList, mInStart, mInList, mMark;
    ZkArray<ZkControllerBase *> mForeign;
    ZkArray<bool> mDirty;

    // Step workspaces, grown once.
    ZkArray<int> mCount;
    ZkArray<int> mQueue;
    ZkArray<ZkControllerBase *> mOrder;
    // While preStepUpdate walks mOrder: the index of the controller being
    // updated (it may go below 0 when the walk's first entries are destroyed).
    bool mWalking = false;
    long mWalkAt = 0;
    // Whether the loop warning was given since the last build.
    bool mLoopWarned = false;

    static ZkControllerGraph *mInstance;
};

// The frame walk of ZkControllerGraph::build: collects the embedded
// composite of every assembly it reaches into its graph and lets the walk go
// on; every other callback continues too.
class ZkControllerGraphVisitor : public ZkVisitor {
public:
    explicit ZkControllerGraphVisitor(ZkControllerGraph *graph) : mGraph(graph) {}
    ReturnCode beginAssembly(ZkAssemblyBase *assembly) override;

private:
    ZkControllerGraph *mGraph;
};

} // namespace Zk

#endif
