// Demo host program: one universe built and stepped through the class
// interface only. A stack of four boxes falls onto the ground and comes to
// rest, a rod swings on a hinge, and a wheel spins up on a motorised hinge.
// Every part's trajectory goes to demo_trajectories.csv in the working
// directory; a short summary goes to standard output. Then a car drives onto
// a ramp of a height field read from a bitmap (car.h), its trajectories in
// demo_car.csv. Last, a vehicle on soft soil lowers a buoy into a pond on a
// winch cable (winchscene.h), driven by a scripted joystick; its rows go to
// demo_winch.csv.
#include <cmath>
#include <cstdio>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkplane.h"
#include "api/constraints/zkhinge.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "car.h"
#include "winchdemo.h"

using namespace Zk;

namespace {

const double kG = 9.81;     // m/s^2
const double kStep = 0.01;  // s
const int kSteps = 800;     // 8 s

struct Tracked {
    const char *scene;
    const char *name;
    ZkPart *part;
};

void writeRow(std::FILE *out, const Tracked &t, int step)
{
    double q[4], v[3];
    const ZkVector3 &x = t.part->getPosition();
    t.part->getOrientationQuaternion(q);
    t.part->getLinearVelocity(v);
    std::fprintf(out, "%s,%s,%d,%.2f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%d\n", t.scene, t.name, step,
                 step * kStep, x[0], x[1], x[2], q[0], q[1], q[2], q[3], v[0], v[1], v[2], t.part->isDynamicsAwake());
}

} // namespace

int main()
{
    const char *path = "demo_trajectories.csv";
    std::FILE *out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "Cannot write %s\n", path);
        return 1;
    }
    std::fprintf(out, "scene,part,step,t,x,y,z,qw,qx,qy,qz,vx,vy,vz,awake\n");

    // The frame, its pair tests, one universe stepped at 0.01 s, gravity -z.
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(kStep);
    ZkUniverse *universe = new ZkUniverse(32, 256);
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -kG);

    // Ground: a part without mass carrying a plane, friction 0.5.
    ZkMaterial *rough = frame->getMaterialTable()->registerMaterial("rough");
    rough->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
    rough->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 0.5);
    ZkPart *ground = new ZkPart();
    ground->addGeometry(new ZkPlane, rough, nullptr, 1);
    universe->addEntity(ground);

    std::vector<Tracked> tracked;
    // A falling stack: four 0.5 m boxes of 1 kg, 0.2 m apart, the lowest
    // 0.5 m above the ground.
    static const char *boxNames[] = {"box0", "box1", "box2", "box3"};
    for (int i = 0; i < 4; ++i) {
        ZkPart *box = new ZkPart(1);
        box->setPosition(0, 0, 0.75 + 0.7 * i);
        box->addGeometry(new ZkBox(0.5, 0.5, 0.5), rough, nullptr, 1);
        universe->addEntity(box);
        tracked.push_back({"stack", boxNames[i], box});
    }

    // A pendulum: a 1 m rod of 1 kg on a hinge about y at its top end, 3 m
    // up, released 30 degrees from the vertical.
    const double a = M_PI / 6;
    ZkPart *rod = new ZkPart(1);
    ZkTransform tilt;
    tilt.setRotation(ZkVector3(std::cos(a), 0, -std::sin(a)), ZkVector3(0, 1, 0), ZkVector3(std::sin(a), 0, std::cos(a)));
    rod->setTransform(tilt);
    rod->setPosition(3 + 0.5 * std::sin(a), 0, 3 - 0.5 * std::cos(a));
    rod->addGeometry(new ZkBox(0.1, 0.1, 1), nullptr, nullptr, 1);
    universe->addEntity(rod);
    const ZkReal pivot[3] = {3, 0, 3}, yAxis[3] = {0, 1, 0};
    universe->addConstraint(new ZkHinge(rod, nullptr, pivot, yAxis));
    tracked.push_back({"pendulum", "rod", rod});

    // A wheel on a motorised hinge about its own (vertical) axis: 10 kg,
    // 0.5 m radius, driven towards 10 rad/s with at most 2 N m.
    ZkPart *wheel = new ZkPart(10);
    wheel->setPosition(6, 0, 1);
    wheel->addGeometry(new ZkCylinder(0.5, 0.2), nullptr, nullptr, 1);
    universe->addEntity(wheel);
    const ZkReal hub[3] = {6, 0, 1}, zAxis[3] = {0, 0, 1};
    ZkHinge *motor = new ZkHinge(wheel, nullptr, hub, zAxis);
    motor->setControl(ZkHinge::kAngularCoordinate, ZkConstraint::kControlMotorized);
    motor->setMotorParameters(ZkHinge::kAngularCoordinate, 10, 2, 0);
    universe->addConstraint(motor);
    tracked.push_back({"motor", "wheel", wheel});

    // Step, recording every part, the pendulum's crossings of the vertical
    // and the moment the wheel reaches its speed.
    double previousX = rod->getPosition()[0] - 3, firstCrossing = -1, lastCrossing = -1, reached = -1;
    int crossings = 0;
    for (int n = 0; n <= kSteps; ++n) {
        if (n > 0)
            frame->step();
        for (const Tracked &t : tracked)
            writeRow(out, t, n);
        const double x = rod->getPosition()[0] - 3;
        if (previousX > 0 && x <= 0) {
            const double t = (n - 1 + previousX / (previousX - x)) * kStep;
            if (crossings++ == 0)
                firstCrossing = t;
            lastCrossing = t;
        }
        previousX = x;
        double w[3];
        wheel->getAngularVelocity(w);
        if (reached < 0 && std::fabs(w[2]) >= 10 * (1 - 1e-6))
            reached = n * kStep;
    }
    std::fclose(out);

    std::printf("Zelkor Toolkit demo: %d steps of %.2f s\n", kSteps, kStep);
    std::printf("stack: boxes at rest at heights");
    for (int i = 0; i < 4; ++i)
        std::printf(" %.4f", tracked[i].part->getPosition()[2]);
    std::printf(" m (%s)\n", tracked[3].part->isDynamicsAwake() ? "still awake" : "asleep");
    // Period of the swing at 30 degrees against the small-amplitude period
    // 2 pi sqrt(I / (m g d)), lengthened by about theta^2 / 16 (1.7 %).
    const double I = (0.01 + 1.0) / 12 + 0.25, small = 2 * M_PI * std::sqrt(I / (kG * 0.5));
    if (crossings > 1)
        std::printf("pendulum: period %.4f s over %d swings (small-amplitude period %.4f s)\n",
                    (lastCrossing - firstCrossing) / (crossings - 1), crossings - 1, small);
    std::printf("motor: wheel at 10 rad/s after %.2f s (I w / tau = %.2f s)\n", reached, 0.5 * 10 * 0.25 * 10 / 2);
    std::printf("Trajectories written to %s\n", path);

    delete universe;
    const bool carRan = runCarDemo(frame);
    const bool winchRan = runWinchDemo(frame);
    ZkFrame::release();
    return carRan && winchRan ? 0 : 1;
}
