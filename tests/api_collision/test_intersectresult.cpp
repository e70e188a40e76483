/*
 * Checks ZkIntersectResult both as a view over a LokcIntersectResult it does not own and as the
 * owner of one it allocates. A fixture fills a raw result with four contacts in groups of 3, 1 and
 * 0, and the tests read it back through the getters and the contact iterator. Bad group indices
 * and a missing result must give zero values and leave output vectors untouched. Each such call
 * also adds a fatal message, which MessageCapture keeps in call order. Owned results must start
 * zeroed and be copied deeply on copy and assignment.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/collision/zkintersectresult.h"
#include "api_foundation/messagecapture.h"

namespace {

using Zk::ZkIntersectResult;
using Zk::ZkVector3;

// A result of four contacts in groups of 3, 1 and 0 contacts.
struct ResultTest : ::testing::Test {
    void SetUp() override
    {
        // The result points into the fixture's own array, so the iterator can be checked against
        // the addresses &contacts[i].
        raw.contacts = contacts;
        raw.contactMaxCount = 6;
        raw.contactCount = 4;
        raw.groupCount = 3;
        // The counts sum to contactCount 4, and a group's first contact index is the sum of the
        // earlier counts, giving 0, 3 and 3 + 1 = 4.
        const int counts[3] = {3, 1, 0};
        for (int g = 0; g < 3; ++g) {
            raw.groups[g].contactCount = counts[g];
            // Surfaces come out as 0.5, 1.0 and 1.5, and each normal's y equals its group index,
            // so group 1 reads 1.0 and group 2's normal has y = 2.
            raw.groups[g].surface = 0.5 * (g + 1);
            raw.groups[g].normal = lsVec3(0, g, 1);
        }
        raw.touch = 1;
        raw.normal = lsVec3(0, 0, 1);
        raw.timeOfImpact = 0.25;
        for (int i = 0; i < 6; ++i)
            contacts[i].separation = -0.01 * i;
    }
    LokcContact contacts[6] = {};
    LokcIntersectResult raw = {};
    MessageCapture messages;
};

TEST_F(ResultTest, ViewReadsTheResultsCountsGroupsAndNormals)
{
    ZkIntersectResult r(&raw);
    EXPECT_STREQ(r.getClassName(), "ZkIntersectResult");
    EXPECT_EQ(r.getContactMaxCount(), 6);
    EXPECT_EQ(r.getContactCount(), 4);
    EXPECT_EQ(r.getGroupCount(), 3);
    EXPECT_TRUE(r.isPairTouching());
    EXPECT_EQ(r.getSafeTime(), 0.25);
    ZkVector3 n;
    r.getContactsNormal(n);
    EXPECT_EQ(n[2], 1.0);
    r.getGroupNormal(2, n);
    EXPECT_EQ(n[1], 2.0);
    EXPECT_EQ(r.getGroupSurface(1), 1.0);
    EXPECT_EQ(r.getGroupContactCount(0), 3);
    EXPECT_EQ(r.getGroupFirstContactIndex(0), 0);
    EXPECT_EQ(r.getGroupFirstContactIndex(1), 3);
    // The empty last group still starts at 4, which equals contactCount.
    EXPECT_EQ(r.getGroupFirstContactIndex(2), 4);
    int walked = 0;
    // Only contactCount contacts are walked, so the two spare slots of the six are never reached.
    for (auto it = r.collisionContactBegin(); it != r.collisionContactEnd(); it++, ++walked)
        EXPECT_EQ(it.getContact(), &contacts[walked]);
    EXPECT_EQ(walked, 4);
    EXPECT_TRUE(messages.fatals.empty());
}

TEST_F(ResultTest, BadGroupIndicesAreFatalAndReadNothing)
{
    ZkIntersectResult r(&raw);
    ZkVector3 n(7, 7, 7);
    struct Case {
        int index;
    };
    // One index below zero, one equal to groupCount and one far above it.
    for (int bad : {-1, 3, 1000}) {
        SCOPED_TRACE(bad);
        // Cleared on each pass, so every bad index must add exactly four messages, one per call,
        // in call order.
        messages.fatals.clear();
        r.getGroupNormal(bad, n);
        EXPECT_EQ(r.getGroupSurface(bad), 0.0);
        EXPECT_EQ(r.getGroupContactCount(bad), 0);
        EXPECT_EQ(r.getGroupFirstContactIndex(bad), 0);
        EXPECT_EQ(messages.fatals,
                  (std::vector<std::string>{"ZkIntersectResult::getGroupNormal: group index invalid",
                                            "ZkIntersectResult::getGroupSurface: group index invalid",
                                            "ZkIntersectResult::getGroupContactCount: group index invalid",
                                            "ZkIntersectResult::getGroupFirstContactIndex: group index invalid"}));
    }
    // Still 7, so a refused getGroupNormal writes nothing to its output.
    EXPECT_EQ(n[0], 7.0);
    // A count beyond the six groups a result holds reads none past them.
    raw.groupCount = 9;
    messages.fatals.clear();
    // Index 7 is below groupCount 9, yet it is still refused with one fatal message.
    EXPECT_EQ(r.getGroupContactCount(7), 0);
    EXPECT_EQ(messages.fatals.size(), 1u);
}

TEST_F(ResultTest, WithoutAResultGettersGiveZeroAndTheNormalsAreFatal)
{
    ZkIntersectResult r(nullptr);
    EXPECT_EQ(r.getContactMaxCount(), 0);
    EXPECT_EQ(r.getContactCount(), 0);
    EXPECT_EQ(r.getGroupCount(), 0);
    EXPECT_EQ(r.getSafeTime(), 0.0);
    EXPECT_FALSE(r.isPairTouching());
    EXPECT_TRUE(r.collisionContactBegin() == r.collisionContactEnd());
    ZkVector3 n(7, 7, 7);
    // The integer getters above log nothing without a result; only the two normal getters and
    // getGroupSurface add the three messages expected below.
    r.getContactsNormal(n);
    r.getGroupNormal(0, n);
    EXPECT_EQ(r.getGroupSurface(0), 0.0);
    EXPECT_EQ(n[0], 7.0);
    EXPECT_EQ(messages.fatals, (std::vector<std::string>{"ZkIntersectResult::getContactsNormal: no result",
                                                         "ZkIntersectResult::getGroupNormal: no result",
                                                         "ZkIntersectResult::getGroupSurface: no result"}));
    // A result with no contacts has no contacts normal to give, and this case has a message of its
    // own.
    raw.contactCount = 0;
    ZkIntersectResult empty(&raw);
    messages.fatals.clear();
    empty.getContactsNormal(n);
    EXPECT_EQ(messages.fatals,
              (std::vector<std::string>{"ZkIntersectResult::getContactsNormal: contact count is 0"}));
}

// Copies of an owned result own copies: each frees its own result once.
TEST_F(ResultTest, OwnedResultsAreZeroedAndCopiedIntoResultsOfTheirOwn)
{
    // Constructing from a count allocates and owns a zeroed result of that capacity.
    ZkIntersectResult owned(5);
    EXPECT_TRUE(owned.ownsResult());
    EXPECT_EQ(owned.getContactMaxCount(), 5);
    EXPECT_EQ(owned.getContactCount(), 0);
    EXPECT_FALSE(owned.isPairTouching());
    LokcIntersectResult *r = owned.getLokcIntersectResult();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pair, nullptr);
    EXPECT_EQ(r->contacts[4].separation, 0.0);
    r->contactCount = 2;
    r->contacts[1].separation = -0.5;

    // The copy gets its own storage with the same contents, so writing -0.1 through it leaves the
    // original's -0.5 as it was.
    ZkIntersectResult copy(owned);
    EXPECT_TRUE(copy.ownsResult());
    ASSERT_NE(copy.getLokcIntersectResult(), r);
    EXPECT_EQ(copy.getContactCount(), 2);
    EXPECT_EQ(copy.getLokcIntersectResult()->contacts[1].separation, -0.5);
    copy.getLokcIntersectResult()->contacts[1].separation = -0.1;
    EXPECT_EQ(r->contacts[1].separation, -0.5);

    ZkIntersectResult assigned(&raw);
    // Assigning an owning result to a view makes the view own a copy; assigning a view back makes
    // it point at raw again without owning it.
    assigned = owned;
    EXPECT_TRUE(assigned.ownsResult());
    assigned = ZkIntersectResult(&raw);  // back to a view
    EXPECT_FALSE(assigned.ownsResult());
    EXPECT_EQ(assigned.getLokcIntersectResult(), &raw);

    // A negative capacity gives a result with no room and draws one warning.
    ZkIntersectResult none(-3);
    EXPECT_EQ(none.getContactMaxCount(), 0);
    EXPECT_EQ(messages.warnings.size(), 1u);
}

} // namespace
