// What the pair tests of one step share while they run on several threads:
// settings a test grows keep their value until the last pass ends, and an
// error entry's last showing goes to exactly one report.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdpairpass.h"

namespace test_pairpass {
namespace {

TEST(PairPass, GrowthInsideAPassWaitsForTheEndOfTheLastPass)
{
    int setting = 128;
    // Outside passes: at once, and never downwards.
    EXPECT_EQ(LokcGrownSettingRaise(&setting, 256), 256);
    EXPECT_EQ(setting, 256);
    EXPECT_EQ(LokcGrownSettingRaise(&setting, 64), 256);
    EXPECT_EQ(setting, 256);

    // Inside two overlapping passes every test reads 256; the largest value
    // asked for is applied when the second pass ends.
    LokcPairPassBegin();
    LokcPairPassBegin();
    EXPECT_TRUE(LokcPairPassIsOpen());
    EXPECT_EQ(LokcGrownSettingRaise(&setting, 512), 512);
    EXPECT_EQ(LokcGrownSettingRaise(&setting, 1024), 1024);
    EXPECT_EQ(LokcGrownSettingRaise(&setting, 512), 1024);
    EXPECT_EQ(LokcGrownSettingRead(&setting), 256);
    LokcPairPassEnd();
    EXPECT_EQ(setting, 256);
    LokcPairPassEnd();
    EXPECT_FALSE(LokcPairPassIsOpen());
    EXPECT_EQ(setting, 1024);

    // A note made in one pass is not applied again by the next.
    setting = 100;
    LokcPairPassBegin();
    LokcPairPassEnd();
    EXPECT_EQ(setting, 100);
}

std::atomic<int> gWarnings{0};
std::atomic<int> gLastShowings{0};

void countWarning(int, const char *format, va_list args)
{
    char text[512];
    vsnprintf(text, sizeof(text), format, args);
    ++gWarnings;
    if (std::strstr(text, "repeated"))
        ++gLastShowings;
}

// Error 27 (a contact buffer full) allowed once more, reported by eight
// threads at the same time: one message, with the note of its last showing,
// and the entry silent afterwards.
TEST(PairPass, LastShowingOfAnErrorGoesToOneReportAmongThreads)
{
    LokcErrorDescription *entry = LokcErrorFindDescription(gLokcCoreErrorList, kLokcErrorContactPoolFull);
    const int16_t saved = entry->repeatCount;
    const KaMessageHandler old = KaSetWarningHandler(countWarning);
    for (int round = 0; round < 20; ++round) {
        entry->repeatCount = 1;
        gWarnings = 0;
        gLastShowings = 0;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < 50; ++i)
                    LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, " in a test");
            });
        go = true;
        for (std::thread &t : threads)
            t.join();
        ASSERT_EQ(gWarnings.load(), 1) << "round " << round;
        EXPECT_EQ(gLastShowings.load(), 1);
        EXPECT_EQ(entry->repeatCount, 0);
    }
    KaSetWarningHandler(old);
    entry->repeatCount = saved;
}

} // namespace
} // namespace test_pairpass
