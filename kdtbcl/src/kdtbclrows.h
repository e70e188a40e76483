#ifndef KDTBCLROWS_H
#define KDTBCLROWS_H

#include <cfloat>

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"
#include "kdtkor/src/kdtkorinput.h"

// The row building framework: what every row builder is given, how it writes
// its rows, and the common end of every build.
//
// A row is one scalar constraint equation J v+ = c - (gamma / h) xi with a
// force between lo and hi and a regularisation epsilon on its diagonal. A
// builder lays a KdtKorRowView over the partition's input at `num_rows`,
// writes rows 0, 1, ... through it with the geometric helpers
// (kdtbclgeometry.h) and the limit, motor and friction pieces
// (kdtbcllimitrows.h), and hands the count to KdtBclFinishConstraint, which
// softens and bounds the rows and appends them to the input.
//
// Conventions: vectors are world KaVector3, frames world KaMatrix4 (row k is
// axis k: 0 primary, 1 secondary, 2 normal; row 3 the position). Slot i's
// world attachment frame is Wi, its position ai, its lever arm ri (from the
// body's centre of mass to ai), and d = a0 - a1. A row's Jacobian for slot i
// is (linear part, angular part) so that the row's rate is sum_i Ji . (vi, wi).

struct LokdConstraintParameters;

// The largest double: an unbounded force bound, and the stored compliance of
// a stiffness of 0.
#define KDT_BCL_LMAX DBL_MAX

// Result flag of a row (header rowFlags) whose softness was raised to the
// partition's floor.
enum { kKdtBclRowSoftnessFloored = 8 };

// The most rows one build may write: the size of the header's per-row arrays
// and of the Jacobian scratch.
enum { kKdtBclMaxRows = kLokdConstraintMaxRows };

// Everything one build works on, kept on the builder's stack: the view over
// the input, the Jacobian scratch of every slot (zeroed per build), the world
// frames and lever arms, the separation, the running row count and the most
// rows this build may write.
struct KdtBclBuild {
    KdtKorInput *input;
    LokdBclHeader *header;
    LokdConstraintParameters *parameters;
    KdtKorRowView view;
    KdtKorJacobianBuffer jacobians[kLokdConstraintMaxBodies];
    KaMatrix4 frames[kLokdConstraintMaxBodies];
    KaVector3 arms[kLokdConstraintMaxBodies];
    KaVector3 d;
    int rows;
    int capacity;
    int first;      // the input's row at which the build started
    bool keptOnly;  // the builder writes only the rows it keeps, each Jacobian row whole
};

// Zeroes the first `rows` entries of the view's per-row arrays (xi, c, lo,
// hi, epsilon, gamma, row_flags); the Jacobian rows are the caller's.
void KdtBclClearRowEntries(KdtKorRowView *view, int rows);

// The first half of starting a build: fills the build's record (input,
// header, parameters, first row, no rows yet) and its capacity, the smallest
// of the per-row arrays (kKdtBclMaxRows), the header's maxRows (ignored when
// not positive) and the room left in the input. Returns false, with a
// level-12 warning and a capacity of 0, when the capacity is below
// `fixedRows` or the input has no rows: nothing may be written then. The
// view, the clearing and the frames are the caller's.
bool KdtBclBuildReserve(KdtBclBuild *build, KdtKorInput *input, LokdBclHeader *header,
                        LokdConstraintParameters *parameters, int fixedRows, bool keptOnly);

// Starts a build: lays the view over the input at num_rows, zeroes the
// Jacobian scratch of the used slots and the row entries the build may write,
// and computes the world frames, lever arms and d. The capacity is the
// smallest of the per-row arrays (kKdtBclMaxRows), the header's maxRows (what
// the packing reserved; ignored when not positive) and the room left in the
// input. Returns false, with a level-12 warning, when the capacity is below
// `fixedRows` (the rows the builder always writes): nothing may be written then.
bool KdtBclBuildBegin(KdtBclBuild *build, KdtKorInput *input, LokdBclHeader *header,
                      LokdConstraintParameters *parameters, int fixedRows);
// KdtBclBuildBegin for a builder that writes only the rows it keeps, every
// Jacobian row whole for both slots (a ball joint): the Jacobian scratch is
// not zeroed, and at the finish the rows after the kept ones count as still
// cleared, so the next build need not clear them.
bool KdtBclBuildBeginKept(KdtBclBuild *build, KdtKorInput *input, LokdBclHeader *header,
                          LokdConstraintParameters *parameters, int fixedRows);
// KdtBclBuildBeginKept for a builder whose rows use the attachment points
// and lever arms only (a ball joint along the world axes without friction
// rows): the world frames' rotations are not composed; the debug
// configuration fills them with NaN, so a builder that reads them after all
// shows it at once (release leaves them as they were). The points are the
// bits KdtBclBuildBeginKept gives.
bool KdtBclBuildBeginPoints(KdtBclBuild *build, KdtKorInput *input, LokdBclHeader *header,
                            LokdConstraintParameters *parameters, int fixedRows);
// Whether any friction member of the constraint would add a row (enabled,
// with a positive force limit).
inline bool KdtBclHasFrictionRows(const LokdBclHeader *header)
{
    for (int i = 0; i < 6; ++i)
        if (header->friction[i].enabled && header->friction[i].maxForce > 0.0)
            return true;
    return false;
}
// KdtBclFinishConstraint over the build's rows.
int KdtBclBuildFinish(KdtBclBuild *build);
// Rows still free in this build.
inline int KdtBclBuildRoom(const KdtBclBuild *build) { return build->capacity - build->rows; }

// The softness of one row (compliance k = 1/stiffness, damping b, loss l,
// the row's flags, invH = 1/h in 1/s):
//   position row: f = 1 / (b k invH + 1), epsilon = k invH^2 f, gamma = f
//                 (f = 0 for b = Lmax);
//   velocity row: epsilon = invH l, gamma = 0.
// k invH and k invH^2 are formed in extended range, so k = Lmax (a stiffness
// of 0) is a pure damper (epsilon = invH / b) or, without damping, a row of
// infinite softness (epsilon = +inf).
void KdtBclSetRowSoftness(KaReal compliance, KaReal damping, KaReal loss, int rowFlags, KaReal invTimeStep,
                          KaReal *epsilon, KaReal *gamma);

// The common end of every builder, for rows 0..n-1 of the view:
//  1. n = 0: returns 0.
//  2. clears the header's rowFlags;
//  3. each row without kLokdRowSoftnessGiven takes its relaxation (rowRelaxed:
//     softness from the row's compliance, damping and loss, bounds narrowed by
//     rowMinForce and rowMaxForce) or the partition's default softness for its
//     kind (linear/angular, position/velocity); then every row's epsilon is
//     raised to the partition's floor for its kind, flagging rowFlags with 8;
//  4. gflag set: returns 0 without appending;
//  5. a slot the solver does not move but whose velocity is known (no
//     solverBody, comFrame and bodyVelocity set: a kinematic body) moves each
//     row's velocity term by -J v;
//  6. appends the rows with KdtKorInputAddConstraint (reference: the type id).
// Returns n, or 0 when nothing was appended (no body the solver moves, or the
// input refused the rows, which it reports).
int KdtBclFinishConstraint(KdtKorInput *input, LokdBclHeader *header, KdtKorRowView *view, int n,
                           LokdConstraintParameters *parameters);

// World frames Wi = attachment[i] then comFrame[i] (attachment[i] alone for a
// slot without a body) and lever arms ri = ai - (centre of mass), for every
// slot below bodyCount. `arms` may be null: the frames alone (the limit
// accessors and the coupling joints' position reset need only those).
void KdtBclComputeWorldFrames(const LokdBclHeader *header, KaMatrix4 *frames, KaVector3 *arms);
void KdtBclComputeWorldFramesOnly(const LokdBclHeader *header, KaMatrix4 *frames);

// 0 when slot 0's solver body has its fast spin axis on, else 1 when slot 1's
// has, else -1.
int KdtBclFastSpinBody(const LokdBclHeader *header);

// The angular velocity of a slot with a known velocity: bodyVelocity points at
// the linear velocity, and the angular velocity follows it in the body record.
const KaReal *KdtBclSlotAngularVelocity(const LokdBclHeader *header, int slot);

// Adds the stiffness of one joint pull to a solver body's tensionStiffness
// (see KdtKorBody): the force f (N, world; what the joint put on the body in
// its last step) acts at the lever arm r (m, world, from the centre of mass).
// Turning the body by dtheta moves the point by dtheta x r and, f held,
// changes the torque by -((f.r) 1 - r f^T) dtheta; the pull along the arm
// (f.r > 0) holds the body's axis like a spring of f.r N m/rad across it,
// K += (f.r)(1 - r r^T / |r|^2). `lineTurn` (rad/s, world; null for none)
// is the rate at which the line the joint pulls along turns: K lineTurn is
// added to the body's tensionTurn. A push (f.r <= 0), which would soften the
// turn instead, a zero arm, a force that is not finite and a null body (a
// slot the solver does not move) add nothing.
void KdtBclAddTensionStiffness(KdtKorBody *body, const KaVector3 arm, const KaReal *force,
                               const KaReal *lineTurn = nullptr);

// The type data that follows a header (the typed record's own fields).
void *KdtBclTypeData(LokdBclHeader *header);

#endif
