// The lengths and masses of a broken cable's sections: every query equals
// the sum over the parts' positions (the cable lies straight at its rest
// lengths) times the linear density, for a table of cuts. A section cut off
// by breaking has no elongation constraint; its first segment is an
// ordinary one and counts like the others.

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "api_cables/cable_fixture.h"

namespace test_cable_brokenlengths {

using cable_fixture::CableScene;
using Zk::ZkCable;
using Zk::ZkVector3;

typedef CableScene BrokenLengths;

struct Cuts {
    const char *name;
    std::vector<std::pair<int, int>> cuts; // (section, part index), in order
    std::vector<int> counts;               // part counts of the sections afterwards
};

// Distance between parts i and i + 1 of section s.
double gap(const ZkCable *cable, int s, int i)
{
    return (cable->getCablePart(s, i + 1)->getPosition() - cable->getCablePart(s, i)->getPosition()).length();
}

// An 11-part, 2 m cable of 0.5 kg/m along x (parts 0.2 m apart) in the
// universe, cut as the table says; then, for every section, the rest
// length, the mass, the largest segment, the length at every part and
// between every pair of parts against the sums of the distances between
// neighbouring parts.
TEST_F(BrokenLengths, EveryQueryIsTheSumOverThePartsOfItsSection)
{
    const double density = 0.5;
    const std::vector<Cuts> table = {
        {"in the middle", {{0, 5}}, {5, 6}},
        {"near the start", {{0, 2}}, {2, 9}},
        {"near the end", {{0, 9}}, {9, 2}},
        {"twice, the second in the cut-off piece", {{0, 4}, {1, 3}}, {4, 3, 4}},
        {"twice, the second in the main section", {{0, 7}, {0, 3}}, {3, 4, 4}},
        {"three times", {{0, 3}, {1, 2}, {2, 2}}, {3, 2, 2, 4}},
    };
    for (const Cuts &c : table) {
        SCOPED_TRACE(c.name);
        ZkCable *cable = new ZkCable("rope", density, Zk::ZkCableProperties::kGeometryNone, 0.01, 0.1, 0.5, 2.0, 11,
                                     ZkVector3(0, 0, 3), ZkVector3(1, 0, 0), 20, false);
        universe->addAssembly(cable);
        ASSERT_NEAR(cable->getMass(), density * 2.0, 1e-12);
        for (const std::pair<int, int> &cut : c.cuts)
            ASSERT_TRUE(cable->breakCable(cut.first, cut.second));
        ASSERT_EQ(cable->getCableCount(), static_cast<int>(c.counts.size()));
        double total = 0;
        for (int s = 0; s < cable->getCableCount(); ++s) {
            SCOPED_TRACE(s);
            const int n = cable->getCablePartCount(s);
            ASSERT_EQ(n, c.counts[static_cast<size_t>(s)]);
            std::vector<double> at(1, 0.0); // length from part 0 to part i
            double largest = 0;
            for (int i = 0; i + 1 < n; ++i) {
                at.push_back(at.back() + gap(cable, s, i));
                largest = std::max(largest, gap(cable, s, i));
            }
            EXPECT_NEAR(cable->getMass(s), density * at.back(), 1e-12);
            EXPECT_NEAR(cable->getCurrentLargestSegmentLength(s), largest, 1e-12);
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(cable->getLengthAtPart(s, i), at[static_cast<size_t>(i)], 1e-12) << "part " << i;
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b)
                    EXPECT_NEAR(cable->getLengthBetweenPartIndex(s, a, b),
                                at[static_cast<size_t>(b)] - at[static_cast<size_t>(a)], 1e-12)
                        << a << " to " << b;
            total += at.back();
        }
        // Each cut takes one 0.2 m link out of the cable.
        EXPECT_NEAR(total, 2.0 - 0.2 * static_cast<double>(c.cuts.size()), 1e-12);
        EXPECT_NEAR(cable->getMass(), density * total, 1e-12);
        universe->removeAssembly(cable);
        delete cable;
    }
}

} // namespace test_cable_brokenlengths
