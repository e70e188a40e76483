// The operations of the coupling joints (gear ratio, screw, winch,
// differential): axes with their reference slots, the part-taking
// constructors, positional mode, the index and value checks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/constraints/zkdifferential.h"
#include "api/constraints/zkgearratio.h"
#include "api/constraints/zkscrewjoint.h"
#include "api/constraints/zkwinch.h"
#include "constraint_fixture.h"
#include "coupling_scene.h"

namespace test_couplingjoints {

using namespace Zk;
using constraint_fixture::Capture;
using constraint_fixture::FrameTest;
using coupling_scene::Scene;

// Unit axes and the origin, used both as inputs to the axis setters and as the values expected
// back from the getters.
const ZkReal kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1}, kOrigin[3] = {0, 0, 0};

// Compares component by component against an absolute tolerance rather than by vector length, so
// (1, 1e-13, 0) still matches kX under the default 1e-12.
bool same(const ZkReal a[3], const ZkReal b[3], double tolerance = 1e-12)
{
    // Each test uses <=, so a NaN component makes the comparison false and same() returns false
    // instead of passing silently.
    return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance &&
           std::fabs(a[2] - b[2]) <= tolerance;
}

// One coupling joint seen through its own axis calls.
struct AxisJoint {
    // Goes into SCOPED_TRACE so a failing expectation reports which joint type was being checked.
    std::string name;
    // Returns a new joint on the heap; the caller owns it and deletes it through the ZkConstraint
    // base pointer.
    std::function<ZkConstraint *()> make;
    // Wraps the typed setAxis(slot, axis) so one loop can drive every joint type through a base
    // pointer.
    std::function<void(ZkConstraint *, int, const ZkReal *)> setAxis;
    std::function<void(ZkConstraint *, int, ZkReal *)> getAxis;
};

// The lambdas capture nothing and static_cast the base pointer back to J, so setAxis and getAxis
// are only valid on objects that this AxisJoint's own make produced.
template <class J> AxisJoint axisJoint(const char *name)
{
    return {name, [] { return new J(); },
            [](ZkConstraint *c, int i, const ZkReal *a) { static_cast<J *>(c)->setAxis(i, a); },
            [](ZkConstraint *c, int i, ZkReal *out) { static_cast<J *>(c)->getAxis(i, out); }};
}

using CouplingAxes = FrameTest;

// Setting a coupled slot's axis writes its reference slot too; a reference
// slot set directly changes alone; the screw never mirrors.
TEST_F(CouplingAxes, ACoupledSlotCarriesItsReferenceSlotAlong)
{
    // One expectation: after slot is set to z, exactly the slots listed in changed read z, and
    // every other slot still reads x.
    struct Case {
        AxisJoint joint;
        int slot;
        std::vector<int> changed;
    };
    const AxisJoint gear = axisJoint<ZkGearRatio>("gear"), differential = axisJoint<ZkDifferential>("differential"),
                    winch = axisJoint<ZkWinch>("winch"), screw = axisJoint<ZkScrewJoint>("screw");
    // For example, gear slot 0 also writes slot 2 and slot 1 writes slot 3. Differential slots 0
    // to 2 write 3 to 5. Winch slot 0 writes slot 3. Slots set directly as references, and both
    // screw slots, change alone.
    const std::vector<Case> cases = {
        {gear, 0, {0, 2}},         {gear, 1, {1, 3}},         {gear, 2, {2}},         {gear, 3, {3}},
        {differential, 0, {0, 3}}, {differential, 1, {1, 4}}, {differential, 2, {2, 5}},
        {differential, 4, {4}},    {winch, 0, {0, 3}},        {winch, 1, {1}},        {winch, 3, {3}},
        {screw, 0, {0}},           {screw, 2, {2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.joint.name + " slot " + std::to_string(k.slot));
        ZkConstraint *j = k.joint.make();
        // The slot count comes from the joint itself, so the loops below cover 0 to
        // getMaxPartCount() - 1 for each type.
        const int slots = j->getMaxPartCount();
        // Every slot along x first, each set after its coupled slot.
        for (int i = slots - 1; i >= 0; --i)
            k.joint.setAxis(j, i, kX);
        // ASSERT rather than EXPECT: the later check relies on an all-x baseline, so any slot that
        // did not take x makes its z/x comparison meaningless.
        for (int i = 0; i < slots; ++i) {
            ZkReal a[3];
            k.joint.getAxis(j, i, a);
            ASSERT_TRUE(same(a, kX));
        }
        // Only this one write moves anything away from x. The slots that now read z reveal which
        // reference slot the joint mirrors into.
        k.joint.setAxis(j, k.slot, kZ);
        for (int i = 0; i < slots; ++i) {
            ZkReal a[3];
            k.joint.getAxis(j, i, a);
            // Membership test. A slot reads z only if the case lists it; for example, with gear
            // slot 0 that means slots 0 and 2.
            const bool changed = std::find(k.changed.begin(), k.changed.end(), i) != k.changed.end();
            EXPECT_TRUE(same(a, changed ? kZ : kX)) << "slot " << i;
        }
        delete j;
    }
}

// The screw's one-argument setAxis differs from its indexed form, which changed only its own slot
// in the cases above. Here a single call is expected to fill all four slots.
TEST_F(CouplingAxes, TheScrewsSingleAxisReachesAllFourSlots)
{
    ZkScrewJoint screw;
    screw.setAxis(kY);
    for (int i = 0; i < 4; ++i) {
        ZkReal a[3];
        screw.getAxis(i, a);
        EXPECT_TRUE(same(a, kY)) << i;
    }
}

// A part turned a quarter turn about z: its relative x is the world's y. The
// reference slot takes the resulting world axis.
TEST_F(CouplingAxes, ARelativeAxisPassesItsWorldAxisToTheReferenceSlot)
{
    Scene s;
    // The sixth argument, pi/2, is the quarter turn the comment above describes. The second part
    // sits at x = 1 with no turn.
    ZkPart *turned = s.part(1, 0.1, 0, 0, 0, M_PI / 2), *other = s.part(1, 0.1, 1, 0, 0);
    ZkGearRatio gear;
    gear.setParts(turned, other);
    ZkDifferential differential;
    // Both joints share the same two parts, so each sees the same turned frame for slot 0.
    differential.setParts(turned, other);
    struct Case {
        const char *name;
        std::function<void(int, const ZkReal *)> setRel;
        std::function<void(int, ZkReal *)> get, getRel;
        // The slot that slot 0 mirrors into: 2 for the gear and 3 for the differential, matching
        // the case table of the first test.
        int referenceSlot;
    } cases[] = {{"gear", [&](int i, const ZkReal *a) { gear.setAxisRel(i, a); },
                  [&](int i, ZkReal *o) { gear.getAxis(i, o); }, [&](int i, ZkReal *o) { gear.getAxisRel(i, o); }, 2},
                 {"differential", [&](int i, const ZkReal *a) { differential.setAxisRel(i, a); },
                  [&](int i, ZkReal *o) { differential.getAxis(i, o); },
                  [&](int i, ZkReal *o) { differential.getAxisRel(i, o); }, 3}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The axis is given in the turned part's frame. The world axis follows from the part's
        // rotation, not from the vector passed in.
        k.setRel(0, kX);
        ZkReal world[3], reference[3], rel[3];
        k.get(0, world);
        k.get(k.referenceSlot, reference);
        k.getRel(0, rel);
        // Rotating x by +pi/2 about z gives y, so the world axis reads y. The mirrored reference
        // slot also holds the world value y. The relative read gives back the x that was set.
        EXPECT_TRUE(same(world, kY, 1e-12));
        EXPECT_TRUE(same(reference, kY, 1e-12));
        EXPECT_TRUE(same(rel, kX, 1e-12));
    }
}

using CouplingConstructors = FrameTest;

TEST_F(CouplingConstructors, TheGearTakesReferencePartsOnlyWhenGiven)
{
    Scene s;
    ZkPart *a = s.part(1, 0.1, 0, 0, 0), *b = s.part(1, 0.1, 1, 0, 0);
    ZkPart *ra = s.part(1, 0.1, 0, 1, 0), *rb = s.part(1, 0.1, 1, 1, 0);
    {
        // Null reference parts leave slots 2 and 3 empty. The two axes go to slots 0 and 1 in
        // order, and 3 is the ratio.
        ZkGearRatio gear(a, b, nullptr, nullptr, kX, kY, 3);
        EXPECT_EQ(gear.getPart(0), a);
        EXPECT_EQ(gear.getPart(1), b);
        EXPECT_EQ(gear.getPart(2), nullptr);
        EXPECT_EQ(gear.getPart(3), nullptr);
        EXPECT_EQ(gear.getGearRatio(), 3);
        ZkReal a0[3], a1[3], p[3];
        gear.getAxis(0, a0);
        gear.getAxis(1, a1);
        EXPECT_TRUE(same(a0, kX));
        EXPECT_TRUE(same(a1, kY));
        // With no offset given, the attachment sits at the part's own origin, which is (0, 0, 0)
        // in the part's frame.
        gear.getPartAttachmentPositionRel(1, p);
        EXPECT_TRUE(same(p, kOrigin));
    }
    {
        // With reference parts given, slots 2 and 3 receive the axes of slots 0 and 1 (x and y)
        // through the mirroring shown in the first test.
        ZkGearRatio gear(a, b, ra, rb, kX, kY, 3);
        EXPECT_EQ(gear.getPart(2), ra);
        EXPECT_EQ(gear.getPart(3), rb);
        ZkReal a2[3], a3[3], p3[3];
        gear.getAxis(2, a2);
        gear.getAxis(3, a3);
        EXPECT_TRUE(same(a2, kX));
        EXPECT_TRUE(same(a3, kY));
        // This is the world position, so rb's attachment at its origin reads as where rb was
        // placed: (1, 1, 0).
        gear.getPartAttachmentPosition(3, p3);
        const ZkReal at[3] = {1, 1, 0};
        EXPECT_TRUE(same(p3, at, 1e-12));
    }
    {
        // The four-argument form takes one axis and ratio 0.5, and each of the four slots is
        // expected to read z.
        ZkGearRatio gear(a, b, 0.5, kZ);
        ZkReal axis[3];
        for (int i = 0; i < 4; ++i) {
            gear.getAxis(i, axis);
            EXPECT_TRUE(same(axis, kZ)) << i;
        }
        EXPECT_EQ(gear.getGearRatio(), 0.5);
    }
}

// The long constructor winds the distance its attachments have; the short
// one leaves the toolkit's 0. Only a winch starts positional.
TEST_F(CouplingConstructors, TheLongWinchWindsItsAttachmentsDistance)
{
    Scene s;
    ZkPart *drum = s.part(1, 0.1, 0, 0, 0), *p1 = s.part(1, 0.1, 0, 2, 0), *p2 = s.part(1, 0.1, 3, 2, 0);
    const ZkReal offset1[3] = {0, 0.5, 0}, offset2[3] = {-1, 0, 0};
    // The offsets are read in each part's frame. The parts are unturned, so the offsets simply add
    // to the parts' positions.
    ZkWinch wound(drum, p1, p2, 0.2, kZ, offset1, offset2);
    // (0, 2.5, 0) to (2, 2, 0).
    EXPECT_NEAR(wound.getDistance(), std::sqrt(4 + 0.25), 1e-12);
    EXPECT_EQ(wound.getWinchJointRatio(), 0.2);
    ZkReal reference[3];
    // Slot 3 is the drum's reference slot and receives the drum axis z passed to the constructor.
    wound.getAxis(3, reference);
    EXPECT_TRUE(same(reference, kZ, 1e-12)) << "the drum's reference slot turns about the drum's axis";

    // Null offsets place the attachments at the part origins, (0, 2, 0) and (3, 2, 0), which are 3
    // apart.
    ZkWinch atOrigins(drum, p1, p2, 0.2, kZ, nullptr, nullptr);
    EXPECT_NEAR(atOrigins.getDistance(), 3, 1e-12);

    // The form without offsets measures nothing: distance 0, no reference part in slot 3, and
    // positional mode already on.
    ZkWinch shortForm(drum, p1, p2, 0.2, kZ);
    EXPECT_EQ(shortForm.getDistance(), 0);
    EXPECT_TRUE(shortForm.getPositional());
    EXPECT_EQ(shortForm.getPart(3), nullptr);

    // Default-constructed gear and differential joints start with positional mode off, unlike the
    // winch.
    EXPECT_FALSE(ZkGearRatio().getPositional());
    EXPECT_FALSE(ZkDifferential().getPositional());
}

TEST_F(CouplingConstructors, TheDifferentialFillsSixSlotsAndMirrorsItsAxes)
{
    Scene s;
    ZkPart *p[6];
    // Six parts at x = 0 to 5, all unturned, so each slot's part can be checked by identity.
    for (int i = 0; i < 6; ++i)
        p[i] = s.part(1, 0.1, i, 0, 0);
    ZkDifferential d(p[0], p[1], p[2], p[3], p[4], p[5], kX, kY, kZ);
    const ZkReal *axes[3] = {kX, kY, kZ};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d.getPart(i), p[i]);
        ZkReal a[3], rel[3];
        d.getAxis(i, a);
        // The three axes go to slots 0 to 2, and slots 3 to 5 mirror them, hence axes[i % 3].
        EXPECT_TRUE(same(a, axes[i % 3])) << i;
        d.getPartAttachmentPositionRel(i, rel);
        EXPECT_TRUE(same(rel, kOrigin)) << i;
    }
}

// The third part already in slot 0 or 1 is told, and still set.
TEST_F(CouplingConstructors, TheDifferentialTellsOfAThirdPartAlreadyInUse)
{
    Scene s;
    ZkPart *a = s.part(1, 0.1, 0, 0, 0), *b = s.part(1, 0.1, 1, 0, 0), *c = s.part(1, 0.1, 2, 0, 0);
    const std::string text = "has its third part set to a part already in use by the constraint";
    struct Case {
        const char *name;
        ZkPart *third;
        int infos;
    } cases[] = {{"slot 1's part", b, 1}, {"slot 0's part", a, 1}, {"a new part", c, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ZkDifferential d;
        d.setName("diff");
        d.setParts(a, b);
        // Created after setParts, so the count covers only the messages from the setPart call
        // below.
        Capture capture;
        d.setPart(2, k.third);
        EXPECT_EQ(Capture::count(capture.infos, text), k.infos);
        if (k.infos) {
            // The info names the constraint by the name given with setName.
            EXPECT_EQ(Capture::count(capture.infos, "constraint diff has"), 1);
        }
        EXPECT_EQ(d.getPart(2), k.third);
        EXPECT_TRUE(capture.warnings.empty());
    }
    Capture capture;
    // The constructor path passes b as both the second and third part. The check allows more than
    // one matching info here.
    ZkDifferential built(a, b, b, nullptr, nullptr, nullptr, kX, kX, kX);
    EXPECT_GE(Capture::count(capture.infos, text), 1);
}

using CouplingPositional = FrameTest;

// Switching positional mode on re-measures the gear's positions and offset
// (the parts have turned since the joint was built); the differential keeps
// its own.
TEST_F(CouplingPositional, OnlyTheGearResetsItsPositionsWhenSwitchedOn)
{
    Scene s;
    // The three parts start with different turns about z, so their measured positions are not
    // trivially zero.
    ZkPart *a = s.part(1, 0.1, 0, 0, 0, 0.7), *b = s.part(1, 0.1, 1, 0, 0, -0.4), *c = s.part(1, 0.1, 2, 0, 0, 0.2);
    ZkGearRatio *gear = new ZkGearRatio(a, b, 2, kZ);
    ZkDifferential *diff = new ZkDifferential(a, b, c, nullptr, nullptr, nullptr, kZ, kZ, kZ);
    s.add(gear);
    s.add(diff);
    // Stepping only moves the joints if they are enabled, so the test stops here if the gear is
    // not.
    ASSERT_TRUE(gear->isEnabledInternal());
    // Turned away from where the joints were built.
    a->setAngularVelocity(0, 0, 2);
    c->setAngularVelocity(0, 0, 1);
    s.step(10);
    // The 123 written here shows which joint overwrites its offset when positional mode is
    // switched on: the gear replaces it, while the differential keeps it.
    gear->setDifferentialReferencePosition(123);
    diff->setDifferentialReferencePosition(123);
    gear->setPositional(true);
    diff->setPositional(true);
    EXPECT_TRUE(gear->getPositional());
    EXPECT_TRUE(diff->getPositional());
    // The offset cancels the measured positions: p0 + r p1 + offset = 0.
    EXPECT_NE(gear->getDifferentialReferencePosition(), 123);
    // For example, if p0 and p1 measure 0.9 and -0.3, the offset must be -(0.9 - 0.6) = -0.3.
    EXPECT_NEAR(gear->getPartReferencePosition(0) + 2 * gear->getPartReferencePosition(1) +
                    gear->getDifferentialReferencePosition(),
                0, 1e-12);
    EXPECT_NE(gear->getPartReferencePosition(0), 0);
    EXPECT_EQ(diff->getDifferentialReferencePosition(), 123);

    gear->setPositional(false);
    EXPECT_FALSE(gear->getPositional());
    // The reset is expected to clear both the part positions and the offset to 0 for both joints,
    // whether positional mode is on or off.
    gear->resetReferencePositions();
    diff->resetReferencePositions();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(diff->getPartReferencePosition(i), 0);
    EXPECT_EQ(gear->getPartReferencePosition(0), 0);
    EXPECT_EQ(gear->getPartReferencePosition(1), 0);
    EXPECT_EQ(gear->getDifferentialReferencePosition(), 0);
    EXPECT_EQ(diff->getDifferentialReferencePosition(), 0);
}

// The winch's reset winds the attachments' present distance afresh.
TEST_F(CouplingPositional, TheWinchResetWindsThePresentDistance)
{
    Scene s;
    ZkPart *drum = s.part(1, 0.1, 0, 0, 0), *p1 = s.part(1, 0.1, 0, 2, 0), *p2 = s.part(1, 0.1, 0, 5, 0);
    // The short form starts with distance 0, as the constructor test shows. The parts' origins are
    // (0, 2, 0) and (0, 5, 0).
    ZkWinch *w = new ZkWinch(drum, p1, p2, 0.1, kZ);
    s.add(w);
    w->setDifferentialReferencePosition(7);
    // resetPositions measures the present distance, 5 - 2 = 3, replacing the constructor's 0.
    w->resetPositions();
    EXPECT_NEAR(w->getDistance(), 3, 1e-12);
    w->setPositional(false);
    EXPECT_FALSE(w->getPositional());
}

using CouplingChecks = FrameTest;

// Index checks of the per-part calls: the message as written, nothing
// changed, the getters' answers.
TEST_F(CouplingChecks, PartIndicesOutsideTheCoupledPartsWarnAndChangeNothing)
{
    // Both joints stay default-constructed throughout. The final loops therefore expect every
    // in-range slot to still hold its defaults, meaning no refused call leaked a change.
    ZkGearRatio gear;
    ZkDifferential diff;
    struct Case {
        const char *text;
        std::function<void()> call;
    } cases[] = {
        {"ZkGearRatio::setAngular: Part index must be 0 or 1.\n", [&] { gear.setMotionAngular(2, false); }},
        {"ZkGearRatio::setMotionAngular: Part index must be 0 or 1.\n", [&] { EXPECT_TRUE(gear.getMotionAngular(2)); }},
        {"ZkGearRatio::setPartReferencePosition: Part index must be 0 or 1.\n",
         [&] { gear.setPartReferencePosition(-1, 5); }},
        {"ZkGearRatio::getPartReferencePosition: Part index must be 0 or 1.\n",
         [&] { EXPECT_EQ(gear.getPartReferencePosition(2), 0); }},
        {"ZkDifferential::setAngular: Part index must be 0, 1 or 2.\n", [&] { diff.setMotionAngular(3, false); }},
        {"ZkDifferential::setMotionAngular: Part index must be 0 , 1 or 2.\n",
         [&] { EXPECT_TRUE(diff.getMotionAngular(7)); }},
        {"ZkDifferential::setPartReferencePosition: Part index must be 0, 1 or 2.\n",
         [&] { diff.setPartReferencePosition(3, 5); }},
        {"ZkDifferential::getPartReferencePosition: Part index must be 0, 1 or 2.\n",
         [&] { EXPECT_EQ(diff.getPartReferencePosition(-1), 0); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        Capture capture;
        k.call();
        ASSERT_EQ(capture.warnings.size(), 1u);
        // The texts are compared whole. Each expected string must match the emitted message
        // character for character, including the method name and spacing the message uses.
        EXPECT_EQ(capture.warnings[0], k.text);
    }
    // The defaults that out-of-range calls must not have touched: angular motion on and reference
    // position 0 for every valid index.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(gear.getMotionAngular(i));
        EXPECT_EQ(gear.getPartReferencePosition(i), 0);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(diff.getMotionAngular(i));
        EXPECT_EQ(diff.getPartReferencePosition(i), 0);
    }
    // In range: stored.
    gear.setMotionAngular(1, false);
    diff.setMotionAngular(2, false);
    EXPECT_FALSE(gear.getMotionAngular(1));
    EXPECT_FALSE(diff.getMotionAngular(2));
    // Setting slot 1 must leave slot 0 alone, which shows that the index chooses the slot.
    EXPECT_TRUE(gear.getMotionAngular(0));
}

TEST_F(CouplingChecks, BacklashAndMeanLifetimeKeepTheirRanges)
{
    ZkGearRatio gear;
    {
        Capture capture;
        // Zero is allowed, so the lower bound is inclusive. Neither accepted value may produce any
        // message.
        gear.setBacklash(0);
        EXPECT_EQ(gear.getBacklash(), 0);
        gear.setBacklash(0.05);
        EXPECT_EQ(gear.getBacklash(), 0.05);
        EXPECT_EQ(capture.total(), 0u);
        gear.setBacklash(-0.1);
        // The refused negative value leaves the last accepted value, 0.05, in place.
        EXPECT_EQ(gear.getBacklash(), 0.05);
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_EQ(capture.warnings[0], "ZkGearRatio::setBacklash: backlash must be larger of equal to 0.\n");
    }
    ZkDifferential diff;
    ZkWinch winch;
    struct Case {
        const char *name;
        std::function<void(ZkReal)> set;
        std::function<ZkReal()> get;
    } cases[] = {
        {"ZkGearRatio", [&](ZkReal x) { gear.setPositionOffsetMeanLifeTime(x); },
         [&] { return gear.getPositionOffsetMeanLifeTime(); }},
        {"ZkDifferential", [&](ZkReal x) { diff.setPositionOffsetMeanLifeTime(x); },
         [&] { return diff.getPositionOffsetMeanLifeTime(); }},
        {"ZkWinch", [&](ZkReal x) { winch.setPositionOffsetMeanLifeTime(x); },
         [&] { return winch.getPositionOffsetMeanLifeTime(); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each joint type starts with a mean lifetime of 1/6.
        EXPECT_NEAR(k.get(), 1.0 / 6, 1e-15);
        // Any positive value, even one below a time step, is stored.
        k.set(0.001);
        EXPECT_EQ(k.get(), 0.001);
        // Both zero and a negative value are refused, with the message prefixed by the class name,
        // and the earlier 0.001 stays.
        for (ZkReal bad : {0.0, -1.0}) {
            Capture capture;
            k.set(bad);
            EXPECT_EQ(k.get(), 0.001);
            ASSERT_EQ(capture.warnings.size(), 1u);
            EXPECT_EQ(capture.warnings[0], std::string(k.name) +
                                               "::setPositionOffsetMeanLifeTime: positionOffsetMeanLifetime must be "
                                               "larger than time step.\n");
        }
    }
}

// Each setter reaches its own field of the record (no two crossed).
TEST_F(CouplingChecks, EverySetterReadsBackThroughItsGetter)
{
    ZkGearRatio gear;
    ZkScrewJoint screw;
    ZkWinch winch;
    ZkDifferential diff;
    struct Case {
        const char *name;
        std::function<void(ZkReal)> set;
        std::function<ZkReal()> get;
        ZkReal value;
    } cases[] = {
        {"gear ratio", [&](ZkReal x) { gear.setGearRatio(x); }, [&] { return gear.getGearRatio(); }, -2.5},
        {"gear max", [&](ZkReal x) { gear.setMaxTorque(x); }, [&] { return gear.getMaxTorque(); }, 40},
        {"gear min", [&](ZkReal x) { gear.setMinTorque(x); }, [&] { return gear.getMinTorque(); }, -30},
        {"gear differential", [&](ZkReal x) { gear.setDifferential(x); }, [&] { return gear.getDifferential(); }, 0.3},
        {"gear part reference", [&](ZkReal x) { gear.setPartReferencePosition(1, x); },
         [&] { return gear.getPartReferencePosition(1); }, 0.4},
        {"screw ratio", [&](ZkReal x) { screw.setScrewJointRatio(x); }, [&] { return screw.getScrewJointRatio(); }, 6},
        {"screw max", [&](ZkReal x) { screw.setMaxTorque(x); }, [&] { return screw.getMaxTorque(); }, 50},
        {"screw min", [&](ZkReal x) { screw.setMinTorque(x); }, [&] { return screw.getMinTorque(); }, -20},
        {"screw differential", [&](ZkReal x) { screw.setDifferential(x); }, [&] { return screw.getDifferential(); }, 1},
        {"winch ratio", [&](ZkReal x) { winch.setWinchJointRatio(x); }, [&] { return winch.getWinchJointRatio(); }, 0.1},
        {"winch max", [&](ZkReal x) { winch.setMaxTorque(x); }, [&] { return winch.getMaxTorque(); }, 900},
        {"winch min", [&](ZkReal x) { winch.setMinTorque(x); }, [&] { return winch.getMinTorque(); }, 20},
        {"winch differential", [&](ZkReal x) { winch.setDifferential(x); }, [&] { return winch.getDifferential(); }, 2},
        {"winch distance", [&](ZkReal x) { winch.setDistance(x); }, [&] { return winch.getDistance(); }, 4},
        {"winch min distance", [&](ZkReal x) { winch.setMinDistance(x); }, [&] { return winch.getMinDistance(); }, 1},
        {"winch max distance", [&](ZkReal x) { winch.setMaxDistance(x); }, [&] { return winch.getMaxDistance(); }, 9},
        {"winch first part reference", [&](ZkReal x) { winch.setFirstPartReferencePosition(x); },
         [&] { return winch.getFirstPartReferencePosition(); }, -3},
        {"diff max", [&](ZkReal x) { diff.setMaxTorque(x); }, [&] { return diff.getMaxTorque(); }, 70},
        {"diff min", [&](ZkReal x) { diff.setMinTorque(x); }, [&] { return diff.getMinTorque(); }, -60},
        {"diff part reference", [&](ZkReal x) { diff.setPartReferencePosition(2, x); },
         [&] { return diff.getPartReferencePosition(2); }, 0.8},
    };
    // Each case sets a distinct value and reads it back with exact equality and no message. A
    // setter writing the wrong field would show up as a mismatch.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Capture capture;
        k.set(k.value);
        EXPECT_EQ(k.get(), k.value);
        EXPECT_EQ(capture.total(), 0u);
    }
    // The differential's three ratios are set in one call and read back by index 0 to 2.
    diff.setGearRatios(1, 2, -3);
    EXPECT_EQ(diff.getGearRatio(0), 1);
    EXPECT_EQ(diff.getGearRatio(1), 2);
    EXPECT_EQ(diff.getGearRatio(2), -3);
    // The winch's motion-angular calls take no part index, unlike the gear's and the
    // differential's.
    winch.setMotionAngular(false);
    EXPECT_FALSE(winch.getMotionAngular());
}

// Values that are not finite, zero axes and slots outside the joint are
// refused with a warning; nothing changes.
TEST_F(CouplingChecks, BadValuesAxesAndSlotsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    ZkGearRatio gear;
    ZkScrewJoint screw;
    ZkWinch winch;
    ZkDifferential diff;
    // A zero axis and an axis with a NaN component, both of which the axis setters must refuse.
    const ZkReal zero[3] = {0, 0, 0}, nanAxis[3] = {nan, 0, 1};
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *text;
    } cases[] = {
        {"gear ratio", [&] { gear.setGearRatio(nan); }, "refused a value that is not finite"},
        {"gear torque", [&] { gear.setMaxTorque(inf); }, "refused a value that is not finite"},
        {"gear backlash", [&] { gear.setBacklash(nan); }, "refused a value that is not finite"},
        {"gear lifetime", [&] { gear.setPositionOffsetMeanLifeTime(inf); }, "refused a value that is not finite"},
        {"gear reference", [&] { gear.setDifferentialReferencePosition(nan); }, "refused a value that is not finite"},
        {"gear zero axis", [&] { gear.setAxis(0, zero); }, "the axis must be finite and not zero"},
        {"gear null axis", [&] { gear.setAxisRel(1, nullptr); }, "the axis must be finite and not zero"},
        {"gear slot", [&] { gear.setAxis(4, kY); }, "invalid part slot 4"},
        {"screw ratio", [&] { screw.setScrewJointRatio(-inf); }, "refused a value that is not finite"},
        {"screw axis", [&] { screw.setAxis(nanAxis); }, "the axis must be finite and not zero"},
        {"winch distance", [&] { winch.setDistance(nan); }, "refused a value that is not finite"},
        {"winch range", [&] { winch.setMaxDistance(inf); }, "refused a value that is not finite"},
        {"winch slot", [&] { winch.setAxis(-1, kY); }, "invalid part slot -1"},
        {"diff ratios", [&] { diff.setGearRatios(1, nan, 1); }, "refused a value that is not finite"},
        {"diff slot", [&] { diff.setAxis(6, kY); }, "invalid part slot 6"},
        {"diff ratio index", [&] { EXPECT_EQ(diff.getGearRatio(3), 0); }, "Part index must be 0, 1 or 2"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Capture capture;
        k.call();
        ASSERT_EQ(capture.warnings.size(), 1u);
        // A substring match, so only the key phrase is pinned; the full message text may carry
        // more.
        EXPECT_NE(capture.warnings[0].find(k.text), std::string::npos) << capture.warnings[0];
        // A refusal must stay a warning and never escalate to a fatal message.
        EXPECT_TRUE(capture.fatals.empty());
    }
    // Every object here was only ever given refused values, so each getter must still return its
    // default: ratio 1, unlimited torque and distance (DBL_MAX), backlash 0, lifetime 1/6 and
    // distance 0.
    EXPECT_EQ(gear.getGearRatio(), 1);
    EXPECT_EQ(gear.getMaxTorque(), DBL_MAX);
    EXPECT_EQ(gear.getBacklash(), 0);
    EXPECT_NEAR(gear.getPositionOffsetMeanLifeTime(), 1.0 / 6, 1e-15);
    EXPECT_EQ(screw.getScrewJointRatio(), 1);
    EXPECT_EQ(winch.getDistance(), 0);
    EXPECT_EQ(winch.getMaxDistance(), DBL_MAX);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(diff.getGearRatio(i), 1);
}

} // namespace test_couplingjoints
