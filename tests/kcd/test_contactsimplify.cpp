#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd_pair_contract.h"
#include "kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_contactsimplify {

namespace {

using kcdtest::FrameworkTest;
using kcdtest::Message;
using kcdtest::MessageCapture;
using kcdtest::ResultStorage;

const double kPi = 3.14159265358979323846;

LokcContact contact(const lsVec3 &position, const lsVec3 &normal, double separation, uint16_t dims = 0)
{
    LokcContact c = {};
    c.position = position;
    c.normal = normal;
    c.separation = separation;
    c.dims = dims;
    return c;
}

const lsVec3 kUp(0, 0, 1);

// Two plain model records (tolerance 0.005 each, so t = 0.01) in a pair with
// its own request, and a result of a given capacity.
class SimplifyTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        m1.mContactTolerance = m2.mContactTolerance = 0.005;
        m1.mName = "first";
        m2.mName = "second";
        LokcModelPairInit(&pair, &m1, &m2);
        LokcRequestInit(&request);
        pair.request = &request;
    }
    // Simplifies `raw` into a fresh result of `capacity` contacts.
    int run(std::vector<LokcContact> raw, int capacity = 16, const lsVec3 &normal = kUp)
    {
        storage.reset(new ResultStorage(capacity));
        storage->result.pair = &pair;
        last = raw;
        return LokcContactSimplify(normal, raw.data(), static_cast<int>(raw.size()), &storage->result);
    }
    LokcIntersectResult &result() { return storage->result; }
    bool kept(const lsVec3 &position, double separation) const
    {
        for (int i = 0; i < storage->result.contactCount; ++i) {
            const LokcContact &c = storage->result.contacts[i];
            if ((c.position - position).norm() < 1e-12 && c.separation == separation)
                return true;
        }
        return false;
    }

    LokcModel m1 = {}, m2 = {};
    LokcModelPair pair;
    LokcRequest request;
    std::unique_ptr<ResultStorage> storage;
    std::vector<LokcContact> last;
    MessageCapture capture;
};

std::vector<LokcContact> squareCorners(double side, double separation)
{
    const double h = side / 2;
    return {contact(lsVec3(-h, -h, 0), kUp, separation), contact(lsVec3(h, -h, 0), kUp, separation),
            contact(lsVec3(h, h, 0), kUp, separation), contact(lsVec3(-h, h, 0), kUp, separation)};
}

TEST_F(SimplifyTest, FlatFaceKeepsItsFourCornersInOneGroup)
{
    EXPECT_EQ(run(squareCorners(1, -0.01)), 4);
    EXPECT_EQ(result().contactCount, 4);
    ASSERT_EQ(result().groupCount, 1);
    EXPECT_EQ(result().groups[0].contactCount, 4);
    EXPECT_EQ(result().groups[0].surface, 1);
    EXPECT_EQ(result().groups[0].normal.z, 1);
    for (const LokcContact &c : squareCorners(1, -0.01))
        EXPECT_TRUE(kept(c.position, -0.01));
    EXPECT_TRUE(capture.all().empty());
}

TEST_F(SimplifyTest, ThreeOfASquareIncludeTheDeeperCorner)
{
    request.contactMaxCount = 3;
    for (int deeper = 0; deeper < 4; ++deeper) {
        std::vector<LokcContact> raw = squareCorners(1, -0.01);
        raw[deeper].separation = -0.03;
        const lsVec3 where = raw[deeper].position;
        EXPECT_EQ(run(raw), 3) << deeper;
        EXPECT_TRUE(kept(where, -0.03)) << deeper;
    }
}

TEST_F(SimplifyTest, NearDuplicatesMergeIntoTheDeeper)
{
    request.groupMaxCount = 1;
    const lsVec3 a(0, 0, 0), b(0.005, 0, 0), far(0.02, 0, 0);
    EXPECT_EQ(run({contact(a, kUp, -0.01), contact(b, kUp, -0.02)}), 1);
    EXPECT_TRUE(kept(b, -0.02));
    EXPECT_EQ(run({contact(a, kUp, -0.03), contact(b, kUp, -0.02)}), 1);
    EXPECT_TRUE(kept(a, -0.03));
    // Farther than the merge distance, or normals apart by more than the ratio: both stay.
    EXPECT_EQ(run({contact(a, kUp, -0.01), contact(far, kUp, -0.02)}), 2);
    const lsVec3 tilted(0, std::sin(0.2), std::cos(0.2)); // dot 0.98
    EXPECT_EQ(run({contact(a, kUp, -0.01), contact(b, tilted, -0.02)}), 2);
}

TEST_F(SimplifyTest, UnusableNormalsAreDropped)
{
    request.groupMaxCount = 1;
    std::vector<LokcContact> raw = squareCorners(1, -0.01);
    raw[1].normal.set(0, 0, 0.0005);
    raw[1].separation = -0.5; // would be the deepest
    EXPECT_EQ(run(raw), 3);
    EXPECT_FALSE(kept(raw[1].position, -0.5));
    if (KA_DEBUG) {
        const Message m = capture.only();
        EXPECT_EQ(m.kind, Message::kWarning);
        EXPECT_EQ(m.text, "Bad contact normal was detected, the contact has been removed.\n");
    }

    // Zero and not-a-number normals never reach the output (both configurations).
    capture.clear();
    raw = squareCorners(1, -0.01);
    raw[0].normal.set(0, 0, 0);
    raw[2].normal.set(NAN, 0, 1);
    raw.push_back(contact(lsVec3(0.2, 0.1, 0), lsVec3(INFINITY, 0, 0), -0.2));
    const int count = run(raw, 16, kUp);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(kcdtest::finite3(result().groups[0].normal));
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(kcdtest::finite3(result().contacts[i].normal) && result().contacts[i].normal.z == 1);

    if (KA_DEBUG) {
        capture.clear();
        raw = squareCorners(1, -0.01);
        raw[3].normal.set(0, 0, 0.5);
        EXPECT_EQ(run(raw), 4);
        EXPECT_EQ(capture.only().text, "A contact was re-normalized.\n");
        EXPECT_EQ(result().contacts[3].normal.z + result().contacts[2].normal.z + result().contacts[1].normal.z +
                      result().contacts[0].normal.z,
                  4);
    }
}

TEST_F(SimplifyTest, ThirdNormalJoinsTheLastGroupWithAWarning)
{
    request.groupMaxCount = 2;
    const lsVec3 x(1, 0, 0), y(0, 1, 0);
    std::vector<LokcContact> raw = {
        contact(lsVec3(0, 0, 0), kUp, -0.01), contact(lsVec3(1, 0, 0), kUp, -0.01),
        contact(lsVec3(0, 0, 0.5), x, -0.02), contact(lsVec3(0, 1, 0.5), y, -0.03),
        contact(lsVec3(0, 1, 1.5), y, -0.03),
    };
    EXPECT_EQ(run(raw), 5);
    ASSERT_EQ(result().groupCount, 2);
    EXPECT_EQ(result().groups[0].contactCount, 2);
    EXPECT_EQ(result().groups[1].contactCount, 3);
    EXPECT_EQ(result().groups[1].normal.x, 1);
    int yInSecond = 0;
    for (int i = 2; i < 5; ++i)
        yInSecond += result().contacts[i].normal.y == 1;
    EXPECT_EQ(yInSecond, 2);
    EXPECT_EQ(capture.only().text, "LokcContactSimplify: max group count (2) reached with pair first second.\n");

    // More than six groups asked for: six at most. Seven icosahedron vertex
    // directions, no two within the group tolerance (cosines 0.447 or less).
    capture.clear();
    request.groupMaxCount = 9;
    const double phi = (1 + std::sqrt(5.0)) / 2;
    const lsVec3 directions[7] = {lsVec3(0, 1, phi), lsVec3(0, -1, phi), lsVec3(1, phi, 0), lsVec3(-1, phi, 0),
                                  lsVec3(phi, 0, 1), lsVec3(-phi, 0, 1), lsVec3(0, 1, -phi)};
    std::vector<LokcContact> many;
    for (int k = 0; k < 7; ++k) {
        lsVec3 n = directions[k];
        n.normalize();
        many.push_back(contact(lsVec3(k, 0, 0), n, -0.01));
    }
    m2.mName = nullptr;
    EXPECT_EQ(run(many), 7);
    EXPECT_EQ(result().groupCount, 6);
    EXPECT_EQ(capture.only().text, "LokcContactSimplify: max group count (6) reached with pair first .\n");
}

TEST_F(SimplifyTest, AboveEightContactsThatFitAreKeptUnreduced)
{
    request.contactMaxCount = 10;
    std::vector<LokcContact> raw;
    for (int i = 0; i < 12; ++i)
        raw.push_back(contact(lsVec3(0.1 * i, 0.05 * (i % 3), 0), kUp, -0.001 * i));
    raw[11].position = raw[0].position + lsVec3(0.001, 0, 0); // merges into raw[0]'s place
    raw[10].position = raw[5].position + lsVec3(0, 0.001, 0); // merges into raw[5]'s place
    EXPECT_EQ(run(raw, 10), 10);
    for (int i = 0; i < 10; ++i) {
        const LokcContact &expected = i == 0 ? last[11] : i == 5 ? last[10] : last[i];
        EXPECT_EQ(result().contacts[i].position.x, expected.position.x) << i;
        EXPECT_EQ(result().contacts[i].separation, expected.separation) << i;
    }
}

// More contacts than the room above eight: a box face resting on a fine
// mesh gives its corners last (the triangles under them come last in the
// walk). Keeping the first contacts lost the far corners and the deepest
// one; the reduction keeps the deepest, the polygon's corners and, in the
// room left, the deepest of the others.
TEST_F(SimplifyTest, AboveEightTheDeepestAndTheCornersAreKeptWhenTooManyArrive)
{
    request.contactMaxCount = 10;
    std::vector<LokcContact> raw;
    for (int i = 0; i < 30; ++i) // a 6 x 5 grid inside the square, shallow
        raw.push_back(contact(lsVec3(-0.3 + 0.12 * (i % 6), -0.3 + 0.15 * (i / 6), 0), kUp, -0.001 - 1e-5 * i));
    const std::vector<LokcContact> corners = squareCorners(1, -0.002);
    raw.insert(raw.end(), corners.begin(), corners.end());
    raw[7].separation = -0.02; // the deepest, inside
    EXPECT_EQ(run(raw, 16), 10);
    for (const LokcContact &c : corners)
        EXPECT_TRUE(kept(c.position, c.separation));
    EXPECT_TRUE(kept(last[7].position, -0.02));
    // The other five are the deepest of the grid: its last ones.
    for (int i = 25; i < 30; ++i)
        EXPECT_TRUE(kept(last[i].position, last[i].separation)) << i;
}

TEST_F(SimplifyTest, GroupSurfaces)
{
    request.computeGroupSurface = 1;
    const double t = 0.01;
    struct Case {
        const char *what;
        std::vector<LokcContact> raw;
        double surface;
    };
    const lsVec3 tilted(0, std::sin(0.3), std::cos(0.3));
    const Case cases[] = {
        {"one deep", {contact(lsVec3(0, 0, 0), kUp, -0.02)}, kPi * 0.02 * 0.02},
        {"one shallow", {contact(lsVec3(0, 0, 0), kUp, -0.001)}, kPi * t * t},
        {"two", {contact(lsVec3(0, 0, 0), kUp, -0.02), contact(lsVec3(0.5, 0, 0), tilted, -0.03)}, 2 * 0.03 * 0.5},
        {"two close", {contact(lsVec3(0, 0, 0), kUp, -0.001), contact(lsVec3(0.004, 0.004, 0), tilted, 0)},
         2 * t * t},
        {"square", squareCorners(1, -0.01), 1.0},
        {"small square", squareCorners(0.05, -0.01), t},
        {"triangle", {contact(lsVec3(0, 0, 0), kUp, 0), contact(lsVec3(2, 0, 0), kUp, 0),
                      contact(lsVec3(0, 3, 0), kUp, 0)}, 3.0},
    };
    for (const Case &c : cases) {
        run(c.raw);
        ASSERT_EQ(result().groupCount, 1) << c.what;
        EXPECT_NEAR(result().groups[0].surface, c.surface, 1e-12) << c.what;
    }
    // Two contacts: the group normal becomes their normalised sum.
    run(cases[2].raw);
    EXPECT_NEAR(result().groups[0].normal.y, std::sin(0.15), 1e-12);
    EXPECT_NEAR(result().groups[0].normal.z, std::cos(0.15), 1e-12);

    // One group asked for: the polygon area itself; no surfaces asked for: 1.
    request.groupMaxCount = 1;
    run(squareCorners(0.05, -0.01));
    EXPECT_NEAR(result().groups[0].surface, 0.0025, 1e-15);
    request.computeGroupSurface = 0;
    request.groupMaxCount = 4;
    run(cases[0].raw);
    EXPECT_EQ(result().groups[0].surface, 1);
}

TEST_F(SimplifyTest, GroupNormalMethods)
{
    const lsVec3 tilted(0, 0.6, 0.8);
    std::vector<LokcContact> raw = {contact(lsVec3(0, 0, 0), kUp, -0.01), contact(lsVec3(1, 0, 0), tilted, -0.03)};
    request.groupNormalMethod = 1; // first normal counted twice
    run(raw);
    lsVec3 expected(0, 0.6, 2.8);
    expected.normalize();
    EXPECT_NEAR(result().groups[0].normal.y, expected.y, 1e-12);
    EXPECT_NEAR(result().groups[0].normal.z, expected.z, 1e-12);

    request.groupNormalMethod = 3; // first normal plus depth-weighted normals
    run(raw);
    expected.set(0, 0.03 * 0.6, 1 + 0.01 + 0.03 * 0.8);
    expected.normalize();
    EXPECT_NEAR(result().groups[0].normal.y, expected.y, 1e-12);
    EXPECT_NEAR(result().groups[0].normal.z, expected.z, 1e-12);

    request.groupNormalMethod = 2;
    run(raw);
    EXPECT_EQ(result().groups[0].normal.z, 1);
    EXPECT_EQ(capture.only().text, "Not implemented\n");
}

TEST_F(SimplifyTest, FaceContactsFirst)
{
    request.faceNormalsFirst = 1;
    std::vector<LokcContact> raw = squareCorners(1, -0.01);
    raw[0].separation = -0.05; // deepest, but a point contact
    raw[1].dims = 0x0002;      // a face of the first model
    raw[3].dims = 0x0100;      // anything on the second model
    raw[3].separation = -0.02;
    EXPECT_EQ(run(raw), 4);
    EXPECT_TRUE(LokcContactIsFaceContact(&result().contacts[0]));
    EXPECT_TRUE(LokcContactIsFaceContact(&result().contacts[1]));
    EXPECT_TRUE(kept(raw[0].position, -0.05));

    // Only two allowed: the deepest face contact is kept, not the deepest one.
    request.contactMaxCount = 2;
    run(raw);
    EXPECT_TRUE(kept(raw[3].position, -0.02));
}

TEST_F(SimplifyTest, SimplifyResultReducesOnlyWhatExceedsTheRequest)
{
    storage.reset(new ResultStorage(8));
    LokcIntersectResult &r = storage->result;
    r.pair = &pair;
    const std::vector<LokcContact> three = {squareCorners(1, -0.01)[0], squareCorners(1, -0.01)[1],
                                            squareCorners(1, -0.01)[2]};
    for (int i = 0; i < 3; ++i)
        r.contacts[i] = three[i];
    r.contactCount = 3;
    r.normal = kUp;
    r.groupCount = 0;
    LokcContactSimplifyResult(&r);
    EXPECT_EQ(r.contactCount, 3);
    EXPECT_EQ(r.groupCount, 0); // untouched
    EXPECT_EQ(r.contacts[2].position.x, three[2].position.x);

    // A hexagon of six, one deeper: four kept, the deeper among them, the normal kept.
    for (int i = 0; i < 6; ++i)
        r.contacts[i] = contact(lsVec3(std::cos(i * kPi / 3), std::sin(i * kPi / 3), 0), kUp, i == 4 ? -0.02 : -0.01);
    r.contactCount = 6;
    LokcContactSimplifyResult(&r);
    EXPECT_EQ(r.contactCount, 4);
    EXPECT_EQ(r.normal.z, 1);
    bool deeper = false;
    for (int i = 0; i < 4; ++i)
        deeper = deeper || r.contacts[i].separation == -0.02;
    EXPECT_TRUE(deeper);
    EXPECT_TRUE(capture.all().empty());
}

TEST_F(SimplifyTest, NothingToWriteGivesNoContactsAndNoGroups)
{
    struct Case {
        const char *what;
        int requestMax, capacity, rawCount;
    };
    const Case cases[] = {
        {"request 0", 0, 8, 4}, {"request -1", -1, 8, 4}, {"capacity 0", 4, 0, 4},
        {"capacity -3", 4, -3, 4}, {"no raw", 4, 8, 0}, {"raw -2", 4, 8, -2},
    };
    for (const Case &c : cases) {
        request.contactMaxCount = c.requestMax;
        ResultStorage s(8);
        s.result.contactMaxCount = c.capacity;
        s.result.pair = &pair;
        s.result.contactCount = 7;
        s.result.groupCount = 3;
        std::vector<LokcContact> raw = squareCorners(1, -0.01);
        EXPECT_EQ(LokcContactSimplify(kUp, raw.data(), c.rawCount, &s.result), 0) << c.what;
        EXPECT_EQ(s.result.contactCount, 0) << c.what;
        EXPECT_EQ(s.result.groupCount, 0) << c.what;
    }
    EXPECT_TRUE(capture.all().empty());

    // A result without pair.
    ResultStorage s(8);
    std::vector<LokcContact> raw = squareCorners(1, -0.01);
    EXPECT_EQ(LokcContactSimplify(kUp, raw.data(), 4, &s.result), 0);
    EXPECT_EQ(capture.only().kind, Message::kFatal);
    EXPECT_EQ(capture.only().text, "LokcContactSimplify: result requiquires a valid pair\n");
    capture.clear();
    EXPECT_EQ(LokcContactSimplify(kUp, raw.data(), 4, nullptr), 0);
    EXPECT_EQ(capture.only().kind, Message::kFatal);
}

TEST(ContactGeometry, OrientationAndCollinearity)
{
    const lsVec3 o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(LokcContactOrientation(o, x, y, kUp), 1);
    EXPECT_EQ(LokcContactOrientation(o, y, x, kUp), -1);
    EXPECT_EQ(LokcContactOrientation(o, lsVec3(2, 0, 0), lsVec3(0, 3, 0), lsVec3(0, 0, -1)), -6);

    struct Case {
        double bx, by;
        bool collinear;
    };
    // a = (0, 0), c = (1, 0), threshold 0.1: b is collinear when its distance
    // from the segment is below 0.1 times its distance from the nearer end.
    const Case cases[] = {
        {0.5, 0.01, true}, {0.5, 0.1, false}, {0.05, 0.004, true}, {0.05, 0.006, false},
        {0.95, 0.004, true}, {-0.1, 0, false}, {1.2, 0, false}, {0, 0.001, false},
    };
    const LokcContact a = contact(o, kUp, 0), c = contact(x, kUp, 0);
    for (const Case &k : cases) {
        const LokcContact b = contact(lsVec3(k.bx, k.by, 0), kUp, 0);
        EXPECT_EQ(LokcContactIsCollinear(&a, &b, &c, 0.1), k.collinear) << k.bx << " " << k.by;
    }
    const LokcContact same = contact(o, kUp, 0);
    EXPECT_FALSE(LokcContactIsCollinear(&a, &same, &a, 0.1)); // a = c: no segment

    lsVec3 zero(0, 0, 0);
    EXPECT_EQ(LokcVec3NormalizeOrX(zero), 0);
    EXPECT_EQ(zero.x, 1);
    lsVec3 v(0, 3, 4);
    EXPECT_EQ(LokcVec3NormalizeOrX(v), 5);
    EXPECT_NEAR(v.z, 0.8, 1e-15);
}

// ---- Properties on random contact sets ----

// What any sound reduction of one group keeps, checked on its output `out`
// (count k) against the group's raw contacts: the allowed count, the deepest
// contact, no near duplicates, and after the first contact (which may be the
// deepest added outside the polygon) a counter-clockwise convex chain about
// the reduction normal without a collinear middle.
std::string groupFault(const std::vector<LokcContact> &raw, const LokcContact *out, int k, int max,
                       const lsVec3 &n, double collinearThreshold)
{
    std::ostringstream fault;
    if (k > max)
        fault << k << " kept, above " << max << "; ";
    double deepestRaw = 0, deepestKept = 1e300;
    for (const LokcContact &c : raw)
        deepestRaw = std::fmin(deepestRaw, c.separation);
    for (int i = 0; i < k; ++i)
        deepestKept = std::fmin(deepestKept, out[i].separation);
    if (!raw.empty() && deepestKept != deepestRaw)
        fault << "deepest " << deepestRaw << " not kept; ";
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j)
            if (LokcContactsAreNearDuplicates(&out[i], &out[j]))
                fault << "contacts " << i << " and " << j << " are near duplicates; ";
    for (int i = 1; i + 2 < k; ++i) {
        if (LokcContactOrientation(out[i].position, out[i + 1].position, out[i + 2].position, n) < -1e-12)
            fault << "chain turns clockwise at " << i + 1 << "; ";
        if (LokcContactIsCollinear(&out[i], &out[i + 1], &out[i + 2], collinearThreshold))
            fault << "collinear middle at " << i + 1 << " kept; ";
    }
    return fault.str();
}

struct RandomSet {
    std::vector<lsVec3> normals;
    std::vector<LokcContact> raw;
};

// 5 to 40 contacts on one to three faces (one normal per face), random depths,
// about a fifth of them near copies (0.003 away) of the contact before, which
// is then not itself a copy.
RandomSet randomSet(std::mt19937 &rng, int faces)
{
    std::uniform_real_distribution<double> unit(-1, 1), depth(-0.05, 0);
    RandomSet set;
    lsVec3 axes[3] = {lsVec3(0, 0, 1), lsVec3(1, 0, 0), lsVec3(0, 1, 0)};
    for (int f = 0; f < faces; ++f)
        set.normals.push_back(axes[f]);
    const int count = 5 + static_cast<int>(rng() % 36);
    bool lastWasCopy = false;
    for (int i = 0; i < count; ++i) {
        const int f = static_cast<int>(rng() % faces);
        const lsVec3 &n = set.normals[f];
        const lsVec3 &a = axes[(f + 1) % 3], &b = axes[(f + 2) % 3];
        lsVec3 p = n * 2.0;
        p.addScaled(unit(rng), a);
        p.addScaled(unit(rng), b);
        const bool copy = i > 0 && !lastWasCopy && rng() % 4 == 0 && set.raw.back().normal.dot(n) > 0.5;
        if (copy) {
            p = set.raw.back().position;
            p.addScaled(0.003, a);
        }
        lastWasCopy = copy;
        set.raw.push_back(contact(p, n, depth(rng)));
    }
    return set;
}

// The faults of a whole result against its random set, group by group.
std::string resultFault(const RandomSet &set, const LokcIntersectResult &r, const LokcRequest &request)
{
    const int max = request.contactMaxCount;
    if (r.groupCount <= 1) {
        std::vector<LokcContact> raw = set.raw;
        return groupFault(raw, r.contacts, r.contactCount, max, set.normals[0], request.collinearThreshold);
    }
    std::string fault;
    int at = 0;
    for (int g = 0; g < r.groupCount; ++g) {
        std::vector<LokcContact> raw;
        for (const LokcContact &c : set.raw)
            if (c.normal.dot(r.groups[g].normal) > 0.5)
                raw.push_back(c);
        fault += groupFault(raw, r.contacts + at, r.groups[g].contactCount, max, r.groups[g].normal,
                            request.collinearThreshold);
        at += r.groups[g].contactCount;
    }
    if (at != r.contactCount)
        fault += "group counts do not add up; ";
    return fault;
}

TEST_F(SimplifyTest, RandomSetsKeepTheDeepestAndAConvexPolygon)
{
    std::mt19937 rng(20261214);
    int singleFace = 0, firstNFailures = 0;
    const int trials = 400;
    for (int trial = 0; trial < trials; ++trial) {
        const int faces = trial % 3 == 0 ? 1 + static_cast<int>(rng() % 3) : 1;
        const RandomSet set = randomSet(rng, faces);
        LokcRequestInit(&request);
        request.contactMaxCount = 1 + static_cast<int>(rng() % 8);
        request.groupMaxCount = faces > 1 ? 4 : static_cast<int>(rng() % 3) * 2; // 0, 2 or 4
        std::vector<LokcContact> raw = set.raw;
        storage.reset(new ResultStorage(64));
        storage->result.pair = &pair;
        const int k = LokcContactSimplify(set.normals[0], raw.data(), static_cast<int>(raw.size()), &result());
        ASSERT_EQ(k, result().contactCount);
        const std::string fault = resultFault(set, result(), request);
        EXPECT_TRUE(fault.empty()) << "trial " << trial << ": " << fault;

        // Taking the first n, as a reduction that only cuts would, fails.
        LokcIntersectResult cut = result();
        std::vector<LokcContact> firsts(set.raw.begin(), set.raw.begin() + std::min<size_t>(set.raw.size(),
                                                                                             request.contactMaxCount));
        cut.contacts = firsts.data();
        cut.contactCount = static_cast<int>(firsts.size());
        cut.groupCount = 0;
        if (faces == 1) {
            ++singleFace;
            firstNFailures += !resultFault(set, cut, request).empty();
        }
    }
    EXPECT_GT(firstNFailures, singleFace * 3 / 4);
    EXPECT_TRUE(capture.all().empty());
}

// ---- Many raw contacts ----

TEST(ContactSimplifyWorkspace, FiveThousandContactsUseOneReusedWorkspaceThatLokcTermReturns)
{
    MessageCapture capture;
    kcdtest::CountingHooks hooks;
    LokcInit(20, 20);
    LokcModel m1 = {}, m2 = {};
    LokcModelPair pair;
    LokcModelPairInit(&pair, &m1, &m2);

    std::mt19937 rng(5000);
    std::uniform_real_distribution<double> unit(-1, 1), depth(-0.05, 0);
    std::vector<LokcContact> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(contact(lsVec3(unit(rng), unit(rng), 0), kUp, depth(rng)));
    many[1234].separation = -0.06;

    ResultStorage storage(5000);
    storage.result.pair = &pair;
    storage.result.normal = kUp;
    std::vector<LokcContact> raw = many;
    EXPECT_EQ(LokcContactSimplify(kUp, raw.data(), 5000, &storage.result), 4);
    bool deepest = false;
    for (int i = 0; i < 4; ++i)
        deepest = deepest || storage.result.contacts[i].separation == -0.06;
    EXPECT_TRUE(deepest);
    const long grown = hooks.allocations();
    raw = many;
    EXPECT_EQ(LokcContactSimplify(kUp, raw.data(), 5000, &storage.result), 4);
    EXPECT_EQ(hooks.allocations(), grown); // reused

    // Re-reducing a full result needs a copy as well: the workspace grows once more.
    std::copy(many.begin(), many.end(), storage.contacts.begin());
    storage.result.contactCount = 5000;
    LokcContactSimplifyResult(&storage.result);
    EXPECT_EQ(storage.result.contactCount, 4);
    const long regrown = hooks.allocations();
    storage.result.contactCount = 5000;
    std::copy(many.begin(), many.end(), storage.contacts.begin());
    LokcContactSimplifyResult(&storage.result);
    EXPECT_EQ(hooks.allocations(), regrown);

    LokcTerm();
    EXPECT_EQ(hooks.live(), 0);

    // Without a framework the workspace goes back at the end of the call.
    LokcRequest request;
    LokcRequestInit(&request);
    pair.request = &request;
    raw = many;
    EXPECT_EQ(LokcContactSimplify(kUp, raw.data(), 5000, &storage.result), 4);
    EXPECT_EQ(hooks.live(), 0);
    EXPECT_TRUE(capture.all().empty());
}

} // namespace

} // namespace test_contactsimplify
