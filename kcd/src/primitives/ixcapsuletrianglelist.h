#ifndef IXCAPSULETRIANGLELIST_H
#define IXCAPSULETRIANGLELIST_H

#include "kcd/src/frame/kcdinteractions.h"

// The capsule (first model) against a triangle list (second). The list's box
// generator delivers the user triangles near the capsule's bounds in the
// list's frame; each goes through the capsule's per-triangle contacts
// (AddCapsuleTriangleContacts), which write straight into the result. A
// triangle is started only while at least five result slots are free (the
// per-triangle routine may append four contacts past its capacity check).
// A request contactMaxCount of 0 ends the test at the first triangle with
// contact (touch, no contacts); more contacts than the request asks for are
// reduced in place. Returns the touch flag.
int LokcCapsuleTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result);

// Registers (Capsule, TriangleList) with the intersect function only; 1.
int LokcCapsuleTriangleListRegister(void);

#endif
