#ifndef ZKCOLOR_H
#define ZKCOLOR_H

namespace Zk {

// A colour of four single-precision components in [0, 1]: red, green, blue and
// alpha (1 is opaque).
class ZkColor {
public:
    static const ZkColor WHITE;
    static const ZkColor BLACK;
    static const ZkColor RED;
    static const ZkColor GREEN;
    static const ZkColor BLUE;
    static const ZkColor CYAN;
    static const ZkColor MAGENTA;
    static const ZkColor YELLOW;

    // Opaque white (1, 1, 1, 1).
    constexpr ZkColor() : r(1.0f), g(1.0f), b(1.0f), a(1.0f) {}
    constexpr ZkColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    // Exact comparison of the four components.
    bool operator==(const ZkColor &other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    bool operator!=(const ZkColor &other) const { return !(*this == other); }

    // The opaque colour of hue h (degrees), saturation s and value v (both in
    // [0, 1]); s = 0 gives the grey (v, v, v). The hue picks one of six
    // sectors of 60 degrees, floor(h / 60): sectors 0 to 4 as usual, and every
    // other one (hues below 0 or from 300 on) as the magenta-to-red sector
    // with the hue's fraction of its own sector; hues are not wrapped, so 360
    // gives magenta like 300. A hue that is not finite warns and is read as 0.
    static ZkColor HSVtoRGB(float h, float s, float v);

    // A light colour: red, green and blue each drawn from rand() in that order,
    // spread over [0.2, 0.9]; the given alpha. srand governs the sequence.
    static ZkColor generatePastelColor(float alpha);

    // Red and green from the low two bytes of one rand() value, blue from the
    // low byte of the next, each byte / 256; the given alpha.
    static ZkColor generateRandomColor(double alpha);

    float r;
    float g;
    float b;
    float a;
};

} // namespace Zk

#endif
