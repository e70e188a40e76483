#ifndef TESTS_API_FOUNDATION_MESSAGECAPTURE_H
#define TESTS_API_FOUNDATION_MESSAGECAPTURE_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/foundation/zkmessages.h"

// Its own namespace: message_capture.h, used by other files of this program,
// defines another class MessageCapture, and two classes of one name in one
// program make the linker keep one set of their inline functions for both.
namespace formatted_capture {

// Collects fatal errors and warnings for the lifetime of the object: the fatal
// handler returns instead of ending the process, so a test sees both the text
// and what the operation did after it.
class MessageCapture {
public:
    MessageCapture()
    {
        sCurrent = this;
        mFatal = Zk::ZkSetFatalErrorHandler(onFatal);
        mWarning = Zk::ZkSetWarningHandler(onWarning);
    }
    ~MessageCapture()
    {
        Zk::ZkSetFatalErrorHandler(mFatal);
        Zk::ZkSetWarningHandler(mWarning);
        sCurrent = nullptr;
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<std::string> fatals;
    std::vector<std::string> warnings;

private:
    static std::string format(const char *format, va_list args)
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        return buffer;
    }
    static void onFatal(int, const char *f, va_list args) { sCurrent->fatals.push_back(format(f, args)); }
    static void onWarning(int, const char *f, va_list args) { sCurrent->warnings.push_back(format(f, args)); }

    static inline MessageCapture *sCurrent = nullptr;
    KaMessageHandler mFatal;
    KaMessageHandler mWarning;
};

// Every message of the four kinds: the fatal errors and warnings as above,
// and the info and debug messages, which then print nothing, in others.
class EveryMessageCapture : public MessageCapture {
public:
    EveryMessageCapture()
    {
        sCurrentEvery = this;
        mInfo = KaSetInfoHandler(onOther);
        mDebug = KaSetDebugHandler(onOther);
    }
    ~EveryMessageCapture()
    {
        KaSetInfoHandler(mInfo);
        KaSetDebugHandler(mDebug);
        sCurrentEvery = nullptr;
    }

    // How many warnings contain the text.
    int count(const std::string &text) const
    {
        int n = 0;
        for (const std::string &w : warnings)
            n += w.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // No fatal error, info or debug message came.
    bool nothingButWarnings() const { return fatals.empty() && others.empty(); }

    std::vector<std::string> others;

private:
    static void onOther(int, const char *f, va_list args)
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, f, args);
        sCurrentEvery->others.push_back(buffer);
    }

    static inline EveryMessageCapture *sCurrentEvery = nullptr;
    KaMessageHandler mInfo;
    KaMessageHandler mDebug;
};

} // namespace formatted_capture

using formatted_capture::MessageCapture;

// True in the test program linked against the debug library.
#if defined(ZK_DEBUG)
constexpr bool kDebugBuild = true;
#else
constexpr bool kDebugBuild = false;
#endif

#endif
