#include "api/foundation/zkmessages.h"

#include <mutex>

namespace Zk {

namespace {

typedef KaMessageHandler (*HandlerSetter)(KaMessageHandler);

// The runtime offers its handlers only through exchanging setters, so the
// current one is read by exchanging it with itself. The lock keeps two
// class-layer reports from interleaving their exchanges (which could leave
// the wrong handler installed); while one exchange is under way an engine
// report of the same kind meets the default handler for that instant.
std::mutex sPeekLock;

KaMessageHandler currentHandler(HandlerSetter setter, KaMessageHandler standIn)
{
    std::lock_guard<std::mutex> guard(sPeekLock);
    KaMessageHandler handler = setter(standIn);
    setter(handler);
    return handler;
}

void forward(HandlerSetter setter, KaMessageHandler standIn, int level, const char *format, va_list args)
{
    KaMessageHandler handler = currentHandler(setter, standIn);
    if (handler)
        handler(level, format, args);
}

} // namespace

void ZkInfo(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    forward(KaSetInfoHandler, KaDefaultInfoHandler, level, format, args);
    va_end(args);
}

void ZkWarning(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    forward(KaSetWarningHandler, KaDefaultWarningHandler, level, format, args);
    va_end(args);
}

void ZkFatalError(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    forward(KaSetFatalErrorHandler, KaDefaultFatalErrorHandler, level, format, args);
    va_end(args);
}

void ZkAssert(bool condition, const char *format, ...)
{
    if (condition)
        return;
    va_list args;
    va_start(args, format);
    forward(KaSetFatalErrorHandler, KaDefaultFatalErrorHandler, 0, format, args);
    va_end(args);
}

int getZkInfoLevel() { return KaGetInfoLevel(); }
int getZkWarningLevel() { return KaGetWarningLevel(); }
int getZkFatalErrorLevel() { return KaGetFatalErrorLevel(); }

int setZkInfoLevel(int level)
{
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

// Under the same lock as the reads above, so an installation never lands
// between the two halves of a read's exchange.
KaMessageHandler ZkSetInfoHandler(KaMessageHandler handler)
{
    std::lock_guard<std::mutex> guard(sPeekLock);
    return KaSetInfoHandler(handler);
}

KaMessageHandler ZkSetWarningHandler(KaMessageHandler handler)
{
    std::lock_guard<std::mutex> guard(sPeekLock);
    return KaSetWarningHandler(handler);
}

KaMessageHandler ZkSetFatalErrorHandler(KaMessageHandler handler)
{
    std::lock_guard<std::mutex> guard(sPeekLock);
    return KaSetFatalErrorHandler(handler);
}

} // namespace Zk
