#ifndef ZKPLUGINLIBRARYTABLE_H
#define ZKPLUGINLIBRARYTABLE_H

#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/plugins/zkpluginfuncinterface.h"
#include "api/plugins/zkpluginlibrary.h"

namespace Zk {
namespace ZkPluginSystem {

// The plug-in manager's table of plug-in libraries: one record per path,
// which opens its library once and counts the loads of the path.
//
// Paths are opened with PlLibraryOpen (platform/pllibrary.h): a path with a
// "/" as it stands, one without "/" along the dynamic loader's search rules,
// never from the working directory. Static plug-ins have the path ":/" and
// their name and a record made by findOrCreate with their registrant's
// interface before they are loaded; no library is opened for them.
//
// load and unload report failures in the error text the caller passes, which
// each of them empties first; they report nothing else. The loader's texts
// pass through one buffer of 256 characters shared by all tables, so two
// threads must not load or unload at once.
//
// Deleting the table deletes every record and closes no library.
class ZkPluginLibraryTable {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkPluginLibraryTable() {}
    ~ZkPluginLibraryTable();

    // The record of exactly this path (letter case counts), or null.
    ZkPluginLibrary *find(const std::string &path) const;
    // The interface of the path's record; null when there is no record or it
    // has no interface.
    ZkPluginFuncInterface *functions(const std::string &path) const;
    // The path's record; when there is none, a new one (no library, the given
    // interface, not owned, count 0) appended to the table. Null, with a
    // warning, when memory runs out.
    ZkPluginLibrary *findOrCreate(const std::string &path, ZkPluginFuncInterface *functions);

    // Counts one more load of path. The first load of a path that is not a
    // static plug-in's opens the library and looks up its four entry points
    // (a missing one stays null; they are checked by the manager, not here);
    // the library's static constructors run then. Returns false when the
    // library cannot be opened, with the loader's text (at most 255
    // characters) in error, and removes the path's record: no record is left
    // behind, and an interface the table did not create is not deleted.
    bool load(std::string &error, const std::string &path);

    // Counts one load of path less. Returns true when that was the last one
    // and the library was closed (its static destructors ran) or the static
    // plug-in's record removed; the record is gone then. Returns false while
    // loads remain (error empty), for a path without a record ("The library
    // was not loaded.") and when the loader refuses to close the library
    // (its text; the record stays with count 0 and is released again by the
    // next unload).
    bool unload(std::string &error, const std::string &path);

    // Erases the record from the table and deletes it; nothing when the record
    // is not in the table.
    void remove(ZkPluginLibrary *record);

    // The number of records.
    size_t size() const { return mLibraries.size(); }

private:
    ZkPluginLibraryTable(const ZkPluginLibraryTable &) = delete;
    ZkPluginLibraryTable &operator=(const ZkPluginLibraryTable &) = delete;

    ZkArray<ZkPluginLibrary *> mLibraries;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
