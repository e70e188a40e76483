/*
 * Checks the data-file layer: the global search path of directory prefixes, file lookup through
 * it, descriptor open, read, write and seek, buffered streams, and the name of the running
 * executable. Each test runs in a new temporary tree with the working directory at its work
 * subdirectory. Handlers collect warning and fatal text and keep the level of the latest fatal
 * message. TearDown resets the search path, restores the handlers and the working directory, and
 * deletes the tree. The open modes are small integers: in these tests 1 creates or truncates for
 * writing, 0 and 4 read, and 3 reads back by seeking on a descriptor and appends on a stream.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kaglobals/include/kafile.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kasearchpath.h"
#include "kaglobals/include/kastream.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_datafile {

namespace {

std::string gWarnings;
std::string gFatals;
// Stays -1 until a fatal message arrives, then holds the level of the latest one.
int gFatalLevel = -1;

void captureWarning(int, const char *format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    gWarnings += text;
}
// Appends the text of every fatal message but keeps only the latest level.
void captureFatal(int level, const char *format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    gFatals += text;
    gFatalLevel = level;
}

// A failing ASSERT in this void helper returns from the helper only, and the calling test goes on;
// fputs writes up to the first NUL.
void writeFile(const std::string &path, const std::string &content)
{
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(content.c_str(), f);
    std::fclose(f);
}

// Runs each test in a fresh temporary tree with the working directory at
// <tmp>/work, so that relative search-path entries like "../Resources/" point
// inside the tree. Restores the directory, the search path and the handlers.
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array;
        // afterwards it holds the new directory's path.
        char pattern[] = "/tmp/zk_datafile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        // From <tmp>/work, the default entry ../Resources/ resolves to <tmp>/Resources/, which the
        // lookup test creates.
        ASSERT_EQ(mkdir((root + "/work").c_str(), 0700), 0);
        ASSERT_EQ(chdir((root + "/work").c_str()), 0);
        gWarnings.clear();
        gFatals.clear();
        gFatalLevel = -1;
        oldWarning = KaSetWarningHandler(captureWarning);
        oldFatal = KaSetFatalErrorHandler(captureFatal);
    }
    void TearDown() override
    {
        // The search path is global, so entries a test adds would otherwise carry over into later
        // tests.
        KaResetSearchPath();
        KaSetWarningHandler(oldWarning);
        KaSetFatalErrorHandler(oldFatal);
        ASSERT_EQ(chdir(oldCwd), 0);
        std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string root;
    char oldCwd[4096];
    KaMessageHandler oldWarning, oldFatal;
};

// Counts entries by asking for indices 0, 1, 2 and so on until null comes back, so it assumes the
// entries have no gaps.
int searchPathLength()
{
    int n = 0;
    while (KaGetSearchPath(n))
        ++n;
    return n;
}

TEST_F(DataFileTest, AddedDirectoriesFollowTheDefaultsUntilReset)
{
    // There are 21 default entries: index 0 is Resources/ and index 20 is ./.
    ASSERT_EQ(searchPathLength(), 21);
    EXPECT_STREQ(KaGetSearchPath(0), "Resources/");
    EXPECT_STREQ(KaGetSearchPath(9), "../../../../demos/Resources/");
    EXPECT_STREQ(KaGetSearchPath(19), "../../../../demos/Resources/ka_files/");
    EXPECT_STREQ(KaGetSearchPath(20), "./");
    EXPECT_EQ(KaGetSearchPath(-1), nullptr);

    const struct {
        const char *given;
        const char *stored;
    } cases[] = {{"data", "data/"}, {"data/", "data/"}, {"win\\dir\\", "win\\dir\\"}};
    int index = 21;
    for (const auto &c : cases) {
        KaAddSearchPath(c.given);
        EXPECT_STREQ(KaGetSearchPath(index), c.stored) << c.given;
        EXPECT_EQ(KaGetSearchPath(index + 1), nullptr);
        ++index;
    }
    // Null and empty names are ignored, so the count is 21 + 3 = 24.
    KaAddSearchPath(nullptr);
    KaAddSearchPath("");
    EXPECT_EQ(searchPathLength(), 24);
    EXPECT_STREQ(KaGetSearchPath(0), "Resources/"); // the defaults stay first

    KaResetSearchPath();
    EXPECT_EQ(searchPathLength(), 21);
    EXPECT_STREQ(KaGetSearchPath(20), "./");
}

TEST_F(DataFileTest, RootAddsEveryDefaultUnderIt)
{
    // With or without a trailing slash, the root is joined with one '/' to each of the 21
    // defaults, and the results follow them, making 42 entries from index 21.
    for (const char *root : {"/opt/app", "/opt/app/"}) {
        KaResetSearchPath();
        KaAddSearchPathRoot(root);
        ASSERT_EQ(searchPathLength(), 42) << root;
        EXPECT_STREQ(KaGetSearchPath(21), "/opt/app/Resources/");
        EXPECT_STREQ(KaGetSearchPath(31), "/opt/app/Resources/ka_files/");
        EXPECT_STREQ(KaGetSearchPath(41), "/opt/app/./");
    }
}

TEST_F(DataFileTest, OverlongDirectoryOrNameIsRefusedWithWarning)
{
    std::string longDir(kKaMaxPath, 'd');
    KaAddSearchPath(longDir.c_str()); // 260 + "/" would not fit
    EXPECT_EQ(searchPathLength(), 21);
    EXPECT_NE(gWarnings.find("KaAddSearchPath"), std::string::npos);
    gWarnings.clear();
    // A root of kKaMaxPath - 5 characters fits on its own but not once joined to the defaults;
    // none of the 21 joined entries is added.
    KaAddSearchPathRoot(std::string(kKaMaxPath - 5, 'r').c_str());
    EXPECT_EQ(searchPathLength(), 21);
    EXPECT_NE(gWarnings.find("KaAddSearchPathRoot"), std::string::npos);

    // One character over the limit: each lookup and open call gives null or a negative descriptor,
    // and a warning mentions the 260 limit.
    std::string longName(kKaMaxPath + 1, 'n');
    gWarnings.clear();
    EXPECT_EQ(KaFindFile(longName.c_str()), nullptr);
    EXPECT_LT(KaOpenWithSearchPath(longName.c_str(), 0), 0);
    EXPECT_EQ(KaStreamOpenWithSearchPath(longName.c_str(), 0), nullptr);
    EXPECT_EQ(KaStreamOpen(longName.c_str(), 0), nullptr);
    EXPECT_LT(KaOpen(longName.c_str(), 0), 0);
    EXPECT_NE(gWarnings.find("longer than 260"), std::string::npos);

    // A name that fits alone but not behind an entry skips that entry only.
    std::string fits(kKaMaxPath - 4, 'f');
    gWarnings.clear();
    // The bare name fits, so it is tried, but entries that would push it past the limit are
    // skipped with a warning; the file does not exist, so the result is null.
    EXPECT_EQ(KaFindFile(fits.c_str()), nullptr);
    EXPECT_NE(gWarnings.find("skipped"), std::string::npos);
}

TEST_F(DataFileTest, LookupWalksTheSearchPathInOrder)
{
    // Resources sits beside work, so it is reached only through the ../Resources/ entry.
    ASSERT_EQ(mkdir((root + "/Resources").c_str(), 0700), 0);
    writeFile(root + "/Resources/mesh.txt", "from resources\n");
    ASSERT_EQ(mkdir((root + "/extra").c_str(), 0700), 0);
    writeFile(root + "/extra/only.bin", "XYZ");

    // Present only in "../Resources/": found there once the plain name fails.
    EXPECT_STREQ(KaFindFile("mesh.txt"), "../Resources/mesh.txt");
    KaStream *s = KaStreamOpenWithSearchPath("mesh.txt", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(KaStreamGetName(s), "mesh.txt"); // the name as given
    char line[64];
    EXPECT_STREQ(KaStreamGets(line, sizeof line, s), "from resources\n");
    // A second read at end of file gives null.
    EXPECT_EQ(KaStreamGets(line, sizeof line, s), nullptr);
    KaStreamClose(s);

    // The plain name comes first.
    writeFile("mesh.txt", "local\n");
    // The same name in the working directory now wins over ../Resources/.
    EXPECT_STREQ(KaFindFile("mesh.txt"), "mesh.txt");

    // An added directory is searched after the defaults; descriptors too.
    EXPECT_EQ(KaFindFile("only.bin"), nullptr);
    EXPECT_LT(KaOpenWithSearchPath("only.bin", 4), 0);
    KaAddSearchPath((root + "/extra").c_str());
    // An absolute added directory gives an absolute path back.
    EXPECT_EQ(std::string(KaFindFile("only.bin")), root + "/extra/only.bin");
    int fd = KaOpenWithSearchPath("only.bin", 4);
    ASSERT_GE(fd, 0);
    char bytes[8] = {};
    // Three bytes are read; the zeroed buffer keeps the result NUL-terminated for STREQ.
    EXPECT_EQ(KaRead(fd, bytes, sizeof bytes), 3);
    EXPECT_STREQ(bytes, "XYZ");
    EXPECT_EQ(KaClose(fd), 0);
    EXPECT_EQ(KaStreamOpenWithSearchPath("absent.txt", 0), nullptr);
}

TEST_F(DataFileTest, BackslashInNameOrEntryActsAsSeparator)
{
    ASSERT_EQ(mkdir("sub", 0700), 0);
    writeFile("sub/h.txt", "h");
    // The backslash in the name comes back as '/' in the returned path.
    EXPECT_STREQ(KaFindFile("sub\\h.txt"), "sub/h.txt");
    KaStream *s = KaStreamOpen("sub\\h.txt", 0);
    EXPECT_NE(s, nullptr);
    KaStreamClose(s);
    KaAddSearchPath("sub\\");
    EXPECT_STREQ(KaFindFile("h.txt"), "sub/h.txt");
}

TEST_F(DataFileTest, DescriptorModesAndSeekOrigins)
{
    // A file created with mode 1 gets owner read and write only (0600), with nothing for group or
    // others.
    int fd = KaOpen("out.dat", 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(KaWrite(fd, "0123456789", 10), 10);
    KaClose(fd);
    struct stat st;
    ASSERT_EQ(stat("out.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 0700, 0600u);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    fd = KaOpen("out.dat", 3);
    ASSERT_GE(fd, 0);
    // Origins 0, 1 and 2 count from the start, the current position and the end: 4, then 4 + 2 =
    // 6, then 10 - 1 = 9.
    EXPECT_EQ(KaLseek(fd, 4, 0), 4);
    EXPECT_EQ(KaLseek(fd, 2, 1), 6);
    EXPECT_EQ(KaLseek(fd, -1, 2), 9);
    char c = 0;
    EXPECT_EQ(KaRead(fd, &c, 1), 1);
    EXPECT_EQ(c, '9');
    KaClose(fd);

    fd = KaOpen("out.dat", 1); // mode 1 truncates
    KaClose(fd);
    ASSERT_EQ(stat("out.dat", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_LT(KaOpen("missing.dat", 0), 0);
}

TEST_F(DataFileTest, InvalidModeOrOriginIsFatalAtLevel3)
{
    // Mode 2 gives -1 and a fatal message at level 3; the capturing handler returns, so the call
    // itself returns.
    EXPECT_EQ(KaOpen("x.dat", 2), -1);
    EXPECT_EQ(gFatals, "Invalid mode parameter passed to KaOpen().\n");
    EXPECT_EQ(gFatalLevel, 3);
    gFatals.clear();
    EXPECT_EQ(KaOpenWithSearchPath("x.dat", 7), -1);
    EXPECT_EQ(gFatals, "Invalid mode parameter passed to KaOpen().\n");
    gFatals.clear();
    int fd = KaOpen("x.dat", 1);
    EXPECT_EQ(KaLseek(fd, 0, 3), -1);
    EXPECT_EQ(gFatals, "Invalid origin parameter passed to KaLseek().\n");
    KaClose(fd);
    EXPECT_EQ(KaOpen(nullptr, 0), -1);
}

TEST_F(DataFileTest, StreamsWriteAndReadLinesInPieces)
{
    KaStream *w = KaStreamOpen("lines.txt", 1);
    ASSERT_NE(w, nullptr);
    // Twelve bytes are written; the array's closing NUL is left out.
    const char text[] = "abcdefgh\nxy\n";
    EXPECT_EQ(KaStreamWrite(text, 1, sizeof text - 1, w), sizeof text - 1);
    KaStreamClose(w);

    KaStream *r = KaStreamOpen("lines.txt", 4);
    ASSERT_NE(r, nullptr);
    char buf[5];
    EXPECT_STREQ(KaStreamGets(buf, sizeof buf, r), "abcd"); // size - 1 characters
    EXPECT_STREQ(KaStreamGets(buf, sizeof buf, r), "efgh");
    // A line read stops after the newline and keeps it.
    EXPECT_STREQ(KaStreamGets(buf, sizeof buf, r), "\n");
    char rest[4] = {};
    // Block reads mix with line reads on the same stream: the last 3 bytes, then 0 at end of file.
    EXPECT_EQ(KaStreamRead(rest, 1, 3, r), 3u);
    EXPECT_STREQ(rest, "xy\n");
    EXPECT_EQ(KaStreamRead(rest, 1, 3, r), 0u);
    KaStreamClose(r);

    KaStream *a = KaStreamOpen("lines.txt", 3); // append
    KaStreamWrite("z", 1, 1, a);
    KaStreamClose(a);
    struct stat st;
    ASSERT_EQ(stat("lines.txt", &st), 0);
    // The 12 bytes plus the appended z make 13, so append mode kept the old content.
    EXPECT_EQ(st.st_size, 13);
}

TEST_F(DataFileTest, NullOrInvalidStreamArgumentsGiveNullOrZero)
{
    char buf[8];
    EXPECT_EQ(KaStreamGets(buf, sizeof buf, nullptr), nullptr);
    EXPECT_EQ(KaStreamWrite("a", 1, 1, nullptr), 0u);
    EXPECT_EQ(KaStreamRead(buf, 1, 1, nullptr), 0u);
    KaStreamClose(nullptr);
    EXPECT_EQ(KaStreamGetName(nullptr), nullptr);
    EXPECT_EQ(KaStreamOpen(nullptr, 0), nullptr);
    // Modes -1 and 5 are refused by both stream openers with a warning, not a fatal error.
    for (int mode : {-1, 5}) {
        gWarnings.clear();
        EXPECT_EQ(KaStreamOpen("lines.txt", mode), nullptr);
        EXPECT_EQ(KaStreamOpenWithSearchPath("lines.txt", mode), nullptr);
        EXPECT_NE(gWarnings.find("Invalid mode"), std::string::npos);
    }
    writeFile("one.txt", "x");
    KaStream *s = KaStreamOpen("one.txt", 0);
    // A buffer size of 0 gives null even on a valid stream.
    EXPECT_EQ(KaStreamGets(buf, 0, s), nullptr);
    KaStreamClose(s);
}

TEST_F(DataFileTest, ProcessDirectoryIsThePrefixOfTheExecutable)
{
    char file[4096], dir[4096];
    // The directory ends in '/' and is a prefix of the file name, and the rest of the file name
    // contains the test binary's name.
    ASSERT_NE(KaGetProcessFileName(file, sizeof file), nullptr);
    ASSERT_NE(KaGetProcessDirectory(dir, sizeof dir), nullptr);
    size_t n = std::strlen(dir);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(dir[n - 1], '/');
    EXPECT_EQ(std::strncmp(file, dir, n), 0);
    EXPECT_NE(std::strstr(file + n, "test_kaglobals"), nullptr);
    char tiny[4];
    // Four bytes cannot hold the path, so the result is null; a null buffer also gives null.
    EXPECT_EQ(KaGetProcessFileName(tiny, sizeof tiny), nullptr);
    EXPECT_EQ(KaGetProcessDirectory(nullptr, 10), nullptr);
}

} // namespace

} // namespace test_datafile
