#ifndef PLPROCESS_H
#define PLPROCESS_H

#include <cstddef>

// Facts about the running process that a desktop system answers through its
// process-status interface; here they come from /proc.

// Writes the full path of the running executable, terminated, into buffer of
// `size` bytes. Returns false (buffer emptied when it has room) when the path
// cannot be read or does not fit.
bool PlGetExecutablePath(char *buffer, size_t size);

// Writes the executable's directory with its trailing '/', terminated.
// Returns false under the same conditions as PlGetExecutablePath.
bool PlGetExecutableDirectory(char *buffer, size_t size);

#endif
