#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "api/foundation/zkmessages.h"
#include "api/plugins/zkpluginlibrarytable.h"
#include "api/plugins/zkplugininfo.h"
#include "kaglobals/include/kamemory.h"
#include "plugintestsupport.h"

extern "C" {
int gZkTestPluginConstructions = 0;
int gZkTestPluginDestructions = 0;
}

namespace test_pluginlibrarytable {

using namespace Zk::ZkPluginSystem;

namespace {

int currentVersion() { return kZkPluginSystemVersion; }
int nextVersion() { return 0x01000001; }
bool describe(ZkPluginInfo &info)
{
    info.setName("Static");
    return true;
}
bool initialize(ZkPluginManager &, int, char **, std::string *) { return true; }
bool uninitialize(ZkPluginManager &, std::string *) { return true; }

TEST(PluginLibraryTable, OnePathIsOpenedOnceAndClosedByItsLastUnload)
{
    ZkPluginLibraryTable table;
    const std::string path = testPluginPath("valid");
    const int constructed = gZkTestPluginConstructions;
    const int destructed = gZkTestPluginDestructions;
    std::string error = "left over";

    ASSERT_TRUE(table.load(error, path)) << error;
    EXPECT_TRUE(error.empty());
    ASSERT_TRUE(table.load(error, path));
    EXPECT_EQ(gZkTestPluginConstructions, constructed + 1); // opened once
    const ZkPluginLibrary *record = table.find(path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getReferenceCount(), 2);
    EXPECT_NE(record->getModule(), nullptr);
    EXPECT_FALSE(record->isStatic());
    EXPECT_EQ(table.size(), 1u);
    ASSERT_NE(table.functions(path), nullptr);
    EXPECT_TRUE(table.functions(path)->isValid());
    ZkPluginInfo info(path);
    table.functions(path)->getPluginInfo(info);
    EXPECT_EQ(info.getName(), "TestValid");

    // The first release keeps the library; the second closes it.
    EXPECT_FALSE(table.unload(error, path));
    EXPECT_TRUE(error.empty());
    ASSERT_EQ(table.find(path), record);
    EXPECT_EQ(record->getReferenceCount(), 1);
    EXPECT_EQ(gZkTestPluginDestructions, destructed);
    EXPECT_TRUE(table.unload(error, path)) << error;
    EXPECT_EQ(table.find(path), nullptr);
    EXPECT_EQ(gZkTestPluginDestructions, destructed + 1);
    EXPECT_EQ(info.getName(), "TestValid"); // what the plug-in wrote outlives it

    // A new load opens the library afresh.
    ASSERT_TRUE(table.load(error, path));
    EXPECT_EQ(gZkTestPluginConstructions, constructed + 2);
    EXPECT_TRUE(table.unload(error, path));
    EXPECT_EQ(gZkTestPluginDestructions, destructed + 2);

    // Once more than loaded: the record is gone.
    EXPECT_FALSE(table.unload(error, path));
    EXPECT_EQ(error, "The library was not loaded.");
}

TEST(PluginLibraryTable, FailedLoadsGiveTheLoadersTextAndLeaveNoRecord)
{
    struct Case {
        std::string path;
        const char *text; // a part of the error text
    };
    const Case cases[] = {
        {testPluginDirectory() + "libzktestplugin_missing.so", "No such file or directory"},
        {testPluginDirectory() + "notalibrary.so", "invalid ELF header"},
        {testPluginDirectory(), "Is a directory"},
        {"", "must not be empty"},
        {std::string("/lib\0zk.so", 10), "null character"},
        // Not on the loader's search path, and not looked for elsewhere.
        {"libzktestplugin_valid.so", "No such file or directory"},
    };
    ZkPluginLibraryTable table;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(table.load(error, c.path));
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        EXPECT_EQ(table.find(c.path), nullptr);
        EXPECT_EQ(table.size(), 0u);
    }

    // The loader's text starts with the path: however long the path, the
    // reason stays. It used to be cut at 255 characters, so that a path of
    // 444 characters was reported cut, without any reason. A path the system
    // can open comes whole; a longer one keeps the text's end.
    std::string error;
    struct Long {
        std::string path;
        const char *reason;
        bool whole;
    };
    std::string deep = "/nonexistent";
    while (deep.size() < 441)
        deep += "/abcdefghijklmnopqrstuvwxyz";
    deep = deep.substr(0, 441) + ".so";
    std::string deeper = "/nonexistent";
    while (deeper.size() < 6000)
        deeper += "/abcdefghijklmnopqrstuvwxyz";
    const Long longCases[] = {
        {deep, "No such file or directory", true},
        {"/" + std::string(1000, 'x') + ".so", "File name too long", true},
        {deeper, "File name too long", false},
    };
    for (const Long &c : longCases) {
        SCOPED_TRACE(c.path.size());
        EXPECT_FALSE(table.load(error, c.path));
        const std::string reason = std::string(": ") + c.reason;
        ASSERT_GT(error.size(), reason.size());
        EXPECT_EQ(error.compare(error.size() - std::strlen(c.reason), std::string::npos, c.reason), 0) << error;
        if (c.whole)
            EXPECT_EQ(error.compare(0, c.path.size(), c.path), 0) << error;
        else
            EXPECT_EQ(error.compare(0, 3, "..."), 0) << error;
        EXPECT_EQ(table.size(), 0u);
    }

    EXPECT_FALSE(table.unload(error, "/never/loaded.so"));
    EXPECT_EQ(error, "The library was not loaded.");
}

// The test plug-ins as the table finds them, each loaded and released once.
TEST(PluginLibraryTable, EntryPointsAreFoundAsEachPluginDefinesThem)
{
    ZkPluginManager &manager = standInManager();
    struct Case {
        const char *plugin;
        bool valid;
        const char *name;
        bool initialises;
        const char *initialiseText;
        bool uninitialises;
    };
    const Case cases[] = {
        {"valid", true, "TestValid", true, "", true},
        {"dependent", true, "TestDependent", true, "", true},
        {"badversion", false, "TestBadVersion", true, "", true},
        // Its library links against refuseduninit, whose "UninitialisePlugin"
        // the loader reaches from it; that one is not this plug-in's.
        {"nouninitialise", false, "TestNoUninitialise", true, "", false},
        {"emptyname", true, "", true, "", true},
        {"failinginit", true, "TestFailingInitialise", false, "The test plug-in cannot start.", true},
        {"refuseduninit", true, "TestRefusedUninitialise", true, "", false},
    };
    ZkPluginLibraryTable table;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plugin);
        const std::string path = testPluginPath(c.plugin);
        std::string error;
        ASSERT_TRUE(table.load(error, path)) << error;
        const ZkPluginFuncInterface *functions = table.functions(path);
        ASSERT_NE(functions, nullptr);
        EXPECT_EQ(functions->isValid(), c.valid);
        ZkPluginInfo info(path);
        EXPECT_TRUE(functions->getPluginInfo(info));
        EXPECT_EQ(info.getName(), c.name);
        std::string text;
        EXPECT_EQ(functions->initialize(manager, 0, nullptr, &text), c.initialises);
        EXPECT_EQ(text, c.initialiseText);
        EXPECT_EQ(functions->uninitialize(manager, nullptr), c.uninitialises);
        EXPECT_TRUE(table.unload(error, path)) << error;
    }
    EXPECT_EQ(table.size(), 0u);
}

// A library that is no plug-in loads, with an empty interface, which the
// manager refuses. Its bare name is found along the loader's search rules.
TEST(PluginLibraryTable, LibraryWithoutEntryPointsHasAnEmptyInterface)
{
    ZkPluginLibraryTable table;
    std::string error;
    ASSERT_TRUE(table.load(error, "libm.so.6")) << error;
    ASSERT_NE(table.functions("libm.so.6"), nullptr);
    EXPECT_TRUE(table.functions("libm.so.6")->isEmpty());
    EXPECT_FALSE(table.functions("libm.so.6")->isValid());
    EXPECT_TRUE(table.unload(error, "libm.so.6")) << error;
    EXPECT_EQ(table.size(), 0u);
}

// The dependent plug-in names the valid one in other letter case at 1.5.0,
// which the valid one (2.1.0, serving from 1.0.0) satisfies.
TEST(PluginLibraryTable, DescriptionsFromTwoPluginsMatchAndOutliveThem)
{
    ZkPluginLibraryTable table;
    std::string error;
    ZkPluginInfo valid(testPluginPath("valid"));
    ZkPluginInfo dependent(testPluginPath("dependent"));
    for (ZkPluginInfo *info : {&valid, &dependent}) {
        ASSERT_TRUE(table.load(error, info->getPath())) << error;
        table.functions(info->getPath())->getPluginInfo(*info);
    }
    for (ZkPluginInfo *info : {&valid, &dependent})
        EXPECT_TRUE(table.unload(error, info->getPath())) << error;
    ASSERT_EQ(dependent.getDependencies().size(), 1u);
    EXPECT_EQ(dependent.getDependencies()[0], ZkDependency("TESTVALID", Zk::ZkVersion(1, 5, 0)));
    EXPECT_TRUE(valid.matches(dependent.getDependencies()[0]));
    EXPECT_EQ(valid.getVersion().toString(), "2.1.0");
    EXPECT_EQ(valid.getDisplayName(), "TestValid");
}

TEST(PluginLibraryTable, StaticRecordCountsWithoutOpeningAnything)
{
    ZkPluginFuncInterface functions(currentVersion, describe, initialize, uninitialize);
    ZkPluginLibraryTable table;
    const std::string path = ":/Static";
    ZkPluginLibrary *record = table.findOrCreate(path, &functions);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(table.findOrCreate(path, nullptr), record);
    EXPECT_EQ(record->getReferenceCount(), 0);
    EXPECT_TRUE(record->isStatic());

    std::string error;
    EXPECT_TRUE(table.load(error, path));
    EXPECT_TRUE(table.load(error, path));
    EXPECT_EQ(record->getModule(), nullptr);
    EXPECT_EQ(record->getReferenceCount(), 2);
    EXPECT_EQ(table.functions(path), &functions);
    EXPECT_FALSE(table.unload(error, path));
    EXPECT_TRUE(table.unload(error, path));
    EXPECT_EQ(table.find(path), nullptr);
    // The registrant's interface is still whole: the table did not delete it.
    EXPECT_TRUE(functions.isValid());
}

// A registered static plug-in whose interface is not valid is loaded as a
// library of its path, which fails; the record goes, the interface stays
// (a table that deleted it would free this stack object).
TEST(PluginLibraryTable, InvalidStaticInterfaceIsDroppedWithoutBeingDeleted)
{
    ZkPluginFuncInterface functions(nextVersion, describe, initialize, uninitialize);
    ZkPluginLibraryTable table;
    const std::string path = ":/Invalid";
    ASSERT_NE(table.findOrCreate(path, &functions), nullptr);
    EXPECT_FALSE(table.find(path)->isStatic());
    std::string error;
    EXPECT_FALSE(table.load(error, path));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(table.find(path), nullptr);
    EXPECT_EQ(functions.getPluginSystemVersion(), 0x01000001);

    // The same for a record the table deletes with itself.
    ZkPluginLibraryTable *owner = new ZkPluginLibraryTable;
    owner->findOrCreate(path, &functions);
    delete owner;
    EXPECT_TRUE(functions.isComplete());
}

// The memory hooks' create failing at its call numbered failAt (1-based),
// warnings counted, for the life of an instance.
class FailingCreate {
public:
    explicit FailingCreate(int failAt)
    {
        sFailAt = failAt;
        sCalls = 0;
        sWarnings = 0;
        mSaved = KaMemoryAPI;
        sSaved = KaMemoryAPI.create;
        KaMemoryAPI.create = create;
        mWarning = Zk::ZkSetWarningHandler([](int, const char *, va_list) { ++sWarnings; });
    }
    ~FailingCreate()
    {
        KaMemoryAPI = mSaved;
        Zk::ZkSetWarningHandler(mWarning);
    }
    FailingCreate(const FailingCreate &) = delete;
    FailingCreate &operator=(const FailingCreate &) = delete;

    static int sCalls;
    static int sWarnings;

private:
    static void *create(size_t size) { return ++sCalls == sFailAt ? nullptr : sSaved(size); }
    static int sFailAt;
    static void *(*sSaved)(size_t);
    KaMemoryAPIType mSaved;
    KaMessageHandler mWarning;
};
int FailingCreate::sCalls = 0;
int FailingCreate::sWarnings = 0;
int FailingCreate::sFailAt = 0;
void *(*FailingCreate::sSaved)(size_t) = nullptr;

// A load makes the table's room, the record and the entry points' interface;
// whichever of them fails, the load fails with a text, keeps no record and
// leaves the library closed.
TEST(PluginLibraryTable, LoadWithoutMemoryFailsCleanly)
{
    const std::string path = testPluginPath("valid");
    for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        const int constructed = gZkTestPluginConstructions;
        const int destructed = gZkTestPluginDestructions;
        ZkPluginLibraryTable table;
        std::string error;
        bool loaded;
        int calls;
        {
            FailingCreate failing(failAt);
            loaded = table.load(error, path);
            calls = FailingCreate::sCalls;
            if (!loaded && failAt < 3) {
                EXPECT_GE(FailingCreate::sWarnings, 1); // the table's room or the record
            }
        }
        if (loaded) {
            EXPECT_LT(calls, failAt); // nothing failed
            EXPECT_EQ(calls, 3);
            EXPECT_TRUE(table.unload(error, path));
            break;
        }
        EXPECT_NE(error.find("no memory"), std::string::npos) << error;
        EXPECT_EQ(table.find(path), nullptr);
        EXPECT_EQ(gZkTestPluginConstructions - constructed, gZkTestPluginDestructions - destructed);
    }
}

TEST(PluginLibraryTable, RemoveDeletesOnlyItsOwnRecords)
{
    ZkPluginLibraryTable table, other;
    ZkPluginLibrary *a = table.findOrCreate("/a.so", nullptr);
    ZkPluginLibrary *b = other.findOrCreate("/b.so", nullptr);
    table.remove(b); // not this table's: nothing
    table.remove(nullptr);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(other.find("/b.so"), b);
    table.remove(a);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find("/a.so"), nullptr);
}

} // namespace
} // namespace test_pluginlibrarytable
