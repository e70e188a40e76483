// Every joint class against its line of the joint table: identity, record,
// part slots, named equations and coordinates, and friction slots.
#include <gtest/gtest.h>

#include "joint_catalogue.h"
#include "joint_fixture.h"
#include "kdt/src/kdtconstraint.h"

using namespace joints;
using Zk::ZkConstraint;

namespace {

// The friction slot object of slot s (0-2 linear, 3-5 angular).
Zk::ZkConstraintFriction *slotFriction(ZkConstraint *c, int s) { return c->getFriction(s % 3, s < 3); }

using JointTable = FrameTest;

// Each catalogue entry builds a fresh joint, checked alone and deleted before the next, so no
// joint needs a universe or parts.
TEST_F(JointTable, EveryClassReportsItsIdentityRecordAndSlots)
{
    // The loops below take the catalogue as complete; adding or dropping an entry must change this
    // count too.
    ASSERT_EQ(catalogue().size(), 24u);
    for (const JointClass &k : catalogue()) {
        SCOPED_TRACE(k.name);
        ZkConstraint *c = k.create();
        EXPECT_EQ(k.staticClassType, k.classId);
        EXPECT_STREQ(c->getClassName(), k.name.c_str());
        EXPECT_TRUE(c->isOfExactClassType(k.classId));
        EXPECT_TRUE(c->isOfType(k.classId));
        EXPECT_TRUE(c->isOfClassType(k.classId));
        // Besides its own id, every joint answers to the base constraint type and to 267 through
        // isOfClassType, while isOfExactClassType holds only for its own id.
        EXPECT_TRUE(c->isOfClassType(ZkConstraint::getStaticClassType()));
        EXPECT_TRUE(c->isOfClassType(267));
        EXPECT_FALSE(c->isOfExactClassType(267));
        // Every other catalogue id must be refused; entries sharing k's id are skipped, since the
        // exact match was checked above.
        for (const JointClass &other : catalogue()) {
            if (other.classId != k.classId) {
                EXPECT_FALSE(c->isOfClassType(other.classId)) << other.name;
            }
        }
        ASSERT_NE(c->getLokConstraint(), nullptr);
        EXPECT_EQ(KdtConstraintGetTypeId(c->getLokConstraint()), k.recordType);
        // The record's user data points back at the wrapping joint, the link from the record to
        // its ZkConstraint.
        EXPECT_EQ(KdtConstraintGetUserData(c->getLokConstraint()), static_cast<void *>(c));
        EXPECT_EQ(c->getMaxPartCount(), k.parts);
        // A new joint allows up to k.parts parts but has none filled.
        EXPECT_EQ(c->getPartCount(), 0);
        delete c;
    }
}

TEST_F(JointTable, EquationsAndCoordinatesAreNamedInTheirOrder)
{
    for (const JointClass &k : catalogue()) {
        SCOPED_TRACE(k.name);
        ZkConstraint *c = k.create();
        const auto &equations = c->getConstraintEquations();
        ASSERT_EQ(c->getConstraintEquationCount(), static_cast<int>(k.equations.size()));
        ASSERT_EQ(static_cast<size_t>(equations.size()), k.equations.size());
        for (size_t j = 0; j < k.equations.size(); ++j) {
            // The equation at position j carries the record row from the table, which need not
            // equal j.
            EXPECT_EQ(equations[j]->getIndex(), k.equations[j].row) << "equation " << j;
            EXPECT_EQ(equations[j]->getName(), k.equations[j].name) << "equation " << j;
            EXPECT_EQ(equations[j]->getConstraint(), c);
        }
        const auto &coordinates = c->getConstraintCoordinates();
        ASSERT_EQ(static_cast<size_t>(coordinates.size()), k.coordinates.size());
        EXPECT_EQ(c->getCoordinateCount(), static_cast<int>(k.coordinates.size()));
        for (size_t j = 0; j < k.coordinates.size(); ++j) {
            const Coordinate &want = k.coordinates[j];
            SCOPED_TRACE(want.name);
            // A coordinate's index is its limit number, the key under which type, reference part
            // and friction are looked up below.
            EXPECT_EQ(coordinates[j]->getIndex(), want.limit);
            EXPECT_EQ(coordinates[j]->getName(), want.name);
            EXPECT_EQ(static_cast<int>(c->getCoordinateType(want.limit)), static_cast<int>(want.kind));
            EXPECT_EQ(c->getCoordinateReferencePartIndex(want.limit), want.referencePart);
            if (want.frictionSlot < 0) {
                EXPECT_FALSE(c->getCoordinateFrictionAvailable(want.limit));
            } else {
                EXPECT_TRUE(c->getCoordinateFrictionAvailable(want.limit));
                EXPECT_EQ(c->getCoordinateFriction(want.limit), slotFriction(c, want.frictionSlot));
            }
        }
        delete c;
    }
}

TEST_F(JointTable, EachRecordRowUsesTheFrictionSlotOfTheTable)
{
    for (const JointClass &k : catalogue()) {
        SCOPED_TRACE(k.name);
        ZkConstraint *c = k.create();
        // Rows 0-7 of the record are walked; a row absent from k.friction must report no friction
        // and a null friction object.
        for (int row = 0; row < 8; ++row) {
            int slot = -1;
            // If the table lists a row twice, the last entry's slot is the one expected.
            for (const FrictionSlot &f : k.friction)
                if (f.row == row)
                    slot = f.slot;
            SCOPED_TRACE(row);
            EXPECT_EQ(c->getConstraintEquationFrictionAvailable(row), slot >= 0);
            if (slot >= 0) {
                // The slot maps to the joint's friction objects through slotFriction: slot 4 gives
                // getFriction(1, false), the angular object of axis 1.
                EXPECT_EQ(c->getConstraintEquationFriction(row), slotFriction(c, slot));
            } else {
                EXPECT_EQ(c->getConstraintEquationFriction(row), nullptr);
            }
        }
        delete c;
    }
}

} // namespace
