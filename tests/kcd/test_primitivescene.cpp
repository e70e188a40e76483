#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/primitives/ixbasicprimitives.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "primitive_pair_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_primitivescene {

namespace {

using kcdtest::PairRun;
using kcdtest::PlacedModel;

// ---- End to end: a space of boxes, a sphere and a plane ----

// The collision module as the class layer's frame starts it, with the
// memory hooks counting every block from LokcInit to LokcTerm.
TEST(PrimitiveScene, PairsSayHelloTouchAndSayGoodbyeInASpace)
{
    kcdtest::CountingHooks hooks;
    LokcInit(20, 20);
    LokcRegisterPrimitiveTypes();
    LokcRegisterBasicPrimitiveInteractions();
    {
        PlacedModel plane(LokcPlaneCreate()), box(LokcBoxCreate(1, 1, 1)), ball(LokcSphereCreate(1));
        PlacedModel large(LokcBoxCreate(2, 2, 1)), small(LokcBoxCreate(0.5, 0.5, 0.5));
        box.at(0, 0, 0.49);
        ball.at(5, 0, 0.99);
        large.at(-5, 0, 3);
        small.at(-5, 0, 3.5 + 0.25 - 0.01); // sunk 0.01
        LokcSpace space = LokcAxisSortCreate(7, 8, 8, 0);
        ASSERT_NE(space, nullptr);
        for (PlacedModel *m : {&plane, &box, &ball, &small, &large})
            ASSERT_EQ(LokcSpaceInsertModel(space, m->model), 1);
        LokcSpaceEndChanges(space);

        LokcModelPairContainer *container = LokcModelPairContainerCreate(16);
        LokcSpacePairIterator iterator;
        LokcSpacePairIteratorBegin(space, &iterator);
        EXPECT_FALSE(LokcSpaceGetPairs(space, &iterator, container));
        int helloCount = 0;
        LokcModelPair **hellos = LokcModelPairContainerGetHellos(container, &helloCount);
        ASSERT_EQ(helloCount, 3);
        LokcContact contacts[8];
        int seen = 0;
        for (int k = 0; k < helloCount; ++k) {
            LokcModelPair *pair = hellos[k];
            LokcHello(pair);
            LokcIntersectResult result = {};
            result.contacts = contacts;
            result.contactMaxCount = 8;
            ASSERT_EQ(LokcIntersect(pair, &result), 1);
            EXPECT_TRUE(kcdtest::CheckPairContract(pair, result));
            ASSERT_EQ(result.touch, 1);
            if (pair->model1 == box.model) {
                seen |= 1;
                EXPECT_EQ(pair->model2, plane.model);
                ASSERT_EQ(result.contactCount, 4);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_NEAR(contacts[i].separation, -0.01, 1e-12);
                    EXPECT_EQ(contacts[i].dims, 514);
                    EXPECT_NEAR(contacts[i].normal.z, 1, 1e-15);
                }
            } else if (pair->model1 == ball.model) {
                seen |= 2;
                EXPECT_EQ(pair->model2, plane.model);
                ASSERT_EQ(result.contactCount, 1);
                EXPECT_NEAR(contacts[0].separation, -0.01, 1e-12);
                EXPECT_EQ(contacts[0].dims, 515);
                EXPECT_NEAR(contacts[0].normal.z, 1, 1e-15);
            } else {
                seen |= 4;
                // The space makes the larger box model 1: the contacts lie in
                // its top face, where the small box's sides pierce it, with the
                // normal from model 2 down to model 1. (In the other order they
                // would be the small box's bottom corners, normal up.)
                const double up = pair->model1 == small.model ? 1 : -1;
                ASSERT_EQ(result.contactCount, 4);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_NEAR(contacts[i].separation, -0.01, 1e-12);
                    EXPECT_NEAR(contacts[i].normal.z, up, 1e-15);
                    EXPECT_NEAR(contacts[i].position.z, up > 0 ? 3.49 : 3.5, 1e-12);
                    EXPECT_NEAR(std::fabs(contacts[i].position.x + 5), 0.25, 1e-12);
                }
            }
        }
        EXPECT_EQ(seen, 7);

        // Moved apart, they say goodbye.
        LokcSpaceBeginChanges(space);
        box.at(0, 0, 10);
        ball.at(5, 0, 10);
        small.at(-5, 0, 10);
        LokcSpaceUpdateAll(space);
        LokcSpaceEndChanges(space);
        LokcModelPairContainerReset(container);
        LokcSpacePairIteratorBegin(space, &iterator);
        LokcSpaceGetPairs(space, &iterator, container);
        EXPECT_EQ(LokcModelPairContainerGetGoodbyeCount(container), 3);
        EXPECT_EQ(LokcModelPairContainerGetHelloCount(container), 0);
        EXPECT_EQ(LokcModelPairContainerGetStayCount(container), 0);
        LokcModelPairContainerGoodbyeAll(container);

        LokcSpaceBeginChanges(space);
        LokcModelPairContainerDestroy(container);
        for (PlacedModel *m : {&plane, &box, &ball, &large, &small})
            LokcSpaceRemoveModel(m->model);
        LokcSpaceDestroy(space);
    }
    LokcTerm();
    EXPECT_EQ(hooks.live(), 0);
}

// ---- Random placements against an independent point-to-shape test ----

enum Shape { kSphere, kBox, kPlane };

struct Solid {
    Shape shape;
    double h[3]; // box half extents, or the sphere's radius in h[0]
};

// How far (m) the world point lies outside the placed solid; 0 inside.
double outside(const Solid &s, const KaMatrix4 tm, const lsVec3 &p)
{
    lsVec3 local;
    lsTransformFromMatrix(tm)->inverseTransformPoint(p, local);
    switch (s.shape) {
    case kSphere:
        return std::max(0.0, local.norm() - s.h[0]);
    case kPlane:
        return std::max(0.0, local.z);
    case kBox: {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const double d = std::fabs(local[k]) - s.h[k];
            if (d > 0)
                sum += d * d;
        }
        return std::sqrt(sum);
    }
    }
    return 0;
}

LokcGeometry *create(const Solid &s)
{
    switch (s.shape) {
    case kSphere:
        return LokcSphereCreate(s.h[0]);
    case kBox:
        return LokcBoxCreate(2 * s.h[0], 2 * s.h[1], 2 * s.h[2]);
    case kPlane:
        return LokcPlaneCreate();
    }
    return nullptr;
}

class PrimitiveContract : public kcdtest::PrimitivePairTest {};

// Random sizes and placements of the five pairs, many of them overlapping:
// every result keeps the pair-test contract, and every contact point lies in
// both solids or within the summed tolerance of them.
TEST_F(PrimitiveContract, RandomPlacementsKeepTheContractAndTheirContactsInBothShapes)
{
    const Shape pairs[5][2] = {
        {kSphere, kSphere}, {kSphere, kPlane}, {kBox, kPlane}, {kBox, kSphere}, {kBox, kBox}};
    std::mt19937 rng(3301);
    std::uniform_real_distribution<double> size(0.05, 1.5), unit(-1, 1);
    const double tolerance = 2 * LokcGetDefaultContactTolerance();
    for (int p = 0; p < 5; ++p) {
        int touching = 0, contacts = 0;
        for (int n = 0; n < 400; ++n) {
            Solid s1 = {pairs[p][0], {size(rng), size(rng), size(rng)}};
            Solid s2 = {pairs[p][1], {size(rng), size(rng), size(rng)}};
            PlacedModel a(create(s1)), b(create(s2));
            kcdtest::randomRigid(rng, a.tm);
            kcdtest::randomRigid(rng, b.tm);
            // Model 2 within reach of model 1.
            const double reach = 1.2 * (std::sqrt(s1.h[0] * s1.h[0] + s1.h[1] * s1.h[1] + s1.h[2] * s1.h[2]) +
                                        (s2.shape == kPlane ? 0 : s2.h[0] + s2.h[1] + s2.h[2]) / 1.7);
            for (int k = 0; k < 3; ++k)
                b.tm[12 + k] = a.tm[12 + k] + reach * unit(rng) * (s2.shape == kPlane ? 0.3 : 0.6);
            PairRun run(a, b, 8);
            SCOPED_TRACE(::testing::Message() << "pair " << p << " case " << n);
            if (!run.run())
                continue;
            ++touching;
            for (int i = 0; i < run.result().contactCount; ++i) {
                const lsVec3 &q = run.contact(i).position;
                ++contacts;
                EXPECT_LE(outside(s1, a.tm, q), tolerance + 1e-9);
                EXPECT_LE(outside(s2, b.tm, q), tolerance + 1e-9);
            }
        }
        EXPECT_GT(touching, 40) << p;
        EXPECT_GE(contacts, touching) << p;
    }
}

// ---- Path intersection of fast boxes ----

// Two unit boxes, both flagged, closing at 100 m/s over 0.1 s: 400 sub-steps
// of 0.25 mm of travel; the contacts of the first sub-step at which they
// penetrate are reported with its time.
TEST_F(PrimitiveContract, FastBoxesAreCaughtAtTheirFirstPenetratingSubStep)
{
    PlacedModel a(LokcBoxCreate(1, 1, 1)), b(LokcBoxCreate(1, 1, 1));
    a.at(-2.0101, 0, 0);
    a.moving(100, 0, 0);
    LokcModelSetPathIntersectEnabled(a.model, 1);
    LokcModelSetPathIntersectEnabled(b.model, 1);
    a.computeBounds();
    b.computeBounds();
    EXPECT_EQ(LokcPathSubstepCount(a.model, b.model, 0.1, 0.1), 400);
    LokcModelPair pair;
    LokcModelPairInit(&pair, a.model, b.model);
    LokcHello(&pair);
    LokcRequest *request = pair.request;
    const LokcRequest before = *request;
    kcdtest::ResultStorage storage(8);

    // Sub-step by sub-step: the gap of 1.0101 m closes by 2.5 cm per
    // sub-step; sub-step 41 is the first to penetrate (by 0.0149 m).
    ASSERT_EQ(LokcPathIntersectBySubsteps(&pair, &storage.result, 0.1), 1);
    EXPECT_NEAR(storage.result.timeOfImpact, 41 * 0.1 / 400, 1e-12);
    ASSERT_GE(storage.result.contactCount, 1);
    for (int i = 0; i < storage.result.contactCount; ++i) {
        EXPECT_NEAR(storage.result.contacts[i].separation, -(41 * 0.025 - 1.0101), 1e-9);
        EXPECT_NEAR(storage.result.contacts[i].normal.x, -1, 1e-12);
        EXPECT_EQ(storage.result.contacts[i].model1, a.model);
    }
    EXPECT_TRUE(kcdtest::CheckPairContract(&pair, storage.result));

    // Through the registered path function: the safe time brings the search
    // to the moment the gap closes, and the first penetrating sub-step after it.
    ASSERT_EQ(LokcPathIntersect(&pair, &storage.result, 0.1), 1);
    ASSERT_EQ(storage.result.touch, 1);
    const double t = storage.result.timeOfImpact;
    EXPECT_GE(t, 1.0101 / 100 - 1e-12);
    EXPECT_LT(t, 1.0101 / 100 + 0.1 / 400 * 1.01);
    EXPECT_NEAR(storage.result.contacts[0].separation, -(100 * t - 1.0101), 1e-9);

    EXPECT_EQ(pair.request, request);
    EXPECT_EQ(request->contactMaxCount, before.contactMaxCount);
    EXPECT_EQ(a.model->mGlobalTM, a.tm);
    EXPECT_EQ(b.model->mGlobalTM, b.tm);
}

} // namespace

} // namespace test_primitivescene
