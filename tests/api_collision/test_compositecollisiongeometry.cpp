// Composite collision geometries: their children, their mass and their
// contacts in a universe.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontactinput.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkintersectfilter.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "bridge_scene.h"
#include "kcd/src/frame/kcdcompositemodel.h"

namespace test_compositecollisiongeometry {

using namespace Zk;
using bridge_scene::Messages;

// Warning text for a composite asked to take itself, directly or by being added into one of its
// own children; Messages::count looks for this text in the warnings, so it has to match the
// library's wording.
const char *const kSelf = "cannot add a composite to itself";
const char *const kAlreadyAdded = "cannot add a collision geometry alrady added";

// A frame with one universe under gravity (0, 0, -9.81), time step 0.01 s.
struct CompositeScene : ::testing::Test {
    // Set by SetUp and used by the helpers below; null only before SetUp runs.
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = nullptr;

    void SetUp() override
    {
        frame = ZkFrame::instance();
        ZkFrameRegisterAllInteractions(frame);
        frame->setTimeStep(0.01);
        universe = new ZkUniverse();
        frame->addUniverse(universe);
        universe->setGravity(ZkVector3(0, 0, -9.81));
    }
    void TearDown() override { ZkFrame::release(); }

    // The new geometry is free (no parent, no entity) and offset by (x, y, z) from whatever later
    // holds it; a composite that takes it deletes it with itself.
    static ZkCollisionGeometry *at(ZkGeometry *shape, double x, double y, double z)
    {
        ZkCollisionGeometry *g = new ZkCollisionGeometry(shape);
        g->setRelativePosition(x, y, z);
        return g;
    }
    // A node-driven 10 x 10 x 1 m ground box whose top face is z = 0.
    ZkCollisionGeometry *ground()
    {
        // The part is never made dynamic, so the box stays where it is placed.
        ZkPart *part = new ZkPart();
        // Centring the 1 m thick box at z = -0.5 puts its top face at -0.5 + 0.5 = 0.
        const double p[3] = {0, 0, -0.5};
        part->setPosition(p);
        // A null material leaves the floor without one, which
        // PartRestsOnBothSpheresWithTheirMaterial relies on when it checks the floor's material
        // index.
        ZkCollisionGeometry *g = part->addGeometry(new ZkBox(10, 10, 1), nullptr, nullptr, 1.0);
        universe->addEntity(part);
        return g;
    }
    // A dynamic part at height z carrying composite c.
    ZkPart *dynamicPart(ZkCompositeCollisionGeometry *c, double z)
    {
        ZkPart *part = new ZkPart();
        // The control is set before the part joins the universe, so gravity moves it from the
        // first step.
        part->setControl(ZkEntity::kControlDynamic);
        const double p[3] = {0, 0, z};
        part->setPosition(p);
        // The composite's children take this part as their entity (checked in
        // RemovingTheLastChildThroughThePartDisablesTheComposite).
        part->addCollisionGeometry(c);
        universe->addEntity(part);
        return part;
    }
    // Two spheres of radius 0.25 m at x = -0.5 and x = +0.5.
    static ZkCompositeCollisionGeometry *twoSpheres(ZkCollisionGeometry **left, ZkCollisionGeometry **right)
    {
        // Centres 1 m apart with radius 0.25 leave a 0.5 m gap, so each sphere's contacts stay
        // near its own x and countNear's 0.05 m window can tell them apart.
        ZkCompositeCollisionGeometry *c = new ZkCompositeCollisionGeometry();
        *left = at(new ZkSphere(0.25), -0.5, 0, 0);
        *right = at(new ZkSphere(0.25), 0.5, 0, 0);
        c->addCollisionGeometry(*left);
        c->addCollisionGeometry(*right);
        return c;
    }
    void step(int n)
    {
        // Each step advances 0.01 s, so step(150) simulates 1.5 s.
        for (int i = 0; i < n; ++i)
            frame->step();
    }
    // The x coordinates of the dynamics contacts of a pair.
    std::vector<double> contactXs(const ZkCollisionGeometry *a, const ZkCollisionGeometry *b) const
    {
        // Reads the contacts the universe holds for the pair after the last step; with no contact
        // the vector is empty.
        std::vector<double> xs;
        const ZkDynamicsContactInput input = universe->getDynamicsContactInputOnPair(a, b);
        for (auto it = input.dynamicsContactBegin(); it != input.dynamicsContactEnd(); ++it)
            xs.push_back((*it)->getPosition()[0]);
        return xs;
    }
    static int countNear(const std::vector<double> &xs, double x)
    {
        int n = 0;
        // The bool converts to 0 or 1; for example xs {-0.49, 0.51, 0.52} with x = 0.5 gives 2,
        // since 0.01 and 0.02 are under 0.05.
        for (double v : xs)
            n += std::fabs(v - x) < 0.05;
        return n;
    }
};

TEST_F(CompositeScene, DefaultsAndRoomThatGrows)
{
    ZkCompositeCollisionGeometry c;
    EXPECT_EQ(c.getRequestID(), 5);
    // Room for 4 elements at first; adding a fifth child must grow it, which the check after the
    // loop confirms.
    EXPECT_EQ(LokcCompositeModelGetElementMaxCount(c.getLokcModel()), 4);
    EXPECT_EQ(c.getCollisionGeometryCount(), 0);
    ZkTransform relative;
    ASSERT_TRUE(c.getRelativeTransform(&relative));
    EXPECT_TRUE(relative.isIdentity(0.0));
    // Preset to ones so the zeros below show getCOM wrote every coordinate.
    double com[3] = {1, 1, 1};
    c.getCOM(com);
    EXPECT_EQ(com[0], 0.0);
    EXPECT_EQ(com[1], 0.0);
    EXPECT_EQ(com[2], 0.0);
    EXPECT_EQ(c.getRelativeDensity(), 1.0);
    EXPECT_EQ(c.getGeometry(), nullptr);
    EXPECT_EQ(c.getLokcGeometry(), nullptr);
    EXPECT_EQ(c.getMaterial(), nullptr);
    EXPECT_EQ(c.getMaterial(0), nullptr);
    EXPECT_STREQ(c.getClassName(), "ZkCompositeCollisionGeometry");
    EXPECT_TRUE(c.isOfClassType(ZkCollisionGeometry::getStaticClassType()));

    // Never added anywhere, so it serves as a geometry that is not a child.
    ZkCollisionGeometry free(new ZkBox(1, 1, 1));
    EXPECT_EQ(free.getParent(), nullptr);

    ZkCollisionGeometry *children[5];
    // Children at x = 0 to 4; each add makes c their parent and keeps insertion order for
    // getCollisionGeometry.
    for (int i = 0; i < 5; ++i) {
        children[i] = at(new ZkBox(1, 1, 1), i, 0, 0);
        c.addCollisionGeometry(children[i]);
    }
    ASSERT_EQ(c.getCollisionGeometryCount(), 5);
    EXPECT_GE(LokcCompositeModelGetElementMaxCount(c.getLokcModel()), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.getCollisionGeometry(i), children[i]);
        EXPECT_EQ(children[i]->getParent(), &c);
        EXPECT_TRUE(c.containCollisionGeometry(children[i]));
    }
    // Indices outside [0, count) name no child and remove nothing.
    EXPECT_EQ(c.getCollisionGeometry(-1), nullptr);
    EXPECT_EQ(c.getCollisionGeometry(5), nullptr);
    c.removeCollisionGeometry(5);
    c.removeCollisionGeometry(-1);
    EXPECT_EQ(c.getCollisionGeometryCount(), 5);
    EXPECT_FALSE(c.removeCollisionGeometry(&free));
    EXPECT_FALSE(c.containCollisionGeometry(&free));

    // A removed child is free again and the caller's.
    EXPECT_TRUE(c.removeCollisionGeometry(children[2]));
    EXPECT_EQ(c.getCollisionGeometryCount(), 4);
    EXPECT_EQ(children[2]->getParent(), nullptr);
    EXPECT_EQ(c.getCollisionGeometry(2), children[3]);
    // The composite no longer deletes the removed child, so the test does; the other four go with
    // c at the end of the scope.
    delete children[2];
}

// Each refused add gives exactly one warning and leaves every composite, parent and entity as it
// was.
TEST_F(CompositeScene, MisplacedChildrenWarnAndChangeNothing)
{
    ZkCompositeCollisionGeometry a, b;
    ZkCollisionGeometry *child = at(new ZkBox(1, 1, 1), 0, 0, 0);
    a.addCollisionGeometry(child);
    // inner is a child of a, so adding a into inner would close a loop and is refused with kSelf.
    ZkCompositeCollisionGeometry *inner = new ZkCompositeCollisionGeometry();
    a.addCollisionGeometry(inner);
    ZkPart *part = new ZkPart();
    // held already belongs to part, so adding it to a composite counts as a second add.
    ZkCollisionGeometry *held = part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);

    struct Case {
        ZkCompositeCollisionGeometry *into;
        ZkCollisionGeometry *child;
        const char *warning;
    };
    const Case cases[] = {
        {&a, child, kAlreadyAdded},     // a second time
        {&b, child, kAlreadyAdded},     // another composite's child
        {&a, held, kAlreadyAdded},      // an entity's geometry
        {&a, &a, kSelf},                // itself
        {inner, &a, kSelf},             // into its own child
        {&a, nullptr, "null collision geometry"},
    };
    // A fresh Messages per case holds only that call's warnings; the warning text printed on
    // failure names the case.
    for (const Case &k : cases) {
        Messages messages;
        k.into->addCollisionGeometry(k.child);
        EXPECT_EQ(messages.warnings.size(), 1u) << k.warning;
        EXPECT_EQ(Messages::count(messages.warnings, k.warning), 1) << k.warning;
    }
    // a keeps child and inner, and b and inner stay empty after all six refusals.
    EXPECT_EQ(a.getCollisionGeometryCount(), 2);
    EXPECT_EQ(b.getCollisionGeometryCount(), 0);
    EXPECT_EQ(inner->getCollisionGeometryCount(), 0);
    EXPECT_EQ(child->getParent(), &a);
    EXPECT_EQ(held->getEntity(), part);
    EXPECT_EQ(held->getParent(), nullptr);
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(inner->getParent(), &a);

    // A child taken by a part leaves its composite.
    part->addCollisionGeometry(child);
    EXPECT_EQ(child->getEntity(), part);
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(a.getCollisionGeometryCount(), 1);
    delete part;
}

// A child that records the order of deletions.
struct OrderedChild : ZkCollisionGeometry {
    OrderedChild(int id, std::vector<int> *order) : ZkCollisionGeometry(new ZkBox(1, 1, 1)), mId(id), mOrder(order) {}
    ~OrderedChild() override { mOrder->push_back(mId); }
    int mId;
    std::vector<int> *mOrder;
};

TEST_F(CompositeScene, DeletionDeletesChildrenLastFirst)
{
    std::vector<int> order;
    ZkCompositeCollisionGeometry *c = new ZkCompositeCollisionGeometry(2);
    for (int i = 0; i < 3; ++i)
        c->addCollisionGeometry(new OrderedChild(i, &order));
    // Deleting the composite deletes its children, last added first, so ids 0, 1, 2 come back as
    // 2, 1, 0.
    delete c;
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST_F(CompositeScene, ChildrenOfACompositeThatOutlivesTheFrameGoWithTheFrame)
{
    std::vector<int> order;
    ZkCompositeCollisionGeometry *c = new ZkCompositeCollisionGeometry();
    for (int i = 0; i < 2; ++i)
        c->addCollisionGeometry(new OrderedChild(i, &order));
    // Releasing the frame deletes the children of a composite that is still alive, last first, and
    // empties it, so the test deletes only the composite afterwards.
    ZkFrame::release();
    EXPECT_EQ(order, (std::vector<int>{1, 0}));
    EXPECT_EQ(c->getCollisionGeometryCount(), 0);
    delete c;
}

TEST_F(CompositeScene, DeletionStillHeldIsFatalAndLeavesNoPointerBehind)
{
    Messages messages;
    // A child deleted directly: its composite lets go of it.
    ZkCompositeCollisionGeometry c;
    ZkCollisionGeometry *child = at(new ZkBox(1, 1, 1), 0, 0, 0);
    c.addCollisionGeometry(child);
    // Deleting a child still held is reported as fatal, but the composite drops its pointer so its
    // own destructor does not reach the deleted child.
    delete child;
    EXPECT_EQ(Messages::count(messages.fatals, "still in a ZkCompositeGeometry"), 1);
    EXPECT_EQ(c.getCollisionGeometryCount(), 0);

    // A composite deleted while its part holds it: the part lets go of it.
    ZkPart *part = new ZkPart();
    universe->addEntity(part);
    ZkCompositeCollisionGeometry *held = new ZkCompositeCollisionGeometry();
    held->addCollisionGeometry(at(new ZkBox(1, 1, 1), 0, 0, 0));
    part->addCollisionGeometry(held);
    // The part drops the deleted composite from its list; the two steps after show the universe
    // goes on without it.
    delete held;
    EXPECT_EQ(Messages::count(messages.fatals, "ZkCompositeCollisionGeometry::~ZkCompositeCollisionGeometry: cannot "
                                               "delete a collision geometry still in a ZkEntity"),
              1);
    EXPECT_EQ(part->getCollisionGeometryCount(), 0);
    step(2);
}

TEST_F(CompositeScene, ReplaceGeometryIsFatal)
{
    Messages messages;
    ZkCompositeCollisionGeometry c;
    ZkBox *box = new ZkBox(1, 1, 1);
    // The extra reference keeps the box alive through the refused call, and unref balances it
    // afterwards.
    box->ref();
    c.replaceGeometry(box);
    box->unref();
    EXPECT_EQ(Messages::count(messages.fatals, "composite doesn't accept geometry"), 1);
    EXPECT_EQ(c.getGeometry(), nullptr);
}

TEST_F(CompositeScene, SettingsReachEveryChildAndCloneCopiesThem)
{
    ZkMaterial *rubber = frame->getMaterialTable()->registerMaterial("composite rubber");
    ZkCompositeCollisionGeometry c;
    ZkCollisionGeometry *box = at(new ZkBox(1, 2, 3), 1, 0, 0);
    ZkCollisionGeometry *sphere = at(new ZkSphere(0.5), 0, -1, 0);
    c.addCollisionGeometry(box);
    c.addCollisionGeometry(sphere);
    // The composite forwards material, density and fluid data to each child and keeps none itself
    // (the null checks after), while the relative position stays on the composite.
    c.setMaterial(rubber);
    EXPECT_TRUE(c.setRelativeDensity(2.5));
    c.setRelativePosition(0, 0, 4);
    const double drag[3] = {2, 2, 3}, centre[3] = {0, 0, 0.1};
    c.setFluidInteractionData(centre, drag, 0.5, 0.2);
    EXPECT_EQ(c.getFluidInteractionData(), nullptr);
    EXPECT_EQ(c.getMaterial(), nullptr);
    for (ZkCollisionGeometry *g : {box, sphere}) {
        EXPECT_EQ(g->getMaterial(), rubber);
        EXPECT_EQ(g->getRelativeDensity(), 2.5);
        ASSERT_NE(g->getFluidInteractionData(), nullptr);
        EXPECT_EQ(g->getFluidInteractionData()->mBuoyancyScale, 0.5);
    }

    // The copy gets new children that share each original child's shape object and carry its
    // material, density and relative transform.
    ZkCompositeCollisionGeometry *copy = static_cast<ZkCompositeCollisionGeometry *>(c.clone(false));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isOfExactClassType(ZkCompositeCollisionGeometry::getStaticClassType()));
    ASSERT_EQ(copy->getCollisionGeometryCount(), 2);
    ZkTransform a, b;
    c.getRelativeTransform(&a);
    copy->getRelativeTransform(&b);
    EXPECT_TRUE(a == b);
    for (int i = 0; i < 2; ++i) {
        ZkCollisionGeometry *mine = c.getCollisionGeometry(i);
        ZkCollisionGeometry *theirs = copy->getCollisionGeometry(i);
        EXPECT_NE(mine, theirs);
        EXPECT_EQ(theirs->getParent(), copy);
        EXPECT_EQ(theirs->getGeometry(), mine->getGeometry());
        EXPECT_EQ(theirs->getMaterial(), rubber);
        EXPECT_EQ(theirs->getRelativeDensity(), 2.5);
        mine->getRelativeTransform(&a);
        theirs->getRelativeTransform(&b);
        EXPECT_TRUE(a == b);
    }
    // c lives on the stack and goes at the end of the scope; the heap copy is deleted here.
    delete copy;
}

TEST_F(CompositeScene, TwoBoxesGiveTheirPartTheAnalyticMass)
{
    // Two unit-density 2 x 2 x 2 boxes at x = -2 and x = +2: mass 2 x 8;
    // Ixx = 2 (8/12)(4 + 4) = 32/3, Iyy = Izz = 2 ((8/12)(4 + 4) + 8 x 2^2) = 224/3.
    ZkCompositeCollisionGeometry *c = new ZkCompositeCollisionGeometry();
    c->addCollisionGeometry(at(new ZkBox(2, 2, 2), -2, 0, 0));
    c->addCollisionGeometry(at(new ZkBox(2, 2, 2), 2, 0, 0));
    const double expected[3][3] = {{32.0 / 3, 0, 0}, {0, 224.0 / 3, 0}, {0, 0, 224.0 / 3}};

    double m = 0, I[3][3], com[3], v = 0;
    // With relative density 1 the mass equals the volume, 2 × 8 = 16, and the symmetric placement
    // puts the centre of mass at the origin.
    ASSERT_TRUE(c->computeMassPropertiesFromDensity(&m, I, com, &v));
    EXPECT_NEAR(m, 16, 1e-12);
    EXPECT_NEAR(v, 16, 1e-12);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(com[r], 0, 1e-12);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(I[r][k], expected[r][k], 1e-12) << r << k;
    }

    // The part takes its mass and inertia from the composite when it is added, with no ground
    // under it; values are read before any step.
    ZkPart *part = dynamicPart(c, 3);
    EXPECT_NEAR(part->getMass(), 16, 1e-12);
    part->getInertiaLocal(I);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(I[r][k], expected[r][k], 1e-12) << r << k;
}

TEST_F(CompositeScene, PartRestsOnBothSpheresWithTheirMaterial)
{
    ZkMaterial *rubber = frame->getMaterialTable()->registerMaterial("resting rubber");
    rubber->setRestitution(0.25);
    ZkCollisionGeometry *floor = ground();
    ZkCollisionGeometry *left, *right;
    ZkCompositeCollisionGeometry *c = twoSpheres(&left, &right);
    c->setMaterial(rubber);
    // Starting at z = 0.6 leaves a 0.35 m drop before the spheres touch, and 150 steps (1.5 s)
    // leave time to settle.
    ZkPart *part = dynamicPart(c, 0.6);
    step(150);

    // At rest on the floor: the spheres' centres one radius above z = 0
    // (within the contact tolerance, 1 mm), at rest within 1 cm/s.
    double v[3];
    part->getLinearVelocity(v);
    EXPECT_NEAR(part->getPosition()[2], 0.25, 2e-3);
    EXPECT_NEAR(v[2], 0, 1e-2);
    const std::vector<double> xs = contactXs(c, floor);
    EXPECT_GE(countNear(xs, -0.5), 1);
    EXPECT_GE(countNear(xs, 0.5), 1);
    // Every contact lies under one of the two sphere centres, and each sphere has at least one.
    EXPECT_EQ(countNear(xs, -0.5) + countNear(xs, 0.5), static_cast<int>(xs.size()));

    // The contacts carry the children's material with the floor's.
    const ZkContactMaterial *cm = frame->getMaterialTable()->getContactMaterial(rubber, floor->getMaterial());
    ASSERT_NE(cm, nullptr);
    const ZkDynamicsContactInput input = universe->getDynamicsContactInputOnPair(c, floor);
    for (auto it = input.dynamicsContactBegin(); it != input.dynamicsContactEnd(); ++it)
        EXPECT_EQ((*it)->getContactMaterial()->values.restitution, cm->getData()->values.restitution);
    // The default pair's restitution differs, so the equality above shows the contacts used
    // rubber's combination and not the default.
    EXPECT_NE(cm->getData()->values.restitution,
              frame->getMaterialTable()->getContactMaterial(0, 0)->getData()->values.restitution);

    // The pair test names the element that touches on the composite's side
    // (first), with its material, and the normal points from the floor
    // towards it.
    ZkIntersectResult result(16);
    frame->intersectPair(c, floor, &result);
    const LokcIntersectResult *r = result.getLokcIntersectResult();
    ASSERT_GE(r->contactCount, 2);
    ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
    result.getCollisionGeometryPair(&g1, &g2);
    ASSERT_EQ(g1, c);
    for (int i = 0; i < r->contactCount; ++i) {
        // Built from the raw contact and both models, the contact resolves the touching element to
        // the child geometry it came from.
        const ZkCollisionContact contact(&r->contacts[i], c->getLokcModel(), floor->getLokcModel());
        double p[3], n[3];
        contact.getPosition(p);
        contact.getNormal(n);
        // A contact at x < 0 belongs to the left sphere, one at x >= 0 to the right.
        EXPECT_EQ(contact.getCollisionGeometry1(), p[0] < 0 ? left : right);
        EXPECT_EQ(contact.getCollisionGeometry2(), floor);
        EXPECT_EQ(contact.getMaterial1(), rubber);
        EXPECT_NEAR(n[2], 1, 1e-9);
        // The floor has no material: its index is the default material's, 0,
        // as the bridge takes it.
        EXPECT_EQ(contact.getMaterial2(), nullptr);
        int i1 = -1, i2 = -1;
        contact.getMaterialIndices(&i1, &i2);
        EXPECT_EQ(i1, rubber->getIndex());
        EXPECT_EQ(i2, 0);
    }
}

// Refuses every pair of one geometry.
struct RefuseOne : ZkIntersectFilter {
    explicit RefuseOne(const ZkCollisionGeometry *g) : refused(g) {}
    bool isPairEnabled(ZkCollisionGeometry *a, ZkCollisionGeometry *b) override
    {
        ++asked;
        return a != refused && b != refused;
    }
    const ZkCollisionGeometry *refused;
    int asked = 0;
};

// One composite has its left sphere disabled, the other its left sphere filtered; in both the
// right sphere still touches the floor.
TEST_F(CompositeScene, DisabledOrFilteredChildGetsNoContactsItsSiblingDoes)
{
    ZkCollisionGeometry *floor = ground();
    ZkCollisionGeometry *l1, *r1, *l2, *r2;
    ZkCompositeCollisionGeometry *disabled = twoSpheres(&l1, &r1);
    ZkCompositeCollisionGeometry *filtered = twoSpheres(&l2, &r2);
    l1->setCollisionEnable(false);
    RefuseOne filter(l2);
    l2->setIntersectFilter(&filter);
    // At z = 0.24 the spheres start 1 cm into the floor, so a single step already gives contacts.
    ZkPart *p1 = dynamicPart(disabled, 0.24);
    ZkPart *p2 = dynamicPart(filtered, 0.24);
    const double y[3] = {0, 3, 0.24};
    // Moving the second part to y = 3 keeps the two composites far apart, so only the floor pairs
    // matter.
    p2->setPosition(y);
    step(1);

    EXPECT_EQ(l1->getTemporaryDisabledStatus(), ZkCollisionGeometry::kDisabledUnsorted);
    EXPECT_GT(filter.asked, 0);
    for (ZkCompositeCollisionGeometry *c : {disabled, filtered}) {
        const std::vector<double> xs = contactXs(c, floor);
        EXPECT_EQ(countNear(xs, -0.5), 0);
        EXPECT_GE(countNear(xs, 0.5), 1);
    }
    (void)p1;
}

// Taking the only child away through the part leaves the composite empty: it warns and disables
// itself, and the part still holds it.
TEST_F(CompositeScene, RemovingTheLastChildThroughThePartDisablesTheComposite)
{
    ZkCompositeCollisionGeometry *c = new ZkCompositeCollisionGeometry();
    ZkCollisionGeometry *only = at(new ZkSphere(0.5), 0, 0, 0);
    c->addCollisionGeometry(only);
    ZkPart *part = dynamicPart(c, 2);
    EXPECT_EQ(only->getEntity(), part);
    step(1);

    Messages messages;
    EXPECT_TRUE(part->removeCollisionGeometry(only));
    EXPECT_EQ(Messages::count(messages.warnings, "A ZkCompositeCollisionGeometry has 0 children and has been "
                                                 "disabled"),
              1);
    EXPECT_FALSE(c->getCollisionEnable());
    EXPECT_EQ(c->getCollisionGeometryCount(), 0);
    EXPECT_EQ(only->getEntity(), nullptr);
    EXPECT_EQ(only->getParent(), nullptr);
    // The count of 1 is the composite itself, still on the part after losing its last child.
    EXPECT_EQ(part->getCollisionGeometryCount(), 1);
    step(1);
    // No composite or entity holds the child any more, so the test deletes it.
    delete only;
}

} // namespace test_compositecollisiongeometry
