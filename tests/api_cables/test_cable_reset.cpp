// Rebuilding a whole cable from transforms: several sections, the emptied
// cable, the rebuilds refused before anything changes, a rebuild after the
// section was emptied, and the short-segment message limit.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "api_cables/cable_state_fixture.h"

namespace test_cable_reset {

using cable_fixture::Capture;
using cable_state_fixture::chainsSound;
using cable_state_fixture::chainX;
using cable_state_fixture::counts;
using Zk::ZkCable;
using Zk::ZkVector3;

typedef cable_state_fixture::StraightScene CableReset;

// n frames along y, spacing apart from y = 0, z axes along the line.
struct Line {
    double tms[40][4][4];
    explicit Line(int n, double spacing = 0.8)
    {
        for (int i = 0; i < n && i < 40; ++i) {
            Zk::ZkTransform t;
            t.setRotation(ZkVector3(0, 0, 1), ZkVector3(1, 0, 0), ZkVector3(0, 1, 0));
            t.setTranslation(0, spacing * i, 0);
            std::memcpy(tms[i], t.data(), sizeof tms[i]);
        }
    }
};

std::vector<double> chainY(const ZkCable *c)
{
    std::vector<double> out;
    for (int s = 0; s < c->getCableCount(); ++s)
        for (int i = 0; i < c->getCablePartCount(s); ++i)
            out.push_back(c->getCablePart(s, i)->getPosition()[1]);
    return out;
}

TEST_F(CableReset, CountsLaySeveralSectionsInChainOrder)
{
    ZkCable *cable = straight(5, 12);
    cable->breakCable(0, 2);
    Line line(7);
    int twoSections[2] = {3, 4};
    cable->reset(line.tms, twoSections, 2);
    EXPECT_EQ(counts(cable), std::vector<int>({3, 4}));
    EXPECT_EQ(chainY(cable), std::vector<double>({0, 0.8, 1.6, 0.8 * 3, 0.8 * 4, 0.8 * 5, 0.8 * 6}));
    EXPECT_TRUE(chainsSound(cable));
    EXPECT_EQ(cable->getCablePart(0, 0)->getName(), std::string("cable_first_part"));
    EXPECT_EQ(cable->getCableLastPart(1)->getName(), std::string("cable_last_part"));

    // Given lengths: each section's segments take theirs; the pair across
    // the boundary only weighs the next section's first part.
    const double lengths[6] = {0.7, 0.9, 0.5, 0.6, 0.75, 0.8};
    int three[3] = {2, 2, 3};
    cable->reset(line.tms, lengths, three, 3);
    ASSERT_EQ(counts(cable), std::vector<int>({2, 2, 3}));
    EXPECT_EQ(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 0)), 0.7);
    EXPECT_EQ(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(1, 0)), 0.5);
    EXPECT_EQ(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(2, 1)), 0.8);
    EXPECT_NEAR(cable->getCablePart(1, 0)->getMass(), 0.9, 1e-12); // linear density 1
    EXPECT_TRUE(chainsSound(cable));
    step(2);
    EXPECT_TRUE(chainsSound(cable));

    // Back to one section.
    int one = 5;
    cable->reset(line.tms, &one, 1);
    EXPECT_EQ(counts(cable), std::vector<int>({5}));
    EXPECT_TRUE(chainsSound(cable));

    // Outside a universe the sections cannot be cut off: one section.
    ZkCable *free = straight(4, 12, false);
    free->reset(line.tms, twoSections, 2);
    EXPECT_EQ(counts(free), std::vector<int>({7}));
    delete free;
}

// Null arrays give every part back to the pools, parked; the first
// constraint is forgotten with the rest, so the next rebuild lends every
// constraint once.
TEST_F(CableReset, NullArraysEmptyTheCableAndARebuildLendsEachConstraintOnce)
{
    ZkCable *cable = straight(6, 8, true, Zk::ZkCableProperties::kGeometryCapsule);
    cable->breakCable(0, 3);
    cable->reset(nullptr, nullptr, 0);
    EXPECT_EQ(counts(cable), std::vector<int>({0}));
    EXPECT_FALSE(cable->isActive());
    EXPECT_EQ(cable->getFirstConstraint(), nullptr);
    Zk::ZkCableProperties *p = cable->getProperties();
    EXPECT_EQ(p->getPoolSize(), 8);
    EXPECT_EQ(p->getParkedCount(), 8);
    step(1);

    Line line(8);
    int all = 8;
    cable->reset(line.tms, &all, 1);
    EXPECT_EQ(counts(cable), std::vector<int>({8}));
    EXPECT_TRUE(cable->isActive());
    EXPECT_TRUE(chainsSound(cable));
    EXPECT_EQ(cable->getFirstConstraint(), cable->getCableConstraint(0, 0));
    EXPECT_EQ(p->getPoolSize(), 0);
    step(2);
    EXPECT_TRUE(chainsSound(cable));

    // The same after the section was emptied directly.
    cable->disable();
    int four = 4;
    cable->reset(line.tms, &four, 1);
    EXPECT_TRUE(chainsSound(cable));
    EXPECT_EQ(p->getPoolSize(), 4);
}

// Refused rebuilds are checked before the merge: a broken cable keeps its
// sections, parts and positions, and each refusal says why (more parts than
// the pool holds is fatal in the debug configuration, as the rebuild has
// always reported it; a zero length is a warning in both, not an assertion
// that stops the host).
TEST_F(CableReset, BadRebuildsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Line line(12);
    Line bad(12);
    bad.tms[2][3][0] = nan;
    const double ones[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const double zero[11] = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    const double notNumber[11] = {1, 1, 1, nan, 1, 1, 1, 1, 1, 1, 1};
    struct Case {
        const char *name;
        const double (*tms)[4][4];
        const double *lengths;
        int counts[2];
        int sections;
        const char *warning;
    } cases[] = {
        {"beyond the pool", line.tms, ones, {6, 5}, 2, "partCount out of bounds"},
        {"zero length", line.tms, zero, {3, 3}, 2, "null segment lenght"},
        {"length not a number", line.tms, notNumber, {3, 3}, 2, "null segment lenght"},
        {"transform not a number", bad.tms, ones, {3, 3}, 2, "not finite"},
        {"first count 1", line.tms, ones, {1, 4}, 2, "part count must be larger than 2"},
        {"first count negative", line.tms, ones, {-3, 4}, 2, "part count must be larger than 2"},
        {"second count 1", line.tms, ones, {4, 1}, 2, "a section needs 2"},
        {"second count negative", line.tms, ones, {4, -2}, 2, "a section needs 2"},
        {"no lengths", line.tms, nullptr, {3, 3}, 2, "no segment lengths"},
    };
    ZkCable *cable = straight(6, 8);
    cable->breakCable(0, 2);
    const std::vector<double> before = chainX(cable);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture;
        int n[2] = {c.counts[0], c.counts[1]};
        cable->reset(c.tms, c.lengths, n, c.sections);
        EXPECT_EQ(counts(cable), std::vector<int>({2, 4}));
        EXPECT_EQ(chainX(cable), before);
        EXPECT_TRUE(capture.has(c.warning));
    }
    // The three-argument form refuses alike.
    Capture capture;
    int beyond[2] = {6, 5};
    cable->reset(line.tms, beyond, 2);
    EXPECT_TRUE(capture.has("partCount out of bounds"));
    EXPECT_EQ(counts(cable), std::vector<int>({2, 4}));
    EXPECT_TRUE(chainsSound(cable));
}

// The message count is process-wide, so it is counted in a fresh process.
void shortSegmentResetsInFreshProcess(ZkCable *cable)
{
    Capture capture;
    Line line(3, 0.3); // segments of 0.3 m, below the minimum 0.5
    for (int i = 0; i < 40; ++i) {
        int n = 2 + i % 2;
        cable->reset(line.tms, &n, 1);
    }
    const int messages = capture.count(capture.infos, "segment length smaller than the minimum");
    const int notices = capture.count(capture.infos, "Further messages about ZkCable::reset will be suppressed");
    const bool noticeAfterThirtieth = capture.infos.size() >= 31 &&
                                      capture.infos[30].find("Further messages") != std::string::npos &&
                                      capture.infos[29].find("smaller than the minimum") != std::string::npos;
    std::fprintf(stderr, "messages %d notices %d ordered %d\n", messages, notices, noticeAfterThirtieth ? 1 : 0);
    std::exit(0);
}

TEST_F(CableReset, ShortSegmentMessageStopsAfterTheThirtiethWithANotice)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ZkCable *cable = straight(3, 4, false);
    EXPECT_EXIT(shortSegmentResetsInFreshProcess(cable), ::testing::ExitedWithCode(0),
                "messages 30 notices 1 ordered 1");
    delete cable;
}

} // namespace test_cable_reset
