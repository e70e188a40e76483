/*
 * Checks the allocation hooks. Aligned blocks must start on their alignment and keep an offset of
 * at least 4 in the four bytes just before the returned pointer. Plain blocks are checked for
 * resizing and zero-filling. Warnings are caught by swapping in a sink that appends to a string.
 * The old sink goes back straight after the call under test, before any assertion can return
 * early.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_memory {

namespace {

// Collects every warning piece sent to the sink; a test clears it before the call it checks.
std::string gWarnings;
void captureWarning(int, const char *text) { gWarnings += text; }

TEST(MemoryHooks, AlignedBlockIsAlignedAndLeavesRoomForItsOffset)
{
    // Sizes 24 to 43 under each alignment move where the block starts, so the stored offset takes
    // several values; e.g. for alignment 16 it may be 4 to 19.
    for (size_t alignment : {4u, 8u, 16u, 64u}) {
        for (int i = 0; i < 20; ++i) {
            void *p = KaMemoryAPI.createAligned(24 + i, alignment);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            uint32_t offset;
            // memcpy reads the offset without needing that address to be aligned for uint32_t.
            std::memcpy(&offset, static_cast<char *>(p) - 4, 4);
            EXPECT_GE(offset, 4u);
            EXPECT_LT(offset, alignment + 4);
            std::memset(p, 0xab, 24 + i); // whole block usable (ASan checks)
            KaMemoryAPI.destroyAligned(p);
        }
    }
}

TEST(MemoryHooks, AlignmentNotMultipleOfFourWarnsAndStillWorks)
{
    gWarnings.clear();
    KaOutputFunction old = KaSetWarningOutput(captureWarning);
    // 6 is not a multiple of 4, yet the block is still expected on a 6-byte boundary, with a
    // warning.
    void *p = KaMemoryAPI_createAligned(10, 6);
    KaSetWarningOutput(old);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(gWarnings.find("Alignment must be a multiple of sizeof(unsigned int)"), std::string::npos);
    uint32_t offset;
    std::memcpy(&offset, static_cast<char *>(p) - 4, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 6, 0u);
    EXPECT_GE(offset, 4u);
    KaMemoryAPI_destroyAligned(p);
}

TEST(MemoryHooks, ZeroAlignmentIsRefused)
{
    // The sink only swallows the refusal's warning; its text is not checked here.
    KaOutputFunction old = KaSetWarningOutput(captureWarning);
    EXPECT_EQ(KaMemoryAPI.createAligned(16, 0), nullptr);
    KaSetWarningOutput(old);
    KaMemoryAPI.destroyAligned(nullptr); // ignored
}

TEST(MemoryHooks, ResizeToZeroReturnsNullAndKeepsTheBlock)
{
    char *p = static_cast<char *>(KaMemoryAPI_create(32));
    ASSERT_NE(p, nullptr);
    std::strcpy(p, "still here");
    // Resizing to zero gives null but leaves p valid with its contents, so it can still be resized
    // and destroyed.
    EXPECT_EQ(KaMemoryAPI_resize(p, 0), nullptr);
    EXPECT_STREQ(p, "still here");
    p = static_cast<char *>(KaMemoryAPI_resize(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "still here");
    KaMemoryAPI_destroy(p);
}

TEST(MemoryHooks, CreateZeroedIsZero)
{
    unsigned char *p = static_cast<unsigned char *>(KaMemoryAPI_createZeroed(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(p[i], 0);
    KaMemoryAPI_destroy(p);
}

} // namespace

} // namespace test_memory
