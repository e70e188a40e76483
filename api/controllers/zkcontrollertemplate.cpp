/*
 * Builds, edits and applies controller templates. createFromControllers turns the connections that
 * join two controllers in a composite into connection templates, with the direction stored as the
 * type. addConnection keeps the list free of duplicates, removeConnection drops the first equal
 * entry, and apply and remove hand each entry in turn the same controller pair and composite. A
 * copy made by construction re-points every copied entry's owner to itself; assignment copies the
 * entries without touching their owner.
 */
#include "api/controllers/zkcontrollertemplate.h"

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkconnection.h"

namespace Zk {

ZkControllerTemplate::ZkControllerTemplate(const ZkControllerTemplate &other)
    : mConnections(other.mConnections), mId(other.mId), mTypeId(other.mTypeId), mOwner(other.mOwner)
{
    // The copied entries still point at other as their owner until this loop re-owns them.
    for (ZkConnectionTemplate &connection : mConnections)
        connection.setOwner(this);
}

ZkControllerTemplate &ZkControllerTemplate::operator=(const ZkControllerTemplate &other)
{
    if (this == &other)
        return *this;
    mConnections = other.mConnections;
    mId = other.mId;
    mTypeId = other.mTypeId;
    mOwner = other.mOwner;
    return *this;
}

ZkControllerTemplate ZkControllerTemplate::createFromControllers(const ZkID &id, const ZkControllerBase &first,
                                                                 const ZkControllerBase &second,
                                                                 const ZkCompositeController &composite)
{
    // The type id is first's class name, so the template names the kind of its first controller.
    ZkControllerTemplate result(id, ZkID(first.getClassName()));
    for (const ZkConnection *connection : composite.getConnections()) {
        // Connections of any other pair are ignored; each kept one records its source and sink
        // full identifiers as they stand, with the direction in the type.
        if (connection->getSourceController() == &first && connection->getSinkController() == &second)
            result.addConnection(connection->getSourceFullID(), connection->getSinkFullID(), connection->isFeedback(),
                                 ZkConnectionTemplate::kFirstToSecond);
        else if (connection->getSourceController() == &second && connection->getSinkController() == &first)
            result.addConnection(connection->getSourceFullID(), connection->getSinkFullID(), connection->isFeedback(),
                                 ZkConnectionTemplate::kSecondToFirst);
    }
    return result;
}

void ZkControllerTemplate::addConnection(const ZkConnectionTemplate &connection)
{
    // A duplicate, by the connection templates' equality, is dropped, so a connection repeated in
    // the composite is listed once.
    for (const ZkConnectionTemplate &held : mConnections)
        if (held == connection)
            return;
    const size_t before = mConnections.size();
    mConnections.push_back(connection);
    // The owner is set only when push_back grew the list, so an append that failed never re-owns
    // the last entry already held.
    if (mConnections.size() > before)
        mConnections.back().setOwner(this);
}

void ZkControllerTemplate::addConnection(const ZkID &sourceId, const ZkID &sinkId, bool feedback,
                                         ZkConnectionTemplate::eConnectionTemplateType type)
{
    addConnection(ZkConnectionTemplate(sourceId, sinkId, feedback, type));
}

void ZkControllerTemplate::removeConnection(const ZkConnectionTemplate &connection)
{
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
        if (*it == connection) {
            // Returning right after erase removes only the first equal entry and never advances
            // the invalidated iterator.
            mConnections.erase(it);
            return;
        }
    }
}

void ZkControllerTemplate::removeConnection(const ZkID &sourceId, const ZkID &sinkId, bool feedback,
                                            ZkConnectionTemplate::eConnectionTemplateType type)
{
    removeConnection(ZkConnectionTemplate(sourceId, sinkId, feedback, type));
}

void ZkControllerTemplate::apply(ZkControllerBase *first, ZkControllerBase *second,
                                 ZkCompositeController *composite) const
{
    for (const ZkConnectionTemplate &connection : mConnections)
        connection.apply(first, second, composite);
}

void ZkControllerTemplate::remove(ZkControllerBase *first, ZkControllerBase *second,
                                  ZkCompositeController *composite) const
{
    for (const ZkConnectionTemplate &connection : mConnections)
        connection.remove(first, second, composite);
}

} // namespace Zk
