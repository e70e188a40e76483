/*
 * These are the geometric building blocks of the mesh fluid forces. clipTriangle splits a triangle
 * at the surface into at most two wet triangles and records the depth of each corner. The volume
 * helpers add one signed tetrahedron or column per wet triangle into the running V and first
 * moment M. The drag helpers turn each wet triangle into three point forces handed to the
 * accumulator. All inputs share one frame, so callers must express the up vector and the
 * velocities in it first.
 */
#include "api/fluids/zkmeshfluidclip.h"

#include <cmath>
#include <utility>

#include "api/fluids/zkfluidforceaccumulator.h"

namespace Zk {

namespace ZkMeshFluid {

namespace {

ZkVector3 fluidClipCross(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkVector3 c;
    c.cross(a, b);
    return c;
}

// The surface point on the edge from the wet corner p to the dry corner r.
ZkVector3 cut(const ZkVector3 &p, double dp, const ZkVector3 &r, double dr) { return p + (r - p) * (dp / (dp - dr)); }

void setTriangle(WetPart &out, const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c, double da, double db,
                 double dc)
{
    // The slot is chosen by out.count; two slots are enough because clipTriangle resets count to 0
    // and adds at most two triangles.
    const int i = out.count++;
    out.t[i][0] = a;
    out.t[i][1] = b;
    out.t[i][2] = c;
    out.depth[i][0] = da;
    out.depth[i][1] = db;
    out.depth[i][2] = dc;
}

} // namespace

void clipTriangle(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const double delta[3], bool strict,
                  WetPart &out)
{
    out.count = 0;
    const ZkVector3 *t[3] = {&t0, &t1, &t2};
    bool wet[3];
    int wetCount = 0, j = -1;
    for (int k = 0; k < 3; ++k) {
        wet[k] = strict ? delta[k] < 0.0 : delta[k] <= 0.0;
        if (wet[k]) {
            ++wetCount;
            j = k;
        }
    }
    if (wetCount == 3) {
        setTriangle(out, t0, t1, t2, -delta[0], -delta[1], -delta[2]);
    } else if (wetCount == 1) {
        const int b = (j + 1) % 3, c = (j + 2) % 3;
        // Every cut joins a wet corner (δ ≤ 0, or δ < 0 when strict) to a dry one (δ > 0, or δ ≥
        // 0), so δ_p − δ_r is negative and never zero and the cut lies on the edge. For example,
        // δ_p = −1 and δ_r = 1 cut at the midpoint.
        setTriangle(out, *t[j], cut(*t[j], delta[j], *t[b], delta[b]), cut(*t[j], delta[j], *t[c], delta[c]),
                    -delta[j], 0.0, 0.0);
    } else if (wetCount == 2) {
        int r, w1, w2;
        // j is the higher-index wet corner. Choosing r as whichever neighbour is dry keeps w1, w2,
        // r in the cyclic order of t0, t1, t2, so both pieces keep the triangle's winding.
        if (!wet[(j + 1) % 3]) {
            r = (j + 1) % 3;
            w1 = (j + 2) % 3;
            w2 = j;
        } else {
            r = (j + 2) % 3;
            w1 = j;
            w2 = (j + 1) % 3;
        }
        const ZkVector3 G = cut(*t[w1], delta[w1], *t[r], delta[r]);
        const ZkVector3 J = cut(*t[w2], delta[w2], *t[r], delta[r]);
        setTriangle(out, *t[w1], *t[w2], J, -delta[w1], -delta[w2], 0.0);
        setTriangle(out, *t[w1], J, G, -delta[w1], 0.0, 0.0);
    }
}

double triangleArea(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const ZkVector3 &n)
{
    return 0.5 * n.dot(fluidClipCross(t1 - t0, t2 - t0));
}

double tetrahedronVolume(const ZkVector3 &e1, const ZkVector3 &e2, const ZkVector3 &e3)
{
    return fluidClipCross(e1, e2).dot(e3) / 6.0;
}

void addTetrahedronVolume(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const ZkVector3 &W,
                          ZkVector3 &M, double &V)
{
    const double x = -tetrahedronVolume(t1 - t0, t2 - t0, W - t0);
    V += x;
    M += (t0 + t1 + t2 + W) * (x / 4.0);
}

void addColumnVolume(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, double d0, double d1, double d2,
                     const ZkVector3 &up, ZkVector3 &M, double &V)
{
    // Corners by depth, shallowest first.
    ZkVector3 p[3] = {t0, t1, t2};
    double a[3] = {d0, d1, d2};
    const int pairs[3][2] = {{1, 2}, {0, 1}, {1, 2}};
    // These three compare-and-swap steps sort the depths in ascending order and move the corners
    // with them.
    for (const auto &pr : pairs)
        if (a[pr[0]] > a[pr[1]]) {
            std::swap(a[pr[0]], a[pr[1]]);
            std::swap(p[pr[0]], p[pr[1]]);
        }
    // Up to the shallowest corner's depth a0 the column is the solid p0, p1,
    // p2, G, A (G and A the corners p1 and p2 raised to that depth), cut at
    // l (p2 raised to p1's depth) into three tetrahedra; above a0 it is a
    // prism of the triangle's horizontal area.
    const ZkVector3 l = p[2] + up * (a[2] - a[1]);
    const ZkVector3 A = p[2] + up * (a[2] - a[0]);
    const ZkVector3 G = p[1] + up * (a[1] - a[0]);
    const double v1 = std::fabs(tetrahedronVolume(p[1] - p[0], p[2] - p[0], l - p[0]));
    const double v2 = std::fabs(tetrahedronVolume(p[1] - p[0], A - p[0], l - p[0]));
    const double v3 = std::fabs(tetrahedronVolume(G - p[0], A - p[0], p[1] - p[0]));
    // p0, G and A all lie at depth a0, so half this cross product's length is the area of the
    // horizontal cross-section, and a0 is the prism's height. The prism's centroid sits halfway
    // up, above that triangle's centroid.
    const double v4 = 0.5 * fluidClipCross(A - p[0], G - p[0]).length() * a[0];
    const ZkVector3 moment = (p[0] + p[1] + p[2] + l) * (v1 / 4.0) + (p[0] + p[1] + A + l) * (v2 / 4.0) +
                             (p[0] + G + A + p[1]) * (v3 / 4.0) +
                             ((p[0] + A + G) / 3.0 + up * (a[0] / 2.0)) * v4;
    // The orientation test uses the corners as given, because the sort may have swapped them and
    // so flipped the winding.
    const double sigma = fluidClipCross(t1 - t0, t2 - t0).dot(up) > 0.0 ? -1.0 : 1.0;
    M += moment * sigma;
    V += sigma * (v1 + v2 + v3 + v4);
}

void addPointDrag(const ZkVector3 &P, const ZkVector3 &n, double a, const DragInput &in)
{
    const ZkVector3 w = in.v0 + fluidClipCross(in.omega, P) - in.vf;
    const double s = n.dot(w);
    // Because the test is negated, a NaN speed is skipped as well.
    if (!(s > 1e-7))
        return;
    ZkVector3 F = (n * 0.5) * (s * s * (-a) * in.rho);
    for (int i = 0; i < 3; ++i)
        F[i] *= in.C[i];
    in.acc->add(F, P);
}

void addTriangleDrag(const ZkVector3 &t0, const ZkVector3 &t1, const ZkVector3 &t2, const ZkVector3 &n,
                     const DragInput &in)
{
    const double a = triangleArea(t0, t1, t2, n) / 3.0;
    // c is half the centroid, so c + t_k/2 is the midpoint between the centroid and corner k.
    const ZkVector3 c = (t0 + t1 + t2) / 6.0;
    addPointDrag(c + t0 * 0.5, n, a, in);
    addPointDrag(c + t1 * 0.5, n, a, in);
    addPointDrag(c + t2 * 0.5, n, a, in);
}

} // namespace ZkMeshFluid

} // namespace Zk
