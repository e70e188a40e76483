/*
 * Tests PathUtils, which expresses one path relative to another: from a file the path starts at
 * that file's directory, and from a directory at the directory itself. SetUp builds a scratch tree
 * under the temporary directory and TearDown removes it, so base paths exist while target paths
 * may not. makeRelativePath resolves relative arguments against the current directory, which its
 * test changes and restores.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "api/foundation/pathutils.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_paths {

namespace {

namespace fs = std::filesystem;
using namespace Zk;

// A scratch tree: <root>/a/b, <root>/a/c, <root>/a/.hidden/d and a file
// <root>/a/b/f.txt.
class PathUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrently running copies of the test program from sharing one
        // tree.
        root = fs::temp_directory_path() / ("zk_paths_" + std::to_string(::getpid()));
        fs::create_directories(root / "a/b");
        fs::create_directories(root / "a/c");
        fs::create_directories(root / "a/.hidden/d");
        std::ofstream(root / "a/b/f.txt") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(PathUtilsTest, RelativePathBetweenFilesAndDirectories)
{
    struct Case {
        const char *from;
        const char *to;
        const char *expected;
    };
    // File and directory bases give the same result, a trailing slash changes nothing, and a path
    // relative to itself is empty. None of the d.obj targets exists.
    const Case cases[] = {
        {"a/b/f.txt", "a/c/d.obj", "../c/d.obj"},
        {"a/b", "a/c/d.obj", "../c/d.obj"},
        {"a/b/", "a/c", "../c"},
        {"a/b/f.txt", "a/b/g.txt", "g.txt"},
        {"a/.hidden/d", "a/b/f.txt", "../../b/f.txt"}, // hidden directories are ordinary names
        {"a/b", "a/.hidden/d/e.txt", "../.hidden/d/e.txt"},
        {"a/c", "a/c", ""},
    };
    for (const Case &c : cases) {
        fs::path result;
        ASSERT_TRUE(PathUtils::abs2rel(root / c.from, root / c.to, result)) << c.from;
        EXPECT_EQ(result.generic_string(), c.expected) << c.from << " -> " << c.to;
    }
}

TEST_F(PathUtilsTest, ComparisonIsCaseSensitive)
{
    // "A" and "a" are separate directories here, so the result climbs to the root of the tree and
    // back down.
    fs::create_directories(root / "A/c");
    fs::path result;
    ASSERT_TRUE(PathUtils::abs2rel(root / "a/b/f.txt", root / "A/c/d.obj", result));
    EXPECT_EQ(result.generic_string(), "../../A/c/d.obj");
}

TEST_F(PathUtilsTest, MissingBaseDirectoryOrEmptyPathFails)
{
    // On failure the output path must stay untouched.
    fs::path result("unchanged");
    EXPECT_FALSE(PathUtils::abs2rel(root / "nowhere/x/f.txt", root / "a/c", result));
    EXPECT_FALSE(PathUtils::makeRelativePath("", (root / "a").string(), result));
    EXPECT_EQ(result, fs::path("unchanged"));
}

TEST_F(PathUtilsTest, MakeRelativePathCompletesAgainstCurrentDirectory)
{
    fs::path saved = fs::current_path();
    fs::current_path(root / "a");
    fs::path result;
    bool fromFile = PathUtils::makeRelativePath("c/d.obj", "b/f.txt", result);
    std::string fromFileText = result.generic_string();
    bool fromDir = PathUtils::makeRelativePath((root / "a/c/d.obj").string(), "b", result);
    std::string fromDirText = result.generic_string();
    // The working directory is restored before any check, so a failure cannot leave later tests
    // running elsewhere.
    fs::current_path(saved);
    EXPECT_TRUE(fromFile);
    EXPECT_EQ(fromFileText, "../c/d.obj");
    EXPECT_TRUE(fromDir);
    EXPECT_EQ(fromDirText, "../c/d.obj");
}

} // namespace

} // namespace test_paths
