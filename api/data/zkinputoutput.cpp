/*
 * Marks a port's owning controller dirty when a port notifies, and builds the four bool port
 * classes once in the library.
 */
#include "api/data/zkinputoutput.h"

namespace Zk {

void markOwnerDirty(const ZkData::FieldBase &field)
{
    // A field that is not a port fails the cast and changes nothing.
    const ZkInputOutputModifier *port = dynamic_cast<const ZkInputOutputModifier *>(&field);
    if (port)
        implementation::setControllerDirty(port->getOwner(), true);
}

void markOwnerDirty(const ZkData::Field<bool> &field)
{
    markOwnerDirty(static_cast<const ZkData::FieldBase &>(field));
}

template class ZkInputOutput<bool>;
template class ZkInput<bool>;
template class ZkOutput<bool>;
template class ZkParameter<bool>;

} // namespace Zk
