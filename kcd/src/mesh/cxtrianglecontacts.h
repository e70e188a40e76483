#ifndef CXTRIANGLECONTACTS_H
#define CXTRIANGLECONTACTS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/mesh/cxtriangle.h"

struct LokcBoxRefusedEdge; // the box generator's, kcd/src/primitives/ixtrianglegenerators.h

// Per-triangle contact wrappers. Each brings one source triangle (world
// coordinates, with its index and edge values; never changed) into the
// primitive's frame, runs the primitive's triangle contact generator and
// appends what it returns, in world coordinates, to the intersect result: at
// index contactCount, only while contactCount < contactMaxCount, with the
// source triangle's index as the first primitive index unless said
// otherwise. The world contact normal is added to the result's normal (which
// the owning pair test starts at zero and normalises afterwards). A
// degenerate source triangle (no area) gives no contact. Nothing is
// allocated or reported.

// Sphere of the radius centred at `centre` (world). One contact at most; a
// full result gives false and adds nothing to the result's normal.
bool AddSphereTriangleContact(LokcIntersectResult *result, const CxTriangle &source, KaReal radius,
                              const lsVec3 &centre, KaReal tolerance);
// Box of the half extents placed by boxTM. True when the generator found
// contact (also when no point found room; the normal is added then too).
// `refused` as the box generator takes it (an edge axis the edge's values
// refuse; null: such a triangle gives no contact).
bool AddBoxTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, const lsVec3 &halfExtents,
                            const lsTransform &boxTM, KaReal tolerance, LokcBoxRefusedEdge *refused = nullptr);
// Cylinder of the radius and half height placed by cylinderTM; the
// cylinder's edge cosine limit and its limit switch go to the generator.
bool AddCylinderTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, KaReal radius,
                                 KaReal halfHeight, const lsTransform &cylinderTM, KaReal tolerance,
                                 KaReal maxEdgeCosForEdgeContact, int cullContactAtFlatEdge);
// The lowest corner of the triangles that touched a plane: its height above
// the plane (m, negative below it), where it lies (world) and its triangle's
// index. A triangle wholly below the plane touches but gives no point; when
// every touching triangle does so, this corner is the deepest point of the
// shape and stands in for the points.
struct CxPlaneLowestCorner {
    bool found = false;
    KaReal height = 0;
    lsVec3 position{0, 0, 0};
    int index = 0;
};

// The plane z = 0 of planeTM against the triangle; every point carries the
// generator's one separation. The level is the generator's threshold. With
// `lowest`, a touching triangle's lowest corner replaces it when lower (or
// when none was found yet); the points appended are the same either way.
bool AddPlaneTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, const lsTransform &planeTM,
                              KaReal level, CxPlaneLowestCorner *lowest = nullptr);
// The lowest corner as the one contact a touching triangle with that single
// point would give: at the corner, with the plane's contact normal (the
// negated z axis of planeTM, as the triangle wrapper gives it), its height as
// separation, dims 2 (the plane's face, the triangle's vertex) and its
// triangle's index. False, adding nothing, without a corner or without room;
// the result's normal is left as it is (the touching triangles added theirs).
bool AddPlaneLowestCornerContact(LokcIntersectResult *result, const CxPlaneLowestCorner &lowest,
                                 const lsTransform &planeTM);

// Capsule of the radius and half length along the z axis of capsuleTM.
// Its end spheres (first primitive index -1 for the end at +h, +1 for the end
// at -h; second index the triangle's), then, unless both ends touch, the
// triangle's corners within the radius of the axis (dims 0), its free or
// convex edges against the axis (dims 257) and, when none of these touched,
// the axis piercing the face (separation -radius, dims 0); these carry first
// index 0 and the triangle's index second. The edge contacts respect
// contactMaxCount; the end, corner and axis contacts (at most four per call)
// may go up to contactMaxCount + spareSlots - 1: the caller's array must hold
// that many. True when a contact was appended; then the triangle's world
// normal is added to the result's normal (not when both ends touched).
// With lazyEdges the source's edge values are filled in when they are first
// read: by an end sphere's test past its plane test, or by the edge tests.
bool AddCapsuleTriangleContacts(LokcIntersectResult *result, const CxTriangle &source, KaReal radius,
                                KaReal halfLength, const lsTransform &capsuleTM, KaReal tolerance, int spareSlots,
                                const CxLazyEdgeValues *lazyEdges = nullptr);

// Contacts the capsule wrapper may append beyond the result's capacity in one
// call.
enum { kLokcCapsuleTriangleUncheckedContacts = 4 };

#endif
