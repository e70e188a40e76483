#include "api/foundation/zkstringutils.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Zk {
namespace ZkStringUtils {

std::string format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

std::string vformat(const char *format, va_list args)
{
    if (!format)
        return std::string();
    // Start at 256 characters and double until the text fits.
    std::string buffer(256, '\0');
    for (;;) {
        va_list attempt;
        va_copy(attempt, args);
        int n = std::vsnprintf(&buffer[0], buffer.size() + 1, format, attempt);
        va_end(attempt);
        if (n < 0)
            return std::string(); // invalid format for this locale
        if (static_cast<size_t>(n) <= buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.assign(buffer.size() * 2 > static_cast<size_t>(n) ? buffer.size() * 2 : static_cast<size_t>(n), '\0');
    }
}

unsigned split(ZkArray<std::string> &array, const std::string &text, const std::string &separators, bool,
               bool withBlank)
{
    std::string cut = separators.empty() ? std::string("\r\n") : separators;
    if (withBlank)
        cut += ' ';
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find_first_of(cut, start);
        if (stop == std::string::npos)
            stop = text.size();
        if (stop > start)
            array.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return static_cast<unsigned>(array.size());
}

namespace {

bool sameCharacter(char a, char b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b;
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

} // namespace

bool match(const char *pattern, const char *text, bool caseSensitive)
{
    if (!pattern || !text)
        return false;
    // The matches of a recursive descent, found iteratively: on a mismatch the
    // most recent '*' takes one more character and matching resumes behind it.
    // Earlier stars never need to give back characters, which keeps the work
    // at O(pattern x text) and the stack flat on long texts.
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern && (*pattern == '?' || sameCharacter(*pattern, *text, caseSensitive))) {
            ++pattern;
            ++text;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool UniqueNamesCollection::exists(const std::string &name) const
{
    for (const std::string &held : mNames) {
        if (held == name)
            return true;
    }
    return false;
}

const std::string &UniqueNamesCollection::add(const std::string &name)
{
    const size_t before = mNames.size();
    mNames.push_back(exists(name) ? makeNameUnique(name) : name);
    if (mNames.size() != before)
        return mNames.back();
    // Out of memory (the array warned): the name is answered but not
    // recorded, so a later add may hand it out again.
    mUnrecorded = exists(name) ? makeNameUnique(name) : name;
    return mUnrecorded;
}

void UniqueNamesCollection::addReferenceName(const std::string &name) { add(name); }

void UniqueNamesCollection::clear() { mNames.clear(); }

namespace {

// Position of the '(' that starts the appended number, or npos.
size_t appendedNumberStart(const std::string &name)
{
    if (name.size() < 3 || name.back() != ')')
        return std::string::npos;
    // A '(' in first place would leave no name to trim back to.
    size_t open = name.rfind('(');
    if (open == std::string::npos || open == 0)
        return std::string::npos;
    for (size_t i = open + 1; i + 1 < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return std::string::npos;
    }
    return open;
}

} // namespace

bool UniqueNamesCollection::hasAppendedNumber(const std::string &name)
{
    return appendedNumberStart(name) != std::string::npos;
}

std::string UniqueNamesCollection::trimAppendedNumber(const std::string &name)
{
    size_t open = appendedNumberStart(name);
    return open == std::string::npos ? name : name.substr(0, open);
}

std::string UniqueNamesCollection::makeNameUnique(const std::string &name) const
{
    const std::string base = trimAppendedNumber(name);
    std::string candidate = base;
    for (unsigned n = 1; exists(candidate); ++n)
        candidate = base + "(" + std::to_string(n) + ")";
    return candidate;
}

} // namespace ZkStringUtils
} // namespace Zk
