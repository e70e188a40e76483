/*
 * Tests for pair dispatch in the collision framework: model pairs get their functions from an
 * interaction table keyed by the two geometry types, and a pair whose types are registered only in
 * the opposite order has its models exchanged at hello. The fixture registers a stub intersect
 * test with hello and goodbye hooks for (Sphere, Box). The tests then drive hello, intersect,
 * goodbye, distance, bounds and accessor calls on pairs and check what the stubs saw through
 * file-level globals. Later tests cover pair containers, whose array is split into goodbye, hello,
 * stay and frozen sections, and the batched container intersect that hands out slices of one
 * contact buffer under a cursor.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd_pair_contract.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_interactions {

namespace {

using kcdtest::CheckPairContract;
using kcdtest::FrameworkTest;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::ResultStorage;

// Two models on geometries of given types, in a pair; the models are plain
// records (the dispatch reads only the geometry type and the tolerances).
struct TypedPair {
    LokcGeometry g1, g2;
    LokcModel m1 = {}, m2 = {};
    LokcModelPair pair;
    // Geometries are initialised before the models point at them, and the pair is initialised last
    // because LokcModelPairInit computes the kind from the geometry types and sets the default
    // request, as the first test checks.
    TypedPair(int type1, int type2)
    {
        LokcGeometryInitObject(&g1, type1);
        LokcGeometryInitObject(&g2, type2);
        m1.mGeometry = &g1;
        m2.mGeometry = &g2;
        m1.mContactTolerance = m2.mContactTolerance = 0.005;
        LokcModelPairInit(&pair, &m1, &m2);
    }
};

// A pair test that follows the contract: gContactsPerTest contacts (at most
// n) along +z, noting the first model's type.
int gSeenFirstType;
// Tests that need more than two contacts raise this; SetUp puts it back to 2 because globals
// outlive a test.
int gContactsPerTest = 2;
int twoContacts(LokcModelPair *pair, LokcIntersectResult *result)
{
    // Records which geometry type the library passed first, so a test can tell whether the pair
    // was exchanged before the call.
    gSeenFirstType = pair->model1->mGeometry->mID;
    LokcIntersectResultClear(result);
    // The count is capped by the smaller of the request's limit and the result's capacity; with a
    // request of 4 and a 6-slot slice, as in the container test, n is 4.
    const int n = pair->request->contactMaxCount < result->contactMaxCount ? pair->request->contactMaxCount
                                                                            : result->contactMaxCount;
    for (int i = 0; i < gContactsPerTest && i < n; ++i) {
        LokcContact &c = result->contacts[result->contactCount++];
        // Value-initialising the contact wipes any model pointers left in the buffer, which is how
        // the composite test sees that the library did not stamp them afterwards.
        c = LokcContact{};
        c.position.set(i, 0, 0);
        c.normal.set(0, 0, 1);
        // A negative separation and a normal equal to the result normal set below keep these
        // contacts within what CheckPairContract accepts; the contract test breaks each of these
        // on purpose.
        c.separation = -0.01;
        c.dims = 0x0202;
    }
    result->normal.set(0, 0, 1);
    // Returning 1 reports touching, and LokcIntersect hands this value back to its caller.
    return 1;
}
// Only compared by address and never dereferenced here, so any non-null marker works.
void *gPairData = reinterpret_cast<void *>(0x1234);
void *helloFn(LokcModelPair *pair)
{
    pair->pairData = gPairData;
    // LokcHello returns what the hello function returns, so tests compare against gPairData.
    return gPairData;
}
int gGoodbyes;
void goodbyeFn(LokcModelPair *pair)
{
    ++gGoodbyes;
    // Clearing pairData lets tests see that goodbye reached this function.
    pair->pairData = nullptr;
}
// The path and safe-time stubs exist so tests can check that hello copies each slot into the pair.
int pathFn(LokcModelPair *, LokcIntersectResult *, KaReal) { return 0; }
int safeFn(LokcModelPair *, KaReal, LokcSafeTimeResult *) { return 0; }

LokcInteractions twoContactInteractions()
{
    LokcInteractions r;
    // Cleared first so that slots this record does not set hold the cleared state rather than
    // stack garbage.
    LokcInteractionsClear(&r);
    r.helloFn = helloFn;
    r.goodbyeFn = goodbyeFn;
    r.intersectFn = twoContacts;
    r.pathIntersectFn = pathFn;
    r.safetimeFn = safeFn;
    return r;
}

LokcModelPair *gCallbackPair;
void *gCallbackValue;
int gCallbackFirstType;
// Recorded when LokcHello runs the global hello callback; the type seen here shows the callback
// runs before any exchange.
void helloCallback(LokcModelPair *pair, void *value)
{
    gCallbackPair = pair;
    gCallbackValue = value;
    gCallbackFirstType = pair->model1->mGeometry->mID;
}

class InteractionsTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // Type names registered here appear in the unregistered-pair warning and in
        // LokcModelPairGetTypeNames.
        kcdtest::registerInertType(kLokcGeometrySphere, "Sphere");
        kcdtest::registerInertType(kLokcGeometryBox, "Box");
        kcdtest::registerInertType(kLokcGeometryCone, "Cone");
        const LokcInteractions record = twoContactInteractions();
        // Only the (Sphere, Box) order is registered, so a (Box, Sphere) pair must be exchanged to
        // find it, and (Box, Cone) has no element at all.
        LokcInteractionTableSetElement(kLokcGeometrySphere, kLokcGeometryBox, &record, nullptr);
        // The stubs' globals persist across tests, so each is reset here.
        gGoodbyes = 0;
        gCallbackPair = nullptr;
        gContactsPerTest = 2;
    }
    MessageCapture capture;
};

TEST_F(InteractionsTest, HelloBindsTheRegisteredOrderAndGoodbyeReleases)
{
    TypedPair boxSphere(kLokcGeometryBox, kLokcGeometrySphere);
    LokcModelPair &pair = boxSphere.pair;
    EXPECT_EQ(pair.request, LokcGetDefaultRequest());
    EXPECT_EQ(pair.kind, 15);
    int marker = 0;
    LokcSetHelloCallback(helloCallback, &marker);
    EXPECT_EQ(LokcGetHelloCallback(), helloCallback);
    EXPECT_EQ(LokcGetHelloCallbackData(), &marker);

    // Hello looks up the element, exchanges the models into the registered order, copies the
    // functions and calls helloFn, whose return value comes back here.
    EXPECT_EQ(LokcHello(&pair), gPairData);
    // The callback ran before the exchange; the sphere's model comes first now.
    EXPECT_EQ(gCallbackPair, &pair);
    EXPECT_EQ(gCallbackValue, &marker);
    EXPECT_EQ(gCallbackFirstType, kLokcGeometryBox);
    EXPECT_EQ(pair.model1, &boxSphere.m2);
    EXPECT_EQ(pair.model2, &boxSphere.m1);
    EXPECT_EQ(pair.intersectFn, twoContacts);
    EXPECT_EQ(pair.pathIntersectFn, pathFn);
    EXPECT_EQ(pair.safetimeFn, safeFn);
    EXPECT_EQ(pair.goodbyeFn, goodbyeFn);
    EXPECT_EQ(pair.pairData, gPairData);

    ResultStorage storage(8);
    EXPECT_EQ(LokcIntersect(&pair, &storage.result), 1);
    EXPECT_EQ(gSeenFirstType, kLokcGeometrySphere);
    EXPECT_EQ(storage.result.contactCount, 2);
    EXPECT_TRUE(CheckPairContract(&pair, storage.result));

    // Goodbye calls goodbyeFn once, then clears the intersect and path slots, while safetimeFn
    // stays as hello set it.
    LokcGoodbye(&pair);
    EXPECT_EQ(gGoodbyes, 1);
    EXPECT_EQ(pair.pairData, nullptr);
    EXPECT_EQ(pair.intersectFn, nullptr);
    EXPECT_EQ(pair.pathIntersectFn, nullptr);
    EXPECT_EQ(pair.safetimeFn, safeFn); // kept, as the hello set it

    // With a request: stored, and the callback is not called. A null request
    // selects the default.
    gCallbackPair = nullptr;
    LokcRequest request;
    LokcRequestInit(&request);
    TypedPair again(kLokcGeometrySphere, kLokcGeometryBox);
    // LokcHelloWithRequest skips the global hello callback, so gCallbackPair stays null, and
    // stores the given request on the pair.
    EXPECT_EQ(LokcHelloWithRequest(&again.pair, &request), gPairData);
    EXPECT_EQ(again.pair.request, &request);
    EXPECT_EQ(again.pair.model1, &again.m1); // registered order already
    EXPECT_EQ(gCallbackPair, nullptr);
    LokcModelPairSetRequest(&again.pair, nullptr);
    EXPECT_EQ(LokcModelPairGetRequest(&again.pair), LokcGetDefaultRequest());
    // None of the calls above reported a message.
    EXPECT_TRUE(capture.all().empty());

    // LokcInit clears the callback.
    LokcTerm();
    LokcInit(20, 20);
    EXPECT_EQ(LokcGetHelloCallback(), nullptr);
    EXPECT_EQ(LokcGetHelloCallbackData(), nullptr);
}

TEST_F(InteractionsTest, PairKinds)
{
    struct Case {
        int type1, type2, kind;
        bool tabulated;
    };
    // Each case gives the kind a fresh pair gets at init, which LokcModelPairComputeKind must
    // reproduce, and whether that kind has a table entry; in these cases every untabulated
    // combination yields the same kind.
    const Case cases[] = {
        {kLokcGeometryBox, kLokcGeometrySphere, 15, true},
        {kLokcGeometrySphere, kLokcGeometryBox, 27, true},
        {kLokcGeometryBox, kLokcGeometryConvex, 170, false},
        {kLokcGeometryConvex, kLokcGeometryPlane, 170, false},
        {kLokcGeometryParticleSystem, kLokcGeometryBox, 170, false},
        {kLokcGeometryComposite, kLokcGeometryComposite, 11 + 13 * 11, true},
    };
    for (const Case &c : cases) {
        TypedPair typed(c.type1, c.type2);
        EXPECT_EQ(typed.pair.kind, c.kind) << c.type1 << " " << c.type2;
        EXPECT_EQ(LokcModelPairComputeKind(&typed.pair), c.kind);
        EXPECT_EQ(LokcModelPairKindIsTabulated(c.kind), c.tabulated);
    }
    EXPECT_FALSE(LokcGeometryTypeIsTabulated(kLokcGeometryConvex));
    EXPECT_TRUE(LokcGeometryTypeIsTabulated(kLokcGeometryTriangleMesh));
    LokcModelPair half;
    LokcModel model = {};
    // With a missing model the pair gets kind 0 and still the default request.
    LokcModelPairInit(&half, &model, nullptr);
    EXPECT_EQ(half.kind, 0);
    EXPECT_EQ(half.request, LokcGetDefaultRequest());
}

TEST_F(InteractionsTest, UnregisteredPairGetsNoContactsAndWarnsInDebug)
{
    TypedPair boxCone(kLokcGeometryBox, kLokcGeometryCone);
    EXPECT_EQ(LokcHello(&boxCone.pair), &boxCone.pair); // no hello function: the pair
    ResultStorage storage(4);
    storage.result.contactCount = 3; // left over from an earlier use
    storage.result.groupCount = 2;
    storage.result.touch = 1;
    storage.result.timeOfImpact = 0.5;
    // Intersect returns 0 and resets touch, counts and time of impact left from the earlier use,
    // while still pointing result.pair at this pair.
    EXPECT_EQ(LokcIntersect(&boxCone.pair, &storage.result), 0);
    EXPECT_EQ(storage.result.touch, 0);
    EXPECT_EQ(storage.result.contactCount, 0);
    EXPECT_EQ(storage.result.groupCount, 0);
    EXPECT_EQ(storage.result.timeOfImpact, 0);
    EXPECT_EQ(storage.result.pair, &boxCone.pair);
    // The warning is issued only in debug builds; it names both types by their registered names,
    // in the pair's order.
    if (KA_DEBUG) {
        const Message m = capture.only();
        EXPECT_EQ(m.kind, Message::kWarning);
        EXPECT_EQ(m.text, "Lokc: No intersection function available for this pair combination. Pair will be "
                          "ignored. This could also be due to an invalid Request for the given pair: Box Cone.\n");
    } else {
        EXPECT_TRUE(capture.all().empty());
    }
}

TEST_F(InteractionsTest, ContactsOfACompositePairAreNotStamped)
{
    const LokcInteractions record = twoContactInteractions();
    // The same stub is registered for (Composite, Box), so only the pair type differs from the
    // plain case below.
    LokcInteractionTableSetElement(kLokcGeometryComposite, kLokcGeometryBox, &record, nullptr);
    TypedPair composite(kLokcGeometryComposite, kLokcGeometryBox);
    LokcHello(&composite.pair);
    ResultStorage storage(4);
    LokcModel element = {};
    for (LokcContact &c : storage.contacts)
        c.model1 = c.model2 = &element; // what a composite test stamps itself
    EXPECT_EQ(LokcIntersect(&composite.pair, &storage.result), 1);
    ASSERT_EQ(storage.result.contactCount, 2);
    EXPECT_EQ(storage.result.contacts[0].model1, nullptr); // the test's own record, untouched
    EXPECT_TRUE(CheckPairContract(&composite.pair, storage.result)); // not required for composites

    // A plain pair through the same result storage: here the library stamps the contacts with the
    // pair's models after the test returns.
    TypedPair plain(kLokcGeometrySphere, kLokcGeometryBox);
    LokcHello(&plain.pair);
    EXPECT_EQ(LokcIntersect(&plain.pair, &storage.result), 1);
    EXPECT_EQ(storage.result.contacts[1].model1, &plain.m1);
    EXPECT_EQ(storage.result.contacts[1].model2, &plain.m2);
}

TEST_F(InteractionsTest, MisuseIsReportedAndNothingRuns)
{
    TypedPair typed(kLokcGeometrySphere, kLokcGeometryBox);
    LokcHello(&typed.pair);
    ResultStorage storage(4);
    // Copies of the good result and pair, each with one field nulled, so a case can pass exactly
    // one bad argument while the others stay valid.
    LokcIntersectResult noArray = storage.result;
    noArray.contacts = nullptr;
    LokcModelPair halfPair = typed.pair;
    halfPair.model2 = nullptr;

    struct Case {
        const char *what;
        std::string text;
        // Lambdas without captures convert to this plain function pointer; every case takes the
        // same four arguments and uses only those it needs.
        int (*run)(LokcModelPair *, LokcModelPair *, LokcIntersectResult *, LokcIntersectResult *);
    };
    const Case cases[] = {
        {"intersect null pair", "Lokc: Invalid LokcModelPair pointer.LokcIntersect\n",
         [](LokcModelPair *, LokcModelPair *, LokcIntersectResult *r, LokcIntersectResult *) {
             return LokcIntersect(nullptr, r);
         }},
        {"intersect null result", "Lokc: Invalid LokcIntersectResult pointer.LokcIntersect\n",
         [](LokcModelPair *p, LokcModelPair *, LokcIntersectResult *, LokcIntersectResult *) {
             return LokcIntersect(p, nullptr);
         }},
        {"intersect null model", "Lokc: LokcModelPair contains null model pointer(s),.LokcIntersect\n",
         [](LokcModelPair *, LokcModelPair *h, LokcIntersectResult *r, LokcIntersectResult *) {
             return LokcIntersect(h, r);
         }},
        {"intersect no contact array",
         "Lokc: Invalid Intersect Result. Output contact array pointer must exist.LokcIntersect\n",
         [](LokcModelPair *p, LokcModelPair *, LokcIntersectResult *, LokcIntersectResult *n) {
             return LokcIntersect(p, n);
         }},
        {"hello null pair", "Lokc: Invalid LokcSpacePairID.LokcHello\n",
         [](LokcModelPair *, LokcModelPair *, LokcIntersectResult *, LokcIntersectResult *) {
             return LokcHello(nullptr) ? 1 : 0;
         }},
        {"goodbye null pair", "Lokc: Invalid LokcSpacePairID.LokcGoodbye\n",
         [](LokcModelPair *, LokcModelPair *, LokcIntersectResult *, LokcIntersectResult *) {
             LokcGoodbye(nullptr);
             return 0;
         }},
        {"goodbye null model", "Lokc: LokcModelPair contains null model pointer(s),.LokcGoodbye\n",
         [](LokcModelPair *, LokcModelPair *h, LokcIntersectResult *, LokcIntersectResult *) {
             LokcGoodbye(h);
             return 0;
         }},
        {"distance null pair", "Lokc: Invalid LokcModelPair pointer.LokcDistance\n",
         [](LokcModelPair *, LokcModelPair *, LokcIntersectResult *, LokcIntersectResult *) {
             LokcDistanceResult d;
             return LokcDistance(nullptr, &d);
         }},
        {"init null pair", "Lokc: Invalid LokcSpacePairID.LokcModelPairInit\n",
         [](LokcModelPair *, LokcModelPair *, LokcIntersectResult *, LokcIntersectResult *) {
             LokcModelPairInit(nullptr, nullptr, nullptr);
             return 0;
         }},
    };
    for (const Case &c : cases) {
        // Clearing the capture and counters per case keeps one case's message from being counted
        // against the next.
        capture.clear();
        gGoodbyes = 0;
        storage.result.contactCount = 0;
        // Each misuse must return 0, raise exactly one fatal message with this exact text, write
        // no contact and never reach goodbyeFn.
        EXPECT_EQ(c.run(&typed.pair, &halfPair, &storage.result, &noArray), 0) << c.what;
        const Message m = capture.only();
        EXPECT_EQ(m.kind, Message::kFatal) << c.what;
        EXPECT_EQ(m.text, c.text) << c.what;
        EXPECT_EQ(storage.result.contactCount, 0) << c.what;
        EXPECT_EQ(gGoodbyes, 0) << c.what;
    }
}

TEST_F(InteractionsTest, TouchingBoundsOverlap)
{
    LokcBoxRegisterType();
    // Both models share one box geometry one unit wide, so each spans 0.5 on either side of its
    // translation.
    LokcGeometry *box = LokcBoxCreate(1, 1, 1);
    LokcModel *a = LokcModelCreate(box);
    LokcModel *b = LokcModelCreate(box);
    KaMatrix4 ta = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The translation sits in elements 12 to 14; b at x = 1 spans [0.5, 1.5] against a's [-0.5,
    // 0.5].
    KaMatrix4 tb = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0.25, 0, 1}; // faces touch at x = 0.5
    // The models keep the array pointers, so the later writes to tb move b without another set
    // call.
    LokcModelSetTransformPtr(a, ta);
    LokcModelSetTransformPtr(b, tb);
    LokcModelPair pair;
    LokcModelPairInit(&pair, a, b);
    // Touching faces count as overlapping; moved 1e-12 further apart they do not.
    EXPECT_TRUE(LokcModelPairBoundsOverlap(&pair));
    tb[12] = 1.0 + 1e-12;
    EXPECT_FALSE(LokcModelPairBoundsOverlap(&pair));
    tb[12] = 0.2;
    tb[14] = -1.0; // touching along z as well
    EXPECT_TRUE(LokcModelPairBoundsOverlap(&pair));
    // y = -1.5 puts b's y range at [-2, -1], clear of a's [-0.5, 0.5], so one separated axis is
    // enough for no overlap.
    tb[13] = -1.5;
    EXPECT_FALSE(LokcModelPairBoundsOverlap(&pair));
    EXPECT_TRUE(capture.all().empty());
    // Models first, then the shared geometry they point at.
    LokcModelDestroy(a);
    LokcModelDestroy(b);
    LokcGeometryDestroy(box);
}

LokcModelPair *gDistancePair;
LokcModel *gDistanceFirst;
void distanceFn(LokcModelPair *pair, LokcDistanceResult *result)
{
    gDistancePair = pair;
    gDistanceFirst = pair->model1;
    // Both values are set to one number so the test can tell the result came from this function.
    result->distance = result->upperBound = 2.5;
}
LokcDistanceRequest gSeenRequest;
void approximateFn(LokcModelPair *pair, LokcDistanceRequest *request, LokcDistanceResult *result)
{
    // Copies the request so the test can check which limits the distance entry point passed in.
    gSeenRequest = *request;
    gDistanceFirst = pair->model1;
    result->distance = 1;
    result->upperBound = 3;
}

TEST_F(InteractionsTest, DistanceLeavesTheModelsInTheRegisteredOrder)
{
    // A distance function for (Sphere, Box) only; the box-first pair below must be exchanged to
    // reach it.
    LokcInteractionTableSetDistanceFn(kLokcGeometrySphere, kLokcGeometryBox, distanceFn);
    TypedPair boxFirst(kLokcGeometryBox, kLokcGeometrySphere);
    LokcDistanceResult result = {};
    EXPECT_EQ(LokcDistance(&boxFirst.pair, &result), 1);
    EXPECT_EQ(gDistanceFirst, &boxFirst.m2);
    EXPECT_EQ(boxFirst.pair.model1, &boxFirst.m2); // stays exchanged
    EXPECT_EQ(result.pair, &boxFirst.pair);
    EXPECT_EQ(result.distance, 2.5);

    // No distance function: the approximate one with (0, largest, 0). Nobody
    // registered an intersect element for (Box, Cone), so no exchange.
    LokcInteractionTableSetApproximateDistanceFn(kLokcGeometryBox, kLokcGeometryCone, approximateFn);
    TypedPair coneBox(kLokcGeometryCone, kLokcGeometryBox);
    EXPECT_EQ(LokcDistance(&coneBox.pair, &result), 1);
    EXPECT_EQ(gSeenRequest.nearLimit, 0);
    EXPECT_EQ(gSeenRequest.farLimit, DBL_MAX);
    EXPECT_EQ(gSeenRequest.relativeTolerance, 0);
    EXPECT_EQ(gDistanceFirst, &coneBox.m1);
    EXPECT_EQ(result.upperBound, 3);

    // The approximate entry point exchanges after a swapped lookup too.
    LokcInteractionTableSetApproximateDistanceFn(kLokcGeometrySphere, kLokcGeometryBox, approximateFn);
    TypedPair boxSphere(kLokcGeometryBox, kLokcGeometrySphere);
    // Only farLimit is checked, which shows the caller's limits are passed through rather than the
    // defaults.
    LokcDistanceRequest limits = {0.5, 2, 0.1};
    EXPECT_EQ(LokcApproximateDistance(&boxSphere.pair, &limits, &result), 1);
    EXPECT_EQ(gSeenRequest.farLimit, 2);
    EXPECT_EQ(boxSphere.pair.model1, &boxSphere.m2);
    EXPECT_EQ(gDistanceFirst, &boxSphere.m2);

    // Neither: largest distance, 0.
    TypedPair boxBox(kLokcGeometryBox, kLokcGeometryBox);
    // With neither function, LokcDistance returns 0 and fills both distances with DBL_MAX.
    EXPECT_EQ(LokcDistance(&boxBox.pair, &result), 0);
    EXPECT_EQ(result.distance, DBL_MAX);
    EXPECT_EQ(result.upperBound, DBL_MAX);
    EXPECT_EQ(result.pair, &boxBox.pair);
    EXPECT_TRUE(capture.all().empty());
}

TEST_F(InteractionsTest, PairAccessors)
{
    TypedPair typed(kLokcGeometryBox, kLokcGeometryCone);
    LokcModelPair *pair = &typed.pair;
    int user = 0, response = 0;
    LokcModelPairSetUserData(pair, &user);
    LokcModelPairSetResponseData(pair, &response);
    EXPECT_EQ(LokcModelPairGetUserData(pair), &user);
    EXPECT_EQ(LokcModelPairGetResponseData(pair), &response);
    EXPECT_EQ(LokcModelPairGetWasIntersecting(pair), 0);
    // Any nonzero value is stored as one flag bit and reads back as 1.
    LokcModelPairSetWasIntersecting(pair, 7);
    EXPECT_EQ(pair->flags, 1u);
    EXPECT_EQ(LokcModelPairGetWasIntersecting(pair), 1);
    LokcModelPairSetWasIntersecting(pair, 0);
    EXPECT_EQ(LokcModelPairGetWasIntersecting(pair), 0);
    LokcModel *m1, *m2;
    LokcModelPairGetModels(pair, &m1, &m2);
    EXPECT_EQ(m1, &typed.m1);
    EXPECT_EQ(m2, &typed.m2);
    const char *n1, *n2;
    LokcModelPairGetTypeNames(pair, &n1, &n2);
    EXPECT_STREQ(n1, "Box");
    EXPECT_STREQ(n2, "Cone");
    EXPECT_TRUE(capture.all().empty());

    // The hooks count live allocations, so creating and destroying a pair should take the count to
    // 1 and back to 0.
    kcdtest::CountingHooks hooks;
    LokcModelPair *made = LokcModelPairCreate(&typed.m1, &typed.m2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, 2 + 13 * 4);
    EXPECT_EQ(hooks.live(), 1);
    LokcModelPairDestroy(made);
    EXPECT_EQ(hooks.live(), 0);
    // From here allocations fail, so create returns null and reports one message naming the type.
    hooks.failFrom(1);
    EXPECT_EQ(LokcModelPairCreate(&typed.m1, &typed.m2), nullptr);
    EXPECT_EQ(capture.only().text, "Lokc: Allocation failed for object of type: LokcModelPair\n");
}

// ---- Containers ----

TEST_F(InteractionsTest, ContainerSectionsAndReset)
{
    kcdtest::CountingHooks hooks;
    // Nine slots put the middle at slot 4; goodbyes are anchored at 0 and frozen at the end, and
    // the reset below shows hellos and stays are anchored at the middle.
    LokcModelPairContainer *container = LokcModelPairContainerCreate(9);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->size, 9);
    EXPECT_EQ(container->middle, 4);
    EXPECT_EQ(container->goodbyeStart, 0);
    EXPECT_EQ(container->frozenEnd, 9);
    EXPECT_EQ(LokcModelPairContainerGetHelloCount(container), 0);
    EXPECT_EQ(LokcModelPairContainerGetStayCount(container), 0);
    EXPECT_EQ(LokcModelPairContainerGetGoodbyeCount(container), 0);
    EXPECT_EQ(LokcModelPairContainerGetFrozenCount(container), 0);
    EXPECT_EQ(container->frozenStart, 9);

    // As a space fills it: goodbyes up from 0, hellos down from the middle,
    // stays up from the middle, frozen down from the end.
    container->goodbyeEnd = 1;
    container->helloStart = 2;
    container->stayEnd = 5;
    container->frozenStart = 7;
    int count = -1;
    EXPECT_EQ(LokcModelPairContainerGetGoodbyes(container, &count), container->array);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(LokcModelPairContainerGetHellos(container, &count), container->array + 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(LokcModelPairContainerGetStays(container, &count), container->array + 4);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(LokcModelPairContainerGetFrozen(container, &count), container->array + 7);
    EXPECT_EQ(count, 2);

    testing::internal::CaptureStdout();
    // Print writes the four counts to stdout, captured here.
    LokcModelPairContainerPrint(container);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "LokcModelPairContainer: \n\t\t numHello: 2\n\t\t numStay: 1\n\t\t numGoodbye: 1\n\t\t numFrozen: 2\n");

    // Reset empties every section by moving its moving end back to its anchor.
    LokcModelPairContainerReset(container);
    EXPECT_EQ(container->goodbyeEnd, 0);
    EXPECT_EQ(container->helloStart, 4);
    EXPECT_EQ(container->stayEnd, 4);
    EXPECT_EQ(container->frozenStart, 9);
    LokcModelPairContainerDestroy(container);
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_TRUE(capture.all().empty());
}

class ContainerIntersectTest : public InteractionsTest {
protected:
    void SetUp() override
    {
        InteractionsTest::SetUp();
        LokcRequestInit(&request);
        // All three pairs share this request, so changing contactMaxCount later changes what each
        // pair asks for.
        request.contactMaxCount = 4;
        // Init puts the container over the fixture's own eight-slot array, with the middle at slot
        // 4.
        LokcModelPairContainerInit(&container, array, 8);
        for (int i = 0; i < 3; ++i) {
            pairs[i] = new TypedPair(kLokcGeometrySphere, kLokcGeometryBox);
            // Sphere-Box is already the registered order, so hello exchanges nothing and only
            // binds the stub.
            LokcHelloWithRequest(&pairs[i]->pair, &request);
        }
        // Hellos [2, 4), stays [4, 5).
        container.helloStart = 2;
        array[2] = &pairs[0]->pair;
        array[3] = &pairs[1]->pair;
        container.stayEnd = 5;
        array[4] = &pairs[2]->pair;
        // Each pair writes its full request of 4 contacts.
        gContactsPerTest = 4;
    }
    void TearDown() override
    {
        // Deleted only after the test, because the container array and the results point into
        // these pairs.
        for (TypedPair *p : pairs)
            delete p;
        InteractionsTest::TearDown();
    }
    LokcRequest request;
    LokcModelPair *array[8] = {};
    LokcModelPairContainer container;
    TypedPair *pairs[3] = {};
    LokcContact buffer[10];
    // Result records that the container intersect fills, setting each one's pair, contact slice
    // and capacity.
    LokcIntersectResult results[4] = {};
};

TEST_F(ContainerIntersectTest, BufferOfTenRunsTwoPairsAskingFourThenFinishes)
{
    LokcModelPairContainerCursor cursor;
    // The cursor starts one past the last stay (5) and walks down to helloStart, so stays run
    // before hellos.
    LokcModelPairContainerCursorInit(&cursor, &container);
    EXPECT_EQ(cursor.next, 5);
    int written = -1, used = -1;
    // Slot 4 gets buffer[0, 10) and writes 4; slot 3 gets buffer[4, 10), capacity 6, and writes 4;
    // the next pair would ask 4 with only 2 left, so the call stops with 8 used and returns 1
    // because pairs remain.
    EXPECT_EQ(LokcModelPairContainerIntersect(&container, &cursor, results, 4, &written, buffer, 10, &used), 1);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(used, 8);
    // From the last pair down: the stay, then the second hello.
    EXPECT_EQ(results[0].pair, &pairs[2]->pair);
    EXPECT_EQ(results[0].contacts, buffer);
    EXPECT_EQ(results[0].contactMaxCount, 10);
    EXPECT_EQ(results[1].pair, &pairs[1]->pair);
    EXPECT_EQ(results[1].contacts, buffer + 4);
    EXPECT_EQ(results[1].contactMaxCount, 6);
    EXPECT_EQ(cursor.next, 3);
    for (int i = 0; i < written; ++i)
        EXPECT_TRUE(CheckPairContract(results[i].pair, results[i]));

    // The second call handles the last hello and returns 0, leaving its cursor at helloStart.
    EXPECT_EQ(LokcModelPairContainerIntersect(&container, &cursor, results, 4, &written, buffer, 10, &used), 0);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(results[0].pair, &pairs[0]->pair);
    EXPECT_EQ(cursor.next, container.helloStart);
    // A finished cursor yields nothing.
    EXPECT_EQ(LokcModelPairContainerIntersect(&container, &cursor, results, 4, &written, buffer, 10, &used), 0);
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(capture.all().empty());
}

TEST_F(ContainerIntersectTest, ResultsRunOutAndAnOversizedPairStillAdvances)
{
    LokcModelPairContainerCursor cursor;
    LokcModelPairContainerCursorInit(&cursor, &container);
    int written = 0, used = 0;
    // One result record stops the call after one pair, even with buffer left.
    EXPECT_EQ(LokcModelPairContainerIntersect(&container, &cursor, results, 1, &written, buffer, 10, &used), 1);
    EXPECT_EQ(written, 1);
    EXPECT_EQ(cursor.next, 4);

    // A pair asking more than the whole buffer gets the whole buffer rather
    // than stopping every call at the same pair.
    request.contactMaxCount = 12;
    int calls = 0;
    // With a 3-slot buffer, slot 3 gets all 3 slots and the call returns 1; the next call handles
    // slot 2 and returns 0, so the body runs once and the calls cap only guards against a cursor
    // that never moves.
    while (LokcModelPairContainerIntersect(&container, &cursor, results, 4, &written, buffer, 3, &used) && calls < 5) {
        ++calls;
        EXPECT_EQ(written, 1);
        EXPECT_EQ(results[0].contactMaxCount, 3);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cursor.next, container.helloStart);

    capture.clear();
    // Zero result records is misuse: one fatal message and a return of 0.
    EXPECT_EQ(LokcModelPairContainerIntersect(&container, &cursor, results, 0, &written, buffer, 3, &used), 0);
    EXPECT_EQ(capture.only().kind, Message::kFatal);
}

TEST_F(ContainerIntersectTest, HelloAllAndGoodbyeAll)
{
    TypedPair a(kLokcGeometryBox, kLokcGeometrySphere), b(kLokcGeometryBox, kLokcGeometrySphere);
    LokcModelPair *pairsArray[6] = {};
    LokcModelPairContainer c;
    // Six slots put the middle at 3, so hellos [1, 3) are slots 1 and 2; HelloAll exchanges both
    // Box-Sphere pairs and calls the hello stub.
    LokcModelPairContainerInit(&c, pairsArray, 6);
    c.helloStart = 1;
    pairsArray[1] = &a.pair;
    pairsArray[2] = &b.pair;
    LokcModelPairContainerHelloAll(&c);
    EXPECT_EQ(a.pair.model1, &a.m2);
    EXPECT_EQ(b.pair.model1, &b.m2);
    EXPECT_EQ(a.pair.pairData, gPairData);
    // Goodbyes [0, 2) reuse the same two pairs; gGoodbyes counts up from the SetUp reset.
    c.goodbyeEnd = 2;
    pairsArray[0] = &a.pair;
    pairsArray[1] = &b.pair;
    LokcModelPairContainerGoodbyeAll(&c);
    EXPECT_EQ(gGoodbyes, 2);
    EXPECT_EQ(a.pair.intersectFn, nullptr);
    EXPECT_EQ(b.pair.intersectFn, nullptr);
}

// ---- The contract checker itself ----

TEST_F(InteractionsTest, ContractCheckerCatchesEachBrokenPromise)
{
    TypedPair typed(kLokcGeometrySphere, kLokcGeometryBox);
    LokcHello(&typed.pair);
    struct Case {
        const char *what;
        void (*breakIt)(LokcIntersectResult &);
    };
    const Case cases[] = {
        {"touch 0 with contacts", [](LokcIntersectResult &r) { r.touch = 0; }},
        {"above the request", [](LokcIntersectResult &r) { r.contactCount = 5; }},
        {"above the capacity", [](LokcIntersectResult &r) { r.contactMaxCount = 1; }},
        {"not unit", [](LokcIntersectResult &r) { r.contacts[1].normal.set(0, 0, 1.01); }},
        {"not finite", [](LokcIntersectResult &r) { r.contacts[0].separation = NAN; }},
        {"against the result normal", [](LokcIntersectResult &r) { r.contacts[0].normal.set(0, 0, -1); }},
        {"not stamped", [](LokcIntersectResult &r) { r.contacts[0].model2 = nullptr; }},
        {"groups do not add up",
         [](LokcIntersectResult &r) {
             r.groupCount = 1;
             r.groups[0].contactCount = 1;
             r.groups[0].surface = 1;
         }},
        {"seven groups", [](LokcIntersectResult &r) { r.groupCount = 7; }},
    };
    for (const Case &c : cases) {
        // Fresh storage and a fresh request per case, so each broken field starts from a result
        // that passes.
        ResultStorage storage(8);
        LokcRequest request;
        LokcRequestInit(&request);
        typed.pair.request = &request;
        ASSERT_EQ(LokcIntersect(&typed.pair, &storage.result), 1);
        ASSERT_TRUE(CheckPairContract(&typed.pair, storage.result)) << c.what;
        // Copies of a good contact fill slots 2 to 4, so raising contactCount to 5 exposes valid
        // contacts and leaves the count as the only broken rule.
        for (int i = 2; i < 5; ++i)
            storage.contacts[i] = storage.contacts[0];
        c.breakIt(storage.result);
        EXPECT_FALSE(CheckPairContract(&typed.pair, storage.result)) << c.what;
        // The pair must not keep a pointer to the local request once this iteration ends.
        typed.pair.request = LokcGetDefaultRequest();
    }
}

} // namespace

} // namespace test_interactions
