#include "kcd/src/mesh/heightfieldground.h"

#include <cmath>

namespace {

// The golden section's ratio, (sqrt 5 - 1) / 2.
const KaReal kGroundGolden = 0.6180339887498949;
const int kGroundSections = 80; // 0.618^80 < 1e-16
const int kGroundCylinderSides = 24;
const KaReal kGroundPi = 3.14159265358979323846;

// The x-y distance of p from the rectangle, and the rectangle's nearest point.
KaReal groundRectDistance(const LokcGridRect &rect, const lsVec3 &p, KaReal *qx, KaReal *qy)
{
    *qx = std::fmin(rect.x1, std::fmax(rect.x0, p.x));
    *qy = std::fmin(rect.y1, std::fmax(rect.y0, p.y));
    return std::hypot(p.x - *qx, p.y - *qy);
}

// The lowest z of the cylinder on the upright line through (x, y), when the
// line meets it: the line's points whose axial coordinate lies within hh and
// whose distance from the axis within r.
bool groundCylinderEntry(const lsVec3 &c, const lsVec3 &a, KaReal r, KaReal hh, KaReal x, KaReal y, KaReal *z)
{
    const lsVec3 w0(x - c.x, y - c.y, -c.z); // the line's point at z = 0, from the centre
    const KaReal s0 = w0.dot(a);
    KaReal lo = -HUGE_VAL, hi = HUGE_VAL;
    // Axial: |s0 + z a_z| <= hh.
    if (std::fabs(a.z) > 1e-12) {
        const KaReal z1 = (-hh - s0) / a.z, z2 = (hh - s0) / a.z;
        lo = std::fmin(z1, z2);
        hi = std::fmax(z1, z2);
    } else if (std::fabs(s0) > hh) {
        return false;
    }
    // Radial: |w|^2 - s^2 <= r^2, with w = w0 + z e_z and s = s0 + z a_z:
    // A z^2 + 2 B z + C <= 0.
    const KaReal A = 1 - a.z * a.z, B = w0.z - s0 * a.z, C = w0.square_norm() - s0 * s0 - r * r;
    if (A > 1e-12) {
        const KaReal disc = B * B - A * C;
        if (disc < 0)
            return false;
        const KaReal root = std::sqrt(disc);
        lo = std::fmax(lo, (-B - root) / A);
        hi = std::fmin(hi, (-B + root) / A);
    } else if (C > 0) {
        return false;
    }
    if (!(lo <= hi))
        return false;
    *z = lo;
    return true;
}

} // namespace

LokcGridRect::LokcGridRect(const LokcRGHeightField *f)
    : x0(f->mX0), x1(f->mX0 + f->mSizeX), y0(f->mY0), y1(f->mY0 + f->mSizeY), sizeX(f->mSizeX), sizeY(f->mSizeY)
{
    // The far borders as the height queries measure them: x1 - x0 may round
    // above the grid's size.
    while (x1 - x0 > sizeX)
        x1 = std::nextafter(x1, x0);
    while (y1 - y0 > sizeY)
        y1 = std::nextafter(y1, y0);
}

void LokcLowestOverGrid::consider(KaReal x, KaReal y, KaReal z)
{
    if ((found_ && !(z < point_.z)) || !rect_.holds(x, y) || !std::isfinite(z))
        return;
    found_ = true;
    point_.set(x, y, z);
}

void LokcLowestOverGrid::addEdge(const lsVec3 &p, const lsVec3 &q)
{
    const KaReal xs[2] = {rect_.x0, rect_.x1}, ys[2] = {rect_.y0, rect_.y1};
    for (KaReal X : xs)
        if ((p.x - X) * (q.x - X) <= 0 && p.x != q.x) {
            const KaReal t = (X - p.x) / (q.x - p.x);
            consider(X, p.y + t * (q.y - p.y), p.z + t * (q.z - p.z));
        }
    for (KaReal Y : ys)
        if ((p.y - Y) * (q.y - Y) <= 0 && p.y != q.y) {
            const KaReal t = (Y - p.y) / (q.y - p.y);
            consider(p.x + t * (q.x - p.x), Y, p.z + t * (q.z - p.z));
        }
}

void LokcLowestOverGrid::addTriangle(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c)
{
    consider(a.x, a.y, a.z);
    consider(b.x, b.y, b.z);
    consider(c.x, c.y, c.z);
    addEdge(a, b);
    addEdge(b, c);
    addEdge(c, a);
    // The corner lines: (X, Y) = a + u (b - a) + v (c - a) in x, y.
    const KaReal ux = b.x - a.x, uy = b.y - a.y, vx = c.x - a.x, vy = c.y - a.y;
    const KaReal det = ux * vy - uy * vx;
    if (!(std::fabs(det) > 0))
        return; // upright: its edges hold its lowest points
    const KaReal xs[2] = {rect_.x0, rect_.x1}, ys[2] = {rect_.y0, rect_.y1};
    for (KaReal X : xs)
        for (KaReal Y : ys) {
            const KaReal u = ((X - a.x) * vy - (Y - a.y) * vx) / det;
            const KaReal v = (ux * (Y - a.y) - uy * (X - a.x)) / det;
            if (u >= 0 && v >= 0 && u + v <= 1)
                consider(X, Y, a.z + u * (b.z - a.z) + v * (c.z - a.z));
        }
}

bool LokcSphereLowestOverGrid(const lsVec3 &centre, KaReal r, const LokcGridRect &rect, lsVec3 *point)
{
    KaReal qx, qy;
    const KaReal D = groundRectDistance(rect, centre, &qx, &qy);
    if (!(D <= r))
        return false;
    point->set(qx, qy, centre.z - std::sqrt(r * r - D * D));
    return true;
}

bool LokcBoxLowestOverGrid(const lsTransform &boxInField, const lsVec3 &h, const LokcGridRect &rect, lsVec3 *point)
{
    lsVec3 corners[8];
    for (int k = 0; k < 8; ++k)
        boxInField.transformPoint(lsVec3(k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z), corners[k]);
    // The faces, each as two triangles: corner k has bit i set on the + side
    // of axis i.
    static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    LokcLowestOverGrid lowest(rect);
    for (const int *f : kFaces) {
        lowest.addTriangle(corners[f[0]], corners[f[1]], corners[f[2]]);
        lowest.addTriangle(corners[f[0]], corners[f[2]], corners[f[3]]);
    }
    if (!lowest.found())
        return false;
    *point = lowest.point();
    return true;
}

bool LokcCapsuleLowestOverGrid(const lsVec3 &a, const lsVec3 &b, KaReal r, const LokcGridRect &rect, lsVec3 *point)
{
    const lsVec3 e = b - a;
    auto distanceAt = [&](KaReal t) {
        KaReal qx, qy;
        return groundRectDistance(rect, a + e * t, &qx, &qy);
    };
    // The axis point nearest the rectangle (D is convex along the axis).
    KaReal lo = 0, hi = 1;
    for (int k = 0; k < kGroundSections && hi - lo > 1e-12; ++k) {
        const KaReal m1 = hi - kGroundGolden * (hi - lo), m2 = lo + kGroundGolden * (hi - lo);
        if (distanceAt(m1) <= distanceAt(m2))
            hi = m2;
        else
            lo = m1;
    }
    const KaReal nearest = 0.5 * (lo + hi);
    if (!(distanceAt(nearest) <= r))
        return false;
    // Where the axis comes within r of the rectangle: [from, to], found by
    // bisection from the nearest point (keeping the side within r).
    auto reach = [&](KaReal end) {
        if (distanceAt(end) <= r)
            return end;
        KaReal in = nearest, out = end;
        for (int k = 0; k < kGroundSections && std::fabs(out - in) > 1e-12; ++k) {
            const KaReal m = 0.5 * (in + out);
            (distanceAt(m) <= r ? in : out) = m;
        }
        return in;
    };
    const KaReal from = reach(0), to = reach(1);
    // The capsule's lowest z over the rectangle above axis point t.
    auto lowAt = [&](KaReal t) {
        const KaReal D = distanceAt(t);
        return a.z + e.z * t - std::sqrt(std::fmax(0.0, r * r - D * D));
    };
    lo = from;
    hi = to;
    for (int k = 0; k < kGroundSections && hi - lo > 1e-12; ++k) {
        const KaReal m1 = hi - kGroundGolden * (hi - lo), m2 = lo + kGroundGolden * (hi - lo);
        if (lowAt(m1) <= lowAt(m2))
            hi = m2;
        else
            lo = m1;
    }
    // The best of the section's end and the interval's ends.
    KaReal best = 0.5 * (lo + hi);
    for (KaReal t : {from, to})
        if (lowAt(t) < lowAt(best))
            best = t;
    const lsVec3 s = a + e * best;
    KaReal qx, qy;
    const KaReal D = groundRectDistance(rect, s, &qx, &qy);
    point->set(qx, qy, s.z - std::sqrt(std::fmax(0.0, r * r - D * D)));
    return true;
}

bool LokcCylinderLowestOverGrid(const lsVec3 &centre, const lsVec3 &axis, KaReal r, KaReal hh,
                                const LokcGridRect &rect, lsVec3 *point)
{
    // Two unit directions across the axis.
    lsVec3 u = std::fabs(axis.x) < 0.6 ? lsVec3(1, 0, 0) : lsVec3(0, 1, 0), v;
    u = u - axis * u.dot(axis);
    u.normalize();
    lsCross(axis, u, v);
    const int n = kGroundCylinderSides;
    lsVec3 top[kGroundCylinderSides], bottom[kGroundCylinderSides];
    for (int k = 0; k < n; ++k) {
        const KaReal angle = 2 * kGroundPi * k / n;
        const lsVec3 radial = (u * std::cos(angle) + v * std::sin(angle)) * r;
        top[k] = centre + axis * hh + radial;
        bottom[k] = centre - axis * hh + radial;
    }
    LokcLowestOverGrid lowest(rect);
    for (int k = 0; k < n; ++k) {
        const int next = (k + 1) % n;
        if (k > 0 && next > 0) {
            lowest.addTriangle(top[0], top[k], top[next]);
            lowest.addTriangle(bottom[0], bottom[k], bottom[next]);
        }
        lowest.addTriangle(top[k], bottom[k], bottom[next]);
        lowest.addTriangle(top[k], bottom[next], top[next]);
    }
    if (!lowest.found())
        return false;
    *point = lowest.point();
    KaReal z;
    if (groundCylinderEntry(centre, axis, r, hh, point->x, point->y, &z) && z < point->z)
        point->z = z;
    return true;
}
