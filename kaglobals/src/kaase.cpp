#include "kaglobals/include/kaase.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kastream.h"

namespace {

// Longest piece of a line read at once, terminator included.
const int kLineSize = 1024;
// No entry (vertex, face, texture vertex, material, sub-material) can be
// written in fewer bytes of the file: a count beyond the file's size divided
// by this is refused rather than allocated.
const long long kMinBytesPerEntry = 16;

// ---- Scanning, with the matching rules of scanf's "%d", "%f" and literal
// text, but no undefined result on overflow.

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

void skipSpace(const char *&p)
{
    while (isSpace(*p))
        ++p;
}

enum ScanResult { kScanNone, kScanOk, kScanOverflow };

// "%d": optional white space and sign, then digits. A value outside int is
// kScanOverflow (the digits are consumed).
ScanResult scanInt(const char *&p, int *out)
{
    const char *q = p;
    skipSpace(q);
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (!isDigit(*q))
        return kScanNone;
    long long value = 0;
    bool overflow = false;
    for (; isDigit(*q); ++q) {
        if (!overflow)
            value = value * 10 + (*q - '0');
        overflow = overflow || value > 2147483648LL;
    }
    if (negative)
        value = -value;
    if (overflow || value > INT_MAX || value < INT_MIN)
        overflow = true;
    p = q;
    *out = overflow ? 0 : int(value);
    return overflow ? kScanOverflow : kScanOk;
}

// "%f" (single precision): optional white space and sign, then a decimal
// number. Values that are not finite or do not fit a float do not scan.
bool scanFloat(const char *&p, float *out)
{
    const char *q = p;
    skipSpace(q);
    if (*q == '+') {
        ++q;
        if (*q == '-' || *q == '+')
            return false;
    }
    float value = 0.0f;
    std::from_chars_result r = std::from_chars(q, q + std::strlen(q), value);
    if (r.ec != std::errc() || !std::isfinite(value))
        return false;
    p = r.ptr;
    *out = value;
    return true;
}

// A literal: white space in `text` matches any white space (none included),
// other characters match themselves.
bool scanLiteral(const char *&p, const char *text)
{
    const char *q = p;
    for (; *text; ++text) {
        if (isSpace(*text)) {
            skipSpace(q);
            continue;
        }
        if (*q != *text)
            return false;
        ++q;
    }
    p = q;
    return true;
}

bool scanFloats(const char *&p, float *out, int n)
{
    for (int i = 0; i < n; ++i)
        if (!scanFloat(p, out + i))
            return false;
    return true;
}

// The value of a keyword found in a line starts one character after it (or
// at the line's end).
const char *valueAfter(const char *found, const char *keyword)
{
    const char *p = found + std::strlen(keyword);
    return *p ? p + 1 : p;
}

// ---- The loader.

struct Loader {
    KaStream *stream;
    const char *path;
    char line[kLineSize];
    int lineNumber;
    bool atLineStart;
    KaASEObject *object;
    long long limit;
    KaReal scale[3];
    int vertexBase, faceBase, textureBase;
    int materialCapacity;
    long long subMaterialTotal;
    bool extraChannel;
    bool failed;
};

// Reads the next line or piece of a line, its line end removed. False at the
// end of the file.
bool nextLine(Loader &l)
{
    if (!KaStreamGets(l.line, kLineSize, l.stream))
        return false;
    if (l.atLineStart)
        ++l.lineNumber;
    size_t n = std::strlen(l.line);
    l.atLineStart = n > 0 && l.line[n - 1] == '\n';
    while (n > 0 && (l.line[n - 1] == '\n' || l.line[n - 1] == '\r'))
        l.line[--n] = '\0';
    return true;
}

void fail(Loader &l, const char *what)
{
    if (!l.failed)
        KaWarning(0, "KaASEObjectLoad: %s in '%s' line %d.\n", what, l.path, l.lineNumber);
    l.failed = true;
}

void outOfMemory(Loader &l)
{
    if (!l.failed)
        KaWarning(0, "KaASEObjectLoad: Out of memory reading '%s'.\n", l.path);
    l.failed = true;
}

// Grows *array from `count` to `wanted` entries of `size` bytes, the new
// entries zero. False when memory runs out (the array is unchanged).
bool aseGrow(void **array, long long count, long long wanted, size_t size)
{
    if (wanted <= count)
        return true;
    void *grown = KaMemoryAPI.resize(*array, size_t(wanted) * size);
    if (!grown)
        return false;
    std::memset(static_cast<char *>(grown) + size_t(count) * size, 0, size_t(wanted - count) * size);
    *array = grown;
    return true;
}

// A count line: adds `n` entries of `size` bytes after the `count` there are,
// `base` becoming the first new entry. False (the load failed) for a count
// that does not scan as an int, is negative or is more than the file holds.
bool declare(Loader &l, const char *value, int *count, int *base, void **array, size_t size, const char *what)
{
    int n = 0;
    ScanResult r = scanInt(value, &n);
    if (r == kScanNone)
        return true; // the line does not parse: ignored
    char text[96];
    if (r == kScanOverflow || n < 0) {
        std::snprintf(text, sizeof text, "Bad %s count", what);
        fail(l, text);
        return false;
    }
    long long total = (long long)*count + n;
    if (total > l.limit) {
        std::snprintf(text, sizeof text, "The %s count %lld is beyond what the file can hold", what, total);
        fail(l, text);
        return false;
    }
    if (!aseGrow(array, *count, total, size)) {
        outOfMemory(l);
        return false;
    }
    *base = *count;
    *count = int(total);
    return true;
}

// `base + index` as an index below `count`, or -1.
int aseEntry(int base, int index, int count)
{
    long long i = (long long)base + index;
    return index >= 0 && i < count ? int(i) : -1;
}

// "*MESH_VERTEX": "%d %f %f %f" (index, x, y, z), scaled.
void aseReadVertex(Loader &l, const char *p)
{
    int index = 0;
    float c[3];
    ScanResult r = scanInt(p, &index);
    if (r == kScanNone || !scanFloats(p, c, 3))
        return;
    int i = r == kScanOk ? aseEntry(l.vertexBase, index, l.object->vertexCount) : -1;
    if (i < 0)
        return fail(l, "Vertex index out of range");
    KaReal v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = KaReal(c[k]) * l.scale[k];
        if (!std::isfinite(v[k]))
            return fail(l, "Vertex coordinate not finite once scaled");
    }
    for (int k = 0; k < 3; ++k)
        l.object->vertices[i][k] = v[k];
}

// "*MESH_FACENORMAL": "%d %f %f %f" (face index, normal), then three lines of
// "*MESH_VERTEXNORMAL" "%d %f %f %f" (the vertex number is not used), the
// k-th giving the face's k-th vertex normal. A group cut short by the end of
// the file, or by a line without the keyword, fails the load.
void readFaceNormals(Loader &l, const char *p)
{
    int index = 0;
    float n[3];
    ScanResult r = scanInt(p, &index);
    int face = -1;
    if (r != kScanNone && scanFloats(p, n, 3)) {
        face = r == kScanOk ? aseEntry(l.faceBase, index, l.object->faceCount) : -1;
        if (face < 0)
            return fail(l, "Face index out of range");
        for (int k = 0; k < 3; ++k)
            l.object->faces[face].normal[k] = n[k];
    }
    for (int corner = 0; corner < 3; ++corner) {
        const char *found = nextLine(l) ? std::strstr(l.line, "*MESH_VERTEXNORMAL") : nullptr;
        if (!found) {
            if (!l.failed)
                KaWarning(0, "KaASEObjectLoad: MESH_FACENORMAL incomplete.\n");
            l.failed = true;
            return;
        }
        const char *q = valueAfter(found, "*MESH_VERTEXNORMAL");
        int vertex = 0;
        if (face >= 0 && scanInt(q, &vertex) != kScanNone && scanFloats(q, n, 3))
            for (int k = 0; k < 3; ++k)
                l.object->faces[face].vertexNormals[corner][k] = n[k];
    }
}

// "*MESH_FACE": "%d: A: %d B: %d C: %d" (face index, vertices of this
// object), then "*MESH_MTLID" "%d" in the rest of the line.
void readFace(Loader &l, const char *p)
{
    int index = 0, corner[3] = {0, 0, 0};
    ScanResult r[4];
    if ((r[0] = scanInt(p, &index)) == kScanNone || !scanLiteral(p, ": A:") ||
        (r[1] = scanInt(p, &corner[0])) == kScanNone || !scanLiteral(p, " B:") ||
        (r[2] = scanInt(p, &corner[1])) == kScanNone || !scanLiteral(p, " C:") ||
        (r[3] = scanInt(p, &corner[2])) == kScanNone)
        return;
    int face = r[0] == kScanOk ? aseEntry(l.faceBase, index, l.object->faceCount) : -1;
    if (face < 0)
        return fail(l, "Face index out of range");
    int vertex[3];
    for (int k = 0; k < 3; ++k) {
        vertex[k] = r[k + 1] == kScanOk ? aseEntry(l.vertexBase, corner[k], l.object->vertexCount) : -1;
        if (vertex[k] < 0)
            return fail(l, "Face vertex index out of range");
    }
    KaASEFace &f = l.object->faces[face];
    f.a = vertex[0];
    f.b = vertex[1];
    f.c = vertex[2];
    const char *id = std::strstr(p, "*MESH_MTLID");
    int value = 0;
    if (id) {
        const char *q = valueAfter(id, "*MESH_MTLID");
        if (scanInt(q, &value) == kScanOk)
            f.subMaterialId = value;
    }
}

// "*MESH_TVERT": "%d %f %f %f" (index, u, v, w).
void readTextureVertex(Loader &l, const char *p)
{
    int index = 0;
    float c[3];
    ScanResult r = scanInt(p, &index);
    if (r == kScanNone || !scanFloats(p, c, 3))
        return;
    int i = r == kScanOk ? aseEntry(l.textureBase, index, l.object->textureVertexCount) : -1;
    if (i < 0)
        return fail(l, "Texture vertex index out of range");
    l.object->textureVertices[i][0] = c[0];
    l.object->textureVertices[i][1] = c[1];
}

// "*MESH_TFACE": "%d %d %d %d" (face index, three texture vertices of this
// object), whose (u, v) the face's corners take.
void readTextureFace(Loader &l, const char *p)
{
    int v[4];
    ScanResult r[4];
    for (int k = 0; k < 4; ++k)
        if ((r[k] = scanInt(p, &v[k])) == kScanNone)
            return;
    int face = r[0] == kScanOk ? aseEntry(l.faceBase, v[0], l.object->faceCount) : -1;
    if (face < 0)
        return fail(l, "Face index out of range");
    int t[3];
    for (int k = 0; k < 3; ++k) {
        t[k] = r[k + 1] == kScanOk ? aseEntry(l.textureBase, v[k + 1], l.object->textureVertexCount) : -1;
        if (t[k] < 0)
            return fail(l, "Texture vertex index out of range");
    }
    for (int k = 0; k < 3; ++k) {
        l.object->faces[face].uv[k][0] = l.object->textureVertices[t[k]][0];
        l.object->faces[face].uv[k][1] = l.object->textureVertices[t[k]][1];
    }
}

// "*MATERIAL_REF" "%d": every face of the current object, from its base on.
void readMaterialRef(Loader &l, const char *p)
{
    int value = 0;
    if (scanInt(p, &value) != kScanOk)
        return;
    for (int i = l.faceBase; i < l.object->faceCount; ++i)
        l.object->faces[i].materialRef = value;
}

// "*MATERIAL_COUNT" "%d": the material count becomes the number. Entries
// past a smaller count lose their sub-materials; new entries have none.
void readMaterialCount(Loader &l, const char *p)
{
    int n = 0;
    ScanResult r = scanInt(p, &n);
    if (r == kScanNone)
        return;
    if (r == kScanOverflow || n < 0)
        return fail(l, "Bad material count");
    if (n > l.limit)
        return fail(l, "The material count is beyond what the file can hold");
    KaASEObject *o = l.object;
    for (int i = n; i < o->materialCount; ++i) {
        KaMemoryAPI.destroy(o->materials[i].subMaterials);
        o->materials[i].subMaterials = nullptr;
        o->materials[i].subMaterialCount = 0;
    }
    void *array = o->materials;
    if (!aseGrow(&array, l.materialCapacity, n, sizeof(KaASEMaterial)))
        return outOfMemory(l);
    o->materials = static_cast<KaASEMaterial *>(array);
    if (n > l.materialCapacity)
        l.materialCapacity = n;
    o->materialCount = n;
}

void setColour(float *colour, const float *rgb, float fourth)
{
    colour[0] = rgb[0];
    colour[1] = rgb[1];
    colour[2] = rgb[2];
    colour[3] = fourth;
}

// The bitmap name of a "*BITMAP" line: the text between its quotes (to the
// end of the line when the closing quote is missing), cut at 255 characters
// with a warning. False when the line has no opening quote.
bool copyBitmapName(Loader &l, const char *p, char *name)
{
    const char *open = std::strchr(p, '"');
    if (!open)
        return false;
    const char *start = open + 1;
    const char *close = std::strchr(start, '"');
    size_t n = close ? size_t(close - start) : std::strlen(start);
    if (n > size_t(kKaASEBitmapNameSize - 1)) {
        KaWarning(0, "KaASEObjectLoad: Bitmap name longer than %d characters cut in '%s' line %d.\n",
                  kKaASEBitmapNameSize - 1, l.path, l.lineNumber);
        n = kKaASEBitmapNameSize - 1;
    }
    std::memcpy(name, start, n);
    name[n] = '\0';
    return true;
}

// "*MATERIAL" "%d": the material block. The material starts with one zero
// sub-material, cursor k = 0; lines are read until k reaches the material's
// sub-material count (or the file ends). A sub-material starts at
// "*MATERIAL_NAME" and ends at its diffuse bitmap or at a "}" line.
void readMaterial(Loader &l, const char *p)
{
    int index = 0;
    ScanResult r = scanInt(p, &index);
    if (r == kScanNone)
        return;
    int m = r == kScanOk ? aseEntry(0, index, l.object->materialCount) : -1;
    if (m < 0)
        return fail(l, "Material index out of range");
    KaASEMaterial &material = l.object->materials[m];
    KaMemoryAPI.destroy(material.subMaterials);
    material.subMaterialCount = 0;
    material.subMaterials = static_cast<KaASESubMaterial *>(KaMemoryAPI.createZeroed(sizeof(KaASESubMaterial)));
    if (!material.subMaterials)
        return outOfMemory(l);
    if (++l.subMaterialTotal > l.limit)
        return fail(l, "The sub-material count is beyond what the file can hold");
    material.subMaterialCount = 1;
    int capacity = 1;
    int k = 0;
    bool started = false, bitmapWanted = false;
    while (k < material.subMaterialCount && !l.failed && nextLine(l)) {
        const char *line = l.line;
        const char *found;
        float rgb[3];
        KaASESubMaterial &sub = material.subMaterials[k];
        if (std::strstr(line, "*MATERIAL_NAME")) {
            started = true;
            bitmapWanted = false;
        } else if ((found = std::strstr(line, "*NUMSUBMTLS"))) {
            const char *q = valueAfter(found, "*NUMSUBMTLS");
            int n = 0;
            ScanResult s = scanInt(q, &n);
            if (s == kScanNone)
                continue;
            if (s == kScanOverflow || n < 0)
                return fail(l, "Bad sub-material count");
            if (n > capacity) {
                l.subMaterialTotal += n - capacity;
                if (l.subMaterialTotal > l.limit)
                    return fail(l, "The sub-material count is beyond what the file can hold");
                void *array = material.subMaterials;
                if (!aseGrow(&array, capacity, n, sizeof(KaASESubMaterial)))
                    return outOfMemory(l);
                material.subMaterials = static_cast<KaASESubMaterial *>(array);
                capacity = n;
            }
            material.subMaterialCount = n;
        } else if ((found = std::strstr(line, "*MATERIAL_AMBIENT"))) {
            const char *q = valueAfter(found, "*MATERIAL_AMBIENT");
            if (scanFloats(q, rgb, 3))
                setColour(sub.ambient, rgb, 0.0f);
        } else if ((found = std::strstr(line, "*MATERIAL_DIFFUSE"))) {
            const char *q = valueAfter(found, "*MATERIAL_DIFFUSE");
            if (scanFloats(q, rgb, 3))
                setColour(sub.diffuse, rgb, 1.0f);
        } else if ((found = std::strstr(line, "*MATERIAL_SPECULAR"))) {
            const char *q = valueAfter(found, "*MATERIAL_SPECULAR");
            if (scanFloats(q, rgb, 3))
                setColour(sub.specular, rgb, 1.0f);
        } else if (std::strstr(line, "*MAP_DIFFUSE")) {
            bitmapWanted = true;
        } else if (bitmapWanted && (found = std::strstr(line, "*BITMAP"))) {
            if (!copyBitmapName(l, valueAfter(found, "*BITMAP"), sub.bitmap))
                continue;
            sub.hasBitmap = 1;
            bitmapWanted = false;
            if (started) {
                ++k;
                started = false;
            }
        } else if (started && std::strchr(line, '}')) {
            ++k;
            started = false;
        }
    }
}

// One line of the file outside material blocks: the first keyword found
// decides.
void readLine(Loader &l)
{
    const char *line = l.line;
    KaASEObject *o = l.object;
    const char *found;
    void *array;
    if ((found = std::strstr(line, "*MESH_NUMVERTEX"))) {
        array = o->vertices;
        declare(l, valueAfter(found, "*MESH_NUMVERTEX"), &o->vertexCount, &l.vertexBase, &array, sizeof(KaVector3),
                "vertex");
        o->vertices = static_cast<KaVector3 *>(array);
    } else if ((found = std::strstr(line, "*MESH_NUMFACES"))) {
        array = o->faces;
        declare(l, valueAfter(found, "*MESH_NUMFACES"), &o->faceCount, &l.faceBase, &array, sizeof(KaASEFace),
                "face");
        o->faces = static_cast<KaASEFace *>(array);
    } else if ((found = std::strstr(line, "*MESH_VERTEX"))) {
        aseReadVertex(l, valueAfter(found, "*MESH_VERTEX"));
    } else if ((found = std::strstr(line, "*MESH_FACENORMAL"))) {
        readFaceNormals(l, valueAfter(found, "*MESH_FACENORMAL"));
    } else if (std::strstr(line, "*GEOMOBJECT")) {
        l.extraChannel = false;
    } else if (std::strstr(line, "*MESH_MAPPINGCHANNEL")) {
        l.extraChannel = true;
    } else if ((found = std::strstr(line, "*MESH_FACE"))) {
        readFace(l, valueAfter(found, "*MESH_FACE"));
    } else if (!l.extraChannel && (found = std::strstr(line, "*MESH_NUMTVERTEX"))) {
        array = o->textureVertices;
        declare(l, valueAfter(found, "*MESH_NUMTVERTEX"), &o->textureVertexCount, &l.textureBase, &array,
                sizeof(KaASEUV), "texture vertex");
        o->textureVertices = static_cast<KaASEUV *>(array);
    } else if (!l.extraChannel && (found = std::strstr(line, "*MESH_TVERT"))) {
        readTextureVertex(l, valueAfter(found, "*MESH_TVERT"));
    } else if (!l.extraChannel && (found = std::strstr(line, "*MESH_TFACE"))) {
        readTextureFace(l, valueAfter(found, "*MESH_TFACE"));
    } else if ((found = std::strstr(line, "*MATERIAL_REF"))) {
        readMaterialRef(l, valueAfter(found, "*MATERIAL_REF"));
    } else if ((found = std::strstr(line, "*MATERIAL_COUNT"))) {
        readMaterialCount(l, valueAfter(found, "*MATERIAL_COUNT"));
    } else if ((found = std::strstr(line, "*MATERIAL"))) {
        readMaterial(l, valueAfter(found, "*MATERIAL"));
    }
}

long long fileSize(KaStream *stream)
{
    struct stat st;
    if (!stream || !stream->file || fstat(fileno(stream->file), &st) != 0 || st.st_size < 0)
        return 0;
    return (long long)st.st_size;
}

} // namespace

KaASEObject *KaASEObjectLoad(const char *path, KaReal scaleX, KaReal scaleY, KaReal scaleZ)
{
    const char *name = path ? path : "";
    // Scaled positions must stay numbers: a scale that is not finite would
    // turn every vertex into NaN or infinity without a word.
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY) || !std::isfinite(scaleZ)) {
        KaWarning(0, "KaASEObjectLoad: The scale (%g, %g, %g) for '%s' is not finite.\n", double(scaleX),
                  double(scaleY), double(scaleZ), name);
        return nullptr;
    }
    // The empty name would open a directory of the search path.
    KaStream *stream = path && *path ? KaStreamOpenWithSearchPath(path, 0) : nullptr;
    if (!stream) {
        KaWarning(0, "KaASEObjectLoad: Could not open file '%s'.\n", name);
        return nullptr;
    }
    // A device such as /dev/zero never ends and a directory reads as an empty
    // mesh: only regular files are read.
    if (!KaStreamIsRegularFile(stream)) {
        KaStreamClose(stream);
        KaWarning(0, "KaASEObjectLoad: '%s' is not a regular file.\n", name);
        return nullptr;
    }
    KaASEObject *object = static_cast<KaASEObject *>(KaMemoryAPI.createZeroed(sizeof(KaASEObject)));
    Loader *l = static_cast<Loader *>(KaMemoryAPI.createZeroed(sizeof(Loader)));
    if (!object || !l) {
        KaMemoryAPI.destroy(object);
        KaMemoryAPI.destroy(l);
        KaStreamClose(stream);
        KaWarning(0, "KaASEObjectLoad: Out of memory reading '%s'.\n", name);
        return nullptr;
    }
    l->stream = stream;
    l->path = name;
    l->atLineStart = true;
    l->object = object;
    long long limit = fileSize(stream) / kMinBytesPerEntry;
    l->limit = limit < INT_MAX ? limit : INT_MAX;
    l->scale[0] = scaleX;
    l->scale[1] = scaleY;
    l->scale[2] = scaleZ;
    while (!l->failed && nextLine(*l))
        readLine(*l);
    // Faces declared but never filled point at vertex 0: there must be one.
    if (!l->failed && object->faceCount > 0 && object->vertexCount == 0) {
        KaWarning(0, "KaASEObjectLoad: Faces without vertices in '%s'.\n", name);
        l->failed = true;
    }
    bool failed = l->failed;
    KaStreamClose(stream);
    KaMemoryAPI.destroy(l);
    if (failed) {
        KaASEObjectFree(object);
        return nullptr;
    }
    object->loaded = 1;
    if (KA_DEBUG)
        KaInfo(0, "KaASEObjectLoad: Loaded file '%s'.\n", name);
    return object;
}

void KaASEObjectFree(KaASEObject *object)
{
    if (!object)
        return;
    KaMemoryAPI.destroy(object->vertices);
    KaMemoryAPI.destroy(object->faces);
    KaMemoryAPI.destroy(object->textureVertices);
    if (object->materials)
        for (int i = 0; i < object->materialCount; ++i)
            KaMemoryAPI.destroy(object->materials[i].subMaterials);
    KaMemoryAPI.destroy(object->materials);
    KaMemoryAPI.destroy(object);
}
