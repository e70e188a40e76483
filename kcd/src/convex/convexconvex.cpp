#include "kcd/src/convex/convexconvex.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/convex/convexwitness.h"
#include "kcd/src/convex/linesegment.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// Single-precision constants of the contact generation, widened.
const KaReal kTriangleFlipCosine = static_cast<KaReal>(0.8f);
const KaReal kFaceSlack = static_cast<KaReal>(0.15f);
const KaReal kSegmentSlack = static_cast<KaReal>(0.1f);
const KaReal kHalfSqrt3 = static_cast<KaReal>(0.8660254f);

// One shape's feature: its points in its own frame and in the world.
struct Feature {
    int count;           // 1 vertex, 2 edge, >= 3 face corners, -1 end disc
    bool face;
    bool fat;            // the shape has a fatness
    lsVec3 normal;       // the face's normal, shape frame
    KaReal discRadius;
    lsVec3 local[kCnvMaxFeaturePoints];
    lsVec3 world[kCnvMaxFeaturePoints];

    // The feature dimension of the dimensions word.
    uint16_t dimension() const
    {
        if (face || count < 0)
            return kLokcContactFace;
        if (fat)
            return kLokcContactCurved;
        return count == 2 ? kLokcContactEdge : kLokcContactPoint;
    }
};

// The raw contacts before culling.
struct RawContacts {
    LokcContact contacts[kCnvMaxRawContacts];
    int count = 0;
    uint16_t dims = 0;

    void add(const lsVec3 &position, const lsVec3 &normal, KaReal separation)
    {
        if (count >= kCnvMaxRawContacts)
            return;
        LokcContact &c = contacts[count++];
        c.position = position;
        c.normal = normal;
        c.separation = separation;
        c.dims = dims;
        c.index1 = 0;
        c.index2 = 0;
        c.model1 = nullptr;
        c.model2 = nullptr;
    }
};

const lsTransform &transformOrIdentity(const KaReal *transform, lsTransform &identity)
{
    if (transform)
        return *lsTransformFromMatrix(transform);
    identity.setIdentity();
    return identity;
}

// The fixed lengths of the contact generation (the feature threshold's 0.01
// between two projections, the slacks 0.15 and 0.1, the 0.001 of crossing
// edges, the final shift of 1e-4) are meant for shapes of metres: on a shape
// of millimetres the feature threshold takes every corner of a facet for the
// support, the slacks accept points far outside a face, and the shift is a
// tenth of the shape, so contacts lay off both shapes. Below a metre they
// shrink with the shapes (cnvLengthScale); from a metre up they are the
// values above.
void findFeature(const GjkKaShape *shape, const lsVec3 &d, lsVec3 *buffer, KaReal scale, Feature &f)
{
    f.face = false;
    f.fat = shape->fatness > 0;
    f.discRadius = 0;
    f.normal.clear();
    cnvSupportFeature(d, &f.count, f.local, shape->geometry, &f.discRadius, buffer, kCnvFeatureThreshold, &f.normal,
                      &f.face, kCnvFeatureThreshold * scale);
    // An edge whose ends coincide (a capsule or cylinder of no length) is a
    // vertex: nothing downstream takes a segment without length.
    if (f.count == 2 && (f.local[0] - f.local[1]).square_norm() == 0)
        f.count = 1;
    for (int i = 0; i < f.count; ++i)
        lsTransformPointOrCopy(shape->transform, f.local[i], f.world[i]);
}

// Whether the point lies within every side plane of the face (no slack).
bool pointInsideFacePrism(const lsVec3 &point, int cornerCount, const lsVec3 *corners)
{
    lsVec3 m;
    lsCross(corners[1] - corners[0], corners[2] - corners[1], m);
    for (int i = 0; i < cornerCount; ++i) {
        lsVec3 s;
        lsCross(corners[(i + 1) % cornerCount] - corners[i], m, s);
        if (s.dot(point) - s.dot(corners[i]) > 0)
            return false;
    }
    return true;
}

KaReal pointPolyhedronSquaredDistance(const CnvPolyhedron *poly, const lsVec3 &p, lsVec3 &nearest);

// The signed distance of a world point from a polyhedron's core (metres):
// outside its distance, inside minus the least distance to its facets'
// planes; `nearest` receives the core's surface point at that distance
// (world). A polyhedron without facets (a point, a segment) is its
// segment.
KaReal polyhedronSignedDistance(const GjkKaShape *shape, const lsVec3 &world, lsVec3 &nearest)
{
    const CnvPolyhedron *poly = static_cast<const CnvPolyhedron *>(shape->geometry);
    lsTransform identity;
    const lsTransform &t = transformOrIdentity(shape->transform, identity);
    lsVec3 p, q;
    t.inverseTransformPoint(world, p);
    KaReal distance = 0;
    if (poly->facets.count == 0) {
        q = p;
        if (poly->vertices.count > 0) {
            const lsVec3 &a = poly->vertices.head[0].position;
            const lsVec3 &b = poly->vertices.head[poly->vertices.count > 1 ? 1 : 0].position;
            const lsVec3 e = b - a;
            const KaReal e2 = e.square_norm();
            KaReal s = e2 > 0 ? (p - a).dot(e) / e2 : 0;
            s = s < 0 ? 0 : (s > 1 ? 1 : s);
            q = a + e * s;
        }
        distance = std::sqrt((p - q).square_norm());
    } else {
        KaReal depth = HUGE_VAL;
        int least = -1;
        for (int f = 0; f < poly->facets.count; ++f) {
            const CnvFacet &facet = poly->facets.head[f];
            if (facet.vertices.count < 1)
                continue;
            const KaReal d = facet.normal.dot(facet.vertices.head[0].position - p);
            if (d < depth) {
                depth = d;
                least = f;
            }
        }
        if (least >= 0 && depth >= 0) {
            q = p + poly->facets.head[least].normal * depth;
            distance = -depth;
        } else {
            distance = std::sqrt(pointPolyhedronSquaredDistance(poly, p, q));
        }
    }
    t.transformPoint(q, nearest);
    return distance;
}

// One of the pair's shapes for the vertex rules: a cylinder when it has a
// point buffer, else a polyhedron.
struct ShapeRef {
    const GjkKaShape *shape;
    bool cylinder;
};

// The signed distance of a world point from a shape's core (metres), with
// the core's nearest surface point (world): polyhedronSignedDistance, or for
// a cylinder (radius R, half height H about its z axis) the distance to the
// solid outside and minus the least of R - rho and H - |z| inside.
KaReal coreSignedDistance(const ShapeRef &s, const lsVec3 &world, lsVec3 &nearest)
{
    if (!s.cylinder)
        return polyhedronSignedDistance(s.shape, world, nearest);
    const GjkKaCylinderGeometry *c = static_cast<const GjkKaCylinderGeometry *>(s.shape->geometry);
    lsTransform identity;
    const lsTransform &t = transformOrIdentity(s.shape->transform, identity);
    lsVec3 p;
    t.inverseTransformPoint(world, p);
    const KaReal rho = std::sqrt(p.x * p.x + p.y * p.y);
    const KaReal across = rho - c->radius, along = std::fabs(p.z) - c->halfHeight;
    const KaReal ux = rho > 0 ? p.x / rho : 1, uy = rho > 0 ? p.y / rho : 0, end = p.z < 0 ? -1 : 1;
    lsVec3 q = p;
    KaReal distance = 0;
    if (across <= 0 && along <= 0) {
        if (across > along) {
            q.x = ux * c->radius;
            q.y = uy * c->radius;
        } else {
            q.z = end * c->halfHeight;
        }
        distance = across > along ? across : along;
    } else {
        const KaReal r = across > 0 ? c->radius : rho;
        q.x = ux * r;
        q.y = uy * r;
        if (along > 0)
            q.z = end * c->halfHeight;
        const KaReal da = across > 0 ? across : 0, dz = along > 0 ? along : 0;
        distance = std::sqrt(da * da + dz * dz);
    }
    t.transformPoint(q, nearest);
    return distance;
}

// A point moved by a fatness towards a target (along `along` when the target
// is the point itself or the point lies in the other core).
lsVec3 movedToward(const lsVec3 &p, const lsVec3 &target, KaReal core, const lsVec3 &along, KaReal fat)
{
    const lsVec3 to = target - p;
    const KaReal length = std::sqrt(to.square_norm());
    return p + (core > 0 && length > 0 ? to * (fat / length) : along * fat);
}

// A vertex g of shape G against a feature of shape O found along the
// search's direction (an edge, or a face g lies beyond the sides of), e the
// feature's point nearest g, intoO the direction into O (-v when G is A).
// The vertex rule (g moved by G's fatness along intoO, the search's
// separation x) holds while g lies within |x| of O's surface. The search's
// direction and depth are estimates: a cylinder's rim point moves round the
// rim by the direction's error over the sine of its angle to the axis, and
// one found along a direction near the axis lay beside a hull's edge or face
// (0.6 mm beside a hull of 6 mm), sometimes clear of the hull while the two
// overlapped by millimetres. Farther than |x| from O, the contact is the
// deeper of the vertex in O and the feature's point e in G, each with its
// own separation (its core's signed distance less the margin), moved onto
// its shape's surface towards the other's nearest point; the search's
// separation stands wherever it is honest.
KaReal vertexAgainstFeature(const lsVec3 &g, const ShapeRef &G, const lsVec3 &e, const ShapeRef &O,
                            const lsVec3 &intoO, KaReal margin, KaReal x, lsVec3 &contact)
{
    const KaReal fatG = G.shape->fatness, fatO = O.shape->fatness;
    lsVec3 n;
    const KaReal own = coreSignedDistance(O, g, n) - margin;
    if (!(std::fabs(own) > std::fabs(x))) {
        contact = g + intoO * fatG;
        return x;
    }
    lsVec3 m;
    const KaReal ownE = coreSignedDistance(G, e, m) - margin;
    if (ownE < own) {
        contact = movedToward(e, m, ownE + margin, -intoO, fatO);
        return std::fabs(ownE) > std::fabs(x) ? ownE : x;
    }
    contact = movedToward(g, n, own + margin, intoO, fatG);
    return own;
}

// Of the support points a (shape A's, along -v) and b (B's, along v), the
// one lying deepest in the other shape's core, when any lies in it deeper
// than the margin: one contact there with its own separation (the core's
// signed distance less the margin), moved by its own shape's fatness towards
// the core's nearest point (along -v for A's, v for B's when that is the
// point itself). When none does (a deep overlap, whose depth search may end
// with a direction along which neither support lies in the other shape), a
// polyhedron's every vertex lying in the other core is tried, the contact at
// the vertex itself: a rounded hull's surface lies the fatness beyond it, in
// a direction the search's does not tell (the way to the other core's
// nearest point may lead into its own), and the vertex lies within
// |separation| of both surfaces. Adds nothing when no point tried overlaps
// the other shape.
void deepestSupportContact(RawContacts &raw, const ShapeRef &A, const lsVec3 *a, int countA, const ShapeRef &B,
                           const lsVec3 *b, int countB, const lsVec3 &v, KaReal margin)
{
    KaReal best = 0;
    lsVec3 point, nearest;
    auto tryPoint = [&](const lsVec3 &p, const ShapeRef &own, const ShapeRef &other, const lsVec3 &along) {
        const KaReal core = coreSignedDistance(other, p, nearest), separation = core - margin;
        const bool anyVertex = !(along.square_norm() > 0);
        if (separation < best && !(anyVertex && core > 0)) {
            best = separation;
            point = anyVertex ? p : movedToward(p, nearest, core, along, own.shape->fatness);
        }
    };
    for (int i = 0; i < countA; ++i)
        tryPoint(a[i], A, B, -v);
    for (int i = 0; i < countB; ++i)
        tryPoint(b[i], B, A, v);
    for (int side = 0; side < 2 && !(best < 0); ++side) {
        const ShapeRef &own = side == 0 ? A : B, &other = side == 0 ? B : A;
        if (own.cylinder)
            continue;
        const CnvPolyhedron *poly = static_cast<const CnvPolyhedron *>(own.shape->geometry);
        for (int i = 0; i < poly->vertices.count; ++i) {
            lsVec3 world;
            lsTransformPointOrCopy(own.shape->transform, poly->vertices.head[i].position, world);
            tryPoint(world, own, other, lsVec3(0, 0, 0));
        }
    }
    if (best < 0)
        raw.add(point, v, best);
}

// The point of a closed polygon's sides (count corners, in order) nearest p.
lsVec3 polygonSidesNearest(const lsVec3 &p, int count, const lsVec3 *corners)
{
    lsVec3 best = corners[0];
    KaReal bestD2 = -1;
    for (int i = 0; i < count; ++i) {
        const lsVec3 &q = corners[i], e = corners[(i + 1) % count] - q;
        const KaReal e2 = e.square_norm();
        KaReal t = e2 > 0 ? e.dot(p - q) / e2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const lsVec3 y = q + e * t;
        const KaReal d2 = (p - y).square_norm();
        if (bestD2 < 0 || d2 < bestD2) {
            bestD2 = d2;
            best = y;
        }
    }
    return best;
}

// The point of a face's polygon nearest p: its foot on the face's plane when
// that lies within every side, else the nearest point of its sides.
lsVec3 facePolygonNearest(const lsVec3 &p, int count, const lsVec3 *corners, const lsVec3 &normal)
{
    const lsVec3 foot = p - normal * normal.dot(p - corners[0]);
    if (pointInsideFacePrism(foot, count, corners))
        return foot;
    return polygonSidesNearest(p, count, corners);
}

// The point of the segment q r nearest p.
lsVec3 segmentNearest(const lsVec3 &p, const lsVec3 &q, const lsVec3 &r)
{
    const lsVec3 e = r - q;
    const KaReal e2 = e.square_norm();
    KaReal t = e2 > 0 ? (p - q).dot(e) / e2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return q + e * t;
}

// Face cases: a face of either shape is the reference (the second shape's
// when it has one); the incident feature of the other is clipped to it.
void faceContacts(RawContacts &raw, cnvClipVertexPool &pool, const Feature &a, const Feature &b, const lsVec3 &nA,
                  const lsVec3 &nB, const lsVec3 &v, KaReal fatA, KaReal fatB, KaReal margin, KaReal x, KaReal scale,
                  bool triangle, const GjkKaShape *reference, const ShapeRef &incident)
{
    const bool referenceB = b.face;
    const lsVec3 N = referenceB ? nB : nA;
    const lsVec3 D = referenceB ? nB : -nA;
    const Feature &F = referenceB ? b : a;
    const Feature &G = referenceB ? a : b;
    const KaReal o = referenceB ? fatA : fatB;

    lsVec3 points[kCnvMaxRawContacts];
    int count = 0;
    if (a.face && b.face) {
        // A's polygon clipped by the side planes of B's face.
        pool.reset();
        const lsVec3 *lists[2][kCnvMaxFeaturePoints + kCnvClipPoolSize];
        int n = a.count;
        for (int i = 0; i < n; ++i)
            lists[0][i] = &a.world[i];
        int current = 0;
        for (int k = 0; k < b.count && n > 0; ++k) {
            const lsVec3 &p = b.world[k], &q = b.world[(k + 1) % b.count];
            lsVec3 m;
            lsCross(p - q, nB, m);
            const KaReal d = m.dot(p);
            // An edge shorter than 1e-8 m (hulls keep such edges of nearly
            // coincident points) has no side plane to speak of: its
            // neighbours' planes bound the face there.
            if (!(m.square_norm() > ((KaReal)1.0e-8) * ((KaReal)1.0e-8)))
                continue;
            // The corner two ahead lies inside the side plane (to rounding).
            LOKC_ASSERT(m.dot(b.world[(k + 2) % b.count]) - d <= 1e-9 * (1 + std::fabs(d)));
            int outCount = 0;
            cnvClipPolygonByPlane(lists[1 - current], &outCount, lists[current], n, m, d, &pool);
            current = 1 - current;
            n = outCount;
        }
        for (int i = 0; i < n && count < kCnvMaxRawContacts; ++i)
            points[count++] = *lists[current][i];
    } else if (G.count == 1) {
        // A vertex over the face meets it along the face's normal. One that
        // the slack lets in from beyond a side does not: the face's normal
        // lies up to the feature threshold's angle from the direction, and
        // moving a sphere's or a capsule end's centre by its radius along
        // the normal put the point up to radius x that angle off the other
        // shape, as the plane's separation may be shallower than the
        // overlap there. Such a vertex is where the shapes meet as far as the
        // search tells: it takes the vertex rule (moved by its fatness along
        // the direction, the search's separation and normal).
        if (cnvPointInFace(G.world[0], F.count, F.world, N, scale)) {
            if (pointInsideFacePrism(G.world[0], F.count, F.world)) {
                points[count++] = G.world[0];
            } else {
                const lsVec3 toward = referenceB ? -v : v;
                lsVec3 point = G.world[0] + toward * o;
                // The search's separation and direction are estimates (a
                // cylinder's rim point lay deeper in a fat hull than |x|, or
                // beside it): the vertex against the face's shape. A
                // triangle bounds no inside: there the search's separation
                // stands.
                KaReal separation = x;
                if (!triangle) {
                    const ShapeRef faceShape = {reference, false};
                    const lsVec3 e = facePolygonNearest(G.world[0], F.count, F.world, N);
                    separation = vertexAgainstFeature(G.world[0], incident, e, faceShape, toward, margin, x, point);
                }
                raw.add(point, v, separation);
                return;
            }
        }
    } else if (G.count == 2) {
        KaReal tMin = 0, tMax = 0;
        if (cnvClipSegmentToFace(&tMin, &tMax, G.world[0], G.world[1], F.world, F.count, N) == 2) {
            const lsVec3 e = G.world[1] - G.world[0];
            points[count++] = G.world[0] + e * tMax;
            points[count++] = G.world[0] + e * tMin;
        }
    } else {
        LOKC_ASSERT(a.count == 1 || b.count == 1);
    }
    // Faces within the feature threshold of parallel may be tilted by some
    // degrees: on long faces the incident corners then rise far above the
    // reference face, and such points touch nothing. Only points at or below
    // it are contacts (the deepest one when none is). Each point's
    // separation is its own depth along the face's normal, also where that
    // is deeper than the search's separation x (an estimate from below): a
    // point given x lay off the face by more than its separation said. So
    // for a triangle too, which bounds no inside and whose search depth says
    // little of how far a point lies beyond its plane (a corner dipping past
    // a small triangle's far side). A hull resting face down gets corner
    // depths micrometres apart: a redundant contact set, which the pivoting
    // solver settles.
    // A fat incident edge (a capsule's core segment, a rounded hull's edge)
    // is a swept sphere: a point of it moved by its radius o along the face's
    // normal lies inside when the edge is tilted from the face (at distance
    // o cos(tilt) from the core). Its surface point along the normal is
    // where that ray leaves the swept sphere: o / cos(tilt) from the core
    // while that stays over the segment, else on an end's sphere. The point
    // and its depth are taken there.
    KaReal reach[kCnvMaxRawContacts];
    for (int i = 0; i < count; ++i) {
        reach[i] = o;
        if (G.count != 2 || !(o > 0))
            continue;
        const lsVec3 e = G.world[1] - G.world[0];
        const KaReal L2 = e.square_norm();
        if (!(L2 > 0))
            continue;
        const KaReal de = D.dot(e), c2 = 1 - de * de / L2;
        KaReal t = o;
        if (c2 > 0) {
            const KaReal side = o / std::sqrt(c2);
            const KaReal s = (points[i] - G.world[0]).dot(e) - side * de;
            if (s >= 0 && s <= L2)
                t = std::fmax(t, side);
        }
        for (const lsVec3 &end : {G.world[0], G.world[1]}) {
            const lsVec3 w = points[i] - end;
            const KaReal wd = w.dot(D), disc = wd * wd - w.square_norm() + o * o;
            if (disc >= 0)
                t = std::fmax(t, wd + std::sqrt(disc));
        }
        reach[i] = t;
    }
    KaReal separations[kCnvMaxRawContacts];
    int deepest = -1, kept = 0;
    for (int i = 0; i < count; ++i) {
        const KaReal separation = (points[i] - F.world[0]).dot(D) - margin - (reach[i] - o);
        separations[i] = separation;
        if (deepest < 0 || separation < separations[deepest])
            deepest = i;
        kept += separation <= 0;
    }
    for (int i = 0; i < count; ++i)
        if (separations[i] <= 0 || (kept == 0 && i == deepest))
            raw.add(points[i] - D * reach[i], N, separations[i]);
}

// Below this sin^2 of their angle two edges are parallel whatever their
// lengths (sin 0.01).
const KaReal kEdgesParallelSine2 = 1e-4;

// The closest points of the segments p0 p1 and q0 q1, neither a point: the
// closest points of the lines, clamped to the segments (each parameter
// clamped, the other's recomputed for it and clamped again). Returns their
// distance.
KaReal crossingEdgesClosest(const lsVec3 &p0, const lsVec3 &p1, const lsVec3 &q0, const lsVec3 &q1, lsVec3 &P,
                            lsVec3 &Q)
{
    const lsVec3 u = p1 - p0, v = q1 - q0, w = p0 - q0;
    const KaReal a = u.dot(u), b = u.dot(v), c = v.dot(v), d = u.dot(w), e = v.dot(w);
    const KaReal denominator = a * c - b * b; // > 0: the edges are not parallel
    auto clamp01 = [](KaReal t) { return t < 0 ? 0 : (t > 1 ? 1 : t); };
    KaReal s = clamp01((b * e - c * d) / denominator);
    KaReal t = (b * s + e) / c;
    if (t < 0 || t > 1) {
        t = clamp01(t);
        s = clamp01((b * t - d) / a);
    }
    P = p0 + u * s;
    Q = q0 + v * t;
    return std::sqrt((P - Q).square_norm());
}

// A vertex p against the edge q r, both near the support along u (v when the
// vertex is A's, -v when it is B's): the separation of the pair along u,
// (p - e) . u less the margin, e the edge's point nearest p, when that is
// deeper than the search's x. The search's depth is an estimate from below: a hull's vertex
// pressed past a cylinder's side line lay deeper in the cylinder than |x|
// (up to an eighth more), and the contact at the vertex then lay off the
// cylinder by more than its separation said. Deeper than x, its own depth.
KaReal vertexBeyondEdge(const lsVec3 &p, const lsVec3 &q, const lsVec3 &r, const lsVec3 &u, KaReal margin, KaReal x)
{
    const lsVec3 e = r - q;
    const KaReal e2 = e.square_norm();
    KaReal t = e2 > 0 ? (p - q).dot(e) / e2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const KaReal own = (p - (q + e * t)).dot(u) - margin;
    return own < x ? own : x;
}

// Vertex and edge cases: every contact takes the GJK direction and the
// search's separation while that is honest: crossing edges, and a vertex
// against an edge, take their own separation when the point lies farther
// from the other shape than |x| (a polyhedron's vertex against an edge the
// depth of vertexBeyondEdge). A cylinder's rim point, which the direction's
// error moves round its rim, is held against a hull's edge as a whole
// (vertexAgainstFeature); a polyhedron's vertex is one of a few the
// direction picks from and lies at the edge (sparing a sphere's centre the
// hull's distance, a third of its test). A shape with a point buffer is a
// cylinder; a triangle, whose surface goes on beyond it, keeps the rule
// before.
void vertexEdgeContacts(RawContacts &raw, const Feature &a, const Feature &b, const lsVec3 &v, KaReal fatA,
                        KaReal fatB, KaReal margin, KaReal x, KaReal scale, const ShapeRef &A, const ShapeRef &B,
                        bool triangle)
{
    if (a.count == 1 && b.count == 1) {
        if (cnvVerticesAligned(a.world[0], b.world[0], v, scale))
            raw.add(a.world[0] - v * fatA, v, x);
    } else if (a.count == 2 && b.count == 2) {
        KaReal P[3], Q[3];
        bool parallel = false;
        int count = 0;
        KaReal delta = cnvSegmentSegmentClosest(&a.world[0].x, &a.world[1].x, &b.world[0].x, &b.world[1].x, P, Q,
                                                &parallel, &count);
        // The segment routine calls edges parallel below an absolute
        // threshold (m^4), so a short edge crossing a long one at any angle
        // counts as parallel there, and its distance is then the lines'
        // distance at the long edge's midpoint: a box's long edge cut by a
        // small hull's edge gave no contact and the hull passed through the
        // box. Crossing edges take the segments' closest points.
        const lsVec3 ua = a.world[1] - a.world[0], ub = b.world[1] - b.world[0];
        lsVec3 across;
        lsCross(ua, ub, across);
        if (parallel && across.square_norm() > kEdgesParallelSine2 * ua.square_norm() * ub.square_norm()) {
            lsVec3 pa, pb;
            delta = crossingEdgesClosest(a.world[0], a.world[1], b.world[0], b.world[1], pa, pb);
            P[0] = pa.x, P[1] = pa.y, P[2] = pa.z;
            Q[0] = pb.x, Q[1] = pb.y, Q[2] = pb.z;
            parallel = false;
            count = 1;
        }
        // Crossing edges within 0.001 (of the pair's scale) beyond the
        // search's overlap count as touching.
        if (delta - margin > 0.001 * scale - x)
            return;
        // Crossing edges meet at their closest points P (on a's edge) and Q:
        // their own separation is their distance less the margin, negative
        // past each other (P on b's inner side of Q, against v). The contact
        // at P lies that far from b's surface: farther than |x| (the search's
        // depth is an estimate, and the slack above lets in edges apart by
        // more than x says) it takes its own separation.
        KaReal separation = x;
        if (!parallel && count == 1) {
            const lsVec3 p(P[0], P[1], P[2]), q(Q[0], Q[1], Q[2]);
            const KaReal own = ((p - q).dot(v) < 0 ? -delta : delta) - margin;
            if (std::fabs(own) > std::fabs(x))
                separation = own;
        }
        // Parallel edges give the ends of their overlap, which may be corners
        // of b's edge: each is taken to a's edge (the same place along it)
        // before it is moved by a's fatness onto a's surface.
        const lsVec3 a0 = a.world[0], e = a.world[1] - a.world[0];
        const KaReal e2 = e.square_norm();
        auto onA = [&](const KaReal X[3]) {
            const lsVec3 p(X[0], X[1], X[2]);
            return parallel && e2 > 0 ? a0 + e * ((p - a0).dot(e) / e2) : p;
        };
        if (count >= 1)
            raw.add(onA(P) - v * fatA, v, separation);
        if (count >= 2)
            raw.add(onA(Q) - v * fatA, v, separation);
    } else if (a.count == 1 && b.count == 2) {
        if (cnvPointNearSegment(a.world[0], b.world[0], b.world[1], v, scale)) {
            if (!A.cylinder || B.cylinder || triangle) {
                raw.add(a.world[0] - v * fatA, v, vertexBeyondEdge(a.world[0], b.world[0], b.world[1], v, margin, x));
            } else {
                lsVec3 point;
                const lsVec3 e = segmentNearest(a.world[0], b.world[0], b.world[1]);
                const KaReal separation = vertexAgainstFeature(a.world[0], A, e, B, -v, margin, x, point);
                raw.add(point, v, separation);
            }
        }
    } else if (a.count == 2 && b.count == 1) {
        if (cnvPointNearSegment(b.world[0], a.world[0], a.world[1], v, scale)) {
            if (!B.cylinder || A.cylinder || triangle) {
                raw.add(b.world[0] + v * fatB, v,
                        vertexBeyondEdge(b.world[0], a.world[0], a.world[1], -v, margin, x));
            } else {
                lsVec3 point;
                const lsVec3 e = segmentNearest(b.world[0], a.world[0], a.world[1]);
                const KaReal separation = vertexAgainstFeature(b.world[0], B, e, A, v, margin, x, point);
                raw.add(point, v, separation);
            }
        }
    } else if (a.count == 1) {
        raw.add(a.world[0] - v * fatA, v, x);
    } else if (b.count == 1) {
        raw.add(b.world[0] + v * fatB, v, x);
    }
}

// Disc cases: S is the cylinder showing its end disc, O the other shape;
// points are built in S's frame; towardS is the unit direction from O
// towards S (v or -v).
void discContacts(RawContacts &raw, const GjkKaShape *S, const Feature &s, const GjkKaShape *O, const Feature &o,
                  const lsVec3 &v, const lsVec3 &towardS, KaReal x)
{
    lsTransform identityS, identityO;
    const lsTransform &tS = transformOrIdentity(S->transform, identityS);
    const lsTransform &tO = transformOrIdentity(O->transform, identityO);
    lsTransform relative; // O in S's frame
    relative.multiply(tO, tS);

    lsVec3 points[kCnvMaxRawContacts];
    int count = 0;
    if (o.count == 2) {
        lsVec3 p, q;
        relative.transformPoint(o.local[0], p);
        relative.transformPoint(o.local[1], q);
        cnvSegmentDiscContacts(s.discRadius, p, q, points, &count, s.local[0].z);
    } else if (o.count >= 3) {
        KaVector3 polygon[kCnvMaxFeaturePoints];
        for (int i = 0; i < o.count; ++i) {
            lsVec3 p;
            relative.transformPoint(o.local[i], p);
            polygon[i][0] = p.x;
            polygon[i][1] = p.y;
            polygon[i][2] = p.z;
        }
        // Room for the clipped edges and the four rim points beyond them.
        KaVector3 found[kCnvMaxFeaturePoints + 4];
        int n = 0;
        cnvPolygonDiscContacts(polygon, o.count, s.discRadius, kCnvMaxFeaturePoints, found, &n);
        for (int i = 0; i < n && count < kCnvMaxRawContacts; ++i)
            points[count++].set(found[i][0], found[i][1], found[i][2]);
    } else if (o.count < 0) {
        const KaReal offset[2] = {relative.m[3][0], relative.m[3][1]};
        cnvDiscDiscContacts(s.discRadius, o.discRadius, s.local[0].z, offset, points, &count);
    }
    // An edge's or a face's points lie on the other shape's core: its
    // fatness takes them onto its surface, towards the disc.
    const lsVec3 shift = o.count < 0 ? lsVec3(0, 0, 0) : towardS * O->fatness;
    const KaReal zS = s.local[0].z;
    // As in the face cases, an edge or a face within the feature threshold of
    // the disc's plane may rise far above it over a wide disc, and such
    // points touch nothing: only those at or below the disc (its fatness
    // and the other's counted) are contacts, the deepest when none is.
    const KaReal outward = zS >= 0 ? 1 : -1;
    const KaReal reach = std::fabs(zS) + S->fatness + O->fatness;
    int deepest = 0, kept = 0;
    for (int i = 0; i < count; ++i) {
        kept += o.count < 0 || outward * points[i].z <= reach;
        if (outward * points[i].z < outward * points[deepest].z)
            deepest = i;
    }
    // A face rising over the whole disc (tilted within the threshold's wide
    // angle of a needle's disc: the disc is shown for directions far off the
    // axis) touches the disc at its rim, where the rim reaches farthest
    // towards the face, not at the face's point over a fixed rim direction
    // (up to the disc's radius round the rim, off the cylinder's end). That
    // rim point is the cylinder's support along the direction.
    if (kept == 0 && count > 0 && o.count >= 3) {
        lsVec3 d;
        tS.inverseRotate(-towardS, d);
        const KaReal rho = std::sqrt(d.x * d.x + d.y * d.y);
        lsVec3 rim(0, 0, zS);
        if (rho > 0) {
            rim.x = s.discRadius * d.x / rho;
            rim.y = s.discRadius * d.y / rho;
        }
        lsVec3 world;
        tS.transformPoint(rim, world);
        raw.add(world - towardS * S->fatness, v, x);
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (!(o.count < 0 || outward * points[i].z <= reach || (kept == 0 && i == deepest)))
            continue;
        lsVec3 p = points[i];
        p.z += zS >= 0 ? S->fatness : -S->fatness;
        lsVec3 world;
        tS.transformPoint(p, world);
        raw.add(world + shift, v, x);
    }
}

// The squared distance from a point to a convex polyhedron's surface, or 0
// when it lies inside, in the polyhedron's frame. The nearest point of the
// surface lies on a facet whose plane has the point on its outer side (the
// offset from it lies in the cone of the normals of the facets there), and
// no facet lies nearer than the polyhedron: the least distance to the facets
// seen from the point is the distance. `nearest` receives the surface's
// nearest point (the point itself inside).
KaReal pointPolyhedronSquaredDistance(const CnvPolyhedron *poly, const lsVec3 &p, lsVec3 &nearest)
{
    KaReal best = -1;
    nearest = p;
    for (int f = 0; f < poly->facets.count; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        const int m = facet.vertices.count;
        if (m < 1)
            continue;
        const KaReal h = facet.normal.dot(p - facet.vertices.head[0].position);
        if (h <= 0)
            continue;
        // Over the facet (on the inner side of each edge's plane through the
        // normal): the height; beside it, the nearest of its edges. The
        // inner side is the one all edges share, whichever way round the
        // corners run (a hull made from points lists them clockwise about
        // the outward normal: judged one way only, no point was ever over
        // such a facet, and a point above one took its nearest edge, farther
        // than the facet).
        bool left = m >= 3, right = m >= 3;
        KaReal edge = -1;
        lsVec3 onEdge = p;
        for (int i = 0; i < m; ++i) {
            const lsVec3 &a = facet.vertices.head[i].position;
            const lsVec3 &b = facet.vertices.head[(i + 1) % m].position;
            const lsVec3 e = b - a, w = p - a;
            lsVec3 ew;
            e.cross(w, ew);
            const KaReal side = ew.dot(facet.normal);
            left = left && side >= 0;
            right = right && side <= 0;
            const KaReal e2 = e.square_norm();
            KaReal t = e2 > 0 ? e.dot(w) / e2 : 0;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const KaReal d2 = (w - e * t).square_norm();
            if (edge < 0 || d2 < edge) {
                edge = d2;
                onEdge = a + e * t;
            }
        }
        const bool over = left || right;
        const KaReal d2 = over ? h * h : edge;
        if (best < 0 || d2 < best) {
            best = d2;
            nearest = over ? p - facet.normal * h : onEdge;
        }
    }
    return best < 0 ? 0 : best;
}

// The point of triangle (a, b, c) nearest to q: its foot on the plane when
// that lies inside, else the nearest point of the three sides.
lsVec3 triangleNearestPoint(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &q)
{
    const lsVec3 *corner[3] = {&a, &b, &c};
    lsVec3 n;
    (b - a).cross(c - a, n);
    const KaReal n2 = n.square_norm();
    if (n2 > 0) {
        const lsVec3 foot = q - n * (n.dot(q - a) / n2);
        bool inside = true;
        for (int i = 0; i < 3 && inside; ++i) {
            lsVec3 side;
            (*corner[(i + 1) % 3] - *corner[i]).cross(foot - *corner[i], side);
            inside = side.dot(n) >= 0;
        }
        if (inside)
            return foot;
    }
    const lsVec3 corners[3] = {a, b, c};
    return polygonSidesNearest(q, 3, corners);
}

// Clips `n` points of lists[current] by the hull's facet planes pushed out by
// `push`; false when the clipping outgrows its buffers.
template <int Capacity>
bool clipByFacets(const CnvPolyhedron *o, KaReal push, cnvClipVertexPool &pool, const lsVec3 *(&lists)[2][Capacity],
                  int &n, int &current)
{
    for (int f = 0; f < o->facets.count && n > 0; ++f) {
        const CnvFacet &facet = o->facets.head[f];
        // Room for one more corner per plane and for the plane's new corners.
        if (facet.vertices.count < 1 || n + 1 > Capacity || pool.mUsedCount + 2 > kCnvClipPoolSize)
            return false;
        const KaReal d = facet.normal.dot(facet.vertices.head[0].position) + push;
        int outCount = 0;
        cnvClipPolygonByPlane(lists[1 - current], &outCount, lists[current], n, facet.normal, d, &pool);
        current = 1 - current;
        n = outCount;
    }
    return true;
}

// A triangle deep in a polyhedron: the support features along the depth
// search's direction need not face each other (a needle hull's face against
// the triangle's edge, the triangle lying along the direction), and then no
// feature case makes a point. Any point of the triangle inside the other
// shape is a contact: moving the triangle by the depth along the direction
// frees it, so such a point lies at most that depth from the other's surface.
// The triangle is clipped by the other's facet planes (pushed out by its
// fatness) in the other's frame, and the corners of what is left become
// contacts with the direction and the separation (none when the clipping
// outgrows its buffers). Of a fat hull those planes reach beyond its rounded
// surface at its sharp corners and edges (out to the fatness over the sine
// of half the angle between two facets), so only corners within the fatness
// of the core are kept; when none is, the triangle's point nearest the core,
// when it lies within the fatness.
void triangleInsideContacts(RawContacts &raw, cnvClipVertexPool &pool, const GjkKaShape *triangle,
                            const GjkKaShape *other, const lsVec3 &v, KaReal x)
{
    const CnvPolyhedron *t = static_cast<const CnvPolyhedron *>(triangle->geometry);
    const CnvPolyhedron *o = static_cast<const CnvPolyhedron *>(other->geometry);
    lsTransform identityT, identityO;
    const lsTransform &tT = transformOrIdentity(triangle->transform, identityT);
    const lsTransform &tO = transformOrIdentity(other->transform, identityO);
    lsVec3 corners[3];
    for (int i = 0; i < 3; ++i) {
        lsVec3 world;
        tT.transformPoint(t->vertices.head[i].position, world);
        tO.inverseTransformPoint(world, corners[i]);
    }
    enum { kCapacity = kCnvMaxFeaturePoints + kCnvClipPoolSize };
    const lsVec3 *lists[2][kCapacity];
    const KaReal fat = other->fatness;
    pool.reset();
    int n = 3, current = 0;
    for (int i = 0; i < 3; ++i)
        lists[0][i] = &corners[i];
    if (!clipByFacets(o, fat, pool, lists, n, current) || n == 0)
        return;
    // Within the fatness of the core, to rounding of the point's coordinates.
    auto onRoundedHull = [&](const lsVec3 &p, lsVec3 &nearest) {
        const KaReal reach = fat + 1e-9 * (fat + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
        return pointPolyhedronSquaredDistance(o, p, nearest) <= reach * reach;
    };
    int added = 0;
    lsVec3 centroid(0, 0, 0);
    for (int i = 0; i < n; ++i) {
        const lsVec3 &p = *lists[current][i];
        centroid = centroid + p;
        lsVec3 nearest;
        if (fat > 0 && !onRoundedHull(p, nearest))
            continue;
        lsVec3 world;
        tO.transformPoint(p, world);
        raw.add(world, v, x);
        ++added;
    }
    if (added > 0)
        return;
    // No corner lies on the rounded hull: the triangle's point nearest the
    // core, by alternating projections between the triangle and the core
    // (each step brings the pair closer; it converges to their nearest
    // points), from the clipped part's centroid. A point within the fatness
    // of the core is the contact.
    lsVec3 p = centroid * (KaReal(1) / n);
    for (int step = 0; step < 32; ++step) {
        lsVec3 nearest;
        if (onRoundedHull(p, nearest)) {
            lsVec3 world;
            tO.transformPoint(p, world);
            raw.add(world, v, x);
            return;
        }
        p = triangleNearestPoint(corners[0], corners[1], corners[2], nearest);
    }
}

bool isTrianglePolyhedron(const GjkKaShape *shape, const lsVec3 *buffer)
{
    return !buffer && static_cast<const CnvPolyhedron *>(shape->geometry)->vertices.count == 3;
}

// The features of both shapes, their raw contacts and the clip pool: one
// record per thread (pair tests of different spaces may run at once), kept
// from the thread's first test (kcdthreadwork.h).
struct FeatureWork {
    Feature a, b;
    RawContacts raw;
    cnvClipVertexPool pool;
};
thread_local FeatureWork *tFeatureWork = nullptr;

} // namespace

KaReal cnvLengthScale(const GjkKaShape *shape, const lsVec3 *buffer)
{
    if (shape->size >= 0)
        return shape->size < 1 ? shape->size : 1;
    KaReal size = 2 * shape->fatness;
    if (buffer) {
        const GjkKaCylinderGeometry *c = static_cast<const GjkKaCylinderGeometry *>(shape->geometry);
        size += 2 * std::sqrt(c->radius * c->radius + c->halfHeight * c->halfHeight);
    } else if (static_cast<const CnvPolyhedron *>(shape->geometry)->vertices.count > 0) {
        const CnvPolyhedron *poly = static_cast<const CnvPolyhedron *>(shape->geometry);
        KaReal reach2 = 0;
        const lsVec3 &first = poly->vertices.head[0].position;
        for (int i = 1; i < poly->vertices.count && reach2 < 1; ++i)
            reach2 = std::fmax(reach2, (poly->vertices.head[i].position - first).square_norm());
        size += std::sqrt(reach2);
    }
    return size < 1 ? size : 1;
}

void lsTransformPointOrCopy(const KaReal *transform, const lsVec3 &point, lsVec3 &out)
{
    if (transform)
        lsTransformFromMatrix(transform)->transformPoint(point, out);
    else
        out = point;
}

void lsTransformVectorOrCopy(const KaReal *transform, const lsVec3 &vector, lsVec3 &out)
{
    if (transform)
        lsTransformFromMatrix(transform)->transformVector(vector, out);
    else
        out = vector;
}

void lsRotateVectorOrCopy(const KaReal *transform, const lsVec3 &vector, lsVec3 &out)
{
    if (transform)
        lsTransformFromMatrix(transform)->inverseRotate(vector, out);
    else
        out = vector;
}

void lsVec3SubtractScaled(lsVec3 &v, KaReal s, const lsVec3 &w) { v.addScaled(-s, w); }

bool GjkKaIntersect(LokcIntersectResult *result, const GjkKaShape *shapeA, const GjkKaShape *shapeB,
                    GjkKaSupportBuffer *bufferA, GjkKaSupportBuffer *bufferB, KaReal tolerance, GjkKaState *state,
                    lsVec3 *direction, int wantedCount)
{
    (void)tolerance;
    if (state->count == 0)
        GjkKaInitState(state, bufferA, bufferB, direction, shapeA, shapeB);
    LokcIntersectResultClear(result);
    const KaReal g = GjkKaDistance(shapeA, shapeB, state, bufferA, bufferB, direction);
    if (g == 0 && direction->x == 0 && direction->y == 0 && direction->z == 0)
        return false;
    const KaReal x = g - shapeA->fatness - shapeB->fatness;
    // Apart, or not a number (shapes placed by a transform that is not one).
    if (!(x <= 0))
        return false;
    const int n = wantedCount < result->contactMaxCount ? wantedCount : result->contactMaxCount;
    if (n <= 0 || x == 0) {
        LokcIntersectResultClear(result);
        return true;
    }
    const lsVec3 v = *direction;
    lsVec3 dA, dB;
    lsRotateVectorOrCopy(shapeA->transform, v, dA);
    dA = -dA;
    lsRotateVectorOrCopy(shapeB->transform, v, dB);
    lsVec3 pointsA[2], pointsB[2];
    cnvContactsFromFeatures(result, shapeA, shapeB, dA, dB, v, x, bufferA ? pointsA : nullptr,
                            bufferB ? pointsB : nullptr);
    result->normal = v;
    return true;
}

bool GjkKaIntersectCached(LokcIntersectResult *result, const GjkKaShape *shapeA, const GjkKaShape *shapeB,
                          KaReal tolerance, LokcConvexCache *cache, int wantedCount)
{
    return GjkKaIntersect(result, shapeA, shapeB, nullptr, nullptr, tolerance, &cache->state, &cache->direction,
                          wantedCount);
}

void cnvContactsFromFeatures(LokcIntersectResult *result, const GjkKaShape *shapeA, const GjkKaShape *shapeB,
                             const lsVec3 &dA, const lsVec3 &dB, const lsVec3 &v, KaReal x, lsVec3 *bufferA,
                             lsVec3 *bufferB)
{
    FeatureWork *work = LokcThreadWorkRecord(tFeatureWork, "cnvContactsFromFeatures work");
    if (!work) {
        LokcIntersectResultClear(result);
        return;
    }
    Feature &a = work->a, &b = work->b;
    RawContacts &raw = work->raw;
    raw.count = 0;
    // The pair's scale: the smaller shape's, a triangle (of a mesh, a list or
    // a height field, whose surface goes on beyond it) left out when the
    // other shape is none; a triangle's feature threshold takes the pair's.
    const bool triangleA = isTrianglePolyhedron(shapeA, bufferA), triangleB = isTrianglePolyhedron(shapeB, bufferB);
    KaReal scaleA = cnvLengthScale(shapeA, bufferA), scaleB = cnvLengthScale(shapeB, bufferB);
    const KaReal scale = triangleA == triangleB ? std::fmin(scaleA, scaleB) : (triangleA ? scaleB : scaleA);
    if (triangleA != triangleB)
        (triangleA ? scaleA : scaleB) = scale;
    findFeature(shapeA, dA, bufferA, scaleA, a);
    findFeature(shapeB, dB, bufferB, scaleB, b);
    raw.dims = uint16_t(a.dimension() | (b.dimension() << 8));

    // World face normals, both roughly v: B's outward, A's inward.
    lsVec3 nA(0, 0, 0), nB(0, 0, 0);
    if (a.face) {
        lsTransformVectorOrCopy(shapeA->transform, a.normal, nA);
        nA = -nA;
    }
    if (b.face)
        lsTransformVectorOrCopy(shapeB->transform, b.normal, nB);
    // A triangle may show either side.
    if (!bufferA && static_cast<const CnvPolyhedron *>(shapeA->geometry)->vertices.count == 3 && a.face &&
        nA.dot(v) < kTriangleFlipCosine)
        nA = -nA;
    if (!bufferB && static_cast<const CnvPolyhedron *>(shapeB->geometry)->vertices.count == 3 && b.face &&
        nB.dot(v) < kTriangleFlipCosine)
        nB = -nB;

    const KaReal fatA = shapeA->fatness, fatB = shapeB->fatness;
    const KaReal margin = fatA + fatB;
    if (a.count < 0 && b.count < 0) {
        // Two end discs: built in A's frame.
        discContacts(raw, shapeA, a, shapeB, b, v, v, x);
    } else if (b.count < 0 && a.count != 1) {
        discContacts(raw, shapeB, b, shapeA, a, v, -v, x);
    } else if (a.count < 0 && b.count != 1) {
        discContacts(raw, shapeA, a, shapeB, b, v, v, x);
    } else if (a.face || b.face) {
        const ShapeRef incident = b.face ? ShapeRef{shapeA, bufferA != nullptr} : ShapeRef{shapeB, bufferB != nullptr};
        faceContacts(raw, work->pool, a, b, nA, nB, v, fatA, fatB, margin, x, scale, triangleA || triangleB,
                     b.face ? shapeB : shapeA, incident);
    } else {
        vertexEdgeContacts(raw, a, b, v, fatA, fatB, margin, x, scale, ShapeRef{shapeA, bufferA != nullptr},
                           ShapeRef{shapeB, bufferB != nullptr}, triangleA || triangleB);
    }
    // Overlapping, yet the features gave no point: a triangle's points inside
    // the other shape.
    if (raw.count == 0 && x < 0) {
        if (isTrianglePolyhedron(shapeA, bufferA) && !bufferB)
            triangleInsideContacts(raw, work->pool, shapeA, shapeB, v, x);
        else if (isTrianglePolyhedron(shapeB, bufferB) && !bufferA)
            triangleInsideContacts(raw, work->pool, shapeB, shapeA, v, x);
    }
    // The shapes touch (x < 0), yet no case made a point: the features are
    // found with the feature threshold's wide angle (a face within some
    // degrees of the direction, the best-facing facet's corners) and need
    // not hold the points where the shapes meet (on a needle or a plate the
    // support vertex may lie off the best-facing facet), and the cases'
    // slacks then reject what they are shown. A touch without contacts gives
    // the solver nothing to part the shapes with. The shapes meet where
    // their supports along the direction do: the points of each core within
    // a hundred-thousandth of the pair's scale of its support (all vertices
    // scanned), and of those the pair on one line along v (the deepest such
    // pair), or nearest across it. One contact midway between the two
    // surfaces there (each point moved by its shape's fatness towards the
    // other), with the direction and the separation. When the two points lie
    // across v farther apart than twice |x| and the raise, the direction is
    // not where the shapes meet (a deep overlap's depth search, a cylinder's
    // turning rim point): the midpoint would lie off both surfaces by more
    // than its separation says, and no contact is made.
    if (raw.count == 0) {
        const KaReal eps = 1e-5 * scale;
        lsVec3 setA[kCnvMaxFeaturePoints], setB[kCnvMaxFeaturePoints];
        const int countA = cnvSupportSet(shapeA, bufferA != nullptr, dA, eps, setA, kCnvMaxFeaturePoints);
        const int countB = cnvSupportSet(shapeB, bufferB != nullptr, dB, eps, setB, kCnvMaxFeaturePoints);
        lsVec3 onA, onB;
        if (cnvFeatureWitness(setA, countA, setB, countB, v, onA, onB)) {
            const lsVec3 surfaceA = onA - v * fatA, surfaceB = onB + v * fatB;
            const lsVec3 gap = surfaceB - surfaceA, across = gap - v * gap.dot(v);
            const KaReal reach = 2 * (-x + kCnvSeparationRaise * scale);
            if (across.square_norm() <= reach * reach)
                raw.add((surfaceA + surfaceB) * 0.5, v, x);
        }
        // Supports apart across v while the solids overlap: the support
        // point lying deepest in the other shape's core is where they meet
        // as far as either can tell. It is a contact with its own separation
        // (its signed distance from that core less both fatnesses), moved
        // onto its own surface towards the core's nearest point. A triangle
        // bounds no inside: there nothing stands in.
        if (raw.count == 0 && x < 0 && !triangleA && !triangleB)
            deepestSupportContact(raw, ShapeRef{shapeA, bufferA != nullptr}, setA, countA,
                                  ShapeRef{shapeB, bufferB != nullptr}, setB, countB, v, margin);
    }

    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = result->contactMaxCount;
    if (raw.count > 0 && result->contactMaxCount > 0) {
        result->contactCount = LokcContactCull(raw.contacts[0].normal, raw.contacts, raw.count, result->contacts,
                                               result->contactMaxCount, &request, nullptr);
    } else {
        LokcIntersectResultClear(result);
    }
    for (int i = 0; i < result->contactCount; ++i)
        result->contacts[i].separation += kCnvSeparationRaise * scale;
}

KaReal cnvSupportFeature(const lsVec3 &d, int *count, lsVec3 *feature, const void *geometry, KaReal *discRadius,
                         lsVec3 *pointBuffer, KaReal threshold, lsVec3 *faceNormal, bool *faceFlag,
                         KaReal lengthThreshold)
{
    if (pointBuffer) {
        const GjkKaCylinderGeometry *cylinder = static_cast<const GjkKaCylinderGeometry *>(geometry);
        const KaReal value = cnvCylinderSupportFeature(cylinder->radius, cylinder->halfHeight, d,
                                                       lengthThreshold < 0 ? threshold : lengthThreshold, count,
                                                       pointBuffer, discRadius);
        const int n = *count < 0 ? 1 : *count;
        for (int i = 0; i < n; ++i)
            feature[i] = pointBuffer[i];
        *faceFlag = false;
        return value;
    }
    return cnvPolyhedronSupportFeature(static_cast<const CnvPolyhedron *>(geometry), d, kCnvMaxFeaturePoints, count,
                                       feature, threshold, faceNormal, faceFlag, lengthThreshold);
}

KaReal cnvPolyhedronSupportFeature(const CnvPolyhedron *poly, const lsVec3 &d, int maxCount, int *count,
                                   lsVec3 *feature, KaReal threshold, lsVec3 *faceNormal, bool *faceFlag,
                                   KaReal lengthThreshold)
{
    // The threshold of the facets' cosines (a ratio) and that of the
    // projections (a length).
    const KaReal cosineThreshold = threshold;
    if (lengthThreshold >= 0)
        threshold = lengthThreshold;
    *faceFlag = false;
    *count = 0;
    if (poly->facets.count <= 0) {
        // No facets (a point or a segment): the vertices near the top. A set
        // of more than maxCount such vertices carries its first maxCount.
        KaReal best = -HUGE_VAL;
        for (int i = 0; i < poly->vertices.count; ++i) {
            const KaReal p = d.dot(poly->vertices.head[i].position);
            if (p > best)
                best = p;
        }
        for (int i = 0; i < poly->vertices.count && *count < maxCount; ++i)
            if (best - d.dot(poly->vertices.head[i].position) < threshold)
                feature[(*count)++] = poly->vertices.head[i].position;
        return best;
    }

    int bestFacet = 0;
    KaReal bestDot = -HUGE_VAL;
    for (int f = 0; f < poly->facets.count; ++f) {
        const KaReal dot = poly->facets.head[f].normal.dot(d);
        if (dot > bestDot) {
            bestDot = dot;
            bestFacet = f;
        }
    }
    // The facet whose normal lies nearest d need not hold the support vertex:
    // on a needle or a plate the vertices' normal cones are long and thin, and
    // the nearest facet normal may belong to a vertex far below the top. When
    // a neighbour of the best facet's highest corner lies above it, the climb
    // goes on along the edges to the highest vertex (on a convex polyhedron a
    // vertex with no higher neighbour is the highest), and the facet is
    // chosen among its facets. Even a top less than the feature threshold
    // above the facet's may lie far from it: a feature without the support
    // vertex, taken as where the shapes meet, put contacts off the other
    // shape (a hull vertex 0.04 m beside a box face it was said to touch).
    {
        const CnvFacet &best = poly->facets.head[bestFacet];
        const CnvVertex *top = nullptr;
        KaReal topValue = -HUGE_VAL;
        for (int k = 0; k < best.vertices.count; ++k) {
            const KaReal p = d.dot(best.vertices.head[k].vertex->position);
            if (p > topValue) {
                topValue = p;
                top = best.vertices.head[k].vertex;
            }
        }
        const KaReal facetTop = topValue;
        for (bool climbing = top != nullptr; climbing;) {
            climbing = false;
            for (int j = 0; j < top->edgeEnds.count; ++j) {
                const KaReal p = d.dot(top->edgeEnds.head[j]->position);
                if (p > topValue) {
                    topValue = p;
                    top = top->edgeEnds.head[j];
                    climbing = true;
                }
            }
        }
        if (top && topValue > facetTop && top->facets.count > 0) {
            bestDot = -HUGE_VAL;
            for (int j = 0; j < top->facets.count; ++j) {
                const KaReal dot = top->facets.head[j]->normal.dot(d);
                if (dot > bestDot) {
                    bestDot = dot;
                    bestFacet = static_cast<int>(top->facets.head[j] - poly->facets.head);
                }
            }
        }
    }
    const CnvFacet &facet = poly->facets.head[bestFacet];
    const int n = facet.vertices.count;
    // A triangle (three vertices, one facet) shows either side: seen from
    // behind, its face is the feature too, with the normal of the side seen.
    const bool backFace =
        poly->vertices.count == 3 && poly->facets.count == 1 && std::fabs(bestDot + 1) < cosineThreshold;
    if (std::fabs(bestDot - 1) < cosineThreshold || backFace) {
        // A face: its corners in loop order (the first maxCount of a larger one).
        for (int k = 0; k < n && k < maxCount; ++k)
            feature[k] = facet.vertices.head[k].vertex->position;
        *count = n < maxCount ? n : maxCount;
        *faceFlag = true;
        *faceNormal = backFace ? -facet.normal : facet.normal;
        return (d.dot(facet.vertices.head[0].vertex->position) + d.dot(facet.vertices.head[n / 2].vertex->position)) / 2;
    }
    // An edge or a vertex of the best facet.
    int top = 0;
    KaReal topValue = -HUGE_VAL;
    for (int k = 0; k < n; ++k) {
        const KaReal p = d.dot(facet.vertices.head[k].vertex->position);
        if (p > topValue) {
            topValue = p;
            top = k;
        }
    }
    const int next = (top + 1) % n;
    const int previous = top == 0 ? n - 1 : top - 1;
    feature[0] = facet.vertices.head[top].vertex->position;
    const KaReal nextValue = d.dot(facet.vertices.head[next].vertex->position);
    const KaReal previousValue = d.dot(facet.vertices.head[previous].vertex->position);
    // The edge is the one from the top corner to its highest neighbour
    // (nearest perpendicular to d), of all its edges: of the facet's two the
    // first within the threshold may rise steeply over a short edge (a
    // needle's end) while the other lies level, and an edge off the facet
    // may lie level where neither does. A feature without its level edge
    // put the contact away from where the shapes meet along it.
    {
        const CnvVertex *corner = facet.vertices.head[top].vertex;
        const CnvVertex *level = nullptr;
        KaReal levelValue = -HUGE_VAL;
        for (int j = 0; j < corner->edgeEnds.count; ++j) {
            const KaReal p = d.dot(corner->edgeEnds.head[j]->position);
            if (p > levelValue) {
                levelValue = p;
                level = corner->edgeEnds.head[j];
            }
        }
        if (level && std::fabs(topValue - levelValue) < threshold) {
            feature[1] = level->position;
            *count = 2;
            return (topValue + levelValue) / 2;
        }
    }
    if (n > 1 && std::fabs(topValue - nextValue) < threshold) {
        feature[1] = facet.vertices.head[next].vertex->position;
        *count = 2;
        return (topValue + nextValue) / 2;
    }
    if (n > 1 && std::fabs(topValue - previousValue) < threshold) {
        feature[1] = facet.vertices.head[previous].vertex->position;
        *count = 2;
        return (topValue + previousValue) / 2;
    }
    *count = 1;
    return topValue;
}

KaReal cnvCylinderSupportFeature(KaReal radius, KaReal halfHeight, const lsVec3 &d, KaReal threshold, int *count,
                                 lsVec3 *feature, KaReal *discRadius)
{
    const KaReal rho = std::sqrt(d.x * d.x + d.y * d.y);
    lsVec3 w(0, 0, 0);
    if (rho > 1e-8)
        w.set(radius * d.x / rho, radius * d.y / rho, 0);
    const KaReal top = d.z > 0 ? halfHeight : -halfHeight;
    const KaReal value = radius * rho + halfHeight * std::fabs(d.z);
    if (rho > 1e-8 && radius * rho >= threshold / 2) {
        if (threshold > std::fabs(2 * halfHeight * d.z)) {
            feature[0].set(w.x, w.y, top);
            feature[1].set(w.x, w.y, -top);
            *count = 2;
        } else {
            feature[0].set(w.x, w.y, top);
            *count = 1;
        }
        return value;
    }
    feature[0].set(0, 0, top);
    *discRadius = radius;
    *count = -1;
    return value;
}

int cnvClipSegmentToFace(KaReal *tMin, KaReal *tMax, const lsVec3 &p, const lsVec3 &q, const lsVec3 *corners,
                         int cornerCount, const lsVec3 &normal)
{
    (void)normal;
    if (cornerCount <= 2)
        return 0;
    lsVec3 m;
    lsCross(corners[1] - corners[0], corners[2] - corners[1], m);
    KaReal low = 2, high = -2;
    bool pInside = true, qInside = true;
    const lsVec3 pq = q - p;
    for (int i = 0; i < cornerCount; ++i) {
        const lsVec3 &c = corners[i];
        const lsVec3 edge = corners[(i + 1) % cornerCount] - c;
        lsVec3 s;
        lsCross(edge, m, s);
        const KaReal delta = -s.dot(c);
        const KaReal a = s.dot(p), b = s.dot(q);
        if (a + delta > 0)
            pInside = false;
        if (b + delta > 0)
            qInside = false;
        if (std::fabs(b - a) >= 1e-14) {
            const KaReal t = -(a + delta) / (b - a);
            if (t >= 0 && t <= 1) {
                lsVec3 unit = edge;
                const KaReal length = unit.normalize();
                const KaReal along = (p + pq * t - c).dot(unit);
                if (along >= 0 && along <= length) {
                    low = t < low ? t : low;
                    high = t > high ? t : high;
                }
            }
        }
    }
    if (pInside)
        low = 0;
    if (qInside)
        high = 1;
    *tMin = low;
    *tMax = high;
    return (low != 2 && high != -2) ? 2 : 0;
}

bool cnvPointInFace(const lsVec3 &point, int cornerCount, const lsVec3 *corners, const lsVec3 &normal, KaReal scale)
{
    const KaReal slack = kFaceSlack * scale * scale;
    (void)normal;
    if (cornerCount < 3)
        return false;
    lsVec3 m;
    lsCross(corners[1] - corners[0], corners[2] - corners[1], m);
    m.normalize();
    for (int i = 0; i < cornerCount; ++i) {
        lsVec3 s;
        lsCross(corners[(i + 1) % cornerCount] - corners[i], m, s);
        if (s.dot(point) - s.dot(corners[i]) > slack)
            return false;
    }
    return true;
}

bool cnvVerticesAligned(const lsVec3 &a, const lsVec3 &b, const lsVec3 &d, KaReal scale)
{
    const lsVec3 foot = a + d * (d.dot(b) - d.dot(a));
    return (foot - b).norm() <= kFaceSlack * scale;
}

bool cnvPointNearSegment(const lsVec3 &p, const lsVec3 &q, const lsVec3 &r, const lsVec3 &d, KaReal scale)
{
    const KaReal slack = kSegmentSlack * scale * scale;
    const lsVec3 e = r - q;
    lsVec3 s;
    lsCross(e, d, s);
    if (std::fabs(s.dot(p) - s.dot(q)) > slack)
        return false;
    if (e.dot(p) - e.dot(q) < -slack)
        return false;
    if (e.dot(p) - e.dot(r) > slack)
        return false;
    return true;
}

lsVec3 *cnvClipVertexPool::take()
{
    LOKC_ASSERT(mUsedCount < (10 * (100)));
    if (mUsedCount >= kCnvClipPoolSize)
        return nullptr;
    return &vertices[mUsedCount++];
}

void cnvClipPolygonByPlane(const lsVec3 **out, int *outCount, const lsVec3 *const *in, int inCount, const lsVec3 &n,
                           KaReal d, cnvClipVertexPool *pool)
{
    *outCount = 0;
    if (inCount <= 0)
        return;
    const lsVec3 *previous = in[inCount - 1];
    KaReal fPrevious = n.dot(*previous) - d;
    for (int i = 0; i < inCount; ++i) {
        const lsVec3 *current = in[i];
        const KaReal fCurrent = n.dot(*current) - d;
        if ((fPrevious > 0) != (fCurrent > 0)) {
            lsVec3 *made = pool->take();
            if (made) {
                *made = *previous + (*current - *previous) * (fPrevious / (fPrevious - fCurrent));
                out[(*outCount)++] = made;
            }
        }
        if (fCurrent <= 0)
            out[(*outCount)++] = current;
        previous = current;
        fPrevious = fCurrent;
    }
}

void cnvDiscDiscContacts(KaReal a, KaReal b, KaReal z, const KaReal offset[2], lsVec3 *points, int *count)
{
    const KaReal x = offset[0], y = offset[1];
    const KaReal l2 = x * x + y * y;
    const KaReal l = std::sqrt(l2);
    if (a * a + b * b <= l2) {
        const KaReal k = a / (a + b);
        points[0].set(x * k, y * k, z);
        *count = 1;
        return;
    }
    if (std::fabs(b - a) + 1e-8 > l) {
        const KaReal m = a < b ? a : b;
        points[0].set(0, m, z);
        points[1].set(kHalfSqrt3 * m, -m / 2, z);
        points[2].set(-kHalfSqrt3 * m, -m / 2, z);
        *count = 3;
        return;
    }
    const KaReal g = (a * a + l2 - b * b) / (2 * l2);
    const KaReal e2 = a * a / l2 - g * g;
    const KaReal e = e2 > 0 ? std::sqrt(e2) : 0;
    points[0].set(g * x - e * y, g * y + e * x, z);
    points[1].set(g * x + e * y, g * y - e * x, z);
    points[2].set(x * a / l, y * a / l, z);
    points[3].set(x * (l - b) / l, y * (l - b) / l, z);
    *count = 4;
}

bool cnvSolveQuadratic(KaReal a, KaReal b, KaReal c, KaReal *centre, KaReal *w)
{
    if (a == 0 && b == 0)
        return false;
    if (a != 0) {
        *centre = -b / (2 * a);
        *w = b * b / (4 * a * a) - c / a;
    } else {
        *centre = -c / b;
        *w = 0;
    }
    return true;
}

void cnvSegmentDiscContacts(KaReal radius, const lsVec3 &p, const lsVec3 &q, lsVec3 *points, int *count,
                            KaReal discPlane)
{
    const lsVec3 e = q - p;
    const KaReal A = e.x * e.x + e.y * e.y;
    const KaReal B = 2 * (p.x * e.x + p.y * e.y);
    const KaReal C = p.x * p.x + p.y * p.y - radius * radius;
    KaReal centre = 0, w = 0;
    const bool solved = cnvSolveQuadratic(A, B, C, &centre, &w);
    if (!solved || w < -1e-8) {
        // The segment's line passes beside the disc's rim: the point of the
        // segment nearest the cylinder whose end the disc is (radius R, the
        // disc's plane at z = +-H; the deepest in it should rounding put the
        // segment inside). For a segment in the disc's plane that is the
        // point nearest the axis. A needle cylinder shows its disc for
        // directions within Q / 2R of its axis, so an edge slanting past its
        // side or its end gets here too; its point nearest the axis, or the
        // frame's origin, may then lie far beyond the rim or the cap, off the
        // cylinder. The signed distance to a convex solid is convex along
        // the segment, so a ternary search finds its least.
        const KaReal H = std::fabs(discPlane);
        auto apart = [&](KaReal t) {
            const lsVec3 x = p + e * t;
            const KaReal across = std::sqrt(x.x * x.x + x.y * x.y) - radius;
            const KaReal along = std::fabs(x.z) - H;
            if (across <= 0 && along <= 0)
                return across > along ? across : along;
            const KaReal a = across > 0 ? across : 0, b = along > 0 ? along : 0;
            return std::sqrt(a * a + b * b);
        };
        KaReal low = 0, high = 1;
        for (int i = 0; i < 100 && high - low > 1e-12; ++i) {
            const KaReal m1 = low + (high - low) / 3, m2 = high - (high - low) / 3;
            if (apart(m1) <= apart(m2))
                high = m2;
            else
                low = m1;
        }
        points[0] = p + e * ((low + high) / 2);
        *count = 1;
        return;
    }
    if (w >= 1e-8) {
        const KaReal root = std::sqrt(w);
        const KaReal t0 = centre - root > 0 ? centre - root : 0;
        const KaReal t1 = centre + root < 1 ? centre + root : 1;
        points[0] = p + e * t0;
        points[1] = p + e * t1;
        *count = 2;
        return;
    }
    // Tangent: the double root, where the segment's line touches the rim.
    points[0] = p + e * centre;
    *count = 1;
}
