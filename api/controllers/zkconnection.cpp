/*
 * Implements ZkConnection and its factory. A connection asks createConnectionFunctor for a value
 * copier on its two ports, takes the source and sink controllers from that copier and registers
 * itself with both (attach). The destructor and _release undo this (detach) and delete the copier.
 * setOwner only switches the copier's automatic copying on or off. changeSink and
 * restoreConnection rebuild the copier in place by detaching, deleting it and calling init again.
 * closesLoop walks the controllers to keep ordinary connections acyclic, and the factory turns a
 * predeclared end into a concrete port before constructing.
 */
#include "api/controllers/zkconnection.h"

#include <algorithm>

#include <typeinfo>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkconnectionfunctors.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/data/zkinputoutput.h"
#include "api/data/zkpredeclaredfield.h"
#include "api/data/zkfieldvisitor.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkbasereference.h"

namespace Zk {

namespace {

// A null field gives empty text, so the fatal message can still be formatted when a port is
// missing.
const char *fullIDText(const ZkData::FieldBase *field) { return field ? field->getFullID().c_str() : ""; }

// Whether field is the port that the controller's container of one kind
// holds under the field's own identifier. The lookup is the quiet one: a
// missing port gives no message.
bool holds(ZkData::Container &kind, ZkData::FieldBase *field)
{
    // A port of the same identifier that is a different field gives false, because the found entry
    // must be this very field.
    ZkData::FieldBase **found = kind.findField(field->getID());
    return found != kind.getChildren().end() && *found == field;
}

} // namespace

ZkConnection::ZkConnection() {}

ZkConnection::ZkConnection(Output source, Input sink, bool feedback) : mFeedback(feedback), mType(kOrdinary)
{
    init(source, sink);
}

ZkConnection::~ZkConnection()
{
    // Detaching first keeps the controllers from holding a pointer to a connection that is being
    // destroyed.
    detachControllers();
    delete mFunctor;
}

void ZkConnection::attachControllers()
{
    if (mSourceController)
        mSourceController->_attachConnection(this);
    if (mSinkController)
        mSinkController->_attachConnection(this);
}

void ZkConnection::detachControllers()
{
    if (mSourceController)
        mSourceController->_detachConnection(this);
    if (mSinkController)
        mSinkController->_detachConnection(this);
}

bool ZkConnection::closesLoop(const ZkControllerBase *source, const ZkControllerBase *sink)
{
    // With a missing end there is no graph to walk, so no loop is reported.
    if (!source || !sink)
        return false;
    // Depth first from sink over the successors the controller graph orders
    // by: sinks of ordinary connections and a composite's children.
    ZkArray<const ZkControllerBase *> stack, seen;
    // The walk starts at sink because the new edge source to sink closes a loop exactly when
    // source is reachable from sink. For example, if A to B exists and closesLoop(B, A) is asked,
    // the walk starts at A, pushes B and pops the source. When source equals sink, the first pop
    // already matches.
    stack.push_back(sink);
    while (!stack.empty()) {
        const ZkControllerBase *node = stack.back();
        stack.pop_back();
        if (node == source)
            return true;
        // Controllers reached along two paths are expanded once, which bounds the walk by the
        // number of controllers.
        if (std::find(seen.begin(), seen.end(), node) != seen.end())
            continue;
        const size_t before = seen.size();
        seen.push_back(node);
        // A push that did not grow the array means it could not allocate, so the walk gives up and
        // reports no loop.
        if (seen.size() == before)
            return false; // out of memory, reported by the array
        // Only edges leaving this node count. A feedback edge and a released connection without
        // ports put no order between controllers.
        for (const ZkConnection *c : node->mConnections)
            if (c->getSourceController() == node && !c->isFeedback() && c->getSinkController() &&
                c->getSourceField() && c->getSinkField())
                stack.push_back(c->getSinkController());
        // A composite comes before its children, so its children are its successors as well.
        if (const ZkCompositeController *composite = dynamic_cast<const ZkCompositeController *>(node))
            for (const ZkControllerBase *child : composite->getControllers())
                stack.push_back(child);
    }
    return false;
}

void ZkConnection::_release()
{
    // After this, the null controllers make a later destructor detach nothing, and the null copier
    // is not deleted twice.
    detachControllers();
    delete mFunctor;
    mFunctor = nullptr;
    mSourceController = nullptr;
    mSinkController = nullptr;
}

ZkConnectionFunctor *ZkConnection::createFunctor(ConnectionField source, ConnectionField sink)
{
    return implementation::createConnectionFunctor(source.getField(), sink.getField());
}

void ZkConnection::init(ConnectionField source, ConnectionField sink)
{
    // The controllers are cleared first, so a failure below leaves a connection without
    // controllers.
    mSourceController = nullptr;
    mSinkController = nullptr;
    mFunctor = createFunctor(source, sink);
    if (!mFunctor) {
        ZkFatalError(0, "ZkConnection: could not create connection from %s -> %s. Check that types match. \n",
                     fullIDText(source.getField()), fullIDText(sink.getField()));
        return;
    }
    // The controllers come from the copier, which knows the ports' owners after any conversion.
    mSourceController = mFunctor->getSourceController();
    mSinkController = mFunctor->getSinkController();
    attachControllers();
}

bool ZkConnection::areFieldsCompatible(Output source, Input sink)
{
    // The trial copier is built as a real one would be and is discarded, so nothing is reported
    // and nothing stays attached.
    ZkConnectionFunctor *trial = createFunctor(source, sink);
    if (!trial)
        return false;
    delete trial;
    return true;
}

void ZkConnection::transferValue()
{
    if (mFunctor)
        mFunctor->transfer();
}

void ZkConnection::setOwner(ZkCompositeController *owner)
{
    mOwner = owner;
    // The owner is stored even without a copier; only the copying switch needs one.
    if (!mFunctor)
        return;
    if (owner)
        mFunctor->connect();
    else
        mFunctor->disconnect();
}

ZkData::FieldBase *ZkConnection::getSourceField() const { return mFunctor ? mFunctor->getSourceField() : nullptr; }

ZkData::FieldBase *ZkConnection::getSinkField() const { return mFunctor ? mFunctor->getSinkField() : nullptr; }

ZkID ZkConnection::getSourceFullID() const
{
    return mFunctor ? mFunctor->getSourceField()->getFullID() : ZkID::INVALID;
}

ZkID ZkConnection::getSinkFullID() const { return mFunctor ? mFunctor->getSinkField()->getFullID() : ZkID::INVALID; }

void ZkConnection::changeSink(ZkData::FieldBase *sink)
{
    if (!mFunctor || !sink || sink == mFunctor->getSinkField())
        return;
    // The new sink must have the old sink's exact value type and belong to a known sink
    // controller.
    if (sink->getType() != mFunctor->getSinkField()->getType() || !mSinkController)
        return;
    // An unsuitable field changes nothing and says nothing.
    if (!holds(mSinkController->getInputContainer(), sink))
        return;
    // The source field is read before the copier that holds it is deleted.
    ZkData::FieldBase *source = mFunctor->getSourceField();
    detachControllers();
    delete mFunctor;
    mFunctor = nullptr;
    // The old source is paired with the new sink. The new copier is never handed an owner here, so
    // it copies from now on whatever the current owner.
    init(Output(source), Input(sink));
}

namespace {

// The port of controller whose full identifier is id, or whose full
// identifier's text equals id's ignoring case; null when there is none.
ZkData::FieldBase *connectionFindPort(ZkControllerBase &controller, const ZkID &id)
{
    ZkData::InputOutputVisitor visitor(id, 0);
    controller.getFieldsContainer().accept(visitor);
    return visitor.getFoundField();
}

} // namespace

void ZkConnection::restoreConnection(ZkBaseReference source, ZkBaseReference sink, ZkID sourceField, ZkID sinkField,
                                     ZkBase *root)
{
    ZkControllerBase *from = dynamic_cast<ZkControllerBase *>(source.parse(root, nullptr));
    ZkControllerBase *to = dynamic_cast<ZkControllerBase *>(sink.parse(root, nullptr));
    // Both ends are checked before returning, so a pair that fails at both ends gives both
    // warnings.
    if (!from)
        ZkWarning(0, "ZkControllerPersistence: Could not restore connection from %s .\n", source.getPath().c_str());
    if (!to)
        ZkWarning(0, "ZkControllerPersistence: Could not restore connection to %s .\n", sink.getPath().c_str());
    if (!from || !to)
        return;

    ZkData::FieldBase *sourcePort = connectionFindPort(*from, sourceField);
    ZkData::FieldBase *sinkPort = connectionFindPort(*to, sinkField);
    if (!sourcePort)
        ZkWarning(0, "ZkControllerPersistence: Source field %s : %s could not be found. \n", from->getName(),
                  sourceField.c_str());
    if (!sinkPort)
        ZkWarning(0, "ZkControllerPersistence: Sink field %s : %s could not be found. \n", to->getName(),
                  sinkField.c_str());
    if (!sourcePort || !sinkPort)
        return;

    // A connection restored twice keeps one copier.
    detachControllers();
    delete mFunctor;
    mFunctor = nullptr;
    init(Output(sourcePort), Input(sinkPort));
    // Only a connection still of type 4 derives its type; a failed init keeps the type and
    // feedback flag as they were.
    if (!mFunctor || mType != kRestored)
        return;

    // The pairs are tried in order. For example, an input of from and an input of to give type 1.
    // A pair matching none of the four keeps type 4.
    if (holds(from->getInputContainer(), sourcePort) && holds(to->getInputContainer(), sinkPort)) {
        mFeedback = false;
        mType = kCompositeInput;
    } else if (holds(from->getOutputContainer(), sourcePort) && holds(to->getOutputContainer(), sinkPort)) {
        mFeedback = true;
        mType = kCompositeOutput;
    } else if (holds(from->getParameterContainer(), sourcePort) && holds(to->getParameterContainer(), sinkPort)) {
        mType = kCompositeParameter;
    } else if (holds(from->getOutputContainer(), sourcePort) && holds(to->getInputContainer(), sinkPort)) {
        mType = kOrdinary;
    } else {
        mFeedback = true;
        ZkWarning(0, "Unknown type of connection encountered.\n");
    }
}

namespace {

bool isPredeclared(const ZkData::FieldBase *field)
{
    // The comparison is exact, so a class derived from PredeclaredField is not treated as
    // predeclared.
    return field && typeid(*field) == typeid(ZkData::PredeclaredField);
}

// The port a predeclared end stands for. A predeclared field without a field
// of its own first takes a copy of the other end's, which fixes its type; the
// port it holds then belongs to the controller whose port tree holds the
// predeclared field. Without a field (the other end cannot be copied) the
// predeclared field itself, which no copier accepts.
ZkData::FieldBase *concreteEnd(ZkData::FieldBase *predeclared, ZkData::FieldBase *other)
{
    // The other end is copied only when the predeclared field holds nothing yet, so an earlier
    // connection's type stays fixed.
    if (predeclared->getChildren().empty() && other)
        predeclared->copyValue(*other);
    if (predeclared->getChildren().empty())
        return predeclared;
    ZkData::FieldBase *concrete = predeclared->getChildren()[0];
    ZkInputOutputModifier *port = dynamic_cast<ZkInputOutputModifier *>(concrete);
    ZkData::Container *kind = predeclared->getParent();
    // The predeclared field's parent is a container of one kind, whose parent is the controller's
    // port tree.
    ZkInputOutputContainer *tree = kind ? dynamic_cast<ZkInputOutputContainer *>(kind->getParent()) : nullptr;
    // The concrete port takes that tree's owner, so the copier finds the right controller for this
    // end.
    if (port && tree)
        port->setOwner(tree->getOwner());
    return concrete;
}

} // namespace

ZkConnection *ZkConnectionFactory::create(Output source, Input sink, bool feedback)
{
    ZkData::FieldBase *from = source.getField();
    ZkData::FieldBase *to = sink.getField();
    const bool sourcePredeclared = isPredeclared(from);
    const bool sinkPredeclared = isPredeclared(to);
    // Two predeclared ends give neither a type to copy from, so no connection is made.
    if (sourcePredeclared && sinkPredeclared) {
        ZkWarning(0, "ZkConnection: cannot create connection between 2 predeclared fields (%s->%s).\n",
                  from->getID().c_str(), to->getID().c_str());
        return nullptr;
    }
    // Only one end can be predeclared here; it is resolved against the other end's field before
    // construction.
    if (sourcePredeclared)
        return new ZkConnection(Output(concreteEnd(from, to)), sink, feedback);
    if (sinkPredeclared)
        return new ZkConnection(source, Input(concreteEnd(to, from)), feedback);
    return new ZkConnection(source, sink, feedback);
}

} // namespace Zk
