/*
 * Tests three pieces that share process-wide state: the CRC-32 checksum, ZkID (a name paired with
 * its CRC read as a signed int, plus a registry that maps numbers back to names), and
 * ZkSequentialID, whose generator hands out dense indices from 0. The registry and the generator
 * outlive each test, so every name carries an "i22." prefix, registry tests unregister what they
 * add, and sequential tests read counts relative to Generator::getIDCount(). MessageCapture counts
 * the warnings and collects the fatal messages that each checked call produces.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "api/foundation/zkcrc32.h"
#include "api/foundation/zkid.h"
#include "api/foundation/zksequentialid.h"
#include "message_capture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_id {
using output_capture::MessageCapture;

using Zk::ZkID;
using Zk::ZkSequentialID;
// The generator's members are static, so every ZkSequentialID in the process draws from the same
// table of names.
typedef Zk::ZkSequentialIDGenerator<ZkSequentialID> Generator;

namespace {

// Built while the test program loads, as other files of the library do.
const ZkID gStaticID("i22.static.id");
// Constructed before main runs; the SequentialIDs test checks that it was still given an index of
// at least 1 and keeps its name.
const ZkSequentialID gStaticSequential("i22.static.sequential");

TEST(Crc32, MatchesTheStandardCheckValues)
{
    struct Case {
        const char *text;
        uint32_t crc;
    };
    // Standard CRC-32 check values. The empty text gives 0, yet an empty ZkID reports -1 (see
    // EmptyNamesAreTheInvalidId), so the invalid id is not simply the CRC of "".
    const Case cases[] = {
        {"", 0u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case &c : cases) {
        // The length comes from std::string, so the terminating zero is never counted; for "" it
        // is 0.
        const int length = static_cast<int>(std::string(c.text).size());
        EXPECT_EQ(static_cast<uint32_t>(Zk::calculateCRC32(c.text, length)), c.crc) << c.text;
    }
    // Only the given bytes count: the terminator and what follows are not read.
    EXPECT_EQ(static_cast<uint32_t>(Zk::calculateCRC32("123456789xyz", 9)), 0xCBF43926u);
}

TEST(Crc32, NullDataOrNegativeLengthWarnsAndGivesZero)
{
    MessageCapture capture;
    // A null pointer with length 0 has nothing to read and is not warned about. Only a null
    // pointer with a positive length, or a negative length, warns, which is why the count reaches
    // exactly 2.
    EXPECT_EQ(Zk::calculateCRC32(nullptr, 0), 0);
    EXPECT_EQ(capture.warningCount(), 0);
    EXPECT_EQ(Zk::calculateCRC32(nullptr, 5), 0);
    EXPECT_EQ(Zk::calculateCRC32("abc", -1), 0);
    EXPECT_EQ(capture.warningCount(), 2);
    // The warning names the byte count it was given.
    EXPECT_NE(capture.warnings().find("calculateCRC32: cannot compute the checksum of -1 bytes"), std::string::npos);
}

TEST(ZkIDs, EmptyNamesAreTheInvalidId)
{
    // Five spellings of "no name", including the null pointer and ZkID::INVALID itself; each must
    // give number -1 and an empty string, and both == and != must agree with that.
    const ZkID empties[] = {ZkID(), ZkID(""), ZkID(static_cast<const char *>(nullptr)), ZkID(std::string()),
                            ZkID::INVALID};
    for (const ZkID &id : empties) {
        EXPECT_EQ(id.getChecksum(), -1);
        EXPECT_STREQ(id.c_str(), "");
        EXPECT_TRUE(id == ZkID::INVALID);
        EXPECT_FALSE(id != ZkID::INVALID);
    }
}

TEST(ZkIDs, NumberIsTheSignedCrcOfTheName)
{
    const ZkID abc("abc");
    // 891568578 is 0x352441C2, the CRC of "abc" from the first test; its top bit is clear, so
    // signed and unsigned readings agree.
    EXPECT_EQ(abc.getChecksum(), 891568578);
    EXPECT_STREQ(abc.c_str(), "abc");
    EXPECT_EQ(ZkID(std::string("abc")).getChecksum(), 891568578);
    // 0xCBF43926 has its top bit set: read as signed it sorts below "abc".
    const ZkID check("123456789");
    EXPECT_EQ(check.getChecksum(), static_cast<int>(0xCBF43926u));
    EXPECT_LT(check.getChecksum(), 0);
    // Ordering compares the signed numbers, so -0x340BC6DA (the signed 0xCBF43926) sorts before
    // 891568578.
    EXPECT_TRUE(check < abc);
    EXPECT_FALSE(abc < check);

    ZkID copy(abc);
    EXPECT_TRUE(copy == abc);
    // reset replaces both name and number; with a null pointer it yields the invalid id.
    copy.reset("123456789");
    EXPECT_TRUE(copy == check);
    EXPECT_STREQ(copy.c_str(), "123456789");
    copy.reset(static_cast<const char *>(nullptr));
    EXPECT_TRUE(copy == ZkID::INVALID);
    copy = abc;
    EXPECT_STREQ(copy.c_str(), "abc");
    EXPECT_STREQ(gStaticID.c_str(), "i22.static.id");
    EXPECT_EQ(gStaticID, ZkID("i22.static.id"));
}

TEST(ZkIDs, NamesWithOneCrcAreOneIdentifier)
{
    // "plumless" and "buckeroo" share the CRC-32 0x4DDB0C25.
    EXPECT_TRUE(ZkID("plumless") == ZkID("buckeroo"));
    // Since == and < look only at the number, two names with one CRC are neither less nor greater
    // than each other.
    EXPECT_FALSE(ZkID("plumless") < ZkID("buckeroo"));
}

TEST(ZkIDs, GivenChecksumIsCheckedButTheComputedOneKept)
{
    MessageCapture capture;
    // The given checksum is only compared with the computed one; a match is silent.
    const ZkID right("abc", 891568578);
    EXPECT_EQ(capture.warningCount(), 0);
    const ZkID wrong("abc", 12345);
    // On a mismatch the computed number is stored and one warning names the string.
    EXPECT_EQ(wrong.getChecksum(), 891568578);
    EXPECT_EQ(capture.warnings(), "ZkWarning{0}: ZkID checksum specified for abc doesn't seem to be valid.\n");
    // A null name with -1 matches the invalid id's own number, so no second warning is raised.
    const ZkID none(nullptr, -1);
    EXPECT_EQ(capture.warningCount(), 1);
    EXPECT_TRUE(none == ZkID::INVALID);
}

TEST(ZkIDRegistry, RegistersOnceAndNamesRegisteredNumbers)
{
    MessageCapture capture;
    const ZkID id("i22.registry.once");
    EXPECT_FALSE(ZkID::isRegistered(id));
    // Numbers absent from the registry are named "Unknown ID".
    EXPECT_STREQ(ZkID::getIDName(id.getChecksum()), "Unknown ID");
    EXPECT_TRUE(ZkID::registerID(id));
    EXPECT_TRUE(ZkID::isRegistered(id));
    EXPECT_STREQ(ZkID::getIDName(id.getChecksum()), "i22.registry.once");
    EXPECT_EQ(capture.warningCount(), 0);

    // Registering a number twice returns false and warns; the expected text is copied exactly.
    EXPECT_FALSE(ZkID::registerID(id));
    EXPECT_EQ(capture.warnings(), "ZkWarning{0}: ZkID i22.registry.once is already registered. The application make "
                                  "not work correctly.\n");

    ZkID::unregisterID(id);
    EXPECT_FALSE(ZkID::isRegistered(id));
    EXPECT_STREQ(ZkID::getIDName(id.getChecksum()), "Unknown ID");
    // Unregistering an absent id is a no-op, and registering afterwards succeeds again.
    ZkID::unregisterID(id); // absent: nothing
    EXPECT_TRUE(ZkID::registerID(id));
    ZkID::unregisterID(id);
}

TEST(ZkIDRegistry, LookupFindsEveryEntryOfALargeRegistry)
{
    // Numbers arrive in no order; the binary search needs the registry sorted.
    const int count = 300;
    // ASSERT stops at the first refused registration, before the lookups below run on a partial
    // registry.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(ZkID::registerID(ZkID("i22.registry.many." + std::to_string(i))));
    for (int i = 0; i < count; ++i) {
        const ZkID id("i22.registry.many." + std::to_string(i));
        EXPECT_TRUE(ZkID::isRegistered(id)) << i;
        EXPECT_STREQ(ZkID::getIDName(id.getChecksum()), id.c_str());
    }
    EXPECT_FALSE(ZkID::isRegistered(ZkID("i22.registry.many.absent")));
    // A name with the CRC of a registered one counts as registered.
    ASSERT_TRUE(ZkID::registerID(ZkID("plumless")));
    EXPECT_TRUE(ZkID::isRegistered(ZkID("buckeroo")));
    // Lookup is by number, so unregistering "buckeroo" removes the entry that "plumless" created.
    ZkID::unregisterID(ZkID("buckeroo"));
    EXPECT_FALSE(ZkID::isRegistered(ZkID("plumless")));
    for (int i = 0; i < count; ++i)
        ZkID::unregisterID(ZkID("i22.registry.many." + std::to_string(i)));
    EXPECT_FALSE(ZkID::isRegistered(ZkID("i22.registry.many.0")));
}

TEST(SequentialIDs, AreDenseAndKeepTheirIndex)
{
    MessageCapture capture;
    // Index 0 belongs to the empty name, so any named id gets at least 1.
    EXPECT_GE(gStaticSequential.getIndex(), 1);
    EXPECT_STREQ(Generator::getName(gStaticSequential.getIndex()), "i22.static.sequential");

    // Indices are dense from 0, so the current count is the index the next new name receives.
    const int first = Generator::getIDCount();
    const ZkSequentialID a("i22.sequential.a");
    EXPECT_EQ(a.getIndex(), first);
    EXPECT_EQ(Generator::getIDCount(), first + 1);
    // A name already in the table maps to its existing index and adds nothing.
    const ZkSequentialID again("i22.sequential.a");
    EXPECT_EQ(again.getIndex(), first);
    EXPECT_EQ(Generator::getIDCount(), first + 1);
    EXPECT_TRUE(a == again);

    const ZkSequentialID b("i22.sequential.b");
    EXPECT_EQ(b.getIndex(), first + 1);
    EXPECT_TRUE(a != b);
    // Ordering is by index, so the earlier-created name compares lower.
    EXPECT_TRUE(a < b);
    EXPECT_STREQ(Generator::getName(first), "i22.sequential.a");
    EXPECT_STREQ(Generator::getName(first + 1), "i22.sequential.b");
    EXPECT_TRUE(Generator::exist("i22.sequential.b"));
    EXPECT_FALSE(Generator::exist("i22.sequential.never"));

    ZkSequentialID moved(a);
    moved.reset("i22.sequential.b");
    EXPECT_TRUE(moved == b);
    moved = a;
    EXPECT_EQ(moved.getIndex(), first);
    EXPECT_EQ(capture.warningCount(), 0);
    EXPECT_TRUE(capture.fatals().empty());
}

TEST(SequentialIDs, EmptyAndNullNamesAreIndexZero)
{
    const int count = Generator::getIDCount();
    EXPECT_GE(count, 1);
    // All three empty forms map to index 0 without adding an entry.
    const ZkSequentialID ids[] = {ZkSequentialID(), ZkSequentialID(""), ZkSequentialID(nullptr)};
    for (const ZkSequentialID &id : ids)
        EXPECT_EQ(id.getIndex(), 0);
    EXPECT_EQ(Generator::getIDCount(), count);
    EXPECT_TRUE(Generator::exist(""));
    EXPECT_TRUE(Generator::exist(nullptr));
    EXPECT_STREQ(Generator::getName(0), "");
}

TEST(SequentialIDs, UnknownIndicesWarnAndGiveUnknownID)
{
    MessageCapture capture;
    const int count = Generator::getIDCount();
    // The count is one past the last valid index, so it is unknown; the warning text includes the
    // index.
    EXPECT_STREQ(Generator::getName(count), "Unknown ID");
    EXPECT_EQ(capture.warnings(),
              "ZkWarning{0}: Cannot get the name from an unknown ID (" + std::to_string(count) + ").\n");
    EXPECT_STREQ(Generator::getName(-1), "Unknown ID");
    EXPECT_EQ(capture.warningCount(), 2);
}

TEST(SequentialIDs, CreateAssertsOnNullOrUsedNamesAndAddsNothing)
{
    // The fatal handler returns, so create carries on after its assertion and its return value can
    // be checked.
    MessageCapture capture; // a fatal handler that returns
    const ZkSequentialID used("i22.sequential.used");
    const int count = Generator::getIDCount();
    // A null name gives 0, a used name gives its existing index, "" gives 0; each raises a fatal
    // message and none adds an entry.
    EXPECT_EQ(Generator::create(nullptr), 0);
    EXPECT_EQ(Generator::create("i22.sequential.used"), used.getIndex());
    EXPECT_EQ(Generator::create(""), 0);
    EXPECT_EQ(Generator::getIDCount(), count);
    ASSERT_EQ(capture.fatals().size(), 3u);
    EXPECT_EQ(capture.fatals()[0], "Trying to create a sequential ID with a NULL name.\n");
    EXPECT_EQ(capture.fatals()[1], "Cannot create a sequential ID 'i22.sequential.used'. The name is already in use.\n");

    // A name with the CRC of a used one is that id.
    const ZkSequentialID plumless("plumless");
    EXPECT_EQ(ZkSequentialID("buckeroo").getIndex(), plumless.getIndex());
    // "plumless" has just taken index count, so the next fresh name gets count + 1.
    EXPECT_EQ(Generator::create("i22.sequential.fresh"), count + 1);
    EXPECT_EQ(ZkSequentialID("i22.sequential.fresh").getIndex(), count + 1);
}

} // namespace

} // namespace test_id
