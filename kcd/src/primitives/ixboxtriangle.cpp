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

// Whether x lies in the triangle's prism, its sides widened by `slack` (m):
// a point on an edge belongs to both triangles of that edge whichever way
// rounding put the corners.
bool inPrism(const CxTriangle &triangle, const lsVec3 &x, KaReal slack)
{
    for (int i = 0; i < 3; ++i) {
        lsVec3 w;
        lsCross(triangle.normal, triangle.edge[i], w);
        // x's distance inside the edge's line times |w| = |edge|.
        const KaReal side = (x - *triangle.vertex[i]).dot(w);
        if (side < 0 && side * side > slack * slack * w.square_norm())
            return false;
    }
    return true;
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
    for (int i = 0; i < 3; ++i) {
        const lsVec3 &ei = e[i], &en = e[(i + 1) % 3];
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const KaReal G = ei.square_norm() - ei[j] * ei[j];
            if (!(G > t * t))
                continue;
            const KaReal W = (en[j1] * ei[j2] - en[j2] * ei[j1]) / 2;
            const KaReal rho = r[j1] * std::fabs(ei[j2]) + r[j2] * std::fabs(ei[j1]) + std::fabs(W);
            const KaReal y = (*P[i])[j1] * ei[j2] - (*P[i])[j2] * ei[j1] + W;
            const KaReal L = 1 / std::sqrt(G);
            const KaReal d = std::fabs(y) * L - rho * L;
            if (d - B > t) {
                B = d;
                reference = std::fabs(W) * L - std::fabs(y) * L;
                sign = y > 0 ? -1 : 1;
                code = (i << 2) | j;
                scale = L;
                if (d > tolerance)
                    return false;
            }
        }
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
    for (int i = 0; i < 3; ++i)
        if (static_cast<float>(triangle.edgeCosines[i]) < 0.9999f)
            deepestPointInBox(points, separations, *P[i], e[i], r, normal);
    // Rounding of the box-frame corners, and the slack of the prism test.
    const KaReal rounding = 1e-9 * (std::fabs(nP0) + r.x + r.y + r.z);
    if (nP0 < 0) {
        // A corner deeper below the plane than the overlap B (a needle's far
        // end through a narrow triangle, when a box axis gave B) is not where
        // the shapes meet: its foot on the triangle may lie metres from the
        // box. Only corners within the overlap (B up to rounding) are kept.
        const KaReal deepest = B - rounding;
        for (int c = 0; c < 8; ++c) {
            const lsVec3 corner(c & 1 ? r.x : -r.x, c & 2 ? r.y : -r.y, c & 4 ? r.z : -r.z);
            const KaReal a = n.dot(corner - *P[0]);
            if (a > 0 || a < deepest)
                continue;
            const lsVec3 onPlane = corner - n * a;
            if (!inPrism(triangle, onPlane, rounding))
                continue;
            *points++ = onPlane;
            *separations++ = std::max(B, a);
        }
    }
    if (points - first < 4) {
        for (int k = 0; k < 3; ++k) {
            if (n[k] == 0)
                continue;
            const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            for (int c = 0; c < 4; ++c) {
                lsVec3 x(0, 0, 0);
                x[k1] = c & 1 ? r[k1] : -r[k1];
                x[k2] = c & 2 ? r[k2] : -r[k2];
                // Where the box edge along axis k crosses the triangle's plane.
                x[k] = (nP0 - n[k1] * x[k1] - n[k2] * x[k2]) / n[k];
                if (std::fabs(x[k]) > r[k] || !inPrism(triangle, x, rounding))
                    continue;
                *points++ = x;
                *separations++ = 0;
            }
        }
    }
#ifdef ZK_DEBUG
    if (points - first > kLokcBoxTriangleMaxPoints)
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyFatal,
                  "GenerateBoxTriangleContacts: more than 18 points\n");
#endif
    return points != first;
}
