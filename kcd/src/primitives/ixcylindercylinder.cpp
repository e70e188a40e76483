#include "kcd/src/primitives/ixcylindercylinder.h"

#include <cfloat>
#include <cmath>

#include "kcd/src/convex/minimize.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixprimitivecontacts.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdcylinder.h"

namespace
{

// Below this squared length a direction counts as zero.
const KaReal kTinySquare = 1e-15;

inline lsVec3 cylinderCylinderCross(const lsVec3 &a, const lsVec3 &b)
{
    lsVec3 out;
    a.cross(b, out);
    return out;
}

// v without its component along the unit vector u.
inline lsVec3 withoutComponent(const lsVec3 &v, const lsVec3 &u)
{
    return v - u * v.dot(u);
}

inline lsVec3 unit(lsVec3 v)
{
    v.normalize();
    return v;
}

// The projection extent of a cylinder (unit axis `axis`, radius r, half height
// h) on the unit direction u, written as h |axis . u| + r |side . u| with the
// side direction in the plane of axis and u: unit(axis x u) x axis, or the
// half height alone when u runs along the axis.
KaReal cylinderExtent(const lsVec3 &axis, KaReal r, KaReal h, const lsVec3 &u)
{
    const lsVec3 across = cylinderCylinderCross(axis, u);
    if (across.square_norm() < kTinySquare)
        return h;
    const lsVec3 side = cylinderCylinderCross(unit(across), axis);
    return h * std::fabs(axis.dot(u)) + r * std::fabs(side.dot(u));
}

// The kinds of candidate axis, in the order they are tried.
enum CylCylAxisKind {
    kAxisA = 1,          // A's axis
    kAxisB,              // B's axis
    kAxisPerpendicular,  // the common perpendicular of the axes
    kAxisSideACapRimB,   // A's side against B's cap rim
    kAxisSideBCapRimA,   // B's side against A's cap rim
    kAxisSideARimPointB, // A's side against B's rim point
    kAxisSideBRimPointA, // B's side against A's rim point
    kAxisRimRim,         // rim against rim
};

// The best axis so far and what its contact generation needs.
struct CylCylBest {
    int kind = 0;
    KaReal separation = -DBL_MAX;
    KaReal supportOffset = 0;
    lsVec3 u, normal;
    lsVec3 first, second; // kind-specific directions (see the table in OverlapCylCyl)
    lsVec3 point;         // the rim-against-rim midpoint
};

// How deep p lies inside the cylinder of radius shape[0] and half height
// shape[1] about z: the distance to its nearest surface, 0 on or outside it.
KaReal depthInCylinder(const lsVec3 &p, const KaReal *shape)
{
    const KaReal radial = shape[0] - std::sqrt(p.x * p.x + p.y * p.y), axial = shape[1] - std::fabs(p.z);
    // The smaller as std::fmin gives it (the second on a tie, the number where
    // one is NaN), without the library call.
    const KaReal depth = radial < axial || axial != axial ? radial : axial;
    return depth > 0 ? depth : 0;
}

// The rims as regular polygons of this many chords, for overlaps that no
// cap diameter or side line reaches.
const int kRimChords = 16;
// At most this many rim points are handed on (the deepest along the normal).
const int kRimPointRoom = 24;

// The polygon's corners on the unit circle, cos and sin of k 2 pi / kRimChords
// for k = 1 .. kRimChords - 1, evaluated once by the library's own cos and sin
// (the step is read through a volatile so that the compiler cannot fold them
// with its own arithmetic).
struct RimCorners {
    KaReal cosine[kRimChords], sine[kRimChords];
    RimCorners()
    {
        volatile KaReal stepStore = 2 * 3.14159265358979323846 / kRimChords;
        const KaReal step = stepStore;
        cosine[0] = 1;
        sine[0] = 0;
        for (int k = 1; k < kRimChords; ++k) {
            cosine[k] = std::cos(k * step);
            sine[k] = std::sin(k * step);
        }
    }
};
// Made on first use, so that no load order of the library's statics can
// see the table before it is filled.
const RimCorners &rimCorners()
{
    static const RimCorners corners;
    return corners;
}

// Appends both ends of the part of the chord from p to q inside the cylinder
// of radius R and half height H about z (emitCylinderClipEnds over [-1, 1] of
// the segment (p + q) / 2 + t (q - p) / 2). A chord whose ends both lie
// beyond one cap plane, by more than rounding can move them, has nothing
// inside and is passed over before the clip's arithmetic.
inline void clipChord(lsVec3 *&cursor, const lsVec3 &p, const lsVec3 &q, KaReal R, KaReal H)
{
    const KaReal margin = 1e-9 * (std::fabs(p.z) + std::fabs(q.z) + H);
    const KaReal low = p.z < q.z ? p.z : q.z, high = p.z < q.z ? q.z : p.z;
    if (low - H > margin || -high - H > margin)
        return;
    emitCylinderClipEnds(cursor, (p + q) * 0.5, (q - p) * 0.5, R, H, -1, 1);
}

// Appends the chords of the rims of cylinder X (centre o, unit axis z, unit
// axes x, y across it, radius r, half height h), each clipped to the cylinder
// of radius R and half height H about the frame's z axis: both ends of each
// clipped chord. A chord of a rim lies in X's cap, so every point lies in
// both cylinders.
void clipRimChords(lsVec3 *&cursor, const lsVec3 &o, const lsVec3 &x, const lsVec3 &y, const lsVec3 &z, KaReal r,
                   KaReal h, KaReal R, KaReal H)
{
    const RimCorners &corners = rimCorners();
    for (int cap = -1; cap <= 1; cap += 2) {
        const lsVec3 centre = o + z * (cap * h);
        const lsVec3 first = centre + x * r;
        lsVec3 previous = first;
        for (int k = 1; k < kRimChords; ++k) {
            const lsVec3 next = centre + x * (r * corners.cosine[k]) + y * (r * corners.sine[k]);
            clipChord(cursor, previous, next, R, H);
            previous = next;
        }
        clipChord(cursor, previous, first, R, H);
    }
}

// When no cap diameter or side line of either cylinder reaches the other
// (rims crossing each other or the other's side), the rims' chords clipped
// to the other cylinder: appends the kRimPointRoom points lowest along n
// (the deepest).
void GenerateRimChordPoints(lsVec3 **cursor, const lsTransform &T, KaReal rA, KaReal hA, KaReal rB, KaReal hB,
                            const lsVec3 &n)
{
    lsVec3 points[8 * kRimChords];
    lsVec3 *local = points;
    clipRimChords(local, T.translation(), T.axis(0), T.axis(1), T.axis(2), rB, hB, rA, hA);
    lsVec3 *const ofA = local;
    lsVec3 centre, x, y, z;
    T.inverseTransformPoint(lsVec3(0, 0, 0), centre);
    T.inverseRotate(lsVec3(1, 0, 0), x);
    T.inverseRotate(lsVec3(0, 1, 0), y);
    T.inverseRotate(lsVec3(0, 0, 1), z);
    clipRimChords(local, centre, x, y, z, rA, hA, rB, hB);
    for (lsVec3 *p = ofA; p < local; ++p)
        T.transformPoint(*p, *p);
    const int count = static_cast<int>(local - points);
    // Selection of the deepest, each point's height along n taken once.
    KaReal height[8 * kRimChords];
    for (int i = 0; i < count; ++i)
        height[i] = points[i].dot(n);
    for (int kept = 0; kept < count && kept < kRimPointRoom; ++kept) {
        int lowest = kept;
        for (int i = kept + 1; i < count; ++i)
            if (height[i] < height[lowest])
                lowest = i;
        **cursor = points[lowest];
        ++*cursor;
        points[lowest] = points[kept];
        height[lowest] = height[kept];
    }
}

} // namespace

void OrthogonalDirectionPair(lsVec3 &first, lsVec3 &second, const lsVec3 &a, const lsVec3 &o, const lsVec3 &p)
{
    second = cylinderCylinderCross(a, o);
    if (second.square_norm() < kTinySquare) {
        second = cylinderCylinderCross(a, p);
        if (second.square_norm() < kTinySquare) {
            int k = 0;
            if (a[1] < a[k])
                k = 1;
            if (a[2] < a[k])
                k = 2;
            lsVec3 e(0, 0, 0);
            e[k] = 1;
            second = cylinderCylinderCross(a, e);
        }
    }
    second.normalize();
    first = cylinderCylinderCross(second, a);
}

KaReal RimRimObjective(const KaReal *angles, void *inputs)
{
    const LokcRimRimInputs &in = *static_cast<const LokcRimRimInputs *>(inputs);
    const KaReal cA = std::cos(angles[0]), sA = std::sin(angles[0]);
    const KaReal cB = std::cos(angles[1]), sB = std::sin(angles[1]);
    return in.rB * (in.Fbx * cB + in.Fby * sB) - in.rA * (in.Ex * cA + in.Ey * sA) -
           in.rA * in.rB * (cA * (in.bxx * cB + in.byx * sB) + sA * (in.bxy * cB + in.byy * sB));
}

void RimRimGradient(KaReal *gradient, const KaReal *angles, void *inputs)
{
    const LokcRimRimInputs &in = *static_cast<const LokcRimRimInputs *>(inputs);
    const KaReal cA = std::cos(angles[0]), sA = std::sin(angles[0]);
    const KaReal cB = std::cos(angles[1]), sB = std::sin(angles[1]);
    gradient[0] = -in.rA * (-in.Ex * sA + in.Ey * cA) -
                  in.rA * in.rB * (-sA * (in.bxx * cB + in.byx * sB) + cA * (in.bxy * cB + in.byy * sB));
    gradient[1] = in.rB * (-in.Fbx * sB + in.Fby * cB) -
                  in.rA * in.rB * (cA * (-in.bxx * sB + in.byx * cB) + sA * (-in.bxy * sB + in.byy * cB));
}

void GenerateCylinderPairPoints(lsVec3 **cursor, const lsTransform &T, KaReal rA, KaReal hA, const lsVec3 &WA,
                                const lsVec3 &VA, bool generateA, KaReal rB, KaReal hB, const lsVec3 &WB,
                                const lsVec3 &VB, bool generateB)
{
    // B's lines in A's frame, clipped against A.
    if (generateB) {
        const lsVec3 c = T.translation();
        const lsVec3 b = T.axis(2);
        const lsVec3 diameter = WB * rB;
        emitCylinderClipInterior(*cursor, c + b * hB, diameter, rA, hA, -1, 1);
        emitCylinderClipInterior(*cursor, c - b * hB, diameter, rA, hA, -1, 1);
        const lsVec3 along = b * hB;
        emitCylinderClipEnds(*cursor, c + WB * rB, along, rA, hA, -1, 1);
        emitCylinderClipEnds(*cursor, c - WB * rB, along, rA, hA, -1, 1);
        emitCylinderClipEnds(*cursor, c + VB * rB, along, rA, hA, -1, 1);
        emitCylinderClipEnds(*cursor, c - VB * rB, along, rA, hA, -1, 1);
    }
    // A's lines in B's frame, clipped against B, then carried back.
    if (generateA) {
        lsVec3 centre, axis, W, V;
        T.inverseTransformPoint(lsVec3(0, 0, 0), centre);
        T.inverseRotate(lsVec3(0, 0, 1), axis);
        T.inverseRotate(WA, W);
        T.inverseRotate(VA, V);
        lsVec3 points[12];
        lsVec3 *local = points;
        const lsVec3 diameter = W * rA;
        emitCylinderClipInterior(local, centre + axis * hA, diameter, rB, hB, -1, 1);
        emitCylinderClipInterior(local, centre - axis * hA, diameter, rB, hB, -1, 1);
        const lsVec3 along = axis * hA;
        emitCylinderClipEnds(local, centre + W * rA, along, rB, hB, -1, 1);
        emitCylinderClipEnds(local, centre - W * rA, along, rB, hB, -1, 1);
        emitCylinderClipEnds(local, centre + V * rA, along, rB, hB, -1, 1);
        emitCylinderClipEnds(local, centre - V * rA, along, rB, hB, -1, 1);
        for (lsVec3 *p = points; p < local; ++p) {
            T.transformPoint(*p, **cursor);
            ++*cursor;
        }
    }
}

bool OverlapCylCyl(KaReal *separation, lsVec3 *normal, KaReal *supportOffset, lsVec3 **cursor, uint16_t *dims,
                   KaReal tolerance, KaReal rA, KaReal hA, KaReal rB, KaReal hB, const lsTransform &T)
{
    const lsVec3 ez(0, 0, 1);
    const lsVec3 c = T.translation();
    const lsVec3 bx = T.axis(0), by = T.axis(1), b = T.axis(2);

    // 1. Common directions.
    const bool parallelAxes = cylinderCylinderCross(ez, b).square_norm() < kTinySquare;
    lsVec3 d, w;
    if (parallelAxes) {
        d.set(0, 1, 0);
        w.set(1, 0, 0);
    } else {
        d = unit(cylinderCylinderCross(b, ez));
        w = cylinderCylinderCross(d, b);
    }

    CylCylBest best;
    bool separated = false;
    // Tries the axis u with the two extents; true once the shapes are known
    // to be separated. The first axis always becomes the best; a later one
    // only with a strictly larger separation.
    auto consider = [&](int kind, const lsVec3 &u, KaReal extentA, KaReal extentB, const lsVec3 &first,
                        const lsVec3 &second, const lsVec3 &point) {
        const KaReal N = c.dot(u);
        const KaReal s = std::fabs(N) - (extentA + extentB);
        if (best.kind != 0 && !(s > best.separation))
            return false;
        best.kind = kind;
        best.separation = s;
        best.supportOffset = extentB - std::fabs(N);
        best.u = u;
        best.normal = N > 0 ? -u : u;
        best.first = first;
        best.second = second;
        best.point = point;
        if (s > tolerance) {
            separated = true;
            return true;
        }
        return false;
    };
    const lsVec3 none(0, 0, 0);

    // 2. The candidate axes in their fixed order, until one separates.
    [&] {
        // 2.1 A's axis.
        if (consider(kAxisA, ez, hA, hB * std::fabs(b.z) + rB * std::fabs(w.z), none, none, none))
            return;

        // 2.2 B's axis.
        {
            lsVec3 g, k;
            if (parallelAxes) {
                g = by;
                k = bx;
            } else {
                g = unit(cylinderCylinderCross(ez, b));
                k = cylinderCylinderCross(g, ez);
            }
            if (consider(kAxisB, b, hA * std::fabs(b.z) + rA * std::fabs(k.dot(b)), hB, k, g, none))
                return;
        }

        // 2.3 The common perpendicular.
        {
            lsVec3 u;
            bool use = true;
            if (parallelAxes) {
                u.set(c.x, c.y, 0);
                use = u.square_norm() >= kTinySquare;
            } else {
                u = cylinderCylinderCross(ez, b);
            }
            if (use && consider(kAxisPerpendicular, unit(u), rA, rB, none, none, none))
                return;
        }

        {
            // 2.4 A's side against B's cap rim: the cap of B nearer A's axis.
            const KaReal y0 = c.dot(b) - c.z * b.z;
            lsVec3 E;
            KaReal Y;
            if (y0 > 0) {
                E = c - b * hB;
                Y = c.dot(b) - hB;
            } else {
                E = c + b * hB;
                Y = c.dot(b) + hB;
            }
            if (std::fabs(b.z) > 1e-8) {
                // From the cap centre to where A's axis meets the cap's plane.
                lsVec3 G = lsVec3(0, 0, Y / b.z) - E;
                G.normalize();
                G = G * rB;
                G.z = 0;
                if (G.square_norm() > kTinySquare) {
                    const lsVec3 u = unit(G);
                    lsVec3 w1 = cylinderCylinderCross(b, u);
                    if (w1.square_norm() > kTinySquare) {
                        w1.normalize();
                        const lsVec3 w2 = cylinderCylinderCross(w1, b);
                        if (consider(kAxisSideACapRimB, u, rA, hB * std::fabs(b.dot(u)) + rB * std::fabs(w2.dot(u)), w2,
                                     w1, none))
                            return;
                    }
                }
            }

            // 2.5 B's side against A's cap rim.
            {
                const KaReal y1 = b.z * Y - c.z;
                const lsVec3 EA(0, 0, y1 > 0 ? -hA : hA);
                if (std::fabs(b.z) > 1e-8) {
                    const KaReal t = (EA.z - c.z) / b.z;
                    lsVec3 G = c + b * t - EA;
                    G.normalize();
                    G = withoutComponent(G * rA, b);
                    if (G.square_norm() > kTinySquare) {
                        const lsVec3 u = unit(G);
                        lsVec3 k1 = cylinderCylinderCross(ez, u);
                        if (k1.square_norm() > kTinySquare) {
                            k1.normalize();
                            const lsVec3 k2 = cylinderCylinderCross(k1, ez);
                            if (consider(kAxisSideBCapRimA, u, hA * std::fabs(u.z) + rA * std::fabs(k2.dot(u)), rB, k2,
                                         k1, none))
                                return;
                        }
                    }
                }
            }

            // 2.6 A's side against B's rim point: the rim point of that cap
            // towards A's axis.
            {
                lsVec3 G = -E;
                G.z = 0;
                G = withoutComponent(G, b);
                if (G.square_norm() > kTinySquare) {
                    const lsVec3 l = unit(G);
                    const lsVec3 X = cylinderCylinderCross(b, l);
                    G = E + l * rB;
                    G.z = 0;
                    if (G.square_norm() > kTinySquare) {
                        const lsVec3 u = unit(G);
                        if (consider(kAxisSideARimPointB, u, rA, cylinderExtent(b, rB, hB, u), l,
                                     X, none))
                            return;
                    }
                }
            }

            // 2.7 B's side against A's rim point.
            {
                const KaReal y1 = b.z * Y - c.z;
                const lsVec3 EA(0, 0, y1 > 0 ? -hA : hA);
                lsVec3 G = withoutComponent(c - EA, b);
                G.z = 0;
                if (G.square_norm() > kTinySquare) {
                    const lsVec3 h = unit(G);
                    const lsVec3 ezh = cylinderCylinderCross(ez, h);
                    G = withoutComponent(h * rA + EA - c, b);
                    if (G.square_norm() > kTinySquare) {
                        const lsVec3 u = unit(G);
                        if (consider(kAxisSideBRimPointA, u, cylinderExtent(ez, rA, hA, u), rB, h, ezh,
                                     none))
                            return;
                    }
                }
            }
        }

        // 2.8 Rim against rim, from the nearest pair of cap centres.
        {
            KaReal nearest = DBL_MAX, Z = 0, a = 0;
            for (int i = 0; i < 2; ++i) {
                const KaReal zB = i == 0 ? -hB : hB;
                for (int j = 0; j < 2; ++j) {
                    const KaReal zA = j == 0 ? -hA : hA;
                    const KaReal distance = (c + b * zB - lsVec3(0, 0, zA)).square_norm();
                    if (distance < nearest) {
                        nearest = distance;
                        Z = zB;
                        a = zA;
                    }
                }
            }
            const lsVec3 E = c + b * Z;
            const lsVec3 K = lsVec3(0, 0, a) - c;
            // sqrt(fmax(0, 1 - b_z^2)) without the library call to fmax.
            const KaReal cosine2 = 1 - b.z * b.z;
            const KaReal sine = std::sqrt(cosine2 < 0 || cosine2 != cosine2 ? 0.0 : cosine2);
            const bool skip = hA > std::fabs(E.z) || std::fabs(E.z - a) < rB * sine || hB > std::fabs(K.dot(b)) ||
                              std::fabs(K.dot(b) - Z) < rA * sine;
            if (!skip) {
                const lsVec3 F = E - lsVec3(0, 0, a);
                LokcRimRimInputs inputs;
                inputs.Ex = E.x;
                inputs.Ey = E.y;
                inputs.Fbx = F.dot(bx);
                inputs.Fby = F.dot(by);
                inputs.bxx = bx.x;
                inputs.bxy = bx.y;
                inputs.byx = by.x;
                inputs.byy = by.y;
                inputs.rA = rA;
                inputs.rB = rB;
                // The search from (0, 0), and a second one from the rim points
                // that face each other across the cap centres; the lower wins.
                KaReal angles[2] = {0, 0};
                KaReal value =
                    MinimizeConjugateGradient(2, angles, 0.001, 0.001, RimRimObjective, RimRimGradient, &inputs);
                KaReal facing[2] = {std::atan2(E.y, E.x), std::atan2(-inputs.Fby, -inputs.Fbx)};
                const KaReal facingValue =
                    MinimizeConjugateGradient(2, facing, 0.001, 0.001, RimRimObjective, RimRimGradient, &inputs);
                if (facingValue < value) {
                    value = facingValue;
                    angles[0] = facing[0];
                    angles[1] = facing[1];
                }
                const lsVec3 pA(rA * std::cos(angles[0]), rA * std::sin(angles[0]), a);
                const lsVec3 pB = c + bx * (rB * std::cos(angles[1])) + by * (rB * std::sin(angles[1])) + b * Z;
                lsVec3 u = pB - pA;
                if (u.square_norm() > kTinySquare) {
                    u.normalize();
                    const lsVec3 midpoint = (pA + pB) * 0.5;
                    if (consider(kAxisRimRim, u, cylinderExtent(ez, rA, hA, u), cylinderExtent(b, rB, hB, u), none,
                                 none, midpoint))
                        return;
                }
            }
        }
    }();

    *separation = best.separation;
    *supportOffset = best.supportOffset;
    if (separated)
        return false;

    // 3. Contact generation by the best axis.
    *normal = best.normal;
    lsVec3 *start = *cursor;
    lsVec3 WA, VA, WB, VB;
    switch (best.kind) {
    case kAxisA:
        *dims = 0x0002;
        OrthogonalDirectionPair(WA, VA, ez, b, c);
        WB = w;
        VB = d;
        break;
    case kAxisB:
        *dims = 0x0200;
        WA = best.first;  // k
        VA = best.second; // g
        OrthogonalDirectionPair(WB, VB, b, ez, c);
        break;
    case kAxisPerpendicular:
        *dims = 0x0303;
        OrthogonalDirectionPair(WA, VA, ez, b, c);
        OrthogonalDirectionPair(WB, VB, b, ez, c);
        break;
    case kAxisSideACapRimB:
        *dims = 0x0303;
        WA = best.u;
        VA = cylinderCylinderCross(ez, best.u);
        WB = best.first;  // w2
        VB = best.second; // w1
        break;
    case kAxisSideBCapRimA:
        *dims = 0x0303;
        WA = best.first;  // k2
        VA = best.second; // k1
        WB = best.u;
        VB = cylinderCylinderCross(b, best.u);
        break;
    case kAxisSideARimPointB:
        *dims = 0x0103;
        OrthogonalDirectionPair(WA, VA, ez, best.u, c);
        WB = best.first;  // l
        VB = best.second; // X
        break;
    case kAxisSideBRimPointA:
        *dims = 0x0301;
        WA = best.first;  // h
        VA = best.second; // e_z x h
        OrthogonalDirectionPair(WB, VB, b, best.u, c);
        break;
    default: // rim against rim: the midpoint of the nearest rim points only
        *dims = 0x0000;
        **cursor = best.point;
        ++*cursor;
        return true;
    }
    GenerateCylinderPairPoints(cursor, T, rA, hA, WA, VA, true, rB, hB, WB, VB, true);
    if (*cursor == start && best.separation < 0)
        GenerateRimChordPoints(cursor, T, rA, hA, rB, hB, best.normal);
    return *cursor > start;
}

int LokcCylinderCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    // The models' fields are read directly (a pair's models are never null);
    // the shared frame helper runs only to report a missing transform.
    result->contactCount = 0;
    result->groupCount = 0;
    LokcModel *model1 = pair->model1, *model2 = pair->model2;
    if (!model1->mGlobalTM || !model2->mGlobalTM) {
        const lsTransform *T1, *T2;
        KaReal tolerance;
        LokcPrimitivePairFrames(pair, &model1, &model2, &T1, &T2, &tolerance);
        return 0;
    }
    const lsTransform *T1 = lsTransformFromMatrix(model1->mGlobalTM);
    const lsTransform *T2 = lsTransformFromMatrix(model2->mGlobalTM);
    const KaReal tolerance = model1->mContactTolerance + model2->mContactTolerance;
    LokcGeometry *A = model1->mGeometry;
    LokcGeometry *B = model2->mGeometry;
    lsTransform T;
    T.multiply(*T2, *T1);

    lsVec3 points[kLokcPrimitiveCandidateCount];
    lsVec3 *cursor = points;
    const KaReal shapeA[2] = {LokcCylinderGetRadius(A), LokcCylinderGetHalfHeight(A)};
    const KaReal rB = LokcCylinderGetRadius(B), hB = LokcCylinderGetHalfHeight(B);
    LokcPrimitiveAxisResult axis;
    axis.T1 = T1;
    axis.depthInFirst = depthInCylinder;
    axis.firstShape = shapeA;
    axis.size = T.translation().norm() + shapeA[0] + shapeA[1] + rB + hB;
    if (!OverlapCylCyl(&axis.separation, &axis.normal, &axis.supportOffset, &cursor, &axis.dims, tolerance, shapeA[0],
                       shapeA[1], rB, hB, T))
        return 0;

    const LokcRequest *request = pair->request;
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "CylinderCylinder");
        return 0;
    }
    const int n =
        request->contactMaxCount < result->contactMaxCount ? request->contactMaxCount : result->contactMaxCount;
    if (n <= 0)
        return 1;
    // Every candidate before the reduction, which keeps the deepest: a walk
    // that stopped at the capacity kept the first ones instead.
    return LokcPrimitiveKeepCandidates(result, axis, points, static_cast<int>(cursor - points), false) > 0;
}

int LokcCylinderCylinderSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    LokcGeometry *A = LokcModelGetGeometry(pair->model1);
    LokcGeometry *B = LokcModelGetGeometry(pair->model2);
    const KaReal rA = LokcCylinderGetRadius(A), hA = LokcCylinderGetHalfHeight(A);
    const KaReal rB = LokcCylinderGetRadius(B), hB = LokcCylinderGetHalfHeight(B);
    const KaVector3 extentsA = {rA, rA, hA + rA};
    const KaVector3 extentsB = {rB, rB, hB + rB};
    return LokcGenericSafeTime(pair, timeStep, extentsA, extentsB, result);
}

int LokcCylinderCylinderRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCylinderCylinderIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcCylinderCylinderSafeTime;
    LokcInteractionTableSetElement(LokcCylinderGetTypeId(), LokcCylinderGetTypeId(), &interactions, nullptr);
    return 1;
}
