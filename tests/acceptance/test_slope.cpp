// A box on a 30 degree slope with scaled-box (Coulomb) friction: it slides
// with the constant acceleration g (sin a - mu cos a) when mu < tan a and
// stays where it is when mu > tan a.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "acceptance_scene.h"

namespace {

using namespace acceptance;
using Zk::ZkPart;

const double kSlope = M_PI / 6;  // rad

struct SlopeCase {
    const char *name;
    double mu;
};

class BoxOnSlope : public ::testing::TestWithParam<SlopeCase> {};

// The slope is the ground plane turned by 30 degrees about y, so that it
// falls along +x; the 1 m box sits on it turned the same way, released at
// rest. Its travel along the slope after t is compared with
// d(t) = g (sin a - mu cos a) t^2 / 2 (mu 0.3: 4.71 m after 2 s, within 1 %);
// with mu 0.7 > tan 30 it must move less than 1 mm in 2 s.
TEST_P(BoxOnSlope, TravelsAsCoulombFrictionSays)
{
    const SlopeCase &c = GetParam();
    MessageCount messages;
    Scene s;
    Zk::ZkMaterial *ground = s.material("slope", c.mu), *boxMaterial = s.material("box", c.mu);
    // Rows are the turned axes: x downhill, z the slope's normal.
    Zk::ZkTransform tilt;
    tilt.setRotation(Zk::ZkVector3(std::cos(kSlope), 0, -std::sin(kSlope)), Zk::ZkVector3(0, 1, 0),
                     Zk::ZkVector3(std::sin(kSlope), 0, std::cos(kSlope)));
    s.ground(ground, &tilt);

    ZkPart *box = s.box(1, 1, 0, 0, 0, boxMaterial);
    box->setTransform(tilt);
    // The box's centre half a metre above the slope along its normal.
    const double normal[3] = {std::sin(kSlope), 0, std::cos(kSlope)};
    box->setPosition(0.5 * normal[0], 0, 0.5 * normal[2]);
    const Zk::ZkVector3 start = box->getPosition();
    const double down[3] = {std::cos(kSlope), 0, -std::sin(kSlope)};  // along the slope, downhill

    const int steps = 200;
    s.step(steps);
    const Zk::ZkVector3 end = box->getPosition();
    const double travel = (end[0] - start[0]) * down[0] + (end[2] - start[2]) * down[2];
    const double t = steps * kStep;
    const double expected = std::fmax(0.0, 0.5 * kG * (std::sin(kSlope) - c.mu * std::cos(kSlope)) * t * t);
    std::printf("slope, mu %.1f: travel %.5f m in %.1f s, expected %.5f m; off the slope by %.2e m\n", c.mu, travel,
                t, expected,
                (end[0] - start[0]) * normal[0] + (end[2] - start[2]) * normal[2]);
    if (expected > 0)
        EXPECT_NEAR(travel, expected, 0.01 * expected);
    else
        EXPECT_LT(std::fabs(travel), 1e-3);
    EXPECT_LT(std::fabs(end[1] - start[1]), 1e-6);
    EXPECT_EQ(messages.warnings + messages.fatals, 0) << messages.first;
}

const SlopeCase kCases[] = {{"Slides", 0.3}, {"Sticks", 0.7}};
INSTANTIATE_TEST_SUITE_P(Friction, BoxOnSlope, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SlopeCase> &i) { return std::string(i.param.name); });

} // namespace
