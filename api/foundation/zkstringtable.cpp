/*
 * Looks up texts by key with a linear scan of one static table, so add and get take time in
 * proportion to the entry count; a missing key warns and gives null.
 */
#include "api/foundation/zkstringtable.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

ZkStringTable &ZkStringTable::instance()
{
    static ZkStringTable table;
    return table;
}

void ZkStringTable::add(const Key &key, const std::string &text)
{
    for (Entry &entry : mEntries) {
        // Since add replaces an equal key's text instead of appending, each key appears at most
        // once.
        if (entry.key == key) {
            entry.text = text;
            return;
        }
    }
    mEntries.push_back(Entry{key, text});
}

const char *ZkStringTable::get(const Key &key) const
{
    for (const Entry &entry : mEntries) {
        if (entry.key == key)
            return entry.text.c_str();
    }
    ZkWarning(0, "ZkStringTable: cannot find '%s' in the string table.\n", key.c_str());
    return nullptr;
}

} // namespace Zk
