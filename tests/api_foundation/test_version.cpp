/*
 * Checks ZkVersion: parse with and without an output, the string constructor, the ordering from
 * compare, that toString follows every change of value, and the library's own version strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/foundation/zkversion.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_version {

using Zk::ZkVersion;

namespace {

// As the table shows, missing numbers become 0 and empty text gives 0.0.0; a dot after the third
// number ends parsing, but any other character there, a leading space, an empty or non-numeric
// part, or a value above 2147483647 makes parse fail.
TEST(Versions, ParseReadsUpToThreeNumbers)
{
    struct Case {
        const char *text;
        bool ok;
        const char *result; // the version's text after a successful parse
    };
    const Case cases[] = {
        {"1.2.3", true, "1.2.3"},
        {"1.2.3.4", true, "1.2.3"},
        {"1.2.3.x", true, "1.2.3"},
        {"7", true, "7.0.0"},
        {"1.2", true, "1.2.0"},
        {"1.", true, "1.0.0"},
        {"", true, "0.0.0"},
        {"010.02.3", true, "10.2.3"},
        {"2147483647.0.1", true, "2147483647.0.1"},
        {"1..2", false, nullptr},
        {".1", false, nullptr},
        {"1.a", false, nullptr},
        {"1.2-beta", false, nullptr},
        {"1.2.3-beta", false, nullptr},
        {" 1.2", false, nullptr},
        {"2147483648", false, nullptr},
        {"1.2.123456789012345678901234567890", false, nullptr},
        {"123456789012345678901234567890", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from 9.9.9, which shows that a failed parse leaves the output
        // untouched.
        ZkVersion version(9, 9, 9);
        EXPECT_EQ(version.toString(), "9.9.9");
        // With a null output, parse only checks the text.
        EXPECT_EQ(ZkVersion::parse(c.text, nullptr), c.ok);
        ASSERT_EQ(ZkVersion::parse(c.text, &version), c.ok);
        EXPECT_EQ(version.toString(), c.ok ? c.result : "9.9.9"); // a failure leaves it untouched
        // The string constructor cannot report failure, so it falls back to 0.0.0.
        EXPECT_EQ(ZkVersion(std::string(c.text)).toString(), c.ok ? c.result : "0.0.0");
    }
}

TEST(Versions, CompareOrdersMajorMinorPatch)
{
    struct Case {
        ZkVersion a, b;
        int result;
    };
    // compare returns -1, 0 or 1 and decides by major, then minor, then patch, so 5.0.2 is below
    // 5.1.0 even though its patch is larger.
    const Case cases[] = {
        {ZkVersion(5, 0, 2), ZkVersion(5, 1, 0), -1},
        {ZkVersion(5, 1, 0), ZkVersion(5, 0, 2), 1},
        {ZkVersion(5, 0, 2), ZkVersion(5, 0, 2), 0},
        {ZkVersion(4, 9, 9), ZkVersion(5, 0, 0), -1},
        {ZkVersion(5, 0, 3), ZkVersion(5, 0, 2), 1},
        {ZkVersion(), ZkVersion::ZelkorVersion, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZkVersion::compare(c.a, c.b), c.result) << c.a.toString() << " vs " << c.b.toString();
}

TEST(Versions, TextFollowsEveryChange)
{
    ZkVersion version;
    // A default-constructed version equals ZelkorVersion, 5.0.2.
    EXPECT_EQ(version.toString(), "5.0.2");
    version = ZkVersion(6, 1, 0);
    EXPECT_EQ(version.toString(), "6.1.0");
    ASSERT_TRUE(ZkVersion::parse("7.8", &version));
    EXPECT_EQ(version.toString(), "7.8.0");
    const ZkVersion copy(version);
    EXPECT_EQ(copy.toString(), "7.8.0");
    EXPECT_EQ(ZkVersion::compare(copy, ZkVersion(7, 8, 0)), 0);
}

TEST(Versions, LibraryVersion)
{
    EXPECT_EQ(ZkVersion::ZelkorVersion.toString(), "5.0.2");
    EXPECT_STREQ(Zk::ZkGetVersion(), "5.0.2 605.4905");
}

} // namespace

} // namespace test_version
