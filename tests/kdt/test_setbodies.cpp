// Setting both bodies of a constraint at once: what the partitioning cannot
// take is refused in both configurations, with one message and the record
// unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_setbodies {

namespace {

// Copies the whole record, getLokdConstraintUnionSize bytes, so a refused call can be checked byte
// for byte.
std::vector<char> bytesOf(LokdConstraintID c)
{
    const char *p = reinterpret_cast<const char *>(c);
    return std::vector<char>(p, p + getLokdConstraintUnionSize());
}

// Every message ends in one newline, so this counts messages.
int lines(const std::string &text)
{
    int n = 0;
    for (char ch : text)
        n += ch == '\n';
    return n;
}

} // namespace

TEST(ConstraintSetBodies, EnabledOrNullOrCrossWorldBodiesAreRefused)
{
    // A second world supplies bodies that belong to another world than the constraints.
    LokdWorld *world = KdtWorldCreate(4, 4), *other = KdtWorldCreate(4, 4);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(other, nullptr);
    LokdBody *b0 = KdtBodyCreate(world), *b1 = KdtBodyCreate(world);
    LokdBody *far0 = KdtBodyCreate(other), *far1 = KdtBodyCreate(other);
    LokdConstraintID idle = KdtBSJointCreate(world), running = KdtHingeCreate(world);
    ASSERT_TRUE(b0 && b1 && far0 && far1 && idle && running);
    // idle stays disabled and is joined to b0 and the world.
    KdtConstraintSetBodies(idle, b0, nullptr);
    KdtConstraintSetBodies(running, b0, b1);
    KdtConstraintEnable(running);
    ASSERT_TRUE(KdtConstraintIsEnabled(running));

    const struct {
        const char *name;
        LokdConstraintID c;
        LokdBody *body0, *body1;
        const char *message;
    } cases[] = {
        {"enabled", running, b1, b0, "KdtConstraintSetBodies: constraint must be disabled when setting bodies.\n"},
        {"two null bodies", idle, nullptr, nullptr, "KdtConstraintSetBodies: A constraint's bodies cannot both be zero.\n"},
        {"bodies of two worlds", idle, b0, far1, "KdtConstraintSetBodies: Constrained bodies must be in the same world.\n"},
        {"both of another world", idle, far0, far1,
         "KdtConstraintSetBodies: A body is in another world than the constraint.\n"},
        {"one of another world", idle, nullptr, far0,
         "KdtConstraintSetBodies: A body is in another world than the constraint.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> before = bytesOf(c.c);
        MessageCapture capture;
        KdtConstraintSetBodies(c.c, c.body0, c.body1);
        // The debug configuration reports these as fatal messages, and the release one as
        // warnings.
        const std::string &said = KA_DEBUG ? capture.fatals() : capture.warnings();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        // Exactly one message is expected across both kinds for each refused call.
        EXPECT_EQ(lines(capture.fatals() + capture.warnings()), 1);
        EXPECT_TRUE(bytesOf(c.c) == before);
    }
    // The refused calls leave the bodies in their own world.
    EXPECT_EQ(KdtBodyGetWorld(b1), world);
    // Both worlds still step after the refusals, and running keeps b0 and b1.
    KdtWorldStep(world, 0.01);
    KdtWorldStep(other, 0.01);
    EXPECT_EQ(KdtConstraintGetBody(running, 0), b0);
    EXPECT_EQ(KdtConstraintGetBody(running, 1), b1);

    // Disabled first, the same change is taken.
    KdtConstraintDisable(running);
    MessageCapture capture;
    KdtConstraintSetBodies(running, b1, b0);
    // Once running is disabled, the swapped bodies are taken with no message of either kind.
    EXPECT_EQ(capture.fatals() + capture.warnings(), "");
    EXPECT_EQ(KdtConstraintGetBody(running, 0), b1);
    KdtWorldDestroy(world);
    KdtWorldDestroy(other);
}

} // namespace test_setbodies
