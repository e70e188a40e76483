#include "winchscene.h"

#include <climits>
#include <cmath>

#include "api/cables/zkcableattachment.h"
#include "api/collision/zkbox.h"
#include "api/constraints/zkgearratio.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkcylinder.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkfrictiondirectionaxissub.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/collision/zktrianglemeshdata.h"
#include "api/devices/zkdevicemanager.h"
#include "api/fluids/zkfluidforces.h"
#include "api/vehicles/zkpressuresinkageparams.h"
#include "api/foundation/zkeulerangles.h"
#include "api/foundation/zktransform.h"

namespace demo {

// Within the demo's namespace only: the acceptance tests compile this file
// together with their own.
using namespace Zk;

namespace {

const double kPi = 3.14159265358979323846;
const double kChassisMass = 400, kWheelMass = 30, kDrumMass = 20; // kg
const double kWheelX = 1.0, kWheelY = 0.9;                        // m, wheel centres from the chassis's
const double kChassisHeight = 0.7;                                // m, the chassis centre above the ground
// The boom's tip in the chassis frame: the drum's axle and the cable's
// fastening, 3.4 m ahead of the chassis centre, reaching over the pond.
const double kBoomTip[3] = {3.4, 0, 1.8};
const double kCableLength = 1.0; // m hanging at the start

// The terrain's height (m) at x: level ground, a bank down into the pond,
// its floor, a bank up again (the same along y).
double terrainHeight(double x)
{
    if (x <= 10)
        return 0;
    if (x <= 12)
        return -1.5 * (x - 10);
    if (x <= 19)
        return -3;
    if (x <= 22)
        return -3 + (x - 19);
    return 0;
}

// The wheel's axle stays perpendicular to its contacts' friction directions.
struct AxleFriction : ZkFrictionDirectionPerpendicularToAxisSub {
    explicit AxleFriction(const ZkVector3 &axis) : ZkFrictionDirectionPerpendicularToAxisSub(axis) {}
};

} // namespace

void WinchJoystick::update()
{
    // Reported in queue order; what a full queue refused was never queued.
    const int n = mQueued;
    mQueued = 0;
    for (int k = 0; k < n; ++k)
        notifySubscribers(kSource, mQueue[k].kind, mQueue[k].code, mQueue[k].value);
}

void WinchJoystick::queueAxis(int axis, float value)
{
    if (mQueued < kQueueSize)
        mQueue[mQueued++] = {kAxisMotion, axis, value};
}

void WinchJoystick::queueButton(int button, bool down, float value)
{
    if (mQueued < kQueueSize)
        mQueue[mQueued++] = {down ? kButtonDown : kButtonUp, button, value};
}

WinchScene::WinchScene(ZkFrame *frame, double startX, double payOut) : mFrame(frame), mPayOut(payOut)
{
    universe = new ZkUniverse(64, 512);
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -kG);
    // The creep of the cable's segments and of the soil's contacts is slow
    // enough for the automatic disabling to take it for rest.
    universe->setAutoSleep(false);

    ZkMaterialTable *table = frame->getMaterialTable();
    ZkMaterial *soil = table->registerMaterial("demoSoil");
    ZkMaterial *tire = table->registerMaterial("demoTire");
    // Wheel against soil: the soft-terrain tire model with its default soil.
    table->getContactMaterial(tire, soil)->setTireModelParams(&mSoil);

    water = new ZkPlanarFluidState(kWaterLevel);
    water->setGravity(0, 0, -kG);
    water->setDefaultDensity(kWaterDensity);
    universe->addFluidState(water);

    buildTerrain(soil);
    if (!mValid)
        return;
    buildVehicle(tire, startX);
    buildWinch(startX);
}

WinchScene::~WinchScene()
{
    ZkDeviceManager &manager = ZkDeviceManager::instance();
    for (std::unique_ptr<ZkMotorController> &c : wheelControllers)
        if (c)
            manager.removeSubscriber(c.get());
    if (winchController)
        manager.removeSubscriber(winchController.get());
    manager.removeDevice(&joystick);
    for (std::unique_ptr<ZkWheelTireModelSubscriber> &t : tires)
        t.reset();
    mFrame->removeUniverse(universe);
    delete universe;
}

void WinchScene::buildTerrain(ZkMaterial *soil)
{
    const int nx = 32, ny = 12;
    const double x0 = -8, y0 = -6;
    ZkTerrain *terrain = new ZkTerrain;
    auto v = [&](int i, int j) { return ZkVector3(x0 + i, y0 + j, terrainHeight(x0 + i)); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            terrain->getMeshData()->addTriangle(v(i, j), v(i + 1, j), v(i + 1, j + 1), 0);
            terrain->getMeshData()->addTriangle(v(i, j), v(i + 1, j + 1), v(i, j + 1), 0);
        }
    // 16 x 6 cells of 2 m over x and y, z up.
    mValid = terrain->createTerrain(0, 1, 16, 6, 0, 10, 20, 0);
    if (!mValid) {
        terrain->ref(), terrain->unref();
        return;
    }
    ground = new ZkPart();
    ground->addGeometry(terrain, soil, nullptr, 1);
    universe->addEntity(ground);
}

void WinchScene::buildVehicle(ZkMaterial *tire, double startX)
{
    // A 400 kg chassis (the inertia of a 2.4 x 1.4 x 0.4 m slab) on four
    // wheels of 30 kg on hinges about y; the wheel touching the soil is
    // handled by its tire subscriber.
    const double h = kChassisHeight;
    chassis = new ZkPart(kChassisMass);
    chassis->setPosition(startX, 0, h);
    chassis->addGeometry(new ZkBox(2.4, 1.4, 0.4), nullptr, nullptr, 1);
    const double m = kChassisMass;
    const double I[3][3] = {{m / 12 * (1.4 * 1.4 + 0.16), 0, 0},
                            {0, m / 12 * (2.4 * 2.4 + 0.16), 0},
                            {0, 0, m / 12 * (2.4 * 2.4 + 1.4 * 1.4)}};
    chassis->setMassAndInertia(m, I);
    universe->addEntity(chassis);

    const int groundId = ground->getResponseID();
    for (int w = 0; w < 4; ++w) {
        const double x = startX + (w < 2 ? kWheelX : -kWheelX), y = w % 2 ? kWheelY : -kWheelY, z = kWheelRadius;
        ZkPart *wheel = new ZkPart(kWheelMass);
        ZkTransform tm;
        tm.setRotationFromEulerAngles(-kPi / 2, 0, 0, ZkEulerAngles::kXYZs); // its cylinder axis along y
        tm.setTranslation(x, y, z);
        wheel->setTransform(tm);
        wheel->addGeometry(new ZkCylinder(kWheelRadius, kWheelWidth), tire, nullptr, 1);
        wheel->setFrictionDirectionSubscriber(new AxleFriction(ZkVector3(0, 0, 1)));
        universe->addEntity(wheel);
        wheels[w] = wheel;
        const ZkReal at[3] = {x, y, z}, axis[3] = {0, 1, 0};
        ZkHinge *hinge = new ZkHinge(wheel, chassis, at, axis);
        // The brake: a lock of at most 2000 N m.
        hinge->setLockMaximumForce(ZkHinge::kAngularCoordinate, 2000);
        universe->addConstraint(hinge);
        wheelHinges[w] = hinge;

        tires[w].reset(new ZkWheelTireModelSubscriber(ZkVector3(1, 0, 0), ZkVector3(0, 0, 1),
                                                      wheel->getTransform().getRow(2), wheel, kWheelRadius,
                                                      kWheelWidth, hinge, 0));
        const int id = wheel->getNewResponseID();
        wheel->setResponseID(id);
        for (ZkIntersectEventType e : {kIntersectNewTouching, kIntersectStillTouching})
            universe->addIntersectSubscriber(id, groundId, e, tires[w].get(), 0);

        // The throttle: a motor of at most 400 N m towards the axis value
        // (rad/s); an axis back within 0.01 rad/s of 0 locks the wheel.
        wheelControllers[w].reset(new ZkMotorController(400, true));
        wheelControllers[w]->init(hinge, 0.01, -10, 10, ZkHinge::kAngularCoordinate);
    }
}

void WinchScene::buildWinch(double startX)
{
    // The drum: a 20 kg part without geometry on a hinge about y at the
    // boom's tip, locked until the winch turns it.
    const ZkVector3 tip(startX + kBoomTip[0], kBoomTip[1], kChassisHeight + kBoomTip[2]);
    drum = new ZkPart(kDrumMass);
    const double Id = kDrumMass * kDrumRadius * kDrumRadius / 2;
    const double I[3][3] = {{Id, 0, 0}, {0, Id, 0}, {0, 0, Id}};
    drum->setMassAndInertia(kDrumMass, I);
    drum->setPosition(tip.data());
    universe->addEntity(drum);
    const ZkReal y[3] = {0, 1, 0};
    drumHinge = new ZkHinge(drum, chassis, tip.data(), y);
    drumHinge->setLockMaximumForce(ZkHinge::kAngularCoordinate, 5000);
    universe->addConstraint(drumHinge);
    drumHinge->setControl(ZkHinge::kAngularCoordinate, ZkConstraint::kControlLocked);

    // The buoy: a sphere of density 400 that the water's buoyancy and drag
    // act on, hanging from the cable's end.
    const double volume = 4.0 / 3.0 * kPi * kBuoyRadius * kBuoyRadius * kBuoyRadius;
    const ZkVector3 hook = tip + ZkVector3(0, 0, -kCableLength);
    buoy = new ZkPart(kBuoyDensity * volume);
    buoy->setPosition(hook[0], hook[1], hook[2] - kBuoyRadius);
    ZkCollisionGeometry *g = buoy->addGeometry(new ZkSphere(kBuoyRadius), nullptr, nullptr, 1);
    g->setFluidInteractionForceFn(ZkAddSphereFluidInteractionForce);
    universe->addEntity(buoy);

    // The cable: 1 kg/m, no geometry of its own (it touches nothing), 0.1 to
    // 0.5 m segments, 4 parts to start with and 40 in its pool, hanging from
    // the tip. Neither level of detail nor the parking of resting parts: the
    // chain stays as paid out.
    cable = new ZkCable("winchCable", 1.0, ZkCableProperties::kGeometryNone, 0.02, 0.1, 0.5, kCableLength, 4, tip,
                        ZkVector3(0, 0, -1), 40, false);
    cable->getProperties()->setSleepTestEnabled(false);
    cable->getProperties()->setLODTestFrameCount(INT_MAX, INT_MAX);
    universe->addAssembly(cable);
    // Fastened by ball joints to the boom's tip and to the top of the buoy.
    for (int end = 0; end < 2; ++end) {
        ZkCable::Attachment a;
        ZkPart *p = end == 0 ? chassis : buoy;
        a.setPart(p);
        a.setType(ZkConstraintAttachment::kAttachmentRelativePart);
        ZkTransform frame;
        frame.setTranslation(end == 0 ? tip : hook);
        a.setTransform(frame);
        a.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
        cable->setAttachment(a, end);
    }
    // The drum turning about y pays out kDrumRadius metres per radian.
    // The driver's gear ratio couples rates; in its positional mode it also
    // holds the paid-out length to the drum's turn, and the length stands
    // still while the drum is held. Without it the length under the buoy's
    // pull creeps while the drum is held (2 mm over the 8.5 s before
    // lowering).
    cable->setElongationDriver(drum, chassis, ZkVector3(0, 1, 0), true, kDrumRadius);
    cable->getElongationDriverGearRatio()->setPositional(true);
    mPaidOutStart = cable->getRestLength();

    // The winch: a motor of at most 1500 N m on the drum towards the
    // button's value (rad/s); released, the drum locks.
    winchController.reset(new ZkMotorController(1500, true));
    winchController->init(drumHinge, 0.01, -10, 10, ZkHinge::kAngularCoordinate);

    // The joystick and the subscriptions: axis 1 and button 0 (code 16)
    // set their controllers' value (event 2).
    ZkDeviceManager &manager = ZkDeviceManager::instance();
    manager.addDevice(&joystick);
    for (std::unique_ptr<ZkMotorController> &c : wheelControllers)
        manager.addSubscriber(c.get(), ZkDevice::kJoystick, WinchJoystick::kSource, 1, 2);
    manager.addSubscriber(winchController.get(), ZkDevice::kJoystick, WinchJoystick::kSource,
                          Zk::Joystick::kButtonCodeOffset + 0, 2);
}

void WinchScene::operate()
{
    // The operator's inputs are the throttle's and the winch's values; the
    // signs are those that move the vehicle forward (+x) and pay out.
    const int inPhase = mFrames - mPhaseStart;
    const Phase before = mPhase;
    switch (mPhase) {
    case kSettle:
        if (mFrames == 0) {
            joystick.queueAxis(1, 0.0f);          // wheels held
            joystick.queueButton(0, false, 0.0f); // drum held
        }
        if (inPhase >= 50) {
            mPhase = kDrive;
            mThrottle = kDriveSpeed;
            joystick.queueAxis(1, static_cast<float>(mThrottle));
        }
        break;
    case kDrive:
        if (chassis->getPosition()[0] >= kStopAt) {
            mPhase = kBrake;
            mThrottle = 0;
            joystick.queueAxis(1, 0.0f);
        }
        break;
    case kBrake:
        if (inPhase >= 100) {
            mPhase = kLower;
            mWinch = -kWinchSpeed;
            joystick.queueButton(0, true, static_cast<float>(mWinch));
        }
        break;
    case kLower:
        if (getPaidOut() >= mPayOut) {
            mPhase = kRest;
            mWinch = 0;
            joystick.queueButton(0, false, 0.0f);
        }
        break;
    case kRest:
        break;
    }
    if (mPhase != before)
        mPhaseStart = mFrames;
}

void WinchScene::step()
{
    operate();
    ZkDeviceManager::instance().update();
    for (std::unique_ptr<ZkWheelTireModelSubscriber> &t : tires)
        t->preStep();
    mFrame->step();
    for (std::unique_ptr<ZkWheelTireModelSubscriber> &t : tires)
        t->postStep();
    ++mFrames;
}

double WinchScene::getBuoyDepth() const { return kWaterLevel - (buoy->getPosition()[2] - kBuoyRadius); }

double WinchScene::getMeanSinkage() const
{
    double sum = 0;
    int n = 0;
    for (ZkPart *w : wheels)
        for (ZkPart::DynamicsContactIterator it = w->dynamicsContactBegin(); it != w->dynamicsContactEnd(); ++it)
            sum += (*it)->getPenetration(), ++n;
    return n ? sum / n : 0;
}

double WinchScene::getMeanWheelLoad() const
{
    double sum = 0;
    for (const std::unique_ptr<ZkWheelTireModelSubscriber> &t : tires)
        sum += t->getPreviousContactForce()[2] / 4;
    return sum;
}

double WinchScene::getBekkerSinkage(double W) const
{
    const ZkPressureSinkageParams *p = mSoil.getPressureSinkageParams();
    if (!p || !p->isOfExactClassType(ZkPressureSinkageParamsBekker::getStaticClassType()))
        return 0;
    const ZkPressureSinkageParamsBekker *b = static_cast<const ZkPressureSinkageParamsBekker *>(p);
    // The moduli in kN/m^(n+1) and kN/m^(n+2), as the soft-soil model reads
    // them: k = 1000 (kc / b + kphi) in Pa/m^n.
    const double n = b->n, width = kWheelWidth;
    const double k = 1000 * (b->kc / width + b->kphi);
    return std::pow(3 * W / ((3 - n) * width * k * std::sqrt(2 * kWheelRadius)), 2 / (2 * n + 1));
}

double WinchScene::getDrumAngle() const { return drumHinge->getCoordinateCurrentPosition(ZkHinge::kAngularCoordinate); }

double WinchScene::getPaidOut() const { return cable->getRestLength() - mPaidOutStart; }

double WinchScene::getBuoyMass() const { return buoy->getMass(); }

double WinchScene::floatingDraft(double mass)
{
    // Submerged cap of height d: V(d) = pi d^2 (3R - d) / 3 = mass / rho.
    const double R = kBuoyRadius, target = mass / kWaterDensity;
    double lo = 0, hi = 2 * R;
    for (int k = 0; k < 100; ++k) {
        const double d = 0.5 * (lo + hi);
        (kPi * d * d * (3 * R - d) / 3 < target ? lo : hi) = d;
    }
    return 0.5 * (lo + hi);
}

} // namespace demo
