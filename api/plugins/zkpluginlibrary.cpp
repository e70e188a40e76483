/*
 * Keeps one record's plug-in interface and whether the record owns it. Ownership comes only
 * through adoptFunctions, and destruction frees only an owned interface.
 */
#include "api/plugins/zkpluginlibrary.h"

namespace Zk {
namespace ZkPluginSystem {

ZkPluginLibrary::ZkPluginLibrary(const std::string &path, ZkPluginFuncInterface *functions)
    : mPath(path), mFunctions(functions)
{
}

ZkPluginLibrary::~ZkPluginLibrary()
{
    if (mOwnsFunctions)
        delete mFunctions;
}

bool ZkPluginLibrary::isStatic() const { return !mModule && mFunctions && mFunctions->isValid(); }

void ZkPluginLibrary::adoptFunctions(ZkPluginFuncInterface *functions)
{
    if (mOwnsFunctions)
        delete mFunctions;
    mFunctions = functions;
    // A null interface leaves nothing owned, so the destructor deletes nothing.
    mOwnsFunctions = functions != nullptr;
}

} // namespace ZkPluginSystem
} // namespace Zk
