#ifndef ZKPLUGINMANAGER_H
#define ZKPLUGINMANAGER_H

#include <string>
#include <utility>
#include <vector>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/plugins/zkpluginfuncinterface.h"
#include "api/plugins/zkplugininfo.h"
#include "api/plugins/zkpluginmanagerlistener.h"
#include "api/plugins/zkpluginobject.h"

namespace Zk {
namespace ZkPluginSystem {

class ZkPluginLibraryTable;

// The process-wide owner of plug-ins. The host asks it to load plug-in
// libraries by path (or the plug-ins registered in the process, the static
// ones); it reads each plug-in's description, resolves the dependencies
// among the new and the initialised plug-ins, initialises the new ones in
// dependency order ("InitializePlugin") and releases whatever failed. It
// unloads a plug-in together with every plug-in that depends on it
// ("UninitialisePlugin", dependents first), lets listeners veto loading and
// unloading and hear of errors and changes, and keeps a pool of objects that
// plug-ins publish.
//
// Every failure goes to the listeners' pluginError, or, without listeners,
// is printed as the warning "ZkPluginManager: <message> (<path>)\n"; a
// failure never stops the other plug-ins of the same call. Messages:
// the loader's text (no library), "This plugin has an invalid interface.",
// "This plugin has some invalid informations." (no name), "Circular
// dependency detected.\n", "Missing dependency." (no initialised or new
// plug-in has exactly the dependency's name), "ZkDependency not matching
// with the version.", "ZkDependency failed to load." (the provider failed
// in this call) and the text "InitializePlugin" wrote when it failed.
//
// Lifetime of plug-in code. A plug-in's library is released as soon as the
// plug-in is uninitialised (or, within the load call, when it failed), and
// its code goes with it. A plug-in whose code still runs in objects the
// host holds (the implementation of a plug-in controller, say) must not
// agree to be unloaded while they live: its "UninitialisePlugin" unregisters
// its controller creators and returns false when
// ZkControllerFactory::unregisterController refuses (objects made under the
// key are alive). unload, unloadAll and reset stop there and keep the
// library; the manager's destruction at exit releases no library. A plug-in
// whose "InitializePlugin" fails must undo what it did before returning
// false, since its library is released at the end of the load call.
//
// Used from the host's thread only. Plug-ins are loaded and unloaded by the
// singleton alone; a load or unload asked from inside another one (by a
// plug-in's entry point or a listener) is refused with a warning.
class ZkPluginManager {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    typedef std::pair<std::string, ZkPluginFuncInterface *> StaticPlugin;

    // The manager, constructed on the first call and destroyed at process
    // exit (which neither uninitialises nor releases plug-ins: reset does).
    static ZkPluginManager *instance();
    // The manager; null before the first instance() and after its end.
    static ZkPluginManager *currentInstance() { return sInstance; }
    // When a manager exists: unloadAll, then removes every listener. The
    // object pool stays.
    static void reset();

    // A copy holds copies of the descriptions and the same pool pointers,
    // with an error text and a library table of its own and no listeners;
    // it answers the queries but loads and unloads nothing (a warning).
    // The instance cannot be assigned to (a warning).
    ZkPluginManager(const ZkPluginManager &other);
    ZkPluginManager &operator=(const ZkPluginManager &other);
    // Warns "There are <n> objects left in the plugin manager's object
    // pool.\n" when the instance's pool is not empty; deletes the
    // descriptions, the error text and the library table; releases no
    // library.
    ~ZkPluginManager();

    // Load the plug-ins at these paths, in order: read, resolve, initialise,
    // release the failed ones. A path whose plug-in is initialised is
    // skipped, and so is a path given again in the same call. argc and argv
    // go unchanged to every "InitializePlugin".
    void load(const std::string &path, int argc, char **argv);
    void load(const std::vector<std::string> &paths, int argc, char **argv);
    void load(const ZkArray<std::string> &paths, int argc, char **argv);
    // Loads every registered static plug-in, in registration order.
    void loadStatic(int argc, char **argv);
    // A copy of the plug-in's description without initialising it; a
    // default description, with the warning "ZkPluginManager::loadInfo: <path>
    // holds no valid plug-in: <why>", when the path has none. A library
    // that was not loaded is loaded for the call and released again, so the
    // library table is left as it was.
    ZkPluginInfo loadInfo(const std::string &path) const;

    // Static plug-ins: entry points that the process supplies, under the
    // path ":/" + name. Register appends (path, functions) unless the same
    // pair is there (the registrant keeps ownership of functions); it loads
    // nothing. Unregister does nothing while no manager exists; otherwise it
    // unloads the plug-in of that path when it is initialised and erases
    // the pair. A plug-in that refuses to be unloaded keeps its pair, with
    // a warning: the manager still calls its entry points.
    static void RegisterStaticPlugin(const std::string &name, ZkPluginFuncInterface *functions);
    static void UnregisterStaticPlugin(const std::string &name, ZkPluginFuncInterface *functions);
    // The registered pairs, in registration order.
    static const ZkArray<StaticPlugin> &getStaticPlugins() { return GetStaticPluginList(); }

    // Uninitialises and releases the plug-in of exactly this path with every
    // plug-in that depends on it, dependents first; stops, keeping the rest,
    // at the first that a listener or the plug-in itself refuses. Nothing
    // for a path no initialised plug-in has.
    void unload(const std::string &path);
    void unload(const std::vector<std::string> &paths);
    void unload(const ZkArray<std::string> &paths);
    // Unloads every plug-in that lets itself be unloaded; ends, with a
    // warning naming how many stay, when a pass over them removes nothing.
    void unloadAll();

    // The initialised plug-ins, sorted by name.
    const ZkArray<ZkPluginInfo *> &getPlugins() const { return mPlugins; }
    // The first initialised plug-in with exactly this name (path); null.
    ZkPluginInfo *getPluginForName(const std::string &name) const;
    ZkPluginInfo *getPluginForPath(const std::string &path) const;
    // All initialised plug-ins, each after the plug-ins it depends on.
    ZkArray<ZkPluginInfo *> getQueue() const;
    // The plug-ins info depends on, directly or not, each before its
    // dependents, then info. A dependency without an initialised plug-in of
    // its exact name is passed over. Empty for null.
    ZkArray<ZkPluginInfo *> getDependencyPlugins(ZkPluginInfo *info) const;
    // info, then the initialised plug-ins that depend on it, directly or
    // not, in queue order (for a description that is not initialised, all
    // such plug-ins of the queue). Empty for null.
    ZkArray<ZkPluginInfo *> getProvidedPlugins(ZkPluginInfo *info) const;

    // Null is ignored; a listener is added once.
    void addListener(ZkPluginManagerListener *listener);
    void removeListener(ZkPluginManagerListener *listener);
    const ZkArray<ZkPluginManagerListener *> &getListeners() const { return mListeners; }

    // The pool. addObject warns for null ("ZkPluginManager::addObject():
    // trying to add null object\n") and for an object already there ("...
    // trying to add duplicate object\n"); otherwise appends it and tells the
    // listeners. removeObject ignores null, warns "ZkPluginManager::
    // removeObject(): object not in list.\n" for an absent object, and
    // otherwise tells the listeners first, then erases it.
    void addObject(ZkPluginObject *object);
    void removeObject(ZkPluginObject *object);
    const ZkArray<ZkPluginObject *> &allObjects() const { return mObjects; }

private:
    ZkPluginManager();

    static ZkArray<StaticPlugin> &GetStaticPluginList();

    // True for the instance with its error text and table, outside another
    // load or unload; otherwise warns (what names the operation) and false.
    bool mayChangePlugins(const char *what) const;
    void copyFrom(const ZkPluginManager &other);

    void loadHelper(const ZkArray<std::string> &paths, int argc, char **argv);
    void readPaths(const ZkArray<std::string> &paths);
    ZkPluginInfo *readPath(const std::string &path);
    void resolveDependencies();
    bool resolveDependencies(ZkPluginInfo *info, const ZkArray<ZkPluginInfo *> &candidates,
                             ZkArray<ZkPluginInfo *> &resolved, ZkArray<ZkPluginInfo *> &visiting);
    void initializePlugins(int argc, char **argv);
    bool initializePlugin(ZkPluginInfo *info, int argc, char **argv);
    void flush();
    // Appends info to failed unless it is there already, so that the flush
    // releases and deletes each failed plug-in once.
    void addFailed(ZkPluginInfo *info);
    void release(const std::string &path);

    // Returns whether any plug-in left.
    bool unloadHelper(ZkPluginInfo *info);
    void visit(ZkPluginInfo *info, ZkArray<ZkPluginInfo *> &result, ZkArray<ZkPluginInfo *> &visiting) const;
    bool checkDependency(const ZkPluginInfo *info, const ZkPluginInfo *plugin, const ZkArray<ZkPluginInfo *> &list,
                         ZkArray<const ZkPluginInfo *> &visiting) const;

    void notifyPluginError(const std::string &path, const ZkPluginInfo *info, const std::string &message);
    bool notifyAboutToInitialise(const ZkPluginInfo &info);
    bool notifyAboutToUninitialise(const ZkPluginInfo &info);
    void notifyObjectAdded(ZkPluginObject *object);
    void notifyRemoveObject(ZkPluginObject *object);
    void notifyPluginsChanged();

    ZkArray<ZkPluginObject *> mObjects;
    ZkArray<ZkPluginInfo *> mPlugins;
    ZkArray<ZkPluginInfo *> mPending;
    ZkArray<ZkPluginInfo *> mFailed;
    ZkArray<ZkPluginManagerListener *> mListeners;
    std::string *mErrorText = nullptr;
    ZkPluginLibraryTable *mLibraries = nullptr;
    // A load or an unload is running.
    bool mBusy = false;

    static ZkPluginManager *sInstance;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
