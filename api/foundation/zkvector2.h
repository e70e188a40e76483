#ifndef ZKVECTOR2_H
#define ZKVECTOR2_H

#include <cmath>
#include <type_traits>

#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaconfig.h"

namespace Zk {

// A point or vector of the plane: two doubles x, y. An array of n ZkVector2 is
// 2n consecutive doubles (x0, y0, x1, y1, ...), which is how arrays of them
// are handed to Qhull.
class ZkVector2 {
public:
    double x, y;

    ZkVector2() : x(0.0), y(0.0) {}
    ZkVector2(double px, double py) : x(px), y(py) {}

    ZkVector2 operator-(const ZkVector2 &b) const { return ZkVector2(x - b.x, y - b.y); }
    ZkVector2 &operator*=(double s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    double dot(const ZkVector2 &b) const { return x * b.x + y * b.y; }
    // Squared length.
    double norm2() const { return x * x + y * y; }
    // The scalar x * b.y - y * b.x (twice the signed area of the triangle
    // spanned by this and b).
    double cross(const ZkVector2 &b) const { return x * b.y - y * b.x; }
    // Scales this to unit length and returns its former length. A zero
    // vector (squared length not above 0, or not a number) is left as it is and
    // gives 0; the debug configuration reports it as a fatal error first.
    double normalize()
    {
        double n2 = norm2();
        if (!(n2 > 0.0)) {
            if (KA_DEBUG)
                ZkFatalError(0, "ZkVector2::normalize(): this has 0 norm.\n");
            return 0.0;
        }
        double length = std::sqrt(n2);
        *this *= 1.0 / length;
        return length;
    }
};

static_assert(sizeof(ZkVector2) == 2 * sizeof(double) && std::is_standard_layout<ZkVector2>::value,
              "an array of ZkVector2 must be a plain array of coordinates");

} // namespace Zk

#endif
