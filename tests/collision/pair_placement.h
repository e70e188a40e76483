#ifndef PAIR_PLACEMENT_H
#define PAIR_PLACEMENT_H

// Placements of two test shapes (shape_catalogue.h) for the property test and
// the narrow-phase benchmark: model 2 at random, model 1 brought along a
// direction u from it to a distance or depth found by bisection on the
// independent distance (reference_distance.h). Kinds: 0 separated beyond the
// tolerance, 1 within the tolerance, 2 touching, 3 penetrating by 1 to 10 cm,
// 4 near-degenerate (quarter-turn rotations, axis-aligned approach, then one
// of kinds 1 to 3 with a shallow depth).

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

namespace collisiontest {

// The interaction-table element of types (a, b) when it is a pair test these
// suites run: not the swapped half, with an intersect function, both types
// registered; null otherwise.
inline LokcInteractionTableElement *testedPair(int a, int b)
{
    LokcInteractionTableElement *element = LokcInteractionTableGetElement(a, b);
    if (element->swap || !element->interactions.intersectFn)
        return nullptr;
    if (!LokcGeometryTypeIsRegistered(a) || !LokcGeometryTypeIsRegistered(b))
        return nullptr;
    return element;
}

// "TypeA-TypeB", the name the suites give a pair kind.
inline std::string pairKindName(int a, int b)
{
    return std::string(LokcGeometryTypeGetName(a)) + "-" + LokcGeometryTypeGetName(b);
}

// A random request (1, 2, 4 or 8 contacts; 0, 2 or 4 per normal group; face
// normals first or not) and a result capacity around its count, drawn in
// that order from `rng`; returns the capacity.
inline int randomRequest(std::mt19937 &rng, LokcRequest &request)
{
    LokcRequestInit(&request);
    const int counts[4] = {1, 2, 4, 8};
    request.contactMaxCount = counts[std::uniform_int_distribution<int>(0, 3)(rng)];
    request.groupMaxCount = std::uniform_int_distribution<int>(0, 2)(rng) * 2;
    request.faceNormalsFirst = std::uniform_int_distribution<int>(0, 1)(rng);
    const int capacities[4] = {request.contactMaxCount, request.contactMaxCount + 4, 16,
                               std::max(1, request.contactMaxCount - 1)};
    return capacities[std::uniform_int_distribution<int>(0, 3)(rng)];
}

inline lsTransform rotation(const lsVec3 &axis, KaReal angle)
{
    KaMatrix4 tm;
    lsVec3 a = axis;
    a.normalize();
    kcdtest::rotationAbout(tm, a.x, a.y, a.z, angle);
    return lsTransform(tm);
}

// A rotation taking the unit vector `from` to the unit vector `to`.
inline lsTransform turning(const lsVec3 &from, const lsVec3 &to)
{
    lsVec3 axis;
    from.cross(to, axis);
    const KaReal c = std::max(-1.0, std::min(1.0, from.dot(to)));
    if (axis.norm() < 1e-12) {
        if (c > 0)
            return rotation(lsVec3(0, 0, 1), 0);
        lsVec3 other = std::fabs(from.x) < 0.9 ? lsVec3(1, 0, 0) : lsVec3(0, 1, 0);
        from.cross(other, axis);
    }
    return rotation(axis, std::acos(c));
}

inline lsVec3 randomUnit(std::mt19937 &rng)
{
    std::normal_distribution<KaReal> g;
    lsVec3 v(g(rng), g(rng), g(rng));
    v.normalize();
    return v;
}

inline void setRotation(KaReal *tm, const lsTransform &R)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            tm[4 * i + j] = R.m[i][j];
}

inline lsVec3 rotate(const KaReal *tm, const lsVec3 &v)
{
    lsVec3 out;
    lsTransform(tm).transformVector(v, out);
    return out;
}

// A rotation for the near-degenerate placements: a quarter turn about an axis
// (or none).
inline lsTransform alignedRotation(std::mt19937 &rng)
{
    const int k = std::uniform_int_distribution<int>(0, 3)(rng);
    const lsVec3 axes[3] = {lsVec3(1, 0, 0), lsVec3(0, 1, 0), lsVec3(0, 0, 1)};
    return rotation(axes[std::uniform_int_distribution<int>(0, 2)(rng)], k * M_PI / 2);
}

// Places model 2 at random and model 1 along a direction u from it, at the
// distance or depth the placement kind asks for; returns the independent
// distance at the placement.
// Halvings of an offset search (a few metres): to 1e-8 m, or to 1e-6 m in
// the sanitized configuration.
#ifdef ZK_DEBUG
const int kBisections = 22;
#else
const int kBisections = 29;
#endif

struct Placer {
    TestShape &A, &B;
    std::mt19937 &rng;
    lsVec3 base, u;
    lsTransform RA;
    int kind = 0; // the placement made (a near-degenerate one is one of kinds 1 to 3)
    KaReal scale = 1;      // lengths of the placement: offsets, distances and depths scale with it
    KaReal deepest = 0;    // > 0: penetrations reach this share of the smaller reach, not 1 to 10 cm

    // Model 1's transform with its anchor at base + s u (m).
    KaReal *moveTo(KaReal s)
    {
        lsVec3 anchor;
        RA.transformVector(A.anchor(), anchor);
        const lsVec3 t = base + u * s - anchor;
        KaReal *tm = A.transform();
        tm[12] = t.x;
        tm[13] = t.y;
        tm[14] = t.z;
        return tm;
    }

    KaReal distanceAt(KaReal s, KaReal floor = 0)
    {
        return modelDistance(A.pieces(), moveTo(s), B.pieces(), B.transform(), floor);
    }

    // Whether the shapes at s are farther apart than `floor` by the
    // projections' search (modelFartherThan: distanceAt(s, floor) > floor
    // but for its exact value against a half-space), decided without
    // measuring the distance once it is plainly above the floor.
    bool fartherAt(KaReal s, KaReal floor)
    {
        return modelFartherThan(A.pieces(), moveTo(s), B.pieces(), B.transform(), floor);
    }

    KaReal place(int asked, KaReal tolerance)
    {
        kind = asked;
        std::uniform_real_distribution<KaReal> unit(0, 1), offset(-2 * scale, 2 * scale);
        const bool aligned = kind == 4;
        // Model 2.
        KaReal *tb = B.transform();
        if (aligned) {
            setRotation(tb, alignedRotation(rng));
        } else {
            kcdtest::randomRigid(rng, tb);
        }
        tb[12] = offset(rng);
        tb[13] = offset(rng);
        tb[14] = offset(rng);
        lsTransform(tb).transformPoint(B.anchor(), base);
        // The direction of approach.
        if (B.hasNormal()) {
            u = rotate(tb, B.normal());
            if (!aligned) {
                lsVec3 side;
                u.cross(randomUnit(rng), side);
                if (side.norm() > 1e-9)
                    u = rotate(rotation(side, 0.5 * unit(rng)).elements(), u);
            }
        } else if (aligned) {
            u = rotate(tb, lsVec3(0, 0, 1)) * (unit(rng) < 0.5 ? -1.0 : 1.0);
        } else {
            u = randomUnit(rng);
        }
        // Model 1's rotation: a surface faces model 2.
        if (A.hasNormal()) {
            RA.compose(turning(A.normal(), -u), rotation(-u, aligned ? 0 : 2 * M_PI * unit(rng)).elements());
        } else if (aligned) {
            RA = lsTransform(tb);
            if (unit(rng) < 0.5)
                RA.compose(alignedRotation(rng), tb);
        } else {
            KaMatrix4 r;
            kcdtest::randomRigid(rng, r);
            RA = lsTransform(r);
        }
        setRotation(A.transform(), RA);
        RA.m[3][0] = RA.m[3][1] = RA.m[3][2] = 0;

        // The touching offset: the boundary between overlap and a gap.
        KaReal lo = 0, hi = A.reach() + B.reach() + scale;
        if (B.pieces()[0].kind == Piece::kHalfSpace || A.pieces()[0].kind == Piece::kHalfSpace)
            hi = 2 * (A.reach() + B.reach()) + scale;
        for (int k = 0; k < kBisections; ++k) {
            const KaReal mid = 0.5 * (lo + hi);
            (fartherAt(mid, 1e-10) ? hi : lo) = mid;
        }
        const KaReal touching = hi;
        if (aligned)
            kind = std::uniform_int_distribution<int>(1, 3)(rng);
        KaReal s = touching;
        switch (kind) {
        case 0:
        case 1: {
            const KaReal target = kind == 0 ? tolerance * (1.2 + 2 * unit(rng)) + 0.002 * scale
                                            : tolerance * (0.15 + 0.7 * unit(rng));
            lo = touching;
            hi = touching + target + scale;
            for (int k = 0; k < kBisections; ++k) {
                const KaReal mid = 0.5 * (lo + hi);
                (fartherAt(mid, target) ? hi : lo) = mid;
            }
            s = lo;
            break;
        }
        case 2:
            s = unit(rng) < 0.5 ? touching : lo;
            break;
        default:
            if (deepest > 0) {
                // From a hundredth of the smaller reach to `deepest` of it,
                // evenly on a log scale.
                KaReal reach = std::min(A.reach(), B.reach());
                if (reach <= 0)
                    reach = std::max(A.reach(), B.reach());
                s = touching - reach * 0.01 * std::pow(100 * deepest, unit(rng));
            } else {
                s = touching - scale * (aligned ? 0.002 + 0.008 * unit(rng) : 0.01 + 0.09 * unit(rng));
            }
            break;
        }
        return distanceAt(s);
    }
};

} // namespace collisiontest

#endif
