#include "kdtbcl/src/kdtbclgeometry.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kamath.h"
#include "kdtbcl/src/kdtbclrows.h"

namespace {

const int kKindBits = kLokdRowLinear | kLokdRowAngular | kLokdRowPosition | kLokdRowVelocity;

void geometryRowsCross(KaVector3 out, const KaReal *a, const KaReal *b)
{
    const KaReal x = a[1] * b[2] - a[2] * b[1];
    const KaReal y = a[2] * b[0] - a[0] * b[2];
    const KaReal z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}

KaReal geometryRowsDot(const KaReal *a, const KaReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void setJ(KaReal *J, const KaReal *lin, const KaReal *ang)
{
    for (int k = 0; k < 3; ++k) {
        J[k] = lin ? lin[k] : 0.0;
        J[3 + k] = ang ? ang[k] : 0.0;
    }
}

void unbounded(KdtKorRowView *view, int row)
{
    view->lo[row] = -KDT_BCL_LMAX;
    view->hi[row] = KDT_BCL_LMAX;
}

// conj(a) ⊗ b and a ⊗ b for quaternions (w, x, y, z).
void conjMultiply(KaVector4 out, const KaReal *a, const KaReal *b)
{
    const KaVector4 ca = {a[0], -a[1], -a[2], -a[3]};
    KaQuaternionMultiply(out, ca, b);
}

// H(q): rows (-x, w, z, -y), (-y, -z, w, x), (-z, y, -x, w): H(q) p = vec(conj(q) ⊗ p).
void bodyRateMatrix(KaReal H[12], const KaReal *q)
{
    const KaReal w = q[0], x = q[1], y = q[2], z = q[3];
    H[0] = -x, H[1] = w, H[2] = z, H[3] = -y;
    H[4] = -y, H[5] = -z, H[6] = w, H[7] = x;
    H[8] = -z, H[9] = y, H[10] = -x, H[11] = w;
}

void copyRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int to, int from)
{
    view->xi[to] = view->xi[from];
    view->c[to] = view->c[from];
    view->lo[to] = view->lo[from];
    view->hi[to] = view->hi[from];
    view->epsilon[to] = view->epsilon[from];
    view->gamma[to] = view->gamma[from];
    view->row_flags[to] = view->row_flags[from];
    for (int s = 0; s < 2; ++s)
        std::memcpy(J[s][to], J[s][from], sizeof(KdtKorJacobianRow));
}

void clearRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int row)
{
    view->xi[row] = view->c[row] = view->lo[row] = view->hi[row] = 0.0;
    view->epsilon[row] = view->gamma[row] = 0.0;
    view->row_flags[row] = 0;
    for (int s = 0; s < 2; ++s)
        std::memset(J[s][row], 0, sizeof(KdtKorJacobianRow));
}

// The row's kind bits (KdtBclSetRowKind, inlined for this file's pieces).
inline void setKind(KdtKorRowView *view, int row, int kind)
{
    view->row_flags[row] = (view->row_flags[row] & ~kKindBits) | kind;
}

// Point row j along the world axis e_j, each body at its own point:
// J0 = (e_j, r0 x e_j), J1 = (-e_j, -(r1 x e_j)). The axis is a constant,
// so its products by 1 fold away; those by 0 stay (they give the zero of
// the arm's sign, or NaN for an arm that is not finite): the same bits as
// the cross product with a unit vector in memory.
template <int j>
inline void worldAxisRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int row, const KaVector3 d,
                         const KaVector3 *arms, int setError)
{
    constexpr KaReal e[3] = {j == 0 ? 1.0 : 0.0, j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0};
    constexpr KaReal minusE[3] = {j == 0 ? -1.0 : 0.0, j == 1 ? -1.0 : 0.0, j == 2 ? -1.0 : 0.0};
    KaVector3 a0, a1;
    geometryRowsCross(a0, arms[0], e);
    geometryRowsCross(a1, arms[1], e);
    a1[0] = -a1[0], a1[1] = -a1[1], a1[2] = -a1[2];
    setJ(J[0][row], e, a0);
    setJ(J[1][row], minusE, a1);
    if (setError) {
        view->xi[row] = d[j];
        unbounded(view, row);
    }
    setKind(view, row, kLokdRowLinear | kLokdRowPosition);
}

} // namespace

void KdtBclSetRowKind(KdtKorRowView *view, int row, int kind) { setKind(view, row, kind); }

int KdtBclAddLinearRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int row, const KaVector3 d,
                       const KaVector3 n, const KaVector3 *arms, int atBody0, int setError)
{
    // The row acts at one common point: a0 (the axis then belongs to slot 1)
    // or a1. Its lever arm from each centre of mass is s_i, and the point's
    // velocity v_i + w_i x s_i projected on n gives the angular parts s_i x n.
    KaVector3 s0, s1;
    for (int k = 0; k < 3; ++k) {
        s0[k] = atBody0 ? arms[0][k] : arms[0][k] - d[k];
        s1[k] = atBody0 ? arms[1][k] + d[k] : arms[1][k];
    }
    KaVector3 a0, a1, minusN = {-n[0], -n[1], -n[2]};
    geometryRowsCross(a0, s0, n);
    geometryRowsCross(a1, n, s1);
    setJ(J[0][row], n, a0);
    setJ(J[1][row], minusN, a1);
    if (setError) {
        view->xi[row] = geometryRowsDot(d, n);
        unbounded(view, row);
    }
    setKind(view, row, kLokdRowLinear | kLokdRowPosition);
    return 1;
}

int KdtBclAddPointRows(KdtKorRowView *view, KdtKorJacobianBuffer *J, int first, const KaMatrix4 *frames,
                       const KaVector3 *arms, int frameIndex, int setError)
{
    KaVector3 d;
    for (int k = 0; k < 3; ++k)
        d[k] = frames[0][12 + k] - frames[1][12 + k];
    if (frameIndex >= 0) {
        // Along the axes of one attachment frame, acting at the other slot's point.
        for (int j = 0; j < 3; ++j)
            KdtBclAddLinearRow(view, J, first + j, d, frames[frameIndex] + 4 * j, arms, frameIndex != 0, setError);
        return 3;
    }
    // Along the world axes: C_j = d_j, each body at its own attachment point.
    worldAxisRow<0>(view, J, first, d, arms, setError);
    worldAxisRow<1>(view, J, first + 1, d, arms, setError);
    worldAxisRow<2>(view, J, first + 2, d, arms, setError);
    return 3;
}

int KdtBclAddPerpendicularRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int row, const KaVector3 p,
                              const KaVector3 q, int setError)
{
    // d(p.q)/dt = (w0 x p).q + p.(w1 x q) = (p x q).w0 + (q x p).w1.
    KaVector3 pq, qp;
    geometryRowsCross(pq, p, q);
    geometryRowsCross(qp, q, p);
    setJ(J[0][row], nullptr, pq);
    setJ(J[1][row], nullptr, qp);
    if (setError) {
        view->xi[row] = geometryRowsDot(p, q);
        unbounded(view, row);
    }
    setKind(view, row, kLokdRowAngular | kLokdRowPosition);
    return 1;
}

int KdtBclAddAngularRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int row, const KaVector3 u)
{
    const KaVector3 minusU = {-u[0], -u[1], -u[2]};
    setJ(J[0][row], nullptr, u);
    setJ(J[1][row], nullptr, minusU);
    setKind(view, row, kLokdRowAngular | kLokdRowPosition);
    return 1;
}

int KdtBclAddDistanceRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int row, const KaVector3 d,
                         const KaVector3 *arms, KaReal length, int setError)
{
    // d|d|/dt = n . dd/dt with n = d / |d|; each body at its own point.
    KaVector3 n = {d[0], d[1], d[2]};
    const KaReal m = std::sqrt(geometryRowsDot(n, n));
    if (m > 0.0) {
        n[0] /= m, n[1] /= m, n[2] /= m;
    } else {
        n[0] = 1.0, n[1] = n[2] = 0.0;
    }
    KaVector3 minusN = {-n[0], -n[1], -n[2]}, a0, a1;
    geometryRowsCross(a0, arms[0], n);
    geometryRowsCross(a1, n, arms[1]);
    setJ(J[0][row], n, a0);
    setJ(J[1][row], minusN, a1);
    if (setError) {
        view->xi[row] = m - length;
        unbounded(view, row);
    }
    setKind(view, row, kLokdRowLinear | kLokdRowPosition);
    return 1;
}

int KdtBclAddOrientationRows(KdtKorRowView *view, KdtKorJacobianBuffer *J, int first,
                             KaReal *const *bodyVelocities, const int flags[2], const KaVector4 *attachmentQ,
                             KaReal *const *bodyOrientations, const KaVector4 target, const KaVector3 rate,
                             KaVector4 outRelative)
{
    // World orientation of each attachment: the attachment quaternion first,
    // then the body's (either may be missing).
    KaVector4 q[2];
    for (int s = 0; s < 2; ++s) {
        const KaReal *o = bodyOrientations[s];
        if (o && flags[s])
            KaQuaternionMultiply(q[s], o, attachmentQ[s]);
        else if (o)
            KaVector4Copy(q[s], o);
        else if (flags[s])
            KaVector4Copy(q[s], attachmentQ[s]);
        else
            q[s][0] = 1.0, q[s][1] = q[s][2] = q[s][3] = 0.0;
    }
    const KaReal *qA = q[0], *qB = q[1];
    KaVector4 rel, qBt;
    conjMultiply(rel, qB, qA);
    KaQuaternionMultiply(qBt, qB, target);

    // M = H(qB ⊗ q_t) G(qA)^T.
    KaReal H[12], G[12], Ht[12], Grel[12];
    bodyRateMatrix(H, qBt);
    KaQuaternionRateMatrix(G, qA);
    bodyRateMatrix(Ht, target);
    KaQuaternionRateMatrix(Grel, rel);
    for (int j = 0; j < 3; ++j) {
        const int row = first + j;
        KaVector3 m;
        for (int k = 0; k < 3; ++k)
            m[k] = H[4 * j] * G[4 * k] + H[4 * j + 1] * G[4 * k + 1] + H[4 * j + 2] * G[4 * k + 2] +
                   H[4 * j + 3] * G[4 * k + 3];
        if (bodyVelocities[0]) {
            const KaVector3 a = {0.5 * m[0], 0.5 * m[1], 0.5 * m[2]};
            setJ(J[0][row], nullptr, a);
        }
        if (bodyVelocities[1]) {
            const KaVector3 a = {-0.5 * m[0], -0.5 * m[1], -0.5 * m[2]};
            setJ(J[1][row], nullptr, a);
        }
        // xi_j = (H(q_t) q_rel)_j; c_j = 0.5 (H(q_t) G(q_rel)^T w)_j.
        view->xi[row] = Ht[4 * j] * rel[0] + Ht[4 * j + 1] * rel[1] + Ht[4 * j + 2] * rel[2] + Ht[4 * j + 3] * rel[3];
        KaReal c = 0.0;
        for (int k = 0; k < 3; ++k) {
            const KaReal hg = Ht[4 * j] * Grel[4 * k] + Ht[4 * j + 1] * Grel[4 * k + 1] +
                              Ht[4 * j + 2] * Grel[4 * k + 2] + Ht[4 * j + 3] * Grel[4 * k + 3];
            c += hg * rate[k];
        }
        view->c[row] = 0.5 * c;
        unbounded(view, row);
        setKind(view, row, kLokdRowAngular | kLokdRowPosition);
    }
    if (outRelative)
        KaVector4Copy(outRelative, rel);
    return 3;
}

int KdtBclAddHingeAngularRows(LokdBclHeader *header, KdtKorRowView *view, KdtKorJacobianBuffer *J, int first,
                              const KaMatrix4 *frames)
{
    const int spinning = KdtBclFastSpinBody(header);
    if (spinning == 0) {
        KdtBclAddPerpendicularRow(view, J, first, frames[0], frames[1] + 4, 1);
        KdtBclAddPerpendicularRow(view, J, first + 1, frames[0], frames[1] + 8, 1);
        return 2;
    }
    if (spinning == 1) {
        KdtBclAddPerpendicularRow(view, J, first, frames[0] + 4, frames[1], 1);
        KdtBclAddPerpendicularRow(view, J, first + 1, frames[0] + 8, frames[1], 1);
        return 2;
    }
    // The full orientation triple, then the rows about the secondary and
    // normal axes moved up over the one about the primary (hinge) axis.
    KaVector4 attachmentQ[2];
    KaQuaternionFromTM(attachmentQ[0], header->attachment[0]);
    KaQuaternionFromTM(attachmentQ[1], header->attachment[1]);
    const int flags[2] = {1, 1};
    const KaVector4 identity = {1.0, 0.0, 0.0, 0.0};
    const KaVector3 zero = {0.0, 0.0, 0.0};
    KdtBclAddOrientationRows(view, J, first, header->bodyVelocity, flags, attachmentQ, header->orientation, identity,
                             zero, nullptr);
    copyRow(view, J, first, first + 1);
    copyRow(view, J, first + 1, first + 2);
    clearRow(view, J, first + 2);
    return 2;
}

int KdtBclAddAxisAngleRow(KdtKorRowView *view, KdtKorJacobianBuffer *J, int row, int atBody0, const KaVector3 u,
                          const KaVector3 v, const KaVector3 *arms, const KaVector3 d)
{
    const KaReal c = geometryRowsDot(v, d), e = geometryRowsDot(u, d);
    const KaReal sum = c * c + e * e;
    const KaReal f = sum > 0.0 ? 1.0 / sum : 0.0;
    const KaReal cp = c * f, ep = e * f;
    KaVector3 s0, s1;
    for (int k = 0; k < 3; ++k) {
        s0[k] = atBody0 ? arms[0][k] : arms[0][k] - d[k];
        s1[k] = atBody0 ? arms[1][k] + d[k] : arms[1][k];
    }
    KaVector3 s0u, s0v, s1u, s1v;
    geometryRowsCross(s0u, s0, u);
    geometryRowsCross(s0v, s0, v);
    geometryRowsCross(s1u, s1, u);
    geometryRowsCross(s1v, s1, v);
    KaVector3 l0, a0, l1, a1;
    for (int k = 0; k < 3; ++k) {
        l0[k] = cp * u[k] - ep * v[k];
        a0[k] = cp * s0u[k] - ep * s0v[k];
        l1[k] = -l0[k];
        a1[k] = -cp * s1u[k] + ep * s1v[k];
    }
    setJ(J[0][row], l0, a0);
    setJ(J[1][row], l1, a1);
    setKind(view, row, kLokdRowAngular | kLokdRowPosition);
    return 1;
}
