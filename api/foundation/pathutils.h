#ifndef PATHUTILS_H
#define PATHUTILS_H

#include <filesystem>
#include <string>

// Relative paths between places in the file system. '/' separates elements,
// names compare case-sensitively, and names starting with '.' (hidden
// directories) are ordinary names. Nothing here throws: a file-system error
// (an unreadable status, a failed completion) is a false result.
namespace Zk {
namespace PathUtils {

// The path that leads from the directory of `from` (from itself when it is a
// directory, else its parent) to `to`. False when neither from nor its parent
// is an existing directory. Both are used as given: pass absolute paths.
bool abs2rel(const std::filesystem::path &from, const std::filesystem::path &to, std::filesystem::path &result);

// `path` relative to `base` (a directory, or a regular file whose directory is
// meant); both are first completed against the current directory. False for an
// empty path, or when the two lie under different roots.
bool makeRelativePath(const std::string &path, const std::string &base, std::filesystem::path &result);

} // namespace PathUtils
} // namespace Zk

#endif
