/*
 * Runs plug-in controllers end to end: each test gets a fresh frame with a 0.01 s step, holding
 * one universe and one assembly, with the controllers test plug-in loaded through the manager
 * singleton. The plug-in's implementations report each hook they receive through zkTestPluginEvent
 * into pluginEvents(), so the tests compare that list after adding, stepping, disabling, restoring
 * and deleting controllers. TearDown releases the frame and deletes the controller graph before
 * resetting the manager. It then requires that no plug-in is left and the library is unmapped, so
 * a controller still holding the plug-in would fail those checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollerfactory.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/controllers/zkplugincontroller.h"
#include "api/data/zkfield.h"
#include "api/plugins/zkpluginmanager.h"
#include "api/recording/zkcontrollerstate.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "api_foundation/messagecapture.h"
#include "plugintestsupport.h"

namespace test_plugincontroller {

using namespace Zk;
using namespace Zk::ZkPluginSystem;
using Strings = std::vector<std::string>;

// Sets the controller's Enable input, as a connection would.
void enable(ZkControllerBase *c, bool on)
{
    // The Enable input's field is cast to Field<bool> unchecked, so it must be a boolean field;
    // the controller reacts as it would to a connection, for instance with onInactive when set
    // false.
    static_cast<ZkData::Field<bool> *>(c->getInput(ZkID("Enable")).getField())->setValue(on);
}

int count(const Strings &events, const std::string &event)
{
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

// A frame at 0.01 s with one universe and one assembly in it; the
// controllers plug-in loaded through the manager.
struct PluginController : ::testing::Test {
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = nullptr;
    ZkAssembly *assembly = nullptr;
    ZkPluginManager *manager = ZkPluginManager::instance();
    const std::string path = testPluginPath("controllers");

    void SetUp() override
    {
        // ZkFrame::instance creates a process-wide frame, so a frame left over by an earlier test
        // would break this setup.
        ASSERT_EQ(ZkFrame::currentInstance(), nullptr);
        pluginEvents().clear();
        frame = ZkFrame::instance();
        frame->setTimeStep(0.01);
        universe = new ZkUniverse();
        frame->addUniverse(universe);
        assembly = new ZkAssembly();
        ASSERT_TRUE(universe->addAssembly(assembly));
        manager->load(path, 0, nullptr);
        // load returns nothing that is checked here, so success is confirmed by the manager
        // knowing the path.
        ASSERT_NE(manager->getPluginForPath(path), nullptr);
    }
    void TearDown() override
    {
        ZkFrame::release();
        delete ZkControllerGraph::currentInstance();
        ZkPluginManager::reset();
        EXPECT_TRUE(manager->getPlugins().empty());
        EXPECT_FALSE(isMapped(path));
    }

    ZkPluginController *makeCounter()
    {
        ZkPluginController *c = new ZkPluginController();
        // The factory fills c with the implementation the plug-in registered under
        // TestGroup/Counter and reports false if none is found; c is returned either way.
        EXPECT_TRUE(ZkControllerFactory::createPluginController(c, ZkID("TestGroup"), ZkID("Counter")));
        return c;
    }
};

TEST_F(PluginController, APluginsControllerUpdatesAndStepsEveryFrame)
{
    ZkPluginController *c = makeCounter();
    EXPECT_STREQ(c->getClassName(), "ZkPluginController");
    EXPECT_TRUE(c->isOfExactClassType(ZkSteppingController::getStaticClassType()));
    EXPECT_EQ(c->getGroupKey(), ZkID("TestGroup"));
    EXPECT_EQ(c->getNameKey(), ZkID("Counter"));
    ASSERT_NE(c->getImplementation(), nullptr);

    assembly->getControllerInterface()->addController(c);
    // Adding the controller to the assembly hands the implementation its universe before any step.
    EXPECT_EQ(pluginEvents(), (Strings{"setUniverse"}));
    pluginEvents().clear();
    frame->step();
    // The graph's update in the frame's pre-step, then the assembly's hooks.
    EXPECT_EQ(pluginEvents(), (Strings{"update", "preStep", "postStep"}));
    frame->step();
    frame->step();
    EXPECT_EQ(count(pluginEvents(), "update"), 3);
    EXPECT_EQ(count(pluginEvents(), "preStep"), 3);
    EXPECT_EQ(count(pluginEvents(), "postStep"), 3);
    EXPECT_TRUE(c->getDirty());

    // An inactive controller is left out of both paths.
    enable(c, false);
    EXPECT_EQ(pluginEvents().back(), "onInactive");
    pluginEvents().clear();
    frame->step();
    EXPECT_TRUE(pluginEvents().empty());
}

TEST_F(PluginController, ItsPluginStaysLoadedWhileItLives)
{
    ZkPluginController *c = makeCounter();
    assembly->getControllerInterface()->addController(c);
    {
        MessageCapture capture;
        manager->unload(path);
        ZkPluginManager::reset();
        // Unloading and resetting are both refused while the Counter object exists: the factory
        // cannot unregister its type, and the manager reports the plug-in as refused.
        ASSERT_EQ(capture.warnings.size(), 3u);
        EXPECT_EQ(capture.warnings[0],
                  "ZkControllerFactory: Controller type Counter (TestGroup) cannot be unregistered. 1 objects still "
                  "exist.\n");
        EXPECT_NE(capture.warnings[2].find("1 plug-ins refused"), std::string::npos);
    }
    EXPECT_NE(manager->getPluginForPath(path), nullptr);
    EXPECT_TRUE(isMapped(path));

    // Its implementation's code is still there to be deleted.
    pluginEvents().clear();
    // Deleting the assembly deletes the controller and with it the implementation, whose
    // destructor still runs from the mapped library and reports exactly once.
    delete assembly;
    ASSERT_FALSE(pluginEvents().empty());
    EXPECT_EQ(pluginEvents().back(), "deleted");
    EXPECT_EQ(count(pluginEvents(), "deleted"), 1);
    // With no controller left, the same unload now succeeds and unmaps the library.
    manager->unload(path);
    EXPECT_EQ(manager->getPluginForPath(path), nullptr);
    EXPECT_FALSE(isMapped(path));
}

TEST_F(PluginController, EachRestoreTellsTheImplementationOnce)
{
    ZkPluginController *c = makeCounter();
    assembly->getControllerInterface()->addController(c);
    ZkControllerState state(c);
    // A stepping controller, not a composite: nothing below it.
    EXPECT_EQ(state.getSubStateCount(), 0);
    pluginEvents().clear();
    // Each of the three restore calls must reach onStateRestored exactly once, whatever options it
    // takes.
    state.restore(false);
    EXPECT_EQ(pluginEvents(), (Strings{"onStateRestored"}));
    state.restoreKinematic(false);
    EXPECT_EQ(pluginEvents(), (Strings{"onStateRestored", "onStateRestored"}));
    state.restoreWithOptions(ZkAssemblyBase::kStateFull, false);
    EXPECT_EQ(count(pluginEvents(), "onStateRestored"), 3);
    EXPECT_TRUE(c->getDirty());
}

// Counts its own deletions.
class Implementation : public IController {
public:
    // Constructing an implementation attaches it to the controller, replacing and deleting any
    // earlier one, as the test below checks through the shared deletions counter.
    Implementation(ZkPluginController *controller, int *deletions) : IController(controller), deletions(deletions) {}
    ~Implementation() override { ++*deletions; }
    void update() override {}
    void preStep() override {}
    void postStep() override {}
    int *deletions;
};

TEST_F(PluginController, WithoutImplementationItStepsSilentlyAndStaysDirty)
{
    ZkPluginController *bare = new ZkPluginController();
    EXPECT_EQ(bare->getImplementation(), nullptr);
    EXPECT_EQ(bare->getGroupKey(), ZkID());
    assembly->getControllerInterface()->addController(bare);
    MessageCapture capture;
    frame->step();
    frame->step();
    EXPECT_TRUE(bare->getDirty());
    enable(bare, false);
    enable(bare, true);
    bare->done();
    bare->reset();
    ZkControllerState state(bare);
    state.restore(false);
    state.restoreKinematic(false);
    // Without an implementation, every step, enable change, done, reset and restore is silent: no
    // warning and no plug-in event.
    EXPECT_TRUE(capture.warnings.empty());
    EXPECT_TRUE(pluginEvents().empty());

    // A second implementation deletes the first; the controller the second.
    int deletions = 0;
    new Implementation(bare, &deletions);
    Implementation *second = new Implementation(bare, &deletions);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(bare->getImplementation(), second);
    // Deleting the controller deletes its current implementation, bringing the count to 2.
    delete bare;
    EXPECT_EQ(deletions, 2);
}

TEST_F(PluginController, FindListsMatchingPluginControllersInCompositeOrder)
{
    EXPECT_TRUE(ZkPluginController::find(nullptr, "TestGroup", "Counter").empty());

    ZkCompositeController *composite = assembly->getControllerInterface();
    ZkPluginController *first = makeCounter();
    ZkPluginController *otherName = new ZkPluginController();
    otherName->setCreationKey(ZkID("TestGroup"), ZkID("Other"));
    ZkPluginController *second = new ZkPluginController();
    // second is matched later by its creation key alone, without any implementation from the
    // factory.
    second->setCreationKey(ZkID("TestGroup"), ZkID("Counter"));
    ZkCompositeController *nested = new ZkCompositeController();
    ZkPluginController *deep = new ZkPluginController();
    deep->setCreationKey(ZkID("TestGroup"), ZkID("Counter"));
    nested->addController(deep);
    composite->addController(first);
    composite->addController(otherName);
    composite->addController(nested);
    composite->addController(second);

    // Only children of the assembly's composite itself are returned: deep sits inside nested and
    // is not found, otherName differs in name, and the order follows addition.
    const ZkArray<ZkControllerBase *> found = ZkPluginController::find(assembly, "TestGroup", "Counter");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], first);
    EXPECT_EQ(found[1], second);
    // Key matching is case-sensitive: lowercase testgroup finds nothing.
    EXPECT_TRUE(ZkPluginController::find(assembly, "testgroup", "Counter").empty());
}

} // namespace test_plugincontroller
