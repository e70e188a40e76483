#ifndef KASTREAM_H
#define KASTREAM_H

#include <cstddef>
#include <cstdio>

// Buffered file streams of the library's text readers and writers. A stream
// keeps a copy of the name the caller gave. Modes by number:
//   0 "r"   1 "w"   2 "wb"   3 "a+"   4 "rb"

struct KaStream {
    FILE *file;
    char *name; // heap copy of the name as given
};

// Opens `path` (any '\\' taken as '/') without the search path; returns a
// stream or null. A mode outside 0-4, a null path or one longer than
// kKaMaxPath warns (level 0) and gives null; a file that does not open gives
// null silently. A reading mode never blocks in the open (a FIFO without a
// writer opens and reads as empty; KaStreamIsRegularFile tells it apart).
KaStream *KaStreamOpen(const char *path, int mode);
// Tries path as given, then entry + path for each search-path entry; returns
// the first stream that opens, or null (nothing reported). The stream keeps
// the name as given, not the path that opened.
KaStream *KaStreamOpenWithSearchPath(const char *path, int mode);
// Closes the file and frees the name and the record; null does nothing.
void KaStreamClose(KaStream *stream);
// Records of `size` bytes transferred; 0 for a null stream.
size_t KaStreamRead(void *buffer, size_t size, size_t count, KaStream *stream);
size_t KaStreamWrite(const void *data, size_t size, size_t count, KaStream *stream);
// Reads one line of at most size - 1 characters, keeping its line end, and
// returns buffer; null at the end of the file, on a read error, for a null
// stream or buffer, or a size below 1.
char *KaStreamGets(char *buffer, int size, KaStream *stream);
// The name the stream was opened with; null for a null stream.
const char *KaStreamGetName(const KaStream *stream);
// Whether the stream reads a regular file (not a directory, a device such as
// /dev/zero, a pipe or a socket); false for a null stream. The text readers
// refuse anything else: a device never ends and a directory reads as empty.
bool KaStreamIsRegularFile(const KaStream *stream);

#endif
