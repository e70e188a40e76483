/*
 * Shared setup for the ASE loader tests: a sample text, a fixture that writes files into a fresh
 * directory and captures messages, and a check on loaded objects. In SetUp the fixture makes a
 * temporary directory, puts it on the search path, clears the captured text and swaps in its own
 * warning and info handlers, keeping the old ones. TearDown undoes these steps in turn and deletes
 * the directory. Tests call write() and then load by bare file name, which resolves through the
 * search path. aseConsistent then checks counts, arrays and face indices of whatever was loaded.
 */
#ifndef ASE_SAMPLE_H
#define ASE_SAMPLE_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kaglobals/include/kaase.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kasearchpath.h"

// A two-object ASE file: two materials (the second with a diffuse bitmap), a
// triangle of 3 vertices and a quad of 4 vertices with a second mapping
// channel and a material reference at its end.
inline const char *aseSample()
{
    // Concatenated, the two objects give 3 + 4 = 7 vertices and 1 + 2 = 3 faces. They give 3 + 1 =
    // 4 texture vertices when the quad's second mapping channel, with its 2 entries, is skipped.
    // The triangle's MESH_MTLID 4 and the quad's MATERIAL_REF 1, placed after its mesh, let a test
    // see whether a reference reaches only its own object's faces.
    return "*3DSMAX_ASCIIEXPORT\t200\n"
           "*SCENE {\n"
           "\t*SCENE_FILENAME \"two.max\"\n"
           "}\n"
           "*MATERIAL_LIST {\n"
           "\t*MATERIAL_COUNT 2\n"
           "\t*MATERIAL 0 {\n"
           "\t\t*MATERIAL_NAME \"Plain\"\n"
           "\t\t*MATERIAL_CLASS \"Standard\"\n"
           "\t\t*MATERIAL_AMBIENT 0.1000\t0.2000\t0.3000\n"
           "\t\t*MATERIAL_DIFFUSE 0.4000\t0.5000\t0.6000\n"
           "\t\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000\n"
           "\t\t*MATERIAL_SHINE 0.1000\n"
           "\t}\n"
           "\t*MATERIAL 1 {\n"
           "\t\t*MATERIAL_NAME \"Brick\"\n"
           "\t\t*MATERIAL_CLASS \"Standard\"\n"
           "\t\t*MATERIAL_DIFFUSE 0.7000\t0.7000\t0.7000\n"
           "\t\t*MAP_DIFFUSE {\n"
           "\t\t\t*MAP_NAME \"Map #1\"\n"
           "\t\t\t*MAP_CLASS \"Bitmap\"\n"
           "\t\t\t*BITMAP \"textures\\brick wall.bmp\"\n"
           "\t\t\t*BITMAP_FILTER Pyramidal\n"
           "\t\t}\n"
           "\t}\n"
           "}\n"
           "*GEOMOBJECT {\n"
           "\t*NODE_NAME \"Triangle\"\n"
           "\t*MESH {\n"
           "\t\t*TIMEVALUE 0\n"
           "\t\t*MESH_NUMVERTEX 3\n"
           "\t\t*MESH_NUMFACES 1\n"
           "\t\t*MESH_VERTEX_LIST {\n"
           "\t\t\t*MESH_VERTEX    0\t1.0000\t0.5000\t0.0000\n"
           "\t\t\t*MESH_VERTEX    1\t2.0000\t0.0000\t0.0000\n"
           "\t\t\t*MESH_VERTEX    2\t0.0000\t3.0000\t-1.0000\n"
           "\t\t}\n"
           "\t\t*MESH_FACE_LIST {\n"
           "\t\t\t*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1 \t*MESH_MTLID 4\n"
           "\t\t}\n"
           "\t\t*MESH_NUMTVERTEX 3\n"
           "\t\t*MESH_TVERTLIST {\n"
           "\t\t\t*MESH_TVERT 0\t0.0000\t0.0000\t0.0000\n"
           "\t\t\t*MESH_TVERT 1\t1.0000\t0.0000\t0.0000\n"
           "\t\t\t*MESH_TVERT 2\t0.0000\t1.0000\t0.0000\n"
           "\t\t}\n"
           "\t\t*MESH_NUMTVFACES 1\n"
           "\t\t*MESH_TFACELIST {\n"
           "\t\t\t*MESH_TFACE 0\t2\t1\t0\n"
           "\t\t}\n"
           "\t\t*MESH_NORMALS {\n"
           "\t\t\t*MESH_FACENORMAL 0\t0.0000\t0.0000\t1.0000\n"
           "\t\t\t\t*MESH_VERTEXNORMAL 0\t0.1000\t0.0000\t0.9000\n"
           "\t\t\t\t*MESH_VERTEXNORMAL 1\t0.0000\t0.2000\t0.8000\n"
           "\t\t\t\t*MESH_VERTEXNORMAL 2\t0.0000\t0.0000\t1.0000\n"
           "\t\t}\n"
           "\t}\n"
           "\t*MATERIAL_REF 0\n"
           "}\n"
           "*GEOMOBJECT {\n"
           "\t*NODE_NAME \"Quad\"\n"
           "\t*MESH {\n"
           "\t\t*MESH_NUMVERTEX 4\n"
           "\t\t*MESH_NUMFACES 2\n"
           "\t\t*MESH_VERTEX_LIST {\n"
           "\t\t\t*MESH_VERTEX    0\t0.0000\t0.0000\t5.0000\n"
           "\t\t\t*MESH_VERTEX    1\t1.0000\t0.0000\t5.0000\n"
           "\t\t\t*MESH_VERTEX    2\t1.0000\t1.0000\t5.0000\n"
           "\t\t\t*MESH_VERTEX    3\t0.0000\t1.0000\t5.0000\n"
           "\t\t}\n"
           "\t\t*MESH_FACE_LIST {\n"
           "\t\t\t*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    0\t *MESH_MTLID 1\n"
           "\t\t\t*MESH_FACE    1:    A:    0 B:    2 C:    3 AB:    0 BC:    1 CA:    1\t *MESH_MTLID 1\n"
           "\t\t}\n"
           "\t\t*MESH_NUMTVERTEX 1\n"
           "\t\t*MESH_TVERTLIST {\n"
           "\t\t\t*MESH_TVERT 0\t0.2500\t0.7500\t0.0000\n"
           "\t\t}\n"
           "\t\t*MESH_MAPPINGCHANNEL 2 {\n"
           "\t\t\t*MESH_NUMTVERTEX 2\n"
           "\t\t\t*MESH_TVERTLIST {\n"
           "\t\t\t\t*MESH_TVERT 0\t0.9000\t0.9000\t0.0000\n"
           "\t\t\t\t*MESH_TVERT 1\t0.8000\t0.8000\t0.0000\n"
           "\t\t\t}\n"
           "\t\t}\n"
           "\t}\n"
           "\t*MATERIAL_REF 1\n"
           "}\n";
}

// Warnings and infos captured as text; the fixture writes files into a
// fresh directory that is on the search path.
class AseFiles : public ::testing::Test {
protected:
    // A function-local static, so the plain capture functions, which have no object, can reach it.
    // It outlives each test, which is why SetUp clears it.
    static std::string &warnings()
    {
        static std::string text;
        return text;
    }
    static std::string &infos()
    {
        static std::string text;
        return text;
    }
    // Appends rather than replaces, so several warnings pile up in the order they came. vsnprintf
    // cuts a message longer than 8191 characters to fit the buffer.
    static void captureWarning(int, const char *format, va_list args)
    {
        char text[8192];
        std::vsnprintf(text, sizeof text, format, args);
        warnings() += text;
    }
    static void captureInfo(int, const char *format, va_list args)
    {
        char text[8192];
        std::vsnprintf(text, sizeof text, format, args);
        infos() += text;
    }
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so after the call pattern holds the made
        // directory's name. ASSERT_NE returns from SetUp if it fails.
        char pattern[] = "/tmp/zk_ase_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The directory is on the search path, so tests pass only the file name and the loader
        // finds it there.
        KaAddSearchPath(dir.c_str());
        warnings().clear();
        infos().clear();
        // Handlers are saved so TearDown can put them back. Messages printed between the two calls
        // go to the old info handler.
        oldWarning = KaSetWarningHandler(captureWarning);
        oldInfo = KaSetInfoHandler(captureInfo);
    }
    // Handlers and search path are restored before the directory goes. The single quotes in the
    // shell command hold because a mkdtemp name under /tmp has none.
    void TearDown() override
    {
        KaSetWarningHandler(oldWarning);
        KaSetInfoHandler(oldInfo);
        KaResetSearchPath();
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Writes `content` as dir/name (bytes as given) and returns name.
    // The old file is removed first: rewriting a truncated file makes some
    // file systems flush it to disk, which is slow.
    std::string write(const std::string &name, const std::string &content)
    {
        // On the first write of a name there is no file yet. unlink then just fails, which is
        // fine.
        unlink((dir + "/" + name).c_str());
        FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
        // EXPECT rather than ASSERT because the function returns a value. On failure the name is
        // still returned, so the later load fails and reports its own warning.
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return name;
    }
    std::string dir;
    KaMessageHandler oldWarning, oldInfo;
};

// Every index of a loaded object lies inside its arrays, and every array
// holds its count.
inline ::testing::AssertionResult aseConsistent(const KaASEObject *o)
{
    // Returns an AssertionResult so EXPECT_TRUE prints which rule broke.
    if (!o->loaded)
        return ::testing::AssertionFailure() << "not marked loaded";
    if (o->vertexCount < 0 || o->faceCount < 0 || o->textureVertexCount < 0 || o->materialCount < 0)
        return ::testing::AssertionFailure() << "negative count";
    // A zero count with a null array passes; only a nonzero count without its array fails.
    if ((o->vertexCount && !o->vertices) || (o->faceCount && !o->faces) ||
        (o->textureVertexCount && !o->textureVertices) || (o->materialCount && !o->materials))
        return ::testing::AssertionFailure() << "missing array";
    // Each face corner must lie in [0, vertexCount). For example, with 3 vertices the corner index
    // 3 fails.
    for (int i = 0; i < o->faceCount; ++i) {
        const KaASEFace &f = o->faces[i];
        const int corners[3] = {f.a, f.b, f.c};
        for (int v : corners)
            if (v < 0 || v >= o->vertexCount)
                return ::testing::AssertionFailure() << "face " << i << " vertex " << v;
    }
    for (int m = 0; m < o->materialCount; ++m) {
        const KaASEMaterial &mat = o->materials[m];
        if (mat.subMaterialCount < 0 || (mat.subMaterialCount && !mat.subMaterials))
            return ::testing::AssertionFailure() << "material " << m;
        // strnlen stops at the buffer size. A name with no terminator inside the buffer therefore
        // reports a length equal to kKaASEBitmapNameSize, which the >= catches.
        for (int s = 0; s < mat.subMaterialCount; ++s)
            if (strnlen(mat.subMaterials[s].bitmap, kKaASEBitmapNameSize) >= size_t(kKaASEBitmapNameSize))
                return ::testing::AssertionFailure() << "unterminated bitmap name";
    }
    return ::testing::AssertionSuccess();
}

#endif
