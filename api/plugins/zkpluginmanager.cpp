/*
 * Runs the process's single plug-in manager: it loads plug-in libraries through a
 * ZkPluginLibraryTable, reads each plug-in's description, initialises plug-ins providers first and
 * keeps loaded descriptions sorted by name. A load moves paths through readPaths into mPending,
 * then resolveDependencies into dependency order or mFailed, then initializePlugins into mPlugins
 * or mFailed, then flush, which releases the failed plug-ins' libraries. Unloading takes a plug-in
 * with its dependents, dependents first, each only with listener and plug-in consent. Only the
 * instance loads or unloads, and never while mBusy marks another load or unload. Listeners hear
 * errors, consent requests and changes; the object pool holds pointers it does not own.
 */
#include "api/plugins/zkpluginmanager.h"

#include <algorithm>
#include <new>

#include "api/foundation/zkmessages.h"
#include "api/plugins/zkpluginlibrarytable.h"

namespace Zk {
namespace ZkPluginSystem {

// Set by the default constructor and cleared by that object's destructor. mayChangePlugins
// compares against it, so copies never load or unload.
ZkPluginManager *ZkPluginManager::sInstance = nullptr;

namespace {

// Compares pointers, not names.
bool pluginManagerContains(const ZkArray<ZkPluginInfo *> &list, const ZkPluginInfo *info)
{
    return std::find(list.begin(), list.end(), info) != list.end();
}

// The first entry of list whose name is exactly name; null.
ZkPluginInfo *firstNamed(const ZkArray<ZkPluginInfo *> &list, const std::string &name)
{
    // mPlugins is stable-sorted by name, so of two loaded plug-ins with one name this finds the
    // one loaded first.
    for (ZkPluginInfo *info : list) {
        if (info->getName() == name)
            return info;
    }
    return nullptr;
}

// ":/" and at least two more characters.
bool isStaticPath(const std::string &path) { return path.size() >= 4 && path[0] == ':' && path[1] == '/'; }

} // namespace

// --- the singleton --------------------------------------------------------

ZkPluginManager::ZkPluginManager()
    : mErrorText(new (std::nothrow) std::string), mLibraries(new ZkPluginLibraryTable)
{
    // The manager still exists without its table, but mayChangePlugins refuses every load and
    // unload, and loadInfo returns an empty description.
    if (!mErrorText || !mLibraries)
        ZkWarning(0, "ZkPluginManager: no memory for the library table; no plug-in can be loaded.\n");
    ZkAssert(sInstance == nullptr, "Only one instance of the ZkPluginManager class must exist.");
    // Copies made by the copy constructor do not register here.
    sInstance = this;
}

// The copy gets its own empty table and deep copies of the descriptions; since sInstance stays on
// the original, the copy can only be queried.
ZkPluginManager::ZkPluginManager(const ZkPluginManager &other)
    : mErrorText(new (std::nothrow) std::string), mLibraries(new ZkPluginLibraryTable)
{
    copyFrom(other);
}

ZkPluginManager &ZkPluginManager::operator=(const ZkPluginManager &other)
{
    // Without this check, deleteAll would free the descriptions that copyFrom then reads.
    if (this == &other)
        return *this;
    if (this == sInstance) {
        // Its descriptions stand for loaded libraries.
        ZkWarning(0, "ZkPluginManager::operator=: the plug-in manager's instance cannot be assigned to.\n");
        return *this;
    }
    // Listeners are kept; descriptions and object pointers are replaced.
    deleteAll(mPlugins);
    mObjects.clear();
    copyFrom(other);
    return *this;
}

void ZkPluginManager::copyFrom(const ZkPluginManager &other)
{
    // The object pointers are shared, not copied objects.
    mObjects = other.mObjects;
    mPlugins.reserve(other.mPlugins.size());
    for (const ZkPluginInfo *info : other.mPlugins) {
        ZkPluginInfo *copy = new (std::nothrow) ZkPluginInfo(*info);
        // A description that cannot be copied is skipped, so the copy may list fewer plug-ins.
        if (!copy) {
            ZkWarning(0, "ZkPluginManager: no memory to copy the description of %s.\n", info->getName().c_str());
            continue;
        }
        // A failed append shows only as a different last element, hence the check after it.
        mPlugins.push_back(copy);
        if (mPlugins.back() != copy)
            delete copy; // the array warned
    }
}

ZkPluginManager::~ZkPluginManager()
{
    if (sInstance == this && !mObjects.empty())
        ZkWarning(0, "There are %d objects left in the plugin manager's object pool.\n",
                  static_cast<int>(mObjects.size()));
    // Descriptions only: their libraries stay loaded (see the header).
    deleteAll(mPlugins);
    // Both are empty outside loadHelper.
    deleteAll(mPending);
    deleteAll(mFailed);
    delete mErrorText;
    delete mLibraries;
    if (sInstance == this)
        sInstance = nullptr;
}

ZkPluginManager *ZkPluginManager::instance()
{
    // The static list first, so that it outlives the manager at exit: a
    // registrant's destructor may still unregister its plug-in then.
    GetStaticPluginList();
    // Its constructor sets sInstance, so reset and UnregisterStaticPlugin do nothing before the
    // first call here.
    static ZkPluginManager sManager;
    return &sManager;
}

void ZkPluginManager::reset()
{
    // No instance yet, or it is already destroyed.
    if (!sInstance)
        return;
    // Plug-ins that refuse stay loaded; the object pool and the static list are untouched.
    sInstance->unloadAll();
    sInstance->mListeners.clear();
}

bool ZkPluginManager::mayChangePlugins(const char *what) const
{
    if (this != sInstance) {
        ZkWarning(0, "ZkPluginManager::%s: only the plug-in manager's instance loads and unloads plug-ins.\n", what);
        return false;
    }
    // Guards against listeners or plug-ins that call back into the manager, for example from
    // initialize, which receives *this.
    if (mBusy) {
        ZkWarning(0, "ZkPluginManager::%s: refused inside another load or unload.\n", what);
        return false;
    }
    if (!mErrorText || !mLibraries) {
        ZkWarning(0, "ZkPluginManager::%s: the manager has no library table.\n", what);
        return false;
    }
    return true;
}

// --- static plug-ins ------------------------------------------------------

ZkArray<ZkPluginManager::StaticPlugin> &ZkPluginManager::GetStaticPluginList()
{
    static ZkArray<StaticPlugin> sList;
    return sList;
}

// The key is ":/" and the name. An identical pair is listed once, but the same name with another
// interface gets a second entry. Nothing is loaded here; loadStatic does that.
void ZkPluginManager::RegisterStaticPlugin(const std::string &name, ZkPluginFuncInterface *functions)
{
    const StaticPlugin pair(":/" + name, functions);
    ZkArray<StaticPlugin> &list = GetStaticPluginList();
    if (std::find(list.begin(), list.end(), pair) == list.end())
        list.push_back(pair);
}

void ZkPluginManager::UnregisterStaticPlugin(const std::string &name, ZkPluginFuncInterface *functions)
{
    // Without an instance the pair stays listed.
    if (!sInstance)
        return;
    const StaticPlugin pair(":/" + name, functions);
    if (sInstance->getPluginForPath(pair.first)) {
        // This also unloads its dependents. A refusal by a listener or the plug-in, or a call made
        // during another load or unload, leaves it loaded.
        sInstance->unload(pair.first);
        if (sInstance->getPluginForPath(pair.first)) {
            // Its record still calls these entry points: the pair stays
            // listed for as long as they are in use.
            ZkWarning(0, "ZkPluginManager::UnregisterStaticPlugin: %s stays loaded; it was not unregistered.\n",
                      pair.first.c_str());
            return;
        }
    }
    ZkArray<StaticPlugin> &list = GetStaticPluginList();
    // Only the exact pair is erased.
    StaticPlugin *p = std::find(list.begin(), list.end(), pair);
    if (p != list.end())
        list.erase(p);
}

// --- loading --------------------------------------------------------------

void ZkPluginManager::load(const std::string &path, int argc, char **argv)
{
    ZkArray<std::string> paths;
    paths.push_back(path);
    loadHelper(paths, argc, argv);
}

void ZkPluginManager::load(const std::vector<std::string> &paths, int argc, char **argv)
{
    loadHelper(ZkArray<std::string>(paths.begin(), paths.end()), argc, argv);
}

void ZkPluginManager::load(const ZkArray<std::string> &paths, int argc, char **argv) { loadHelper(paths, argc, argv); }

void ZkPluginManager::loadStatic(int argc, char **argv)
{
    // Checked before findOrCreate, which needs mLibraries.
    if (!mayChangePlugins("loadStatic"))
        return;
    ZkArray<std::string> paths;
    for (const StaticPlugin &pair : GetStaticPluginList()) {
        // The record is made with the registrant's interface and count 0, so the table's load only
        // counts it as static. An existing record keeps its interface, so only the first recorded
        // interface of a name is used. Paths without a record (findOrCreate warned) are skipped.
        if (mLibraries->findOrCreate(pair.first, pair.second))
            paths.push_back(pair.first);
    }
    loadHelper(paths, argc, argv);
}

void ZkPluginManager::loadHelper(const ZkArray<std::string> &paths, int argc, char **argv)
{
    if (!mayChangePlugins("load"))
        return;
    // Set for the four steps, so nested loads and unloads are refused. An empty path list still
    // ends with notifyPluginsChanged.
    mBusy = true;
    readPaths(paths);
    resolveDependencies();
    initializePlugins(argc, argv);
    flush();
    mBusy = false;
}

void ZkPluginManager::readPaths(const ZkArray<std::string> &paths)
{
    for (const std::string &path : paths) {
        // An already loaded path is skipped, so its library is not counted twice.
        if (getPluginForPath(path))
            continue;
        // Read once per call: a second description of one library would
        // initialise the plug-in twice and hold its library twice.
        bool pending = false;
        for (const ZkPluginInfo *info : mPending)
            pending = pending || info->getPath() == path;
        if (pending)
            continue;
        // Room is made before the library is loaded, so a description that is read always has a
        // place. On failure the path is skipped without loading.
        if (!reserveOneMore(mPending))
            continue;
        if (ZkPluginInfo *info = readPath(path))
            mPending.push_back(info);
    }
}

// Each successful read holds one library count; every failure after the table's load releases it
// again, so counts balance.
ZkPluginInfo *ZkPluginManager::readPath(const std::string &path)
{
    if (!mLibraries->load(*mErrorText, path)) {
        notifyPluginError(path, nullptr, std::string(*mErrorText));
        return nullptr;
    }
    const ZkPluginLibrary *record = mLibraries->find(path);
    const ZkPluginFuncInterface *functions = record ? record->getFunctions() : nullptr;
    // Covers both a missing interface and one that isValid rejects.
    if (!functions || !functions->isValid()) {
        notifyPluginError(path, nullptr, "This plugin has an invalid interface.");
        release(path);
        return nullptr;
    }
    ZkPluginInfo *info = new (std::nothrow) ZkPluginInfo(path);
    if (!info) {
        ZkWarning(0, "ZkPluginManager: no memory for the description of %s.\n", path.c_str());
        release(path);
        return nullptr;
    }
    // Set before getPluginInfo, so the plug-in sees it while filling in the rest.
    info->mStatic = record->isStatic();
    functions->getPluginInfo(*info);
    // Listeners see the filled description. Any refusal drops the plug-in without an error
    // notification.
    if (!notifyAboutToInitialise(*info)) {
        delete info;
        release(path);
        return nullptr;
    }
    // Checked after the listeners, so they may see an unnamed description. Dependencies find
    // providers by name, so an unnamed plug-in cannot be kept.
    if (info->getName().empty()) {
        notifyPluginError(path, info, "This plugin has some invalid informations.");
        delete info;
        release(path);
        return nullptr;
    }
    return info;
}

void ZkPluginManager::resolveDependencies()
{
    // Candidates are loaded plug-ins first, then pending ones, so a dependency is met by an
    // already loaded plug-in of that name before a pending one.
    ZkArray<ZkPluginInfo *> candidates(mPlugins);
    candidates.insert(candidates.end(), mPending.begin(), mPending.end());
    ZkArray<ZkPluginInfo *> resolved;
    // Reserved so that the pushes in the recursion rarely need to grow the arrays.
    resolved.reserve(mPending.size());
    mFailed.reserve(mPending.size());
    for (ZkPluginInfo *info : mPending) {
        // A fresh path for each root. Depth-first post-order puts providers first: with mPending
        // [A, B] where A depends on B, resolving A pushes B, then A, giving [B, A].
        ZkArray<ZkPluginInfo *> visiting;
        resolveDependencies(info, candidates, resolved, visiting);
    }
    // Every pending description is now either resolved or failed.
    mPending.swap(resolved);
}

bool ZkPluginManager::resolveDependencies(ZkPluginInfo *info, const ZkArray<ZkPluginInfo *> &candidates,
                                          ZkArray<ZkPluginInfo *> &resolved, ZkArray<ZkPluginInfo *> &visiting)
{
    if (pluginManagerContains(resolved, info))
        return true;
    // A dependency loop: for A depending on B and B on A, A is reported as circular, and then B
    // and A fail as dependents of a failed provider.
    if (pluginManagerContains(visiting, info)) {
        addFailed(info);
        notifyPluginError(info->getPath(), info, "Circular dependency detected.\n");
        return false;
    }
    visiting.push_back(info);
    for (const ZkDependency &dependency : info->getDependencies()) {
        // The provider is found by exact name, but matches compares names lower-cased, so a
        // provider whose name differs only in case is not found.
        ZkPluginInfo *provider = firstNamed(candidates, dependency.getName());
        if (!provider) {
            addFailed(info);
            notifyPluginError(info->getPath(), info, "Missing dependency.");
            return false;
        }
        // Requires version at least and compatibility version at most the dependency's version.
        if (!provider->matches(dependency)) {
            addFailed(info);
            notifyPluginError(info->getPath(), info, "ZkDependency not matching with the version.");
            return false;
        }
        // An initialised provider needs no resolving.
        if (pluginManagerContains(mPending, provider) &&
            !resolveDependencies(provider, candidates, resolved, visiting)) {
            addFailed(info);
            notifyPluginError(info->getPath(), info, "ZkDependency failed to load.");
            return false;
        }
    }
    resolved.push_back(info);
    // The append failed, so the plug-in cannot be ordered and is failed.
    if (resolved.back() != info) {
        addFailed(info); // no memory: the array warned
        return false;
    }
    return true;
}

void ZkPluginManager::initializePlugins(int argc, char **argv)
{
    // mPending is in resolved order, so each provider is initialised and added to mPlugins before
    // its dependents are tried.
    for (ZkPluginInfo *info : mPending) {
        if (initializePlugin(info, argc, argv) && reserveOneMore(mPlugins))
            mPlugins.push_back(info);
        else
            addFailed(info);
    }
    // The pointers now belong to mPlugins or mFailed.
    mPending.clear();
    // Byte-wise name order; stable, so among equal names the earlier-loaded plug-in stays first.
    std::stable_sort(mPlugins.begin(), mPlugins.end(),
                     [](const ZkPluginInfo *a, const ZkPluginInfo *b) { return a->getName() < b->getName(); });
    // Called even when nothing was loaded.
    notifyPluginsChanged();
}

bool ZkPluginManager::initializePlugin(ZkPluginInfo *info, int argc, char **argv)
{
    // A provider that failed earlier in this call: not reported again.
    for (const ZkDependency &dependency : info->getDependencies()) {
        // A provider initialised in this call is already in mPlugins, since each success is added
        // before the next plug-in is tried.
        if (!firstNamed(mPlugins, dependency.getName()))
            return false;
    }
    const ZkPluginFuncInterface *functions = mLibraries->functions(info->getPath());
    if (!functions)
        return false;
    std::string error;
    // The plug-in's own text is reported as it stands, empty or not.
    if (!functions->initialize(*this, argc, argv, &error)) {
        notifyPluginError(info->getPath(), info, error);
        return false;
    }
    return true;
}

void ZkPluginManager::addFailed(ZkPluginInfo *info)
{
    // One entry per description, whatever number of failures led here.
    if (pluginManagerContains(mFailed, info))
        return;
    mFailed.push_back(info);
    if (mFailed.back() != info) {
        // No room to remember it (the array warned): released at once.
        release(info->getPath());
        delete info;
    }
}

// Each failed description holds the one library count taken in readPath.
void ZkPluginManager::flush()
{
    for (ZkPluginInfo *info : mFailed)
        release(info->getPath());
    deleteAll(mFailed);
}

void ZkPluginManager::release(const std::string &path)
{
    // The table's texts on release are not reported.
    mLibraries->unload(*mErrorText, path);
}

// Reads a description without loading the plug-in. A recorded path uses its record's interface;
// otherwise the library is opened (its static constructors run) and closed again. A static path
// without a record is not opened.
ZkPluginInfo ZkPluginManager::loadInfo(const std::string &path) const
{
    if (!mLibraries)
        return ZkPluginInfo();
    std::string error;
    bool loadedHere = false;
    const ZkPluginFuncInterface *functions = mLibraries->functions(path);
    if (!functions && !isStaticPath(path)) {
        loadedHere = mLibraries->load(error, path);
        if (loadedHere)
            functions = mLibraries->functions(path);
    }
    ZkPluginInfo result;
    if (functions && functions->isValid()) {
        // mStatic stays false here, even for a static plug-in.
        ZkPluginInfo info(path);
        functions->getPluginInfo(info);
        result = info;
    } else {
        // The default description alone would look like a plug-in without
        // a name: the host is told that there is none.
        ZkWarning(0, "ZkPluginManager::loadInfo: %s holds no valid plug-in%s%s\n", path.c_str(),
                  error.empty() ? "." : ": ", error.c_str());
    }
    // Only the count this call added is released; a loaded plug-in keeps its own.
    if (loadedHere) {
        std::string released;
        mLibraries->unload(released, path);
    }
    return result;
}

// --- unloading ------------------------------------------------------------

void ZkPluginManager::unload(const std::string &path)
{
    if (!mayChangePlugins("unload"))
        return;
    // Only loaded plug-ins, matched by exact path; a pending or unknown path does nothing.
    if (ZkPluginInfo *info = getPluginForPath(path)) {
        mBusy = true;
        unloadHelper(info);
        mBusy = false;
    }
}

void ZkPluginManager::unload(const std::vector<std::string> &paths)
{
    // Each path is checked and guarded on its own.
    for (const std::string &path : paths)
        unload(path);
}

void ZkPluginManager::unload(const ZkArray<std::string> &paths)
{
    for (const std::string &path : paths)
        unload(path);
}

void ZkPluginManager::unloadAll()
{
    if (!mayChangePlugins("unloadAll"))
        return;
    mBusy = true;
    // Each pass tries the plug-ins in name order, each with its dependents;
    // a plug-in that refuses keeps its providers but not the others.
    while (!mPlugins.empty()) {
        bool removed = false;
        // A copy, because unloadHelper removes and deletes entries of mPlugins.
        const ZkArray<ZkPluginInfo *> pass(mPlugins);
        for (ZkPluginInfo *info : pass) {
            // An earlier unload in this pass may have removed it as a dependent.
            if (pluginManagerContains(mPlugins, info) && unloadHelper(info))
                removed = true;
        }
        // A pass that removes nothing ends the loop, so refusals cannot make it spin.
        if (!removed) {
            ZkWarning(0, "ZkPluginManager::unloadAll: %d plug-ins refused to be unloaded and stay loaded.\n",
                      static_cast<int>(mPlugins.size()));
            break;
        }
    }
    mBusy = false;
}

bool ZkPluginManager::unloadHelper(ZkPluginInfo *info)
{
    // The plug-in first, then its dependents in queue order. Walking from the end takes dependents
    // first: with A depending on B, unloading B uninitialises A, then B. The first refusal stops
    // the walk, and everything before it stays loaded, the plug-in included.
    const ZkArray<ZkPluginInfo *> plugins = getProvidedPlugins(info);
    bool removed = false;
    for (size_t i = plugins.size(); i-- > 0;) {
        ZkPluginInfo *plugin = plugins[i];
        if (!notifyAboutToUninitialise(*plugin))
            break;
        const ZkPluginFuncInterface *functions = mLibraries->functions(plugin->getPath());
        // Its code may still run in objects it made: only its consent
        // releases the library.
        if (!functions || !functions->uninitialize(*this, nullptr))
            break;
        release(plugin->getPath());
        mPlugins.remove(plugin);
        delete plugin;
        removed = true;
    }
    // Called even when nothing was removed.
    notifyPluginsChanged();
    return removed;
}

// --- queries --------------------------------------------------------------

ZkPluginInfo *ZkPluginManager::getPluginForName(const std::string &name) const { return firstNamed(mPlugins, name); }

// Exact comparison, letter case included.
ZkPluginInfo *ZkPluginManager::getPluginForPath(const std::string &path) const
{
    for (ZkPluginInfo *info : mPlugins) {
        if (info->getPath() == path)
            return info;
    }
    return nullptr;
}

// Depth-first post-order: loaded providers, found by exact name, are appended before the plug-in;
// names without a loaded provider are skipped.
void ZkPluginManager::visit(ZkPluginInfo *info, ZkArray<ZkPluginInfo *> &result,
                            ZkArray<ZkPluginInfo *> &visiting) const
{
    // visiting guards against plug-ins of one name loaded in separate calls,
    // whose dependencies by name can close a loop.
    if (pluginManagerContains(result, info) || pluginManagerContains(visiting, info))
        return;
    visiting.push_back(info);
    for (const ZkDependency &dependency : info->getDependencies()) {
        if (ZkPluginInfo *provider = firstNamed(mPlugins, dependency.getName()))
            visit(provider, result, visiting);
    }
    result.push_back(info);
}

// Every loaded plug-in after its loaded providers, roots in name order. For mPlugins [A, B] with A
// depending on B, the queue is [B, A].
ZkArray<ZkPluginInfo *> ZkPluginManager::getQueue() const
{
    ZkArray<ZkPluginInfo *> result, visiting;
    result.reserve(mPlugins.size());
    for (ZkPluginInfo *info : mPlugins)
        visit(info, result, visiting);
    return result;
}

ZkArray<ZkPluginInfo *> ZkPluginManager::getDependencyPlugins(ZkPluginInfo *info) const
{
    ZkArray<ZkPluginInfo *> result, visiting;
    // A null plug-in gives an empty list; otherwise its transitive providers come first and the
    // plug-in comes last.
    if (info)
        visit(info, result, visiting);
    return result;
}

// True when plugin depends on info directly (matches, names lower-cased) or through providers
// found in list by exact name. Revisiting a plug-in answers false, which ends loops.
bool ZkPluginManager::checkDependency(const ZkPluginInfo *info, const ZkPluginInfo *plugin,
                                      const ZkArray<ZkPluginInfo *> &list,
                                      ZkArray<const ZkPluginInfo *> &visiting) const
{
    if (std::find(visiting.begin(), visiting.end(), plugin) != visiting.end())
        return false;
    visiting.push_back(plugin);
    for (const ZkDependency &dependency : plugin->getDependencies()) {
        if (info->matches(dependency))
            return true;
    }
    for (const ZkDependency &dependency : plugin->getDependencies()) {
        const ZkPluginInfo *provider = firstNamed(list, dependency.getName());
        if (provider && checkDependency(info, provider, list, visiting))
            return true;
    }
    return false;
}

ZkArray<ZkPluginInfo *> ZkPluginManager::getProvidedPlugins(ZkPluginInfo *info) const
{
    ZkArray<ZkPluginInfo *> result;
    if (!info)
        return result;
    const ZkArray<ZkPluginInfo *> queue = getQueue();
    const ZkPluginInfo *const *at = std::find(queue.begin(), queue.end(), info);
    // Dependents follow their providers in the queue, so only later entries are checked; for a
    // plug-in not in the queue, every entry is checked.
    const ZkPluginInfo *const *from = at == queue.end() ? queue.begin() : at + 1;
    result.push_back(info);
    for (const ZkPluginInfo *const *p = from; p != queue.end(); ++p) {
        ZkArray<const ZkPluginInfo *> visiting;
        if (checkDependency(info, *p, queue, visiting))
            result.push_back(const_cast<ZkPluginInfo *>(*p));
    }
    return result;
}

// --- listeners and objects ------------------------------------------------

void ZkPluginManager::addListener(ZkPluginManagerListener *listener)
{
    // Null is ignored; addUnique keeps one entry per listener.
    if (listener)
        mListeners.addUnique(listener);
}

void ZkPluginManager::removeListener(ZkPluginManagerListener *listener) { mListeners.remove(listener); }

void ZkPluginManager::addObject(ZkPluginObject *object)
{
    if (!object) {
        ZkWarning(0, "ZkPluginManager::addObject(): trying to add null object\n");
        return;
    }
    if (std::find(mObjects.begin(), mObjects.end(), object) != mObjects.end()) {
        ZkWarning(0, "ZkPluginManager::addObject(): trying to add duplicate object\n");
        return;
    }
    const size_t before = mObjects.size();
    mObjects.push_back(object);
    // The size check detects a failed append, so listeners hear only of stored objects.
    if (mObjects.size() != before)
        notifyObjectAdded(object);
}

void ZkPluginManager::removeObject(ZkPluginObject *object)
{
    if (!object)
        return;
    if (std::find(mObjects.begin(), mObjects.end(), object) == mObjects.end()) {
        ZkWarning(0, "ZkPluginManager::removeObject(): object not in list.\n");
        return;
    }
    // Listeners are told while the object is still in the pool.
    notifyRemoveObject(object);
    mObjects.remove(object);
}

// --- notifications --------------------------------------------------------
// By index over the live array: a listener removed during a walk is not
// called after its removal, and nothing reads freed memory.

void ZkPluginManager::notifyPluginError(const std::string &path, const ZkPluginInfo *info, const std::string &message)
{
    // Without listeners, errors go to the warning output; with listeners, only to them.
    if (mListeners.empty()) {
        ZkWarning(0, "ZkPluginManager: %s (%s)\n", message.c_str(), path.c_str());
        return;
    }
    for (size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->pluginError(path, info, message);
}

bool ZkPluginManager::notifyAboutToInitialise(const ZkPluginInfo &info)
{
    bool agreed = true;
    // The call comes before && so every listener is asked even after a refusal: with [L1 refusing,
    // L2], L2 is still called and the result is false.
    for (size_t i = 0; i < mListeners.size(); ++i)
        agreed = mListeners[i]->aboutToInitialise(info) && agreed;
    return agreed;
}

bool ZkPluginManager::notifyAboutToUninitialise(const ZkPluginInfo &info)
{
    bool agreed = true;
    for (size_t i = 0; i < mListeners.size(); ++i)
        agreed = mListeners[i]->aboutToUninitialise(info) && agreed;
    return agreed;
}

void ZkPluginManager::notifyObjectAdded(ZkPluginObject *object)
{
    for (size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->objectAdded(object);
}

void ZkPluginManager::notifyRemoveObject(ZkPluginObject *object)
{
    for (size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->objectRemoved(object);
}

void ZkPluginManager::notifyPluginsChanged()
{
    for (size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->pluginsChanged();
}

} // namespace ZkPluginSystem
} // namespace Zk
