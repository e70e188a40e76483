/*
 * Tests ZkPluginFuncInterface, which holds four entry points: the plug-in system version, the
 * description, initialisation and uninitialisation. The first two tests check how isValid,
 * isComplete and isEmpty judge sets of entry points, and what an interface without entry points
 * answers. The third test calls through the interface to the functions below. initialize and
 * uninitialize write their arguments into sArgc, sArgv and sError, so the test can compare them
 * with what it passed.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/plugins/zkpluginfuncinterface.h"
#include "api/plugins/zkplugininfo.h"
#include "plugintestsupport.h"

namespace test_pluginfuncinterface {

using namespace Zk::ZkPluginSystem;

namespace {

// The cases expect isValid only when the version entry point returns this kZkPluginSystemVersion.
int currentVersion() { return kZkPluginSystemVersion; }
int nextVersion() { return 0x01000001; }
int previousVersion() { return 0x00FFFFFF; }
// Sets only the name, so a caller can tell that getPluginInfo reached it and that fields set
// beforehand, such as the path, survive.
bool describe(ZkPluginInfo &info)
{
    info.setName("Described");
    return true;
}
// Records what it was handed, to show that the interface passes it on.
int sArgc = 0;
char **sArgv = nullptr;
std::string *sError = nullptr;
// Writes "initialised" only when an error string is given, so the text seen by the caller shows
// that results flow back through the interface.
bool initialize(ZkPluginManager &, int argc, char **argv, std::string *error)
{
    sArgc = argc;
    sArgv = argv;
    sError = error;
    if (error)
        *error = "initialised";
    return true;
}
// Overwrites sError that initialize set, so a later null argument shows up as sError becoming
// null.
bool uninitialize(ZkPluginManager &, std::string *error)
{
    sError = error;
    return true;
}

TEST(PluginFunctions, ValidOnlyWithTheSystemVersionAndTheOtherThreeEntryPoints)
{
    struct Case {
        const char *what;
        ZkPluginFuncInterface functions;
        bool valid;
    };
    // Each case differs from "all four" in exactly one entry point.
    const Case cases[] = {
        {"all four", ZkPluginFuncInterface(currentVersion, describe, initialize, uninitialize), true},
        {"version 0x01000001", ZkPluginFuncInterface(nextVersion, describe, initialize, uninitialize), false},
        {"version 0x00FFFFFF", ZkPluginFuncInterface(previousVersion, describe, initialize, uninitialize), false},
        {"no version", ZkPluginFuncInterface(nullptr, describe, initialize, uninitialize), false},
        {"no information", ZkPluginFuncInterface(currentVersion, nullptr, initialize, uninitialize), false},
        {"no initialisation", ZkPluginFuncInterface(currentVersion, describe, nullptr, uninitialize), false},
        {"no UninitialisePlugin", ZkPluginFuncInterface(currentVersion, describe, initialize, nullptr), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.functions.isValid(), c.valid);
        // These two hold in every case, even with a null entry point or a version other than the
        // system one, so neither follows isValid.
        EXPECT_TRUE(c.functions.isComplete());
        EXPECT_FALSE(c.functions.isEmpty());
    }
}

TEST(PluginFunctions, MissingEntryPointsAnswerZeroOrFalse)
{
    ZkPluginManager &manager = standInManager();
    // A default interface has no entry points; each call answers 0 or false instead of calling
    // anything.
    const ZkPluginFuncInterface empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isComplete());
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getPluginSystemVersion(), 0);
    ZkPluginInfo info;
    EXPECT_FALSE(empty.getPluginInfo(info));
    std::string error;
    EXPECT_FALSE(empty.initialize(manager, 0, nullptr, &error));
    EXPECT_FALSE(empty.uninitialize(manager, nullptr));

    // The version entry point alone makes the interface complete and non-empty, and
    // getPluginSystemVersion answers through it, yet isValid stays false.
    const ZkPluginFuncInterface versionOnly(currentVersion, nullptr, nullptr, nullptr);
    EXPECT_TRUE(versionOnly.isComplete());
    EXPECT_FALSE(versionOnly.isEmpty());
    EXPECT_FALSE(versionOnly.isValid());
    EXPECT_EQ(versionOnly.getPluginSystemVersion(), kZkPluginSystemVersion);
}

TEST(PluginFunctions, CallsPassArgumentsAndResultsThrough)
{
    ZkPluginManager &manager = standInManager();
    const ZkPluginFuncInterface functions(currentVersion, describe, initialize, uninitialize);
    // The path given here must still be there after getPluginInfo, because describe only sets the
    // name.
    ZkPluginInfo info("/plugins/libdescribed.so");
    EXPECT_TRUE(functions.getPluginInfo(info));
    EXPECT_EQ(info.getName(), "Described");
    EXPECT_EQ(info.getPath(), "/plugins/libdescribed.so");

    char program[] = "host";
    // Null-terminated like the argv that main receives.
    char *argv[] = {program, nullptr};
    std::string error;
    EXPECT_TRUE(functions.initialize(manager, 1, argv, &error));
    EXPECT_EQ(sArgc, 1);
    EXPECT_EQ(sArgv, argv);
    EXPECT_EQ(sError, &error);
    EXPECT_EQ(error, "initialised");

    EXPECT_TRUE(functions.uninitialize(manager, nullptr));
    EXPECT_EQ(sError, nullptr);
}

} // namespace
} // namespace test_pluginfuncinterface
