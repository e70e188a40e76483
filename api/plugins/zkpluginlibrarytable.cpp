#include "api/plugins/zkpluginlibrarytable.h"

#include "api/foundation/zkmessages.h"

namespace Zk {
namespace ZkPluginSystem {

namespace {

// The loader's texts are formatted here, one call at a time. The dynamic
// loader's text starts with the library's path: room for the longest path
// the system opens and the reason after it.
char sSystemErrorText[PlLibraryErrorTextCapacity];

// The loader's text of the last failure on this thread, whole for any path
// the system can open; a longer one keeps its end (the reason) behind "...".
// Empty when the loader has none.
const char *systemErrorText()
{
    sSystemErrorText[0] = '\0';
    PlLibraryErrorText(sSystemErrorText, sizeof sSystemErrorText);
    return sSystemErrorText;
}

// The address of an exported function as a pointer to a function of its kind.
template <typename Fn>
Fn entryPoint(PlLibrary module, const char *name)
{
    return reinterpret_cast<Fn>(PlLibrarySymbol(module, name));
}

} // namespace

ZkPluginLibraryTable::~ZkPluginLibraryTable() { deleteAll(mLibraries); }

ZkPluginLibrary *ZkPluginLibraryTable::find(const std::string &path) const
{
    for (ZkPluginLibrary *record : mLibraries) {
        if (record->getPath() == path)
            return record;
    }
    return nullptr;
}

ZkPluginFuncInterface *ZkPluginLibraryTable::functions(const std::string &path) const
{
    const ZkPluginLibrary *record = find(path);
    return record ? record->getFunctions() : nullptr;
}

ZkPluginLibrary *ZkPluginLibraryTable::findOrCreate(const std::string &path, ZkPluginFuncInterface *functions)
{
    if (ZkPluginLibrary *record = find(path))
        return record;
    // Room first, so that a record once made is always stored.
    if (!reserveOneMore(mLibraries))
        return nullptr;
    ZkPluginLibrary *record = new ZkPluginLibrary(path, functions);
    if (!record) {
        ZkWarning(0, "ZkPluginLibraryTable::findOrCreate: no memory for the record of \"%s\".\n", path.c_str());
        return nullptr;
    }
    mLibraries.push_back(record);
    return record;
}

bool ZkPluginLibraryTable::load(std::string &error, const std::string &path)
{
    error.clear();
    ZkPluginLibrary *record = findOrCreate(path, nullptr);
    if (!record) {
        error = "There is no memory left to record the library.";
        return false;
    }
    if (record->mModule || record->isStatic()) {
        ++record->mReferences;
        return true;
    }
    ++record->mReferences;
    // The loader reads the path up to its first null character; a path that
    // holds one would name another file than the caller's.
    if (path.find('\0') != std::string::npos) {
        error = "A library path must not hold a null character.";
        remove(record);
        return false;
    }
    PlLibrary module = PlLibraryOpen(path.c_str());
    if (!module) {
        error = systemErrorText();
        remove(record);
        return false;
    }
    ZkPluginFuncInterface *functions = new ZkPluginFuncInterface(
        entryPoint<ZkPluginSystemVersionFn>(module, "GetZkPluginSystemVersion"),
        entryPoint<ZkPluginInfoFn>(module, "GetPluginInfo"), entryPoint<ZkPluginInitializeFn>(module, "InitializePlugin"),
        entryPoint<ZkPluginUninitializeFn>(module, "UninitialisePlugin"));
    if (!functions) {
        PlLibraryClose(module);
        error = "There is no memory left for the library's entry points.";
        remove(record);
        return false;
    }
    record->mModule = module;
    record->adoptFunctions(functions);
    return true;
}

bool ZkPluginLibraryTable::unload(std::string &error, const std::string &path)
{
    error.clear();
    ZkPluginLibrary *record = find(path);
    if (!record) {
        error = "The library was not loaded.";
        return false;
    }
    // A record kept at 0 by a refused close is closed again without going
    // below 0, so that a later load counts from 1 again.
    if (record->mReferences > 0)
        --record->mReferences;
    if (record->mReferences > 0)
        return false;
    if (record->isStatic()) {
        remove(record);
        return true;
    }
    if (!PlLibraryClose(record->mModule)) {
        error = systemErrorText();
        return false;
    }
    record->mModule = nullptr;
    remove(record);
    return true;
}

void ZkPluginLibraryTable::remove(ZkPluginLibrary *record)
{
    for (ZkPluginLibrary **p = mLibraries.begin(); p != mLibraries.end(); ++p) {
        if (*p == record) {
            mLibraries.erase(p);
            delete record;
            return;
        }
    }
}

} // namespace ZkPluginSystem
} // namespace Zk
