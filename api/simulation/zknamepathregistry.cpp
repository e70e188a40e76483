#include "api/collision/zkcollisiongeometry.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkbase.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zknamepathinterface.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

template <class Interface, class Unknown>
ZkArray<typename ZkRegistryOf<Interface, Unknown>::Entry> &ZkRegistryOf<Interface, Unknown>::getMap()
{
    // Created on first use (by the first registration at load) and destroyed
    // at unload after the registrar that filled it, since a function-local
    // static constructed during the registrar's constructor finishes first.
    static ZkArray<Entry> sMap;
    return sMap;
}

template <class Interface, class Unknown>
bool ZkRegistryOf<Interface, Unknown>::registerInterface(const std::type_info &type, Getter getter,
                                                         Predicate predicate)
{
    ZkArray<Entry> &map = getMap();
    const size_t before = map.size();
    map.push_back(Entry(&type, InterfaceInfo{getter, predicate}));
    return map.size() > before;
}

template <class Interface, class Unknown>
bool ZkRegistryOf<Interface, Unknown>::unregisterInterface(const std::type_info &type, Getter getter, Predicate)
{
    ZkArray<Entry> &map = getMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (*it->first == type && it->second.getter == getter) {
            map.erase(it);
            return true;
        }
    }
    ZkWarning(1, "Could not find registered factory for type %s\r\n", type.name());
    return false;
}

template <class Interface, class Unknown>
Interface &ZkRegistryOf<Interface, Unknown>::find(ZkBase *object)
{
    if (!object)
        return Unknown::instance();
    const ZkArray<Entry> &map = getMap();
    const std::type_info &type = typeid(*object);
    for (const Entry &entry : map)
        if (*entry.first == type)
            return entry.second.getter();
    for (const Entry &entry : map)
        if (entry.second.predicate && entry.second.predicate(object))
            return entry.second.getter();
    return Unknown::instance();
}

template class ZkRegistryOf<ZkNamePathBaseInterface, ZkNameBaseBaseUnknownInterface>;

namespace {

template <class T>
bool isKindOf(ZkBase *object)
{
    return dynamic_cast<T *>(object) != nullptr;
}

template <class I>
ZkNamePathBaseInterface &getterOf()
{
    return I::instance();
}

// The registry's entries, in the order that decides ties in find's
// predicate pass. They are registered by this one object, in this one file,
// so the order does not depend on the order in which the linker lays out the
// static initialisers of different files; the entries are removed again, in
// reverse order, when the library unloads.
class NamePathRegistrar : public ZkNamePathRegistry {
public:
    NamePathRegistrar()
    {
        for (const Item &item : sItems)
            registerInterface(*item.type, item.getter, item.predicate);
    }
    ~NamePathRegistrar()
    {
        for (size_t i = sizeof(sItems) / sizeof(sItems[0]); i-- > 0;)
            unregisterInterface(*sItems[i].type, sItems[i].getter, sItems[i].predicate);
    }

private:
    struct Item {
        const std::type_info *type;
        Getter getter;
        Predicate predicate;
    };
    static const Item sItems[7];
};

const NamePathRegistrar::Item NamePathRegistrar::sItems[7] = {
    {&typeid(ZkFrame), &getterOf<ZkNamePathFrameInterface>, &isKindOf<ZkFrame>},
    {&typeid(ZkUniverse), &getterOf<ZkNamePathUniverseInterface>, &isKindOf<ZkUniverse>},
    {&typeid(ZkAssembly), &getterOf<ZkNamePathAssemblyInterface>, &isKindOf<ZkAssembly>},
    {&typeid(ZkCollisionSensor), &getterOf<ZkNamePathCollisionSensorInterface>, &isKindOf<ZkCollisionSensor>},
    {&typeid(ZkCollisionGeometry), &getterOf<ZkNamePathCollisionGeometryInterface>, &isKindOf<ZkCollisionGeometry>},
    {&typeid(ZkAssemblyBase), &getterOf<ZkNamePathAssemblyInterface>, &isKindOf<ZkAssemblyBase>},
    {&typeid(ZkConstraint), &getterOf<ZkNamePathConstraintInterface>, &isKindOf<ZkConstraint>},
};

const NamePathRegistrar sNamePathRegistrar;

} // namespace

} // namespace Zk
