#ifndef ZKCONTROLLERFACTORY_H
#define ZKCONTROLLERFACTORY_H

#include <utility>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkid.h"

namespace Zk {

class ZkControllerBase;

namespace ZkPluginSystem {
class ZkPluginController;
}

// Creates controllers by key. Host code and plug-ins register creator
// functions under a key of two ids (group, name); anyone can then create a
// controller from the two ids alone, list the registered names, or
// unregister a key once no object created under it is alive.
//
// Three process-wide tables, created empty on first use and destroyed at
// process exit (nothing inside the library registers a creator):
// - the regular table: creators that return a new controller;
// - the plug-in table: creators that fill in a ZkPluginController the caller
//   made (they attach the plug-in's implementation to it);
// - the legacy table of ZkLegacyControllerFactory, which a deriving class
//   fills and create consults when the regular table has no exact match.
// Both registered tables stay sorted by key: group text, then name text,
// each compared as plain byte strings. Once the tables are gone at exit,
// every operation finds, makes and unregisters nothing (false, null).
//
// Every object the factory makes is counted under its key until it is
// destroyed (the factory hears its destruction), and a key cannot be
// unregistered while it counts objects. A plug-in relies on this to keep its
// library loaded while objects whose code lives in it are alive: its
// "UninitialisePlugin" unregisters its keys and returns false when
// unregisterController refuses (see zkpluginmanager.h).
//
// All operations are static and run on the host's thread.
class ZkControllerFactory {
public:
    // Two ids: the group, then the name. Equal when both ids are (ids compare
    // by number); ordered by the texts, group first (byte strings).
    struct ControllerKey {
        ControllerKey() {}
        ControllerKey(const ZkID &groupId, const ZkID &nameId) : group(groupId), name(nameId) {}
        bool operator==(const ControllerKey &other) const { return group == other.group && name == other.name; }
        bool operator!=(const ControllerKey &other) const { return !(*this == other); }
        // The order of the tables: group text, then name text.
        bool operator<(const ControllerKey &other) const;

        ZkID group;
        ZkID name;
    };

    // A regular creator returns a new controller (null counts as no match).
    typedef ZkControllerBase *(*ControllerCreator)(const ControllerKey &key);
    // A plug-in creator attaches the plug-in's implementation to target.
    typedef void (*PluginControllerCreator)(ZkPluginSystem::ZkPluginController *target);

    // Adds creator under key and re-sorts the table; true. An equal key
    // already registered keeps its creator: the warning "ZkControllerFactory:
    // a controller named <group> <name> already exists in the factory, ..."
    // and false. A null creator: a warning and false.
    static bool registerController(const ControllerKey &key, ControllerCreator creator);
    // The same against the plug-in table alone; on success also the
    // information "ZkControllerFactory: plugin controller <name> (<group>) is
    // registered.\n".
    static bool registerPluginController(const ControllerKey &key, PluginControllerCreator creator);
    // While objects created under the key are alive: the warning "...
    // cannot be unregistered. <n> objects still exist.\n" and false.
    // Otherwise removes the key's entry from the regular and from the
    // plug-in table, reports "ZkControllerFactory: controller <name>
    // (<group>) is unregistered.\n" (information) and returns true, also when
    // neither table held the key.
    static bool unregisterController(const ZkID &group, const ZkID &name);

    // A new controller for the key, counted under the key that made it:
    // 1. the regular table's creator of exactly this key;
    // 2. else the legacy table's (with the warning "Zk::Factory::create:
    //    Controller of type "<class>" is deprecated! \n");
    // 3. else the first regular entry, in table order, of the same name id
    //    in any group (the one whose group text sorts first), counted under
    //    that entry's key.
    // Null, with the information "ZkControllerFactory::create controller
    // <name> (<group>) is not registered.\n", when none of them makes one.
    // The caller owns the controller.
    static ZkControllerBase *create(const ZkID &group, const ZkID &name);

    // Calls the plug-in creator of exactly this key with target, stamps the
    // target with the key (setCreationKey) and counts it under the key; true.
    // False, silently, when the plug-in table has no such key; false with a
    // warning for a null target.
    static bool createPluginController(ZkPluginSystem::ZkPluginController *target, const ZkID &group,
                                       const ZkID &name);

    // The name id of every regular entry, in table order (plug-in and legacy
    // registrations are not listed).
    static ZkArray<ZkID> getAvailableControllers();
};

// The older table of creators, consulted by ZkControllerFactory::create when
// the regular table has no exact match; controllers made through it are
// reported as deprecated. A deriving class fills the table through
// getControllerCreators; it is kept in the order pairs were appended.
class ZkLegacyControllerFactory {
public:
    typedef std::pair<ZkControllerFactory::ControllerKey, ZkControllerFactory::ControllerCreator> Entry;

    // The creator of the first pair with an equal key called with that key;
    // null when no pair has the key (or its creator makes nothing).
    static ZkControllerBase *create(const ZkID &group, const ZkID &name);

protected:
    // The process-wide legacy table, created empty on first use.
    static ZkArray<Entry> &getControllerCreators();
};

} // namespace Zk

#endif
