#include "kdtbcl/src/kdtbclcoupling.h"

#include <cmath>
#include <cstddef>

#include "kaglobals/include/kamathvector.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtrowbuilders.h"
#include "kdtkor/src/kdtkorbody.h"
#include "kdtbcl/src/kdtbclgeometry.h"
#include "kdtbcl/src/kdtbcllimitrows.h"
#include "kdtbcl/src/kdtbclrows.h"
#include "kdtbcl/src/kdtbclsoftness.h"

namespace {

// The typed record around a builder's header (bclH is a member of the record's
// leading LokdBaseConstraint).
template <class T> T *recordOf(LokdBclHeader *header)
{
    return reinterpret_cast<T *>(reinterpret_cast<char *>(header) - offsetof(LokdBaseConstraint, bclH));
}

// Row k of a world frame: 0 primary, 1 secondary, 2 normal axis, 3 position.
inline const KaReal *couplingRowsAxisOf(const KaMatrix4 frame, int k) { return frame + 4 * k; }

// First Jacobian column of an axis: its `motionAngular` value picks the
// linear (0) or angular (3) half of a body's six columns. Any nonzero value
// is a rotation, so no value can reach past the six columns.
inline int columnsOf(int motionAngular) { return motionAngular ? 3 : 0; }

// J[row][col..col+2] += s u
inline void addTerm(KdtKorJacobianBuffer &J, int row, int col, KaReal s, const KaReal *u)
{
    for (int k = 0; k < 3; ++k)
        J[row][col + k] += s * u[k];
}

// The drift time constant (s). Its owner keeps it positive; a zero, negative
// or NaN one would make the velocity target infinite or NaN and spoil the
// whole partition's solve, so it falls back to one step, the fastest
// correction the integrator can follow.
inline KaReal lifeTimeOf(KaReal tau, KaReal h) { return tau > 0 ? tau : h; }

inline int flagsOfAxis(int motionAngular) { return (motionAngular ? kLokdRowAngular : kLokdRowLinear) | kLokdRowVelocity; }

// The rate of slot i's body along an axis, in the columns `col` chooses.
KaReal slotRate(const LokdBclHeader *h, int slot, int col, const KaReal *axis)
{
    const KdtKorBody *b = h->solverBody[slot];
    if (!b)
        return 0;
    return KaVector3Dot(axis, col ? b->angularVelocity : b->linearVelocity);
}

void measureGear(LokdGearRatio *g, const LokdBclHeader *h, const KaMatrix4 *frames)
{
    // The positions are always measured against slots 2 and 3; referenceSlot
    // only picks the reference axes of the rows.
    if (h->solverBody[0])
        KdtBclMeasureCouplingAxis(frames, &g->partReferencePosition[0], 0, 2, g->motionAngular[0]);
    if (h->solverBody[1])
        KdtBclMeasureCouplingAxis(frames, &g->partReferencePosition[1], 1, 3, g->motionAngular[1]);
}

void measureDifferential(LokdDifferentialJoint *d, const LokdBclHeader *h, const KaMatrix4 *frames)
{
    for (int i = 0; i < 3; ++i)
        if (h->solverBody[i])
            KdtBclMeasureCouplingAxis(frames, &d->partReferencePosition[i], i, 3 + i, d->motionAngular[i]);
}

// The drum position is minus the drum's turn (or travel) against slot 3, so
// that winding the drum forward shortens the cable.
void measureDrum(LokdWinchJoint *w, const KaMatrix4 *frames)
{
    const KaReal *W0 = frames[0], *W3 = frames[3];
    if (w->motionAngular) {
        w->firstPartReferencePosition = -KdtBclUnwrapAngle(-w->firstPartReferencePosition, couplingRowsAxisOf(W3, 2),
                                                           couplingRowsAxisOf(W0, 2), couplingRowsAxisOf(W0, 1));
    } else {
        KaVector3 sep;
        for (int k = 0; k < 3; ++k)
            sep[k] = W0[12 + k] - W3[12 + k];
        w->firstPartReferencePosition = -KaVector3Dot(sep, couplingRowsAxisOf(W0, 0));
    }
}

} // namespace

// --- measurement -------------------------------------------------------------

void KdtBclMeasureCouplingAxis(const KaMatrix4 *frames, KaReal *result, int p, int q, int angular)
{
    const KaReal *Wp = frames[p], *Wq = frames[q];
    if (angular) {
        *result =
            KdtBclUnwrapAngle(*result, couplingRowsAxisOf(Wq, 2), couplingRowsAxisOf(Wp, 2), couplingRowsAxisOf(Wp, 1));
        return;
    }
    KaVector3 sep;
    for (int k = 0; k < 3; ++k)
        sep[k] = Wp[12 + k] - Wq[12 + k];
    *result = KaVector3Dot(sep, couplingRowsAxisOf(Wp, 0));
}

void KdtBclMeasureGearRatioPositions(LokdBclHeader *header)
{
    KaMatrix4 frames[kLokdConstraintMaxBodies];
    KdtBclComputeWorldFramesOnly(header, frames);
    measureGear(recordOf<LokdGearRatio>(header), header, frames);
}

void KdtBclMeasureDifferentialPositions(LokdBclHeader *header)
{
    KaMatrix4 frames[kLokdConstraintMaxBodies];
    KdtBclComputeWorldFramesOnly(header, frames);
    measureDifferential(recordOf<LokdDifferentialJoint>(header), header, frames);
}

void KdtBclMeasureWinchDrumPosition(LokdBclHeader *header)
{
    if (!header->solverBody[0])
        return;
    KaMatrix4 frames[kLokdConstraintMaxBodies];
    KdtBclComputeWorldFramesOnly(header, frames);
    measureDrum(recordOf<LokdWinchJoint>(header), frames);
}

// --- gear ratio ----------------------------------------------------------------
//
// One velocity row on e = p0 + ratio p1 + offset:
//   W0.0 . rate0 + ratio W1.0 . rate1 - Wq0.0 . rateq0 - ratio Wq1.0 . rateq1 = c,
// with c = differential for a rate coupling. A positional one first measures
// p0 and p1 and asks for de/dt = differential - e / tau, so the drift decays
// as exp(-t / tau). Outside a backlash band B the error counts from the band's
// edge and the row may only push back toward it (one bound becomes 0); inside
// the band the gears are free and no row is added.

int KdtBclAddGearRatio(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    LokdGearRatio *g = recordOf<LokdGearRatio>(header);
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 1))
        return 0;
    const KaMatrix4 *W = b.frames;
    KaReal c = g->differential, lo = g->minTorque, hi = g->maxTorque;
    if (g->positional) {
        measureGear(g, header, W);
        g->differentialReferencePosition += g->differential * parameters->timeStep;
        KaReal e = g->partReferencePosition[0] + g->ratio * g->partReferencePosition[1] +
                   g->differentialReferencePosition;
        const KaReal B = g->backlash;
        if (B > 1e-7) {
            if (e < -B) {
                lo = 0;
                e += B;
            } else if (e > B) {
                e -= B;
                hi = 0;
            } else {
                return 0;
            }
        }
        c -= e / lifeTimeOf(g->positionOffsetMeanLifeTime, parameters->timeStep);
    }
    KdtKorRowView &v = b.view;
    v.lo[0] = lo;
    v.hi[0] = hi;
    v.xi[0] = 0;
    v.c[0] = c;
    const int col0 = columnsOf(g->motionAngular[0]), col1 = columnsOf(g->motionAngular[1]);
    addTerm(b.jacobians[0], 0, col0, 1, couplingRowsAxisOf(W[0], 0));
    addTerm(b.jacobians[1], 0, col1, g->ratio, couplingRowsAxisOf(W[1], 0));
    addTerm(b.jacobians[2], 0, col0, -1, couplingRowsAxisOf(W[g->referenceSlot[0]], 0));
    // Both reference slots on one body (or both on the world): one block.
    const int slot = header->solverBody[2] == header->solverBody[3] ? 2 : 3;
    addTerm(b.jacobians[slot], 0, col1, -g->ratio, couplingRowsAxisOf(W[g->referenceSlot[1]], 0));
    v.row_flags[0] = flagsOfAxis(g->motionAngular[0]);
    b.rows = 1;
    return KdtBclBuildFinish(&b);
}

// --- screw joint -----------------------------------------------------------------
//
// Body 0 turns about W0.0 while body 1 travels along W1.0:
//   W0.0 . w0 - ratio W1.0 . v1 - Wq0.0 . wq0 + ratio Wq1.0 . vq1 = differential.

int KdtBclAddScrewJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    LokdScrewJoint *s = recordOf<LokdScrewJoint>(header);
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 1))
        return 0;
    const KaMatrix4 *W = b.frames;
    KdtKorRowView &v = b.view;
    v.lo[0] = s->minTorque;
    v.hi[0] = s->maxTorque;
    v.xi[0] = 0;
    v.c[0] = s->differential;
    addTerm(b.jacobians[0], 0, 3, 1, couplingRowsAxisOf(W[0], 0));
    addTerm(b.jacobians[1], 0, 0, -s->ratio, couplingRowsAxisOf(W[1], 0));
    addTerm(b.jacobians[2], 0, 3, -1, couplingRowsAxisOf(W[s->referenceSlot[0]], 0));
    const int slot = header->solverBody[2] == header->solverBody[3] ? 2 : 3;
    addTerm(b.jacobians[slot], 0, 0, s->ratio, couplingRowsAxisOf(W[s->referenceSlot[1]], 0));
    v.row_flags[0] = kLokdRowAngular | kLokdRowVelocity;
    b.rows = 1;
    return KdtBclBuildFinish(&b);
}

// --- differential ------------------------------------------------------------------
//
// One velocity row on e = sum ratio_i p_i + offset: sum ratio_i (Wi.0 . rate_i
// - Wq_i.0 . rateq_i) = -e / tau when positional, else 0. The reference terms
// share a block wherever reference slots share a body.

int KdtBclAddDifferentialJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    LokdDifferentialJoint *d = recordOf<LokdDifferentialJoint>(header);
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 1))
        return 0;
    const KaMatrix4 *W = b.frames;
    KaReal c = 0;
    if (d->positional) {
        measureDifferential(d, header, W);
        KaReal e = d->differentialReferencePosition;
        for (int i = 0; i < 3; ++i)
            e += d->ratio[i] * d->partReferencePosition[i];
        c = -e / lifeTimeOf(d->positionOffsetMeanLifeTime, parameters->timeStep);
    }
    KdtKorRowView &v = b.view;
    v.lo[0] = d->minTorque;
    v.hi[0] = d->maxTorque;
    v.xi[0] = 0;
    v.c[0] = c;
    KdtKorBody *const *sb = header->solverBody;
    const int slotOf[3] = {3, sb[3] == sb[4] ? 3 : 4, sb[3] == sb[5] ? 3 : (sb[4] != sb[5] ? 5 : 4)};
    for (int i = 0; i < 3; ++i) {
        const int col = columnsOf(d->motionAngular[i]);
        addTerm(b.jacobians[i], 0, col, d->ratio[i], couplingRowsAxisOf(W[i], 0));
        addTerm(b.jacobians[slotOf[i]], 0, col, -d->ratio[i], couplingRowsAxisOf(W[d->referenceSlot[i]], 0));
    }
    v.row_flags[0] = flagsOfAxis(d->motionAngular[0]);
    b.rows = 1;
    return KdtBclBuildFinish(&b);
}

// --- winch ---------------------------------------------------------------------------
//
// The cable between the attachments of slots 1 and 2 has length L = |a1 - a2|;
// its row holds L - ratio x (drum turn) at `distance`:
//   n . (v1 - v2) (+ lever-arm terms) + ratio (W0.0 . rate0 - W3.0 . rate3),
// a position row with error L - distance, pulling with at most maxTorque and
// pushing with at most minTorque. `distance` follows the drum: from its
// measured position when positional, else integrated from its rate. Clamped
// at its range, the drum gets a second, one-sided row that stops it turning
// further that way.

int KdtBclAddWinchJoint(KdtKorInput *input, LokdBclHeader *header, LokdConstraintParameters *parameters)
{
    LokdWinchJoint *w = recordOf<LokdWinchJoint>(header);
    KdtBclBuild b;
    if (!KdtBclBuildBegin(&b, input, header, parameters, 1))
        return 0;
    const KaMatrix4 *W = b.frames;
    const KaReal h = parameters->timeStep;
    KaVector3 e;
    for (int k = 0; k < 3; ++k)
        e[k] = W[1][12 + k] - W[2][12 + k];
    const KaReal L = KaVector3Magnitude(e);
    const int col = columnsOf(w->motionAngular);

    KaReal hi0 = w->minTorque, hi1 = w->minTorque;
    bool atMin = false, atMax = false;
    if (w->ratio != 0 && header->solverBody[0]) {
        if (w->positional) {
            measureDrum(w, W);
            w->differentialReferencePosition -= w->differential * h;
            w->distance = (w->firstPartReferencePosition + w->differentialReferencePosition) * w->ratio;
        } else {
            KaReal rate = slotRate(header, 0, col, couplingRowsAxisOf(W[0], 0));
            if (header->solverBody[3])
                rate -= slotRate(header, 3, col, couplingRowsAxisOf(W[w->referenceSlot ? 3 : 0], 0));
            w->distance += -(rate + w->differential) * w->ratio * h * w->distanceRateScale;
        }
        if (w->minDistance > w->distance) {
            w->distance = w->minDistance;
            atMin = true;
        } else if (w->distance > w->maxDistance) {
            w->distance = w->maxDistance;
            atMax = true;
            if (w->maxTorque > hi1)
                hi1 = w->maxTorque;
            if (w->maxDistance <= L && w->maxTorque > hi0)
                hi0 = w->maxTorque;
        }
    }

    KdtKorRowView &v = b.view;
    KdtBclAddDistanceRow(&v, &b.jacobians[1], 0, e, &b.arms[1], w->distance, 1);
    v.lo[0] = -w->maxTorque;
    v.hi[0] = hi0;
    addTerm(b.jacobians[0], 0, col, w->ratio, couplingRowsAxisOf(W[0], 0));
    addTerm(b.jacobians[3], 0, col, -w->ratio, couplingRowsAxisOf(W[3], 0));
    b.rows = 1;

    if ((atMin || atMax) && KdtBclBuildRoom(&b) > 0) {
        addTerm(b.jacobians[0], 1, col, 1, couplingRowsAxisOf(W[0], 0));
        addTerm(b.jacobians[3], 1, col, -1, couplingRowsAxisOf(W[3], 0));
        v.xi[1] = 0;
        v.c[1] = 0;
        v.lo[1] = atMin ? -w->maxTorque : 0;
        v.hi[1] = atMin ? 0 : hi1;
        v.row_flags[1] = 0;
        b.rows = 2;
    }
    return KdtBclBuildFinish(&b);
}
