#include "kcd/src/primitives/ixdeepestpoint.h"

#include <algorithm>
#include <cmath>

#include "kcd/src/primitives/ixclipsegment.h"

namespace {

const KaReal kSearchMargin = 1e-7;
const int kSearchEvaluations = 16;
const int kSearchReversals = 5;
// clipSegmentToCylinder's thresholds: a direction with |d_xy|^2 below the
// first runs along the axis, one with |d_z| below the second across it.
const KaReal kRadialParallelSquared = 1e-16;
const KaReal kAxialParallel = 1e-8;

// clipSegmentToBox slab by slab with the components named, so that the
// searches' many clips need no indexing of the vectors.
inline bool clipToBox(KaReal &tmin, KaReal &tmax, const lsVec3 &start, const lsVec3 &d, const lsVec3 &invD,
                      const lsVec3 &h)
{
    return LokcClipSlab(tmin, tmax, start.x, d.x, invD.x, h.x) &&
           LokcClipSlab(tmin, tmax, start.y, d.y, invD.y, h.y) &&
           LokcClipSlab(tmin, tmax, start.z, d.z, invD.z, h.z);
}

// The exit parameter tau of the line from x along -normal S (x's depth is
// tau S), or false when the line misses the solid or does not enter it
// (tau <= floor).
struct BoxDepth {
    const lsVec3 &r;
    lsVec3 d, invD;
    KaReal S;
    bool operator()(const lsVec3 &x, KaReal floor, KaReal &tau) const
    {
        KaReal t0 = -1, t1 = 1;
        if (!clipToBox(t0, t1, x, d, invD, r) || t1 <= floor)
            return false;
        tau = t1;
        return true;
    }
};

// The cylinder's depth line: clipSegmentToCylinder over [-1, 1] with the
// terms of the line's one direction (|d_xy|^2, its multiples, whether it is
// parallel to the axis or to the caps) taken once per search instead of once
// per point: the same arithmetic on the same numbers. The side bounds t where
// |x_xy + t d_xy|^2 <= R^2 (between the roots of a t^2 + b t + c), the caps
// where |x_z + t d_z| <= H.
struct CylinderDepth {
    KaReal R, H;
    lsVec3 d;
    KaReal S;
    KaReal twoA, fourA, RR;
    bool alongAxis, acrossAxis;
    CylinderDepth(KaReal radius, KaReal halfHeight, const lsVec3 &direction, KaReal reach)
        : R(radius), H(halfHeight), d(direction), S(reach)
    {
        const KaReal a = d.x * d.x + d.y * d.y;
        twoA = 2 * a;
        fourA = 4 * a;
        RR = R * R;
        alongAxis = a < kRadialParallelSquared;
        acrossAxis = d.z > -kAxialParallel && d.z < kAxialParallel;
    }
    bool operator()(const lsVec3 &x, KaReal floor, KaReal &tau) const
    {
        KaReal tmin = -1, tmax = 1;
        const KaReal c = x.x * x.x + x.y * x.y - RR;
        if (alongAxis) {
            if (c > 0)
                return false;
        } else {
            const KaReal b = 2 * (x.x * d.x + x.y * d.y);
            const KaReal disc = b * b - fourA * c;
            if (disc < 0)
                return false;
            const KaReal root = std::sqrt(disc);
            const KaReal t0 = (-b - root) / twoA, t1 = (-b + root) / twoA;
            if (t0 > tmin)
                tmin = t0;
            if (t1 < tmax)
                tmax = t1;
            if (tmin > tmax)
                return false;
        }
        if (acrossAxis) {
            if (x.z > H || x.z < -H)
                return false;
        } else {
            KaReal t0 = (-H - x.z) / d.z;
            KaReal t1 = (H - x.z) / d.z;
            if (t0 > t1) {
                const KaReal swap = t0;
                t0 = t1;
                t1 = swap;
            }
            if (t0 > tmin)
                tmin = t0;
            if (t1 < tmax)
                tmax = t1;
        }
        if (!(tmin <= tmax) || tmax <= floor)
            return false;
        tau = tmax;
        return true;
    }
};

void append(lsVec3 *&points, KaReal *&separations, const lsVec3 &x, KaReal separation)
{
    *points++ = x;
    *separations++ = separation;
}

// The search compares the depths scaled by the depth factor, as it always
// has, but the point found is reported with its own depth -tau S: the factor
// chooses nothing (it scales every depth alike), and reporting 0.9999 of the
// depth put the point 1e-4 of it deeper in the solid than its separation said.
template <class Depth>
void search(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e, KaReal a, KaReal b,
            const Depth &depth)
{
    const KaReal lo = a + kSearchMargin, hi = b - kSearchMargin;
    KaReal t = lo, step = (b - a) / 4, best = 0, bestDepth = 0;
    lsVec3 bestPoint(0, 0, 0);
    bool recorded = false;
    int reversals = 0;
    for (int k = 0; k < kSearchEvaluations; ++k) {
        const lsVec3 x = P + e * t;
        KaReal tau = 0;
        const bool ok = depth(x, 0, tau);
        const KaReal separation = ok ? -tau * depth.S * kLokcDeepestPointDepthFactor : 0;
        if (ok && separation < best) {
            best = separation;
            bestDepth = -tau * depth.S;
            bestPoint = x;
            recorded = true;
        } else if (recorded) {
            step = -step / 2;
            if (++reversals >= kSearchReversals)
                break;
        }
        t = std::min(std::max(t + step, lo), hi);
    }
    if (recorded)
        append(points, separations, bestPoint, bestDepth);
}

} // namespace

LokcBoxDepthLine::LokcBoxDepthLine(const lsVec3 &r, const lsVec3 &normal)
    : halfExtents(r), S(r.x + r.y + r.z), down(normal * -S), invDown(LokcClipReciprocal(down))
{
}

void deepestPointInBox(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e,
                       const lsVec3 &halfExtents, const lsVec3 &normal)
{
    deepestPointInBox(points, separations, P, e, LokcBoxDepthLine(halfExtents, normal));
}

void deepestPointInBox(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e,
                       const LokcBoxDepthLine &line)
{
    const lsVec3 &halfExtents = line.halfExtents;
    const BoxDepth depth{halfExtents, line.down, line.invDown, line.S};
    const bool startInside = P.x > -halfExtents.x && P.x < halfExtents.x && P.y > -halfExtents.y &&
                             P.y < halfExtents.y && P.z > -halfExtents.z && P.z < halfExtents.z;
    KaReal t0 = 0, t1 = 1;
    if (clipToBox(t0, t1, P, e, LokcClipReciprocal(e), halfExtents)) {
        bool searchClipped = false;
        const KaReal ends[2] = {t0, t1};
        const bool cut[2] = {t0 > 0, t1 < 1};
        for (int k = 0; k < 2; ++k) {
            if (!cut[k])
                continue;
            const lsVec3 x = P + e * ends[k];
            KaReal tau = 0, separation = 0;
            if (depth(x, 1e-14, tau))
                separation = -tau * line.S;
            else
                searchClipped = true;
            append(points, separations, x, separation);
        }
        if (searchClipped)
            search(points, separations, P, e, t0, t1, depth);
        // An edge that the box's faces do not cut, its start strictly
        // inside, lies within the box: the box's faces give no point of it,
        // so its deepest point is searched over the whole edge (a triangle
        // lying in the middle of a larger box would otherwise give none).
        else if (!cut[0] && !cut[1] && startInside)
            search(points, separations, P, e, 0, 1, depth);
        return;
    }
    if (startInside)
        search(points, separations, P, e, 0, 1, depth);
}

void deepestPointInCylinder(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e, KaReal R,
                            KaReal H, const lsVec3 &normal)
{
    KaReal t0 = 0, t1 = 1;
    int e0, e1;
    const bool clipped = clipSegmentToCylinder(t0, t1, P, e, R, H, e0, e1);
    deepestPointInCylinder(points, separations, P, e, R, H, normal, clipped, t0, t1);
}

void deepestPointInCylinder(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e, KaReal R,
                            KaReal H, const lsVec3 &normal, bool clipped, KaReal t0, KaReal t1)
{
    if (!deepestPointInCylinderSearches(clipped, t0, t1))
        return;
    const KaReal S = R + H;
    const CylinderDepth depth(R, H, normal * -S, S);
    search(points, separations, P, e, t0, t1, depth);
}
