#ifndef ZKBASEUSERDATA_H
#define ZKBASEUSERDATA_H

#include "api/data/zkcontainer.h"
#include "api/data/zkfield.h"
#include "api/data/zkfieldbase.h"
#include "api/foundation/zkbase.h"
#include "api/foundation/zkid.h"

namespace Zk {

// A ZkBase that carries data of the host: an opaque pointer the library never
// reads, and named user-data fields kept in a container "UserData" that is
// created when first needed and owned by the object.
//
// User data holds values and pointers to library objects by identifier; a
// field of the same identifier replaces the previous one. Containers, entity
// pointers and scene-graph nodes are refused.
//
// Copies (construction and assignment) take the source's user data, its
// opaque pointer and its name (an unnamed source first takes its default
// name); a copy is a new object with its own serial and no subscribers.
class ZkBaseUserData : public ZkBase {
    ZK_DECLARE_CLASS_TYPE(ZkBaseUserData, 408, ZkBase)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkBaseUserData();
    // Every user-data field of other is cloned into the new object.
    ZkBaseUserData(const ZkBaseUserData &other);
    // For each field of other: the field of the same identifier here takes
    // its value (with notification) when it is of the same type; otherwise
    // a clone of other's field replaces it or is added. Fields only this
    // object has stay. Then the opaque pointer and the name.
    ZkBaseUserData &operator=(const ZkBaseUserData &other);
    // Deletes the user-data container and every field in it.
    ~ZkBaseUserData() override;

    // The host's opaque pointer; null by default.
    void setUserData(void *data) { mUserData = data; }
    void *getUserData() const { return mUserData; }

    // The container "UserData" (no parent), created on the first call. When
    // memory runs out it warns and answers a shared empty container that
    // stores nothing of this object.
    ZkData::Container &getUserDataContainer() const;
    // Whether a field of that identifier is stored; false while there is no
    // container.
    bool hasUserData(const ZkID &id) const;
    // The stored field of that identifier, else the invalid field
    // (ZkData::FieldBase::getInvalidField()).
    ZkData::FieldBase &getUserData(const ZkID &id) const;
    // Stores a clone of field, replacing the field of the same identifier.
    // Refuses fields of type 0 (containers, untyped fields), 15 (entity
    // pointers) and 19 (nodes) with "ZkBaseUserData::setUserData: user data
    // '<id>' has an invalid type, it must be a basic type."; the user data is
    // then unchanged, and so it is when field cannot be cloned (the invalid
    // field, or no memory).
    void setUserData(const ZkData::FieldBase &field);
    // setUserData with a ZkData::Field<T> of that identifier and value, for
    // the value types of the data fields.
    template <typename T>
    void setUserData(const ZkID &id, const T &value)
    {
        const ZkData::Field<T> field(value, id, nullptr);
        setUserData(static_cast<const ZkData::FieldBase &>(field));
    }
    // Deletes the field of that identifier, when there is one.
    void deleteUserData(const ZkID &id);
    // The number of stored fields; 0, without creating the container, while
    // there is none.
    unsigned getUserDataCount() const;

    // Kept for older hosts: the int user-data field "UserID". getUserID
    // answers 0 when there is no such field or it is not an int field. The
    // debug configuration reports both as deprecated on every call.
    void setUserID(int id);
    int getUserID() const;

private:
    // The container, created when create is set; null when memory runs out.
    ZkData::Container *userDataContainer(bool create) const;
    // The user-data step of copying (see operator=).
    void copyUserData(const ZkBaseUserData &other);

    mutable ZkData::Container *mUserDataContainer = nullptr;
    void *mUserData = nullptr;
};

} // namespace Zk

#endif
