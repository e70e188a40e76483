#ifndef ZKBMPHEIGHTMAP_H
#define ZKBMPHEIGHTMAP_H

#include "api/foundation/zkarray.h"

namespace Zk {

// Reads a 24-bit uncompressed bitmap, found through the data-file search
// path, as a height map. Each pixel (bytes B, G, R) gives
//     redScale R / 255 + greenScale G / 255 + blueScale B / 255 + offset
// at heights[r W + c], rows r in file order (the first stored row, the bottom
// of an ordinary bitmap, is row 0), columns c left to right; each stored row
// ends in fill bytes up to a multiple of 4. Writes the width W and height H in
// pixels (when the pointers are not null) and returns true.
//
// Header fields are read little-endian in their low parts: the data offset's
// low byte (10), width and height as 16 bits (18, 22), bits per pixel's low
// byte (28), compression's low byte (30). False with a warning:
//   "CreateHeightMatrixFromBmp: the colour scales and the offset of '%s' must
//       be finite numbers; nothing read.\n" (a NaN or infinite argument);
//   "CreateHeightMatrixFromBmp: Couldn't open file: %s\n" (also the empty
//       name, which would name a directory of the search path);
//   "CreateHeightMatrixFromBmp: '%s' is not a regular file.\n" (a directory,
//       FIFO or device: the open never blocks on a FIFO);
//   "CreateHeightMatrixFromBmp: the colour scales and the offset of '%s' give
//       heights beyond the largest number; nothing read.\n";
//   "CreateHeightMatrixFromBmp: KaSeek failed.\n" (the size cannot be found);
//   "CreateHeightMatrixFromBmp: '%s' is too large.\n" (over 2^31 - 1 bytes);
//   "CreateHeightMatrixFromBmp: not enough memory for '%s'.\n";
//   "CreateHeightMatrixFromBmp: %s is too short to hold a bitmap header.\n";
//   "CreateHeightMatrixFromBmp: %s is not 24bpp and so cannot be loaded.\n";
//   "CreateHeightMatrixFromBmp: %s is in a compressed format and will not be loaded.\n";
//   "CreateHeightMatrixFromBmp: %s holds less pixel data than its header gives.\n"
//       (the data offset plus H rows of 3 W + fill bytes lie beyond the
//       bytes read: no byte outside the file is ever read).
// A data offset other than 54 warns "CreateHeightMatrixFromBmp: Unexpected
// header length in %s, continuing...\n" and is used as it stands. A failed
// seek back to the start warns "CreateHeightMatrixFromBmp: KaSeek failed.\n"
// (level 1) and a short read informs "CreateHeightMatrixFromBmp: KaRead
// failed.(len %d, lenread %d)\n" (level 1); reading goes on with the bytes
// obtained. heights is left unchanged on failure; null heights is refused.
bool CreateHeightMatrixFromBmp(const char *file, double redScale, double greenScale, double blueScale,
                               double offset, ZkArray<double> *heights, int *width, int *height);

} // namespace Zk

#endif
