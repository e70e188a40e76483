/*
 * Gives the joint tests a fixture that checks no frame exists before each test and releases the
 * frame afterwards. It also provides MessageCatcher, which installs its own warning and
 * fatal-error handlers for its lifetime and records each formatted message so a test can search
 * them by substring.
 */
#ifndef TESTS_API_JOINTS_JOINT_FIXTURE_H
#define TESTS_API_JOINTS_JOINT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"

namespace joints {

// Every test starts without a frame and releases the one it made.
struct FrameTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(Zk::ZkFrame::currentInstance(), nullptr); }
    void TearDown() override { Zk::ZkFrame::release(); }
};

// Catches warnings and fatal errors (the fatal handler returns) while it lives.
class MessageCatcher {
public:
    MessageCatcher()
    {
        // The static handlers get no object pointer, so they reach the catcher through sCurrent.
        // The previous handlers are saved so the destructor can put them back.
        sCurrent = this;
        mWarning = Zk::ZkSetWarningHandler(&MessageCatcher::onWarning);
        mFatal = Zk::ZkSetFatalErrorHandler(&MessageCatcher::onFatal);
    }
    ~MessageCatcher()
    {
        Zk::ZkSetWarningHandler(mWarning);
        Zk::ZkSetFatalErrorHandler(mFatal);
        sCurrent = nullptr;
    }
    // Copying is deleted because the saved handlers and sCurrent belong to one instance.
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    std::vector<std::string> warnings, fatals;

    bool warned(const std::string &part) const { return contains(warnings, part); }
    bool fatal(const std::string &part) const { return contains(fatals, part); }

private:
    static bool contains(const std::vector<std::string> &list, const std::string &part)
    {
        for (const std::string &s : list)
            if (s.find(part) != std::string::npos)
                return true;
        return false;
    }
    static std::string format(const char *fmt, va_list args)
    {
        char text[2048];
        // vsnprintf truncates messages longer than the buffer, so warned and fatal search only
        // their first 2047 characters.
        vsnprintf(text, sizeof text, fmt, args);
        return text;
    }
    static void onWarning(int, const char *fmt, va_list args) { sCurrent->warnings.push_back(format(fmt, args)); }
    static void onFatal(int, const char *fmt, va_list args) { sCurrent->fatals.push_back(format(fmt, args)); }

    KaMessageHandler mWarning, mFatal;
    static inline MessageCatcher *sCurrent = nullptr;
};

} // namespace joints

#endif
