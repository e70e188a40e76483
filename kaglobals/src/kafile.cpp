#include "kaglobals/include/kafile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kasearchpath.h"

namespace {

// open(2) flags of a mode number, false for an unknown mode.
bool flagsOfMode(int mode, int *flags)
{
    switch (mode) {
    case 0:
    case 4:
        *flags = O_RDONLY;
        return true;
    case 1:
        *flags = O_WRONLY | O_CREAT | O_TRUNC;
        return true;
    case 3:
        *flags = O_RDWR;
        return true;
    default:
        return false;
    }
}

// A reading open never blocks: a FIFO waits for a writer in open(2), so the
// file opens without blocking and only a regular file gets its ordinary
// blocking reads back; the readers refuse the rest by fstat.
int openPath(const char *path, int flags)
{
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC | (reading ? O_NONBLOCK : 0), 0600);
    while (fd < 0 && errno == EINTR);
    struct stat st;
    if (fd >= 0 && reading && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int current = fcntl(fd, F_GETFL);
        if (current != -1)
            fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    }
    return fd;
}

struct OpenAttempt {
    int flags;
    int fd;
};

bool fileTryOpen(const char *path, void *context)
{
    OpenAttempt *a = static_cast<OpenAttempt *>(context);
    a->fd = openPath(path, a->flags);
    return a->fd >= 0;
}

} // namespace

int KaOpen(const char *path, int mode)
{
    int flags;
    if (!flagsOfMode(mode, &flags)) {
        KaFatalError(3, "Invalid mode parameter passed to KaOpen().\n");
        return -1;
    }
    if (!path) {
        KaWarning(0, "KaOpen: Null path.\n");
        return -1;
    }
    // The name as given: no search path, so the search helper is not used, but
    // the same length limit and separator rule apply.
    size_t length = std::strlen(path);
    if (length > size_t(kKaMaxPath)) {
        KaWarning(0, "KaOpen: File name longer than %d characters ignored.\n", kKaMaxPath);
        return -1;
    }
    char local[kKaMaxPath + 1];
    std::memcpy(local, path, length + 1);
    for (char *c = local; *c; ++c)
        if (*c == '\\')
            *c = '/';
    return openPath(local, flags);
}

int KaOpenWithSearchPath(const char *name, int mode)
{
    OpenAttempt attempt{0, -1};
    if (!flagsOfMode(mode, &attempt.flags)) {
        KaFatalError(3, "Invalid mode parameter passed to KaOpen().\n");
        return -1;
    }
    KaSearchPathTry(name, "KaOpenWithSearchPath", fileTryOpen, &attempt);
    return attempt.fd;
}

int KaClose(int fd) { return close(fd); }

int KaRead(int fd, void *buffer, unsigned int bytes)
{
    if (!buffer && bytes)
        return -1;
    ssize_t n;
    do
        n = read(fd, buffer, bytes > unsigned(INT_MAX) ? size_t(INT_MAX) : size_t(bytes));
    while (n < 0 && errno == EINTR);
    return int(n);
}

int KaWrite(int fd, const void *data, unsigned int bytes)
{
    if (!data && bytes)
        return -1;
    ssize_t n;
    do
        n = write(fd, data, bytes > unsigned(INT_MAX) ? size_t(INT_MAX) : size_t(bytes));
    while (n < 0 && errno == EINTR);
    return int(n);
}

long KaLseek(int fd, long offset, int origin)
{
    int whence;
    switch (origin) {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        KaFatalError(3, "Invalid origin parameter passed to KaLseek().\n");
        return -1;
    }
    return long(lseek(fd, off_t(offset), whence));
}
