// Convex mesh geometry: bounds, support, mass properties and the OBJ
// point-set format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kcd/convex_test_support.h"
#include "kcd_convex/convex_mesh_support.h"
#include "kcd/src/convex/cxconvexobj.h"
#include "kcd/src/primitives/kcdsphere.h"

using namespace convexmesh;
using kcdtest::GeometryPtr;
using kcdtest::Message;
using kcdtest::MessageCapture;

namespace {

// The exact warning every malformed vertex line gives; the tests compare the captured text against
// it.
const char *const kIncomplete = "LokcuConvexMeshCreateHullFromObj: Vertex incomplete.";

// The world box of the hull's vertices placed by tm, grown by r.
void bruteBounds(LokcGeometry *g, const KaMatrix4 tm, KaReal r, KaReal lo[3], KaReal hi[3])
{
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(g);
    for (int j = 0; j < 3; ++j) {
        // Starting at plus and minus HUGE_VAL lets the first vertex set both ends of each axis; a
        // hull with no vertices would leave the box inverted.
        lo[j] = HUGE_VAL;
        hi[j] = -HUGE_VAL;
    }
    for (int i = 0; i < poly->vertices.count; ++i) {
        lsVec3 w;
        lsTransformFromMatrix(tm)->transformPoint(poly->vertices.head[i].position, w);
        for (int j = 0; j < 3; ++j) {
            // Widening every vertex by r on each axis gives the same box as the rounded shape: the
            // box of the polyhedron grown by a ball of radius r is the polyhedron's box with r
            // added at both ends of each axis.
            lo[j] = std::min(lo[j], w[j] - r);
            hi[j] = std::max(hi[j], w[j] + r);
        }
    }
}

// Orders the vertex positions by x, then y, then z, so two hulls can be compared vertex by vertex
// whatever order each one stores them in.
std::vector<lsVec3> sortedVertices(LokcGeometry *g)
{
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(g);
    std::vector<lsVec3> v;
    for (int i = 0; i < poly->vertices.count; ++i)
        v.push_back(poly->vertices.head[i].position);
    std::sort(v.begin(), v.end(), [](const lsVec3 &a, const lsVec3 &b) {
        return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
    });
    return v;
}

} // namespace

TEST_F(ConvexTest, BoundsGrowByTheFatnessAndTheSupportPointDoesNot)
{
    // Half extents (0.5, 0.3, 0.2) about (0.1, -0.2, 0.05), with fatness 0.1.
    GeometryPtr g(hullOf(boxCorners(0.5, 0.3, 0.2, 0.1, -0.2, 0.05), 0.1));
    KaMatrix4 tm;
    kcdtest::rotationAbout(tm, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0, 0.7, 1, 2, -3);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(g.get(), tm, min, max, interval);
    KaReal lo[3], hi[3];
    bruteBounds(g.get(), tm, 0.1, lo, hi);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(min[j], lo[j], 1e-12);
        EXPECT_NEAR(max[j], hi[j], 1e-12);
        // The interval interleaves the box per axis: min x, max x, min y, max y, min z, max z.
        EXPECT_EQ(interval[2 * j], min[j]);
        EXPECT_EQ(interval[2 * j + 1], max[j]);
    }
    KaReal xy[4];
    // The XY bounds must equal the first four interval entries exactly: min x, max x, min y and
    // max y.
    LokcGeometryGetXYBounds(g.get(), tm, xy);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(xy[k], interval[k]);

    // The support point is a vertex of the polyhedron, without the fatness.
    const KaVector3 direction = {0.3, -0.5, 0.8};
    KaVector3 point;
    LokcGeometryGetExtremePoint(g.get(), tm, direction, point);
    // Brute-force support: the placed vertex with the greatest dot product with the direction. On
    // a tie the strict comparison keeps the first such vertex.
    KaReal best = -HUGE_VAL;
    lsVec3 expected;
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(g.get());
    for (int i = 0; i < poly->vertices.count; ++i) {
        lsVec3 w;
        lsTransformFromMatrix(tm)->transformPoint(poly->vertices.head[i].position, w);
        if (w.dot(lsVec3(0.3, -0.5, 0.8)) > best) {
            best = w.dot(lsVec3(0.3, -0.5, 0.8));
            expected = w;
        }
    }
    // The comparison is with the bare vertex, not the vertex pushed out by 0.1 along the
    // direction.
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(point[j], expected[j], 1e-12);

    KaVector3 centre;
    KaReal radius;
    // No transform is passed, so the sphere is in the hull's own frame. The centre is the box
    // centre, and the radius is the half diagonal sqrt(0.5^2 + 0.3^2 + 0.2^2) plus the fatness.
    // Only x and y of the centre are checked.
    LokcGeometryGetBSphere(g.get(), centre, &radius);
    EXPECT_NEAR(centre[0], 0.1, 1e-12);
    EXPECT_NEAR(centre[1], -0.2, 1e-12);
    EXPECT_NEAR(radius, std::sqrt(0.25 + 0.09 + 0.04) + 0.1, 1e-12);
}

TEST_F(ConvexTest, BoxHullMassPropertiesEqualTheBoxWhateverItsPolygons)
{
    // Half extents (1, 0.5, 0.25) about (1, 2, 3): volume 1, unit-mass inertia
    // ((hy^2 + hz^2)/3, (hx^2 + hz^2)/3, (hx^2 + hy^2)/3).
    std::vector<KaReal> points = boxCorners(1, 0.5, 0.25, 1, 2, 3);
    // With this option set the expected polygon count is 12 triangles instead of 6 quads; both
    // shapes must give the same mass properties.
    const char *triangulated = "Qt";
    const char *const *optionSets[] = {nullptr, &triangulated};
    for (const char *const *options : optionSets) {
        // The fatness of 0.3 is ignored here: the expected volume of 2 x 1 x 0.5 = 1 is that of
        // the bare polyhedron.
        GeometryPtr g(LokcuConvexMeshCreateHullWithOptions(points.data(), 8, 0.3, options));
        ASSERT_NE(g, nullptr);
        const int polygons = LokcuConvexMeshGetPolygonCount(g.get());
        EXPECT_EQ(polygons, options ? 12 : 6);
        KaMatrix4 com;
        KaMatrix3 inertia;
        KaReal volume = 0;
        // The call returns 1 on success. Because the volume is 1, unit mass and unit density give
        // the same inertia.
        ASSERT_EQ(LokcGeometryGetMassProperties(g.get(), com, inertia, &volume), 1);
        EXPECT_NEAR(volume, 1, 1e-12);
        // The centre of mass lies in the translation entries 12 to 14 of the 4x4 matrix. The
        // diagonal entries 0 and 5 being 1 show that the box's axes are kept.
        EXPECT_NEAR(com[12], 1, 1e-12);
        EXPECT_NEAR(com[13], 2, 1e-12);
        EXPECT_NEAR(com[14], 3, 1e-12);
        EXPECT_EQ(com[0], 1);
        EXPECT_EQ(com[5], 1);
        // Per unit mass with half extents, for example Ixx = (0.5^2 + 0.25^2) / 3 = 0.3125 / 3.
        // There are no products of inertia.
        const KaReal expected[9] = {(0.25 + 0.0625) / 3, 0, 0, 0, (1 + 0.0625) / 3, 0, 0, 0, (1 + 0.25) / 3};
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(inertia[k], expected[k], 1e-12) << k;
    }
}

TEST_F(ConvexTest, PolygonAccessorsReadTheFacets)
{
    // A cube of half size 1 about the origin.
    GeometryPtr g(hullOf(boxCorners(1, 1, 1)));
    ASSERT_EQ(LokcuConvexMeshGetPolygonCount(g.get()), 6);
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(LokcuConvexMeshGetPolygonVertexCount(g.get(), f), 4);
        KaVector3 n, p;
        LokcuConvexMeshGetPolygonNormal(g.get(), f, n);
        for (int k = 0; k < 4; ++k) {
            LokcuConvexMeshGetPolygonVertex(g.get(), f, k, p);
            // The pointer accessor must read the same coordinate that the copying accessor writes.
            EXPECT_EQ(LokcuConvexMeshGetPolygonVertexPtr(g.get(), f, k)[0], p[0]);
            // Each face of this cube lies at distance 1 from the origin, so n . p = 1 holds for
            // every corner with a unit outward normal.
            EXPECT_NEAR(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 1, 1e-12); // on the face's plane
        }
    }
    // hullOf without a fatness argument gives radius 0.
    EXPECT_EQ(LokcuConvexMeshGetFatnessRadius(g.get()), 0);
}

TEST_F(ConvexTest, NegativeOrNonFiniteFatnessIsRefused)
{
    MessageCapture capture;
    std::vector<KaReal> points = boxCorners(1, 1, 1);
    // Each bad fatness is refused on its own: no geometry and exactly one warning.
    for (KaReal fatness : {-0.1, std::nan(""), HUGE_VAL}) {
        capture.clear();
        EXPECT_EQ(LokcuConvexMeshCreateHullFromPoints(points.data(), 8, fatness), nullptr);
        EXPECT_EQ(capture.count(Message::kWarning), 1u);
    }
}

TEST_F(ConvexTest, RoundedSegmentIsACapsuleShapedConvex)
{
    // The box checked below is z within +-0.7 and x up to 0.2. That is a segment of half length
    // 0.5 along z rounded by 0.2, so 0.5 + 0.2 = 0.7.
    GeometryPtr g(CxConvexCreateRoundedSegment(0.2, 0.5));
    ASSERT_NE(g, nullptr);
    KaMatrix4 tm;
    kcdtest::identity(tm);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(g.get(), tm, min, max, interval);
    EXPECT_NEAR(max[2], 0.7, 1e-12);
    EXPECT_NEAR(min[2], -0.7, 1e-12);
    EXPECT_NEAR(max[0], 0.2, 1e-12);
}

// ---- OBJ point-set files ----

class ObjTest : public ConvexTest {
protected:
    // Each test writes one temporary file, which TearDown removes before the base tear-down.
    std::string path = tempPath("obj.obj");
    void TearDown() override
    {
        std::remove(path.c_str());
        ConvexTest::TearDown();
    }
    // Writes the text to the file and builds a hull from it with the given scale. It returns null
    // when the file is refused.
    LokcGeometry *read(const std::string &text, KaReal scale = 1)
    {
        writeFile(path, text);
        return LokcuConvexMeshCreateHullFromObj(path.c_str(), scale, 0, 0, nullptr);
    }
};

// The unit tetrahedron; its largest coordinate is 1 on each axis.
const char *const kTetrahedron = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";

TEST_F(ObjTest, LinesThatAreNotVertexLinesGiveNoPoint)
{
    MessageCapture capture;
    // None of these lines is read as a point: a tab after "v", the "vn" and "vt" lines, the group
    // line, the face line, the empty line and the bare "v" at the end. A line "v " with a space,
    // however, is incomplete (see VertexLineCases).
    const std::string text = std::string("# comment\n") + kTetrahedron +
                             "v\t9 9 9\nvn 9 9 9\nvt 9 9\ng convex\nf 1 2 3 \n\nv\n";
    GeometryPtr g(read(text, 2));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(CxConvexGetPolyhedron(g.get())->vertices.count, 4);
    KaMatrix4 tm;
    kcdtest::identity(tm);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(g.get(), tm, min, max, interval);
    // Scale 2 turns the largest x of 1 into 2; any of the 9s, scaled to 18, would show up here.
    EXPECT_EQ(max[0], 2); // times the scale, and no 9 anywhere
    EXPECT_EQ(capture.all().size(), 0u);
}

TEST_F(ObjTest, VertexLineCases)
{
    MessageCapture capture;
    // Two numbers: incomplete.
    EXPECT_EQ(read(std::string(kTetrahedron) + "v 1 2\n"), nullptr);
    EXPECT_EQ(capture.only().text, kIncomplete);
    // Not a number, and a trailing space where the third number should be.
    for (const char *line : {"v 1 x 2\n", "v 1 2 \n", "v \n"}) {
        capture.clear();
        EXPECT_EQ(read(std::string(kTetrahedron) + line), nullptr) << line;
        EXPECT_EQ(capture.only().text, kIncomplete) << line;
    }
    // Four numbers: the first three, times the scale.
    capture.clear();
    // The fourth numbers are dropped. Scaled by 0.5 the points are (0,0,0), (0.5,0,0), (0,0.5,0)
    // and (0.5,1,1.5), and the last sorts last by x, then y.
    GeometryPtr g(read("v 0 0 0 7\nv 1 0 0 7\nv 0 1 0 7\nv 1 2 3 4\n", 0.5));
    ASSERT_NE(g, nullptr);
    std::vector<lsVec3> v = sortedVertices(g.get());
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[3].x, 0.5);
    EXPECT_EQ(v[3].y, 1);
    EXPECT_EQ(v[3].z, 1.5);
    EXPECT_EQ(capture.all().size(), 0u);
}

TEST_F(ObjTest, NonFiniteCoordinatesAreRefused)
{
    MessageCapture capture;
    // Non-finite spellings are refused in either case, and 1e400 overflows a double to infinity.
    for (const char *line : {"v nan 0 1\n", "v 0 inf 1\n", "v 0 0 -INF\n", "v 1e400 0 0\n"}) {
        capture.clear();
        EXPECT_EQ(read(std::string(kTetrahedron) + line), nullptr) << line;
        EXPECT_EQ(capture.only().text, "LokcuConvexMeshCreateHullFromObj: Vertex coordinate is not finite.\n");
    }
    // Finite in the file, not once scaled.
    capture.clear();
    // 1e300 times 1e10 is 1e310, which overflows after scaling. Only the warning count is checked,
    // not its text.
    EXPECT_EQ(read("v 1e300 0 0\nv 0 1 0\nv 0 0 1\nv 1 1 1\n", 1e10), nullptr);
    EXPECT_EQ(capture.count(Message::kWarning), 1u);
}

TEST_F(ObjTest, CrLfReadsLikeLf)
{
    MessageCapture capture;
    GeometryPtr a(read("v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 0 0 1\r\n"));
    ASSERT_NE(a, nullptr);
    GeometryPtr b(read(kTetrahedron));
    ASSERT_NE(b, nullptr);
    // Comparing sorted positions shows the carriage return leaves no trace in any coordinate.
    std::vector<lsVec3> va = sortedVertices(a.get()), vb = sortedVertices(b.get());
    ASSERT_EQ(va.size(), vb.size());
    for (size_t i = 0; i < va.size(); ++i)
        EXPECT_EQ((va[i] - vb[i]).square_norm(), 0);
    // Two numbers then CR LF is as incomplete as with LF.
    EXPECT_EQ(read(std::string(kTetrahedron) + "v 1 2\r\n"), nullptr);
    EXPECT_EQ(capture.only().text, kIncomplete);
}

TEST_F(ObjTest, MissingFileAndEmptyFile)
{
    MessageCapture capture;
    const std::string missing = tempPath("missing.obj");
    // A path that does not exist gives the open warning, with the path quoted.
    EXPECT_EQ(LokcuConvexMeshCreateHullFromObj(missing.c_str(), 1, 0, 0, nullptr), nullptr);
    EXPECT_EQ(capture.only().text, "LokcuConvexMeshCreateHullFromObj: Can not open file '" + missing + "'.\n");
    capture.clear();
    // An empty file opens and reads no points; the single warning comes from the hull refusing too
    // few points.
    EXPECT_EQ(read(""), nullptr);
    EXPECT_EQ(capture.count(Message::kWarning), 1u); // the hull's: too few points
}

// A device never ends and a directory reads as no points: neither is read,
// and the empty path (which would open a search-path directory) is a file
// that cannot be opened. One warning each, nothing made.
TEST_F(ObjTest, PathsThatAreNotRegularFilesAreRefusedWithOneWarning)
{
    MessageCapture capture;
    const std::string directory = "/tmp";
    const struct {
        std::string path;
        std::string warning;
    } cases[] = {
        {"/dev/zero", "LokcuConvexMeshCreateHullFromObj: '/dev/zero' is not a regular file.\n"},
        {directory, "LokcuConvexMeshCreateHullFromObj: '" + directory + "' is not a regular file.\n"},
        {"", "LokcuConvexMeshCreateHullFromObj: Can not open file ''.\n"},
    };
    // Each path gives null and exactly the listed warning, with nothing else captured.
    for (const auto &c : cases) {
        capture.clear();
        EXPECT_EQ(LokcuConvexMeshCreateHullFromObj(c.path.c_str(), 1, 0, 0, nullptr), nullptr) << c.path;
        EXPECT_EQ(capture.only().text, c.warning);
    }
}

TEST_F(ObjTest, WrittenCubeHasTwentyFourVertexLinesAndSixFaces)
{
    // A box hull of six quads.
    GeometryPtr g(hullOf(boxCorners(1, 2, 3)));
    ASSERT_EQ(LokcuConvexMeshWriteToObj(path.c_str(), g.get()), 1);
    std::istringstream in(readFile(path));
    std::string line;
    int vertexLines = 0, groupLines = 0, faceLines = 0;
    while (std::getline(in, line)) {
        // rfind(prefix, 0) == 0 is a test for the prefix. Lines starting "v " are vertex lines.
        if (line.rfind("v ", 0) == 0) {
            ++vertexLines;
        } else if (line == "g convex") {
            ++groupLines;
        } else if (line.rfind("f ", 0) == 0) {
            ++faceLines;
            std::istringstream numbers(line.substr(2));
            int n = 0, count = 0;
            while (numbers >> n) {
                EXPECT_GE(n, 1);
                // Indices are one-based. Each face writes its own four corners, so 6 faces x 4
                // corners = 24 vertex lines.
                EXPECT_LE(n, 24);
                ++count;
            }
            EXPECT_EQ(count, 4) << line;
            // The writer puts a space after every index, the last one included.
            EXPECT_EQ(line.back(), ' ') << line; // each number followed by a space
        } else {
            // Any other line fails the test, so the written file has no comment or header lines.
            ADD_FAILURE() << "unexpected line '" << line << "'";
        }
    }
    EXPECT_EQ(vertexLines, 24);
    EXPECT_EQ(groupLines, 1);
    EXPECT_EQ(faceLines, 6);
}

TEST_F(ObjTest, WrittenHullReadsBackAsTheSameHull)
{
    // A fixed seed makes the five rounds the same on every run.
    convextest::Random random(40);
    for (int round = 0; round < 5; ++round) {
        std::vector<KaReal> points = random.cloud(40, 1.5, 0.7, 1.1);
        GeometryPtr g(hullOf(points));
        ASSERT_EQ(LokcuConvexMeshWriteToObj(path.c_str(), g.get()), 1);
        // The file repeats each corner once per face that uses it. The hull read back must still
        // have the same vertex set and polygon count as the original.
        GeometryPtr back(LokcuConvexMeshCreateHullFromObj(path.c_str(), 1, 0, 0, nullptr));
        ASSERT_NE(back, nullptr);
        std::vector<lsVec3> a = sortedVertices(g.get()), b = sortedVertices(back.get());
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_LT((a[i] - b[i]).norm(), 1e-5); // "%g" keeps six significant digits of coordinates below 2
        EXPECT_EQ(LokcuConvexMeshGetPolygonCount(back.get()), LokcuConvexMeshGetPolygonCount(g.get()));
    }
}

TEST_F(ObjTest, WritingFailsCleanly)
{
    MessageCapture capture;
    GeometryPtr g(hullOf(boxCorners(1, 1, 1)));
    // A file that cannot be created gives 0 and one warning naming the path.
    EXPECT_EQ(LokcuConvexMeshWriteToObj("/nonexistent-dir/x.obj", g.get()), 0);
    EXPECT_EQ(capture.only().text, "LokcuConvexMeshWriteToObj: Can not open file '/nonexistent-dir/x.obj'.\n");
    // A segment has no polygons: nothing to write.
    capture.clear();
    GeometryPtr segment(CxConvexCreateRoundedSegment(0.1, 1));
    EXPECT_EQ(LokcuConvexMeshWriteToObj(path.c_str(), segment.get()), 0);
    EXPECT_EQ(capture.only().text, "LokcuConvexMeshWriteToObj: The geometry has no polygons.\n");
    // No geometry, or one that is not a convex mesh: refused before the file
    // is made.
    std::remove(path.c_str());
    GeometryPtr sphere(LokcSphereCreate(1));
    // Both a null geometry and a sphere give the same "not a convex mesh" refusal.
    for (LokcGeometry *wrong : {static_cast<LokcGeometry *>(nullptr), sphere.get()}) {
        capture.clear();
        EXPECT_EQ(LokcuConvexMeshWriteToObj(path.c_str(), wrong), 0);
        EXPECT_EQ(capture.only().text, "LokcuConvexMeshWriteToObj: The geometry is not a convex mesh.\n");
        EXPECT_EQ(std::fopen(path.c_str(), "r"), nullptr);
    }
}

TEST_F(ObjTest, NothingStaysAllocatedOnAnyPath)
{
    MessageCapture capture;
    // Counts live allocations, so each read is checked for returning to the count it started at.
    kcdtest::CountingHooks hooks;
    // The texts cover success, an incomplete line, a non-finite coordinate and a single point,
    // which is too few for a hull.
    for (const std::string &text : {std::string(kTetrahedron), std::string(kTetrahedron) + "v 1 2\n",
                                   std::string(kTetrahedron) + "v nan 1 2\n", std::string("v 1 1 1\n")}) {
        const long before = hooks.live();
        // For the three failing texts read returns null, and that null is what is passed to
        // LokcGeometryDestroy.
        LokcGeometryDestroy(read(text));
        EXPECT_EQ(hooks.live(), before) << text;
    }
}
