#ifndef ZKREGISTRYOF_H
#define ZKREGISTRYOF_H

#include <typeinfo>
#include <utility>

#include "api/foundation/zkarray.h"

namespace Zk {

class ZkBase;

// A process-wide registry that maps an object of the class layer to the one
// interface object serving its class. Interface is the interface's base
// class; Unknown the fallback served for null objects and unregistered
// classes (it provides a static instance()).
//
// Each entry pairs the registered class's type_info with a getter (returns
// the interface, created on its first call) and a predicate (whether an
// object is of the registered class or derives from it). Entries keep their
// registration order, which decides ties between predicates. Registration is
// done by registrar objects at library load and undone at unload; the entry
// array is a function-local static, created on first use.
//
// Not locked: the registry changes only while the library loads and unloads.
template <class Interface, class Unknown>
class ZkRegistryOf {
public:
    typedef Interface &(*Getter)();
    typedef bool (*Predicate)(ZkBase *object);
    struct InterfaceInfo {
        Getter getter;
        Predicate predicate;
    };
    typedef std::pair<const std::type_info *, InterfaceInfo> Entry;

    // The interface for object: the unknown-class interface for null; else
    // the first entry whose type is exactly the object's dynamic type; else
    // the first entry, in registration order, whose predicate accepts the
    // object; else the unknown-class interface.
    static Interface &find(ZkBase *object);

protected:
    // Appends an entry; true, even when the same entry is already present
    // (it is then listed twice). False only when memory runs out (warning).
    static bool registerInterface(const std::type_info &type, Getter getter, Predicate predicate);
    // Removes the first entry of that type and getter: true. Without one:
    // warns at level 1 "Could not find registered factory for type <name>"
    // and returns false.
    static bool unregisterInterface(const std::type_info &type, Getter getter, Predicate predicate);
    // The entry array, in registration order.
    static ZkArray<Entry> &getMap();
};

} // namespace Zk

#endif
