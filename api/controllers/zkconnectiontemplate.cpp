/*
 * Turns a stored connection recipe into a live connection between two controllers, and undoes it.
 * apply picks source and sink by the template's direction, finds the two ports by full identifier,
 * asks the composite to create the connection and copies the current value once. remove searches
 * the composite's connections for one with the same controllers, direction and identifiers, and
 * destroys it.
 */
#include "api/controllers/zkconnectiontemplate.h"

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkconnection.h"
#include "api/data/zkfieldvisitor.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// The port of container whose full identifier is id (exact match), or null.
ZkData::FieldBase *connectionTemplateFindPort(ZkData::Container &container, const ZkID &id)
{
    ZkData::InputOutputVisitor visitor(id, 1);
    container.accept(visitor);
    return visitor.getFoundField();
}

// An empty name for a null controller keeps the warning's %s from ever receiving null.
const char *connectionTemplateNameOf(const ZkControllerBase *controller)
{
    return controller ? controller->getName() : "";
}

} // namespace

bool ZkConnectionTemplate::operator==(const ZkConnectionTemplate &other) const
{
    return mSinkID == other.mSinkID && mSourceID == other.mSourceID && mFeedback == other.mFeedback &&
           mType == other.mType;
}

void ZkConnectionTemplate::apply(ZkControllerBase *first, ZkControllerBase *second,
                                 ZkCompositeController *composite) const
{
    ZkControllerBase *source;
    ZkControllerBase *sink;
    // Only the two known directions get past here; any other type returns before any port is
    // searched.
    if (mType == kFirstToSecond) {
        source = first;
        sink = second;
    } else if (mType == kSecondToFirst) {
        source = second;
        sink = first;
    } else {
        return;
    }
    // A null controller leaves its port null, so it ends in the same warning as a port that is not
    // found.
    ZkData::FieldBase *from = source ? connectionTemplateFindPort(source->getOutputContainer(), mSourceID) : nullptr;
    ZkData::FieldBase *to = sink ? connectionTemplateFindPort(sink->getInputContainer(), mSinkID) : nullptr;
    if (!from || !to || !composite) {
        ZkWarning(0, "ZkConnectionTemplate::apply: Could not connect %s.%s to %s.%s. \n",
                  connectionTemplateNameOf(source), mSourceID.c_str(), connectionTemplateNameOf(sink), mSinkID.c_str());
        return;
    }
    ZkConnection *connection = composite->createConnection(Output(from), Input(to), mFeedback);
    // The sink starts from the source's present value, not the next change.
    if (connection)
        connection->transferValue();
}

void ZkConnectionTemplate::remove(ZkControllerBase *first, ZkControllerBase *second,
                                  ZkCompositeController *composite) const
{
    // Unlike apply, an unusable argument or type returns without a warning.
    if (!composite || (mType != kFirstToSecond && mType != kSecondToFirst))
        return;
    ZkControllerBase *source = mType == kFirstToSecond ? first : second;
    ZkControllerBase *sink = mType == kFirstToSecond ? second : first;
    const ZkArray<ZkConnection *> &connections = composite->getConnections();
    // The loop returns right after the first destroy, so at most one connection goes per call even
    // when several match.
    for (ZkConnection *connection : connections) {
        // A connection without copier never matches.
        if (!connection->getSourceField() || connection->getSourceController() != source || connection->getSinkController() != sink)
            continue;
        // These are the same full identifiers that apply searched for, so a connection made by
        // apply matches here.
        if (!(connection->getSourceFullID() == mSourceID) || !(connection->getSinkFullID() == mSinkID))
            continue;
        composite->destroyConnection(connection);
        return;
    }
}

} // namespace Zk
