// Mesh files: the OBJ reader (fans, flip, subscriber, bad lines), the ASE
// reader, the OBJ writer and the shape's file constructor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "api/collision/zktrianglemesh.h"
#include "api/collision/zktrianglemeshdata.h"
#include "api/simulation/zkframe.h"
#include "support/fifo_watchdog.h"
#include "trianglemesh_fixture.h"

namespace test_trianglemeshfiles {

using entity_fixture::Capture;
using namespace trianglemesh_fixture;
using Zk::ZkTriangleMeshData;
using Zk::ZkTriangleSubscriber;

// Records what it is asked; refuses the triangles whose fan index is `refuse`.
class RecordingSubscriber : public ZkTriangleSubscriber {
public:
    bool acceptTriangle(const TriangleAccessData &data, const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c,
                        Zk::ZkMaterial **) override
    {
        seen.push_back({a, b, c});
        indices.push_back(data.mTriangleIndex);
        EXPECT_TRUE(data.mNode.isNull());
        EXPECT_EQ(data.mPrimitiveIndex, 0);
        return data.mTriangleIndex != refuse;
    }
    std::vector<Triangle> seen;
    std::vector<int> indices;
    int refuse = -1;
};

Triangle triangleOf(const ZkTriangleMeshData &d, unsigned t)
{
    ZkVector3 *a, *b, *c;
    d.getTriangleVertexPointers(t, &a, &b, &c);
    return {*a, *b, *c};
}

// Loads text written to a file named stem.
void load(ZkTriangleMeshData &d, const std::string &stem, const std::string &text, bool flip = false,
          ZkTriangleSubscriber *subscriber = nullptr, double weld = 0)
{
    const std::string path = tempPath(stem);
    writeFile(path, text);
    d.loadFromFile(path, 1, nullptr, weld, true, flip, subscriber);
    std::remove(path.c_str());
}

// Six quadrilaterals give twelve triangles (P0, Pk, Pk+1), welded into a
// closed unit cube; with flip every triangle is reversed to (Pk, P0, Pk+1),
// while the subscriber still sees (P0, Pk, Pk+1) with the fan index k.
TEST(TriangleMeshFiles, ObjCubeReadsAsTwelveFanTrianglesAndFlipReversesThem)
{
    RecordingSubscriber plainSeen, flippedSeen;
    ZkTriangleMeshData plain, flipped;
    load(plain, "cube.obj", objCube(), false, &plainSeen);
    load(flipped, "cube.obj", objCube(), true, &flippedSeen);
    ASSERT_EQ(plain.getTriangleCount(), 12u);
    ASSERT_EQ(flipped.getTriangleCount(), 12u);
    EXPECT_EQ(plain.getCreationMode(), ZkTriangleMeshData::kFromFile);
    ASSERT_EQ(plainSeen.seen.size(), 12u);
    ASSERT_EQ(flippedSeen.seen.size(), 12u);
    for (unsigned t = 0; t < 12; ++t) {
        const Triangle p = triangleOf(plain, t), f = triangleOf(flipped, t);
        EXPECT_EQ(p.a, plainSeen.seen[t].a);
        EXPECT_EQ(p.b, plainSeen.seen[t].b);
        EXPECT_EQ(p.c, plainSeen.seen[t].c);
        EXPECT_EQ(flippedSeen.seen[t].a, p.a);
        EXPECT_EQ(f.a, p.b);
        EXPECT_EQ(f.b, p.a);
        EXPECT_EQ(f.c, p.c);
        EXPECT_EQ(plainSeen.indices[t], 1 + static_cast<int>(t % 2));
    }
    // (P0, P1, P2) of "f 1 4 3 2" is (0,0,0), (0,1,0), (1,1,0).
    EXPECT_EQ(triangleOf(plain, 0).b, ZkVector3(0, 1, 0));
    plain.buildHalfEdges();
    flipped.buildHalfEdges();
    ZkVector3 com;
    double inertia[3][3], volume = 0;
    ASSERT_TRUE(plain.computeMassProperties(&com, inertia, &volume));
    EXPECT_NEAR(volume, 1, 1e-12);
    ASSERT_TRUE(flipped.computeMassProperties(&com, inertia, &volume));
    EXPECT_NEAR(volume, -1, 1e-12);

    // A refusing subscriber skips the triangles it refuses.
    RecordingSubscriber refusing;
    refusing.refuse = 2;
    ZkTriangleMeshData some;
    load(some, "cube.obj", objCube(), false, &refusing);
    EXPECT_EQ(some.getTriangleCount(), 6u);
}

// Face tokens: "7/3/2" reads as 7; a face of two numbers adds nothing and
// the reading goes on; scale and transform map the vertices.
TEST(TriangleMeshFiles, ObjFaceTokensScaleAndTransform)
{
    ZkTriangleMeshData d;
    const std::string path = tempPath("slash.obj");
    writeFile(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0 0\nf 1/1/1 2/2/2 3/3/3\nf 1 2\nf 3//1 1//1 2//1 \n");
    const double tm[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}};
    d.loadFromFile(path, 2, tm, 0, true, false, nullptr);
    std::remove(path.c_str());
    ASSERT_EQ(d.getTriangleCount(), 2u);
    const Triangle t = triangleOf(d, 0);
    // (x, y, z, 1) M: (2, 0, 0) -> (10, 22, 30); (0, 2, 0) -> (8, 20, 30).
    EXPECT_EQ(t.a, ZkVector3(10, 20, 30));
    EXPECT_EQ(t.b, ZkVector3(10, 22, 30));
    EXPECT_EQ(t.c, ZkVector3(8, 20, 30));
    EXPECT_EQ(triangleOf(d, 1).a, t.c);
}

// Lines that stop the reading, with the line number; the triangles read
// before stay. A face of 0 or 1 numbers reserves nothing for its fan (the
// count never goes below zero).
TEST(TriangleMeshFiles, BadObjLinesStopTheReadingWithTheirLineNumber)
{
    const std::string head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    struct Case {
        std::string line;
        const char *warning;
    } cases[] = {
        {"v 1 1\n", "LokcuTriangleMeshCreateFromObj: Vertex incomplete: v 1 1\n\nFile "},
        {"v 1 x 1\n", "LokcuTriangleMeshCreateFromObj: Vertex incomplete: v 1 x 1\n"},
        {"v nan 0 0\n", "LokcuTriangleMeshCreateFromObj: Vertex coordinate is not finite: v nan 0 0\n"},
        {"v 1e400 0 0\n", "Vertex coordinate is not finite"},
        {"f 1\n", "LokcuTriangleMeshCreateFromObj: Face incomplete: f 1\n"},
        {"f \n", "LokcuTriangleMeshCreateFromObj: Face incomplete: f \n"},
        {"f 0 1 2\n", "Face names a vertex outside 1 to 3: f 0 1 2\n"},
        {"f -1 1 2\n", "Face names a vertex outside 1 to 3"},
        {"f 1 2 4\n", "Face names a vertex outside 1 to 3"},
        {"f 1 2 99999999999999999999\n", "Face names a vertex outside 1 to 3"},
    };
    for (const Case &c : cases) {
        Capture capture;
        ZkTriangleMeshData d;
        const std::string path = tempPath("bad.obj");
        writeFile(path, head + c.line + "f 3 2 1\n");
        d.loadFromFile(path, 1, nullptr, 0, true, false, nullptr);
        std::remove(path.c_str());
        EXPECT_EQ(d.getTriangleCount(), 1u) << c.line;
        ASSERT_EQ(capture.warnings.size(), 1u) << c.line;
        EXPECT_NE(capture.warnings[0].find(c.warning), std::string::npos) << capture.warnings[0];
        EXPECT_NE(capture.warnings[0].find("File " + path + ", line 5.\n"), std::string::npos) << capture.warnings[0];
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kFromFile);
        EXPECT_LE(d.getTriangleNormals().capacity(), 3u);
    }
}

// Only ".obj", ".OBJ", ".ase" and ".ASE" are read; a second load warns.
TEST(TriangleMeshFiles, UnknownExtensionsAndSecondLoadsAreRefused)
{
    Capture capture;
    for (const char *name : {"cube.Obj", "cube", "cube.obj.txt"}) {
        ZkTriangleMeshData d;
        load(d, name, objCube());
        EXPECT_EQ(d.getTriangleCount(), 0u);
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kNoCreationMode);
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::loadFromFile - unknown file format (" + tempPath(name) +
                                       ")"));
    }
    ZkTriangleMeshData d;
    load(d, "cube.OBJ", objCube());
    EXPECT_EQ(d.getTriangleCount(), 12u);
    load(d, "cube.obj", objCube());
    EXPECT_EQ(d.getTriangleCount(), 12u);
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::loadFromFile  Only one creation method can be used at the "
                                   "same time\n"));
    ZkTriangleMeshData directory;
    directory.loadFromFile("/tmp/.obj", 1, nullptr, 0, true, false, nullptr);
    EXPECT_EQ(directory.getTriangleCount(), 0u);
}

// A weld distance is -1 (no merging), 0 (equal corners) or a finite positive
// distance. A valid OBJ file read with any other (NaN used to weld as 0, an
// infinity would merge every corner into one) is refused before a line is
// read, with a warning naming the value; so is a triangle added with a weld
// distance that is not finite.
TEST(TriangleMeshFiles, WeldDistancesThatAreNoDistanceAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double weld : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, -0.5}) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", weld);
        SCOPED_TRACE(value);
        Capture capture;
        ZkTriangleMeshData d;
        load(d, "cube.obj", objCube(), false, nullptr, weld);
        EXPECT_EQ(d.getTriangleCount(), 0u);
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kNoCreationMode);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_NE(capture.warnings[0].find(std::string("ZkTriangleMeshData::loadFromFile: weld distance ") + value +
                                           " must be"),
                  std::string::npos)
            << capture.warnings[0];
        if (std::isfinite(weld))
            continue;
        ZkVector3 v[3] = {ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(0, 1, 0)};
        EXPECT_EQ(d.addTriangle(v[0], v[1], v[2], weld), ZkTriangleMeshData::kNonInserted);
        ZkTriangleMeshData byPointer;
        EXPECT_EQ(byPointer.addTriangle(&v[0], &v[1], &v[2], weld), ZkTriangleMeshData::kNonInserted);
        ASSERT_EQ(capture.warnings.size(), 3u);
        for (int k = 1; k < 3; ++k)
            EXPECT_NE(capture.warnings[k].find(std::string("weld distance ") + value + " is not finite"),
                      std::string::npos)
                << capture.warnings[k];
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kNoCreationMode);
        EXPECT_EQ(byPointer.getCreationMode(), ZkTriangleMeshData::kNoCreationMode);
    }
    // The three kinds of distance still read the cube.
    for (double weld : {-1.0, 0.0, 0.1}) {
        Capture capture;
        ZkTriangleMeshData d;
        load(d, "cube.obj", objCube(), false, nullptr, weld);
        EXPECT_EQ(d.getTriangleCount(), 12u);
        EXPECT_EQ(capture.warnings.size(), 0u);
    }
}

// An ASE file with 8 vertices and 12 faces (a cube) gives 12 triangles;
// flip reverses each to (c2, c1, c0), and the subscriber sees the face index.
TEST(TriangleMeshFiles, AseFacesBecomeTriangles)
{
    const std::vector<Triangle> cube = box(1, 1, 1);
    std::vector<ZkVector3> vertices;
    std::string faces;
    for (size_t f = 0; f < cube.size(); ++f) {
        int index[3];
        const ZkVector3 *corner[3] = {&cube[f].a, &cube[f].b, &cube[f].c};
        for (int k = 0; k < 3; ++k) {
            size_t i = 0;
            while (i < vertices.size() && !(vertices[i] == *corner[k]))
                ++i;
            if (i == vertices.size())
                vertices.push_back(*corner[k]);
            index[k] = static_cast<int>(i);
        }
        faces += "*MESH_FACE " + std::to_string(f) + ": A: " + std::to_string(index[0]) + " B: " +
                 std::to_string(index[1]) + " C: " + std::to_string(index[2]) + " AB: 1 BC: 1 CA: 1\n";
    }
    std::string text = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 8\n*MESH_NUMFACES 12\n"
                       "*MESH_VERTEX_LIST {\n";
    for (size_t i = 0; i < vertices.size(); ++i) {
        char line[100];
        std::snprintf(line, sizeof line, "*MESH_VERTEX %zu %g %g %g\n", i, vertices[i][0], vertices[i][1],
                      vertices[i][2]);
        text += line;
    }
    text += "}\n*MESH_FACE_LIST {\n" + faces + "}\n}\n}\n";

    RecordingSubscriber seen;
    ZkTriangleMeshData plain, flipped;
    load(plain, "cube.ase", text);
    load(flipped, "cube.ASE", text, true, &seen);
    ASSERT_EQ(plain.getTriangleCount(), 12u);
    ASSERT_EQ(flipped.getTriangleCount(), 12u);
    for (unsigned t = 0; t < 12; ++t) {
        EXPECT_EQ(triangleOf(plain, t).a, cube[t].a);
        EXPECT_EQ(triangleOf(plain, t).c, cube[t].c);
        EXPECT_EQ(triangleOf(flipped, t).a, cube[t].c);
        EXPECT_EQ(triangleOf(flipped, t).c, cube[t].a);
        EXPECT_EQ(seen.indices[t], static_cast<int>(t));
        EXPECT_EQ(seen.seen[t].a, cube[t].c);
    }
    EXPECT_EQ(plain.getCreationMode(), ZkTriangleMeshData::kFromFile);

    Capture capture;
    ZkTriangleMeshData missing;
    missing.loadFromFile(tempPath("missing.ase"), 1, nullptr, 0, true, false, nullptr);
    EXPECT_TRUE(capture.hasWarning("Could not open file"));
    EXPECT_EQ(missing.getCreationMode(), ZkTriangleMeshData::kFromFile);
}

// Named pipes without a writer are refused as what they are, never waited
// on; an ASE file without faces, the empty file among them, gives no mesh
// and says so.
TEST(TriangleMeshFiles, PipesAreRefusedWithoutBlockingAndAnEmptyAseFileSaysSo)
{
    for (const char *stem : {"pipe.obj", "pipe.ase"}) {
        zktest::FifoWatchdog fifo(tempPath(stem));
        ASSERT_TRUE(fifo.made());
        Capture capture;
        ZkTriangleMeshData d;
        d.loadFromFile(fifo.path(), 1, nullptr, 0, true, false, nullptr);
        EXPECT_EQ(d.getTriangleCount(), 0u);
        EXPECT_TRUE(capture.hasWarning("is not a regular file")) << stem;
        EXPECT_FALSE(fifo.hung()) << stem;
    }
    for (const char *text : {"", "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n}\n}\n"}) {
        Capture capture;
        ZkTriangleMeshData d;
        load(d, "empty.ase", text);
        EXPECT_EQ(d.getTriangleCount(), 0u);
        EXPECT_EQ(capture.warnings.size(), 1u) << text;
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::loadFromASEFile: '")) << text;
        EXPECT_TRUE(capture.hasWarning("' holds no face.\n")) << text;
    }
}

// The writer numbers vertices by first use, so a mesh whose triangles use
// its vertices out of storage order reads back as the same triangles, with
// coordinates rounded to single precision and six significant digits
// (relative error below 5e-6).
TEST(TriangleMeshFiles, WrittenMeshReadsBackAsTheSameTriangles)
{
    ZkVector3 v[5] = {{0.1, 1.0 / 3, 2}, {12345.678, -2.5e-7, 1}, {1, 1, 1}, {0, 7, 0}, {3, 3, 3}};
    ZkTriangleMeshData d;
    d.setVertexArray(Zk::ZkFixedArray<ZkVector3>(v, 5));
    ASSERT_EQ(d.addTriangle(&v[3], &v[1], &v[0], 0), 0);
    ASSERT_EQ(d.addTriangle(&v[2], &v[3], &v[0], 0), 1);
    ASSERT_EQ(d.addTriangle(&v[4], &v[2], &v[1], 0), 2);
    const std::string path = tempPath("written.obj");
    d.saveToFile(path, 0);
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, 13), "v 0 7 0\nv 123");
    EXPECT_NE(text.find("v 0.1 0.333333 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("g one\nf 1 2 3\nf 4 1 3\nf 5 4 2\n"), std::string::npos) << text;

    ZkTriangleMeshData back;
    back.loadFromFile(path, 1, nullptr, 0, true, false, nullptr);
    std::remove(path.c_str());
    ASSERT_EQ(back.getTriangleCount(), 3u);
    for (unsigned t = 0; t < 3; ++t) {
        const Triangle a = triangleOf(d, t), b = triangleOf(back, t);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(b.a[k], a.a[k], 5e-6 * std::fabs(a.a[k]) + 1e-12);
            EXPECT_NEAR(b.b[k], a.b[k], 5e-6 * std::fabs(a.b[k]) + 1e-12);
            EXPECT_NEAR(b.c[k], a.c[k], 5e-6 * std::fabs(a.c[k]) + 1e-12);
        }
    }
    EXPECT_EQ(triangleOf(back, 0).c[1], 0.333333);

    ZkTriangleMeshData empty;
    empty.saveToFile(path, 0);
    EXPECT_EQ(readFile(path), "g one\n");
    std::remove(path.c_str());

    Capture capture;
    d.saveToFile("/nonexistent-directory/x.obj", 0);
    EXPECT_TRUE(
        capture.hasWarning("ZkTriangleMeshData::saveToFile: Can not open file '/nonexistent-directory/x.obj'."));
}

class TriangleMeshFileShape : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Zk::ZkFrame::instance(); }
    static void TearDownTestSuite() { Zk::ZkFrame::release(); }
};

// The file constructor welds only when asked: merged, the cube is closed
// (every edge has a neighbour); unmerged, every edge is a border. A built
// mesh saves and loads back.
TEST_F(TriangleMeshFileShape, FileConstructorWeldsWhenAskedAndSaves)
{
    const std::string path = tempPath("shape.obj");
    writeFile(path, objCube());
    Zk::ZkTriangleMesh merged(path.c_str(), 2, true, 0, false);
    Zk::ZkTriangleMesh apart(path.c_str(), 1, false, 0, false, Zk::ZkTriangleMesh::kNoOptions, 3);
    std::remove(path.c_str());
    ASSERT_TRUE(merged.isBuilt());
    ASSERT_TRUE(apart.isBuilt());
    {
        // Merged at a distance that is no number: refused, nothing built.
        writeFile(path, objCube());
        Capture capture;
        Zk::ZkTriangleMesh refused(path.c_str(), 1, true, std::nan(""), false);
        std::remove(path.c_str());
        EXPECT_FALSE(refused.isBuilt());
        EXPECT_EQ(refused.getTriangleCount(), 0);
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::loadFromFile: weld distance nan must be"));
    }
    EXPECT_EQ(merged.getTriangleCount(), 12);
    int n[3];
    merged.getAdjacentTriangleIndices(5, &n[0], &n[1], &n[2]);
    EXPECT_TRUE(n[0] >= 0 && n[1] >= 0 && n[2] >= 0);
    apart.getAdjacentTriangleIndices(5, &n[0], &n[1], &n[2]);
    EXPECT_EQ(n[0] + n[1] + n[2], -3);
    EXPECT_NEAR(merged.getVolume(), 8, 1e-12);

    const std::string saved = tempPath("saved.obj");
    merged.saveToFile(saved.c_str(), true, 3);
    Zk::ZkTriangleMesh again(saved.c_str(), 1, true, 0, false);
    std::remove(saved.c_str());
    EXPECT_EQ(again.getTriangleCount(), 12);
    EXPECT_NEAR(again.getVolume(), 8, 1e-12);
}

} // namespace test_trianglemeshfiles
