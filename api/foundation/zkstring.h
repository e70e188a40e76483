#ifndef ZKSTRING_H
#define ZKSTRING_H

#include <cstddef>
#include <cstring>
#include <string>

namespace Zk {

// A string in a fixed buffer of N characters, terminator included, copied
// whole. Text longer than N - 1 characters is cut to its first N - 1.
template <size_t N>
class ZkString {
    static_assert(N > 0, "ZkString needs room for its terminator");

public:
    ZkString() { mText[0] = '\0'; }
    ZkString(const char *text) { assign(text); }
    ZkString(const std::string &text) { assign(text.c_str()); }

    ZkString &operator=(const char *text)
    {
        assign(text);
        return *this;
    }
    ZkString &operator=(const std::string &text)
    {
        assign(text.c_str());
        return *this;
    }

    const char *c_str() const { return mText; }
    operator const char *() const { return mText; }
    size_t length() const { return std::strlen(mText); }
    bool empty() const { return mText[0] == '\0'; }
    static constexpr size_t capacity() { return N; }

    // Exact, case-sensitive comparison of the texts.
    bool operator==(const ZkString &other) const { return std::strcmp(mText, other.mText) == 0; }
    bool operator!=(const ZkString &other) const { return !(*this == other); }
    bool operator==(const char *text) const { return text && std::strcmp(mText, text) == 0; }
    bool operator!=(const char *text) const { return !(*this == text); }

private:
    // A null text gives the empty string.
    void assign(const char *text)
    {
        if (!text) {
            mText[0] = '\0';
            return;
        }
        // The source may overlap this buffer (assignment from own c_str()).
        size_t n = std::strlen(text);
        if (n > N - 1)
            n = N - 1;
        std::memmove(mText, text, n);
        mText[n] = '\0';
    }

    char mText[N];
};

} // namespace Zk

#endif
