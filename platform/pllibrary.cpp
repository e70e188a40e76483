#include "platform/pllibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

namespace {

// A failure this layer found itself, before the loader saw the call; null when
// the loader's own text (dlerror) holds the last failure.
thread_local const char *tRefusal = nullptr;

void refuse(const char *text)
{
    dlerror(); // a stale loader text must not stand for this failure
    tRefusal = text;
}

} // namespace

PlLibrary PlLibraryOpen(const char *path)
{
    tRefusal = nullptr;
    if (!path || !*path) {
        refuse("A library path must not be empty.");
        return nullptr;
    }
    // The loader opens a path with a slash as it stands, and its open waits
    // on a named pipe for a writer that may never come: anything but a
    // regular file (a pipe, a directory, a device) is refused first. stat
    // itself never blocks. A path that does not exist is left to the loader,
    // whose text names the failure.
    struct stat st;
    if (std::strchr(path, '/') && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        refuse(S_ISDIR(st.st_mode) ? "Is a directory: the library path does not name a regular file."
                                   : "The library path does not name a regular file (a named pipe, a device or a "
                                     "socket).");
        return nullptr;
    }
    dlerror();
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void *PlLibrarySymbol(PlLibrary library, const char *name)
{
    // dlsym with a null handle would search the whole process.
    if (!library || !name)
        return nullptr;
    void *symbol = dlsym(library, name);
    // A miss leaves a loader text that would stand for the next failure.
    dlerror();
    if (!symbol)
        return nullptr;
    // dlsym searches the library and then the libraries it depends on; an
    // entry point must be the library's own, as the desktop loader gives it.
    struct link_map *own = nullptr;
    struct link_map *holder = nullptr;
    Dl_info info;
    if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(symbol, &info, reinterpret_cast<void **>(&holder), RTLD_DL_LINKMAP) || holder != own) {
        dlerror();
        return nullptr;
    }
    return symbol;
}

bool PlLibraryClose(PlLibrary library)
{
    tRefusal = nullptr;
    if (!library) {
        refuse("There is no library to close.");
        return false;
    }
    dlerror();
    return dlclose(library) == 0;
}

const char *PlLibraryErrorText(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return nullptr;
    const char *text = tRefusal ? tRefusal : dlerror();
    tRefusal = nullptr;
    buffer[0] = '\0';
    if (!text)
        return buffer;
    const size_t length = std::strlen(text);
    if (length < size) {
        std::memcpy(buffer, text, length + 1);
        return buffer;
    }
    // The loader's text names the path first and the reason last
    // ("<path>: cannot open shared object file: ..."): a text too long for
    // the buffer keeps its end, behind "...", so that a long path never
    // pushes the reason out.
    const char kCut[] = "...";
    const size_t cut = size > sizeof kCut ? sizeof kCut - 1 : 0;
    std::memcpy(buffer, kCut, cut);
    const size_t kept = size - 1 - cut;
    std::memcpy(buffer + cut, text + length - kept, kept);
    buffer[size - 1] = '\0';
    return buffer;
}
