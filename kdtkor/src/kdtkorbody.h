#ifndef KDTKORBODY_H
#define KDTKORBODY_H

#include "kaglobals/include/katypes.h"

// The solver's view of a rigid body: the hot data a step reads and writes,
// kept together so that a partition's solve walks contiguous records. The
// dynamics toolkit embeds one in each body record (its `korBody` member); the
// partitioner, the packing and the solver hold pointers to this member and
// compare bodies by its address. All vectors are in the world frame unless
// said otherwise; inertia tensors are 3 rows of 4 reals.

// Bits of KdtKorBody::flags.
enum {
    kKdtKorBodyFastSpinAxis = 1,       // fastSpinAxis is in use
    kKdtKorBodyHasConstraints = 2,     // recomputed before each packing
    kKdtKorBodySphericalInertia = 4,
    kKdtKorBodyFrozen = 0x10,
    kKdtKorBodyKinematic = 0x20,
    // Set by the stepper once it has added the body's gyroscopic torque in a
    // step, so that a body set up in several partitions gets it once; cleared
    // when the partition's step finishes.
    kKdtKorBodyGyroscopicApplied = 0x40,
};

struct KdtKorBody {
    int tag;                          // 100 while the handle is valid, -1 once destroyed
    KaReal invMass;                   // 1 / mass (kg^-1)
    KaReal linearVelocityDamping;     // added to the mass by the stepper
    KaReal angularVelocityDamping;    // added to the inertia by the stepper
    int flags;                        // kKdtKorBody* bits
    KaVector3 force;                  // N, at the centre of mass; emptied once per step
    KaVector3 torque;                 // N m; emptied once per step
    KaReal worldInertia[3][4];        // kg m^2; [0][3] holds the mass
    KaReal worldInvInertia[3][4];     // [0][3] holds the inverse mass
    KaReal bodyInertia[3][4];         // in the centre-of-mass frame
    KaReal bodyInvInertia[3][4];
    KaVector3 linearVelocity;         // m/s, of the centre of mass
    KaVector3 angularVelocity;        // rad/s
    KaVector4 quaternion;             // (w, x, y, z) of the centre-of-mass frame
    KaVector3 linearAcceleration;     // m/s^2, set by the solver
    KaVector3 angularAcceleration;    // rad/s^2, set by the solver
    KaVector3 fastSpinAxis;           // unit axis in the centre-of-mass frame
    KaVector3 linearMomentum;         // start-of-step momenta, set by the solver
    KaVector3 angularMomentum;
    KaMatrix4 comTransform;           // centre-of-mass frame in world
    KaVector3 constraintForce;        // accumulated by the solver during a step
    KaVector3 constraintTorque;
    // Rotational stiffness of the joints that pull on the body (N m/rad,
    // world frame, symmetric, positive semi-definite). A joint force f that
    // acts at the lever arm r from the centre of mass gives the torque r x f;
    // turning the body by dtheta swings the arm to r + dtheta x r, and with f
    // held the torque changes by -((f.r) 1 - r f^T) dtheta. The part of f
    // along the arm, a pull (f.r > 0), makes that a spring holding the arm's
    // direction: K = (f.r)(1 - r r^T / |r|^2). The point rows of the joints
    // add the pulls of their last step's forces while a partition is packed
    // (pushes and sideways parts add nothing), the stepper reads K when it
    // sets the body up, and it is emptied with the force accumulators.
    KaReal tensionStiffness[3][4];
    // Sum over those pulls of K_j u_j (N m/s): each pull's stiffness times
    // the rate u_j (rad/s) at which the line it pulls along turns, from the
    // body's centre of mass to the other side's (or to the joint's point on
    // the world). The stepper turns the body against each pull relative to
    // that line. Gathered and emptied with tensionStiffness.
    KaVector3 tensionTurn;
    // The world inertia tensors as last computed and what they were computed
    // from (the first three rows of comTransform, bodyInertia, bodyInvInertia,
    // invMass, bit for bit): a body whose orientation and mass properties did
    // not change takes them from here instead of rotating the tensors again.
    KaReal inertiaRotation[12];
    KaReal inertiaBody[2][3][4];
    KaReal inertiaInvMass;
    KaReal inertiaResult[2][3][4];
    int inertiaSpherical;             // 0: nothing computed yet, else 1 + spherical
    // The stable model's effective inertia of the last step and its inverse
    // (3 x 3, row-major), kept so that an unchanged one is not inverted again.
    KaReal effectiveSource[9];
    KaReal effectiveInverse[9];
    int effectiveInverted;            // 0: none kept, 1: inverted, 2: singular
    int partition_index;              // partition of the body in the current step
    int solverGroup;                  // solver parameter group; -1: the world's own
};

#endif
