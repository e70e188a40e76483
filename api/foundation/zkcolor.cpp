/*
 * Defines the named colour constants and three colour factories: an HSV-to-RGB conversion with a
 * six-way sector choice, and two random generators that draw from std::rand, so srand fixes their
 * output.
 */
#include "api/foundation/zkcolor.h"

#include <cmath>
#include <cstdlib>

#include "api/foundation/zkmessages.h"

namespace Zk {

const ZkColor ZkColor::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const ZkColor ZkColor::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const ZkColor ZkColor::RED(1.0f, 0.0f, 0.0f, 1.0f);
const ZkColor ZkColor::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const ZkColor ZkColor::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const ZkColor ZkColor::CYAN(0.0f, 1.0f, 1.0f, 1.0f);
const ZkColor ZkColor::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const ZkColor ZkColor::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);

namespace {

// A value of rand() reduced to 15 bits, [0, 32767], whatever RAND_MAX is: the
// top bits of a wider generator, the value itself when RAND_MAX is 32767.
int rand15()
{
    // With RAND_MAX 32767 the divisor is 1; with RAND_MAX 2147483647 it is 65536, which keeps the
    // top 15 of 31 bits.
    const unsigned divisor = (static_cast<unsigned>(RAND_MAX) + 1u) / 32768u;
    return static_cast<int>(static_cast<unsigned>(std::rand()) / divisor);
}

} // namespace

ZkColor ZkColor::HSVtoRGB(float h, float s, float v)
{
    if (s == 0.0f)
        return ZkColor(v, v, v, 1.0f);
    if (!std::isfinite(h)) {
        ZkWarning(0, "ZkColor::HSVtoRGB: the hue is not a finite number; 0 is used.\n");
        h = 0.0f;
    }
    // The sector stays a float: a huge hue has no int value.
    const float sector = h / 60.0f;
    // Example: h = 150 gives sector 2.5, i = 2, f = 0.5, so with s = v = 1 the result is (p, v, t)
    // = (0, 1, 0.5).
    const float i = std::floor(sector);
    const float f = sector - i;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    if (i == 0.0f)
        return ZkColor(v, t, p, 1.0f);
    if (i == 1.0f)
        return ZkColor(q, v, p, 1.0f);
    if (i == 2.0f)
        return ZkColor(p, v, t, 1.0f);
    if (i == 3.0f)
        return ZkColor(p, q, v, 1.0f);
    if (i == 4.0f)
        return ZkColor(t, p, v, 1.0f);
    // Reached for i = 5 and for every i outside 0 to 4: h = -30 gives i = -1, f = 0.5, so with s =
    // v = 1 the colour is (1, 0, 0.5).
    return ZkColor(v, p, q, 1.0f);
}

ZkColor ZkColor::generatePastelColor(float alpha)
{
    const float low = 0.2f;
    const float high = 0.9f;
    // rand15()/32767 lies in [0, 1], so each channel spans 0.2 to 0.9 inclusive; the three calls
    // run in red, green, blue order.
    const float red = low + static_cast<float>(rand15()) * (high - low) / 32767.0f;
    const float green = low + static_cast<float>(rand15()) * (high - low) / 32767.0f;
    const float blue = low + static_cast<float>(rand15()) * (high - low) / 32767.0f;
    return ZkColor(red, green, blue, alpha);
}

ZkColor ZkColor::generateRandomColor(double alpha)
{
    const int r1 = std::rand();
    const int r2 = std::rand();
    // Each component is a byte over 256, so it lies in [0, 255/256] and never reaches 1.
    return ZkColor(static_cast<float>(r1 & 255) / 256.0f, static_cast<float>((r1 >> 8) & 255) / 256.0f,
                   static_cast<float>(r2 & 255) / 256.0f, static_cast<float>(alpha));
}

} // namespace Zk
