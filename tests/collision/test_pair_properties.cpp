#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collision_startup.h"
#include "kaglobals/include/kaconfig.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/convex/convexplane.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "pair_exceptions.h"
#include "pair_placement.h"
#include "reference_distance.h"
#include "shape_catalogue.h"

// Every element of the interaction table that has an intersect function, run
// on random models of both its types at random placements of five kinds, and
// held to what every pair test promises: the contract (unit finite normals, at
// most min(request, capacity) contacts), a touch verdict that agrees with the
// summed tolerance against an independent distance, normals from model 2
// towards model 1 (moving model 1 a little along the result normal never
// deepens the contact), and the swapped pair giving the same verdict and
// mirrored contacts. What a pair test does differently on purpose is listed
// in pair_exceptions.h; nothing else is excused.

namespace {

using namespace collisiontest;

#ifdef ZK_DEBUG
const int kPlacementsPerKind = 1; // the sanitized configuration runs one placement per pair kind
#else
const int kPlacementsPerKind = 3;
#endif
const KaReal kTolerance = 0.01;   // each model's; the pair's is twice this
const KaReal kMove = 0.005;       // m, the probe along the result normal
const KaReal kReferenceSlack = 1e-6;

const char *const kPlacementNames[kPlacementKinds] = {"separated", "within the tolerance", "touching",
                                                      "penetrating", "near-degenerate"};

// One run of a pair test into storage of its own.
struct PairRun {
    LokcModelPair pair;
    std::unique_ptr<kcdtest::ResultStorage> storage;
    int touch = 0;

    PairRun(LokcModel *first, LokcModel *second, LokcRequest *request, int capacity)
    {
        LokcModelPairInit(&pair, first, second);
        LokcModelPairSetRequest(&pair, request);
        LokcHello(&pair);
        intersect(capacity);
    }
    ~PairRun() { LokcGoodbye(&pair); }
    void intersect(int capacity)
    {
        storage.reset(new kcdtest::ResultStorage(capacity));
        LokcIntersect(&pair, &storage->result);
        touch = storage->result.touch;
    }
    const LokcIntersectResult &result() const { return storage->result; }
    KaReal deepest() const
    {
        KaReal d = DBL_MAX;
        for (int i = 0; i < result().contactCount; ++i)
            d = std::min(d, result().contacts[i].separation);
        return d;
    }
    lsVec3 normal() const
    {
        if (result().normal.square_norm() > 0) {
            lsVec3 n = result().normal;
            n.normalize();
            return n;
        }
        return result().contactCount ? result().contacts[0].normal : lsVec3(0, 0, 0);
    }
};

// The exception that covers a check of the pair kind (a, b): its own, or for
// a composite the most lenient of its element pairs' (the composite test runs
// those; an element pair without a pair test gives no touch at all).
const PairException *excuseFor(int a, int b, int check)
{
    static const PairException unregistered = {
        kAny, kAny, 0, 1.0, "composite pair test: an element pair without a pair test gives no touch"};
    const PairException *own = findException(a, b, check);
    if (own || (a != kLokcGeometryComposite && b != kLokcGeometryComposite))
        return own;
    const std::vector<int> elements = {kLokcGeometrySphere, kLokcGeometryBox};
    const std::vector<int> partners = b == kLokcGeometryComposite ? elements : std::vector<int>{b};
    const PairException *best = nullptr;
    for (int e : elements)
        for (int p : partners) {
            LokcInteractionTableElement *element = LokcInteractionTableGetElement(e, p);
            const PairException *x = nullptr;
            if (!element->interactions.intersectFn)
                x = check == kCheckNoTouchWhenPenetrating || check == kCheckNoTouchWithinTolerance ? &unregistered
                                                                                                   : nullptr;
            else
                x = element->swap ? findException(p, e, check) : findException(e, p, check);
            if (x && (!best || x->share > best->share))
                best = x;
        }
    return best;
}

struct Tally {
    int placements = 0;
    std::map<int, std::vector<unsigned>> seeds; // check -> seeds of the placements that broke it
    std::map<int, std::string> first;           // check -> what the first one showed
};

class PairProperties : public ::testing::Test {
protected:
    CollisionModule module_;
    kcdtest::MessageCapture capture_;
};

TEST_F(PairProperties, EveryIntersectFunctionKeepsThePairTestPromisesAtRandomPlacements)
{
    const int n = gLokcInteractionTable.size;
    int kinds = 0;
    std::ostringstream report;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            LokcInteractionTableElement *element = testedPair(a, b);
            if (!element)
                continue;
            const std::string kind = pairKindName(a, b);
            ++kinds;
            Tally tally;
            for (int placement = 0; placement < kPlacementKinds * kPlacementsPerKind; ++placement) {
#ifdef ZK_DEBUG
                // One placement per pair kind here, its kind taking turns.
                if (placement != (a + b) % kPlacementKinds)
                    continue;
#endif
                const unsigned seed = 1000003u * static_cast<unsigned>(a * 64 + b) + static_cast<unsigned>(placement);
                const int placementKind = placement % kPlacementKinds;
                std::mt19937 rng(seed);
                TestShape A(a, rng), B(b, rng);
                if (!A.valid() || !B.valid()) {
                    ADD_FAILURE() << kind << ": no model of the pair's types could be made (seed " << seed << ")";
                    break;
                }
                Placer placer{A, B, rng, {}, {}, {}};
                const KaReal d = placer.place(placementKind, 2 * kTolerance);
                A.prepare(kTolerance);
                B.prepare(kTolerance);
                ++tally.placements;

                LokcRequest request;
                const int capacity = randomRequest(rng, request);

                auto broke = [&](int check, const std::string &what) {
                    if (tally.seeds[check].empty())
                        tally.first[check] = what;
                    tally.seeds[check].push_back(seed);
                };
                std::ostringstream at;
                at << kPlacementNames[placementKind] << ", distance " << d;

                PairRun run(A.model(), B.model(), &request, capacity);
                if (run.pair.model1 != A.model())
                    broke(kCheckHello, "hello exchanged the registered order");
                kcdtest::ContractOptions sideless;
                sideless.checkNormalSide = false;
                const ::testing::AssertionResult contract =
                    kcdtest::CheckPairContract(&run.pair, run.result(), sideless);
                if (!contract)
                    broke(kCheckContract, at.str() + ": " + contract.message());
                if (run.result().normal.square_norm() > 0)
                    for (int i = 0; i < run.result().contactCount; ++i)
                        if (run.result().contacts[i].normal.dot(run.result().normal) < -1e-9) {
                            broke(kCheckNormalSide, at.str());
                            break;
                        }
                const bool penetrating = d < 1e-9 && placer.kind == 3;
                if (d > 2 * kTolerance + kReferenceSlack && run.touch)
                    broke(kCheckTouchBeyondTolerance, at.str());
                if (penetrating && !run.touch)
                    broke(kCheckNoTouchWhenPenetrating, at.str());
                if (!penetrating && d < 2 * kTolerance - kReferenceSlack && !run.touch && placer.kind != 3)
                    broke(kCheckNoTouchWithinTolerance, at.str());
                if (run.touch && run.result().contactCount == 0)
                    broke(kCheckTouchWithoutContacts, at.str());

                // The swapped pair.
                PairRun swapped(B.model(), A.model(), &request, capacity);
                // At exact touching the verdict may go either way.
                if (swapped.touch != run.touch && placer.kind != 2) {
                    broke(kCheckSwappedVerdict, at.str());
                } else if (run.touch && run.result().contactCount && swapped.result().contactCount) {
                    const KaReal d1 = run.deepest(), d2 = swapped.deepest();
                    if (a != b) {
                        if (swapped.result().contactCount != run.result().contactCount || std::fabs(d1 - d2) > 1e-9)
                            broke(kCheckSwappedContacts, at.str());
                    } else if (swapped.normal().dot(run.normal()) > 0 ||
                               std::fabs(d1 - d2) > 2e-3 + 0.25 * std::max(std::fabs(d1), std::fabs(d2))) {
                        std::ostringstream what;
                        what << at.str() << ": normals . " << swapped.normal().dot(run.normal()) << ", deepest " << d1
                             << " and " << d2;
                        broke(kCheckSwappedContacts, what.str());
                    }
                }
                // Model 1 moved a little along the result normal.
                if (run.touch && run.result().contactCount > 0) {
                    const lsVec3 nrm = run.normal();
                    const KaReal before = run.deepest();
                    KaReal *tm = A.transform();
                    for (int k = 0; k < 3; ++k)
                        tm[12 + k] += kMove * nrm[k];
                    A.prepare(kTolerance);
                    run.intersect(capacity);
                    const KaReal after = run.result().contactCount ? run.deepest() : DBL_MAX;
                    const KaReal moved = modelDistance(A.pieces(), tm, B.pieces(), B.transform());
                    if (after < before - 1e-6 || moved < d - kReferenceSlack) {
                        std::ostringstream what;
                        what << at.str() << ": deepest separation " << before << " -> " << after
                             << ", distance -> " << moved;
                        broke(kCheckNormalDeepens, what.str());
                    }
                    for (int k = 0; k < 3; ++k)
                        tm[12 + k] -= kMove * nrm[k];
                    A.prepare(kTolerance);
                    run.intersect(capacity);
                }

            }
            for (const auto &entry : tally.seeds) {
                const int check = entry.first;
                const std::vector<unsigned> &seeds = entry.second;
                const PairException *excuse = excuseFor(a, b, check);
                if (excuse && seeds.size() <= std::ceil(excuse->share * tally.placements))
                    continue;
                std::ostringstream seedList;
                for (size_t k = 0; k < seeds.size() && k < 6; ++k)
                    seedList << (k ? ", " : "") << seeds[k];
                ADD_FAILURE() << kind << ": " << kCheckNames[check] << " in " << seeds.size() << " of "
                              << tally.placements << " placements (seeds " << seedList.str() << "); first: "
                              << tally.first[check]
                              << (excuse ? std::string("; excused only up to a share of ") +
                                               std::to_string(excuse->share)
                                         : std::string());
            }
        }
    EXPECT_GE(kinds, 40);
    EXPECT_EQ(capture_.count(kcdtest::Message::kFatal), 0u);
}

// A height field is ground below its surface (its bounds reach below it, on
// at creation): a box lying wholly under the surface, clear of the triangles,
// touches with its lowest corner's vertical depth, and the independent
// distance agrees (the ground's pieces), while the triangles alone lie far.
TEST_F(PairProperties, AShapeUnderAHeightFieldsSurfaceTouchesItsGround)
{
    std::mt19937 rng(112);
    TestShape box(kLokcGeometryBox, rng, 0.1), field(kLokcGeometryRGHeightField, rng);
    ASSERT_TRUE(box.valid() && field.valid());
    KaReal *tm = box.transform();
    tm[12] = 0.1;
    tm[13] = -0.2;
    tm[14] = -0.4; // the box's top at most 0.32 m down, the surface at least 0.12 m
    box.prepare(kTolerance);
    field.prepare(kTolerance);
    LokcRequest request;
    LokcRequestInit(&request);
    request.contactMaxCount = 4;
    PairRun run(box.model(), field.model(), &request, 4);
    EXPECT_EQ(run.touch, 1);
    ASSERT_GT(run.result().contactCount, 0);
    EXPECT_LT(run.deepest(), -0.2); // m: the lowest corner at least 0.32 m below the surface
    EXPECT_LE(modelDistance(box.pieces(), tm, field.pieces(), field.transform()), 0.0);
    EXPECT_GT(modelDistance(box.pieces(), tm, surfacePieces(field.pieces()), field.transform()), 0.2);
}

// Every exception names a registered pair kind that the test does run.
TEST_F(PairProperties, EveryExceptionNamesARegisteredPairTest)
{
    const int n = gLokcInteractionTable.size;
    for (const PairException &e : kPairExceptions) {
        bool found = false;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                LokcInteractionTableElement *element = LokcInteractionTableGetElement(a, b);
                found = found || ((e.first == kAny || e.first == a) && (e.second == kAny || e.second == b) &&
                                  element->interactions.intersectFn && !element->swap &&
                                  LokcGeometryTypeIsRegistered(a) && LokcGeometryTypeIsRegistered(b));
            }
        EXPECT_TRUE(found) << e.first << " " << e.second << ": " << e.rule;
    }
}

} // namespace

namespace scaled_pair_properties {

using namespace collisiontest;

// The placements across scales: per pair kind, and how many of them the
// sanitized configuration runs.
#ifdef ZK_DEBUG
const int kScaledPlacements = 12;
#else
const int kScaledPlacements = 3000;
#endif
const int kScaledKinds = 6; // the five placement kinds and coincident anchors
// The placements are placed (the independent distance, most of the run's
// work) on this many threads, in batches of kScaledBatch; the same
// placements and verdicts on any number.
const int kScaledThreads = 2;
const size_t kScaledBatch = 48;
const char *const kScaledNames[kScaledKinds] = {"separated", "within the tolerance", "touching", "penetrating",
                                                "near-degenerate", "coincident anchors"};
const char *const kFormNames[3] = {"plain", "needle", "plate"};

// A replayable placement: the seed gives the shapes, their scale and form,
// the placement and the request.
struct ScaledCase {
    unsigned seed;
    int first, second;
};

struct ScaledOutcome {
    std::map<int, std::vector<unsigned>> seeds;
    std::map<int, std::string> first;
    int placements = 0;
};

// One placement: its shapes as its seed draws them, made on the calling
// thread (the collision module makes the models), then placed by the
// independent distance alone (test code only, so any thread may place it),
// then checked on the calling thread. Its generator is drawn from in that
// order: shapes, placement, request.
struct ScaledPlacement {
    ScaledCase c;
    std::mt19937 rng;
    KaReal scale = 1, scale2 = 1;
    int formA = kFormPlain, formB = kFormPlain, kind = 0;
    std::unique_ptr<TestShape> A, B;
    KaReal d = 0;
    int placed = 0; // the placement kind made (Placer::kind)

    explicit ScaledPlacement(const ScaledCase &cc) : c(cc), rng(cc.seed) {}
    bool valid() const { return A && B && A->valid() && B->valid(); }
    KaReal small() const { return std::min(scale, scale2); }
    KaReal tolerance() const { return 0.01 * small(); } // each model's
};

void makeScaledShapes(ScaledPlacement &p)
{
    std::mt19937 &rng = p.rng;
    const ScaledDraws d = drawScaled(rng, kScaledKinds);
    p.scale = d.scale;
    p.scale2 = d.scale2;
    p.formA = d.formA;
    p.formB = d.formB;
    p.kind = d.kind;
    p.A.reset(new TestShape(p.c.first, rng, p.scale, p.formA));
    p.B.reset(new TestShape(p.c.second, rng, p.scale2, p.formB));
}

void placeScaledShapes(ScaledPlacement &p)
{
    if (!p.valid())
        return;
    Placer placer{*p.A, *p.B, p.rng, {}, {}, {}};
    placer.scale = p.small();
    placer.deepest = 0.5;
    p.d = placer.place(p.kind == 5 ? 3 : p.kind, 2 * p.tolerance());
    if (p.kind == 5)
        p.d = placer.distanceAt(0);
    p.placed = placer.kind;
}

// The raise a convex pair test adds to every separation (0 for the other
// pairs). A convex contact lies up to that raise deeper in the other shape
// than its separation says: that is the declared meaning of the separation,
// so the off-surface check allows it, and no more. The raise is the
// library's own constant by the library's own length scale (cnvLengthScale of
// the shapes the convex pair tests build: a hull's size is twice its bounding
// radius, a box's its diagonal), so the check follows any change of either.
// Against a surface made of triangles (a list, a height field) the triangle
// is left out of the pair's scale and the hull's alone counts. Two pairs get
// the hull's scale as a bound: the mesh test builds its shapes (a triangle's
// box and the hull) without sizes, and their scale from the vertices is at
// most the hull's; a composite's element pair takes the smaller of the
// element's and the hull's.
KaReal scaledShapeLength(const TestShape &s)
{
    LokcGeometry *g = LokcModelGetGeometry(s.model());
    KaReal size = -1;
    switch (s.type()) {
    case kLokcGeometryConvex:
        size = 2 * static_cast<CxConvex *>(g)->boundingRadius;
        break;
    case kLokcGeometryBox: {
        const KaReal *h = LokcBoxGetRadii(g);
        size = 2 * std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        break;
    }
    case kLokcGeometrySphere:
        size = 2 * LokcSphereGetRadius(g);
        break;
    case kLokcGeometryCapsule:
        size = 2 * LokcCapsuleGetHalfLength(g) + 2 * LokcCapsuleGetRadius(g);
        break;
    case kLokcGeometryCylinder: {
        const KaReal r = LokcCylinderGetRadius(g), h = LokcCylinderGetHalfHeight(g);
        size = 2 * std::sqrt(r * r + h * h);
        break;
    }
    default:
        return -1; // a surface: no part of the pair's scale
    }
    const GjkKaShape shape{nullptr, nullptr, 0, size};
    return cnvLengthScale(&shape, nullptr);
}

KaReal convexSeparationRaise(const TestShape &a, const TestShape &b)
{
    const bool convexA = a.type() == kLokcGeometryConvex, convexB = b.type() == kLokcGeometryConvex;
    if (!convexA && !convexB)
        return 0;
    const TestShape &hull = convexA ? a : b, &other = convexA ? b : a;
    const KaReal hullScale = scaledShapeLength(hull), otherScale = scaledShapeLength(other);
    if (other.type() == kLokcGeometryPlane)
        return kCnvPlaneSeparationRaise * hullScale;
    return kCnvSeparationRaise * (otherScale < 0 ? hullScale : std::fmin(hullScale, otherScale));
}

void checkScaledPlacement(ScaledPlacement &p, ScaledOutcome &out)
{
    if (!p.valid())
        return;
    const ScaledCase &c = p.c;
    std::mt19937 &rng = p.rng;
    TestShape &A = *p.A, &B = *p.B;
    const KaReal scale = p.scale, scale2 = p.scale2, tolerance = p.tolerance(), d = p.d;
    const int formA = p.formA, formB = p.formB, kind = p.kind;
    A.prepare(tolerance);
    B.prepare(tolerance);
    ++out.placements;

    LokcRequest request;
    const int capacity = randomRequest(rng, request);

    const KaReal reachA = A.reach() > 0 ? A.reach() : B.reach(), reachB = B.reach() > 0 ? B.reach() : A.reach();
    const KaReal size = std::max(reachA, reachB), extent = std::min(reachA, reachB);
    std::ostringstream at;
    at << kScaledNames[kind] << " at scales " << scale << " and " << scale2 << " (" << kFormNames[formA] << ", "
       << kFormNames[formB] << "), distance " << d;
    auto broke = [&](int check, const std::string &what) {
        if (std::getenv("ZK_PAIR_VERBOSE"))
            std::printf("seed %u check %d: %s%s\n", c.seed, check, at.str().c_str(), what.c_str());
        if (out.seeds[check].empty())
            out.first[check] = at.str() + what;
        out.seeds[check].push_back(c.seed);
    };

    PairRun run(A.model(), B.model(), &request, capacity);
    kcdtest::ContractOptions sideless;
    sideless.checkNormalSide = false;
    const ::testing::AssertionResult contract = kcdtest::CheckPairContract(&run.pair, run.result(), sideless);
    if (!contract)
        broke(kCheckContract, std::string(": ") + contract.message());
    const LokcIntersectResult &r = run.result();
    if (run.touch && r.contactCount > 0 &&
        !(std::isfinite(r.normal.norm()) && std::fabs(r.normal.norm() - 1) <= 1e-9)) {
        std::ostringstream what;
        what << ": result normal (" << r.normal.x << ", " << r.normal.y << ", " << r.normal.z << ")";
        broke(kCheckResultNormal, what.str());
    }
    const KaReal slack = 1e-6 * size;
    if (run.touch && d > 2 * tolerance + slack)
        broke(kCheckTouchBeyondTolerance, "");
    if (!run.touch && d <= 0) {
        // Overlaps up to 1 % of the extent are no miss, however well measured.
        // A height field's ground counts (its pieces below the surface): a
        // shape lying in it, clear of the triangles, overlaps the field, and
        // every pair test with a field finds it by the shape's lowest point,
        // or beyond the grid by the lowest point of the part over it.
        const KaReal overlap = modelOverlap(A.pieces(), A.transform(), B.pieces(), B.transform(), 0.01 * extent);
        if (overlap > 0.01 * extent) {
            std::ostringstream what;
            what << ", overlap " << overlap << " (extent " << extent << ")";
            broke(kCheckMissedOverlap, what.str());
        }
    }
    // Contacts are always asked for (the request and the capacity hold one
    // at least): a touch without any gives the solver nothing to hold the
    // shapes apart with.
    if (run.touch && r.contactCount == 0) {
        std::ostringstream what;
        what << ": capacity " << capacity << ", request " << request.contactMaxCount;
        broke(kCheckTouchWithoutContacts, what.str());
    }
    const KaReal raise = convexSeparationRaise(A, B);
    for (int i = 0; i < r.contactCount; ++i) {
        const LokcContact &k = r.contacts[i];
        const KaReal allowed = std::fabs(k.separation) + raise + slack;
        const KaReal onA = modelSurfaceDistance(A.pieces(), A.transform(), k.position);
        const KaReal onB = modelSurfaceDistance(B.pieces(), B.transform(), k.position);
        if (!(onA <= allowed && onB <= allowed)) {
            std::ostringstream what;
            what << ": contact " << i << " separation " << k.separation << " lies " << onA << " from model 1 and "
                 << onB << " from model 2";
            broke(kCheckPositionOffSurface, what.str());
            break;
        }
    }
    // Both orders decide alike but where the shapes just touch.
    PairRun swapped(B.model(), A.model(), &request, capacity);
    if (swapped.touch != run.touch && std::fabs(d - 2 * tolerance) > slack && std::fabs(d) > slack &&
        p.placed != 2)
        broke(kCheckSwappedVerdict, run.touch ? ": only this order touches" : ": only the swapped order touches");
}

// The pair kinds are checked in kScaledParts cases, the k-th pair kind of
// the table's order in case k mod kScaledParts, so that the program's CTest
// shares run them side by side (the kinds against a convex hull, most of the
// run, are neighbours in that order and so fall into different cases).
// Every pair kind and every placement is checked once, as in one case.
const int kScaledParts = 8;

class ScaledPairProperties : public ::testing::TestWithParam<int> {
protected:
    CollisionModule module_;
    kcdtest::MessageCapture capture_;
};

// Every pair test over random placements at scales from 1 mm to 1 km (the
// two shapes up to ten times apart in size), needles and plates among them,
// against the independent oracles: no touch beyond the tolerance, no miss of
// an overlap deeper than 1 % of the smaller shape, contacts on both surfaces
// to within their separation, unit result normals, both orders agreeing.
// A failure names the seeds: ZK_PAIR_SEED=<seed> replays one of them,
// ZK_PAIR_KIND=<First-Second> runs one pair kind, ZK_PAIR_PLACEMENTS=<n>
// sets the placements per kind, ZK_PAIR_THREADS=<n> the threads that place
// them, ZK_PAIR_VERBOSE=1 prints every placement that breaks a check.
TEST_P(ScaledPairProperties, EveryPairKeepsItsPromisesAcrossScalesNeedlesAndPlates)
{
    const int part = GetParam();
    int pairIndex = 0; // of the tested pair kinds, in the table's order
    const int n = gLokcInteractionTable.size;
    const char *only = std::getenv("ZK_PAIR_SEED");
    const char *onlyKind = std::getenv("ZK_PAIR_KIND"); // e.g. "Convex-Plane"
    const char *count = std::getenv("ZK_PAIR_PLACEMENTS");
    const int placements = count ? std::atoi(count) : kScaledPlacements;
    const char *threadCount = std::getenv("ZK_PAIR_THREADS");
    const int threads = std::max(1, threadCount ? std::atoi(threadCount) : kScaledThreads);
    std::ostringstream figures;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            LokcInteractionTableElement *element = testedPair(a, b);
            if (!element)
                continue;
            if (pairIndex++ % kScaledParts != part)
                continue;
            const std::string kind = pairKindName(a, b);
            if (onlyKind && kind != onlyKind)
                continue;
            ScaledOutcome out;
            const auto started = std::chrono::steady_clock::now();
            std::vector<unsigned> seeds;
            for (int i = 0; i < placements; ++i) {
                const unsigned seed = 7919u * static_cast<unsigned>(a * 64 + b) * 4096u + static_cast<unsigned>(i);
                if (!only || std::strtoul(only, nullptr, 10) == seed)
                    seeds.push_back(seed);
            }
            // In batches: shapes made here, placed on the threads, checked here.
            for (size_t first = 0; first < seeds.size(); first += kScaledBatch) {
                std::vector<std::unique_ptr<ScaledPlacement>> batch;
                for (size_t i = first; i < seeds.size() && i < first + kScaledBatch; ++i) {
                    batch.emplace_back(new ScaledPlacement(ScaledCase{seeds[i], a, b}));
                    makeScaledShapes(*batch.back());
                }
                std::atomic<size_t> next(0);
                auto work = [&]() {
                    for (size_t i; (i = next++) < batch.size();)
                        placeScaledShapes(*batch[i]);
                };
                std::vector<std::thread> helpers;
                for (int t = 1; t < threads; ++t)
                    helpers.emplace_back(work);
                work();
                for (std::thread &h : helpers)
                    h.join();
                for (auto &p : batch)
                    checkScaledPlacement(*p, out);
            }
            if (only && !out.placements)
                continue;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            figures << kind << " (" << out.placements << ", " << seconds << " s):";
            for (const auto &entry : out.seeds)
                figures << " " << kCheckNames[entry.first] << " " << entry.second.size();
            figures << "\n";
            for (const auto &entry : out.seeds) {
                const int check = entry.first;
                const PairException *excuse = excuseFor(a, b, check);
                // The shares are measured over the release run's three thousand
                // placements a kind; the sanitized run's dozen cannot hold a
                // share, so there any excused check passes.
                if (excuse && (KA_DEBUG || entry.second.size() <= std::ceil(excuse->share * out.placements)))
                    continue;
                std::ostringstream seedList;
                for (size_t k = 0; k < entry.second.size() && k < 6; ++k)
                    seedList << (k ? ", " : "") << entry.second[k];
                ADD_FAILURE() << kind << ": " << kCheckNames[check] << " in " << entry.second.size() << " of "
                              << out.placements << " placements (seeds " << seedList.str()
                              << "); first: " << out.first[check]
                              << (excuse ? std::string("; excused only up to a share of ") +
                                               std::to_string(excuse->share)
                                         : std::string());
            }
        }
    std::printf("%s", figures.str().c_str());
    EXPECT_EQ(capture_.count(kcdtest::Message::kFatal), 0u);
}

INSTANTIATE_TEST_SUITE_P(PairKindsInParts, ScaledPairProperties, ::testing::Range(0, kScaledParts));

} // namespace scaled_pair_properties
