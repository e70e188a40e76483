/*
 * Tests KaASEObjectLoad on files written through the AseFiles fixture. The sample is loaded with
 * LF and CRLF line ends and scale 2. Other tests cover sub-materials, counts declared but partly
 * filled, and a table of malformed files that must fail with a warning naming file and line. The
 * rest cover refused paths and scales, and bitmap names cut to 255 characters. Each test checks
 * the warning and info text the fixture captured, and frees what it loaded with KaASEObjectFree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ase_sample.h"
#include "kaglobals/include/kaconfig.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_ase {

namespace {

// Puts a '\r' before each '\n', so "a\nb" becomes "a\r\nb". A '\r' already in the text is left
// alone.
std::string withCrlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// EXPECT_DOUBLE_EQ allows a few units in the last place, not an exact match.
void expectVector(const KaReal *v, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
}

// Values are read in single precision.
double f(double value) { return double(float(value)); }

// With scale 2 on every axis, triangle vertex (1, 0.5, 0) becomes (2, 1, 0) and (0, 3, -1) becomes
// (0, 6, -2). The quad's vertex 0 at (0, 0, 5) is stored at index 3 as (0, 0, 10), and its vertex
// 3 at index 6 as (0, 2, 10).
TEST_F(AseFiles, TwoObjectsConcatenateWithTheirMaterialsAndScale)
{
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        std::string text = aseSample();
        KaASEObject *o = KaASEObjectLoad(write("two.ase", crlf ? withCrlf(text) : text).c_str(), 2.0, 2.0, 2.0);
        // Streams the captured warnings so a failed load shows its reason.
        ASSERT_NE(o, nullptr) << warnings();
        EXPECT_TRUE(aseConsistent(o));
        EXPECT_EQ(o->loaded, 1);
        EXPECT_EQ(o->vertexCount, 7);
        EXPECT_EQ(o->faceCount, 3);
        EXPECT_EQ(o->textureVertexCount, 4); // the second mapping channel is not read
        EXPECT_EQ(o->materialCount, 2);
        expectVector(o->vertices[0], 2, 1, 0);
        expectVector(o->vertices[2], 0, 6, -2);
        expectVector(o->vertices[3], 0, 0, 10);
        expectVector(o->vertices[6], 0, 2, 10);

        const KaASEFace &first = o->faces[0];
        EXPECT_EQ(first.a, 0);
        EXPECT_EQ(first.b, 1);
        EXPECT_EQ(first.c, 2);
        // subMaterialId comes from MESH_MTLID 4 and materialRef from the triangle's MATERIAL_REF
        // 0.
        EXPECT_EQ(first.subMaterialId, 4);
        EXPECT_EQ(first.materialRef, 0);
        expectVector(first.normal, 0, 0, 1);
        // Normals stay as written despite the scale of 2. 0.1 and 0.9 are not exact in float,
        // hence f().
        expectVector(first.vertexNormals[0], f(0.1), 0, f(0.9));
        expectVector(first.vertexNormals[1], 0, f(0.2), f(0.8));
        // Texture face 0: 2 1 0.
        EXPECT_EQ(first.uv[0][1], 1.0);
        // Corner B takes texture vertex 1 at (1, 0) and corner C texture vertex 0 at (0, 0). The
        // 1.0 shows texture coordinates are not scaled.
        EXPECT_EQ(first.uv[1][0], 1.0);
        EXPECT_EQ(first.uv[2][0], 0.0);
        // The second object's face 0, 1, 2 refers to vertices 3, 4, 5; its
        // material reference changed its own faces only.
        EXPECT_EQ(o->faces[1].a, 3);
        EXPECT_EQ(o->faces[1].b, 4);
        EXPECT_EQ(o->faces[1].c, 5);
        // The quad's face 1 corner C is its vertex 3, offset by the triangle's 3 vertices to 6.
        EXPECT_EQ(o->faces[2].c, 6);
        EXPECT_EQ(o->faces[1].materialRef, 1);
        EXPECT_EQ(o->faces[2].materialRef, 1);
        EXPECT_EQ(o->faces[2].subMaterialId, 1);
        // Index 3 is the quad's only main-list texture vertex, after the triangle's three; 0.25
        // and 0.75 are exact in float.
        EXPECT_DOUBLE_EQ(o->textureVertices[3][0], 0.25);
        EXPECT_DOUBLE_EQ(o->textureVertices[3][1], 0.75);

        const KaASEMaterial &plain = o->materials[0];
        ASSERT_EQ(plain.subMaterialCount, 1);
        const KaASESubMaterial &p = plain.subMaterials[0];
        EXPECT_EQ(p.hasBitmap, 0);
        // Colours hold four floats, compared exactly against float literals. Plain's ambient alpha
        // reads 0 while its diffuse and specular alpha read 1.
        EXPECT_EQ(p.ambient[2], 0.3f);
        EXPECT_EQ(p.ambient[3], 0.0f);
        EXPECT_EQ(p.diffuse[0], 0.4f);
        EXPECT_EQ(p.diffuse[3], 1.0f);
        EXPECT_EQ(p.specular[3], 1.0f);
        const KaASESubMaterial &brick = o->materials[1].subMaterials[0];
        EXPECT_EQ(brick.hasBitmap, 1);
        // The backslash and the space inside the quotes are kept as written.
        EXPECT_STREQ(brick.bitmap, "textures\\brick wall.bmp");
        EXPECT_EQ(brick.diffuse[0], 0.7f);
        KaASEObjectFree(o);
    }
    // No load in either pass warned. Debug builds log one info line per load, two in all.
    EXPECT_EQ(warnings(), "");
    EXPECT_EQ(infos(), KA_DEBUG ? "KaASEObjectLoad: Loaded file 'two.ase'.\nKaASEObjectLoad: Loaded file 'two.ase'.\n"
                                : "");
}

// Each SUBMATERIAL block fills its own entry. The trailing second MATERIAL_COUNT line must leave
// material 0 and its two sub-materials as read.
TEST_F(AseFiles, SubMaterialsFollowTheirNames)
{
    const char *text = "*MATERIAL_COUNT 1\n"
                       "*MATERIAL 0 {\n"
                       "  *MATERIAL_NAME \"Multi\"\n"
                       "  *NUMSUBMTLS 2\n"
                       "  *SUBMATERIAL 0 {\n"
                       "    *MATERIAL_NAME \"A\"\n"
                       "    *MATERIAL_AMBIENT 1.0 0.0 0.0\n"
                       "    *MAP_DIFFUSE {\n"
                       "      *BITMAP \"a.bmp\"\n"
                       "    }\n"
                       "  }\n"
                       "  *SUBMATERIAL 1 {\n"
                       "    *MATERIAL_NAME \"B\"\n"
                       "    *MATERIAL_AMBIENT 0.0 1.0 0.0\n"
                       "  }\n"
                       "}\n"
                       "*MATERIAL_COUNT 1\n";
    KaASEObject *o = KaASEObjectLoad(write("multi.ase", text).c_str(), 1, 1, 1);
    ASSERT_NE(o, nullptr) << warnings();
    EXPECT_TRUE(aseConsistent(o));
    ASSERT_EQ(o->materials[0].subMaterialCount, 2);
    const KaASESubMaterial *s = o->materials[0].subMaterials;
    EXPECT_EQ(s[0].ambient[0], 1.0f);
    EXPECT_STREQ(s[0].bitmap, "a.bmp");
    EXPECT_EQ(s[1].ambient[1], 1.0f);
    EXPECT_EQ(s[1].hasBitmap, 0);
    KaASEObjectFree(o);
}

TEST_F(AseFiles, EntriesDeclaredButNeverFilledAreZero)
{
    const char *text = "*MESH_NUMVERTEX 3\n"
                       "*MESH_NUMFACES 2\n"
                       "*MESH_VERTEX 1 1.0 2.0 3.0\n"
                       "*MESH_FACE 1: A: 2 B: 1 C: 0\n"
                       "*MESH_VERTEX not a vertex\n"
                       "*MESH_FACE 0: A: 0 B: 1 C: 99999999999999999\n" // no vertex can be that: fails
                       "padding padding padding padding padding padding padding padding padding padding\n";
    // The text up to the line with the huge index. It keeps the MESH_VERTEX line that holds no
    // numbers, which must not stop the load.
    std::string good = std::string(text).substr(0, std::string(text).find("*MESH_FACE 0"));
    // The spaces lengthen the file so the declared 3 vertices and 2 faces fit within what its size
    // allows; the count-beyond-the-file case below is refused for this.
    good += std::string(200, ' ') + "\n";
    KaASEObject *o = KaASEObjectLoad(write("partial.ase", good).c_str(), 1, 1, 1);
    ASSERT_NE(o, nullptr) << warnings();
    EXPECT_TRUE(aseConsistent(o));
    // Vertex 0 and face 0 were declared but never given, so they read as zero; a corner sum of 0
    // means all three corners are 0.
    expectVector(o->vertices[0], 0, 0, 0);
    expectVector(o->vertices[1], 1, 2, 3);
    EXPECT_EQ(o->faces[0].a + o->faces[0].b + o->faces[0].c, 0);
    EXPECT_EQ(o->faces[1].a, 2);
    KaASEObjectFree(o);
    EXPECT_EQ(KaASEObjectLoad(write("overflow.ase", text).c_str(), 1, 1, 1), nullptr);
    EXPECT_NE(warnings().find("Face vertex index out of range in 'overflow.ase' line 6"), std::string::npos)
        << warnings();
}

// name labels the case in SCOPED_TRACE, text is the file before padding, and warning is a
// substring the captured text must contain.
struct BadFile {
    const char *name;
    const char *text;
    const char *warning;
};

TEST_F(AseFiles, BadFilesFailWithAWarningNamingFileAndLine)
{
    // The leading newline keeps the spaces off every case's last line, so the line numbers in the
    // warnings stay as written.
    const std::string pad = "\n" + std::string(400, ' ') + "\n"; // room for the counts declared
    const BadFile cases[] = {
        {"vertex index", "*MESH_NUMVERTEX 2\n*MESH_VERTEX 2 0 0 0\n", "Vertex index out of range in 'bad.ase' line 2"},
        {"negative vertex index", "*MESH_NUMVERTEX 1\n*MESH_VERTEX -1 0 0 0\n", "Vertex index out of range"},
        {"vertex before its count", "*MESH_VERTEX 0 0 0 0\n", "Vertex index out of range in 'bad.ase' line 1"},
        {"face index", "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_FACE 1: A: 0 B: 1 C: 2\n",
         "Face index out of range in 'bad.ase' line 3"},
        {"face vertex", "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n\n*MESH_FACE 0: A: 0 B: 3 C: 2\n",
         "Face vertex index out of range in 'bad.ase' line 4"},
        {"negative count", "*MESH_NUMVERTEX -5\n", "Bad vertex count in 'bad.ase' line 1"},
        {"overflowing count", "*MESH_NUMFACES 99999999999\n", "Bad face count"},
        {"count beyond the file", "*MESH_NUMVERTEX 1000000000\n", "The vertex count 1000000000 is beyond what"},
        {"counts that add up beyond int", "*MESH_NUMTVERTEX 2147483647\n*MESH_NUMTVERTEX 2147483647\n",
         "The texture vertex count 2147483647 is beyond"},
        {"face normals cut by the end", "*MESH_NUMFACES 1\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 1\n",
         "KaASEObjectLoad: MESH_FACENORMAL incomplete.\n"},
        {"face normals cut by another line",
         "*MESH_NUMFACES 1\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 1\n}\n*MESH_VERTEXNORMAL 0 0 0 1\n",
         "KaASEObjectLoad: MESH_FACENORMAL incomplete.\n"},
        {"face normal index", "*MESH_NUMFACES 1\n*MESH_FACENORMAL 1 0 0 1\n", "Face index out of range"},
        {"texture vertex index", "*MESH_NUMTVERTEX 1\n*MESH_TVERT 1 0 0 0\n", "Texture vertex index out of range"},
        {"texture face", "*MESH_NUMFACES 1\n*MESH_NUMTVERTEX 1\n*MESH_TFACE 0 0 0 1\n",
         "Texture vertex index out of range in 'bad.ase' line 3"},
        {"material index", "*MATERIAL_COUNT 1\n*MATERIAL 1 {\n", "Material index out of range in 'bad.ase' line 2"},
        {"negative material count", "*MATERIAL_COUNT -1\n", "Bad material count"},
        {"sub-material count", "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*NUMSUBMTLS -2\n",
         "Bad sub-material count in 'bad.ase' line 3"},
        {"huge sub-material count", "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*NUMSUBMTLS 400000000\n",
         "The sub-material count is beyond"},
        {"faces without vertices", "*MESH_NUMFACES 1\n", "Faces without vertices in 'bad.ase'"},
    };
    for (const BadFile &c : cases) {
        SCOPED_TRACE(c.name);
        warnings().clear();
        // Every case reuses bad.ase; write() unlinks the old file first.
        EXPECT_EQ(KaASEObjectLoad(write("bad.ase", c.text + pad).c_str(), 1, 1, 1), nullptr);
        EXPECT_NE(warnings().find(c.warning), std::string::npos) << warnings();
    }
    warnings().clear();
    // missing.ase was never written, so the search path finds nothing and the warning gives the
    // bare name.
    EXPECT_EQ(KaASEObjectLoad("missing.ase", 1, 1, 1), nullptr);
    EXPECT_EQ(warnings(), "KaASEObjectLoad: Could not open file 'missing.ase'.\n");
    // Called with null only to see that it returns.
    KaASEObjectFree(nullptr);
}

// Paths that are no file of text, and scales that would make the vertices
// NaN or infinite, are refused with one warning before anything is read: a
// device never ends, a directory read as an empty mesh.
TEST_F(AseFiles, NonRegularPathsAndNonFiniteScalesAreRefusedWithOneWarning)
{
    // One vertex with x at 1e30. The file is padded like the other valid files.
    const std::string vertex = write("one.ase", "*MESH_NUMVERTEX 1\n*MESH_VERTEX 0 1e30 0 0\n" +
                                                    std::string(64, ' ') + "\n");
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char *name;
        std::string path;
        double scale[3];
        std::string warning;
    } cases[] = {
        {"device", "/dev/zero", {1, 1, 1}, "KaASEObjectLoad: '/dev/zero' is not a regular file.\n"},
        {"directory", dir, {1, 1, 1}, "KaASEObjectLoad: '" + dir + "' is not a regular file.\n"},
        {"empty path", "", {1, 1, 1}, "KaASEObjectLoad: Could not open file ''.\n"},
        {"NaN scale", vertex, {1, nan, 1}, "KaASEObjectLoad: The scale (1, nan, 1) for 'one.ase' is not finite.\n"},
        {"infinite scale", vertex, {-inf, 1, 1}, "KaASEObjectLoad: The scale (-inf, 1, 1) for 'one.ase' is not finite.\n"},
        {"vertex beyond double once scaled", vertex, {1e300, 1, 1},
         "KaASEObjectLoad: Vertex coordinate not finite once scaled in 'one.ase' line 2.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        warnings().clear();
        EXPECT_EQ(KaASEObjectLoad(c.path.c_str(), c.scale[0], c.scale[1], c.scale[2]), nullptr);
        // Exact equality means exactly one warning and nothing else.
        EXPECT_EQ(warnings(), c.warning);
    }
    warnings().clear();
    // A null path is reported as the empty name ''.
    EXPECT_EQ(KaASEObjectLoad(nullptr, 1, 1, 1), nullptr);
    EXPECT_EQ(warnings(), "KaASEObjectLoad: Could not open file ''.\n");
}

TEST_F(AseFiles, BitmapNamesAreCutAt255Characters)
{
    // Three cases follow. 300 characters are cut to 255 with a warning. An unclosed quote keeps
    // the rest of the line without a warning. Empty quotes still set hasBitmap.
    const std::string longName(300, 'n');
    const struct {
        std::string line;
        std::string name;
        bool warns;
    } cases[] = {
        {"*BITMAP \"" + longName + "\"", std::string(255, 'n'), true},
        {"*BITMAP \"unclosed name", "unclosed name", false},
        {"*BITMAP \"\"", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.substr(0, 20));
        warnings().clear();
        std::string text = "*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MATERIAL_NAME \"x\"\n*MAP_DIFFUSE {\n" + c.line + "\n}\n";
        KaASEObject *o = KaASEObjectLoad(write("bitmap.ase", text).c_str(), 1, 1, 1);
        ASSERT_NE(o, nullptr) << warnings();
        EXPECT_TRUE(aseConsistent(o));
        EXPECT_EQ(o->materials[0].subMaterials[0].hasBitmap, 1);
        // Compares the char array against a std::string through its operator==.
        EXPECT_EQ(o->materials[0].subMaterials[0].bitmap, c.name);
        EXPECT_EQ(warnings().find("Bitmap name longer than 255 characters cut in 'bitmap.ase' line 5") !=
                      std::string::npos,
                  c.warns)
            << warnings();
        KaASEObjectFree(o);
    }
}

} // namespace

} // namespace test_ase
