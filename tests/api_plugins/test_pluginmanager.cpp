#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "api/plugins/zkpluginmanager.h"
#include "api_foundation/messagecapture.h"
#include "plugintestsupport.h"
#include "support/fifo_watchdog.h"

extern "C" bool zkTestPluginEvent(const char *event)
{
    pluginEvents().push_back(event);
    return refusedPluginEvents().count(event) == 0;
}

namespace test_pluginmanager {

using namespace Zk::ZkPluginSystem;
using Strings = std::vector<std::string>;

// Unregistering a static plug-in while no manager exists changes nothing;
// checked as the program starts, before any test makes the manager.
struct BeforeAnyManager {
    BeforeAnyManager()
    {
        noManager = ZkPluginManager::currentInstance() == nullptr;
        ZkPluginManager::RegisterStaticPlugin("Early", &functions);
        ZkPluginManager::UnregisterStaticPlugin("Early", &functions);
        listedAfterwards = ZkPluginManager::getStaticPlugins().size();
        // With a manager the pair goes.
        ZkPluginManager::instance();
        ZkPluginManager::UnregisterStaticPlugin("Early", &functions);
        listedAtLast = ZkPluginManager::getStaticPlugins().size();
    }
    ZkPluginFuncInterface functions;
    bool noManager = false;
    size_t listedAfterwards = 0, listedAtLast = 0;
} sBeforeAnyManager;

TEST(PluginManagerStatics, UnregisteringBeforeAnyManagerLeavesTheListAlone)
{
    EXPECT_TRUE(sBeforeAnyManager.noManager);
    EXPECT_EQ(sBeforeAnyManager.listedAfterwards, 1u);
    EXPECT_EQ(sBeforeAnyManager.listedAtLast, 0u);
}

// What the listeners heard: errors as "<plug-in file or path>: <message>",
// the file being the fixture's name, and whether a description came along.
class Recorder : public ZkPluginManagerListener {
public:
    void pluginError(const std::string &path, const ZkPluginInfo *info, const std::string &message) override
    {
        std::string who = path;
        const size_t at = path.find("libzktestplugin_");
        if (at != std::string::npos)
            who = path.substr(at + 16, path.size() - at - 19);
        errors.push_back(who + ": " + message);
        withInfo.push_back(info != nullptr);
    }
    bool aboutToInitialise(const ZkPluginInfo &info) override
    {
        asked.push_back(info.getName());
        return refuseStart.count(info.getName()) == 0;
    }
    bool aboutToUninitialise(const ZkPluginInfo &info) override { return refuseStop.count(info.getName()) == 0; }
    void objectAdded(ZkPluginObject *object) override { added.push_back(object); }
    void objectRemoved(ZkPluginObject *object) override
    {
        const auto &pool = ZkPluginManager::instance()->allObjects();
        removed.push_back(object);
        stillInPoolWhenRemoved = std::find(pool.begin(), pool.end(), object) != pool.end();
    }
    void pluginsChanged() override { ++changes; }

    Strings errors;
    std::vector<bool> withInfo;
    Strings asked;
    std::set<std::string> refuseStart, refuseStop;
    std::vector<ZkPluginObject *> added, removed;
    bool stillInPoolWhenRemoved = false;
    int changes = 0;
};

// The names of the initialised plug-ins, in the manager's order.
Strings names(const Zk::ZkArray<ZkPluginInfo *> &plugins)
{
    Strings result;
    for (const ZkPluginInfo *info : plugins)
        result.push_back(info->getName());
    return result;
}

Strings paths(std::initializer_list<const char *> plugins)
{
    Strings result;
    for (const char *p : plugins)
        result.push_back(testPluginPath(p));
    return result;
}

struct PluginManager : ::testing::Test {
    ZkPluginManager *manager = ZkPluginManager::instance();

    void SetUp() override
    {
        pluginEvents().clear();
        refusedPluginEvents().clear();
    }
    void TearDown() override
    {
        refusedPluginEvents().clear();
        ZkPluginManager::reset();
        EXPECT_TRUE(manager->getPlugins().empty());
        EXPECT_TRUE(manager->getListeners().empty());
    }
};

TEST_F(PluginManager, ProvidersInitialiseFirstAndPluginsListByName)
{
    Recorder recorder;
    manager->load(paths({"beta", "alpha"}), 0, nullptr);
    EXPECT_EQ(pluginEvents(), (Strings{"init TestAlpha", "init TestBeta"}));
    EXPECT_EQ(names(manager->getPlugins()), (Strings{"TestAlpha", "TestBeta"}));
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(recorder.changes, 1);
    ASSERT_NE(manager->getPluginForName("TestBeta"), nullptr);
    EXPECT_EQ(manager->getPluginForName("TestBeta")->getPath(), testPluginPath("beta"));
    EXPECT_EQ(manager->getPluginForName("testbeta"), nullptr); // names are exact
    EXPECT_EQ(manager->getPluginForPath(testPluginPath("alpha"))->getName(), "TestAlpha");
    EXPECT_FALSE(manager->getPluginForName("TestAlpha")->isStatic());

    // A path already initialised is not read again; a new dependent
    // resolves against the initialised provider without touching it.
    pluginEvents().clear();
    manager->load(paths({"alpha", "gamma"}), 0, nullptr);
    EXPECT_EQ(pluginEvents(), (Strings{"init TestGamma"}));
    EXPECT_EQ(names(manager->getQueue()), (Strings{"TestAlpha", "TestBeta", "TestGamma"}));

    // Unloading a path nobody has does nothing.
    manager->unload(testPluginPath("orphan"));
    EXPECT_EQ(manager->getPlugins().size(), 3u);
}

// Descriptions the manager does not hold: a dependency without an
// initialised provider is passed over; the dependents of a description are
// looked for in the whole queue.
TEST_F(PluginManager, QueriesTakeDescriptionsItDoesNotHold)
{
    manager->load(paths({"alpha", "beta", "gamma"}), 0, nullptr);
    ZkPluginInfo loose(":/Loose");
    loose.setName("Loose");
    loose.addDependency(ZkDependency("TestNobody", Zk::ZkVersion()));
    loose.addDependency(ZkDependency("TestBeta", Zk::ZkVersion(1, 0, 0)));
    EXPECT_EQ(names(manager->getDependencyPlugins(&loose)), (Strings{"TestAlpha", "TestBeta", "Loose"}));
    EXPECT_EQ(names(manager->getProvidedPlugins(&loose)), (Strings{"Loose"}));

    ZkPluginInfo twin(":/Twin");
    twin.setName("TestAlpha");
    twin.setVersion(Zk::ZkVersion(1, 1, 0));
    twin.setCompatibilityVersion(Zk::ZkVersion(1, 0, 0));
    EXPECT_EQ(names(manager->getProvidedPlugins(&twin)), (Strings{"TestAlpha", "TestBeta", "TestGamma"}));
    EXPECT_EQ(manager->getProvidedPlugins(&twin)[0], &twin);
    EXPECT_TRUE(manager->getProvidedPlugins(nullptr).empty());
    EXPECT_TRUE(manager->getDependencyPlugins(nullptr).empty());
}

TEST_F(PluginManager, OnePathGivenTwiceInOneCallIsInitialisedOnce)
{
    manager->load(paths({"alpha", "alpha"}), 0, nullptr);
    EXPECT_EQ(pluginEvents(), (Strings{"init TestAlpha"}));
    EXPECT_EQ(manager->getPlugins().size(), 1u);
    // One load of the library to balance: one unload closes it.
    manager->unload(testPluginPath("alpha"));
    EXPECT_TRUE(manager->getPlugins().empty());
    EXPECT_FALSE(isMapped(testPluginPath("alpha")));
}

// Each case loads its plug-ins in one call; what failed is reported to the
// listener, released (its library leaves the process) and kept out, and
// the rest of the call loads.
TEST_F(PluginManager, FailuresAreReportedReleasedAndStopNothingElse)
{
    struct Case {
        const char *what;
        Strings plugins;
        Strings errors;
        Strings loaded;
    };
    const Case cases[] = {
        {"a dependency nobody has", {"orphan", "alpha"}, {"orphan: Missing dependency."}, {"TestAlpha"}},
        // The provider is looked up by its exact name: "TESTVALID" does not
        // find "TestValid", though the matching rule would accept it.
        {"a dependency in other letter case", {"valid", "dependent"}, {"dependent: Missing dependency."},
         {"TestValid"}},
        {"a provider too old", {"alpha", "needsnewalpha"},
         {"needsnewalpha: ZkDependency not matching with the version."}, {"TestAlpha"}},
        // Each is reported in every resolution that reaches it: the cycle
        // once in its own turn, the failed provider at each level.
        {"a dependency cycle",
         {"mutualone", "mutualtwo"},
         {"mutualone: Circular dependency detected.\n", "mutualtwo: ZkDependency failed to load.",
          "mutualone: ZkDependency failed to load.", "mutualtwo: Circular dependency detected.\n",
          "mutualone: ZkDependency failed to load.", "mutualtwo: ZkDependency failed to load."},
         {}},
        {"a provider that fails in the same call", {"mutualone", "mutualtwo", "alpha", "beta"},
         {"mutualone: Circular dependency detected.\n", "mutualtwo: ZkDependency failed to load.",
          "mutualone: ZkDependency failed to load.", "mutualtwo: Circular dependency detected.\n",
          "mutualone: ZkDependency failed to load.", "mutualtwo: ZkDependency failed to load."},
         {"TestAlpha", "TestBeta"}},
        {"no name", {"emptyname", "alpha"}, {"emptyname: This plugin has some invalid informations."},
         {"TestAlpha"}},
        {"a wrong version", {"badversion"}, {"badversion: This plugin has an invalid interface."}, {}},
        {"a failing initialisation", {"failinginit"}, {"failinginit: The test plug-in cannot start."}, {}},
        {"a provider refusing to start", {"beta", "alpha"}, {"alpha: TestAlpha refused to start"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        if (std::string(c.what) == "a provider refusing to start")
            refusedPluginEvents().insert("init TestAlpha");
        Strings files;
        for (const std::string &p : c.plugins)
            files.push_back(testPluginPath(p.c_str()));
        manager->load(files, 0, nullptr);
        EXPECT_EQ(recorder.errors, c.errors);
        EXPECT_EQ(names(manager->getPlugins()), c.loaded);
        for (const std::string &p : c.plugins) {
            const bool loaded = manager->getPluginForPath(testPluginPath(p.c_str())) != nullptr;
            EXPECT_EQ(isMapped(testPluginPath(p.c_str())), loaded) << p;
        }
        refusedPluginEvents().clear();
        ZkPluginManager::reset();
    }
}

TEST_F(PluginManager, ReadingFailuresComeWithoutDescription)
{
    Recorder recorder;
    manager->load(paths({"missing", "badversion", "emptyname"}), 0, nullptr);
    ASSERT_EQ(recorder.errors.size(), 3u);
    EXPECT_NE(recorder.errors[0].find("No such file or directory"), std::string::npos) << recorder.errors[0];
    EXPECT_EQ(recorder.withInfo, (std::vector<bool>{false, false, true}));
    // A path of 444 characters used to be reported cut, without a reason.
    std::string deep = testPluginDirectory() + "nonexistent";
    while (deep.size() < 441)
        deep += "/abcdefghijklmnopqrstuvwxyz";
    deep = deep.substr(0, 441) + ".so";
    manager->load(deep, 0, nullptr);
    ASSERT_EQ(recorder.errors.size(), 4u);
    // (The recorder puts the path in front of the loader's text.)
    EXPECT_EQ(recorder.errors[3], deep + ": " + deep + ": cannot open shared object file: No such file or directory");
}

TEST_F(PluginManager, WithoutListenersAFailureIsAWarningWithThePath)
{
    MessageCapture capture;
    const std::string path = testPluginPath("missing");
    manager->load(path, 0, nullptr);
    ASSERT_EQ(capture.warnings.size(), 1u);
    const std::string &text = capture.warnings[0];
    EXPECT_EQ(text.rfind("ZkPluginManager: ", 0), 0u) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_NE(text.find(" (" + path + ")\n"), std::string::npos) << text;
}

TEST_F(PluginManager, AListenerRefusalKeepsAPluginOutSilently)
{
    Recorder refusing, agreeing;
    refusing.refuseStart.insert("TestBeta");
    manager->load(paths({"alpha", "beta"}), 0, nullptr);
    EXPECT_EQ(names(manager->getPlugins()), (Strings{"TestAlpha"}));
    EXPECT_TRUE(refusing.errors.empty());
    EXPECT_TRUE(agreeing.errors.empty());
    // Every listener is asked, also after a refusal.
    EXPECT_EQ(agreeing.asked, (Strings{"TestAlpha", "TestBeta"}));
    EXPECT_EQ(pluginEvents(), (Strings{"init TestAlpha"}));
    EXPECT_FALSE(isMapped(testPluginPath("beta")));
}

TEST_F(PluginManager, UnloadingTakesTheDependentsFirstAndStopsAtARefusal)
{
    const Strings all = paths({"gamma", "alpha", "beta"});
    manager->load(all, 0, nullptr);
    ASSERT_EQ(manager->getPlugins().size(), 3u);
    ZkPluginInfo *alpha = manager->getPluginForName("TestAlpha");
    EXPECT_EQ(names(manager->getProvidedPlugins(alpha)), (Strings{"TestAlpha", "TestBeta", "TestGamma"}));
    EXPECT_EQ(names(manager->getDependencyPlugins(manager->getPluginForName("TestGamma"))),
              (Strings{"TestAlpha", "TestGamma"}));

    pluginEvents().clear();
    manager->unload(testPluginPath("alpha"));
    EXPECT_EQ(pluginEvents(), (Strings{"uninit TestGamma", "uninit TestBeta", "uninit TestAlpha"}));
    EXPECT_TRUE(manager->getPlugins().empty());
    for (const std::string &p : all)
        EXPECT_FALSE(isMapped(p)) << p;

    // B refuses: C is gone, B and A stay, with their libraries.
    manager->load(all, 0, nullptr);
    refusedPluginEvents().insert("uninit TestBeta");
    pluginEvents().clear();
    manager->unload(testPluginPath("alpha"));
    EXPECT_EQ(pluginEvents(), (Strings{"uninit TestGamma", "uninit TestBeta"}));
    EXPECT_EQ(names(manager->getPlugins()), (Strings{"TestAlpha", "TestBeta"}));
    EXPECT_TRUE(isMapped(testPluginPath("alpha")));
    EXPECT_FALSE(isMapped(testPluginPath("gamma")));

    // A listener's refusal stops the unload too, before the plug-in hears of it.
    refusedPluginEvents().clear();
    Recorder recorder;
    recorder.refuseStop.insert("TestBeta");
    pluginEvents().clear();
    manager->unload(testPluginPath("alpha"));
    EXPECT_TRUE(pluginEvents().empty());
    EXPECT_EQ(manager->getPlugins().size(), 2u);
    EXPECT_EQ(recorder.changes, 1);

    // unloadAll ends when nothing more leaves, and says so.
    {
        MessageCapture capture;
        manager->unloadAll();
        EXPECT_EQ(manager->getPlugins().size(), 2u);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find("2 plug-ins refused to be unloaded"), std::string::npos);
    }
    recorder.refuseStop.clear();
}

TEST_F(PluginManager, UnloadAllTakesWhatItCanAroundARefusal)
{
    manager->load(paths({"alpha", "beta", "gamma", "valid"}), 0, nullptr);
    ASSERT_EQ(manager->getPlugins().size(), 4u);
    // Gamma refuses: alpha, which it needs, stays with it; beta and valid,
    // which come after alpha, leave all the same.
    refusedPluginEvents().insert("uninit TestGamma");
    MessageCapture capture;
    manager->unloadAll();
    EXPECT_EQ(names(manager->getPlugins()), (Strings{"TestAlpha", "TestGamma"}));
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_EQ(capture.warnings[0], "ZkPluginManager::unloadAll: 2 plug-ins refused to be unloaded and stay loaded.\n");
    EXPECT_FALSE(isMapped(testPluginPath("beta")));
    EXPECT_TRUE(isMapped(testPluginPath("alpha")));
}

TEST_F(PluginManager, LoadInfoLeavesTheLibraryTableAsItWas)
{
    const std::string path = testPluginPath("valid");
    ASSERT_FALSE(isMapped(path));
    const ZkPluginInfo info = manager->loadInfo(path);
    EXPECT_EQ(info.getName(), "TestValid");
    EXPECT_EQ(info.getPath(), path);
    EXPECT_FALSE(isMapped(path));
    EXPECT_TRUE(manager->getPlugins().empty());

    // Of an initialised plug-in: its description, and it stays loaded.
    manager->load(path, 0, nullptr);
    EXPECT_EQ(manager->loadInfo(path).getName(), "TestValid");
    EXPECT_TRUE(isMapped(path));
    manager->unload(path);
    EXPECT_FALSE(isMapped(path));

    // Nothing valid there: a default description.
    for (const char *bad : {"badversion", "missing"}) {
        EXPECT_TRUE(manager->loadInfo(testPluginPath(bad)).getName().empty());
        EXPECT_FALSE(isMapped(testPluginPath(bad)));
    }
    EXPECT_TRUE(manager->loadInfo(":/NotRegistered").getPath().empty());
}

// A description asked of a path without a valid plug-in comes back default,
// and the host is told why; a named pipe or a directory is refused before
// the system's loader opens it (its open would wait on the pipe for ever).
TEST_F(PluginManager, LoadInfoOfABadPathWarnsAndPipesNeverBlock)
{
    zktest::FifoWatchdog fifo(::testing::TempDir() + "zk_plugin_" + std::to_string(getpid()) + "_pipe.so");
    ASSERT_TRUE(fifo.made());
    struct Case {
        std::string path, why;
    };
    const Case cases[] = {
        {testPluginPath("badversion"), "holds no valid plug-in"},
        {testPluginPath("missing"), "No such file or directory"},
        {fifo.path(), "does not name a regular file"},
        {testPluginDirectory(), "does not name a regular file"},
    };
    for (const Case &c : cases) {
        MessageCapture capture;
        EXPECT_TRUE(manager->loadInfo(c.path).getName().empty()) << c.path;
        ASSERT_EQ(capture.warnings.size(), 1u) << c.path;
        EXPECT_EQ(capture.warnings[0].rfind("ZkPluginManager::loadInfo: " + c.path + " holds no valid plug-in", 0),
                  0u)
            << capture.warnings[0];
        EXPECT_NE(capture.warnings[0].find(c.why), std::string::npos) << capture.warnings[0];
    }
    MessageCapture capture;
    manager->load(fifo.path(), 0, nullptr);
    EXPECT_EQ(capture.warnings.size(), 1u);
    EXPECT_TRUE(manager->getPlugins().empty());
    EXPECT_FALSE(fifo.hung());
}

struct PoolObject : ZkPluginObject {};

TEST_F(PluginManager, ThePoolTellsListenersAndRefusesBadObjects)
{
    Recorder recorder;
    PoolObject a, b;
    MessageCapture capture;
    manager->addObject(&a);
    manager->addObject(&a);
    manager->addObject(nullptr);
    manager->removeObject(&b);
    manager->removeObject(nullptr);
    EXPECT_EQ(capture.warnings, (Strings{"ZkPluginManager::addObject(): trying to add duplicate object\n",
                                         "ZkPluginManager::addObject(): trying to add null object\n",
                                         "ZkPluginManager::removeObject(): object not in list.\n"}));
    EXPECT_EQ(recorder.added, (std::vector<ZkPluginObject *>{&a}));
    EXPECT_TRUE(recorder.removed.empty());

    manager->removeObject(&a);
    EXPECT_EQ(recorder.removed, (std::vector<ZkPluginObject *>{&a}));
    EXPECT_TRUE(recorder.stillInPoolWhenRemoved);
    EXPECT_TRUE(manager->allObjects().empty());

    // reset keeps the pool, but not the listeners.
    manager->addObject(&b);
    ZkPluginManager::reset();
    EXPECT_EQ(manager->allObjects().size(), 1u);
    manager->removeObject(&b);
    EXPECT_EQ(recorder.removed.size(), 1u);
}

TEST_F(PluginManager, CopiesShareNothingAndLoadNothing)
{
    manager->load(testPluginPath("alpha"), 0, nullptr);
    {
        ZkPluginManager copy(*manager);
        ASSERT_EQ(copy.getPlugins().size(), 1u);
        EXPECT_NE(copy.getPlugins()[0], manager->getPlugins()[0]);
        EXPECT_EQ(copy.getPlugins()[0]->getName(), "TestAlpha");
        EXPECT_EQ(ZkPluginManager::currentInstance(), manager);

        MessageCapture capture;
        copy.load(testPluginPath("beta"), 0, nullptr);
        copy.unload(testPluginPath("alpha"));
        *manager = copy;
        EXPECT_EQ(capture.warnings.size(), 3u);
        EXPECT_EQ(copy.getPlugins().size(), 1u);
        EXPECT_EQ(names(manager->getPlugins()), (Strings{"TestAlpha"}));
        EXPECT_TRUE(pluginEvents() == (Strings{"init TestAlpha"}));

        ZkPluginManager other(copy);
        other = copy; // copies may be assigned
        EXPECT_EQ(other.getPlugins().size(), 1u);
    }
    // The copies' ends left the instance and its library alone.
    EXPECT_EQ(ZkPluginManager::currentInstance(), manager);
    EXPECT_TRUE(isMapped(testPluginPath("alpha")));
}

// A listener that tries to load and unload while the manager is loading.
class Meddler : public ZkPluginManagerListener {
public:
    void pluginsChanged() override
    {
        ZkPluginManager::instance()->load(testPluginPath("valid"), 0, nullptr);
        ZkPluginManager::instance()->unload(testPluginPath("alpha"));
    }
};

TEST_F(PluginManager, LoadsAndUnloadsFromInsideALoadAreRefused)
{
    MessageCapture capture;
    Meddler meddler;
    manager->load(testPluginPath("alpha"), 0, nullptr);
    EXPECT_EQ(names(manager->getPlugins()), (Strings{"TestAlpha"}));
    EXPECT_EQ(capture.warnings.size(), 2u);
    EXPECT_FALSE(isMapped(testPluginPath("valid")));
}

} // namespace test_pluginmanager
