/*
 * Tests the hull builder cnvComputeHull. Each test feeds it arrays of x, y, z triples, then checks
 * either the returned polyhedron's structure or its null result, along with the messages it gives.
 * The Hull fixture points standard error at an unnamed temporary file for the whole test, and
 * TearDown fails the test if anything was written there. Meanwhile its MessageCapture collects the
 * module's messages for warned and allText. expectSoundHull is the shared structural check.
 * CountingHooks wrap builds so that the live allocation count can be compared with zero after
 * cnvDestroyPolyhedron or after a null result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "convex_test_support.h"
#include "kcd/src/convex/cnvhull.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_hull {

using convextest::Random;
using kcdtest::CountingHooks;
using kcdtest::Message;
using kcdtest::MessageCapture;

namespace {

// Captures the module's messages and watches standard error: hull building
// must print nothing there.
class Hull : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Flushing before the swap keeps text buffered earlier from landing in the captured file
        // and being counted against the hull.
        std::fflush(stderr);
        char pattern[] = "/tmp/zk_hull_XXXXXX";
        captured_ = mkstemp(pattern);
        ASSERT_GE(captured_, 0);
        // Once the name is removed, the open file is reachable only through captured_ and
        // disappears when that descriptor is closed.
        unlink(pattern);
        // The original standard error is kept here so TearDown can put it back.
        savedErr_ = dup(2);
        dup2(captured_, 2);
    }
    void TearDown() override
    {
        // Flushed before restoring, so any stdio output written during the test reaches the
        // captured file and is counted.
        std::fflush(stderr);
        dup2(savedErr_, 2);
        close(savedErr_);
        char text[512] = {0};
        // pread reads from offset 0 whatever the write position is. A result of 0 bytes means
        // nothing was printed; otherwise up to 511 bytes are shown, and the zeroed last byte keeps
        // the text terminated.
        EXPECT_EQ(pread(captured_, text, sizeof text - 1, 0), 0) << "printed: " << text;
        close(captured_);
    }
    bool warned(const char *part) const
    {
        // Only warnings are searched; a matching fatal or other message kind does not count.
        for (const Message &m : capture.all())
            if (m.kind == Message::kWarning && m.text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::string allText() const
    {
        std::string text;
        for (const Message &m : capture.all())
            text += m.text;
        return text;
    }
    MessageCapture capture;

private:
    int captured_ = -1, savedErr_ = -1;
};

// The eight corners of the cube [-1, 1]^3.
std::vector<KaReal> cubeCorners()
{
    std::vector<KaReal> points;
    // Bits 0, 1 and 2 of i pick the signs of x, y and z, so i = 5 gives (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        points.insert(points.end(), {i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
    return points;
}

// Every structural promise of a hull of `points`: every input point inside
// every facet plane, corner loops clockwise about the outward normal, corners
// on their facet's plane, neighbour lists symmetric, facets of each vertex
// holding it, Euler's count, and the hill climb reaching the extreme vertex
// from every start. Lengths of order 1; tolerances scale with `size`.
void expectSoundHull(const CnvPolyhedron *poly, const std::vector<KaReal> &points, KaReal size, Random &random,
                     KaReal relativeTolerance = 1e-10)
{
    ASSERT_NE(poly, nullptr);
    const int V = poly->vertices.count, F = poly->facets.count;
    ASSERT_GE(V, 4);
    ASSERT_GE(F, 4);
    // This is an absolute tolerance: with the default 1e-10 and size 2 for the cube, a point may
    // stand 2e-10 outside a plane.
    const KaReal tol = relativeTolerance * size;
    int edgeEnds = 0;
    for (int f = 0; f < F; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        ASSERT_GE(facet.vertices.count, 3);
        EXPECT_NEAR(facet.normal.norm(), 1, 1e-12);
        const lsVec3 &n = facet.normal;
        // The plane offset is taken from the first corner, and every corner is then checked
        // against it.
        const KaReal offset = facet.vertices.head[0].position.dot(n);
        for (size_t i = 0; i < points.size(); i += 3)
            EXPECT_LE(lsVec3(points[i], points[i + 1], points[i + 2]).dot(n) - offset, tol) << "facet " << f;
        lsVec3 area(0, 0, 0);
        const int m = facet.vertices.count;
        for (int k = 0; k < m; ++k) {
            const CnvFacetVertex &corner = facet.vertices.head[k];
            EXPECT_EQ(corner.position.x, corner.vertex->position.x);
            EXPECT_EQ(corner.normal.z, n.z);
            EXPECT_NEAR(corner.position.dot(n), offset, tol);
            const lsVec3 &p0 = corner.position, &p1 = facet.vertices.head[(k + 1) % m].position,
                         &p2 = facet.vertices.head[(k + 2) % m].position;
            // Clockwise seen from outside: each turn points against the normal.
            EXPECT_LE(convextest::cross(p1 - p0, p2 - p1).dot(n), tol * size) << "facet " << f << " corner " << k;
            // Summing p0 x p1 around the loop gives twice the loop's vector area, which points
            // against the normal only when the corners run clockwise; this is checked after the
            // loop.
            area += convextest::cross(p0, p1);
            // The corner's vertex lists the facet.
            bool listed = false;
            for (int j = 0; j < corner.vertex->facets.count; ++j)
                listed |= corner.vertex->facets.head[j] == &facet;
            EXPECT_TRUE(listed);
        }
        EXPECT_LT(area.dot(n), 0) << "facet " << f << " runs counter-clockwise";
    }
    for (int i = 0; i < V; ++i) {
        const CnvVertex &v = poly->vertices.head[i];
        ASSERT_GE(v.edgeEnds.count, 3);
        edgeEnds += v.edgeEnds.count;
        for (int k = 0; k < v.edgeEnds.count; ++k) {
            const CnvVertex *other = v.edgeEnds.head[k];
            // A neighbour must point into this polyhedron's own vertex array, and that is checked
            // before it is dereferenced.
            ASSERT_TRUE(other >= poly->vertices.head && other < poly->vertices.head + V);
            // Counting back-references, rather than testing for presence, also catches a neighbour
            // that lists v twice.
            int back = 0;
            for (int j = 0; j < other->edgeEnds.count; ++j)
                back += other->edgeEnds.head[j] == &v;
            EXPECT_EQ(back, 1) << "vertex " << i << " neighbour " << k;
        }
    }
    // Each edge appears in the edgeEnds of both its ends, so halving the total gives the edge
    // count: for the cube, 24 / 2 = 12 = 8 + 6 - 2.
    EXPECT_EQ(edgeEnds / 2, V + F - 2); // Euler: E = V + F - 2
    for (int trial = 0; trial < 8; ++trial) {
        const lsVec3 d = random.unit();
        // This brute-force maximum of the projection over all vertices is the value the climb must
        // reach from every start.
        KaReal best = -std::numeric_limits<KaReal>::max();
        for (int i = 0; i < V; ++i)
            best = std::max(best, poly->vertices.head[i].position.dot(d));
        for (int s = 0; s < V; ++s) {
            KaReal value = 0;
            const CnvVertex *top = CnvPolyhedronHillClimb(poly, &poly->vertices.head[s], d, &value);
            ASSERT_NE(top, nullptr);
            // The reported value must equal the returned vertex's projection exactly, not just
            // nearly.
            EXPECT_EQ(value, top->position.dot(d));
            EXPECT_GE(value, best - tol) << "start " << s;
        }
    }
}

TEST_F(Hull, CubeCornersWithInteriorAndDuplicatePointsGiveTheCube)
{
    CountingHooks hooks;
    std::vector<KaReal> points = cubeCorners();
    // Appends the centre, an interior point, repeats of two corners (one of them twice more) and a
    // point just inside the +x face; none of them may become a vertex.
    const std::vector<KaReal> extra = {0, 0, 0, 0.5, -0.25, 0.9, 1, 1, 1, -1, -1, -1, 1, 1, 1, 0.99, 0, 0};
    points.insert(points.end(), extra.begin(), extra.end());
    CnvPolyhedron *cube = cnvComputeHull(int(points.size() / 3), points.data(), 1, nullptr);
    ASSERT_NE(cube, nullptr) << allText();
    EXPECT_TRUE(capture.all().empty()) << allText();
    ASSERT_EQ(cube->vertices.count, 8);
    ASSERT_EQ(cube->facets.count, 6);
    for (int i = 0; i < 8; ++i) {
        const CnvVertex &v = cube->vertices.head[i];
        // Every cube corner has |x| + |y| + |z| = 3 exactly, so an interior or near-face point
        // that survived as a vertex fails here.
        EXPECT_EQ(std::fabs(v.position.x) + std::fabs(v.position.y) + std::fabs(v.position.z), 3);
        EXPECT_EQ(v.edgeEnds.count, 3);
        EXPECT_EQ(v.facets.count, 3);
        // Neighbours differ in exactly one coordinate.
        for (int k = 0; k < 3; ++k) {
            const lsVec3 e = v.edgeEnds.head[k]->position - v.position;
            // Adjacent corners differ by 2 in one coordinate, giving length exactly 2, whereas
            // face or space diagonals would give about 2.83 or 3.46.
            EXPECT_EQ(e.norm(), 2);
        }
    }
    // axes[a][s] counts facets whose normal is the unit vector along axis a with sign s (0
    // negative, 1 positive); a cube needs every slot to be exactly 1.
    int axes[3][2] = {};
    for (int f = 0; f < 6; ++f) {
        const CnvFacet &facet = cube->facets.head[f];
        EXPECT_EQ(facet.vertices.count, 4);
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(std::fabs(facet.normal[a]) - 1) < 1e-12) {
                ++axes[a][facet.normal[a] > 0];
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(facet.vertices.head[k].position[a], facet.normal[a] > 0 ? 1 : -1);
            }
        }
    }
    for (int a = 0; a < 3; ++a)
        EXPECT_TRUE(axes[a][0] == 1 && axes[a][1] == 1) << "axis " << a;
    Random random(7);
    expectSoundHull(cube, points, 2, random);
    // The caller's points are not touched.
    EXPECT_EQ(points[24], 0);
    EXPECT_EQ(points[27], 0.5);
    cnvDestroyPolyhedron(cube);
    EXPECT_EQ(hooks.live(), 0);
}

TEST_F(Hull, RandomCloudsGiveSoundHulls)
{
    Random random(2026);
    struct Cloud {
        int count;
        KaReal ax, ay, az;
    } clouds[] = {{5, 1, 1, 1}, {12, 1, 2, 0.5}, {40, 3, 1, 1}, {200, 1, 1, 1}, {60, 1e-3, 2e-3, 1e-3},
                  {60, 1e4, 1e4, 3e4}};
    for (const Cloud &c : clouds) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("cloud of " + std::to_string(c.count) + ", scale " + std::to_string(c.ay));
            CountingHooks hooks;
            std::vector<KaReal> points = random.cloud(c.count, c.ax, c.ay, c.az);
            CnvPolyhedron *poly = cnvComputeHull(c.count, points.data(), 1, nullptr);
            // The largest axis is used as size, so the 3e4 cloud is checked at an absolute
            // tolerance of 3e-6.
            expectSoundHull(poly, points, std::max({c.ax, c.ay, c.az}), random);
            cnvDestroyPolyhedron(poly);
            EXPECT_EQ(hooks.live(), 0);
        }
    }
    EXPECT_TRUE(capture.all().empty()) << allText();
}

TEST_F(Hull, BadPointSetsWarnAndGiveNull)
{
    const KaReal nan = std::numeric_limits<KaReal>::quiet_NaN();
    const KaReal inf = std::numeric_limits<KaReal>::infinity();
    std::vector<KaReal> cube = cubeCorners();
    // kAll is only a marker telling the loop to pass the whole array's point count; it is never
    // passed to the builder itself.
    const int kAll = 1 << 20;
    struct Case {
        const char *name;
        std::vector<KaReal> points;
        int count; // kAll: all the points
        bool nullPoints;
        const char *warning;
    } cases[] = {
        {"no point array", {}, 8, true, "at least 4 points"},
        {"count 0", cube, 0, false, "at least 4 points"},
        {"negative count", cube, -3, false, "at least 4 points"},
        {"three points", cube, 3, false, "at least 4 points"},
        {"four on one plane", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, kAll, false, "errorcode"},
        {"coplanar cloud", {0, 0, 1, 2, 0, 1, 0, 3, 1, 1, 1, 1, 5, 5, 1, -1, 2, 1}, kAll, false, "errorcode"},
        {"collinear", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, kAll, false, "errorcode"},
        {"one point repeated", {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}, kAll, false, "errorcode"},
        {"a NaN", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, nan}, kAll, false, "not finite"},
        {"an infinity", {0, 0, 0, 1, 0, 0, 0, -inf, 0, 0, 0, 1}, kAll, false, "not finite"},
        {"near 1e300", {0, 0, 0, 1e300, 0, 0, 0, 1e300, 0, 0, 0, 1e300}, kAll, false, "exceeds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        capture.clear();
        CountingHooks hooks;
        const int count = c.count == kAll ? int(c.points.size() / 3) : c.count;
        // The null array comes with a count of 8, yet it is expected to give the same "at least 4
        // points" warning as a count that is too small.
        CnvPolyhedron *poly = cnvComputeHull(count, c.nullPoints ? nullptr : c.points.data(), 1, nullptr);
        EXPECT_EQ(poly, nullptr);
        EXPECT_TRUE(warned(c.warning)) << allText();
        // A bad point set may only warn; a fatal message counts as a failure.
        EXPECT_EQ(capture.count(Message::kFatal), 0u) << allText();
        EXPECT_EQ(hooks.live(), 0);
    }
}

// Qhull's own error text reaches the installed warning handler, without its
// code prefix, before the exit-code warning; control comes back to the caller.
TEST_F(Hull, QhullErrorsReachTheWarningHandlerAndReturn)
{
    const KaReal flat[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0.5, 0.5, 0};
    // These five points all have z = 0, so the library's initial simplex is flat and it reports
    // its own error.
    EXPECT_EQ(cnvComputeHull(5, flat, 1, nullptr), nullptr);
    ASSERT_GE(capture.count(Message::kWarning), 2u) << allText();
    const std::string &last = capture.all().back().text;
    // rfind starting at 0 can only match at the beginning, so this checks that the last message
    // starts with the exit-code text.
    EXPECT_EQ(last.rfind("cnvComputeHull: qhull terminated with errorcode ", 0), 0u) << last;
    const std::string &first = capture.all().front().text;
    // The first message must have lost the library's QH code prefix while keeping its own wording.
    EXPECT_EQ(first.find("QH"), std::string::npos) << first;
    EXPECT_NE(first.find("simplex is flat"), std::string::npos) << first;
}

TEST_F(Hull, OptionsReplaceTheDefault)
{
    std::vector<KaReal> cube = cubeCorners();
    struct Case {
        const char *options;
        int facets;        // -1: any
        KaReal tolerance;  // relative; a joggled hull's vertices move by the joggle
    } cases[] = {{nullptr, 6, 1e-10},  {"Qs", 6, 1e-10},       {"Qt", 12, 1e-10},         {"Qs Qt", 12, 1e-10},
                 {"QJ", 12, 1e-8},     {"QJ1e-9 Qs", 12, 1e-8}, {"Qx C-0", 6, 1e-10},      {"Pp Tc Tv", 6, 1e-10},
                 {"Qc Qi", 6, 1e-10},  {"  Qs  ", 6, 1e-10},   {"", 6, 1e-10},
                 {"A-0.999 E1e-12 W0 C0.01", -1, 1e-10}};
    Random random(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options ? c.options : "(null)");
        capture.clear();
        // The options replace the default. Qt and QJ split the cube's square faces into triangles,
        // which gives 12 facets; the last case is left free to give any count.
        CnvPolyhedron *poly = cnvComputeHull(8, cube.data(), 1, c.options);
        ASSERT_NE(poly, nullptr) << allText();
        if (c.facets >= 0) {
            EXPECT_EQ(poly->facets.count, c.facets);
        }
        expectSoundHull(poly, cube, 2, random, c.tolerance);
        cnvDestroyPolyhedron(poly);
    }
}

TEST_F(Hull, OptionsOutsideTheAcceptedSetAreRefused)
{
    std::vector<KaReal> cube = cubeCorners();
    // The path carries the process id, so a file left by another run cannot make the later
    // existence check fail.
    const std::string written = "/tmp/zk_hull_option_" + std::to_string(getpid());
    const std::string to = "TO " + written, ti = "TI " + written;
    // TO and TI would make the library write to or read from that path; the list also holds
    // malformed or unlisted forms such as QsQt, bare C and Q12.
    const char *refused[] = {to.c_str(), ti.c_str(), "Tz", "d", "v", "H", "Qbb", "QbB", "Qb0:-1", "o", "p",
                             "FA", "Fx", "QJx", "C", "Qs d", "QsQt", "T4", "TRn", "Qz", "Q12"};
    for (const char *options : refused) {
        SCOPED_TRACE(options);
        capture.clear();
        EXPECT_EQ(cnvComputeHull(8, cube.data(), 1, options), nullptr);
        EXPECT_TRUE(warned("is not accepted")) << allText();
    }
    // After every refusal the file must still not exist, showing that no refused option reached
    // the library.
    EXPECT_NE(access(written.c_str(), F_OK), 0) << "an option wrote " << written;
    char word[8];
    // The offending word is copied into an 8-byte buffer. TO is refused before the long file name
    // is looked at, so only TO comes back.
    EXPECT_FALSE(cnvHullOptionsAccepted("Qs TO /some/long/file/name", word, int(sizeof word)));
    EXPECT_STREQ(word, "TO");
}

// Every allocation of a hull through the memory hooks may fail: the build
// then returns null, says so and keeps nothing.
TEST_F(Hull, OutOfMemoryAnywhereReturnsNullAndLeaksNothing)
{
    Random random(11);
    std::vector<KaReal> points = random.cloud(20, 1, 1, 1);
    // A first, unrestricted build counts how many allocations a successful hull needs.
    long needed = 0;
    {
        CountingHooks hooks;
        CnvPolyhedron *poly = cnvComputeHull(20, points.data(), 1, nullptr);
        ASSERT_NE(poly, nullptr);
        needed = hooks.allocations();
        cnvDestroyPolyhedron(poly);
    }
    // Each allocation index from 1 up to that count is then refused in turn, so the failure lands
    // at a different point of the build on every pass.
    for (long fail = 1; fail <= needed; ++fail) {
        SCOPED_TRACE("refused allocation " + std::to_string(fail));
        capture.clear();
        CountingHooks hooks;
        // Given the index of the first allocation to refuse, the build must return null, leave at
        // least one message and free everything it had taken.
        hooks.failFrom(fail);
        EXPECT_EQ(cnvComputeHull(20, points.data(), 1, nullptr), nullptr);
        EXPECT_FALSE(capture.all().empty());
        EXPECT_EQ(hooks.live(), 0);
    }
}

} // namespace

} // namespace test_hull
