#include "kcd/src/convex/cxconvexobj.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kaglobals/include/kahash.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kastream.h"
#include "kcd/src/convex/cxconvex.h"

namespace {

// A line is read into a 200-character buffer, at most 198 characters at a
// time (the size passed is 199).
const int kLineBuffer = 200;
const int kLineRead = 199;

// A vertex line: longer than 2 characters and beginning with "v ".
bool isVertexLine(const char *line) { return std::strlen(line) > 2 && line[0] == 'v' && line[1] == ' '; }

enum ParseOutcome { kParsed, kIncomplete, kNotFinite };

// The first three space-separated pieces after "v ", each read with "%lf" and
// multiplied by the scale. The line end (LF, or CR LF) is no part of a piece.
ParseOutcome parseVertex(char *line, KaReal scale, KaReal out[3])
{
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';
    char *rest = line + 2;
    char *save = nullptr;
    for (int k = 0; k < 3; ++k) {
        char *piece = strtok_r(k == 0 ? rest : nullptr, " ", &save);
        double value = 0;
        if (!piece || std::sscanf(piece, "%lf", &value) != 1)
            return kIncomplete;
        out[k] = value * scale;
        if (!std::isfinite(out[k]))
            return kNotFinite;
    }
    return kParsed;
}

// Counts the vertex lines of the stream (the first pass).
long countVertexLines(KaStream *stream)
{
    char line[kLineBuffer];
    long count = 0;
    while (KaStreamGets(line, kLineRead, stream))
        count += isVertexLine(line);
    return count;
}

// Reads the vertex lines of the second pass into `points` (room for `count`
// points). False, with the warning given, on a malformed line or when the
// file no longer holds `count` vertex lines.
bool readVertices(KaStream *stream, KaReal scale, long count, KaReal *points)
{
    char line[kLineBuffer];
    long stored = 0;
    while (KaStreamGets(line, kLineRead, stream)) {
        if (!isVertexLine(line))
            continue;
        if (stored == count) {
            KaWarning(0, "LokcuConvexMeshCreateHullFromObj: File changed while it was read.\n");
            return false;
        }
        switch (parseVertex(line, scale, points + 3 * stored)) {
        case kIncomplete:
            KaWarning(0, "LokcuConvexMeshCreateHullFromObj: Vertex incomplete.");
            return false;
        case kNotFinite:
            KaWarning(0, "LokcuConvexMeshCreateHullFromObj: Vertex coordinate is not finite.\n");
            return false;
        case kParsed:
            break;
        }
        ++stored;
    }
    if (stored != count) {
        KaWarning(0, "LokcuConvexMeshCreateHullFromObj: File changed while it was read.\n");
        return false;
    }
    return true;
}

// The empty name would open a directory of the search path; a device such
// as /dev/zero never ends and a directory reads as no points at all: only
// regular files are read.
KaStream *openForReading(const char *path)
{
    KaStream *stream = path && *path ? KaStreamOpenWithSearchPath(path, 0) : nullptr;
    if (!stream) {
        KaWarning(0, "LokcuConvexMeshCreateHullFromObj: Can not open file '%s'.\n", path ? path : "(null)");
        return nullptr;
    }
    if (!KaStreamIsRegularFile(stream)) {
        KaWarning(0, "LokcuConvexMeshCreateHullFromObj: '%s' is not a regular file.\n", path);
        KaStreamClose(stream);
        return nullptr;
    }
    return stream;
}

// A corner of a polygon in the writer's table, with its vertex-line number.
struct NumberedCorner {
    const CnvFacetVertex *corner;
    int number;
};

// Corners are keyed by their address.
int cornerHash(const void *key, int bucketCount)
{
    return int(reinterpret_cast<uintptr_t>(key) % uintptr_t(bucketCount));
}

int cornerCompare(const void *a, const void *b)
{
    const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void freeCorner(void *value) { KaMemoryAPI.destroy(value); }

void writeText(KaStream *stream, const char *text) { KaStreamWrite(text, 1, std::strlen(text), stream); }

// Puts every corner of every polygon into the table; false when memory runs
// out.
bool collectCorners(const CnvPolyhedron *poly, KaHashTable *table)
{
    for (int f = 0; f < poly->facets.count; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        for (int k = 0; k < facet.vertices.count; ++k) {
            NumberedCorner *entry = static_cast<NumberedCorner *>(KaMemoryAPI.create(sizeof(NumberedCorner)));
            if (!entry)
                return false;
            entry->corner = &facet.vertices.head[k];
            entry->number = 0;
            if (KaHashTableInsert(entry->corner, entry, table) != entry) {
                KaMemoryAPI.destroy(entry);
                return false;
            }
        }
    }
    return true;
}

} // namespace

LokcGeometry *LokcuConvexMeshCreateHullFromObj(const char *path, KaReal scale, int unused, KaReal fatness,
                                              const char *const *options)
{
    (void)unused;
    KaStream *stream = openForReading(path);
    if (!stream)
        return nullptr;
    const long count = countVertexLines(stream);
    KaStreamClose(stream);
    stream = openForReading(path);
    if (!stream)
        return nullptr;

    KaReal *points = nullptr;
    if (count > 0) {
        if (count > INT_MAX / 3 ||
            !(points = static_cast<KaReal *>(KaMemoryAPI.create(sizeof(KaReal) * 3 * size_t(count))))) {
            KaWarning(0, "LokcuConvexMeshCreateHullFromObj: Out of memory.\n");
            KaStreamClose(stream);
            return nullptr;
        }
    }
    const bool read = readVertices(stream, scale, count, points);
    KaStreamClose(stream);
    LokcGeometry *convex = nullptr;
    if (read) {
        convex = options ? LokcuConvexMeshCreateHullWithOptions(points, int(count), fatness, options)
                         : LokcuConvexMeshCreateHullFromPoints(points, int(count), fatness);
    }
    KaMemoryAPI.destroy(points);
    return convex;
}

int LokcuConvexMeshWriteToObj(const char *path, LokcGeometry *geometry)
{
    if (!geometry || geometry->mID != kLokcGeometryConvex) {
        KaWarning(0, "LokcuConvexMeshWriteToObj: The geometry is not a convex mesh.\n");
        return 0;
    }
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(geometry);
    const int n = poly->facets.count;
    // Three buckets per polygon; a polyhedron without polygons has nothing to
    // write and the table cannot be made.
    KaHashTable *table = n > 0 && n <= 0x3fffffff / 3 ? KaHashTableCreate(3 * n) : nullptr;
    if (!table) {
        if (n > 0)
            KaWarning(0, "LokcuConvexMeshWriteToObj: Out of memory.\n");
        else
            KaWarning(0, "LokcuConvexMeshWriteToObj: The geometry has no polygons.\n");
        return 0;
    }
    KaHashTableSetHashFunction(table, cornerHash);
    KaHashTableSetCompareFunction(table, cornerCompare);
    KaHashTableSetValueFreeFunction(table, freeCorner);

    KaStream *stream = path ? KaStreamOpen(path, 1) : nullptr;
    if (!stream) {
        KaWarning(0, "LokcuConvexMeshWriteToObj: Can not open file '%s'.\n", path ? path : "(null)");
        KaHashTableDestroy(table);
        return 0;
    }
    if (!collectCorners(poly, table)) {
        KaWarning(0, "LokcuConvexMeshWriteToObj: Out of memory.\n");
        KaStreamClose(stream);
        KaHashTableDestroy(table);
        return 0;
    }

    char text[128];
    KaHashTableIterator iterator;
    KaHashTableIteratorInit(&iterator, table);
    int number = 0;
    while (NumberedCorner *entry = static_cast<NumberedCorner *>(KaHashTableIteratorNext(&iterator))) {
        entry->number = ++number;
        const lsVec3 &p = entry->corner->position;
        std::snprintf(text, sizeof(text), "v %g %g %g\n", double(float(p.x)), double(float(p.y)),
                      double(float(p.z)));
        writeText(stream, text);
    }
    writeText(stream, "g convex\n");
    for (int f = 0; f < n; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        writeText(stream, "f ");
        for (int k = 0; k < facet.vertices.count; ++k) {
            const NumberedCorner *entry =
                static_cast<const NumberedCorner *>(KaHashTableLookup(&facet.vertices.head[k], table));
            std::snprintf(text, sizeof(text), "%d ", entry->number);
            writeText(stream, text);
        }
        writeText(stream, "\n");
    }
    KaStreamClose(stream);
    KaHashTableDestroy(table);
    return 1;
}
