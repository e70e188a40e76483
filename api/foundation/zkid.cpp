#include "api/foundation/zkid.h"

#include <algorithm>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkcrc32.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

// Constructed before the library's other static objects, which may copy it.
const ZkID ZkID::INVALID __attribute__((init_priority(101)));

namespace {

// The registry, sorted by number; built on first use because other files
// register ids while the library loads, and released at process exit.
ZkArray<ZkID> &idRegistry()
{
    static ZkArray<ZkID> ids;
    return ids;
}

} // namespace

ZkID::ZkID() : mID(-1) {}

ZkID::ZkID(const char *name) : mName(name ? name : ""), mID(-1) { init(); }

ZkID::ZkID(const std::string &name) : mName(name), mID(-1) { init(); }

ZkID::ZkID(const char *name, int checksum) : mName(name ? name : ""), mID(-1)
{
    init();
    if (checksum != mID)
        ZkWarning(0, "ZkID checksum specified for %s doesn't seem to be valid.\n", mName.c_str());
}

void ZkID::reset(const char *name)
{
    mName = name ? name : "";
    init();
}

void ZkID::reset(const std::string &name)
{
    mName = name;
    init();
}

void ZkID::init()
{
    mID = mName.empty() ? -1 : calculateCRC32(mName.data(), static_cast<int>(mName.size()));
}

bool ZkID::registerID(const ZkID &id)
{
    if (isRegistered(id)) {
        ZkWarning(0, "ZkID %s is already registered. The application make not work correctly.\n", id.c_str());
        return false;
    }
    ZkArray<ZkID> &ids = idRegistry();
    const size_t before = ids.size();
    ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
    return ids.size() != before; // out of memory was reported by the array
}

bool ZkID::isRegistered(const ZkID &id)
{
    const ZkArray<ZkID> &ids = idRegistry();
    return std::binary_search(ids.begin(), ids.end(), id);
}

void ZkID::unregisterID(const ZkID &id)
{
    ZkArray<ZkID> &ids = idRegistry();
    for (ZkID *p = ids.begin(); p != ids.end(); ++p) {
        if (*p == id) {
            ids.erase(p);
            return;
        }
    }
}

const char *ZkID::getIDName(int number)
{
    for (const ZkID &entry : idRegistry()) {
        if (entry.mID == number)
            return entry.c_str();
    }
    return "Unknown ID";
}

} // namespace Zk
