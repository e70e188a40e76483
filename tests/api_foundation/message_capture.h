#ifndef MESSAGE_CAPTURE_H
#define MESSAGE_CAPTURE_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kaglobals/include/kamessage.h"

// Its own namespace: messagecapture.h, used by other files of this program,
// defines another class MessageCapture at the top level.
namespace output_capture {

// While alive, collects the text of every warning (prefix included) and the
// formatted text of every fatal error, whose handler returns instead of ending
// the process.
class MessageCapture {
public:
    MessageCapture()
    {
        warningText().clear();
        fatalTexts().clear();
        mOldSink = KaSetWarningOutput(collectWarning);
        mOldFatal = KaSetFatalErrorHandler(collectFatal);
    }
    ~MessageCapture()
    {
        KaSetWarningOutput(mOldSink);
        KaSetFatalErrorHandler(mOldFatal);
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // Every warning so far, one after the other.
    const std::string &warnings() const { return warningText(); }
    int warningCount() const
    {
        int n = 0;
        for (size_t at = warningText().find("ZkWarning{"); at != std::string::npos;
             at = warningText().find("ZkWarning{", at + 1))
            ++n;
        return n;
    }
    const std::vector<std::string> &fatals() const { return fatalTexts(); }
    void clear()
    {
        warningText().clear();
        fatalTexts().clear();
    }

private:
    static std::string &warningText()
    {
        static std::string text;
        return text;
    }
    static std::vector<std::string> &fatalTexts()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static void collectWarning(int, const char *text) { warningText() += text; }
    static void collectFatal(int, const char *format, va_list args)
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        fatalTexts().push_back(buffer);
    }

    KaOutputFunction mOldSink;
    KaMessageHandler mOldFatal;
};

} // namespace output_capture

#endif
