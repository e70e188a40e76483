/*
 * Checks ZkControllerFactory's process-wide tables. These cover registering creators under a group
 * and name key and creating controllers by key. They also cover counting live objects per key, so
 * that unregistering fails while any object of that key exists, along with the separate plugin and
 * legacy tables. FactoryMessages swaps in handlers that format info messages and warnings into one
 * list and restores the previous handlers on destruction. Made records which creator built it, so
 * a test can tell which table entry a lookup chose.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "api/controllers/zkcontrollerfactory.h"
#include "api/controllers/zkplugincontroller.h"
#include "controller_support.h"

namespace test_controllerfactory {

using namespace Zk;
using Key = ZkControllerFactory::ControllerKey;
using Strings = std::vector<std::string>;

// Collects information messages and warnings, formatted, in one list.
class FactoryMessages {
public:
    // Instances must not overlap: add writes into whichever instance was made last, and the
    // destructor clears that pointer.
    FactoryMessages()
    {
        sCurrent = this;
        // The handlers these calls return are kept so the destructor can put them back.
        mInfo = ZkSetInfoHandler(add);
        mWarning = ZkSetWarningHandler(add);
    }
    ~FactoryMessages()
    {
        ZkSetInfoHandler(mInfo);
        ZkSetWarningHandler(mWarning);
        sCurrent = nullptr;
    }
    Strings texts;

private:
    // The level argument is ignored; a message longer than 511 characters is cut by vsnprintf,
    // which still terminates the buffer.
    static void add(int, const char *format, va_list args)
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        sCurrent->texts.push_back(buffer);
    }
    static inline FactoryMessages *sCurrent = nullptr;
    KaMessageHandler mInfo, mWarning;
};

// Controllers that tell which creator made them.
class Made : public LoggingController {
public:
    explicit Made(const char *by) : by(by) {}
    const char *getClassName() const override { return "Made"; }
    std::string by;
};

// Creators ignore the key; byNobody returns null to stand for a creator that makes nothing.
ZkControllerBase *byA(const Key &) { return new Made("A"); }
ZkControllerBase *byB(const Key &) { return new Made("B"); }
ZkControllerBase *byNobody(const Key &) { return nullptr; }
// The plugin filler does nothing itself; the tests show the factory still sets the target's name
// key and counts the target under it.
void fillIn(ZkPluginSystem::ZkPluginController *) {}

// The factory's tables are the process's: every test registers keys of its
// own and unregisters them at its end.
using ControllerFactory = ControllerTest;

TEST_F(ControllerFactory, ANameFoundInAnotherGroupIsCountedThere)
{
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("FbB", "FbX"), byB));
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("FbA", "FbX"), byA));

    // FbC is not registered under FbX, yet create finds the name FbX in another group and returns
    // a controller.
    ZkControllerBase *made = ZkControllerFactory::create("FbC", "FbX");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Made *>(made)->by, "A"); // the group text that sorts first

    {
        FactoryMessages messages;
        // The live object is counted under FbA, so FbA cannot be unregistered while made exists.
        EXPECT_FALSE(ZkControllerFactory::unregisterController("FbA", "FbX"));
        EXPECT_EQ(messages.texts, (Strings{"ZkControllerFactory: Controller type FbX (FbA) cannot be unregistered. 1 "
                                           "objects still exist.\n"}));
        // Nothing was counted under the key asked for.
        EXPECT_TRUE(ZkControllerFactory::unregisterController("FbC", "FbX"));
    }
    delete made;
    // With made deleted, FbA's count is zero and its unregistration succeeds.
    EXPECT_TRUE(ZkControllerFactory::unregisterController("FbA", "FbX"));
    EXPECT_TRUE(ZkControllerFactory::unregisterController("FbB", "FbX"));
    FactoryMessages messages;
    // With both entries gone, create returns null and the message names the name and group asked
    // for.
    EXPECT_EQ(ZkControllerFactory::create("FbC", "FbX"), nullptr);
    EXPECT_EQ(messages.texts, (Strings{"ZkControllerFactory::create controller FbX (FbC) is not registered.\n"}));
}

TEST_F(ControllerFactory, ADuplicateKeyKeepsTheFirstCreator)
{
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("DupG", "DupN"), byA));
    {
        FactoryMessages messages;
        // The duplicate key is refused with the first warning, and byA stays as the creator.
        EXPECT_FALSE(ZkControllerFactory::registerController(Key("DupG", "DupN"), byB));
        // A null creator is refused as well; it gives the second message, whose text is not
        // checked.
        EXPECT_FALSE(ZkControllerFactory::registerController(Key("DupG", "Other"), nullptr));
        ASSERT_EQ(messages.texts.size(), 2u);
        EXPECT_EQ(messages.texts[0], "ZkControllerFactory: a controller named DupG DupN already exists in the "
                                     "factory, the new one will not be registered, please change name.\n");
    }
    ZkControllerBase *made = ZkControllerFactory::create("DupG", "DupN");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Made *>(made)->by, "A");
    delete made;
    EXPECT_TRUE(ZkControllerFactory::unregisterController("DupG", "DupN"));
}

TEST_F(ControllerFactory, TheAvailableListFollowsTheGroupText)
{
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("ListB", "ListY"), byA));
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("ListA", "ListZ"), byA));
    // Empty ids make a key like any other, sorting first.
    ASSERT_TRUE(ZkControllerFactory::registerController(Key(ZkID(), "ListE"), byA));
    Strings mine;
    // The filter keeps only this test's names out of the shared table; the expected order follows
    // the groups: the empty group, then ListA, then ListB.
    for (const ZkID &id : ZkControllerFactory::getAvailableControllers()) {
        if (std::string(id.c_str()).rfind("List", 0) == 0)
            mine.push_back(id.c_str());
    }
    EXPECT_EQ(mine, (Strings{"ListE", "ListZ", "ListY"}));
    // An empty group finds the name registered under it like any other group.
    ZkControllerBase *made = ZkControllerFactory::create(ZkID(), ZkID("ListE"));
    EXPECT_NE(made, nullptr);
    delete made;
    // An empty group with an empty name matches nothing.
    EXPECT_EQ(ZkControllerFactory::create(ZkID(), ZkID()), nullptr);
    for (const Key &k : {Key("ListB", "ListY"), Key("ListA", "ListZ"), Key(ZkID(), "ListE")})
        EXPECT_TRUE(ZkControllerFactory::unregisterController(k.group, k.name));
}

TEST_F(ControllerFactory, PluginAndRegularKeysDoNotCross)
{
    ASSERT_TRUE(ZkControllerFactory::registerPluginController(Key("CrossG", "CrossPlugin"), fillIn));
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("CrossG", "CrossRegular"), byA));
    // The same key in both tables is two registrations.
    EXPECT_TRUE(ZkControllerFactory::registerPluginController(Key("CrossG", "CrossRegular"), fillIn));
    // A duplicate within the plugin table is refused.
    EXPECT_FALSE(ZkControllerFactory::registerPluginController(Key("CrossG", "CrossPlugin"), fillIn));

    // create looks only in the regular table, so a key held only by the plugin table gives null.
    EXPECT_EQ(ZkControllerFactory::create("CrossG", "CrossPlugin"), nullptr);
    {
        ZkPluginSystem::ZkPluginController target;
        // A missing key fills nothing, and the target's name key stays empty.
        EXPECT_FALSE(ZkControllerFactory::createPluginController(&target, "CrossG", "CrossMissing"));
        EXPECT_EQ(target.getNameKey(), ZkID());
        EXPECT_TRUE(ZkControllerFactory::createPluginController(&target, "CrossG", "CrossPlugin"));
        EXPECT_EQ(target.getNameKey(), ZkID("CrossPlugin"));
        EXPECT_FALSE(ZkControllerFactory::createPluginController(nullptr, "CrossG", "CrossPlugin"));
        // target now counts as a live object under CrossPlugin, so that key cannot be
        // unregistered.
        EXPECT_FALSE(ZkControllerFactory::unregisterController("CrossG", "CrossPlugin"));

        // Filled in again under another key, it counts there alone.
        EXPECT_TRUE(ZkControllerFactory::createPluginController(&target, "CrossG", "CrossRegular"));
        // Refilling moved the count: CrossPlugin has no live object left, and CrossRegular holds
        // target.
        EXPECT_TRUE(ZkControllerFactory::unregisterController("CrossG", "CrossPlugin"));
        EXPECT_FALSE(ZkControllerFactory::unregisterController("CrossG", "CrossRegular"));
    }
    // One unregistration takes the key out of both tables.
    EXPECT_TRUE(ZkControllerFactory::unregisterController("CrossG", "CrossRegular"));
    // The regular creator under the key is gone too, so create gives null.
    EXPECT_EQ(ZkControllerFactory::create("CrossG", "CrossRegular"), nullptr);
    // The plugin key is free again after the shared unregistration.
    EXPECT_TRUE(ZkControllerFactory::registerPluginController(Key("CrossG", "CrossRegular"), fillIn));
    EXPECT_TRUE(ZkControllerFactory::unregisterController("CrossG", "CrossRegular"));
}

TEST_F(ControllerFactory, UnregisteringFreesTheKeyOnceItsObjectsAreGone)
{
    // Never registered: reported as unregistered, true.
    {
        FactoryMessages messages;
        EXPECT_TRUE(ZkControllerFactory::unregisterController("NeverG", "NeverN"));
        EXPECT_EQ(messages.texts, (Strings{"ZkControllerFactory: controller NeverN (NeverG) is unregistered.\n"}));
    }
    ASSERT_TRUE(ZkControllerFactory::registerPluginController(Key("LiveG", "LiveN"), fillIn));
    {
        ZkPluginSystem::ZkPluginController first, second;
        ASSERT_TRUE(ZkControllerFactory::createPluginController(&first, "LiveG", "LiveN"));
        ASSERT_TRUE(ZkControllerFactory::createPluginController(&second, "LiveG", "LiveN"));
        // second is already counted under the key, so filling it again adds nothing and the count
        // stays at 2.
        ASSERT_TRUE(ZkControllerFactory::createPluginController(&second, "LiveG", "LiveN")); // counted once
        FactoryMessages messages;
        EXPECT_FALSE(ZkControllerFactory::unregisterController("LiveG", "LiveN"));
        EXPECT_NE(messages.texts[0].find("2 objects still exist"), std::string::npos);
    }
    // first and second were destroyed at the close of the block, so nothing is counted and the key
    // unregisters.
    EXPECT_TRUE(ZkControllerFactory::unregisterController("LiveG", "LiveN"));
    // The key is free for another creator.
    EXPECT_TRUE(ZkControllerFactory::registerPluginController(Key("LiveG", "LiveN"), fillIn));
    EXPECT_TRUE(ZkControllerFactory::unregisterController("LiveG", "LiveN"));
}

// The legacy table is filled by a deriving class.
class OldFactory : public ZkLegacyControllerFactory {
public:
    // Entries are appended in order, so a key added twice has two pairs in the table.
    static void add(const Key &key, ZkControllerFactory::ControllerCreator creator)
    {
        getControllerCreators().push_back(Entry(key, creator));
    }
    // The legacy table is process-wide, so the test empties it before it ends.
    static void clear() { getControllerCreators().clear(); }
};

TEST_F(ControllerFactory, ALegacyCreatorIsUsedAfterTheExactKeyAndWarnsDeprecated)
{
    OldFactory::add(Key("OldG", "OldEmpty"), byNobody);
    OldFactory::add(Key("OldG", "OldN"), byB);
    OldFactory::add(Key("OldG", "OldN"), byA); // a second pair of one key is never reached
    // A regular entry for the same name under another group, which must not win over the legacy
    // pair for OldG OldN.
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("NewG", "OldN"), byA));

    ZkControllerBase *made;
    {
        FactoryMessages messages;
        // OldG OldN has no regular entry, so the first legacy pair for the key, byB, serves, with
        // a deprecation warning naming the class of what it made.
        made = ZkControllerFactory::create("OldG", "OldN");
        EXPECT_EQ(messages.texts, (Strings{"Zk::Factory::create: Controller of type \"Made\" is deprecated! \n"}));
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Made *>(made)->by, "B");
    // The legacy-made object counts under the key asked for and blocks its unregistration until
    // deleted.
    EXPECT_FALSE(ZkControllerFactory::unregisterController("OldG", "OldN"));
    delete made;

    // A legacy creator that makes nothing: the name's regular entry serves.
    ASSERT_TRUE(ZkControllerFactory::registerController(Key("NewG", "OldEmpty"), byA));
    made = ZkControllerFactory::create("OldG", "OldEmpty");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<Made *>(made)->by, "A");
    delete made;
    // Asked directly, the legacy factory returns null for a key it does not hold.
    EXPECT_EQ(ZkLegacyControllerFactory::create("OldG", "Unknown"), nullptr);

    OldFactory::clear();
    EXPECT_TRUE(ZkControllerFactory::unregisterController("NewG", "OldN"));
    EXPECT_TRUE(ZkControllerFactory::unregisterController("NewG", "OldEmpty"));
    // The legacy object counted under OldG OldN was deleted, so that key unregisters with true.
    EXPECT_TRUE(ZkControllerFactory::unregisterController("OldG", "OldN"));
}

} // namespace test_controllerfactory
