// Mesh files of ZkTriangleMeshData: the Wavefront OBJ reader and writer, the
// ASE reader (over the runtime's ASE parser) and the debug dumps.
//
// Files are outside input: every number is read with a range check, a face
// that names no vertex of the file stops the reading with a warning, and a
// file that changes between the two passes of the OBJ reader can neither
// make it write past its vertex list nor read past it.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaase.h"
#include "kaglobals/include/kastream.h"

namespace Zk {

namespace {

// A line is read into a 200-character buffer, at most 198 characters at a
// time (the size passed is 199): a longer line is read in pieces, each taken
// as a line of its own.
const int kMeshFilesLineBuffer = 200;
const int kMeshFilesLineRead = 199;

bool meshFilesIsVertexLine(const char *line) { return line[0] == 'v' && line[1] == ' '; }
bool isFaceLine(const char *line) { return line[0] == 'f' && line[1] == ' '; }

// A token read as "%d" reads: leading white space, a sign, digits. False when
// no number starts the token; a number outside the int range reads as
// LONG_MAX, which no face may name.
bool readInteger(const char *token, long *out)
{
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(token, &end, 10);
    if (end == token)
        return false;
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        value = LONG_MAX;
    *out = value;
    return true;
}

// The numbers of the face line's tokens, split at single spaces (tokens
// without a number skipped). `work` receives a copy of the line.
void readFaceNumbers(const char *line, char *work, ZkArray<long> &numbers)
{
    numbers.clear();
    std::strcpy(work, line + 2);
    char *save = nullptr;
    for (char *token = strtok_r(work, " ", &save); token; token = strtok_r(nullptr, " ", &save)) {
        long value;
        if (readInteger(token, &value))
            numbers.push_back(value);
    }
}

enum VertexOutcome { kVertexRead, kVertexIncomplete, kVertexNotFinite };

// The first three tokens after "v ", each a number ("%lf": a leading number
// is read, the rest of the token ignored). A missing token or one without a
// number makes the vertex incomplete; a value that is not finite once scaled
// and mapped (nan, inf, an overflow) is refused too.
VertexOutcome meshFilesReadVertex(const char *line, char *work, double scale, const double (*transform)[4],
                                  ZkVector3 &out)
{
    std::strcpy(work, line + 2);
    char *save = nullptr;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        char *token = strtok_r(i == 0 ? work : nullptr, " ", &save);
        char *end = nullptr;
        if (!token)
            return kVertexIncomplete;
        v[i] = std::strtod(token, &end);
        if (end == token)
            return kVertexIncomplete;
        v[i] *= scale;
    }
    if (transform) {
        double m[3];
        for (int j = 0; j < 3; ++j)
            m[j] = v[0] * transform[0][j] + v[1] * transform[1][j] + v[2] * transform[2][j] + transform[3][j];
        out.set(m[0], m[1], m[2]);
    } else {
        out.set(v[0], v[1], v[2]);
    }
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2]))
        return kVertexNotFinite;
    return kVertexRead;
}

// The empty name would open a directory of the search path, and a device
// such as /dev/zero never ends: only regular files are read.
KaStream *meshFilesOpenForReading(const std::string &fileName)
{
    KaStream *stream = fileName.empty() ? nullptr : KaStreamOpenWithSearchPath(fileName.c_str(), 0);
    if (!stream) {
        ZkWarning(0, "LokcuTriangleMeshCreateFromObj: Can not open file '%s'.\n", fileName.c_str());
        return nullptr;
    }
    if (!KaStreamIsRegularFile(stream)) {
        ZkWarning(0, "LokcuTriangleMeshCreateFromObj: '%s' is not a regular file.\n", fileName.c_str());
        KaStreamClose(stream);
        return nullptr;
    }
    return stream;
}

void mapCorner(const double (*transform)[4], ZkVector3 &v)
{
    if (!transform)
        return;
    double m[3];
    for (int j = 0; j < 3; ++j)
        m[j] = v[0] * transform[0][j] + v[1] * transform[1][j] + v[2] * transform[2][j] + transform[3][j];
    v.set(m[0], m[1], m[2]);
}

bool endsWith(const std::string &name, const char *extension)
{
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && name.compare(dot, std::string::npos, extension) == 0;
}

} // namespace

void ZkTriangleMeshData::loadFromFile(const std::string &fileName, double scale, const double (*transform)[4],
                                      double weldDistance, bool unused, bool flip, ZkTriangleSubscriber *subscriber)
{
    if (mCreationMode != kNoCreationMode) {
        ZkWarning(0, "ZkTriangleMeshData::loadFromFile  Only one creation method can be used at the same time\n");
        return;
    }
    // -1 keeps the corners apart, 0 merges equal ones, d > 0 those within d.
    // Anything else (NaN, an infinity that would merge every corner into
    // one, another negative) would build a mesh nobody asked for.
    if (!(weldDistance == kNoMerge || (weldDistance >= 0 && std::isfinite(weldDistance)))) {
        ZkWarning(0, "ZkTriangleMeshData::loadFromFile: weld distance %g must be -1 (no merging), 0 or a finite "
                     "positive distance; '%s' is not read.\n",
                  weldDistance, fileName.c_str());
        return;
    }
    if (endsWith(fileName, ".obj") || endsWith(fileName, ".OBJ")) {
        loadFromOBJFile(fileName, scale, transform, weldDistance, unused, flip, subscriber);
    } else if (endsWith(fileName, ".ase") || endsWith(fileName, ".ASE")) {
        loadFromASEFile(fileName, scale, transform, weldDistance, unused, flip, subscriber);
    } else {
        ZkWarning(0, "ZkTriangleMeshData::loadFromFile - unknown file format (%s)", fileName.c_str());
        return;
    }
    mCreationMode = kFromFile;
}

void ZkTriangleMeshData::loadFromOBJFile(const std::string &fileName, double scale, const double (*transform)[4],
                                         double weldDistance, bool unused, bool flip,
                                         ZkTriangleSubscriber *subscriber)
{
    (void)unused;
    const char *name = fileName.c_str();
    char line[kMeshFilesLineBuffer];
    char work[kMeshFilesLineBuffer];
    ZkArray<long> numbers;

    // First pass: vertex lines and the triangles of the face lines' fans (a
    // face of n numbers gives n - 2 of them, none below 3 numbers).
    KaStream *stream = meshFilesOpenForReading(fileName);
    if (!stream)
        return;
    long vertexCount = 0;
    long long triangleCount = 0;
    while (KaStreamGets(line, kMeshFilesLineRead, stream)) {
        if (std::strlen(line) < 3)
            continue;
        if (meshFilesIsVertexLine(line)) {
            ++vertexCount;
        } else if (isFaceLine(line)) {
            readFaceNumbers(line, work, numbers);
            triangleCount += std::max<long long>(static_cast<long long>(numbers.size()) - 2, 0);
        }
    }
    KaStreamClose(stream);
    stream = meshFilesOpenForReading(fileName);
    if (!stream)
        return;

    const long fillable = std::min<long>(vertexCount, UINT_MAX);
    ZkArray<ZkVector3> vertices;
    vertices.resize(static_cast<size_t>(fillable));
    if (vertices.size() != static_cast<size_t>(fillable)) {
        ZkWarning(0, "LokcuTriangleMeshCreateFromObj: Out of memory.\n");
        KaStreamClose(stream);
        return;
    }
    reserveVertices(static_cast<unsigned>(fillable));
    if (triangleCount > 0)
        reserveTriangles(static_cast<unsigned>(std::min<long long>(triangleCount, UINT_MAX / 3)));

    // Second pass: every line read counts for the messages, pieces of long
    // lines included.
    int lineNumber = 0;
    long filled = 0;
    while (KaStreamGets(line, kMeshFilesLineRead, stream)) {
        ++lineNumber;
        if (std::strlen(line) < 3)
            continue;
        if (meshFilesIsVertexLine(line)) {
            if (filled == fillable) {
                ZkWarning(0, "LokcuTriangleMeshCreateFromObj: File changed while it was read.\nFile %s, line %d.\n",
                          name, lineNumber);
                break;
            }
            ZkVector3 v;
            const VertexOutcome outcome = meshFilesReadVertex(line, work, scale, transform, v);
            if (outcome == kVertexIncomplete) {
                ZkWarning(0, "LokcuTriangleMeshCreateFromObj: Vertex incomplete: %s\nFile %s, line %d.\n", line, name,
                          lineNumber);
                break;
            }
            if (outcome == kVertexNotFinite) {
                ZkWarning(0,
                          "LokcuTriangleMeshCreateFromObj: Vertex coordinate is not finite: %s\nFile %s, line %d.\n",
                          line, name, lineNumber);
                break;
            }
            vertices[static_cast<size_t>(filled++)] = v;
        } else if (isFaceLine(line)) {
            readFaceNumbers(line, work, numbers);
            if (numbers.size() < 2) {
                ZkWarning(0, "LokcuTriangleMeshCreateFromObj: Face incomplete: %s\nFile %s, line %d.\n", line, name,
                          lineNumber);
                break;
            }
            bool named = true;
            for (long n : numbers)
                named = named && n >= 1 && n <= fillable;
            if (!named) {
                ZkWarning(0,
                          "LokcuTriangleMeshCreateFromObj: Face names a vertex outside 1 to %ld: %s\nFile %s, line "
                          "%d.\n",
                          fillable, line, name, lineNumber);
                break;
            }
            const ZkVector3 &p0 = vertices[static_cast<size_t>(numbers[0] - 1)];
            for (size_t k = 1; k + 1 < numbers.size(); ++k) {
                const ZkVector3 &pk = vertices[static_cast<size_t>(numbers[k] - 1)];
                const ZkVector3 &pk1 = vertices[static_cast<size_t>(numbers[k + 1] - 1)];
                if (subscriber) {
                    ZkTriangleSubscriber::TriangleAccessData access;
                    access.mTriangleIndex = static_cast<int>(k);
                    ZkMaterial *material = nullptr;
                    if (!subscriber->acceptTriangle(access, p0, pk, pk1, &material))
                        continue;
                }
                if (flip)
                    addTriangle(pk, p0, pk1, weldDistance);
                else
                    addTriangle(p0, pk, pk1, weldDistance);
            }
        }
    }
    KaStreamClose(stream);
}

void ZkTriangleMeshData::loadFromASEFile(const std::string &fileName, double scale, const double (*transform)[4],
                                         double weldDistance, bool unused, bool flip,
                                         ZkTriangleSubscriber *subscriber)
{
    (void)unused;
    KaASEObject *object = KaASEObjectLoad(fileName.c_str(), scale, scale, scale);
    if (!object)
        return;
    // An empty file parses as an object without faces: the host asked for a
    // mesh and gets none, which it is told.
    if (object->faceCount <= 0)
        ZkWarning(0, "ZkTriangleMeshData::loadFromASEFile: '%s' holds no face.\n", fileName.c_str());
    reserveVertices(static_cast<unsigned>(std::max(object->vertexCount, 0)));
    if (object->faceCount > 0)
        reserveTriangles(static_cast<unsigned>(object->faceCount));
    for (int i = 0; i < object->faceCount; ++i) {
        const KaASEFace &face = object->faces[i];
        const int corners[3] = {face.a, face.b, face.c};
        bool named = true;
        for (int k : corners)
            named = named && k >= 0 && k < object->vertexCount;
        if (!named) {
            ZkWarning(0, "ZkTriangleMeshData::loadFromASEFile: face %d names a vertex outside 0 to %d in '%s'.\n", i,
                      object->vertexCount - 1, fileName.c_str());
            break;
        }
        ZkVector3 c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = ZkVector3(object->vertices[corners[k]]);
            mapCorner(transform, c[k]);
        }
        if (flip)
            std::swap(c[0], c[2]);
        if (subscriber) {
            ZkTriangleSubscriber::TriangleAccessData access;
            access.mTriangleIndex = i;
            ZkMaterial *material = nullptr;
            if (!subscriber->acceptTriangle(access, c[0], c[1], c[2], &material))
                continue;
        }
        addTriangle(c[0], c[1], c[2], weldDistance);
    }
    KaASEObjectFree(object);
}

namespace {

// A corner's vertex (by address) and the half-edge that uses it.
struct CornerUse {
    uintptr_t vertex;
    unsigned h;
    bool operator<(const CornerUse &o) const { return vertex != o.vertex ? vertex < o.vertex : h < o.h; }
};

bool meshFilesWriteText(KaStream *stream, const char *text)
{
    const size_t n = std::strlen(text);
    return KaStreamWrite(text, 1, n, stream) == n;
}

} // namespace

void ZkTriangleMeshData::saveToFile(const std::string &fileName, double unused) const
{
    (void)unused;
    KaStream *stream = fileName.empty() ? nullptr : KaStreamOpen(fileName.c_str(), 1);
    if (!stream) {
        ZkWarning(0, "ZkTriangleMeshData::saveToFile: Can not open file '%s'.\n", fileName.c_str());
        return;
    }
    // Vertices are numbered by first use along the half-edges 0 .. 3T - 1:
    // sorting the uses by vertex finds each vertex's first use, and the
    // vertices in order of first use get 1, 2, ...
    const size_t n = mHalfEdges.size();
    ZkArray<CornerUse> uses;
    ZkArray<unsigned> numberOf; // per half-edge, the number of its vertex
    ZkArray<unsigned char> isFirst; // per half-edge, whether it is its vertex's first use
    uses.reserve(n);
    numberOf.resize(n, 0u);
    isFirst.resize(n, 0);
    if (uses.capacity() < n || numberOf.size() != n || isFirst.size() != n) {
        ZkWarning(0, "ZkTriangleMeshData::saveToFile: out of memory, '%s' not written.\n", fileName.c_str());
        KaStreamClose(stream);
        return;
    }
    for (size_t h = 0; h < n; ++h)
        uses.push_back({reinterpret_cast<uintptr_t>(mHalfEdges[h].vertex), static_cast<unsigned>(h)});
    std::sort(uses.begin(), uses.end());
    // Each run of one vertex starts with its first use.
    for (size_t i = 0; i < n; ++i)
        if (i == 0 || uses[i].vertex != uses[i - 1].vertex)
            isFirst[uses[i].h] = 1;
    unsigned next = 0;
    for (size_t h = 0; h < n; ++h)
        if (isFirst[h])
            numberOf[h] = ++next;
    for (size_t i = 0, first = 0; i < n; ++i) {
        if (i == 0 || uses[i].vertex != uses[i - 1].vertex)
            first = uses[i].h;
        numberOf[uses[i].h] = numberOf[first];
    }

    bool written = true;
    char text[160];
    for (size_t h = 0; h < n && written; ++h) {
        if (!isFirst[h])
            continue;
        const ZkVector3 &v = *vertexOf(static_cast<unsigned>(h));
        std::snprintf(text, sizeof text, "v %g %g %g\n", static_cast<double>(static_cast<float>(v[0])),
                      static_cast<double>(static_cast<float>(v[1])), static_cast<double>(static_cast<float>(v[2])));
        written = meshFilesWriteText(stream, text);
    }
    written = written && meshFilesWriteText(stream, "g one\n");
    for (size_t t = 0; 3 * t < n && written; ++t) {
        std::snprintf(text, sizeof text, "f %u %u %u\n", numberOf[3 * t], numberOf[3 * t + 1], numberOf[3 * t + 2]);
        written = meshFilesWriteText(stream, text);
    }
    written = written && std::fflush(stream->file) == 0;
    KaStreamClose(stream);
    if (!written)
        ZkWarning(0, "ZkTriangleMeshData::saveToFile: writing '%s' failed.\n", fileName.c_str());
}

void ZkTriangleMeshData::printTriangles() const
{
#if KA_DEBUG
    std::printf("ZkTriangleMeshData::printTriangles\n");
    for (unsigned t = 0; t < getTriangleCount(); ++t) {
        const ZkVector3 &a = *vertexOf(3 * t), &b = *vertexOf(3 * t + 1), &c = *vertexOf(3 * t + 2);
        std::printf("triangle %d: (%3.3f %3.3f %3.3f) (%3.3f %3.3f %3.3f) (%3.3f %3.3f %3.3f)\n", static_cast<int>(t),
                    a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
    }
#endif
}

void ZkTriangleMeshData::printTriangleConnectivity() const
{
#if KA_DEBUG
    std::printf("ZkTriangleMeshData::printHalfEdges\n");
    for (unsigned t = 0; t < getTriangleCount(); ++t)
        std::printf("%d : mates=%d,%d,%d\n", static_cast<int>(t), getTriangleNeighborIndex(t, 0),
                    getTriangleNeighborIndex(t, 1), getTriangleNeighborIndex(t, 2));
#endif
}

} // namespace Zk
