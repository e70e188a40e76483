#ifndef ZKSTRINGTABLE_H
#define ZKSTRINGTABLE_H

#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkstring.h"

namespace Zk {

// The process-wide table of texts by key, in order of first addition. Keys
// compare exactly (case-sensitive); a key longer than 255 characters is cut.
// Not locked: fill and read it from one thread at a time.
class ZkStringTable {
public:
    typedef ZkString<256> Key;

    // The table, created on first use and destroyed at process exit.
    static ZkStringTable &instance();

    // Replaces the text of an equal key, or appends a new entry.
    void add(const Key &key, const std::string &text);

    // The text of the key, valid until the next add; null, with the warning
    // "ZkStringTable: cannot find '<key>' in the string table.", when absent.
    const char *get(const Key &key) const;

private:
    struct Entry {
        Key key;
        std::string text;
    };

    ZkStringTable() = default;
    ZkStringTable(const ZkStringTable &) = delete;
    ZkStringTable &operator=(const ZkStringTable &) = delete;

    ZkArray<Entry> mEntries;
};

} // namespace Zk

#endif
