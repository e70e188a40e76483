#ifndef IXCAPSULETRIANGLELIST_H
#define IXCAPSULETRIANGLELIST_H

#include "kcd/src/frame/kcdinteractions.h"

// The capsule (first model) against a triangle list (second). The list's box
// generator delivers the user triangles near the capsule's bounds in the
// list's frame; each goes through the capsule's per-triangle contacts
// (AddCapsuleTriangleContacts) into a raw buffer of 64 contacts (with room
// for the four the per-triangle routine may append past its capacity check),
// so a result of any capacity gets the contacts of every triangle that fits.
// A request contactMaxCount of 0 ends the test at the first triangle with
// contact (touch, no contacts). Raw contacts that fit the result are copied
// and reduced in place when the request asks for fewer; more than fit are
// reduced into it (the deepest always kept). Returns the touch flag.
int LokcCapsuleTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Registers (Capsule, TriangleList) with the intersect function only; 1.
int LokcCapsuleTriangleListRegister(void);

#endif
