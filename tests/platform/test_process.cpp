/*
 * Checks the executable-path queries: the path is absolute, sits directly inside the reported
 * directory and names an existing file, while a buffer without room for the terminator is refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "platform/plprocess.h"

TEST(PlProcess, ExecutablePathNamesThisProgramAndItsDirectory)
{
    char path[4096], dir[4096];
    ASSERT_TRUE(PlGetExecutablePath(path, sizeof path));
    ASSERT_TRUE(PlGetExecutableDirectory(dir, sizeof dir));
    EXPECT_EQ(path[0], '/');
    size_t n = std::strlen(dir);
    EXPECT_EQ(dir[n - 1], '/');
    EXPECT_EQ(std::strncmp(path, dir, n), 0);
    // No slash after the directory prefix means the file lies in that directory itself, not below
    // it.
    EXPECT_EQ(std::strchr(path + n, '/'), nullptr);
    struct stat st;
    EXPECT_EQ(stat(path, &st), 0);
}

TEST(PlProcess, PathThatDoesNotFitIsRefusedNotCut)
{
    char path[4096];
    ASSERT_TRUE(PlGetExecutablePath(path, sizeof path));
    size_t n = std::strlen(path);
    char exact[4096];
    EXPECT_FALSE(PlGetExecutablePath(exact, n)); // no room for the terminator
    // A refused call leaves an empty string, not a cut path.
    EXPECT_EQ(exact[0], '\0');
    EXPECT_TRUE(PlGetExecutablePath(exact, n + 1));
    EXPECT_FALSE(PlGetExecutablePath(nullptr, 10));
}
