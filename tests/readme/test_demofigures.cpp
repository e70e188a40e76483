// The demo's winch scene (samples/demo/winchscene.*, compiled in here as the
// demo compiles it), run as the demo runs it, against what the README says
// of the demo: the vehicle's wheels sink as deep as Bekker's rigid wheel
// under the same load within 6 %, and the cable pays out the drum's turn
// times its radius within 1.5 %. The figures are the release library's,
// which `make demo` runs; the sanitized debug program skips the scene.
//
// The sinkage and the load are averaged over the last 2 s at rest, as the
// demo averages the buoy's depth: the buoy still heaves there, and the
// wheels' sinkage and load follow it, so one frame's figure samples that
// heave's phase. Started 1 um to 0.9 m from the demo's start (30 runs),
// the last frame's figure ranged from 3.5 % to 6.0 % off Bekker's, the
// average from 3.7 % to 5.7 %.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "acceptance/acceptance_scene.h"
#include "samples/demo/winchscene.cpp"

namespace test_demofigures {

using demo::WinchScene;

TEST(DemoFigures, SinkageAndPaidOutLengthAreWhatTheReadmeSays)
{
    if (acceptance::kDebugConfiguration)
        GTEST_SKIP() << "the demo's figures are those of the release library";
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    Zk::ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(WinchScene::kStep);
    {
        WinchScene scene(frame);
        ASSERT_TRUE(scene.isValid());
        // As the demo: until the buoy has rested for 4 s, at most 40 s.
        int rest = 0, averaged = 0;
        double sinkageSum = 0, loadSum = 0;
        for (int n = 0; n < 4000 && rest < 400; ++n) {
            scene.step();
            rest += scene.getPhase() == WinchScene::kRest;
            if (rest > 200) {
                sinkageSum += scene.getMeanSinkage();
                loadSum += scene.getMeanWheelLoad();
                ++averaged;
            }
        }
        ASSERT_EQ(rest, 400);
        ASSERT_EQ(averaged, 200);
        const double sinkage = sinkageSum / averaged;
        const double bekker = scene.getBekkerSinkage(loadSum / averaged);
        const double paid = scene.getPaidOut(), drum = WinchScene::kDrumRadius * std::fabs(scene.getDrumAngle());
        std::printf("sinkage %.4f m, Bekker %.4f m (%.2f %%); paid out %.4f m for %.4f m of drum (%.2f %%)\n",
                    sinkage, bekker, 100 * std::fabs(sinkage / bekker - 1), paid, drum,
                    100 * std::fabs(paid / drum - 1));
        EXPECT_NEAR(sinkage, bekker, 0.06 * bekker);
        EXPECT_NEAR(paid, drum, 0.015 * drum);
    }
    Zk::ZkFrame::release();
}

} // namespace test_demofigures
