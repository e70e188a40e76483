#ifndef KDTBCLLIMITROWS_H
#define KDTBCLLIMITROWS_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtlimit.h"
#include "kdtbcl/src/kdtbclrows.h"
#include "kdtkor/src/kdtkorinput.h"

// Limit, motor and friction rows. A joint coordinate (LokdcLimit) is measured
// each step it is served, its moving stops and lock target advance, and it
// becomes at most two rows: a stop row when it has passed a stop, a lock row
// when locked, a motor row when motorised. The header's six friction members
// add velocity rows of bounded force along (0-2) and about (3-5) the axes of
// an attachment frame. Positions are metres or radians, velocities per
// second, forces newtons (newton metres about an axis).

// Tolerance of the stop and lock tests.
#define KDT_BCL_LIMIT_TOLERANCE 1e-14

// previousPosition = position; position = the angle of the coordinate, axis
// `axis` of W[axisBody], measured as -atan2(Wb.c . Wa.e, Wb.c . Wa.c) and
// continued across whole turns from the previous position. A non-finite angle
// fails an assertion in the debug configuration.
void KdtBclUpdateRotationalPosition(LokdcLimit *limit, const KaMatrix4 *frames);
// The same with theta = atan2(d . v, d . u) (cosine axis u, sine axis v).
void KdtBclUpdateRotationalPositionFromAxes(LokdcLimit *limit, const KaVector3 d, const KaVector3 u,
                                            const KaVector3 v);
// atan2(p . r, p . q) moved by whole turns to within pi of `reference`.
KaReal KdtBclUnwrapAngle(KaReal reference, const KaVector3 p, const KaVector3 q, const KaVector3 r);

// Measures a linear coordinate (n . d along axis `axis` of W[axisBody]) and
// its rate, advances the stops and lock, and computes the overshoot. Returns
// KdtBclComputeLimitOvershoot's result.
int KdtBclUpdateLinearLimit(const LokdBclHeader *header, const LokdConstraintParameters *parameters,
                            LokdcLimit *limit, const KaMatrix4 *frames, const KaVector3 *arms, const KaVector3 d);
// The rate n . (w0 - w1) of an angular coordinate whose position is already
// measured, then stops, lock and overshoot as above.
int KdtBclUpdateAngularLimit(const LokdBclHeader *header, const LokdConstraintParameters *parameters,
                             LokdcLimit *limit, const KaMatrix4 *frames);
// Moves moving stops (only while they stay apart) and the lock target by one
// step; a lock target driven out of active stops is put just inside and stops.
void KdtBclMoveLimitStops(LokdcLimit *limit, const LokdConstraintParameters *parameters);
// overshoot = how far position + offset lies beyond a stop (0 inside, or with
// the stops inactive). Returns 1 when the coordinate is pushed into the stop
// (no motor and an overshoot, or a motor driving further out).
int KdtBclComputeLimitOvershoot(LokdcLimit *limit);
// Hands a motor that crossed its lock target over to the lock
// (motorStopAtLock), updates state; returns 1 when the limit adds a row.
int KdtBclLimitNeedsRow(LokdcLimit *limit);

// Fills a row's error, velocity term, bounds and softness (the Jacobian is
// the caller's) as a stop row (state 2), else a lock row, else a motor row.
void KdtBclAddLimitRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                       LokdcLimit *limit);
void KdtBclSetStopRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                      const LokdcLimit *limit);
void KdtBclSetLockRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                      const LokdcLimit *limit);
void KdtBclSetMotorRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                       const LokdcLimit *limit);
// A position row with the softness of (compliance, damping), the given error
// and bounds; the velocity term is left as it is.
void KdtBclSetSpringRow(KdtKorRowView *view, const LokdConstraintParameters *parameters, int row,
                        KaReal compliance, KaReal damping, KaReal error, KaReal lower, KaReal upper);

// The rows of the enabled friction members with a positive maximum force:
// bounds +-maxForce, scaled by the static friction scale while the member's
// previous row stuck; velocity rows of epsilon loss/h. Writes at most `room`
// rows; a member left out forgets its last row. Returns the rows added.
int KdtBclAddFrictionRows(LokdBclHeader *header, KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int first,
                          const KaMatrix4 *frames, const KaVector3 *arms, const LokdConstraintParameters *parameters,
                          int room);

// --- serving a limit within a build -----------------------------------------

// The row geometry of a served limit.
enum KdtBclLimitGeometry {
    kKdtBclLimitAboutAxis = 0,   // angular row about axis `axis` of W[axisBody]
    kKdtBclLimitAlongAxis = 1,   // linear row along axis `axis` of W[axisBody]
    kKdtBclLimitAxisAngle = 2,   // the double hinge's axis-angle row (see below)
};

// How many rows a limit may add when it sits at a stop while locked.
enum {
    kKdtBclSecondRowNever = 0,
    kKdtBclSecondRowAlways = kKdtBclMaxRows + 1,
    kKdtBclSecondRowBelow15 = 15, // only while the count after the first row is below 15
};

// Whether a limit is served this step: stops active, locked or motorised, or
// (angular, or `anyType`) forceCalculatePosition.
int KdtBclLimitIsServed(const LokdcLimit *limit, int anyType);

// Measures a served limit by its type (angular or linear) and adds its rows
// at the build's next rows with the standard geometry; `secondRowBelow` is
// one of the kKdtBclSecondRow values. Does nothing for a limit not served.
void KdtBclServeLimit(KdtBclBuild *build, LokdcLimit *limit, int secondRowBelow);

// After the caller measured the limit: KdtBclLimitNeedsRow, then the row (and
// the lock row at a stop while locked) with the given geometry. For
// kKdtBclLimitAxisAngle, u and v are the sine and cosine axes and atBody0 says
// where the row acts.
void KdtBclAddLimitRows(KdtBclBuild *build, LokdcLimit *limit, int secondRowBelow, KdtBclLimitGeometry geometry,
                        const KaReal *u, const KaReal *v, int atBody0);

// The friction rows of the header within the build's room.
void KdtBclBuildAddFriction(KdtBclBuild *build);

// Coordinate measurement for the limit accessors: frames computed alone,
// `position` written and returned. Linear: d . (axis of W0); distance: |d|;
// angular: the double hinge's angle of the separation, else the rotational
// measure.
KaReal KdtBclLimitLinearPosition(LokdBclHeader *header, LokdcLimit *limit);
KaReal KdtBclLimitDistance(LokdBclHeader *header, LokdcLimit *limit);
KaReal KdtBclLimitAngularPosition(LokdBclHeader *header, LokdcLimit *limit);

#endif
