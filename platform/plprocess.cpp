#include "platform/plprocess.h"

#include <cstring>
#include <unistd.h>

bool PlGetExecutablePath(char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    // readlink does not terminate and silently truncates: a result that fills
    // the whole buffer may have been cut, so it is refused.
    ssize_t n = readlink("/proc/self/exe", buffer, size);
    if (n <= 0 || size_t(n) >= size) {
        buffer[0] = '\0';
        return false;
    }
    buffer[n] = '\0';
    return true;
}

bool PlGetExecutableDirectory(char *buffer, size_t size)
{
    if (!PlGetExecutablePath(buffer, size))
        return false;
    char *slash = std::strrchr(buffer, '/');
    if (slash)
        slash[1] = '\0';
    return true;
}
