// The ray-cast sensor: its ray fan, the candidates gathered in the step and
// what a scan reports for them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "api/collision/zkraycastsensor.h"
#include "bridge_scene.h"
#include "query_scene.h"

namespace test_raycastsensor {

using namespace Zk;
using query_scene::QueryScene;

// Sensor frame rows for a sensor looking along world +x (its y axis) and
// straight down (its y axis along -z).
const double kLookAlongX[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
const double kLookDown[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};

struct RayCastSensorTest : QueryScene {
    ZkRayCastSensor *sensor = nullptr;

    // Deleted before the frame (and its universe) goes.
    void TearDown() override
    {
        delete sensor;
        QueryScene::TearDown();
    }
    ZkRayCastSensor *makeSensor(double range, double nearPlane, double width, double height,
                                const double (*rotation)[3] = nullptr, double x = 0, double y = 0, double z = 0)
    {
        sensor = new ZkRayCastSensor(range, nearPlane, width, height);
        EXPECT_NE(sensor->getOrCreateZkGeometry(), nullptr);
        place(sensor->getCollisionSensor(), x, y, z, rotation);
        sensor->setUniverse(universe);
        return sensor;
    }
    void stepAndScan()
    {
        frame->step();
        sensor->scan();
    }
};

// One ray along the sensor's +y against a box whose near face is 4 away, the
// sensor at the origin or turned to look along +x from (1, 0, 0).
TEST_F(RayCastSensorTest, OneRayReportsTheBoxFaceItsGeometryAndMaterialFacingBack)
{
    struct Case {
        const double (*rotation)[3];
        double origin[3], boxCentre[3], direction[3];
    };
    const Case cases[] = {
        {nullptr, {0, 0, 0}, {0, 5, 0}, {0, 1, 0}},
        {kLookAlongX, {1, 0, 0}, {6, 0, 0}, {1, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rotation ? "along x" : "along y");
        TearDown();
        SetUp();
        auto *material = reinterpret_cast<ZkMaterial *>(this); // only compared, never read
        ZkCollisionGeometry *box = addPart(new ZkBox(2, 2, 2), c.boxCentre[0], c.boxCentre[1], c.boxCentre[2]);
        box->setMaterial(material);
        makeSensor(10, 0, 1, 1, c.rotation, c.origin[0], c.origin[1], c.origin[2]);
        stepAndScan();

        const ZkRayCastSensor::RayIntersectResult &r = sensor->getRayIntersectResults()[0];
        EXPECT_NEAR(r.distance, 4.0, 1e-9);
        EXPECT_EQ(r.geometry, box);
        EXPECT_EQ(r.material, material);
        EXPECT_NEAR(r.cosine, -1.0, 1e-9);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.direction[k], c.direction[k], 1e-12);
            EXPECT_NEAR(r.position[k], c.origin[k] + 4 * c.direction[k], 1e-9);
        }
        double segment[6] = {};
        ASSERT_EQ(sensor->getRayCastedSegmentsPosition(segment), 1u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(segment[k], c.origin[k], 1e-9);
            EXPECT_NEAR(segment[3 + k], r.position[k], 1e-12);
        }
    }
}

TEST_F(RayCastSensorTest, NearPlaneHidesAPlateInFrontOfIt)
{
    addPart(new ZkBox(2, 0.1, 2), 0, 0.5, 0);
    ZkCollisionGeometry *far = addPart(new ZkBox(2, 2, 2), 0, 5, 0);
    makeSensor(10, 1, 1, 1);
    stepAndScan();
    const ZkRayCastSensor::RayIntersectResult &r = sensor->getRayIntersectResults()[0];
    EXPECT_EQ(r.geometry, far);
    EXPECT_NEAR(r.distance, 4.0, 1e-9); // still measured from the origin
}

// The candidates are tested in the order they were gathered: whichever comes
// first, the nearer is kept, and of two at one distance the one tested last.
TEST_F(RayCastSensorTest, NearerOfTwoGeometriesWinsWhateverTheOrder)
{
    ZkCollisionGeometry *near = addPart(new ZkBox(2, 2, 2), 0, 4, 0);
    ZkCollisionGeometry *far = addPart(new ZkBox(2, 2, 2), 0, 8, 0);
    ZkCollisionGeometry *twin = addPart(new ZkBox(2, 2, 2), 0, 4, 0);
    makeSensor(10, 0, 1, 1);
    const ZkVector3 s(0, 0, 0), e(0, 10, 0);
    for (int order = 0; order < 2; ++order) {
        ZkRayCastSensor::RayIntersectResult r;
        sensor->_calculateLineIntersect2(r, order ? near : far, s, e);
        sensor->_calculateLineIntersect2(r, order ? far : near, s, e);
        EXPECT_EQ(r.geometry, near) << "order " << order;
        EXPECT_NEAR(r.distance, 3.0, 1e-9);
    }
    ZkRayCastSensor::RayIntersectResult r;
    sensor->_calculateLineIntersect2(r, near, s, e);
    sensor->_calculateLineIntersect2(r, twin, s, e);
    EXPECT_EQ(r.geometry, twin);

    // Through the step: both boxes are gathered and the scan keeps the nearer.
    stepAndScan();
    EXPECT_NEAR(sensor->getRayIntersectResults()[0].distance, 3.0, 1e-9);
}

TEST_F(RayCastSensorTest, RangeAndNearPlaneCannotCross)
{
    bridge_scene::Messages messages;
    ZkRayCastSensor s(10, 2, 1, 1);
    EXPECT_FALSE(s.setRange(2));
    EXPECT_FALSE(s.setNearPlane(10));
    EXPECT_EQ(s.getRange(), 10);
    EXPECT_EQ(s.getNearPlane(), 2);
    EXPECT_EQ(bridge_scene::Messages::count(messages.infos, "ZkRayCastSensor::setRange: near plane can't be farther"), 1);
    EXPECT_EQ(bridge_scene::Messages::count(messages.infos, "ZkRayCastSensor::setNearPlane: near plane can't be farther"), 1);
    EXPECT_TRUE(s.setRange(10));
    EXPECT_TRUE(s.setRange(12));
    EXPECT_EQ(s.getRayPoints()[0][1], 12);
    EXPECT_FALSE(s.setRange(NAN));
    EXPECT_FALSE(s.setNearPlane(NAN));
    EXPECT_FALSE(s.setNearPlane(-1));
}

TEST_F(RayCastSensorTest, ZeroRaysWarnOnceAndBecomeOne)
{
    bridge_scene::Messages messages;
    ZkRayCastSensor s(10, 0, 4, 2);
    s.setRayArrayDimensions(0, 3);
    EXPECT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(bridge_scene::Messages::count(messages.warnings, "number of rays in X direction must be larger"), 1);
    ASSERT_EQ(s.getRayPoints().size(), 3u);
    ASSERT_EQ(s.getRayIntersectResults().size(), 3u);
    const double z[3] = {-1, 0, 1}; // v = -1, 0, 1 times the half height
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.getRayPoints()[i][0], 0);
        EXPECT_EQ(s.getRayPoints()[i][1], 10);
        EXPECT_EQ(s.getRayPoints()[i][2], z[i]);
    }
}

// The angular fan spaces the rays by equal angles; its edge rays are those of
// the linear fan.
TEST_F(RayCastSensorTest, AngularFanSharesTheEdgeRaysOfTheLinearOne)
{
    ZkRayCastSensor s(10, 0, 8, 4);
    s.setRayArrayDimensions(5, 3);
    const ZkArray<ZkVector3> linear = s.getRayPoints();
    s.setRayDistributionType(ZkRayCastSensor::kRayDistributionAngular);
    const ZkArray<ZkVector3> &angular = s.getRayPoints();
    const int corners[4] = {0, 4, 10, 14};
    for (int k : corners)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(angular[k][c], linear[k][c], 1e-12);
    // Column 1 of 5: u = -1/2, at half the edge angle atan(4/10).
    EXPECT_NEAR(angular[1][0], 10 * std::tan(-0.5 * std::atan(0.4)), 1e-12);
    EXPECT_NEAR(linear[1][0], -2, 1e-12);
}

// Relative speed is the range rate: the target's velocity minus the
// sensor's, along the ray. A part approaching at 2 m/s, or the sensor moving
// at 2 m/s toward a still part, both give -2. (Adding the sensor's velocity
// would make a sensor closing in on a wall read as receding.)
TEST_F(RayCastSensorTest, ApproachGivesNegativeRelativeSpeed)
{
    for (int moving = 0; moving < 2; ++moving) {
        SCOPED_TRACE(moving ? "sensor moves" : "part moves");
        TearDown();
        SetUp();
        ZkPart *part = nullptr;
        addPart(new ZkBox(2, 2, 2), 0, 5, 0, &part);
        makeSensor(10, 0, 1, 1);
        if (moving == 0) {
            part->setControl(ZkEntity::kControlDynamic);
            part->setLinearVelocity(0, -2, 0);
        } else {
            sensor->getCollisionSensor()->setLinearVelocity(0, 2, 0);
        }
        stepAndScan();
        const ZkRayCastSensor::RayIntersectResult &r = sensor->getRayIntersectResults()[0];
        ASSERT_EQ(r.geometry, part->getCollisionGeometry(0));
        EXPECT_NEAR(r.relativeSpeed, -2.0, 1e-9);
        sensor->setCalcRelTargetSpeed(false);
        stepAndScan();
        EXPECT_EQ(sensor->getRayIntersectResults()[0].relativeSpeed, 0.0);
    }
}

TEST_F(RayCastSensorTest, ScanWithoutHitsReportsNoSegment)
{
    addPart(new ZkBox(2, 2, 2), 0, -5, 0); // behind the sensor
    makeSensor(10, 0, 1, 1);
    sensor->setRayArrayDimensions(4, 4);
    stepAndScan();
    double out[6 * 16];
    for (double &v : out)
        v = 7;
    EXPECT_EQ(sensor->getRayCastedSegmentsPosition(out), 0u);
    for (double v : out)
        EXPECT_EQ(v, 7);
    for (const ZkRayCastSensor::RayIntersectResult &r : sensor->getRayIntersectResults()) {
        EXPECT_EQ(r.distance, DBL_MAX);
        EXPECT_EQ(r.geometry, nullptr);
    }
}

// Two sensors whose volumes overlap: each gathers the box between them, never
// the other's sensing geometry.
TEST_F(RayCastSensorTest, SensingVolumesNeverCollideWithEachOther)
{
    ZkCollisionGeometry *box = addPart(new ZkBox(1, 1, 1), 0, 3, 0);
    makeSensor(10, 0, 2, 2, nullptr, 0, 0, 0);
    ZkRayCastSensor other(10, 0, 2, 2);
    other.getOrCreateZkGeometry();
    place(other.getCollisionSensor(), 0.5, 0, 0, nullptr);
    other.setUniverse(universe);
    frame->step();
    for (ZkRayCastSensor *s : {sensor, &other}) {
        const ZkArray<ZkCollisionGeometry *> &gathered = s->getHandler()->getOtherGeometries();
        ASSERT_FALSE(gathered.empty());
        for (ZkCollisionGeometry *g : gathered)
            EXPECT_EQ(g, box);
    }
    other.setUniverse(nullptr);
}

// A 16 x 16 fan looking straight down on a field sloped along x: each ray
// from o = (0, 0, H) to e = o + (hw u, hh v, -R) meets z = s x at
//   t = H / (R + s hw u),   distance = t |e - o|.
TEST_F(RayCastSensorTest, ScanOverASlopedFieldGivesTheAnalyticDistances)
{
    const double H = 5, R = 10, w = 4, h = 3, s = 0.2;
    addPart(slopedField(20, 1.0, -10, -10, -10 * s, s), 0, 0, 0);
    makeSensor(R, 0, w, h, kLookDown, 0, 0, H);
    sensor->setRayArrayDimensions(16, 16);
    stepAndScan();
    const ZkArray<ZkRayCastSensor::RayIntersectResult> &results = sensor->getRayIntersectResults();
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            const double u = 2.0 * j / 15 - 1, v = 2.0 * i / 15 - 1;
            const double t = H / (R + s * (w / 2) * u);
            const double length = std::sqrt((w / 2 * u) * (w / 2 * u) + (h / 2 * v) * (h / 2 * v) + R * R);
            const ZkRayCastSensor::RayIntersectResult &r = results[i * 16 + j];
            ASSERT_NE(r.geometry, nullptr) << i << " " << j;
            EXPECT_NEAR(r.distance, t * length, 1e-9) << i << " " << j;
            EXPECT_NEAR(r.position[2], s * r.position[0], 1e-9);
        }
    }
}

// Decided here: a scan before the sensing geometry exists resets the results
// and warns; a copy cannot be made (one handler, deleted once).
TEST_F(RayCastSensorTest, ScanWithoutSensingGeometryWarnsAndFindsNothing)
{
    bridge_scene::Messages messages;
    ZkRayCastSensor s(10, 0, 1, 1);
    s.setUniverse(universe);
    frame->step();
    s.scan();
    EXPECT_EQ(bridge_scene::Messages::count(messages.warnings, "ZkRayCastSensor::scan: the sensing geometry does not exist"), 1);
    EXPECT_EQ(s.getRayIntersectResults()[0].distance, DBL_MAX);
    EXPECT_EQ(s.getScanningDirection()[0], 1);
    static_assert(!std::is_copy_constructible<ZkRayCastSensor>::value, "a ray-cast sensor is not copied");
    s.setUniverse(nullptr);
}

// A sensing shape rebuilt by a setter keeps the geometry, its name, id and
// request, and the fan reaches the new range.
TEST_F(RayCastSensorTest, SettersRebuildTheSensingShapeInPlace)
{
    addPart(new ZkBox(2, 2, 2), 0, 14, 0);
    makeSensor(10, 0, 1, 1);
    ZkCollisionGeometry *g = sensor->getCollisionGeometry();
    stepAndScan();
    EXPECT_EQ(sensor->getRayIntersectResults()[0].distance, DBL_MAX);
    ASSERT_TRUE(sensor->setRange(20));
    EXPECT_EQ(sensor->getCollisionGeometry(), g);
    EXPECT_EQ(g->getGeometry(), sensor->getZkGeometry());
    EXPECT_STREQ(g->getName(), "SensorCG");
    EXPECT_EQ(g->getRequestID(), 2);
    EXPECT_EQ(g->getCollisionGeometryID(), ZkRayCastSensor::sCullingGeometryID);
    stepAndScan();
    EXPECT_NEAR(sensor->getRayIntersectResults()[0].distance, 13.0, 1e-9);

    // The box shape reaches the range in front of the sensor as well.
    sensor->setCollisionType(ZkRayCastSensor::kCollisionShapeBox);
    sensor->createZkGeometry();
    EXPECT_TRUE(sensor->getZkGeometry()->isOfType(299));
    stepAndScan();
    EXPECT_NEAR(sensor->getRayIntersectResults()[0].distance, 13.0, 1e-9);
}

} // namespace test_raycastsensor
