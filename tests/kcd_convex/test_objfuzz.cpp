// The OBJ point-set reader takes files from outside: random and mutated
// files, and files rewritten between its two passes, give either null with a
// message or a valid hull, and leave nothing allocated.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd_convex/convex_mesh_support.h"
#include "kcd/src/convex/cxconvexobj.h"

using namespace convexmesh;
using kcdtest::Message;
using kcdtest::MessageCapture;

namespace {

#if KA_DEBUG
const int kFiles = 200;
#else
const int kFiles = 2000;
#endif

// A number, or now and then (hostile files only) something that is not one.
std::string number(std::mt19937 &rng, bool hostile)
{
    std::uniform_int_distribution<int> kind(hostile ? 0 : 5, hostile ? 39 : 19);
    std::uniform_real_distribution<double> value(-10, 10);
    char text[64];
    switch (kind(rng)) {
    case 0:
        return "nan";
    case 1:
        return "-inf";
    case 2:
        return "1e400";
    case 3:
        return "0x1p3";
    case 4:
        return "abc";
    default:
        std::snprintf(text, sizeof(text), "%.17g", value(rng));
        return text;
    }
}

// A point-set file, then mutated.
std::string randomFile(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> pick(0, 99);
    std::string text;
    if (pick(rng) < 10) {
        // Binary bytes.
        const int n = pick(rng) * 8;
        for (int i = 0; i < n; ++i)
            text += char(rng() & 0xff);
        return text;
    }
    // Half the files are well formed apart from their line ends and comments.
    const bool hostile = pick(rng) < 50;
    const int lines = pick(rng) % 40;
    const bool crlf = pick(rng) < 20;
    for (int i = 0; i < lines; ++i) {
        const int p = pick(rng);
        std::string line;
        if (p < 70 || (!hostile && p < 85)) {
            line = "v " + number(rng, hostile) + " " + number(rng, hostile) + " " + number(rng, hostile);
        } else if (p < 75) {
            line = "v " + number(rng, hostile) + " " + number(rng, hostile); // missing number
        } else if (p < 80) {
            line = "v " + number(rng, hostile) + " " + number(rng, hostile) + " " + number(rng, hostile) + " " + number(rng, hostile);
        } else if (p < 85) {
            line = "v " + std::string(std::size_t(pick(rng) * 4), ' ') + number(rng, hostile) + " 1 2"; // long line
        } else if (p < 90) {
            line = "vn 1 2 3";
        } else if (p < 95) {
            line = "f 1 2 3 ";
        } else {
            line = "v";
        }
        text += line + (crlf ? "\r\n" : "\n");
    }
    // Byte mutations.
    const int mutations = hostile ? pick(rng) % 6 : 0;
    for (int m = 0; m < mutations && !text.empty(); ++m) {
        const std::size_t at = rng() % text.size();
        switch (pick(rng) % 3) {
        case 0:
            text.erase(at, 1);
            break;
        case 1:
            text.insert(at, 1, char(rng() & 0xff));
            break;
        default:
            text[at] = " \n\tv0-.e"[rng() % 7];
            break;
        }
    }
    return text;
}

// Memory hooks that rewrite a file when the reader closes it after its first
// pass (the close frees the stream's name through the hooks).
struct RewriteHooks {
    static std::string &path()
    {
        static std::string p;
        return p;
    }
    static std::string &replacement()
    {
        static std::string r;
        return r;
    }
    static bool &armed()
    {
        static bool a = false;
        return a;
    }
    static KaMemoryAPIType &real()
    {
        static KaMemoryAPIType r;
        return r;
    }
    static void destroy(void *block)
    {
        real().destroy(block);
        if (armed()) {
            armed() = false;
            writeFile(path(), replacement());
        }
    }
    RewriteHooks()
    {
        real() = KaMemoryAPI;
        KaMemoryAPI.destroy = destroy;
    }
    ~RewriteHooks() { KaMemoryAPI = real(); }
};

// Either null with a warning, or a valid Convex geometry.
bool checkOutcome(LokcGeometry *g, const MessageCapture &capture, const std::string &text)
{
    EXPECT_EQ(capture.count(Message::kFatal), 0u) << text;
    if (!g) {
        EXPECT_GE(capture.count(Message::kWarning), 1u) << text;
        return false;
    }
    EXPECT_EQ(g->mID, kLokcGeometryConvex);
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(g);
    EXPECT_GE(poly->vertices.count, 4);
    EXPECT_GE(poly->facets.count, 4);
    for (int i = 0; i < poly->vertices.count; ++i) {
        const lsVec3 &p = poly->vertices.head[i].position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << text;
    }
    LokcGeometryDestroy(g);
    return true;
}

} // namespace

TEST_F(ConvexTest, ObjReaderSurvivesRandomAndMutatedFiles)
{
    const std::string path = tempPath("fuzz.obj");
    std::mt19937 rng(4040);
    kcdtest::CountingHooks hooks;
    int built = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string text = randomFile(rng);
        writeFile(path, text);
        MessageCapture capture;
        const long before = hooks.live();
        const KaReal scale = (i % 7 == 0) ? 1e300 : 1;
        built += checkOutcome(LokcuConvexMeshCreateHullFromObj(path.c_str(), scale, 0, 0.01, nullptr), capture, text);
        EXPECT_EQ(hooks.live(), before);
        if (HasFailure())
            break;
    }
    std::remove(path.c_str());
    // Both outcomes are exercised.
    EXPECT_GT(built, kFiles / 20);
    EXPECT_LT(built, kFiles - kFiles / 20);
}

TEST_F(ConvexTest, ObjFileRewrittenBetweenPassesFailsCleanly)
{
    const std::string path = tempPath("rewrite.obj");
    const std::string four = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n";
    const std::string five = four + "v 1 1 1\n";
    struct Case {
        std::string first, second;
        bool built;
    } cases[] = {
        {four, five + five + five, false}, // more vertex lines than counted: never stored past the array
        {five, four, false},               // fewer: the array would hold unset points
        {four, "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 0 0 2\n", true}, // the same count: read as it now is
    };
    for (const Case &c : cases) {
        writeFile(path, c.first);
        MessageCapture capture;
        LokcGeometry *g;
        {
            RewriteHooks hooks;
            RewriteHooks::path() = path;
            RewriteHooks::replacement() = c.second;
            RewriteHooks::armed() = true;
            g = LokcuConvexMeshCreateHullFromObj(path.c_str(), 1, 0, 0, nullptr);
            EXPECT_FALSE(RewriteHooks::armed());
        }
        EXPECT_EQ(g != nullptr, c.built);
        if (!c.built) {
            EXPECT_EQ(capture.only().text, "LokcuConvexMeshCreateHullFromObj: File changed while it was read.\n");
        }
        LokcGeometryDestroy(g);
    }
    std::remove(path.c_str());
}
