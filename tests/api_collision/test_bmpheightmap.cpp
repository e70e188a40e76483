#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/collision/zkbmpheightmap.h"
#include "api/collision/zkheightfield.h"
#include "api_collision/bridge_scene.h"
#include "support/fifo_watchdog.h"

namespace test_bmpheightmap {

namespace {

using namespace Zk;
using bridge_scene::Messages;
typedef std::vector<unsigned char> Bytes;

std::string tempPath(const std::string &stem) { return "/tmp/zk_apibmp_" + std::to_string(getpid()) + "_" + stem; }

void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

// A 24-bit bitmap of w x h pixels, pixel (c, r) = bgr(c, r), rows in file
// order padded to 4 bytes, pixel data at `dataOffset` (the bytes between the
// header and the data are 0xEE).
template <typename Pixel> Bytes bitmap(int w, int h, Pixel bgr, unsigned dataOffset = 54, int bitsPerPixel = 24,
                                       int compression = 0)
{
    const int pad = (3 * w) % 4 ? 4 - (3 * w) % 4 : 0;
    Bytes b(dataOffset, 0xEE);
    for (size_t k = 0; k < 54; ++k)
        b[k] = 0;
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, dataOffset);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(w));
    put32(b, 22, uint32_t(h));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bitsPerPixel);
    put32(b, 30, uint32_t(compression));
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const std::array<unsigned char, 3> p = bgr(c, r);
            b.insert(b.end(), p.begin(), p.end());
        }
        b.insert(b.end(), size_t(pad), 0xAB);
    }
    put32(b, 2, uint32_t(b.size()));
    return b;
}

void writeFile(const std::string &path, const Bytes &b, size_t length)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(std::min(length, b.size())));
}

std::array<unsigned char, 3> gradient(int c, int r)
{
    return {static_cast<unsigned char>(10 * c), static_cast<unsigned char>(20 + r), static_cast<unsigned char>(255 - 7 * c - r)};
}

class BitmapTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path.c_str()); }
    // Reads b as a file; the heights start as a sentinel array.
    bool read(const Bytes &b, double red, double green, double blue, double offset, size_t length = SIZE_MAX)
    {
        writeFile(path, b, length);
        heights.assign(3, -42.0);
        w = h = -1;
        return CreateHeightMatrixFromBmp(path.c_str(), red, green, blue, offset, &heights, &w, &h);
    }
    std::string path = tempPath("map.bmp");
    ZkArray<double> heights;
    int w = -1, h = -1;
};

// Rows of 3 pixels hold 9 data bytes and 3 fill bytes; under the scales
// (1, 0, 0) a pure red pixel is 1 and a pure blue one 0, and each colour
// weighs by its scale over 255.
TEST_F(BitmapTest, ThreePixelRowsAreReadPastTheirFillBytes)
{
    auto pixels = [](int c, int r) -> std::array<unsigned char, 3> {
        if (r == 0)
            return c == 0 ? std::array<unsigned char, 3>{0, 0, 255} : std::array<unsigned char, 3>{255, 0, 0};
        return {static_cast<unsigned char>(c), static_cast<unsigned char>(100 + c), static_cast<unsigned char>(200 + c)};
    };
    const Bytes b = bitmap(3, 2, pixels);
    ASSERT_EQ(b.size(), 54u + 2 * 12);
    Messages messages;
    ASSERT_TRUE(read(b, 1, 0, 0, 0));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(heights.size(), 6u);
    EXPECT_EQ(heights[0], 1);
    EXPECT_EQ(heights[1], 0);
    EXPECT_EQ(heights[3], 200 / 255.0);
    EXPECT_EQ(heights[5], 202 / 255.0);

    ASSERT_TRUE(read(b, 0.5, 2, 4, -1));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(heights[size_t(3 + c)], 0.5 * (200 + c) / 255.0 + 2.0 * (100 + c) / 255.0 + 4.0 * c / 255.0 - 1)
            << c;
    EXPECT_TRUE(messages.warnings.empty());
    EXPECT_TRUE(messages.infos.empty());
}

TEST_F(BitmapTest, UnexpectedDataOffsetWarnsAndIsUsed)
{
    Messages messages;
    ASSERT_TRUE(read(bitmap(2, 2, gradient, 138), 0, 255, 0, 0));
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_NE(messages.warnings[0].find("CreateHeightMatrixFromBmp: Unexpected header length in "), std::string::npos);
    EXPECT_EQ(heights[0], 20);
    EXPECT_EQ(heights[3], 21);
}

TEST_F(BitmapTest, OtherFormatsAndUnreadableFilesAreRefused)
{
    struct Case {
        Bytes bytes;
        const char *warning;
    } cases[] = {{bitmap(2, 2, gradient, 54, 32), "is not 24bpp and so cannot be loaded.\n"},
                 {bitmap(2, 2, gradient, 54, 24, 1), "is in a compressed format and will not be loaded.\n"},
                 {Bytes(20, 0), "is too short to hold a bitmap header.\n"},
                 {bitmap(64, 64, gradient), "holds less pixel data than its header gives.\n"}};
    cases[3].bytes.resize(cases[3].bytes.size() - 1);
    for (const Case &c : cases) {
        Messages messages;
        EXPECT_FALSE(read(c.bytes, 1, 1, 1, 0));
        EXPECT_EQ(Messages::count(messages.warnings, c.warning), 1) << c.warning;
        EXPECT_EQ(heights.size(), 3u);
        EXPECT_EQ(w, -1);
    }
    Messages messages;
    EXPECT_FALSE(CreateHeightMatrixFromBmp(tempPath("missing.bmp").c_str(), 1, 1, 1, 0, &heights, &w, &h));
    EXPECT_FALSE(CreateHeightMatrixFromBmp(nullptr, 1, 1, 1, 0, &heights, &w, &h));
    EXPECT_EQ(Messages::count(messages.warnings, "CreateHeightMatrixFromBmp: Couldn't open file: "), 2);
    // A directory and an empty device open but hold no bitmap.
    for (const char *odd : {"/tmp", "/dev/null"}) {
        const size_t before = messages.warnings.size();
        EXPECT_FALSE(CreateHeightMatrixFromBmp(odd, 1, 1, 1, 0, &heights, &w, &h)) << odd;
        EXPECT_GT(messages.warnings.size(), before) << odd;
    }
    EXPECT_EQ(heights.size(), 3u);
}

// What is not a regular file is refused by name, and a named pipe without a
// writer never blocks the reader (nor the height field reading through it);
// the empty name, which the search path would turn into a directory, does
// not open.
TEST_F(BitmapTest, PipesDirectoriesAndTheEmptyNameAreRefusedWithoutBlocking)
{
    zktest::FifoWatchdog fifo(tempPath("pipe.bmp"));
    ASSERT_TRUE(fifo.made());
    struct Case {
        std::string path;
        const char *warning;
    };
    const Case cases[] = {
        {fifo.path(), "is not a regular file"},
        {"/tmp", "is not a regular file"},
        {"", "CreateHeightMatrixFromBmp: Couldn't open file: \n"},
    };
    for (const Case &c : cases) {
        Messages messages;
        heights.assign(3, -42.0);
        EXPECT_FALSE(CreateHeightMatrixFromBmp(c.path.c_str(), 1, 1, 1, 0, &heights, &w, &h)) << c.path;
        EXPECT_EQ(Messages::count(messages.warnings, c.warning), 1) << c.path;
        EXPECT_EQ(heights.size(), 3u);
    }
    ZkFrame::instance();
    {
        Messages messages;
        ZkHeightField field(fifo.path().c_str(), 0, 0, 1, 1, 1, 0, 0, 0);
        EXPECT_EQ(field.getLokcGeometry(), nullptr);
        EXPECT_EQ(messages.fatals.size(), 1u);
    }
    ZkFrame::release();
    EXPECT_FALSE(fifo.hung());
}

// A colour scale or offset that is not a finite number, or finite ones whose
// heights pass the largest number, are refused rather than giving NaN or
// infinite heights.
TEST_F(BitmapTest, ScalesAndOffsetsThatGiveNoFiniteHeightAreRefused)
{
    const double inf = HUGE_VAL, nan = std::nan("");
    struct Case {
        double red, green, blue, offset;
        const char *warning;
    };
    const Case cases[] = {
        {nan, 1, 1, 0, "must be finite numbers"},   {1, inf, 1, 0, "must be finite numbers"},
        {1, 1, -inf, 0, "must be finite numbers"},  {1, 1, 1, nan, "must be finite numbers"},
        {1, 1, 1, inf, "must be finite numbers"},   {1.7e308, 1.7e308, 0, 0, "beyond the largest number"},
    };
    for (const Case &c : cases) {
        Messages messages;
        EXPECT_FALSE(read(bitmap(3, 2, gradient), c.red, c.green, c.blue, c.offset)) << c.warning;
        EXPECT_EQ(Messages::count(messages.warnings, c.warning), 1) << c.red << " " << c.offset;
        EXPECT_EQ(heights.size(), 3u);
        EXPECT_EQ(w, -1);
    }
}

TEST_F(BitmapTest, FieldFromABitmapTakesOneVertexPerPixel)
{
    writeFile(path, bitmap(5, 3, gradient), SIZE_MAX);
    ZkFrame::instance();
    {
        ZkHeightField field(path.c_str(), -1, 2, 8, 3, 1, 0, 0, 0.5);
        int nx, ny;
        double dx, dy, x0, y0;
        field.getVerticesCount(&nx, &ny);
        field.getCellSize(&dx, &dy);
        field.getOrigin(&x0, &y0);
        EXPECT_EQ(nx, 5);
        EXPECT_EQ(ny, 3);
        EXPECT_EQ(dx, 2);
        EXPECT_EQ(dy, 1.5);
        EXPECT_EQ(x0, -1);
        EXPECT_EQ(y0, 2);
        EXPECT_EQ(field.getHeightAt(4, 2), (255 - 28 - 2) / 255.0 + 0.5);
        EXPECT_TRUE(field.isOfType(303));

        // Unreadable or single-pixel bitmaps are fatal; after the report the field is empty.
        Messages messages;
        ZkHeightField missing(tempPath("missing.bmp").c_str(), 0, 0, 1, 1, 1, 0, 0, 0);
        writeFile(path, bitmap(1, 4, gradient), SIZE_MAX);
        ZkHeightField narrow(path.c_str(), 0, 0, 1, 1, 1, 0, 0, 0);
        for (const ZkHeightField *f : {&missing, &narrow}) {
            EXPECT_EQ(f->getLokcGeometry(), nullptr);
            EXPECT_TRUE(f->getHeights().empty());
        }
        ASSERT_EQ(messages.fatals.size(), 2u);
        EXPECT_EQ(messages.fatals[0],
                  "ZkHeightField::ZkHeightField: cannot create height field matrix from input bitmap.\n");
        EXPECT_EQ(messages.fatals[1], "ZkHeightField::ZkHeightField: the bitmap needs at least 2 pixels along each "
                                      "axis.\n");
    }
    ZkFrame::release();
}

// What a bitmap of these bytes holds when every field and pixel lies inside
// them: false when the reader must refuse it.
bool decode(const Bytes &b, std::vector<double> &out, int &w, int &h)
{
    if (b.size() < 31 || b[28] != 24 || b[30] != 0)
        return false;
    const size_t offset = b[10];
    w = b[18] | b[19] << 8;
    h = b[22] | b[23] << 8;
    const size_t row = 3 * size_t(w) + ((3 * w) % 4 ? 4 - (3 * w) % 4 : 0);
    if (offset + size_t(h) * row > b.size())
        return false;
    out.clear();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const unsigned char *p = &b[offset + size_t(r) * row + 3 * size_t(c)];
            out.push_back(1.0 * p[2] / 255.0 + 2.0 * p[1] / 255.0 + 3.0 * p[0] / 255.0 + 0.0);
        }
    return true;
}

// Every prefix of a valid bitmap and seeded corruptions of its header fields
// and data: the reader either refuses with a warning, or gives exactly the
// heights of pixels that lie inside the file (the sanitizers of the debug
// configuration watch every byte it reads).
TEST_F(BitmapTest, FuzzedBitmapsAreRefusedOrReadFromInsideTheFile)
{
    const Bytes valid = bitmap(5, 4, gradient);
    std::vector<Bytes> inputs;
    for (size_t n = 0; n <= valid.size(); ++n)
        inputs.emplace_back(valid.begin(), valid.begin() + std::ptrdiff_t(n));
    std::mt19937 random(20261215);
    const size_t fields[] = {10, 18, 19, 22, 23, 28, 30};
#ifdef ZK_DEBUG
    const int corruptions = 150;
#else
    const int corruptions = 600;
#endif
    for (int n = 0; n < corruptions; ++n) {
        Bytes b = valid;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % 2 ? fields[random() % 7] : random() % b.size();
            // Small values too: widths and offsets near the real ones matter most.
            b[at] = static_cast<unsigned char>(random() % 3 ? random() : b[at] + int(random() % 5) - 2);
        }
        if (random() % 4 == 0)
            b.resize(random() % b.size());
        inputs.push_back(b);
    }
    int accepted = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
        const Bytes &b = inputs[k];
        Messages messages;
        std::vector<double> expected;
        int ew = 0, eh = 0;
        const bool readable = decode(b, expected, ew, eh);
        const bool result = read(b, 1, 2, 3, 0);
        ASSERT_EQ(result, readable) << "input " << k;
        if (!result) {
            EXPECT_FALSE(messages.warnings.empty()) << "input " << k;
            EXPECT_EQ(heights.size(), 3u);
            continue;
        }
        ++accepted;
        ASSERT_EQ(w, ew);
        ASSERT_EQ(h, eh);
        ASSERT_EQ(heights.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(heights[i], expected[i]) << "input " << k << " height " << i;
    }
    std::printf("bitmap fuzz: %zu inputs, %d read\n", inputs.size(), accepted);
    EXPECT_GT(accepted, 1);
}

} // namespace

} // namespace test_bmpheightmap
