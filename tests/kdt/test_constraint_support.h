#ifndef TEST_CONSTRAINT_SUPPORT_H
#define TEST_CONSTRAINT_SUPPORT_H

// Message capture for the constraint tests: warnings and fatal errors are
// collected as text instead of being printed (or ending the process), and the
// previous handlers come back when the capture ends.

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"

class MessageCapture {
public:
    MessageCapture()
    {
        warnings().clear();
        fatals().clear();
        oldWarningOutput = KaSetWarningOutput(captureWarning);
        oldWarningLevel = KaGetWarningLevel();
        KaSetWarningLevel(100);
        oldFatal = KaSetFatalErrorHandler(captureFatal);
    }
    ~MessageCapture()
    {
        KaSetWarningOutput(oldWarningOutput);
        KaSetWarningLevel(oldWarningLevel);
        KaSetFatalErrorHandler(oldFatal);
    }
    static std::string &warnings()
    {
        static std::string text;
        return text;
    }
    static std::string &fatals()
    {
        static std::string text;
        return text;
    }
    void clear()
    {
        warnings().clear();
        fatals().clear();
    }

private:
    static void captureWarning(int, const char *text) { warnings() += text; }
    static void captureFatal(int, const char *format, va_list args)
    {
        char buffer[512];
        vsnprintf(buffer, sizeof buffer, format, args);
        fatals() += buffer;
    }
    KaOutputFunction oldWarningOutput;
    int oldWarningLevel;
    KaMessageHandler oldFatal;
};

#endif
