#ifndef SAMPLES_DEMO_WINCHSCENE_H
#define SAMPLES_DEMO_WINCHSCENE_H

// The winch scene of the demo, built through the class interface only: a
// 400 kg vehicle on four cylinder wheels rolls over soft soil (the
// soft-terrain tire model with its default Bekker soil) on a terrain with a
// pond, stops at the bank and lowers a buoy into the water on a winch cable.
//
// Nothing drives the scene but a joystick. The library reads no hardware, so
// the joystick is the host's (WinchJoystick): its update reports the inputs
// that an operator model queues, as a real device reports its hardware. The
// operator pushes the throttle (axis 1, read as the wheels' speed in rad/s)
// until the chassis passes x = 8 m, lets it go (the wheels lock), then holds
// button 0 (read as the winch drum's speed in rad/s) until 2.8 m of cable
// have been paid out, and lets the vehicle and the buoy rest. The device
// manager polls the joystick once per frame; its events reach motor
// controllers on the four wheel hinges and on the drum's hinge, and the drum
// pays the cable out through the cable's gear-ratio driver.
//
// Terrain: 32 m x 12 m of 1 m cells (768 triangles) over x in [-8, 24],
// y in [-6, 6]: level ground at z = 0 up to x = 10, a bank falling to
// z = -3 at x = 12, the pond's floor to x = 19, a bank back up to 0 at
// x = 22. Water: a planar fluid of density 1000 with its level at z = -1,
// which only the pond reaches below. Gravity 9.8 m/s^2 along -z for the
// universe and the water alike; the step is 0.01 s.

#include <memory>

#include "api/cables/zkcable.h"
#include "api/constraints/zkhinge.h"
#include "api/devices/zkconstraintcontroller.h"
#include "api/devices/zkjoystick.h"
#include "api/fluids/zkfluidstate.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/terrain/zkterrain.h"
#include "api/vehicles/zktiremodelparamssoftterrain.h"
#include "api/vehicles/zkwheeltiremodelsubscriber.h"

namespace demo {

// The host's joystick: update reports what the operator queued since the
// last poll (axis motions and button presses), in order.
class WinchJoystick : public Zk::Joystick {
public:
    static const int kSource = 0;
    void update() override;
    void queueAxis(int axis, float value);
    void queueButton(int button, bool down, float value);

private:
    struct Input {
        int kind, code;
        float value;
    };
    static const int kQueueSize = 8;
    Input mQueue[kQueueSize];
    int mQueued = 0;
};

class WinchScene {
public:
    static constexpr double kStep = 0.01;       // s
    static constexpr double kG = 9.8;           // m/s^2
    static constexpr double kWaterLevel = -1.0; // m
    static constexpr double kWaterDensity = 1000.0;
    static constexpr double kWheelRadius = 0.4, kWheelWidth = 0.3; // m
    static constexpr double kBuoyRadius = 0.3, kBuoyDensity = 400.0;
    static constexpr double kDrumRadius = 0.2;   // m of cable per radian
    static constexpr double kDriveSpeed = 3.0;   // rad/s of the wheels (1.2 m/s)
    static constexpr double kWinchSpeed = 2.5;   // rad/s of the drum (0.5 m/s)
    static constexpr double kStopAt = 8.0;       // m, the chassis's x where the throttle is released
    static constexpr double kPayOut = 2.8;       // m of cable the demo's winch pays out

    enum Phase { kSettle, kDrive, kBrake, kLower, kRest };

    // Builds the scene in a universe of its own on the frame, the vehicle's
    // chassis at x = startX (m; the demo starts at 0, a shorter run closer
    // to the bank), the winch paying out payOut (m; at least 2 for the buoy
    // to float). isValid tells whether the terrain was made.
    explicit WinchScene(Zk::ZkFrame *frame, double startX = 0, double payOut = kPayOut);
    // Withdraws the controllers and the joystick from the device manager,
    // then deletes the universe with everything in it.
    ~WinchScene();
    WinchScene(const WinchScene &) = delete;
    WinchScene &operator=(const WinchScene &) = delete;
    bool isValid() const { return mValid; }

    // One frame: the operator looks at the scene and queues its inputs, the
    // device manager polls the joystick, and the frame steps between the
    // tire subscribers' pre-step and post-step.
    void step();

    Phase getPhase() const { return mPhase; }
    double getTime() const { return mFrames * kStep; }
    // The operator's inputs now: throttle (rad/s) and winch (rad/s).
    double getThrottle() const { return mThrottle; }
    double getWinch() const { return mWinch; }
    // Depth of the buoy's lowest point under the water level (m; negative
    // above it): its draft while it floats.
    double getBuoyDepth() const;
    // The mean sinkage of the wheels' contacts in the soil (m), and the mean
    // load of a wheel measured by its tire subscriber (N).
    double getMeanSinkage() const;
    double getMeanWheelLoad() const;
    // Bekker's sinkage of a rigid wheel of the scene's size under load W (N)
    // in the scene's soil: (3W / ((3 - n) b k sqrt(2R)))^(2 / (2n + 1)), with
    // k = 1000 (kc / b + kphi) in Pa/m^n; 0 when the soil's pressure law is
    // not Bekker's.
    double getBekkerSinkage(double W) const;
    // The drum's turn from its start (rad; paying out turns it negatively).
    double getDrumAngle() const;
    // The cable's rest length paid out since the scene was built (m).
    double getPaidOut() const;
    // The mass a free floating buoy holds up; the draft at which a sphere
    // of the buoy's size displaces that much water (m, by bisection).
    double getBuoyMass() const;
    static double floatingDraft(double mass);

    Zk::ZkUniverse *universe = nullptr;
    Zk::ZkPart *ground = nullptr, *chassis = nullptr, *drum = nullptr, *buoy = nullptr;
    Zk::ZkPart *wheels[4] = {};
    Zk::ZkHinge *wheelHinges[4] = {}, *drumHinge = nullptr;
    Zk::ZkCable *cable = nullptr;
    Zk::ZkPlanarFluidState *water = nullptr;
    std::unique_ptr<Zk::ZkWheelTireModelSubscriber> tires[4];
    std::unique_ptr<Zk::ZkMotorController> wheelControllers[4];
    std::unique_ptr<Zk::ZkMotorController> winchController;
    WinchJoystick joystick;

private:
    void buildTerrain(Zk::ZkMaterial *soil);
    void buildVehicle(Zk::ZkMaterial *tire, double startX);
    void buildWinch(double startX);
    void operate();

    Zk::ZkFrame *mFrame;
    Zk::ZkTireModelParamsSoftTerrain mSoil;
    Phase mPhase = kSettle;
    int mFrames = 0, mPhaseStart = 0;
    double mThrottle = 0, mWinch = 0, mPaidOutStart = 0, mPayOut;
    bool mValid = false;
};

} // namespace demo

#endif
