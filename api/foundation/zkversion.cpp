/*
 * Keeps a version as three ints plus a text form built on demand. The constructors and parse set
 * the numbers, and toString writes "major.minor.patch" into the mutable mText when it is empty.
 * Assignment and parse clear mText so the next toString rebuilds it. compare orders two versions
 * field by field, major first.
 */
#include "api/foundation/zkversion.h"

#include <climits>

namespace Zk {

// Constructed before the library's other static objects, which may copy it.
const ZkVersion ZkVersion::ZelkorVersion __attribute__((init_priority(101)));

ZkVersion::ZkVersion() : mMajor(5), mMinor(0), mPatch(2) {}

ZkVersion::ZkVersion(int major, int minor, int patch) : mMajor(major), mMinor(minor), mPatch(patch) {}

ZkVersion::ZkVersion(const std::string &text) : mMajor(0), mMinor(0), mPatch(0) { parse(text, this); }

ZkVersion::ZkVersion(const ZkVersion &other) : mMajor(other.mMajor), mMinor(other.mMinor), mPatch(other.mPatch) {}

ZkVersion &ZkVersion::operator=(const ZkVersion &other)
{
    mMajor = other.mMajor;
    mMinor = other.mMinor;
    mPatch = other.mPatch;
    // An empty mText marks the text as not yet built; without this clear, toString would keep
    // returning the old numbers.
    mText.clear();
    return *this;
}

const std::string &ZkVersion::toString() const
{
    if (mText.empty())
        mText = std::to_string(mMajor) + "." + std::to_string(mMinor) + "." + std::to_string(mPatch);
    return mText;
}

int ZkVersion::compare(const ZkVersion &a, const ZkVersion &b)
{
    const int left[3] = {a.mMajor, a.mMinor, a.mPatch};
    const int right[3] = {b.mMajor, b.mMinor, b.mPatch};
    for (int i = 0; i < 3; ++i) {
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

bool ZkVersion::parse(const std::string &text, ZkVersion *version)
{
    int numbers[3] = {0, 0, 0};
    int parsed = 0;
    // The digit run read so far, as its value; digits tells whether there is one.
    int value = 0;
    bool digits = false;
    for (size_t i = 0; i < text.size() && parsed < 3; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            const int digit = c - '0';
            // Tests value * 10 + digit > INT_MAX without overflowing. With a 32-bit int, value
            // 214748364 and digit 8 give a bound of 214748363, so it fails; digit 7 gives
            // 214748364 and reads 2147483647.
            if (value > (INT_MAX - digit) / 10)
                return false; // no int holds the number
            value = value * 10 + digit;
            digits = true;
        } else if (c == '.' && digits) {
            numbers[parsed++] = value;
            value = 0;
            digits = false;
        } else {
            return false;
        }
    }
    // Takes a last number not followed by "."; "1.2." ends with no pending digits, so patch stays
    // 0.
    if (digits && parsed < 3)
        numbers[parsed++] = value;
    if (version) {
        version->mMajor = numbers[0];
        version->mMinor = numbers[1];
        version->mPatch = numbers[2];
        version->mText.clear();
    }
    return true;
}

const char *ZkGetVersion() { return "5.0.2 605.4905"; }

} // namespace Zk
