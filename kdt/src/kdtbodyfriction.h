#ifndef KDTBODYFRICTION_H
#define KDTBODYFRICTION_H

#include "kdt/src/kdttypes.h"

// Friction-direction callbacks of bodies (LokdFrictionDirectionCallback). The
// class layer installs one on a body with KdtBodySetFrictionDirectionCallback,
// whose data is a body-frame vector a (3 reals, e.g. a wheel's spin axis), and
// calls it with the body and the first contact of a pair's chain after making
// the contacts. Each walks the chain (LokdContactGetNext) and gives every
// contact whose normal is far enough from a (|d|^2 > 0.1) the unit principal
// friction direction d / |d| with LokdContactSetDirection; other contacts keep
// theirs. A null body, null data or null contact does nothing.

// d = normal x a_world: across the axis (the rolling direction of a wheel).
void KdtBodyFrictionDirectionAcross(LokdBodyID body, LokdConstraintID firstContact);
// d = normal x (normal x a_world): along the axis, projected onto the contact
// plane (pointing against a's tangential part).
void KdtBodyFrictionDirectionAlong(LokdBodyID body, LokdConstraintID firstContact);

#endif
