#ifndef ZKCRC32_H
#define ZKCRC32_H

namespace Zk {

// CRC-32 of IEEE 802.3 and ISO 3309 over length bytes of data: reflected
// polynomial 0xEDB88320, register preset to all ones, result complemented; the
// check value of the nine characters "123456789" is 0xCBF43926. The 32 bits are
// returned as a signed int. Zero bytes give 0. Null data with a positive
// length, or a negative length, warns and returns 0.
int calculateCRC32(const void *data, int length);

} // namespace Zk

#endif
