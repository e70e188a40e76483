#ifndef ZKID_H
#define ZKID_H

#include <string>

namespace Zk {

// A name with a 32-bit number computed from it (the CRC-32 of its characters),
// so that ids compare and sort as integers and still read as text. Data fields,
// controller ports, user data and factory keys are named by ZkIDs.
//
// Two ids are equal when their numbers are: two names with the same CRC-32 are
// the same identifier everywhere (equality, ordering, the registry).
class ZkID {
public:
    // The empty id: empty name, number -1.
    static const ZkID INVALID;

    // Empty name, number -1.
    ZkID();
    // Stores the name and computes its number; null counts as the empty name.
    ZkID(const char *name);
    ZkID(const std::string &name);
    // As ZkID(name), and warns when checksum is not the computed number, which
    // is the one kept.
    ZkID(const char *name, int checksum);

    ZkID(const ZkID &other) = default;
    ZkID &operator=(const ZkID &other) = default;

    // Replaces the name (null counts as empty) and recomputes the number.
    void reset(const char *name);
    void reset(const std::string &name);

    bool operator==(const ZkID &other) const { return mID == other.mID; }
    bool operator!=(const ZkID &other) const { return mID != other.mID; }
    bool operator<(const ZkID &other) const { return mID < other.mID; }

    // The name; "" for the empty id.
    const char *c_str() const { return mName.c_str(); }
    // The number: -1 for the empty name, otherwise the name's CRC-32.
    int getChecksum() const { return mID; }

    // The process-wide registry of ids, sorted by number, created on first use.
    // Not locked: register ids from one thread.
    //
    // Adds id; when an id of the same number is registered already, warns
    // "ZkID <name> is already registered. ..." and returns false.
    static bool registerID(const ZkID &id);
    // Whether an id of the same number is registered.
    static bool isRegistered(const ZkID &id);
    // Removes the entry of the same number; nothing when there is none.
    static void unregisterID(const ZkID &id);
    // The name registered under number, valid until the registry changes;
    // "Unknown ID" when none is.
    static const char *getIDName(int number);

protected:
    // number = -1 for an empty name, else the CRC-32 of the name's characters.
    void init();

    std::string mName;
    int mID;
};

} // namespace Zk

#endif
