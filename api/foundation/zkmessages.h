#ifndef ZKMESSAGES_H
#define ZKMESSAGES_H

#include <cstdarg>

#include "kaglobals/include/kamessage.h"

// The class layer's doors onto the runtime's messages: the same handlers,
// sinks and thresholds as KaInfo, KaWarning and KaFatalError. Class-layer text
// reads "ClassName::method: what happened\n" and is reported at level 0.
namespace Zk {

// Hand level, format and arguments, unformatted, to the runtime's current
// handler of that kind. ZkFatalError prints nothing of its own first; it
// returns only when a host handler returns.
void ZkInfo(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ZkWarning(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void ZkFatalError(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The debug configuration's warning for a deprecated call: "DEPRECATED:
// '<name>' is deprecated and will be removed in future releases.
// '<replacement>' should be used instead. Please see documentation.\n" at
// level 0. The release configuration says nothing.
void ZkWarnDeprecated(const char *name, const char *replacement);

// A misused call: the fatal-error handler in the debug configuration, a
// warning in the release one, with the same text at level 0. The caller then
// changes nothing (or leaves its defined result).
void ZkReportMisuse(const char *text);

// Nothing when condition holds; otherwise the fatal-error handler at level 0.
void ZkAssert(bool condition, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Thresholds of the runtime's default handlers; setters return the previous
// value. The fatal threshold is kept but filters nothing.
int getZkInfoLevel();
int getZkWarningLevel();
int getZkFatalErrorLevel();
int setZkInfoLevel(int level);
int setZkWarningLevel(int level);
int setZkFatalErrorLevel(int level);

// Install a host handler through the runtime's setter; return the previous one.
KaMessageHandler ZkSetInfoHandler(KaMessageHandler handler);
KaMessageHandler ZkSetWarningHandler(KaMessageHandler handler);
KaMessageHandler ZkSetFatalErrorHandler(KaMessageHandler handler);

} // namespace Zk

#endif
