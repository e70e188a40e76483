/*
 * Runs the winch scene frame by frame, writing one CSV row per frame and noting when the scene's
 * phase changes. Once the scene rests, it averages the buoy's depth and the wheels' sinkage and
 * load over the last 200 frames. Over the same frames a state recorder stores one state of the
 * universe's root assembly before each step, together with the tracked poses. Afterwards the
 * recorder replays those states and the poses are compared again. A summary sets the averages
 * beside the scene's Bekker and Archimedes estimates.
 */
#include "winchdemo.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/recording/zkstate.h"
#include "api/recording/zkstaterecorder.h"
#include "winchscene.h"

using namespace Zk;
using demo::WinchScene;

namespace {

// The main loop stops after kRestFrames frames in the rest phase, or after kMaxFrames frames if
// rest is never reached.
const int kMaxFrames = 4000;   // 40 s: the script ends long before
const int kRestFrames = 400;   // 4 s at rest after the winch stops
// Recording starts when restFrames reaches kRestFrames - kRecordFrames (200), so exactly the last
// 200 rest frames are recorded.
const int kRecordFrames = 200; // the last 2 s, recorded and replayed

const char *kPhaseNames[] = {"settle", "drive", "brake", "lower", "rest"};

// The recorder reports its progress as information messages (every 30th
// frame); the demo counts them instead of printing them.
int gRecorderInfos = 0;
// Has the info handler's signature and ignores its arguments; it only counts the messages.
void countInfo(int, const char *, va_list) { ++gRecorderInfos; }

// Counts the information messages while it lives instead of printing them.
class CountedInfos {
public:
    // Saves the handler it replaces, and the destructor puts that handler back. Nested instances
    // therefore restore in reverse order. Copying is deleted so that each saved handler is
    // restored only once.
    CountedInfos() : mPrevious(ZkSetInfoHandler(countInfo)) {}
    ~CountedInfos() { ZkSetInfoHandler(mPrevious); }
    CountedInfos(const CountedInfos &) = delete;
    CountedInfos &operator=(const CountedInfos &) = delete;

private:
    KaMessageHandler mPrevious;
};

// What the replay compares: the chassis's, the buoy's and the cable's last
// part's transforms.
std::vector<double> poses(const WinchScene &s)
{
    std::vector<double> out;
    // Three parts of 16 transform values each give 48 numbers per frame. The cable's last part is
    // taken from cable 0.
    for (const ZkPart *p : {s.chassis, s.buoy, s.cable->getCableLastPart(0)}) {
        const ZkReal *tm = p->getTransform().data();
        out.insert(out.end(), tm, tm + 16);
    }
    return out;
}

void writeRow(std::FILE *out, const WinchScene &s)
{
    const ZkVector3 &x = s.chassis->getPosition(), &b = s.buoy->getPosition();
    ZkReal v[3];
    s.chassis->getLinearVelocity(v);
    // The tension of part 1 is written only when the cable has more than two parts; otherwise the
    // column is 0.
    std::fprintf(out, "%.2f,%s,%.3f,%.3f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%d,%.3f,%.6f,%.6f,%.6f,%.6f\n",
                 s.getTime(), kPhaseNames[s.getPhase()], s.getThrottle(), s.getWinch(), x[0], x[1], x[2],
                 std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), s.getMeanSinkage(), s.getDrumAngle(),
                 s.cable->getRestLength(), s.cable->getCurrentLength(), s.cable->getCablePartCount(0),
                 s.cable->getCablePartCount(0) > 2 ? s.cable->getTension(1) : 0.0, b[0], b[1], b[2],
                 s.getBuoyDepth());
}

} // namespace

bool runWinchDemo(ZkFrame *frame)
{
    const char *csv = "demo_winch.csv";
    std::FILE *out = std::fopen(csv, "w");
    if (!out) {
        std::fprintf(stderr, "Cannot write %s\n", csv);
        return false;
    }
    // Set before the scene is built, so that the frame already steps at the scene's own step.
    frame->setTimeStep(WinchScene::kStep);
    WinchScene scene(frame);
    if (!scene.isValid()) {
        std::fprintf(stderr, "The winch scene's terrain could not be made\n");
        std::fclose(out);
        return false;
    }
    std::fprintf(out, "t,phase,throttle,winch,x,y,z,speed,sinkage,drum_angle,cable_rest_length,cable_length,"
                      "cable_parts,tension,buoy_x,buoy_y,buoy_z,buoy_depth\n");
    writeRow(out, scene);

    double stoppedAt = -1, loweredAt = -1, driveStart = 0;
    int restFrames = 0, depthCount = 0;
    double depthSum = 0, depthMin = 1e300, depthMax = -1e300;
    // The wheels' sinkage and load over the same last 2 s: they follow the
    // buoy's heave, so one frame's figures sample its phase.
    double sinkageSum = 0, loadSum = 0;
    ZkStateRecorder recorder;
    std::vector<std::vector<double>> recorded;
    for (int n = 0; n < kMaxFrames && restFrames < kRestFrames; ++n) {
        // The phase before the step; comparing it with the phase after the step catches each
        // transition once.
        const WinchScene::Phase before = scene.getPhase();
        // The last kRecordFrames frames: one state of the universe's root
        // assembly before each step.
        if (before == WinchScene::kRest && restFrames == kRestFrames - kRecordFrames) {
            CountedInfos quiet;
            recorder.doCommand(ZkRecorderBase::kRecord);
        }
        // The state and the poses are pushed in the same frame, so recorder frame f matches
        // recorded[f].
        if (recorder.getMode() == ZkRecorderBase::kModeRecord) {
            CountedInfos quiet;
            recorder.setCurrentState(ZkState(scene.universe->getRootAssembly()));
            recorded.push_back(poses(scene));
            recorder.update();
        }
        scene.step();
        writeRow(out, scene);
        if (before == WinchScene::kSettle && scene.getPhase() == WinchScene::kDrive)
            driveStart = scene.getTime();
        if (before == WinchScene::kDrive && scene.getPhase() == WinchScene::kBrake)
            stoppedAt = scene.getTime();
        if (before == WinchScene::kLower && scene.getPhase() == WinchScene::kRest)
            loweredAt = scene.getTime();
        restFrames += scene.getPhase() == WinchScene::kRest;
        // After the increment, restFrames runs from 201 to 400 here, which makes 200 frames, or 2
        // s at a 0.01 s step.
        if (restFrames > kRestFrames - kRecordFrames) {
            const double d = scene.getBuoyDepth();
            depthSum += d, ++depthCount;
            depthMin = std::fmin(depthMin, d), depthMax = std::fmax(depthMax, d);
            sinkageSum += scene.getMeanSinkage(), loadSum += scene.getMeanWheelLoad();
        }
    }
    std::fclose(out);
    // Lives until the function returns, so the stop and play messages are counted as well.
    CountedInfos quiet; // the recorder's progress, from here on
    recorder.doCommand(ZkRecorderBase::kStopRecording);
    recorder.update();

    // The end, before the replay moves anything.
    const ZkVector3 at = scene.chassis->getPosition();
    const double sinkage = sinkageSum / depthCount, load = loadSum / depthCount;
    const double turn = scene.getDrumAngle(), paid = scene.getPaidOut();
    const int parts = scene.cable->getCablePartCount(0);

    // Replay: every recorded frame restored in turn puts the chassis, the
    // buoy and the cable's end back where they were.
    double worst = 0;
    int replayed = 0;
    recorder.doCommand(ZkRecorderBase::kPlay);
    ZkState state;
    // Each pass restores the recorder's current frame without the flag and compares all 48 values
    // with that frame's recorded poses. update() advances the replay, and the loop ends when the
    // mode leaves play.
    do {
        const int f = recorder.getCurrentFrame();
        if (f < 0 || f >= static_cast<int>(recorded.size()) || !recorder.getCurrentState(state))
            break;
        state.restore(false);
        const std::vector<double> now = poses(scene);
        for (size_t k = 0; k < now.size(); ++k)
            worst = std::fmax(worst, std::fabs(now[k] - recorded[static_cast<size_t>(f)][k]));
        ++replayed;
    } while (recorder.update() == ZkRecorderBase::kModePlay);

    std::printf("winch: the joystick drove the vehicle %.2f m over the soil in %.2f s; wheels sunk %.4f m under "
                "%.1f N each on average over the last %.1f s (Bekker's rigid wheel: %.4f m)\n",
                at[0], stoppedAt - driveStart, sinkage, load, depthCount * WinchScene::kStep,
                scene.getBekkerSinkage(load));
    std::printf("winch: the drum turned %.3f rad by %.2f s: %.4f m of cable paid out for %.4f m of drum "
                "(radius x turn), %d parts\n",
                turn, loweredAt, paid, WinchScene::kDrumRadius * std::fabs(turn), parts);
    const double mass = scene.getBuoyMass(), cableMass = scene.cable->getMass();
    std::printf("winch: buoy of %.2f kg heaving in the water, its lowest point %.4f m deep on average over the "
                "last %.1f s (%.4f to %.4f m); Archimedes: %.4f m alone, %.4f m carrying the whole cable (%.2f kg)\n",
                mass, depthSum / depthCount, depthCount * WinchScene::kStep, depthMin, depthMax,
                WinchScene::floatingDraft(mass), WinchScene::floatingDraft(mass + cableMass), cableMass);
    std::printf("winch: the state recorder replayed the last %d frames (%d progress messages): largest "
                "difference from the recorded poses %.3g m\n",
                replayed, gRecorderInfos, worst);
    std::printf("Winch trajectories written to %s\n", csv);
    return true;
}
