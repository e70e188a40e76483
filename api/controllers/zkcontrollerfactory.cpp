#include "api/controllers/zkcontrollerfactory.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "api/controllers/zkcontrollerbase.h"
#include "api/controllers/zkplugincontroller.h"
#include "api/foundation/zkbase.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

typedef ZkControllerFactory::ControllerKey ControllerKey;

bool ControllerKey::operator<(const ControllerKey &other) const
{
    // Byte strings: strcmp compares as unsigned char.
    const int byGroup = std::strcmp(group.c_str(), other.group.c_str());
    if (byGroup != 0)
        return byGroup < 0;
    return std::strcmp(name.c_str(), other.name.c_str()) < 0;
}

namespace {

template <typename Creator>
struct ControllerFactoryEntry {
    ControllerKey key;
    Creator creator;
};

// Sorted by key, equal keys by creator address.
template <typename Creator>
void sortTable(ZkArray<ControllerFactoryEntry<Creator>> &table)
{
    std::sort(table.begin(), table.end(),
              [](const ControllerFactoryEntry<Creator> &a, const ControllerFactoryEntry<Creator> &b) {
                  if (a.key < b.key)
                      return true;
                  if (b.key < a.key)
                      return false;
                  return std::less<const void *>()(reinterpret_cast<const void *>(a.creator),
                                                   reinterpret_cast<const void *>(b.creator));
              });
}

template <typename Creator>
ControllerFactoryEntry<Creator> *findExact(ZkArray<ControllerFactoryEntry<Creator>> &table, const ControllerKey &key)
{
    for (ControllerFactoryEntry<Creator> &e : table) {
        if (e.key == key)
            return &e;
    }
    return nullptr;
}

typedef ControllerFactoryEntry<ZkControllerFactory::ControllerCreator> RegularEntry;
typedef ControllerFactoryEntry<ZkControllerFactory::PluginControllerCreator> PluginEntry;

// The live objects made under each key. It hears each object's destruction
// (event 0) and forgets it then; objects still alive when the map goes at
// process exit lose their subscription to it.
class ControllerMap : public ZkBase::Subscriber {
public:
    ~ControllerMap() override
    {
        for (auto &entry : mLists) {
            for (ZkBase *object : entry.second)
                object->removeSubscriber(ZkBase::kDestroyed, this);
            entry.second.clear();
        }
    }

    // Counts object under key (once). An object is counted under one key
    // only, the last it was made under: a plug-in controller filled in again
    // under another key leaves the list of its old key, which would
    // otherwise keep a pointer to it after its death.
    void record(const ControllerKey &key, ZkBase *object)
    {
        if (!object)
            return;
        ZkArray<ZkBase *> &list = mLists[key];
        for (ZkBase *counted : list) {
            if (counted == object)
                return;
        }
        bool subscribed = false;
        for (auto &entry : mLists) {
            if (&entry.second != &list && entry.second.remove(object))
                subscribed = true;
        }
        const size_t before = list.size();
        list.push_back(object);
        if (list.size() == before) {
            // No room (the array warned): not counted, so not listened to.
            if (subscribed)
                object->removeSubscriber(ZkBase::kDestroyed, this);
            return;
        }
        if (!subscribed)
            object->addSubscriber(ZkBase::kDestroyed, this);
    }

    int count(const ControllerKey &key) const
    {
        auto it = mLists.find(key);
        return it == mLists.end() ? 0 : static_cast<int>(it->second.size());
    }

    void notify(ZkBase::Event, ZkBase *object) override
    {
        for (auto &entry : mLists) {
            if (entry.second.remove(object))
                return;
        }
    }

private:
    std::map<ControllerKey, ZkArray<ZkBase *>> mLists;
};

// The two tables and the map, made together on first use and destroyed
// together at process exit. A host's static destructor may still reach the
// factory after that (a plug-in unregistering its keys while the host
// resets the plug-in manager): it then finds nothing, counts nothing and
// unregisters nothing, so no library is released on the strength of a
// count that is gone.
struct Tables {
    ~Tables() { sGone = true; }
    ZkArray<RegularEntry> regular;
    ZkArray<PluginEntry> plugin;
    ControllerMap map;
    static bool sGone;
};
bool Tables::sGone = false;

Tables *tables()
{
    if (Tables::sGone)
        return nullptr;
    static Tables sTables;
    return &sTables;
}

template <typename Creator>
bool registerIn(ZkArray<ControllerFactoryEntry<Creator>> &table, const ControllerKey &key, Creator creator)
{
    if (findExact(table, key)) {
        ZkWarning(0,
                  "ZkControllerFactory: a controller named %s %s already exists in the factory, the new one will "
                  "not be registered, please change name.\n",
                  key.group.c_str(), key.name.c_str());
        return false;
    }
    if (!creator) {
        ZkWarning(0, "ZkControllerFactory: the controller %s %s has no creator and is not registered.\n",
                  key.group.c_str(), key.name.c_str());
        return false;
    }
    const size_t before = table.size();
    table.push_back(ControllerFactoryEntry<Creator>{key, creator});
    if (table.size() == before)
        return false; // the array warned
    sortTable(table);
    return true;
}

template <typename Creator>
void controllerFactoryEraseFirst(ZkArray<ControllerFactoryEntry<Creator>> &table, const ControllerKey &key)
{
    for (ControllerFactoryEntry<Creator> *p = table.begin(); p != table.end(); ++p) {
        if (p->key == key) {
            table.erase(p);
            return;
        }
    }
}

} // namespace

bool ZkControllerFactory::registerController(const ControllerKey &key, ControllerCreator creator)
{
    Tables *t = tables();
    return t && registerIn(t->regular, key, creator);
}

bool ZkControllerFactory::registerPluginController(const ControllerKey &key, PluginControllerCreator creator)
{
    Tables *t = tables();
    if (!t || !registerIn(t->plugin, key, creator))
        return false;
    ZkInfo(0, "ZkControllerFactory: plugin controller %s (%s) is registered.\n", key.name.c_str(),
           key.group.c_str());
    return true;
}

bool ZkControllerFactory::unregisterController(const ZkID &group, const ZkID &name)
{
    Tables *t = tables();
    if (!t)
        return false;
    const ControllerKey key(group, name);
    const int alive = t->map.count(key);
    if (alive > 0) {
        ZkWarning(0, "ZkControllerFactory: Controller type %s (%s) cannot be unregistered. %d objects still exist.\n",
                  name.c_str(), group.c_str(), alive);
        return false;
    }
    controllerFactoryEraseFirst(t->regular, key);
    controllerFactoryEraseFirst(t->plugin, key);
    ZkInfo(0, "ZkControllerFactory: controller %s (%s) is unregistered.\n", name.c_str(), group.c_str());
    return true;
}

ZkControllerBase *ZkControllerFactory::create(const ZkID &group, const ZkID &name)
{
    Tables *t = tables();
    if (!t)
        return nullptr;
    ControllerKey key(group, name);
    ZkControllerBase *controller = nullptr;
    if (RegularEntry *exact = findExact(t->regular, key))
        controller = exact->creator(key);
    if (!controller) {
        controller = ZkLegacyControllerFactory::create(group, name);
        if (controller)
            ZkWarning(0, "Zk::Factory::create: Controller of type \"%s\" is deprecated! \n",
                      controller->getClassName());
    }
    if (!controller) {
        // The same name in another group: the table's order makes it the
        // group whose text sorts first.
        for (RegularEntry &e : t->regular) {
            if (e.key.name == name) {
                key = e.key;
                controller = e.creator(key);
                break;
            }
        }
    }
    if (controller) {
        t->map.record(key, controller);
        return controller;
    }
    ZkInfo(0, "ZkControllerFactory::create controller %s (%s) is not registered.\n", name.c_str(), group.c_str());
    return nullptr;
}

bool ZkControllerFactory::createPluginController(ZkPluginSystem::ZkPluginController *target, const ZkID &group,
                                                 const ZkID &name)
{
    Tables *t = tables();
    if (!t)
        return false;
    const ControllerKey key(group, name);
    PluginEntry *entry = findExact(t->plugin, key);
    if (!entry)
        return false;
    if (!target) {
        ZkWarning(0, "ZkControllerFactory::createPluginController: no controller to fill in for %s (%s).\n",
                  name.c_str(), group.c_str());
        return false;
    }
    entry->creator(target);
    target->setCreationKey(group, name);
    t->map.record(key, target);
    return true;
}

ZkArray<ZkID> ZkControllerFactory::getAvailableControllers()
{
    ZkArray<ZkID> names;
    if (Tables *t = tables()) {
        names.reserve(t->regular.size());
        for (const RegularEntry &e : t->regular)
            names.push_back(e.key.name);
    }
    return names;
}

ZkArray<ZkLegacyControllerFactory::Entry> &ZkLegacyControllerFactory::getControllerCreators()
{
    static ZkArray<Entry> sTable;
    return sTable;
}

ZkControllerBase *ZkLegacyControllerFactory::create(const ZkID &group, const ZkID &name)
{
    const ZkControllerFactory::ControllerKey key(group, name);
    for (const Entry &e : getControllerCreators()) {
        if (e.first == key)
            return e.second ? e.second(key) : nullptr;
    }
    return nullptr;
}

} // namespace Zk
