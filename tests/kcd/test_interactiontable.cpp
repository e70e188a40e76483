/*
 * Tests the global interaction table, which maps an ordered pair of geometry type ids to an
 * element holding a record of pair functions, a swap flag and an optional broker. Stub functions
 * with the right signatures fill the records, and the tests compare their addresses. Helpers
 * decide emptiness against a cleared record and scan the whole table to count the elements a test
 * has filled. TypedPair builds a model pair over two chosen geometry types for lookups. Each test
 * captures the emitted messages, and its element counts assume the table starts with no element
 * filled.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_interactiontable {

namespace {

using kcdtest::FrameworkTest;
using kcdtest::Message;
using kcdtest::MessageCapture;

// Only the addresses of these stubs matter: the tests store and compare them and never call them.
void *hello(LokcModelPair *pair) { return pair; }
void goodbye(LokcModelPair *) {}
int intersect(LokcModelPair *, LokcIntersectResult *) { return 1; }
int pathIntersect(LokcModelPair *, LokcIntersectResult *, KaReal) { return 1; }
int safeTime(LokcModelPair *, KaReal, LokcSafeTimeResult *) { return 0; }
void distance(LokcModelPair *, LokcDistanceResult *) {}
void otherDistance(LokcModelPair *, LokcDistanceResult *) {}
void approximate(LokcModelPair *, LokcDistanceRequest *, LokcDistanceResult *) {}
int lineSegment(LokcModel *, const KaVector3, const KaVector3, LokcLineSegmentResult *) { return 1; }

LokcInteractions fullRecord()
{
    // Clearing first gives the two distance slots, which are not assigned here, the cleared
    // values, so sameFunctions comparisons against this record are predictable.
    LokcInteractions r;
    LokcInteractionsClear(&r);
    r.helloFn = hello;
    r.goodbyeFn = goodbye;
    r.intersectFn = intersect;
    r.pathIntersectFn = pathIntersect;
    r.safetimeFn = safeTime;
    return r;
}

bool sameFunctions(const LokcInteractions &a, const LokcInteractions &b)
{
    // Compares the seven function slots only; swap and brokerFn are checked separately by callers.
    return a.helloFn == b.helloFn && a.goodbyeFn == b.goodbyeFn && a.intersectFn == b.intersectFn &&
           a.pathIntersectFn == b.pathIntersectFn && a.safetimeFn == b.safetimeFn && a.distanceFn == b.distanceFn &&
           a.approximateDistanceFn == b.approximateDistanceFn;
}

bool isEmpty(const LokcInteractionTableElement &e)
{
    // A cleared record is the reference for "no functions", whatever values clearing writes.
    LokcInteractions none;
    LokcInteractionsClear(&none);
    // An element counts as empty only if all three parts match: swap 0, no broker, and cleared
    // functions.
    return e.swap == 0 && !e.brokerFn && sameFunctions(e.interactions, none);
}

int nonEmptyElements()
{
    int n = 0;
    // Scans all size x size elements; with the size of 33 shown by the print test, that is 1089
    // elements.
    for (int b = 0; b < gLokcInteractionTable.size; ++b)
        for (int a = 0; a < gLokcInteractionTable.size; ++a)
            n += !isEmpty(*LokcInteractionTableGetElement(a, b));
    return n;
}

// Two models on geometries of given types, in a pair.
struct TypedPair {
    // The geometries and models are members, and pair points at them, so a copied TypedPair would
    // still point into the original.
    LokcGeometry g1, g2;
    LokcModel m1 = {}, m2 = {};
    LokcModelPair pair = {};
    TypedPair(int type1, int type2)
    {
        LokcGeometryInitObject(&g1, type1);
        LokcGeometryInitObject(&g2, type2);
        m1.mGeometry = &g1;
        m2.mGeometry = &g2;
        pair.model1 = &m1;
        pair.model2 = &m2;
    }
};

class InteractionTableTest : public FrameworkTest {
protected:
    // Each test gets its own capture, so counts and only() see just that test's messages.
    MessageCapture capture;
};

TEST_F(InteractionTableTest, OrderedPairIsStoredBothWaysWithTheSwapOnTheReverse)
{
    const LokcInteractions record = fullRecord();
    LokcInteractionTableSetElement(kLokcGeometrySphere, kLokcGeometryBox, &record, nullptr);
    // Sphere and Box have ids 1 and 2 here. The registered order (1, 2) keeps swap 0, and the
    // reverse element (2, 1) gets swap 1 with the same functions.
    const LokcInteractionTableElement *sb = LokcInteractionTableGetElement(1, 2);
    const LokcInteractionTableElement *bs = LokcInteractionTableGetElement(2, 1);
    EXPECT_EQ(sb->swap, 0);
    EXPECT_EQ(bs->swap, 1);
    EXPECT_TRUE(sameFunctions(sb->interactions, record));
    EXPECT_TRUE(sameFunctions(bs->interactions, record));
    EXPECT_EQ(nonEmptyElements(), 2);

    // A pair whose first model is the box gets the same functions and the swap.
    TypedPair boxFirst(kLokcGeometryBox, kLokcGeometrySphere);
    int swap = -1;
    const LokcInteractions *found = LokcInteractionTableLookup(&boxFirst.pair, &swap);
    EXPECT_EQ(swap, 1);
    EXPECT_TRUE(sameFunctions(*found, record));
    TypedPair sphereFirst(kLokcGeometrySphere, kLokcGeometryBox);
    // Lookup returns the address of the record inside the table element, not a copy.
    EXPECT_EQ(LokcInteractionTableLookup(&sphereFirst.pair, &swap), &sb->interactions);
    EXPECT_EQ(swap, 0);

    // The same type twice fills one element, without swap.
    LokcInteractionTableSetElement(kLokcGeometryBox, kLokcGeometryBox, &record, nullptr);
    EXPECT_EQ(LokcInteractionTableGetElement(2, 2)->swap, 0);
    EXPECT_EQ(nonEmptyElements(), 3);

    // A later registration replaces both elements.
    LokcInteractions only;
    LokcInteractionsClear(&only);
    only.intersectFn = intersect;
    // Registering the reverse order rewrites both elements, so the swap flag moves to (1, 2).
    LokcInteractionTableSetElement(kLokcGeometryBox, kLokcGeometrySphere, &only, nullptr);
    EXPECT_EQ(LokcInteractionTableGetElement(2, 1)->swap, 0);
    EXPECT_EQ(LokcInteractionTableGetElement(1, 2)->swap, 1);
    EXPECT_TRUE(sameFunctions(LokcInteractionTableGetElement(1, 2)->interactions, only));
    EXPECT_TRUE(capture.all().empty());

    // Nobody registered (Box, Cone): an element without intersect function.
    TypedPair boxCone(kLokcGeometryBox, kLokcGeometryCone);
    // A null swap pointer is accepted, and an unregistered pair yields an empty record rather than
    // null.
    EXPECT_EQ(LokcInteractionTableLookup(&boxCone.pair, nullptr)->intersectFn, nullptr);
}

TEST_F(InteractionTableTest, TypeIdOutOfRangeWarnsAndStoresNothing)
{
    // With a size of 33, valid ids run from 0 to 32, so 33, -1 and 40 are all out of range.
    const std::string warning35 = "Lokc: Attempt to register an interaction involving an invalid geometry type. "
                                  "Failure to register geometry type before registering interactions?\n";
    LokcSetLineSegmentFn(33, lineSegment);
    EXPECT_EQ(capture.only().text, warning35);
    EXPECT_EQ(capture.only().kind, Message::kWarning);
    capture.clear();
    EXPECT_EQ(LokcGetLineSegmentFn(33), nullptr);
    EXPECT_EQ(capture.count(Message::kWarning), 1u);

    capture.clear();
    const LokcInteractions record = fullRecord();
    // Each call warns once, even (-1, 33) with two bad ids, so three calls give three warnings.
    LokcInteractionTableSetElement(1, 33, &record, nullptr);
    LokcInteractionTableSetElement(-1, 0, &record, nullptr);
    LokcInteractionTableSetElement(-1, 33, &record, nullptr);
    EXPECT_EQ(capture.count(Message::kWarning), 3u);
    EXPECT_EQ(nonEmptyElements(), 0);

    capture.clear();
    // An out-of-range fetch still returns an element, and it is an empty one. Together with the
    // lookup below, it emits the two warnings counted at the end.
    EXPECT_TRUE(isEmpty(*LokcInteractionTableGetElement(0, 40)));
    TypedPair beyond(kLokcGeometryBox, 40);
    int swap = -1;
    const LokcInteractions *found = LokcInteractionTableLookup(&beyond.pair, &swap);
    // For out-of-range types the lookup reports no swap and an empty record.
    EXPECT_EQ(swap, 0);
    EXPECT_EQ(found->intersectFn, nullptr);
    EXPECT_EQ(capture.count(Message::kWarning), 2u);

    // The distance setters check, then fetch each element (which checks again).
    capture.clear();
    LokcInteractionTableSetDistanceFn(33, 33, distance);
    EXPECT_EQ(capture.count(Message::kWarning), 2u);
    capture.clear();
    LokcInteractionTableSetApproximateDistanceFn(33, 1, approximate);
    EXPECT_EQ(capture.count(Message::kWarning), 3u);
    // Neither setter stores anything when an id is invalid.
    EXPECT_EQ(nonEmptyElements(), 0);
    EXPECT_TRUE(isEmpty(*LokcInteractionTableGetElement(0, 40))); // the empty element stays empty
}

TEST_F(InteractionTableTest, DistanceSettersKeepSwapAndOtherFunctions)
{
    const LokcInteractions record = fullRecord();
    LokcInteractionTableSetElement(kLokcGeometrySphere, kLokcGeometryBox, &record, nullptr);
    // Each distance setter writes both orders of the pair and touches only its own slot, whichever
    // order it is given in.
    LokcInteractionTableSetDistanceFn(kLokcGeometrySphere, kLokcGeometryBox, distance);
    LokcInteractionTableSetApproximateDistanceFn(kLokcGeometryBox, kLokcGeometrySphere, approximate);
    for (auto ab : {std::make_pair(1, 2), std::make_pair(2, 1)}) {
        const LokcInteractionTableElement *e = LokcInteractionTableGetElement(ab.first, ab.second);
        EXPECT_EQ(e->interactions.distanceFn, distance);
        EXPECT_EQ(e->interactions.approximateDistanceFn, approximate);
        EXPECT_EQ(e->interactions.intersectFn, intersect);
        // The bool converts to 1 for element (2, 1), the reverse of the registered order.
        EXPECT_EQ(e->swap, ab.first == 2);
    }
    // Distance only, on a pair nobody registered: both elements, no swap set.
    LokcInteractionTableSetDistanceFn(kLokcGeometryCone, kLokcGeometryPlane, otherDistance);
    // Setting only a distance function fills both elements of an unregistered pair, but leaves
    // swap 0 on both and no intersect function.
    EXPECT_EQ(LokcInteractionTableGetElement(0, 4)->interactions.distanceFn, otherDistance);
    EXPECT_EQ(LokcInteractionTableGetElement(4, 0)->swap, 0);
    EXPECT_EQ(LokcInteractionTableGetElement(4, 0)->interactions.intersectFn, nullptr);
    EXPECT_TRUE(capture.all().empty());
}

// These record the arguments the broker last received, and gBrokered is the record it hands back
// to every lookup.
LokcInteractionTableElement *gBrokerElement;
LokcModelPair *gBrokerPair;
LokcInteractions gBrokered;
LokcInteractions *broker(LokcInteractionTableElement *element, LokcModelPair *pair)
{
    gBrokerElement = element;
    gBrokerPair = pair;
    return &gBrokered;
}

TEST_F(InteractionTableTest, BrokerChoosesTheInteractionsOfEachPair)
{
    const LokcInteractions record = fullRecord();
    // Cylinder-then-Capsule is registered with a broker, so the lookup returns the broker's choice
    // and not the stored record.
    LokcInteractionTableSetElement(kLokcGeometryCylinder, kLokcGeometryCapsule, &record, broker);
    TypedPair reversed(kLokcGeometryCapsule, kLokcGeometryCylinder);
    int swap = 0;
    EXPECT_EQ(LokcInteractionTableLookup(&reversed.pair, &swap), &gBrokered);
    EXPECT_EQ(swap, 1);
    // The broker receives the element for the pair's own order, capsule first (6, 3), not the
    // registered one.
    EXPECT_EQ(gBrokerElement, LokcInteractionTableGetElement(6, 3));
    EXPECT_EQ(gBrokerPair, &reversed.pair);
}

TEST_F(InteractionTableTest, MissingPairOrModelGetsEmptyInteractions)
{
    int swap = -1;
    // A null pair gives an empty record, swap 0 and a single message naming the lookup.
    EXPECT_EQ(LokcInteractionTableLookup(nullptr, &swap)->intersectFn, nullptr);
    EXPECT_EQ(swap, 0);
    EXPECT_EQ(capture.only().text, "Lokc: Invalid LokcModelPair pointer.LokcInteractionTableLookup\n");
    capture.clear();
    TypedPair half(kLokcGeometryBox, kLokcGeometryBox);
    half.pair.model2 = nullptr;
    const LokcInteractions record = fullRecord();
    LokcInteractionTableSetElement(2, 2, &record, nullptr);
    // Even though (2, 2) is registered, a pair missing a model gets an empty record and a fatal
    // message.
    EXPECT_EQ(LokcInteractionTableLookup(&half.pair, &swap)->intersectFn, nullptr);
    EXPECT_EQ(capture.only().kind, Message::kFatal);
    capture.clear();
    // A null record is refused with a fatal message, and the element keeps its earlier functions.
    LokcInteractionTableSetElement(2, 2, nullptr, nullptr);
    EXPECT_EQ(capture.only().kind, Message::kFatal);
    EXPECT_EQ(LokcInteractionTableGetElement(2, 2)->interactions.intersectFn, intersect);
}

TEST_F(InteractionTableTest, LineSegmentFunctionsAreStoredPerType)
{
    // Id 32 is the last valid id; setting it and id 0 leaves the neighbouring id 1 unset and emits
    // no messages.
    EXPECT_EQ(LokcGetLineSegmentFn(32), nullptr);
    LokcSetLineSegmentFn(32, lineSegment);
    LokcSetLineSegmentFn(0, lineSegment);
    EXPECT_EQ(LokcGetLineSegmentFn(32), lineSegment);
    EXPECT_EQ(LokcGetLineSegmentFn(0), lineSegment);
    EXPECT_EQ(LokcGetLineSegmentFn(1), nullptr);
    EXPECT_TRUE(capture.all().empty());
}

TEST_F(InteractionTableTest, PrintShowsEveryElementWithFullWidthAddresses)
{
    // Only Box is given a name, so every other type prints as UnknownGeometryType.
    kcdtest::registerInertType(kLokcGeometryBox, "Box");
    const LokcInteractions record = fullRecord();
    LokcInteractionTableSetElement(kLokcGeometryBox, kLokcGeometrySphere, &record, nullptr);
    testing::internal::CaptureStdout();
    LokcInteractionTablePrint();
    const std::string out = testing::internal::GetCapturedStdout();
    // The header reports a size of 33, and one block starting with "i,j " is expected per element:
    // 33 x 33 = 1089.
    EXPECT_EQ(out.compare(0, 30, "KcdInteractionTable\n\t size: 33"), 0);
    size_t blocks = 0;
    for (size_t at = out.find("i,j "); at != std::string::npos; at = out.find("i,j ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 1089u);
    EXPECT_NE(out.find("i,j 2 1 Box UnknownGeometryType \n"), std::string::npos);

    // Element (1, 2), the reverse of the registration: swap 1 and the intersect
    // function's whole address.
    char expected[64];
    // PRIxPTR with width 16 and zero fill matches the printer's full-width addresses; the null
    // broker below prints as sixteen zeros.
    std::snprintf(expected, sizeof(expected), "interactions.intersectFn: 0x%016" PRIxPTR " \n",
                  reinterpret_cast<uintptr_t>(intersect));
    const size_t reverse = out.find("i,j 1 2 UnknownGeometryType Box \n");
    ASSERT_NE(reverse, std::string::npos);
    // Cuts out the block from its header to the next "i,j ", so the searches below cannot match
    // another element's lines.
    const std::string block = out.substr(reverse, out.find("i,j ", reverse + 1) - reverse);
    EXPECT_NE(block.find("interactions.swap: 1 \n"), std::string::npos);
    EXPECT_NE(block.find(expected), std::string::npos) << block;
    EXPECT_NE(block.find("brokerFn: 0x0000000000000000 \n"), std::string::npos) << block;
}

} // namespace

} // namespace test_interactiontable
