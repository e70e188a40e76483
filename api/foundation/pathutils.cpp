/*
 * Builds relative paths by comparing normalised path elements: the starting directory and the
 * target are split into elements, their common leading elements are dropped, and each remaining
 * base element becomes ".." before the target's remaining elements. Both public functions turn any
 * exception into a false result.
 */
#include "api/foundation/pathutils.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Zk {
namespace PathUtils {

namespace {

bool isDirectory(const fs::path &path)
{
    // The error_code overload answers false, not an exception, when the status cannot be read.
    std::error_code error;
    return fs::is_directory(path, error);
}

// The elements of a path after removing "." and resolving ".." lexically; a
// trailing separator leaves no empty element behind.
std::vector<fs::path> elementsOf(const fs::path &path)
{
    std::vector<fs::path> elements;
    for (const fs::path &element : path.lexically_normal()) {
        if (!element.empty() && element != ".")
            elements.push_back(element);
    }
    return elements;
}

bool relativeBetween(const fs::path &from, const fs::path &to, fs::path &result)
{
    fs::path base = from;
    if (!isDirectory(base)) {
        base = base.parent_path();
        if (!isDirectory(base))
            return false;
    }
    fs::path target = to;
    fs::path fileName;
    // A target that is not an existing directory is treated as a file: its last element is split
    // off and appended after the walk.
    if (!isDirectory(to)) {
        fs::path normal = to.lexically_normal();
        if (!normal.has_filename()) // "dir/" normalises with an empty last element
            normal = normal.parent_path();
        if (normal.filename() != "..") {
            fileName = normal.filename();
            target = normal.parent_path();
        }
    }
    std::vector<fs::path> baseElements = elementsOf(base);
    std::vector<fs::path> targetElements = elementsOf(target);
    // Example: base /a/b/c and target file /a/x/f.txt give base elements /, a, b, c and target
    // elements /, a, x; two are common, so the result is ../../x/f.txt.
    size_t common = 0;
    while (common < baseElements.size() && common < targetElements.size() &&
           baseElements[common] == targetElements[common])
        ++common;
    fs::path relative;
    for (size_t i = common; i < baseElements.size(); ++i)
        relative /= "..";
    for (size_t i = common; i < targetElements.size(); ++i)
        relative /= targetElements[i];
    if (!fileName.empty())
        relative /= fileName;
    result = relative;
    return true;
}

// Completion against the current directory; false when it cannot be read.
bool complete(const std::string &text, fs::path &completed)
{
    std::error_code error;
    // fs::absolute only prefixes the current directory; the path need not exist.
    completed = fs::absolute(fs::path(text), error);
    return !error;
}

} // namespace

bool abs2rel(const fs::path &from, const fs::path &to, fs::path &result)
{
    try {
        return relativeBetween(from, to, result);
    } catch (...) {
        return false; // only memory exhaustion can throw here
    }
}

bool makeRelativePath(const std::string &path, const std::string &base, fs::path &result)
{
    if (path.empty())
        return false;
    try {
        fs::path completedBase;
        fs::path completedPath;
        if (!complete(base, completedBase) || !complete(path, completedPath))
            return false;
        std::error_code error;
        if (fs::is_regular_file(completedBase, error))
            completedBase = completedBase.parent_path();
        // Paths on different root names, such as different drives, have no relative path between
        // them.
        if (completedBase.root_name() != completedPath.root_name())
            return false;
        return relativeBetween(completedBase, completedPath, result);
    } catch (...) {
        return false;
    }
}

} // namespace PathUtils
} // namespace Zk
