/*
 * Tests the framework's lifetime (LokcInit, LokcTerm, reference counting and termination
 * callbacks) and the intersect request defaults. TEST_F cases run on the running framework that
 * FrameworkTest provides. Plain TEST cases start their own framework and end it with LokcTerm, so
 * gLokcFramework is null again afterwards. CountingHooks checks that every block allocated is
 * given back, and MessageCapture checks which warnings and fatal reports appear. The type and
 * interaction tables exist only between LokcInit and LokcTerm, and termination callbacks run after
 * those tables are freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdframe.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_framework {

namespace {

using kcdtest::CountingHooks;
using kcdtest::FrameworkTest;
using kcdtest::Message;
using kcdtest::MessageCapture;

// The values LokcRequestInit writes and the module's own default request holds; the fresh-init and
// default-request tests both compare against this single list.
void expectDefaults(const LokcRequest &r)
{
    EXPECT_EQ(r.contactMaxCount, 4);
    EXPECT_EQ(r.faceNormalsFirst, 0);
    EXPECT_EQ(r.collinearThreshold, 0.1);
    EXPECT_EQ(r.maxPenetrationFactor, 0.1);
    EXPECT_EQ(r.groupMaxCount, 4);
    EXPECT_EQ(r.groupAngleCosineTolerance, 0.5);
    EXPECT_EQ(r.computeGroupSurface, 0);
    EXPECT_EQ(r.groupNormalMethod, 0);
    EXPECT_EQ(r.contactMatchingEpsilon, 0.001);
}

// LokcInit(20, 20) gives both the geometry type table and the interaction table 33 slots, 13 plus
// the first argument, just as LokcInit(0, 1) later gives 13. No type is registered yet.
TEST_F(FrameworkTest, InitMakesTablesOfThirtyThreeSlotsAndTheDefaultRequest)
{
    ASSERT_NE(gLokcFramework, nullptr);
    EXPECT_EQ(LokcFrameworkGetInitCount(), 1);
    EXPECT_EQ(gLokcFramework->terminationCallbacks, nullptr);
    EXPECT_EQ(gLokcFramework->defaultContactTolerance, 0.004999999888241291);
    EXPECT_EQ(LokcGeometryGetTypeTableSize(), 33);
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 0);
    EXPECT_EQ(gLokcInteractionTable.size, 33);

    MessageCapture capture;
    // Valid slots are 0 through 32; slot 33 gives one warning rather than a fatal report.
    LokcSetLineSegmentFn(32, nullptr);
    EXPECT_TRUE(capture.all().empty()); // slot 32 exists, 33 does not
    LokcSetLineSegmentFn(33, nullptr);
    EXPECT_EQ(capture.count(Message::kWarning), 1u);

    ASSERT_NE(LokcGetDefaultRequest(), nullptr);
    expectDefaults(*LokcGetDefaultRequest());
}

// Filling the request with 0xab first means any field LokcRequestInit skipped would keep that byte
// pattern and fail the default checks.
TEST(IntersectRequest, InitSetsTheDefaultsAndCopyTakesEveryField)
{
    LokcRequest r;
    std::memset(&r, 0xab, sizeof(r));
    LokcRequestInit(&r);
    expectDefaults(r);

    // Fields follow the order of expectDefaults; the memcmp shows the copy goes from the first
    // argument into the second.
    LokcRequest other = {7, 1, 0.5, 0.2, 2, 0.9, 1, 3, 0.01};
    LokcRequestCopy(&other, &r);
    EXPECT_EQ(std::memcmp(&r, &other, sizeof(r)), 0);

    MessageCapture capture;
    // Each null argument is reported as a fatal message naming LokcRequest, and the call returns
    // because the capture's handler returns.
    LokcRequestInit(nullptr);
    LokcRequestCopy(nullptr, &r);
    LokcRequestCopy(&other, nullptr);
    EXPECT_EQ(capture.count(Message::kFatal), 3u);
    EXPECT_EQ(capture.all()[0].text, "Lokc: Function called with null pointer as argument LokcRequest\n");
}

// Setting keeps the pointer itself: a change to mine after the call shows through the getter. The
// module default is put back at the end.
TEST_F(FrameworkTest, DefaultRequestIsKeptByPointer)
{
    LokcRequest *moduleDefault = LokcGetDefaultRequest();
    LokcRequest mine;
    LokcRequestInit(&mine);
    LokcSetDefaultRequest(&mine);
    mine.faceNormalsFirst = 1;
    EXPECT_EQ(LokcGetDefaultRequest(), &mine);
    EXPECT_EQ(LokcGetDefaultRequest()->faceNormalsFirst, 1);
    LokcSetDefaultRequest(moduleDefault);
}

// Null gives the default back to the module's own request, which outlives
// the framework: a host drops its request this way before deleting it, and
// no pair is ever given a null request.
TEST_F(FrameworkTest, NullDefaultRequestFallsBackToTheModulesOwn)
{
    // Null restores the module's own request without a message, even after LokcTerm. The final
    // LokcInit leaves a framework running, as the test found it.
    LokcRequest *moduleDefault = LokcGetDefaultRequest();
    EXPECT_EQ(moduleDefault, LokcGetModuleDefaultRequest());
    LokcRequest mine;
    LokcRequestInit(&mine);
    mine.contactMaxCount = 9;
    LokcSetDefaultRequest(&mine);
    MessageCapture capture;
    LokcSetDefaultRequest(nullptr);
    EXPECT_EQ(LokcGetDefaultRequest(), moduleDefault);
    expectDefaults(*LokcGetDefaultRequest());
    EXPECT_TRUE(capture.all().empty());
    LokcTerm();
    LokcSetDefaultRequest(nullptr);
    EXPECT_EQ(LokcGetDefaultRequest(), moduleDefault);
    LokcInit(20, 20);
}

// A second start is refused with a warning: the first framework, its
// registrations and its models go on untouched, and one LokcTerm ends it.
TEST(FrameworkLifetime, SecondInitIsRefusedAndKeepsTheFirst)
{
    // hooks.live() counts blocks still held; it is unchanged after the refused second LokcInit, so
    // that call allocated and freed nothing.
    CountingHooks hooks;
    MessageCapture capture;
    LokcInit(20, 20);
    LokcFramework *first = gLokcFramework;
    kcdtest::registerInertType(25, "Host");
    LokcRequest mine;
    LokcRequestInit(&mine);
    LokcSetDefaultRequest(&mine);
    const long live = hooks.live();
    LokcInit(5, 3);
    EXPECT_EQ(capture.only().kind, Message::kWarning);
    EXPECT_EQ(capture.only().text, "Lokc: LokcInit: the collision framework is already initialised; refused "
                                   "(LokcTerm comes first).\n");
    EXPECT_EQ(gLokcFramework, first);
    EXPECT_EQ(LokcFrameworkGetInitCount(), 1);
    EXPECT_EQ(LokcGeometryGetTypeTableSize(), 33);
    EXPECT_TRUE(LokcGeometryTypeIsRegistered(25));
    EXPECT_EQ(LokcGetDefaultRequest(), &mine);
    EXPECT_EQ(hooks.live(), live);
    // The host's request is dropped before it goes out of scope, and only then is the framework
    // ended.
    LokcSetDefaultRequest(nullptr);
    LokcTerm();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_EQ(gLokcFramework, nullptr);
}

// The contact merge distance and normal ratio are module-wide: a frame sets
// the distance to its contact tolerance. A framework started again begins
// from their initial values, not from what an earlier one was given.
TEST(FrameworkLifetime, ANewStartMergesContactsAtTheInitialDistanceAndRatio)
{
    // The initial values are compared exactly with the float literals converted to KaReal. After a
    // restart the cull distance equals the merge distance, whatever LokcSetContactParameters set
    // before.
    LokcInit(20, 20);
    const KaReal mergeSquared = gLokcContactMergeDistanceSquared, ratio = gLokcContactNormalRatio;
    EXPECT_EQ(mergeSquared, static_cast<KaReal>(1e-4f));
    EXPECT_EQ(ratio, static_cast<KaReal>(0.99f));
    LokcSetContactParameters(0.005, 0.5);
    LokcTerm();
    LokcInit(20, 20);
    EXPECT_EQ(gLokcContactMergeDistanceSquared, mergeSquared);
    EXPECT_EQ(gLokcContactCullDistanceSquared, mergeSquared);
    EXPECT_EQ(gLokcContactNormalRatio, ratio);
    LokcTerm();
}

// The first LokcTerm brings the count to 0 silently; the second only emits the warning of error
// 41.
TEST(FrameworkLifetime, SecondTermWarnsAndDoesNothingElse)
{
    MessageCapture capture;
    LokcInit(20, 20);
    LokcTerm();
    EXPECT_TRUE(capture.all().empty());
    EXPECT_EQ(gLokcFramework, nullptr);
    LokcTerm();
    Message m = capture.only();
    EXPECT_EQ(m.kind, Message::kWarning);
    EXPECT_EQ(m.text, "Lokc: LokcTerm: LokcLokcFramework already terminated.\n");
    EXPECT_EQ(LokcFrameworkGetInitCount(), 0);
}

// What each callback saw when it ran.
std::vector<std::string> gRan;
// Records whether both the type table and the interaction array were already gone when the
// callback ran.
void noteTables(const char *name)
{
    gRan.push_back(std::string(name) + (LokcGeometryGetTypeTableSize() == 0 && !gLokcInteractionTable.array
                                            ? " after the tables"
                                            : " with tables"));
}
void callbackA() { noteTables("A"); }
void callbackB() { noteTables("B"); }

TEST(FrameworkLifetime, CallbacksRunNewestFirstAfterTheTablesAreFreed)
{
    gRan.clear();
    LokcInit(20, 20);
    // Each add puts its node at the head of the list, so b leads and links to a; LokcTerm walks
    // from the head, which is why B runs before A.
    LokcTerminationCallbackNode *a = LokcAddTerminationCallback(callbackA);
    LokcTerminationCallbackNode *b = LokcAddTerminationCallback(callbackB);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(gLokcFramework->terminationCallbacks, b);
    EXPECT_EQ(b->next, a);
    LokcTerm();
    EXPECT_EQ(gRan, (std::vector<std::string>{"B after the tables", "A after the tables"}));

    // A new framework starts with an empty list.
    gRan.clear();
    // Zero extra types give the 13 reserved slots. Callbacks from the earlier framework are not
    // carried over, so neither runs.
    LokcInit(0, 1);
    EXPECT_EQ(LokcGeometryGetTypeTableSize(), 13);
    LokcTerm();
    EXPECT_TRUE(gRan.empty());
}

// Registration, an interaction element and two callback nodes each add blocks; LokcTerm must give
// all of them back without a message.
TEST(FrameworkLifetime, TermGivesBackEveryBlock)
{
    CountingHooks hooks;
    MessageCapture capture;
    LokcInit(20, 20);
    EXPECT_GT(hooks.live(), 0);
    kcdtest::registerInertType(25, "Host");
    LokcInteractions record;
    LokcInteractionsClear(&record);
    // Fills cell (25, 25) so the interaction table holds a set element when it is freed.
    LokcInteractionTableSetElement(25, 25, &record, nullptr);
    LokcAddTerminationCallback(callbackA);
    LokcAddTerminationCallback(callbackB);
    LokcTerm();
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_TRUE(capture.all().empty());
}

// Whichever allocation of LokcInit fails, the failure is reported and nothing
// is kept.
TEST(FrameworkLifetime, FailedAllocationInInitLeavesNothing)
{
    // The probe run counts the allocations a successful LokcInit makes; the loop then starts the
    // failure at each of them in turn, 1 through needed.
    long needed;
    {
        CountingHooks probe;
        LokcInit(20, 20);
        needed = probe.allocations();
        LokcTerm();
    }
    ASSERT_GT(needed, 2);
    for (long failing = 1; failing <= needed; ++failing) {
        CountingHooks hooks;
        MessageCapture capture;
        hooks.failFrom(failing);
        LokcInit(20, 20);
        EXPECT_EQ(gLokcFramework, nullptr) << failing;
        EXPECT_EQ(hooks.live(), 0) << failing;
        EXPECT_EQ(LokcGeometryGetTypeTableSize(), 0);
        EXPECT_EQ(gLokcInteractionTable.array, nullptr);
        // The model pool warns of its own failed block before the report.
        ASSERT_FALSE(capture.all().empty());
        // Exactly one fatal report per round, sometimes preceded by the pool's own line, which has
        // no "Lokc: " prefix.
        EXPECT_EQ(capture.count(Message::kFatal), 1u) << failing;
        EXPECT_LE(capture.all().size(), 2u) << failing;
        if (capture.all().size() == 2) {
            EXPECT_EQ(capture.all()[0].text, "Failed resizing pool unnamed\n");
        }
        Message m = capture.all().back();
        EXPECT_EQ(m.kind, Message::kFatal);
        // 44 is the length of the expected prefix; the type name after it depends on which
        // allocation failed.
        EXPECT_EQ(m.text.compare(0, 44, "Lokc: Allocation failed for object of type: "), 0) << m.text;
    }
}

TEST(FrameworkLifetime, ExtraTypeCountOutsideTheSixteenBitIdsIsRefused)
{
    // 32754 is the largest count accepted: with the 13 reserved slots it makes 32767, the largest
    // int16_t. Each value shown is refused before anything is built.
    for (int extra : {-1, -20, 32755, 1 << 30}) {
        MessageCapture capture;
        LokcInit(extra, 20);
        EXPECT_EQ(gLokcFramework, nullptr) << extra;
        EXPECT_EQ(capture.only().text, "Lokc: LokcInit: the number of extra geometry types must lie in 0 .. 32754.\n");
    }
}

// The init count is the reference count: AddRef and Release return the new count, and Release
// terminates the framework on reaching 0, which frees the tables.
TEST(FrameworkLifetime, ReferenceCountTerminatesAtZero)
{
    LokcInit(20, 20);
    EXPECT_EQ(LokcFrameworkAddRef(), 2);
    EXPECT_EQ(LokcFrameworkGetInitCount(), 2);
    EXPECT_EQ(LokcFrameworkRelease(), 1);
    EXPECT_NE(gLokcFramework, nullptr);
    EXPECT_EQ(LokcFrameworkRelease(), 0);
    EXPECT_EQ(gLokcFramework, nullptr);
    EXPECT_EQ(LokcGeometryGetTypeTableSize(), 0);

    // Without a framework: 0, after the debug configuration's assertion.
    MessageCapture capture;
    // Without a framework the first three calls return 0 or null; in debug builds each also fails
    // the assertion on gLokcFramework, while GetInitCount reports nothing.
    EXPECT_EQ(LokcFrameworkAddRef(), 0);
    EXPECT_EQ(LokcFrameworkRelease(), 0);
    EXPECT_EQ(LokcAddTerminationCallback(callbackA), nullptr);
    EXPECT_EQ(LokcFrameworkGetInitCount(), 0);
    if (KA_DEBUG) {
        ASSERT_EQ(capture.count(Message::kFatal), 3u);
        EXPECT_EQ(capture.all()[0].text, "Assertion failed: gLokcFramework\n");
    } else {
        EXPECT_TRUE(capture.all().empty());
    }
}

// A null callback gets a fatal report, and nothing is linked into the list.
TEST_F(FrameworkTest, NullTerminationCallbackIsRefused)
{
    MessageCapture capture;
    EXPECT_EQ(LokcAddTerminationCallback(nullptr), nullptr);
    EXPECT_EQ(capture.only().kind, Message::kFatal);
    EXPECT_EQ(gLokcFramework->terminationCallbacks, nullptr);
}

} // namespace

} // namespace test_framework
