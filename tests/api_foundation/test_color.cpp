/*
 * Tests ZkColor's default and component constructors, its named colours, its HSV-to-RGB conversion
 * (including hues outside 0 to 360 and hues that are not finite numbers) and its two random
 * generators. The generators draw from the C library's rand, so seeding with srand makes their
 * output repeatable and even predictable. MessageCapture collects the warnings raised during a
 * test so they can be counted and searched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "api/foundation/zkcolor.h"
#include "message_capture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_color {
using output_capture::MessageCapture;

using Zk::ZkColor;

namespace {

// Compares each channel, alpha included, within the tolerance; a tolerance of 0 demands exact
// equality, as the named-colour checks use.
void expectColor(const ZkColor &c, float r, float g, float b, float a, float tolerance = 1e-6f)
{
    EXPECT_NEAR(c.r, r, tolerance);
    EXPECT_NEAR(c.g, g, tolerance);
    EXPECT_NEAR(c.b, b, tolerance);
    EXPECT_NEAR(c.a, a, tolerance);
}

TEST(ZkColors, DefaultIsOpaqueWhiteAndNamedColoursAreOpaque)
{
    const ZkColor white;
    expectColor(white, 1, 1, 1, 1, 0);
    EXPECT_EQ(white, ZkColor::WHITE);
    expectColor(ZkColor(0.1f, 0.2f, 0.3f, 0.4f), 0.1f, 0.2f, 0.3f, 0.4f, 0);
    // Holds a reference to each static colour, so the test reads the library's own objects rather
    // than copies.
    struct Named {
        const ZkColor &color;
        float r, g, b;
    };
    const Named named[] = {
        {ZkColor::WHITE, 1, 1, 1}, {ZkColor::BLACK, 0, 0, 0},   {ZkColor::RED, 1, 0, 0},
        {ZkColor::GREEN, 0, 1, 0}, {ZkColor::BLUE, 0, 0, 1},    {ZkColor::CYAN, 0, 1, 1},
        {ZkColor::MAGENTA, 1, 0, 1}, {ZkColor::YELLOW, 1, 1, 0},
    };
    for (const Named &n : named)
        expectColor(n.color, n.r, n.g, n.b, 1, 0);
    EXPECT_NE(ZkColor::RED, ZkColor(1, 0, 0, 0.5f)); // alpha counts
}

TEST(ZkColors, HsvConversionFollowsTheSixSectors)
{
    struct Case {
        float h, s, v;
        float r, g, b;
    };
    // Hues are in degrees, with sixty degrees per sector; for example hue 90 with s 1 and v 0.5
    // lies halfway into the yellow-to-green sector, giving r 0.25, g 0.5 and b 0.
    const Case cases[] = {
        {0, 0, 0.5f, 0.5f, 0.5f, 0.5f}, // grey: the hue does not matter
        {200, 0, 0.25f, 0.25f, 0.25f, 0.25f},
        {0, 1, 1, 1, 0, 0},
        {30, 1, 1, 1, 0.5f, 0},
        {60, 1, 1, 1, 1, 0},
        {90, 1, 0.5f, 0.25f, 0.5f, 0},
        {120, 1, 1, 0, 1, 0},
        {180, 1, 1, 0, 1, 1},
        {240, 1, 1, 0, 0, 1},
        {300, 1, 1, 1, 0, 1}, // the last sector
        {330, 0.5f, 1, 1, 0.5f, 0.75f},
        {360, 1, 1, 1, 0, 1},  // not wrapped: sector 6 is read as the last one
        {-60, 1, 1, 1, 0, 1},  // sector -1 likewise
        {1e30f, 1, 1, 1, 0, 1}, // far outside any int: still the last sector
    };
    // Capturing here lets the check after the loop confirm that finite hues, even ones far out of
    // range, raise no warning.
    MessageCapture capture;
    for (const Case &c : cases) {
        // Labels any failure inside the loop with the hue being tried.
        SCOPED_TRACE(c.h);
        expectColor(ZkColor::HSVtoRGB(c.h, c.s, c.v), c.r, c.g, c.b, 1);
    }
    EXPECT_EQ(capture.warningCount(), 0);
}

TEST(ZkColors, HueThatIsNoNumberWarnsAndCountsAsZero)
{
    MessageCapture capture;
    // A NaN hue behaves like hue 0, giving pure red; an infinite hue does the same, scaled by v
    // 0.5.
    expectColor(ZkColor::HSVtoRGB(std::numeric_limits<float>::quiet_NaN(), 1, 1), 1, 0, 0, 1);
    expectColor(ZkColor::HSVtoRGB(std::numeric_limits<float>::infinity(), 1, 0.5f), 0.5f, 0, 0, 1);
    // One warning for each of the two non-finite hues.
    EXPECT_EQ(capture.warningCount(), 2);
    EXPECT_NE(capture.warnings().find("ZkColor::HSVtoRGB: the hue is not a finite number"), std::string::npos);
}

TEST(ZkColors, PastelColoursSpanTheirBandAndFollowSrand)
{
    // A fixed seed keeps the run repeatable; each channel must stay in the band from 0.2 to 0.9,
    // and alpha is passed through unchanged.
    std::srand(12345);
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int i = 0; i < 1000; ++i) {
        const ZkColor c = ZkColor::generatePastelColor(0.5f);
        ASSERT_EQ(c.a, 0.5f);
        for (float component : {c.r, c.g, c.b}) {
            ASSERT_GE(component, 0.2f);
            ASSERT_LE(component, 0.9f);
            lowest = std::fmin(lowest, component);
            highest = std::fmax(highest, component);
        }
    }
    // 3000 uniform draws reach close to both ends of the band.
    EXPECT_LT(lowest, 0.21f);
    EXPECT_GT(highest, 0.89f);

    // Reseeding with the same value must give back the same colour.
    std::srand(99);
    const ZkColor first = ZkColor::generatePastelColor(1.0f);
    std::srand(99);
    EXPECT_EQ(ZkColor::generatePastelColor(1.0f), first);
}

TEST(ZkColors, RandomColourTakesBytesOfTwoRandValues)
{
    // The two rand values are drawn first and the seed is then reset, so the generator sees the
    // same two values; red and green take the low and second bytes of the first value, blue the
    // low byte of the second, each divided by 256.
    std::srand(2024);
    const int r1 = std::rand();
    const int r2 = std::rand();
    std::srand(2024);
    const ZkColor c = ZkColor::generateRandomColor(0.25);
    expectColor(c, static_cast<float>(r1 & 255) / 256.0f, static_cast<float>((r1 >> 8) & 255) / 256.0f,
                static_cast<float>(r2 & 255) / 256.0f, 0.25f, 0);
    for (int i = 0; i < 100; ++i) {
        const ZkColor d = ZkColor::generateRandomColor(1.0);
        for (float component : {d.r, d.g, d.b}) {
            ASSERT_GE(component, 0.0f);
            // Dividing a byte by 256 caps each channel at 255/256, never reaching 1.
            ASSERT_LE(component, 255.0f / 256.0f);
        }
    }
}

} // namespace

} // namespace test_color
