#ifndef ZKEULERANGLES_H
#define ZKEULERANGLES_H

#include "api/foundation/zkreal.h"

namespace Zk {

class ZkTransform;

// Three rotation angles (radians) and the order word that says how they make a
// rotation. The order word has six bits:
//   bit 0    frame: 1 = rotating axes (the first and third angle trade places);
//   bit 1    repetition: the first axis is repeated as the third;
//   bit 2    parity: 1 = odd (the axes after the first run backwards);
//   bits 3-4 first axis: 0 x, 1 y, 2 z (3 is taken as x);
//   bit 5    sign: 0 = all three angles are negated before use and after
//            extraction, 1 = they are used as given.
// From it: i = the first axis, j = next(i + parity), k = next(i + 1 − parity),
// next = (1, 2, 0, 1), and the third axis is k, or i when repeated. With
// s = −1 when the sign bit is set and +1 when it is clear, the rotation of the
// angles (a1, a2, a3) turns a row vector p (p·R) first by s·a3 about the third
// axis, then by s·a2 about j, then by s·a1 about i, each a right-handed turn
// about the fixed axes; on rotating axes a1 and a3 trade places first.
class ZkEulerAngles {
public:
    // Named orders: the axis letters and s (static axes) or r (rotating axes),
    // all with the sign bit set, so the angles are used as given.
    enum ZkEulerAnglesOrder {
        kXYZs = 32, kXYXs = 34, kXZYs = 36, kXZXs = 38,
        kYZXs = 40, kYZYs = 42, kYXZs = 44, kYXYs = 46,
        kZXYs = 48, kZXZs = 50, kZYXs = 52, kZYZs = 54,
        kZYXr = 33, kXYXr = 35, kYZXr = 37, kXZXr = 39,
        kXZYr = 41, kYZYr = 43, kZXYr = 45, kYXYr = 47,
        kYXZr = 49, kZXZr = 51, kXYZr = 53, kZYZr = 55
    };

    // The order the class layer uses wherever none is given: 0 (x, y, z on
    // static axes, sign bit clear).
    static const ZkEulerAnglesOrder defaultEulerOrder;

    // Zero angles in the default order.
    ZkEulerAngles();
    ZkEulerAngles(ZkReal first, ZkReal second, ZkReal third, ZkEulerAnglesOrder order);
    // The angles of the rotation part of t for the given order (fromZkMatrix44).
    ZkEulerAngles(const ZkTransform &t, ZkEulerAnglesOrder order);

    // Angle i (0 first, 1 second, 2 third; unchecked), radians.
    ZkReal &operator[](int i) { return mAngles[i]; }
    ZkReal operator[](int i) const { return mAngles[i]; }
    ZkEulerAnglesOrder getOrder() const { return mOrder; }

    // Writes the nine rotation elements of m for these angles and this order;
    // the translation and column 3 are untouched.
    void toZkMatrix44(ZkTransform &m) const;
    // Reads the angles of the rotation part of m (which should be a rotation)
    // for order, and stores order. Near the singular middle angle
    // (√(M[i][i]² + M[j][i]²) or √(M[i][j]² + M[i][k]²) at most 2⁻¹⁹) the third
    // angle is 0 and the first carries the whole turn.
    void fromZkMatrix44(const ZkTransform &m, ZkEulerAnglesOrder order);

private:
    ZkReal mAngles[3];
    ZkEulerAnglesOrder mOrder;
};

} // namespace Zk

#endif
