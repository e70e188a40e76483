/*
 * Tests the message layer and the memory entry points. Zk warning, info and fatal calls share
 * levels and handlers with the Ka layer below them, and ZkMemory routes through the KaMemoryAPI
 * hook table. The fixture captures warning text through a replaced output sink, restores that sink
 * afterwards and resets the shared warning level to 0. Memory tests swap individual hooks, then
 * restore the whole table before checking the results.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kamemory.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_messages {

namespace {

std::vector<std::string> gWarnings;
// The sink receives text in pieces: ZkWarning delivers its "ZkWarning{n}: " prefix and the
// formatted message as two separate calls.
void captureWarning(int, const char *text) { gWarnings.push_back(text); }

struct FatalCall {
    int level;
    std::string text;
};
std::vector<FatalCall> gFatal;
// A fatal handler that returns instead of stopping the program; messages longer than the 256-byte
// buffer are cut short.
void returningFatal(int level, const char *format, va_list args)
{
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    gFatal.push_back({level, buffer});
}

class ZkMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        gFatal.clear();
        oldSink = KaSetWarningOutput(captureWarning);
    }
    void TearDown() override
    {
        KaSetWarningOutput(oldSink);
        // The warning level is process-wide and setters return the previous value, so it is reset
        // for the next test to start at 0.
        KaSetWarningLevel(0);
    }
    KaOutputFunction oldSink;
};

TEST_F(ZkMessages, WarningLevelSetterReturnsPreviousAndFilters)
{
    // 0 is the level every test starts from, because of the reset in TearDown.
    EXPECT_EQ(Zk::setZkWarningLevel(3), 0);
    EXPECT_EQ(Zk::setZkWarningLevel(3), 3);
    EXPECT_EQ(Zk::getZkWarningLevel(), 3);
    EXPECT_EQ(KaGetWarningLevel(), 3); // one threshold for both layers
    // Level 4 is above the threshold of 3, so nothing reaches the sink.
    Zk::ZkWarning(4, "dropped\n");
    EXPECT_TRUE(gWarnings.empty());
    Zk::ZkWarning(3, "kept %s\n", "text");
    ASSERT_EQ(gWarnings.size(), 2u);
    EXPECT_EQ(gWarnings[0], "ZkWarning{3}: ");
    EXPECT_EQ(gWarnings[1], "kept text\n");
    EXPECT_EQ(Zk::setZkInfoLevel(2), 0);
    EXPECT_EQ(Zk::setZkInfoLevel(0), 2);
    EXPECT_EQ(Zk::setZkFatalErrorLevel(5), 0);
    EXPECT_EQ(Zk::setZkFatalErrorLevel(0), 5);
}

TEST_F(ZkMessages, HostFatalHandlerGetsAssertsAndEngineFatalsAlike)
{
    KaMessageHandler previous = Zk::ZkSetFatalErrorHandler(returningFatal);
    EXPECT_EQ(previous, KaDefaultFatalErrorHandler);
    Zk::ZkAssert(true, "never\n");
    EXPECT_TRUE(gFatal.empty());
    // A failed assert reaches the fatal handler at level 0 with its formatted text.
    Zk::ZkAssert(false, "x %d\n", 5);
    Zk::ZkFatalError(7, "class layer\n");
    // A fatal raised in the Ka layer reaches the handler installed through Zk, since both layers
    // share one handler.
    KaFatalError(2, "engine\n");
    EXPECT_EQ(Zk::ZkSetFatalErrorHandler(previous), returningFatal);
    ASSERT_EQ(gFatal.size(), 3u);
    EXPECT_EQ(gFatal[0].level, 0);
    EXPECT_EQ(gFatal[0].text, "x 5\n");
    EXPECT_EQ(gFatal[1].level, 7);
    EXPECT_EQ(gFatal[2].text, "engine\n");
}

TEST_F(ZkMessages, HandlerInstalledThroughRuntimeIsReachedAndKept)
{
    // returningFatal is reused here as the info handler, so info messages land in gFatal.
    KaMessageHandler previous = KaSetInfoHandler(returningFatal);
    Zk::ZkInfo(1, "info %s", "here");
    Zk::ZkInfo(1, "again");
    EXPECT_EQ(KaSetInfoHandler(previous), returningFatal);
    ASSERT_EQ(gFatal.size(), 2u);
    EXPECT_EQ(gFatal[0].text, "info here");
}

void *gLastCreated = nullptr;
void *(*gRealCreate)(size_t) = nullptr;
// Forwards to the saved create hook and keeps the block it returned.
void *recordingCreate(size_t size)
{
    gLastCreated = gRealCreate(size);
    return gLastCreated;
}

TEST(ZkMemoryHooks, EntryPointsReadTheHooksAtEveryCall)
{
    KaMemoryAPIType saved = KaMemoryAPI;
    gRealCreate = saved.create;
    KaMemoryAPI.create = recordingCreate;
    void *block = ZkMemory::create(32);
    // The table is restored before any check, so a failing expectation cannot leave the hook
    // installed.
    KaMemoryAPI = saved;
    EXPECT_EQ(block, gLastCreated);
    ZkMemory::destroy(block);

    unsigned char *zeroed = static_cast<unsigned char *>(ZkMemory::createZeroed(64));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed[63], 0);
    zeroed = static_cast<unsigned char *>(ZkMemory::resize(zeroed, 128));
    ASSERT_NE(zeroed, nullptr);
    ZkMemory::destroy(zeroed);

    void *aligned = ZkMemory::createAligned(40, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    ZkMemory::destroyAligned(aligned);
}

struct Pooled {
    ZK_DECLARE_MEMORY_OPERATORS
    double value[4];
};

// Returns null for every request, standing for exhausted memory.
void *failingCreate(size_t) { return nullptr; }

TEST(ZkMemoryHooks, ClassOperatorNewYieldsNullWhenMemoryRunsOut)
{
    Pooled *p = new Pooled;
    ASSERT_NE(p, nullptr);
    delete p;
    KaMemoryAPIType saved = KaMemoryAPI;
    KaMemoryAPI.create = failingCreate;
    // The test expects the class's operator new to give back null rather than throw when the
    // create hook fails.
    Pooled *none = new Pooled;
    KaMemoryAPI = saved;
    EXPECT_EQ(none, nullptr);
}

} // namespace

} // namespace test_messages
