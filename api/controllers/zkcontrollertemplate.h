#ifndef ZKCONTROLLERTEMPLATE_H
#define ZKCONTROLLERTEMPLATE_H

#include "api/controllers/zkconnectiontemplate.h"
#include "api/foundation/zkarray.h"

namespace Zk {

class ZkCompositeController;
class ZkControllerBase;

// How two controllers are wired together, as a list of connection templates
// that name ports by full identifier: taken from the live connections of a
// composite (createFromControllers), held by value in a composite under its
// id, and applied to (or removed from) another pair of controllers of the
// same kinds inside a composite. The type id names the kind of controller the
// template is made for (the class name of its first controller).
class ZkControllerTemplate {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Empty list, default ids, no owner.
    ZkControllerTemplate() {}
    ZkControllerTemplate(const ZkID &id, const ZkID &typeId) : mId(id), mTypeId(typeId) {}
    // Copies list, ids and owner; the copy owns its connection templates.
    ZkControllerTemplate(const ZkControllerTemplate &other);
    // Copies list, ids and owner; the copied connection templates keep the
    // owner they had.
    ZkControllerTemplate &operator=(const ZkControllerTemplate &other);
    virtual ~ZkControllerTemplate() {}

    // A template named id for first's class: one connection template per
    // connection of composite from first to second (type 0) or from second
    // to first (type 1), in the composite's order, duplicates once.
    static ZkControllerTemplate createFromControllers(const ZkID &id, const ZkControllerBase &first,
                                                      const ZkControllerBase &second,
                                                      const ZkCompositeController &composite);

    // Appends a copy owned by this template, unless an equal one is held.
    void addConnection(const ZkConnectionTemplate &connection);
    void addConnection(const ZkID &sourceId, const ZkID &sinkId, bool feedback,
                       ZkConnectionTemplate::eConnectionTemplateType type);
    // Removes the first equal connection template; nothing when none is.
    void removeConnection(const ZkConnectionTemplate &connection);
    void removeConnection(const ZkID &sourceId, const ZkID &sinkId, bool feedback,
                          ZkConnectionTemplate::eConnectionTemplateType type);
    const ZkArray<ZkConnectionTemplate> &getConnectionTemplates() const { return mConnections; }

    // Every connection template's apply, or remove, in list order.
    void apply(ZkControllerBase *first, ZkControllerBase *second, ZkCompositeController *composite) const;
    void remove(ZkControllerBase *first, ZkControllerBase *second, ZkCompositeController *composite) const;

    const ZkID &getId() const { return mId; }
    void setId(const ZkID &id) { mId = id; }
    const ZkID &getTypeId() const { return mTypeId; }
    void setTypeId(const ZkID &typeId) { mTypeId = typeId; }
    ZkCompositeController *getOwner() const { return mOwner; }
    void setOwner(ZkCompositeController *owner) { mOwner = owner; }

private:
    ZkArray<ZkConnectionTemplate> mConnections;
    ZkID mId;
    ZkID mTypeId;
    ZkCompositeController *mOwner = nullptr;
};

} // namespace Zk

#endif
