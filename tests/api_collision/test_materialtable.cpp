/*
 * Exercises the collision material table through gtest cases. It covers registering materials by
 * name or by pointer, and making a contact material for a pair on its first lookup by merging the
 * pair's two source materials. It also covers the locking rule, by which a host's edit stops a
 * pair from following its sources. Further cases cover table copies, which freeze every pair at
 * the copied values, and a merge function that is shared by all tables and can be replaced. Others
 * cover cloned and owned tire parameter sets, the ZkContactProperties facade, the id-based calls
 * that warn in debug builds, and text dumps whose shared file is reference-counted by
 * DumpFileHelper.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/collision/zkcontactproperties.h"
#include "api/collision/zkmaterialtable.h"
#include "api/recording/dumpfilehelper.h"
#include "api/vehicles/zktiremodelparams.h"
#include "api_foundation/messagecapture.h"
#include "support/temp_path.h"

namespace test_materialtable {

using Zk::ZkContactMaterial;
using Zk::ZkContactProperties;
using Zk::ZkMaterial;
using Zk::ZkMaterialBase;
using Zk::ZkMaterialTable;

// Short aliases so the table rows below stay readable; only these three models have names, and the
// other model values appear as bare numbers.
const int kBox = ZkMaterialBase::kFrictionModelBox;
const int kScaledBox = ZkMaterialBase::kFrictionModelScaledBox;
const int kNone = ZkMaterialBase::kFrictionModelNone;

// A fresh table is not empty: index 0 is the material named default, and its self pair already
// exists and follows its source.
TEST(MaterialTable, ANewTableHoldsTheDefaultMaterialAndItsContactMaterial)
{
    ZkMaterialTable table;
    ASSERT_EQ(table.getMaterialCount(), 1);
    ZkMaterial *def = table.getMaterial(0);
    EXPECT_STREQ(def->getName(), "default");
    EXPECT_EQ(def->getIndex(), 0);
    EXPECT_EQ(table.getMaterial("default"), def);
    ZkContactMaterial *c = table.getContactMaterial(0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getName(), "default/default");
    // Null material pointers resolve to the default material, so this returns the same pair as (0,
    // 0).
    EXPECT_EQ(table.getContactMaterial(nullptr, nullptr), c);
    EXPECT_EQ(c->getSourceMaterial1(), def);
    EXPECT_FALSE(c->isLocked());
    EXPECT_TRUE(c->isAutomaticLocking());

    // Out-of-range and null lookups return null rather than creating anything: only index 0 exists
    // here.
    EXPECT_EQ(table.getMaterial(1), nullptr);
    EXPECT_EQ(table.getMaterial(-1), nullptr);
    EXPECT_EQ(table.getMaterial(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_EQ(table.getContactMaterial(0, 1), nullptr);
    EXPECT_EQ(table.getContactMaterial(-1, 0), nullptr);
}

// MessageCapture collects warnings for the whole test, so the final count covers only the refused
// registrations.
TEST(MaterialTable, RegistrationFindsNamesRenamesClashesAndKeepsEqualCopiesAside)
{
    MessageCapture messages;
    ZkMaterialTable table;
    ZkMaterial *steel = table.registerMaterial("steel");
    ASSERT_NE(steel, nullptr);
    EXPECT_EQ(steel->getIndex(), 1);
    // Registering an existing name returns the material already held instead of adding a second
    // one.
    EXPECT_EQ(table.registerMaterial("steel"), steel);
    EXPECT_STREQ(table.getContactMaterial(0, 1)->getName(), "default/steel");
    // Pair names put the lower index first, as "default/steel" for (0, 1) shows.
    EXPECT_STREQ(table.getContactMaterial(steel, steel)->getName(), "steel/steel");

    // Equal name and values: the registered one answers; the copy takes its index.
    ZkMaterial *copy = new ZkMaterial(*steel);
    EXPECT_EQ(copy->getIndex(), -1);
    // An equal copy is not added: the table answers with the held material and writes index 1 into
    // the copy, so the count stays 2.
    EXPECT_EQ(table.registerMaterial(copy), steel);
    EXPECT_EQ(copy->getIndex(), 1);
    EXPECT_EQ(table.registerMaterial(copy), steel);   // kept once
    EXPECT_EQ(table.getMaterialCount(), 2);

    // The same name with other values: renamed, next index.
    ZkMaterial *other = new ZkMaterial;
    other->setName("steel");
    other->setRestitution(0.3);
    // A name clash with different values keeps the new object but renames it, so "steel" still
    // finds index 1 and the new name finds index 2.
    EXPECT_EQ(table.registerMaterial(other), other);
    EXPECT_EQ(other->getIndex(), 2);
    EXPECT_STRNE(other->getName(), "steel");
    EXPECT_EQ(table.getMaterial("steel"), steel);
    EXPECT_EQ(table.getMaterial(other->getName()), other);
    EXPECT_EQ(table.registerMaterial(other), other);
    EXPECT_NE(table.getContactMaterial(2, 2), nullptr);

    EXPECT_TRUE(messages.warnings.empty());
    // These three refusals return null, add no material (the count stays 3) and produce exactly
    // two warnings in total.
    EXPECT_EQ(table.registerMaterial(static_cast<const char *>(nullptr)), nullptr);
    EXPECT_EQ(table.registerMaterial(""), nullptr);
    EXPECT_EQ(table.registerMaterial(static_cast<ZkMaterial *>(nullptr)), nullptr);
    EXPECT_EQ(messages.warnings.size(), 2u);
    EXPECT_EQ(table.getMaterialCount(), 3);
}

TEST(MaterialTable, NewMaterialsTakeTheDefaultMaterialsValues)
{
    ZkMaterialTable table;
    // Setting through axis 6 reaches axis 1 as well, as the check on wood below shows;
    // registerMaterial then copies these default values into the new material.
    table.getMaterial(0)->setFrictionModel(6, kScaledBox);
    table.getMaterial(0)->setIntegratedSlipDisplacement(ZkMaterial::kActivated);
    ZkMaterial *wood = table.registerMaterial("wood");
    EXPECT_EQ(wood->getFrictionModel(1), kScaledBox);
    EXPECT_EQ(wood->getIntegratedSlipDisplacement(), ZkMaterial::kActivated);
    EXPECT_STREQ(wood->getName(), "wood");
}

// One axis of each material and the merged result on that axis.
struct AxisMerge {
    // Values of the first material on the tested axis: friction model, coefficient, box force,
    // slip and static friction scale.
    int model1;
    double coefficient1, force1, slip1, scale1;
    int model2;
    double coefficient2, force2, slip2, scale2;
    // Expected values of the merged contact material on the same axis.
    int model;
    double coefficient, force, slip, scale;
};

TEST(MaterialTable, TheDefaultMergeFollowsModelPriorityOrTakesTheSaferValues)
{
    // Rows without a comment trace as follows: model 2 against 3 keeps 2 and its values, 3 against
    // the scaled box keeps 3, 4 against box keeps 4, and 5 against box keeps box. In the equal-box
    // row, 0.5 versus 0.7 gives 0.5, force 10 versus 4 gives 4, slip 0.1 versus 0.3 gives 0.3, and
    // scale 1 versus 0.8 gives 0.8.
    const AxisMerge cases[] = {
        // box 0.5 with scaled box 0.3: scaled box wins with its values
        {kBox, 0.5, 10, 0.1, 1, kScaledBox, 0.3, 0, 0.2, 0.9, kScaledBox, 0.3, 0, 0.2, 0.9},
        {kScaledBox, 0.3, 0, 0.2, 0.9, kBox, 0.5, 10, 0.1, 1, kScaledBox, 0.3, 0, 0.2, 0.9},
        // equal models: smaller coefficient, force and scale, larger slip
        {kBox, 0.5, 10, 0.1, 1, kBox, 0.7, 4, 0.3, 0.8, kBox, 0.5, 4, 0.3, 0.8},
        // none beats everything
        {kNone, 0, 0, 0, 1, kBox, 0.7, 4, 0.3, 0.8, kNone, 0, 0, 0, 1},
        {kScaledBox, 0.3, 0, 0.2, 0.9, kNone, 0, 0, 0, 1, kNone, 0, 0, 0, 1},
        // box proportional low (5) beats high (4), which beats scaled box (3)
        {2, 0.1, 3, 0, 1, 3, 0.2, 6, 0, 1, 2, 0.1, 3, 0, 1},
        {3, 0.2, 6, 0, 1, kScaledBox, 0.3, 0, 0, 1, 3, 0.2, 6, 0, 1},
        // scaled box fast (2) beats box (1); neutral (0) loses to box
        {4, 0.4, 0, 0, 1, kBox, 0.5, 10, 0, 1, 4, 0.4, 0, 0, 1},
        {5, 0.4, 1, 0, 1, kBox, 0.5, 10, 0, 1, kBox, 0.5, 10, 0, 1},
    };
    for (const AxisMerge &c : cases) {
        // A fresh table per row, so a merge from one row cannot leak into the next.
        ZkMaterialTable table;
        ZkMaterial *a = table.registerMaterial("a");
        ZkMaterial *b = table.registerMaterial("b");
        // Axis 3 is used throughout; both materials are set after registration, so the pair made
        // at the lookup merges their current values.
        a->setFrictionModel(3, c.model1);
        a->setFrictionCoefficient(3, c.coefficient1);
        a->setBoxFrictionForce(3, c.force1);
        a->setSlip(3, c.slip1);
        a->setStaticFrictionScale(3, c.scale1);
        b->setFrictionModel(3, c.model2);
        b->setFrictionCoefficient(3, c.coefficient2);
        b->setBoxFrictionForce(3, c.force2);
        b->setSlip(3, c.slip2);
        b->setStaticFrictionScale(3, c.scale2);
        const ZkContactMaterial *m = table.getContactMaterial(a, b);
        // Names the models of the failing row, since the EXPECTs below do not say which row they
        // belong to.
        SCOPED_TRACE(testing::Message() << "models " << c.model1 << " and " << c.model2);
        EXPECT_EQ(m->getFrictionModel(3), c.model);
        EXPECT_EQ(m->getFrictionCoefficient(3), c.coefficient);
        EXPECT_EQ(m->getBoxFrictionForce(3), c.force);
        EXPECT_EQ(m->getSlip(3), c.slip);
        EXPECT_EQ(m->getStaticFrictionScale(3), c.scale);
        // The default merge never locks the pair it fills, whichever model wins.
        EXPECT_FALSE(m->isLocked());
    }
}

TEST(MaterialTable, TheSofterMaterialGivesTheNormalValuesAndTheLargerAdhesionAndSlideWin)
{
    ZkMaterialTable table;
    ZkMaterial *hard = table.registerMaterial("hard");
    ZkMaterial *soft = table.registerMaterial("soft");
    hard->setRestitution(0.8);
    hard->setAdhesiveForce(5);
    hard->setSlide(0, 0.2);
    soft->setCompliance(1e-4);
    soft->setDamping(30);
    soft->setRestitution(0.1);
    soft->setRestitutionThreshold(0.05);
    soft->setSlide(0, 0.1);
    // soft has the larger compliance, so restitution, threshold, compliance and damping come from
    // it; adhesion 5 and slide 0.2 come from hard as the larger values.
    const ZkContactMaterial *m = table.getContactMaterial(hard, soft);
    EXPECT_EQ(m->getRestitution(), 0.1);
    EXPECT_EQ(m->getRestitutionThreshold(), 0.05);
    EXPECT_EQ(m->getCompliance(), 1e-4);
    EXPECT_EQ(m->getDamping(), 30);
    // The soft option is derived, not set: the merged compliance and damping are nonzero, so the
    // bit is on.
    EXPECT_EQ(m->getOptions() & ZkMaterialBase::kOptionSoft, ZkMaterialBase::kOptionSoft);
    EXPECT_EQ(m->getAdhesiveForce(), 5);
    EXPECT_EQ(m->getSlide(0), 0.2);
    // Equal compliance: the second material decides.
    soft->setCompliance(0);
    soft->setDamping(0);
    // Both compliances are now 0; with soft as the second argument its restitution of 0.1 is
    // taken.
    EXPECT_EQ(table.getContactMaterial(hard, soft)->getRestitution(), 0.1);
    // With compliance and damping both 0 the soft bit clears, matching the rule checked on a bare
    // material further down.
    EXPECT_EQ(table.getContactMaterial(soft, soft)->getOptions() & ZkMaterialBase::kOptionSoft, 0);
}

TEST(MaterialTable, IntegratedSlipIsOnOnlyWhenTheLargerSettingIsActivated)
{
    using S = ZkMaterial::IntegratedSlipDisplacement;
    const struct {
        S a, b;
        bool on;
    } cases[] = {{ZkMaterial::kActivated, ZkMaterial::kDeactivated, true},
                 {ZkMaterial::kActivated, ZkMaterial::kNever, false},
                 {ZkMaterial::kNeutral, ZkMaterial::kActivated, true},
                 {ZkMaterial::kNeutral, ZkMaterial::kDeactivated, false},
                 {ZkMaterial::kNever, ZkMaterial::kNever, false}};
    for (const auto &c : cases) {
        ZkMaterialTable table;
        ZkMaterial *a = table.registerMaterial("a");
        ZkMaterial *b = table.registerMaterial("b");
        a->setIntegratedSlipDisplacement(c.a);
        b->setIntegratedSlipDisplacement(c.b);
        // The two settings are streamed so a failure shows which row broke.
        EXPECT_EQ(table.getContactMaterial(a, b)->getIntegratedSlipDisplacement(), c.on) << c.a << " " << c.b;
        EXPECT_FALSE(table.getContactMaterial(a, b)->isLocked());
    }
}

TEST(MaterialTable, AxisSixReadsThePrimaryAxisAndSoftnessFollowsBothValues)
{
    ZkMaterial m;
    m.setFrictionModel(0, kBox);
    m.setFrictionModel(1, kScaledBox);
    m.setSlip(0, 0.4);
    m.setSlide(0, 0.6);
    // Axis 6 reads back axis 0 (box, slip 0.4, slide 0.6), not axis 1's scaled box.
    EXPECT_EQ(m.getFrictionModel(6), kBox);
    EXPECT_EQ(m.getSlip(6), 0.4);
    EXPECT_EQ(m.getSlide(6), 0.6);

    m.setDamping(0.2);
    m.setCompliance(0);
    // Nonzero damping alone is enough for the soft bit; clearing it with compliance already 0
    // removes the bit.
    EXPECT_EQ(m.getOptions(), ZkMaterialBase::kOptionSoft);
    m.setDamping(0);
    EXPECT_EQ(m.getOptions(), 0);
    // ZkMaterial is checked against ZkBase's runtime class type, so the class-type lookup sees it
    // through the base.
    EXPECT_TRUE(m.isOfClassType(Zk::ZkBase::getStaticClassType()));
}

TEST(MaterialTable, ContactMaterialsFollowTheirSourcesUntilTheHostChangesThem)
{
    ZkMaterialTable table;
    ZkMaterial *ice = table.registerMaterial("ice");
    ZkMaterial *steel = table.registerMaterial("steel");
    ice->setFrictionModel(0, kScaledBox);
    steel->setFrictionModel(0, kScaledBox);
    ice->setFrictionCoefficient(0, 0.05);
    steel->setFrictionCoefficient(0, 0.6);
    ZkContactMaterial *c = table.getContactMaterial(ice, steel);
    // Both axes use the scaled box, so the merge takes the smaller coefficient: 0.05 from ice.
    EXPECT_EQ(c->getFrictionCoefficient(0), 0.05);

    ice->setName("wet ice");
    // The pair name is rebuilt from its sources' current names, not stored at creation.
    EXPECT_STREQ(c->getName(), "wet ice/steel");

    c->setFrictionCoefficient(0, 0.02);   // the host's change locks it
    EXPECT_TRUE(c->isLocked());
    ice->setFrictionCoefficient(0, 0.1);
    // While locked, source changes no longer reach the pair: ice's 0.1 is ignored.
    EXPECT_EQ(c->getFrictionCoefficient(0), 0.02);
    // Rolling resistance changes do not lock.
    ZkContactMaterial *same = table.getContactMaterial(steel, steel);
    same->setRollingResistanceBaseCoeff(0.01);
    EXPECT_FALSE(same->isLocked());

    c->setLocked(false);   // merged again, and following
    // Unlocking re-merges at once: ice now 0.1 against steel 0.6, so the smaller 0.1 wins.
    EXPECT_EQ(c->getFrictionCoefficient(0), 0.1);
    steel->setFrictionCoefficient(0, 0.07);
    // steel's 0.07 is now smaller than ice's 0.1, so the pair follows it.
    EXPECT_EQ(c->getFrictionCoefficient(0), 0.07);

    // Without automatic locking the next source change overwrites the host's value.
    c->setAutomaticLocking(false);
    c->setFrictionCoefficient(0, 0.5);
    EXPECT_FALSE(c->isLocked());
    ice->setRestitution(0.1);
    // ice's restitution change triggers a re-merge, which replaces the host's 0.5 with the merged
    // 0.07.
    EXPECT_EQ(c->getFrictionCoefficient(0), 0.07);
}

TEST(MaterialTable, AFreeStandingContactMaterialHasNothingToMergeFrom)
{
    ZkContactMaterial c;
    c.setRestitution(0.4);
    // With automatic locking on by default, any host edit locks even a pair that has no sources.
    EXPECT_TRUE(c.isLocked());
    c.update(true);
    c.setLocked(false);
    // With no source materials, neither update nor unlocking can merge anything, so the host's 0.4
    // survives.
    EXPECT_EQ(c.getRestitution(), 0.4);
    EXPECT_EQ(c.getSourceMaterial1(), nullptr);
    // The default rolling resistance coefficient type of a fresh contact material is 1.
    EXPECT_EQ(c.getRollingResistanceCoeffType(), 1);
}

TEST(MaterialTable, AReplacedMergeFunctionServesEveryTableUntilRestored)
{
    struct Merge {
        // Replacement merge that sets only restitution, so the result shows which function ran.
        static void halfRestitution(const ZkMaterial *, const ZkMaterial *, ZkContactMaterial *c)
        {
            c->setRestitution(0.5);
        }
    };
    ZkMaterialTable table;
    ZkMaterialTable::setMergeMaterialFn(Merge::halfRestitution);
    // The null is refused, so halfRestitution stays in place, as the 0.5 on the next lookup
    // proves.
    ZkMaterialTable::setMergeMaterialFn(nullptr);   // ignored
    ZkMaterial *a = table.registerMaterial("a");
    EXPECT_EQ(table.getContactMaterial(a, a)->getRestitution(), 0.5);
    // The merge function is shared by every table in the process; without this restore, later
    // tests would get restitution 0.5 from their merges.
    ZkMaterialTable::setMergeMaterialFn(ZkMaterialTable::defaultMergeMaterialFn);
    a->setRestitution(0.2);
    // The change to a re-merges through the restored default function, giving 0.2.
    EXPECT_EQ(table.getContactMaterial(a, a)->getRestitution(), 0.2);
}

// A tire parameter set that counts its live objects.
class CountedTire : public Zk::ZkTireModelParams {
public:
    // sLive counts live instances, so the test can tell how many clones each holder keeps and
    // frees.
    CountedTire() { ++sLive; }
    CountedTire(const CountedTire &other) : ZkTireModelParams(other), grip(other.grip) { ++sLive; }
    ~CountedTire() override { --sLive; }
    // Returns a CountedTire so that holders keep the derived type and its grip, and each clone is
    // counted.
    ZkTireModelParams *clone() const override { return new CountedTire(*this); }
    double grip = 1;
    static int sLive;
};
int CountedTire::sLive = 0;

TEST(MaterialTable, TireParametersAreClonedAndOwnedByEveryHolder)
{
    {
        CountedTire tire;
        tire.grip = 0.7;
        ZkContactMaterial *source = new ZkContactMaterial;
        source->setTireModelParams(&tire);
        ASSERT_NE(source->getTireModelParams(), nullptr);
        EXPECT_NE(source->getTireModelParams(), &tire);
        // Two live objects: the local tire and the source's own clone of it.
        EXPECT_EQ(CountedTire::sLive, 2);

        // A copy owns its own clone: deleting the source leaves it valid.
        ZkContactMaterial copy(*source);
        ZkContactMaterial assigned;
        assigned = *source;
        EXPECT_NE(copy.getTireModelParams(), source->getTireModelParams());
        // The copy-constructed and the assigned contact material each hold a clone, making 4.
        EXPECT_EQ(CountedTire::sLive, 4);
        delete source;
        // Deleting the source frees only its clone; the two copies keep theirs.
        EXPECT_EQ(CountedTire::sLive, 3);
        // The cast is valid because clone preserved the CountedTire type.
        EXPECT_EQ(static_cast<const CountedTire *>(copy.getTireModelParams())->grip, 0.7);
        EXPECT_EQ(static_cast<const CountedTire *>(assigned.getTireModelParams())->grip, 0.7);

        // The table's entry gets its own clone too.
        ZkMaterialTable table;
        ZkMaterial *rubber = table.registerMaterial("rubber");
        // setContactMaterial takes the pair's values from copy, locks the pair and clones the tire
        // into it; the argument order of the materials does not matter.
        ASSERT_TRUE(table.setContactMaterial(rubber, table.getMaterial(0), &copy));
        ZkContactMaterial *entry = table.getContactMaterial(0, 1);
        EXPECT_TRUE(entry->isLocked());
        EXPECT_STREQ(entry->getName(), "default/rubber");
        // The table entry's clone brings the count back to 4 after the source's was freed.
        EXPECT_EQ(CountedTire::sLive, 4);
        // A null material or null contact material is refused with false.
        EXPECT_FALSE(table.setContactMaterial(nullptr, rubber, &copy));
        EXPECT_FALSE(table.setContactMaterial(rubber, rubber, nullptr));

        // The pointer already held and owned: nothing; null clears.
        entry->setTireModelParams(entry->getTireModelParams());
        EXPECT_EQ(CountedTire::sLive, 4);
        entry->setTireModelParams(nullptr);
        EXPECT_EQ(CountedTire::sLive, 3);
        // The root set names no model and clones to nothing.
        Zk::ZkTireModelParams root;
        // The base parameter set's clone yields null, so assigning it leaves the entry without
        // tire parameters.
        EXPECT_EQ(root.clone(), nullptr);
        entry->setTireModelParams(&root);
        EXPECT_EQ(entry->getTireModelParams(), nullptr);
    }
    // After the scope every holder has freed its clone and the local tire is gone, so nothing is
    // left alive.
    EXPECT_EQ(CountedTire::sLive, 0);
}

TEST(ContactProperties, FrictionTypesSetAndReadTheLinearAxes)
{
    MessageCapture messages;
    ZkContactProperties p;
    // A fresh facade reports friction type 0.
    EXPECT_EQ(p.getFrictionType(), 0);
    p.getContactMaterial()->setFrictionModel(2, kBox);
    p.setFrictionType(2);
    EXPECT_EQ(p.getFrictionModelPrimary(), kBox);
    EXPECT_EQ(p.getFrictionModelSecondary(), kBox);
    // After type 2 both linear axes read box, and axis 2, set to box just before, reads none.
    EXPECT_EQ(p.getContactMaterial()->getFrictionModel(2), kNone);
    EXPECT_EQ(p.getFrictionType(), 2);

    p.setFrictionModelPrimary(kScaledBox);
    // Type 1 clears only the secondary axis, leaving the primary scaled box in place.
    p.setFrictionType(1);   // keeps the primary model
    EXPECT_EQ(p.getFrictionModelPrimary(), kScaledBox);
    EXPECT_EQ(p.getFrictionModelSecondary(), kNone);
    EXPECT_EQ(p.getFrictionType(), 1);
    EXPECT_TRUE(messages.warnings.empty());

    p.setFrictionType(0);
    p.setFrictionModelSecondary(kBox);
    // With only the secondary axis modelled, the type reads as 1 but warns that the single
    // direction is on the secondary axis.
    EXPECT_EQ(p.getFrictionType(), 1);
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0],
              "ZkContactProperties::getFrictionType: The one direction is along the secondary axis\n");

    // The unsuffixed coefficient setter writes both linear axes, while the slip setter writes only
    // the secondary one.
    p.setFrictionCoefficient(0.4);
    p.setSlipSecondary(0.2);
    EXPECT_EQ(p.getFrictionCoefficientPrimary(), 0.4);
    EXPECT_EQ(p.getFrictionCoefficientSecondary(), 0.4);
    EXPECT_EQ(p.getSlipPrimary(), 0.0);
    EXPECT_EQ(p.getSlipSecondary(), 0.2);

    // A wrapping facade edits the wrapped material; assignment copies values.
    ZkContactMaterial wrapped;
    ZkContactProperties view(&wrapped);
    // Assigning to a facade that wraps a material copies p's values into that material and locks
    // it.
    view = p;
    EXPECT_EQ(wrapped.getFrictionCoefficient(1), 0.4);
    EXPECT_TRUE(wrapped.isLocked());
    ZkContactMaterial fromFacade;
    // A contact material can be assigned from a facade directly; it takes the values and is locked
    // as well.
    fromFacade = p;
    EXPECT_EQ(fromFacade.getFrictionModel(1), kBox);
    EXPECT_TRUE(fromFacade.isLocked());
}

TEST(MaterialTable, DeprecatedIdCallsGrowTheTableAndRefuseBadIds)
{
    MessageCapture messages;
    ZkMaterialTable table;
    ZkContactProperties properties;
    properties.setFrictionType(2);
    properties.setFrictionCoefficient(0.9);

    // The call returns false because id 2 was unknown, yet it grows the table to ids 1 and 2 and
    // still sets and locks the (0, 2) pair.
    EXPECT_FALSE(table.setContactProperties(0, 2, properties));   // id 2 was unknown
    ASSERT_EQ(table.getMaterialCount(), 3);
    EXPECT_STREQ(table.getMaterial(1)->getName(), "Material");
    EXPECT_STRNE(table.getMaterial(2)->getName(), "Material");
    // setFrictionCoefficient on the facade wrote both linear axes, so axis 0 reads 0.9.
    EXPECT_EQ(table.getContactMaterial(0, 2)->getFrictionCoefficient(0), 0.9);
    EXPECT_TRUE(table.getContactMaterial(0, 2)->isLocked());
    // Only the pair named in the call is locked; (1, 2) still follows its sources.
    EXPECT_FALSE(table.getContactMaterial(1, 2)->isLocked());
    // The single-id overload sets the pairs of id 1 with every material, locking (1, 2) as well.
    EXPECT_TRUE(table.setContactProperties(1, properties));
    EXPECT_TRUE(table.getContactMaterial(1, 2)->isLocked());

    // The facade returned for (2, 1) wraps the same contact material as (1, 2), and repeated
    // lookups return the same facade object.
    ZkContactProperties *facade = table.getContactProperties(2, 1);
    ASSERT_NE(facade, nullptr);
    EXPECT_EQ(facade->getContactMaterial(), table.getContactMaterial(1, 2));
    EXPECT_EQ(table.getContactProperties(1, 2), facade);
    EXPECT_EQ(table.getContactProperties("default", "Material"), table.getContactProperties(0, 1));
    // An unknown name is registered on the fly, taking the next id, 3.
    EXPECT_TRUE(table.setContactProperties("default", "felt", properties));
    EXPECT_EQ(table.getMaterialID("felt"), 3);
    EXPECT_EQ(table.getMaterialID("nothing"), -1);
    EXPECT_EQ(table.getMaterialMaxIndex(), 3);
    EXPECT_STREQ(table.getMaterialName(3), "felt");
    EXPECT_EQ(table.getMaterialName(4), nullptr);
    EXPECT_TRUE(table.isMaterialIdRegistered(3));
    EXPECT_FALSE(table.isMaterialIdRegistered(-3));
    EXPECT_TRUE(table.renameMaterial("felt", "wool"));
    EXPECT_FALSE(table.renameMaterial("felt", "x"));
    EXPECT_FALSE(table.renameMaterial("wool", nullptr));
    EXPECT_STREQ(table.getContactMaterial(3, 3)->getName(), "wool/wool");
    const size_t deprecations = messages.warnings.size();
    // Each of the 17 deprecated calls above warns once in debug builds; release builds stay
    // silent.
    EXPECT_EQ(deprecations, kDebugBuild ? 17u : 0u);

    // Negative and huge ids: a warning each, nothing grows.
    const int bad[][2] = {{-1, 0}, {0, -5}, {ZkMaterialTable::kMaxMaterialCount, 0}, {2147483647, 2147483647}};
    for (const auto &ids : bad) {
        EXPECT_FALSE(table.setContactProperties(ids[0], ids[1], properties));
        // Bad ids make no facade and no material.
        EXPECT_EQ(table.getContactProperties(ids[0], ids[1]), nullptr);
    }
    EXPECT_FALSE(table.setContactProperties(-1, properties));
    EXPECT_FALSE(table.setContactProperties(2147483647, properties));
    EXPECT_EQ(table.getMaterialCount(), 4);
    EXPECT_FALSE(table.extendContactPropertyTable(ZkMaterialTable::kMaxMaterialCount + 1));
    EXPECT_EQ(table.getMaterialCount(), 4);
    const size_t perCall = kDebugBuild ? 2 : 1;
    // The ten bad-id calls warn about the id, plus a deprecation warning each in debug builds; the
    // refused extension adds one more warning.
    EXPECT_EQ(messages.warnings.size(), deprecations + 10 * perCall + 1);
}

TEST(MaterialTable, CopiesHoldTheirOwnMaterialsAndLockedContactMaterials)
{
    ZkMaterialTable table;
    ZkMaterial *cork = table.registerMaterial("cork");
    cork->setRestitution(0.3);
    // The copy holds its own material objects with the same names and indices, and its pairs are
    // locked at the copied values.
    ZkMaterialTable copy(table);
    ASSERT_EQ(copy.getMaterialCount(), 2);
    EXPECT_NE(copy.getMaterial(1), cork);
    EXPECT_STREQ(copy.getMaterial(1)->getName(), "cork");
    EXPECT_EQ(copy.getMaterial(1)->getIndex(), 1);
    EXPECT_EQ(copy.getContactMaterial(1, 1)->getRestitution(), 0.3);
    EXPECT_TRUE(copy.getContactMaterial(1, 1)->isLocked());
    cork->setRestitution(0.9);
    // Changing the original's cork reaches neither the copy's material nor its locked pair.
    EXPECT_EQ(copy.getContactMaterial(1, 1)->getRestitution(), 0.3);

    // Self-assignment must keep the materials instead of freeing them first.
    copy = copy;
    EXPECT_EQ(copy.getMaterialCount(), 2);
    // clear(false) removes even the default material, so no default pair can be resolved.
    table.clear(false);
    EXPECT_EQ(table.getMaterialCount(), 0);
    EXPECT_EQ(table.getContactMaterial(nullptr, nullptr), nullptr);
    table.clear(true);
    // clear(true) puts the default material back.
    EXPECT_EQ(table.getMaterialCount(), 1);
}

// A pair's contact material is made when first asked for, merged from its two
// materials as they are then: the same values as one made with the second
// material and re-merged at every change since. A large table holds only the
// pairs used.
TEST(MaterialTable, PairsAreMadeWhenFirstAskedForWithTheValuesOfAPairMadeEarly)
{
    ZkMaterialTable table;
    ZkMaterial *ice = table.registerMaterial("ice");
    ZkMaterial *rubber = table.registerMaterial("rubber");
    ZkContactMaterial *early = table.getContactMaterial(ice, rubber); // made now
    // A snapshot of how many pairs exist, so the test can show that the setters below create none.
    const int made = table.getContactMaterialCount();
    // Changes before the first lookup of (rubber, rubber) and after the one
    // of (ice, rubber).
    ice->setFrictionModel(6, kScaledBox);
    ice->setFrictionCoefficient(6, 0.05);
    rubber->setFrictionModel(6, kScaledBox);
    rubber->setFrictionCoefficient(6, 0.9);
    rubber->setCompliance(1e-4);
    rubber->setIntegratedSlipDisplacement(ZkMaterial::kActivated);
    // Setters on materials never create pairs.
    EXPECT_EQ(table.getContactMaterialCount(), made);
    ZkContactMaterial *late = table.getContactMaterial(rubber, rubber);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(table.getContactMaterialCount(), made + 1);
    EXPECT_STREQ(late->getName(), "rubber/rubber");
    EXPECT_FALSE(late->isLocked());
    // Both axes use the scaled box, and with both sources rubber the merged coefficient is 0.9;
    // compliance and integrated slip also come from the current values.
    EXPECT_EQ(late->getFrictionCoefficient(0), 0.9);
    EXPECT_EQ(late->getCompliance(), 1e-4);
    EXPECT_TRUE(late->getIntegratedSlipDisplacement());
    // The early pair was re-merged by each change: 0.05 is the smaller of ice's 0.05 and rubber's
    // 0.9, and compliance 1e-4 comes from the softer rubber.
    EXPECT_EQ(early->getFrictionCoefficient(0), 0.05);
    EXPECT_EQ(early->getCompliance(), 1e-4);
    EXPECT_EQ(table.getContactMaterial(rubber, ice), early);
    // Lookup by pointer or by id in either order returns the one pair.
    EXPECT_EQ(table.getContactMaterial(2, 1), early);
    // Each made pair is a dependent of its materials, once.
    EXPECT_EQ(rubber->getDependents().size(), 2u);
    rubber->setFrictionCoefficient(6, 0.7);
    EXPECT_EQ(late->getFrictionCoefficient(0), 0.7);
    // The early pair keeps 0.05 because ice's coefficient is still the smaller one.
    EXPECT_EQ(early->getFrictionCoefficient(0), 0.05);
}

TEST(MaterialTable, TheLargestTableRegistersWithItsPairsMadeOnlyWhenUsed)
{
    MessageCapture messages;
    ZkMaterialTable table;
    char name[32];
    // Starts at 1 because the default material already occupies index 0, so the loop fills the
    // table exactly.
    for (int i = 1; i < ZkMaterialTable::kMaxMaterialCount; ++i) {
        std::snprintf(name, sizeof name, "m%d", i);
        ASSERT_NE(table.registerMaterial(name), nullptr) << i;
    }
    EXPECT_EQ(table.getMaterialCount(), ZkMaterialTable::kMaxMaterialCount);
    // Registering past the maximum returns null with exactly one warning.
    EXPECT_EQ(table.registerMaterial("one too many"), nullptr);
    EXPECT_EQ(messages.warnings.size(), 1u);
    // Thousands of materials, yet registration made no pairs.
    EXPECT_EQ(table.getContactMaterialCount(), 0);
    const int last = ZkMaterialTable::kMaxMaterialCount - 1;
    ZkContactMaterial *corner = table.getContactMaterial(last, 0);
    ASSERT_NE(corner, nullptr);
    // The pair name puts default first; the expected m4095 ties this check to a maximum of 4096
    // materials.
    EXPECT_STREQ(corner->getName(), "default/m4095");
    // An index one past the last is refused, and the pair count shows no extra pair was made.
    EXPECT_EQ(table.getContactMaterial(last, last + 1), nullptr);
    EXPECT_EQ(table.getContactMaterialCount(), 1);
}

// A copy holds every pair locked with the values of the table copied, also
// the pairs it makes later from materials changed since.
TEST(MaterialTable, PairsMadeAfterACopyHoldTheCopiedValuesLocked)
{
    ZkMaterialTable table;
    ZkMaterial *cork = table.registerMaterial("cork");
    cork->setRestitution(0.3);
    cork->setCompliance(1e-3); // the softer one: its restitution wins every merge
    table.registerMaterial("felt");
    ZkMaterialTable copy(table);
    // Copying makes no pairs up front; each pair is made on its first lookup.
    EXPECT_EQ(copy.getContactMaterialCount(), 0);
    copy.getMaterial(1)->setRestitution(0.8);
    copy.getMaterial("felt")->setName("wool");
    ZkContactMaterial *corkCork = copy.getContactMaterial(1, 1);
    EXPECT_TRUE(corkCork->isLocked());
    // Even made after cork changed to 0.8, the pair holds the 0.3 cork had when the table was
    // copied.
    EXPECT_EQ(corkCork->getRestitution(), 0.3);
    ZkContactMaterial *corkFelt = copy.getContactMaterial(1, 2);
    EXPECT_TRUE(corkFelt->isLocked());
    EXPECT_EQ(corkFelt->getRestitution(), 0.3);
    EXPECT_STREQ(corkFelt->getName(), "cork/felt");
    corkFelt->setLocked(false); // follows its sources again
    // Unlocked, the pair merges the copy's current cork (0.8, the softer material) and its renamed
    // partner.
    EXPECT_EQ(corkFelt->getRestitution(), 0.8);
    EXPECT_STREQ(corkFelt->getName(), "cork/wool");
    // A material registered after the copy makes unlocked pairs.
    ZkMaterial *gum = copy.registerMaterial("gum");
    EXPECT_FALSE(copy.getContactMaterial(gum, gum)->isLocked());

    // A copy of the copy: every pair locked, with the copy's values; cork
    // changed since the first copy, so its pairs among the first copy's
    // materials keep the first copy's values.
    ZkMaterialTable second(copy);
    // (1,1) was locked at 0.3 in the copy. (1,0) was never made there, so it takes the copy's
    // frozen 0.3. (1,2) was unlocked and followed cork to 0.8. (1,3) pairs with gum, which was
    // added after the copy, so it also reads 0.8.
    EXPECT_EQ(second.getContactMaterial(1, 1)->getRestitution(), 0.3);
    EXPECT_EQ(second.getContactMaterial(1, 0)->getRestitution(), 0.3);
    EXPECT_EQ(second.getContactMaterial(1, 2)->getRestitution(), 0.8);
    EXPECT_EQ(second.getContactMaterial(1, 3)->getRestitution(), 0.8);
    EXPECT_STREQ(second.getContactMaterial(2, 2)->getName(), "wool/wool");
    for (int i = 0; i < 4; ++i)
        for (int k = i; k < 4; ++k)
            EXPECT_TRUE(second.getContactMaterial(i, k)->isLocked()) << i << k;
}

// --- dumps ----------------------------------------------------------------------

std::vector<std::string> readLines(const std::string &path)
{
    // Reads the whole file as lines without their newline; a missing file yields an empty vector.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Puts the test files under a path owned by this test process.
std::string tempPath(const char *name) { return zktest::processTempPath(name); }

TEST(MaterialDump, ATwoMaterialTableDumpsLineByLine)
{
    // Default's own block shows no axis lines, while rubber lists only its primary and secondary
    // axes: box shows its max force and scaled box its coefficient.
    const char *const expected[] = {
    "====== Beginning the material table ========= ",
    "",
    "Number of registred material 2",
    "",
    "Name:                        default\t\t ID =     0",
    "",
    "restitution                              0",
    "velThreshold                         0.001",
    "compliance                               0",
    "damping                                  0",
    "max_adhesive_force                       0",
    "options                                  0",
    "integrated displacement: \t Neutral ",
    "",
    "Name:                         rubber\t\t ID =     1",
    "",
    "Axis kFrictionAxisLinearPrimary: Friction Model Box",
    "   max force                           2",
    "   slip                                  0",
    "   slide                                 0",
    "   static friction scale                 1",
    "Axis kFrictionAxisLinearSecondary: Friction Model Scaled Box",
    "   coefficient                        0.8",
    "   slip                                  0",
    "   slide                                 0",
    "   static friction scale                 1",
    "restitution                            0.5",
    "velThreshold                         0.001",
    "compliance                               0",
    "damping                                  0",
    "max_adhesive_force                       0",
    "options                                  0",
    "integrated displacement: \t Neutral ",
    "",
    "",
    "",
    "====== Material table Entries ========= ",
    "",
    "",
    "",
    "",
    "entry (  0,   0)             default      default     :",
    "restitution                              0",
    "velThreshold                         0.001",
    "compliance                               0",
    "damping                                  0",
    "max_adhesive_force                       0",
    "options                                  0",
    "This material is : Not Locked",
    "This material is : Automat Locking",
    "Integrated Slip Displacement : Not Activated",
    "This material doesn't have a tire model",
    "",
    "",
    "entry (  0,   1)             default      rubber      :",
    "restitution                            0.5",
    "velThreshold                         0.001",
    "compliance                               0",
    "damping                                  0",
    "max_adhesive_force                       0",
    "options                                  0",
    "This material is : Not Locked",
    "This material is : Automat Locking",
    "Integrated Slip Displacement : Not Activated",
    "This material doesn't have a tire model",
    "",
    "",
    "entry (  1,   1)             rubber       rubber      :",
    "Axis kFrictionAxisLinearPrimary: Friction Model Box",
    "   max force                           2",
    "   slip                                  0",
    "   slide                                 0",
    "   static friction scale                 1",
    "Axis kFrictionAxisLinearSecondary: Friction Model Scaled Box",
    "   coefficient                        0.8",
    "   slip                                  0",
    "   slide                                 0",
    "   static friction scale                 1",
    "restitution                            0.5",
    "velThreshold                         0.001",
    "compliance                               0",
    "damping                                  0",
    "max_adhesive_force                       0",
    "options                                  0",
    "This material is : Not Locked",
    "This material is : Automat Locking",
    "Integrated Slip Displacement : Not Activated",
    "This material doesn't have a tire model",
    "",
    };
    ZkMaterialTable table;
    ZkMaterial *rubber = table.registerMaterial("rubber");
    rubber->setFrictionModel(0, kBox);
    rubber->setBoxFrictionForce(0, 2);
    rubber->setFrictionModel(1, kScaledBox);
    rubber->setFrictionCoefficient(1, 0.8);
    rubber->setRestitution(0.5);

    const std::string path = tempPath("zk_material_table_dump.txt");
    table.dump(path.c_str());
    const std::vector<std::string> lines = readLines(path);
    // Sizes are checked first so the loop below cannot index past the expected array.
    ASSERT_EQ(lines.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    // The dump released its file: no DumpFileHelper reference is left.
    EXPECT_EQ(Zk::DumpFileHelper::sDumpHandler.getReferenceCount(), 0);

    // A second dump truncates the file.
    table.getMaterial(0)->dump(path.c_str());
    // Dumping one material rewrites the file from the start, leaving its 8 lines instead of
    // appending them after the table dump.
    EXPECT_EQ(readLines(path).size(), 8u);
    std::remove(path.c_str());
}

TEST(MaterialDump, NestedHelpersShareTheFirstFile)
{
    const std::string a = tempPath("zk_dump_a.txt");
    const std::string b = tempPath("zk_dump_b.txt");
    // Removed first, so the final check proves that the dump wrote nothing to b.
    std::remove(b.c_str());
    {
        Zk::DumpFileHelper outer(a.c_str());
        Zk::DumpFileHelper inner(a.c_str());
        ASSERT_NE(outer.getFilePtr(), nullptr);
        // A helper opened while another is live reuses the first file instead of opening its own.
        EXPECT_EQ(inner.getFilePtr(), outer.getFilePtr());
        std::fputs("outer\n", static_cast<FILE *>(outer.getFilePtr()));
        Zk::ZkContactMaterial c;
        c.dump(b.c_str());   // path b is ignored: the open file is shared
        // The contact material's own helper has closed by now, leaving the outer and inner
        // references.
        EXPECT_EQ(Zk::DumpFileHelper::sDumpHandler.getReferenceCount(), 2);
    }
    EXPECT_EQ(Zk::DumpFileHelper::sDumpHandler.getReferenceCount(), 0);
    const std::vector<std::string> lines = readLines(a);
    // One line from fputs plus the contact material's 11-line dump, the tenth of which is the tire
    // line.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "outer");
    EXPECT_EQ(lines[10], "This material doesn't have a tire model");
    EXPECT_FALSE(std::ifstream(b).good());
    std::remove(a.c_str());

    // Standard error for a null path, never closed.
    {
        Zk::DumpFileHelper err(nullptr);
        // A null path maps to standard error.
        EXPECT_EQ(err.getFilePtr(), stderr);
    }
    // Standard error still accepts output after the helper is gone, so it was not closed.
    EXPECT_NE(std::fputs("", stderr), EOF);
}

TEST(MaterialDump, AnUnopenablePathWarnsOnceAndWritesNothing)
{
    MessageCapture messages;
    const std::string path = tempPath("no_such_directory/dump.txt");
    ZkMaterialTable table;
    table.registerMaterial("x");
    table.dump(path.c_str());
    ASSERT_EQ(messages.warnings.size(), 1u);
    // The failure to open is reported once for the whole table dump, not once per material.
    EXPECT_NE(messages.warnings[0].find("cannot open"), std::string::npos);
    EXPECT_EQ(Zk::DumpFileHelper::sDumpHandler.getReferenceCount(), 0);
    // Nothing was created at the unopenable path.
    EXPECT_FALSE(std::ifstream(path).good());
}

} // namespace test_materialtable
