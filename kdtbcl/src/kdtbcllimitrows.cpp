/*
 * Turns one joint coordinate into solver rows, and adds the header's friction rows. Measuring
 * comes first: an angle continued across whole turns or a projection of the separation, then its
 * rate, then the moving stops and lock target advance by one step and the overshoot past a stop is
 * found. KdtBclLimitNeedsRow then fixes the state, and the stop, lock or motor values are written
 * onto a row whose Jacobian a geometry piece has just filled. The accessors at the end compute
 * frames alone and only measure.
 */
#include "kdtbcl/src/kdtbcllimitrows.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdtbcl/src/kdtbclgeometry.h"
#include "kdtbcl/src/kdtbclsoftness.h"

namespace {

const KaReal kLimitRowsPi = 3.141592653589793;
const KaReal kLimitRowsTwoPi = 6.283185307179586;
// Only decides whether a coordinate counts as past a stop or near one; the overshoot itself is
// measured from the stop, not from stop plus tolerance.
const KaReal kTol = KDT_BCL_LIMIT_TOLERANCE;

// Frames store axis k at offset 4k (translation at 12), so `frames[i] + 4 * k` passed here dots
// with that axis.
KaReal limitRowsDot(const KaReal *a, const KaReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Moves theta by whole turns so that it lies within pi of the previous angle
// p: the coordinate then runs on past +-pi instead of jumping by a turn.
KaReal continueAngle(KaReal p, KaReal theta)
{
    // Example: p = 3.0 and atan2 jumps to theta = -3.0; the second branch runs, trunc((6.0 - pi) /
    // 2pi) = 0, so theta gains one turn to 3.283, within pi of p. With p = -3.0 and theta = 3.0
    // the first branch subtracts one turn, giving -3.283.
    if (p + kLimitRowsPi < theta)
        theta += kLimitRowsTwoPi * (std::trunc((p + kLimitRowsPi - theta) / kLimitRowsTwoPi) - 1.0);
    else if (p > theta + kLimitRowsPi)
        theta += kLimitRowsTwoPi * (std::trunc((p - theta - kLimitRowsPi) / kLimitRowsTwoPi) + 1.0);
    return theta;
}

void checkFinite(KaReal theta, const char *expression)
{
    // KA_DEBUG gates the check, so release builds pass a NaN angle on unchanged.
    if (KA_DEBUG && !std::isfinite(theta))
        KaFatalError(0,
                     "Assertion failed: isfinite(%s) && KdtBclUpdateRotationalPosition: invalid constraint position, "
                     "probably due to invalid transforms.\nCheck your mass properties.\n",
                     expression);
}

void setPositionSoftness(KdtKorRowView *view, const LokdConstraintParameters *p, int row, KaReal compliance,
                         KaReal damping)
{
    // Always takes the position (spring-damper) branch of KdtBclSetRowSoftness with zero loss,
    // whatever kind the row has; the flag below keeps KdtBclFinishConstraint from replacing these
    // values with the defaults, though its floor still applies.
    KdtBclSetRowSoftness(compliance, damping, 0.0, kLokdRowPosition, p->invTimeStep, &view->epsilon[row],
                         &view->gamma[row]);
    view->row_flags[row] |= kLokdRowSoftnessGiven;
}

} // namespace

// --- measuring -----------------------------------------------------------------

void KdtBclUpdateRotationalPosition(LokdcLimit *limit, const KaMatrix4 *frames)
{
    // The angle about axis `axis` of slot a's frame is read off the other
    // slot b's axis c projected on a's two axes perpendicular to the hinge
    // axis, (c, e) in cyclic order (reversed for a = 1 so both measure the
    // same sense of turn).
    const int a = limit->axisBody == 1 ? 1 : 0, b = 1 - a;
    // An out-of-range axis falls back to axis 0 rather than indexing past the frame.
    const int axis = (limit->axis >= 0 && limit->axis <= 2) ? limit->axis : 0;
    // Example: axis 2 gives c = 0, e = 1 for a = 0, and c = 1, e = 0 for a = 1.
    const int c = a == 0 ? (axis + 1) % 3 : (axis + 2) % 3;
    const int e = a == 0 ? (axis + 2) % 3 : (axis + 1) % 3;
    // Saved before measuring: continueAngle unwraps against it and KdtBclLimitNeedsRow tests for a
    // crossed lock target with it.
    limit->previousPosition = limit->position;
    const KaReal *bc = frames[b] + 4 * c;
    KaReal theta = -std::atan2(limitRowsDot(bc, frames[a] + 4 * e), limitRowsDot(bc, frames[a] + 4 * c));
    checkFinite(theta, "limit->position");
    limit->position = continueAngle(limit->previousPosition, theta);
}

void KdtBclUpdateRotationalPositionFromAxes(LokdcLimit *limit, const KaVector3 d, const KaVector3 u,
                                            const KaVector3 v)
{
    limit->previousPosition = limit->position;
    // u is the cosine axis and v the sine axis; KdtBclLimitAngularPosition passes axis+1 as u and
    // axis+2 as v.
    KaReal theta = std::atan2(limitRowsDot(d, v), limitRowsDot(d, u));
    checkFinite(theta, "limit->position");
    limit->position = continueAngle(limit->previousPosition, theta);
}

KaReal KdtBclUnwrapAngle(KaReal reference, const KaVector3 p, const KaVector3 q, const KaVector3 r)
{
    // Leaves any limit untouched; the caller keeps the reference.
    KaReal theta = std::atan2(limitRowsDot(p, r), limitRowsDot(p, q));
    checkFinite(theta, "position");
    return continueAngle(reference, theta);
}

void KdtBclMoveLimitStops(LokdcLimit *limit, const LokdConstraintParameters *parameters)
{
    const KaReal h = parameters->timeStep;
    // Stops move only when at least one has a velocity; the lock target below moves on its own
    // test.
    if (limit->lower.stopVelocity != 0.0 || limit->upper.stopVelocity != 0.0) {
        KaReal lo = limit->lower.stop + h * limit->lower.stopVelocity;
        KaReal hi = limit->upper.stop + h * limit->upper.stopVelocity;
        if (limit->control == kLokdLimitLocked) {
            // A locked coordinate keeps its target between the stops.
            lo = lo < limit->lockPosition ? lo : limit->lockPosition;
            hi = hi > limit->lockPosition ? hi : limit->lockPosition;
        }
        // The move is all or nothing: if the stops would meet or cross, both keep their old
        // values. Example: stops 0 and 1, velocities 0 and -20, h = 0.1 give hi = -1, so neither
        // moves.
        if (hi > lo) {
            limit->lower.stop = lo;
            limit->upper.stop = hi;
        }
    }
    if (limit->control == kLokdLimitLocked && limit->lockVelocity != 0.0) {
        limit->lockPosition += h * limit->lockVelocity;
        // The target is kept inside only while the stops are active, and uses the stops as just
        // moved; zeroing lockVelocity leaves it parked there.
        if (limit->state != kLokdLimitInactive) {
            if (limit->lockPosition < limit->lower.stop) {
                limit->lockPosition = limit->lower.stop + kTol;
                limit->lockVelocity = 0.0;
            } else if (limit->lockPosition > limit->upper.stop) {
                limit->lockPosition = limit->upper.stop - kTol;
                limit->lockVelocity = 0.0;
            }
        }
    }
}

int KdtBclComputeLimitOvershoot(LokdcLimit *limit)
{
    limit->overshoot = 0.0;
    if (limit->state != kLokdLimitInactive) {
        // Resets a previous AtStop to Active; KdtBclLimitNeedsRow sets AtStop again from the
        // overshoot.
        limit->state = kLokdLimitActive;
        const KaReal x = limit->position + limit->offset;
        if (x < limit->lower.stop - kTol)
            limit->overshoot = x - limit->lower.stop;
        else if (x > limit->upper.stop + kTol)
            limit->overshoot = x - limit->upper.stop;
    }
    const KaReal v = limit->motorDesiredVelocity;
    // Example: no motor and overshoot -0.01 gives 1; motor 2 with overshoot 0.01 gives 1 (driving
    // outward); motor -2 with overshoot 0.01 gives 0.
    return (v == 0.0 && limit->overshoot != 0.0) || v * limit->overshoot > 0.0;
}

int KdtBclUpdateLinearLimit(const LokdBclHeader *header, const LokdConstraintParameters *parameters,
                            LokdcLimit *limit, const KaMatrix4 *frames, const KaVector3 *arms, const KaVector3 d)
{
    const int axis = (limit->axis >= 0 && limit->axis <= 2) ? limit->axis : 0;
    // Unlike the accessor KdtBclLimitLinearPosition, the axis is taken from the frame of
    // W[axisBody].
    const KaReal *n = frames[limit->axisBody == 1 ? 1 : 0] + 4 * axis;
    limit->previousPosition = limit->position;
    // d is the frame-0 origin minus the frame-1 origin.
    limit->position = limitRowsDot(n, d);
    // Rate of n . d: the attachment points' velocities v + w x r along n.
    KaReal rate = 0.0;
    // d's rate is (v0 + w0 x r0) - (v1 + w1 x r1); a slot without a velocity adds nothing.
    for (int s = 0; s < 2; ++s) {
        const KaReal *v = header->bodyVelocity[s];
        if (!v)
            continue;
        const KaReal *w = KdtBclSlotAngularVelocity(header, s);
        KaVector3 wr;
        KaVector3Cross(wr, w, arms[s]);
        const KaReal sign = s == 0 ? 1.0 : -1.0;
        rate += sign * (limitRowsDot(n, v) + limitRowsDot(n, wr));
    }
    limit->velocity = rate;
    KdtBclMoveLimitStops(limit, parameters);
    return KdtBclComputeLimitOvershoot(limit);
}

int KdtBclUpdateAngularLimit(const LokdBclHeader *header, const LokdConstraintParameters *parameters,
                             LokdcLimit *limit, const KaMatrix4 *frames)
{
    const int axis = (limit->axis >= 0 && limit->axis <= 2) ? limit->axis : 0;
    const KaReal *n = frames[limit->axisBody == 1 ? 1 : 0] + 4 * axis;
    const KaReal *w0 = KdtBclSlotAngularVelocity(header, 0);
    const KaReal *w1 = KdtBclSlotAngularVelocity(header, 1);
    KaReal rate = 0.0;
    // Either angular velocity may be null for a slot without a velocity.
    if (w0)
        rate += limitRowsDot(n, w0);
    if (w1)
        rate -= limitRowsDot(n, w1);
    limit->velocity = rate;
    KdtBclMoveLimitStops(limit, parameters);
    return KdtBclComputeLimitOvershoot(limit);
}

int KdtBclLimitNeedsRow(LokdcLimit *limit)
{
    // The sign of the distance to the target before and after this step: a product of zero or less
    // means it was reached or crossed. Example: target 1, previous 0.9, now 1.1 give 0.1 and -0.1,
    // so the motor hands over to the lock, and control stays Locked in later steps.
    if (limit->control == kLokdLimitMotorized && limit->motorStopAtLock) {
        // The target lies between where the coordinate was and where it is.
        const KaReal before = limit->lockPosition - limit->previousPosition - limit->offset;
        const KaReal after = limit->lockPosition - limit->position - limit->offset;
        if (before * after <= 0.0)
            limit->control = kLokdLimitLocked;
    }
    if (limit->state != kLokdLimitInactive)
        limit->state = limit->overshoot == 0.0 ? kLokdLimitActive : kLokdLimitAtStop;
    // A free coordinate inside its stops adds no row.
    return limit->state == kLokdLimitAtStop || limit->control != kLokdLimitFree;
}

// --- the three row kinds -------------------------------------------------------

void KdtBclAddLimitRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row, LokdcLimit *limit)
{
    // The row index is recorded even for a free coordinate that sets no values; precedence is
    // stop, then lock, then motor.
    limit->row = row;
    if (limit->state == kLokdLimitAtStop)
        KdtBclSetStopRow(view, parameters, row, limit);
    else if (limit->control == kLokdLimitLocked)
        KdtBclSetLockRow(view, parameters, row, limit);
    else if (limit->control == kLokdLimitMotorized)
        KdtBclSetMotorRow(view, parameters, row, limit);
}

void KdtBclSetStopRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                      const LokdcLimit *limit)
{
    // A one-sided spring-damper on the overshoot: the stop pushes only
    // outward, bounces by its restitution, and lets a motor drive away.
    const bool atLower = limit->overshoot < 0.0;
    const LokdcSingleLimit &s = atLower ? limit->lower : limit->upper;
    view->xi[row] = limit->overshoot;
    setPositionSoftness(view, parameters, row, s.compliance, s.damping);
    KaReal c = s.stopVelocity;
    // Restitution acts on the velocity relative to the moving stop. Example: at the upper stop
    // with overshoot 0.02, velocity 1, stop still, restitution 0.5, bounce is 0.5, so c = -0.5
    // sends the coordinate back at half speed.
    const KaReal bounce = (limit->velocity - s.stopVelocity) * s.restitution;
    // Only a bounce that would carry it further out (or zero) is applied.
    if (bounce * limit->overshoot >= 0.0)
        c -= bounce;
    // A motor driving back inside overrides the stop's velocity term.
    if (limit->control == kLokdLimitMotorized &&
        (atLower ? limit->motorDesiredVelocity > 0.0 : limit->motorDesiredVelocity < 0.0))
        c = limit->motorDesiredVelocity;
    view->c[row] = c;
    // One-sided bounds: at the lower stop the row can only push up, at the upper only down.
    view->lo[row] = atLower ? 0.0 : -s.maxForce;
    view->hi[row] = atLower ? s.maxForce : 0.0;
}

void KdtBclSetLockRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                      const LokdcLimit *limit)
{
    // Spring-damper to the lock target, which moves at lockVelocity.
    view->lo[row] = limit->lockMinForce;
    view->hi[row] = limit->lockMaxForce;
    // The lock error includes the offset, as the overshoot does, so both measure the same
    // coordinate.
    view->xi[row] = limit->position + limit->offset - limit->lockPosition;
    view->c[row] = limit->lockVelocity;
    setPositionSoftness(view, parameters, row, limit->lockSpringCompliance, limit->lockSpringDamping);
}

void KdtBclSetMotorRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                       const LokdcLimit *limit)
{
    // A velocity row: rate = desired velocity, force within the motor's range,
    // epsilon = loss / h (a motor with loss gives way in proportion to force).
    view->lo[row] = limit->motorMinForce;
    view->hi[row] = limit->motorMaxForce;
    view->xi[row] = 0.0;
    KaReal target = limit->motorDesiredVelocity;
    if (limit->state != kLokdLimitInactive) {
        // Do not drive through an active stop within the next step.
        const KaReal x = limit->position + limit->offset + parameters->timeStep * target;
        if (x < limit->lower.stop + kTol || x > limit->upper.stop - kTol)
            target = 0.0;
    }
    view->c[row] = target;
    view->epsilon[row] = limit->motorLoss * parameters->invTimeStep;
    view->gamma[row] = 0.0;
    // Keeps the angular or linear kind the geometry piece set and turns the row into a velocity
    // row.
    KdtBclSetRowKind(view, row, (view->row_flags[row] & kLokdRowAngular ? kLokdRowAngular : kLokdRowLinear) |
                                    kLokdRowVelocity);
    view->row_flags[row] |= kLokdRowSoftnessGiven;
}

void KdtBclSetSpringRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                        KaReal compliance, KaReal damping, KaReal error, KaReal lower, KaReal upper)
{
    view->lo[row] = lower;
    view->hi[row] = upper;
    // c is not written, so the caller sets the velocity term before or after.
    view->xi[row] = error;
    setPositionSoftness(view, parameters, row, compliance, damping);
}

// --- friction ---------------------------------------------------------------------

namespace {

// Bounds +-maxForce, times the static scale while the member's previous row
// held (its force stayed inside its bounds); a velocity row that the member
// remembers as its row for the next build.
void setFrictionRow(LokdBclHeader *header, LokdConstraintFriction *f, KdtKorRowView *view,
                    const LokdConstraintParameters *parameters, int row)
{
    KaReal x = 1.0;
    const int last = f->lastStepRow;
    // Row 0 and out-of-range indices never count; lastStepRow 0 means the member had no row last
    // build. Static friction needs bit 1 of header->rowFlags clear at that row.
    if (last >= 1 && last < kLokdConstraintMaxRows && !(header->rowFlags[last] & 1))
        x = f->staticFrictionScale;
    view->lo[row] = -f->maxForce * x;
    view->hi[row] = f->maxForce * x;
    view->xi[row] = 0.0;
    view->c[row] = 0.0;
    // The index is relative to the build, the same numbering KdtBclFinishConstraint uses for
    // header->rowFlags.
    f->lastStepRow = row;
    KdtBclSetRowKind(view, row, (view->row_flags[row] & kLokdRowAngular ? kLokdRowAngular : kLokdRowLinear) |
                                    kLokdRowVelocity);
    view->row_flags[row] |= kLokdRowSoftnessGiven;
    view->epsilon[row] = f->loss * parameters->invTimeStep;
    view->gamma[row] = 0.0;
}

} // namespace

int KdtBclAddFrictionRows(LokdBclHeader *header, KdtKorRowView *view, KdtKorJacobianBuffer *J, int first,
                          const KaMatrix4 *frames, const KaVector3 *arms, const LokdConstraintParameters *parameters,
                          int room)
{
    KaVector3 d;
    for (int k = 0; k < 3; ++k)
        d[k] = frames[0][12 + k] - frames[1][12 + k];
    int row = first;
    for (int i = 0; i < 6; ++i) {
        LokdConstraintFriction *f = &header->friction[i];
        // The negated test also drops a NaN maxForce; once room runs out every later member is
        // reset too.
        if (!f->enabled || !(f->maxForce > 0.0) || row - first >= room) {
            f->lastStepRow = 0;
            continue;
        }
        const int slot = f->partReferenceIndex == 1 ? 1 : 0;
        // Members 0 to 2 are linear along axis i of W[slot], acting at a0 for slot 1; 3 to 5 are
        // angular about axis i - 3. The linear row's error is overwritten with 0 by
        // setFrictionRow.
        if (i < 3) {
            KdtBclAddLinearRow(view, J, row, d, frames[slot] + 4 * i, arms, slot != 0, 1);
        } else {
            KdtBclAddAngularRow(view, J, row, frames[slot] + 4 * (i - 3));
        }
        setFrictionRow(header, f, view, parameters, row);
        ++row;
    }
    return row - first;
}

// --- serving a limit within a build ------------------------------------------------

int KdtBclLimitIsServed(const LokdcLimit *limit, int anyType)
{
    if (limit->state != kLokdLimitInactive || limit->control == kLokdLimitLocked ||
        limit->control == kLokdLimitMotorized)
        return 1;
    // forceCalculatePosition serves only an angular limit unless anyType is set.
    return limit->forceCalculatePosition && (anyType || limit->type == kLokdLimitAngular);
}

namespace {

// Step 4 of serving a limit: the row's geometry at the build's next row, then
// its stop, lock or motor values, with the softness they give.
void writeLimitRow(KdtBclBuild *b, LokdcLimit *limit, KdtBclLimitGeometry geometry, const KaReal *u,
                   const KaReal *v, int atBody0)
{
    const int axis = (limit->axis >= 0 && limit->axis <= 2) ? limit->axis : 0;
    const int axisBody = limit->axisBody == 1 ? 1 : 0;
    const KaReal *n = b->frames[axisBody] + 4 * axis;
    // The row is the build's next free one, and b->rows advances after it.
    const int row = b->rows;
    switch (geometry) {
    case kKdtBclLimitAlongAxis:
        KdtBclAddLinearRow(&b->view, b->jacobians, row, b->d, n, b->arms, axisBody != 0, 1);
        break;
    case kKdtBclLimitAxisAngle:
        KdtBclAddAxisAngleRow(&b->view, b->jacobians, row, atBody0, u, v, b->arms, b->d);
        break;
    case kKdtBclLimitAboutAxis:
    default:
        KdtBclAddAngularRow(&b->view, b->jacobians, row, n);
        break;
    }
    KdtBclAddLimitRow(&b->view, b->parameters, row, limit);
    // Set again so KdtBclFinishConstraint keeps the limit's softness even where KdtBclAddLimitRow
    // wrote none.
    b->view.row_flags[row] |= kLokdRowSoftnessGiven;
    b->rows += 1;
}

} // namespace

void KdtBclAddLimitRows(KdtBclBuild *b, LokdcLimit *limit, int secondRowBelow, KdtBclLimitGeometry geometry,
                        const KaReal *u, const KaReal *v, int atBody0)
{
    // KdtBclLimitNeedsRow runs first even when there is no room, so the motor-to-lock handover and
    // the state still update.
    if (!KdtBclLimitNeedsRow(limit) || KdtBclBuildRoom(b) <= 0)
        return;
    writeLimitRow(b, limit, geometry, u, v, atBody0);
    // At a stop while locked, the lock row follows the stop row.
    if (limit->state != kLokdLimitAtStop || limit->control != kLokdLimitLocked || b->rows >= secondRowBelow ||
        KdtBclBuildRoom(b) <= 0)
        return;
    // Briefly Active so KdtBclAddLimitRow picks the lock branch, then AtStop is restored for the
    // next step.
    limit->state = kLokdLimitActive;
    writeLimitRow(b, limit, geometry, u, v, atBody0);
    limit->state = kLokdLimitAtStop;
}

void KdtBclServeLimit(KdtBclBuild *b, LokdcLimit *limit, int secondRowBelow)
{
    if (!KdtBclLimitIsServed(limit, 0))
        return;
    // Angular position must be measured before the rate call; the linear update does both.
    if (limit->type == kLokdLimitAngular) {
        KdtBclUpdateRotationalPosition(limit, b->frames);
        KdtBclUpdateAngularLimit(b->header, b->parameters, limit, b->frames);
        KdtBclAddLimitRows(b, limit, secondRowBelow, kKdtBclLimitAboutAxis, nullptr, nullptr, 0);
    } else {
        KdtBclUpdateLinearLimit(b->header, b->parameters, limit, b->frames, b->arms, b->d);
        KdtBclAddLimitRows(b, limit, secondRowBelow, kKdtBclLimitAlongAxis, nullptr, nullptr, 0);
    }
}

void KdtBclBuildAddFriction(KdtBclBuild *b)
{
    // The room lets the friction rows stop where the build's capacity ends.
    b->rows += KdtBclAddFrictionRows(b->header, &b->view, b->jacobians, b->rows, b->frames, b->arms, b->parameters,
                                     KdtBclBuildRoom(b));
}

// --- coordinate measurement for the limit accessors ----------------------------------

namespace {

void separation(const KaMatrix4 *frames, KaVector3 d)
{
    // The same d as the build's b->d.
    for (int k = 0; k < 3; ++k)
        d[k] = frames[0][12 + k] - frames[1][12 + k];
}

} // namespace

KaReal KdtBclLimitLinearPosition(LokdBclHeader *header, LokdcLimit *limit)
{
    KaMatrix4 frames[kLokdConstraintMaxBodies];
    KdtBclComputeWorldFramesOnly(header, frames);
    KaVector3 d;
    separation(frames, d);
    const int axis = (limit->axis >= 0 && limit->axis <= 2) ? limit->axis : 0;
    // Writes position only; previousPosition, stops and state stay as they were.
    limit->position = limitRowsDot(d, frames[0] + 4 * axis);
    return limit->position;
}

KaReal KdtBclLimitDistance(LokdBclHeader *header, LokdcLimit *limit)
{
    KaMatrix4 frames[kLokdConstraintMaxBodies];
    KdtBclComputeWorldFramesOnly(header, frames);
    KaVector3 d;
    separation(frames, d);
    limit->position = std::sqrt(limitRowsDot(d, d));
    return limit->position;
}

KaReal KdtBclLimitAngularPosition(LokdBclHeader *header, LokdcLimit *limit)
{
    KaMatrix4 frames[kLokdConstraintMaxBodies];
    KdtBclComputeWorldFramesOnly(header, frames);
    // The double hinge measures the angle of the unit separation in the plane of the axes after
    // `axis` of W[axisBody]; the other types use the frame measure, which also updates
    // previousPosition.
    if (header->typeId == kLokdConstraintTypeDoubleHinge) {
        KaVector3 n;
        separation(frames, n);
        KaVector3Normalize(n);
        const int axis = (limit->axis >= 0 && limit->axis <= 2) ? limit->axis : 0;
        const KaReal *w = frames[limit->axisBody == 1 ? 1 : 0];
        KdtBclUpdateRotationalPositionFromAxes(limit, n, w + 4 * ((axis + 1) % 3), w + 4 * ((axis + 2) % 3));
    } else {
        KdtBclUpdateRotationalPosition(limit, frames);
    }
    return limit->position;
}
