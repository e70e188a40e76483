#ifndef ZKRAYCASTSENSOR_H
#define ZKRAYCASTSENSOR_H

#include <cfloat>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zksequentialid.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkCollisionSensor;
class ZkGeometry;
class ZkMaterial;
class ZkRayCastSensor;
struct ZkLineSegIntersectResult;

// Gathers, during the collision phase, the geometries that touch a ray-cast
// sensor's sensing geometry: height fields in one list, everything else in
// the other, until the sensor's next scan empties both.
class ZkSensorIntersectHandler : public ZkUniverse::IntersectSubscriber {
public:
    explicit ZkSensorIntersectHandler(ZkRayCastSensor *sensor) : mSensor(sensor) {}
    void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
    // Touching pairs only; the side that is not the sensing geometry is kept.
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *result,
                         ZkDynamicsResponseInput *input) override;

    const ZkArray<ZkCollisionGeometry *> &getTerrainGeometries() const { return mTerrainGeometries; }
    const ZkArray<ZkCollisionGeometry *> &getOtherGeometries() const { return mOtherGeometries; }
    void clear();

private:
    ZkRayCastSensor *mSensor;
    ZkArray<ZkCollisionGeometry *> mTerrainGeometries;
    ZkArray<ZkCollisionGeometry *> mOtherGeometries;
};

// A range sensor (sonar, lidar, depth camera): a grid of rays X x Y fanning
// out from the sensor's origin along its +y axis, from the near plane to the
// range, spread over width (along x) and height (along z) at the range. Each
// scan reports per ray the nearest surface hit: distance from the origin,
// world position, material, the cosine between the ray and the surface
// normal and, on request, the target's speed along the ray (m/s; negative
// when approaching).
//
// The sensor owns a node-driven collision sensor ("SonarSensor") that the
// host moves to place it, carrying one sensing geometry ("SensorCG", a
// frustum or a box enclosing the rays, created by getOrCreateZkGeometry).
// During each step the universe reports the geometries touching that volume,
// and scan intersects each ray with those candidates only. Sensing
// geometries of all ray-cast sensors never collide with each other.
//
// Use: create, getOrCreateZkGeometry, setUniverse, then after each step scan
// and read getRayIntersectResults. Lengths in metres.
//
// Ownership: the sensor owns its collision sensor while that is in no
// universe; a universe holding it deletes it with itself, as it deletes every
// entity. Destroying the ray-cast sensor detaches it and deletes the collision
// sensor (with the sensing geometry and shape) unless the collision sensor
// stays in another universe. A ray-cast sensor cannot be copied.
class ZkRayCastSensor {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum kCollisionShape { kCollisionShapeBox = 0, kCollisionShapeFrustum = 1 };
    enum kRayDistribution { kRayDistributionLinear = 0, kRayDistributionAngular = 1 };

    // One ray's answer; the values below are those of a ray without a hit.
    struct RayIntersectResult {
        ZkCollisionGeometry *geometry = nullptr; // geometry hit
        double distance = DBL_MAX;               // from the sensor origin to the hit
        ZkVector3 position;                      // hit point, world frame
        double cosine = 0.0;                     // ray direction . unit surface normal
        ZkMaterial *material = nullptr;          // material of the primitive hit
        double relativeSpeed = 0.0;              // target speed along the ray relative to the sensor
        ZkVector3 direction = ZkVector3(1, 0, 0); // unit ray direction, world frame
    };

    // Rays from nearPlane to range, the fan width x height at the range;
    // 1 x 1 ray, frustum shape, linear distribution.
    ZkRayCastSensor(double range, double nearPlane, double width, double height);
    virtual ~ZkRayCastSensor();
    ZkRayCastSensor(const ZkRayCastSensor &) = delete;
    ZkRayCastSensor &operator=(const ZkRayCastSensor &) = delete;

    virtual const char *getClassName() const { return "ZkRayCastSensor"; }

    // Attaches to u (null detaches): subscribes the gathering handler for the
    // part-sensor and sensor-sensor pairs (events 0 and 2), adds the collision
    // sensor to u when it is in no universe (in another universe it stays
    // there, with an info), and adds the rule that keeps sensing geometries
    // from colliding with each other. Nothing when u is the current universe.
    void setUniverse(ZkUniverse *u);
    ZkUniverse *getUniverse() const { return mUniverse; }
    // Casts every ray against the geometries gathered since the last scan and
    // fills the results. Without a sensing geometry every result is reset and
    // a warning is given.
    void scan();
    const ZkArray<RayIntersectResult> &getRayIntersectResults() const { return mResults; }
    // For each ray with a hit, 6 doubles (origin, then hit point); returns
    // their count. out needs room for 6 doubles per ray; null gives 0.
    unsigned getRayCastedSegmentsPosition(double *out) const;

    // Refused (info, false) when r - 1e-7 < near plane or r is not finite.
    bool setRange(double r);
    // Refused (info, false) when range - 1e-7 < n, n < 0 or n is not finite.
    bool setNearPlane(double n);
    // Not finite or negative: warning, unchanged.
    void setWidth(double w);
    void setHeight(double h);
    // 0 rays warn and become 1.
    void setRayArrayDimensions(unsigned x, unsigned y);
    void setRayDistributionType(kRayDistribution type);
    // Stored only.
    void setCubicRayDistributionShift(double shift);
    // Takes effect at the next creation of the sensing geometry.
    void setCollisionType(kCollisionShape shape) { mCollisionShape = shape; }
    void setHardEdgeThreshold(double threshold) { mHardEdgeThreshold = threshold; }
    void setCalcRelTargetSpeed(bool on) { mCalcRelTargetSpeed = on; }

    double getRange() const { return mRange; }
    double getNearPlane() const { return mNearPlane; }
    double getWidth() const { return mWidth; }
    double getHeight() const { return mHeight; }
    unsigned getRayArrayDimensionX() const { return mRaysX; }
    unsigned getRayArrayDimensionY() const { return mRaysY; }
    kRayDistribution getRayDistributionType() const { return mRayDistribution; }
    double getCubicRayDistributionShift() const { return mCubicShift; }
    kCollisionShape getCollisionType() const { return mCollisionShape; }
    double getHardEdgeThreshold() const { return mHardEdgeThreshold; }
    bool getCalcRelTargetSpeed() const { return mCalcRelTargetSpeed; }
    // Far end of ray index = row X + column, sensor frame.
    const ZkArray<ZkVector3> &getRayPoints() const { return mRayPoints; }

    ZkCollisionSensor *getCollisionSensor() const { return mCollisionSensor; }
    ZkCollisionGeometry *getCollisionGeometry() const { return mCollisionGeometry; }
    ZkGeometry *getZkGeometry() const { return mShape; }
    ZkGeometry *getOrCreateZkGeometry();
    // Builds the sensing shape for the current settings; replaces the shape
    // of an existing sensing geometry. Returns the shape (null when it could
    // not be built, with the shape's own report).
    ZkGeometry *createZkGeometry();
    // The first row (x axis) of the sensing geometry's world transform;
    // (1, 0, 0) without one.
    ZkVector3 getScanningDirection() const;
    ZkSensorIntersectHandler *getHandler() const { return mHandler; }

    // The name every sensing geometry takes as collision-geometry id.
    static ZkSequentialID sCullingGeometryID;

    // One ray (start, end; world) against the gathered geometries, resp. one
    // geometry, into result.
    void _calculateLineIntersect(RayIntersectResult &result, const ZkVector3 &start, const ZkVector3 &end);
    void _calculateLineIntersect2(RayIntersectResult &result, ZkCollisionGeometry *geometry, const ZkVector3 &start,
                                  const ZkVector3 &end);

protected:
    // All four reals 0; creates neither the collision sensor nor the handler.
    ZkRayCastSensor();
    void _calcRayIntersectionPoints();
    void _resetResults();
    void _rebuildShape();

private:
    bool universeAlive() const;

    unsigned mRaysX = 1;
    unsigned mRaysY = 1;
    ZkArray<ZkVector3> mRayPoints;
    ZkArray<RayIntersectResult> mResults;
    ZkUniverse *mUniverse = nullptr;
    double mNearPlane = 0.0;
    double mRange = 0.0;
    double mWidth = 0.0;
    double mHeight = 0.0;
    kCollisionShape mCollisionShape = kCollisionShapeFrustum;
    kRayDistribution mRayDistribution = kRayDistributionLinear;
    double mCubicShift = 0.0;
    ZkCollisionSensor *mCollisionSensor = nullptr;
    ZkCollisionGeometry *mCollisionGeometry = nullptr;
    ZkGeometry *mShape = nullptr;
    ZkSensorIntersectHandler *mHandler = nullptr;
    double mHardEdgeThreshold = 0.2;
    bool mCalcRelTargetSpeed = true;
    // The collision sensor stayed in a universe other than mUniverse (it is
    // that universe's then).
    bool mCollisionSensorElsewhere = false;
};

} // namespace Zk

#endif
