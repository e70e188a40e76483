#ifndef KCDPATHINTERSECT_H
#define KCDPATHINTERSECT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"

// Path intersection: a model whose path-intersect flag is set (fast-moving)
// is caught even when it moves farther in one step than its own size. Its
// pairs are tested at several moments of the step along the straight-line
// motion of both models (their velocities applied from the current
// transforms), and the contacts of the first moment at which the pair touches
// are reported with that moment as the result's time of impact (s).
//
// Moving a model to time t points its global transform at a prediction (the
// transform integrated over t about the model's centre of mass, with its
// linear and angular velocity) for the length of one test; the transform
// pointer the model had is always restored. The pair's request is never
// written: the coarse tests that only look for touching run with a copy of it
// that asks for no contacts.

// Most sub-steps of one path intersection.
const int kLokcPathMaxSubsteps = 1000;

// Runs the pair's path intersection over the time step h (s) when either
// model has the path-intersect flag and h > 0 (its path intersect function,
// else LokcPathIntersectBySubsteps), otherwise its intersect function as
// LokcIntersect does. Sets the result's pair, time of impact and touch.
// Returns 1 when an intersect function ran. A pair without intersect function
// gets LokcEmptyIntersect (later calls stay silent), after warning 30 in the
// debug configuration ("%s (%d) %s (%d).": type names and model handles), and
// 0 is returned with touch 0. The argument checks and their fatal errors are
// those of LokcIntersect (12, 13, 14, 22), giving 0.
int LokcPathIntersect(LokcModelPair *pair, LokcIntersectResult *result, KaReal h);

// Tests the pair at `steps` equal sub-steps of the step h (s): steps =
// LokcPathSubstepCount with the request's maxPenetrationFactor f (at most
// kLokcPathMaxSubsteps) when either model has the path-intersect flag, else 1
// (a plain LokcIntersect). Sub-step 0 is tested with full contacts; then
// every floor(0.5 / f)-th sub-step (a coarse block, at least 1), and the last
// sub-step of the step, for touching only; the sub-steps after the last one
// found not touching are then searched one by one with full contacts. The first sub-step whose test touches with contacts ends the
// search, with the time of impact at its start; a touch without contacts
// counts as none, unless the request or the result asks for no contacts.
// Returns touch; both models are stamped into every contact.
int LokcPathIntersectBySubsteps(LokcModelPair *pair, LokcIntersectResult *result, KaReal h);

// Asks the pair's safe-time function for the earliest moment s at which the
// models may meet; 0 (no touch, result cleared) when they cannot within h.
// Otherwise moves both models to s and runs LokcPathIntersectBySubsteps over
// h - s; the time of impact counts from the start of the step. A pair
// without safe-time function, or one whose function answers 2 (not
// implemented), starts at s = 0.
int LokcPathIntersectBySafeTime(LokcModelPair *pair, LokcIntersectResult *result, KaReal h);

// LokcIntersect with both models moved to time t (s); the time of impact is t.
// Returns LokcIntersect's result.
int LokcIntersectAtTime(LokcModelPair *pair, LokcIntersectResult *result, KaReal t);

// Calls the pair's safe-time function over h (s) when it has one and both
// models have both velocity pointers; an answer of 2 (not implemented) sets
// the safe time to h, after warning 34 ("%s %s.") in the debug configuration.
// Without function or velocity pointers the safe time is h. Returns whether
// the pair has a safe-time function. A null pair (error 12), null result
// (error 13) or null model (error 14) gives 0.
int LokcSafeTime(LokcModelPair *pair, KaReal h, LokcSafeTimeResult *result);

// The number of sub-steps that keeps the motion of a step h (s) below the
// fraction f of the models' extents (their cached bounds' half extents e):
// with both models flagged, per axis against s = 0.5 min(ea, eb), the relative
// linear velocity grown by |ea x wa| + |eb x wb|; with one flagged model F
// against its own eF, grown by |eF x wF|. The largest per-axis count
// |d| h / (s f), truncated, at least 1 and at most kLokcPathMaxSubsteps. An
// axis of zero extent along which the models move gives the largest count; one
// along which they do not move counts 1.
int LokcPathSubstepCount(LokcModel *a, LokcModel *b, KaReal h, KaReal f);

// The intersect function of a pair without one: clears the result, returns 0.
int LokcEmptyIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Bounds bookkeeping of models during the stepping. When `enabled`, recomputes
// the geometry's bounds at `transform` into the model's cached record.
void LokcModelUpdateBoundsAt(LokcModel *model, const KaReal *transform, int enabled);
// Nothing for a model not enabled in its space; a composite geometry
// recomputes its bounds at `transform`, any other model gets `saved` copied
// back into its cached record.
void LokcModelRestoreBounds(LokcModel *model, const KaReal *transform, const LokcInterval saved);

#endif
