/*
 * Tests the convex polyhedron builders and helpers: the shared point hull, segment and triangle
 * polyhedra with their edge and facet links, hill climbing over vertices, failure on refused
 * allocations, ring keys and vertex ring sorting. CountingHooks counts live allocations, so each
 * test that builds and destroys a polyhedron can check that nothing is left. MessageCapture
 * collects the messages the builders report. The pyramid test builds its structs by hand: it
 * zero-initialises them, then fills in the positions and the apex's edge ends before sorting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "convex_test_support.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_polyhedron {

using kcdtest::CountingHooks;
using kcdtest::MessageCapture;

namespace {

// Scans v's edge ends linearly for other, so a check does not depend on ring order; an empty list
// gives false.
bool linked(const CnvVertex &v, const CnvVertex *other)
{
    for (int k = 0; k < v.edgeEnds.count; ++k)
        if (v.edgeEnds.head[k] == other)
            return true;
    return false;
}

TEST(ConvexShapes, PointPolyhedronIsOneSharedVertexAtTheOrigin)
{
    CnvPolyhedron *point = LokcConvexEmptyHull(nullptr);
    ASSERT_NE(point, nullptr);
    // A second call gives the same pointer, so the point hull is shared rather than built anew on
    // each call.
    EXPECT_EQ(LokcConvexEmptyHull(nullptr), point);
    ASSERT_EQ(point->vertices.count, 1);
    EXPECT_EQ(point->facets.count, 0);
    const CnvVertex &v = point->vertices.head[0];
    EXPECT_EQ(v.position.x, 0);
    EXPECT_EQ(v.position.y, 0);
    EXPECT_EQ(v.position.z, 0);
    EXPECT_EQ(v.edgeEnds.count, 0);
    EXPECT_EQ(v.facets.count, 0);
    KaReal value = -1;
    // With one vertex and no edges, the climb from a null start returns that vertex, and its value
    // is the origin dotted with (1, 2, 3), which is 0.
    EXPECT_EQ(CnvPolyhedronHillClimb(point, nullptr, lsVec3(1, 2, 3), &value), &point->vertices.head[0]);
    EXPECT_EQ(value, 0);
}

TEST(ConvexShapes, SegmentPolyhedraLinkTheirTwoEndsAndMove)
{
    CountingHooks hooks;
    CnvPolyhedron *segment = cnvCreateSegmentPolyhedron(lsVec3(1, 2, 3), lsVec3(-1, 0, 5));
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(segment->vertices.count, 2);
    EXPECT_EQ(segment->facets.count, 0);
    CnvVertex *v = segment->vertices.head;
    EXPECT_EQ(v[0].position.z, 3);
    EXPECT_EQ(v[1].position.x, -1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(v[i].edgeEnds.count, 1);
        EXPECT_EQ(v[i].edgeEnds.head[0], &v[1 - i]);
        EXPECT_EQ(v[i].facets.count, 0);
    }
    // Moves the ends onto the z axis at +0.75 and -0.75, keeping v[0] and v[1] linked to each
    // other.
    cnvSetAxisSegmentPolyhedron(segment, 0.75);
    EXPECT_EQ(v[0].position.z, 0.75);
    EXPECT_EQ(v[1].position.z, -0.75);
    EXPECT_EQ(v[0].position.x, 0);
    EXPECT_EQ(v[0].edgeEnds.head[0], &v[1]);
    // The hill climb crosses the one edge.
    KaReal value = 0;
    // v[0] scores 0.75 * -2 = -1.5 and v[1] scores -0.75 * -2 = 1.5, so the climb moves to v[1]
    // and reports 1.5.
    EXPECT_EQ(CnvPolyhedronHillClimb(segment, &v[0], lsVec3(0, 0, -2), &value), &v[1]);
    EXPECT_EQ(value, 1.5);
    cnvDestroyPolyhedron(segment);

    CnvPolyhedron *axis = cnvCreateAxisSegmentPolyhedron(2);
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->vertices.head[0].position.z, 2);
    EXPECT_EQ(axis->vertices.head[1].position.z, -2);
    cnvDestroyPolyhedron(axis);
    // Both segments are destroyed, so no allocation made by either may still be live.
    EXPECT_EQ(hooks.live(), 0);
}

TEST(ConvexShapes, TrianglePolyhedronKeepsItsCornerOrderAndNormal)
{
    CountingHooks hooks;
    const lsVec3 a(0, 0, 0), b(0, 1, 0), c(1, 0, 0), n(0, 0, -1);
    CnvPolyhedron *tri = cnvCreatePolyhedron(a, b, c, n);
    ASSERT_NE(tri, nullptr);
    ASSERT_EQ(tri->vertices.count, 3);
    ASSERT_EQ(tri->facets.count, 1);
    const CnvFacet &f = tri->facets.head[0];
    ASSERT_EQ(f.vertices.count, 3);
    for (int i = 0; i < 3; ++i) {
        const CnvVertex &v = tri->vertices.head[i];
        // Facet corners keep the order a, b, c in which they were passed, each pointing at the
        // matching polyhedron vertex.
        EXPECT_EQ(f.vertices.head[i].vertex, &v);
        EXPECT_EQ(f.vertices.head[i].normal.z, -1);
        ASSERT_EQ(v.edgeEnds.count, 2);
        // Each corner links to both other corners, giving the triangle's three edges.
        EXPECT_TRUE(linked(v, &tri->vertices.head[(i + 1) % 3]));
        EXPECT_TRUE(linked(v, &tri->vertices.head[(i + 2) % 3]));
        ASSERT_EQ(v.facets.count, 1);
        EXPECT_EQ(v.facets.head[0], &f);
    }
    EXPECT_EQ(f.vertices.head[1].position.y, 1);
    EXPECT_EQ(f.normal.z, -1);
    // Triangles are freed with their own destroy function; the live count checks that it releases
    // every allocation.
    cnvDestroyTrianglePolyhedron(tri);
    EXPECT_EQ(hooks.live(), 0);
}

// Every builder, refused each of its allocations in turn, returns null, keeps
// nothing and says which field it could not allocate.
TEST(ConvexShapes, BuildersOutOfMemoryReturnNullAndLeakNothing)
{
    MessageCapture capture;
    struct Builder {
        const char *name;
        CnvPolyhedron *(*build)();
        int allocations;
    } builders[] = {
        {"segment", [] { return cnvCreateSegmentPolyhedron(lsVec3(0, 0, 0), lsVec3(1, 0, 0)); }, 4},
        {"triangle",
         [] { return cnvCreatePolyhedron(lsVec3(0, 0, 0), lsVec3(1, 0, 0), lsVec3(0, 1, 0), lsVec3(0, 0, 1)); }, 10},
    };
    for (const Builder &builder : builders) {
        // The extra pass, fail = allocations + 1, refuses nothing the builder asks for, so the
        // build must succeed with no message; this also checks that the allocation count in the
        // table is right.
        for (int fail = 1; fail <= builder.allocations + 1; ++fail) {
            SCOPED_TRACE(std::string(builder.name) + " refused allocation " + std::to_string(fail));
            capture.clear();
            CountingHooks hooks;
            hooks.failFrom(fail);
            CnvPolyhedron *poly = builder.build();
            if (fail > builder.allocations) {
                EXPECT_NE(poly, nullptr);
                EXPECT_TRUE(capture.all().empty());
                cnvDestroyPolyhedron(poly);
            } else {
                EXPECT_EQ(poly, nullptr);
                ASSERT_EQ(capture.all().size(), 1u);
                const std::string &text = capture.all()[0].text;
                // The single message must name the field, which contains "poly" or "cnv".
                EXPECT_TRUE(text.find("poly") != std::string::npos || text.find("cnv") != std::string::npos)
                    << text;
            }
            EXPECT_EQ(hooks.live(), 0);
        }
    }
}

TEST(ConvexShapes, RingKeyMeasuresTheTurnWithSinglePrecisionPi)
{
    // The float literal widened to KaReal, so that EXPECT_EQ can compare the keys exactly.
    const KaReal pi = static_cast<KaReal>(3.1415927f);
    const lsVec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct Case {
        lsVec3 u, w, axis;
        KaReal key;
    } cases[] = {
        {x, x, z, pi},                        // no turn
        {x, y, z, pi + std::atan2(1.0, 0.0)}, // a quarter turn about the axis
        {x, y, -z, pi - std::atan2(1.0, 0.0)},
        {x, -x, z, pi + std::atan2(0.0, -1.0)}, // half a turn: the sine's sign is +0
        {x * 3, (x + y) * 0.5, z, pi + std::atan2(0.5 * 3, 0.5 * 3)},
    };
    // The key is pi plus the signed turn from u to w about axis; for x to y about z that is pi +
    // pi/2.
    for (const Case &c : cases)
        EXPECT_EQ(cnvRingKey(c.u, c.w, c.axis), c.key);
}

// The apex of a square pyramid: from the first neighbour the ring takes the
// smallest key, the one a quarter turn clockwise about the apex's axis.
TEST(ConvexShapes, VertexRingsFollowTheKeyOrder)
{
    // Built by hand: the apex (0, 0, 1) and four base corners.
    CnvVertex vertices[5] = {};
    CnvVertex *apexRing[4];
    vertices[0].position.set(0, 0, 1);
    const lsVec3 corners[4] = {lsVec3(1, 0, 0), lsVec3(0, 1, 0), lsVec3(-1, 0, 0), lsVec3(0, -1, 0)};
    for (int i = 0; i < 4; ++i)
        vertices[1 + i].position = corners[i];
    // Listed counter-clockwise seen from above: 0, 90, 180, 270 degrees.
    for (int i = 0; i < 4; ++i)
        apexRing[i] = &vertices[1 + i];
    vertices[0].edgeEnds.count = 4;
    vertices[0].edgeEnds.head = apexRing;
    CnvPolyhedron pyramid = {};
    pyramid.vertices.count = 5;
    pyramid.vertices.head = vertices;
    // Sorts each vertex's edge ends in place, so apexRing itself is rewritten and can be checked
    // directly. The base corners have no edge ends.
    cnvSortVertexRings(&pyramid);
    // Clockwise about the axis (0, 0, 1): 0, 270, 180, 90 degrees.
    EXPECT_EQ(apexRing[0], &vertices[1]);
    // vertices[4], at (0, -1, 0), sits at 270 degrees: a quarter turn clockwise from vertices[1].
    EXPECT_EQ(apexRing[1], &vertices[4]);
    EXPECT_EQ(apexRing[2], &vertices[3]);
    EXPECT_EQ(apexRing[3], &vertices[2]);
}

} // namespace

} // namespace test_polyhedron
