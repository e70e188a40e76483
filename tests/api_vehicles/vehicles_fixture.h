#ifndef TESTS_API_VEHICLES_VEHICLES_FIXTURE_H
#define TESTS_API_VEHICLES_VEHICLES_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kamemory.h"

namespace vehicles_fixture {

// Collects information messages, warnings and fatal errors while it lives;
// the fatal handler returns, so a test sees what a call leaves behind.
class Capture {
public:
    Capture()
    {
        sCurrent = this;
        mInfo = Zk::ZkSetInfoHandler(onInfo);
        mWarning = Zk::ZkSetWarningHandler(onWarning);
        mFatal = Zk::ZkSetFatalErrorHandler(onFatal);
    }
    ~Capture()
    {
        Zk::ZkSetInfoHandler(mInfo);
        Zk::ZkSetWarningHandler(mWarning);
        Zk::ZkSetFatalErrorHandler(mFatal);
        sCurrent = nullptr;
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    static int count(const std::vector<std::string> &list, const std::string &text)
    {
        int n = 0;
        for (const std::string &s : list)
            n += s.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<std::string> infos, warnings, fatals;

private:
    static std::string format(const char *f, va_list args)
    {
        char buffer[2048];
        std::vsnprintf(buffer, sizeof buffer, f, args);
        return buffer;
    }
    static void onInfo(int, const char *f, va_list a) { sCurrent->infos.push_back(format(f, a)); }
    static void onWarning(int, const char *f, va_list a) { sCurrent->warnings.push_back(format(f, a)); }
    static void onFatal(int, const char *f, va_list a) { sCurrent->fatals.push_back(format(f, a)); }

    static inline Capture *sCurrent = nullptr;
    KaMessageHandler mInfo, mWarning, mFatal;
};

// Refuses every allocation through the memory hooks while it lives.
class RefusedMemory {
public:
    RefusedMemory() : mSaved(KaMemoryAPI) { KaMemoryAPI.create = [](size_t) -> void * { return nullptr; }; }
    ~RefusedMemory() { KaMemoryAPI = mSaved; }
    RefusedMemory(const RefusedMemory &) = delete;
    RefusedMemory &operator=(const RefusedMemory &) = delete;

private:
    KaMemoryAPIType mSaved;
};

} // namespace vehicles_fixture

#endif
