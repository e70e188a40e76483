#include "kdtkor/src/steppermodel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/constraintsolver.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtkor/src/kdtkorinput.h"
#include "kdtkor/src/kdtkorparameters.h"
#include "kdtkor/src/lcpmatrix.h"
#include "kdtkor/src/memory.h"

namespace {

// One inverse-mass record: 3 rows of 4 reals; the 3 x 3 part is the effective
// inverse inertia (world frame), [0][3] the effective inverse mass.
enum { kInvMassReals = 12 };

inline size_t StepperRound16(size_t bytes) { return (bytes + 15) & ~(size_t)15; }

// The body loops read and write most of each solver record (1.6 kB, a few
// dozen lines), and the records lie apart in the body pool: the loops ask for
// the next record's lines while they work on this one. Only a hint.
inline void PrefetchBody(const KdtKorBody *b) {
    const char *p = reinterpret_cast<const char *>(b);
    for (size_t k = 0; k < sizeof(KdtKorBody); k += 64) __builtin_prefetch(p + k, 1);
}

inline KaReal MeanDiagonal(const KaReal m[3][4]) { return (m[0][0] + m[1][1] + m[2][2]) / 3.0; }

// The taut joints' stiffness, treated implicitly. The rows hold the joints
// with the Jacobian of the start of the step, so the force f of a joint acts
// through the arm r the body had then. What turns that torque is the body's
// turn relative to the pull: if the body turns by h w+ while the line the
// joint pulls along turns by h u, the torque of the same pull at the end of
// the step is r x f - h K (w+ - u), with K the pull's stiffness (f.r across
// the arm, the body's tensionStiffness). Taking that term into the step,
//   I (w+ - w) = h tau - h^2 K (w+ - u),
//   (I + h^2 K) w+ = I w + h^2 K u + h tau,
// the body's effective inertia gains h^2 K and its momentum h^2 K u (the
// body's tensionTurn, the sum of K u over its pulls, u the turning rate of
// the line from its centre of mass to the other side's).
// - A taut link rocking against a pull that stays put (u = 0, tau = -K theta,
//   w0^2 = K / I) is stepped implicitly: the mode's rate per step stays below
//   1 whatever the pull, where the explicit step grows once h w0 > 2 (for
//   0.1 m links of 0.1 kg under the 100 N of a hanging chain, w0 ~ 340 rad/s:
//   h w0 ~ 6 at 60 Hz), and the backward Euler step damps it.
// - A rigid swing of the joint's two sides turns the line with the body
//   (u = w across the arm): the added inertia then carries its own momentum
//   and nothing is damped. A pendulum's swing (K = m g L, inertia m L^2 about
//   the pivot) only sees its inertia raised: its period lengthens by
//   h^2 g / (2 L), 2e-5 for 1 m at h = 0.002 s and 5e-4 at h = 0.01 s.
// - Carrying h^2 K w instead of h^2 K u (the body's own turn) would keep the
//   rocking undamped, but the added inertia's momentum, many times the
//   body's own under a large pull, is then handed on by the rows to the
//   lighter neighbours whenever K changes: a chain of 1000 light links at
//   h = 0.05 s gained energy without bound that way. Damping every turn
//   (u = 0 always) would drain a pendulum by about h g / (2 L) of its
//   amplitude a second.
// A body that no joint pulls on (K = 0: free, loose joints, pushes only) is
// stepped exactly as before.
inline KaReal TensionInertiaScale(KaReal h) { return h * h; }

// Rotation rows R of a rigid transform: row i is local axis i in the world.
inline KaReal Rot(const KaMatrix4 tm, int i, int j) { return tm[i * 4 + j]; }

// Two reals side by side: GCC's vector extension, one SSE2 operation for
// two of the same scalar operations (each lane rounds as the scalar would).
typedef KaReal StepperPair __attribute__((vector_size(16)));

inline StepperPair StepperLoadPair(const KaReal *p) {
    StepperPair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StepperStorePair(KaReal *p, StepperPair v) { std::memcpy(p, &v, sizeof v); }

// out = R^T B R for the 3 x 3 parts (column-vector form of "rotate the body
// tensor into the world" when directions are row vectors d_w = d_b R), for
// the tensor and its inverse with the rotation read once. Every entry is
// the sum of the scalar form in its order, t[i][j] = B[i][0] R[0][j] +
// B[i][1] R[1][j] + B[i][2] R[2][j] and out[i][j] = R[0][i] t[0][j] +
// R[1][i] t[1][j] + R[2][i] t[2][j]; columns 0 and 1 go as a pair.
inline void RotateTensor(KaReal out[3][4], const KaReal B[3][4], const StepperPair R01[3], const KaReal R2[3],
                         const KaReal R[3][3]) {
    StepperPair t01[3];
    KaReal t2[3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const KaReal b0 = B[i][0], b1 = B[i][1], b2 = B[i][2];
        t01[i] = b0 * R01[0] + b1 * R01[1] + b2 * R01[2];
        t2[i] = b0 * R2[0] + b1 * R2[1] + b2 * R2[2];
    }
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        const KaReal r0 = R[0][i], r1 = R[1][i], r2 = R[2][i];
        StepperStorePair(out[i], r0 * t01[0] + r1 * t01[1] + r2 * t01[2]);
        out[i][2] = r0 * t2[0] + r1 * t2[1] + r2 * t2[2];
    }
}

void RotateTensors(KaReal outA[3][4], const KaReal bodyA[3][4], KaReal outB[3][4], const KaReal bodyB[3][4],
                   const KaMatrix4 tm) {
    StepperPair R01[3];
    KaReal R2[3], R[3][3];
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
        R01[i] = StepperLoadPair(tm + i * 4);
        R2[i] = tm[i * 4 + 2];
#pragma GCC unroll 3
        for (int j = 0; j < 3; ++j) R[i][j] = tm[i * 4 + j];
    }
    RotateTensor(outA, bodyA, R01, R2, R);
    RotateTensor(outB, bodyB, R01, R2, R);
}

inline void Cross(KaVector3 out, const KaReal *a, const KaReal *b) {
    const KaReal x = a[1] * b[2] - a[2] * b[1];
    const KaReal y = a[2] * b[0] - a[0] * b[2];
    const KaReal z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// (0, w) (x) q, the quaternion rate times 2.
inline void OmegaTimesQuaternion(KaVector4 out, const KaReal *w, const KaReal *q) {
    out[0] = -q[1] * w[0] - q[2] * w[1] - q[3] * w[2];
    out[1] = q[0] * w[0] + q[3] * w[1] - q[2] * w[2];
    out[2] = q[0] * w[1] + q[1] * w[2] - q[3] * w[0];
    out[3] = q[0] * w[2] + q[2] * w[0] - q[1] * w[1];
}

inline void Normalise4(KaVector4 q) {
    const KaReal len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (len > 0.0)
        for (int i = 0; i < 4; ++i) q[i] /= len;
}

// The per-body arithmetic of the models, shared by the slots and by
// KdtKorStepAlone so that both give the same bits.

// Start-of-step momenta from the world inertia.
inline void BodyMomenta(KdtKorBody *b) {
    const KaReal mass = b->worldInertia[0][3];
    for (int k = 0; k < 3; ++k) {
        b->linearMomentum[k] = mass * b->linearVelocity[k];
        b->angularMomentum[k] = b->worldInertia[k][0] * b->angularVelocity[0] +
                                b->worldInertia[k][1] * b->angularVelocity[1] +
                                b->worldInertia[k][2] * b->angularVelocity[2];
    }
}

inline bool IsNegativeZero(KaReal x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits == 0x8000000000000000ull;
}

inline bool SameBits(KaReal a, KaReal b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// Whether the exact turn by w = 0 over h gives q back bit for bit: its
// increment is (cos 0, sin 0 * axis) = (1, zeros) with zeros of either sign,
// and x * 1 - 0 and 0 + x * 1 + 0 are x for every finite x but -0.
inline bool TurnLeavesQuaternion(const KaReal *w, const KaReal *q, KaReal h) {
    if (!(w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0) || !std::isfinite(h)) return false;
    const KaReal probe = 0.0 * q[0] + 0.0 * q[1] + 0.0 * q[2] + 0.0 * q[3];  // a zero when all are finite
    return probe == 0.0 && !(IsNegativeZero(q[0]) | IsNegativeZero(q[1]) | IsNegativeZero(q[2]) | IsNegativeZero(q[3]));
}

// Whether the semi-implicit gyroscopic part h^2 W I^-1 W leaves the world
// inertia as it is bit for bit: the momentum is zero, the inverse inertia
// finite (0 times it is then a zero) and h^2 finite, and no entry of the
// world inertia is -0 (the one x for which x - 0 and x - (-0) differ).
inline bool GyroscopicPartVanishes(const KdtKorBody *body, KaReal h) {
    const KaReal *L = body->angularMomentum;
    if (!(L[0] == 0.0 && L[1] == 0.0 && L[2] == 0.0) || !std::isfinite(h * h)) return false;
    // 0 x is a zero for finite x and NaN otherwise, so the sum is a zero
    // exactly when every entry is finite; -0 is told by its bits.
    KaReal probe = 0.0;
    bool negativeZero = false;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            probe += 0.0 * body->worldInvInertia[row][col];
            negativeZero |= IsNegativeZero(body->worldInertia[row][col]);
        }
    return probe == 0.0 && !negativeZero;
}

// The stable model's inverse-mass record r (12 reals, every one written) of a body whose
// world inertia and momenta are set, its gyroscopic torque and the momentum
// of its added inertia.
inline void StableBodySetup(KdtKorBody *body, KaReal *r, KaReal h) {
    r[3] = 1.0 / (1.0 / body->invMass + h * body->linearVelocityDamping);

    // Semi-implicit gyroscopic term. With W the cross-product matrix of L
    // (W x = L x x), the implicit update (I - hW) w+ = L + h tau is made
    // symmetric as (I - hW) I^-1 (I + hW) = I - h^2 W I^-1 W, which is I
    // plus a positive semi-definite part: it damps the precession error
    // of the explicit term instead of feeding it.
    const KaReal *L = body->angularMomentum;
    KaMatrix3 eff;
    const bool still = GyroscopicPartVanishes(body, h);
    if (still) {
        // L = 0 makes h^2 W I^-1 W a matrix of zeros (of either sign), and
        // x - 0 is x for every x the check lets through: the world inertia.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) eff[row * 3 + col] = body->worldInertia[row][col];
    } else {
        const KaReal W[3][3] = {{0.0, -L[2], L[1]}, {L[2], 0.0, -L[0]}, {-L[1], L[0], 0.0}};
        // Columns 0 and 1 as pairs, column 2 alone; every entry the scalar
        // sum in its order:
        //   WI[r][c] = W[r][0] Iinv[0][c] + W[r][1] Iinv[1][c] + W[r][2] Iinv[2][c],
        //   eff[r][c] = I[r][c] - h^2 (WI[r][0] W[0][c] + WI[r][1] W[1][c] + WI[r][2] W[2][c]).
        const StepperPair W01[3] = {{0.0, -L[2]}, {L[2], 0.0}, {-L[1], L[0]}};
        StepperPair Iinv01[3];
        KaReal Iinv2[3];
#pragma GCC unroll 3
        for (int row = 0; row < 3; ++row) {
            Iinv01[row] = StepperLoadPair(body->worldInvInertia[row]);
            Iinv2[row] = body->worldInvInertia[row][2];
        }
        const KaReal hh = h * h;
#pragma GCC unroll 3
        for (int row = 0; row < 3; ++row) {
            const KaReal w0 = W[row][0], w1 = W[row][1], w2 = W[row][2];
            const StepperPair wi01 = w0 * Iinv01[0] + w1 * Iinv01[1] + w2 * Iinv01[2];
            const KaReal wi0 = wi01[0], wi1 = wi01[1];
            const KaReal wi2 = w0 * Iinv2[0] + w1 * Iinv2[1] + w2 * Iinv2[2];
            StepperStorePair(eff + row * 3,
                      StepperLoadPair(body->worldInertia[row]) - hh * (wi0 * W01[0] + wi1 * W01[1] + wi2 * W01[2]));
            eff[row * 3 + 2] = body->worldInertia[row][2] - hh * (wi0 * W[0][2] + wi1 * W[1][2] + wi2 * W[2][2]);
        }
    }
    for (int k = 0; k < 3; ++k) eff[k * 4] += h * body->angularVelocityDamping;
    const KaReal t = TensionInertiaScale(h);
    const KaReal(*K)[4] = body->tensionStiffness;
#pragma GCC unroll 3
    for (int row = 0; row < 3; ++row) {  // columns 0 and 1 as a pair
        StepperStorePair(eff + row * 3, StepperLoadPair(eff + row * 3) + t * StepperLoadPair(K[row]));
        eff[row * 3 + 2] += t * K[row][2];
    }
    // The same effective inertia as the last step's (a body that neither
    // turned nor spins) has the same inverse. Only a body without momentum
    // keeps its inverse for the next step.
    bool inverted;
    if (still && body->effectiveInverted != 0 && std::memcmp(eff, body->effectiveSource, sizeof(eff)) == 0) {
        std::memcpy(eff, body->effectiveInverse, sizeof(eff));
        inverted = body->effectiveInverted == 1;
    } else if (still) {
        std::memcpy(body->effectiveSource, eff, sizeof(eff));
        inverted = KaMatrix3Invert(eff) != 0;
        std::memcpy(body->effectiveInverse, eff, sizeof(eff));
        body->effectiveInverted = inverted ? 1 : 2;
    } else {
        inverted = KaMatrix3Invert(eff) != 0;
    }
    if (!inverted) {
#if KA_DEBUG
        KaFatalError(12, "Cannot invert mass matrix of body.  Mass properties are wrong!");
#endif
    }
#pragma GCC unroll 3
    for (int row = 0; row < 3; ++row) {
        StepperStorePair(r + row * 4, StepperLoadPair(eff + row * 3));
        r[row * 4 + 2] = eff[row * 3 + 2];
    }
    r[7] = r[11] = 0.0;

    // Euler's equations in the world frame: dL/dt = tau for the changing
    // world inertia means I dw/dt = tau - w x L. The explicit part of that
    // term joins the applied torque, once per body and step even when the
    // body is set up in several partitions.
    if (!(body->flags & kKdtKorBodyGyroscopicApplied)) {
        KaVector3 g;
        Cross(g, L, body->angularVelocity);  // -w x L = L x w
        for (int k = 0; k < 3; ++k) body->torque[k] += g[k];
        body->flags |= kKdtKorBodyGyroscopicApplied;
    }
    // The momentum of the added inertia, turning with the pulls' lines. It
    // is added after the gyroscopic term, which belongs to the body's own
    // momentum; a body set up in several partitions gets the same sum in
    // each, since its momentum is recomputed first.
    StepperStorePair(body->angularMomentum,
                     StepperLoadPair(body->angularMomentum) + t * StepperLoadPair(body->tensionTurn));
    body->angularMomentum[2] += t * body->tensionTurn[2];
}

// The isotropic model's inverse-mass record (every real written) and added
// momentum.
inline void KorBodySetup(KdtKorBody *body, KaReal *r, KaReal h) {
    r[3] = 1.0 / (1.0 / body->invMass + h * body->linearVelocityDamping);
    // The isotropic inertia takes the taut joints' stiffness at its largest
    // eigenvalue, bounded by half the trace: each pull (f.r)(1 - r r^T/|r|^2)
    // has the eigenvalue f.r twice and 0 once, and the largest eigenvalue
    // of a sum is at most the sum of the largest ones.
    const KaReal(*K)[4] = body->tensionStiffness;
    const KaReal added = TensionInertiaScale(h) * 0.5 * (K[0][0] + K[1][1] + K[2][2]);
    const KaReal inv = 1.0 / (h * body->angularVelocityDamping + MeanDiagonal(body->bodyInertia) + added);
    r[0] = r[5] = r[10] = inv;
    r[1] = r[2] = r[4] = r[6] = r[7] = r[8] = r[9] = r[11] = 0.0;
    // Across the pulls the added inertia carries the pulls' own momentum,
    // h^2 sum K u, as in the stable model; what the isotropic bound adds
    // beyond K (about a pull's own axis) carries the body's turn, so a
    // spin about a taut joint's axis is not slowed.
    const KaReal t = TensionInertiaScale(h);
    const KaReal *w = body->angularVelocity;
    for (int k = 0; k < 3; ++k)
        body->angularMomentum[k] +=
            added * w[k] + t * (body->tensionTurn[k] - (K[k][0] * w[0] + K[k][1] * w[1] + K[k][2] * w[2]));
}

inline void BodyAccelerations(KdtKorBody *b, const KaReal *r) {
    KaVector3 f, t;
    for (int k = 0; k < 3; ++k) {
        f[k] = b->force[k] + b->constraintForce[k];
        t[k] = b->torque[k] + b->constraintTorque[k];
    }
    for (int k = 0; k < 3; ++k) {
        b->linearAcceleration[k] = r[3] * f[k];
        b->angularAcceleration[k] = r[k * 4 + 0] * t[0] + r[k * 4 + 1] * t[1] + r[k * 4 + 2] * t[2];
    }
}

inline void BodyIntegrate(KdtKorBody *b, const KaReal *r, KaReal h) {
    const KaReal *L = b->angularMomentum;
    for (int k = 0; k < 3; ++k) {
        b->linearVelocity[k] = r[3] * b->linearMomentum[k] + h * b->linearAcceleration[k];
        b->angularVelocity[k] = r[k * 4 + 0] * L[0] + r[k * 4 + 1] * L[1] + r[k * 4 + 2] * L[2] +
                                h * b->angularAcceleration[k];
    }
    for (int k = 0; k < 3; ++k) b->comTransform[12 + k] += h * b->linearVelocity[k];
    b->comTransform[15] = 1.0;
    // What KdtKorBodyUpdateQuaternion would find first, without the call.
    if ((b->flags & kKdtKorBodyFastSpinAxis) || !TurnLeavesQuaternion(b->angularVelocity, b->quaternion, h))
        KdtKorBodyUpdateQuaternion(b, 2, h);
    KaQuaternionToTM(b->comTransform, b->quaternion);
}

// One block's rows of M^-1 J^T (`out`) from its Jacobian rows J and the
// body's inverse-mass record m, and o[r] -= (M^-1 J^T)_r . g; N > 0 fixes
// the row count at compile time. Entries 0 and 1, and 3 and 4, of a row go
// as pairs, each the scalar form's sum in its order; the product with g is
// summed in order.
template <int N>
inline void BlockRows(int rows, const KaReal *J, const KaReal *m, const KaReal *g, KaReal *out, KaReal *o) {
    const KaReal invMass = m[3];
    const StepperPair m01 = StepperLoadPair(m), m45 = StepperLoadPair(m + 4), m89 = StepperLoadPair(m + 8);
    const int n = N > 0 ? N : rows;
#pragma GCC unroll 3
    for (int r = 0; r < n; ++r, J += 6, out += 6) {
        const KaReal j3 = J[3], j4 = J[4], j5 = J[5];
        const StepperPair o01 = StepperLoadPair(J) * invMass;
        const KaReal o2 = J[2] * invMass;
        const StepperPair o34 = j3 * m01 + j4 * m45 + j5 * m89;
        const KaReal o5 = j3 * m[2] + j4 * m[6] + j5 * m[10];
        StepperStorePair(out, o01);
        out[2] = o2;
        StepperStorePair(out + 3, o34);
        out[5] = o5;
        o[r] -= o01[0] * g[0] + o01[1] * g[1] + o2 * g[2] + o34[0] * g[3] + o34[1] * g[4] + o5 * g[5];
    }
}

// M^-1 J^T of every block (as KdtKorInputComputeInvMassJacobian) and
// rhs0 -= J M^-1 (p / h + f), block by block: the body's momentum over h
// and its applied force summed first, so each row takes one product per
// block rather than one for the momentum and one for the force.
void InvMassJacobianAndBaseRhs(KdtKorInput &in, const KaReal *inverseMasses, KaReal ih, KaReal *rhs0) {
    for (int b = 0; b < in.num_blocks; ++b) {
        const size_t offset = static_cast<size_t>(in.block_jacobian[b] - in.jacobian);
        KaReal *out = in.inv_mass_jacobian + offset;
        in.block_inv_mass_jacobian[b] = out;
        const KaReal *J = in.block_jacobian[b];
        const KaReal *m = inverseMasses + kInvMassReals * static_cast<size_t>(in.block_body_index[b]);
        const KdtKorBody *body = in.block_body[b];
        KaReal g[6];
        StepperStorePair(g, StepperLoadPair(body->linearMomentum) * ih + StepperLoadPair(body->force));
        g[2] = body->linearMomentum[2] * ih + body->force[2];
        StepperStorePair(g + 3, StepperLoadPair(body->angularMomentum) * ih + StepperLoadPair(body->torque));
        g[5] = body->angularMomentum[2] * ih + body->torque[2];
        KaReal *o = rhs0 + in.block_first_row[b];
        const int rows = in.block_rows[b];
        if (rows == 3)  // a point joint's rows, the loop written out
            BlockRows<3>(3, J, m, g, out, o);
        else
            BlockRows<0>(rows, J, m, g, out, o);
    }
}

}  // namespace

void KdtKorBodyComputeWorldInertia(KdtKorBody *b, bool spherical) {
    // The result depends on the rotation, the body-frame tensors and the
    // mass only: when none of them changed (a body that did not turn), the
    // last result is the same bits.
    const int sphericalKey = spherical ? 2 : 1;
    // bodyInertia and bodyInvInertia are neighbours in the record: one
    // comparison covers both.
    static_assert(offsetof(KdtKorBody, bodyInvInertia) == offsetof(KdtKorBody, bodyInertia) + sizeof(KaReal[3][4]),
                  "the body-frame tensors are neighbours");
    if (b->inertiaSpherical == sphericalKey && SameBits(b->invMass, b->inertiaInvMass) &&
        std::memcmp(b->comTransform, b->inertiaRotation, sizeof(b->inertiaRotation)) == 0 &&
        std::memcmp(b->bodyInertia, b->inertiaBody, sizeof(b->inertiaBody)) == 0) {
        std::memcpy(b->worldInertia, b->inertiaResult[0], sizeof(b->worldInertia));
        std::memcpy(b->worldInvInertia, b->inertiaResult[1], sizeof(b->worldInvInertia));
        return;
    }
    KdtKorBodyComputeWorldInertiaUncached(b, spherical);
    // Only a body that does not turn will find it again next step; for one
    // that turns, keeping it would only add memory traffic.
    const KaReal *w = b->angularVelocity;
    if (!(w[0] == 0.0 && w[1] == 0.0 && w[2] == 0.0)) {
        b->inertiaSpherical = 0;
        return;
    }
    std::memcpy(b->inertiaRotation, b->comTransform, sizeof(b->inertiaRotation));
    std::memcpy(b->inertiaBody[0], b->bodyInertia, sizeof(b->bodyInertia));
    std::memcpy(b->inertiaBody[1], b->bodyInvInertia, sizeof(b->bodyInvInertia));
    b->inertiaInvMass = b->invMass;
    std::memcpy(b->inertiaResult[0], b->worldInertia, sizeof(b->worldInertia));
    std::memcpy(b->inertiaResult[1], b->worldInvInertia, sizeof(b->worldInvInertia));
    b->inertiaSpherical = sphericalKey;
}

void KdtKorBodyComputeWorldInertiaUncached(KdtKorBody *b, bool spherical) {
    if (!spherical) {
        // The rotations write every entry of the 3 x 3 parts; the fourth
        // column holds the masses and zeros.
        RotateTensors(b->worldInertia, b->bodyInertia, b->worldInvInertia, b->bodyInvInertia, b->comTransform);
        b->worldInertia[0][3] = 1.0 / b->invMass;
        b->worldInvInertia[0][3] = b->invMass;
        b->worldInertia[1][3] = b->worldInertia[2][3] = 0.0;
        b->worldInvInertia[1][3] = b->worldInvInertia[2][3] = 0.0;
        return;
    }
    std::memset(b->worldInertia, 0, sizeof(b->worldInertia));
    std::memset(b->worldInvInertia, 0, sizeof(b->worldInvInertia));
    b->worldInertia[0][3] = 1.0 / b->invMass;
    b->worldInvInertia[0][3] = b->invMass;
    const KaReal m = MeanDiagonal(b->bodyInertia);
    for (int i = 0; i < 3; ++i) {
        b->worldInertia[i][i] = m;
        b->worldInvInertia[i][i] = 1.0 / m;
    }
}

void KdtKorBodyUpdateQuaternion(KdtKorBody *b, int method, KaReal h) {
    if (method < 1 || method > 3) {
        KaFatalError(12, "\n ++ Lokds:: body_update_quaternion:: No such method : %d \n++", method);
        return;
    }
    KaVector3 w = {b->angularVelocity[0], b->angularVelocity[1], b->angularVelocity[2]};
    KaReal *q = b->quaternion;
    if (b->flags & kKdtKorBodyFastSpinAxis) {
        // The spin about the fast axis is integrated exactly on its own, so a
        // fast wheel keeps its rate whatever the step; only the rest of the
        // angular velocity goes through the chosen method.
        KaVector3 a;
        for (int j = 0; j < 3; ++j)
            a[j] = b->fastSpinAxis[0] * Rot(b->comTransform, 0, j) +
                   b->fastSpinAxis[1] * Rot(b->comTransform, 1, j) +
                   b->fastSpinAxis[2] * Rot(b->comTransform, 2, j);
        const KaReal len = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (len > 0.0) {
            a[0] /= len;
            a[1] /= len;
            a[2] /= len;
        } else {
            a[0] = 1.0;
            a[1] = a[2] = 0.0;
        }
        const KaReal s = w[0] * a[0] + w[1] * a[1] + w[2] * a[2];
        KaQuaternionIntegrate(q, a, s * h);
        for (int j = 0; j < 3; ++j) w[j] -= s * a[j];
    }
    KaVector4 dq;
    if (method == 2 && TurnLeavesQuaternion(w, q, h)) return;
    switch (method) {
    case 1:
        OmegaTimesQuaternion(dq, w, q);
        for (int i = 0; i < 4; ++i) q[i] += h * 0.5 * dq[i];
        Normalise4(q);
        break;
    case 2:
        KaQuaternionIntegrate(q, w, h);
        break;
    default: {
        const KaReal t = h * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]) / 4.0;
        const KaReal k = 1.0 / (1.0 + t * t);
        OmegaTimesQuaternion(dq, w, q);
        for (int i = 0; i < 4; ++i) q[i] = k * 0.5 * h * dq[i] + (2.0 * k - 1.0) * q[i];
        Normalise4(q);
        break;
    }
    }
}

WorldStepper::WorldStepper()
    : rhs0(nullptr), input(nullptr), parameters(nullptr), bodies(nullptr), num_bodies(0),
      linear_solver(nullptr), lcp_solver(nullptr), constraint_solver_(nullptr),
      memory_pool(nullptr), time_step(1.0), inverse_time_step(1.0), inverse_masses(nullptr),
      pass_counter(0), active(false), checked_pool(nullptr), checked_as_pool(nullptr) {}

void WorldStepper::resetPasses() { pass_counter = 0; }

bool WorldStepper::hasConstraints() const { return active && input && input->num_constraints > 0; }

const KaReal *WorldStepper::getInverseMass(int body) const {
    if (!active || !inverse_masses || body < 0 || body >= num_bodies) return nullptr;
    return inverse_masses + (size_t)body * kInvMassReals;
}

bool WorldStepper::beginSetup(int nb, KdtKorInput *in, KdtKorParameters *params, KdtKorBody **b,
                              KdtKorLcpFunction lcp, LCPMatrix *linear, constraint_solver *cs,
                              MemoryHandler *pool) {
    active = false;
    rhs0 = nullptr;
    inverse_masses = nullptr;
    if (!in || !params || !pool || (nb > 0 && !b) || nb < 0) {
        KaWarning(0, "WorldStepper::setup: missing input, parameters, bodies or memory.\n");
        return false;
    }
    if (!(params->time_step > 0.0) || !std::isfinite(params->time_step)) {
        KaWarning(0, "WorldStepper::setup: the time step must be positive (got %g).\n",
                  params->time_step);
        return false;
    }
    num_bodies = nb;
    input = in;
    parameters = params;
    bodies = b;
    lcp_solver = lcp;
    linear_solver = linear;
    constraint_solver_ = cs;
    memory_pool = pool;
    time_step = params->time_step;
    inverse_time_step = 1.0 / time_step;
    if (linear_solver) linear_solver->setMemoryHandler(memory_pool);
    if (memory_pool != checked_pool) {
        checked_pool = memory_pool;
        checked_as_pool = dynamic_cast<MemoryPool *>(memory_pool);
    }
    if (checked_as_pool)
        checked_as_pool->init(params->workspace, params->workspace_size);
    if (num_bodies > 0) {
        // Each model's body set-up writes all 12 reals of a record.
        inverse_masses = static_cast<KaReal *>(memory_pool->create_aligned(
            sizeof(KaReal) * kInvMassReals * num_bodies, 16, "inv M"));
        if (!inverse_masses) {
            KaWarning(0, "WorldStepper::setup: no working memory for %d bodies.\n", num_bodies);
            return false;
        }
    }
    active = true;
    return true;
}

void WorldStepper::computeMomenta() {
    for (int i = 0; i < num_bodies; ++i) BodyMomenta(bodies[i]);
}

void WorldStepper::endSetup() {
    if (!hasConstraints()) return;
    KdtKorInput &in = *input;
    const int n = in.num_rows;
    // Every row is written below before it is read.
    rhs0 = static_cast<KaReal *>(
        memory_pool->create_aligned(StepperRound16(sizeof(KaReal) * (n > 0 ? n : 1)), 16, "rhs0"));
    if (!rhs0) {
        KaWarning(0, "WorldStepper::setup: no working memory for %d rows.\n", n);
        return;
    }
    // The rows ask the new velocity v+ = M^-1 (p + h f + h J^T lambda) to meet
    // J v+ = c - (gamma / h) xi; divided by h this is
    //   J M^-1 J^T lambda = c/h - gamma xi / h^2 - J M^-1 p / h - J M^-1 f.
    const KaReal h = time_step, ih = inverse_time_step;
    // Two rows at a time, each as the scalar form rounds it.
    const KaReal hh = h * h;
    int r = 0;
    for (; r + 1 < n; r += 2)
        StepperStorePair(rhs0 + r, StepperLoadPair(in.c + r) * ih -
                                       StepperLoadPair(in.gamma + r) * StepperLoadPair(in.xi + r) / hh);
    if (r < n) rhs0[r] = in.c[r] * ih - in.gamma[r] * in.xi[r] / hh;
    InvMassJacobianAndBaseRhs(in, inverse_masses, ih, rhs0);
    if (constraint_solver_)
        constraint_solver_->setup(n, linear_solver, input, parameters, lcp_solver, memory_pool,
                                  bodies, num_bodies);
}

int WorldStepper::solve() {
    if (!hasConstraints() || !rhs0 || !constraint_solver_) return 0;
    return constraint_solver_->solve();
}

void WorldStepper::couplingPass() {
    if (!hasConstraints() || !rhs0) return;
    KdtKorInput &in = *input;
    KdtKorVectorCopy(in.num_rows, rhs0, 1, in.rhs, 1);
    if (pass_counter != 0) KdtKorInputApplyConstraintForces(input, -1.0);
    ++pass_counter;
    // The other partitions sharing a body act on it through the body's
    // constraint accumulators; the rows see them as known forces.
    KdtKorInputMultiplyJacobian(-1.0, input, in.block_inv_mass_jacobian, kKdtKorBodyConstraintForce,
                                in.rhs);
}

void WorldStepper::endPass() {
    if (!hasConstraints() || !rhs0) return;
    KdtKorInputApplyConstraintForces(input, 1.0);
}

void WorldStepper::computeAccelerations() {
    if (!active) return;
    for (int i = 0; i < num_bodies; ++i) {
        if (i + 1 < num_bodies) PrefetchBody(bodies[i + 1]);
        BodyAccelerations(bodies[i], inverse_masses + (size_t)i * kInvMassReals);
    }
}

void WorldStepper::integrate() {
    if (!active) return;
    const KaReal h = time_step;
    for (int i = 0; i < num_bodies; ++i) {
        if (i + 1 < num_bodies) PrefetchBody(bodies[i + 1]);
        BodyIntegrate(bodies[i], inverse_masses + (size_t)i * kInvMassReals, h);
    }
}

void WorldStepper::step() {
    if (!active) return;
    resetPasses();
    couplingPass();
    solve();
    endPass();
    computeAccelerations();
    if (!KdtKorInputIsSecondary(input)) integrate();
    finish();
}

void WorldStepper::finish() {
    if (!active) return;
    if (constraint_solver_ && hasConstraints()) constraint_solver_->cleanup();
    for (int i = 0; i < num_bodies; ++i) bodies[i]->flags &= ~kKdtKorBodyGyroscopicApplied;
    if (rhs0) memory_pool->destroy_aligned(rhs0);
    if (inverse_masses) memory_pool->destroy_aligned(inverse_masses);
    rhs0 = nullptr;
    inverse_masses = nullptr;
    memory_pool->reset();
    // The solves of a slot's partitions in one step share its workspace:
    // the largest shortfall of them is what it lacks.
    const size_t shortfall = memory_pool->take_heap_bytes();
    if (shortfall > parameters->workspace_shortfall)
        parameters->workspace_shortfall = shortfall;
    active = false;
}

void StableStepper::setup(int nb, KdtKorInput *in, KdtKorParameters *params, KdtKorBody **b,
                          KdtKorLcpFunction lcp, LCPMatrix *linear, constraint_solver *cs,
                          MemoryHandler *pool) {
    if (!beginSetup(nb, in, params, b, lcp, linear, cs, pool)) return;
    const KaReal h = time_step;
    // Body by body: each reads and writes only its own record, so one walk
    // gives what three would.
    if (num_bodies > 0) PrefetchBody(bodies[0]);
    for (int i = 0; i < num_bodies; ++i) {
        if (i + 1 < num_bodies) PrefetchBody(bodies[i + 1]);
        KdtKorBody *body = bodies[i];
        KdtKorBodyComputeWorldInertia(body, (body->flags & kKdtKorBodySphericalInertia) != 0);
        BodyMomenta(body);
        StableBodySetup(body, inverse_masses + (size_t)i * kInvMassReals, h);
    }
    endSetup();
}

const char *StableStepper::description() const {
    return "stable rotational model: very stable with non-inertial forces";
}

void kor_model::setup(int nb, KdtKorInput *in, KdtKorParameters *params, KdtKorBody **b,
                      KdtKorLcpFunction lcp, LCPMatrix *linear, constraint_solver *cs,
                      MemoryHandler *pool) {
    if (!beginSetup(nb, in, params, b, lcp, linear, cs, pool)) return;
    const KaReal h = time_step;
    for (int i = 0; i < num_bodies; ++i) KdtKorBodyComputeWorldInertia(bodies[i], true);
    computeMomenta();
    for (int i = 0; i < num_bodies; ++i) KorBodySetup(bodies[i], inverse_masses + (size_t)i * kInvMassReals, h);
    endSetup();
}

const char *kor_model::description() const {
    return "vintage kor model: very stable but without non-inertial forces";
}

void KdtKorStepAlone(KdtKorBody **bodies, int n, int model, KaReal h) {
    if (!bodies || n <= 0) return;
    // The slot's order of work, body by body: a body without constraints
    // reads and writes only itself, so the bits are those of a slot.
    for (int i = 0; i < n; ++i) {
        KdtKorBody *b = bodies[i];
        KaReal r[kInvMassReals] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (model == kKdtKorStepAloneIsotropic) {
            KdtKorBodyComputeWorldInertia(b, true);
            BodyMomenta(b);
            KorBodySetup(b, r, h);
        } else {
            KdtKorBodyComputeWorldInertia(b, (b->flags & kKdtKorBodySphericalInertia) != 0);
            BodyMomenta(b);
            StableBodySetup(b, r, h);
        }
        BodyAccelerations(b, r);
        BodyIntegrate(b, r, h);
        b->flags &= ~kKdtKorBodyGyroscopicApplied;
    }
}
