#ifndef PAIR_EXCEPTIONS_H
#define PAIR_EXCEPTIONS_H

// What the property test holds every pair test to, and the pair tests that
// behave otherwise on purpose: each entry names the pair kind (registered
// order), the check it may break, the largest share of placements that may
// break it, and the rule of that pair test that makes it so.

#include "kcd/src/frame/kcdgeometry.h"

namespace collisiontest {

enum {
    kCheckHello,                   // hello keeps the registered order
    kCheckContract,                // the contract checker, but for the side of the normals
    kCheckNormalSide,              // a contact normal points against the result normal
    kCheckTouchBeyondTolerance,    // touch although farther apart than the tolerance
    kCheckNoTouchWithinTolerance,  // no touch at a gap within the tolerance (touching included)
    kCheckNoTouchWhenPenetrating,  // no touch although the models overlap
    kCheckTouchWithoutContacts,    // touch with no contact although contacts were asked for
    kCheckNormalDeepens,           // moving model 1 along the result normal deepens the contact
    kCheckSwappedVerdict,          // the swapped pair decides otherwise
    kCheckSwappedContacts,         // the swapped pair's contacts are not the same or mirrored
    kCheckCount
};

const int kPlacementKinds = 5;

const char *const kCheckNames[kCheckCount] = {
    "hello changed the registered order",
    "contract broken",
    "a contact normal points against the result normal",
    "touch beyond the tolerance",
    "no touch within the tolerance",
    "no touch although overlapping",
    "touch without contacts",
    "the result normal deepens the contact",
    "the swapped pair decides otherwise",
    "the swapped pair's contacts are not mirrored"};

// `first` or `second` -1: any type.
struct PairException {
    int first, second; // geometry type ids, registered order
    int check;
    double share;      // of the placements of the pair kind
    const char *rule;
};

const int kAny = -1;

const PairException kPairExceptions[] = {
    // Pair tests that make contacts only where the shapes overlap, so that a
    // gap within the tolerance (or exact touching) gets no touch.
    {kLokcGeometryBox, kLokcGeometryPlane, kCheckNoTouchWithinTolerance, 1.0,
     "primitive pairs, box-plane: a box within the tolerance but not below the plane emits no point and "
     "reports no touch"},
    {kLokcGeometryBox, kLokcGeometryBox, kCheckNoTouchWithinTolerance, 1.0,
     "primitive pairs, box-box: boxes separated by a gap within the tolerance pass the axis test but yield "
     "no points and report no touch"},
    {kLokcGeometryBox, kLokcGeometryTriangleList, kCheckNoTouchWithinTolerance, 1.0,
     "primitive-versus-triangle generators: the box generator emits points only where box and triangle "
     "overlap"},
    {kLokcGeometryBox, kLokcGeometryRGHeightField, kCheckNoTouchWithinTolerance, 1.0,
     "height-field pairs, box: the box generator emits points only where box and triangle overlap"},
    {kLokcGeometrySphere, kLokcGeometryRGHeightField, kCheckNoTouchWithinTolerance, 1.0,
     "height-field pairs, sphere: the contact tolerance plays no part in this test"},
    {kLokcGeometryCapsule, kAny, kCheckNoTouchWithinTolerance, 1.0,
     "capsule pairs: capsule-sphere does not use the tolerance; capsule-plane, box and cylinder keep only "
     "points at least one hundredth as deep as the overlap, so a capsule within the tolerance of a shape "
     "without overlapping gets an empty result and touch 0"},
    {kAny, kLokcGeometryCapsule, kCheckNoTouchWithinTolerance, 1.0,
     "capsule pairs: contacts only where the shapes overlap (as above)"},
    {kLokcGeometryCylinder, kAny, kCheckNoTouchWithinTolerance, 1.0,
     "cylinder pairs: only points at least one hundredth as deep as the deepest overlap become contacts, "
     "so a pair that merely lies within the tolerance gets no contact; against triangles the generator "
     "gets the tolerance divided by 1000"},
    {kAny, kLokcGeometryCylinder, kCheckNoTouchWithinTolerance, 1.0,
     "cylinder pairs: contacts only where the shapes overlap (as above)"},
    {kLokcGeometryCone, kAny, kCheckNoTouchWithinTolerance, 1.0,
     "cone pairs: cone-sphere and cone-plane do not use the contact tolerance; cone-box, cone-cone and "
     "cone-cylinder answer the overlap of the two shapes"},
    {kLokcGeometryConvex, kAny, kCheckNoTouchWithinTolerance, 1.0,
     "convex pairs: the GJK step does not read the tolerance; convex-plane uses none and needs the convex "
     "0.001 below the plane (its separation is d - support + 0.001)"},
    {kAny, kLokcGeometryConvex, kCheckNoTouchWithinTolerance, 1.0,
     "convex pairs: the GJK step does not read the tolerance"},
    {kLokcGeometryTriangleMesh, kAny, kCheckNoTouchWithinTolerance, 1.0,
     "triangle-mesh pairs: every triangle wrapper gets the tolerance 1e-14, the models' tolerances are not "
     "read; mesh against mesh decides by triangle overlap"},
    {kLokcGeometryComposite, kAny, kCheckNoTouchWithinTolerance, 1.0,
     "composite pair test: an element is tested only when its cached bounds overlap the other model's, "
     "which leave the tolerance out"},

    // Touch without contacts.
    {kLokcGeometryCone, kLokcGeometryBox, kCheckTouchWithoutContacts, 1.0,
     "cone pairs: cone-box reports the overlap of the two shapes and no contacts"},
    {kLokcGeometryCone, kLokcGeometryCone, kCheckTouchWithoutContacts, 1.0,
     "cone pairs: cone-cone reports the overlap and no contacts"},
    {kLokcGeometryCone, kLokcGeometryCylinder, kCheckTouchWithoutContacts, 1.0,
     "cone pairs: cone-cylinder reports the overlap and no contacts"},
    {kLokcGeometryConvex, kAny, kCheckTouchWithoutContacts, 0.25,
     "convex contact generation: a zero closest-point distance gives touch without contacts, and features "
     "matching no case give no contact while the touch flag stays true"},
    {kAny, kLokcGeometryConvex, kCheckTouchWithoutContacts, 0.25,
     "convex contact generation: touch without contacts (as above)"},

    // Overlaps the Parts' methods miss, kept on purpose.
    {kLokcGeometryConvex, kAny, kCheckNoTouchWhenPenetrating, 0.1,
     "convex contact generation: a zero GJK direction with zero distance gives no touch"},
    {kAny, kLokcGeometryConvex, kCheckNoTouchWhenPenetrating, 0.1,
     "convex contact generation: a zero GJK direction with zero distance gives no touch"},
    {kLokcGeometryCylinder, kLokcGeometryCylinder, kCheckNoTouchWhenPenetrating, 0.1,
     "cylinder pairs: contacts come only from the cap diameters and side lines of the axis of least "
     "penetration that reach the other cylinder, and only points at least one hundredth as deep as that "
     "axis' overlap count, so overlapping cylinders whose lines give no such point get no contact"},
    {kLokcGeometryCylinder, kLokcGeometryCylinder, kCheckSwappedVerdict, 0.05,
     "cylinder pairs: the candidate axes are tried in a fixed order, the first model's first, so the two "
     "orders may choose different axes, and one of them may give no contact (as above)"},
    {kLokcGeometryCylinder, kLokcGeometryCapsule, kCheckNoTouchWhenPenetrating, 0.1,
     "capsule pairs: a capsule parallel to a cylinder and longer than it, pressed into its side, gets no "
     "contact"},
    {kLokcGeometryCylinder, kLokcGeometryRGHeightField, kCheckNoTouchWhenPenetrating, 0.1,
     "height-field pairs, cylinder: the cell triangles' inner edges count as flat and carry no edge contact, "
     "so a cylinder that reaches the surface only across a ridge gets no contact"},
    {kLokcGeometryCapsule, kLokcGeometryRGHeightField, kCheckNoTouchWhenPenetrating, 0.02,
     "height-field pairs, capsule: every cell triangle's edges count as flat and carry no edge contact, so a "
     "capsule that reaches the surface only across a ridge, with its end points above the surface and no "
     "corner within reach, gets no contact"},
    {kLokcGeometryCapsule, kLokcGeometryRGHeightField, kCheckNormalDeepens, 0.02,
     "height-field pairs, capsule: when an end's lowest point lies below the surface no contact is reported "
     "deeper than that end point, so a deeper triangle contact shows its depth once the end point leaves the "
     "surface"},
    {kLokcGeometryCapsule, kLokcGeometryTriangleList, kCheckNoTouchWhenPenetrating, 0.2,
     "capsule against a triangle list: a triangle is tested only while the result has at least five free "
     "slots, so a result that holds fewer than five contacts gets no contact and touch 0"},

    {kLokcGeometryCapsule, kLokcGeometryPlane, kCheckNormalDeepens, 0.02,
     "capsule pairs, capsule-plane: points are kept in order, the +h end's first, while the result has room, "
     "so a result too small for both ends holds the upper end's shallower points; once that end leaves the "
     "plane the deeper end shows"},
    {kLokcGeometryCylinder, kLokcGeometryRGHeightField, kCheckNormalDeepens, 0.05,
     "height-field pairs, cylinder: the result normal is the sum of the normals of the triangles that made "
     "contacts, which need not free the deepest contact of a cylinder lying across a fold"},

    {kLokcGeometryTriangleMesh, kAny, kCheckNormalSide, 0.05,
     "triangle-mesh pairs: the result normal is the sum of the normals of the triangles that made contacts; "
     "across an edge of a closed mesh some contacts face away from it"},
    {kLokcGeometryTriangleMesh, kAny, kCheckNormalDeepens, 0.05,
     "triangle-mesh pairs: the result normal is the sum of the triangles' normals (as above), which need not "
     "free the deepest contact"},
    {kLokcGeometryTriangleMesh, kLokcGeometryTriangleMesh, kCheckNoTouchWhenPenetrating, 0.05,
     "triangle-mesh pairs with triangle meshes: small meshes take one normal from a plane through the contact "
     "positions, and when three or more positions lie on one line there is no plane: the result is cleared and "
     "the pair is not touching"},

    // Order-dependent contact generation.
    {kLokcGeometryCylinder, kLokcGeometryCylinder, kCheckSwappedContacts, 0.2,
     "cylinder pairs: the first axis wins ties and the contact points come from the features of the "
     "chosen axis, so the two orders give mirrored normals with depths from different features"},
};

// The exception of a pair kind for a check; a composite pair takes the rules
// of its elements' pairs (the composite test runs them), and an element pair
// without a pair test gives no touch.
inline const PairException *findException(int first, int second, int check)
{
    for (const PairException &e : kPairExceptions)
        if ((e.first == first || e.first == kAny) && (e.second == second || e.second == kAny) && e.check == check)
            return &e;
    return nullptr;
}

} // namespace collisiontest

#endif
