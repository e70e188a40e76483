#include "api/collision/zkbmpheightmap.h"

#include <climits>
#include <cmath>
#include <sys/stat.h>
#include <cstdint>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kafile.h"

namespace Zk {

namespace {

const int kBinaryRead = 4;     // KaOpen mode
const long kHeaderFields = 31; // the last field read is the byte at offset 30

// Closes the file and frees the buffer on every way out.
struct OpenBitmap {
    int fd = -1;
    unsigned char *bytes = nullptr;
    ~OpenBitmap()
    {
        if (fd >= 0)
            KaClose(fd);
        ZkMemory::destroy(bytes);
    }
};

} // namespace

bool CreateHeightMatrixFromBmp(const char *file, double redScale, double greenScale, double blueScale,
                               double offset, ZkArray<double> *heights, int *width, int *height)
{
    const char *name = file ? file : "(null)";
    if (!heights) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: no height array for '%s'.\n", name);
        return false;
    }
    if (!std::isfinite(redScale) || !std::isfinite(greenScale) || !std::isfinite(blueScale) ||
        !std::isfinite(offset)) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: the colour scales and the offset of '%s' must be finite numbers; "
                     "nothing read.\n", name);
        return false;
    }
    // The empty name would open a directory of the search path.
    OpenBitmap bmp;
    bmp.fd = file && *file ? KaOpenWithSearchPath(file, kBinaryRead) : -1;
    if (bmp.fd < 0) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: Couldn't open file: %s\n", name);
        return false;
    }
    // A directory has no size to read, a FIFO or a device none that ends.
    struct stat st;
    if (fstat(bmp.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: '%s' is not a regular file.\n", name);
        return false;
    }
    const long size = KaLseek(bmp.fd, 0, 2);
    if (size < 0) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: KaSeek failed.\n");
        return false;
    }
    if (size > INT_MAX) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: '%s' is too large.\n", name);
        return false;
    }
    bmp.bytes = static_cast<unsigned char *>(ZkMemory::create(size > 0 ? size_t(size) : 1));
    if (!bmp.bytes) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: not enough memory for '%s'.\n", name);
        return false;
    }
    if (KaLseek(bmp.fd, 0, 0) != 0)
        ZkWarning(1, "CreateHeightMatrixFromBmp: KaSeek failed.\n");
    // read(2) may return less than asked of a large file: read on until the
    // end or an error.
    long got = 0;
    while (got < size) {
        const int n = KaRead(bmp.fd, bmp.bytes + got, static_cast<unsigned>(size - got));
        if (n <= 0)
            break;
        got += n;
    }
    if (got != size)
        ZkInfo(1, "CreateHeightMatrixFromBmp: KaRead failed.(len %d, lenread %d)\n", int(size), int(got));

    // Every field and pixel read below lies within the `got` bytes read.
    const unsigned char *b = bmp.bytes;
    if (got < kHeaderFields) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: %s is too short to hold a bitmap header.\n", name);
        return false;
    }
    const unsigned dataOffset = b[10];
    if (dataOffset != 54)
        ZkWarning(0, "CreateHeightMatrixFromBmp: Unexpected header length in %s, continuing...\n", name);
    const unsigned w = unsigned(b[18]) | unsigned(b[19]) << 8;
    const unsigned h = unsigned(b[22]) | unsigned(b[23]) << 8;
    if (b[28] != 24) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: %s is not 24bpp and so cannot be loaded.\n", name);
        return false;
    }
    if (b[30] != 0) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: %s is in a compressed format and will not be loaded.\n", name);
        return false;
    }
    // Stored rows are padded to a multiple of 4 bytes.
    unsigned pad = (3 * w) % 4;
    if (pad != 0)
        pad = 4 - pad;
    const uint64_t rowBytes = 3 * uint64_t(w) + pad;
    if (uint64_t(dataOffset) + uint64_t(h) * rowBytes > uint64_t(got)) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: %s holds less pixel data than its header gives.\n", name);
        return false;
    }

    ZkArray<double> values;
    const size_t count = size_t(w) * h;
    values.assign(count, 0.0);
    if (values.size() != count) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: not enough memory for '%s'.\n", name);
        return false;
    }
    const unsigned char *p = b + dataOffset;
    bool finite = true;
    for (unsigned r = 0; r < h; ++r) {
        for (unsigned c = 0; c < w; ++c, p += 3) {
            const double value =
                redScale * p[2] / 255.0 + greenScale * p[1] / 255.0 + blueScale * p[0] / 255.0 + offset;
            finite = finite && std::isfinite(value);
            values[size_t(r) * w + c] = value;
        }
        p += pad;
    }
    // Finite scales near the largest double can still sum past it.
    if (!finite) {
        ZkWarning(0, "CreateHeightMatrixFromBmp: the colour scales and the offset of '%s' give heights beyond the "
                     "largest number; nothing read.\n", name);
        return false;
    }
    heights->swap(values);
    if (width)
        *width = int(w);
    if (height)
        *height = int(h);
    return true;
}

} // namespace Zk
