/*
 * Tests the constraint type records. A table gives, for each type, its creator, reset function,
 * row builder, row, body and limit counts, and the pool-too-small warning text. A parameterized
 * suite runs that table through five checks: creation defaults, repeated resets, locking, a full
 * pool, and reset on a record of the wrong type. Each run uses a fresh pool sized for two
 * union-sized records. A second fixture with a four-record pool checks defaults that differ
 * between types, and a last test checks that every record fits the shared union size.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtrelaxation.h"
#include "kdt/src/kdtrowbuilders.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_constrainttypes {

namespace {

// Holds one row of expectations per type: the type id the creator must stamp, the builder it must
// install, its maxRows, bodyCount and limitCount, and the start of the warning printed when the
// pool is full.
struct TypeCase {
    const char *name;
    int typeId;
    LokdConstraintID (*createInPool)(LokPool *);
    void (*reset)(LokdConstraintID);
    LokdRowBuilder builder;
    int maxRows, bodyCount, limitCount;
    const char *poolWarning;
};

// Builds the full warning text by string-literal concatenation, so "KdtHingeCreate" becomes
// "KdtHingeCreate: Constraint Pool Too Small.", which the full-pool test then searches for.
#define TYPE(name, id, CreateInPool, Reset, Builder, rows, bodies, limits, warning)                           \
    {name, id, CreateInPool, Reset, Builder, rows, bodies, limits, warning ": Constraint Pool Too Small."}

// Type ids 5, 6 and 23 have no row. Each warning prefix is taken as given, so for RPRO it is
// "KdtRPROCreateInPool" and for DoubleHinge just "KdtDoubleHinge".
const TypeCase kTypes[] = {
    TYPE("BSJoint", 0, KdtBSJointCreateInPool, KdtBSJointReset, KdtBclAddBSJoint, 9, 2, 0, "KdtBSJointCreate"),
    TYPE("Hinge", 1, KdtHingeCreateInPool, KdtHingeReset, KdtBclAddHinge, 13, 2, 1, "KdtHingeCreate"),
    TYPE("Prismatic", 2, KdtPrismaticCreateInPool, KdtPrismaticReset, KdtBclAddPrismatic, 13, 2, 1,
         "KdtPrismaticCreate"),
    TYPE("CarWheel2", 3, KdtCarWheel2CreateInPool, KdtCarWheel2Reset, KdtBclAddCarWheel2, 14, 2, 3,
         "KdtCarWheel2Create"),
    TYPE("WheelConstraint", 4, KdtWheelConstraintCreateInPool, KdtWheelConstraintReset, KdtBclAddWheelConstraint,
         14, 2, 4, "KdtWheelConstraintCreate"),
    TYPE("RPRO", 7, KdtRPROCreateInPool, KdtRPROJointReset, KdtBclAddRPROJoint, 12, 2, 0, "KdtRPROCreateInPool"),
    TYPE("Universal", 8, KdtUniversalCreateInPool, KdtUniversalReset, KdtBclAddUniversal, 14, 2, 2,
         "KdtUniversalCreate"),
    TYPE("Homokinetic", 9, KdtHomokineticCreateInPool, KdtHomokineticReset, KdtBclAddHomokinetic, 10, 2, 0,
         "KdtHomokineticCreate"),
    TYPE("Linear1", 10, KdtLinear1CreateInPool, KdtLinear1Reset, KdtBclAddLinear1, 7, 2, 0,
         "KdtLinear1CreateInPool"),
    TYPE("Linear2", 11, KdtLinear2CreateInPool, KdtLinear2Reset, KdtBclAddLinear2, 8, 2, 0, "KdtLinear2Create"),
    TYPE("Linear3", 12, KdtLinear3CreateInPool, KdtLinear3Reset, KdtBclAddLinear3, 10, 2, 0, "KdtLinear3Create"),
    TYPE("Angular3", 13, KdtAngular3CreateInPool, KdtAngular3Reset, KdtBclAddAngular3, 9, 2, 0,
         "KdtAngular3Create"),
    TYPE("Spring", 14, KdtSpringCreateInPool, KdtSpringReset, KdtBclAddSpring, 7, 2, 1, "KdtSpringCreate"),
    TYPE("ConeLimit", 15, KdtConeLimitCreateInPool, KdtConeLimitReset, KdtBclAddConeLimit, 7, 2, 0,
         "KdtConeLimitCreate"),
    TYPE("GearRatio", 16, KdtGearRatioCreateInPool, KdtGearRatioReset, KdtBclAddGearRatio, 1, 4, 0,
         "KdtGearRatioCreate"),
    TYPE("ScrewJoint", 17, KdtScrewJointCreateInPool, KdtScrewJointReset, KdtBclAddScrewJoint, 1, 4, 0,
         "KdtScrewJointCreate"),
    TYPE("WinchJoint", 18, KdtWinchJointCreateInPool, KdtWinchJointReset, KdtBclAddWinchJoint, 2, 4, 0,
         "KdtWinchJointCreate"),
    TYPE("Cylindrical", 19, KdtCylindricalCreateInPool, KdtCylindricalReset, KdtBclAddCylindrical, 14, 2, 2,
         "KdtCylindricalCreate"),
    TYPE("Distance", 20, KdtDistanceCreateInPool, KdtDistanceReset, KdtBclAddDistance, 7, 2, 0,
         "KdtDistanceCreate"),
    TYPE("DoubleHinge", 21, KdtDoubleHingeCreateInPool, KdtDoubleHingeReset, KdtBclAddDoubleHinge, 8, 2, 3,
         "KdtDoubleHinge"),
    TYPE("Differential", 22, KdtDifferentialJointCreateInPool, KdtDifferentialJointReset,
         KdtBclAddDifferentialJoint, 1, 6, 0, "KdtDifferentialJointCreate"),
    TYPE("A1P3", 24, KdtA1P3JointCreateInPool, KdtA1P3JointReset, KdtBclAddA1P3Joint, 16, 2, 4,
         "KdtA1P3JointCreate"),
    TYPE("A2P3", 25, KdtA2P3JointCreateInPool, KdtA2P3JointReset, KdtBclAddA2P3Joint, 16, 2, 5,
         "KdtA2P3JointCreate"),
    TYPE("MotorJoint", 26, KdtMotorJointCreateInPool, KdtMotorJointReset, KdtBclAddMotorJoint, 2, 2, 1,
         "KdtMotorJointCreate"),
};

// Gives each test its own two-record pool. TearDown destroys it, which also frees any constraint a
// test does not destroy itself.
class ConstraintTypesTest : public ::testing::TestWithParam<TypeCase> {
protected:
    void SetUp() override { LokPoolInitDefault(&pool, 2, getLokdConstraintUnionSize(), 0); }
    void TearDown() override { LokPoolDestroy(&pool); }
    LokPool pool{};
};

// Checks for an exact 4x4 identity matrix. The diagonal entries sit at indices 0, 5, 10 and 15,
// the only ones where i % 5 == 0, and every other entry must be exactly 0.
bool isIdentity(const KaReal *m)
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != ((i % 5 == 0) ? 1 : 0))
            return false;
    return true;
}

TEST_P(ConstraintTypesTest, CreatorGivesTheTypeDefaultsDisabledAndUnbound)
{
    const TypeCase &t = GetParam();
    // Fill the pool's memory with junk so that no default passes by luck.
    void *junk = LokPoolGetStruct(&pool);
    // Fills the whole union size, not just this type's record, then hands the block back so the
    // pool can give it out again.
    std::memset(junk, 0xA5, size_t(getLokdConstraintUnionSize()));
    LokPoolPutStruct(&pool, junk);

    LokdConstraintID c = t.createInPool(&pool);
    ASSERT_NE(c, nullptr);
    // Compares each field against the table row, so a creator that skips a field fails on the 0xA5
    // pattern.
    EXPECT_EQ(KdtConstraintGetTypeId(c), t.typeId);
    EXPECT_EQ(c->bclH.maxRows, t.maxRows);
    EXPECT_EQ(c->bclH.bodyCount, t.bodyCount);
    EXPECT_EQ(KdtConstraintGetLimitCount(c), t.limitCount);
    EXPECT_EQ(c->rowBuilder, t.builder);
    EXPECT_EQ(c->setAxisCallback, BaseConstraintSetAxis);
    EXPECT_FALSE(KdtConstraintIsEnabled(c));
    EXPECT_EQ(KdtConstraintGetWorld(c), nullptr);
    EXPECT_EQ(c->userData, nullptr);
    EXPECT_EQ(c->name, nullptr);
    EXPECT_EQ(c->weak, 0);
    EXPECT_FALSE(c->bclH.proportionalFriction);
    for (int i = 0; i < t.bodyCount; ++i) {
        EXPECT_EQ(KdtConstraintGetBody(c, i), nullptr);
        EXPECT_EQ(c->bclH.solverBody[i], nullptr);
        EXPECT_TRUE(isIdentity(c->bclH.attachment[i])) << "slot " << i;
    }
    // Checks every row slot up to kLokdConstraintMaxRows, not only the type's maxRows. Unused rows
    // must still have an unbounded force range and zero relaxation and force.
    for (int r = 0; r < kLokdConstraintMaxRows; ++r) {
        EXPECT_EQ(c->bclH.rowMinForce[r], -DBL_MAX);
        EXPECT_EQ(c->bclH.rowMaxForce[r], DBL_MAX);
        EXPECT_EQ(c->bclH.rowRelaxed[r], 0);
        EXPECT_EQ(c->bclH.rowForce[r], 0);
    }
    // rowForce holds one extra slot past the last row, and that slot must hold the end marker.
    EXPECT_EQ(c->bclH.rowForce[kLokdConstraintMaxRows], kLokdRowForceEndMarker);
    // Each friction entry must point at the constraint's one shared proportionalFriction flag, not
    // at a copy.
    for (const LokdConstraintFriction &f : c->bclH.friction) {
        EXPECT_FALSE(f.enabled);
        EXPECT_EQ(f.staticFrictionScale, 1);
        EXPECT_EQ(f.proportionalFlag, &c->bclH.proportionalFriction);
    }
    for (int i = 0; i < t.limitCount; ++i) {
        LokdLimitID l = KdtConstraintGetLimit(c, i);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->state, kLokdLimitInactive);
        EXPECT_EQ(l->lower.stop, -DBL_MAX);
        EXPECT_EQ(l->upper.stop, DBL_MAX);
        EXPECT_GE(l->type, 0);
        EXPECT_LE(l->type, 2);
    }
    // Both index limitCount (one past the end) and -1 must return null.
    EXPECT_EQ(KdtConstraintGetLimit(c, t.limitCount), nullptr);
    EXPECT_EQ(KdtConstraintGetLimit(c, -1), nullptr);
    EXPECT_LE(KdtConstraintTypeGetRecordSize(t.typeId), getLokdConstraintUnionSize());
    KdtConstraintDestroyInPool(c, &pool);
}

// Relaxes row 0 and sets weak to 2 first, so that the first reset has state to clear. The record
// bytes after one reset are then compared with the bytes after a second reset.
TEST_P(ConstraintTypesTest, ResettingTwiceGivesTheSameRecordAsOnce)
{
    const TypeCase &t = GetParam();
    LokdConstraintID c = t.createInPool(&pool);
    ASSERT_NE(c, nullptr);
    KdtConstraintRelaxConstraint(c, 0, 5, 1, 1);
    c->weak = 2;
    t.reset(c);
    // Compares only this type's record size, because bytes past it in the union are not part of
    // the record.
    size_t size = size_t(KdtConstraintTypeGetRecordSize(t.typeId));
    std::vector<unsigned char> once(size);
    std::memcpy(once.data(), c, size);
    t.reset(c);
    EXPECT_EQ(std::memcmp(once.data(), c, size), 0);
    EXPECT_FALSE(KdtConstraintIsRelaxConstraintEnabled(c, 0));
    EXPECT_EQ(c->weak, 0);
}

// Expects lock support exactly when maxRows > 5. BSJoint with 9 rows can lock, while GearRatio
// with 1 row and MotorJoint with 2 cannot. A refused lock must warn, and a granted lock must stay
// silent.
TEST_P(ConstraintTypesTest, LockIsAllowedExactlyAboveFiveRowsAndUnlockRestoresTheBuilder)
{
    const TypeCase &t = GetParam();
    MessageCapture capture;
    LokdConstraintID c = t.createInPool(&pool);
    ASSERT_NE(c, nullptr);
    bool lockable = t.maxRows > 5;
    EXPECT_EQ(KdtConstraintIsLockSupported(c), lockable ? 1 : 0);
    EXPECT_EQ(KdtConstraintLockConstraint(c), lockable ? 1 : 0);
    EXPECT_EQ(KdtConstraintIsConstraintLocked(c), lockable ? 1 : 0);
    EXPECT_EQ(capture.warnings().empty(), lockable);
    // Unlocks even when the lock was refused. Either way the builder must afterwards be the one
    // from the table.
    KdtConstraintUnlockConstraint(c);
    EXPECT_FALSE(KdtConstraintIsConstraintLocked(c));
    EXPECT_EQ(c->rowBuilder, t.builder);
}

TEST_P(ConstraintTypesTest, FullPoolGivesNullWithTheTypesWarning)
{
    const TypeCase &t = GetParam();
    MessageCapture capture;
    // Turns off growth, so the pool's two records are all that creation can use.
    LokPoolSetGrowth(&pool, 0, 0.0f);
    ASSERT_NE(t.createInPool(&pool), nullptr);
    ASSERT_NE(t.createInPool(&pool), nullptr);
    int used = LokPoolGetUsedCount(&pool);
    // A third creation must fail with null and leave the used count as it was.
    EXPECT_EQ(t.createInPool(&pool), nullptr);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), used);
#if KA_DEBUG
    EXPECT_NE(capture.warnings().find(t.poolWarning), std::string::npos) << capture.warnings();
    EXPECT_NE(capture.warnings().find("current size of that pool is : 2\n"), std::string::npos);
#else
    EXPECT_EQ(capture.warnings(), "");
#endif
}

TEST_P(ConstraintTypesTest, ResetRefusesAConstraintOfAnotherType)
{
    const TypeCase &t = GetParam();
    MessageCapture capture;
    // Uses Prismatic as the wrong type when the type under test is Hinge, and Hinge otherwise, so
    // the record never matches.
    LokdConstraintID other = (t.typeId == kLokdConstraintTypeHinge ? KdtPrismaticCreateInPool : KdtHingeCreateInPool)(&pool);
    ASSERT_NE(other, nullptr);
    int otherType = other->bclH.typeId;
    // Relaxing row 0 works as a marker: a refused reset must leave it enabled and must keep the
    // record's type id.
    KdtConstraintRelaxConstraint(other, 0, 5, 1, 1);
    t.reset(other);
    EXPECT_EQ(other->bclH.typeId, otherType);
    EXPECT_TRUE(KdtConstraintIsRelaxConstraintEnabled(other, 0)); // untouched
    // Resetting null is survivable here only because MessageCapture replaces the fatal handler. In
    // debug builds the fatal text must name the type's handle.
    t.reset(nullptr);
#if KA_DEBUG
    std::string expected = std::string("Invalid ") + KdtConstraintTypeGetHandleName(t.typeId) + " detected in";
    EXPECT_NE(capture.fatals().find(expected), std::string::npos) << capture.fatals();
#endif
}

// Names each instance after the table's name field, so failures read as, for example, .../Hinge.
INSTANTIATE_TEST_SUITE_P(EveryType, ConstraintTypesTest, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<TypeCase> &info) { return info.param.name; });

// --- defaults that differ between types ---------------------------------------------

class TypeDefaultsTest : public ::testing::Test {
protected:
    // Uses four records because some tests below create up to four constraints without destroying
    // them.
    void SetUp() override { LokPoolInitDefault(&pool, 4, getLokdConstraintUnionSize(), 0); }
    void TearDown() override { LokPoolDestroy(&pool); }
    LokPool pool{};
};

TEST_F(TypeDefaultsTest, LimitAxesFollowTheJointsCoordinates)
{
    struct Setup {
        LokdConstraintID (*create)(LokPool *);
        // Each inner vector lists, in order, the limit's type, axis and axisBody. Its length must
        // equal the type's limit count.
        std::vector<std::vector<int>> limits; // type, axis, axisBody
    };
    const Setup setups[] = {
        {KdtHingeCreateInPool, {{1, 0, 1}}},
        {KdtPrismaticCreateInPool, {{0, 0, 0}}},
        {KdtCarWheel2CreateInPool, {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}}},
        {KdtWheelConstraintCreateInPool, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}}},
        {KdtUniversalCreateInPool, {{1, 0, 0}, {1, 1, 1}}},
        {KdtCylindricalCreateInPool, {{0, 0, 0}, {1, 0, 0}}},
        {KdtDoubleHingeCreateInPool, {{2, 0, 0}, {1, 0, 0}, {1, 0, 1}}},
        {KdtA1P3JointCreateInPool, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}}},
        {KdtA2P3JointCreateInPool, {{1, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}}},
        {KdtMotorJointCreateInPool, {{1, 0, 0}}},
        {KdtSpringCreateInPool, {{2, 0, 0}}},
    };
    // Destroys each constraint after checking it, so the four-record pool is enough for all eleven
    // setups.
    for (const Setup &s : setups) {
        LokdConstraintID c = s.create(&pool);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(KdtConstraintGetLimitCount(c), int(s.limits.size()));
        for (size_t i = 0; i < s.limits.size(); ++i) {
            LokdLimitID l = KdtConstraintGetLimit(c, int(i));
            EXPECT_EQ(l->type, s.limits[i][0]) << "type " << c->bclH.typeId << " limit " << i;
            EXPECT_EQ(l->axis, s.limits[i][1]) << "type " << c->bclH.typeId << " limit " << i;
            EXPECT_EQ(l->axisBody, s.limits[i][2]) << "type " << c->bclH.typeId << " limit " << i;
        }
        KdtConstraintDestroyInPool(c, &pool);
    }
}

// Exactly one friction member per type has partReferenceIndex 1 and all others 0. BSJoint, with
// member -1, has none set to 1.
TEST_F(TypeDefaultsTest, FrictionPartReferencesPointAtTheRightSlot)
{
    const struct {
        LokdConstraintID (*create)(LokPool *);
        int member; // the one member referring to slot 1; -1 none
    } cases[] = {{KdtHingeCreateInPool, 3},    {KdtA2P3JointCreateInPool, 1}, {KdtUniversalCreateInPool, 4},
                 {KdtCarWheel2CreateInPool, 4}, {KdtWheelConstraintCreateInPool, 4}, {KdtBSJointCreateInPool, -1}};
    for (const auto &k : cases) {
        LokdConstraintID c = k.create(&pool);
        ASSERT_NE(c, nullptr);
        // Checks friction members 0 to 5 for each type.
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ(c->bclH.friction[m].partReferenceIndex, m == k.member ? 1 : 0)
                << "type " << c->bclH.typeId << " member " << m;
        KdtConstraintDestroyInPool(c, &pool);
    }
}

TEST_F(TypeDefaultsTest, CreationOnlyValuesSurviveOrVanishAsTheResetSays)
{
    LokdConstraintID bs = KdtBSJointCreateInPool(&pool);
    // Reads the BSJoint's own record at the constraint's address, as the other casts in these
    // tests do.
    auto *bsData = reinterpret_cast<LokdBSJoint *>(bs);
    EXPECT_EQ(bsData->linearAxisReferencePartIndex, -1);
    // Creation sets -1, but reset keeps a changed value, so the field is set only when the
    // constraint is created.
    bsData->linearAxisReferencePartIndex = 0;
    KdtBSJointReset(bs);
    EXPECT_EQ(bsData->linearAxisReferencePartIndex, 0);

    LokdConstraintID wheel = KdtCarWheel2CreateInPool(&pool);
    LokdLimitID steering = KdtConstraintGetLimit(wheel, 2);
    // The steering limit, at index 2, starts with motorStopAtLock 1, and reset turns it off. Limit
    // 0 starts free.
    EXPECT_EQ(steering->motorStopAtLock, 1);
    EXPECT_TRUE(KdtLimitIsFree(KdtConstraintGetLimit(wheel, 0)));
    KdtCarWheel2Reset(wheel);
    EXPECT_EQ(steering->motorStopAtLock, 0);

    LokdConstraintID table = KdtWheelConstraintCreateInPool(&pool);
    // A new WheelConstraint has an empty table.
    EXPECT_EQ(reinterpret_cast<LokdWheelConstraint *>(table)->tableRows, 0);
}

// Checks type-specific defaults. The spring's one limit starts as a distance lock at position 0
// with unbounded stiffness and force.
TEST_F(TypeDefaultsTest, OwnDataStartsAtTheDocumentedValues)
{
    LokdConstraintID spring = KdtSpringCreateInPool(&pool);
    LokdLimitID s = KdtConstraintGetFirstLimit(spring);
    EXPECT_TRUE(KdtLimitIsLocked(s));
    EXPECT_TRUE(KdtLimitIsDistance(s));
    EXPECT_EQ(KdtLimitGetLockPosition(s), 0);
    EXPECT_EQ(KdtLimitGetLockSpringStiffness(s), DBL_MAX);
    EXPECT_EQ(KdtLimitGetLockMaxForce(s), DBL_MAX);

    auto *cone = reinterpret_cast<LokdConeLimit *>(KdtConeLimitCreateInPool(&pool));
    // A half angle of pi leaves the cone fully open, and its cosine is exactly -1.
    // EXPECT_DOUBLE_EQ allows for rounding in the stored pi.
    EXPECT_DOUBLE_EQ(cone->halfAngle, M_PI);
    EXPECT_EQ(cone->cosHalfAngle, -1);
    EXPECT_EQ(cone->compliance, 0);
    EXPECT_EQ(cone->damping, DBL_MAX);

    auto *winch = reinterpret_cast<LokdWinchJoint *>(KdtWinchJointCreateInPool(&pool));
    EXPECT_EQ(winch->positional, 1);
    EXPECT_EQ(winch->motionAngular, 3);
    EXPECT_EQ(winch->distanceRateScale, 1);
    EXPECT_EQ(winch->minTorque, 0);
    // Rounding applies here too: 1.0 / 6.0 is not exact, so the near-equal check is used.
    EXPECT_DOUBLE_EQ(winch->positionOffsetMeanLifeTime, 1.0 / 6.0);

    auto *gear = reinterpret_cast<LokdGearRatio *>(KdtGearRatioCreateInPool(&pool));
    EXPECT_EQ(gear->positional, 0);
    EXPECT_EQ(gear->ratio, 1);
    // The gear's second reference slot starts at 1.
    EXPECT_EQ(gear->referenceSlot[1], 1);
}

// The Distance record carries a limit with an open upper stop, yet reports no limits: the count is
// 0 and the first limit is null.
TEST_F(TypeDefaultsTest, DistanceJointKeepsItsLimitOutOfTheCount)
{
    LokdConstraintID d = KdtDistanceCreateInPool(&pool);
    EXPECT_EQ(KdtConstraintGetLimitCount(d), 0);
    EXPECT_EQ(KdtConstraintGetFirstLimit(d), nullptr);
    EXPECT_EQ(reinterpret_cast<LokdDistance *>(d)->limit.upper.stop, DBL_MAX);
}

// Checks every type id below kLokdConstraintTypeCount against the union size, and the contact
// record as well. The contact type's builder must be KdtBclAddContact, and id 23, which has no row
// in the table, has no builder.
TEST(ConstraintUnionTest, EveryRecordAndTheContactFitInTheUnion)
{
    int size = getLokdConstraintUnionSize();
    for (int id = 0; id < kLokdConstraintTypeCount; ++id)
        EXPECT_LE(KdtConstraintTypeGetRecordSize(id), size) << id;
    EXPECT_GE(size, int(sizeof(LokdContact)));
    EXPECT_EQ(KdtConstraintTypeGetRowBuilder(kLokdConstraintTypeContact), KdtBclAddContact);
    EXPECT_EQ(KdtConstraintTypeGetRowBuilder(23), nullptr);
}

} // namespace

} // namespace test_constrainttypes
