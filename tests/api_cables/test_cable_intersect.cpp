// The cable's intersect subscriber stepped through the frame: a resting part
// touched by a moving body wakes, a listed winch does not touch the first
// stretch of the cable, a touched segment is split at the post-step, and
// shallow contacts at the culling index are dropped. A test subscriber in
// front of the cable's writes the contact indices and penetrations that
// the pair tests would give elsewhere; one behind it reads what the cable's
// left enabled.

#include <climits>
#include <cmath>
#include <map>

#include "api/cables/zkcableintersectsub.h"
#include "api/collision/zkbox.h"
#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zksphere.h"
#include "api_cables/cable_fixture.h"

namespace test_cable_intersect {

using cable_fixture::CableScene;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkEntity;
using Zk::ZkPart;
using Zk::ZkVector3;

bool ofCable(const Zk::ZkCollisionGeometry *g, const ZkCable *cable)
{
    return g && g->getEntity() && g->getEntity()->getAssembly() == cable;
}

// Gives the contacts of the target part (every cable part when null) the
// contact index on the cable's side, other cable parts index 7, and every
// contact of such a pair the penetration (unless NaN).
struct Rewriter : Zk::ZkUniverse::IntersectSubscriber {
    ZkCable *cable = nullptr;
    const ZkPart *target = nullptr;
    int index = 0;
    double penetration = NAN;

    void notifyDisjoint(Zk::ZkUniverse::eIntersectEventType, Zk::ZkIntersectResult *) override {}
    void notifyIntersect(Zk::ZkUniverse::eIntersectEventType, Zk::ZkIntersectResult *result,
                         Zk::ZkDynamicsResponseInput *) override
    {
        if (!result || !result->isPairTouching())
            return;
        Zk::ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
        result->getCollisionGeometryPair(&g1, &g2);
        const bool c1 = ofCable(g1, cable), c2 = ofCable(g2, cable);
        if (!c1 && !c2)
            return;
        auto indexFor = [this](const Zk::ZkCollisionGeometry *g) {
            return !target || g->getEntity() == target ? index : 7;
        };
        for (auto it = result->collisionContactBegin(); it != result->collisionContactEnd(); ++it) {
            Zk::ZkCollisionContact contact = *it;
            LokcContact *raw = contact.getLokcContact();
            if (c1)
                raw->index1 = indexFor(g1);
            if (c2)
                raw->index2 = indexFor(g2);
            if (!std::isnan(penetration))
                contact.setPenetration(penetration);
        }
    }
};

// Counts, per entity, the enabled and the disabled dynamics contacts of its
// touching pairs.
struct Observer : Zk::ZkUniverse::IntersectSubscriber {
    struct Count {
        int enabled = 0, disabled = 0;
    };
    std::map<const ZkEntity *, Count> seen;

    void notifyDisjoint(Zk::ZkUniverse::eIntersectEventType, Zk::ZkIntersectResult *) override {}
    void notifyIntersect(Zk::ZkUniverse::eIntersectEventType, Zk::ZkIntersectResult *result,
                         Zk::ZkDynamicsResponseInput *input) override
    {
        if (!result || !result->isPairTouching() || !input)
            return;
        Zk::ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
        result->getCollisionGeometryPair(&g1, &g2);
        auto *contacts = static_cast<Zk::ZkDynamicsContactInput *>(input);
        for (auto it = contacts->dynamicsContactBegin(); it != contacts->dynamicsContactEnd(); ++it)
            for (const Zk::ZkCollisionGeometry *g : {g1, g2})
                if (g) {
                    Count &c = seen[g->getEntity()];
                    ((*it)->isEnabled() ? c.enabled : c.disabled) += 1;
                }
    }
    Count of(const ZkEntity *e) const
    {
        auto it = seen.find(e);
        return it == seen.end() ? Count() : it->second;
    }
};

// A floating cable of 11 parts one metre apart along x from the origin,
// radius 0.1, its level of detail on but testing only when forced, and the
// two test subscribers around the cable's.
struct CableIntersect : CableScene {
    ZkCable *cable = nullptr;
    Rewriter rewriter;
    Observer observer;

    ZkCable *make(ZkCableProperties::CableGeometryType type = ZkCableProperties::kGeometryCapsule)
    {
        universe->setGravity(0, 0, 0);
        cable = new ZkCable("rope", 1.0, type, 0.1, 0.5, 2.0, 10.0, 11, ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), 20,
                            false);
        ZkCableProperties *p = cable->getProperties();
        p->setSleepTestEnabled(false);
        p->setLODTestFrameCount(1000000, 1000000);
        // Nothing is culled for depth unless a test asks.
        p->setContactCullingMaxPenetration(-1);
        universe->addAssembly(cable);
        rewriter.cable = cable;
        listen(&rewriter, 0);
        listen(&observer, 1000);
        return cable;
    }
    void listen(Zk::ZkUniverse::IntersectSubscriber *s, unsigned priority)
    {
        for (auto event : {Zk::kIntersectNewTouching, Zk::kIntersectStillTouching})
            universe->addIntersectSubscriber(Zk::ZkUniverse::kResponsePart, Zk::ZkUniverse::kResponsePart, event, s,
                                             priority);
    }
    void TearDown() override
    {
        for (Zk::ZkUniverse::IntersectSubscriber *s : {static_cast<Zk::ZkUniverse::IntersectSubscriber *>(&rewriter),
                                                       static_cast<Zk::ZkUniverse::IntersectSubscriber *>(&observer)})
            for (auto event : {Zk::kIntersectNewTouching, Zk::kIntersectStillTouching})
                universe->removeIntersectSubscriber(Zk::ZkUniverse::kResponsePart, Zk::ZkUniverse::kResponsePart,
                                                    event, s);
        CableScene::TearDown();
    }
    ZkPart *body(Zk::ZkGeometry *shape, const ZkVector3 &at, ZkEntity::EntityControlTypeEnum control)
    {
        ZkPart *p = new ZkPart(1.0);
        p->addGeometry(shape, static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1);
        p->setPosition(at.data());
        universe->addEntity(p);
        p->setControl(control);
        return p;
    }
    // A ball of radius 0.2 sinking 0.05 into the capsule of part i, in the
    // middle of segment i - 1 (part 0: at its origin, from below).
    ZkPart *ballOn(int i, ZkEntity::EntityControlTypeEnum control = ZkEntity::kControlDynamic)
    {
        const ZkVector3 at = i == 0 ? ZkVector3(0, 0, -0.25) : ZkVector3(i - 0.5, 0, 0.25);
        return body(new Zk::ZkSphere(0.2), at, control);
    }
};

TEST_F(CableIntersect, RestingPartWakesOnlyWhenTouchedByAMovingBody)
{
    struct Case {
        ZkEntity::EntityControlTypeEnum other;
        int expected;
    } cases[] = {{ZkEntity::kControlDynamic, ZkEntity::kControlDynamic},
                 {ZkEntity::kControlAnimated, ZkEntity::kControlAnimated}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.other);
        make();
        ZkPart *part = cable->getCablePart(0, 5);
        part->setControl(ZkEntity::kControlAnimated);
        ballOn(5, c.other);
        step();
        EXPECT_EQ(part->getControl(), c.expected);
        TearDown();
        SetUp();
        observer.seen.clear();
    }
}

TEST_F(CableIntersect, ListedWinchDoesNotTouchTheCableNearerThanTheCullingLength)
{
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        make();
        // A box over parts 1 to 4, sinking 0.05 into their capsules.
        ZkPart *winch = body(new Zk::ZkBox(2.8, 0.6, 0.4), ZkVector3(2.0, 0, 0.25), ZkEntity::kControlAnimated);
        ZkCableProperties *p = cable->getProperties();
        p->setForceSubdivisionOnContact(false);
        p->setCullingLength(2.0);
        if (listed)
            p->addCollisionGeometryToBeCulledWithinLength(winch->getCollisionGeometry(0));
        step();
        // Part i lies i metres from the start; part 2 at exactly 2 keeps its contacts.
        for (int i = 1; i <= 4; ++i) {
            SCOPED_TRACE(i);
            const Observer::Count n = observer.of(cable->getCablePart(0, i));
            ASSERT_GT(n.enabled + n.disabled, 0);
            if (listed && i < 2)
                EXPECT_EQ(n.enabled, 0);
            else
                EXPECT_EQ(n.disabled, 0);
        }
        // The listed geometry deleted leaves the list: a geometry made later
        // at its address is not culled for it.
        universe->removeEntity(winch);
        delete winch;
        EXPECT_TRUE(p->getIntersectSubscriber().mGeometriesCulledWithinLength.empty());
        step(3);
        TearDown();
        SetUp();
        observer.seen.clear();
    }
}

TEST_F(CableIntersect, TouchedSegmentIsSplitAtThePostStepButNeverBehindPartZero)
{
    struct Case {
        const char *what;
        int part;
        int index;
        bool lod;
        bool onContact;
        int added;
    } cases[] = {
        {"index 0 on part 5", 5, 0, true, true, 1},   {"index 2", 5, 2, true, true, 0},
        {"part 0", 0, 0, true, true, 0},              {"level of detail off", 5, 0, false, true, 0},
        {"subdivision on contact off", 5, 0, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make();
        ZkCableProperties *p = cable->getProperties();
        if (!c.lod)
            p->setLODTestFrameCount(INT_MAX, INT_MAX);
        p->setForceSubdivisionOnContact(c.onContact);
        ZkPart *touched = cable->getCablePart(0, c.part);
        // Part 0's geometry is off; switched on, it is touched like the others.
        if (c.part == 0)
            touched->getCollisionGeometry(0)->setTemporaryDisabledStatus(Zk::ZkCollisionGeometry::kEnabled);
        rewriter.target = touched;
        rewriter.index = c.index;
        ballOn(c.part);
        step();
        EXPECT_GT(observer.of(touched).enabled, 0);
        EXPECT_EQ(cable->getCablePartCount(0), 11 + c.added);
        if (c.added) {
            // The new part sits between parts 4 and 5, in the touched segment.
            EXPECT_EQ(cable->getCablePart(0, 6), touched);
            EXPECT_NEAR(cable->getCablePart(0, 5)->getPosition()[0], 4.5, 0.01);
        }
        TearDown();
        SetUp();
        observer.seen.clear();
    }
}

TEST_F(CableIntersect, ShallowContactsAtTheCullingIndexAreDropped)
{
    struct Case {
        const char *what;
        int part;
        int index;
        double penetration;
        bool kept;
    } cases[] = {
        {"index 1, 0.005 deep", 5, 1, 0.005, false}, {"index 1, 0.02 deep", 5, 1, 0.02, true},
        {"index 0, 0.005 deep", 5, 0, 0.005, true},  {"last part, index 1, 0.005 deep", 10, 1, 0.005, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make();
        ZkCableProperties *p = cable->getProperties();
        p->setContactCullingIndex(1);
        p->setContactCullingMaxPenetration(0.01);
        p->setForceSubdivisionOnContact(false);
        ZkPart *touched = cable->getCablePart(0, c.part);
        rewriter.target = touched;
        rewriter.index = c.index;
        rewriter.penetration = c.penetration;
        ballOn(c.part);
        step();
        const Observer::Count n = observer.of(touched);
        ASSERT_GT(n.enabled + n.disabled, 0);
        EXPECT_EQ(n.enabled > 0, c.kept);
        EXPECT_EQ(n.disabled > 0, !c.kept);
        TearDown();
        SetUp();
        observer.seen.clear();
    }
}

TEST_F(CableIntersect, RegistrationFollowsTheCableFromUniverseToUniverse)
{
    auto listed = [](Zk::ZkUniverse *u, ZkCable *c) {
        Zk::ZkCableIntersectSub *s = &c->getProperties()->getIntersectSubscriber();
        const int a = u->getIntersectSubscriberPriority(Zk::ZkUniverse::kResponsePart, Zk::ZkUniverse::kResponsePart,
                                                        Zk::kIntersectNewTouching, s);
        const int b = u->getIntersectSubscriberPriority(Zk::ZkUniverse::kResponsePart, Zk::ZkUniverse::kResponsePart,
                                                        Zk::kIntersectStillTouching, s);
        EXPECT_EQ(a >= 0, b >= 0);
        return a >= 0;
    };
    // Capsules cull at index 1: registered as soon as the cable is in a universe.
    ZkCable *capsules = new ZkCable("capsules", 1.0, ZkCableProperties::kGeometryCapsule, 0.1, 0.5, 2.0, 10.0, 11,
                                    ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), 11, false);
    EXPECT_FALSE(listed(universe, capsules));
    universe->addAssembly(capsules);
    EXPECT_TRUE(listed(universe, capsules));
    Zk::ZkUniverse *other = new Zk::ZkUniverse();
    universe->removeAssembly(capsules);
    other->addAssembly(capsules);
    EXPECT_FALSE(listed(universe, capsules));
    EXPECT_TRUE(listed(other, capsules));
    delete other;

    // Spheres cull nothing: registered once a geometry is listed.
    ZkCable *spheres = new ZkCable("spheres", 1.0, ZkCableProperties::kGeometrySphere, 0.1, 0.5, 2.0, 10.0, 11,
                                   ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), 11, false);
    universe->addAssembly(spheres);
    EXPECT_FALSE(listed(universe, spheres));
    ZkPart *winch = body(new Zk::ZkSphere(1.0), ZkVector3(0, 5, 0), ZkEntity::kControlAnimated);
    spheres->getProperties()->addCollisionGeometryToBeCulledWithinLength(winch->getCollisionGeometry(0));
    EXPECT_TRUE(listed(universe, spheres));
    // The cable deleted first stops watching the winch (deleted with the
    // universe; the debug configuration's sanitizers check nothing hears it).
    universe->removeAssembly(spheres);
    delete spheres;
}

// The parts' id given before parts and geometries are made: a new
// geometry type and a part made from the reserve carry it too, so the
// subscriber keeps knowing every part.
TEST_F(CableIntersect, PartsMadeAfterTheIdWasSetCarryIt)
{
    ZkCable *c = new ZkCable("rope", 1.0, ZkCableProperties::kGeometryCapsule, 0.1, 0.5, 4.0, 10.0, 11,
                             ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), 11, false);
    universe->addAssembly(c);
    const Zk::ZkSequentialID id("cable parts of a test");
    c->setPartsInternalID(id);
    c->getProperties()->addPoolReserve(2);
    ASSERT_TRUE(c->insertPartAt(5));
    c->setCableGeometryType(ZkCableProperties::kGeometryComposite, 0.1);
    c->setCableGeometryType(ZkCableProperties::kGeometrySphere, 0.1);
    c->setCableGeometryType(ZkCableProperties::kGeometryCapsule, 0.1);
    ASSERT_EQ(c->getCablePartCount(0), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(c->getCablePart(0, i)->getCollisionGeometryCount(), 0);
        EXPECT_TRUE(c->getCablePart(0, i)->getCollisionGeometry(0)->getInternalID() == id);
    }
}

} // namespace test_cable_intersect
