#include "kaglobals/include/kastream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kasearchpath.h"

namespace {

const char *modeString(int mode)
{
    static const char *const modes[] = {"r", "w", "wb", "a+", "rb"};
    return mode >= 0 && mode <= 4 ? modes[mode] : nullptr;
}

char *copyName(const char *name)
{
    size_t n = std::strlen(name) + 1;
    char *copy = static_cast<char *>(KaMemoryAPI.create(n));
    if (copy)
        std::memcpy(copy, name, n);
    return copy;
}

// Wraps an open file in a stream named `name`; closes the file and gives null
// when memory runs out.
KaStream *wrap(FILE *file, const char *name)
{
    KaStream *stream = static_cast<KaStream *>(KaMemoryAPI.create(sizeof(KaStream)));
    char *copy = copyName(name);
    if (!stream || !copy) {
        KaMemoryAPI.destroy(stream);
        KaMemoryAPI.destroy(copy);
        std::fclose(file);
        return nullptr;
    }
    stream->file = file;
    stream->name = copy;
    return stream;
}

// fopen, except that a reading open never blocks: opening a FIFO for
// reading waits for a writer, so the file is opened without blocking, and
// only a regular file gets its ordinary blocking reads back. Anything else
// (a FIFO, a directory, a device) opens as it is, for the readers' regular-
// file check to refuse; a FIFO without a writer then reads as empty.
FILE *openFile(const char *path, const char *mode)
{
    if (mode[0] != 'r')
        return std::fopen(path, mode);
    int fd;
    do
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags != -1)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    FILE *file = fdopen(fd, mode);
    if (!file)
        close(fd);
    return file;
}

struct StreamAttempt {
    const char *mode;
    FILE *file;
};

bool streamTryOpen(const char *path, void *context)
{
    StreamAttempt *a = static_cast<StreamAttempt *>(context);
    a->file = openFile(path, a->mode);
    return a->file != nullptr;
}

bool validOpen(const char *operation, const char *path, int mode)
{
    if (!modeString(mode)) {
        KaWarning(0, "%s: Invalid mode %d.\n", operation, mode);
        return false;
    }
    if (!path) {
        KaWarning(0, "%s: Null path.\n", operation);
        return false;
    }
    return true;
}

} // namespace

KaStream *KaStreamOpen(const char *path, int mode)
{
    if (!validOpen("KaStreamOpen", path, mode))
        return nullptr;
    size_t length = std::strlen(path);
    if (length > size_t(kKaMaxPath)) {
        KaWarning(0, "KaStreamOpen: File name longer than %d characters ignored.\n", kKaMaxPath);
        return nullptr;
    }
    char local[kKaMaxPath + 1];
    std::memcpy(local, path, length + 1);
    for (char *c = local; *c; ++c)
        if (*c == '\\')
            *c = '/';
    FILE *file = openFile(local, modeString(mode));
    return file ? wrap(file, path) : nullptr;
}

KaStream *KaStreamOpenWithSearchPath(const char *path, int mode)
{
    if (!validOpen("KaStreamOpenWithSearchPath", path, mode))
        return nullptr;
    StreamAttempt attempt{modeString(mode), nullptr};
    if (!KaSearchPathTry(path, "KaStreamOpenWithSearchPath", streamTryOpen, &attempt))
        return nullptr;
    return wrap(attempt.file, path);
}

void KaStreamClose(KaStream *stream)
{
    if (!stream)
        return;
    if (stream->file)
        std::fclose(stream->file);
    KaMemoryAPI.destroy(stream->name);
    KaMemoryAPI.destroy(stream);
}

size_t KaStreamRead(void *buffer, size_t size, size_t count, KaStream *stream)
{
    if (!stream || !stream->file || !buffer)
        return 0;
    return std::fread(buffer, size, count, stream->file);
}

size_t KaStreamWrite(const void *data, size_t size, size_t count, KaStream *stream)
{
    if (!stream || !stream->file || !data)
        return 0;
    return std::fwrite(data, size, count, stream->file);
}

char *KaStreamGets(char *buffer, int size, KaStream *stream)
{
    if (!stream || !stream->file || !buffer || size < 1)
        return nullptr;
    return std::fgets(buffer, size, stream->file);
}

const char *KaStreamGetName(const KaStream *stream) { return stream ? stream->name : nullptr; }

bool KaStreamIsRegularFile(const KaStream *stream)
{
    struct stat st;
    return stream && stream->file && fstat(fileno(stream->file), &st) == 0 && S_ISREG(st.st_mode);
}
