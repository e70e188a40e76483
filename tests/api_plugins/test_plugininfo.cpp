/*
 * Tests ZkPluginInfo and ZkDependency. The central rule is matches: a description accepts a
 * dependency when the names are equal ignoring letter case and the wanted version lies from the
 * compatibility version up to the version, both bounds included. That rule is checked on
 * hand-picked cases, then against std::tuple's lexicographic ordering on every small triple and on
 * random ones. Further tests check the defaults of a fresh description, copying, assignment and
 * clear. The last test checks dependency equality, which needs exact letter case, and removal by
 * that equality.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <tuple>

#include "api/plugins/zkplugininfo.h"

namespace test_plugininfo {

using Zk::ZkVersion;
using Zk::ZkPluginSystem::ZkDependency;
using Zk::ZkPluginSystem::ZkPluginInfo;

namespace {

// All descriptions share one path, so only the name and the two versions vary from case to case.
ZkPluginInfo describe(const char *name, const ZkVersion &version, const ZkVersion &compatibility)
{
    ZkPluginInfo info("/plugins/libexample.so");
    info.setName(name);
    info.setVersion(version);
    info.setCompatibilityVersion(compatibility);
    return info;
}

TEST(PluginMatching, VersionAndCompatibilityBracketTheDependency)
{
    // p serves from 1.0.0 to 2.1.0. For example, 1.5.0 lies between them and matches, 2.1.1 is
    // above 2.1.0, and 0.99.99 is below 1.0.0 because major 0 is less than 1, whatever the minor
    // and patch.
    const ZkPluginInfo p = describe("TestValid", ZkVersion(2, 1, 0), ZkVersion(1, 0, 0));
    struct Case {
        const char *name;
        ZkVersion version;
        bool matches;
    };
    const Case cases[] = {
        {"testvalid", ZkVersion(1, 5, 0), true},  // other letter case
        {"TESTVALID", ZkVersion(1, 0, 0), true},  // the compatibility version itself
        {"TestValid", ZkVersion(2, 1, 0), true},  // the version itself
        {"testvalid", ZkVersion(2, 2, 0), false}, // newer than the plug-in
        {"testvalid", ZkVersion(2, 1, 1), false},
        {"testvalid", ZkVersion(0, 9, 0), false}, // older than it still serves
        {"testvalid", ZkVersion(0, 99, 99), false},
        {"TestVali", ZkVersion(1, 5, 0), false},
        {"TestValid2", ZkVersion(1, 5, 0), false},
        {"", ZkVersion(1, 5, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.version.toString());
        // Letter case is ignored, but the length is not: "TestVali", "TestValid2" and "" all fail
        // with an acceptable version.
        EXPECT_EQ(p.matches(ZkDependency(c.name, c.version)), c.matches);
    }

    // A compatibility version above the version serves nobody.
    const ZkPluginInfo backwards = describe("TestValid", ZkVersion(1, 0, 0), ZkVersion(2, 0, 0));
    // No version can be both at least 2.0.0 and at most 1.0.0, so every probe must fail, both
    // bounds included.
    for (const ZkVersion &v : {ZkVersion(0, 5, 0), ZkVersion(1, 0, 0), ZkVersion(1, 5, 0), ZkVersion(2, 0, 0),
                               ZkVersion(2, 5, 0)})
        EXPECT_FALSE(backwards.matches(ZkDependency("TestValid", v))) << v.toString();
}

// The rule against its plain reading, on versions as number triples ordered
// lexicographically: every triple of components 0 to 2 for the plug-in's
// version, its compatibility version and the dependency's version, then
// random triples with components across the whole int range.
TEST(PluginMatching, AgreesWithLexicographicOrderOfVersions)
{
    // std::tuple's <= compares lexicographically, component by component, which is the reference
    // ordering.
    typedef std::tuple<int, int, int> Triple;
    auto agree = [](const Triple &version, const Triple &compatibility, const Triple &wanted) {
        const ZkPluginInfo p = describe("name", ZkVersion(std::get<0>(version), std::get<1>(version), std::get<2>(version)),
                                        ZkVersion(std::get<0>(compatibility), std::get<1>(compatibility),
                                                  std::get<2>(compatibility)));
        // "NAME" differs from "name" only in letter case, so the verdict depends on the versions
        // alone.
        const ZkDependency d("NAME", ZkVersion(std::get<0>(wanted), std::get<1>(wanted), std::get<2>(wanted)));
        return p.matches(d) == (compatibility <= wanted && wanted <= version);
    };
    int disagreements = 0;
    // Maps 0..26 to base-3 digits. For example, i = 14 gives (14/9, 14/3%3, 14%3) = (1, 1, 2).
    auto triple = [](int i) { return Triple(i / 9, i / 3 % 3, i % 3); };
    // That is 27 cubed, or 19683 combinations. They include equal triples and compatibility
    // versions above the version.
    for (int a = 0; a < 27; ++a)
        for (int b = 0; b < 27; ++b)
            for (int c = 0; c < 27; ++c)
                disagreements += !agree(triple(a), triple(b), triple(c));
    EXPECT_EQ(disagreements, 0);

    // A fixed seed of 81 repeats the same draws on every run.
    std::mt19937 random(81);
    // Small ranges make equal components, and thus the later components' say, common.
    std::uniform_int_distribution<int> small(-2, 2);
    // Covers the extremes of int, such as INT_MIN against INT_MAX, which the small range never
    // reaches.
    std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
    auto draw = [&](bool wide) {
        auto component = [&] { return wide ? any(random) : small(random); };
        // Separate declarators are evaluated in order, so the draws go to major, minor and patch
        // in a fixed sequence. Passing three calls straight to Triple would leave their order
        // unspecified.
        const int major = component(), minor = component(), patch = component();
        return Triple(major, minor, patch);
    };
    for (int i = 0; i < 20000; ++i) {
        // Odd iterations draw wide and even ones draw small, so each kind gets 10000 rounds.
        const bool wide = i % 2 == 1;
        disagreements += !agree(draw(wide), draw(wide), draw(wide));
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(PluginDescriptions, StartAsTheLibraryDefaultsAndCopyEveryField)
{
    // A fresh description has an empty name and path, versions of 5.0.2, no dependencies, and is
    // not static.
    ZkPluginInfo fresh;
    EXPECT_TRUE(fresh.getName().empty());
    EXPECT_TRUE(fresh.getPath().empty());
    // compare returns 0 for equal versions.
    EXPECT_EQ(ZkVersion::compare(fresh.getVersion(), ZkVersion(5, 0, 2)), 0);
    EXPECT_EQ(ZkVersion::compare(fresh.getCompatibilityVersion(), ZkVersion(5, 0, 2)), 0);
    EXPECT_TRUE(fresh.getDependencies().empty());
    EXPECT_FALSE(fresh.isStatic());

    ZkPluginInfo info("/plugins/libexample.so");
    info.setName("Example");
    EXPECT_EQ(info.getDisplayName(), "Example"); // no display name: the name
    info.setDisplayName("An example");
    info.setDescription("description");
    info.setVendor("vendor");
    info.setCopyright("copyright");
    info.setUrl("url");
    info.setGroup("group");
    info.setVersion(ZkVersion(3, 2, 1));
    info.setCompatibilityVersion(ZkVersion(3, 0, 0));
    info.addDependency(ZkDependency("Other", ZkVersion(1, 0, 0)));

    // Checks both the copy constructor and copy assignment.
    ZkPluginInfo copy(info);
    ZkPluginInfo assigned;
    assigned = info;
    // Clearing the source after copying shows that neither copy shares its fields.
    info.clear(); // the copies are their own
    for (const ZkPluginInfo *c : {&copy, &assigned}) {
        EXPECT_EQ(c->getName(), "Example");
        EXPECT_EQ(c->getDisplayName(), "An example");
        EXPECT_EQ(c->getDescription(), "description");
        EXPECT_EQ(c->getVendor(), "vendor");
        EXPECT_EQ(c->getCopyright(), "copyright");
        EXPECT_EQ(c->getPath(), "/plugins/libexample.so");
        EXPECT_EQ(c->getUrl(), "url");
        EXPECT_EQ(c->getGroup(), "group");
        EXPECT_EQ(c->getVersion().toString(), "3.2.1");
        EXPECT_EQ(c->getCompatibilityVersion().toString(), "3.0.0");
        ASSERT_EQ(c->getDependencies().size(), 1u);
        EXPECT_EQ(c->getDependencies()[0], ZkDependency("Other", ZkVersion(1, 0, 0)));
    }

    // clear leaves nothing of the description, the path included.
    EXPECT_TRUE(info.getName().empty());
    EXPECT_TRUE(info.getDisplayName().empty());
    EXPECT_TRUE(info.getDescription().empty());
    EXPECT_TRUE(info.getVendor().empty());
    EXPECT_TRUE(info.getCopyright().empty());
    EXPECT_TRUE(info.getPath().empty());
    EXPECT_TRUE(info.getUrl().empty());
    EXPECT_TRUE(info.getGroup().empty());
    // clear resets the versions to the 5.0.2 default instead of emptying them.
    EXPECT_EQ(info.getVersion().toString(), "5.0.2");
    EXPECT_EQ(info.getCompatibilityVersion().toString(), "5.0.2");
    EXPECT_TRUE(info.getDependencies().empty());
    EXPECT_FALSE(info.isStatic());
}

// Equal dependencies have the same name, letter case included, and the same
// version. A dependency added twice is removed one addition at a time.
TEST(PluginDescriptions, RemovingADependencyTakesTheFirstEqualOne)
{
    // Equality requires the same letter case and the exact version, unlike matches.
    const ZkDependency a("A", ZkVersion(1, 0, 0));
    EXPECT_EQ(a, ZkDependency("A", ZkVersion(1, 0, 0)));
    EXPECT_NE(a, ZkDependency("a", ZkVersion(1, 0, 0)));
    EXPECT_NE(a, ZkDependency("A", ZkVersion(1, 0, 1)));

    ZkPluginInfo info;
    info.addDependency(a);
    info.addDependency(ZkDependency("B", ZkVersion(2, 0, 0)));
    info.addDependency(a);
    // Neither removal finds an equal entry ("a" differs in case, 2.0.1 in version), so all three
    // stay.
    info.removeDependency(ZkDependency("a", ZkVersion(1, 0, 0))); // not equal: nothing
    info.removeDependency(ZkDependency("B", ZkVersion(2, 0, 1)));
    ASSERT_EQ(info.getDependencies().size(), 3u);

    // Only the first equal entry goes: A, B, A becomes B, A.
    info.removeDependency(a);
    ASSERT_EQ(info.getDependencies().size(), 2u);
    EXPECT_EQ(info.getDependencies()[0].getName(), "B");
    EXPECT_EQ(info.getDependencies()[1], a);
    info.removeDependency(a);
    ASSERT_EQ(info.getDependencies().size(), 1u);
    EXPECT_EQ(info.getDependencies()[0].getName(), "B");
    // A third removal finds no A, and the list is left as it was.
    info.removeDependency(a);
    EXPECT_EQ(info.getDependencies().size(), 1u);
}

} // namespace
} // namespace test_plugininfo
