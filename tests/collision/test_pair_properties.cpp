#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_pair_contract.h"
#include "kcd/kcd_test_support.h"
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
            LokcInteractionTableElement *element = LokcInteractionTableGetElement(a, b);
            if (element->swap || !element->interactions.intersectFn)
                continue;
            if (!LokcGeometryTypeIsRegistered(a) || !LokcGeometryTypeIsRegistered(b))
                continue;
            const std::string kind = std::string(LokcGeometryTypeGetName(a)) + "-" + LokcGeometryTypeGetName(b);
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
                LokcRequestInit(&request);
                const int counts[4] = {1, 2, 4, 8};
                request.contactMaxCount = counts[std::uniform_int_distribution<int>(0, 3)(rng)];
                request.groupMaxCount = std::uniform_int_distribution<int>(0, 2)(rng) * 2;
                request.faceNormalsFirst = std::uniform_int_distribution<int>(0, 1)(rng);
                const int capacities[4] = {request.contactMaxCount, request.contactMaxCount + 4, 16,
                                           std::max(1, request.contactMaxCount - 1)};
                const int capacity = capacities[std::uniform_int_distribution<int>(0, 3)(rng)];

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
