#include "kcd/src/convex/gjksup.h"

#include <cfloat>
#include <cmath>

#include "kcd/src/convex/gjkstats.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/util/kasfcore.h"

namespace {

thread_local GjkKaQueryStats tStats;

// The single-precision 1e30, widened: "no distance yet".
const KaReal kNoPrevious = 1.0000000150474662e30;
const int kMaxIterations = 30;
const int kMaxModelIterations = 40;
const int kMaxExpansions = 100;
const int kPolytopeVertices = 240;
const int kPolytopeFaces = 480;
const int kHorizonEdges = 90;

// ---------------------------------------------------------------- Johnson's sub-algorithm
//
// The simplex has up to four points y_i = a_i - b_i. A subset is a 4-bit mask
// (bit i: point i). For a subset s, the sub-determinants D_e(s) give the
// closest point of the affine hull of s to the origin as sum D_e y_e / sum D_e:
//   D_i({i}) = 1,
//   D_e(s) = sum over m in s' of D_m(s') (y_m . y_k - y_m . y_e),
// with s' = s without e and k the smallest element of s'. The closest point of
// the simplex lies in the first subset whose D_e are all positive and whose
// extension by any other point n has D_n <= 0.

struct SubsetTables {
    int size[16];
    int largest[16]; // -1 for the empty set
    SubsetTables()
    {
        for (int s = 0; s < 16; ++s) {
            size[s] = 0;
            largest[s] = -1;
            for (int i = 0; i < 4; ++i)
                if (s & (1 << i)) {
                    ++size[s];
                    largest[s] = i;
                }
        }
    }
};
const SubsetTables kSubsets;

int lowestElement(int s) { return (s & 1) ? 0 : (s & 2) ? 1 : (s & 4) ? 2 : 3; }

struct Determinants {
    KaReal d[16][4]; // D_e(s), by point index e
    KaReal gram[4][4];
    KaReal sum[16];
    KaReal least[5]; // the smallest sum of a subset of each size that counts as not flat
};

// GJK's fixed bounds (the least sub-determinant sum below, the touching
// distance and the converged gap of the iteration) serve shapes of a
// centimetre and more: there they hold the simplices and distances to a ten
// thousandth of the shapes or better. Below a centimetre they shrink with
// the squared size of the simplex (the largest squared distance from the
// origin of its points) over that of a centimetre, which keeps them the
// share of the shapes they are at a centimetre; from a centimetre up they
// are the fixed values, and so are the results.
const KaReal kGjkFullSize2 = 1e-4; // (0.01 m)^2

// The sum of a subset's sub-determinants is (k-1)!^2 times the squared
// (k-1)-volume of its k points: a product of k-1 squared lengths. The least
// sum of a subset that is not flat, 1e-20, shrinks below a centimetre with
// that product (see kGjkFullSize2): the simplices of shapes of tenths of
// millimetres (their volume terms 1e-24 and less) were all taken for flat,
// and deep overlaps were reported as apart.
const KaReal kLeastSubsetSum = 1e-20;

void settleLeastSums(Determinants &w, int count)
{
    KaReal size2 = 0;
    for (int i = 0; i < count; ++i)
        if (w.gram[i][i] > size2)
            size2 = w.gram[i][i];
    const KaReal scale2 = size2 < kGjkFullSize2 ? size2 / kGjkFullSize2 : 1;
    w.least[0] = w.least[1] = kLeastSubsetSum;
    for (int k = 2; k <= 4; ++k)
        w.least[k] = w.least[k - 1] * scale2;
}

// Sub-determinants of every subset of the first `count` points.
void computeDeterminants(Determinants &w, const lsVec3 *y, int count)
{
    for (int i = 0; i < count; ++i)
        for (int j = i; j < count; ++j)
            w.gram[i][j] = w.gram[j][i] = y[i].dot(y[j]);
    settleLeastSums(w, count);
    for (int s = 1; s < 16; ++s) {
        if (kSubsets.largest[s] >= count)
            continue;
        w.sum[s] = 0;
        if (kSubsets.size[s] == 1) {
            w.d[s][kSubsets.largest[s]] = 1;
            w.sum[s] = 1;
            continue;
        }
        for (int e = 0; e < 4; ++e) {
            if (!(s & (1 << e)))
                continue;
            const int sp = s & ~(1 << e);
            const int k = lowestElement(sp);
            KaReal de = 0;
            for (int m = 0; m < 4; ++m)
                if (sp & (1 << m))
                    de += w.d[sp][m] * (w.gram[m][k] - w.gram[m][e]);
            w.d[s][e] = de;
            w.sum[s] += de;
        }
    }
}

// The first qualifying subset, 0 when none does.
int selectSubset(const Determinants &w, int count)
{
    for (int s = 1; s < 16; ++s) {
        if (kSubsets.largest[s] >= count)
            continue;
        bool qualifies = w.sum[s] >= w.least[kSubsets.size[s]];
        for (int e = 0; e < count && qualifies; ++e) {
            if (s & (1 << e))
                qualifies = w.d[s][e] > 0;
            else
                qualifies = w.d[s | (1 << e)][e] <= 0;
        }
        if (qualifies)
            return s;
    }
    return 0;
}

// ---------------------------------------------------------------- support points

// One side of a cached query.
struct Side {
    const GjkKaShape *shape;
    GjkKaSupportBuffer *buffer;
    const lsTransform *tm; // null: identity

    const CnvPolyhedron *polyhedron() const { return static_cast<const CnvPolyhedron *>(shape->geometry); }
    const GjkKaCylinderGeometry *cylinder() const
    {
        return static_cast<const GjkKaCylinderGeometry *>(shape->geometry);
    }
    lsVec3 toLocal(const lsVec3 &v) const
    {
        lsVec3 local = v;
        if (tm)
            tm->inverseRotate(v, local);
        return local;
    }
    lsVec3 toWorld(GjkKaPointRef ref) const
    {
        lsVec3 p(ref[0], ref[1], ref[2]);
        if (tm)
            tm->transformPoint(p, p);
        return p;
    }
    KaReal translationDot(const lsVec3 &v) const { return tm ? v.dot(tm->translation()) : 0; }
    // The slot of a buffered reference, -1 when it is none.
    int slotOf(GjkKaPointRef ref) const
    {
        if (!buffer || !ref)
            return -1;
        for (int i = 0; i < 4; ++i)
            if (ref == buffer->slots[i])
                return i;
        return -1;
    }
};

CnvVertex *vertexOf(GjkKaPointRef ref) { return reinterpret_cast<CnvVertex *>(ref); }
GjkKaPointRef refOf(CnvVertex *vertex) { return &vertex->position.x; }

// The side's support along the local direction: the hill climb from `start`
// or, with a buffer, the cylinder's point in the first slot not in use.
GjkKaPointRef support(const Side &side, GjkKaPointRef start, const lsVec3 &local, KaReal *value)
{
    if (!side.buffer)
        return refOf(CnvPolyhedronHillClimb(side.polyhedron(), vertexOf(start), local, value));
    int slot = 0;
    while (slot < 3 && side.buffer->inUse[slot])
        ++slot; // a simplex holds at most three points when a support is asked for
    GjkKaCylinderSupport(side.cylinder(), side.buffer->slots[slot], value, local);
    return side.buffer->slots[slot];
}

// As support, but a buffered point overwrites the slot of `current`.
GjkKaPointRef supportInSlot(const Side &side, GjkKaPointRef current, const lsVec3 &local, KaReal *value)
{
    if (!side.buffer)
        return refOf(CnvPolyhedronHillClimb(side.polyhedron(), vertexOf(current), local, value));
    int slot = side.slotOf(current);
    if (slot < 0)
        slot = 0;
    GjkKaCylinderSupport(side.cylinder(), side.buffer->slots[slot], value, local);
    return side.buffer->slots[slot];
}

void markSlot(const Side &side, GjkKaPointRef ref, uint8_t inUse)
{
    int slot = side.slotOf(ref);
    if (slot >= 0)
        side.buffer->inUse[slot] = inUse;
}

// ---------------------------------------------------------------- the cached iteration

enum ClosestResult {
    kInside = 0,     // the origin lies in the simplex's tetrahedron
    kTouching = 1,   // the closest point is the origin
    kNear = 2,       // converged closer than the margin
    kApart = 3,      // at least the margin apart
    kNoProgress = 4, // out of iterations or no progress
};

struct WorkPoints {
    lsVec3 worldA[4];
    lsVec3 worldB[4];
    KaReal weight[4];
};

struct Query {
    Side a, b;
    GjkKaState *state;
    WorkPoints work;
    Determinants det;
    GjkKaQueryStats stats; // published to the thread's record at the end
};

void combinePoints(const Query &q, lsVec3 &pA, lsVec3 &pB)
{
    pA.clear();
    pB.clear();
    for (int i = 0; i < q.state->count; ++i) {
        pA.addScaled(q.work.weight[i], q.work.worldA[i]);
        pB.addScaled(q.work.weight[i], q.work.worldB[i]);
    }
}

template <typename T>
void swapValues(T &x, T &y)
{
    T t = x;
    x = y;
    y = t;
}

// Moves the subset's points to the front in ascending order with their
// weights; the dropped references stay behind the new count and their slots
// are freed.
void reduceSimplex(Query &q, int s)
{
    GjkKaState &st = *q.state;
    int kept = 0;
    for (int e = 0; e < st.count; ++e) {
        if (!(s & (1 << e)))
            continue;
        if (e != kept) {
            swapValues(st.A[kept], st.A[e]);
            swapValues(st.B[kept], st.B[e]);
            swapValues(q.work.worldA[kept], q.work.worldA[e]);
            swapValues(q.work.worldB[kept], q.work.worldB[e]);
        }
        q.work.weight[kept] = q.det.d[s][e] / q.det.sum[s];
        ++kept;
    }
    for (int i = kept; i < st.count; ++i) {
        markSlot(q.a, st.A[i], 0);
        markSlot(q.b, st.B[i], 0);
    }
    st.count = kept;
}

// The squared distance below which the cores touch (1e-16) and the gap
// d2 + g below which the iteration has converged (1e-8, a squared length:
// the distance d is then known to about 1e-8 / d) shrink below a centimetre
// (see kGjkFullSize2): on shapes of tenths of millimetres the iteration
// stopped while the distance was known only to a few per cent, and shapes
// whose fat surfaces overlapped were reported apart.
const KaReal kTouchingDistance2 = 1e-16;
const KaReal kConvergedGap = 1e-8;

int closestPoints(Query &q, KaReal margin, lsVec3 &pA, lsVec3 &pB, KaReal &d2)
{
    GjkKaState &st = *q.state;
    const KaReal margin2 = margin * margin;
    KaReal previous = kNoPrevious;
    d2 = 0;
    // The largest squared distance from the origin of the simplex points
    // this query has met over a centimetre's, at most 1: the scale of the
    // touching distance and of the converged gap.
    KaReal size2 = 0;
    // Weight 0 is 1 until a selection says otherwise.
    pA = q.work.worldA[0];
    pB = q.work.worldB[0];
    for (int iteration = 0;; ++iteration) {
        if (iteration == kMaxIterations)
            return kNoProgress;
        q.stats.iterations = iteration + 1;
        lsVec3 y[4];
        for (int i = 0; i < st.count; ++i) {
            y[i] = q.work.worldA[i] - q.work.worldB[i];
            const KaReal r2 = y[i].square_norm() / kGjkFullSize2;
            if (r2 > size2)
                size2 = r2 < 1 ? r2 : 1;
        }
        if (st.count == 1) {
            q.work.weight[0] = 1;
        } else {
            computeDeterminants(q.det, y, st.count);
            const int s = selectSubset(q.det, st.count);
            if (!s)
                return d2 < margin2 ? kNear : kApart;
            if (s == 15) {
                d2 = 0;
                return kInside;
            }
            reduceSimplex(q, s);
        }
        combinePoints(q, pA, pB);
        const lsVec3 v = pB - pA;
        d2 = v.square_norm();
        // (Points that coincide touch whatever their size.)
        if (d2 <= kTouchingDistance2 * size2)
            return kTouching;

        // w = (support of A along v) - (support of B along -v); g = v . w.
        KaReal hA = 0, hB = 0;
        st.currentA = support(q.a, st.currentA, q.a.toLocal(v), &hA);
        st.currentB = support(q.b, st.currentB, q.b.toLocal(-v), &hB);
        const KaReal g = hA + hB + q.a.translationDot(v) + q.b.translationDot(-v);

        // A plane between the cores: -g / |v| is a lower bound of their distance.
        if (g <= 0 && (margin == 0 || margin2 * d2 <= g * g))
            return kApart;
        KaReal gap = d2 + g;
        if (gap < 0)
            gap = 0;
        // Converged, unless the support reaches beyond the origin along v
        // (g > 0): then no plane normal to v separates the cores, and on
        // shapes of millimetres the fixed gap is reached while they still
        // overlap deeply.
        if (gap < kConvergedGap * size2 && g <= 0)
            return d2 < margin2 ? kNear : kApart;
        if (previous <= d2 || st.count >= 4)
            return kNoProgress;

        const int n = st.count;
        st.A[n] = st.currentA;
        st.B[n] = st.currentB;
        q.work.weight[n] = 0;
        markSlot(q.a, st.currentA, 1);
        markSlot(q.b, st.currentB, 1);
        q.work.worldA[n] = q.a.toWorld(st.currentA);
        q.work.worldB[n] = q.b.toWorld(st.currentB);
        st.count = n + 1;
        previous = d2;
    }
}

// ---------------------------------------------------------------- the expanding polytope

struct Face {
    int a, b, c; // polytope vertex numbers
    lsVec3 n;    // unit outward normal
    KaReal d;    // distance of the plane from the origin along n
};

void facePlane(Face &f, const lsVec3 *v)
{
    lsVec3 n;
    (v[f.b] - v[f.a]).cross(v[f.c] - v[f.b], n);
    if (n.normalize() == 0)
        n.set(1, 0, 0);
    f.n = n;
    f.d = v[f.a].dot(n);
}

// Support of the difference along the world direction n, through the slots of
// the shapes' current points: returns h = n . P and stores P.
KaReal supportDifference(Query &q, const lsVec3 &n, lsVec3 &P)
{
    GjkKaState &st = *q.state;
    KaReal hA = 0, hB = 0;
    st.currentA = supportInSlot(q.a, st.currentA, q.a.toLocal(n), &hA);
    st.currentB = supportInSlot(q.b, st.currentB, q.b.toLocal(-n), &hB);
    P = q.a.toWorld(st.currentA) - q.b.toWorld(st.currentB);
    return hA + hB + q.a.translationDot(n) - q.b.translationDot(n);
}

struct Edge {
    int a, b;
    bool empty;
};

struct Polytope {
    lsVec3 vertices[kPolytopeVertices];
    Face faces[kPolytopeFaces];
    bool alive[kPolytopeFaces];
    int freed[kPolytopeFaces];
    Edge horizon[kHorizonEdges];
};

// The tetrahedron of one end of the segment V[0] V[1], which holds the
// origin, and three supports about the segment at 120 degrees to each other
// in the plane of the unit directions n and m (both normal to the segment;
// `alongN` is the support along n): V[0] becomes the end beyond the origin as
// seen from the supports' plane, V[1..3] the supports, and the result is true
// when the origin lies inside it, not on a face. When no turn of the three
// gives that, V holds the first turn's tetrahedron with the origin on its
// boundary (true), or stays as it was when there is none (false).
// The supports' plane may pass through the origin itself: the supports of
// symmetric shapes (a box's corners, a hull's opposite vertices) along two of
// the directions may be opposite points, and the origin then lies on their
// edge, where the expansion's faces through it end it at depth 0. So the ring
// is turned by 60, 30 and 90 degrees until the tetrahedron clears the origin
// by more than rounding.
bool surroundOrigin(Query &q, lsVec3 *V, const lsVec3 &n, const lsVec3 &m, const lsVec3 &alongN)
{
    const KaReal turns[4] = {0, 1.0471975511965976, 0.52359877559829882, 1.5707963267948966};
    const KaReal third = 2.0943951023931953; // 2 pi / 3
    lsVec3 boundary[4];
    bool onBoundary = false;
    for (const KaReal turn : turns) {
        lsVec3 ring[3];
        KaReal reach = V[0].norm() + V[1].norm();
        bool around = true;
        for (int k = 0; k < 3 && around; ++k) {
            const KaReal angle = turn + third * k;
            const lsVec3 d = n * std::cos(angle) + m * std::sin(angle);
            // The difference must reach beyond the segment along every
            // direction (else the origin lies on its boundary there).
            const KaReal h = turn == 0 && k == 0 ? (ring[0] = alongN).dot(d) : supportDifference(q, d, ring[k]);
            around = std::fabs(h - d.dot(V[0])) >= 1e-8;
            reach += ring[k].norm();
        }
        if (!around)
            continue;
        lsVec3 N;
        (ring[1] - ring[0]).cross(ring[2] - ring[0], N);
        const KaReal o = -N.dot(ring[0]), a0 = N.dot(V[0] - ring[0]), a1 = N.dot(V[1] - ring[0]);
        // The apex is the end beyond the origin as seen from the plane (the
        // origin lies between the ends, so one is): the origin then lies
        // between the apex and the plane.
        const int apex = o * (a0 - o) > 0 ? 0 : (o * (a1 - o) > 0 ? 1 : -1);
        if (apex < 0)
            continue;
        const lsVec3 T[4] = {V[apex], ring[0], ring[1], ring[2]};
        // The origin strictly inside: on the inner side of every face, by
        // more than rounding of the tetrahedron's size.
        bool inside = true;
        for (int f = 0; f < 4 && inside; ++f) {
            const lsVec3 &p0 = T[(f + 1) % 4], &p1 = T[(f + 2) % 4], &p2 = T[(f + 3) % 4];
            lsVec3 face;
            (p1 - p0).cross(p2 - p0, face);
            const KaReal toOrigin = -face.dot(p0), toCorner = face.dot(T[f] - p0);
            inside = toOrigin * toCorner > 0 && std::fabs(toOrigin) > 1e-10 * reach * face.norm();
        }
        if (!inside) {
            if (!onBoundary)
                for (int k = 0; k < 4; ++k)
                    boundary[k] = T[k];
            onBoundary = true;
            continue;
        }
        for (int k = 0; k < 4; ++k)
            V[k] = T[k];
        return true;
    }
    if (onBoundary)
        for (int k = 0; k < 4; ++k)
            V[k] = boundary[k];
    return onBoundary;
}

// Depth of the overlap (negative) and the direction from B towards A along
// which A leaves B, for a simplex that holds the origin.
KaReal penetrationDepth(Query &q, lsVec3 *direction)
{
    const GjkKaState &st = *q.state;
    const WorkPoints &w = q.work;
    // Cores that touch in one point are in contact, not apart: depth 0.
    if (st.count == 1)
        return 0;

    Polytope poly;
    lsVec3 *V = poly.vertices;
    int vertexCount = 4;
    V[0] = w.worldA[0] - w.worldB[0];
    V[1] = w.worldA[1] - w.worldB[1];
    lsVec3 P;
    bool tetrahedron = st.count == 4; // all four corners in V
    if (st.count == 2) {
        const lsVec3 e = V[0] - V[1];
        lsVec3 n;
        if (std::fabs(e.y) < std::fabs(e.x))
            n.set(e.z, 0, -e.x), n /= std::sqrt(e.z * e.z + e.x * e.x);
        else
            n.set(0, -e.z, e.y), n /= std::sqrt(e.y * e.y + e.z * e.z);
        const KaReal h = supportDifference(q, n, P);
        if (std::fabs(h - n.dot(V[0])) < 1e-8) {
            // The difference does not reach beyond the segment along n: the
            // origin lies on its boundary plane n . x = h, so the cores touch.
            *direction = -n;
            return 0;
        }
        V[2] = P;
        // The origin lies on the segment (shapes about one centre: their
        // supports along d and -d differ by opposite points). Any
        // tetrahedron with the segment as an edge keeps the origin on its
        // boundary, and the expansion then only ever finds faces through
        // it: depth 0, the overlap missed. Three supports about the segment
        // instead (at 120 degrees to each other about it), and the
        // segment's end beyond the origin from their plane.
        lsVec3 m;
        e.cross(n, m);
        m.normalize();
        tetrahedron = surroundOrigin(q, V, n, m, P);
    } else {
        V[2] = w.worldA[2] - w.worldB[2];
    }
    Face *F = poly.faces;
    F[0] = {0, 1, 2, lsVec3(0, 0, 0), 0};
    facePlane(F[0], V);
    if (!tetrahedron) {
        const KaReal h = supportDifference(q, F[0].n, P);
        if (std::fabs(h - F[0].d) < 1e-7) {
            *direction = -F[0].n;
            return -F[0].d;
        }
        V[3] = P;
    } else if (st.count == 4) {
        V[3] = w.worldA[3] - w.worldB[3];
    }
    F[1] = {1, 3, 2, lsVec3(0, 0, 0), 0};
    F[2] = {2, 3, 0, lsVec3(0, 0, 0), 0};
    F[3] = {3, 1, 0, lsVec3(0, 0, 0), 0};
    for (int i = 1; i < 4; ++i)
        facePlane(F[i], V);
    int faceCount = 4;
    int widest = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(F[i].d) > std::fabs(F[widest].d))
            widest = i;
    if (F[widest].d < 0) {
        for (int i = 0; i < 4; ++i) {
            swapValues(F[i].a, F[i].b);
            F[i].n = -F[i].n;
            F[i].d = -F[i].d;
        }
    }
    for (int i = 0; i < 4; ++i)
        poly.alive[i] = true;

    KaReal best = -DBL_MAX;
    lsVec3 closestN = F[0].n;
    KaReal closestD = F[0].d;
    for (int expansion = 0; expansion < kMaxExpansions; ++expansion) {
        q.stats.penetrationIterations = expansion + 1;
        int closest = 0;
        for (int i = 1; i < faceCount; ++i)
            if (F[i].d < F[closest].d)
                closest = i;
        // A face nearer than the last one chosen means the polytope lost its
        // shape (its face budget is spent): the last expansion's face, the
        // best lower bound found, is the answer.
        if (F[closest].d < best)
            break;
        closestN = F[closest].n;
        closestD = F[closest].d;
        best = closestD;
        const KaReal h = supportDifference(q, closestN, P);
        if (h - closestD < 1e-7)
            break;
        if (vertexCount >= kPolytopeVertices)
            break; // never: at most 4 + kMaxExpansions vertices
        const int p = vertexCount;
        V[vertexCount++] = P;

        // Horizon: the closest face's edges and those of every face that sees
        // P, an edge met twice cancelling out.
        int edgeCount = 0, freedCount = 0;
        poly.freed[freedCount++] = closest;
        poly.horizon[edgeCount++] = {F[closest].a, F[closest].b, false};
        poly.horizon[edgeCount++] = {F[closest].b, F[closest].c, false};
        poly.horizon[edgeCount++] = {F[closest].c, F[closest].a, false};
        for (int i = 0; i < faceCount; ++i) {
            if (i == closest || (P - V[F[i].a]).dot(F[i].n) <= 0)
                continue;
            poly.freed[freedCount++] = i;
            const int ends[3][2] = {{F[i].a, F[i].b}, {F[i].b, F[i].c}, {F[i].c, F[i].a}};
            for (const auto &end : ends) {
                bool cancelled = false;
                for (int k = 0; k < edgeCount && !cancelled; ++k) {
                    Edge &edge = poly.horizon[k];
                    if (!edge.empty && ((edge.a == end[0] && edge.b == end[1]) ||
                                        (edge.a == end[1] && edge.b == end[0]))) {
                        edge.empty = true;
                        cancelled = true;
                    }
                }
                if (!cancelled && edgeCount < kHorizonEdges)
                    poly.horizon[edgeCount++] = {end[0], end[1], false};
            }
        }
        if (!(faceCount >= 59 || vertexCount >= 29 || edgeCount > 3))
            continue;

        for (int i = 0; i < freedCount; ++i)
            poly.alive[poly.freed[i]] = false;
        for (int k = 0; k < edgeCount; ++k) {
            const Edge &edge = poly.horizon[k];
            if (edge.empty)
                continue;
            int slot;
            if (freedCount > 0)
                slot = poly.freed[--freedCount];
            else if (faceCount <= 58)
                slot = faceCount++;
            else
                continue;
            F[slot] = {p, edge.a, edge.b, lsVec3(0, 0, 0), 0};
            facePlane(F[slot], V);
            poly.alive[slot] = true;
        }
        // Freed slots left over take the last live face.
        while (freedCount > 0) {
            const int slot = poly.freed[--freedCount];
            while (faceCount > 0 && !poly.alive[faceCount - 1])
                --faceCount;
            if (slot < faceCount - 1) {
                F[slot] = F[faceCount - 1];
                poly.alive[slot] = true;
                poly.alive[faceCount - 1] = false;
                --faceCount;
            }
        }
        while (faceCount > 0 && !poly.alive[faceCount - 1])
            --faceCount;
        if (faceCount == 0)
            break; // never: a horizon edge always gets a freed slot back
    }
    *direction = -closestN;
    return -closestD;
}

bool checkShape(const GjkKaShape *shape, const GjkKaSupportBuffer *buffer)
{
    if (!shape || !shape->geometry)
        return false;
    if (buffer)
        return true;
    const CnvPolyhedron *poly = static_cast<const CnvPolyhedron *>(shape->geometry);
    return poly->vertices.count > 0 && poly->vertices.head;
}

void initState(GjkKaState *state, const Side &a, const Side &b, lsVec3 *direction)
{
    lsVec3 d(0, 0, 0);
    if (a.tm)
        d += a.tm->translation();
    if (b.tm)
        d = d - b.tm->translation();
    if (d.normalize() == 0)
        d.set(1, 0, 0);
    *direction = d;
    const Side *sides[2] = {&a, &b};
    GjkKaPointRef *first[2] = {&state->A[0], &state->B[0]};
    for (int s = 0; s < 2; ++s) {
        const Side &side = *sides[s];
        if (side.buffer) {
            KaReal value;
            GjkKaCylinderSupport(side.cylinder(), side.buffer->slots[0], &value, d);
            side.buffer->inUse[0] = 1;
            side.buffer->inUse[1] = side.buffer->inUse[2] = side.buffer->inUse[3] = 0;
            *first[s] = side.buffer->slots[0];
        } else {
            *first[s] = refOf(&side.polyhedron()->vertices.head[0]);
        }
    }
    state->count = 1;
    state->currentA = state->A[0];
    state->currentB = state->B[0];
    state->baseA = a.buffer ? nullptr : a.polyhedron()->vertices.head;
    state->baseB = b.buffer ? nullptr : b.polyhedron()->vertices.head;
}

// Carries one side's references from the vertex array they were taken in to
// the side's polyhedron now, vertex for vertex; false when one of them has no
// vertex there (a polyhedron of another layout).
bool rebaseSide(const Side &side, const void **base, GjkKaPointRef *refs, int count, GjkKaPointRef *current)
{
    if (side.buffer || !*base)
        return true;
    const CnvPolyhedron *poly = side.polyhedron();
    CnvVertex *head = poly->vertices.head;
    if (*base == head)
        return true;
    const uintptr_t from = reinterpret_cast<uintptr_t>(*base);
    auto carry = [&](GjkKaPointRef &ref) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(ref) - from;
        const uintptr_t index = offset / sizeof(CnvVertex);
        if (offset % sizeof(CnvVertex) != 0 || index >= static_cast<uintptr_t>(poly->vertices.count))
            return false;
        ref = refOf(head + index);
        return true;
    };
    for (int i = 0; i < count; ++i)
        if (!carry(refs[i]))
            return false;
    if (!carry(*current))
        return false;
    *base = head;
    return true;
}

Side makeSide(const GjkKaShape *shape, GjkKaSupportBuffer *buffer)
{
    return Side{shape, buffer, shape->transform ? lsTransformFromMatrix(shape->transform) : nullptr};
}

} // namespace

const GjkKaQueryStats &GjkKaLastQueryStats(void) { return tStats; }

void GjkKaCylinderSupport(const GjkKaCylinderGeometry *cylinder, KaReal point[3], KaReal *value,
                          const lsVec3 &direction)
{
    const KaReal r = cylinder->radius, h = cylinder->halfHeight;
    // The rim point once the direction leans off the axis by more than 1e-4
    // (of its own length: GJK asks along its unnormalised closest-point
    // vector, which shrinks towards touching, and a fixed 1e-4 m then took
    // the cap's centre for every direction, missing overlaps of a cylinder
    // beside another shape).
    const KaReal length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (length > 0.0001 * std::sqrt(length * length + direction.z * direction.z)) {
        point[0] = r * direction.x / length;
        point[1] = r * direction.y / length;
    } else {
        point[0] = point[1] = 0;
    }
    point[2] = direction.z < 0 ? -h : h;
    *value = point[0] * direction.x + point[1] * direction.y + point[2] * direction.z;
}

void GjkKaInitState(GjkKaState *state, GjkKaSupportBuffer *bufferA, GjkKaSupportBuffer *bufferB, lsVec3 *direction,
                    const GjkKaShape *shapeA, const GjkKaShape *shapeB)
{
    if (!state || !direction || !checkShape(shapeA, bufferA) || !checkShape(shapeB, bufferB)) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "GjkKaInitState");
        return;
    }
    initState(state, makeSide(shapeA, bufferA), makeSide(shapeB, bufferB), direction);
}

KaReal GjkKaDistance(const GjkKaShape *shapeA, const GjkKaShape *shapeB, GjkKaState *state,
                     GjkKaSupportBuffer *bufferA, GjkKaSupportBuffer *bufferB, lsVec3 *direction)
{
    if (!shapeA || !shapeB || !state || !direction || !checkShape(shapeA, bufferA) ||
        !checkShape(shapeB, bufferB)) {
        tStats = GjkKaQueryStats{0, 0, 0, 0};
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "GjkKaDistance");
        const KaReal margin = shapeA && shapeB ? shapeA->fatness + shapeB->fatness : 0;
        return std::sqrt(margin * margin + 1);
    }
    Query q;
    q.a = makeSide(shapeA, bufferA);
    q.b = makeSide(shapeB, bufferB);
    q.state = state;
    q.stats = GjkKaQueryStats{0, 0, 0, 0};
    if (state->count >= 1 && state->count <= 4 &&
        (!rebaseSide(q.a, &state->baseA, state->A, state->count, &state->currentA) ||
         !rebaseSide(q.b, &state->baseB, state->B, state->count, &state->currentB)))
        state->count = 0;
    if (state->count < 1 || state->count > 4) {
        lsVec3 start;
        initState(state, q.a, q.b, &start);
        q.stats.initialised = 1;
    }
    for (int i = 0; i < state->count; ++i) {
        q.work.worldA[i] = q.a.toWorld(state->A[i]);
        q.work.worldB[i] = q.b.toWorld(state->B[i]);
    }
    q.work.weight[0] = 1;

    const KaReal margin = shapeA->fatness + shapeB->fatness;
    lsVec3 pA, pB;
    KaReal d2 = 0;
    const int result = closestPoints(q, margin, pA, pB, d2);
    q.stats.result = result;
    if (result == kInside || result == kTouching) {
        const KaReal depth = penetrationDepth(q, direction);
        tStats = q.stats;
        return depth;
    }
    tStats = q.stats;
    if (result == kApart)
        d2 = margin * margin + 1;
    lsVec3 d = pA - pB;
    d.normalize();
    *direction = d;
    return std::sqrt(d2);
}

// ---------------------------------------------------------------- the model GJK

namespace {

struct ModelSimplex {
    int count;
    KaReal weight[4];
    lsVec3 worldA[4];
    lsVec3 worldB[4];
};

// The model's world support point along `direction` (normalised for the
// geometry) and its value point . direction with the direction as given.
KaReal modelSupport(LokcModel *model, const lsVec3 &direction, lsVec3 &point)
{
    lsVec3 unit = direction;
    unit.normalize();
    KaVector3 d = {unit.x, unit.y, unit.z}, p = {0, 0, 0};
    LokcGeometryGetExtremePoint(model->mGeometry, model->mGlobalTM, d, p);
    point.set(p[0], p[1], p[2]);
    return point.dot(direction);
}

// Johnson's backup when no subset passes the selection (rounding on a flat
// or needle-thin simplex): of the subsets whose sub-determinants are all
// positive, the one whose affine-hull point lies nearest the origin. Single
// points always qualify, so a subset is always found.
int backupSubset(const Determinants &w, const lsVec3 *y, int count)
{
    int best = 1;
    KaReal bestD2 = y[0].square_norm();
    for (int s = 2; s < 16; ++s) {
        if (kSubsets.largest[s] >= count || !(w.sum[s] > 0))
            continue;
        bool positive = true;
        lsVec3 v(0, 0, 0);
        for (int e = 0; e < count && positive; ++e)
            if (s & (1 << e)) {
                positive = w.d[s][e] > 0;
                v.addScaled(w.d[s][e] / w.sum[s], y[e]);
            }
        if (positive && v.square_norm() < bestD2) {
            best = s;
            bestD2 = v.square_norm();
        }
    }
    return best;
}

// The models touch within a millionth of their size (the farthest support
// point from its model's origin), and never beyond 1e-4 m; they are apart
// once a separating plane shows them farther apart than that. Both tests
// scale with the models: an absolute tolerance is either coarse for small
// models or out of reach of rounding for large ones.
const KaReal kModelRelativeTolerance = 1e-6;
const KaReal kModelTouchDistance = 1e-4;

bool modelsIterate(LokcModel *a, LokcModel *b, ModelSimplex &s, KaReal *witnessA, KaReal *witnessB)
{
    Determinants det;
    KaReal previous = kNoPrevious;
    const lsVec3 tA = lsTransformFromMatrix(a->mGlobalTM)->translation();
    const lsVec3 tB = lsTransformFromMatrix(b->mGlobalTM)->translation();
    // The largest squared support point about its model's origin, grown with
    // each new point, and the touch tolerance squared it gives.
    KaReal size2 = std::fmax((s.worldA[0] - tA).square_norm(), (s.worldB[0] - tB).square_norm());
    KaReal tolerance2 = 0;
    auto settleTolerance = [&] {
        tolerance2 = std::fmin(kModelTouchDistance * kModelTouchDistance,
                               kModelRelativeTolerance * kModelRelativeTolerance * size2);
    };
    settleTolerance();
    bool separated = false; // a separating plane farther than the tolerance was found
    for (int iteration = 0;; ++iteration) {
        lsVec3 y[4];
        for (int i = 0; i < s.count; ++i)
            y[i] = s.worldA[i] - s.worldB[i];
        // Out of iterations: apart only when a separating plane proved it.
        if (iteration == kMaxModelIterations)
            return !separated;
        if (s.count == 1) {
            s.weight[0] = 1;
        } else {
            computeDeterminants(det, y, s.count);
            int subset = selectSubset(det, s.count);
            if (!subset)
                subset = backupSubset(det, y, s.count);
            int size = 0;
            for (int e = 0; e < s.count; ++e) {
                if (!(subset & (1 << e)))
                    continue;
                s.worldA[size] = s.worldA[e];
                s.worldB[size] = s.worldB[e];
                s.weight[size] = det.d[subset][e] / det.sum[subset];
                ++size;
            }
            LOKC_ASSERT(size>0 && size<=((3)+1));
            s.count = size;
        }
        // Four points with positive weights: the origin is inside.
        if (s.count == 4)
            return true;
        lsVec3 pA(0, 0, 0), pB(0, 0, 0);
        for (int i = 0; i < s.count; ++i) {
            pA.addScaled(s.weight[i], s.worldA[i]);
            pB.addScaled(s.weight[i], s.worldB[i]);
        }
        const lsVec3 v = pB - pA;
        const KaReal d2 = v.square_norm();
        if (d2 <= tolerance2)
            return true;
        const int n = s.count;
        const KaReal g = modelSupport(a, v, s.worldA[n]) + modelSupport(b, -v, s.worldB[n]);
        const KaReal grown = std::fmax((s.worldA[n] - tA).square_norm(), (s.worldB[n] - tB).square_norm());
        if (grown > size2) {
            size2 = grown;
            settleTolerance();
        }
        // -g / |v| is the distance between the two supporting planes normal
        // to v, a lower bound of the models' distance when positive: beyond
        // the tolerance when g < 0 and g^2 > tolerance^2 |v|^2.
        separated = separated || (g < 0 && g * g > tolerance2 * d2);
        // Apart for certain; a caller that wants witness points gets the
        // iteration carried on to the closest points (same verdict).
        if (separated && !witnessA && !witnessB)
            return false;
        KaReal gap = d2 + g;
        if (gap < 0)
            gap = 0;
        // No more progress: d2 is the distance to within rounding, above the
        // tolerance.
        if (gap <= kModelRelativeTolerance * kModelRelativeTolerance * size2 || previous <= d2)
            return false;
        s.weight[n] = 0;
        s.count = n + 1;
        previous = d2;
        if (witnessA) {
            witnessA[0] = pA.x, witnessA[1] = pA.y, witnessA[2] = pA.z;
        }
        if (witnessB) {
            witnessB[0] = pB.x, witnessB[1] = pB.y, witnessB[2] = pB.z;
        }
    }
}

} // namespace

bool GjkKaIntersectModels(LokcModel *modelA, LokcModel *modelB, void *reserved, KaReal *witnessA,
                          KaReal *witnessB)
{
    (void)reserved;
    if (!modelA || !modelB || !modelA->mGeometry || !modelB->mGeometry || !modelA->mGlobalTM ||
        !modelB->mGlobalTM) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "GjkKaIntersectModels");
        return false;
    }
    const lsVec3 tA = lsTransformFromMatrix(modelA->mGlobalTM)->translation();
    const lsVec3 tB = lsTransformFromMatrix(modelB->mGlobalTM)->translation();
    const lsVec3 d = tB - tA;
    ModelSimplex s;
    modelSupport(modelA, d, s.worldA[0]);
    modelSupport(modelB, -d, s.worldB[0]);
    s.count = 1;
    s.weight[0] = 1;
    return modelsIterate(modelA, modelB, s, witnessA, witnessB);
}
