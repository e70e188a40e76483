#include "car.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkheightfield.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkraycastsensor.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkcarwheel.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

using namespace Zk;

namespace {

const double kStep = 0.01;                 // s
const int kCellsX = 48, kCellsY = 16;      // cells of 0.5 m
const double kCell = 0.5, kX0 = -6, kY0 = -4;  // m, vertex (0, 0)
const double kQuantum = 1e-6;              // m per bitmap level (24 bits)

double terrainHeight(double x) { return x > 4 ? (x - 4) * std::tan(10 * M_PI / 180) : 0; }

// One pixel per grid vertex, its height in quanta over the three channels
// (red the highest byte); rows in file order are the rows of the grid.
bool writeBitmap(const char *path)
{
    const int w = kCellsX + 1, h = kCellsY + 1, rowBytes = (3 * w + 3) / 4 * 4;
    const uint32_t size = 54 + rowBytes * h;
    std::vector<unsigned char> b(size, 0);
    auto put = [&](int at, uint32_t v, int n) {
        for (int k = 0; k < n; ++k)
            b[at + k] = (v >> (8 * k)) & 255;
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, w, 4), put(22, h, 4);
    put(26, 1, 2), put(28, 24, 2), put(34, rowBytes * h, 4);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const long q = std::lround(terrainHeight(kX0 + i * kCell) / kQuantum);
            unsigned char *px = &b[54 + j * rowBytes + 3 * i];
            px[0] = q & 255, px[1] = (q >> 8) & 255, px[2] = (q >> 16) & 255;
        }
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool runCarDemo(ZkFrame *frame)
{
    const char *bitmap = "demo_terrain.bmp", *csv = "demo_car.csv";
    if (!writeBitmap(bitmap)) {
        std::fprintf(stderr, "Cannot write %s\n", bitmap);
        return false;
    }
    std::FILE *out = std::fopen(csv, "w");
    if (!out) {
        std::fprintf(stderr, "Cannot write %s\n", csv);
        return false;
    }
    ZkUniverse *universe = new ZkUniverse(16, 64);
    frame->addUniverse(universe);
    universe->setGravity(0, 0, -9.81);

    ZkMaterial *rubber = frame->getMaterialTable()->registerMaterial("rubber");
    rubber->setFrictionModel(ZkMaterialBase::kFrictionAxisLinear, ZkMaterialBase::kFrictionModelScaledBox);
    rubber->setFrictionCoefficient(ZkMaterialBase::kFrictionAxisLinear, 1.0);

    // The height field: colour scales that turn the channels back into
    // metres (255 levels per channel).
    ZkHeightField *field = new ZkHeightField(bitmap, kX0, kY0, kCellsX * kCell, kCellsY * kCell,
                                             255 * 65536 * kQuantum, 255 * 256 * kQuantum, 255 * kQuantum, 0);
    if (field->getHeights().size() == 0) {
        std::fprintf(stderr, "Cannot read %s\n", bitmap);
        field->ref(), field->unref();
        std::fclose(out);
        delete universe;
        return false;
    }
    // No deepest-corner contact (it pushes along the field's z axis, right
    // on level ground only).
    field->setSurfaceThickness(0);
    ZkPart *ground = new ZkPart();
    ground->addGeometry(field, rubber, nullptr, 1);
    universe->addEntity(ground);

    // A 400 kg chassis (a 2.4 x 1.2 x 0.3 m slab's inertia) on four car
    // wheels with 0.3 m sphere tyres, springs of 4e4 N/m, dampers of 2e3 N s/m.
    const double m = 400, kp = 4e4, radius = 0.3;
    ZkPart *chassis = new ZkPart(m);
    const double I[3][3] = {{m / 12 * 1.53, 0, 0}, {0, m / 12 * 5.85, 0}, {0, 0, m / 12 * 7.2}};
    chassis->setMassAndInertia(m, I);
    chassis->setPosition(0, 0, 0.5);
    chassis->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
    universe->addEntity(chassis);
    ZkPart *tyres[4];
    ZkCarWheel *wheels[4];
    const ZkReal up[3] = {0, 0, 1}, axle[3] = {0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        const ZkReal c[3] = {i < 2 ? 0.9 : -0.9, i % 2 ? 0.8 : -0.8, radius};
        tyres[i] = new ZkPart(20);
        tyres[i]->setPosition(c[0], c[1], c[2]);
        tyres[i]->addGeometry(new ZkSphere(radius), rubber, nullptr, 1);
        tyres[i]->setAutoSleepThreshold(0, 0, 0, 0, 1000000);
        universe->addEntity(tyres[i]);
        wheels[i] = new ZkCarWheel(chassis, tyres[i], c, up, axle);
        wheels[i]->setSuspensionParams(kp, 2e3, 0);
        wheels[i]->setLockParameters(ZkCarWheel::kSteeringCoordinate, 0, DBL_MAX, DBL_MAX, 0, 0);
        wheels[i]->setControl(ZkCarWheel::kSteeringCoordinate, ZkConstraint::kControlLocked);
        wheels[i]->setMotorParameters(ZkCarWheel::kWheelCoordinate, 0, 300, 0);
        wheels[i]->setControl(ZkCarWheel::kWheelCoordinate, ZkConstraint::kControlMotorized);
        universe->addConstraint(wheels[i]);
    }

    // One second at rest, then driven: the wheel coordinate turns against
    // the axle's direction, so -5 rad/s drives the car along +x at 1.5 m/s.
    std::fprintf(out, "part,step,t,x,y,z,vx,vy,vz\n");
    const char *names[5] = {"chassis", "tyre0", "tyre1", "tyre2", "tyre3"};
    ZkPart *parts[5] = {chassis, tyres[0], tyres[1], tyres[2], tyres[3]};
    double sag = 0;
    const double clearance0 = 0.5 - radius;
    for (int n = 0; n <= 900; ++n) {
        if (n == 100) {
            double mean = 0;
            for (ZkPart *t : tyres)
                mean += t->getPosition()[2] / 4;
            sag = clearance0 - (chassis->getPosition()[2] - mean);
            for (ZkCarWheel *w : wheels)
                w->setMotorDesiredVelocity(ZkCarWheel::kWheelCoordinate, -5);
        }
        if (n > 0)
            frame->step();
        for (int k = 0; k < 5; ++k) {
            const ZkVector3 &x = parts[k]->getPosition();
            ZkReal v[3];
            parts[k]->getLinearVelocity(v);
            std::fprintf(out, "%s,%d,%.2f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", names[k], n, n * kStep, x[0], x[1], x[2],
                         v[0], v[1], v[2]);
        }
    }
    std::fclose(out);
    const ZkVector3 &end = chassis->getPosition();
    ZkReal v[3];
    chassis->getLinearVelocity(v);
    std::printf("car: sag %.4f m at rest (m g / (4 kp) = %.4f m); after 8 s of driving at (%.2f, %.2f, %.2f) m, "
                "%.3f m/s (w R = 1.5 m/s), %.2f m up the 10 degree ramp\n",
                sag, m * 9.81 / (4 * kp), end[0], end[1], end[2], std::sqrt(v[0] * v[0] + v[2] * v[2]),
                std::fmax(0.0, terrainHeight(end[0])));
    std::printf("Car trajectories written to %s\n", csv);

    // A ray-cast sensor 4 m above the car looking straight down: 48 x 36
    // rays over 12 m x 9 m at their 8 m range. The universe gathers what
    // touches its sensing frustum during a step; the scan then casts every
    // ray against those geometries only.
    const char *scanCsv = "demo_scan.csv";
    std::FILE *scanOut = std::fopen(scanCsv, "w");
    if (!scanOut) {
        std::fprintf(stderr, "Cannot write %s\n", scanCsv);
    } else {
        ZkRayCastSensor *sensor = new ZkRayCastSensor(8, 0, 12, 9);
        sensor->setRayArrayDimensions(48, 36);
        sensor->getOrCreateZkGeometry();
        ZkTransform look;  // rows: x across, the rays' y down, z along world y
        look.setRotation(ZkVector3(1, 0, 0), ZkVector3(0, 0, -1), ZkVector3(0, 1, 0));
        sensor->getCollisionSensor()->setTransform(look);
        sensor->getCollisionSensor()->setPosition(end[0], end[1], end[2] + 4);
        sensor->setUniverse(universe);
        frame->step();
        sensor->scan();
        std::fprintf(scanOut, "ray,column,row,hit,target,distance,x,y,z,cosine\n");
        const ZkArray<ZkRayCastSensor::RayIntersectResult> &rays = sensor->getRayIntersectResults();
        int hits = 0, onCar = 0;
        for (size_t k = 0; k < rays.size(); ++k) {
            const ZkRayCastSensor::RayIntersectResult &r = rays[k];
            const bool hit = r.geometry != nullptr;
            const bool car = hit && r.geometry->getEntity() != ground;
            hits += hit, onCar += car;
            std::fprintf(scanOut, "%zu,%zu,%zu,%d,%s,%.6f,%.6f,%.6f,%.6f,%.6f\n", k, k % 48, k / 48, hit,
                         hit ? (car ? "car" : "ground") : "none", hit ? r.distance : -1.0, r.position[0],
                         r.position[1], r.position[2], r.cosine);
        }
        std::fclose(scanOut);
        std::printf("scan: %d of %zu rays hit, %d of them the car's tyres; written to %s\n", hits, rays.size(), onCar,
                    scanCsv);
        delete sensor;
    }
    frame->removeUniverse(universe);
    delete universe;
    return true;
}
