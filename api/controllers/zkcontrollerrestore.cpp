// The controller's side of its snapshots: creating one and taking one back.

#include "api/controllers/zkconnection.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/recording/zkcontrollerstate.h"

namespace Zk {

namespace {

// Compares field pointers, not identifiers: a port counts as fed only when some incoming
// connection's sink is that very field.
bool fedBy(const ZkArray<ZkConnection *> &incoming, const ZkData::FieldBase *field)
{
    for (size_t i = 0; i < incoming.size(); ++i)
        if (incoming[i]->getSinkField() == field)
            return true;
    return false;
}

// The ports of live fed by a connection take the value of the port of the
// same identifier in saved, without notification.
void copyFedPorts(ZkData::Container &live, const ZkData::Container *saved, const ZkArray<ZkConnection *> &incoming)
{
    // With no saved container nothing is copied and every live port keeps its value.
    if (!saved)
        return;
    const ZkArray<ZkData::FieldBase *> &ports = live.getChildren();
    const ZkArray<ZkData::FieldBase *> &copies = saved->getChildren();
    for (size_t i = 0; i < ports.size(); ++i) {
        if (!fedBy(incoming, ports[i]))
            continue;
        // Looked up by identifier, not by position, so the order of the saved ports does not
        // matter; a port absent from saved keeps its live value.
        ZkData::FieldBase **found = saved->findField(ports[i]->getID());
        if (found != copies.end())
            ports[i]->copyValueOnly(**found);
    }
}

void markGraph()
{
    // instance() creates the graph when none exists yet; when it cannot, nothing is marked.
    if (ZkControllerGraph *graph = ZkControllerGraph::instance())
        graph->reset();
}

} // namespace

ZkControllerState *ZkControllerBase::createState() { return new ZkControllerState(this); }

void ZkControllerBase::restoreFullState(const ZkControllerState &state)
{
    if (state.getInputs())
        getInputContainer().copyValueOnly(*state.getInputs());
    if (state.getOutputs())
        getOutputContainer().copyValueOnly(*state.getOutputs());
    if (state.getParameters())
        getParameterContainer().copyValueOnly(*state.getParameters());
    // All three containers and the activity state come back whole; mDirty makes the next update
    // recompute this controller, and a restored state counts as a structural change for the graph.
    mActivityState = state.getActivityState();
    mDirty = true;
    markGraph();
}

void ZkControllerBase::restoreKinematicState(const ZkControllerState &state)
{
    ZkArray<ZkConnection *> incoming;
    // getIncomingConnections builds the graph first when it is marked; without a graph the list
    // stays empty and no input or parameter port is restored.
    if (ZkControllerGraph *graph = ZkControllerGraph::instance())
        incoming = graph->getIncomingConnections(this);
    copyFedPorts(getInputContainer(), state.getInputs(), incoming);
    copyFedPorts(getParameterContainer(), state.getParameters(), incoming);
    // Outputs are restored whole, while inputs and parameters only on ports fed by a connection.
    if (state.getOutputs())
        getOutputContainer().copyValueOnly(*state.getOutputs());
    for (size_t i = 0; i < incoming.size(); ++i) {
        const ZkData::FieldBase *sink = incoming[i]->getSinkField();
        // The activity state is taken back only when some incoming connection feeds the enable
        // input, matched by identifier.
        if (sink && sink->getID() == mEnableInput.getID()) {
            mActivityState = state.getActivityState();
            break;
        }
    }
    mDirty = true;
    markGraph();
}

} // namespace Zk
