#include <algorithm>
#include <cmath>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixdeepestpoint.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"

namespace {

const int kCodeCap = 11;
const int kCodeFace = 12;
const int kCodeEdge = 8; // | edge

// Appends points and separations, never more than the buffer holds.
struct Emitter {
    lsVec3 *&points;
    KaReal *&separations;
    int appended = 0;
    int count() const { return appended; }
    bool full() const { return appended >= kLokcCylinderTriangleMaxPoints; }
    void emit(const lsVec3 &x, KaReal separation)
    {
        if (full()) {
#ifdef ZK_DEBUG
            LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning,
                      "GenerateCylinderTriangleContacts: point buffer full\n");
#endif
            return;
        }
        *points++ = x;
        *separations++ = separation;
        ++appended;
    }
};

// The next and the one after next of the three corners or edges.
const int kNext[3] = {1, 2, 0};
const int kAfterNext[3] = {2, 0, 1};

// Whether x lies in the triangle's prism: on the inner side of every side
// plane, whose normal n x e_i is built at the first point a triangle tests
// and kept for the others.
class CylinderTrianglePrism {
public:
    explicit CylinderTrianglePrism(const CxTriangle &t) : t_(t) {}
    bool contains(const lsVec3 &x)
    {
        if (!built_) {
            for (int i = 0; i < 3; ++i)
                lsCross(t_.normal, t_.edge[i], sides_[i]);
            built_ = true;
        }
        for (int i = 0; i < 3; ++i)
            if ((x - *t_.vertex[i]).dot(sides_[i]) < 0)
                return false;
        return true;
    }

private:
    const CxTriangle &t_;
    bool built_ = false;
    lsVec3 sides_[3];
};

bool insideCylinder(const lsVec3 &p, KaReal R, KaReal H)
{
    return p.x * p.x + p.y * p.y < R * R && std::fabs(p.z) < H;
}

KaReal radial(const lsVec3 &p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// The exit parameter of the line x + s d (s in [-1, 1]) through the cylinder,
// or false when it misses.
bool exitParameter(const lsVec3 &x, const lsVec3 &d, KaReal R, KaReal H, KaReal &tau)
{
    KaReal t0 = -1, t1 = 1;
    int e0, e1;
    if (!clipSegmentToCylinder(t0, t1, x, d, R, H, e0, e1))
        return false;
    tau = t1;
    return true;
}

// One triangle edge's axis across the cylinder's axis (tried: the edge is not
// parallel to the axis).
struct AxisEdge {
    bool tried;
    KaReal W, y, L, d;
};

struct EdgeClip {
    bool hit;
    KaReal t0, t1;
    int end0, end1;
};

} // namespace

int GenerateCylinderTriangleContacts(KaReal &separation, lsVec3 &normal, KaReal &reference, lsVec3 *&points,
                                     uint16_t &dims, KaReal tolerance, KaReal R, KaReal H, const CxTriangle &tri,
                                     KaReal edgeCosLimit, int limitSwitch, KaReal *&separations,
                                     const CxLazyEdgeValues *lazyEdges)
{
    const lsVec3 &n = tri.normal;
    const lsVec3 *P[3] = {tri.vertex[0], tri.vertex[1], tri.vertex[2]};
    const lsVec3 *e = tri.edge;
    const KaReal nP0 = n.dot(*P[0]);
    lsVec3 g(-n.y, n.x, 0);
    lsVec3 h(1, 0, 0);
    if (g.square_norm() < 1e-15) {
        g.set(0, 1, 0);
    } else {
        g.normalize();
        h.set(g.y, -g.x, 0);
    }

    // Triangle normal.
    KaReal B = std::fabs(nP0) - (std::fabs(n.z) * H + std::fabs(h.dot(n)) * R);
    KaReal sign = nP0 > 0 ? -1 : 1;
    int code = kCodeFace;
    KaReal scale = 1;
    if (B > tolerance)
        return 0;
    // Cylinder axis.
    const KaReal lo = std::min(P[0]->z, std::min(P[1]->z, P[2]->z));
    const KaReal hi = std::max(P[0]->z, std::max(P[1]->z, P[2]->z));
    const KaReal axisSeparation = std::fabs((hi + lo) / 2) - ((hi - lo) / 2 + H);
    const KaReal axisSign = (hi + lo) > 0 ? -1 : 1;
    if (axisSeparation > tolerance)
        return 0;
    // The axes across the triangle edges (e_i x the cylinder's axis), whose
    // separation needs no edge values: all three before those are read.
    // Edge i's line, at signed distance y L from the axis (y the 2-D cross
    // product of P_i and e_i, with the triangle's half extent W across it),
    // sets the shapes apart when |y| L - (|W| L + R) exceeds the tolerance.
    AxisEdge across[3];
    for (int i = 0; i < 3; ++i) {
        AxisEdge &a = across[i];
        const lsVec3 &ei = e[i], &en = e[kNext[i]];
        const KaReal G = ei.square_norm() - ei.z * ei.z;
        a.tried = G > tolerance * tolerance;
        if (!a.tried)
            continue;
        a.W = (en.x * ei.y - en.y * ei.x) / 2;
        a.y = P[i]->x * ei.y - P[i]->y * ei.x + a.W;
        a.L = 1 / std::sqrt(G);
        a.d = std::fabs(a.y) * a.L - (std::fabs(a.W) * a.L + R);
        if (a.d > tolerance) {
            reference = 0;
            return 0;
        }
    }
    // The edge values are filled in when first read: an edge whose clip
    // misses the cylinder, an edge axis that does not separate better than
    // the axes so far and an edge whose deepest point is not searched read
    // none of them.
    auto readEdgeValues = [&lazyEdges]() {
        if (lazyEdges) {
            lazyEdges->fill(lazyEdges->context);
            lazyEdges = nullptr;
        }
    };

    // Caps.
    KaReal Bc = B, capSign = 1;
    bool capMarked = false;
    EdgeClip clips[3];
    for (int i = 0; i < 3; ++i) {
        EdgeClip &c = clips[i];
        c.t0 = 0;
        c.t1 = 1;
        c.hit = clipSegmentToCylinder(c.t0, c.t1, *P[i], e[i], R, H, c.end0, c.end1);
        if (!c.hit)
            continue;
        if (c.end0 == kLokcClipEndCap && c.end1 == kLokcClipEndCap) {
            if (axisSeparation > Bc) {
                Bc = axisSeparation;
                capSign = axisSign;
            }
        } else {
            const int ends[2] = {c.end0, c.end1};
            const KaReal ts[2] = {c.t0, c.t1};
            for (int k = 0; k < 2; ++k) {
                if (ends[k] == kLokcClipEndCap)
                    continue;
                const lsVec3 x = *P[i] + e[i] * ts[k];
                const KaReal value = std::fabs(x.z) - H;
                if (value > Bc) {
                    Bc = value;
                    capSign = x.z < 0 ? 1 : -1;
                }
            }
        }
        const KaReal length = e[i].norm();
        const KaReal uz = length > 0 ? e[i].z / length : 0;
        readEdgeValues();
        const KaReal ci = tri.edgeCosines[i], si = tri.edgeSines[i];
        const bool vertexWithin = std::fabs(P[i]->z) < H || std::fabs(P[kNext[i]]->z) < H;
        if ((std::fabs(uz) < 0.5 && vertexWithin && ci == -2 && capSign * P[kAfterNext[i]]->z < 0) ||
            (std::fabs(uz) < 0.1 && si > 0 && ci - std::min(0.1, 1 - ci) < std::fabs(n.z)))
            capMarked = true;
        else if (std::fabs(n.z) > 0.5 && Bc > B)
            B = Bc;
        if (sign < 0 && ci > -2 && si > -0.2)
            sign = 1;
    }
    if (capMarked && Bc < 0 && Bc > B) {
        B = Bc;
        sign = capSign;
        code = kCodeCap;
    }

    // Triangle edge x cylinder axis.
    int remembered = -1;
    reference = 0;
    for (int i = 0; i < 3; ++i) {
        const lsVec3 &ei = e[i];
        const AxisEdge &a = across[i];
        if (!a.tried)
            continue;
        const KaReal W = a.W, y = a.y, L = a.L, d = a.d;
        if (!(d - B > tolerance))
            continue;
        const KaReal edgeSign = y > 0 ? -1 : 1;
        const lsVec3 m = lsVec3(ei.y, -ei.x, 0) * (edgeSign * L);
        lsVec3 nm;
        lsCross(n, m, nm);
        const KaReal side = ei.dot(nm);
        readEdgeValues();
        const KaReal c = tri.edgeCosines[i];
        bool accepted, sideFlag;
        if (c != -2) {
            const KaReal lim = std::min(0.1, 1 - c);
            accepted = side > 0 && n.dot(m) >= c - lim;
            sideFlag = !accepted && side > 0 && n.dot(m) > 0.5;
        } else {
            lsVec3 outward;
            lsCross(ei, n, outward);
            accepted = m.dot(outward) > 0;
            sideFlag = !accepted;
        }
        if (accepted) {
            B = d;
            sign = edgeSign;
            code = kCodeEdge | i;
            scale = L;
            reference = std::fabs(W) * L - std::fabs(y) * L;
        } else if (sideFlag) {
            B = d;
            remembered = i;
            if (sign < 0 && code == kCodeFace)
                sign = 1;
        }
    }

    // Points.
    Emitter out{points, separations};
    // How deep a point inside the cylinder lies along the normal: the exit
    // of the ray from it along -normal, as long as the cylinder's longest
    // chord (twice its circumradius), so that the exit is always reached.
    const KaReal reach = 2 * std::sqrt(R * R + H * H);
    auto depthAlongNormal = [&](const lsVec3 &p, KaReal &depth) {
        KaReal tau;
        if (!exitParameter(p, normal * -reach, R, H, tau) || !(tau > 0))
            return false;
        depth = -tau * reach;
        return true;
    };
    CylinderTrianglePrism prism(tri);
    const KaReal S = R + H;
    KaReal current = B;
    // A cylinder point deeper below the triangle's plane than the overlap B
    // (B raised by a cap or an edge axis: a disc whose far rim dips under a
    // narrow triangle) is farther from the triangle than B: taken with B its
    // foot on the triangle may lie metres off the cylinder. B up to the
    // rounding of the cylinder-frame corners.
    const KaReal deepest = B - 1e-9 * (std::fabs(nP0) + R + H);
    lsVec3 l;
    if (code == kCodeFace) {
        normal = n * sign;
        lsVec3 x(0, 0, normal.z > 0 ? -H : H);
        x.addScaled(normal.dot(h) >= 0 ? -R : R, h);
        const KaReal a = normal.dot(x - *P[0]);
        const lsVec3 onPlane = x - normal * a;
        if (prism.contains(onPlane)) {
            // The deepest point's foot lies on the triangle: along this
            // normal the shapes overlap there by its own depth a. A point
            // deeper than B takes a, not B: with B it lay |a| - |B| off the
            // cylinder. (It is kept rather than left out as the box leaves
            // out such corners: a cylinder standing on a sloped cell, B the
            // cap's overlap, then often got no point from the triangle and
            // sank through a height field.)
            current = a >= deepest ? std::max(B, a) : a;
            out.emit(onPlane, current);
        } else {
            for (int i = 0; i < 3; ++i) {
                const lsVec3 &A = *P[i], &C = *P[kNext[i]];
                const bool ends[2] = {insideCylinder(A, R, H), insideCylinder(C, R, H)};
                if (!ends[0] && !ends[1]) {
                    const EdgeClip &c = clips[i];
                    if (c.hit && sign > 0) {
                        const lsVec3 mid = A + e[i] * ((c.t0 + c.t1) / 2);
                        KaReal t0 = 0, t1 = 1;
                        int e0, e1;
                        if (clipSegmentToCylinder(t0, t1, mid, normal * -S, R, H, e0, e1) && t1 < 1 &&
                            -t1 * S > current)
                            out.emit(mid, -t1 * S);
                    }
                    continue;
                }
                const bool sameSideOfAxis = A.dot(e[i]) * C.dot(e[i]) > 0;
                const bool sameSideOfMid = A.z * C.z > 0;
                for (int k = 0; k < 2; ++k) {
                    if (!ends[k] || !(sameSideOfAxis || sameSideOfMid))
                        continue;
                    const lsVec3 &p = k == 0 ? A : C;
                    KaReal value = -1e300;
                    if (sameSideOfAxis)
                        value = std::max(value, radial(p) - R);
                    if (sameSideOfMid)
                        value = std::max(value, std::fabs(p.z) - H);
                    if (value > current) {
                        current = value;
                        // Radially or axially the end may lie deeper than
                        // along the normal (a flat disc's radial depth under
                        // a normal near its axis): its separation is the
                        // shallower, how far it must move along the normal
                        // to leave the cylinder.
                        KaReal along;
                        out.emit(p, depthAlongNormal(p, along) ? std::max(value, along) : value);
                    }
                }
            }
        }
        const KaReal nz2 = normal.z * normal.z;
        dims = static_cast<uint16_t>((nz2 > 0.999999 ? 2 : (nz2 < 1e-6 ? 3 : 1)) | 512);
        reference = normal.dot(*P[0]) - B;
        l = h;
    } else if (code == kCodeCap) {
        normal.set(0, 0, sign);
        dims = 0;
        reference = -sign * H;
        // The rim point's height over the triangle's plane, along the
        // triangle's normal turned towards the cylinder's centre: only a
        // point on or below the plane, and not deeper than the overlap,
        // meets the triangle (its height along the cap's normal, from the
        // first corner, is no distance from the triangle at all).
        const lsVec3 rim(-R, 0, sign > 0 ? -H : H);
        const lsVec3 front = nP0 > 0 ? -n : n;
        const KaReal a = front.dot(rim - *P[0]);
        const lsVec3 onPlane = rim - front * a;
        if (a <= 0 && a >= deepest && prism.contains(onPlane)) {
            B = std::max(B, a);
            out.emit(onPlane, B);
        }
        l.set(1, 0, 0);
    } else {
        const int i = code & 3;
        normal = lsVec3(e[i].y, -e[i].x, 0) * (sign * scale);
        dims = 259;
        const lsVec3 &A = *P[i], &C = *P[kNext[i]];
        if (A.dot(e[i]) * C.dot(e[i]) > 0)
            for (const lsVec3 *p : {&A, &C}) {
                if (!insideCylinder(*p, R, H))
                    continue;
                const KaReal value = radial(*p) - R;
                if (value > current) {
                    current = value;
                    out.emit(*p, value);
                }
            }
        l = normal;
        l.z = 0;
        if (!(l.normalize() > 0))
            l.set(1, 0, 0);
    }

    // Cap diameters along l, then side lines, piercing the triangle.
    const lsVec3 down = normal * -S;
    auto pierce = [&](const lsVec3 &x) {
        if (!prism.contains(x))
            return;
        KaReal tau, value = 0;
        if (exitParameter(x, down, R, H, tau) && tau > 0)
            value = std::max(B, -tau * S);
        if (value < 0)
            out.emit(x, value);
    };
    const KaReal nl = n.x * l.x + n.y * l.y;
    int diameterPoints = 0;
    if (nl != 0)
        for (KaReal z : {H, -H}) {
            const KaReal s = (nP0 - n.z * z) / nl;
            if (std::fabs(s) > R)
                continue;
            const int before = out.count();
            pierce(lsVec3(s * l.x, s * l.y, z));
            diameterPoints += out.count() - before;
        }
    if (diameterPoints < 2 && n.z != 0) {
        const lsVec3 k(-l.y, l.x, 0); // e_z x l
        const lsVec3 offsets[4] = {l * R, l * -R, k * R, k * -R};
        for (const lsVec3 &o : offsets) {
            const KaReal z = (nP0 - n.x * o.x - n.y * o.y) / n.z;
            if (std::fabs(z) <= H)
                pierce(lsVec3(o.x, o.y, z));
        }
    }
    // Deepest points of the edges.
    // (remembered is only set past a read of the values.)
    if (!(limitSwitch && remembered >= 0 && tri.edgeCosines[remembered] > edgeCosLimit))
        for (int i = 0; i < 3 && !out.full(); ++i) {
            // An edge whose clip is not searched gives no point whatever
            // its values.
            if (!deepestPointInCylinderSearches(clips[i].hit, clips[i].t0, clips[i].t1))
                continue;
            readEdgeValues();
            const KaReal c = tri.edgeCosines[i], s = tri.edgeSines[i];
            if (i == remembered || c == -2 || (out.count() < 2 && s >= 0 && c < edgeCosLimit)) {
                lsVec3 buffer[3];
                KaReal depths[3];
                lsVec3 *bp = buffer;
                KaReal *bd = depths;
                // The edge's clip is the one the caps took.
                deepestPointInCylinder(bp, bd, *P[i], e[i], R, H, normal, clips[i].hit, clips[i].t0, clips[i].t1);
                for (int k = 0; k < bp - buffer; ++k)
                    out.emit(buffer[k], depths[k]);
            }
        }
    // A triangle wholly inside the cylinder, smaller than its caps and side:
    // no cylinder point projects into it, no cap diameter or side line
    // pierces it, no edge is cut, and its corners lie deeper radially or
    // axially than the overlap B, so the rules above keep nothing though
    // the shapes overlap. So also a triangle that meets the cylinder only in
    // a sliver beside its edge, one corner inside (a ground cell whose edge
    // runs a rounding beside a wheel's lowest line, the neighbour holding
    // that line). Then the corners inside the cylinder are the
    // contacts, each as deep as the cylinder reaches behind it along the
    // normal (the exit of the ray from the corner along -normal). That depth
    // is its own, not capped at B (a cap's or an edge's overlap may be far
    // shallower): the exit point lies on the cylinder, so the corner is no
    // farther from it than its depth.
    if (out.count() == 0 && B < 0)
        for (const lsVec3 *p : P) {
            KaReal depth;
            if (insideCylinder(*p, R, H) && depthAlongNormal(*p, depth))
                out.emit(*p, depth);
        }
    separation = code == kCodeCap ? B : current;
    return out.count() > 0 ? 1 : 0;
}
