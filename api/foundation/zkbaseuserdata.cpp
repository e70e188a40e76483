/*
 * Keeps the host's data on an object: an opaque pointer, plus a container of fields created when
 * first needed and owned through mUserDataContainer. setUserData and copying both clone a field
 * before deleting the field it replaces, so a clone that fails leaves the old field in place.
 * hasUserData, getUserData, getUserDataCount and deleteUserData never create the container. Copies
 * merge the source's fields, then take its opaque pointer and its name.
 */
#include "api/foundation/zkbaseuserdata.h"

#include "api/data/zkfieldtypes.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

using ZkData::Container;
using ZkData::FieldBase;
using ZkData::Types;

// Refuses unknown or container types, entity pointers and nodes.
bool isRefusedType(int type)
{
    return type == Types::kUnknownDataType || type == Types::kEntityPointer || type == Types::kNode;
}

// The first child of container with that identifier, or null.
FieldBase *findChild(const Container &container, const ZkID &id)
{
    // findField answers a position among the children, and end means no child has that identifier.
    FieldBase **at = container.findField(id);
    return at != container.getChildren().end() ? *at : nullptr;
}

void userDataReportDeprecated(const char *name, const char *replacement)
{
    ZkWarnDeprecated(name, replacement);
}

} // namespace

ZkBaseUserData::ZkBaseUserData() {}

ZkBaseUserData::ZkBaseUserData(const ZkBaseUserData &other) : ZkBase(other)
{
    // The base copy gives a new serial and no name. The new object has no container yet, so every
    // field of other is cloned.
    copyUserData(other);
    mUserData = other.mUserData;
    // other.getName() may first generate other's default name, which carries other's serial.
    // Inside this constructor the virtual setName resolves no further than this class, so a
    // derived family's map is not updated here.
    setName(other.getName());
}

ZkBaseUserData &ZkBaseUserData::operator=(const ZkBaseUserData &other)
{
    if (this == &other)
        return *this;
    copyUserData(other);
    mUserData = other.mUserData;
    setName(other.getName());
    return *this;
}

ZkBaseUserData::~ZkBaseUserData() { delete mUserDataContainer; }

void ZkBaseUserData::copyUserData(const ZkBaseUserData &other)
{
    const Container *source = other.mUserDataContainer;
    // An empty or absent source leaves this object's container uncreated.
    if (!source || source->getChildren().empty())
        return;
    Container *target = userDataContainer(true);
    if (!target)
        return;
    for (FieldBase *field : source->getChildren()) {
        FieldBase *existing = findChild(*target, field->getID());
        // A field of the same type takes the value in place, and that field object stays. If
        // copyValue fails, control falls through to clone-and-replace.
        if (existing && existing->getType() == field->getType() && existing->copyValue(*field))
            continue;
        // Clone first: when the clone cannot be made the field here stays.
        if (field->clone(target) && existing)
            delete existing;
    }
}

Container *ZkBaseUserData::userDataContainer(bool create) const
{
    if (!mUserDataContainer && create) {
        mUserDataContainer = new Container(ZkID("UserData"), nullptr);
        if (!mUserDataContainer)
            ZkWarning(0, "ZkBaseUserData::getUserDataContainer: out of memory.\n");
    }
    return mUserDataContainer;
}

ZkData::Container &ZkBaseUserData::getUserDataContainer() const
{
    if (Container *container = userDataContainer(true))
        return *container;
    // A shared fallback that is emptied on every use, so nothing stored through it by any caller
    // survives the next call.
    static Container sNoMemory(ZkID("UserData"), nullptr);
    sNoMemory.clear();
    return sNoMemory;
}

bool ZkBaseUserData::hasUserData(const ZkID &id) const
{
    return mUserDataContainer && mUserDataContainer->hasField(id);
}

FieldBase &ZkBaseUserData::getUserData(const ZkID &id) const
{
    FieldBase *field = mUserDataContainer ? findChild(*mUserDataContainer, id) : nullptr;
    // Always answers a reference: the invalid field stands in when nothing matches.
    return field ? *field : FieldBase::getInvalidField();
}

void ZkBaseUserData::setUserData(const FieldBase &field)
{
    if (isRefusedType(field.getType())) {
        ZkWarning(0, "ZkBaseUserData::setUserData: user data '%s' has an invalid type, it must be a basic type.\n",
                  field.getID().c_str());
        return;
    }
    Container *container = userDataContainer(true);
    if (!container)
        return;
    FieldBase *existing = findChild(*container, field.getID());
    // Without this guard, the field the caller passed in would be deleted after its clone was
    // made.
    if (existing == &field)
        return; // storing the stored field again changes nothing
    // The clone is made before the field it replaces goes, so that a field
    // that cannot be cloned leaves the user data as it was.
    if (field.clone(container) && existing)
        delete existing;
}

void ZkBaseUserData::deleteUserData(const ZkID &id)
{
    if (!mUserDataContainer)
        return;
    // findChild yields null when there is no such field, and deleting null does nothing.
    delete findChild(*mUserDataContainer, id);
}

unsigned ZkBaseUserData::getUserDataCount() const
{
    return mUserDataContainer ? static_cast<unsigned>(mUserDataContainer->getChildren().size()) : 0u;
}

void ZkBaseUserData::setUserID(int id)
{
    userDataReportDeprecated("setUserID", "setUserData");
    // A function-local static, built on the first call and reused afterwards.
    static const ZkID sUserID("UserID");
    setUserData(sUserID, id);
}

int ZkBaseUserData::getUserID() const
{
    userDataReportDeprecated("getUserID", "getUserData");
    static const ZkID sUserID("UserID");
    // The cast yields null for a non-int field and for the invalid field, and both then answer 0.
    const auto *field = dynamic_cast<const ZkData::Field<int> *>(&getUserData(sUserID));
    return field ? field->getValue() : 0;
}

} // namespace Zk
