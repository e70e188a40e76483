#ifndef KAMESSAGE_H
#define KAMESSAGE_H

#include <cstdarg>

// Messages of the engine modules: four kinds (info, warning, fatal error,
// debug), each a level and a printf format. Each kind has a replaceable handler
// and a replaceable sink (the function the default handlers send finished text
// to). Thresholds start at 0: the default info, warning and debug handlers drop
// a message whose level is above their kind's threshold. The default fatal
// handler drops nothing and ends the process.

typedef void (*KaMessageHandler)(int level, const char *format, va_list args);
typedef void (*KaOutputFunction)(int level, const char *text);

// Longest piece (prefix or text) a default handler formats; longer text is cut.
enum { kKaMessageMaxLength = 5000 };

// Reporting. KaFatalError first writes "ZkFatalError\n" to standard output and
// returns only when a host-installed fatal handler returns.
void KaInfo(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void KaWarning(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void KaFatalError(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void KaDebug(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Handler and sink replacement; each returns the previous function. A null
// function restores nothing: it is stored as given and messages of that kind
// are then silently dropped.
KaMessageHandler KaSetInfoHandler(KaMessageHandler handler);
KaMessageHandler KaSetWarningHandler(KaMessageHandler handler);
KaMessageHandler KaSetFatalErrorHandler(KaMessageHandler handler);
KaMessageHandler KaSetDebugHandler(KaMessageHandler handler);
// The handler currently installed for each kind (null when one was cleared).
KaMessageHandler KaGetInfoHandler(void);
KaMessageHandler KaGetWarningHandler(void);
KaMessageHandler KaGetFatalErrorHandler(void);
KaMessageHandler KaGetDebugHandler(void);
KaOutputFunction KaSetInfoOutput(KaOutputFunction output);
KaOutputFunction KaSetWarningOutput(KaOutputFunction output);
KaOutputFunction KaSetFatalErrorOutput(KaOutputFunction output);
KaOutputFunction KaSetDebugOutput(KaOutputFunction output);

// Thresholds (read and written by the class layer's level accessors). The
// fatal threshold is stored but never consulted; the debug threshold stays 0.
int KaGetInfoLevel(void);
void KaSetInfoLevel(int level);
int KaGetWarningLevel(void);
void KaSetWarningLevel(int level);
int KaGetFatalErrorLevel(void);
void KaSetFatalErrorLevel(int level);
int KaGetDebugLevel(void);

// The default handlers.
void KaDefaultInfoHandler(int level, const char *format, va_list args);
void KaDefaultWarningHandler(int level, const char *format, va_list args);
void KaDefaultFatalErrorHandler(int level, const char *format, va_list args);
void KaDefaultDebugHandler(int level, const char *format, va_list args);

// Sinks offered by the module; the level is ignored.
void KaPrintToStdout(int level, const char *text);
void KaPrintToStderr(int level, const char *text);
void KaPrintToDebugger(int level, const char *text);      // debug report, warning severity
void KaPrintToDebuggerError(int level, const char *text); // debug report, error severity
void KaShowMessageBox(int level, const char *text);       // titled "Zelkor Toolkit"

// The part of a path after its last '/' or '\\' (the whole path when it has
// neither); used for message heads "(%s line %d): ". Null gives "".
const char *KaFileBaseName(const char *path);

#endif
