#ifndef PRIMITIVE_OVERLAP_ORACLE_H
#define PRIMITIVE_OVERLAP_ORACLE_H

// An independent judge of a primitive pair's result, for the seeded sweeps of
// the pair tests: boxes, cylinders and capsules described by their signed
// distance and their nearest point, without calling the collision module.
//   - distance: alternating projections between the two solids, which come
//     down to the distance of two convex sets from above;
//   - depth: a lower bound of the penetration depth. A point p of A lying d
//     deep inside B stays inside B whatever A moves by less than d, so the
//     shapes cannot be parted by a shorter move: the largest such d over
//     sampled points of both shapes is a depth the shapes surely have;
//   - surface distance of a contact position, for the contract that a
//     contact lies within |separation| of both surfaces.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

namespace kcdtest {

struct OracleSolid {
    enum Kind { kBox, kCylinder, kCapsule } kind = kBox;
    lsVec3 h{0, 0, 0};  // box half extents, m
    double r = 0;       // cylinder, capsule radius, m
    double half = 0;    // cylinder half height, capsule half length, m
    lsTransform T;      // solid frame to world

    double boundingRadius() const
    {
        if (kind == kBox)
            return h.norm();
        return kind == kCylinder ? std::hypot(r, half) : r + half;
    }

    // Signed distance of a point of the solid's frame: negative inside.
    double signedLocal(const lsVec3 &q) const
    {
        switch (kind) {
        case kBox: {
            const double dx = std::fabs(q.x) - h.x, dy = std::fabs(q.y) - h.y, dz = std::fabs(q.z) - h.z;
            const double ox = std::max(dx, 0.0), oy = std::max(dy, 0.0), oz = std::max(dz, 0.0);
            return std::sqrt(ox * ox + oy * oy + oz * oz) + std::min(std::max(dx, std::max(dy, dz)), 0.0);
        }
        case kCylinder: {
            const double dr = std::hypot(q.x, q.y) - r, dz = std::fabs(q.z) - half;
            if (dr > 0 && dz > 0)
                return std::hypot(dr, dz);
            return std::max(dr, dz);
        }
        default: {
            const double z = std::min(half, std::max(-half, q.z));
            return std::sqrt(q.x * q.x + q.y * q.y + (q.z - z) * (q.z - z)) - r;
        }
        }
    }
    double signedDistance(const lsVec3 &p) const
    {
        lsVec3 q;
        T.inverseTransformPoint(p, q);
        return signedLocal(q);
    }

    // The nearest point of the solid to the world point p.
    lsVec3 project(const lsVec3 &p) const
    {
        lsVec3 q;
        T.inverseTransformPoint(p, q);
        switch (kind) {
        case kBox:
            for (int i = 0; i < 3; ++i)
                q[i] = std::min(h[i], std::max(-h[i], q[i]));
            break;
        case kCylinder: {
            q.z = std::min(half, std::max(-half, q.z));
            const double rho = std::hypot(q.x, q.y);
            if (rho > r) {
                q.x *= r / rho;
                q.y *= r / rho;
            }
            break;
        }
        default: {
            const lsVec3 axis(0, 0, std::min(half, std::max(-half, q.z)));
            const lsVec3 d = q - axis;
            if (d.norm() > r)
                q = axis + d * (r / d.norm());
            break;
        }
        }
        lsVec3 out;
        T.transformPoint(q, out);
        return out;
    }

    // A point uniformly spread over the solid (rejection from its box).
    lsVec3 sample(std::mt19937 &rng) const
    {
        std::uniform_real_distribution<double> u(-1, 1);
        lsVec3 q;
        for (int tries = 0; tries < 50; ++tries) {
            if (kind == kBox) {
                q.set(u(rng) * h.x, u(rng) * h.y, u(rng) * h.z);
                break;
            }
            const double extent = kind == kCylinder ? half : half + r;
            q.set(u(rng) * r, u(rng) * r, u(rng) * extent);
            if (signedLocal(q) <= 0)
                break;
        }
        lsVec3 out;
        T.transformPoint(q, out);
        return out;
    }
};

// The distance of two solids (m), by alternating projections from two starts.
inline double OracleDistance(const OracleSolid &a, const OracleSolid &b)
{
    double best = DBL_MAX;
    for (int start = 0; start < 2; ++start) {
        lsVec3 x = start == 0 ? a.project(b.T.translation()) : b.project(a.T.translation());
        lsVec3 y = b.project(x);
        if (start == 1)
            x = a.project(y);
        double gap = (x - y).norm();
        for (int k = 0; k < 4000 && gap > 0; ++k) {
            x = a.project(y);
            y = b.project(x);
            const double next = (x - y).norm();
            const bool still = gap - next <= 1e-15 * (1 + gap);
            gap = next;
            if (still)
                break;
        }
        best = std::min(best, gap);
    }
    return best;
}

// A depth (m) by which the solids surely overlap: the deepest of `samples`
// points of each solid (and its centre) inside the other; 0 when none is
// inside.
inline double OracleDepth(const OracleSolid &a, const OracleSolid &b, std::mt19937 &rng, int samples = 400)
{
    double depth = 0;
    for (int side = 0; side < 2; ++side) {
        const OracleSolid &from = side == 0 ? a : b;
        const OracleSolid &in = side == 0 ? b : a;
        depth = std::max(depth, -in.signedDistance(from.T.translation()));
        for (int i = 0; i < samples; ++i)
            depth = std::max(depth, -in.signedDistance(from.sample(rng)));
    }
    return depth;
}

// Every contact of the result lies within |separation| of both solids'
// surfaces, plus 1e-6 of their summed size for rounding.
inline ::testing::AssertionResult ContactsOnBothSurfaces(const LokcIntersectResult &result, const OracleSolid &a,
                                                         const OracleSolid &b)
{
    const double slack = 1e-6 * (a.boundingRadius() + b.boundingRadius());
    std::ostringstream fault;
    for (int i = 0; i < result.contactCount; ++i) {
        const LokcContact &c = result.contacts[i];
        const double reach = std::fabs(c.separation) + slack;
        const double da = a.signedDistance(c.position), db = b.signedDistance(c.position);
        if (!(std::fabs(da) <= reach && std::fabs(db) <= reach))
            fault << "contact " << i << " (separation " << c.separation << ", dims " << c.dims << ", indices "
                  << c.index1 << " " << c.index2 << ") lies " << da << " and " << db << " from the surfaces; ";
    }
    if (fault.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault.str();
}

} // namespace kcdtest

#endif
