/*
 * Builds a convex polyhedron from a point set with Qhull. The points and the option words are
 * checked first, then Qhull runs in a session of its own. Under the session's guard, readHull
 * copies Qhull's vertices, facets and their adjacency into flat offset arrays (HullRead), and the
 * session is released before any conversion starts. findRidges then derives the edge each pair of
 * adjacent facets shares, and buildPolyhedron orders each facet's edges into a corner loop and
 * assembles the CnvPolyhedron with its neighbour and facet pointers. Both temporary records are
 * freed once the result is known, whether it succeeded or not.
 */
#include "kcd/src/convex/cnvhull.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libqhull_r/libqhull_r.h>
#include <libqhull_r/poly_r.h>
#include <libqhull_r/qset_r.h>
}

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kaqhull.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// Used only when the caller gives no options; it follows "qhull " in the command.
const char kDefaultOptions[] = "Qs";

// ---------------------------------------------------------------- options

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A number as Qhull reads it after an option letter: the whole rest of the word.
bool isNumber(const char *text, size_t length)
{
    // The copy and its terminator must fit the 64-byte buffer, so a number word of more than 63
    // characters is refused rather than cut.
    if (length == 0 || length > 63)
        return false;
    // The word is not terminated where it ends inside the option text, so strtod reads a
    // terminated copy.
    char copy[64];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    char *end = nullptr;
    double value = std::strtod(copy, &end);
    // The whole word must parse: "0.99" passes, while "0.9x" stops at the x and is refused. Words
    // such as "inf" or "nan" parse but fail isfinite.
    return end == copy + length && std::isfinite(value);
}

bool wordAccepted(const char *word, size_t length)
{
    // These words are matched at their exact length, so "Qsx" is refused. "QJ" on its own is
    // accepted here, and "QJ" followed by a number is checked below.
    static const char *const kPlain[] = {"Qs", "Qx", "Qc", "Qi", "Qt", "Qv", "Qw", "Pp", "Tc", "Tv", "QJ"};
    for (const char *plain : kPlain)
        if (length == std::strlen(plain) && std::strncmp(word, plain, length) == 0)
            return true;
    if (length > 2 && word[0] == 'Q' && word[1] == 'J')
        return isNumber(word + 2, length - 2);
    // "C-0" leaves "-0" to be parsed as a number. A lone letter such as "C" gives an empty number,
    // and isNumber refuses it.
    if (std::strchr("CAEWR", word[0]) && word[0] != '\0')
        return isNumber(word + 1, length - 1);
    return false;
}

// ---------------------------------------------------------------- Qhull's result

// What the conversion reads of Qhull's result, in flat arrays from the memory
// hooks. Vertices and facets are numbered in Qhull's list order; each list is
// stored as start offsets (count + 1) into one array.
struct HullRead {
    // These counts are the numbers of entries in Qhull's lists and are set before any array is
    // made.
    int vertexCount, facetCount;
    KaReal *positions;    // 3 per vertex
    int *vertexFacetStart, *vertexFacets;
    KaReal *normals;      // 3 per facet
    int *facetVertexStart, *facetVertices;
    int *facetNeighbourStart, *facetNeighbours;
    // These arrays are indexed by Qhull's id and are sized by qh->vertex_id and qh->facet_id plus
    // one, since ids can exceed the counts.
    int *vertexIndex, *facetIndex; // Qhull id -> number
    // Set by readArray at the first failed allocation; readHull then stops filling.
    bool failed;          // memory ran out while reading
};

// Frees all ten blocks of the record.
void freeRead(HullRead &r)
{
    void *blocks[] = {r.positions,      r.vertexFacetStart,    r.vertexFacets,    r.normals,     r.facetVertexStart,
                      r.facetVertices,  r.facetNeighbourStart, r.facetNeighbours, r.vertexIndex, r.facetIndex};
    for (void *block : blocks)
        KaMemoryAPI.destroy(block);
}

template <typename T>
T *readArray(HullRead *r, size_t count)
{
    // A count of zero still asks for one element, so an empty list gets a block and a null return
    // always means the memory ran out.
    T *array = static_cast<T *>(KaMemoryAPI.createZeroed(sizeof(T) * (count ? count : 1)));
    if (!array)
        r->failed = true;
    return array;
}

// Runs under the session's guard: plain data only, every block stored in the
// record at once so that an error exit loses nothing.
void readHull(qhT *qh, void *context)
{
    HullRead *r = static_cast<HullRead *>(context);
    // Fills each vertex's neighbors set with its facets; the vertex loop below walks those sets.
    if (!qh->VERTEXneighbors)
        qh_vertexneighbors(qh);

    facetT *facet, *neighbor, **neighborp;
    vertexT *vertex, **vertexp;
    int nV = 0, nF = 0;
    size_t vertexFacetTotal = 0, facetVertexTotal = 0, neighbourTotal = 0;
    // A first pass only counts, so that every array can be sized before anything is copied.
    FORALLvertices {
        ++nV;
        vertexFacetTotal += size_t(qh_setsize(qh, vertex->neighbors));
    }
    FORALLfacets {
        ++nF;
        facetVertexTotal += size_t(qh_setsize(qh, facet->vertices));
        neighbourTotal += size_t(qh_setsize(qh, facet->neighbors));
    }
    r->vertexCount = nV;
    r->facetCount = nF;
    // The chain stops at the first failure. Blocks already made stay in the record, and freeRead
    // reaches them.
    if (!(r->positions = readArray<KaReal>(r, 3 * size_t(nV))) ||
        !(r->vertexFacetStart = readArray<int>(r, size_t(nV) + 1)) ||
        !(r->vertexFacets = readArray<int>(r, vertexFacetTotal)) ||
        !(r->normals = readArray<KaReal>(r, 3 * size_t(nF))) ||
        !(r->facetVertexStart = readArray<int>(r, size_t(nF) + 1)) ||
        !(r->facetVertices = readArray<int>(r, facetVertexTotal)) ||
        !(r->facetNeighbourStart = readArray<int>(r, size_t(nF) + 1)) ||
        !(r->facetNeighbours = readArray<int>(r, neighbourTotal)) ||
        !(r->vertexIndex = readArray<int>(r, size_t(qh->vertex_id) + 1)) ||
        !(r->facetIndex = readArray<int>(r, size_t(qh->facet_id) + 1)))
        return;

    int i = 0;
    FORALLvertices {
        r->vertexIndex[vertex->id] = i;
        for (int k = 0; k < 3; ++k)
            r->positions[3 * i + k] = vertex->point[k];
        ++i;
    }
    i = 0;
    // Facet numbers must exist before the vertex lists are written, since those lists translate
    // facet ids.
    FORALLfacets {
        r->facetIndex[facet->id] = i++;
    }
    int at = 0;
    i = 0;
    // Offsets example: if vertex 0 has 3 facets and vertex 1 has 4, the starts are 0, 3 and 7, and
    // the final start holds the total.
    FORALLvertices {
        r->vertexFacetStart[i++] = at;
        FOREACHneighbor_(vertex) r->vertexFacets[at++] = r->facetIndex[neighbor->id];
    }
    r->vertexFacetStart[i] = at;
    int atVertex = 0, atNeighbour = 0;
    i = 0;
    FORALLfacets {
        for (int k = 0; k < 3; ++k)
            r->normals[3 * i + k] = facet->normal ? facet->normal[k] : 0.0;
        r->facetVertexStart[i] = atVertex;
        FOREACHvertex_(facet->vertices) r->facetVertices[atVertex++] = r->vertexIndex[vertex->id];
        r->facetNeighbourStart[i] = atNeighbour;
        FOREACHneighbor_(facet) r->facetNeighbours[atNeighbour++] = r->facetIndex[neighbor->id];
        ++i;
    }
    r->facetVertexStart[i] = atVertex;
    r->facetNeighbourStart[i] = atNeighbour;
}

// ---------------------------------------------------------------- conversion

// An edge between two vertices, shared by two facets; stored once.
struct Ridge {
    int vertex[2]; // ascending
    int facet[2];  // ascending
};
// A ridge as one facet's loop or one vertex's ring uses it: from `a` to `b`.
struct DirectedRidge {
    int a, b;
};

// The facet's temporary record, named as the debug check reads it.
struct TmpFacet {
    int numVertices;
    int numRidges;
};

enum BuildResult { kBuilt, kNoLoop, kNoMemory };

struct Conversion {
    Ridge *ridges;
    int ridgeCount;
    int *facetRidgeStart, *facetRidgeFill;  // count + 1; fill cursor
    DirectedRidge *facetRidges;
    int *vertexRidgeStart, *vertexRidgeFill;
    DirectedRidge *vertexRidges;
};

void freeConversion(Conversion &c)
{
    void *blocks[] = {c.ridges,           c.facetRidgeStart, c.facetRidgeFill, c.facetRidges,
                      c.vertexRidgeStart, c.vertexRidgeFill, c.vertexRidges};
    for (void *block : blocks)
        KaMemoryAPI.destroy(block);
}

template <typename T>
T *tempArray(size_t count, bool *ok)
{
    T *array = static_cast<T *>(KaMemoryAPI.createZeroed(sizeof(T) * (count ? count : 1)));
    if (!array)
        *ok = false;
    return array;
}

bool facetHasVertex(const HullRead &r, int facet, int vertex)
{
    for (int k = r.facetVertexStart[facet]; k < r.facetVertexStart[facet + 1]; ++k)
        if (r.facetVertices[k] == vertex)
            return true;
    return false;
}

// The ridges of every pair of adjacent facets: the first two vertices the two
// share, in the lower-numbered facet's vertex order. kNoLoop when two
// neighbours share fewer than two vertices.
BuildResult findRidges(const HullRead &r, Conversion &c)
{
    bool ok = true;
    const int nF = r.facetCount, nV = r.vertexCount;
    // Every adjacency appears in the neighbour lists of both facets, so there are at most half the
    // total number of ridges; the extra slot allows for an odd total.
    const size_t most = size_t(r.facetNeighbourStart[nF]) / 2 + 1;
    c.ridges = tempArray<Ridge>(most, &ok);
    c.facetRidgeStart = tempArray<int>(size_t(nF) + 1, &ok);
    c.facetRidgeFill = tempArray<int>(size_t(nF) + 1, &ok);
    c.vertexRidgeStart = tempArray<int>(size_t(nV) + 1, &ok);
    c.vertexRidgeFill = tempArray<int>(size_t(nV) + 1, &ok);
    if (!ok)
        return kNoMemory;
    c.ridgeCount = 0;
    for (int f = 0; f < nF; ++f) {
        for (int k = r.facetNeighbourStart[f]; k < r.facetNeighbourStart[f + 1]; ++k) {
            const int g = r.facetNeighbours[k];
            // Each adjacent pair is handled once, from its lower-numbered facet.
            if (g <= f)
                continue;
            int shared[2], found = 0;
            for (int m = r.facetVertexStart[f]; m < r.facetVertexStart[f + 1] && found < 2; ++m)
                if (facetHasVertex(r, g, r.facetVertices[m]))
                    shared[found++] = r.facetVertices[m];
            // Neighbours that share fewer than two vertices have no edge between them. The second
            // test keeps writes within the ridge array.
            if (found < 2 || size_t(c.ridgeCount) >= most)
                return kNoLoop;
            Ridge &ridge = c.ridges[c.ridgeCount++];
            ridge.vertex[0] = shared[0] < shared[1] ? shared[0] : shared[1];
            ridge.vertex[1] = shared[0] < shared[1] ? shared[1] : shared[0];
            ridge.facet[0] = f;
            ridge.facet[1] = g;
        }
    }
    // Lists per facet and per vertex, as offsets into one array each.
    for (int i = 0; i < c.ridgeCount; ++i) {
        for (int s = 0; s < 2; ++s) {
            ++c.facetRidgeStart[c.ridges[i].facet[s] + 1];
            ++c.vertexRidgeStart[c.ridges[i].vertex[s] + 1];
        }
    }
    for (int f = 0; f < nF; ++f)
        c.facetRidgeStart[f + 1] += c.facetRidgeStart[f];
    for (int v = 0; v < nV; ++v)
        c.vertexRidgeStart[v + 1] += c.vertexRidgeStart[v];
    c.facetRidges = tempArray<DirectedRidge>(size_t(c.facetRidgeStart[nF]), &ok);
    c.vertexRidges = tempArray<DirectedRidge>(size_t(c.vertexRidgeStart[nV]), &ok);
    if (!ok)
        return kNoMemory;
    std::memcpy(c.facetRidgeFill, c.facetRidgeStart, sizeof(int) * (size_t(nF) + 1));
    std::memcpy(c.vertexRidgeFill, c.vertexRidgeStart, sizeof(int) * (size_t(nV) + 1));
    for (int i = 0; i < c.ridgeCount; ++i) {
        const Ridge &ridge = c.ridges[i];
        for (int s = 0; s < 2; ++s) {
            // The facet keeps the ridge in ascending vertex order; orderLoop gives it a direction
            // later.
            c.facetRidges[c.facetRidgeFill[ridge.facet[s]]++] = {ridge.vertex[0], ridge.vertex[1]};
            // Each vertex's ridge leads from it to the neighbour.
            c.vertexRidges[c.vertexRidgeFill[ridge.vertex[s]]++] = {ridge.vertex[s], ridge.vertex[1 - s]};
        }
    }
    return kBuilt;
}

lsVec3 positionOf(const HullRead &r, int vertex)
{
    return lsVec3(r.positions[3 * vertex], r.positions[3 * vertex + 1], r.positions[3 * vertex + 2]);
}

// Orders a facet's ridges into a loop that runs clockwise about the normal.
// False when the loop cannot be closed.
bool orderLoop(const HullRead &r, DirectedRidge *loop, int n, const lsVec3 &normal)
{
    // Fewer than three edges cannot close a polygon.
    if (n < 3)
        return false;
    // Each step looks among the edges not yet placed for one that touches the previous edge's end,
    // turns it round if it is stored backwards, and swaps it into place. For example, (0,1),
    // (2,3), (1,2), (0,3) becomes (0,1), (1,2), (2,3), (3,0).
    for (int i = 1; i < n; ++i) {
        const int from = loop[i - 1].b;
        int next = -1;
        for (int j = i; j < n && next < 0; ++j) {
            if (loop[j].a == from) {
                next = j;
            } else if (loop[j].b == from) {
                loop[j] = {loop[j].b, loop[j].a};
                next = j;
            }
        }
        if (next < 0)
            return false;
        DirectedRidge moved = loop[next];
        loop[next] = loop[i];
        loop[i] = moved;
    }
    // The last edge must end at the loop's first corner.
    if (loop[n - 1].b != loop[0].a)
        return false;
    const lsVec3 p0 = positionOf(r, loop[0].a), p1 = positionOf(r, loop[0].b), p2 = positionOf(r, loop[1].b);
    lsVec3 turn;
    (p1 - p0).cross(p2 - p0, turn);
    // A cross product of the first turn that points along the normal means the loop runs
    // counter-clockwise. Reversing the order and turning each edge round makes it clockwise:
    // (0,1), (1,2), (2,0) becomes (0,2), (2,1), (1,0).
    if (turn.dot(normal) > 0) {
        for (int i = 0; i < n / 2; ++i) {
            DirectedRidge t = loop[i];
            loop[i] = loop[n - 1 - i];
            loop[n - 1 - i] = t;
        }
        for (int i = 0; i < n; ++i)
            loop[i] = {loop[i].b, loop[i].a};
    }
    return true;
}

template <typename T>
T *polyArray(size_t count, const char *field, bool *ok)
{
    T *array = static_cast<T *>(KaMemoryAPI.createZeroed(sizeof(T) * (count ? count : 1)));
    if (!array) {
        // The debug configuration reports a failed check; the release configuration reports the
        // allocation error. Both name the field.
        if (KA_DEBUG)
            LokcReportAssertionFailure(field);
        else
            LokcError(gLokcCoreErrorList, kLokcErrorAllocationFailed, field);
        *ok = false;
    }
    return array;
}

BuildResult buildPolyhedron(const HullRead &r, Conversion &c, CnvPolyhedron **out)
{
    *out = nullptr;
    const int nV = r.vertexCount, nF = r.facetCount;
    for (int f = 0; f < nF; ++f) {
        const TmpFacet facet = {r.facetVertexStart[f + 1] - r.facetVertexStart[f],
                                c.facetRidgeStart[f + 1] - c.facetRidgeStart[f]};
        const TmpFacet *tmpF = &facet;
        lsVec3 normal(r.normals[3 * f], r.normals[3 * f + 1], r.normals[3 * f + 2]);
        if (!orderLoop(r, c.facetRidges + c.facetRidgeStart[f], tmpF->numRidges, normal)) {
            LOKC_ASSERT(!"Could not find the next ridge around the facet");
            return kNoLoop;
        }
        // Every corner of a closed loop must start exactly one edge; if the numbers differ,
        // Qhull's facet and the loop disagree.
        if (tmpF->numVertices != tmpF->numRidges) {
            LOKC_ASSERT(tmpF->numVertices == tmpF->numRidges);
            return kNoLoop;
        }
    }

    bool ok = true;
    CnvPolyhedron *poly = polyArray<CnvPolyhedron>(1, "poly", &ok);
    if (!ok)
        return kNoMemory;
    poly->vertices.head = polyArray<CnvVertex>(size_t(nV), "poly->vertices.head", &ok);
    if (ok)
        poly->facets.head = polyArray<CnvFacet>(size_t(nF), "poly->facets.head", &ok);
    // The record and its head arrays are zeroed, so the counts are still zero at this point.
    if (!ok) {
        cnvDestroyPolyhedron(poly);
        return kNoMemory;
    }
    // The counts are set before the per-vertex and per-facet lists are made. Entries not yet
    // reached stay zeroed: null lists with zero counts.
    poly->vertices.count = nV;
    poly->facets.count = nF;
    for (int v = 0; v < nV && ok; ++v) {
        CnvVertex &vertex = poly->vertices.head[v];
        vertex.position = positionOf(r, v);
        const int ends = c.vertexRidgeStart[v + 1] - c.vertexRidgeStart[v];
        const int facets = r.vertexFacetStart[v + 1] - r.vertexFacetStart[v];
        vertex.edgeEnds.head = polyArray<CnvVertex *>(size_t(ends), "cnvV->edgeEnds.head", &ok);
        if (ok)
            vertex.facets.head = polyArray<CnvFacet *>(size_t(facets), "cnvV->facets.head", &ok);
        if (!ok)
            break;
        vertex.edgeEnds.count = ends;
        for (int k = 0; k < ends; ++k)
            vertex.edgeEnds.head[k] = &poly->vertices.head[c.vertexRidges[c.vertexRidgeStart[v] + k].b];
        vertex.facets.count = facets;
        for (int k = 0; k < facets; ++k)
            vertex.facets.head[k] = &poly->facets.head[r.vertexFacets[r.vertexFacetStart[v] + k]];
    }
    for (int f = 0; f < nF && ok; ++f) {
        CnvFacet &facet = poly->facets.head[f];
        facet.normal.set(r.normals[3 * f], r.normals[3 * f + 1], r.normals[3 * f + 2]);
        const int corners = c.facetRidgeStart[f + 1] - c.facetRidgeStart[f];
        facet.vertices.head = polyArray<CnvFacetVertex>(size_t(corners), "cnvF->vertices.head", &ok);
        if (!ok)
            break;
        facet.vertices.count = corners;
        for (int k = 0; k < corners; ++k) {
            CnvFacetVertex &corner = facet.vertices.head[k];
            // After orderLoop, each edge's start `a` is the corner at that place in the loop, so
            // the corners run clockwise.
            corner.vertex = &poly->vertices.head[c.facetRidges[c.facetRidgeStart[f] + k].a];
            corner.position = corner.vertex->position;
            corner.normal = facet.normal;
        }
    }
    if (!ok) {
        cnvDestroyPolyhedron(poly);
        return kNoMemory;
    }
    // The neighbour lists come in ridge order until this call sorts them.
    cnvSortVertexRings(poly);
    *out = poly;
    return kBuilt;
}

bool pointsUsable(int count, const KaReal *points)
{
    // Qhull needs at least four points for a 3-D hull; fewer are refused before a session is made.
    if (!points || count < 4) {
        KaWarning(0, "cnvComputeHull: a hull needs at least 4 points (%d given%s).\n", count,
                  points ? "" : ", no point array");
        return false;
    }
    for (long i = 0; i < 3L * count; ++i) {
        // Every coordinate is checked in turn; the first one that is not finite or is too large
        // ends the build with a warning naming its point.
        if (!std::isfinite(points[i]) || std::fabs(points[i]) > kCnvHullMaxCoordinate) {
            KaWarning(0, "cnvComputeHull: coordinate %ld of point %ld is not finite or exceeds %g.\n", i % 3,
                      i / 3, kCnvHullMaxCoordinate);
            return false;
        }
    }
    return true;
}

} // namespace

// Scans blank-separated words; the first word that is not accepted ends the scan.
bool cnvHullOptionsAccepted(const char *options, char *refused, int size)
{
    if (!options)
        return true;
    const char *p = options;
    while (*p) {
        while (isBlank(*p))
            ++p;
        const char *word = p;
        while (*p && !isBlank(*p))
            ++p;
        const size_t length = size_t(p - word);
        // A zero length occurs only at trailing blanks; the loop test then finds the end of the
        // text.
        if (length == 0 || wordAccepted(word, length))
            continue;
        if (refused && size > 0) {
            // The refused word is cut to fit: with size 64, a word of 70 characters keeps its
            // first 63 and a terminator.
            size_t n = length < size_t(size) - 1 ? length : size_t(size) - 1;
            std::memcpy(refused, word, n);
            refused[n] = '\0';
        }
        return false;
    }
    return true;
}

CnvPolyhedron *cnvComputeHull(int count, const KaReal *points, int normalMode, const char *options)
{
    (void)normalMode; // every corner takes its facet's normal
    if (!pointsUsable(count, points))
        return nullptr;
    char refused[64];
    if (!cnvHullOptionsAccepted(options, refused, int(sizeof refused))) {
        KaWarning(0, "cnvComputeHull: Qhull option \"%s\" is not accepted.\n", refused);
        return nullptr;
    }
    const char *text = options ? options : kDefaultOptions;
    // With null options, the command is "qhull Qs".
    const size_t length = std::strlen("qhull ") + std::strlen(text);
    char *command = static_cast<char *>(KaMemoryAPI.create(length + 1));
    if (!command) {
        KaWarning(0, "cnvComputeHull: out of memory.\n");
        return nullptr;
    }
    std::strcpy(command, "qhull ");
    std::strcat(command, text);

    KaQhullSession *session = KaQhullSessionCreate();
    if (!session) {
        KaMemoryAPI.destroy(command);
        return nullptr;
    }
    // Qhull reads the points and, without scaling options, never writes them.
    int code = KaQhullSessionRun(session, 3, count, const_cast<KaReal *>(points), command);
    KaMemoryAPI.destroy(command);
    if (code != 0) {
        KaWarning(0, "cnvComputeHull: qhull terminated with errorcode %d\n", code);
        KaQhullSessionDestroy(session);
        return nullptr;
    }

    HullRead read = {};
    // readHull runs under the session's guard. A nonzero code means Qhull's error exit ended it,
    // and the record may hold only part of its blocks.
    code = KaQhullSessionCall(session, readHull, &read);
    int pieces = 0, bytes = 0;
    // This reports the pieces and bytes Qhull left unfreed, which leads only to a warning.
    KaQhullSessionRelease(session, &pieces, &bytes);
    KaQhullSessionDestroy(session);
    if (pieces || bytes)
        KaWarning(0,
                  "qhull internal warning (LokcConvexMeshCreateHull, #1): did not free %d bytes of KaI32 memory "
                  "(%d pieces)\n",
                  bytes, pieces);

    CnvPolyhedron *poly = nullptr;
    // Qhull's error is checked before the memory failure, since the read may have stopped for
    // either reason.
    if (code != 0) {
        KaWarning(0, "cnvComputeHull: qhull terminated with errorcode %d\n", code);
    } else if (read.failed) {
        KaWarning(0, "cnvComputeHull: out of memory.\n");
    } else {
        // The record starts zeroed, so freeConversion reaches only the blocks findRidges made,
        // even after an early return.
        Conversion conversion = {};
        BuildResult built = findRidges(read, conversion);
        if (built == kBuilt)
            built = buildPolyhedron(read, conversion, &poly);
        if (built == kNoLoop)
            KaWarning(0, "cnvComputeHull: Qhull's facets do not close into corner loops.\n");
        else if (built == kNoMemory)
            KaWarning(0, "cnvComputeHull: out of memory.\n");
        freeConversion(conversion);
    }
    // Reached on every path after the session, so the read's blocks never outlive the call.
    freeRead(read);
    return poly;
}
