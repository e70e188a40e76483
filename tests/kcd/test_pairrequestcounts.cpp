#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdrequest.h"
#include "primitive_pair_support.h"
#include "shape_pair_support.h"

// What a touching pair writes for each request and result size, and the
// normal the dispatcher hands back for whatever normal a pair test wrote:
// the common cases take short paths, which must decide as the long ones.

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_pairrequestcounts {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::PlacedModel;

class PairRequestCounts : public kcdtest::ShapePairTest {};

// Four touching single-contact pairs, each run with: a request asking for
// none (touch, no contacts, no report), a result without room while the
// request asks (touch, no contacts, warning 27 in both configurations), and
// a request for one contact into a larger result (exactly one).
TEST_F(PairRequestCounts, TouchWithoutRoomOrWithoutAskingWritesNoContacts)
{
    struct Case {
        const char *name;
        LokcGeometry *(*first)();
        LokcGeometry *(*second)();
    } cases[] = {
        {"sphere-sphere", [] { return LokcSphereCreate(0.5); }, [] { return LokcSphereCreate(0.4); }},
        {"box-sphere", [] { return LokcBoxCreate(1, 0.8, 0.6); }, [] { return LokcSphereCreate(0.4); }},
        {"cone-sphere", [] { return LokcConeCreate(1, 0.5); }, [] { return LokcSphereCreate(0.5); }},
        {"cone-plane", [] { return LokcConeCreate(1, 0.5); }, [] { return LokcPlaneCreate(); }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PlacedModel a(k.first()), b(k.second());
        a.at(0.3, 0, 0.2);

        LokcRequest request;
        LokcRequestInit(&request);
        request.contactMaxCount = 1;
        {
            kcdtest::PairRun run(a, b, 8, &request);
            ASSERT_EQ(run.run(), 1);
            EXPECT_EQ(run.result().contactCount, 1);
        }

        request.contactMaxCount = 0;
        {
            kcdtest::PairRun run(a, b, 8, &request);
            MessageCapture capture;
            EXPECT_EQ(run.run(), 1);
            EXPECT_EQ(run.result().contactCount, 0);
            EXPECT_EQ(run.result().groupCount, 0);
            EXPECT_TRUE(capture.all().empty());
        }

        request.contactMaxCount = 4;
        {
            kcdtest::PairRun run(a, b, 0, &request);
            MessageCapture capture;
            LokcIntersect(&run.pair, &run.storage.result);
            EXPECT_EQ(run.result().touch, 1);
            EXPECT_EQ(run.result().contactCount, 0);
            EXPECT_EQ(run.result().groupCount, 0);
            EXPECT_EQ(capture.count(Message::kWarning), 1u);
        }
    }
}

// A stand-in pair test writing two contacts (the second the deeper, normal
// +y) and the result normal the case gives.
lsVec3 gWrittenNormal;
int gWrittenContacts;
int writeNormal(LokcModelPair *, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    for (int i = 0; i < gWrittenContacts; ++i) {
        LokcContact &c = result->contacts[result->contactCount++];
        c = LokcContact{};
        c.position.set(i, 0, 0);
        c.normal = i == 1 ? lsVec3(0, 1, 0) : lsVec3(1, 0, 0);
        c.separation = -0.01 * (i + 1);
        c.dims = 0x0202;
    }
    result->normal = gWrittenNormal;
    return 1;
}

bool sameBits(const lsVec3 &u, const lsVec3 &v) { return std::memcmp(&u, &v, sizeof(lsVec3)) == 0; }

// The result normal after the dispatcher: a normal unit to rounding (squared
// length within 2e-12 of 1) is kept bit for bit, any other finite non-zero
// one is scaled to unit length, a zero or NaN one is the deepest contact's,
// and a result without contacts has the zero normal.
TEST_F(PairRequestCounts, ResultNormalIsUnitOrTheDeepestContactsOrNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double nearOne = 1 + 0.9e-12 / 2; // squared 1 + 0.9e-12
    const double pastOne = 1 + 4e-12 / 2;   // squared 1 + 4e-12
    struct Case {
        const char *name;
        lsVec3 written;
        int contacts;
        lsVec3 expected;
        bool exact; // bit for bit, else to 1e-15
    } cases[] = {
        {"unit", lsVec3(0.6, 0.8, 0), 2, lsVec3(0.6, 0.8, 0), true},
        {"unit to rounding", lsVec3(0, 0, nearOne), 2, lsVec3(0, 0, nearOne), true},
        {"just past rounding", lsVec3(0, 0, pastOne), 2, lsVec3(0, 0, 1), false},
        {"long", lsVec3(0, 3, 4), 2, lsVec3(0, 0.6, 0.8), false},
        {"zero", lsVec3(0, 0, 0), 2, lsVec3(0, 1, 0), true},
        {"not a number", lsVec3(nan, 0, 1), 2, lsVec3(0, 1, 0), true},
        {"no contacts", lsVec3(0, 0, 1), 0, lsVec3(0, 0, 0), true},
    };
    PlacedModel a(LokcSphereCreate(0.5)), b(LokcSphereCreate(0.5));
    a.at(0.3, 0, 0.2);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        kcdtest::PairRun run(a, b);
        run.pair.intersectFn = writeNormal;
        gWrittenNormal = k.written;
        gWrittenContacts = k.contacts;
        LokcIntersect(&run.pair, &run.storage.result);
        const lsVec3 &n = run.result().normal;
        ASSERT_EQ(run.result().contactCount, k.contacts);
        if (k.exact) {
            EXPECT_TRUE(sameBits(n, k.expected)) << n.x << " " << n.y << " " << n.z;
        } else {
            EXPECT_NEAR(n.x, k.expected.x, 1e-15);
            EXPECT_NEAR(n.y, k.expected.y, 1e-15);
            EXPECT_NEAR(n.z, k.expected.z, 1e-15);
            EXPECT_FALSE(sameBits(n, k.written));
        }
    }
}

} // namespace

} // namespace test_pairrequestcounts
