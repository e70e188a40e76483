#ifndef ZKSTRINGUTILS_H
#define ZKSTRINGUTILS_H

#include <cstdarg>
#include <string>

#include "api/foundation/zkarray.h"

namespace Zk {
namespace ZkStringUtils {

// printf-style formatting of any length. A null format gives "".
std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char *format, va_list args);

// Appends to array every maximal run of text without a separator character,
// in order; empty runs are skipped. Empty separators mean "\r\n"; withBlank
// adds ' ' to them; flag has no effect. Returns array.size() afterwards
// (elements held before the call included).
unsigned split(ZkArray<std::string> &array, const std::string &text, const std::string &separators, bool flag,
               bool withBlank);

// Wildcard match of the whole text: '*' any run (also none), '?' exactly one
// character, anything else itself; without caseSensitive both sides compare in
// upper case. A null pattern or text matches nothing.
bool match(const char *pattern, const char *text, bool caseSensitive);

// Hands out names that differ from all names it holds: a taken name gets the
// number "(n)" appended (base, base(1), base(2), ...).
class UniqueNamesCollection {
public:
    bool exists(const std::string &name) const;
    // Stores name, or its unique form when it is taken; returns the stored
    // name. When memory runs out (a warning) the name is answered but not
    // stored.
    const std::string &add(const std::string &name);
    // Same as add, for callers that only record names in use.
    void addReferenceName(const std::string &name);
    void clear();

    // A name "has an appended number" when it ends with ')' and holds only
    // decimal digits (or nothing) between its last '(' and that ')', and
    // something stands before that '(': "x()" and "box(12)" have one, "(1)" has not.
    static bool hasAppendedNumber(const std::string &name);
    // The name without its appended number (unchanged when it has none).
    static std::string trimAppendedNumber(const std::string &name);

private:
    std::string makeNameUnique(const std::string &name) const;

    ZkArray<std::string> mNames;
    // What add answered when memory to record it ran out.
    std::string mUnrecorded;
};

} // namespace ZkStringUtils
} // namespace Zk

#endif
