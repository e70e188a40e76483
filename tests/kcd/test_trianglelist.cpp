/*
 * Tests the triangle-list geometry: its creation from full extents into a centred box, the mass
 * and bounds of that box once it is moved off centre, the host accessors, and the refusal of null
 * arguments. Every generator here that returns 1 funnels into oneTriangle. oneTriangle writes into
 * the list's user-triangle buffer, so that buffer must be set with
 * LokcTriangleListSetUserTriangles before any of these generators is called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_trianglelist {

namespace {

using kcdtest::GeometryPtr;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PrimitiveTest;
using kcdtest::identity;

// A host with one triangle, handed over by every generator.
KaReal gVertices[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
KaReal gNormal[3] = {0, 0, 1};
// Storage the accessor test hands to the list; oneTriangle fills its slot 0.
LokcUserTriangle gBuffer[4];

// Writes the one triangle into slot 0 of the list's buffer, which must be non-null with room for
// one, and sets the count to 1. The vertices and the normal point into the globals above rather
// than being copied. Index 17 is what the accessor test checks.
int32_t oneTriangle(LokcGeometry *list)
{
    LokcTriangleList *l = static_cast<LokcTriangleList *>(list);
    LokcUserTriangle &t = l->mUserTriangles[0];
    for (int k = 0; k < 3; ++k)
        t.vertex[k] = gVertices[k];
    t.normal = gNormal;
    t.edgeValue[0] = nullptr;
    t.index = 17;
    l->mUserTriangleCount = 1;
    return 1;
}
// These generators ignore the pair and the query shape and always deliver the same triangle.
int32_t sphereGenerator(LokcModelPair *, const KaVector3, KaReal, LokcGeometry *list) { return oneTriangle(list); }
int32_t boxGenerator(LokcModelPair *, const KaVector3, const KaVector3, LokcGeometry *list) { return oneTriangle(list); }
// Delivers nothing and writes nothing; it only shows that the setter replaces a stored generator.
int32_t otherSphereGenerator(LokcModelPair *, const KaVector3, KaReal, LokcGeometry *) { return 0; }
int32_t indexGenerator(LokcModelPair *, int, const int *, LokcGeometry *list) { return oneTriangle(list); }

TEST_F(PrimitiveTest, TriangleListStartsWithACentredBoxAndNoTriangles)
{
    // The arguments are full extents, so the box is centred at ±half: (-5, -10, -1) to (5, 10, 1).
    GeometryPtr list(LokcTriangleListCreate(10, 20, 2, sphereGenerator, boxGenerator, nullptr));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->mID, 5);
    const LokcTriangleList *l = static_cast<const LokcTriangleList *>(list.get());
    const double lo[3] = {-5, -10, -1}, hi[3] = {5, 10, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l->mMin[i], lo[i]);
        EXPECT_EQ(l->mMax[i], hi[i]);
    }
    // Half the box diagonal: sqrt(5² + 10² + 1²) = sqrt(126).
    EXPECT_DOUBLE_EQ(LokcTriangleListGetBoundingRadius(list.get()), std::sqrt(126.0));
    // The radii are the half extents: 20 / 2 = 10.
    EXPECT_EQ(LokcTriangleListGetRadii(list.get())[1], 10);
    EXPECT_EQ(l->mSegmentStep, 0);
    EXPECT_EQ(l->mUserTriangles, nullptr);
    EXPECT_EQ(l->mUserTriangleCount, 0);
    EXPECT_EQ(l->mUserTriangleCapacity, 0);
    EXPECT_EQ(l->mHostWord, 0);
    EXPECT_EQ(l->mTriangleBin, nullptr);
    EXPECT_EQ(l->mLastGeneratedCell, -1);
    EXPECT_EQ(l->mSphereGenerator, sphereGenerator);
    EXPECT_EQ(l->mBoxGenerator, boxGenerator);
    EXPECT_EQ(l->mSegmentGenerator, nullptr);
    EXPECT_EQ(l->mIndexGenerator, nullptr);
    KaReal dx, dy, dz;
    LokcTriangleListGetDimensions(list.get(), &dx, &dy, &dz);
    EXPECT_EQ(dx, 10);
    EXPECT_EQ(dy, 20);
    EXPECT_EQ(dz, 2);

    // Creation without a sphere generator is refused, even when a box generator is given.
    EXPECT_EQ(LokcTriangleListCreate(1, 1, 1, nullptr, boxGenerator, nullptr), nullptr);
}

// The mass properties are those of the solid box of the list: the volume is
// the box's (not the product of its half extents, an eighth of it), and the
// centre of mass is the box's centre.
TEST_F(PrimitiveTest, TriangleListMassIsThatOfItsSolidBox)
{
    GeometryPtr list(LokcTriangleListCreate(10, 20, 2, sphereGenerator, nullptr, nullptr));
    KaMatrix4 com;
    KaReal inertia[9], volume;
    // The inertia is that of the solid box per unit mass: (20² + 2²) / 12 = 101/3, (10² + 2²) / 12
    // = 26/3 and (10² + 20²) / 12 = 125/3 on the diagonal.
    EXPECT_EQ(LokcGeometryGetMassProperties(list.get(), com, inertia, &volume), 1);
    EXPECT_EQ(volume, 400);
    EXPECT_DOUBLE_EQ(inertia[0], 101.0 / 3);
    EXPECT_DOUBLE_EQ(inertia[4], 26.0 / 3);
    EXPECT_DOUBLE_EQ(inertia[8], 125.0 / 3);
    EXPECT_EQ(com[12], 0);

    const KaVector3 lo = {0, 0, 0}, hi = {4, 2, 2};
    // Moving the box to 4 × 2 × 2 gives a volume of 16, and the centre of mass (com[12..14]) moves
    // to (2, 1, 1).
    LokcTriangleListSetAABB(list.get(), lo, hi);
    LokcGeometryGetMassProperties(list.get(), com, inertia, &volume);
    EXPECT_EQ(volume, 16);
    EXPECT_EQ(com[12], 2);
    EXPECT_EQ(com[13], 1);
    EXPECT_EQ(com[14], 1);
}

TEST_F(PrimitiveTest, OffCentreTriangleListBoundsFollowItsCentreButItsXYBoundsDoNot)
{
    GeometryPtr list(LokcTriangleListCreate(1, 1, 1, sphereGenerator, nullptr, nullptr));
    const KaVector3 lo = {0, 0, 0}, hi = {4, 2, 2};
    LokcTriangleListSetAABB(list.get(), lo, hi);
    // Half the diagonal of the 4 × 2 × 2 box: sqrt(2² + 1² + 1²) = sqrt(6).
    EXPECT_DOUBLE_EQ(LokcTriangleListGetBoundingRadius(list.get()), std::sqrt(6.0));
    KaVector3 centre;
    KaReal radius;
    LokcGeometryGetBSphere(list.get(), centre, &radius);
    EXPECT_EQ(centre[0], 2);
    EXPECT_EQ(centre[1], 1);
    EXPECT_EQ(centre[2], 1);

    KaMatrix4 tm;
    identity(tm);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(list.get(), tm, min, max, interval);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(min[i], lo[i]);
        EXPECT_EQ(max[i], hi[i]);
    }

    // Half a turn about z, exactly.
    const KaMatrix4 halfTurn = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // This matrix maps (x, y, z) to (-x, -y, z), so the box goes to [-4, 0] × [-2, 0] × [0, 2].
    std::memcpy(tm, halfTurn, sizeof(tm));
    LokcGeometryGetAABB(list.get(), tm, min, max, interval);
    const double turnedLo[3] = {-4, -2, 0}, turnedHi[3] = {0, 0, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(min[i], turnedLo[i]);
        EXPECT_EQ(max[i], turnedHi[i]);
    }
    KaReal xy[4];
    // Unlike the AABB, these stay at the untransformed x from 0 to 4 and y from 0 to 2.
    LokcGeometryGetXYBounds(list.get(), tm, xy);
    EXPECT_EQ(xy[0], 0);
    EXPECT_EQ(xy[1], 4);
    EXPECT_EQ(xy[2], 0);
    EXPECT_EQ(xy[3], 2);

    // The support point is a corner of the box, also on its negative sides.
    const struct {
        KaVector3 direction;
        double point[3];
    } cases[] = {{{1, 1, 1}, {0, 0, 2}}, {{-1, -1, -1}, {-4, -2, 0}}, {{0, 1, 0}, {-2, 0, 1}}};
    for (const auto &c : cases) {
        KaVector3 point;
        LokcGeometryGetExtremePoint(list.get(), tm, c.direction, point);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(point[i], c.point[i]) << i;
    }
}

TEST_F(PrimitiveTest, TriangleListHostAccessorsStoreWhatTheGeneratorsUse)
{
    GeometryPtr list(LokcTriangleListCreate(1, 1, 1, sphereGenerator, nullptr, nullptr));
    LokcTriangleList *l = static_cast<LokcTriangleList *>(list.get());
    int bin = 0;
    // The bin is stored as an opaque pointer and handed back unchanged.
    LokcTriangleListSetTriangleBin(list.get(), &bin);
    EXPECT_EQ(LokcTriangleListGetTriangleBin(list.get()), &bin);

    // An empty buffer of capacity 4; a generator writes into it afterwards.
    LokcTriangleListSetUserTriangles(list.get(), gBuffer, 0, 4);
    LokcUserTriangle *triangles = nullptr;
    int count = -1, capacity = -1;
    LokcTriangleListGetUserTriangles(list.get(), &triangles, &count, &capacity);
    EXPECT_EQ(triangles, gBuffer);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(capacity, 4);

    LokcTriangleListSetBoxGenerator(list.get(), boxGenerator);
    LokcTriangleListSetIndexGenerator(list.get(), indexGenerator);
    const KaVector3 corner = {0, 0, 0};
    // Calling through the stored pointer fills gBuffer[0], which the count and the index checks
    // below read back.
    EXPECT_EQ(l->mBoxGenerator(nullptr, corner, corner, list.get()), 1);
    int index = 17;
    EXPECT_EQ(l->mIndexGenerator(nullptr, 1, &index, list.get()), 1);
    // Null out-pointers are passed for the fields not wanted.
    LokcTriangleListGetUserTriangles(list.get(), nullptr, &count, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(gBuffer[0].index, 17);
    EXPECT_EQ(gBuffer[0].vertex[1][0], 1);

    LokcTriangleListSetSphereGenerator(list.get(), otherSphereGenerator);
    EXPECT_EQ(l->mSphereGenerator, otherSphereGenerator);
    // The sphere generator is called unchecked: a null one is refused.
    MessageCapture capture;
    // Refused with a message, and the previous generator is kept.
    LokcTriangleListSetSphereGenerator(list.get(), nullptr);
    EXPECT_EQ(l->mSphereGenerator, otherSphereGenerator);
    EXPECT_EQ(capture.only().text, "Lokc: Function called with null pointer as argument LokcTriangleListSphereGeneratorFn\n");

    LokcTriangleListQuery query;
    // The nonzero fill makes the zeroing done by Init visible.
    std::memset(&query, 0x5a, sizeof(query));
    LokcTriangleListQueryInit(&query);
    for (int32_t word : query.word)
        EXPECT_EQ(word, 0);
    LokcTriangleListQueryInit(nullptr);
}

TEST_F(PrimitiveTest, TriangleListBoundsOfANullTransformAreRefused)
{
    GeometryPtr list(LokcTriangleListCreate(1, 1, 1, sphereGenerator, nullptr, nullptr));
    MessageCapture capture;
    KaVector3 min = {7, 7, 7}, max;
    LokcInterval interval;
    KaReal xy[4] = {7, 7, 7, 7};
    // With a null transform, each call reports one fatal message and leaves its outputs untouched,
    // as the 7s show.
    LokcGeometryGetAABB(list.get(), nullptr, min, max, interval);
    LokcGeometryGetXYBounds(list.get(), nullptr, xy);
    EXPECT_EQ(min[0], 7);
    EXPECT_EQ(xy[0], 7);
    EXPECT_EQ(capture.count(Message::kFatal), 2u);
}

} // namespace

} // namespace test_trianglelist
