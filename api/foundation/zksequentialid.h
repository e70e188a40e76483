#ifndef ZKSEQUENTIALID_H
#define ZKSEQUENTIALID_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkid.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace implementation {

// The names handed out so far by one generator; the position of a name is its
// index. Entry 0 is the empty name. Entries are never removed.
struct SequentialIDInternalData {
    SequentialIDInternalData() { names.push_back(ZkID()); }
    ZkArray<ZkID> names;
};

} // namespace implementation

template <typename T>
class ZkGenericSequentialID;

// Hands out small dense indices by name, one table per id class T, created on
// first use (static ids of other files are built while the library loads) and
// released at process exit. Names are compared as ZkIDs, that is by CRC-32.
// Not locked: create ids from one thread.
template <typename T>
class ZkSequentialIDGenerator {
public:
    // Appends name and returns its index. A null name asserts "Trying to create
    // a sequential ID with a NULL name." and gives 0; a name already in the
    // table (the empty one included) asserts "Cannot create a sequential ID
    // '<name>'. The name is already in use." and gives the index it has. A
    // table that cannot grow gives 0, reported by the array.
    static int create(const char *name);

    // Whether the name is in the table; the empty (or null) name always is.
    static bool exist(const char *name) { return find(name) >= 0; }

    // The name at index ("" at 0), valid for the life of the process. An index
    // outside [0, getIDCount()) warns "Cannot get the name from an unknown ID
    // (<index>)." and returns "Unknown ID".
    static const char *getName(int index);

    // The number of entries, the empty one included (at least 1).
    static int getIDCount() { return static_cast<int>(getData().names.size()); }

protected:
    static implementation::SequentialIDInternalData &getData();

private:
    friend class ZkGenericSequentialID<T>;

    // The first index holding the name's id number, or -1.
    static int find(const char *name);
};

// A small integer id handed out in order of first use of a name: indices are
// dense, the first named id is 1 and a name keeps its index for the life of
// the process. Index 0, the default, is the empty name. Copy, assignment,
// equality and ordering work on the index.
template <typename T>
class ZkGenericSequentialID {
public:
    // Index 0.
    ZkGenericSequentialID() : mIndex(0) {}

    // The index of name, created on first use; null and "" give 0 and create nothing.
    explicit ZkGenericSequentialID(const char *name) : mIndex(indexOf(name)) {}

    // Replaces this id by the id of name, built as above.
    void reset(const char *name) { mIndex = indexOf(name); }

    // The index, for tables indexed by id.
    int getIndex() const { return mIndex; }

    bool operator==(const ZkGenericSequentialID &other) const { return mIndex == other.mIndex; }
    bool operator!=(const ZkGenericSequentialID &other) const { return mIndex != other.mIndex; }
    bool operator<(const ZkGenericSequentialID &other) const { return mIndex < other.mIndex; }

protected:
    static int indexOf(const char *name)
    {
        if (!name || !*name)
            return 0;
        const int found = ZkSequentialIDGenerator<T>::find(name);
        return found >= 0 ? found : ZkSequentialIDGenerator<T>::create(name);
    }

    int mIndex;
};

// The library's sequential id: collision-geometry ids, intersect rules, cable parts.
class ZkSequentialID : public ZkGenericSequentialID<ZkSequentialID> {
public:
    ZkSequentialID() = default;
    explicit ZkSequentialID(const char *name) : ZkGenericSequentialID<ZkSequentialID>(name) {}
};

template <typename T>
implementation::SequentialIDInternalData &ZkSequentialIDGenerator<T>::getData()
{
    static implementation::SequentialIDInternalData data;
    return data;
}

template <typename T>
int ZkSequentialIDGenerator<T>::find(const char *name)
{
    const ZkID id(name);
    const ZkArray<ZkID> &names = getData().names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == id)
            return static_cast<int>(i);
    }
    return -1;
}

template <typename T>
int ZkSequentialIDGenerator<T>::create(const char *name)
{
    ZkAssert(name != nullptr, "Trying to create a sequential ID with a NULL name.\n");
    if (!name)
        return 0;
    const int existing = find(name);
    ZkAssert(existing < 0, "Cannot create a sequential ID '%s'. The name is already in use.\n", name);
    if (existing >= 0)
        return existing;
    ZkArray<ZkID> &names = getData().names;
    const size_t before = names.size();
    names.push_back(ZkID(name));
    return names.size() != before ? static_cast<int>(before) : 0;
}

template <typename T>
const char *ZkSequentialIDGenerator<T>::getName(int index)
{
    if (index < 0 || index >= getIDCount()) {
        ZkWarning(0, "Cannot get the name from an unknown ID (%d).\n", index);
        return "Unknown ID";
    }
    return getData().names[static_cast<size_t>(index)].c_str();
}

// One table for ZkSequentialID, kept in the library.
extern template class ZkSequentialIDGenerator<ZkSequentialID>;

} // namespace Zk

#endif
