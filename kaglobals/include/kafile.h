#ifndef KAFILE_H
#define KAFILE_H

// Thin file-descriptor layer through which the library's readers and writers
// open data files. Modes of KaOpen:
//   0 reading (text)      1 writing: created if absent (owner read and write), truncated
//   3 reading and writing 4 reading (binary)
// Text and binary are the same on this platform.

// Opens `path` (any '\\' taken as '/') by mode number; returns a descriptor,
// or a negative value when the file does not open. Another mode (2 included)
// is a fatal error at level 3 and gives -1; a null path or one longer than
// kKaMaxPath warns (level 0) and gives -1. A reading mode never blocks in the
// open: a FIFO without a writer opens (and reads nothing); only a regular
// file is left in blocking mode.
int KaOpen(const char *path, int mode);
// Opens name as given, else entry + name for each search-path entry in
// order; returns the first descriptor that opens, or the negative result of
// the last attempt (-1 when none was made).
int KaOpenWithSearchPath(const char *name, int mode);
// The runtime's close, read and write; byte counts in bytes, -1 on failure.
int KaClose(int fd);
int KaRead(int fd, void *buffer, unsigned int bytes);
int KaWrite(int fd, const void *data, unsigned int bytes);
// Moves to offset bytes from origin (0 start, 1 current position, 2 end) and
// returns the new position, -1 on failure. Another origin is a fatal error at
// level 3 and gives -1.
long KaLseek(int fd, long offset, int origin);

#endif
