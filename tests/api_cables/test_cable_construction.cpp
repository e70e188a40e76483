// Building cables straight or through points, refusing what cannot be
// built, the accessors by section, freezing and self-collision.

#include <cmath>
#include <limits>
#include <set>

#include "api/collision/zkdynamicscontact.h"
#include "api/simulation/zkassembly.h"
#include "kaglobals/include/kamemory.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_construction {

using cable_fixture::CableScene;
using cable_fixture::Capture;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

// The tests run in the cable scene fixture, whose universe and step() the later tests use.
typedef CableScene CableConstruction;

// Keeps the largest block asked of the memory hooks while it lives.
class LargestRequest {
public:
    // Saves the whole hook table, resets the maximum, then installs wrappers that forward every
    // create and resize to the saved hooks after noting the size asked for.
    LargestRequest()
    {
        sSaved = KaMemoryAPI;
        sLargest = 0;
        // Each wrapper passes the size through note() inline, so the maximum is recorded before
        // the saved allocator runs; alignment and the block being resized go through unchanged.
        KaMemoryAPI.create = [](size_t n) { return sSaved.create(note(n)); };
        KaMemoryAPI.createZeroed = [](size_t n) { return sSaved.createZeroed(note(n)); };
        KaMemoryAPI.createAligned = [](size_t n, size_t a) { return sSaved.createAligned(note(n), a); };
        // Resize is counted by its new size, so an array that grows step by step still shows its
        // largest request.
        KaMemoryAPI.resize = [](void *b, size_t n) { return sSaved.resize(b, note(n)); };
    }
    // Restoring the saved table limits the wrapping to this object's lifetime.
    ~LargestRequest() { KaMemoryAPI = sSaved; }
    // A copy's destructor would restore the table a second time, so copying is refused.
    LargestRequest(const LargestRequest &) = delete;
    LargestRequest &operator=(const LargestRequest &) = delete;
    // Largest byte count requested through the wrapped hooks since construction; freeing is not
    // tracked.
    size_t size() const { return sLargest; }

private:
    // Keeps a running maximum and returns n unchanged so it can wrap the size argument in place.
    static size_t note(size_t n)
    {
        if (n > sLargest)
            sLargest = n;
        return n;
    }
    // Static because the hooks are captureless lambdas, which cannot reach an object; the saved
    // table and the maximum must be found without one.
    static inline KaMemoryAPIType sSaved;
    static inline size_t sLargest = 0;
};

// Used below for a direction and a point that are not finite.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Parts spaced 1 m apart along x from the origin, so the length is parts - 1; for example 4 parts
// give 3 m in three 1 m segments.
ZkCable *straight(int parts, int pool, ZkCableProperties::CableGeometryType type = ZkCableProperties::kGeometryNone)
{
    return new ZkCable("rope", 1.0, type, 0.05, 0.2, 2.0, 1.0 * (parts - 1), parts, ZkVector3(0, 0, 0),
                       ZkVector3(1, 0, 0), pool, false);
}

TEST_F(CableConstruction, TwoStartPartsMakeOneNominalSegment)
{
    // Length 1.5 over 2 parts: one segment of 1.5.
    ZkCable *cable = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.05, 0.2, 2.0, 1.5, 2,
                                 ZkVector3(1, 2, 3), ZkVector3(0, 0, 2), 5, false);
    // A fresh cable has a single section, section 0.
    EXPECT_EQ(cable->getCableCount(), 1);
    ASSERT_EQ(cable->getCablePartCount(0), 2);
    EXPECT_EQ(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 0)), 1.5);
    EXPECT_EQ(cable->getCablePart(0, 0)->getPosition(), ZkVector3(1, 2, 3));
    // The direction (0, 0, 2) is used as a unit vector: z goes from 3 to 3 + 1.5 = 4.5, not 3 + 3.
    EXPECT_EQ(cable->getCablePart(0, 1)->getPosition(), ZkVector3(1, 2, 4.5));
    // Row 2 is the part's z axis, which is unit length along the cable.
    EXPECT_EQ(cable->getCablePart(0, 1)->getTransform().getRow(2), ZkVector3(0, 0, 1));
    EXPECT_STREQ(cable->getCablePart(0, 0)->getName(), "cable_first_part");
    EXPECT_STREQ(cable->getCableLastPart(0)->getName(), "cable_last_part");
    EXPECT_EQ(cable->getStoredSelfCollide(), Zk::ZkAssemblyBase::kSelfCollideDisabled);
    // Density 1.0 times the 1.5 m length.
    EXPECT_NEAR(cable->getMass(), 1.5, 1e-15);
    // The first segment's elongation between rigid stops.
    Zk::ZkConstraint *first = cable->getCableConstraint(0, 0);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_TRUE(first->getLimitsActive(0));
    EXPECT_NEAR(first->getLimitPosition(0, Zk::ZkConstraint::kLimitLower), 0.002, 1e-15);
    EXPECT_NEAR(first->getLimitPosition(0, Zk::ZkConstraint::kLimitUpper), 3.5, 1e-15);
    // The upper stop's stiffness is the default, which the next line shows is the largest double.
    EXPECT_EQ(first->getLimitStiffness(0, Zk::ZkConstraint::kLimitUpper), Zk::ZkConstraint::sDefaultStiffness);
    EXPECT_EQ(Zk::ZkConstraint::sDefaultStiffness, std::numeric_limits<double>::max());
    // Measured from the part positions, the coordinate equals the rest length because the cable is
    // built straight.
    EXPECT_NEAR(first->recalculateCoordinateCurrentPosition(0), 1.5, 1e-12);
    // A pool of 5 with 2 parts built reports 3.
    EXPECT_EQ(cable->getProperties()->getPoolSize(), 3);
    delete cable;
}

TEST_F(CableConstruction, PointListSetsLimitsFromItsDistances)
{
    Zk::ZkArray<ZkVector3> points;
    points.push_back(ZkVector3(0, 0, 0));
    points.push_back(ZkVector3(1, 0, 0));
    points.push_back(ZkVector3(1, 3, 0));
    ZkCable *cable = new ZkCable("hose", points, 2.0, 2);
    ZkCableProperties *p = cable->getProperties();
    ASSERT_NE(p, nullptr);
    // The point distances are 1 and 3; the expected minimum 0.5 is half the shorter and the
    // maximum 6.0 twice the longer.
    EXPECT_EQ(p->getSegmentLengthMin(), 0.5);
    EXPECT_EQ(p->getSegmentLengthMax(), 6.0);
    EXPECT_EQ(cable->getRadius(), 0.25);
    EXPECT_FALSE(p->isLODEnabled());
    // One per point in the list.
    EXPECT_EQ(p->getPoolMaxSize(), 3);
    ASSERT_EQ(cable->getCablePartCount(0), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cable->getCablePart(0, i)->getPosition(), points[static_cast<size_t>(i)]);
    // z axes towards the next point; the last keeps the previous direction.
    EXPECT_EQ(cable->getCablePart(0, 0)->getTransform().getRow(2), ZkVector3(1, 0, 0));
    // The last part takes the direction from (1, 0, 0) to (1, 3, 0), normalised to (0, 1, 0).
    EXPECT_EQ(cable->getCablePart(0, 2)->getTransform().getRow(2), ZkVector3(0, 1, 0));
    // Constraint 1 joins points 1 and 2, which are 3 m apart.
    EXPECT_EQ(ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 1)), 3.0);
    // A total length of 1 + 3 = 4 m times the 2.0 passed in.
    EXPECT_NEAR(cable->getMass(), 8.0, 1e-14);
    delete cable;
}

// What cannot be built is reported and leaves an empty cable that answers
// every accessor with nothing.
TEST_F(CableConstruction, BadInputGivesAnEmptyCable)
{
    struct Case {
        const char *what;
        int parts;
        ZkVector3 direction;
        const char *report;
    };
    // Part counts below 2 share one report, as do a zero direction and a NaN direction that cannot
    // be normalised.
    const Case straightCases[] = {
        {"one part", 1, ZkVector3(1, 0, 0), "start part count must be at least 2"},
        {"negative count", -3, ZkVector3(1, 0, 0), "start part count must be at least 2"},
        {"zero direction", 4, ZkVector3(0, 0, 0), "the direction not zero"},
        {"NaN direction", 4, ZkVector3(kNaN, 0, 0), "the direction not zero"},
    };
    for (const Case &c : straightCases) {
        SCOPED_TRACE(c.what);
        Capture capture;
        ZkCable *cable = new ZkCable("bad", 1.0, ZkCableProperties::kGeometryCapsule, 0.05, 0.2, 2.0, 3.0, c.parts,
                                     ZkVector3(0, 0, 0), c.direction, 10, false);
        EXPECT_TRUE(capture.hasReport(c.report));
        // The empty cable answers section 0 with zero parts and a null part rather than failing.
        EXPECT_EQ(cable->getCablePartCount(0), 0);
        EXPECT_EQ(cable->getCablePart(0, 0), nullptr);
        EXPECT_EQ(cable->getMass(), 0.0);
        delete cable;
    }
    // A cable of 1e300 m used to be built and added with no more than an
    // info about its level of detail.
    {
        Capture capture;
        ZkCable *cable = new ZkCable("long", 1.0, ZkCableProperties::kGeometryCapsule, 0.05, 0.2, 2.0, 1e300, 4,
                                     ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), 10, false);
        // Exactly one warning, carrying both the length asked for and the cap.
        EXPECT_EQ(capture.count(capture.warnings, "ZkCable::ZkCable: cable length 1e+300 m is above 1e+15 m"), 1);
        EXPECT_EQ(cable->getCablePartCount(0), 0);
        EXPECT_EQ(cable->getMass(), 0.0);
        // Adding and stepping the empty cable must build nothing.
        universe->addAssembly(cable);
        step();
        EXPECT_EQ(cable->getCablePartCount(0), 0);
        universe->removeAssembly(cable);
        delete cable;
    }
    // A pool smaller than the start count; a start count of 2^30 is
    // refused before its transforms (128 GB) are asked for.
    for (int parts : {6, 1 << 30}) {
        SCOPED_TRACE(parts);
        Capture capture;
        LargestRequest largest;
        // Six parts with a pool of 4 and 2^30 parts with a pool of 4 are both over the pool.
        ZkCable *cable = straight(parts, 4);
        EXPECT_TRUE(capture.hasReport("partCount out of bounds"));
        EXPECT_EQ(cable->getCablePartCount(0), 0);
        // Staying under 1 MiB shows the 2^30 count was refused before any large allocation.
        EXPECT_LT(largest.size(), 1u << 20);
        delete cable;
    }
    struct Points {
        const char *what;
        std::vector<ZkVector3> points;
        const char *report;
    };
    const Points pointCases[] = {
        {"one point", {ZkVector3(0, 0, 0)}, "must be at least 2"},
        {"repeated", {ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(1, 0, 0)}, "must be distinct"},
        {"NaN", {ZkVector3(0, 0, 0), ZkVector3(kNaN, 0, 0)}, "must be finite"},
        {"huge", {ZkVector3(0, 0, 0), ZkVector3(1e300, 0, 0)}, "must be finite"},
    };
    for (const Points &c : pointCases) {
        SCOPED_TRACE(c.what);
        Zk::ZkArray<ZkVector3> points;
        for (const ZkVector3 &v : c.points)
            points.push_back(v);
        Capture capture;
        ZkCable *cable = new ZkCable("bad", points, 1.0, 10);
        EXPECT_TRUE(capture.hasReport(c.report));
        EXPECT_EQ(cable->getCablePartCount(0), 0);
        delete cable;
    }
}

TEST_F(CableConstruction, AccessorsOutsideTheCableAnswerNothing)
{
    ZkCable *cable = straight(4, 6);
    EXPECT_EQ(cable->getCablePart(1, 0), nullptr);
    EXPECT_EQ(cable->getCablePart(-1, 0), nullptr);
    EXPECT_EQ(cable->getCablePart(0, 4), nullptr);
    EXPECT_EQ(cable->getCablePart(0, -1), nullptr);
    EXPECT_EQ(cable->getCableConstraint(0, 3), nullptr);
    EXPECT_EQ(cable->getCableLastPart(2), nullptr);
    EXPECT_EQ(cable->getCablePartCount(3), 0);
    EXPECT_EQ(cable->getLengthAtPart(1, 1), 0.0);
    EXPECT_EQ(cable->getLengthAtPart(0, 4), 0.0);
    // Reversed indices give 0 rather than a negative length.
    EXPECT_EQ(cable->getLengthBetweenPartIndex(0, 2, 1), 0.0);
    EXPECT_EQ(cable->getMass(1), 0.0);
    EXPECT_EQ(cable->getCurrentLargestSegmentLength(5), 0.0);
    // Seeded with 7 so the check shows the section is written.
    int section = 7;
    EXPECT_EQ(cable->getPartIndex(cable->getCablePart(0, 2), &section), 2);
    EXPECT_EQ(section, 0);
    Zk::ZkPart *stranger = new Zk::ZkPart(1.0);
    // A part not in the cable gives -1.
    EXPECT_EQ(cable->getPartIndex(stranger, &section), -1);
    {
        Capture capture;
        // A null out pointer is refused with -1 even for a part of the cable.
        EXPECT_EQ(cable->getPartIndex(cable->getCablePart(0, 1), nullptr), -1);
        EXPECT_TRUE(capture.hasReport("Invalid pointer"));
    }
    EXPECT_EQ(ZkCable::findFromName("rope"), cable);
    delete stranger;
    delete cable;
}

TEST_F(CableConstruction, FreezingAndSelfCollisionStates)
{
    ZkCable *cable = straight(4, 6);
    EXPECT_EQ(cable->getFreezeState(), Zk::ZkAssemblyBase::kFreezeNone);
    cable->getCablePart(0, 2)->freeze(true);
    // One frozen part out of four makes the cable mixed.
    EXPECT_EQ(cable->getFreezeState(), Zk::ZkAssemblyBase::kFreezeMixed);
    cable->freeze(true);
    EXPECT_EQ(cable->getFreezeState(), Zk::ZkAssemblyBase::kFreezeAll);
    cable->freeze(false);
    EXPECT_EQ(cable->getFreezeState(), Zk::ZkAssemblyBase::kFreezeNone);
    cable->setSelfCollide(Zk::ZkAssemblyBase::kSelfCollideMixed);
    // Asking for the mixed state leaves the stored state at disabled; only enabled is kept.
    EXPECT_EQ(cable->getStoredSelfCollide(), Zk::ZkAssemblyBase::kSelfCollideDisabled);
    cable->setSelfCollide(Zk::ZkAssemblyBase::kSelfCollideEnabled);
    EXPECT_EQ(cable->getStoredSelfCollide(), Zk::ZkAssemblyBase::kSelfCollideEnabled);
    // The reference frame of a tree holding the cable is its first part.
    EXPECT_EQ(cable->_referenceFrameCandidate(cable->getCablePart(0, 0)), cable->getCablePart(0, 0));
    // Any part other than the first is no candidate.
    EXPECT_EQ(cable->_referenceFrameCandidate(cable->getCablePart(0, 2)), nullptr);
    Zk::ZkAssembly *tree = new Zk::ZkAssembly();
    tree->addAssembly(cable);
    EXPECT_EQ(tree->getReferenceFrame(), cable->getCablePart(0, 0));
    delete tree;
}

// A tight coil whose turns lie on each other: with self-collision on, parts
// of neighbouring turns touch, while neighbouring parts of the chain, whose
// capsules overlap at every joint, never get a contact.
TEST_F(CableConstruction, SelfCollisionTouchesTheCoilButNoNeighbour)
{
    Zk::ZkArray<ZkVector3> points;
    // Each point turns 0.35 rad on a 0.5 m circle, about 18 points a turn, and drops 0.0033 m,
    // about 0.059 m a turn; 40 points make a little over two turns.
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        const double a = 0.35 * i;
        points.push_back(ZkVector3(0.5 * std::cos(a), 0.5 * std::sin(a), 1.0 - 0.0033 * i));
    }
    ZkCable *cable = new ZkCable("coil", points, 1.0, n);
    // Capsules of radius 0.04 are 0.08 thick, more than the 0.059 m between turns, so the turns
    // overlap; neighbouring points are about 0.17 m apart on the chord.
    cable->setCableGeometryType(ZkCableProperties::kGeometryCapsule, 0.04);
    cable->getCablePart(0, 0)->setControl(Zk::ZkEntity::kControlAnimated);
    ASSERT_TRUE(universe->addAssembly(cable));
    // Self-collision is turned on after the cable is in the universe.
    cable->setSelfCollide(Zk::ZkAssemblyBase::kSelfCollideEnabled);
    std::set<std::pair<int, int>> touching;
    // Contacts are gathered over ten steps, from every part of the section.
    for (int s = 0; s < 10; ++s) {
        step();
        for (int i = 0; i < n; ++i) {
            Zk::ZkPart *part = cable->getCablePart(0, i);
            for (Zk::ZkPart::DynamicsContactIterator it = part->dynamicsContactBegin(); it != part->dynamicsContactEnd();
                 ++it) {
                Zk::ZkPart *a = nullptr, *b = nullptr;
                (*it)->getPartPair(&a, &b);
                int sa = 0, sb = 0;
                // Contacts with anything outside the cable give index -1 and are dropped.
                const int ia = cable->getPartIndex(a, &sa), ib = cable->getPartIndex(b, &sb);
                if (ia >= 0 && ib >= 0)
                    touching.insert(std::make_pair(std::min(ia, ib), std::max(ia, ib)));
            }
        }
    }
    EXPECT_FALSE(touching.empty());
    for (const std::pair<int, int> &t : touching)
        EXPECT_GE(t.second - t.first, 2) << t.first << " touches " << t.second;
}

} // namespace test_cable_construction
