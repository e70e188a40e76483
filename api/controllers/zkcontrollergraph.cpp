#include "api/controllers/zkcontrollergraph.h"

#include "api/simulation/zkframe.h"

namespace Zk {

ZkControllerGraph *ZkControllerGraph::mInstance = nullptr;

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
    // this only acts when the host deletes a registered graph itself.
    ZkFrame *frame = ZkFrame::currentInstance();
    if (frame && frame->hasStepper(this))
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

} // namespace Zk
