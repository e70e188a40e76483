/*
 * Implements the text forms declared in zkfieldtext.h on two small stream wrappers. TextWriter
 * formats at a fixed precision in the classic locale, and TextReader extracts values one after
 * another from the front of a text. Composite writers chain their parts, separated by spaces, into
 * one writer. Every reader parses into locals and assigns only after all parts are read, so a
 * failure partway leaves the caller's value unchanged.
 */
#include "api/data/zkfieldtext.h"

#include <locale>
#include <sstream>

namespace Zk {
namespace ZkData {
namespace implementation {

namespace {

// A stream that writes in the classic locale at the given precision.
class TextWriter {
public:
    explicit TextWriter(std::streamsize precision)
    {
        // The classic locale keeps the decimal point a '.' whatever the global locale is, so
        // written text reads back on any host.
        mStream.imbue(std::locale::classic());
        // Precision affects only floating-point output; integers are written in full whatever is
        // given.
        mStream.precision(precision);
    }
    template <typename T>
    TextWriter &operator<<(const T &value)
    {
        mStream << value;
        // Returning *this lets writes chain; the temporary in TextWriter(6) << value lives until
        // the full expression ends, so text() can still read it.
        return *this;
    }
    std::string text() const { return mStream.str(); }

private:
    std::ostringstream mStream;
};

// A stream that reads from the front of a text in the classic locale.
class TextReader {
public:
    explicit TextReader(const std::string &text) : mStream(text) { mStream.imbue(std::locale::classic()); }
    template <typename T>
    bool read(T &value)
    {
        mStream >> value;
        // fail(), not eof(), decides: reading "12" reaches the end yet succeeds, while "abc" sets
        // failbit. Each read continues where the previous one stopped, which the composite readers
        // rely on.
        return !mStream.fail();
    }

private:
    std::istringstream mStream;
};

template <typename T>
std::string integerText(T value)
{
    return (TextWriter(6) << value).text();
}

// Reads into a temporary, so that a failed read leaves value as it was.
template <typename T>
bool readNumber(const std::string &text, T &value)
{
    T read = T();
    TextReader reader(text);
    if (!reader.read(read))
        return false;
    // Assigned only after success, so a failed read keeps the caller's value.
    value = read;
    return true;
}

} // namespace

std::string valueText(int value) { return integerText(value); }
std::string valueText(unsigned int value) { return integerText(value); }
std::string valueText(long value) { return integerText(value); }
std::string valueText(unsigned long value) { return integerText(value); }
std::string valueText(short value) { return integerText(value); }
std::string valueText(unsigned short value) { return integerText(value); }
std::string valueText(bool value) { return value ? "1" : "0"; }
std::string valueText(double value) { return (TextWriter(6) << value).text(); }

std::string valueText(const ZkVector3 &value)
{
    // Seventeen significant digits are enough for any double to read back to the same value; 0.1
    // is written as 0.10000000000000001.
    return (TextWriter(17) << value[0] << ' ' << value[1] << ' ' << value[2]).text();
}

std::string valueText(const ZkColor &value)
{
    return (TextWriter(6) << value.r << ' ' << value.g << ' ' << value.b << ' ' << value.a).text();
}

std::string valueText(const ZkTransform &value)
{
    TextWriter writer(15);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Only the first entry (r = c = 0) has no space before it, so the 16 numbers are
            // separated by 15 spaces.
            if (r + c > 0)
                writer << ' ';
            writer << value[r][c];
        }
    return writer.text();
}

bool readValue(const std::string &text, int &value) { return readNumber(text, value); }
bool readValue(const std::string &text, unsigned int &value) { return readNumber(text, value); }
bool readValue(const std::string &text, long &value) { return readNumber(text, value); }
bool readValue(const std::string &text, unsigned long &value) { return readNumber(text, value); }
bool readValue(const std::string &text, short &value) { return readNumber(text, value); }
bool readValue(const std::string &text, unsigned short &value) { return readNumber(text, value); }
bool readValue(const std::string &text, double &value) { return readNumber(text, value); }

bool readValue(const std::string &text, bool &value)
{
    int read = 0;
    // The number is read as an int first: "1" gives true, and "2" fails with value unchanged.
    if (!readNumber(text, read) || (read != 0 && read != 1))
        return false;
    value = read == 1;
    return true;
}

bool readValue(const std::string &text, ZkVector3 &value)
{
    double v[3];
    TextReader reader(text);
    for (double &x : v)
        if (!reader.read(x))
            return false;
    value = ZkVector3(v[0], v[1], v[2]);
    return true;
}

bool readValue(const std::string &text, ZkColor &value)
{
    float v[4];
    TextReader reader(text);
    for (float &x : v)
        if (!reader.read(x))
            return false;
    value = ZkColor(v[0], v[1], v[2], v[3]);
    return true;
}

bool readValue(const std::string &text, ZkTransform &value)
{
    double v[16];
    TextReader reader(text);
    for (double &x : v)
        if (!reader.read(x))
            return false;
    // set takes the sixteen numbers in the same row-by-row order that valueText writes.
    value.set(v);
    return true;
}

} // namespace implementation
} // namespace ZkData
} // namespace Zk
