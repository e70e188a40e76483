/*
 * Tests the universe's text dump and its verification checks. Dump tests build a scene, capture
 * what the dump prints to standard output (the part and constraint counts), and compare the dump
 * file line by line against a golden file stored beside the source. Setting ZK_UPDATE_GOLDEN
 * rewrites the golden file instead. UniverseDump gives every test a universe named "U" registered
 * with the frame, a temporary dump path removed at teardown, and a helper that places named parts.
 * UniverseChecks adds standard-error capture for verifyUniverseContent and verifyDynamics.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkcylindrical.h"
#include "api/constraints/zkdifferential.h"
#include "api/constraints/zkgearratio.h"
#include "api/constraints/zkhinge.h"
#include "api/constraints/zkprismatic.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkbasereference.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkgatherallconstraints.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "entity_fixture.h"
#include "frame_test_util.h"
#include "kdt/src/kdtdifferentialjoint.h"
#include "kdt/src/kdtgearratio.h"
#include "support/temp_path.h"

namespace test_universe_dump {

using namespace Zk;
using entity_fixture::Capture;

// Golden files live beside this file; ZK_UPDATE_GOLDEN=1 rewrites them from
// the dump (then review the difference before committing it).
std::string goldenPath(const char *name)
{
    // The result keeps the source path up to and including its last '/', so "tests/x/t.cpp" gives
    // "tests/x/golden/<name>". With no '/', find_last_of returns npos, npos + 1 wraps to 0, and
    // the path becomes the relative "golden/<name>".
    std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/') + 1) + "golden/" + name;
}

std::vector<std::string> readLines(const std::string &path)
{
    // A file that cannot be opened gives an empty vector rather than an error, which is how
    // expectMatchesGolden detects a missing golden file. getline drops each '\n', so a final
    // newline adds no empty line.
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void expectMatchesGolden(const std::string &dumpPath, const char *golden)
{
    const std::vector<std::string> actual = readLines(dumpPath);
    // Only the presence of the variable is tested, so any value, even an empty one, switches to
    // update mode.
    if (std::getenv("ZK_UPDATE_GOLDEN")) {
        // Copies the dump byte for byte through rdbuf, then returns without comparing, so an
        // update run always passes.
        std::ofstream(goldenPath(golden)) << std::ifstream(dumpPath).rdbuf();
        return;
    }
    const std::vector<std::string> expected = readLines(goldenPath(golden));
    // An ASSERT in a helper leaves only this helper; the calling test records the failure and goes
    // on.
    ASSERT_FALSE(expected.empty()) << "missing golden file " << goldenPath(golden);
    // Walking to the longer length, with placeholder text past either end, makes a shorter or
    // longer dump fail at its first extra line. ASSERT_EQ stops at the first mismatch and reports
    // a 1-based line number.
    const size_t n = std::max(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string a = i < actual.size() ? actual[i] : "<end of dump>";
        const std::string e = i < expected.size() ? expected[i] : "<end of golden file>";
        ASSERT_EQ(a, e) << golden << " line " << i + 1;
    }
}

struct UniverseDump : FrameTest {
    ZkFrame *frame = nullptr;
    ZkUniverse *universe = nullptr;
    std::string path;

    void SetUp() override
    {
        FrameTest::SetUp();
        frame = ZkFrame::instance();
        // The universe is named and registered with the frame before any test adds content, so
        // every dump starts from this registered universe.
        universe = new ZkUniverse(40, 300);
        universe->setName("U");
        frame->addUniverse(universe);
        // TearDown removes whatever path holds at that time; a test that changes it leaves
        // std::remove to fail quietly on the new path.
        path = zktest::processTempPath("universe_dump.txt");
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        FrameTest::TearDown();
    }

    // Dumps to path and returns what reached standard output meanwhile.
    std::string dump()
    {
        ::testing::internal::CaptureStdout();
        // printContent writes the detailed dump to the file and the summary counts to standard
        // output, so both are checked separately.
        universe->printContent(path.c_str());
        return ::testing::internal::GetCapturedStdout();
    }

    // A mass of 0 or less selects the default constructor, as for "ground"; any positive mass,
    // even 0.1, goes to the mass constructor. The part is added to the given assembly before it is
    // returned.
    ZkPart *part(const char *name, ZkReal mass, ZkAssembly *assembly, ZkReal x, ZkReal y, ZkReal z)
    {
        ZkPart *p = mass > 0 ? new ZkPart(mass) : new ZkPart;
        p->setName(name);
        p->setPosition(x, y, z);
        assembly->addEntity(p);
        return p;
    }
};

TEST_F(UniverseDump, EmptyUniverseDumpsHeadersCountsAndTables)
{
    const std::string console = dump();
    // With nothing added, all four counts are zero and the lines are framed by blank lines.
    EXPECT_EQ(console, "\ndynamic part count = 0\nfrozen part count = 0\nasleep part count = 0\n"
                       "enabled constraint count = 0\n\n");
    expectMatchesGolden(path, "universe_empty.txt");
}

// Every kind of line of the dump: top-level assemblies, a sensor, node-driven,
// dynamic, merged, frozen and asleep parts, a second solver group, geometries
// with and without material, an empty constraint slot, a gear ratio, a
// differential, locked, motorized and limited coordinates and a disabled
// constraint. (Composite geometries print a start and a stop line around
// their children.)
TEST_F(UniverseDump, SceneMatchesGoldenFile)
{
    ZkMaterial *steel = frame->getMaterialTable()->registerMaterial("steel");
    ZkAssembly *root = universe->getRootAssembly();
    ZkAssembly *car = new ZkAssembly;
    car->setName("car");
    universe->addAssembly(car);
    ZkAssembly *shed = new ZkAssembly;
    shed->setName("shed");
    universe->addAssembly(shed);

    // Mass 0 goes to the default constructor, so ground is built without an explicit mass.
    ZkPart *ground = part("ground", 0, root, 0, 0, 0);
    ground->addGeometry(new ZkPlane, steel, nullptr, 1)->setName("floor");
    ZkCollisionSensor *probe = new ZkCollisionSensor;
    // The name holds printf conversion characters, so the dump has to print names as plain text.
    probe->setName("probe%s%n");
    probe->setPosition(0, 2, 1);
    probe->addGeometry(new ZkBox(0.5, 0.5, 0.5), nullptr, nullptr, 1)->setName("probeBox");
    shed->addEntity(probe);

    ZkPart *body = part("body", 10, car, 0, 0, 1);
    // The last row holds the translation, which raises the chassis box 0.25 along z relative to
    // the body.
    const ZkReal offset[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.25, 1}};
    body->addGeometry(new ZkBox(2, 1, 0.5), steel, offset, 1)->setName("chassis");
    ZkPart *wheel = part("wheel", 1, car, 1, 0, 0.3);
    wheel->addGeometry(new ZkSphere(0.3), steel, nullptr, 1)->setName("tyre");
    ZkPart *trim = part("trim", 0.5, car, 0, 0, 1.5);
    ZkPart *badge = part("badge", 0.1, car, 0, 0, 1.6);
    ZkPart *crate = part("crate", 2, shed, 3, 3, 0.5);
    crate->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1)->setName("crateBox");
    ZkPart *sleeper = part("sleeper", 3, shed, -3, 3, 0.5);
    ZkPart *rack = part("rack", 4, shed, 0, -3, 1);
    ZkCompositeCollisionGeometry *outer = new ZkCompositeCollisionGeometry;
    outer->setName("outer");
    ZkCollisionGeometry *left = new ZkCollisionGeometry(new ZkBox(1, 1, 1));
    left->setName("left");
    // The translation row shifts the "left" box one unit along x inside the composite geometry.
    const ZkReal shift[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}};
    left->setRelativeTransform(shift);
    left->setMaterial(steel);
    outer->addCollisionGeometry(left);
    ZkCompositeCollisionGeometry *inner = new ZkCompositeCollisionGeometry;
    inner->setName("inner");
    ZkCollisionGeometry *ball = new ZkCollisionGeometry(new ZkSphere(0.5));
    ball->setName("ball");
    inner->addCollisionGeometry(ball);
    outer->addCollisionGeometry(inner);
    rack->addCollisionGeometry(outer);

    // Solver group 1 must exist before the wheel is moved into it.
    ASSERT_NE(universe->getSolverParameters(1), nullptr);
    wheel->setSolverGroup(1);
    // Merging is chained: badge merges into trim, which merges into body.
    ASSERT_TRUE(trim->setMergeParent(body));
    ASSERT_TRUE(badge->setMergeParent(trim));
    crate->freeze(true);
    // Passing false puts the sleeper's dynamics to sleep, giving one of the two asleep parts.
    sleeper->wakeDynamics(false);

    const ZkReal origin[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    ZkHinge *axle = new ZkHinge(body, wheel, origin, y);
    axle->setName("axle");
    axle->setLimitPositions(0, -1, 1);
    axle->setLimitsActive(0, true);
    car->addConstraint(axle);

    ZkCylindrical *slider = new ZkCylindrical(body, nullptr, origin, z);
    slider->setName("slider");
    // Coordinate 0 is locked at position 0.2 with a maximum force of 100; coordinate 1 is
    // motorized.
    slider->setLockPosition(0, 0.2);
    slider->setLockMaximumForce(0, 100);
    slider->setControl(0, ZkConstraint::kControlLocked);
    // The arguments are coordinate, desired velocity, maximum force and a final 0, matching the
    // verifyDynamics message checked in VerbosityDecidesWhatVerifyDynamicsExamines.
    slider->setMotorParameters(1, 0.5, 20, 0);
    slider->setControl(1, ZkConstraint::kControlMotorized);
    car->addConstraint(slider);

    ZkGearRatio *gear = new ZkGearRatio;
    gear->setName("gear");
    gear->setParts(wheel, body);
    // The ratio is set through the underlying constraint rather than through the ZkGearRatio
    // object.
    KdtGearRatioSetRatio(gear->getLokConstraint(), 2.5);
    car->addConstraint(gear);

    ZkDifferential *diff = new ZkDifferential;
    diff->setName("diff");
    diff->setParts(body, wheel);
    KdtDifferentialJointSetRatios(diff->getLokConstraint(), 1, 2, 3);
    car->addConstraint(diff);

    ZkPrismatic *spare = new ZkPrismatic(body, wheel, origin, x);
    spare->setName("spare");
    // Of the five constraints added to car, only this one is disabled, hence the "enabled
    // constraint count = 4" below.
    spare->enable(false);
    car->addConstraint(spare);

    // The frozen crate's dynamics are not awake either: two asleep.
    const std::string console = dump();
    EXPECT_EQ(console, "\ndynamic part count = 6\nfrozen part count = 1\nasleep part count = 2\n"
                       "enabled constraint count = 4\n\n");
    expectMatchesGolden(path, "universe_scene.txt");
}

// The dump names each sensor and constraint by the path the tree walk from
// the universe finds, in gathering order, in random trees.
TEST_F(UniverseDump, ObjectLinesCarryTheReferencePathsBelowTheUniverse)
{
    // The fixed seed makes the random trees the same on every run.
    std::mt19937 random(1974);
    std::vector<ZkAssembly *> assemblies{universe->getRootAssembly()};
    for (int i = 0; i < 8; ++i) {
        ZkAssembly *a = new ZkAssembly;
        a->setName(("a" + std::to_string(i)).c_str());
        // Each new assembly goes under one that already exists, so the structure stays a tree
        // rooted at the root assembly. The first pick has only one choice, so a0 is always a child
        // of the root.
        assemblies[random() % assemblies.size()]->addAssembly(a);
        assemblies.push_back(a);
    }
    std::vector<ZkPart *> parts;
    for (int i = 0; i < 12; ++i) {
        ZkPart *p = part(("p" + std::to_string(i)).c_str(), 1, assemblies[random() % assemblies.size()], i, 0, 0);
        parts.push_back(p);
        ZkCollisionSensor *sensor = new ZkCollisionSensor;
        sensor->setName(("s" + std::to_string(i)).c_str());
        assemblies[random() % assemblies.size()]->addEntity(sensor);
    }
    const ZkReal pivot[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    for (int i = 0; i < 6; ++i) {
        ZkHinge *h = new ZkHinge(parts[random() % parts.size()], nullptr, pivot, axis);
        h->setName(("h" + std::to_string(i)).c_str());
        assemblies[random() % assemblies.size()]->addConstraint(h);
    }

    GatherAllConstraintsAndSensors gathered;
    universe->visit(&gathered);
    std::vector<std::string> expected;
    for (ZkCollisionSensor *sensor : gathered.getSensors())
        expected.push_back("Part: " + ZkBaseReference(sensor, universe, true).getPath());
    for (ZkConstraint *constraint : gathered.getConstraints())
        expected.push_back("Constraint: " + ZkBaseReference(constraint, universe, true).getPath());
    // Guards against a gathering that silently finds fewer objects than the loops created.
    ASSERT_EQ(expected.size(), 30u);

    dump();
    std::vector<std::string> actual;
    // rfind(prefix, 0) == 0 tests whether the line starts with the prefix, since the search may
    // only begin at position 0.
    for (const std::string &line : readLines(path))
        if (line.rfind("Part: ", 0) == 0 || line.rfind("Constraint: ", 0) == 0)
            actual.push_back(line);
    // The vectors are compared in order, so the dump must list objects in the order the visitor
    // gathered them.
    EXPECT_EQ(actual, expected);
}

TEST_F(UniverseDump, UnopenablePathWarnsAndStillCounts)
{
    ZkPart *p = new ZkPart(1);
    p->setName("p");
    universe->addEntity(p);
    Capture capture;
    // The directory cannot exist, so the file cannot be opened; the counts still reach standard
    // output and the warning reaches the capture.
    path = "/nonexistent-directory/zk/dump.txt";
    EXPECT_NE(dump().find("dynamic part count = 1"), std::string::npos);
    EXPECT_FALSE(capture.warnings.empty());
}

struct UniverseChecks : UniverseDump {
    // What the call wrote to standard error.
    template <typename F>
    std::string stderrOf(F call)
    {
        ::testing::internal::CaptureStderr();
        call();
        return ::testing::internal::GetCapturedStderr();
    }
    // Substring test used to pick single messages out of the captured standard error.
    static bool has(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }
};

TEST_F(UniverseChecks, MassRatiosAcrossAConstraintWarnTwice)
{
    ZkAssembly *root = universe->getRootAssembly();
    ZkPart *light = part("light", 1, root, 0, 0, 0);
    ZkPart *heavy = part("heavy", 1001, root, 2, 0, 0);
    const ZkReal pivot[3] = {1, 0, 0}, axis[3] = {0, 1, 0};
    ZkHinge *joint = new ZkHinge(light, heavy, pivot, axis);
    joint->setName("joint");
    universe->addConstraint(joint);

    // 1001 / 1 exceeds 1000, which triggers two warnings: a universe-wide mass ratio warning and
    // one naming the constraint between the parts.
    const std::string text = stderrOf([&] { universe->verifyUniverseContent(); });
    EXPECT_TRUE(has(text, "ZkUniverse::verifyUniverseContent: Ratio of max mass on min mass is very large "
                          "(1001.000000)\n   and might cause unstability. Suggested max ratio is 1000.000000.\n"));
    EXPECT_TRUE(has(text, "ZkUniverse::verifyUniverseContent: constraint joint (between parts light and heavy) has "
                          "high ratio \n   between its parts' masses which might cause unstability. Suggested max "
                          "ratio is 1000.000000.\n"));
    EXPECT_FALSE(has(text, "inertia tensor"));

    // At exactly 1000 the comparisons, strict, say nothing.
    heavy->setMass(1000);
    // 1000 / 1 equals the suggested maximum, and the strict comparisons do not flag it, so nothing
    // is printed at all.
    EXPECT_EQ(stderrOf([&] { universe->verifyUniverseContent(); }), "");

    // A flat box: principal inertias (1 + 1e-4) / (1e-4 + 1e-4) apart.
    ZkPart *plate = part("plate", 1, root, 0, 3, 0);
    const ZkReal inertia[3][3] = {{1e-4, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    // The part has mass 1 and a diagonal inertia tensor whose smallest entry is far below the
    // other two.
    plate->setMassAndInertia(1, inertia);
    EXPECT_TRUE(has(stderrOf([&] { universe->verifyUniverseContent(); }),
                    "ZkUniverse::verifyUniverseContent: part (plate) has high ratio of value in its inertia tensor\n"
                    "   which might cause unstability. Suggested max ratio is 10000.000000.\n"));
}

TEST_F(UniverseChecks, VerbosityDecidesWhatVerifyDynamicsExamines)
{
    ZkAssembly *root = universe->getRootAssembly();
    ZkPart *runaway = part("runaway", 1, root, 0, 0, 0);
    ZkPart *anchor = part("anchor", 1, root, 2, 0, 0);
    const ZkReal pivot[3] = {1, 0, 0}, axis[3] = {0, 1, 0};
    ZkHinge *joint = new ZkHinge(runaway, anchor, pivot, axis);
    joint->setName("joint");
    universe->addConstraint(joint);
    ZkHinge *idle = new ZkHinge(runaway, anchor, pivot, axis);
    idle->setName("idle");
    idle->enable(false);
    universe->addConstraint(idle);
    // A NaN in the y component of runaway's linear velocity is caught only at verbosity 1.
    runaway->getLinearVelocityPtr()[1] = std::numeric_limits<ZkReal>::quiet_NaN();

    bool ok = false;
    // At verbosity 0 the NaN is not examined: the call returns true and reports only the disabled
    // constraint.
    const std::string quiet = stderrOf([&] { ok = universe->verifyDynamics("T", 0); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(quiet, "T: Verifying parts and constraints dynamics:\nT: constraint idle is disabled\n"
                     "T: No problem found.\n\n\n");

    // At verbosity 1 the bad velocity makes the call return false, and "No problem found." is
    // replaced by an extra blank line.
    const std::string velocities = stderrOf([&] { ok = universe->verifyDynamics("T", 1); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(velocities, "T: Verifying parts and constraints dynamics:\nT: part runaway has bad velocity\n"
                          "T: constraint idle is disabled\n\n\n\n");

    runaway->getLinearVelocityPtr()[1] = 0;
    // With the velocity restored, verbosity 2 flags joint's coordinate 0 for having no limit.
    const std::string limits = stderrOf([&] { ok = universe->verifyDynamics("T", 2); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(limits, "T: Verifying parts and constraints dynamics:\nT: constraint joint has no limit on coord 0 \n"
                      "T: constraint idle is disabled\n\n\n\n");

    // A limited coordinate passes at every verbosity; a motor is listed at 2.
    joint->setLimitPositions(0, -1, 1);
    joint->setLimitsActive(0, true);
    // Coordinate 0, desired velocity 1.5, maximum force 10, as the message below prints them.
    joint->setMotorParameters(0, 1.5, 10, 0);
    joint->setControl(0, ZkConstraint::kControlMotorized);
    const std::string motor = stderrOf([&] { ok = universe->verifyDynamics("T", 2); });
    // Streaming the captured text shows what was reported if the call unexpectedly fails.
    EXPECT_TRUE(ok) << motor;
    EXPECT_TRUE(has(motor, "T: constraint joint has motorized coord 0 with desired vel 1.5 and maxForce 10\n"));
    EXPECT_TRUE(has(motor, "T: No problem found.\n\n\n"));
}

TEST_F(UniverseChecks, ExtremeMassesAndCrossedLimitsAreProblems)
{
    ZkAssembly *root = universe->getRootAssembly();
    // 1e-7 lies below the accepted lower bound 1e-6 and 2e5 above the upper bound 1e5, so both are
    // extreme.
    ZkPart *dust = part("dust", 1e-7, root, 0, 0, 0);
    ZkPart *rock = part("rock", 2e5, root, 2, 0, 0);
    part("fine", 1e-6, root, 4, 0, 0); // the bounds themselves are accepted
    part("big", 1e5, root, 6, 0, 0);
    const ZkReal pivot[3] = {1, 0, 0}, axis[3] = {0, 1, 0};
    ZkHinge *joint = new ZkHinge(dust, rock, pivot, axis);
    joint->setName("joint");
    joint->setLimitPositions(0, -1, 1);
    joint->setLimitsActive(0, true);
    // Raising the lower limit to 1 makes it equal to the upper limit of 1, which is reported as
    // low >= upper.
    joint->setLimitPosition(0, ZkConstraint::kLimitLower, 1);
    universe->addConstraint(joint);

    Capture capture; // the debug configuration adds warnings
    bool ok = true;
    const std::string text = stderrOf([&] { ok = universe->verifyDynamics("check", 0); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "check: Verifying parts and constraints dynamics:\ncheck: entity dust has extreme mass\n"
                    "check: entity rock has extreme mass\ncheck: constraint joint coord 0 has low limit >= upper "
                    "limit\n\n\n\n");
#ifdef ZK_DEBUG
    // Only the ZK_DEBUG build also routes the extreme-mass report through the warning channel.
    EXPECT_TRUE(capture.hasWarning("entity dust has extreme mass"));
#else
    EXPECT_TRUE(capture.warnings.empty());
#endif
}

} // namespace test_universe_dump
