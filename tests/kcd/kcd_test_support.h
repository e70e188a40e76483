#ifndef KCD_TEST_SUPPORT_H
#define KCD_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdgeometry.h"

namespace kcdtest {

// One message the module sent, with its kind.
struct Message {
    enum Kind { kInfo, kWarning, kFatal } kind;
    std::string text;
};

inline std::vector<Message> &messages()
{
    static std::vector<Message> all;
    return all;
}

inline void record(Message::Kind kind, const char *format, va_list args)
{
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, args);
    messages().push_back({kind, text});
}
inline void infoHandler(int, const char *format, va_list args) { record(Message::kInfo, format, args); }
inline void warningHandler(int, const char *format, va_list args) { record(Message::kWarning, format, args); }
// Records and returns, so a fatal report hands control back to its caller.
inline void fatalHandler(int, const char *format, va_list args) { record(Message::kFatal, format, args); }

// Records every message of the runtime (fatal errors included, which then
// return) for the length of a test.
class MessageCapture {
public:
    MessageCapture()
    {
        messages().clear();
        oldInfo_ = KaSetInfoHandler(infoHandler);
        oldWarning_ = KaSetWarningHandler(warningHandler);
        oldFatal_ = KaSetFatalErrorHandler(fatalHandler);
    }
    ~MessageCapture()
    {
        KaSetInfoHandler(oldInfo_);
        KaSetWarningHandler(oldWarning_);
        KaSetFatalErrorHandler(oldFatal_);
    }
    const std::vector<Message> &all() const { return messages(); }
    size_t count(Message::Kind kind) const
    {
        size_t n = 0;
        for (const Message &m : messages())
            n += m.kind == kind;
        return n;
    }
    // The only message; fails the test when there is not exactly one.
    Message only() const
    {
        EXPECT_EQ(messages().size(), 1u);
        return messages().empty() ? Message{Message::kInfo, ""} : messages().back();
    }
    void clear() { messages().clear(); }

private:
    KaMessageHandler oldInfo_, oldWarning_, oldFatal_;
};

// Memory hooks that count the blocks handed out and not yet given back, and
// can refuse the allocation with a given number (1 the first) and every later
// one.
class CountingHooks {
public:
    CountingHooks()
    {
        old_ = KaMemoryAPI;
        state() = State{old_, 0, 0, 0};
        KaMemoryAPI.create = create;
        KaMemoryAPI.createZeroed = createZeroed;
        KaMemoryAPI.resize = resize;
        KaMemoryAPI.destroy = destroy;
    }
    ~CountingHooks() { KaMemoryAPI = old_; }
    long live() const { return state().live; }
    long allocations() const { return state().allocations; }
    void failFrom(long allocation) { state().failFrom = allocation; }

private:
    struct State {
        KaMemoryAPIType real;
        long live;
        long allocations;
        long failFrom; // 0: never
    };
    static State &state()
    {
        static State s;
        return s;
    }
    static bool refuse()
    {
        State &s = state();
        ++s.allocations;
        return s.failFrom > 0 && s.allocations >= s.failFrom;
    }
    static void *counted(void *block)
    {
        if (block)
            ++state().live;
        return block;
    }
    static void *create(size_t size) { return refuse() ? nullptr : counted(state().real.create(size)); }
    static void *createZeroed(size_t size) { return refuse() ? nullptr : counted(state().real.createZeroed(size)); }
    static void *resize(void *block, size_t size)
    {
        if (refuse())
            return nullptr;
        void *moved = state().real.resize(block, size);
        if (!block)
            counted(moved);
        return moved;
    }
    static void destroy(void *block)
    {
        if (block)
            --state().live;
        state().real.destroy(block);
    }
    KaMemoryAPIType old_;
};

// Registers a type whose six functions do nothing; returns the registration's result.
inline int16_t registerInertType(int id, const char *name)
{
    return LokcGeometryRegisterType(
        id, name, [](LokcGeometry *) {}, [](LokcGeometry *, const KaReal *, KaVector3, KaVector3, LokcInterval) {},
        [](LokcGeometry *, const KaReal *, KaReal *) {}, [](LokcGeometry *, KaVector3, KaReal *) {},
        [](LokcGeometry *, const KaReal *, const KaVector3, KaVector3) {},
        [](LokcGeometry *, KaReal *, KaReal *, KaReal *) -> int16_t { return 1; });
}

// The framework of the class layer's frame, LokcInit(20, 20), for one test.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override { LokcInit(20, 20); }
    void TearDown() override
    {
        if (gLokcFramework)
            LokcTerm();
    }
};

} // namespace kcdtest

#endif
