/*
 * Converts between three Euler angles and the 3×3 rotation part of a ZkTransform. Both directions
 * first decode the order word into the axes i, j, k and the flag bits. toZkMatrix44 swaps the
 * angles, negates them, then fills the nine elements. fromZkMatrix44 reads angles back with atan2,
 * then undoes the negation and the swap, so its angles give the same rotation matrix.
 */
#include "api/foundation/zkeulerangles.h"

#include <cmath>
#include <utility>

#include "api/foundation/zktransform.h"

namespace Zk {

const ZkEulerAngles::ZkEulerAnglesOrder ZkEulerAngles::defaultEulerOrder =
    static_cast<ZkEulerAngles::ZkEulerAnglesOrder>(0);

namespace {

// The fields of an order word.
struct OrderWord {
    int i, j, k;
    bool rotatingFrame, repeated, oddParity, signSet;
};

// Example: kZYXs = 52 has bits 3-4 equal to 2, so i = 2 (z). Its odd parity gives j = next[3] = 1
// (y) and k = next[2] = 0 (x). Order 0 gives i = 0, j = 1, k = 2.
OrderWord decode(int order)
{
    static const int next[4] = {1, 2, 0, 1};
    static const int firstAxis[4] = {0, 1, 2, 0};
    OrderWord w;
    w.rotatingFrame = (order & 1) != 0;
    w.repeated = (order & 2) != 0;
    w.oddParity = (order & 4) != 0;
    w.signSet = (order & 32) != 0;
    const int parity = w.oddParity ? 1 : 0;
    w.i = firstAxis[(order >> 3) & 3];
    w.j = next[w.i + parity];
    w.k = next[w.i + 1 - parity];
    return w;
}

// Below 2⁻¹⁹ (16 single-precision epsilons) the middle angle is taken as singular.
const ZkReal kSingular = 1.0 / 524288.0;

} // namespace

ZkEulerAngles::ZkEulerAngles() : mAngles{0.0, 0.0, 0.0}, mOrder(defaultEulerOrder) {}

ZkEulerAngles::ZkEulerAngles(ZkReal first, ZkReal second, ZkReal third, ZkEulerAnglesOrder order)
    : mAngles{first, second, third}, mOrder(order)
{
}

ZkEulerAngles::ZkEulerAngles(const ZkTransform &t, ZkEulerAnglesOrder order) : ZkEulerAngles()
{
    fromZkMatrix44(t, order);
}

void ZkEulerAngles::toZkMatrix44(ZkTransform &m) const
{
    const OrderWord o = decode(mOrder);
    ZkReal a1 = mAngles[0], a2 = mAngles[1], a3 = mAngles[2];
    if (o.rotatingFrame)
        std::swap(a1, a3);
    // Odd parity and a clear sign bit each flip the sense of every angle.
    if (o.oddParity != !o.signSet) {
        a1 = -a1;
        a2 = -a2;
        a3 = -a3;
    }
    const ZkReal ci = std::cos(a1), si = std::sin(a1);
    const ZkReal cj = std::cos(a2), sj = std::sin(a2);
    const ZkReal ch = std::cos(a3), sh = std::sin(a3);
    const ZkReal cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
    const int i = o.i, j = o.j, k = o.k;
    if (o.repeated) {
        m[i][i] = cj;
        m[i][j] = sj * si;
        m[i][k] = sj * ci;
        m[j][i] = sj * sh;
        m[j][j] = -cj * ss + cc;
        m[j][k] = -cj * cs - sc;
        m[k][i] = -sj * ch;
        m[k][j] = cj * sc + cs;
        m[k][k] = cj * cc - ss;
    } else {
        m[i][i] = cj * ch;
        m[i][j] = sj * sc - cs;
        m[i][k] = sj * cc + ss;
        m[j][i] = cj * sh;
        m[j][j] = sj * ss + cc;
        m[j][k] = sj * cs - sc;
        m[k][i] = -sj;
        m[k][j] = cj * si;
        m[k][k] = cj * ci;
    }
}

void ZkEulerAngles::fromZkMatrix44(const ZkTransform &m, ZkEulerAnglesOrder order)
{
    const OrderWord o = decode(order);
    const int i = o.i, j = o.j, k = o.k;
    ZkReal a1, a2, a3;
    if (o.repeated) {
        // sy is |sin a2|, since M[i][j] = sj·si and M[i][k] = sj·ci. So a2 from atan2 lies in [0,
        // π], and a1 and a3 are read as if sj were positive.
        const ZkReal sy = std::sqrt(m[i][j] * m[i][j] + m[i][k] * m[i][k]);
        if (sy > kSingular) {
            a1 = std::atan2(m[i][j], m[i][k]);
            a2 = std::atan2(sy, m[i][i]);
            a3 = std::atan2(m[j][i], -m[k][i]);
        } else {
            a1 = std::atan2(-m[j][k], m[j][j]);
            a2 = std::atan2(sy, m[i][i]);
            a3 = 0.0;
        }
    } else {
        // cy is |cos a2|, so a2 lies in [−π/2, π/2]. Row k and column i then give a1 and a3 for
        // the case cos a2 ≥ 0.
        const ZkReal cy = std::sqrt(m[i][i] * m[i][i] + m[j][i] * m[j][i]);
        if (cy > kSingular) {
            a1 = std::atan2(m[k][j], m[k][k]);
            a2 = std::atan2(-m[k][i], cy);
            a3 = std::atan2(m[j][i], m[i][i]);
        } else {
            // With sin a2 = 1, −M[j][k] and M[j][j] are the sine and cosine of a1 − a3 (of a1 + a3
            // when sin a2 is −1). So a1 takes the combined turn and a3 is set to 0.
            a1 = std::atan2(-m[j][k], m[j][j]);
            a2 = std::atan2(-m[k][i], cy);
            a3 = 0.0;
        }
    }
    // Here negation comes before the swap, the reverse of toZkMatrix44, so each step undoes its
    // counterpart there.
    if (o.oddParity != !o.signSet) {
        a1 = -a1;
        a2 = -a2;
        a3 = -a3;
    }
    if (o.rotatingFrame)
        std::swap(a1, a3);
    mAngles[0] = a1;
    mAngles[1] = a2;
    mAngles[2] = a3;
    mOrder = order;
}

} // namespace Zk
