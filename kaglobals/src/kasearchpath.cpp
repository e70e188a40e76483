/*
 * Locates data files by trying a name as given and then joined to each entry of a search list,
 * first to last. The list starts as the static defaults. Additions are appended after them, and
 * KaResetSearchPath frees the additions and goes back to the defaults. KaSearchPathTry hands each
 * candidate path to a caller's attempt callback and stops at the first one that succeeds.
 * KaFindFile uses it with a readability test and returns the winning path from one static buffer
 * that each call overwrites.
 */
#include "kaglobals/include/kasearchpath.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "platform/plprocess.h"

namespace {

// Entries before the null terminator; in a grown list every index from here up is a heap string.
const int kDefaultCount = 21;

const char *const kDefaults[kDefaultCount + 1] = {
    "Resources/",
    "../Resources/",
    "../../Resources/",
    "../../../Resources/",
    "../../../../Resources/",
    "../bin/Resources/",
    "../../bin/Resources/",
    "../../../bin/Resources/",
    "../../../../bin/Resources/",
    "../../../../demos/Resources/",
    "Resources/ka_files/",
    "../Resources/ka_files/",
    "../../Resources/ka_files/",
    "../../../Resources/ka_files/",
    "../../../../Resources/ka_files/",
    "../bin/Resources/ka_files/",
    "../../bin/Resources/ka_files/",
    "../../../bin/Resources/ka_files/",
    "../../../../bin/Resources/ka_files/",
    "../../../../demos/Resources/ka_files/",
    "./",
    nullptr,
};

// The current list: the static defaults until the first addition, then a heap
// array (defaults first, then heap copies of the additions, null-terminated).
const char *const *sList = kDefaults;
int sCount = kDefaultCount;

// Holds the last path KaFindFile found, or an empty string after a failed search.
char sFound[kKaMaxPath + 1];

// Builds prefix + name into out (kKaMaxPath + 1 bytes) with every '\\'
// turned into '/'. False when the result would not fit.
bool joinPath(char *out, const char *prefix, const char *name)
{
    // A null prefix builds the bare name, which KaSearchPathTry tries before the list.
    size_t p = prefix ? std::strlen(prefix) : 0;
    size_t n = std::strlen(name);
    // With p + n equal to kKaMaxPath, the text and its terminator fill out exactly.
    if (p + n > size_t(kKaMaxPath))
        return false;
    if (p)
        std::memcpy(out, prefix, p);
    std::memcpy(out + p, name, n + 1);
    for (char *c = out; *c; ++c)
        if (*c == '\\')
            *c = '/';
    return true;
}

bool endsInSeparator(const char *s, size_t length)
{
    return length > 0 && (s[length - 1] == '/' || s[length - 1] == '\\');
}

// Appends one heap string (ownership passes to the list). Returns false, the
// string not taken, when the longer list cannot be allocated.
bool appendEntry(char *entry)
{
    // Room for the old entries, the new one and the terminator. Only pointers are copied, so the
    // strings themselves move into the new array.
    const char **list =
        static_cast<const char **>(KaMemoryAPI.create(sizeof(const char *) * size_t(sCount + 2)));
    if (!list)
        return false;
    std::memcpy(list, sList, sizeof(const char *) * size_t(sCount));
    list[sCount] = entry;
    list[sCount + 1] = nullptr;
    if (sList != kDefaults)
        KaMemoryAPI.destroy(const_cast<const char **>(sList));
    sList = list;
    ++sCount;
    return true;
}

// Adds prefix + (separator when needed) + suffix. The caller has checked that
// the result fits a path.
void addJoined(const char *prefix, const char *suffix)
{
    size_t p = std::strlen(prefix), s = std::strlen(suffix);
    // For example, prefix "data" and suffix "Resources/" give "data/Resources/", while prefix
    // "data/" gives the same without a second slash.
    bool slash = !endsInSeparator(prefix, p);
    char *entry = static_cast<char *>(KaMemoryAPI.create(p + slash + s + 1));
    if (!entry) {
        KaWarning(0, "KaAddSearchPath: Out of memory adding '%s'.\n", prefix);
        return;
    }
    std::memcpy(entry, prefix, p);
    if (slash)
        entry[p] = '/';
    std::memcpy(entry + p + slash, suffix, s + 1);
    // appendEntry did not take the string, so it is freed here.
    if (!appendEntry(entry)) {
        KaMemoryAPI.destroy(entry);
        KaWarning(0, "KaAddSearchPath: Out of memory adding '%s'.\n", prefix);
    }
}

// A readable regular file (a directory also opens for reading here, but is
// not a data file).
bool readable(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Only a directory, or a failed fstat, rejects an opened path.
    bool isFile = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return isFile;
}

bool findAttempt(const char *path, void *)
{
    if (!readable(path))
        return false;
    std::strcpy(sFound, path); // both hold kKaMaxPath + 1 bytes
    return true;
}

} // namespace

void KaAddSearchPath(const char *directory)
{
    if (!directory || !*directory)
        return;
    size_t length = std::strlen(directory);
    // The check counts the '/' that addJoined appends when the directory lacks one, so "data"
    // needs five characters of room.
    if (length + !endsInSeparator(directory, length) > size_t(kKaMaxPath)) {
        KaWarning(0, "KaAddSearchPath: Directory longer than %d characters ignored.\n", kKaMaxPath);
        return;
    }
    addJoined(directory, "");
}

void KaAddSearchPathRoot(const char *root)
{
    if (!root || !*root)
        return;
    size_t longest = 0;
    for (int i = 0; i < kDefaultCount; ++i)
        longest = std::max(longest, std::strlen(kDefaults[i]));
    size_t length = std::strlen(root);
    // Checking root against the longest default, "../../../../demos/Resources/ka_files/" at 37
    // characters, lets every joined entry fit. The added 1 is counted even when root already ends
    // in a separator.
    if (length + 1 + longest > size_t(kKaMaxPath)) {
        KaWarning(0, "KaAddSearchPathRoot: Root longer than %d characters with its entries ignored.\n",
                  kKaMaxPath);
        return;
    }
    for (int i = 0; i < kDefaultCount; ++i)
        addJoined(root, kDefaults[i]);
}

void KaResetSearchPath(void)
{
    if (sList == kDefaults)
        return;
    // Only the additions are heap strings; the earlier slots hold the static default literals.
    for (int i = kDefaultCount; i < sCount; ++i)
        KaMemoryAPI.destroy(const_cast<char *>(sList[i]));
    KaMemoryAPI.destroy(const_cast<const char **>(sList));
    sList = kDefaults;
    sCount = kDefaultCount;
}

const char *KaGetSearchPath(int index)
{
    // A string for an added entry stays valid until KaResetSearchPath frees it.
    if (index < 0 || index >= sCount)
        return nullptr;
    return sList[index];
}

bool KaSearchPathTry(const char *name, const char *caller, KaSearchAttempt attempt, void *context)
{
    if (!name || !attempt)
        return false;
    char path[kKaMaxPath + 1];
    // The name as given is tried first, so an absolute path, or one found from the working
    // directory, wins over every list entry.
    if (!joinPath(path, nullptr, name)) {
        KaWarning(0, "%s: File name longer than %d characters ignored.\n", caller, kKaMaxPath);
        return false;
    }
    if (attempt(path, context))
        return true;
    // A join too long for a path skips that entry without ending the search; one warning
    // afterwards covers all skips.
    bool skipped = false;
    for (int i = 0; i < sCount; ++i) {
        if (!joinPath(path, sList[i], name))
            skipped = true;
        else if (attempt(path, context))
            return true;
    }
    if (skipped)
        KaWarning(0, "%s: Search paths for '%s' longer than %d characters were skipped.\n", caller, name,
                  kKaMaxPath);
    return false;
}

const char *KaFindFile(const char *name)
{
    if (KaSearchPathTry(name, "KaFindFile", findAttempt, nullptr))
        return sFound;
    sFound[0] = '\0';
    return nullptr;
}

char *KaGetProcessFileName(char *buffer, int size)
{
    if (!buffer || size <= 0)
        return nullptr;
    return PlGetExecutablePath(buffer, size_t(size)) ? buffer : nullptr;
}

char *KaGetProcessDirectory(char *buffer, int size)
{
    if (!buffer || size <= 0)
        return nullptr;
    return PlGetExecutableDirectory(buffer, size_t(size)) ? buffer : nullptr;
}
