#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api/plugins/zkpluginmanager.h"
#include "api_foundation/messagecapture.h"
#include "plugintestsupport.h"

namespace test_pluginqueue {

using namespace Zk::ZkPluginSystem;
using Strings = std::vector<std::string>;

// Static plug-ins whose names and dependencies come from this table: the
// plug-in of path ":/<name>" depends on the names listed under <name>.
std::map<std::string, Strings> sGraph;
int sInitialisations = 0;

int version() { return kZkPluginSystemVersion; }
bool describe(ZkPluginInfo &info)
{
    const std::string name = info.getPath().substr(2);
    info.setName(name);
    for (const std::string &provider : sGraph[name])
        info.addDependency(ZkDependency(provider, Zk::ZkVersion()));
    return true;
}
bool start(ZkPluginManager &, int, char **, std::string *)
{
    ++sInitialisations;
    return true;
}
bool stop(ZkPluginManager &, std::string *) { return true; }

ZkPluginFuncInterface sFunctions(version, describe, start, stop);

class ErrorLog : public ZkPluginManagerListener {
public:
    void pluginError(const std::string &path, const ZkPluginInfo *, const std::string &message) override
    {
        errors.push_back(path + ": " + message);
    }
    Strings errors;
};

// Whether `from` needs `to`, directly or not, by the table.
bool needs(const std::string &from, const std::string &to)
{
    for (const std::string &provider : sGraph[from]) {
        if (provider == to || needs(provider, to))
            return true;
    }
    return false;
}

Strings names(const Zk::ZkArray<ZkPluginInfo *> &plugins)
{
    Strings result;
    for (const ZkPluginInfo *info : plugins)
        result.push_back(info->getName());
    return result;
}

// Every plug-in of the list comes after the plug-ins it depends on.
void expectProvidersFirst(const Strings &order)
{
    for (size_t i = 0; i < order.size(); ++i) {
        for (const std::string &provider : sGraph[order[i]]) {
            const auto at = std::find(order.begin(), order.end(), provider);
            if (at != order.end()) {
                EXPECT_LT(static_cast<size_t>(at - order.begin()), i) << provider << " after " << order[i];
            }
        }
    }
}

// Random acyclic graphs of static plug-ins: a random order, each plug-in
// depending on some of those before it. The queue and the dependency
// queries agree with a brute-force walk of the table; unloading one
// plug-in takes exactly its dependents with it.
TEST(PluginQueue, QueriesAgreeWithABruteForceWalkOfRandomGraphs)
{
    std::mt19937 random(82);
    ZkPluginManager *manager = ZkPluginManager::instance();
    ErrorLog log;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const int n = 2 + static_cast<int>(random() % 8);
        Strings order;
        for (int i = 0; i < n; ++i)
            order.push_back("S" + std::to_string(round) + "_" + std::to_string(i));
        std::shuffle(order.begin(), order.end(), random);
        sGraph.clear();
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < i; ++j) {
                if (random() % 3 == 0)
                    sGraph[order[i]].push_back(order[j]);
            }
        }
        // Registered in another random order than the dependencies'.
        Strings registration = order;
        std::shuffle(registration.begin(), registration.end(), random);
        for (const std::string &name : registration)
            ZkPluginManager::RegisterStaticPlugin(name, &sFunctions);
        sInitialisations = 0;
        manager->loadStatic(0, nullptr);
        ASSERT_TRUE(log.errors.empty()) << log.errors[0];
        ASSERT_EQ(manager->getPlugins().size(), static_cast<size_t>(n));
        EXPECT_EQ(sInitialisations, n);
        EXPECT_TRUE(manager->getPlugins()[0]->isStatic());

        const Strings queue = names(manager->getQueue());
        Strings sorted = queue, all = order;
        std::sort(sorted.begin(), sorted.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(sorted, all);
        expectProvidersFirst(queue);

        for (const std::string &name : order) {
            ZkPluginInfo *info = manager->getPluginForName(name);
            Strings dependents{name}, providers;
            for (const std::string &other : queue) {
                if (needs(other, name))
                    dependents.push_back(other);
                if (needs(name, other))
                    providers.push_back(other);
            }
            EXPECT_EQ(names(manager->getProvidedPlugins(info)), dependents) << name;
            const Strings dependencies = names(manager->getDependencyPlugins(info));
            ASSERT_FALSE(dependencies.empty());
            EXPECT_EQ(dependencies.back(), name);
            Strings found(dependencies.begin(), dependencies.end() - 1);
            std::sort(found.begin(), found.end());
            std::sort(providers.begin(), providers.end());
            EXPECT_EQ(found, providers) << name;
            expectProvidersFirst(dependencies);
        }

        // One plug-in leaves with its dependents, and no other.
        const std::string victim = order[random() % n];
        const Strings gone = names(manager->getProvidedPlugins(manager->getPluginForName(victim)));
        manager->unload(":/" + victim);
        for (const std::string &name : order) {
            const bool left = std::find(gone.begin(), gone.end(), name) != gone.end();
            EXPECT_EQ(manager->getPluginForName(name) == nullptr, left) << name;
        }
        for (const std::string &name : registration)
            ZkPluginManager::UnregisterStaticPlugin(name, &sFunctions);
        EXPECT_TRUE(manager->getPlugins().empty());
    }
    EXPECT_TRUE(ZkPluginManager::getStaticPlugins().empty());
    sGraph.clear();
}

TEST(PluginQueue, StaticPairsAreListedOnceAndLoadedOnce)
{
    ZkPluginManager *manager = ZkPluginManager::instance();
    ZkPluginFuncInterface other(version, describe, start, stop);
    const size_t before = ZkPluginManager::getStaticPlugins().size();
    ZkPluginManager::RegisterStaticPlugin("Twice", &sFunctions);
    ZkPluginManager::RegisterStaticPlugin("Twice", &sFunctions);
    EXPECT_EQ(ZkPluginManager::getStaticPlugins().size(), before + 1);
    // Another interface under the same name: a second pair, one path.
    ZkPluginManager::RegisterStaticPlugin("Twice", &other);
    ASSERT_EQ(ZkPluginManager::getStaticPlugins().size(), before + 2);
    EXPECT_EQ(ZkPluginManager::getStaticPlugins().back().first, ":/Twice");

    sInitialisations = 0;
    manager->loadStatic(0, nullptr);
    EXPECT_EQ(sInitialisations, 1);
    ASSERT_NE(manager->getPluginForPath(":/Twice"), nullptr);
    EXPECT_TRUE(manager->getPluginForPath(":/Twice")->isStatic());
    // Loading again skips what is initialised.
    manager->loadStatic(0, nullptr);
    EXPECT_EQ(sInitialisations, 1);

    // The first unregistration unloads the plug-in; the second pair goes
    // with the second.
    ZkPluginManager::UnregisterStaticPlugin("Twice", &sFunctions);
    EXPECT_EQ(manager->getPluginForPath(":/Twice"), nullptr);
    EXPECT_EQ(ZkPluginManager::getStaticPlugins().size(), before + 1);
    ZkPluginManager::UnregisterStaticPlugin("Twice", &other);
    EXPECT_EQ(ZkPluginManager::getStaticPlugins().size(), before);
    sGraph.clear();
}

bool refuse(ZkPluginManager &, std::string *) { return false; }

// Its entry points stay in use while the plug-in refuses to leave, so its
// pair stays listed, with a warning.
TEST(PluginQueue, AStaticPluginThatRefusesToLeaveKeepsItsPair)
{
    ZkPluginManager *manager = ZkPluginManager::instance();
    ZkPluginFuncInterface stubborn(version, describe, start, refuse);
    ZkPluginManager::RegisterStaticPlugin("Stubborn", &stubborn);
    manager->loadStatic(0, nullptr);
    ASSERT_NE(manager->getPluginForPath(":/Stubborn"), nullptr);
    {
        MessageCapture capture;
        ZkPluginManager::UnregisterStaticPlugin("Stubborn", &stubborn);
        EXPECT_EQ(capture.warnings,
                  (Strings{"ZkPluginManager::UnregisterStaticPlugin: :/Stubborn stays loaded; it was not "
                           "unregistered.\n"}));
    }
    EXPECT_NE(manager->getPluginForPath(":/Stubborn"), nullptr);
    EXPECT_EQ(ZkPluginManager::getStaticPlugins().size(), 1u);
    EXPECT_EQ(ZkPluginManager::getStaticPlugins().back().second, &stubborn);
    // Once it agrees, it goes.
    stubborn = ZkPluginFuncInterface(version, describe, start, stop);
    ZkPluginManager::UnregisterStaticPlugin("Stubborn", &stubborn);
    EXPECT_EQ(manager->getPluginForPath(":/Stubborn"), nullptr);
    EXPECT_TRUE(ZkPluginManager::getStaticPlugins().empty());
}

} // namespace test_pluginqueue
