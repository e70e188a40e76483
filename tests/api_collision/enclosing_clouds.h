#ifndef TESTS_API_COLLISION_ENCLOSING_CLOUDS_H
#define TESTS_API_COLLISION_ENCLOSING_CLOUDS_H

// Seeded point clouds and the checks of the smallest-enclosing fits: samples
// of boxes, ellipsoids, cylinders and capsules in random placements, and the
// degenerate sets (collinear, coplanar, duplicates).

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace enclosing_clouds {

using Zk::ZkTransform;
using Zk::ZkVector3;

enum class Kind { Box, Ellipsoid, Cylinder, Capsule, Collinear, Coplanar, Duplicates };
inline const char *kindName(Kind k)
{
    static const char *names[] = {"box", "ellipsoid", "cylinder", "capsule", "collinear", "coplanar", "duplicates"};
    return names[static_cast<int>(k)];
}
constexpr Kind kAllKinds[] = {Kind::Box,       Kind::Ellipsoid, Kind::Cylinder,  Kind::Capsule,
                              Kind::Collinear, Kind::Coplanar,  Kind::Duplicates};

inline double uniform(std::mt19937 &g, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(g);
}

// A rotation uniform over SO(3) (unit quaternion from four normals) and a
// translation in [-5, 5]^3.
inline ZkTransform randomPlacement(std::mt19937 &g)
{
    std::normal_distribution<double> n;
    double q[4], l = 0;
    for (double &c : q) {
        c = n(g);
        l += c * c;
    }
    l = std::sqrt(l);
    const double w = q[0] / l, x = q[1] / l, y = q[2] / l, z = q[3] / l;
    ZkTransform t;
    t.setRotation(ZkVector3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)),
                  ZkVector3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)),
                  ZkVector3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)));
    t.setTranslation(uniform(g, -5, 5), uniform(g, -5, 5), uniform(g, -5, 5));
    return t;
}

// A point of the unit ball, by rejection.
inline ZkVector3 inBall(std::mt19937 &g)
{
    for (;;) {
        ZkVector3 p(uniform(g, -1, 1), uniform(g, -1, 1), uniform(g, -1, 1));
        if (p.length2() <= 1)
            return p;
    }
}

// count points of the kind, in local sizes of 0.2 ... 3 m, then placed at random.
inline std::vector<ZkVector3> makeCloud(Kind kind, int count, std::mt19937 &g)
{
    const ZkTransform place = randomPlacement(g);
    const double a = uniform(g, 0.2, 3), b = uniform(g, 0.2, 3), c = uniform(g, 0.2, 3);
    std::vector<ZkVector3> local;
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case Kind::Box: local.emplace_back(uniform(g, -a, a), uniform(g, -b, b), uniform(g, -c, c)); break;
        case Kind::Ellipsoid: {
            const ZkVector3 p = inBall(g);
            local.emplace_back(a * p[0], b * p[1], c * p[2]);
            break;
        }
        case Kind::Cylinder: {
            const double t = uniform(g, 0, 2 * M_PI), r = a * std::sqrt(uniform(g, 0, 1));
            local.emplace_back(r * std::cos(t), r * std::sin(t), uniform(g, -c, c));
            break;
        }
        case Kind::Capsule: {
            ZkVector3 p = inBall(g) * a;
            p[2] += uniform(g, -c, c);
            local.push_back(p);
            break;
        }
        case Kind::Collinear: local.emplace_back(0, 0, uniform(g, -c, c)); break;
        case Kind::Coplanar: local.emplace_back(uniform(g, -a, a), uniform(g, -b, b), 0); break;
        case Kind::Duplicates:
            // Three distinct points, each repeated.
            if (i < 3)
                local.emplace_back(uniform(g, -a, a), uniform(g, -b, b), uniform(g, -c, c));
            else
                local.push_back(local[i % 3]);
            break;
        }
    }
    std::vector<ZkVector3> world;
    for (const ZkVector3 &p : local)
        world.push_back(place.transform(p));
    return world;
}

// The diagonal of the points' axis-aligned bounds (at least 1): the size the
// containment tolerance is taken relative to.
inline double cloudSize(const std::vector<ZkVector3> &points)
{
    ZkVector3 lo = points[0], hi = points[0];
    for (const ZkVector3 &p : points) {
        lo.minimize(p);
        hi.maximize(p);
    }
    return std::fmax(1.0, (hi - lo).length());
}

// How far the rotation of t is from orthonormal and right-handed: the largest
// |R R^T - I| entry and |det R - 1|.
inline double rotationError(const ZkTransform &t)
{
    double e = std::fabs(ZkTransform::computeDeterminant3x3(t) - 1.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            e = std::fmax(e, std::fabs(t.getRow(i).dot(t.getRow(j)) - (i == j ? 1.0 : 0.0)));
    return e;
}

// The largest amount by which a point lies outside each volume (<= 0 inside).
inline double outsideBox(const std::vector<ZkVector3> &points, const ZkTransform &t, const double dims[3])
{
    double worst = -1e300;
    for (const ZkVector3 &p : points) {
        const ZkVector3 local = t.inverseTransform(p);
        for (int i = 0; i < 3; ++i)
            worst = std::fmax(worst, std::fabs(local[i]) - 0.5 * dims[i]);
    }
    return worst;
}
inline double outsideCylinder(const std::vector<ZkVector3> &points, const ZkTransform &t, double radius,
                              double height)
{
    double worst = -1e300;
    for (const ZkVector3 &p : points) {
        const ZkVector3 local = t.inverseTransform(p);
        worst = std::fmax(worst, std::fabs(local[2]) - 0.5 * height);
        worst = std::fmax(worst, std::hypot(local[0], local[1]) - radius);
    }
    return worst;
}
inline double outsideCapsule(const std::vector<ZkVector3> &points, const ZkTransform &t, double radius,
                             double length)
{
    double worst = -1e300;
    for (const ZkVector3 &p : points) {
        ZkVector3 local = t.inverseTransform(p);
        local[2] -= std::fmax(-0.5 * length, std::fmin(0.5 * length, local[2]));
        worst = std::fmax(worst, local.length() - radius);
    }
    return worst;
}
inline double outsideSphere(const std::vector<ZkVector3> &points, const ZkVector3 &centre, double radius)
{
    double worst = -1e300;
    for (const ZkVector3 &p : points)
        worst = std::fmax(worst, (p - centre).length() - radius);
    return worst;
}

} // namespace enclosing_clouds

#endif
