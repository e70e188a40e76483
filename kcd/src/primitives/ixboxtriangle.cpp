#include <algorithm>
#include <cmath>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/primitives/ixdeepestpoint.h"
#include "kcd/src/primitives/ixtriangleedgerule.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"

namespace {

const int kCodeTriangleNormal = 3;
const int kCodeBoxFace = 12; // | axis

lsVec3 unitAxis(int k) { return lsVec3(k == 0, k == 1, k == 2); }

// Box features parallel to the triangle: 0 a corner, 1 an edge, 2 a face.
int parallelAxes(const lsVec3 &n)
{
    int count = 0;
    for (int k = 0; k < 3; ++k)
        count += std::fabs(n[k]) < 0.0001;
    return count;
}

// The component K of v, for loops unrolled over the axes.
template <int K> inline KaReal boxTriangleAt(const lsVec3 &v) { return K == 0 ? v.x : K == 1 ? v.y : v.z; }

// The triangle's prism: the inward side directions w_i = n x e_i, their
// squared lengths, and the slack (m) its sides are widened by, so that a
// point on an edge belongs to both triangles of that edge whichever way
// rounding put the corners. Built once per triangle for its many points.
struct Prism {
    const CxTriangle &triangle;
    KaReal slack;
    lsVec3 w[3];
    KaReal ww[3];
    Prism(const CxTriangle &t, KaReal s) : triangle(t), slack(s)
    {
        for (int i = 0; i < 3; ++i) {
            lsCross(t.normal, t.edge[i], w[i]);
            ww[i] = w[i].square_norm();
        }
    }
    // Whether x lies in the prism: its distance inside each edge's line
    // times |w| = |edge|.
    bool holds(const lsVec3 &x) const
    {
        for (int i = 0; i < 3; ++i) {
            const KaReal side = (x - *triangle.vertex[i]).dot(w[i]);
            if (side < 0 && side * side > slack * slack * ww[i])
                return false;
        }
        return true;
    }
};

// The best separating axis so far.
struct BestAxis {
    KaReal B;
    KaReal reference;
    KaReal sign;
    int code;
    KaReal scale;
};

// The axis across triangle edge i (e_i, followed by e_next, from corner p)
// and box axis J: the box's and the triangle's extents along
// e_i x u_J, measured in units of |e_i x u_J| = sqrt(G) and scaled by
// L = 1 / sqrt(G). It replaces the best axis when it beats it by more than
// t; true when it then sets the shapes apart by more than the tolerance.
//
// G = |e_i|^2 - e_i,J^2 is summed as e_i,J1^2 + e_i,J2^2, the squared
// length of e_i x u_J itself: the difference cancels for an edge along the
// axis J, leaving rounding noise (about 1e-16 |e_i|^2) that passed the
// test G > t^2 under the mesh pairs' tolerance of 1e-14 and scaled the
// axis to a normal some tenths short of unit length (0.87 at kilometres).
template <int J>
inline bool edgeAxis(BestAxis &best, int i, const lsVec3 &ei, const lsVec3 &en, const lsVec3 &p, const lsVec3 &r,
                     KaReal t, KaReal tolerance)
{
    constexpr int J1 = (J + 1) % 3, J2 = (J + 2) % 3;
    const KaReal G = boxTriangleAt<J1>(ei) * boxTriangleAt<J1>(ei) + boxTriangleAt<J2>(ei) * boxTriangleAt<J2>(ei);
    if (!(G > t * t))
        return false;
    const KaReal W =
        (boxTriangleAt<J1>(en) * boxTriangleAt<J2>(ei) - boxTriangleAt<J2>(en) * boxTriangleAt<J1>(ei)) / 2;
    const KaReal rho = boxTriangleAt<J1>(r) * std::fabs(boxTriangleAt<J2>(ei)) +
                       boxTriangleAt<J2>(r) * std::fabs(boxTriangleAt<J1>(ei)) + std::fabs(W);
    const KaReal y = boxTriangleAt<J1>(p) * boxTriangleAt<J2>(ei) - boxTriangleAt<J2>(p) * boxTriangleAt<J1>(ei) + W;
    const KaReal L = 1 / std::sqrt(G);
    const KaReal d = std::fabs(y) * L - rho * L;
    if (!(d - best.B > t))
        return false;
    best.B = d;
    best.reference = std::fabs(W) * L - std::fabs(y) * L;
    best.sign = y > 0 ? -1 : 1;
    best.code = (i << 2) | J;
    best.scale = L;
    return d > tolerance;
}

// The box edges along axis K (at the four corners of the other two axes)
// that cross the triangle's plane n . x = nP0 within the box and inside the
// triangle's prism: the crossings are appended with separation 0.
template <int K>
inline void boxEdgeCrossings(lsVec3 *&points, KaReal *&separations, const lsVec3 &n, KaReal nP0, const lsVec3 &r,
                             const Prism &prism)
{
    constexpr int K1 = (K + 1) % 3, K2 = (K + 2) % 3;
    if (boxTriangleAt<K>(n) == 0)
        return;
    for (int c = 0; c < 4; ++c) {
        KaReal x[3];
        x[K1] = c & 1 ? boxTriangleAt<K1>(r) : -boxTriangleAt<K1>(r);
        x[K2] = c & 2 ? boxTriangleAt<K2>(r) : -boxTriangleAt<K2>(r);
        // Where the box edge along axis K crosses the triangle's plane.
        x[K] = (nP0 - boxTriangleAt<K1>(n) * x[K1] - boxTriangleAt<K2>(n) * x[K2]) / boxTriangleAt<K>(n);
        const lsVec3 crossing(x[0], x[1], x[2]);
        if (std::fabs(x[K]) > boxTriangleAt<K>(r) || !prism.holds(crossing))
            continue;
        *points++ = crossing;
        *separations++ = 0;
    }
}

// The overlap of the box (half extents r, at the origin) and the triangle
// along the unit direction u pointing from the triangle towards the box:
// the box's lowest point along u, -sum r_k |u_k|, less the triangle's
// highest, max_i u . P_i (negative when they overlap along u).
KaReal overlapAlong(const lsVec3 &u, const lsVec3 &r, const lsVec3 *const P[3])
{
    const KaReal top = std::max(u.dot(*P[0]), std::max(u.dot(*P[1]), u.dot(*P[2])));
    return -(r.x * std::fabs(u.x) + r.y * std::fabs(u.y) + r.z * std::fabs(u.z)) - top;
}

} // namespace

bool GenerateBoxTriangleContacts(KaReal &separation, lsVec3 &normal, KaReal &reference, lsVec3 *&points,
                                 KaReal *&separations, uint16_t &dims, KaReal tolerance, const lsVec3 &r,
                                 const CxTriangle &triangle, LokcBoxRefusedEdge *refused)
{
    const KaReal t = std::max(tolerance, KaReal(0));
    const lsVec3 &n = triangle.normal;
    const lsVec3 *P[3] = {triangle.vertex[0], triangle.vertex[1], triangle.vertex[2]};
    const lsVec3 *e = triangle.edge;
    const KaReal nP0 = n.dot(*P[0]);

    // Triangle normal.
    KaReal B = std::fabs(nP0) - (r.x * std::fabs(n.x) + r.y * std::fabs(n.y) + r.z * std::fabs(n.z));
    reference = -std::fabs(nP0);
    KaReal sign = nP0 > 0 ? -1 : 1;
    int code = kCodeTriangleNormal;
    KaReal scale = 1;
    if (B > tolerance)
        return false;
    // Box faces.
    KaReal lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = std::min((*P[0])[i], std::min((*P[1])[i], (*P[2])[i]));
        hi[i] = std::max((*P[0])[i], std::max((*P[1])[i], (*P[2])[i]));
        const KaReal d = LokcBoxTriangleFaceGap(lo[i], hi[i], r[i]);
        if (d > B) {
            B = d;
            reference = -r[i] - d;
            sign = (hi[i] + lo[i]) > 0 ? -1 : 1;
            code = kCodeBoxFace | i;
            if (d > tolerance)
                return false;
        }
    }
    // Triangle edge x box axis.
    {
        BestAxis best = {B, reference, sign, code, scale};
        for (int i = 0; i < 3; ++i) {
            const lsVec3 &ei = e[i], &en = e[i == 2 ? 0 : i + 1];
            if (edgeAxis<0>(best, i, ei, en, *P[i], r, t, tolerance) ||
                edgeAxis<1>(best, i, ei, en, *P[i], r, t, tolerance) ||
                edgeAxis<2>(best, i, ei, en, *P[i], r, t, tolerance))
                return false;
        }
        B = best.B;
        reference = best.reference;
        sign = best.sign;
        code = best.code;
        scale = best.scale;
    }

    // Normal and dimensions of the chosen axis.
    const int trianglePar = parallelAxes(n);
    if (code == kCodeTriangleNormal) {
        normal = n * sign;
        reference = normal.dot(*P[0]);
        dims = static_cast<uint16_t>(trianglePar | 512);
    } else if (code >= kCodeBoxFace) {
        const int i = code & 3;
        normal = unitAxis(i) * sign;
        reference = -r[i] - B;
        // Corners on the side facing the box.
        const KaReal facing = sign < 0 ? lo[i] : hi[i];
        int m = 0;
        for (int k = 0; k < 3; ++k)
            m += std::fabs((*P[k])[i] - facing) <= t;
        dims = static_cast<uint16_t>(256 * (std::max(m, 1) - 1) + 2);
    } else {
        const int i = code >> 2, j = code & 3;
        lsVec3 axis;
        lsCross(e[i], unitAxis(j), axis);
        normal = axis * (sign * scale);
        dims = 257;
        const lsVec3 edgeAxis = normal;
        LokcEdgeRuleVerdict verdict = LokcApplyEdgeRule(triangle, i, normal);
        if (verdict == kLokcEdgeRefuse && refused) {
            refused->seen = true;
            if (refused->fallBack)
                verdict = kLokcEdgeFallBack;
        }
        switch (verdict) {
        case kLokcEdgeRefuse:
            return false;
        case kLokcEdgeFallBack:
            sign = nP0 > 0 ? -1 : 1;
            normal = n * sign;
            // The face normal's overlap, not the edge axis's: across an edge
            // with a neighbour the edge axis would push the box over onto
            // the neighbour, so its smaller overlap is no depth of the
            // surface (a corner 2 cm under the triangle, 5 mm inside the
            // edge, would get 5 mm).
            B = std::min(B, overlapAlong(normal, r, P));
            reference = normal.dot(*P[0]) - B;
            dims = static_cast<uint16_t>(trianglePar | 512);
            break;
        case kLokcEdgeKeep:
            // Turned onto the edge's limit direction: the overlap along the
            // direction the contacts push (as for the fall-back).
            if (normal.x != edgeAxis.x || normal.y != edgeAxis.y || normal.z != edgeAxis.z)
                B = std::min(B, overlapAlong(normal, r, P));
            break;
        }
    }
    separation = B;

    // Points.
    lsVec3 *const first = points;
    if (static_cast<float>(triangle.edgeCosines[0]) < 0.9999f ||
        static_cast<float>(triangle.edgeCosines[1]) < 0.9999f ||
        static_cast<float>(triangle.edgeCosines[2]) < 0.9999f) {
        const LokcBoxDepthLine line(r, normal);
        for (int i = 0; i < 3; ++i)
            if (static_cast<float>(triangle.edgeCosines[i]) < 0.9999f)
                deepestPointInBox(points, separations, *P[i], e[i], line);
    }
    // Rounding of the box-frame corners, and the slack of the prism test.
    const KaReal rounding = 1e-9 * (std::fabs(nP0) + r.x + r.y + r.z);
    const Prism prism(triangle, rounding);
    if (nP0 < 0) {
        // A corner deeper below the plane than the overlap B (a needle's far
        // end through a narrow triangle, when a box axis gave B) is not where
        // the shapes meet: its foot on the triangle may lie metres from the
        // box. Only corners within the overlap (B up to rounding) are kept.
        const KaReal deepest = B - rounding;
        // The corners' offsets from P0 per axis, low and high: the height
        // a = n . (corner - P0) over them.
        const lsVec3 &P0 = *P[0];
        const KaReal dx[2] = {-r.x - P0.x, r.x - P0.x}, dy[2] = {-r.y - P0.y, r.y - P0.y},
                     dz[2] = {-r.z - P0.z, r.z - P0.z};
        for (int c = 0; c < 8; ++c) {
            const int cx = c & 1, cy = (c >> 1) & 1, cz = (c >> 2) & 1;
            const KaReal a = n.x * dx[cx] + n.y * dy[cy] + n.z * dz[cz];
            if (a > 0 || a < deepest)
                continue;
            const lsVec3 corner(cx ? r.x : -r.x, cy ? r.y : -r.y, cz ? r.z : -r.z);
            const lsVec3 onPlane = corner - n * a;
            if (!prism.holds(onPlane))
                continue;
            *points++ = onPlane;
            *separations++ = std::max(B, a);
        }
    }
    if (points - first < 4) {
        boxEdgeCrossings<0>(points, separations, n, nP0, r, prism);
        boxEdgeCrossings<1>(points, separations, n, nP0, r, prism);
        boxEdgeCrossings<2>(points, separations, n, nP0, r, prism);
    }
#ifdef ZK_DEBUG
    if (points - first > kLokcBoxTriangleMaxPoints)
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyFatal,
                  "GenerateBoxTriangleContacts: more than 18 points\n");
#endif
    return points != first;
}
