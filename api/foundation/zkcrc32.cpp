#include "api/foundation/zkcrc32.h"

#include <cstdint>

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// The byte-wise table of the reflected polynomial: entry n is the register
// after shifting the byte n through it eight times.
struct Crc32Table {
    uint32_t entry[256];

    Crc32Table()
    {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

// Built on the first call: identifiers of other files are computed while the
// library loads, before any static table of this file could be relied on.
const Crc32Table &crc32Table()
{
    static const Crc32Table table;
    return table;
}

} // namespace

int calculateCRC32(const void *data, int length)
{
    if (length < 0 || (!data && length > 0)) {
        ZkWarning(0, "calculateCRC32: cannot compute the checksum of %d bytes at %p.\n", length, data);
        return 0;
    }
    const uint32_t *table = crc32Table().entry;
    const unsigned char *byte = static_cast<const unsigned char *>(data);
    uint32_t c = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        c = table[(c ^ byte[i]) & 0xFFu] ^ (c >> 8);
    return static_cast<int>(c ^ 0xFFFFFFFFu);
}

} // namespace Zk
