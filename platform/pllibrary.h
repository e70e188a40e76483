#ifndef PLLIBRARY_H
#define PLLIBRARY_H

#include <cstddef>

// Shared libraries opened at run time by path: what a desktop system does with
// its library loader, done here with the dynamic loader (dlopen, dlsym,
// dlclose, dlerror). The desktop loader's error mode, which keeps it from
// showing dialogs, has no counterpart: the dynamic loader shows none.
//
// A library opened n times stays mapped until it has been closed n times; the
// loader counts the opens of one file, whatever path named it.
//
// Not safe to call from two threads at once for one handle; the failure text
// is kept per thread.

// An opened library; null stands for none.
typedef void *PlLibrary;

// Opens the shared library at path, binding all its symbols now and keeping
// them out of the lookup scope of later libraries (RTLD_NOW | RTLD_LOCAL); its
// static constructors run on the first open. A path holding a "/" is opened
// as it stands (a relative one from the working directory). A path without
// "/" follows the dynamic loader's search rules (the caller's run path,
// LD_LIBRARY_PATH, the loader cache, the system directories) and never looks
// in the working directory. Returns null when the file cannot be opened or
// bound (missing, a directory, not an ELF library, a missing dependency or
// symbol); PlLibraryErrorText then tells why. A null or empty path is refused
// (the loader would hand out the running program for it), and so is a path
// with a "/" naming something other than a regular file (a named pipe would
// block the loader's open): neither reaches the loader.
PlLibrary PlLibraryOpen(const char *path);

// The address of the symbol `name` that the library itself defines, or null
// when it defines none. Symbols that only the libraries it depends on define
// are not returned: a missing entry point stays missing even when a library
// it links against exports one of that name. Null for a null handle or name.
void *PlLibrarySymbol(PlLibrary library, const char *name);

// Closes one open of the library; the last close runs its static destructors
// and unmaps it. Returns false when the loader refuses (PlLibraryErrorText
// tells why) and for a null handle.
bool PlLibraryClose(PlLibrary library);

// Copies the text of this thread's last failure of PlLibraryOpen or
// PlLibraryClose into buffer of `size` bytes, terminated, and forgets it. A
// text longer than size - 1 characters keeps its end, where the loader puts
// the reason after the path: "..." and the last size - 4 characters (the
// last size - 1 characters when size is 4 or less). The text is empty when
// there was no failure since the last call. Returns buffer (null when buffer is null or size is 0,
// which leaves the failure remembered).
const char *PlLibraryErrorText(char *buffer, size_t size);

// A buffer size that holds every failure text whole for a path the system
// can open: the longest path (4096 bytes with its terminator) and room for
// the loader's reason after it.
const size_t PlLibraryErrorTextCapacity = 4096 + 512;

#endif
