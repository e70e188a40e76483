#ifndef IXSAFETIME_H
#define IXSAFETIME_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"

// The generic safe time of a model pair: how long (s) both models can move
// along their current velocities before they may touch. Both shapes are
// replaced by oriented boxes of the given half extents about their models'
// frames; the boxes translate over sub-steps short enough that the two models
// turn together by at most kLokcSafeTimeMaxTurn radians in each, and a swept
// separating-axis test finds the first moment at which no axis separates them.
// The test is conservative: it may answer "may touch" for boxes that pass by
// each other, never "cannot touch" for boxes that meet.

// Most the two models may turn together in one sub-step (rad).
const KaReal kLokcSafeTimeMaxTurn = 0.2;
// Most sub-steps one safe-time query takes. A pair turning faster than this
// count resolves (time step x summed angular speeds above 200 rad) may touch
// at any moment of the step: its safe time is 0.
const int kLokcSafeTimeMaxSubsteps = 1000;

// 1 when the models may touch within timeStep (s), with the safe time (s,
// 0 when they may touch now) in the result; 0 otherwise, with the safe time
// equal to the time step. The result's pair is set in both cases. A
// non-finite velocity or transform, or more sub-steps than
// kLokcSafeTimeMaxSubsteps, answers 1 with safe time 0. A missing transform
// or velocity vector is fatal error 3 ("KaMatrix4Ptr", "lsVec3") in the debug
// configuration; a missing velocity counts as zero, a missing transform
// answers 0. A null pair, pair model or result gives 0 with nothing written
// (fatal error 3 in the debug configuration).
int LokcGenericSafeTime(LokcModelPair *pair, KaReal timeStep, const KaVector3 halfExtents1,
                        const KaVector3 halfExtents2, LokcSafeTimeResult *result);

// Sub-steps of one safe-time query over timeStep (s) for the two angular
// speeds (rad/s): floor(timeStep (|w1| + |w2|) / 0.2) + 1, or
// kLokcSafeTimeMaxSubsteps + 1 when that is larger or not finite.
int LokcSafeTimeSubstepCount(KaReal timeStep, KaReal angularSpeed1, KaReal angularSpeed2);

// Two boxes of half extents hA and hB (m) placed by the rigid transforms tA
// and tB (KaMatrix4) translate with the constant velocities vA and vB (m/s)
// over `interval` seconds without turning. 0 when one of the 15 axes of the
// box-box test separates them for the whole interval; 1 otherwise, with
// *entry (s) the earliest moment at which no axis separates them (0 when they
// overlap already). Parallel box axes make zero edge axes, which never
// separate.
int LokcSweptOBBOverlap(const KaVector3 hA, const KaReal *tA, const KaVector3 vA, const KaVector3 hB,
                        const KaReal *tB, const KaVector3 vB, KaReal interval, KaReal *entry);

#endif
