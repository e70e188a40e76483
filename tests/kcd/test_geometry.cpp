/*
 * Tests the geometry type registry and its dispatchers. A type is registered by id with a name and
 * six functions, and LokcGeometry calls are routed by the object's mID to those functions. The
 * recording functions store their call counts and argument addresses in the global gCalls.
 * GeometryRegistryTest clears gCalls after the base fixture starts the framework, so each test
 * checks which functions ran and that every pointer was passed through unchanged. Further tests
 * cover refused registrations, invalid objects reaching no function, inertia tensors made exactly
 * symmetric, interval conversion and the absence of tables without a framework.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_geometry {

namespace {

using kcdtest::FrameworkTest;
using kcdtest::Message;
using kcdtest::MessageCapture;

// A test type whose functions record what they were called with.
struct Calls {
    // One counter per type function; the dispatch tests sum them to count how many functions ran.
    int destroy = 0, bounds = 0, xyBounds = 0, bSphere = 0, support = 0, mass = 0;
    const void *geometry = nullptr;
    // The addresses of the last call's array arguments, compared by identity rather than content.
    const void *arguments[4] = {};
    // The tensor recordMass writes out: identity by default, replaced by the tests that check
    // symmetrising.
    double inertia[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};
Calls gCalls;

void recordDestroy(LokcGeometry *g)
{
    ++gCalls.destroy;
    gCalls.geometry = g;
}
void recordBounds(LokcGeometry *g, const KaReal *tm, KaVector3 min, KaVector3 max, LokcInterval interval)
{
    ++gCalls.bounds;
    gCalls.geometry = g;
    gCalls.arguments[0] = tm;
    gCalls.arguments[1] = min;
    gCalls.arguments[2] = max;
    gCalls.arguments[3] = interval;
}
void recordXYBounds(LokcGeometry *g, const KaReal *tm, KaReal bounds[4])
{
    ++gCalls.xyBounds;
    gCalls.geometry = g;
    gCalls.arguments[0] = tm;
    gCalls.arguments[1] = bounds;
}
void recordBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    ++gCalls.bSphere;
    gCalls.geometry = g;
    gCalls.arguments[0] = centre;
    gCalls.arguments[1] = radius;
}
void recordSupport(LokcGeometry *g, const KaReal *tm, const KaVector3 direction, KaVector3 point)
{
    ++gCalls.support;
    gCalls.geometry = g;
    gCalls.arguments[0] = tm;
    gCalls.arguments[1] = direction;
    gCalls.arguments[2] = point;
}
// Returns 7 and sets volume to 2, values distinct from the dispatcher's 0 and from the untouched 9
// seen for an invalid geometry.
int16_t recordMass(LokcGeometry *g, KaReal *com, KaReal *inertia, KaReal *volume)
{
    ++gCalls.mass;
    gCalls.geometry = g;
    gCalls.arguments[0] = com;
    gCalls.arguments[1] = volume;
    for (int k = 0; k < 9; ++k)
        inertia[k] = gCalls.inertia[k];
    *volume = 2;
    return 7;
}

// Yields the registered id, or -1 when registration is refused.
int16_t registerTestType(int id, const char *name = "Test")
{
    return LokcGeometryRegisterType(id, name, recordDestroy, recordBounds, recordXYBounds, recordBSphere,
                                    recordSupport, recordMass);
}

class GeometryRegistryTest : public FrameworkTest {
protected:
    // The base SetUp runs first so the framework exists. gCalls is then reset, because as a global
    // it would otherwise carry counts across tests.
    void SetUp() override
    {
        FrameworkTest::SetUp();
        gCalls = Calls();
    }
    MessageCapture capture;
};

// Ids 0 through 32 fill the 33-slot table. Ids 33 and -1 fall outside it, and each is refused with
// one fatal message while the count stays at 33.
TEST_F(GeometryRegistryTest, IdsUpToTableSizeRegisterAndTheNextIsFatal)
{
    EXPECT_EQ(LokcGeometryGetTypeTableSize(), 33);
    for (int id = 0; id < 33; ++id)
        EXPECT_EQ(registerTestType(id), id);
    EXPECT_TRUE(capture.all().empty());
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 33);

    // The host's fatal handler returns here: the registration is refused whole.
    for (int id : {33, -1}) {
        capture.clear();
        EXPECT_EQ(registerTestType(id), -1);
        Message m = capture.only();
        EXPECT_EQ(m.kind, Message::kFatal);
        EXPECT_EQ(m.text, "Lokc: Failed to register new geometry type. Ensure sufficient number of "
                          "geometries in LokcInit(). in LokcGeometryRegisterType.\n");
    }
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 33);
    // A negative id answers false instead of indexing before the table.
    EXPECT_FALSE(LokcGeometryTypeIdIsSet(-1));
    EXPECT_TRUE(LokcGeometryTypeIdIsSet(0));
}

// Registering id 2 alone makes the count 3, one past the highest id, so indices 0 and 1 are listed
// as unknown. The name lookup gives the same fallback for any unregistered or out-of-range id.
TEST_F(GeometryRegistryTest, ShowTypesListsUnregisteredIdsBelowTheCountAsUnknown)
{
    EXPECT_EQ(registerTestType(kLokcGeometryBox, "Box"), 2);
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 3);
    testing::internal::CaptureStdout();
    LokcGeometryShowTypes();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "\nLokcGeometryShowTypes:      ( #types registered: 3 )\n"
                   "   index #0: UnknownGeometryType \n"
                   "   index #1: UnknownGeometryType \n"
                   "   index #2: Box \n"
                   "\n");
    for (int id : {7, -1, 33, 2000})
        EXPECT_STREQ(LokcGeometryTypeGetName(id), "UnknownGeometryType") << id;
    EXPECT_STREQ(LokcGeometryTypeGetName(2), "Box");
    // Resetting clears only the count; the slot for id 2 stays registered.
    LokcGeometryResetTypeCount();
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 0);
    EXPECT_TRUE(LokcGeometryTypeIsRegistered(2));
}

// A missing function (bSphere here) or a null name each gives one warning and leaves the slot
// unregistered.
TEST_F(GeometryRegistryTest, RegistrationWithoutAFunctionIsRefusedWithAWarning)
{
    EXPECT_EQ(LokcGeometryRegisterType(14, "Half", recordDestroy, recordBounds, recordXYBounds, nullptr,
                                       recordSupport, recordMass),
              -1);
    EXPECT_EQ(LokcGeometryRegisterType(15, nullptr, recordDestroy, recordBounds, recordXYBounds, recordBSphere,
                                       recordSupport, recordMass),
              -1);
    EXPECT_EQ(capture.count(Message::kWarning), 2u);
    EXPECT_EQ(capture.all()[0].text,
              "Lokc: LokcGeometryRegisterType: type 14 needs a name and all six functions; not registered.\n");
    EXPECT_FALSE(LokcGeometryTypeIsRegistered(14));
    EXPECT_FALSE(LokcGeometryTypeIsRegistered(15));
    EXPECT_EQ(LokcGeometryGetRegisteredTypeCount(), 0);
}

TEST_F(GeometryRegistryTest, DispatchersPassTheirArgumentsUnchanged)
{
    registerTestType(20, "Recorder");
    LokcGeometry g;
    // InitObject stores the type id in mID and returns the object it was given.
    EXPECT_EQ(LokcGeometryInitObject(&g, 20), &g);
    EXPECT_EQ(g.mID, 20);
    EXPECT_TRUE(LokcGeometryIsValid(&g));
    EXPECT_STREQ(LokcGeometryGetTypeName(&g), "Recorder");

    // The recorders keep addresses, so each check proves the dispatcher forwarded the very array
    // it received.
    KaMatrix4 tm = {};
    KaVector3 min, max, centre, point, direction = {1, 0, 0};
    LokcInterval interval;
    KaReal xy[4], radius, volume, inertia[9];
    KaMatrix4 com;
    LokcGeometryGetAABB(&g, tm, min, max, interval);
    EXPECT_EQ(gCalls.arguments[0], tm);
    EXPECT_EQ(gCalls.arguments[1], min);
    EXPECT_EQ(gCalls.arguments[2], max);
    EXPECT_EQ(gCalls.arguments[3], interval);
    LokcGeometryGetXYBounds(&g, tm, xy);
    EXPECT_EQ(gCalls.arguments[1], xy);
    LokcGeometryGetBSphere(&g, centre, &radius);
    EXPECT_EQ(gCalls.arguments[0], centre);
    EXPECT_EQ(gCalls.arguments[1], &radius);
    LokcGeometryGetExtremePoint(&g, tm, direction, point);
    EXPECT_EQ(gCalls.arguments[1], direction);
    EXPECT_EQ(gCalls.arguments[2], point);
    EXPECT_EQ(LokcGeometryGetMassProperties(&g, com, inertia, &volume), 7);
    EXPECT_EQ(gCalls.arguments[0], com);
    EXPECT_EQ(volume, 2);
    LokcGeometryDestroy(&g);
    EXPECT_EQ(gCalls.geometry, &g);
    // Six dispatches, one function each.
    EXPECT_EQ(gCalls.bounds + gCalls.xyBounds + gCalls.bSphere + gCalls.support + gCalls.mass + gCalls.destroy, 6);
    EXPECT_TRUE(capture.all().empty());

    // A null geometry passed to Destroy is ignored without a message in any build.
    LokcGeometryDestroy(nullptr);
    EXPECT_EQ(gCalls.destroy, 1);
    EXPECT_TRUE(capture.all().empty());
}

// Release checks nothing but must never read outside the tables; debug
// reports error 0. Either way no type function runs and no output is written.
TEST_F(GeometryRegistryTest, InvalidGeometryReachesNoFunction)
{
    registerTestType(3);
    // Aggregate initialisation sets mID: 7 is inside the table but unregistered, 500 is past it
    // and -4 is negative; the null pointer makes a fourth invalid case.
    LokcGeometry unregistered = {7}, beyond = {500}, negative = {-4};
    const LokcGeometry *cases[] = {&unregistered, &beyond, &negative, nullptr};
    for (const LokcGeometry *c : cases) {
        LokcGeometry *g = const_cast<LokcGeometry *>(c);
        capture.clear();
        KaMatrix4 tm = {};
        KaVector3 min = {9, 9, 9}, max, centre, point, direction = {1, 0, 0};
        LokcInterval interval;
        KaReal xy[4], radius, volume = 9, inertia[9];
        KaMatrix4 com;
        EXPECT_FALSE(LokcGeometryIsValid(g));
        LokcGeometryGetAABB(g, tm, min, max, interval);
        LokcGeometryGetXYBounds(g, tm, xy);
        LokcGeometryGetBSphere(g, centre, &radius);
        LokcGeometryGetExtremePoint(g, tm, direction, point);
        EXPECT_EQ(LokcGeometryGetMassProperties(g, com, inertia, &volume), 0);
        LokcGeometryDestroy(g);
        // min and volume keep their 9s, showing that no output was written.
        EXPECT_EQ(min[0], 9);
        EXPECT_EQ(volume, 9);
        if (KA_DEBUG) {
            // Each dispatch reports error 0 except IsValid, and except Destroy when given null, so
            // there are six reports for an object and five for null.
            ASSERT_EQ(capture.count(Message::kFatal), g ? 6u : 5u); // destroy ignores null silently
            EXPECT_EQ(capture.all()[0].text,
                      "Lokc: Attempt to use an LokcGeometry function call with an invalid LokcGeometry object. ( "
                      "Use of unregistered geometry type or null pointer?)\n");
        } else {
            EXPECT_TRUE(capture.all().empty());
        }
    }
    EXPECT_EQ(gCalls.bounds + gCalls.xyBounds + gCalls.bSphere + gCalls.support + gCalls.mass + gCalls.destroy, 0);
    EXPECT_STREQ(LokcGeometryGetTypeName(nullptr), "UnknownGeometryType");
}

// The mass dispatcher replaces each off-diagonal pair by its mean. Pairs differing by 1e-12, or
// holding a NaN, warn; 4e-15 passes silently. So 1 and 1 + 1e-12 both come back as their mean.
TEST_F(GeometryRegistryTest, MassPropertiesComeBackExactlySymmetric)
{
    registerTestType(kLokcGeometryBox, "Box");
    LokcGeometry box = {kLokcGeometryBox};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double upper, lower; // elements (0,1) and (1,0)
        bool warns;
    } cases[] = {
        {1.0, 1.0 + 1e-12, true},
        {1.0, nan, true},
        {1.0, 1.0 + 4e-15, false},
        {-0.25, -0.25, false},
    };
    for (const auto &c : cases) {
        capture.clear();
        // Row-major 3 by 3: indices 1 and 3 form the (0,1) pair, 2 and 6 the (0,2) pair, and 5 and
        // 7 the (1,2) pair.
        double in[9] = {3, c.upper, 0.5, c.lower, 4, 0.25, 0.5, 0.25, 5};
        std::copy(in, in + 9, gCalls.inertia);
        KaMatrix4 com;
        KaReal inertia[9], volume;
        EXPECT_EQ(LokcGeometryGetMassProperties(&box, com, inertia, &volume), 7);
        if (c.warns) {
            Message m = capture.only();
            EXPECT_EQ(m.kind, Message::kWarning);
            EXPECT_EQ(m.text, "Lokc: LokcGeometryGetMassProperties: Inertia tensor matrix is non-symmetric.\n");
        } else {
            EXPECT_TRUE(capture.all().empty()) << c.lower;
        }
        const double mean = (c.upper + c.lower) / 2;
        // A NaN in either member makes both members NaN, which equality cannot test.
        if (std::isnan(mean)) {
            EXPECT_TRUE(std::isnan(inertia[1]) && std::isnan(inertia[3]));
        } else {
            EXPECT_EQ(inertia[1], mean);
            EXPECT_EQ(inertia[3], mean);
        }
        EXPECT_EQ(inertia[2], 0.5);
        EXPECT_EQ(inertia[7], 0.25);
        EXPECT_EQ(inertia[0], 3);
    }

    // One warning for a call whatever the number of pairs that differ.
    capture.clear();
    // All three pairs differ: (1, 3) becomes 2, (2, 5) becomes 3.5 and (4, 6) becomes 5, yet the
    // call gives one warning only.
    double skewed[9] = {1, 1, 2, 3, 1, 4, 5, 6, 1};
    std::copy(skewed, skewed + 9, gCalls.inertia);
    KaMatrix4 com;
    KaReal inertia[9], volume;
    LokcGeometryGetMassProperties(&box, com, inertia, &volume);
    EXPECT_EQ(capture.count(Message::kWarning), 1u);
    EXPECT_EQ(inertia[1], 2);
    EXPECT_EQ(inertia[6], 3.5);
    EXPECT_EQ(inertia[5], 5);
}

// The interval is laid out as min x, max x, min y, max y, min z, max z; conversion sends the even
// entries to min and the odd ones to max.
TEST(GeometryBounds, ConvertBoundsSplitsTheIntervalRecordIntoCorners)
{
    const LokcInterval interval = {1, 2, 3, 4, 5, 6};
    KaVector3 min, max;
    LokcConvertBounds(interval, min, max);
    EXPECT_EQ(min[0], 1);
    EXPECT_EQ(min[1], 3);
    EXPECT_EQ(min[2], 5);
    EXPECT_EQ(max[0], 2);
    EXPECT_EQ(max[1], 4);
    EXPECT_EQ(max[2], 6);
}

// Outside LokcInit .. LokcTerm there are no tables: nothing is registered and
// a registration is refused.
TEST(GeometryRegistryLifetime, NoTablesWithoutAFramework)
{
    // Requires the previous test to have ended its framework. Without tables the registration is
    // refused with one fatal message and nothing is recorded.
    ASSERT_EQ(gLokcFramework, nullptr);
    MessageCapture capture;
    EXPECT_EQ(LokcGeometryGetTypeTableSize(), 0);
    EXPECT_EQ(registerTestType(0), -1);
    EXPECT_EQ(capture.count(Message::kFatal), 1u);
    EXPECT_FALSE(LokcGeometryTypeIsRegistered(0));
}

} // namespace

} // namespace test_geometry
