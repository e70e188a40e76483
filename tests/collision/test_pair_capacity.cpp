#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "collision_startup.h"
#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "pair_placement.h"
#include "shape_catalogue.h"

// The capacity of a result governs: every registered pair test, at placements
// that give many raw contacts (faces brought flat together, penetrating,
// sunk deep), with result capacities 1 to 8 and request counts
// 0 to 8, never writes a contact past the capacity it was given, and keeps
// the request's count per normal group. Guard slots filled with a pattern
// follow the capacity and must come back unchanged; the array ends right
// after them, so that a write further out is caught by AddressSanitizer in
// the sanitized configuration.

namespace test_pair_capacity {

using namespace collisiontest;

const int kGuardSlots = 4;
const unsigned char kCanary = 0xA5;

#ifdef ZK_DEBUG
const int kPlacements = 1; // one placement per pair kind in the sanitized configuration
#else
const int kPlacements = 6;
#endif

// A result with `capacity` contact slots followed by the guard slots.
struct GuardedResult {
    std::vector<LokcContact> slots;
    LokcIntersectResult result;

    explicit GuardedResult(int capacity) : slots(static_cast<size_t>(capacity + kGuardSlots))
    {
        std::memset(static_cast<void *>(slots.data()), kCanary, sizeof(LokcContact) * slots.size());
        std::memset(static_cast<void *>(&result), 0, sizeof(result));
        result.contacts = slots.data();
        result.contactMaxCount = capacity;
    }
    // The first guard slot that a pair test wrote into, or -1.
    int firstWrittenGuard() const
    {
        const int capacity = result.contactMaxCount;
        for (int k = 0; k < kGuardSlots; ++k) {
            const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&slots[capacity + k]);
            for (size_t b = 0; b < sizeof(LokcContact); ++b)
                if (bytes[b] != kCanary)
                    return k;
        }
        return -1;
    }
};

// What is wrong with a result of capacity `capacity` for a request of
// `asked` contacts; empty when nothing.
std::string capacityFault(const GuardedResult &g, int asked)
{
    std::ostringstream fault;
    const LokcIntersectResult &r = g.result;
    const int capacity = r.contactMaxCount;
    const int n = asked < capacity ? asked : capacity;
    const int guard = g.firstWrittenGuard();
    if (guard >= 0)
        fault << "wrote guard slot " << guard << " past the capacity; ";
    if (r.contactCount < 0 || r.contactCount > capacity)
        fault << "contact count " << r.contactCount << " outside 0 .. " << capacity << "; ";
    if (r.groupCount < 0 || r.groupCount > kLokcMaxContactGroups) {
        fault << "group count " << r.groupCount << "; ";
    } else if (r.groupCount <= 1) {
        if (r.contactCount > n)
            fault << r.contactCount << " contacts above the " << n << " wanted; ";
    } else {
        for (int k = 0; k < r.groupCount; ++k)
            if (r.groups[k].contactCount > n)
                fault << "group " << k << " holds " << r.groups[k].contactCount << " contacts, above the " << n
                      << " wanted; ";
    }
    if (!r.touch && r.contactCount != 0)
        fault << "no touch with " << r.contactCount << " contacts; ";
    return fault.str();
}

class PairCapacity : public ::testing::Test {
protected:
    CollisionModule module_;
    kcdtest::MessageCapture capture_; // error 27 and grouping warnings stay quiet
};

TEST_F(PairCapacity, NoPairTestWritesPastTheCapacityOfItsResult)
{
    const int n = gLokcInteractionTable.size;
    int kinds = 0, runs = 0, touching = 0, filled = 0;
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            LokcInteractionTableElement *element = testedPair(a, b);
            if (!element)
                continue;
            const std::string kind = pairKindName(a, b);
            ++kinds;
            std::string firstFault;
            int faults = 0;
            for (int placement = 0; placement < kPlacements; ++placement) {
                const unsigned seed = 7919u * static_cast<unsigned>(a * 64 + b) + static_cast<unsigned>(placement);
                std::mt19937 rng(seed);
                TestShape A(a, rng), B(b, rng);
                if (!A.valid() || !B.valid()) {
                    ADD_FAILURE() << kind << ": no model of the pair's types could be made (seed " << seed << ")";
                    break;
                }
                Placer placer{A, B, rng, {}, {}, {}};
                // Faces brought flat together (near-degenerate), penetrating by
                // up to 10 cm, and sunk deep: a quarter of the smaller reach
                // further along the approach.
                const int style = (placement + a + b) % 3;
                placer.place(style == 0 ? 4 : 3, 0.02);
                if (style == 2) {
                    const KaReal depth = 0.25 * std::min(A.reach(), B.reach());
                    KaReal *tm = A.transform();
                    for (int k = 0; k < 3; ++k)
                        tm[12 + k] -= depth * placer.u[k];
                }
                A.prepare(0.01);
                B.prepare(0.01);

                LokcModelPair pair;
                LokcModelPairInit(&pair, A.model(), B.model());
                LokcRequest request;
                LokcRequestInit(&request);
                LokcModelPairSetRequest(&pair, &request);
                LokcHello(&pair);
                for (int capacity = 1; capacity <= 8; ++capacity)
                    for (int asked = 0; asked <= 8; ++asked) {
                        // Grouped, one group and no groups take turns; so do
                        // face normals first and group surfaces.
                        const int groups[3] = {4, 0, 1};
                        request.contactMaxCount = asked;
                        request.groupMaxCount = groups[(capacity + asked + placement) % 3];
                        request.faceNormalsFirst = asked & 1;
                        request.computeGroupSurface = (capacity >> 1) & 1;
                        GuardedResult g(capacity);
                        LokcIntersect(&pair, &g.result);
                        ++runs;
                        touching += g.result.touch != 0;
                        filled += g.result.contactCount == capacity;
                        const std::string fault = capacityFault(g, asked);
                        if (fault.empty())
                            continue;
                        if (faults++ == 0) {
                            std::ostringstream at;
                            at << "seed " << seed << ", capacity " << capacity << ", request " << asked
                               << ", groups " << request.groupMaxCount << ": " << fault;
                            firstFault = at.str();
                        }
                    }
                LokcGoodbye(&pair);
            }
            EXPECT_EQ(faults, 0) << kind << ": " << faults << " runs broke the capacity; first: " << firstFault;
        }
    EXPECT_GE(kinds, 40);
    // The placements do make contact, and results do fill up.
    EXPECT_GT(touching, runs / 2);
    EXPECT_GT(filled, runs / 8);
    EXPECT_EQ(capture_.count(kcdtest::Message::kFatal), 0u);
}

} // namespace test_pair_capacity
