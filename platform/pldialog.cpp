/*
 * Writes message boxes and debugger reports to standard error, flushing after each write; debugger
 * detection reads the TracerPid field of /proc/self/status.
 */
#include "platform/pldialog.h"

#include <cstdio>
#include <cstring>

void PlShowMessageBox(const char *title, const char *text)
{
    if (!text)
        text = "";
    size_t n = std::strlen(text);
    // The newline is added only when missing: "Done" prints as "Done\n", "Done\n" is not doubled,
    // and an empty text still ends its line.
    std::fprintf(stderr, "%s: %s%s", title ? title : "", text,
                 (n == 0 || text[n - 1] != '\n') ? "\n" : "");
    std::fflush(stderr);
}

void PlDebugReport(PlReportSeverity severity, const char *text)
{
    std::fprintf(stderr, "%s%s", severity == kPlReportError ? "[debug error] " : "[debug] ",
                 text ? text : "");
    std::fflush(stderr);
}

bool PlDebuggerAttached()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            int pid = 0;
            // A field that fails to parse leaves pid at 0, which counts as no tracer.
            std::sscanf(line + 10, "%d", &pid);
            attached = pid != 0;
            break;
        }
    }
    std::fclose(f);
    return attached;
}
