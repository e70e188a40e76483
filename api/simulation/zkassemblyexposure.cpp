// The exposure of children's controller ports through the assembly tree
// (zkexposedfields.h).

#include <string>

#include "api/controllers/zkcompositecontroller.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstringutils.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkexposedfields.h"

namespace Zk {

bool gAssemblyBase_EnableFieldsAutoExposure = true;

ZkAssemblyBase::ExposedFields::~ExposedFields()
{
    // The port is the assembly's own making; a record rebuilt over a field
    // that is not deletable (a built-in port) leaves it where it is.
    ZkData::FieldBase *port = mExposed.getField();
    if (port && port->isValid() && port->isDeletable())
        delete port;
}

namespace {

// The container of the composite's ports of that kind; null for another kind.
ZkData::Container *portsOf(ZkCompositeController &controller, int kind)
{
    switch (kind) {
    case ConnectionField::kInput:
        return &controller.getInputContainer();
    case ConnectionField::kOutput:
        return &controller.getOutputContainer();
    case ConnectionField::kParameter:
        return &controller.getParameterContainer();
    default:
        return nullptr;
    }
}

// Whether field is the port that ports holds under the field's identifier.
// The lookup is the quiet one: a missing identifier says nothing.
bool holdsPort(ZkData::Container &ports, const ZkData::FieldBase *field)
{
    ZkData::FieldBase **found = ports.findField(field->getID());
    return found != ports.getChildren().end() && *found == field;
}

#if defined(ZK_DEBUG)
// The id asked for, or its unique form ("speed(2)" for "speed").
bool carriesID(const ZkData::FieldBase &port, const ZkID &asked)
{
    const std::string got = port.getID().c_str();
    const std::string wanted = asked.c_str();
    if (got == wanted)
        return true;
    return ZkStringUtils::UniqueNamesCollection::hasAppendedNumber(got) &&
           ZkStringUtils::UniqueNamesCollection::trimAppendedNumber(got) ==
               ZkStringUtils::UniqueNamesCollection::trimAppendedNumber(wanted);
}
#endif

} // namespace

const ZkAssemblyBase::ExposedFields *ZkAssemblyBase::_getExposedFields(int index) const
{
    return index >= 0 && index < _getExposedFieldsCount() ? mExposedFields[index] : nullptr;
}

int ZkAssemblyBase::findExposedFields(const ZkData::FieldBase *childField) const
{
    for (size_t i = 0; i < mExposedFields.size(); ++i)
        if (mExposedFields[i]->getChildField().getField() == childField)
            return static_cast<int>(i);
    return -1;
}

void ZkAssemblyBase::_exposeChildField(ZkAssemblyBase *assembly, ConnectionField child)
{
    if (assembly)
        assembly->_exposeChildField(child);
}

void ZkAssemblyBase::_unexposeChildField(ZkAssemblyBase *assembly, ConnectionField child)
{
    if (assembly)
        assembly->_unexposeChildField(child);
}

void ZkAssemblyBase::_rebuildExposedFieldsArray(ZkAssemblyBase *assembly, ZkArray<ZkData::FieldBase *> fields)
{
    if (assembly)
        assembly->_rebuildExposedFieldsArray(fields);
}

void ZkAssemblyBase::_exposeChildField(ConnectionField child)
{
    if (!gAssemblyBase_EnableFieldsAutoExposure)
        return;
    ZkData::FieldBase *field = child.getField();
    if (!field || !field->isValid()) {
        ZkWarning(0, "_exposeField called with a null field.\n");
        return;
    }
    if (findExposedFields(field) >= 0) {
        ZkWarning(0, "_exposeField called with a field that is already exposed.\n");
        return;
    }
    const int kind = child.getKind();
    ZkData::Container *ports = portsOf(mController, kind);
    if (!ports) {
        ZkWarning(0, "_exposeField called with a field of port kind %d; the kinds are 1 input, 2 output and 3 "
                     "parameter.\n",
                  kind);
        return;
    }
    // Room for the record first: a port made without its record would be
    // nobody's to delete.
    if (!reserveOneMore(mExposedFields)) {
        ZkWarning(0, "ZkAssemblyBase::_exposeChildField: out of memory; %s not exposed.\n", field->getID().c_str());
        return;
    }

    // The add call makes the port the last child of its container and its
    // internal connection the last of the composite's; when it makes no
    // port (not a port of a controller, memory), the counts tell, and the
    // last child is somebody else's.
    const size_t portsBefore = ports->getChildren().size();
    const int connectionsBefore = mController.getConnectionCount();
    const ZkID id = field->getID();
    switch (kind) {
    case ConnectionField::kInput:
        mController.addInput(id, Input(field), true);
        break;
    case ConnectionField::kOutput:
        mController.addOutput(id, Output(field), true);
        break;
    default:
        mController.addParameter(id, Parameter(field), true);
        break;
    }
    if (ports->getChildren().size() != portsBefore + 1)
        return;
    ZkData::FieldBase *exposed = ports->getChildren().back();
#if defined(ZK_DEBUG)
    ZkAssert(carriesID(*exposed, id), "ZkAssemblyBase::_exposeChildField: the new port %s does not carry the id %s.\n",
             exposed->getID().c_str(), id.c_str());
#endif
    ZkConnection *connection =
        mController.getConnectionCount() == connectionsBefore + 1 ? mController.getConnection(connectionsBefore) : nullptr;
    if (!connection) {
        // The connection's own report has been made: a port through which
        // no value would pass is not kept.
        delete exposed;
        return;
    }
    // The input's one value path: feedback, as the outputs' always are.
    if (kind == ConnectionField::kInput)
        connection->setFeedback(true);

    ExposedFields *record = new ExposedFields(ConnectionField(field, kind), ConnectionField(exposed, kind));
    if (!record) {
        ZkWarning(0, "ZkAssemblyBase::_exposeChildField: out of memory; %s not exposed.\n", id.c_str());
        mController.destroyConnection(connection);
        delete exposed;
        return;
    }
    record->ref();
    mExposedFields.push_back(record);

    if (mParent && _shouldPropagateFieldsToParent())
        mParent->_exposeChildField(ConnectionField(exposed, kind));
}

void ZkAssemblyBase::_unexposeChildField(ConnectionField child)
{
    if (!gAssemblyBase_EnableFieldsAutoExposure)
        return;
    const int index = findExposedFields(child.getField());
    if (index < 0) {
        ZkWarning(0, "_unexposeField called with a field that was not previously exposed.\n");
        return;
    }
    withdrawExposedFields(index, true);
}

void ZkAssemblyBase::withdrawExposedFields(int index, bool followRules)
{
    ExposedFields *record = mExposedFields[index];
    const ZkData::FieldBase *childField = record->getChildField().getField();
    const ZkData::FieldBase *exposed = record->getExposedField().getField();

    // Destroying takes a connection out of the list, so the index stays
    // then. Only pointers are compared: a child port that died before (its
    // controller deleted) is not read.
    const ZkArray<ZkConnection *> &connections = mController.getConnections();
    for (size_t i = 0; i < connections.size();) {
        ZkConnection *connection = connections[i];
        const ZkData::FieldBase *source = connection->getSourceField();
        const ZkData::FieldBase *sink = connection->getSinkField();
        if (source == childField || source == exposed || sink == childField || sink == exposed)
            mController.destroyConnection(connection);
        else
            ++i;
    }

    if (mParent) {
        if (followRules && !mDestroying && _shouldPropagateFieldsToParent()) {
            mParent->_unexposeChildField(record->getExposedField());
        } else {
            // The port dies with the record: no record above keeps it.
            mParent->withdrawHeldExposure(exposed);
        }
    }

    // The parent's withdrawal touches only its own list; the record is found
    // again all the same.
    for (size_t i = 0; i < mExposedFields.size(); ++i) {
        if (mExposedFields[i] == record) {
            mExposedFields.erase(mExposedFields.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    }
    record->unref();
}

void ZkAssemblyBase::withdrawHeldExposure(const ZkData::FieldBase *childField)
{
    const int index = findExposedFields(childField);
    if (index >= 0)
        withdrawExposedFields(index, false);
}

void ZkAssemblyBase::releaseExposedFields()
{
    while (!mExposedFields.empty())
        withdrawExposedFields(_getExposedFieldsCount() - 1, false);
}

void ZkAssemblyBase::_setParent(ZkAssemblyBase *parent)
{
    if (parent == mParent)
        return;
    if (mParent) {
        if (mDestroying) {
            // The assembly's kind has gone, and its ports follow: whatever
            // the parent holds on them goes, whatever the switch says.
            for (size_t i = 0; i < mExposedFields.size(); ++i)
                mParent->withdrawHeldExposure(mExposedFields[i]->getExposedField().getField());
        } else if (gAssemblyBase_EnableFieldsAutoExposure && _shouldPropagateFieldsToParent()) {
            for (size_t i = 0; i < mExposedFields.size(); ++i)
                mParent->_unexposeChildField(mExposedFields[i]->getExposedField());
        }
    }
    mParent = parent;
    if (mParent && !mDestroying && gAssemblyBase_EnableFieldsAutoExposure && _shouldPropagateFieldsToParent()) {
        for (size_t i = 0; i < mExposedFields.size(); ++i)
            mParent->_exposeChildField(mExposedFields[i]->getExposedField());
    }
}

void ZkAssemblyBase::_rebuildExposedFieldsArray(ZkArray<ZkData::FieldBase *> fields)
{
    if (!gAssemblyBase_EnableFieldsAutoExposure)
        return;
    for (ZkData::FieldBase *f : fields) {
        if (!f)
            continue;
        for (ZkConnection *connection : mController.getConnections()) {
            if (!dynamic_cast<InternalConnection *>(connection))
                continue;
            ZkData::FieldBase *source = connection->getSourceField();
            ZkData::FieldBase *sink = connection->getSinkField();
            ZkData::FieldBase *childField = nullptr;
            int kind = 0;
            if (source == f) {
                if (holdsPort(mController.getInputContainer(), f))
                    kind = ConnectionField::kInput;
                else if (holdsPort(mController.getParameterContainer(), f))
                    kind = ConnectionField::kParameter;
                else
                    continue;   // neither an input nor a parameter of the composite
                childField = sink;
            } else if (sink == f) {
                kind = ConnectionField::kOutput;
                childField = source;
            } else {
                continue;
            }
            // A port or child that has a record already gets no second one:
            // two records would delete one port twice.
            bool recorded = false;
            for (const ExposedFields *held : mExposedFields)
                recorded = recorded || held->getExposedField().getField() == f ||
                           held->getChildField().getField() == childField;
            if (!recorded) {
                ExposedFields *record = reserveOneMore(mExposedFields)
                                            ? new ExposedFields(ConnectionField(childField, kind), ConnectionField(f, kind))
                                            : nullptr;
                if (!record) {
                    ZkWarning(0, "ZkAssemblyBase::_rebuildExposedFieldsArray: out of memory; %s has no record.\n",
                              f->getID().c_str());
                } else {
                    record->ref();
                    mExposedFields.push_back(record);
                }
            }
            break;
        }
    }
}

} // namespace Zk
