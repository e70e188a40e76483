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
    // Checks of the placements across scales, needles and plates:
    kCheckMissedOverlap,           // no touch where the shapes overlap by more than 1 % of the smaller
    kCheckPositionOffSurface,      // a contact farther from a surface than |separation| + raise + 1e-6 x size
                                   // (raise: a convex pair's raise of every separation, else 0)
    kCheckResultNormal,            // a touch with contacts whose result normal is not a finite unit vector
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
    "the swapped pair's contacts are not mirrored",
    "no touch although overlapping by more than 1 % of the smaller shape",
    "a contact off the surfaces by more than its separation",
    "the result normal is not a finite unit vector"};

// `first` or `second` -1: any type.
struct PairException {
    int first, second; // geometry type ids, registered order
    int check;
    double share;      // of the placements of the pair kind
    const char *rule;
};

const int kAny = -1;

const PairException kPairExceptions[] = {
    // Pair tests that make contacts only where the shapes overlap (box-plane
    // and box-box: or exactly touch), so that a gap within the tolerance gets
    // no touch.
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
    // Convex contact generation: when no feature case makes a point, the
    // supports of both cores along the search's direction give one contact
    // where they meet on a line along it; supports apart across the direction
    // give the support point lying deepest in the other core, or failing that
    // a hull's vertex lying in it. What remains (counts of the scaled run's
    // 3 000 placements a kind; the plain run's 15 show none):
    // - x exactly 0 (the cores' distance equals the sum of the fatness radii
    //   to the last bit, bare boxes and cylinders meeting a hull whose
    //   distance the search finds exactly 0) reports touch without contacts
    //   on purpose: the shapes are apart or at most touch (the independent
    //   distance 1e-10 of the smaller shape and more), and a contact there
    //   would carry no depth;
    // - shapes touching or apart by 1e-10 of the smaller, whose supports lie
    //   apart across the direction and neither in the other core: there is
    //   no depth to give;
    // - five overlapping placements of 12 000 (needles and plates, two at one
    //   centre) in which no support point and no hull vertex lies in the
    //   other core: the shapes meet along crossing edges or a rounded hull's
    //   shell only, which the search's direction does not show.
    {kLokcGeometryConvex, kLokcGeometryConvex, kCheckTouchWithoutContacts, 0.002,
     "convex contact generation: supports apart across the search's direction and neither in the other core "
     "(2 overlapping needles, 1 touching): 3 in 3 000"},
    {kLokcGeometryBox, kLokcGeometryConvex, kCheckTouchWithoutContacts, 0.003,
     "convex contact generation: x exactly 0, touch without contacts on purpose, the shapes apart by 1e-10 of "
     "the smaller: 7 in 3 000"},
    {kLokcGeometryCapsule, kLokcGeometryConvex, kCheckTouchWithoutContacts, 0.001,
     "convex contact generation: supports apart across the search's direction and neither in the other core "
     "(1 overlapping at one centre, 1 touching): 2 in 3 000"},
    {kLokcGeometryCylinder, kLokcGeometryConvex, kCheckTouchWithoutContacts, 0.004,
     "convex contact generation: x exactly 0 or the cylinder's rim point or side line apart across the search's "
     "direction from the hull's support, neither in the other core (4 touching, 4 apart by 1e-10 of the "
     "smaller shape, 2 overlapping, one at one centre): 10 in 3 000"},
    {kLokcGeometryConvex, kAny, kCheckTouchWithoutContacts, 0.001,
     "convex contact generation: supports apart across the search's direction (as above; none in the other "
     "kinds' 3 000 placements, one allowed in the plain run's 15)"},
    {kAny, kLokcGeometryConvex, kCheckTouchWithoutContacts, 0.001,
     "convex contact generation: touch without contacts (as above)"},

    {kLokcGeometryCylinder, kLokcGeometryRGHeightField, kCheckNormalDeepens, 0.05,
     "height-field pairs, cylinder: the result normal is the sum of the normals of the triangles that made "
     "contacts, which need not free the deepest contact of a cylinder lying across a fold"},

    {kLokcGeometryTriangleMesh, kAny, kCheckNormalSide, 0.05,
     "triangle-mesh pairs: the result normal is the sum of the normals of the triangles that made contacts; "
     "across an edge of a closed mesh some contacts face away from it"},
    {kLokcGeometryTriangleMesh, kAny, kCheckNormalDeepens, 0.05,
     "triangle-mesh pairs: the result normal is the sum of the triangles' normals (as above), which need not "
     "free the deepest contact"},

    // Across scales, needles and plates (the scaled placements) no pair kind
    // is excused a missed overlap or a contact off the surfaces by more than
    // its separation (and a convex pair's raise).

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
