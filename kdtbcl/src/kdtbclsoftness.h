#ifndef KDTBCLSOFTNESS_H
#define KDTBCLSOFTNESS_H

#include "kaglobals/include/katypes.h"

// Softness of rigid constraint rows. Every row is regularised by an epsilon
// on the diagonal of the system matrix and stabilised by a factor gamma on its
// position error. For a row of compliance c (1/stiffness, m/N or rad/(N m)),
// damping d and kinetic loss l, integrated with step h, the implicit spring
// f = -(x/c + d v) gives
//   gamma       = 1 / (1 + c d / h)
//   epsilon_pos = c gamma / h^2          (position rows)
//   epsilon_vel = l / h                  (velocity rows)
// The world keeps one block as its defaults and each solver group a copy; the
// packing derives the step fields for a partition's step before its row
// builders run, and the builders use the epsilons and gammas both as the
// softness of rows that give none and as the floor of every row.
//
// All fields are reals; the record is copied whole by assignment.
struct LokdConstraintParameters {
    KaReal timeStep;                 // s: step h of the partition being packed
    KaReal linearCompliance;         // m/N; 0 is rigid
    KaReal angularCompliance;        // rad/(N m)
    KaReal linearDamping;            // ratio h0 / linearCompliance (0 for 0 compliance)
    KaReal angularDamping;
    KaReal linearLoss;               // linearCompliance / h0
    KaReal angularLoss;
    KaReal invTimeStep;              // 1/h
    KaReal invTimeStep2;             // 1/h^2
    KaReal linearPositionEpsilon;    // linearCompliance linearPositionGamma / h^2
    KaReal angularPositionEpsilon;
    KaReal linearVelocityEpsilon;    // linearLoss / h
    KaReal angularVelocityEpsilon;
    KaReal linearPositionGamma;      // 1 / (1 + linearCompliance linearDamping / h)
    KaReal angularPositionGamma;
};

// Fills the compliances (kl linear, ka angular) and derives damping and loss
// for a damping `ratio` at reference step h0 (s; 0 means 1/60 s): damping =
// ratio h0 / compliance (0 when the compliance is 0), loss = compliance / h0.
// The step fields are left as they are. Returns `p` (null for null).
LokdConstraintParameters *KdtBclSetCriticalParameters(LokdConstraintParameters *p, KaReal kl, KaReal ka,
                                                      KaReal h0, KaReal ratio);

// Derives the step fields for step h (s): timeStep, its inverses, the two
// gammas and the four epsilons. Returns `p` (null for null). A step that is
// not positive and finite warns at level 12 and leaves the block unchanged.
LokdConstraintParameters *KdtBclSetStepParameters(LokdConstraintParameters *p, KaReal h);

#endif
