#ifndef ZKCONNECTIONFUNCTOR_H
#define ZKCONNECTIONFUNCTOR_H

#include "api/data/zkfieldbase.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

class ZkControllerBase;

// The value copier of one connection: it watches the source port and makes
// the sink port's value follow it, as a plain copy, a numeric conversion or
// text. A connection creates and owns its functor. The automatic transfer on
// every change of the source is on from creation until disconnect; connect
// turns it on again; transfer copies now whatever the switch says.
class ZkConnectionFunctor {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkConnectionFunctor() {}
    // Ends the automatic transfer.
    virtual ~ZkConnectionFunctor() {}

    // The controllers that own the two ports (null for a port without one).
    virtual ZkControllerBase *getSourceController() const = 0;
    virtual ZkControllerBase *getSinkController() const = 0;
    virtual ZkData::FieldBase *getSourceField() const = 0;
    virtual ZkData::FieldBase *getSinkField() const = 0;
    // Makes the sink's value follow the source's now.
    virtual void transfer() = 0;
    // Switches the automatic transfer off and on again.
    virtual void disconnect() = 0;
    virtual void connect() = 0;

private:
    ZkConnectionFunctor(const ZkConnectionFunctor &) = delete;
    ZkConnectionFunctor &operator=(const ZkConnectionFunctor &) = delete;
};

} // namespace Zk

#endif
