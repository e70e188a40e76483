#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "api/vehicles/zktiremodelparamsmagicformula.h"
#include "tire_model_probe.h"
#include "vehicles_fixture.h"
#include "support/temp_path.h"

namespace test_tiredump {

using namespace Zk;
using tire_model_probe::ModelFixture;
using tire_model_probe::ModelProbe;
using vehicles_fixture::Capture;

std::vector<std::string> linesOf(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct TireDump : ::testing::Test {
    std::string path = zktest::processTempPath("tire_dump.txt");
    void TearDown() override { std::remove(path.c_str()); }
};

// Without a frame the weight is mass × 9.8. Three header lines, then the rows;
// an end below the start writes none, a step of 0 exactly 500 identical rows.
TEST_F(TireDump, HeaderAndRowCounts)
{
    ASSERT_EQ(ZkFrame::currentInstance(), nullptr);
    ZkTireModelParamsMagicFormula magic;
    ZkWheelTireModelSubscriber::dump(&magic, 400, path.c_str(), 0.5, 0.2, 0.1);
    std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "------> Magic Formula Params <------");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "TC: Slip ( weight per wheel: 3920.000000 )");
    EXPECT_EQ(lines[3], "TG: magic formula , Tractive Force , Cornering Force , Alignment Moment ");

    ZkWheelTireModelSubscriber::dump(&magic, 400, path.c_str(), 0.1, 0.2, 0);
    lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4u + 500u);
    for (size_t i = 5; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], lines[4]);
    // A negative step walks away from the end: also 500 rows.
    ZkWheelTireModelSubscriber::dump(&magic, 400, path.c_str(), 0.1, 0.2, -0.01);
    EXPECT_EQ(linesOf(path).size(), 4u + 500u);
}

// The rows parse back to the model's values at the weight of universe 0's
// gravity: slip and slip angle sweep together.
TEST_F(TireDump, RowsAreTheModelsValues)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkUniverse *universe = new ZkUniverse();
    frame->addUniverse(universe);
    universe->setGravity(0, 3, -4); // |g| = 5
    ZkTireModelParamsMagicFormula magic;
    ZkWheelTireModelSubscriber::dump(&magic, 600, path.c_str(), -0.2, 0.3, 0.05);
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 4u + 11u);
    EXPECT_EQ(lines[2], "TC: Slip ( weight per wheel: 3000.000000 )");
    ZkPart *wheel = new ZkPart();
    {
        tire_model_probe::ModelProbe probe(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1), ZkVector3(0, 1, 0), wheel, 0.3,
                                           0.2, nullptr, 0);
        ZkTireModelParamsMagicFormula fresh;
        for (size_t i = 4; i < lines.size(); ++i) {
            double slip, traction, cornering, moment;
            ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf, %lf, %lf, %lf", &slip, &traction, &cornering, &moment), 4);
            const double x = -0.2 + 0.05 * static_cast<double>(i - 4);
            EXPECT_NEAR(slip, x, 1e-6);
            probe.setInputs(&fresh, 3000, x, x, 0, 0.0);
            probe.calculateTireForces();
            EXPECT_NEAR(traction, probe.traction(), 1e-6) << lines[i];
            EXPECT_NEAR(cornering, probe.cornering(), 1e-6) << lines[i];
            EXPECT_NEAR(moment, probe.aligning(), 1e-6) << lines[i];
        }
    }
    // The dump wrote a11 into the set it was given, for its load.
    EXPECT_DOUBLE_EQ(magic.a11, magic.a111 * 3.0 + magic.a112);
    delete wheel;
    delete universe;
    ZkFrame::release();
}

// What cannot be dumped writes nothing: a file that cannot be opened (the
// dump file warns), no parameters, a mass that is not a number.
TEST_F(TireDump, NothingIsWrittenWithoutAFileParametersOrMass)
{
    ZkTireModelParamsMagicFormula magic;
    Capture capture;
    const std::string unopenable = ::testing::TempDir() + "no_such_folder/zk_tire_dump.txt";
    ZkWheelTireModelSubscriber::dump(&magic, 400, unopenable.c_str(), 0, 1, 0.1);
    EXPECT_FALSE(std::ifstream(unopenable).good());
    EXPECT_EQ(capture.warnings.size(), 1u);
    EXPECT_EQ(magic.a11, 0.0);
    ZkWheelTireModelSubscriber::dump(nullptr, 400, path.c_str(), 0, 1, 0.1);
    ZkWheelTireModelSubscriber::dump(&magic, std::nan(""), path.c_str(), 0, 1, 0.1);
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_EQ(Capture::count(capture.warnings, "nothing written"), 2);
    EXPECT_TRUE(capture.fatals.empty());
}

} // namespace test_tiredump
