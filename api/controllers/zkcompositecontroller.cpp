/*
 * Implements a controller that owns child controllers, the connections among them, its exposed
 * ports and its templates. addController makes this composite the child's owner. Stepping children
 * also go into a second list that shares this composite's universe and receives preStep, step and
 * postStep while active. Auto-enable children form the start list, which is enabled when the
 * composite activates. Connections come from the factory, or are internal links between an exposed
 * port and a child port; they are kept with this composite as owner. Every change to children,
 * connections or universe resets the current controller graph.
 */
#include "api/controllers/zkcompositecontroller.h"

#include <algorithm>

#include "api/controllers/zkcontrollergraph.h"
#include "api/data/zkdelegatecallback.h"
#include "api/data/zkinputoutput.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstringutils.h"

namespace Zk {

InternalConnection::InternalConnection(ConnectionField source, ConnectionField sink,
                                       ZkConnection::eConnectionType type)
{
    // Only composite-output connections are flagged as feedback. The flag and the type are set
    // around init.
    setFeedback(type == kCompositeOutput);
    init(source, sink);
    setType(type);
}

ZkCompositeController::~ZkCompositeController()
{
    mStartControllers.clear();
    // The done-signal handles are cut before any child is deleted, so no child output can reach
    // onDone during teardown.
    for (const ZkData::DelegateConnection &handle : mDoneConnections)
        handle.disconnect();
    mDoneConnections.clear();
    while (!mConnections.empty()) {
        ZkConnection *connection = mConnections[0];
        // destroyConnection removes the connection from mConnections, so index 0 moves on to the
        // next one.
        destroyConnection(connection);
        // Cannot happen through destroyConnection; keeps the loop finite.
        if (!mConnections.empty() && mConnections[0] == connection)
            mConnections.erase(mConnections.begin());
    }
    // Clearing the universe also clears it on every stepping child before the children are
    // deleted.
    setUniverse(nullptr);
    // Each child leaves this composite from its own destructor.
    while (!mControllers.empty()) {
        ZkControllerBase *child = mControllers[0];
        delete child;
        // If the child did not leave on its own, it is removed here so the loop still ends.
        if (!mControllers.empty() && mControllers[0] == child)
            removeController(child);
    }
}

void ZkCompositeController::markGraph()
{
    ZkControllerGraph *graph = ZkControllerGraph::currentInstance();
    // With no current graph instance, nothing happens.
    if (graph)
        graph->reset();
}

// ---- children ----

void ZkCompositeController::addController(ZkControllerBase *child)
{
    if (!child)
        return;
    // A composite inside itself would make the ownership a cycle that every
    // walk of the tree follows for ever.
    for (ZkControllerBase *up = this; up; up = dynamic_cast<ZkControllerBase *>(up->getOwner())) {
        // The walk starts at this composite, so adding a composite to itself is refused too.
        if (up == child) {
            ZkWarning(0, "ZkCompositeController::addController: %s holds %s already; not added.\n", child->getName(),
                      getName());
            return;
        }
    }
    // One composite at a time: the former one would keep a pointer that no
    // destructor clears.
    ZkCompositeController *previous = dynamic_cast<ZkCompositeController *>(child->getOwner());
    if (previous && previous != this)
        previous->removeController(child);
    // Adding a child that is already held skips the ownership step. It still refreshes the
    // stepping list, the graph and the start state.
    if (std::find(mControllers.begin(), mControllers.end(), child) == mControllers.end()) {
        if (!mControllers.addUnique(child))
            return;   // out of memory, reported by the array
        child->_setOwner(this);
    }
    ZkSteppingController *stepping = dynamic_cast<ZkSteppingController *>(child);
    // A stepping child takes this composite's universe only when it is newly added to the stepping
    // list.
    if (stepping && mSteppingControllers.addUnique(stepping))
        stepping->setUniverse(getUniverse());
    markGraph();
    // Done last: an auto-enable child takes the composite's present Enable value.
    configureStartController(child);
}

void ZkCompositeController::removeController(ZkControllerBase *child)
{
    if (!child)
        return;
    // The owner is cleared only for a child that was in the list. The stepping and start lists are
    // cleaned either way.
    if (mControllers.remove(child))
        child->_setOwner(nullptr);
    ZkSteppingController *stepping = dynamic_cast<ZkSteppingController *>(child);
    if (stepping && mSteppingControllers.remove(stepping))
        stepping->setUniverse(nullptr);
    markGraph();
    mStartControllers.remove(child);
}

ZkControllerBase *ZkCompositeController::getController(int i) const
{
    return i >= 0 && i < getControllerCount() ? mControllers[i] : nullptr;
}

// ---- connections ----

ZkConnection *ZkCompositeController::createConnection(Output output, Input input, bool feedback)
{
    ZkConnection *connection = ZkConnectionFactory::create(output, input, feedback);
    if (!connection)
        return nullptr;
    // The factory reported the missing copier; a connection that copies
    // nothing is not kept.
    if (!connection->getSourceField()) {
        delete connection;
        return nullptr;
    }
    // Controllers in a loop of ordinary connections are never updated: the
    // loop is refused here, once, rather than found by the graph afterwards.
    if (!feedback && ZkConnection::closesLoop(connection->getSourceController(), connection->getSinkController())) {
        ZkWarning(0, "ZkCompositeController::createConnection: a connection from %s to %s closes a loop of "
                     "connections that are not feedback, whose controllers would never be updated; refused.\n",
                  connection->getSourceFullID().c_str(), connection->getSinkFullID().c_str());
        delete connection;
        return nullptr;
    }
    // A connection that is already owned, or one the array could not store, is deleted and null is
    // returned. On success the composite owns the result.
    if (!addConnection(connection)) {
        delete connection;
        return nullptr;
    }
    return connection;
}

ZkConnection *ZkCompositeController::createInternalConnection(ConnectionField source, ConnectionField sink,
                                                              ZkConnection::eConnectionType type)
{
    InternalConnection *connection = new InternalConnection(source, sink, type);
    if (!connection)
        return nullptr;
    // Internal connections skip the loop check that createConnection makes; only the source field
    // and the add are checked.
    if (!connection->getSourceField() || !addConnection(connection)) {
        delete connection;
        return nullptr;
    }
    return connection;
}

bool ZkCompositeController::addConnection(ZkConnection *connection)
{
    if (!connection)
        return false;
    for (ZkConnection *owned : mConnections)
        if (owned == connection)
            return false;
    const size_t before = mConnections.size();
    mConnections.push_back(connection);
    // An unchanged size is the only sign that push_back failed.
    if (mConnections.size() == before)
        return false;   // out of memory, reported by the array
    connection->setOwner(this);
    markGraph();
    return true;
}

bool ZkCompositeController::removeConnection(ZkConnection *connection)
{
    // A connection this composite does not own is left as it is, and false is returned.
    if (!connection || !mConnections.remove(connection))
        return false;
    connection->setOwner(nullptr);
    markGraph();
    return true;
}

void ZkCompositeController::destroyConnection(ZkConnection *connection)
{
    // Deleting a connection another composite owns would leave that
    // composite a dead pointer.
    if (!removeConnection(connection))
        return;
    delete connection;
    // markGraph runs a second time after the delete; removeConnection already ran it once.
    markGraph();
}

ZkConnection *ZkCompositeController::getConnection(int i) const
{
    return i >= 0 && i < getConnectionCount() ? mConnections[i] : nullptr;
}

// ---- exposed ports ----

ZkData::FieldBase *ZkCompositeController::exposedPort(ZkData::Container &container, int kind, const ZkID &id,
                                                      ZkData::FieldBase *childField, bool makeUnique,
                                                      const char *who)
{
    // With makeUnique false, an existing field of the same id is returned and no port is made. The
    // caller still links it, so one exposed port can serve several child ports.
    if (!makeUnique && container.hasField(id))
        return &container[id];
    // Only fields that are ZkInputOutputModifier can make a matching port on the composite.
    ZkInputOutputModifier *port = dynamic_cast<ZkInputOutputModifier *>(childField);
    if (!port) {
        ZkWarning(0, "ZkCompositeController::%s: %s is not a port of a controller; nothing exposed as %s.\n", who,
                  childField ? childField->getID().c_str() : "(null)", id.c_str());
        return nullptr;
    }
    ZkID name = id;
    if (makeUnique) {
        // The names already in the container are collected, and names.add returns a name unlike
        // all of them.
        ZkStringUtils::UniqueNamesCollection names;
        for (const ZkData::FieldBase *field : container.getChildren())
            names.addReferenceName(field->getID().c_str());
        name = ZkID(names.add(id.c_str()));
    }
    // A port of the child's type and present value, in this composite's
    // port tree, made under the chosen name at once.
    switch (kind) {
    case ConnectionField::kInput:
        return port->createInput(name, this);
    case ConnectionField::kOutput:
        return port->createOutput(name, this);
    default:
        // Parameters, and any kind other than input or output, come here.
        return port->createParameter(name, this);
    }
}

void ZkCompositeController::addInput(const ZkID &id, Input childInput, bool makeUnique)
{
    ZkData::FieldBase *port =
        exposedPort(getInputContainer(), ConnectionField::kInput, id, childInput.getField(), makeUnique, "addInput");
    if (port)
        createInternalConnection(Input(port), childInput, ZkConnection::kCompositeInput);
}

void ZkCompositeController::addOutput(const ZkID &id, Output childOutput, bool makeUnique)
{
    ZkData::FieldBase *port = exposedPort(getOutputContainer(), ConnectionField::kOutput, id, childOutput.getField(),
                                          makeUnique, "addOutput");
    if (port)
        createInternalConnection(childOutput, Output(port), ZkConnection::kCompositeOutput);
}

void ZkCompositeController::addParameter(const ZkID &id, Parameter childParameter, bool makeUnique)
{
    ZkData::FieldBase *port = exposedPort(getParameterContainer(), ConnectionField::kParameter, id,
                                          childParameter.getField(), makeUnique, "addParameter");
    if (port)
        createInternalConnection(Parameter(port), childParameter, ZkConnection::kCompositeParameter);
}

void ZkCompositeController::removeExposedPort(ZkData::Container &container, const ZkID &id, bool matchSink,
                                              const char *who)
{
    if (!container.hasField(id))
        return;
    ZkData::FieldBase *port = &container[id];
    if (!port->isDeletable()) {
        ZkWarning(0, "ZkCompositeController::%s: %s is a built-in port and stays.\n", who, id.c_str());
        return;
    }
    // Several child ports may hang on one exposed port: every connection
    // that uses it goes, none is left copying from or into a dead field.
    for (size_t i = 0; i < mConnections.size();) {
        ZkConnection *connection = mConnections[i];
        // matchSink is true only for outputs, where the exposed port is the sink. Inputs and
        // parameters match on the source.
        if ((matchSink ? connection->getSinkField() : connection->getSourceField()) == port)
            destroyConnection(connection);
        else
            ++i;
    }
    // The port is deleted only after every connection that used it is gone.
    delete port;
}

void ZkCompositeController::removeInput(const ZkID &id)
{
    removeExposedPort(getInputContainer(), id, false, "removeInput");
}

void ZkCompositeController::removeOutput(const ZkID &id)
{
    removeExposedPort(getOutputContainer(), id, true, "removeOutput");
}

void ZkCompositeController::removeParameter(const ZkID &id)
{
    removeExposedPort(getParameterContainer(), id, false, "removeParameter");
}

// ---- activation of children ----

namespace {

ZkData::Field<bool> *enableOf(ZkControllerBase *controller)
{
    // The child's input named "Enable" is looked up. Null comes back when it is missing or not a
    // bool field, and setEnable then quietly does nothing.
    ZkData::FieldBase **found = controller->getInputContainer().findField(ZkID("Enable"));
    if (found == controller->getInputContainer().getChildren().end())
        return nullptr;
    return dynamic_cast<ZkData::Field<bool> *>(*found);
}

void setEnable(ZkControllerBase *controller, bool enable)
{
    ZkData::Field<bool> *field = enableOf(controller);
    if (field)
        field->setValue(enable);
}

} // namespace

void ZkCompositeController::configureStartController(ZkControllerBase *child)
{
    if (!child)
        return;
    // Auto-enable children join the start list and take the composite's present Enable value.
    // Other children are taken off the start list and left as they are.
    if (child->isAutoEnable()) {
        mStartControllers.addUnique(child);
        setEnable(child, mEnableInput.getValue());
    } else {
        mStartControllers.remove(child);
    }
}

void ZkCompositeController::configureDoneController(ZkControllerBase *child, const ZkID &outputId)
{
    if (!child)
        return;
    ZkData::Field<bool> *output = dynamic_cast<ZkData::Field<bool> *>(child->getOutput(outputId).getField());
    // Missing, non-bool or invalid outputs are ignored without a warning.
    if (!output || !output->isValid())
        return;
    void (ZkCompositeController::*member)(bool) = &ZkCompositeController::onDone;
    // The handle is kept so the destructor can cut it. Each call adds one more connection, even
    // for the same output.
    mDoneConnections.push_back(output->connect(ZkData::bindValue(this, member)));
}

// The lists are read afresh at every index: a child's hooks may change them.
void ZkCompositeController::onActive()
{
    for (size_t i = 0; i < mStartControllers.size(); ++i)
        setEnable(mStartControllers[i], true);
}

void ZkCompositeController::onInactive()
{
    // Every child is disabled, not only those on the start list.
    for (size_t i = 0; i < mControllers.size(); ++i)
        setEnable(mControllers[i], false);
}

void ZkCompositeController::onReset()
{
    // All children are disabled before any is reset. Start children are re-enabled only if the
    // composite is still active.
    for (size_t i = 0; i < mControllers.size(); ++i)
        setEnable(mControllers[i], false);
    for (size_t i = 0; i < mControllers.size(); ++i)
        mControllers[i]->reset();
    if (isActive())
        onActive();
}

void ZkCompositeController::onDone(bool done)
{
    // A false signal is ignored. true marks the composite done and then disables every child.
    if (!done)
        return;
    ZkControllerBase::done();
    onInactive();
}

// ---- stepping ----

void ZkCompositeController::preStep()
{
    // Each phase visits the stepping children in list order and skips the inactive ones.
    for (size_t i = 0; i < mSteppingControllers.size(); ++i)
        if (mSteppingControllers[i]->isActive())
            mSteppingControllers[i]->preStep();
}

void ZkCompositeController::step()
{
    for (size_t i = 0; i < mSteppingControllers.size(); ++i)
        if (mSteppingControllers[i]->isActive())
            mSteppingControllers[i]->step();
}

void ZkCompositeController::postStep()
{
    for (size_t i = 0; i < mSteppingControllers.size(); ++i)
        if (mSteppingControllers[i]->isActive())
            mSteppingControllers[i]->postStep();
}

void ZkCompositeController::setUniverse(ZkUniverse *universe)
{
    // The base class takes the universe first, then each stepping child.
    ZkSteppingController::setUniverse(universe);
    for (size_t i = 0; i < mSteppingControllers.size(); ++i)
        mSteppingControllers[i]->setUniverse(universe);
    markGraph();
}

// ---- templates ----

void ZkCompositeController::addTemplate(const ZkControllerTemplate &controllerTemplate)
{
    // Template ids are unique within a composite; a duplicate warns and is not added.
    if (getControllerTemplateById(controllerTemplate.getId())) {
        ZkWarning(0, "ZkCompositeController::addTemplate: Template with name %s already exists. \n",
                  controllerTemplate.getId().c_str());
        return;
    }
    const size_t before = mTemplates.size();
    mTemplates.push_back(controllerTemplate);
    // The owner is set on the stored copy, and only if the push succeeded.
    if (mTemplates.size() > before)
        mTemplates.back().setOwner(this);
}

void ZkCompositeController::removeTemplate(const ZkControllerTemplate &controllerTemplate)
{
    for (auto it = mTemplates.begin(); it != mTemplates.end(); ++it) {
        // Matching is by id only, and only the first match is erased.
        if (it->getId() == controllerTemplate.getId()) {
            mTemplates.erase(it);
            return;
        }
    }
    ZkWarning(0, "ZkCompositeController::removeTemplate: Template with name %s doesn't exist. \n",
              controllerTemplate.getId().c_str());
}

const ZkControllerTemplate *ZkCompositeController::getControllerTemplate(int i) const
{
    return i >= 0 && i < getControllerTemplateCount() ? &mTemplates[i] : nullptr;
}

const ZkControllerTemplate *ZkCompositeController::getControllerTemplateById(const ZkID &id) const
{
    for (const ZkControllerTemplate &held : mTemplates)
        if (held.getId() == id)
            return &held;
    return nullptr;
}

ZkArray<ZkControllerTemplate> ZkCompositeController::getControllerTemplates(const ZkControllerBase &controller) const
{
    ZkArray<ZkControllerTemplate> result;
    // Templates are selected by the controller's class name and returned as copies.
    const ZkID type(controller.getClassName());
    for (const ZkControllerTemplate &held : mTemplates)
        if (held.getTypeId() == type)
            result.push_back(held);
    return result;
}

void ZkCompositeController::connectController(const ZkControllerTemplate &t, ZkControllerBase *first,
                                              ZkControllerBase *second)
{
    // The template does the work, with this composite given as the owner of what it connects.
    t.apply(first, second, this);
}

void ZkCompositeController::disconnectController(const ZkControllerTemplate &t, ZkControllerBase *first,
                                                 ZkControllerBase *second)
{
    t.remove(first, second, this);
}

} // namespace Zk
