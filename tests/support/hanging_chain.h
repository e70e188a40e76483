#pragma once

// A chain of ball joints hanging straight down from the world's origin along
// -y, built a link at a time in an engine world.

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtworld.h"

namespace zktest {

// Link i (from 0 at the top): a body of the given mass (kg) and the
// spherical inertia of a rod of length link (m) centred (i + 1/2) link below
// the origin, enabled, and a ball joint at i link below the origin holding
// it to the link above (to the world for link 0), enabled. Returns the body.
inline LokdBodyID addHangingLink(LokdWorldID w, LokdBodyID above, int i, double link, double mass)
{
    LokdBodyID b = KdtBodyCreate(w);
    KdtBodySetMass(b, mass);
    KdtBodySetSphericalInertiaTensor(b, mass * link * link / 12);
    KdtBodySetPosition(b, 0, -(i + 0.5) * link, 0);
    KdtBodyEnable(b);
    LokdConstraintID c = KdtBSJointCreate(w);
    KdtConstraintSetBodies(c, b, above);
    KdtConstraintSetPosition(c, 0, -i * link, 0);
    KdtConstraintEnable(c);
    return b;
}

} // namespace zktest
