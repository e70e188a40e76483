/*
 * Four message kinds, info, warning, fatal and debug, each have a slot holding a replaceable
 * handler, an output sink, a level threshold and a prefix format. KaInfo, KaWarning, KaFatalError
 * and KaDebug pass their format and arguments to the kind's handler. The default handlers format
 * the prefix and then the text into one stack buffer and give each piece to the output function
 * separately. Info, warning and debug drop levels above their threshold. The fatal default ignores
 * the threshold, echoes to stdout and aborts. The setters swap values with no locking and return
 * the previous value.
 */
#include "kaglobals/include/kamessage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pldialog.h"

namespace {

// One slot per kind. Plain process-wide variables: replace them before other
// threads report.
struct KaMessageKind {
    // Called with the raw format and va_list. A null handler discards the message.
    KaMessageHandler handler;
    // Receives each formatted piece. A null output function is skipped.
    KaOutputFunction output;
    // The highest level still reported by the threshold handlers.
    int threshold;
    // A printf format that receives the level as its one int argument.
    const char *prefix;
};

// Every threshold starts at 0, so by default only level 0 and below are reported.
KaMessageKind sInfo = {KaDefaultInfoHandler, KaPrintToStderr, 0, "ZkInfo{%d}: "};
KaMessageKind sWarning = {KaDefaultWarningHandler, KaPrintToStderr, 0, "ZkWarning{%d}: "};
KaMessageKind sFatal = {KaDefaultFatalErrorHandler, KaShowMessageBox, 0, "ZkFatalError{%d}: "};
KaMessageKind sDebug = {KaDefaultDebugHandler, KaPrintToDebugger, 0, "ZkDebug{%d}: "};

// Each call formats into its own stack buffer, so concurrent reports share no
// storage. One extra byte holds the terminator, so a cut piece is exactly
// kKaMessageMaxLength characters.
typedef char KaMessageBuffer[kKaMessageMaxLength + 1];

void formatPrefix(KaMessageBuffer buffer, const KaMessageKind &kind, int level)
{
    // For example, a warning at level 3 yields "ZkWarning{3}: ".
    std::snprintf(buffer, sizeof(KaMessageBuffer), kind.prefix, level);
}

void formatText(KaMessageBuffer buffer, const char *format, va_list args)
{
    // A null format yields empty text, but the prefix has already been sent.
    if (!format) {
        buffer[0] = '\0';
        return;
    }
    // Longer text is cut at kKaMessageMaxLength characters. The va_list is consumed here, so each
    // message is formatted only once.
    std::vsnprintf(buffer, sizeof(KaMessageBuffer), format, args);
}

void sendToSink(const KaMessageKind &kind, int level, const char *text)
{
    if (kind.output)
        kind.output(level, text);
}

// Shared body of the info, warning and debug handlers.
void thresholdHandler(const KaMessageKind &kind, int level, const char *format, va_list args)
{
    // With threshold 0, level 0 is shown and level 1 is dropped. Negative levels always pass.
    if (level > kind.threshold)
        return;
    KaMessageBuffer buffer;
    formatPrefix(buffer, kind, level);
    // The prefix is sent before the text overwrites the same buffer, so the sink receives two
    // calls per message.
    sendToSink(kind, level, buffer);
    formatText(buffer, format, args);
    sendToSink(kind, level, buffer);
}

void dispatch(const KaMessageKind &kind, int level, const char *format, va_list args)
{
    if (kind.handler)
        kind.handler(level, format, args);
}

// Returns the previous value, so a caller can restore it later.
template <typename F>
F messageExchange(F &slot, F value)
{
    F old = slot;
    slot = value;
    return old;
}

} // namespace

void KaDefaultInfoHandler(int level, const char *format, va_list args)
{
    thresholdHandler(sInfo, level, format, args);
}

void KaDefaultWarningHandler(int level, const char *format, va_list args)
{
    thresholdHandler(sWarning, level, format, args);
}

void KaDefaultDebugHandler(int level, const char *format, va_list args)
{
    thresholdHandler(sDebug, level, format, args);
}

// Ignores the threshold. Each piece goes both to stdout with a newline and to the sink, a message
// box by default, and the process then aborts.
void KaDefaultFatalErrorHandler(int level, const char *format, va_list args)
{
    KaMessageBuffer buffer;
    formatPrefix(buffer, sFatal, level);
    std::fputs(buffer, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    sendToSink(sFatal, level, buffer);
    formatText(buffer, format, args);
    std::fputs(buffer, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    sendToSink(sFatal, level, buffer);
    std::abort();
}

void KaInfo(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatch(sInfo, level, format, args);
    va_end(args);
}

void KaWarning(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatch(sWarning, level, format, args);
    va_end(args);
}

void KaFatalError(int level, const char *format, ...)
{
    // This marker is printed before any handler runs. If a replacement handler returns,
    // KaFatalError returns to its caller.
    std::fputs("ZkFatalError\n", stdout);
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    dispatch(sFatal, level, format, args);
    va_end(args);
}

void KaDebug(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    dispatch(sDebug, level, format, args);
    va_end(args);
}

KaMessageHandler KaSetInfoHandler(KaMessageHandler h) { return messageExchange(sInfo.handler, h); }
KaMessageHandler KaSetWarningHandler(KaMessageHandler h) { return messageExchange(sWarning.handler, h); }
KaMessageHandler KaSetFatalErrorHandler(KaMessageHandler h) { return messageExchange(sFatal.handler, h); }
KaMessageHandler KaSetDebugHandler(KaMessageHandler h) { return messageExchange(sDebug.handler, h); }
KaMessageHandler KaGetInfoHandler(void) { return sInfo.handler; }
KaMessageHandler KaGetWarningHandler(void) { return sWarning.handler; }
KaMessageHandler KaGetFatalErrorHandler(void) { return sFatal.handler; }
KaMessageHandler KaGetDebugHandler(void) { return sDebug.handler; }
KaOutputFunction KaSetInfoOutput(KaOutputFunction f) { return messageExchange(sInfo.output, f); }
KaOutputFunction KaSetWarningOutput(KaOutputFunction f) { return messageExchange(sWarning.output, f); }
KaOutputFunction KaSetFatalErrorOutput(KaOutputFunction f) { return messageExchange(sFatal.output, f); }
KaOutputFunction KaSetDebugOutput(KaOutputFunction f) { return messageExchange(sDebug.output, f); }

int KaGetInfoLevel(void) { return sInfo.threshold; }
void KaSetInfoLevel(int level) { sInfo.threshold = level; }
int KaGetWarningLevel(void) { return sWarning.threshold; }
void KaSetWarningLevel(int level) { sWarning.threshold = level; }
int KaGetFatalErrorLevel(void) { return sFatal.threshold; }
void KaSetFatalErrorLevel(int level) { sFatal.threshold = level; }
int KaGetDebugLevel(void) { return sDebug.threshold; }

void KaPrintToStdout(int, const char *text)
{
    // Flushes after every piece, so output shows up even if the process aborts right after.
    std::fputs(text ? text : "", stdout);
    std::fflush(stdout);
}

void KaPrintToStderr(int, const char *text)
{
    std::fputs(text ? text : "", stderr);
}

void KaPrintToDebugger(int, const char *text) { PlDebugReport(kPlReportWarning, text); }

void KaPrintToDebuggerError(int, const char *text) { PlDebugReport(kPlReportError, text); }

void KaShowMessageBox(int, const char *text) { PlShowMessageBox("Zelkor Toolkit", text); }

// Returns a pointer into path just after the last '/' or '\\'. For "a/b/" this points at the
// terminator, giving an empty name.
const char *KaFileBaseName(const char *path)
{
    if (!path)
        return "";
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}
