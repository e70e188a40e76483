/*
 * Checks the string helpers: printf-style formatting into a string of any length, token splitting,
 * whole-text wildcard matching, numbered unique names and the shared string table. The
 * table-driven tests run every case through the same calls and tag each failure with its input.
 * The string-table test swaps the warning output for captureWarning, which appends into gWarning.
 * It restores the old output right after the single lookup it checks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/foundation/zkstringtable.h"
#include "api/foundation/zkstringutils.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_stringutils {

namespace {

using namespace Zk;
using ZkStringUtils::UniqueNamesCollection;

// Copies the array into a std::vector so that EXPECT_EQ can compare it with a case's expected
// tokens in one step.
std::vector<std::string> contents(const ZkArray<std::string> &a) { return std::vector<std::string>(a.begin(), a.end()); }

TEST(ZkStringUtils, FormatProducesTextOfAnyLength)
{
    EXPECT_EQ(ZkStringUtils::format("%d-%s", 7, "x"), "7-x");
    std::string big(1000, 'q');
    EXPECT_EQ(ZkStringUtils::format("<%s>", big.c_str()), "<" + big + ">");
    std::string exact(256, 'e'); // exactly the first buffer's size
    EXPECT_EQ(ZkStringUtils::format("%s", exact.c_str()), exact);
    // A null format gives an empty string rather than failing.
    EXPECT_EQ(ZkStringUtils::format(nullptr), "");
}

TEST(ZkStringUtils, SplitSkipsEmptyRunsAndCountsWhatWasThere)
{
    struct Case {
        const char *text;
        const char *separators;
        bool withBlank;
        std::vector<std::string> tokens;
    };
    // The fourth argument is false in every case, so out starts empty. withBlank true drops the
    // space in " b". Empty separators split on spaces and line breaks.
    const Case cases[] = {
        {"a, b,,c", ",", true, {"a", "b", "c"}},
        {"a, b,,c", ",", false, {"a", " b", "c"}},
        {"\r\nx\r\n", "", false, {"x"}},
        {"one two\nthree", "", true, {"one", "two", "three"}},
        {",,,", ",", false, {}},
        {"", ",", false, {}},
    };
    for (const Case &c : cases) {
        ZkArray<std::string> out;
        EXPECT_EQ(ZkStringUtils::split(out, c.text, c.separators, false, c.withBlank), c.tokens.size()) << c.text;
        EXPECT_EQ(contents(out), c.tokens) << c.text;
    }
    ZkArray<std::string> held;
    held.push_back("p");
    held.push_back("q");
    // With the fourth argument true, the held entries stay and the count includes them: 2 held
    // plus 3 tokens gives 5.
    EXPECT_EQ(ZkStringUtils::split(held, "1/2/3", "/", true, false), 5u);
}

TEST(ZkStringUtils, WildcardMatchesWholeText)
{
    struct Case {
        const char *pattern;
        const char *text;
        bool caseSensitive;
        bool matches;
    };
    const Case cases[] = {
        {"a*c", "abbc", true, true},   {"A?C", "abc", false, true},   {"a*c", "abcd", true, false},
        {"abc", "ABC", true, false},   {"*", "", true, true},          {"?", "", true, false},
        {"a**b", "ab", true, true},    {"*b*", "aaa", true, false},    {"*.obj", "mesh.obj", true, true},
        {"a*b*c", "axxbyyc", true, true}, {"a*b*c", "axxbyy", true, false}, {"", "", true, true},
        {"ctrl?", "CTRL1", false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZkStringUtils::match(c.pattern, c.text, c.caseSensitive), c.matches) << c.pattern << " " << c.text;
    EXPECT_FALSE(ZkStringUtils::match(nullptr, "x", true));
    // Many stars against a long text that fails late: must finish quickly.
    std::string text(20000, 'a');
    // The text has no 'b', so every way of spreading the stars over it fails.
    EXPECT_FALSE(ZkStringUtils::match("*a*a*a*a*a*a*a*a*b", text.c_str(), true));
}

TEST(ZkStringUtils, UniqueNamesAppendTheFirstFreeNumber)
{
    UniqueNamesCollection names;
    EXPECT_EQ(names.add("box"), "box");
    EXPECT_EQ(names.add("box"), "box(1)");
    EXPECT_EQ(names.add("box"), "box(2)");
    UniqueNamesCollection other;
    other.addReferenceName("box(1)");
    // Adding a numbered name whose base is unused trims the number, so "box(1)" comes back as
    // "box".
    EXPECT_EQ(other.add("box(1)"), "box"); // the base is free
    EXPECT_TRUE(other.exists("box"));
    other.clear();
    EXPECT_FALSE(other.exists("box"));
    UniqueNamesCollection copy = names;
    EXPECT_TRUE(copy.exists("box(2)"));
}

TEST(ZkStringUtils, AppendedNumberNeedsDigitsInFinalParentheses)
{
    struct Case {
        const char *name;
        bool has;
        const char *trimmed;
    };
    // Only digits, or nothing, between a final pair of parentheses count, and something must come
    // before them: "(1)" is left whole, and "a(1)(2)" loses only "(2)".
    const Case cases[] = {
        {"x()", true, "x"},         {"(1)", false, "(1)"},     {"box(12)", true, "box"},
        {"box(1a)", false, "box(1a)"}, {"a(1)(2)", true, "a(1)"}, {"name", false, "name"},
        {"ab)", false, "ab)"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(UniqueNamesCollection::hasAppendedNumber(c.name), c.has) << c.name;
        EXPECT_EQ(UniqueNamesCollection::trimAppendedNumber(c.name), c.trimmed) << c.name;
    }
}

std::string gWarning;
void captureWarning(int, const char *text) { gWarning += text; }

TEST(ZkStringTable, AddReplacesEqualKeyAndUnknownKeyWarns)
{
    ZkStringTable &table = ZkStringTable::instance();
    EXPECT_EQ(&table, &ZkStringTable::instance());
    table.add("greeting", "hello");
    table.add("greeting", "bonjour");
    table.add("Greeting", "other"); // keys are case-sensitive
    EXPECT_STREQ(table.get("greeting"), "bonjour");
    EXPECT_STREQ(table.get("Greeting"), "other");
    gWarning.clear();
    KaOutputFunction old = KaSetWarningOutput(captureWarning);
    const char *missing = table.get("absent");
    // Restored at once so that only the warning from this one lookup is captured.
    KaSetWarningOutput(old);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(gWarning, "ZkWarning{0}: ZkStringTable: cannot find 'absent' in the string table.\n");
}

} // namespace

} // namespace test_stringutils
