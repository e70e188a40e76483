#ifndef IXCAPSULESPHERE_H
#define IXCAPSULESPHERE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"

// The capsule-sphere pair (model 1 the capsule, model 2 the sphere). A
// capsule is the segment from (0, 0, -h) to (0, 0, +h) of its frame swept by
// a sphere of radius r: a cylindrical core and two end spheres. Its primitive
// indices: -1 the end at -h, +1 the end at +h, 0 the side. Lengths in metres.

// The sphere of radius rho centred at p (capsule frame) against the capsule
// (r, h). False when they do not overlap or touch (distance from the axis
// segment above r + rho); the tolerance is not used. Otherwise: separation
// (distance - r - rho), normal (unit, from the sphere towards the capsule's
// axis), position p + rho normal (the sphere's point deepest towards the
// capsule), dims 0x0301 and the capsule's primitive index of the feature.
// A centre within 0.001 rho of the axis segment, where that direction is
// unreliable, is treated as lying just beyond it in a fixed direction: off an
// end point along the axis (normal (0, 0, -1) at +h, (0, 0, +1) at -h), off
// the side along +x (normal (-1, 0, 0)), so a sphere sunk that deep still gets
// its contact.
bool OverlapCapsuleSphere(double &separation, lsVec3 &normal, lsVec3 &position, short &dims,
                          const double &tolerance, const double &r, const double &h, const double &rho,
                          const lsVec3 &p, int &primitiveIndex);

// The side case of OverlapCapsuleSphere alone: false when |p.z| >= h.
bool OverlapCapsuleSphereSide(double &separation, lsVec3 &normal, lsVec3 &position, short &dims,
                              const double &tolerance, const double &r, const double &h, const double &rho,
                              const lsVec3 &p);

// How deep the point p lies inside the capsule of radius r about the segment
// from c - h a to c + h a (a unit; all in one frame, metres): r less p's
// distance from the segment, 0 or below outside.
inline double LokcDepthInCapsule(const lsVec3 &p, const lsVec3 &c, const lsVec3 &a, double r, double h)
{
    const lsVec3 w = p - c;
    double t = w.dot(a);
    t = t < -h ? -h : (t > h ? h : t);
    return r - (w - a * t).norm();
}

// One contact from OverlapCapsuleSphere carried to the world, written
// straight into the result (no reduction); its first primitive index is the
// capsule's feature, its second 0. With groups asked for, group 0 holds it
// (surface pi rho^2, or the patch of LokcSpherePatchArea when the sphere is
// sunk deeper than its radius). Returns touch; 0 contacts wanted touches
// without contacts; a result without room is warning 27 and touches without
// contacts. A pair without request is fatal error 23 ("CapsuleSphere") in
// the debug configuration.
int LokcCapsuleSphereIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// The generic safe time with the boxes (r, r, h + r) and (rho, rho, rho).
int LokcCapsuleSphereSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
// Enters (Capsule, Sphere) with the intersect, LokcPathIntersectBySafeTime and
// the safe time. Returns 1.
int LokcCapsuleSphereRegister(void);

#endif
