#ifndef ZKCOMPOSITECONTROLLER_H
#define ZKCOMPOSITECONTROLLER_H

#include "api/controllers/zkconnection.h"
#include "api/controllers/zkcontrollertemplate.h"
#include "api/controllers/zksteppingcontroller.h"
#include "api/data/zkdelegatebase.h"
#include "api/foundation/zkarray.h"

namespace Zk {

class ZkUniverse;

// The connection that links an exposed port of a composite to its child's
// port: type 1 (composite input to child input), 2 (child output to
// composite output; always feedback) or 3 (composite parameter to child
// parameter).
class InternalConnection : public ZkConnection {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // The copier for the two ports (a pair without copier is the fatal error
    // of ZkConnection; if the handler returns, the connection copies
    // nothing), feedback for type 2, then the type.
    InternalConnection(ConnectionField source, ConnectionField sink, ZkConnection::eConnectionType type);
};

// A stepping controller that owns other controllers, the connections between
// their ports and a set of controller templates, and that exposes chosen
// ports of its children as ports of its own. Every assembly embeds one and
// drives its pre-step, step and post-step; the controller graph finds them
// all by walking the assemblies.
//
// The composite switches its children on and off through their Enable
// inputs: enabling it enables the children whose autoEnable is set (the
// start list), disabling it disables all of them, resetting it disables and
// resets every child and, when it is active, enables the start list again.
// It can follow one child's bool output to become done itself, and passes its
// universe down to its stepping children, whose step hooks it calls while
// they are active.
//
// Structural changes (children, connections, the universe) mark the
// controller graph for rebuild when the graph exists; the composite never
// creates the graph itself.
//
// A child being deleted leaves its composite first, and every connection
// that uses one of its ports is destroyed by the composite that owns it (or
// stops copying, when no composite owns it): no list keeps a dead child and
// no connection copies into a dead port.
class ZkCompositeController : public ZkSteppingController {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Stepping controller with every list empty.
    ZkCompositeController() {}
    // Empties the start list, destroys every owned connection, drops the
    // universe, then deletes every child in list order (a child composite
    // deletes its own children in turn).
    ~ZkCompositeController() override;

    const char *getClassName() const override { return "ZkCompositeController"; }

    // ---- children ----

    // Adopts child (unless it is a child already; a child of another
    // composite leaves that one first), lists it among the stepping children
    // with this composite's universe when it steps, marks the graph and
    // applies configureStartController. Null: nothing. This composite itself
    // or one that holds it: a warning and nothing.
    void addController(ZkControllerBase *child);
    // Releases child (owner null; universe null for a stepping child), marks
    // the graph and takes it off the start list. The child is not deleted;
    // connections that use its ports stay until it is deleted.
    void removeController(ZkControllerBase *child);
    const ZkArray<ZkControllerBase *> &getControllers() const { return mControllers; }
    int getControllerCount() const { return static_cast<int>(mControllers.size()); }
    // Null outside 0 to count - 1.
    ZkControllerBase *getController(int i) const;

    // ---- connections ----

    // A connection from output to input made by ZkConnectionFactory and
    // owned by this composite (it copies from now on); null when the factory
    // makes none or no value copier fits the two ports (after the factory's
    // message).
    ZkConnection *createConnection(Output output, Input input, bool feedback);
    // Takes connection over (it starts copying) and marks the graph; false
    // for null or a connection this composite owns already.
    bool addConnection(ZkConnection *connection);
    // Gives connection up (it stops copying; not deleted) and marks the
    // graph; false when this composite does not own it.
    bool removeConnection(ZkConnection *connection);
    // removeConnection, then deletes it and marks the graph. A connection
    // this composite does not own is left alone.
    void destroyConnection(ZkConnection *connection);
    const ZkArray<ZkConnection *> &getConnections() const { return mConnections; }
    int getConnectionCount() const { return static_cast<int>(mConnections.size()); }
    // Null outside 0 to count - 1.
    ZkConnection *getConnection(int i) const;

    // ---- exposed ports ----

    // Exposes childInput as this composite's input id: a new input of the
    // child port's type and current value (marking this composite dirty when
    // it changes) when makeUnique is set (under a name made unique among the
    // inputs: "id", "id(1)", ...) or when no input id exists; otherwise the
    // existing input id, so that several child inputs hang on one composite
    // input. Then an internal connection of type 1 from it to childInput.
    // Reusing an input of another value type converts where a conversion
    // exists, else reports the connection's fatal error and connects
    // nothing. A child field that is not a port (the invalid field of a
    // failed lookup) warns and exposes nothing.
    void addInput(const ZkID &id, Input childInput, bool makeUnique);
    // The same on the outputs; the internal connection runs from childOutput
    // to the composite's output, type 2 (feedback).
    void addOutput(const ZkID &id, Output childOutput, bool makeUnique);
    // The same on the parameters; type 3, from the composite's parameter to
    // childParameter.
    void addParameter(const ZkID &id, Parameter childParameter, bool makeUnique);
    // Destroys every owned connection whose source (inputs, parameters) or
    // sink (outputs) is the exposed port id, then deletes the port. Nothing
    // for an unknown id; a built-in port (Enable, Reset, Done, Active) is
    // not deleted (warning).
    void removeInput(const ZkID &id);
    void removeOutput(const ZkID &id);
    void removeParameter(const ZkID &id);

    // ---- activation of children ----

    // With child's autoEnable set: puts it on the start list (once) and sets
    // its Enable input to this composite's Enable input; otherwise takes it
    // off the start list. Null: nothing.
    void configureStartController(ZkControllerBase *child);
    // Every assignment of child's bool output outputId then calls
    // onDone(value). Nothing for null or a missing output (the debug
    // configuration warns about the lookup) or one that is not bool.
    void configureDoneController(ZkControllerBase *child, const ZkID &outputId);

    // Enable true for every child on the start list, in list order.
    void onActive() override;
    // Enable false for every child, in child order.
    void onInactive() override;
    // Enable false for every child, reset() of every child, then onActive()
    // when this composite is active.
    void onReset() override;
    // True: done() of this composite, then onInactive(). False: nothing.
    virtual void onDone(bool done);
    using ZkControllerBase::onDone;

    // ---- stepping ----

    // The same hook of every active stepping child, in list order.
    void preStep() override;
    void step() override;
    void postStep() override;
    // Nothing: a composite's work is its children's.
    void update() override {}
    // Stores the universe, passes it to every stepping child in list order
    // and marks the graph.
    void setUniverse(ZkUniverse *universe) override;

    // The holder of this composite (an assembly holds its own); public for
    // the assembly that embeds it.
    void _setOwner(ZkBase *owner) override { ZkControllerBase::_setOwner(owner); }

    // ---- templates ----

    // Holds a copy (owned by this composite) unless a template of that id is
    // held: then warns "ZkCompositeController::addTemplate: Template with
    // name <id> already exists. " and adds nothing.
    void addTemplate(const ZkControllerTemplate &controllerTemplate);
    // Drops the held template of that id; without one warns
    // "ZkCompositeController::removeTemplate: Template with name <id>
    // doesn't exist. ".
    void removeTemplate(const ZkControllerTemplate &controllerTemplate);
    int getControllerTemplateCount() const { return static_cast<int>(mTemplates.size()); }
    const ZkArray<ZkControllerTemplate> &getControllerTemplates() const { return mTemplates; }
    // Null outside 0 to count - 1.
    const ZkControllerTemplate *getControllerTemplate(int i) const;
    // Null when no template has that id.
    const ZkControllerTemplate *getControllerTemplateById(const ZkID &id) const;
    // Copies of the held templates made for controller's class, in order.
    ZkArray<ZkControllerTemplate> getControllerTemplates(const ZkControllerBase &controller) const;
    // The template's apply (or remove) with the two controllers in this
    // composite.
    void connectController(const ZkControllerTemplate &t, ZkControllerBase *first, ZkControllerBase *second);
    void disconnectController(const ZkControllerTemplate &t, ZkControllerBase *first, ZkControllerBase *second);

protected:
    // An internal connection owned by this composite; null when no value
    // copier fits the two ports (after the fatal error).
    ZkConnection *createInternalConnection(ConnectionField source, ConnectionField sink,
                                           ZkConnection::eConnectionType type);

private:
    ZkCompositeController(const ZkCompositeController &) = delete;
    ZkCompositeController &operator=(const ZkCompositeController &) = delete;

    // The exposed port id in container, made when makeUnique or absent; null
    // when childField is not a port or memory runs out.
    ZkData::FieldBase *exposedPort(ZkData::Container &container, int kind, const ZkID &id,
                                   ZkData::FieldBase *childField, bool makeUnique, const char *who);
    // Destroys the owned connections whose source (or sink) field is port,
    // then deletes the port when it is one this composite made.
    void removeExposedPort(ZkData::Container &container, const ZkID &id, bool matchSink, const char *who);
    static void markGraph();

    ZkArray<ZkControllerBase *> mControllers;
    ZkArray<ZkSteppingController *> mSteppingControllers;
    ZkArray<ZkConnection *> mConnections;
    ZkArray<ZkControllerTemplate> mTemplates;
    ZkArray<ZkControllerBase *> mStartControllers;
    // The handles of the onDone callbacks on children's Done outputs,
    // switched off when this composite dies (a removed child outlives it).
    ZkArray<ZkData::DelegateConnection> mDoneConnections;
};

} // namespace Zk

#endif
