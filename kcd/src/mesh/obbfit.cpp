#include "kcd/src/mesh/obbfit.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

#include "kcd/src/mesh/jacobieigen.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"

namespace {

const KaReal kTinyArea = 1e-14;
const KaReal kTenthPi = 0.3141592653589793; // (pi / 2) / 5

// The vertices that reach the minimum and maximum projection on each axis.
struct Extremes {
    lsVec3 min[3];
    lsVec3 max[3];
};

// Surface measure of a box: X Y + Y Z + X Z, a quarter of its surface.
KaReal cost(const BVBox &box)
{
    const KaReal *e = box.extents;
    return e[0] * e[1] + e[1] * e[2] + e[0] * e[2];
}

void setIdentityAxes(BVBox &box)
{
    box.frame[0].set(1, 0, 0);
    box.frame[1].set(0, 1, 0);
    box.frame[2].set(0, 0, 1);
}

// Extents and centre along the box's current axes, from the extreme corners
// of the run; the extreme vertices are kept when asked for.
void projectionFit(const CxTriangleMesh *mesh, const int *indices, int count, BVBox &box, Extremes *extremes)
{
    lsVec3 centre(0, 0, 0);
    for (int a = 0; a < 3; ++a) {
        KaReal min, max;
        const lsVec3 *minVertex, *maxVertex;
        CxTriangleMeshExtremeVertices(mesh, indices, count, box.frame[a], &min, &max, &minVertex, &maxVertex);
        const KaReal extent = std::fabs(max - min) / 2;
        box.extents[a] = extent;
        centre.addScaled(min + extent, box.frame[a]);
        if (extremes) {
            extremes->min[a] = *minVertex;
            extremes->max[a] = *maxVertex;
        }
    }
    box.frame[3] = centre;
}

// v rotated by `angle` (rad, right-hand rule) about the unit axis g:
// v cos + (g x v) sin + g (g . v)(1 - cos), the action of the unit quaternion
// (cos(angle / 2), sin(angle / 2) g).
lsVec3 rotated(const lsVec3 &v, const lsVec3 &g, KaReal angle)
{
    const KaReal c = std::cos(angle), s = std::sin(angle);
    lsVec3 gxv;
    g.cross(v, gxv);
    lsVec3 out = v * c;
    out.addScaled(s, gxv);
    out.addScaled(g.dot(v) * (1 - c), g);
    return out;
}

// `from` turned by `angle` about the unit axis g, refit to the run.
void rotateAndFit(const CxTriangleMesh *mesh, const int *indices, int count, const BVBox &from, const lsVec3 &g,
                  KaReal angle, BVBox &to, Extremes *extremes)
{
    for (int a = 0; a < 3; ++a)
        to.frame[a] = rotated(from.frame[a], g, angle);
    projectionFit(mesh, indices, count, to, extremes);
}

// The cost of `base` turned by `angle` about u.
KaReal rotatedCost(const CxTriangleMesh *mesh, const int *indices, int count, const BVBox &base, const lsVec3 &u,
                   KaReal angle)
{
    BVBox box;
    rotateAndFit(mesh, indices, count, base, u, angle, box, nullptr);
    return cost(box);
}

// The refinement's own generator: the classic linear congruential one with
// outputs 0 .. 32767, restarted for every refinement so fits repeat exactly.
class FitRandom {
public:
    explicit FitRandom(uint32_t seed) : state_(seed) {}
    int next()
    {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ / 65536u) % 32768u);
    }
    // Each component 2 r / 32767 - 1, normalised; never the zero vector.
    lsVec3 unitVector()
    {
        for (;;) {
            lsVec3 g(2.0 * next() / 32767 - 1, 2.0 * next() / 32767 - 1, 2.0 * next() / 32767 - 1);
            if (g.normalize() > 0)
                return g;
        }
    }

private:
    uint32_t state_;
};

// A stored normal is used as a box axis only when it is a unit vector.
bool isUnit(const lsVec3 &n) { return std::fabs(n.square_norm() - 1) < 1e-6; }

// Completes a frame whose axis 0 is unit: any unit vector perpendicular to it.
lsVec3 perpendicular(const lsVec3 &a)
{
    const lsVec3 other = std::fabs(a.x) < 0.6 ? lsVec3(1, 0, 0) : lsVec3(0, 1, 0);
    lsVec3 p;
    a.cross(other, p);
    p.normalize();
    return p;
}

} // namespace

void SortBoxAxes(BVBox &box)
{
    static const int kPairs[3][2] = {{1, 2}, {0, 1}, {1, 2}};
    for (const auto &pair : kPairs) {
        const int i = pair[0], j = pair[1];
        if (box.extents[i] < box.extents[j]) {
            std::swap(box.extents[i], box.extents[j]);
            std::swap(box.frame[i], box.frame[j]);
        }
    }
}

void OBBFit::fitTriangle(const CxTriangleMesh *mesh, BVBox &box, int triangle)
{
    const lsVec3 *v[3];
    CxTriangleMeshGetTriangleVertices(mesh, triangle, &v[0], &v[1], &v[2]);
    const lsVec3 edges[3] = {*v[0] - *v[1], *v[1] - *v[2], *v[2] - *v[0]};
    int longest = 0;
    for (int i = 1; i < 3; ++i)
        if (edges[i].square_norm() > edges[longest].square_norm())
            longest = i;
    lsVec3 axis0 = edges[longest];
    if (!(axis0.normalize() > 0))
        axis0.set(1, 0, 0); // three coincident corners
    lsVec3 axis2;
    edges[0].cross(edges[1], axis2);
    // The cross product of a sliver's nearly parallel edges carries a large
    // relative error: what it has along axis 0 is removed, so the frame is
    // orthonormal and the box holds the corners. A triangle without a normal
    // (collinear corners) still gets three axes.
    axis2.addScaled(-axis2.dot(axis0), axis0);
    const KaReal length = axis2.normalize();
    if (!(length > 0) || !std::isfinite(length))
        axis2 = perpendicular(axis0);
    lsVec3 axis1;
    axis2.cross(axis0, axis1);
    box.frame[0] = axis0;
    box.frame[1] = axis1;
    box.frame[2] = axis2;

    lsVec3 centre(0, 0, 0);
    for (int a = 0; a < 3; ++a) {
        KaReal min = box.frame[a].dot(*v[0]), max = min;
        for (int j = 1; j < 3; ++j) {
            const KaReal d = box.frame[a].dot(*v[j]);
            min = d < min ? d : min;
            max = d > max ? d : max;
        }
        box.extents[a] = (max - min) / 2;
        centre.addScaled((min + max) / 2, box.frame[a]);
    }
    box.frame[3] = centre;
}

void OBBFit::fit(const CxTriangleMesh *mesh, BVBox &box, const int *indices, int count, bool refine)
{
    if (count <= 0) {
        setIdentityAxes(box);
        box.frame[3].clear();
        box.extents[0] = box.extents[1] = box.extents[2] = 0;
        return;
    }
    if (count == 1) {
        fitTriangle(mesh, box, indices[0]);
        return;
    }

    // Scatter of the run's corners. Each triangle's terms are divided by its
    // area; triangles of area at most 1e-14 add nothing. Only the
    // eigenvectors are used.
    lsVec3 mean(0, 0, 0);
    for (int k = 0; k < count; ++k) {
        const lsVec3 *p, *q, *r;
        CxTriangleMeshGetTriangleVertices(mesh, indices[k], &p, &q, &r);
        const KaReal w = CxTriangleMeshGetTriangleArea(mesh, indices[k]);
        if (w > kTinyArea)
            mean.addScaled(1 / w, *p + *q + *r);
    }
    mean = mean * (1.0 / (6.0 * count));
    KaMatrix3 scatter = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const lsVec3 *v[3];
        CxTriangleMeshGetTriangleVertices(mesh, indices[k], &v[0], &v[1], &v[2]);
        const KaReal w = CxTriangleMeshGetTriangleArea(mesh, indices[k]);
        if (!(w > kTinyArea))
            continue;
        for (int j = 0; j < 3; ++j) {
            const lsVec3 d = *v[j] - mean;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    scatter[3 * r + c] += d[r] * d[c] / w;
        }
    }
    for (KaReal &s : scatter)
        s /= 12.0 * count;

    KaMatrix3 v = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (JacobiEigenDecompose(scatter, v, 101) > 35) {
        setIdentityAxes(box);
    } else {
        // Eigenvalues in decreasing order, the eigenvector columns with them.
        static const int kPairs[3][2] = {{1, 2}, {0, 1}, {1, 2}};
        for (const auto &pair : kPairs) {
            const int i = pair[0], j = pair[1];
            if (scatter[4 * i] < scatter[4 * j]) {
                std::swap(scatter[4 * i], scatter[4 * j]);
                for (int r = 0; r < 3; ++r)
                    std::swap(v[3 * r + i], v[3 * r + j]);
            }
        }
        for (int a = 0; a < 3; ++a)
            box.frame[a].set(v[a], v[3 + a], v[6 + a]);
    }
    projectionFit(mesh, indices, count, box, nullptr);
    SortBoxAxes(box);
    if (refine)
        RefineOBB(mesh, indices, count, box);
}

void FitAxisAlignedBox(const CxTriangleMesh *mesh, BVBox &box, const int *indices, int count)
{
    setIdentityAxes(box);
    lsVec3 min(DBL_MAX, DBL_MAX, DBL_MAX), max(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    for (int k = 0; k < count; ++k) {
        const lsVec3 *v[3];
        CxTriangleMeshGetTriangleVertices(mesh, indices[k], &v[0], &v[1], &v[2]);
        for (const lsVec3 *p : v)
            for (int a = 0; a < 3; ++a) {
                min[a] = (*p)[a] < min[a] ? (*p)[a] : min[a];
                max[a] = (*p)[a] > max[a] ? (*p)[a] : max[a];
            }
    }
    for (int a = 0; a < 3; ++a) {
        box.extents[a] = std::fabs(max[a] - min[a]) / 2;
        box.frame[3][a] = min[a] + box.extents[a];
    }
    SortBoxAxes(box);
}

void MergeChildBoxes(BVBox &box, const BVBox &first, const BVBox &second)
{
    KaReal lower[3], upper[3];
    for (int r = 0; r < 3; ++r) {
        KaReal lo = DBL_MAX, hi = -DBL_MAX;
        for (const BVBox *child : {&first, &second}) {
            KaReal reach = 0;
            for (int i = 0; i < 3; ++i)
                reach += child->extents[i] * std::fabs(child->frame[i][r]);
            const KaReal c = child->frame[3][r];
            lo = c - reach < lo ? c - reach : lo;
            hi = c + reach > hi ? c + reach : hi;
        }
        lower[r] = lo;
        upper[r] = hi;
    }
    setIdentityAxes(box);
    for (int r = 0; r < 3; ++r) {
        box.extents[r] = (upper[r] - lower[r]) / 2;
        box.frame[3][r] = (upper[r] + lower[r]) / 2;
    }
}

void OBBFit::refitKeepAxes(const CxTriangleMesh *mesh, BVBox &box, const int *indices, int count,
                           const int *cornerTable, int *vertexStamps, int *stampCounter)
{
    if (count == 1) {
        fitTriangle(mesh, box, indices[0]);
        return;
    }
    lsVec3 centre(0, 0, 0);
    for (int a = 0; a < 3; ++a) {
        const int stamp = (*stampCounter)++;
        KaReal min, max;
        CxTriangleMeshExtremeVerticesOnce(mesh, indices, count, cornerTable, vertexStamps, stamp, box.frame[a], &min,
                                          &max);
        const KaReal extent = std::fabs(max - min) / 2;
        box.extents[a] = extent;
        centre.addScaled(min + extent, box.frame[a]);
    }
    box.frame[3] = centre;
    SortBoxAxes(box);
}

void RefineOBB(const CxTriangleMesh *mesh, const int *indices, int count, BVBox &box)
{
    if (count < 2)
        return;
    if (box.extents[0] * box.extents[1] * box.extents[2] < 1e-14)
        return; // flat: nothing to gain by turning

    KaReal best = cost(box);
    KaReal lastCost = best;

    // Two-normal candidate: the first triangle's normal and the first later
    // normal perpendicular to it, as two box axes.
    if (mesh->mNormals) {
        const lsVec3 &n = mesh->mNormals[indices[0]];
        for (int k = 1; k < count && isUnit(n); ++k) {
            const lsVec3 &m = mesh->mNormals[indices[k]];
            if (!(std::fabs(n.dot(m)) < 1e-14) || !isUnit(m))
                continue;
            BVBox candidate;
            candidate.frame[0] = n * (1 / n.norm());
            candidate.frame[1] = m * (1 / m.norm());
            candidate.frame[0].cross(candidate.frame[1], candidate.frame[2]);
            candidate.frame[2].normalize();
            projectionFit(mesh, indices, count, candidate, nullptr);
            lastCost = cost(candidate);
            if (lastCost < best) {
                box = candidate;
                best = lastCost;
            }
            break;
        }
    }

    // Gradient descent on the rotation: each axis pulls its extreme vertices
    // together, weighted by the two other extents' share of the surface.
    FitRandom random(1);
    KaReal step = -0.1;
    BVBox current = box;
    BVBox bestBox = box;
    Extremes extremes;
    projectionFit(mesh, indices, count, current, &extremes);
    for (int iteration = 0; iteration < 15; ++iteration) {
        const KaReal prev = lastCost;
        const KaReal *e = current.extents;
        const KaReal weight[3] = {e[1] + e[2], e[0] + e[2], e[0] + e[1]};
        lsVec3 g(0, 0, 0);
        for (int a = 0; a < 3; ++a) {
            lsVec3 pull;
            current.frame[a].cross(extremes.max[a] - extremes.min[a], pull);
            g.addScaled(weight[a], pull);
        }
        const KaReal length = g.norm();
        if (length > 1e-14)
            g /= length;
        if (length < 1e-14) {
            step = -0.1;
            g = random.unitVector();
        }
        const BVBox from = current;
        rotateAndFit(mesh, indices, count, from, g, step, current, &extremes);
        const KaReal c = cost(current);
        if (c < best) {
            best = c;
            bestBox = current;
        }
        if (prev < c)
            step *= 0.6666666666666666;
        lastCost = c;
    }
    box = bestBox;
    best = cost(box);

    // About each axis in turn: a coarse scan over a quarter turn, then a
    // bracketed search around the best angle found.
    for (int axis = 0; axis < 3; ++axis) {
        const BVBox base = box;
        const lsVec3 u = base.frame[axis];
        int kBest = 0;
        for (int k = 0; k < 5; ++k) {
            BVBox candidate;
            rotateAndFit(mesh, indices, count, base, u, k * kTenthPi, candidate, nullptr);
            const KaReal c = cost(candidate);
            if (c < best) {
                best = c;
                bestBox = candidate;
                kBest = k;
            }
        }
        KaReal lo = (kBest - 1) * kTenthPi, hi = (kBest + 1) * kTenthPi;
        KaReal m1 = kBest * kTenthPi, f1 = best;
        KaReal m2 = m1 + 0.32 * kTenthPi, f2 = rotatedCost(mesh, indices, count, base, u, m2);
        for (int steps = 0; std::fabs(hi - lo) > 0.05000000074505806 && steps < 15; ++steps) {
            if (f2 >= f1) {
                hi = m2;
                m2 = m1;
                f2 = f1;
                m1 = 0.68 * m1 + 0.32 * lo;
                f1 = rotatedCost(mesh, indices, count, base, u, m1);
            } else {
                lo = m1;
                m1 = m2;
                f1 = f2;
                m2 = 0.68 * m2 + 0.32 * hi;
                f2 = rotatedCost(mesh, indices, count, base, u, m2);
            }
        }
        BVBox candidate;
        rotateAndFit(mesh, indices, count, base, u, f2 > f1 ? m1 : m2, candidate, nullptr);
        const KaReal c = cost(candidate);
        if (c < best) {
            best = c;
            bestBox = candidate;
        }
        box = bestBox;
    }

    SortBoxAxes(box);
    lsVec3 cross;
    box.frame[0].cross(box.frame[1], cross);
    const lsVec3 miss = cross - box.frame[2];
    if (std::fabs(miss.x) > 1e-13 || std::fabs(miss.y) > 1e-13 || std::fabs(miss.z) > 1e-13)
        box.frame[2] = -box.frame[2];
}
