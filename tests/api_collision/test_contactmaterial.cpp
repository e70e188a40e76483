/*
 * Exercises ZkContactMaterial: its defaults, how friction axes 6 and 7 reach the linear axes, the
 * soft option following compliance and damping, automatic locking, copy and assignment, and its
 * use as the parameters of a low-level contact. Warnings are captured by swapping the warning
 * output for a function that appends to a global string, installed in SetUp and undone in
 * TearDown, so a test checks the text of the warnings it caused.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/collision/zkcontactmaterial.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"

namespace {

using Zk::ZkContactMaterial;
using Zk::ZkMaterialBase;

// Holds the text of every warning since the last SetUp cleared it.
std::string gWarnings;
void captureWarning(int, const char *text) { gWarnings += text; }

class ContactMaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        // KaSetWarningOutput returns the previous function, kept so TearDown can put it back for
        // later tests.
        oldOutput = KaSetWarningOutput(captureWarning);
    }
    void TearDown() override { KaSetWarningOutput(oldOutput); }
    KaOutputFunction oldOutput = nullptr;
};

TEST_F(ContactMaterialTest, DefaultMaterialHasNoFrictionAndIsUnlocked)
{
    ZkContactMaterial m;
    EXPECT_STREQ(m.getClassName(), "ZkContactMaterial");
    EXPECT_STREQ(m.getName(), "material");
    for (int a = 0; a < 5; ++a) {
        EXPECT_EQ(m.getFrictionModel(a), ZkMaterialBase::kFrictionModelNone);
        EXPECT_EQ(m.getStaticFrictionScale(a), 1.0);
        EXPECT_EQ(m.getBoxFrictionForce(a), 0.0);
    }
    EXPECT_EQ(m.getRestitutionThreshold(), 0.001);
    EXPECT_EQ(m.getOptions(), 0);
    EXPECT_FALSE(m.isLocked());
    EXPECT_TRUE(m.isAutomaticLocking());
    EXPECT_FALSE(m.getIntegratedSlipDisplacement());
}

TEST_F(ContactMaterialTest, AxisSixWritesBothLinearAxesAndReadsThePrimary)
{
    ZkContactMaterial m;
    // The linear axis writes both axes 0 and 1, leaving axis 2 at its default.
    m.setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelBox);
    m.setBoxFrictionForce(ZkMaterialBase::kFrictionAxisLinear, 10);
    m.setSlide(ZkMaterialBase::kFrictionAxisLinearSecondary, 0.5);
    EXPECT_EQ(m.getFrictionModel(0), ZkMaterialBase::kFrictionModelBox);
    EXPECT_EQ(m.getFrictionModel(1), ZkMaterialBase::kFrictionModelBox);
    EXPECT_EQ(m.getFrictionModel(2), ZkMaterialBase::kFrictionModelNone);
    EXPECT_EQ(m.getBoxFrictionForce(1), 10);
    // Axis 6 reads the primary axis 0, which setSlide on axis 7 did not touch.
    EXPECT_EQ(m.getSlide(6), 0.0);   // the primary axis
    EXPECT_TRUE(gWarnings.empty());

    // Axis 7 is valid for setSlide above but not for setSlip: it warns, and the read at -1 answers
    // 0.
    m.setSlip(7, 1.0);
    EXPECT_EQ(m.getSlip(-1), 0.0);
    EXPECT_EQ(m.getFrictionModel(5), ZkMaterialBase::kFrictionModelNone);
    EXPECT_NE(gWarnings.find("ZkContactMaterial::setSlip: invalid friction axis 7."), std::string::npos);
}

TEST_F(ContactMaterialTest, SoftOptionFollowsComplianceAndDamping)
{
    ZkContactMaterial m;
    m.setDamping(0.2);
    // The soft option stays set while either damping or compliance is nonzero and clears only when
    // both are zero.
    EXPECT_EQ(m.getOptions() & ZkMaterialBase::kOptionSoft, ZkMaterialBase::kOptionSoft);
    m.setCompliance(0);   // damping still set
    EXPECT_EQ(m.getOptions() & ZkMaterialBase::kOptionSoft, ZkMaterialBase::kOptionSoft);
    m.setDamping(0);
    EXPECT_EQ(m.getOptions() & ZkMaterialBase::kOptionSoft, 0);
    m.setCompliance(1e-4);
    EXPECT_EQ(m.getOptions() & ZkMaterialBase::kOptionSoft, ZkMaterialBase::kOptionSoft);
    // Options can be edited directly too: removing the soft bit leaves only the bit just added.
    m.addOptions(1);
    m.removeOptions(ZkMaterialBase::kOptionSoft);
    EXPECT_EQ(m.getOptions(), 1);
}

TEST_F(ContactMaterialTest, FirstChangeLocksUnlessAutomaticLockingIsOff)
{
    ZkContactMaterial m;
    // With automatic locking off a change does not lock; once it is back on, the next change
    // locks.
    m.setAutomaticLocking(false);
    m.setRestitution(0.5);
    EXPECT_FALSE(m.isLocked());
    m.setAutomaticLocking(true);
    m.setIntegratedSlipDisplacement(true);
    EXPECT_TRUE(m.isLocked());
    // Without source materials unlocking re-merges nothing.
    m.setLocked(false);
    EXPECT_FALSE(m.isLocked());
    EXPECT_EQ(m.getRestitution(), 0.5);
    EXPECT_TRUE(m.getIntegratedSlipDisplacement());
}

TEST_F(ContactMaterialTest, CopiesAreLockedAndAssignmentKeepsTheName)
{
    ZkContactMaterial a;
    a.setName("ice/steel");
    a.setFrictionCoefficient(0, 0.05);
    a.setIntegratedSlipDisplacement(true);
    int tag = 0;
    a.setUserData(&tag);

    // A copy takes the name and values, is locked and has automatic locking off.
    ZkContactMaterial copy(a);
    EXPECT_STREQ(copy.getName(), "ice/steel");
    EXPECT_TRUE(copy.isLocked());
    EXPECT_FALSE(copy.isAutomaticLocking());
    EXPECT_EQ(copy.getFrictionCoefficient(0), 0.05);
    EXPECT_TRUE(copy.getIntegratedSlipDisplacement());
    EXPECT_TRUE(copy == a);

    ZkContactMaterial b;
    b.setName("other");
    b.setAutomaticLocking(false);
    // Assignment copies values, locking state and user data but keeps the target's own name.
    b = a;
    EXPECT_STREQ(b.getName(), "other");
    EXPECT_TRUE(b.isLocked());
    EXPECT_FALSE(b.isAutomaticLocking());
    EXPECT_EQ(b.getUserData(), &tag);
    EXPECT_TRUE(b != a);   // names differ
    b.setName("ice/steel");
    b.setUserData(nullptr);
    // Equality compares names and values, not the user data.
    EXPECT_TRUE(b == a);   // the user data is not compared
}

TEST_F(ContactMaterialTest, ContactHoldsItsOwnCopyAndAViewEditsItInPlace)
{
    LokdWorldID world = KdtWorldCreate(2, 2);
    ASSERT_NE(world, nullptr);
    LokdContactID c = KdtContactCreate(world);

    ZkContactMaterial source;
    source.setName("wood/wood");
    source.setFrictionModel(6, ZkMaterialBase::kFrictionModelScaledBox);
    source.setFrictionCoefficient(6, 0.5);
    // The contact keeps its own copy of the parameters and returns their name, so raising the
    // source's coefficient to 0.9 afterwards does not reach it.
    EXPECT_STREQ(LokdContactSetParams(c, source), "wood/wood");
    source.setFrictionCoefficient(6, 0.9);

    // The view wraps the contact's own parameters: it reads the 0.5 stored through axis 6 on axes
    // 0 and 1, and its edits land in the contact.
    ZkContactMaterial view(LokdContactGetParams(c));
    EXPECT_EQ(view.getFrictionCoefficient(1), 0.5);
    EXPECT_EQ(view.getFrictionModel(0), ZkMaterialBase::kFrictionModelScaledBox);
    EXPECT_TRUE(view.isLocked());
    view.setBoxFrictionForce(2, 3.0);
    EXPECT_EQ(LokdContactGetParams(c)->values.boxFrictionForce[2], 3.0);
    EXPECT_STREQ(LokdContactGetMaterialName(c), "wood/wood");

    LokdContactSetDirection(c, 1, 0, 0);
    // The direction call on the contact sets the option, and the view sees it because it reads the
    // contact's parameters.
    EXPECT_EQ(view.getOptions() & ZkMaterialBase::kOptionDirectionGiven, 1);
    KdtWorldDestroy(world);
}

} // namespace
