/*
 * Checks the chunk allocator: owned blocks from KaChunkSetAuto, borrowed buffers from
 * KaChunkSetBuffer, growth on larger requests, overflow callbacks, and the null results and
 * messages on bad input. A fixture sends warnings and fatal errors into two strings through
 * handlers that format the text and return, so a test can read what was reported. Each test gets a
 * freshly initialised chunk; TearDown terminates it and puts back the old handlers. Sizes in the
 * expectations include the alignment as padding: a request of n at alignment 16 makes a block of n
 * + 16 bytes.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kaglobals/include/kachunk.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_chunk {

namespace {

// Holds all warning text since the last SetUp, appended in order; tests look for pieces with find.
std::string gWarnings;
std::string gFatals;

// Formats one message into 512 bytes; vsnprintf cuts longer text, so an expected piece must lie
// within the first 511 characters.
void append(std::string &to, const char *format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    to += text;
}
// The message level is ignored; only the text is kept.
void captureWarning(int, const char *format, va_list args) { append(gWarnings, format, args); }
void captureFatal(int, const char *format, va_list args) { append(gFatals, format, args); }

// True when the address is a multiple of alignment; alignment must be positive, or the modulo
// divides by zero.
bool aligned(const void *p, int alignment) { return reinterpret_cast<uintptr_t>(p) % uintptr_t(alignment) == 0; }

// Installs handlers that record every warning and fatal error (whatever the
// level) and return, so that failure paths can be observed.
class ChunkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        gFatals.clear();
        // The setters return the handler they replace, which TearDown restores.
        oldWarning = KaSetWarningHandler(captureWarning);
        oldFatal = KaSetFatalErrorHandler(captureFatal);
        KaChunkInit(&chunk);
    }
    void TearDown() override
    {
        // The chunk is terminated while the capturing handlers are still installed, so anything it
        // reports still lands in the strings.
        KaChunkTerm(&chunk);
        KaSetWarningHandler(oldWarning);
        KaSetFatalErrorHandler(oldFatal);
    }
    KaMessageHandler oldWarning, oldFatal;
    KaChunk chunk;
};

TEST_F(ChunkTest, OwnedChunkIsAlignedAndGrowsOnlyForLargerRequests)
{
    // 100 bytes at alignment 16 gives a 116-byte block, enough to move the base up to the next
    // multiple of 16 and still hold 100.
    KaChunkSetAuto(&chunk, 100, 16);
    EXPECT_EQ(chunk.ownsMemory, 1);
    EXPECT_EQ(chunk.size, 116);
    void *base = chunk.memBaseAligned;
    EXPECT_TRUE(aligned(base, 16));
    EXPECT_GE(chunk.usableSize, 100);
    // A request that fits returns the aligned base and records 100 as the largest request seen.
    EXPECT_EQ(KaChunkGetMem(&chunk, 100), base);
    EXPECT_EQ(KaChunkGetMaxRequest(&chunk), 100);

    // One byte more than the usable size forces growth; the new block is again request + alignment
    // bytes.
    int n = chunk.usableSize + 1;
    void *grown = KaChunkGetMem(&chunk, n);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(aligned(grown, 16));
    EXPECT_EQ(chunk.size, n + 16);
    EXPECT_GE(chunk.usableSize, n);
    EXPECT_EQ(KaChunkGetMaxRequest(&chunk), n);
    static_cast<char *>(grown)[n - 1] = 1; // the whole request is writable (ASan)

    // A smaller request afterwards keeps the larger block and the record.
    EXPECT_EQ(KaChunkGetMem(&chunk, 50), grown);
    EXPECT_EQ(chunk.size, n + 16);
    EXPECT_EQ(KaChunkGetMaxRequest(&chunk), n);
    EXPECT_TRUE(gFatals.empty());
}

TEST_F(ChunkTest, MisalignedBorrowedBufferLosesTheGap)
{
    alignas(16) char buffer[80];
    KaChunkSetBuffer(&chunk, buffer + 4, 64, 16);
    EXPECT_EQ(chunk.ownsMemory, 0);
    // buffer + 4 is 4 bytes past a 16-byte boundary, so the base moves up 12 bytes to buffer + 16,
    // leaving 64 - 12 = 52 usable.
    EXPECT_EQ(chunk.memBaseAligned, buffer + 16);
    EXPECT_EQ(chunk.usableSize, 52);
    EXPECT_EQ(KaChunkGetMem(&chunk, 52), buffer + 16);
}

TEST_F(ChunkTest, TooSmallBorrowedBufferWithoutCallbackReturnsNull)
{
    alignas(16) char buffer[64];
    KaChunkSetBuffer(&chunk, buffer, 64, 16);
    // 128 does not fit in 64 and there is no callback, so the result is null, yet 128 is still
    // recorded as the largest request.
    EXPECT_EQ(KaChunkGetMem(&chunk, 128), nullptr);
    EXPECT_EQ(KaChunkGetMaxRequest(&chunk), 128);
#if KA_DEBUG
    EXPECT_NE(gFatals.find("KaChunk too small and no KaChunkOverflowCallback.Pool Size: 64 Required: 128"),
              std::string::npos);
#else
    EXPECT_TRUE(gFatals.empty());
#endif
}

char gLargerBuffer[200];
int gAskedFor = 0;
// Records the size asked for, then points the chunk at a 200-byte static buffer, keeping the
// chunk's current alignment.
void supplyLargerBuffer(KaChunk *chunk, void *, int, int required)
{
    gAskedFor = required;
    KaChunkSetBuffer(chunk, gLargerBuffer, sizeof gLargerBuffer, KaChunkGetAlignment(chunk));
}
// Leaves the chunk unchanged, so the request still cannot fit after the callback.
void supplyNothing(KaChunk *, void *, int, int) {}

TEST_F(ChunkTest, OverflowCallbackSuppliesALargerBuffer)
{
    alignas(16) char buffer[64];
    KaChunkSetBuffer(&chunk, buffer, 64, 16);
    KaChunkSetOverflowCallback(&chunk, supplyLargerBuffer);
    EXPECT_EQ(KaChunkGetOverflowCallback(&chunk), supplyLargerBuffer);
    void *mem = KaChunkGetMem(&chunk, 128);
    // The callback is asked for 144, which is the 128 requested plus 16 bytes of alignment
    // padding.
    EXPECT_EQ(gAskedFor, 144);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem, chunk.memBaseAligned);
    EXPECT_GE(static_cast<char *>(mem), gLargerBuffer);
    EXPECT_LT(static_cast<char *>(mem), gLargerBuffer + 16);
    EXPECT_TRUE(aligned(mem, 16));
    EXPECT_TRUE(gFatals.empty());
}

TEST_F(ChunkTest, OverflowCallbackThatSuppliesNothingGivesNull)
{
    alignas(16) char buffer[64];
    KaChunkSetBuffer(&chunk, buffer, 64, 16);
    KaChunkSetOverflowCallback(&chunk, supplyNothing);
    EXPECT_EQ(KaChunkGetMem(&chunk, 128), nullptr);
#if KA_DEBUG
    EXPECT_NE(gFatals.find("already called"), std::string::npos);
#endif
}

void *failResize(void *, size_t) { return nullptr; }

// A chunk that cannot grow is a failing allocation: a warning and null, the
// old block kept for requests it holds; never a fatal stop (the solver's
// workspace comes from a chunk, and a step must go on with less).
TEST_F(ChunkTest, FailedGrowthWarnsAndKeepsTheOldBlock)
{
    KaChunkSetAuto(&chunk, 32, 16);
    void *base = KaChunkGetMem(&chunk, 32);
    // Swaps the memory API's resize hook for one that always fails, for this one request only.
    auto oldResize = KaMemoryAPI.resize;
    KaMemoryAPI.resize = failResize;
    EXPECT_EQ(KaChunkGetMem(&chunk, 1000), nullptr);
    KaMemoryAPI.resize = oldResize;
    // The old size of 48 is the 32 requested plus 16 of padding.
    EXPECT_NE(gWarnings.find("KaChunkGetMem: Could not allocate memory to resize KaChunk: old size = 48 new size = 1000"),
              std::string::npos);
    EXPECT_EQ(gFatals.find("KaChunkGetMem"), std::string::npos);
    // The failed growth left the old block in place, so a request it can hold gets the same base
    // back.
    EXPECT_EQ(KaChunkGetMem(&chunk, 32), base);
}

TEST_F(ChunkTest, SwitchingFromOwnedToBorrowedFreesAndTermClears)
{
    KaChunkSetAuto(&chunk, 64, 8);
    char buffer[32];
    KaChunkSetBuffer(&chunk, buffer, 32, 8); // a leak here would show under ASan
    EXPECT_EQ(chunk.ownsMemory, 0);
    KaChunkSetAuto(&chunk, 16, 8);
    KaChunkTerm(&chunk);
    // After Term nothing is held or owned, but the last alignment set (8) is still reported.
    EXPECT_EQ(chunk.mem, nullptr);
    EXPECT_EQ(chunk.ownsMemory, 0);
    EXPECT_EQ(KaChunkGetAlignment(&chunk), 8);
}

TEST_F(ChunkTest, InvalidSetupOrRequestWarnsAndYieldsNull)
{
    struct Case {
        int size, alignment;
    };
    // A zero alignment, a negative alignment and a negative size are each refused with a warning
    // naming KaChunkSetAuto, and no memory is set.
    const Case cases[] = {{100, 0}, {100, -16}, {-1, 16}};
    for (const Case &c : cases) {
        gWarnings.clear();
        KaChunkSetAuto(&chunk, c.size, c.alignment);
        EXPECT_EQ(chunk.mem, nullptr) << c.size << " " << c.alignment;
        EXPECT_EQ(KaChunkGetMem(&chunk, 10), nullptr);
        EXPECT_NE(gWarnings.find("KaChunkSetAuto"), std::string::npos);
    }
    // A null borrowed buffer leaves the chunk with no memory.
    KaChunkSetBuffer(&chunk, nullptr, 64, 16);
    EXPECT_EQ(chunk.mem, nullptr);
    KaChunkSetAuto(&chunk, 16, 16);
    gWarnings.clear();
    // A negative size and a null chunk each give null; a warning naming KaChunkGetMem is expected.
    EXPECT_EQ(KaChunkGetMem(&chunk, -5), nullptr);
    EXPECT_EQ(KaChunkGetMem(nullptr, 5), nullptr);
    EXPECT_NE(gWarnings.find("KaChunkGetMem"), std::string::npos);
}

TEST_F(ChunkTest, ClearedChunkGivesNullWithoutCrashing)
{
    EXPECT_EQ(KaChunkGetMem(&chunk, 8), nullptr);
}

} // namespace

} // namespace test_chunk
