/*
 * Routes the class layer's messages to the runtime's info, warning and fatal-error handlers, and
 * wraps the runtime's level and handler settings. Each message function gathers its variable
 * arguments into a va_list and passes it, with a handler getter, to forward. forward fetches the
 * handler at that moment, so a newly installed handler takes effect at once. A null handler drops
 * the message.
 */
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

typedef KaMessageHandler (*HandlerGetter)(void);

void forward(HandlerGetter current, int level, const char *format, va_list args)
{
    KaMessageHandler handler = current();
    if (handler)
        handler(level, format, args);
}

} // namespace

void ZkInfo(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    forward(KaGetInfoHandler, level, format, args);
    va_end(args);
}

void ZkWarning(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    forward(KaGetWarningHandler, level, format, args);
    va_end(args);
}

void ZkWarnDeprecated(const char *name, const char *replacement)
{
#ifdef ZK_DEBUG
    ZkWarning(0,
              "DEPRECATED: '%s' is deprecated and will be removed in future releases. '%s' should be used instead. "
              "Please see documentation.\n",
              name ? name : "", replacement ? replacement : "");
#else
    (void)name;
    (void)replacement;
#endif
}

void ZkReportMisuse(const char *text)
{
#ifdef ZK_DEBUG
    // The text is passed as the argument of "%s", so any percent sign in it is printed rather than
    // read as a conversion.
    ZkFatalError(0, "%s", text ? text : "");
#else
    ZkWarning(0, "%s", text ? text : "");
#endif
}

void ZkFatalError(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    forward(KaGetFatalErrorHandler, level, format, args);
    va_end(args);
}

// Reports at level 0 to the fatal-error handler, and only when condition is false; va_start is
// skipped when it holds.
void ZkAssert(bool condition, const char *format, ...)
{
    if (condition)
        return;
    va_list args;
    va_start(args, format);
    forward(KaGetFatalErrorHandler, 0, format, args);
    va_end(args);
}

int getZkInfoLevel() { return KaGetInfoLevel(); }
int getZkWarningLevel() { return KaGetWarningLevel(); }
int getZkFatalErrorLevel() { return KaGetFatalErrorLevel(); }

int setZkInfoLevel(int level)
{
    // Each setter returns the level it replaced, so a caller can restore it.
    int old = KaGetInfoLevel();
    KaSetInfoLevel(level);
    return old;
}

int setZkWarningLevel(int level)
{
    int old = KaGetWarningLevel();
    KaSetWarningLevel(level);
    return old;
}

int setZkFatalErrorLevel(int level)
{
    int old = KaGetFatalErrorLevel();
    KaSetFatalErrorLevel(level);
    return old;
}

KaMessageHandler ZkSetInfoHandler(KaMessageHandler handler)
{
    return KaSetInfoHandler(handler);
}

KaMessageHandler ZkSetWarningHandler(KaMessageHandler handler)
{
    return KaSetWarningHandler(handler);
}

KaMessageHandler ZkSetFatalErrorHandler(KaMessageHandler handler)
{
    return KaSetFatalErrorHandler(handler);
}

} // namespace Zk
