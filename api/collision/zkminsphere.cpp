#include "api/collision/zkminsphere.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkrandom.h"
#include "kaglobals/include/kaconfig.h"

namespace Zk {

namespace {

typedef MinSphere::Sphere Sphere;

// Inside or on the sphere, to rounding relative to its size: the candidate
// spheres of the support updates pass through some support points exactly in
// theory and only to rounding in practice.
bool minSphereContains(const Sphere &s, const ZkVector3 &p)
{
    return (p - s.centre).length2() - s.radius2 <= MinSphere::kEpsilon * (1.0 + s.radius2);
}

// A sphere through collinear or coplanar points stands for "none".
bool minSphereIsFinite(const Sphere &s) { return s.radius2 < DBL_MAX; }

Sphere minSphereDegenerate()
{
    Sphere s;
    s.radius2 = DBL_MAX;
    return s;
}

// Keeps candidate when it is finite, holds every point of others and is
// smaller than the best so far.
void consider(const Sphere &candidate, const ZkVector3 *const *others, int otherCount, Sphere &best, bool &found,
              const ZkVector3 *const *through, int throughCount, const ZkVector3 *newSupport[4], int &newSize)
{
    if (!minSphereIsFinite(candidate) || (found && !(candidate.radius2 < best.radius2)))
        return;
    for (int i = 0; i < otherCount; ++i)
        if (!minSphereContains(candidate, *others[i]))
            return;
    best = candidate;
    found = true;
    for (int i = 0; i < throughCount; ++i)
        newSupport[i] = through[i];
    newSize = throughCount;
}

} // namespace

Sphere MinSphere::exactSphere2(const ZkVector3 &a, const ZkVector3 &b)
{
    Sphere s;
    s.centre = (a + b) * 0.5;
    s.radius2 = 0.25 * (b - a).length2();
    return s;
}

Sphere MinSphere::exactSphere3(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c)
{
    // The centre is c + x e0 + y e1 (e0 = a - c, e1 = b - c), equidistant from
    // the three points: the Gram system [e0.e0 e0.e1; e1.e0 e1.e1] (x, y) =
    // (e0.e0, e1.e1)/2.
    const ZkVector3 e0 = a - c, e1 = b - c;
    const double m00 = e0.dot(e0), m01 = e0.dot(e1), m11 = e1.dot(e1);
    // The determinant is |e0 x e1|^2: measured against |e0|^2 |e1|^2 it is
    // the squared sine of the angle at c, so the test finds collinear points
    // at every scale (an absolute bound took millimetre triangles for lines).
    const double det = m00 * m11 - m01 * m01;
    if (!(std::fabs(det) > kEpsilon * m00 * m11))
        return minSphereDegenerate();
    const double r0 = 0.5 * m00, r1 = 0.5 * m11;
    const double x = (m11 * r0 - m01 * r1) / det;
    const double y = (m00 * r1 - m01 * r0) / det;
    const ZkVector3 offset = e0 * x + e1 * y;
    Sphere s;
    s.centre = c + offset;
    s.radius2 = offset.length2();
    return s;
}

Sphere MinSphere::exactSphere4(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c, const ZkVector3 &d)
{
    // The centre is d + sum xi ei (ei = a - d, b - d, c - d) with the 3 x 3
    // Gram system M x = (e0.e0, e1.e1, e2.e2)/2, solved by Cramer's rule.
    const ZkVector3 e[3] = {a - d, b - d, c - d};
    double m[3][3], r[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = e[i].dot(e[j]);
        r[i] = 0.5 * m[i][i];
    }
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    // The determinant is the squared volume of the parallelepiped on the
    // three edges; against the product of their squared lengths it finds
    // coplanar points at every scale.
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::fabs(det) > kEpsilon * m[0][0] * m[1][1] * m[2][2]))
        return minSphereDegenerate();
    // The inverse of a symmetric matrix is its cofactor matrix over det.
    const double c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    const double c12 = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    const double c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    const double x[3] = {(c00 * r[0] + c01 * r[1] + c02 * r[2]) / det,
                         (c01 * r[0] + c11 * r[1] + c12 * r[2]) / det,
                         (c02 * r[0] + c12 * r[1] + c22 * r[2]) / det};
    const ZkVector3 offset = e[0] * x[0] + e[1] * x[1] + e[2] * x[2];
    Sphere s;
    s.centre = d + offset;
    s.radius2 = offset.length2();
    return s;
}

Sphere MinSphere::updateSupport1(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const
{
    support[0] = mSupport[0];
    support[1] = p;
    supportSize = 2;
    return exactSphere2(*mSupport[0], *p);
}

Sphere MinSphere::updateSupport2(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const
{
    const ZkVector3 *const *s = mSupport;
    Sphere best = minSphereDegenerate();
    bool found = false;
    for (int k = 0; k < 2; ++k) {
        const ZkVector3 *through[2] = {s[k], p};
        const ZkVector3 *other[1] = {s[1 - k]};
        consider(exactSphere2(*s[k], *p), other, 1, best, found, through, 2, support, supportSize);
    }
    if (found)
        return best;
    const Sphere all = exactSphere3(*s[0], *s[1], *p);
    if (KA_DEBUG)
        ZkAssert(all.radius2 <= best.radius2, "MinSphere::updateSupport2: radius resulting from exactSphere3() larger "
                                              "than current minimal radius.\n");
    support[0] = s[0];
    support[1] = s[1];
    support[2] = p;
    supportSize = 3;
    return all;
}

Sphere MinSphere::updateSupport3(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const
{
    const ZkVector3 *const *s = mSupport;
    Sphere best = minSphereDegenerate();
    bool found = false;
    for (int k = 0; k < 3; ++k) {
        const ZkVector3 *through[2] = {s[k], p};
        const ZkVector3 *other[2] = {s[(k + 1) % 3], s[(k + 2) % 3]};
        consider(exactSphere2(*s[k], *p), other, 2, best, found, through, 2, support, supportSize);
    }
    for (int k = 0; k < 3; ++k) {
        const ZkVector3 *a = s[(k + 1) % 3], *b = s[(k + 2) % 3];
        const ZkVector3 *through[3] = {a, b, p};
        const ZkVector3 *other[1] = {s[k]};
        consider(exactSphere3(*a, *b, *p), other, 1, best, found, through, 3, support, supportSize);
    }
    if (found)
        return best;
    const Sphere all = exactSphere4(*s[0], *s[1], *s[2], *p);
    if (KA_DEBUG)
        ZkAssert(all.radius2 <= best.radius2, "MinSphere::updateSupport3: radius resulting from exactSphere4() larger "
                                              "than current minimal radius.\n");
    for (int i = 0; i < 3; ++i)
        support[i] = s[i];
    support[3] = p;
    supportSize = 4;
    return all;
}

Sphere MinSphere::updateSupport4(const ZkVector3 *p, const ZkVector3 *support[4], int &supportSize) const
{
    const ZkVector3 *const *s = mSupport;
    Sphere best = minSphereDegenerate();
    bool found = false;
    // Through p and one support point, holding the other three.
    for (int k = 0; k < 4; ++k) {
        const ZkVector3 *through[2] = {s[k], p};
        const ZkVector3 *other[3] = {s[(k + 1) % 4], s[(k + 2) % 4], s[(k + 3) % 4]};
        consider(exactSphere2(*s[k], *p), other, 3, best, found, through, 2, support, supportSize);
    }
    // Through p and two support points, holding the other two.
    static const int kPairs[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}, {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};
    for (const auto &q : kPairs) {
        const ZkVector3 *through[3] = {s[q[0]], s[q[1]], p};
        const ZkVector3 *other[2] = {s[q[2]], s[q[3]]};
        consider(exactSphere3(*s[q[0]], *s[q[1]], *p), other, 2, best, found, through, 3, support, supportSize);
    }
    // Through p and three support points, holding the fourth.
    for (int k = 0; k < 4; ++k) {
        const ZkVector3 *a = s[(k + 1) % 4], *b = s[(k + 2) % 4], *c = s[(k + 3) % 4];
        const ZkVector3 *through[4] = {a, b, c, p};
        const ZkVector3 *other[1] = {s[k]};
        consider(exactSphere4(*a, *b, *c, *p), other, 1, best, found, through, 4, support, supportSize);
    }
    if (!found)
        best.radius2 = -1.0; // nothing holds the support: the point is passed over
    return best;
}

MinSphere::MinSphere(const ZkVector3 *points, int count)
{
    if (!points || count < 1) {
        ZkWarning(0, "MinSphere::MinSphere: insufficient number of input points.\n");
        return;
    }
    ZkArray<const ZkVector3 *> order;
    order.resize(static_cast<size_t>(count), nullptr);
    if (order.size() != static_cast<size_t>(count)) {
        ZkWarning(0, "MinSphere::MinSphere: out of memory.\n");
        return;
    }
    for (int i = 0; i < count; ++i)
        order[i] = &points[i];
    // Fisher-Yates from the last position down to 1: position i swaps with a
    // uniform position in 0 ... i.
    for (int i = count - 1; i > 0; --i) {
        int j = static_cast<int>(0.5 * (ZkRandomSym(1.0) + 1.0) * (i + 1));
        if (j > i)
            j = i;
        std::swap(order[i], order[j]);
    }

    Sphere current;
    current.centre = *order[0];
    mSupport[0] = order[0];
    mSupportSize = 1;
    for (int i = 1; i < count;) {
        const ZkVector3 &p = *order[i];
        bool skip = (p - current.centre).length2() - current.radius2 <= 0.0;
        for (int k = 0; k < mSupportSize && !skip; ++k)
            skip = (p - *mSupport[k]).length2() <= kEpsilon;
        if (!skip) {
            const ZkVector3 *support[4] = {nullptr, nullptr, nullptr, nullptr};
            int size = 0;
            Sphere next;
            switch (mSupportSize) {
            case 1: next = updateSupport1(order[i], support, size); break;
            case 2: next = updateSupport2(order[i], support, size); break;
            case 3: next = updateSupport3(order[i], support, size); break;
            default: next = updateSupport4(order[i], support, size); break;
            }
            if (next.radius2 > current.radius2) {
                current = next;
                for (int k = 0; k < 4; ++k)
                    mSupport[k] = support[k];
                mSupportSize = size;
                i = 0;
                continue;
            }
        }
        ++i;
    }
    if (current.radius2 >= DBL_MAX) {
        ZkWarning(0, "MinSphere::MinSphere: minimal sphere's computed squared radius is infinity.\n");
        return;
    }
    mCentre = current.centre;
    mRadius = std::sqrt(current.radius2);
    mValid = true;
}

} // namespace Zk
