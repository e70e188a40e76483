/*
 * Checks the primitive geometry types (plane, sphere, box, cylinder, cone, capsule, triangle list)
 * through the generic geometry calls and their own accessors: registered ids and names, stored
 * sizes, world bounds under rotations and translations, support points, bounding spheres and mass
 * properties. Small helpers fetch bounds and mass into structs so each test compares numbers
 * worked out by hand. The round solids' mass is also compared against a slice integration. Random
 * rigid transforms tie bounds to support points. The last tests cover null transforms, sizes that
 * are never validated and creation when allocation fails.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdprimitives.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_primitives {

namespace {

using kcdtest::GeometryPtr;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PrimitiveTest;
using kcdtest::identity;
using kcdtest::rotationAbout;

// Pi written out in full, used for the quarter, half and eighth turns below.
const double kPi = 3.141592653589793;
// cos 45 degrees (equal to sin 45 degrees), so the expected extents of solids tilted by pi/4 can
// be written exactly.
const double kSqrtHalf = std::sqrt(0.5);

// One world box as the library returns it: min and max corners plus the same numbers in an
// interval array laid out per axis as (min, max).
struct Bounds {
    KaVector3 min, max;
    LokcInterval interval;
};

// Passes tm straight through; the plane test hands it nullptr, and so does the null-transform
// test, which calls the library directly.
Bounds boundsOf(LokcGeometry *g, const KaReal *tm)
{
    Bounds b;
    LokcGeometryGetAABB(g, tm, b.min, b.max, b.interval);
    return b;
}

// Min and max may differ from the hand values by the tolerance, but the interval must repeat them
// bit for bit: its entries 2i and 2i+1 are min and max of axis i.
void expectBounds(const Bounds &b, const double (&lo)[3], const double (&hi)[3], double tolerance)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b.min[i], lo[i], tolerance) << "min " << i;
        EXPECT_NEAR(b.max[i], hi[i], tolerance) << "max " << i;
        EXPECT_EQ(b.interval[2 * i], b.min[i]);
        EXPECT_EQ(b.interval[2 * i + 1], b.max[i]);
    }
}

// The results of one mass query: a 4x4 centre-of-mass frame, a row-major 3x3 inertia that the box
// and sphere figures show is per unit mass, the volume, and the call's status.
struct MassProperties {
    KaMatrix4 com;
    KaReal inertia[9];
    KaReal volume;
    int16_t result;
};

MassProperties massOf(LokcGeometry *g)
{
    MassProperties m;
    m.result = LokcGeometryGetMassProperties(g, m.com, m.inertia, &m.volume);
    return m;
}

// Holds a successful query (status 1) to an inertia that is diagonal within the tolerance.
void expectDiagonal(const MassProperties &m, double xx, double yy, double zz, double tolerance)
{
    EXPECT_EQ(m.result, 1);
    const double diagonal[3] = {xx, yy, zz};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.inertia[3 * i + j], i == j ? diagonal[i] : 0, tolerance) << i << "," << j;
    // In a row-major 4x4, entries 0, 5, 10 and 15 (k % 5 == 0) form the diagonal, so this demands
    // an exactly identity frame: centroid at the origin, axes unrotated.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m.com[k], k % 5 == 0 ? 1 : 0) << k;
}

// Each type's id is fixed, 0 to 6, and the seven types are the only ones registered, so id 7 must
// be unknown.
TEST_F(PrimitiveTest, RegistrationGivesEachTypeItsFixedIdAndName)
{
    const struct {
        int16_t (*typeId)();
        int id;
        const char *name;
    } types[] = {{LokcPlaneGetTypeId, 0, "Plane"},         {LokcSphereGetTypeId, 1, "Sphere"},
                 {LokcBoxGetTypeId, 2, "Box"},             {LokcCylinderGetTypeId, 3, "Cylinder"},
                 {LokcConeGetTypeId, 4, "Cone"},           {LokcTriangleListGetTypeId, 5, "TriangleList"},
                 {LokcCapsuleGetTypeId, 6, "Capsule"}};
    for (const auto &t : types) {
        EXPECT_EQ(t.typeId(), t.id);
        EXPECT_STREQ(LokcGeometryTypeGetName(t.id), t.name);
    }
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 7);
    EXPECT_FALSE(LokcGeometryTypeIsRegistered(7));
}

// The box is created with full sizes 2, 4 and 6 and keeps half of each. Bounding radius sqrt(1 + 4
// + 9) = sqrt 14. Volume 2 * 4 * 6 = 48. Per unit mass Ixx = (4^2 + 6^2) / 12 = 13/3, Iyy = (2^2 +
// 6^2) / 12 = 10/3, Izz = (2^2 + 4^2) / 12 = 5/3.
TEST_F(PrimitiveTest, BoxStoresHalfExtentsAndHasTheSolidBoxMass)
{
    GeometryPtr box(LokcBoxCreate(2, 4, 6));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->mID, 2);
    const KaReal *radii = LokcBoxGetRadii(box.get());
    EXPECT_EQ(radii[0], 1);
    EXPECT_EQ(radii[1], 2);
    EXPECT_EQ(radii[2], 3);
    EXPECT_DOUBLE_EQ(LokcBoxGetBoundingRadius(box.get()), std::sqrt(14.0));
    KaReal dx, dy, dz;
    LokcBoxGetDimensions(box.get(), &dx, &dy, &dz);
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, 4);
    EXPECT_EQ(dz, 6);

    MassProperties m = massOf(box.get());
    EXPECT_EQ(m.volume, 48);
    expectDiagonal(m, 13.0 / 3, 10.0 / 3, 5.0 / 3, 1e-15);

    KaVector3 centre;
    KaReal radius;
    LokcGeometryGetBSphere(box.get(), centre, &radius);
    // Only the sum of the centre's coordinates is checked, not each one.
    EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
    EXPECT_DOUBLE_EQ(radius, std::sqrt(14.0));
}

// After the quarter turn the half extents 1, 2, 3 act as 2, 1, 3, about the translation (10, 20,
// 30): x 8..12, y 19..21, z 27..33. The XY bounds put min x at index 0 and max y at index 3.
TEST_F(PrimitiveTest, BoxTurnedAQuarterAboutZSwapsItsXAndYExtents)
{
    GeometryPtr box(LokcBoxCreate(2, 4, 6));
    KaMatrix4 tm;
    rotationAbout(tm, 0, 0, 1, kPi / 2, 10, 20, 30);
    expectBounds(boundsOf(box.get(), tm), {8, 19, 27}, {12, 21, 33}, 1e-12);
    KaReal xy[4];
    LokcGeometryGetXYBounds(box.get(), tm, xy);
    EXPECT_NEAR(xy[0], 8, 1e-12);
    EXPECT_NEAR(xy[3], 21, 1e-12);
}

// A zero direction component picks 0 on that axis, not a corner, and each nonzero one picks the
// half extent of its sign; so (1, -1, 0) gives the mid-edge point (1, -2, 0). Under the identity,
// local and world support must agree exactly.
TEST_F(PrimitiveTest, BoxSupportWithAZeroComponentLiesMidFace)
{
    GeometryPtr box(LokcBoxCreate(2, 4, 6));
    const struct {
        KaVector3 direction;
        double point[3];
    } cases[] = {{{1, 0, 0}, {1, 0, 0}}, {{0, -1, 0}, {0, -2, 0}}, {{1, -1, 0}, {1, -2, 0}}, {{-1, 1, 1}, {-1, 2, 3}}};
    KaMatrix4 tm;
    identity(tm);
    for (const auto &c : cases) {
        KaVector3 local, world;
        LokcBoxGetLocalExtremePoint(box.get(), c.direction, local);
        LokcGeometryGetExtremePoint(box.get(), tm, c.direction, world);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(local[i], c.point[i]);
            EXPECT_EQ(world[i], c.point[i]);
        }
    }
}

// Unit ball: volume 4/3 pi and inertia 2/5 r^2 = 0.4 per unit mass, both matched exactly. At
// radius 2 the one-radian turn about x leaves the box at (1, 2, 3) plus or minus 2 on each axis,
// so bounds are checked with no tolerance.
TEST_F(PrimitiveTest, SphereHasTheSolidBallMassAndBoundsAboutItsCentre)
{
    GeometryPtr sphere(LokcSphereCreate(1));
    ASSERT_NE(sphere, nullptr);
    MassProperties m = massOf(sphere.get());
    EXPECT_EQ(m.volume, 4.1887902047863905);
    expectDiagonal(m, 0.4, 0.4, 0.4, 0);

    LokcSphereSetRadius(sphere.get(), 2);
    EXPECT_EQ(LokcSphereGetRadius(sphere.get()), 2);
    KaMatrix4 tm;
    rotationAbout(tm, 1, 0, 0, 1.0, 1, 2, 3);
    expectBounds(boundsOf(sphere.get(), tm), {-1, 0, 1}, {3, 4, 5}, 0);
    KaReal xy[4];
    LokcGeometryGetXYBounds(sphere.get(), tm, xy);
    EXPECT_EQ(xy[0], -1);
    EXPECT_EQ(xy[3], 4);
}

// The plane's local normal is +z and its solid side lies below it. Bounds are finite only on the
// side the normal points along, and only when the normal is axis-aligned: +z at height 5 caps max
// z, -z caps min z, +x at x = 3 caps max x, and a 45-degree normal leaves all six unbounded.
// Unlike the other types it takes a null transform, treated as the identity.
TEST_F(PrimitiveTest, PlaneBoundsAreCutOnlyAlongAnAxisAlignedNormal)
{
    GeometryPtr plane(LokcPlaneCreate());
    ASSERT_NE(plane, nullptr);
    const double inf = DBL_MAX;
    KaMatrix4 up, down, tilted, sideways;
    identity(up);
    up[14] = 5;
    rotationAbout(down, 1, 0, 0, kPi, 0, 0, 5);        // normal -z
    rotationAbout(tilted, 0, 1, 0, kPi / 4, 0, 0, 5);  // normal 45 degrees from z
    rotationAbout(sideways, 0, 1, 0, kPi / 2, 3, 0, 0); // normal +x
    expectBounds(boundsOf(plane.get(), up), {-inf, -inf, -inf}, {inf, inf, 5}, 0);
    expectBounds(boundsOf(plane.get(), down), {-inf, -inf, 5}, {inf, inf, inf}, 0);
    expectBounds(boundsOf(plane.get(), tilted), {-inf, -inf, -inf}, {inf, inf, inf}, 0);
    expectBounds(boundsOf(plane.get(), sideways), {-inf, -inf, -inf}, {3, inf, inf}, 0);
    expectBounds(boundsOf(plane.get(), nullptr), {-inf, -inf, -inf}, {inf, inf, 0}, 0);

    const KaVector3 below = {0, 0, -2};
    // Signed distance: (0, 0, -2) lies 2 below the untransformed plane, and 7 below it once the
    // plane is raised to z = 5.
    EXPECT_EQ(LokcPlaneGetDistanceToPoint(plane.get(), nullptr, below), -2);
    EXPECT_EQ(LokcPlaneGetDistanceToPoint(plane.get(), up, below), -7);
    KaVector3 n;
    LokcPlaneGetNormal(plane.get(), nullptr, n);
    EXPECT_EQ(n[2], 1);

    // The plane reports volume 1, unit inertia and a DBL_MAX bounding radius rather than any real
    // mass.
    MassProperties m = massOf(plane.get());
    EXPECT_EQ(m.volume, 1);
    expectDiagonal(m, 1, 1, 1, 0);
    KaVector3 centre;
    KaReal radius;
    LokcGeometryGetBSphere(plane.get(), centre, &radius);
    EXPECT_EQ(radius, DBL_MAX);

    // Along the normal the support is the plane's origin; otherwise it runs off
    // to the largest double.
    const KaVector3 alongNormal = {0, 0, 1}, across = {1, 0, 0};
    KaVector3 point;
    LokcGeometryGetExtremePoint(plane.get(), up, alongNormal, point);
    EXPECT_EQ(point[2], 5);
    LokcGeometryGetExtremePoint(plane.get(), up, across, point);
    EXPECT_EQ(point[0], DBL_MAX);
}

TEST_F(PrimitiveTest, CylinderBoundsAreItsExactBoxAtAnyTilt)
{
    // Created with radius 1 and height 2, so half height 1 and bounding radius sqrt(1^2 + 1^2).
    // The edge-contact cosine and flat-edge culling are checked at their values on creation.
    GeometryPtr cylinder(LokcCylinderCreate(1, 2));
    ASSERT_NE(cylinder, nullptr);
    EXPECT_EQ(LokcCylinderGetHalfHeight(cylinder.get()), 1);
    EXPECT_EQ(LokcCylinderGetHeight(cylinder.get()), 2);
    EXPECT_DOUBLE_EQ(LokcCylinderGetBoundingRadius(cylinder.get()), std::sqrt(2.0));
    EXPECT_EQ(LokcCylinderGetMaxEdgeCosForEdgeContact(cylinder.get()), 0.9999999);
    EXPECT_EQ(static_cast<LokcCylinder *>(cylinder.get())->CullContactAtFlatEdge, 1);

    KaMatrix4 upright, lying, tilted;
    identity(upright);
    rotationAbout(lying, 0, 1, 0, kPi / 2);
    rotationAbout(tilted, 0, 1, 0, kPi / 4);
    expectBounds(boundsOf(cylinder.get(), upright), {-1, -1, -1}, {1, 1, 1}, 1e-15);
    expectBounds(boundsOf(cylinder.get(), lying), {-1, -1, -1}, {1, 1, 1}, 1e-15);
    // Tilted 45 degrees about y, the x and z extents are half * sin 45 + r * cos 45 = 2 sqrt(1/2),
    // exact rather than the looser box of the rotated 1x1x1 box; y stays at the radius 1.
    const double e = 2 * kSqrtHalf;
    expectBounds(boundsOf(cylinder.get(), tilted), {-e, -1, -e}, {e, 1, e}, 1e-15);

    // Height 6 and radius 4 give half height 3, so the bounding radius is sqrt(3^2 + 4^2) = 5
    // exactly.
    LokcCylinderSetHeight(cylinder.get(), 6);
    LokcCylinderSetRadius(cylinder.get(), 4);
    EXPECT_EQ(LokcCylinderGetBoundingRadius(cylinder.get()), 5);
}

// Directions along the axis give a cap centre. Directions across it give a rim point, and of the
// two tied rims the upper cap (z = +1) is chosen.
TEST_F(PrimitiveTest, CylinderSupportIsACapCentreAlongTheAxisAndAnUpperRimPointAcrossIt)
{
    GeometryPtr cylinder(LokcCylinderCreate(1, 2));
    KaMatrix4 tm;
    identity(tm);
    const struct {
        KaVector3 direction;
        double point[3];
    } cases[] = {{{0, 0, 1}, {0, 0, 1}}, {{0, 0, -1}, {0, 0, -1}}, {{1, 0, 0}, {1, 0, 1}}, {{0, -1, 0}, {0, -1, 1}}};
    for (const auto &c : cases) {
        KaVector3 world, local;
        LokcGeometryGetExtremePoint(cylinder.get(), tm, c.direction, world);
        LokcCylinderGetLocalExtremePoint(cylinder.get(), c.direction, local);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(world[i], c.point[i], 1e-15);
            EXPECT_NEAR(local[i], c.point[i], 1e-15);
        }
    }
    KaVector3 first, second;
    // A quarter turn about y carries local +z onto +x, so the first cap centre lands at 5 + 1 = 6
    // and the second at 5 - 1 = 4.
    rotationAbout(tm, 0, 1, 0, kPi / 2, 5, 0, 0); // axis along x
    LokcCylinderGetCapCentres(cylinder.get(), tm, first, second);
    EXPECT_NEAR(first[0], 6, 1e-15);
    EXPECT_NEAR(second[0], 4, 1e-15);
}

TEST_F(PrimitiveTest, ConeKeepsItsCentreOfMassAtTheOrigin)
{
    // Height 4 and radius 3. The origin sits at the centroid, a quarter of the height above the
    // base, so the apex is 3 above and the base 1 below. Slant sqrt(16 + 9) = 5 gives sin of the
    // half angle 3 / 5.
    GeometryPtr cone(LokcConeCreate(4, 3));
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(LokcConeGetApexDistance(cone.get()), 3);
    EXPECT_EQ(LokcConeGetBaseDistance(cone.get()), 1);
    EXPECT_EQ(LokcConeGetHeight(cone.get()), 4);
    EXPECT_EQ(LokcConeGetRadius(cone.get()), 3);
    EXPECT_DOUBLE_EQ(static_cast<LokcCone *>(cone.get())->mSinHalfAngle, 0.6);

    KaVector3 centre;
    KaReal radius;
    LokcGeometryGetBSphere(cone.get(), centre, &radius);
    // The bounding sphere passes through the apex (0, 0, 3) and the base rim (3, 0, -1): (3 - c)^2
    // = 9 + (c + 1)^2 gives c = -1/8, radius 3.125.
    EXPECT_EQ(centre[2], -0.125);
    EXPECT_EQ(radius, 3.125);

    MassProperties m = massOf(cone.get());
    // Volume pi * 9 * 4 / 3 = 12 pi. About the axis 3/10 r^2 = 2.7; across it, about the centroid,
    // 3/20 r^2 + 3/80 h^2 = 1.35 + 0.6 = 1.95.
    EXPECT_DOUBLE_EQ(m.volume, 37.69911184307752);
    expectDiagonal(m, 1.95, 1.95, 2.7, 1e-14);

    KaMatrix4 tm;
    identity(tm);
    const struct {
        KaVector3 direction;
        double point[3];
    } cases[] = {{{0, 0, 1}, {0, 0, 3}}, {{0, 0, -1}, {0, 0, -1}}, {{1, 0, 0}, {3, 0, -1}}};
    for (const auto &c : cases) {
        KaVector3 point;
        LokcGeometryGetExtremePoint(cone.get(), tm, c.direction, point);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(point[i], c.point[i]);
    }

    // Without height the cone is a disc: the apex is never the support.
    GeometryPtr flat(LokcConeCreate(0, 1));
    // With zero height the slant equals the radius, so the half angle's sine is exactly 1.
    EXPECT_EQ(static_cast<LokcCone *>(flat.get())->mSinHalfAngle, 1);
    KaVector3 point;
    const KaVector3 up = {0, 0, 1};
    LokcGeometryGetExtremePoint(flat.get(), tm, up, point);
    EXPECT_EQ(point[2], 0);
}

TEST_F(PrimitiveTest, CapsuleBoundsAreThoseOfItsEnclosingCylinder)
{
    // Radius 1 and length 2 of the core segment, so half length 1 and bounding radius 1 + 1.
    GeometryPtr capsule(LokcCapsuleCreate(1, 2));
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(LokcCapsuleGetHalfLength(capsule.get()), 1);
    EXPECT_EQ(LokcCapsuleGetLength(capsule.get()), 2);
    EXPECT_EQ(LokcCapsuleGetBoundingRadius(capsule.get()), 2);

    KaMatrix4 upright, tilted;
    identity(upright);
    rotationAbout(tilted, 0, 1, 0, kPi / 4);
    expectBounds(boundsOf(capsule.get(), upright), {-1, -1, -2}, {1, 1, 2}, 1e-15);
    // Its own box would reach sqrt(1/2) + 1 in x; the enclosing cylinder's
    // reaches 2 sqrt(1/2) + sqrt(1/2).
    const double e = 3 * kSqrtHalf;
    expectBounds(boundsOf(capsule.get(), tilted), {-e, -1, -e}, {e, 1, e}, 1e-15);

    KaVector3 point;
    // The zero direction yields the upper core end (z = 1) without any radius added, while the
    // unnormalised (0, 0, -2) still yields the true bottom tip at -2, the direction's length
    // playing no part.
    const KaVector3 zero = {0, 0, 0}, down = {0, 0, -2};
    LokcCapsuleGetLocalExtremePoint(capsule.get(), zero, point);
    EXPECT_EQ(point[2], 1);
    LokcCapsuleGetLocalExtremePoint(capsule.get(), down, point);
    EXPECT_EQ(point[2], -2);
    KaVector3 first, second;
    // The axis tips include the end radius: 1 + 1 above and below.
    LokcCapsuleGetAxisTips(capsule.get(), upright, first, second);
    EXPECT_EQ(first[2], 2);
    EXPECT_EQ(second[2], -2);
}

// Mass properties against an independent integration: the solid is cut into
// thin discs along its axis, a disc of radius rho at height z adding
// pi rho^2 dz of volume, rho^2 / 2 per unit mass about the axis and
// rho^2 / 4 + z^2 across it.
struct Integrated {
    // Volume, plus the second moments per unit mass across and about the axis. Across is taken
    // about z = 0, so the slices must be placed with the solid's centroid at the origin, as the
    // cone's -1..3 span is.
    double volume, across, axial;
};

// Midpoint rule over 200000 slices: each slice is sampled at its centre, and the sums are divided
// by the volume at the end to give per unit mass figures.
Integrated integrateSlices(double zLow, double zHigh, const std::function<double(double)> &rho)
{
    const int n = 200000;
    const double dz = (zHigh - zLow) / n;
    double volume = 0, across = 0, axial = 0;
    for (int k = 0; k < n; ++k) {
        const double z = zLow + (k + 0.5) * dz;
        const double r2 = rho(z) * rho(z);
        const double dv = kPi * r2 * dz;
        volume += dv;
        across += dv * (r2 / 4 + z * z);
        axial += dv * r2 / 2;
    }
    return {volume, across / volume, axial / volume};
}

TEST_F(PrimitiveTest, RoundSolidsHaveTheMassPropertiesOfTheirShape)
{
    // Odd sizes such as 0.7 and 1.3 keep a formula that only holds for round numbers from passing
    // by chance.
    const double r = 0.7, halfLength = 1.3;
    GeometryPtr cylinder(LokcCylinderCreate(r, 2 * halfLength));
    GeometryPtr cone(LokcConeCreate(4, 3));
    GeometryPtr capsule(LokcCapsuleCreate(r, 2 * halfLength));
    const struct {
        LokcGeometry *g;
        Integrated expected;
    } cases[] = {
        {cylinder.get(), integrateSlices(-halfLength, halfLength, [&](double) { return r; })},
        {cone.get(), integrateSlices(-1, 3, [](double z) { return 3 * (3 - z) / 4; })},
        // The whole capsule, its hemispherical ends included.
        {capsule.get(), integrateSlices(-halfLength - r, halfLength + r, [&](double z) {
             // Past the core the radius follows the end sphere, sqrt(r^2 - beyond^2); the max(0,
             // ...) keeps rounding at the very tip from giving a negative under the root.
             const double beyond = std::fabs(z) - halfLength;
             return beyond <= 0 ? r : std::sqrt(std::max(0.0, r * r - beyond * beyond));
         })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(LokcGeometryGetTypeName(c.g));
        MassProperties m = massOf(c.g);
        // Volume is held to one part in a million of itself, inertia to an absolute 1e-6.
        EXPECT_NEAR(m.volume, c.expected.volume, 1e-6 * c.expected.volume);
        expectDiagonal(m, c.expected.across, c.expected.across, c.expected.axial, 1e-6);
    }
}

// A capsule of no length is a ball, and one of no radius is a thin rod.
TEST_F(PrimitiveTest, CapsuleMassReducesToBallAndRod)
{
    // Radius 2 and no length give volume 8 times the unit ball's and inertia 2/5 * 2^2 = 1.6.
    GeometryPtr ball(LokcCapsuleCreate(2, 0));
    MassProperties m = massOf(ball.get());
    EXPECT_DOUBLE_EQ(m.volume, 4.1887902047863905 * 8);
    expectDiagonal(m, 1.6, 1.6, 1.6, 1e-15);

    // A rod of radius 0 has no volume yet still reports the thin-rod inertia L^2 / 12 = 9 / 12
    // across and none about its axis.
    GeometryPtr rod(LokcCapsuleCreate(0, 3));
    m = massOf(rod.get());
    EXPECT_EQ(m.volume, 0);
    expectDiagonal(m, 0.75, 0.75, 0, 1e-15);
}

// Each world bound is the coordinate of the support point along that axis, for
// the types whose bounds are exact; the capsule's looser box holds its
// support points.
TEST_F(PrimitiveTest, BoundsAgreeWithSupportPointsUnderRandomTransforms)
{
    GeometryPtr box(LokcBoxCreate(0.4, 2, 3.4));
    GeometryPtr sphere(LokcSphereCreate(1.5));
    GeometryPtr cylinder(LokcCylinderCreate(0.8, 3));
    GeometryPtr cone(LokcConeCreate(2.5, 1.2));
    GeometryPtr capsule(LokcCapsuleCreate(0.6, 2.2));
    LokcGeometry *exact[] = {box.get(), sphere.get(), cylinder.get(), cone.get()};

    // Fixed seed, so every run draws the same 200 transforms.
    std::mt19937 rng(30);
    std::normal_distribution<double> gauss;
    for (int trial = 0; trial < 200; ++trial) {
        KaMatrix4 tm;
        kcdtest::randomRigid(rng, tm);
        for (LokcGeometry *g : exact) {
            Bounds b = boundsOf(g, tm);
            for (int j = 0; j < 3; ++j) {
                KaVector3 negative = {0, 0, 0}, positive = {0, 0, 0}, low, high;
                negative[j] = -1;
                positive[j] = 1;
                LokcGeometryGetExtremePoint(g, tm, negative, low);
                LokcGeometryGetExtremePoint(g, tm, positive, high);
                // Exact bounds mean the min and max on axis j are the j coordinates of the support
                // points along -e_j and +e_j.
                EXPECT_NEAR(b.interval[2 * j], low[j], 1e-12) << LokcGeometryGetTypeName(g) << " axis " << j;
                EXPECT_NEAR(b.interval[2 * j + 1], high[j], 1e-12) << LokcGeometryGetTypeName(g) << " axis " << j;
            }
        }
        Bounds b = boundsOf(capsule.get(), tm);
        for (int k = 0; k < 10; ++k) {
            // Normalised Gaussian draws give directions spread evenly over the sphere; the
            // capsule's points need only lie within its bounds.
            KaVector3 d = {gauss(rng), gauss(rng), gauss(rng)}, p;
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (double &c : d)
                c /= length;
            LokcGeometryGetExtremePoint(capsule.get(), tm, d, p);
            for (int j = 0; j < 3; ++j) {
                EXPECT_GE(p[j], b.min[j] - 1e-12);
                EXPECT_LE(p[j], b.max[j] + 1e-12);
            }
        }
    }
}

TEST_F(PrimitiveTest, BoundsOfANullTransformAreRefused)
{
    GeometryPtr box(LokcBoxCreate(1, 1, 1));
    GeometryPtr sphere(LokcSphereCreate(1));
    GeometryPtr cylinder(LokcCylinderCreate(1, 1));
    GeometryPtr cone(LokcConeCreate(1, 1));
    GeometryPtr capsule(LokcCapsuleCreate(1, 1));
    // The plane is left out, as it accepts a null transform.
    for (LokcGeometry *g : {box.get(), sphere.get(), cylinder.get(), cone.get(), capsule.get()}) {
        MessageCapture capture;
        Bounds b;
        // Sentinel values of 7 show the refused calls write nothing to their outputs.
        b.min[0] = 7;
        LokcGeometryGetAABB(g, nullptr, b.min, b.max, b.interval);
        KaReal xy[4] = {7, 7, 7, 7};
        LokcGeometryGetXYBounds(g, nullptr, xy);
        EXPECT_EQ(b.min[0], 7);
        EXPECT_EQ(xy[0], 7);
        // Each of the two calls reports its own fatal message, so exactly two per type.
        ASSERT_EQ(capture.count(Message::kFatal), 2u) << LokcGeometryGetTypeName(g);
        EXPECT_EQ(capture.all()[0].text, "Lokc: Expected non null transform pointer.\n");
    }
}

// Sizes are stored as given: a negative size turns the bounds inside out,
// which the broad phase refuses; zero sizes give a point.
TEST_F(PrimitiveTest, SizesAreNotValidated)
{
    // Dimensions 2, -2 and 0: the negative one makes y's min exceed its max, the zero one
    // collapses z to a point, and their product gives volume 0.
    GeometryPtr box(LokcBoxCreate(2, -2, 0));
    GeometryPtr sphere(LokcSphereCreate(-1));
    KaMatrix4 tm;
    identity(tm);
    Bounds b = boundsOf(box.get(), tm);
    EXPECT_GT(b.min[1], b.max[1]);
    EXPECT_EQ(b.min[2], b.max[2]);
    EXPECT_EQ(massOf(box.get()).volume, 0);
    b = boundsOf(sphere.get(), tm);
    EXPECT_GT(b.min[0], b.max[0]);
}

TEST_F(PrimitiveTest, CreationWithoutMemoryReturnsNull)
{
    // From the first allocation on every request fails, so each creation must return null, and
    // hooks.live() ending at zero shows none leaves memory allocated.
    kcdtest::CountingHooks hooks;
    hooks.failFrom(1);
    EXPECT_EQ(LokcBoxCreate(1, 1, 1), nullptr);
    EXPECT_EQ(LokcSphereCreate(1), nullptr);
    EXPECT_EQ(LokcPlaneCreate(), nullptr);
    EXPECT_EQ(LokcCylinderCreate(1, 1), nullptr);
    EXPECT_EQ(LokcConeCreate(1, 1), nullptr);
    EXPECT_EQ(LokcCapsuleCreate(1, 1), nullptr);
    EXPECT_EQ(LokcTriangleListCreate(1, 1, 1, [](LokcModelPair *, const KaVector3, KaReal, LokcGeometry *) { return 0; },
                                     nullptr, nullptr),
              nullptr);
    EXPECT_EQ(hooks.live(), 0);
}

} // namespace

} // namespace test_primitives
