#ifndef KCD_TEST_SUPPORT_H
#define KCD_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/primitives/kcdprimitives.h"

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

// The framework with every primitive type registered.
class PrimitiveTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        LokcRegisterPrimitiveTypes();
    }
};

// Destroys a geometry through the registry when it goes out of scope.
struct GeometryDeleter {
    void operator()(LokcGeometry *g) const { LokcGeometryDestroy(g); }
};
using GeometryPtr = std::unique_ptr<LokcGeometry, GeometryDeleter>;

// A rigid transform (rows the images of the axes, translation in row 3) that
// turns by `angle` radians about the unit axis (x, y, z) and then moves by t.
inline void rotationAbout(KaMatrix4 tm, double x, double y, double z, double angle, double tx = 0, double ty = 0,
                          double tz = 0)
{
    const double w = std::cos(angle / 2), s = std::sin(angle / 2);
    const double qx = s * x, qy = s * y, qz = s * z;
    const double r[3][3] = {{1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy + w * qz), 2 * (qx * qz - w * qy)},
                            {2 * (qx * qy - w * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz + w * qx)},
                            {2 * (qx * qz + w * qy), 2 * (qy * qz - w * qx), 1 - 2 * (qx * qx + qy * qy)}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            tm[4 * i + j] = r[i][j];
        tm[4 * i + 3] = 0;
    }
    tm[12] = tx;
    tm[13] = ty;
    tm[14] = tz;
    tm[15] = 1;
}

inline void identity(KaMatrix4 tm) { rotationAbout(tm, 0, 0, 1, 0); }

// A random rigid transform: a uniformly random rotation, translation within 10 m.
inline void randomRigid(std::mt19937 &rng, KaMatrix4 tm)
{
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> offset(-10, 10);
    double q[4], length = 0;
    for (double &c : q) {
        c = gauss(rng);
        length += c * c;
    }
    length = std::sqrt(length);
    const double angle = 2 * std::acos(std::fabs(q[0]) / length);
    const double sign = q[0] < 0 ? -1 : 1;
    double axis[3] = {sign * q[1], sign * q[2], sign * q[3]};
    double axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (axisLength == 0) {
        axis[0] = 1;
        axisLength = 1;
    }
    rotationAbout(tm, axis[0] / axisLength, axis[1] / axisLength, axis[2] / axisLength, angle, offset(rng),
                  offset(rng), offset(rng));
}

} // namespace kcdtest

#endif
