#ifndef TEST_BODY_SUPPORT_H
#define TEST_BODY_SUPPORT_H

// Shared fixtures of the body, world and frame-conversion tests: message
// capture (with a fatal handler that returns, so that debug handle checks can
// be observed) and small hand-built transforms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtworld.h"

namespace kdttest {

inline std::string &warnings()
{
    static std::string s;
    return s;
}
inline std::string &infos()
{
    static std::string s;
    return s;
}
inline std::string &fatals()
{
    static std::string s;
    return s;
}

inline void captureWarning(int, const char *text) { warnings() += text; }
inline void captureInfo(int, const char *text) { infos() += text; }
inline void captureFatal(int level, const char *format, va_list args)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    fatals() += "{" + std::to_string(level) + "}" + buffer;
}

inline bool contains(const std::string &haystack, const char *needle)
{
    return haystack.find(needle) != std::string::npos;
}

// Captures info, warning and fatal messages; the fatal handler returns.
class MessageCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        warnings().clear();
        infos().clear();
        fatals().clear();
        oldWarning = KaSetWarningOutput(captureWarning);
        oldInfo = KaSetInfoOutput(captureInfo);
        oldFatal = KaSetFatalErrorHandler(captureFatal);
        // Numerical warnings are level 12, misuse 0 to 3: let them all through.
        oldWarningLevel = KaGetWarningLevel();
        KaSetWarningLevel(12);
    }
    void TearDown() override
    {
        KaSetWarningOutput(oldWarning);
        KaSetInfoOutput(oldInfo);
        KaSetFatalErrorHandler(oldFatal);
        KaSetWarningLevel(oldWarningLevel);
    }
    KaOutputFunction oldWarning = nullptr;
    KaOutputFunction oldInfo = nullptr;
    KaMessageHandler oldFatal = nullptr;
    int oldWarningLevel = 0;
};

// A world with room for a few bodies, destroyed after the test.
class WorldTest : public MessageCapture {
protected:
    void SetUp() override
    {
        MessageCapture::SetUp();
        world = KdtWorldCreate(4, 4);
        ASSERT_NE(world, nullptr);
    }
    void TearDown() override
    {
        KdtWorldDestroy(world);
        MessageCapture::TearDown();
    }
    LokdWorldID world = nullptr;
};

// Rigid transform: rotation by `angle` radians about the unit axis (ax, ay, az)
// (Rodrigues, written out for row vectors: row i of R is the image of local
// axis i), then translation (tx, ty, tz).
inline void makeTransform(KaMatrix4 m, KaReal angle, KaReal ax, KaReal ay, KaReal az, KaReal tx,
                          KaReal ty, KaReal tz)
{
    const KaReal c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const KaReal a[3] = {ax, ay, az};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Column-vector rotation matrix Q; row vectors use R = Q^T.
            KaReal q = k * a[j] * a[i] + (i == j ? c : 0);
            const int e = 3 - i - j; // the remaining index when i != j
            if (i != j) {
                const KaReal sign = ((j - i + 3) % 3 == 1) ? 1 : -1; // Q_ij = -s eps_ijk a_k
                q -= sign * s * a[e];
            }
            m[j * 4 + i] = q;
        }
    m[3] = m[7] = m[11] = 0;
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
    m[15] = 1;
}

inline void expectVector(const KaReal *actual, KaReal x, KaReal y, KaReal z, KaReal tol)
{
    EXPECT_NEAR(actual[0], x, tol);
    EXPECT_NEAR(actual[1], y, tol);
    EXPECT_NEAR(actual[2], z, tol);
}

} // namespace kdttest

#endif
