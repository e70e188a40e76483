#ifndef ZKVERSION_H
#define ZKVERSION_H

#include <string>

namespace Zk {

// A three-part version number, major.minor.patch, with its text form. The
// library states its own version in ZelkorVersion; plug-ins state theirs and
// the library version they need with it.
class ZkVersion {
public:
    // The version of this library, 5.0.2.
    static const ZkVersion ZelkorVersion;

    // 5.0.2.
    ZkVersion();
    ZkVersion(int major, int minor, int patch);
    // The version parse reads from text; 0.0.0 when the text does not parse.
    explicit ZkVersion(const std::string &text);
    // Copy and assignment take the numbers; the text form is made anew.
    ZkVersion(const ZkVersion &other);
    ZkVersion &operator=(const ZkVersion &other);
    ~ZkVersion() {}

    // "major.minor.patch" in decimal, made on the first call after a change
    // and kept; valid until the version changes.
    const std::string &toString() const;

    // -1, 0 or 1 as a is older than, equal to or newer than b: major first,
    // then minor, then patch.
    static int compare(const ZkVersion &a, const ZkVersion &b);

    // Reads up to three numbers of decimal digits separated by "."; numbers
    // not given are 0, so "7" is 7.0.0 and "" is 0.0.0. Reading stops after
    // the "." that follows the third number: "1.2.3.x" is 1.2.3. A "." without
    // digits before it, any other character before the third number ends, or
    // a number beyond the int range fails: false, version untouched. On
    // success the numbers are stored in version unless it is null.
    static bool parse(const std::string &text, ZkVersion *version);

private:
    int mMajor;
    int mMinor;
    int mPatch;
    mutable std::string mText;
};

// The library's version and build: "5.0.2 605.4905".
const char *ZkGetVersion();

} // namespace Zk

#endif
