#include "api/controllers/zkcontrollergraph.h"

#include <algorithm>
#include <fstream>
#include <functional>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkconnection.h"
#include "api/controllers/zkcontrollergraphlistener.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkframe.h"

namespace Zk {

ZkControllerGraph *ZkControllerGraph::mInstance = nullptr;
bool ZkControllerGraph::sDumpControllerGraph = false;

ZkControllerGraph *ZkControllerGraph::instance()
{
    if (!mInstance)
        mInstance = new ZkControllerGraph();
    return mInstance;
}

ZkControllerGraph::ZkControllerGraph()
{
    // Controllers feed the universes: every phase of the graph runs first.
    setPriorityPreStep(3);
    setPriorityUpdateCollision(3);
    setPriorityUpdateForces(3);
    setPriorityAdvance(3);
    setPriorityPostStep(3);
}

ZkControllerGraph::~ZkControllerGraph()
{
    if (mInstance == this)
        mInstance = nullptr;
    // ZkFrame::release empties its lists before it deletes its steppers, so
    // this only acts when the host deletes a registered graph itself, or when
    // a registration that ran out of memory left it in some phases only.
    ZkFrame *frame = ZkFrame::currentInstance();
    if (frame)
        frame->removeStepper(this);
}

void ZkControllerGraph::connectToFrame()
{
    ZkFrame *frame = ZkFrame::instance();
    if (!frame || frame->hasStepper(this))
        return;
    frame->addStepper(this);
    mConnected = frame->hasStepper(this);
}

void ZkControllerGraph::disconnectFromFrame()
{
    ZkFrame *frame = ZkFrame::currentInstance();
    if (frame && frame->hasStepper(this)) {
        frame->removeStepper(this);
        mConnected = false;
    }
}

ZkVisitor::ReturnCode ZkControllerGraphVisitor::beginAssembly(ZkAssemblyBase *assembly)
{
    if (mGraph && assembly)
        mGraph->collect(assembly->getControllerInterface());
    return kContinue;
}

void ZkControllerGraph::collect(ZkCompositeController *composite)
{
    mControllers.push_back(composite);
    for (ZkConnection *connection : composite->getConnections())
        mConnections.push_back(connection);
    for (ZkControllerBase *child : composite->getControllers()) {
        ZkCompositeController *inner = dynamic_cast<ZkCompositeController *>(child);
        if (inner)
            collect(inner);
        else
            mControllers.push_back(child);
    }
}

int ZkControllerGraph::nodeOf(const ZkControllerBase *controller) const
{
    const std::less<const ZkControllerBase *> before;
    const ZkControllerBase *const *first = mNodes.begin();
    const ZkControllerBase *const *last = mNodes.end();
    const ZkControllerBase *const *at = std::lower_bound(first, last, controller, before);
    return at != last && *at == controller ? static_cast<int>(at - first) : -1;
}

namespace {

// Fills start (size nodes + 1) and list with the connection indices of each
// node, in connection order: a counting sort by the node that end() gives.
template <typename End>
void bucket(const ZkArray<ZkConnection *> &connections, int nodes, End end, ZkArray<int> &start, ZkArray<int> &list)
{
    start.clear();
    start.resize(static_cast<size_t>(nodes) + 1, 0);
    list.clear();
    if (start.size() != static_cast<size_t>(nodes) + 1)
        return;   // out of memory: build gives up on the sizes
    int total = 0;
    for (size_t i = 0; i < connections.size(); ++i) {
        const int node = end(connections[i]);
        if (node >= 0) {
            ++start[node + 1];
            ++total;
        }
    }
    for (int n = 0; n < nodes; ++n)
        start[n + 1] += start[n];
    list.resize(static_cast<size_t>(total), 0);
    ZkArray<int> fill(start.begin(), start.end() - 1);
    if (start.size() != static_cast<size_t>(nodes) + 1 || list.size() != static_cast<size_t>(total) ||
        fill.size() != static_cast<size_t>(nodes)) {
        // Out of memory (reported by the arrays): no connection is filed.
        for (int &first : start)
            first = 0;
        list.clear();
        return;
    }
    for (size_t i = 0; i < connections.size(); ++i) {
        const int node = end(connections[i]);
        if (node >= 0)
            list[fill[node]++] = static_cast<int>(i);
    }
}

bool hasBothPorts(const ZkConnection *connection)
{
    return connection->getSourceField() && connection->getSinkField();
}

} // namespace

bool ZkControllerGraph::linkNode(int node)
{
    ZkControllerBase *controller = mNodes[node];
    int stamp = 2 * node + 1;

    // Lists a neighbour once: collected ones by their mark, the others (few:
    // controllers outside every universe) by a scan.
    auto firstTime = [this, &stamp](ZkControllerBase *other, int &index) {
        index = nodeOf(other);
        if (index >= 0) {
            if (mMark[index] == stamp)
                return false;
            mMark[index] = stamp;
            return true;
        }
        for (ZkControllerBase *listed : mForeign)
            if (listed == other)
                return false;
        mForeign.push_back(other);
        return true;
    };

    // Predecessors: sources of the non-feedback connections into it, then
    // its owning composite.
    int predecessors = 0;
    int index;
    mForeign.clear();
    for (int k = mInStart[node]; k < mInStart[node + 1]; ++k) {
        const ZkConnection *connection = mConnections[mInList[k]];
        ZkControllerBase *source = connection->getSourceController();
        if (!connection->isFeedback() && source && firstTime(source, index))
            ++predecessors;
    }
    ZkCompositeController *owner = dynamic_cast<ZkCompositeController *>(controller->getOwner());
    if (owner && firstTime(owner, index))
        ++predecessors;
    mInDegree[node] = predecessors;

    // Successors: sinks of every connection out of it, feedback included,
    // then a composite's children. Only those it is a predecessor of (sinks
    // of its non-feedback connections and its children) count down when it
    // leaves the queue: a feedback sink counted down too would be released
    // before the controllers that really feed it.
    stamp = 2 * node + 2;
    mForeign.clear();
    auto addSuccessor = [this, &firstTime](ZkControllerBase *successor) {
        int at;
        if (successor && firstTime(successor, at)) {
            mSuccessors.push_back(at);
            mSuccessorPointers.push_back(successor);
        }
    };
    for (int k = mOutStart[node]; k < mOutStart[node + 1]; ++k)
        addSuccessor(mConnections[mOutList[k]]->getSinkController());
    ZkCompositeController *composite = dynamic_cast<ZkCompositeController *>(controller);
    if (composite)
        for (ZkControllerBase *child : composite->getControllers())
            addSuccessor(child);
    mSuccessorStart[node + 1] = static_cast<int>(mSuccessors.size());

    stamp = -(2 * node + 1);
    auto addReleased = [this, &stamp](ZkControllerBase *successor) {
        const int at = nodeOf(successor);
        if (at >= 0 && mMark[at] != stamp) {
            mMark[at] = stamp;
            mReleased.push_back(at);
        }
    };
    for (int k = mOutStart[node]; k < mOutStart[node + 1]; ++k)
        if (!mConnections[mOutList[k]]->isFeedback())
            addReleased(mConnections[mOutList[k]]->getSinkController());
    if (composite)
        for (ZkControllerBase *child : composite->getControllers())
            addReleased(child);
    mReleasedStart[node + 1] = static_cast<int>(mReleased.size());
    return predecessors == 0;
}

void ZkControllerGraph::build()
{
    mLoopWarned = false;
    mRoots.clear();
    mNodes.clear();
    mInDegree.clear();
    mSuccessorStart.clear();
    mSuccessors.clear();
    mSuccessorPointers.clear();
    mReleasedStart.clear();
    mReleased.clear();
    mControllers.clear();
    mConnections.clear();

    ZkFrame *frame = ZkFrame::currentInstance();
    if (frame) {
        ZkControllerGraphVisitor visitor(this);
        frame->visit(&visitor);
    }

    if (!mControllers.empty()) {
        // The values composites expose reach their children now, as if they
        // had just been set; they mark no controller dirty for it.
        mDirty.clear();
        for (ZkControllerBase *controller : mControllers)
            mDirty.push_back(controller->getDirty());
        for (ZkConnection *connection : mConnections)
            if (connection->getType() == ZkConnection::kCompositeInput ||
                connection->getType() == ZkConnection::kCompositeParameter)
                connection->transferValue();
        for (size_t i = 0; i < mControllers.size() && i < mDirty.size(); ++i)
            mControllers[i]->setDirty(mDirty[i]);

        // The map keys: the distinct controllers by address.
        mNodes = mControllers;
        std::sort(mNodes.begin(), mNodes.end(), std::less<ZkControllerBase *>());
        mNodes.erase(std::unique(mNodes.begin(), mNodes.end()), mNodes.end());
        const int nodes = static_cast<int>(mNodes.size());

        // One pass over the connections files each under its two ends, where
        // the definition scans the whole list for every controller twice:
        // the same lists in the same order, in linear time.
        bucket(
            mConnections, nodes,
            [this](const ZkConnection *c) { return hasBothPorts(c) ? nodeOf(c->getSourceController()) : -1; },
            mOutStart, mOutList);
        bucket(
            mConnections, nodes,
            [this](const ZkConnection *c) { return hasBothPorts(c) ? nodeOf(c->getSinkController()) : -1; },
            mInStart, mInList);

        mMark.clear();
        mMark.resize(static_cast<size_t>(nodes), 0);
        mInDegree.resize(static_cast<size_t>(nodes), 0);
        mSuccessorStart.resize(static_cast<size_t>(nodes) + 1, 0);
        mReleasedStart.resize(static_cast<size_t>(nodes) + 1, 0);
        const size_t size = static_cast<size_t>(nodes);
        if (mMark.size() != size || mInDegree.size() != size || mSuccessorStart.size() != size + 1 ||
            mReleasedStart.size() != size + 1 || mOutStart.size() != size + 1 || mInStart.size() != size + 1) {
            // Memory ran out (the arrays reported it): no controller is
            // ordered until the next build.
            ZkWarning(0, "ZkControllerGraph::build: not enough memory for the graph of %d controllers.\n", nodes);
            mNodes.clear();
            mInDegree.clear();
            mBuilt = false;
            return;
        }
        for (int n = 0; n < nodes; ++n)
            linkNode(n);
        for (ZkControllerBase *controller : mControllers) {
            const int n = nodeOf(controller);
            if (n >= 0 && mInDegree[n] == 0)
                mRoots.push_back(n);
        }
        // Room for the step workspaces now, so that a step allocates nothing.
        mCount.reserve(mNodes.size());
        mQueue.reserve(mNodes.size() + mRoots.size());
        mOrder.reserve(mNodes.size() + mRoots.size());
    }
    mBuilt = true;
}

void ZkControllerGraph::computeOrder()
{
    const size_t nodes = mNodes.size();
    mCount.resize(nodes, 0);
    mQueue.clear();
    mOrder.clear();
    if (mCount.size() != nodes)
        return;   // out of memory, reported by the array
    for (size_t n = 0; n < nodes; ++n)
        mCount[n] = mInDegree[n];
    for (int root : mRoots)
        mQueue.push_back(root);
    // A node joins the queue when its last predecessor has left it; one
    // with a predecessor that was not collected, or in or behind a cycle,
    // never reaches 0.
    for (size_t head = 0; head < mQueue.size(); ++head) {
        const int node = mQueue[head];
        for (int k = mReleasedStart[node]; k < mReleasedStart[node + 1]; ++k)
            if (--mCount[mReleased[k]] == 0)
                mQueue.push_back(mReleased[k]);
        mOrder.push_back(mNodes[node]);
    }
}

void ZkControllerGraph::preStepUpdate()
{
    if (!mBuilt)
        build();
    if (mListener && mListener->isStopped())
        return;
    computeOrder();
    if (mListener)
        mListener->orderComputed(mOrder);
    if (mNodes.size() != mOrder.size() && !mLoopWarned) {
        mLoopWarned = true;
        ZkWarning(0, "ZkControllerGraph: There seems to be a problem, maybe an undesirable loop, in the controller "
                     "graph. Not all ZkControllers will be updated.\n");
    }
#ifdef ZK_DEBUG
    if (sDumpControllerGraph) {
        dumpGraph();
        sDumpControllerGraph = false;
    }
#endif
    // An update may destroy controllers of the graph: forget() takes them out
    // of mOrder and moves mWalkAt back over those already passed, so the
    // index always names the next controller still alive.
    mWalking = true;
    for (mWalkAt = 0; mWalkAt < static_cast<long>(mOrder.size()); ++mWalkAt) {
        ZkControllerBase *controller = mOrder[static_cast<size_t>(mWalkAt)];
        if (mListener && mListener->skipController(controller))
            continue;
        controller->traverse();
        // A controller that destroyed itself is not reported.
        if (mListener && mWalkAt >= 0 && mOrder[static_cast<size_t>(mWalkAt)] == controller)
            mListener->controllerUpdated(controller);
    }
    mWalking = false;
    if (mListener)
        mListener->updateFinished();
}

void ZkControllerGraph::forget(const ZkControllerBase *controller)
{
    mBuilt = false;
    if (!mWalking)
        return;
    for (size_t i = mOrder.size(); i-- > 0;) {
        if (mOrder[i] != controller)
            continue;
        mOrder.erase(mOrder.begin() + static_cast<long>(i));
        if (static_cast<long>(i) <= mWalkAt)
            --mWalkAt;
    }
}

void ZkControllerGraph::dumpGraph() const
{
    std::ofstream out("ZkControllerGraph.txt", std::ios::out | std::ios::trunc);
    if (!out)
        return;
    auto line = [this, &out](ZkControllerBase *controller) {
        out << static_cast<const void *>(controller) << "(" << controller->getName() << ")";
        const int n = nodeOf(controller);
        if (n >= 0 && mSuccessorStart[n] < mSuccessorStart[n + 1]) {
            out << " -->";
            for (int k = mSuccessorStart[n]; k < mSuccessorStart[n + 1]; ++k)
                out << " " << static_cast<const void *>(mSuccessorPointers[k]) << "("
                    << mSuccessorPointers[k]->getName() << ")";
        }
        out << "\n";
    };
    for (ZkControllerBase *controller : mOrder)
        line(controller);
    if (mNodes.size() > mOrder.size()) {
        for (ZkControllerBase *controller : mNodes) {
            if (std::find(mOrder.begin(), mOrder.end(), controller) != mOrder.end())
                continue;
            out << "MISSING: ";
            line(controller);
        }
    }
}

ZkArray<ZkConnection *> ZkControllerGraph::getOutgoingConnections(const ZkControllerBase *controller)
{
    if (!mBuilt)
        build();
    ZkArray<ZkConnection *> result;
    for (ZkConnection *connection : mConnections)
        if (hasBothPorts(connection) && connection->getSourceController() == controller)
            result.push_back(connection);
    return result;
}

ZkArray<ZkConnection *> ZkControllerGraph::getIncomingConnections(const ZkControllerBase *controller)
{
    if (!mBuilt)
        build();
    ZkArray<ZkConnection *> result;
    for (ZkConnection *connection : mConnections)
        if (hasBothPorts(connection) && connection->getSinkController() == controller)
            result.push_back(connection);
    return result;
}

} // namespace Zk
