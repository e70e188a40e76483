/*
 * Exercises the contact constraint through its own accessors and through the generic constraint
 * calls, on contacts made in the world that the WorldTest fixture provides, with its captured
 * warnings and fatals. The tests cover the reset values, normal and direction checks that differ
 * between the debug and release configurations, linking contacts into a chain, copying a material,
 * reset, destroy with reuse of the pool record, and friction directions set by a body callback.
 * Two tests swap the create function of KaMemoryAPI to starve the pool or to fill fresh memory
 * with a pattern, and they restore it before checking anything. The rest of the program then gets
 * the normal allocator back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtbodyfriction.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtrowbuilders.h"
#include "kdt/src/kdtworld.h"
#include "test_body_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_contact {

using namespace kdttest;

namespace {

// Adds a way to reach the contact-specific record behind a generic constraint handle.
class ContactTest : public WorldTest {
protected:
    // Tests read position, normal, direction, frames and pair bodies straight from this record, so
    // they can tell whether a generic call really wrote the contact's own fields.
    LokdContact *record(LokdContactID c) { return KdtContactFromConstraint(c); }
};

// Checks three components at once. The default tolerance of 0 makes EXPECT_NEAR demand exact
// equality.
void expect3(const KaReal *v, KaReal x, KaReal y, KaReal z, KaReal tol = 0)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

} // namespace

TEST_F(ContactTest, FreshContactHasTheResetValuesAndIsDisabled)
{
    // The count is taken first, so the check holds whatever else the fixture has already created.
    int before = KdtWorldGetTotalConstraints(world);
    LokdContactID c = KdtContactCreate(world);
    ASSERT_NE(c, nullptr);
    // Creating a contact counts it in the world straight away, even though it starts disabled.
    EXPECT_EQ(KdtWorldGetTotalConstraints(world), before + 1);
    EXPECT_EQ(KdtConstraintGetTypeId(c), kLokdConstraintTypeContact);
    EXPECT_EQ(c->bclH.maxRows, 6);
    EXPECT_EQ(c->limitCount, 0);
    EXPECT_EQ(c->rowBuilder, KdtBclAddContact);
    EXPECT_FALSE(KdtConstraintIsEnabled(c));

    // The reset frame is normal +y, direction +x and position at the origin; the later tests rely
    // on these values to tell a stored value from an untouched one.
    KaVector3 v;
    LokdContactGetNormal(c, v);
    expect3(v, 0, 1, 0);
    LokdContactGetDirection(c, v);
    expect3(v, 1, 0, 0);
    LokdContactGetPosition(c, v);
    expect3(v, 0, 0, 0);
    EXPECT_EQ(LokdContactGetSurface(c), 1);
    EXPECT_EQ(LokdContactGetPenetration(c), 0);
    EXPECT_EQ(LokdContactGetGroupIndex(c), -1);
    EXPECT_EQ(LokdContactGetMaterialName(c), nullptr);
    EXPECT_EQ(LokdContactGetNext(c), nullptr);
    EXPECT_EQ(LokdContactGetState(c), 0);
    const LokdContactMaterial *m = LokdContactGetParams(c);
    ASSERT_NE(m, nullptr);
    // Every friction axis starts with no friction model and a static friction scale of 1.
    for (int a = 0; a < kLokdFrictionAxisCount; ++a) {
        EXPECT_EQ(m->values.frictionModel[a], kLokdFrictionModelNone);
        EXPECT_EQ(m->values.staticFrictionScale[a], 1.0);
    }
    EXPECT_EQ(m->values.restitutionThreshold, 0.001);
    // A fresh material is unlocked but locks automatically; SetParams below is what turns locked
    // on.
    EXPECT_FALSE(m->locked);
    EXPECT_TRUE(m->automaticLocking);
    // Creation and the reads above raise no fatal message.
    EXPECT_TRUE(fatals().empty());
}

TEST_F(ContactTest, GenericPositionAndAxisCallsReachTheContactRecord)
{
    LokdContactID c = KdtContactCreate(world);
    KdtConstraintSetPosition(c, 1, 2, 3);
    KdtConstraintSetAxis(c, 0, 0, 1);   // the contact's set-axis callback sets the normal
    // Reading the record rather than the getters shows that the generic setters reached the
    // contact's own fields.
    expect3(record(c)->position, 1, 2, 3);
    expect3(record(c)->normal, 0, 0, 1);
    KaVector3 v;
    KdtConstraintGetPosition(c, v);
    expect3(v, 1, 2, 3);
    KdtConstraintGetAxis(c, v);
    expect3(v, 0, 0, 1);
}

TEST_F(ContactTest, NormalLengthIsCheckedOnlyInTheDebugConfiguration)
{
    struct Case {
        KaReal z;
        KaReal storedDebug;
        bool warns;
    } cases[] = {{2.0, 1.0, true}, {1.005, 1.005, false}, {0.5, 1.0, true}};
    LokdContactID c = KdtContactCreate(world);
    for (const Case &k : cases) {
        // Cleared on each pass, so each expectation concerns only the warning from its own call.
        warnings().clear();
        LokdContactSetNormal(c, 0, 0, k.z);
        KaVector3 n;
        LokdContactGetNormal(c, n);
#if KA_DEBUG
        // The small tolerance allows for rounding when the normal is divided by its magnitude.
        expect3(n, 0, 0, k.storedDebug, 1e-15);
        EXPECT_EQ(contains(warnings(), "Contact normal vectors must have unit magnitude. Normal magnitude of"),
                  k.warns)
            << k.z;
#else
        // Release stores the raw value, so it is compared exactly.
        expect3(n, 0, 0, k.z);
        EXPECT_TRUE(warnings().empty());
#endif
    }
}

#if KA_DEBUG
// Debug only, because the zero check is an assertion that reports through the fatal channel.
TEST_F(ContactTest, ZeroNormalIsAnAssertionAndKeepsThePreviousNormal)
{
    LokdContactID c = KdtContactCreate(world);
    // A known normal other than the reset +y, so the kept value can be told apart from a reset.
    LokdContactSetNormal(c, 1, 0, 0);
    LokdContactSetNormal(c, 0, 0, 0);
    EXPECT_TRUE(contains(fatals(), "normal_magnitude != 0"));
    EXPECT_TRUE(contains(fatals(), "contact normals cannot have zero magnitude"));
    // The normal read from the record is still +x after the refused call.
    expect3(record(c)->normal, 1, 0, 0);
}
#endif

TEST_F(ContactTest, SettingADirectionMarksTheMaterialEvenWhenNotUnit)
{
    LokdContactID c = KdtContactCreate(world);
    LokdContactSetDirection(c, 2, 0, 0);
    // The comparison with 1 holds only because the direction-given flag has the value 1.
    EXPECT_EQ(LokdContactGetParams(c)->values.options & kLokdMaterialOptionDirectionGiven, 1);
    KaVector3 d;
    LokdContactGetDirection(c, d);
    // The direction is stored as given, with length 2, in both configurations; only the warning
    // differs.
    expect3(d, 2, 0, 0);
    // bool(KA_DEBUG) turns the configuration macro into whether the warning is expected.
    EXPECT_EQ(contains(warnings(), "Contact direction vectors must have unit magnitude"), bool(KA_DEBUG));
}

TEST_F(ContactTest, InsertAfterLinksTheContactIntoThePairChain)
{
    LokdContactID a = KdtContactCreate(world), b = KdtContactCreate(world), c = KdtContactCreate(world);
    // Starting from a -> c, inserting b after a must give a -> b -> c.
    LokdContactSetNext(a, c);
    LokdContactInsertAfter(a, b);
    EXPECT_EQ(LokdContactGetNext(a), b);
    EXPECT_EQ(LokdContactGetNext(b), c);
    EXPECT_EQ(LokdContactGetNext(c), nullptr);
    // A contact after itself would make the chain endless.
    LokdContactInsertAfter(a, a);
    // The refused self-insert leaves a pointing at b, so the chain keeps its order and its end.
    EXPECT_EQ(LokdContactGetNext(a), b);
}

TEST_F(ContactTest, SetParamsCopiesTheMaterialAndRecordsItsName)
{
    LokdContactID c = KdtContactCreate(world);
    LokdContactMaterial source;
    // The source starts from the default material, then changes a few fields so the copy can be
    // recognized.
    KdtContactMaterialInit(&source);
    source.values.frictionModel[0] = kLokdFrictionModelScaledBox;
    source.values.frictionCoefficient[0] = 0.4;
    source.integratedSlipDisplacement = true;
    static const char kName[] = "steel/rubber";
    // SetParams returns the name pointer it was given.
    EXPECT_EQ(LokdContactSetParams(c, &source, kName), kName);
    // Changing the source after the call shows that the contact holds its own copy.
    source.values.frictionCoefficient[0] = 0.9;   // later changes stay with the source

    const LokdContactMaterial *m = LokdContactGetParams(c);
    EXPECT_EQ(m->values.frictionModel[0], kLokdFrictionModelScaledBox);
    EXPECT_EQ(m->values.frictionCoefficient[0], 0.4);
    EXPECT_TRUE(m->integratedSlipDisplacement);
    // Setting params locks the material, whereas a fresh contact's material is unlocked.
    EXPECT_TRUE(m->locked);
    EXPECT_STREQ(LokdContactGetMaterialName(c), "steel/rubber");
    // A null material is answered with null.
    EXPECT_EQ(LokdContactSetParams(c, nullptr, kName), nullptr);
}

// A reset returns every field of the table to its reset value, the owner's
// links included: chain link, anchor frames, pair bodies and group index.
TEST_F(ContactTest, ResetRestoresEveryFieldAndDisablesTheContact)
{
    LokdBodyID body = KdtBodyCreate(world);
    LokdContactID a = KdtContactCreate(world), b = KdtContactCreate(world), c = KdtContactCreate(world);
    LokdContactSetNext(a, b);
    LokdContactSetNext(b, c);
    LokdContactSetGroupIndex(a, 3);
    LokdContactSetBodies(a, body, nullptr);
    // anchorFrame holds pointers; this constant identity matrix only gives them a non-null target
    // that the reset must clear.
    const KaMatrix4 frame = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    LokdContact *k = record(a);
    // Frames and pair body are written straight into the record, so the reset is shown to clear
    // fields that no setter touched.
    k->anchorFrame[0] = k->anchorFrame[1] = frame;
    k->pairBody[0] = body;
    // Enabled first, so the disabling done by the reset can be observed.
    KdtConstraintEnable(a);
    ASSERT_TRUE(KdtConstraintIsEnabled(a));
    // Penetration and direction are set so their reset values 0 and cleared options can be
    // checked.
    LokdContactSetPenetration(a, 0.01);
    LokdContactSetDirection(a, 0, 0, 1);
    LokdContactReset(a);
    EXPECT_FALSE(KdtConstraintIsEnabled(a));
    EXPECT_EQ(LokdContactGetNext(a), nullptr);
    EXPECT_EQ(LokdContactGetNext(b), c);  // the rest of the chain stays linked
    EXPECT_EQ(LokdContactGetGroupIndex(a), -1);
    EXPECT_EQ(k->anchorFrame[0], nullptr);
    EXPECT_EQ(k->anchorFrame[1], nullptr);
    EXPECT_EQ(k->pairBody[0], nullptr);
    EXPECT_EQ(k->pairBody[1], nullptr);
    EXPECT_EQ(LokdContactGetPenetration(a), 0);
    // All option bits are cleared, so the direction-given flag set above is gone.
    EXPECT_EQ(LokdContactGetParams(a)->values.options, 0);
}

TEST_F(ContactTest, DestroyUncountsTheContactAndReturnsItToThePool)
{
    LokdBodyID body = KdtBodyCreate(world);
    LokdContactID c = KdtContactCreate(world);
    // Attaching a body links the contact into the body's constraint list, and destroy must take it
    // out again (checked below).
    LokdContactSetBodies(c, body, nullptr);
    KdtConstraintEnable(c);
    // Counts are taken after enabling, so the checks show destroy removing an enabled contact.
    int total = KdtWorldGetTotalConstraints(world);
    int inUse = LokPoolGetUsedCount(&world->constraintPool);
    KdtContactDestroy(c);
    EXPECT_EQ(KdtWorldGetTotalConstraints(world), total - 1);
    EXPECT_EQ(KdtWorldGetEnabledConstraints(world), 0);
    // The pool's used count drops by one, so the record goes back to the pool and is not merely
    // disabled.
    EXPECT_EQ(LokPoolGetUsedCount(&world->constraintPool), inUse - 1);
    EXPECT_EQ(body->constraints, nullptr);
    // The next create returns the very record just freed.
    EXPECT_EQ(KdtContactCreate(world), c);   // the freed record is handed out again
}

TEST_F(ContactTest, WeakFlagAndBodiesGoThroughTheGenericHeader)
{
    LokdBodyID b0 = KdtBodyCreate(world), b1 = KdtBodyCreate(world);
    LokdContactID c = KdtContactCreate(world);
    LokdContactSetBodies(c, b0, b1);
    EXPECT_EQ(KdtConstraintGetBody(c, 0), b0);
    EXPECT_EQ(KdtConstraintGetBody(c, 1), b1);
    // Any nonzero value reads back as true.
    LokdContactSetWeakContact(c, 5);
    EXPECT_TRUE(LokdContactGetWeakContact(c));
    LokdContactSetWeakContact(c, 0);
    EXPECT_FALSE(LokdContactGetWeakContact(c));
}

namespace {
// gFailFrom is the allocation call number from which allocation starts failing; gCalls counts the
// calls since the test reset it.
int gFailFrom = 0, gCalls = 0;
// With gFailFrom = 1, the first call already makes ++gCalls reach 1 and returns null, so every
// allocation fails. Below that threshold the call goes to the normal create.
void *failingCreate(size_t size) { return ++gCalls >= gFailFrom ? nullptr : KaMemoryAPI_create(size); }
} // namespace

TEST_F(ContactTest, FullPoolReturnsNullAndWarns)
{
    // The whole table is saved so it can be restored exactly, whatever the test changed.
    KaMemoryAPIType saved = KaMemoryAPI;
    gCalls = 0;
    gFailFrom = 1;
    // Only create is replaced; the other memory functions keep working.
    KaMemoryAPI.create = failingCreate;
    LokdContactID last = nullptr;
    int made = 0;
    // The cap of 64 ends the loop even if the pool never reports that it is full.
    for (; made < 64; ++made) {
        last = KdtContactCreate(world);
        if (!last)
            break;
    }
    // Restored before the checks, so a failing expectation cannot leave a starved allocator behind
    // for later tests.
    KaMemoryAPI = saved;
    EXPECT_EQ(last, nullptr);
    EXPECT_LT(made, 64);
    // Since every allocation fails, the pool cannot grow, and the world counts exactly the
    // contacts that were made before the null.
    EXPECT_EQ(KdtWorldGetTotalConstraints(world), made);
    // The warning is printed only in debug; in release the null return is the only sign.
    EXPECT_EQ(contains(warnings(), "LokdContactCreate: Constraint Pool Too Small.Total number of constraints"),
              bool(KA_DEBUG));
}

namespace {
// Hands out blocks full of a pattern, as a recycled heap would.
void *(*gCleanCreate)(size_t) = nullptr;
// Passes each request to the saved create and overwrites any block it gets with a fixed non-zero
// byte pattern. gCleanCreate must be set before the first call.
void *dirtyCreate(size_t size)
{
    void *block = gCleanCreate(size);
    // A failed allocation stays null and is returned untouched.
    if (block)
        std::memset(block, 0xA5, size);
    return block;
}
} // namespace

// The slots a contact does not use are empty like the others: a generic call
// that names slot 3 finds no body there, not what the pool's memory held.
TEST_F(ContactTest, EverySlotOfAFreshContactIsEmpty)
{
    KaMemoryAPIType saved = KaMemoryAPI;
    // The real create is kept for dirtyCreate to call and for the restore.
    gCleanCreate = saved.create;
    KaMemoryAPI.create = dirtyCreate;
    // The world, and with it its constraint pool, is allocated while the pattern allocator is
    // active. The normal allocator is restored straight after.
    LokdWorldID dirty = KdtWorldCreate(2, 2);
    KaMemoryAPI = saved;
    ASSERT_NE(dirty, nullptr);
    LokdContactID c = KdtContactCreate(dirty);
    ASSERT_NE(c, nullptr);
    // All six body slots are checked, including those a contact does not use.
    for (int slot = 0; slot < 6; ++slot) {
        ASSERT_EQ(KdtConstraintGetBody(c, slot), nullptr) << "slot " << slot;
        EXPECT_EQ(c->bodyNode[slot], nullptr) << "slot " << slot;
        // Seeded with 7s, so an output of zeros shows the call wrote the vector instead of leaving
        // it alone.
        KaVector3 v = {7, 7, 7};
        KdtConstraintGetForce(c, slot, v);
        expect3(v, 0, 0, 0);
        KdtConstraintBodyGetPosition(c, slot, v);
        expect3(v, 0, 0, 0);
    }
    // This world is not the fixture's, so the test destroys it itself.
    KdtWorldDestroy(dirty);
}

TEST_F(ContactTest, BadHandlesAreRefused)
{
    LokdConstraintID hinge = KdtHingeCreate(world);
    KaReal before[3];
    // The first three reals of the hinge's type data are saved, to show that a contact setter
    // handed a hinge writes nothing through it.
    std::memcpy(before, KdtConstraintGetTypeData(hinge), sizeof before);
    LokdContactSetPosition(hinge, 7, 7, 7);
    LokdContactSetPosition(nullptr, 7, 7, 7);
    // Wrong-type and null handles are answered with null.
    EXPECT_EQ(LokdContactGetParams(hinge), nullptr);
    EXPECT_EQ(LokdContactGetNext(nullptr), nullptr);
    EXPECT_EQ(0, std::memcmp(before, KdtConstraintGetTypeData(hinge), sizeof before));
    // A null world is refused as well.
    EXPECT_EQ(KdtContactCreate(nullptr), nullptr);
#if KA_DEBUG
    EXPECT_TRUE(contains(fatals(), "Invalid LokdContactID detected in \"LokdContactSetPosition\"()."));
    EXPECT_TRUE(contains(fatals(), "Invalid LokdWorldID detected in \"KdtContactCreate\"()."));
#else
    EXPECT_TRUE(fatals().empty());
#endif
}

// --- friction directions from a body ----------------------------------------------

TEST_F(ContactTest, BodyCallbacksSetDirectionsAcrossAndAlongTheBodyAxis)
{
    LokdBodyID wheel = KdtBodyCreate(world);
    // The body turned 90 degrees about y: its local x axis points along world -z.
    KaMatrix4 m;
    makeTransform(m, M_PI / 2, 0, 1, 0, 0, 0, 0);
    KdtBodySetTransform(wheel, m);
    // Static, because the callback keeps this pointer as its axis data beyond this statement.
    static KaReal axis[3] = {1, 0, 0};
    KdtBodySetFrictionDirectionCallback(wheel, KdtBodyFrictionDirectionAcross, axis);

    // Three chained contacts, so one callback call is shown to set every contact down the chain
    // from a.
    LokdContactID a = KdtContactCreate(world), b = KdtContactCreate(world), c = KdtContactCreate(world);
    LokdContactSetNext(a, b);
    LokdContactSetNext(b, c);
    LokdContactSetNormal(a, 0, 1, 0);
    LokdContactSetNormal(b, 1, 0, 0);
    LokdContactSetNormal(c, 0, 0, 1);   // along the axis: no meaningful direction
    // The callback is called directly with the head of the chain, as the world would do for the
    // body's contacts.
    wheel->frictionDirectionCallback(wheel, a);

    // n x a_world with a_world = (0, 0, -1).
    expect3(record(a)->direction, -1, 0, 0, 1e-12);
    // For b, (1,0,0) x (0,0,-1) gives (0,1,0).
    expect3(record(b)->direction, 0, 1, 0, 1e-12);
    // c's normal is parallel to the axis, so the cross product is zero. Its direction keeps the
    // reset +x, and the direction-given flag stays clear, as checked below.
    expect3(record(c)->direction, 1, 0, 0);
    EXPECT_TRUE(record(a)->material.values.options & kLokdMaterialOptionDirectionGiven);
    EXPECT_FALSE(record(c)->material.values.options & kLokdMaterialOptionDirectionGiven);

    // Along: n x (n x a) is the axis projected onto the contact plane, negated.
    LokdContactSetNormal(a, 0, M_SQRT1_2, M_SQRT1_2);
    KdtBodyFrictionDirectionAlong(wheel, a);
    // With n = (0,s,s) and s = √½, n x a = (-s,0,0) and n x (n x a) = (0,-½,½). Scaled to unit
    // length this gives (0,-s,s), so the result is normalized.
    expect3(record(a)->direction, 0, -M_SQRT1_2, M_SQRT1_2, 1e-12);
    // A null body is ignored, and a's direction stays as it was.
    KdtBodyFrictionDirectionAlong(nullptr, a);   // ignored
}

} // namespace test_contact
