// The incremental contact reduction of the mesh pair tests.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kcd/src/mesh/meshcontactreduction.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_meshcontactreduction {

namespace {

LokcContact contact(const lsVec3 &position, const lsVec3 &normal, KaReal separation, int index = 0)
{
    LokcContact c = {};
    c.position = position;
    c.normal = normal;
    c.separation = separation;
    c.index1 = index;
    return c;
}

// A result over its own array; add() writes a contact after the held ones and
// hands it to the reduction.
struct Reduction {
    std::vector<LokcContact> contacts = std::vector<LokcContact>(40);
    LokcIntersectResult result = {};
    LokcTriangleMeshContactReduction settings = {12, 0.01 * 0.01, 0.8};
    Reduction()
    {
        result.contacts = contacts.data();
        result.contactMaxCount = 40;
    }
    int add(const LokcContact &c, int limit = 12)
    {
        contacts[result.contactCount] = c;
        return addReducedContact(&result, settings, limit);
    }
};

const lsVec3 kUp(0, 0, 1);

} // namespace

TEST(MeshContactReduction, NearContactsMergeByTheirNormals)
{
    const KaReal s = std::sqrt(0.5);
    struct Case {
        const char *what;
        lsVec3 otherNormal;
        lsVec3 normal;     // the held contact's afterwards
        KaReal separation; // likewise
    } cases[] = {
        {"agreeing normals keep the smaller separation", lsVec3(0, 0.1, 0.995), kUp, -0.03},
        {"nearly opposite normals leave the target", lsVec3(0, 0.1, -0.995), kUp, -0.01},
        {"diverging normals average", lsVec3(0, 1, 0), lsVec3(0, s, s), -0.02},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reduction r;
        EXPECT_EQ(r.add(contact(lsVec3(0, 0, 0), kUp, -0.01, 1)), 0);
        EXPECT_EQ(r.add(contact(lsVec3(0.005, 0, 0), c.otherNormal, -0.03, 2)), 0);
        ASSERT_EQ(r.result.contactCount, 1);
        const LokcContact &held = r.contacts[0];
        EXPECT_NEAR((held.normal - c.normal).norm(), 0, 1e-12);
        EXPECT_NEAR(held.separation, c.separation, 1e-15);
        EXPECT_EQ(held.position.norm(), 0); // positions are not touched
        EXPECT_EQ(held.index1, 1);
    }
}

TEST(MeshContactReduction, AFullResultMergesItsClosestPairAtTheDeeperOnesPoint)
{
    // Twelve contacts 1 m apart on a line, one pair only 0.5 m apart (slots
    // 4 and 5); the thirteenth contact lies far from all. The merged pair
    // keeps the deeper contact's point and triangles, not the midpoint: two
    // contacts on different triangles have a midpoint on neither surface.
    Reduction r;
    for (int i = 0; i < 12; ++i) {
        const KaReal x = i < 5 ? i : i - 0.5;
        ASSERT_EQ(r.add(contact(lsVec3(x, 0, 0), kUp, -0.01 * (i + 1), i)), 0);
    }
    ASSERT_EQ(r.result.contactCount, 12);
    EXPECT_EQ(r.add(contact(lsVec3(0, 5, 0), kUp, -0.5, 99)), 1);
    ASSERT_EQ(r.result.contactCount, 12);
    EXPECT_EQ(r.contacts[4].position.x, 4.5);
    EXPECT_EQ(r.contacts[4].separation, -0.06); // the deeper of the pair
    EXPECT_EQ(r.contacts[4].index1, 5);
    EXPECT_EQ(r.contacts[5].index1, 99); // the new contact took the freed slot
    EXPECT_EQ(r.contacts[5].separation, -0.5);

    // A new contact that is itself the closest to a held one merges into it.
    EXPECT_EQ(r.add(contact(lsVec3(11.2, 0, 0), kUp, -0.001, 77)), 1);
    EXPECT_EQ(r.result.contactCount, 12);
    EXPECT_EQ(r.contacts[11].position.x, 10.5); // the held one is deeper
    EXPECT_EQ(r.contacts[11].index1, 11);
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(r.contacts[i].index1, 77);
}

TEST(MeshContactReduction, NoRoomAndNothingHeldDropsTheContact)
{
    Reduction r;
    EXPECT_EQ(r.add(contact(lsVec3(0, 0, 0), kUp, -0.01), 0), 0);
    EXPECT_EQ(r.result.contactCount, 0);
}

} // namespace test_meshcontactreduction
