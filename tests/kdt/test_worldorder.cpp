#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldorder.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_worldorder {

std::vector<LokdBaseConstraint *> worldList(LokdWorld *w)
{
    std::vector<LokdBaseConstraint *> out;
    for (LokdBaseConstraint **link = &w->constraints; *link; link = &(*link)->next) {
        EXPECT_EQ((*link)->prev, link);
        out.push_back(*link);
    }
    return out;
}

std::vector<LokdBaseConstraint *> bodyList(LokdBody *b)
{
    std::vector<LokdBaseConstraint *> out;
    for (LokdConstraintNode **link = &b->constraints; *link; link = &(*link)->next) {
        EXPECT_EQ((*link)->prevLink, link);
        out.push_back((*link)->constraint);
    }
    return out;
}

std::vector<LokdBody *> enabledList(LokdWorld *w)
{
    std::vector<LokdBody *> out;
    for (LokdBody **link = &w->enabledBodies; *link; link = &(*link)->enabledNext) {
        EXPECT_EQ((*link)->enabledPrevLink, link);
        out.push_back(*link);
    }
    return out;
}

struct WorldOrder : ::testing::Test {
    LokdWorld *w = nullptr;
    LokdBodyID b[3] = {};
    LokdContactID c[3] = {};

    // Three enabled bodies and three contacts, b0-b1, b1-b2 and b0 with the
    // world, enabled in that order: each list holds the latest first.
    void SetUp() override
    {
        w = KdtWorldCreate(4, 8);
        for (LokdBodyID &body : b) {
            body = KdtBodyCreate(w);
            KdtBodyEnable(body);
        }
        LokdBodyID pairs[3][2] = {{b[0], b[1]}, {b[1], b[2]}, {b[0], nullptr}};
        for (int i = 0; i < 3; ++i) {
            c[i] = KdtContactCreate(w);
            LokdContactSetBodies(c[i], pairs[i][0], pairs[i][1]);
            KdtConstraintEnable(c[i]);
        }
    }
    void TearDown() override { KdtWorldDestroy(w); }
};

// The given constraints follow those not given, in the order given (a
// record given twice takes its first place, one not enabled is skipped);
// each body's list follows the world's, and the links stay whole for the
// disabling that comes after.
TEST_F(WorldOrder, ConstraintsAndEachBodysListTakeTheOrderGiven)
{
    ASSERT_EQ(worldList(w), (std::vector<LokdBaseConstraint *>{c[2], c[1], c[0]}));
    int stranger = 0;
    const LokdConstraintID order[] = {c[0], reinterpret_cast<LokdConstraintID>(&stranger), c[1], c[0]};
    ASSERT_TRUE(KdtWorldSetEnabledConstraintOrder(w, order, 4));
    EXPECT_EQ(worldList(w), (std::vector<LokdBaseConstraint *>{c[2], c[0], c[1]}));
    EXPECT_EQ(bodyList(b[0]), (std::vector<LokdBaseConstraint *>{c[2], c[0]}));
    EXPECT_EQ(bodyList(b[1]), (std::vector<LokdBaseConstraint *>{c[0], c[1]}));
    EXPECT_EQ(bodyList(b[2]), (std::vector<LokdBaseConstraint *>{c[1]}));
    KdtConstraintDisable(c[0]);
    EXPECT_EQ(worldList(w), (std::vector<LokdBaseConstraint *>{c[2], c[1]}));
    EXPECT_EQ(bodyList(b[1]), (std::vector<LokdBaseConstraint *>{c[1]}));
    EXPECT_EQ(w->enabledConstraintCount, 2);
}

TEST_F(WorldOrder, EnabledBodiesTakeTheOrderGiven)
{
    ASSERT_EQ(enabledList(w), (std::vector<LokdBody *>{b[2], b[1], b[0]}));
    const LokdBodyID order[] = {b[0], b[2]};
    ASSERT_TRUE(KdtWorldSetEnabledBodyOrder(w, order, 2));
    EXPECT_EQ(enabledList(w), (std::vector<LokdBody *>{b[1], b[0], b[2]}));
    KdtBodyDisable(b[0]);
    EXPECT_EQ(enabledList(w), (std::vector<LokdBody *>{b[1], b[2]}));
    EXPECT_FALSE(KdtWorldSetEnabledBodyOrder(nullptr, order, 2));
}

// A contact's history put on a fresh record gives back every value the next
// step reads; one that is not finite is refused and leaves the record alone.
TEST_F(WorldOrder, ContactHistoryComesBackWhole)
{
    LokdContactSetPosition(c[1], 1, 2, 3);
    LokdContactSetNormal(c[1], 0, 0, 1);
    LokdContactSetPenetration(c[1], 0.01);
    LokdContact *from = KdtContactFromConstraint(c[1]);
    from->slipDisplacement[0] = 0.25;
    from->state = kLokdContactStateMatched | kLokdContactStateFrictionRows;
    from->anchor[1][2] = 0.5;
    c[1]->bclH.rowForce[0] = 12.5;
    c[1]->bclH.rowFlags[1] = 3;
    LokdContactHistory h;
    KdtContactGetHistory(c[1], &h);
    EXPECT_EQ(h.enabled, 1);

    LokdContactID fresh = KdtContactCreate(w);
    LokdContactSetBodies(fresh, b[1], b[2]);
    KdtContactSetHistory(fresh, &h);
    LokdContact *to = KdtContactFromConstraint(fresh);
    EXPECT_TRUE(KdtConstraintIsEnabled(fresh));
    EXPECT_EQ(to->position[2], 3.0);
    EXPECT_EQ(to->normal[2], 1.0);
    EXPECT_EQ(to->penetration, 0.01);
    EXPECT_EQ(to->slipDisplacement[0], 0.25);
    EXPECT_EQ(to->state, from->state);
    EXPECT_EQ(to->anchor[1][2], 0.5);
    EXPECT_EQ(fresh->bclH.rowForce[0], 12.5);
    EXPECT_EQ(fresh->bclH.rowFlags[1], 3);

    h.penetration = NAN;
    LokdContactID other = KdtContactCreate(w);
    LokdContactSetBodies(other, b[0], b[2]);
    KdtContactSetHistory(other, &h);
    EXPECT_FALSE(KdtConstraintIsEnabled(other));
    EXPECT_EQ(LokdContactGetPenetration(other), 0.0);
}

} // namespace test_worldorder
