#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "composite_support.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdsphere.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_composite {

namespace {

using kcdtest::Composite;
using kcdtest::CompositeTest;
using kcdtest::Element;
using kcdtest::Message;
using kcdtest::MessageCapture;

TEST_F(CompositeTest, ElementsGrowTheArrayAndMoveDownOnRemoval)
{
    Composite c(2);
    Element a(LokcSphereCreate(1), 0, 0, 0), b(LokcSphereCreate(1), 1, 0, 0), d(LokcSphereCreate(1), 2, 0, 0);
    EXPECT_EQ(c.add(a), 1);
    EXPECT_EQ(c.add(b), 2);
    EXPECT_EQ(LokcCompositeModelGetElementMaxCount(c.model), 2);
    EXPECT_EQ(c.add(d), 3);
    EXPECT_EQ(LokcCompositeModelGetElementMaxCount(c.model), 4);
    EXPECT_EQ(a.model->mParent, c.model);
    EXPECT_EQ(a.model->mRefTM, c.tm);
    EXPECT_EQ(LokcCompositeModelGetElementTransform(c.model, 1), b.relative);

    EXPECT_EQ(LokcCompositeModelRemoveElement(c.model, 0), 2);
    EXPECT_EQ(LokcCompositeModelGetElement(c.model, 0), b.model);
    EXPECT_EQ(LokcCompositeModelGetElement(c.model, 1), d.model);
    EXPECT_EQ(a.model->mParent, nullptr);
    EXPECT_EQ(a.model->mRefTM, nullptr);
    EXPECT_EQ(a.model->mLinearVelocity, nullptr);
}

TEST_F(CompositeTest, AModelOverAFilledGeometryAdoptsItsElements)
{
    LokcGeometry *g = LokcCompositeCreate(1);
    Element a(LokcSphereCreate(1), 0, 0, 0);
    ASSERT_EQ(LokcCompositeAddElement(g, a.model, a.relative), 1);
    KaMatrix4 tm;
    kcdtest::identity(tm);
    LokcModel *model = LokcCompositeModelCreateFromGeometry(g);
    ASSERT_NE(model, nullptr);
    LokcModelSetTransformPtr(model, tm);
    EXPECT_EQ(a.model->mParent, model);
    EXPECT_TRUE(LokcModelIsComposite(model));
    KaVector3 linear = {1, 0, 0}, angular = {0, 0, 0};
    model->mSetVelocityPtrs(model, linear, angular); // the composite's setter reaches the element
    EXPECT_EQ(a.model->mLinearVelocity, linear);
    LokcModelDestroy(model); // with its composite geometry
}

TEST_F(CompositeTest, BoundingSphereEnclosesTheElementSpheres)
{
    struct Case {
        double r1, x1, r2, x2;
        double centre, radius;
    } cases[] = {
        {1, -1, 1, 1, 0, 2}, // side by side: the sphere through both far ends
        {3, 0, 1, 1, 0, 3},  // the second inside the first
        {1, 1, 3, 0, 0, 3},  // the first inside the second
        {1, 0, 1, 0, 0, 1},  // concentric
    };
    for (const Case &k : cases) {
        Composite c;
        Element a(LokcSphereCreate(k.r1), k.x1, 0, 0), b(LokcSphereCreate(k.r2), k.x2, 0, 0);
        c.add(a);
        c.add(b);
        LokcCompositeModelBuild(c.model);
        KaVector3 centre;
        KaReal radius;
        LokcGeometryGetBSphere(c.geometry(), centre, &radius);
        EXPECT_NEAR(centre[0], k.centre, 1e-12) << k.r1 << " " << k.x1;
        EXPECT_NEAR(centre[1], 0, 1e-12);
        EXPECT_NEAR(radius, k.radius, 1e-12) << k.r1 << " " << k.x1;
    }
}

TEST_F(CompositeTest, BoundsFollowNestedTransformsAndSkipDisabledElements)
{
    // outer at (10, 0, 0) holds inner at (0, 5, 0) holding a unit sphere at
    // (1, 0, 0), and a unit sphere of its own at the origin.
    Composite outer, inner;
    Element deep(LokcSphereCreate(1), 1, 0, 0), own(LokcSphereCreate(1), 0, 0, 0);
    inner.add(deep);
    outer.add(inner, 0, 5, 0);
    outer.add(own);
    outer.tm[12] = 10;
    KaVector3 min, max;
    LokcModelComputeAABB(outer.model, min, max);
    EXPECT_DOUBLE_EQ(deep.global[12], 11);
    EXPECT_DOUBLE_EQ(deep.global[13], 5);
    const double lo[3] = {9, -1, -1}, hi[3] = {12, 6, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(min[i], lo[i]);
        EXPECT_DOUBLE_EQ(max[i], hi[i]);
    }
    // The nested composite's cache holds its own elements' bounds.
    EXPECT_DOUBLE_EQ(inner.model->mBounds[0], 10);
    EXPECT_DOUBLE_EQ(inner.model->mBounds[2], 4);

    KaReal xy[4];
    LokcGeometryGetXYBounds(outer.geometry(), outer.tm, xy);
    EXPECT_DOUBLE_EQ(xy[0], 9);
    EXPECT_DOUBLE_EQ(xy[3], 6);

    // Every element at status 1: a box beyond everything.
    LokcModelSetTemporaryDisabledStatus(inner.model, 1);
    LokcModelSetTemporaryDisabledStatus(own.model, 1);
    LokcModelComputeAABB(outer.model, min, max);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(min[i], DBL_MAX);
        EXPECT_EQ(max[i], DBL_MAX);
    }
}

TEST_F(CompositeTest, NestedCompositesCarryVelocityPointersDown)
{
    Composite outer, inner;
    Element deep(LokcSphereCreate(1), 0, 0, 0), late(LokcSphereCreate(1), 0, 0, 0);
    inner.add(deep);
    outer.add(inner, 0, 0, 0);
    EXPECT_EQ(LokcCompositeModelSetVelocityPtrs(outer.model, outer.linear, outer.angular), 1);
    EXPECT_EQ(deep.model->mLinearVelocity, outer.linear);
    EXPECT_EQ(deep.model->mAngularVelocity, outer.angular);
    // An element added later takes the composite's pointers at once.
    outer.add(late);
    EXPECT_EQ(late.model->mLinearVelocity, outer.linear);
    EXPECT_EQ(LokcModelGetParent(deep.model), inner.model);
    EXPECT_EQ(LokcModelGetParent(inner.model), outer.model);
}

TEST_F(CompositeTest, SupportPointIsAPointOfTheFarthestElement)
{
    // Along (1, 1, 0) both spheres reach equally far; the component-wise
    // maximum of their supports, (1.707, 1.707, 0), would lie in neither.
    Composite c;
    Element a(LokcSphereCreate(1), 1, 0, 0), b(LokcSphereCreate(1), 0, 1, 0);
    c.add(a);
    c.add(b);
    const double h = std::sqrt(0.5);
    const KaVector3 direction = {h, h, 0};
    KaVector3 p;
    LokcGeometryGetExtremePoint(c.geometry(), c.tm, direction, p);
    EXPECT_NEAR(p[0], 1 + h, 1e-12);
    EXPECT_NEAR(p[1], h, 1e-12);

    const KaVector3 alongY = {0, 1, 0};
    LokcGeometryGetExtremePoint(c.geometry(), c.tm, alongY, p);
    EXPECT_NEAR(p[0], 0, 1e-12);
    EXPECT_NEAR(p[1], 2, 1e-12);
}

TEST_F(CompositeTest, MassPropertiesCombineTheElements)
{
    // Unit-density cubes of half extent 1 at x = -2 and x = 2: mass 16 about
    // the origin, inertia per unit mass 2/3 plus the parallel-axis 4 on y, z.
    Composite c;
    Element a(LokcBoxCreate(2, 2, 2), -2, 0, 0), b(LokcBoxCreate(2, 2, 2), 2, 0, 0);
    c.add(a);
    c.add(b);
    KaMatrix4 com;
    KaReal inertia[9], volume, mass;
    ASSERT_EQ(LokcCompositeGetMassProperties(c.geometry(), com, inertia, &volume, &mass), 1);
    const double expected[3] = {2.0 / 3, 2.0 / 3 + 4, 2.0 / 3 + 4};
    auto checkCombined = [&](const char *what, double scale) {
        EXPECT_NEAR(com[12], 0, 1e-12) << what;
        EXPECT_NEAR(volume, 16, 1e-12) << what;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(inertia[3 * i + j], i == j ? scale * expected[i] : 0, 1e-12) << what << i << j;
    };
    EXPECT_NEAR(mass, 16, 1e-12);
    checkCombined("composite", 1);

    LokcModel *models[2] = {a.model, b.model};
    ASSERT_EQ(LokcModelArrayGetMassProperties(models, 2, com, inertia, &volume, &mass), 1);
    EXPECT_NEAR(mass, 16, 1e-12);
    checkCombined("model array", 1);

    // The composite model: inertia times its mass.
    ASSERT_EQ(LokcModelGetMassProperties(c.model, com, inertia, &volume, &mass), 1);
    EXPECT_NEAR(mass, 16, 1e-12);
    checkCombined("model", 16);

    // A denser element moves the centre towards it: 8 x -2 + 24 x 2 over 32.
    LokcModelSetRelativeDensity(b.model, 3);
    LokcCompositeGetMassProperties(c.geometry(), com, inertia, &volume, &mass);
    EXPECT_NEAR(mass, 32, 1e-12);
    EXPECT_NEAR(com[12], 1, 1e-12);
}

TEST_F(CompositeTest, EmptyCompositeWeighsAsItsBuiltSphere)
{
    Composite c;
    LokcCompositeModelBuild(c.model);
    KaMatrix4 com;
    KaReal inertia[9], volume = -1, mass = -1;
    LokcCompositeGetMassProperties(c.geometry(), com, inertia, &volume, &mass);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(mass, 0);
    LokcModelArrayGetMassProperties(nullptr, 0, com, inertia, &volume, &mass);
    EXPECT_EQ(mass, 0);
}

TEST_F(CompositeTest, ACompositeContainingItselfIsRefused)
{
    MessageCapture capture;
    Composite outer, inner;
    EXPECT_EQ(LokcCompositeModelAddElement(outer.model, outer.model, outer.relative), 0);
    EXPECT_EQ(outer.model->mParent, nullptr);
    outer.add(inner, 0, 0, 0);
    // Through nesting: outer holds inner, so inner may not hold outer.
    EXPECT_EQ(LokcCompositeModelAddElement(inner.model, outer.model, outer.relative), 0);
    EXPECT_EQ(LokcCompositeModelGetElementCount(inner.model), 0);
    EXPECT_EQ(capture.count(Message::kWarning), 2u);
    // What was refused leaves nothing to recurse through.
    Element s(LokcSphereCreate(1), 0, 0, 0);
    inner.add(s);
    outer.computeBounds();
    LokcCompositeModelBuild(outer.model);
}

// LokcModelSetGeometry may not close a cycle: an element given its own
// composite, or a composite that holds it further down, is refused with a
// warning and keeps its geometry; the bounds walk still ends.
TEST_F(CompositeTest, AnElementGivenAGeometryThatHoldsItIsRefused)
{
    Composite outer(2), inner(2);
    Element s(LokcSphereCreate(1), 0, 0, 0), b(LokcSphereCreate(0.5), 1, 0, 0);
    inner.add(s);
    outer.add(inner, 2, 0, 0);
    outer.add(b);
    LokcGeometry *sphere = s.model->mGeometry;
    MessageCapture capture;
    struct Case {
        LokcModel *model;
        LokcGeometry *geometry;
    } cases[] = {
        {s.model, inner.geometry()},     // directly
        {s.model, outer.geometry()},     // through the nested composite
        {inner.model, outer.geometry()}, // a nested composite given its parent's
        {inner.model, inner.geometry()}, // its own again: unchanged, allowed
    };
    for (const Case &c : cases) {
        LokcGeometry *before = c.model->mGeometry;
        capture.clear();
        LokcModelSetGeometry(c.model, c.geometry);
        if (c.geometry == before) {
            EXPECT_TRUE(capture.all().empty());
            continue;
        }
        EXPECT_EQ(capture.only().text,
                  "Lokc: LokcModelSetGeometry: the geometry holds the model it would be given to; refused.\n");
        EXPECT_EQ(capture.only().kind, Message::kWarning);
        EXPECT_EQ(c.model->mGeometry, before);
    }
    EXPECT_EQ(s.model->mGeometry, sphere);
    // Any other geometry is taken, a composite that does not hold it too.
    Composite other(1);
    capture.clear();
    LokcModelSetGeometry(b.model, other.geometry());
    EXPECT_EQ(b.model->mGeometry, other.geometry());
    LokcModelSetGeometry(b.model, nullptr);
    EXPECT_EQ(b.model->mGeometry, nullptr);
    LokcModelSetGeometry(b.model, b.geometry.get());
    EXPECT_TRUE(capture.all().empty());
    outer.computeBounds();
}

// A composite model destroyed while still in a space leaves it (warning 38)
// and goes with its composite geometry; its elements stay.
TEST_F(CompositeTest, ACompositeDestroyedInItsSpaceLeavesItAndGoesWithItsGeometry)
{
    LokcSpace space = LokcAxisSortCreate(7, 4, 4, 0);
    ASSERT_NE(space, nullptr);
    Element s(LokcSphereCreate(1), 0, 0, 0);
    std::unique_ptr<Composite> c(new Composite);
    c->add(s);
    ASSERT_EQ(LokcSpaceInsertModel(space, c->model), 1);
    LokcSpaceEndChanges(space);
    const int used = LokPoolGetUsedCount(&gLokcFramework->modelPool);
    MessageCapture capture;
    LokcModelDestroy(c->model);
    c->model = nullptr;
    EXPECT_EQ(capture.only().text, "Lokc: LokcModelDestroy: model being destroyed while still in an LokcSpace.\n");
    EXPECT_EQ(LokPoolGetUsedCount(&gLokcFramework->modelPool), used - 1);
    EXPECT_EQ(LokcSpaceGetModelCount(space), 0);
    LokcSpaceEndChanges(space);
    LokcSpaceBeginChanges(space);
    LokcSpaceDestroy(space);
}

// A composite destroyed before its elements lets go of them as removal does:
// no element keeps the record (which the next composite made takes from the
// pool), a reference transform or the composite's velocities; a nested
// composite keeps its own elements.
TEST_F(CompositeTest, ElementsOutliveTheirDestroyedComposite)
{
    Element s(LokcSphereCreate(1), 0, 0, 0), deep(LokcSphereCreate(1), 1, 0, 0), other(LokcSphereCreate(1), 0, 0, 0);
    Composite inner;
    inner.add(deep);
    std::unique_ptr<Composite> c(new Composite);
    c->add(s);
    c->add(inner, 0, 5, 0);
    LokcCompositeModelSetVelocityPtrs(c->model, c->linear, c->angular);
    ASSERT_EQ(deep.model->mLinearVelocity, c->linear);
    LokcModel *freed = c->model;
    LokcModelDestroy(c->model);
    c->model = nullptr;
    for (LokcModel *element : {s.model, inner.model}) {
        EXPECT_EQ(element->mParent, nullptr);
        EXPECT_EQ(element->mRefTM, nullptr);
        EXPECT_EQ(element->mLinearVelocity, nullptr);
        EXPECT_EQ(element->mAngularVelocity, nullptr);
    }
    EXPECT_EQ(deep.model->mParent, inner.model);
    EXPECT_EQ(deep.model->mLinearVelocity, nullptr);
    Composite next;
    EXPECT_EQ(next.model, freed); // the pool hands the record on
    EXPECT_EQ(LokcModelGetParent(s.model), nullptr);
    EXPECT_EQ(LokcCompositeModelGetElementCount(next.model), 0);
    // The other way round: an element destroyed first leaves its composite.
    Element gone(LokcSphereCreate(1), 0, 0, 0);
    next.add(gone);
    next.add(inner, 0, 0, 0);
    LokcModelDestroy(gone.model);
    gone.model = nullptr;
    ASSERT_EQ(LokcCompositeModelGetElementCount(next.model), 1);
    EXPECT_EQ(LokcCompositeModelGetElement(next.model, 0), inner.model);
    LokcCompositeModelRemoveElement(next.model, 0);

    // The elements go on alone: into a space, moved, destroyed.
    LokcSpace space = LokcAxisSortCreate(7, 4, 4, 0);
    ASSERT_NE(space, nullptr);
    ASSERT_EQ(LokcSpaceInsertModel(space, s.model), 1);
    ASSERT_EQ(LokcSpaceInsertModel(space, inner.model), 1);
    ASSERT_EQ(LokcSpaceInsertModel(space, other.model), 1);
    s.global[12] = 0.5;
    LokcSpaceEndChanges(space);
    EXPECT_TRUE(LokcSpacePairIsNearby(s.model, other.model));
    LokcSpaceBeginChanges(space);
    EXPECT_EQ(LokcSpaceRemoveModel(s.model), 1);
    EXPECT_EQ(LokcSpaceRemoveModel(inner.model), 1);
    EXPECT_EQ(LokcSpaceRemoveModel(other.model), 1);
    LokcSpaceEndChanges(space);
    LokcSpaceBeginChanges(space);
    LokcSpaceDestroy(space);
}

TEST_F(CompositeTest, BadArgumentsAreReportedAndGiveNothing)
{
    MessageCapture capture;
    Composite c;
    Element a(LokcSphereCreate(1), 0, 0, 0);
    c.add(a);
    struct Case {
        const char *what;
        bool (*call)(Composite &, Element &);
    } cases[] = {
        {"create with no room", [](Composite &, Element &) { return LokcCompositeCreate(0) == nullptr; }},
        {"null element",
         [](Composite &k, Element &) { return LokcCompositeAddElement(k.geometry(), nullptr, nullptr) == 0; }},
        {"null composite",
         [](Composite &, Element &e) { return LokcCompositeAddElement(nullptr, e.model, nullptr) == 0; }},
        {"remove past the end",
         [](Composite &k, Element &) { return LokcCompositeRemoveElement(k.geometry(), 1) == 0; }},
        {"remove below 0",
         [](Composite &k, Element &) { return LokcCompositeRemoveElement(k.geometry(), -1) == 0; }},
        {"element past the end",
         [](Composite &k, Element &) { return LokcCompositeGetElementModel(k.geometry(), 1) == nullptr; }},
        {"model without composite",
         [](Composite &, Element &e) { return LokcCompositeModelGetElementCount(e.model) == 0; }},
        {"null model",
         [](Composite &, Element &) { return LokcCompositeModelSetVelocityPtrs(nullptr, nullptr, nullptr) == 0; }},
    };
    for (const Case &k : cases) {
        capture.clear();
        EXPECT_TRUE(k.call(c, a)) << k.what;
        EXPECT_EQ(capture.count(Message::kFatal), 1u) << k.what;
    }
    EXPECT_EQ(LokcCompositeModelGetElementCount(c.model), 1);
    capture.clear();
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(c.geometry(), nullptr, min, max, interval);
    ASSERT_EQ(capture.count(Message::kFatal), 1u);
    EXPECT_NE(capture.all()[0].text.find("Expected non null transform pointer."), std::string::npos);
}

} // namespace

} // namespace test_composite
