// The OBJ reader of ZkTriangleMeshData against damaged files: every prefix
// of a valid file, seeded mutations, and a file rewritten between the two
// passes. Each load ends with a valid mesh (every face read), or with a
// warning from the reader and the triangles before the bad line; never a
// fatal error, a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "api/collision/zktrianglemeshdata.h"
#include "kaglobals/include/kamemory.h"
#include "trianglemesh_fixture.h"

namespace test_trianglemeshobjfuzz {

using entity_fixture::Capture;
using namespace trianglemesh_fixture;
using Zk::ZkTriangleMeshData;

#ifdef ZK_DEBUG
const int kMutations = 600;
#else
const int kMutations = 3000;
#endif

// Triangles a correct reading of the whole text submits: per face line the
// fan of its numbers (tokens split at spaces that start with a number). Lines
// are read as the reader reads them: at most 198 characters at a time, each
// piece a line of its own, and a zero byte ends what is seen of a piece.
long submittedTriangles(const std::string &text)
{
    long total = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        end = std::min(end, start + 198);
        std::string line = text.substr(start, end - start);
        start = end;
        line = line.substr(0, line.find('\0'));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.size() < 2 || line[0] != 'f' || line[1] != ' ')
            continue;
        long n = 0;
        size_t p = 2;
        while (p <= line.size()) {
            size_t q = line.find(' ', p);
            if (q == std::string::npos)
                q = line.size();
            const std::string token = line.substr(p, q - p);
            char *stop = nullptr;
            std::strtol(token.c_str(), &stop, 10);
            n += stop != token.c_str();
            p = q + 1;
        }
        total += std::max(n - 2, 0L);
    }
    return total;
}

bool readerWarned(const Capture &c)
{
    for (const std::string &w : c.warnings)
        if (w.find("LokcuTriangleMeshCreateFromObj") != std::string::npos)
            return true;
    return false;
}

int refusedTriangles(const Capture &c)
{
    int n = 0;
    for (const std::string &w : c.warnings)
        n += w.find("ZkTriangleMeshData::addTriangle()") != std::string::npos;
    return n;
}

// Loads the text and checks the outcome: no fatal error; finite corners and
// unit normals; without a reader warning every face was read (added or
// refused one by one); the half-edges build over whatever was read.
void loadAndCheck(const std::string &path, const std::string &text, double scale)
{
    writeFile(path, text);
    Capture capture;
    ZkTriangleMeshData d;
    d.loadFromFile(path, scale, nullptr, 0, true, false, nullptr);
    EXPECT_TRUE(capture.fatals.empty()) << text;
    EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kFromFile);
    const long expected = submittedTriangles(text);
    if (!readerWarned(capture) && scale == 1) {
        EXPECT_EQ(static_cast<long>(d.getTriangleCount()) + refusedTriangles(capture), expected) << text;
    }
    for (unsigned t = 0; t < d.getTriangleCount(); ++t) {
        ZkVector3 *v[3];
        d.getTriangleVertexPointers(t, &v[0], &v[1], &v[2]);
        for (ZkVector3 *p : v)
            ASSERT_TRUE(std::isfinite((*p)[0]) && std::isfinite((*p)[1]) && std::isfinite((*p)[2])) << text;
        ASSERT_NEAR(d.getTriangleNormal(t).length(), 1, 1e-9) << text;
    }
    if (d.getTriangleCount() > 0) {
        d.buildHalfEdges();
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kBuilt);
    }
}

const std::string kValid = "# a cube and a fan\n" + objCube() +
                           "v 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\nf 9 10 11 12\nf 9/1/1 11/2/2 12/3/3\n";

TEST(TriangleMeshObjFuzz, EveryPrefixOfAValidFileReadsCleanly)
{
    const std::string path = tempPath("prefix.obj");
    for (size_t n = 0; n <= kValid.size(); ++n) {
        loadAndCheck(path, kValid.substr(0, n), 1);
        if (HasFailure())
            break;
    }
    std::remove(path.c_str());
}

// One mutation of the valid text.
std::string mutate(const std::string &text, std::mt19937 &rng)
{
    static const char *const kNumbers[] = {"0", "-1", "-7", "13", "99", "2147483647", "2147483648",
                                           "-2147483649", "99999999999999999999999", "nan", "-inf", "1e400",
                                           "0x1p3", "1/", "/", "", " ", "\t3"};
    std::string out = text;
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    switch (rng() % 8) {
    case 0: { // replace a digit run with another number
        std::vector<size_t> digits;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::isdigit(static_cast<unsigned char>(out[i])) &&
                (i == 0 || !std::isdigit(static_cast<unsigned char>(out[i - 1]))))
                digits.push_back(i);
        if (digits.empty())
            break;
        const size_t at = digits[pick(digits.size())];
        size_t end = at;
        while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end])))
            ++end;
        out.replace(at, end - at, kNumbers[pick(sizeof kNumbers / sizeof *kNumbers)]);
        break;
    }
    case 1: // drop a character
        if (!out.empty())
            out.erase(pick(out.size()), 1);
        break;
    case 2: // a long line, read in pieces
        out.insert(pick(out.size() + 1), "\nf " + std::string(150 + pick(300), '1') + " 2 3\n");
        break;
    case 3: // a long face of valid numbers
    {
        std::string face = "\nf";
        for (size_t k = 0, n = 3 + pick(120); k < n; ++k)
            face += " " + std::to_string(1 + pick(12));
        out.insert(pick(out.size() + 1), face + "\n");
        break;
    }
    case 4: // binary bytes
        for (int k = 0; k < 4; ++k)
            out.insert(pick(out.size() + 1), 1, static_cast<char>(rng() & 0xff));
        break;
    case 5: // a vertex or face line with numbers missing
        out.insert(pick(out.size() + 1), pick(2) ? "\nv 1 2\n" : "\nf 3\n");
        break;
    case 6: // a face naming the vertex beyond the last
        out.insert(pick(out.size() + 1), "\nf 1 2 13\n");
        break;
    default: // swap two lines' order: a face before its vertices
    {
        const size_t a = out.find('\n', pick(out.size()));
        if (a != std::string::npos)
            out = out.substr(a + 1) + out.substr(0, a + 1);
        break;
    }
    }
    return out;
}

TEST(TriangleMeshObjFuzz, SeededMutationsGiveAMeshOrAWarning)
{
    const std::string path = tempPath("mutation.obj");
    std::mt19937 rng(7171);
    for (int i = 0; i < kMutations; ++i) {
        std::string text = kValid;
        for (int m = 0, n = 1 + static_cast<int>(rng() % 4); m < n; ++m)
            text = mutate(text, rng);
        loadAndCheck(path, text, i % 11 == 0 ? 1e300 : 1);
        if (HasFailure())
            break;
    }
    std::remove(path.c_str());
}

// Memory hooks that rewrite the file when the reader closes it after its
// first pass: the stream's copy of the name (a block of the name's size) is
// the first such block freed.
struct RewriteHooks {
    static inline KaMemoryAPIType real;
    static inline std::string path, replacement;
    static inline bool armed = false;
    static inline void *names[8];
    static inline int nameCount = 0;

    static void *create(size_t size)
    {
        void *block = real.create(size);
        if (armed && size == path.size() + 1 && nameCount < 8)
            names[nameCount++] = block;
        return block;
    }
    static void destroy(void *block)
    {
        bool name = false;
        for (int i = 0; i < nameCount; ++i)
            name = name || names[i] == block;
        real.destroy(block);
        if (armed && name) {
            armed = false;
            writeFile(path, replacement);
        }
    }
    RewriteHooks(const std::string &p, const std::string &r)
    {
        real = KaMemoryAPI;
        path = p;
        replacement = r;
        nameCount = 0;
        armed = true;
        KaMemoryAPI.create = create;
        KaMemoryAPI.destroy = destroy;
    }
    ~RewriteHooks() { KaMemoryAPI = real; }
};

// More vertex lines than counted are never stored past the list (a warning
// stops the reading); fewer leave the list's tail at (0, 0, 0); faces naming
// vertices beyond the count are refused; the same count reads the file as it
// now is.
TEST(TriangleMeshObjFuzz, FileRewrittenBetweenPassesNeverReachesPastTheVertexList)
{
    const std::string path = tempPath("rewrite.obj");
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        std::string first, second;
        unsigned triangles;
        const char *warning;
    } cases[] = {
        {three + "f 1 2 3\n", three + three + "f 1 2 3\n", 0, "File changed while it was read"},
        {three + "f 1 2 3\n", "f 1 2 3\nv 0 0 0\nv 1 0 0\n", 0, "degenerate triangle"},
        {three + "f 1 2 3\n", three + "f 1 2 3 2 1 3 1 2 3\nf 4 1 2\n", 3, "Face names a vertex outside 1 to 3"},
        {three + "f 1 2 3\n", "v 0 0 1\nv 2 0 1\nv 0 2 1\nf 1 2 3\n", 1, nullptr},
    };
    for (const Case &c : cases) {
        writeFile(path, c.first);
        Capture capture;
        ZkTriangleMeshData d;
        {
            RewriteHooks hooks(path, c.second);
            d.loadFromFile(path, 1, nullptr, 0, true, false, nullptr);
            EXPECT_FALSE(RewriteHooks::armed);
        }
        EXPECT_EQ(d.getTriangleCount(), c.triangles) << c.second;
        if (c.warning) {
            EXPECT_TRUE(capture.hasWarning(c.warning)) << c.second;
        } else {
            EXPECT_TRUE(capture.warnings.empty());
        }
        EXPECT_TRUE(capture.fatals.empty());
    }
    std::remove(path.c_str());
}

} // namespace test_trianglemeshobjfuzz
