#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/pllibrary.h"
#include "plugintestsupport.h"

namespace test_pllibrary {

namespace {

// dlsym searches a library's dependencies after the library; the loader pair
// gives only what the library itself defines.
TEST(PlLibrary, SymbolsAreTheLibrarysOwn)
{
    PlLibrary linking = PlLibraryOpen(testPluginPath("nouninitialise").c_str());
    ASSERT_NE(linking, nullptr);
    PlLibrary linked = PlLibraryOpen(testPluginPath("refuseduninit").c_str());
    ASSERT_NE(linked, nullptr);
    EXPECT_NE(PlLibrarySymbol(linking, "GetPluginInfo"), nullptr);
    EXPECT_NE(PlLibrarySymbol(linked, "UninitialisePlugin"), nullptr);
    EXPECT_EQ(PlLibrarySymbol(linking, "UninitialisePlugin"), nullptr);
    EXPECT_EQ(PlLibrarySymbol(linking, "ZkTestPluginLinkedHelper"), nullptr);
    EXPECT_NE(PlLibrarySymbol(linking, "GetPluginInfo"), PlLibrarySymbol(linked, "GetPluginInfo"));
    // A null handle would search the whole process.
    EXPECT_EQ(PlLibrarySymbol(nullptr, "malloc"), nullptr);
    EXPECT_EQ(PlLibrarySymbol(linking, nullptr), nullptr);
    // Misses leave no text behind for a later failure.
    char text[256];
    EXPECT_STREQ(PlLibraryErrorText(text, sizeof text), "");
    EXPECT_TRUE(PlLibraryClose(linked));
    EXPECT_TRUE(PlLibraryClose(linking));
}

// A text too long for the buffer keeps its end, where the loader gives the
// reason after the path.
TEST(PlLibrary, FailureTextKeepsItsReasonInAShortBufferAndIsReadOnce)
{
    EXPECT_EQ(PlLibraryOpen((testPluginDirectory() + "libzktestplugin_missing.so").c_str()), nullptr);
    char small[12];
    std::memset(small, 'z', sizeof small);
    ASSERT_EQ(PlLibraryErrorText(small, sizeof small), small);
    EXPECT_STREQ(small, "...irectory");
    char text[256];
    EXPECT_STREQ(PlLibraryErrorText(text, sizeof text), ""); // read once
    EXPECT_EQ(PlLibraryOpen((testPluginDirectory() + "libzktestplugin_missing.so").c_str()), nullptr);
    char tiny[3];
    EXPECT_STREQ(PlLibraryErrorText(tiny, sizeof tiny), "ry");
    const std::string path = testPluginDirectory() + "libzktestplugin_missing.so";
    EXPECT_EQ(PlLibraryOpen(path.c_str()), nullptr);
    EXPECT_EQ(std::string(PlLibraryErrorText(text, sizeof text)),
              path + ": cannot open shared object file: No such file or directory");

    EXPECT_EQ(PlLibraryOpen(nullptr), nullptr);
    EXPECT_EQ(PlLibraryErrorText(nullptr, 0), nullptr); // leaves it remembered
    EXPECT_STREQ(PlLibraryErrorText(text, sizeof text), "A library path must not be empty.");
    EXPECT_FALSE(PlLibraryClose(nullptr));
    EXPECT_STREQ(PlLibraryErrorText(text, sizeof text), "There is no library to close.");
}

// A path without "/" follows the loader's search rules, which do not include
// the working directory; "./" names the file there.
TEST(PlLibrary, BareNameIsNotLookedForInTheWorkingDirectory)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(testPluginDirectory().c_str()), 0);
    PlLibrary bare = PlLibraryOpen("libzktestplugin_valid.so");
    PlLibrary dotted = PlLibraryOpen("./libzktestplugin_valid.so");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(bare, nullptr);
    ASSERT_NE(dotted, nullptr);
    EXPECT_TRUE(PlLibraryClose(dotted));
}

} // namespace
} // namespace test_pllibrary
