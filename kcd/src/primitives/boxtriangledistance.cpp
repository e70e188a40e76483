#include "kcd/src/primitives/boxtriangledistance.h"

#include <cfloat>
#include <cmath>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/primitives/ixcylinderdistance.h"
#include "kcd/src/primitives/ixspheretriangledistance.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/lineboxdistance.h"

namespace {

// 0.0001 in single precision, and 1 -+ it.
const KaReal kEps = 9.999999747378752e-05;
const KaReal kOneMinusEps = 0.9999000000025262;

void warnDegenerate(const char *context)
{
#ifdef ZK_DEBUG
    LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, context);
#else
    (void)context;
#endif
}

inline KaReal sign(KaReal x) { return x >= 0 ? 1 : -1; }

inline int quadrantCode(KaReal x, KaReal h) { return x < -h ? -1 : (x > h ? 1 : 0); }

// The box and the triangle: the triangle's vertices classified by the box's
// slabs and its edges by their edge planes decide the regions (a vertex in
// the box, the face over the box, a face parallel to a box face, the box
// corner deepest towards the plane); every remaining case is the distance of
// the box to the nearest of the triangle's edges. That edge distance is one
// exact segment-box distance (SegmentBoxSqrDist) in place of a search over
// the box's vertices, edges and faces against the edge: the same nearest
// points, without the search's tolerances.
class BoxTriangle {
public:
    BoxTriangle(const lsVec3 &h, const CxTriangle &triangle) : h_(h), n_(triangle.normal), triangle_(triangle)
    {
        for (int k = 0; k < 3; ++k) {
            V_[k] = *triangle.vertex[k];
            E_[k] = triangle.edge[k];
        }
    }

    int distance(lsVec3 &P, lsVec3 &Q, KaReal &d, KaReal goodEnough, KaReal b);

private:
    bool pointInBox(const lsVec3 &p) const
    {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(p[i]) > h_[i] + kEps)
                return false;
        return true;
    }
    // The segment A-B against the box, exactly: 0 when it meets the box.
    KaReal distEdgeBox(const lsVec3 &A, const lsVec3 &B, lsVec3 &Q, lsVec3 &P) const
    {
        KaReal lambda;
        const KaReal d2 = SegmentBoxSqrDist(h_, A, B - A, 0, 1, &lambda, &P);
        Q = A + (B - A) * lambda;
        return std::sqrt(d2);
    }
    int alignedAxis() const
    {
        for (int f = 0; f < 3; ++f)
            if (std::fabs(n_[f]) > kOneMinusEps)
                return f;
        return -1;
    }
    bool projectsInsideTriangle(const lsVec3 &p) const { return CxPointInTrianglePrism(p, triangle_, w_); }

    lsVec3 h_, n_;
    const CxTriangle &triangle_;
    lsVec3 V_[3], E_[3], w_[3];
};

int BoxTriangle::distance(lsVec3 &P, lsVec3 &Q, KaReal &d, KaReal goodEnough, KaReal b)
{
    const KaReal r = std::fabs(n_.x * h_.x) + std::fabs(n_.y * h_.y) + std::fabs(n_.z * h_.z);
    const KaReal m = V_[0].dot(n_);
    bool degenerate = std::fabs(n_.square_norm() - 1) > kEps;

    // The bound: the plane, or the vertices on one side of a face slab, lie
    // farther than b.
    if (b < DBL_MAX) {
        bool beyond = b < std::fabs(m) - r;
        for (int i = 0; i < 3 && !beyond; ++i) {
            const KaReal lo = std::fmin(V_[0][i], std::fmin(V_[1][i], V_[2][i]));
            const KaReal hi = std::fmax(V_[0][i], std::fmax(V_[1][i], V_[2][i]));
            beyond = b < lo - h_[i] || b < -hi - h_[i];
        }
        if (beyond) {
            d = b;
            return 0;
        }
    }

    // A vertex in the box.
    for (int k = 0; k < 3; ++k) {
        if (quadrantCode(V_[k].x, h_.x) == 0 && quadrantCode(V_[k].y, h_.y) == 0 &&
            quadrantCode(V_[k].z, h_.z) == 0) {
            P = Q = V_[k];
            d = 0;
            return 1;
        }
    }

    // Edge planes: w_k in the triangle's plane, normal to edge k, pointing
    // into the triangle; the box projects on it to [-R_k, R_k].
    int flags[3];
    int outside = 0, inside = 0;
    for (int k = 0; k < 3; ++k) {
        n_.cross(E_[k], w_[k]);
        if (w_[k].normalize() <= kEps)
            degenerate = true;
        const KaReal s = V_[k].dot(w_[k]);
        const KaReal R = std::fabs(w_[k].x * h_.x) + std::fabs(w_[k].y * h_.y) + std::fabs(w_[k].z * h_.z);
        flags[k] = R < s ? 1 : (s < -R ? -1 : 0);
        outside += flags[k] == 1;
        inside += flags[k] == -1;
    }
    if (outside == 3)
        degenerate = true;
    // A triangle without a proper normal or edge planes is no more than its
    // edges: the plane and region tests would read its zero vectors as a
    // face over the box.
    if (degenerate) {
        warnDegenerate("boxTriDist");
        d = DBL_MAX;
        for (int k = 0; k < 3; ++k) {
            lsVec3 p, q;
            const KaReal e = distEdgeBox(V_[k], V_[(k + 1) % 3], q, p);
            if (e < d) {
                d = e;
                P = p;
                Q = q;
            }
        }
        return 1;
    }

    // Face region: the box lies within the triangle's prism.
    if (inside == 3) {
        for (int i = 0; i < 3; ++i)
            P[i] = sign(m * n_[i]) * h_[i];
        d = std::fabs(m) - r;
        Q = P + n_ * (sign(m) * d);
        if (d < 0)
            d = 0;
        return 1;
    }

    // The box lies wholly outside an edge plane, so the triangle's interior
    // is nearest to none of its points: the nearest triangle point lies on an
    // edge whose plane does not have the box wholly inside. (An edge plane
    // alone does not decide which edge: beside an obtuse corner the nearest
    // point can lie on the neighbouring edge.)
    if (outside > 0) {
        d = DBL_MAX;
        for (int k = 0; k < 3; ++k) {
            if (flags[k] == -1)
                continue;
            lsVec3 p, q;
            const KaReal e = distEdgeBox(V_[k], V_[(k + 1) % 3], q, p);
            if (e < d) {
                d = e;
                P = p;
                Q = q;
            }
        }
        return 1;
    }

    // A triangle parallel to a box face: a vertex over the face, or a box
    // edge along the normal whose foot lies in the triangle.
    const int f = alignedAxis();
    if (f >= 0) {
        const int g = (f + 1) % 3, k = (f + 2) % 3;
        const KaReal dFace = std::fabs(m) - r;
        const KaReal towards = sign(m * n_[f]) * h_[f];
        bool found = false;
        for (int v = 0; v < 3 && !found; ++v) {
            if (std::fabs(V_[v][g]) <= h_[g] + kEps && std::fabs(V_[v][k]) <= h_[k] + kEps) {
                Q = V_[v];
                P = V_[v];
                P[g] = std::fmin(h_[g], std::fmax(-h_[g], P[g]));
                P[k] = std::fmin(h_[k], std::fmax(-h_[k], P[k]));
                P[f] = towards;
                found = true;
            }
        }
        const KaReal corners[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
        for (int c = 0; c < 4 && !found; ++c) {
            lsVec3 corner(0, 0, 0);
            corner[g] = corners[c][0] * h_[g];
            corner[k] = corners[c][1] * h_[k];
            corner[f] = towards;
            if (projectsInsideTriangle(corner)) {
                P = corner;
                Q = corner + n_ * (sign(m) * dFace);
                found = true;
            }
        }
        if (found && (dFace >= 0 || pointInBox(Q))) {
            d = dFace > 0 ? dFace : 0;
            if (d == 0)
                P = Q;
            return 1;
        }
    }

    // The box corner deepest towards the plane, when its foot lies in the
    // triangle.
    lsVec3 L(sign(n_.x) * h_.x, sign(n_.y) * h_.y, sign(n_.z) * h_.z);
    if (m < 0)
        L = -L;
    if (projectsInsideTriangle(L)) {
        const KaReal dFace = std::fabs(m) - r;
        const lsVec3 foot = L + n_ * (sign(m) * dFace);
        if (dFace >= 0 || pointInBox(foot)) {
            P = L;
            Q = foot;
            d = dFace > 0 ? dFace : 0;
            if (d == 0)
                P = Q;
            return 1;
        }
    }

    // The three edges.
    lsVec3 p, q;
    d = distEdgeBox(V_[0], V_[1], Q, P);
    if (d <= goodEnough)
        return 1;
    KaReal e = distEdgeBox(V_[0], V_[2], q, p);
    if (e < d) {
        d = e;
        P = p;
        Q = q;
    }
    if (d <= goodEnough)
        return 1;
    e = distEdgeBox(V_[1], V_[2], q, p);
    if (e < d) {
        d = e;
        P = p;
        Q = q;
    }
    // The edges miss the box but the plane cuts it: the box's section by the
    // plane then lies wholly inside or wholly outside the triangle, and the
    // point where the box diagonal from -L to L crosses the plane tells which.
    if (d > 0 && std::fabs(m) < r) {
        const KaReal lo = -L.dot(n_) - m, hi = L.dot(n_) - m;
        if (hi != lo) {
            const lsVec3 Z = -L + L * (2 * (-lo / (hi - lo)));
            if (projectsInsideTriangle(Z)) {
                P = Q = Z;
                d = 0;
            }
        }
    }
    return 1;
}

} // namespace

int boxTriDist(const lsVec3 &h, const CxTriangle &triangle, lsVec3 &P, lsVec3 &Q, KaReal &d, KaReal goodEnough,
               KaReal b)
{
    BoxTriangle work(h, triangle);
    return work.distance(P, Q, d, goodEnough, b);
}

int LokcBoxTriangleDistance(LokcGeometry *box, const lsVec3 *v0, const lsVec3 *v1, const lsVec3 *v2,
                            const lsVec3 *normal, const lsTransform &toBox, LokcDistanceResult *record)
{
    lsVec3 V[3];
    CxTriangle triangle;
    toBox.transformPoint(*v0, V[0]);
    toBox.transformPoint(*v1, V[1]);
    toBox.transformPoint(*v2, V[2]);
    for (int k = 0; k < 3; ++k)
        triangle.vertex[k] = &V[k];
    if (normal) {
        triangle.computeEdges();
        toBox.transformVector(*normal, triangle.normal);
    } else {
        triangle.update();
    }
    const KaReal *radii = LokcBoxGetRadii(box);
    const lsVec3 h(radii[0], radii[1], radii[2]);
    lsVec3 P, Q;
    KaReal d;
    if (!boxTriDist(h, triangle, P, Q, d, 0, record->distance))
        return 0;
    if (d < record->distance) {
        record->distance = d;
        record->point1 = P;
        record->point2 = Q;
    }
    return 1;
}

int LokcPrimitiveTriangleDistance(LokcGeometry *primitive, const lsVec3 *v0, const lsVec3 *v1, const lsVec3 *v2,
                                  const lsVec3 *normal, const lsTransform &toPrimitive, LokcDistanceResult *record)
{
    switch (primitive->mID) {
    case kLokcGeometryBox:
        return LokcBoxTriangleDistance(primitive, v0, v1, v2, normal, toPrimitive, record);
    case kLokcGeometrySphere:
    case kLokcGeometryCylinder: {
        // Carried into the primitive's frame here; the primitive then sits at
        // the origin of that frame, so the points come back in it.
        lsVec3 vertices[3], n;
        toPrimitive.transformPoint(*v0, vertices[0]);
        toPrimitive.transformPoint(*v1, vertices[1]);
        toPrimitive.transformPoint(*v2, vertices[2]);
        if (normal)
            toPrimitive.transformVector(*normal, n);
        KaMatrix4 identity;
        lsTransformFromMatrix(identity)->setIdentity();
        const KaReal bound = record->distance;
        if (primitive->mID == kLokcGeometrySphere) {
            LokcSphereTriangleDistance(primitive, vertices, normal ? &n : nullptr, identity, record);
            return 1;
        }
        LokcCylinderTriangleDistance(primitive, vertices, normal ? &n : nullptr, identity, record);
        // Stopped against the bound unless it measured something nearer.
        return record->distance < bound ? 1 : 0;
    }
    default:
        record->distance = DBL_MAX;
        record->upperBound = -DBL_MAX;
        return 0;
    }
}
