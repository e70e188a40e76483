#include "api/controllers/zkconnection.h"

#include <typeinfo>

#include "api/controllers/zkconnectionfunctors.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/data/zkinputoutput.h"
#include "api/data/zkpredeclaredfield.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

const char *fullIDText(const ZkData::FieldBase *field) { return field ? field->getFullID().c_str() : ""; }

} // namespace

ZkConnection::ZkConnection() {}

ZkConnection::ZkConnection(Output source, Input sink, bool feedback) : mFeedback(feedback), mType(kOrdinary)
{
    init(source, sink);
}

ZkConnection::~ZkConnection() { delete mFunctor; }

ZkConnectionFunctor *ZkConnection::createFunctor(ConnectionField source, ConnectionField sink)
{
    return implementation::createConnectionFunctor(source.getField(), sink.getField());
}

void ZkConnection::init(ConnectionField source, ConnectionField sink)
{
    mFunctor = createFunctor(source, sink);
    if (!mFunctor) {
        ZkFatalError(0, "ZkConnection: could not create connection from %s -> %s. Check that types match. \n",
                     fullIDText(source.getField()), fullIDText(sink.getField()));
        return;
    }
    mSourceController = mFunctor->getSourceController();
    mSinkController = mFunctor->getSinkController();
}

bool ZkConnection::areFieldsCompatible(Output source, Input sink)
{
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
    if (sink->getType() != mFunctor->getSinkField()->getType() || !mSinkController)
        return;
    // An input of the sink controller under its own identifier. The lookup
    // is the quiet one: an unsuitable field changes nothing and says nothing.
    ZkData::FieldBase **input = mSinkController->getInputContainer().findField(sink->getID());
    if (!input || *input != sink)
        return;
    ZkData::FieldBase *source = mFunctor->getSourceField();
    delete mFunctor;
    mFunctor = nullptr;
    init(Output(source), Input(sink));
}

namespace {

bool isPredeclared(const ZkData::FieldBase *field)
{
    return field && typeid(*field) == typeid(ZkData::PredeclaredField);
}

// The port a predeclared end stands for. A predeclared field without a field
// of its own first takes a copy of the other end's, which fixes its type; the
// port it holds then belongs to the controller whose port tree holds the
// predeclared field. Without a field (the other end cannot be copied) the
// predeclared field itself, which no copier accepts.
ZkData::FieldBase *concreteEnd(ZkData::FieldBase *predeclared, ZkData::FieldBase *other)
{
    if (predeclared->getChildren().empty() && other)
        predeclared->copyValue(*other);
    if (predeclared->getChildren().empty())
        return predeclared;
    ZkData::FieldBase *concrete = predeclared->getChildren()[0];
    ZkInputOutputModifier *port = dynamic_cast<ZkInputOutputModifier *>(concrete);
    ZkData::Container *kind = predeclared->getParent();
    ZkInputOutputContainer *tree = kind ? dynamic_cast<ZkInputOutputContainer *>(kind->getParent()) : nullptr;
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
    if (sourcePredeclared && sinkPredeclared) {
        ZkWarning(0, "ZkConnection: cannot create connection between 2 predeclared fields (%s->%s).\n",
                  from->getID().c_str(), to->getID().c_str());
        return nullptr;
    }
    if (sourcePredeclared)
        return new ZkConnection(Output(concreteEnd(from, to)), sink, feedback);
    if (sinkPredeclared)
        return new ZkConnection(source, Input(concreteEnd(to, from)), feedback);
    return new ZkConnection(source, sink, feedback);
}

} // namespace Zk
