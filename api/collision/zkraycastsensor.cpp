// The ray-cast sensor: ray fan, sensing geometry, candidate gathering and scan.
#include "api/collision/zkraycastsensor.h"

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkconvexmesh.h"
#include "api/collision/zkheightfield.h"
#include "api/terrain/zkterrain.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkintersectrules.h"
#include "api/collision/zklinesegintersect.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// These are type ids passed to isOfType. The normal lookup below casts a 303 match to
// ZkHeightField and a 306 match to ZkTerrain.
constexpr int kRayCastSensorHeightFieldClassId = 303;
constexpr int kRayCastSensorTerrainClassId = 306;

bool isTerrainLike(const ZkGeometry *shape)
{
    return shape &&
           (shape->isOfType(kRayCastSensorHeightFieldClassId) || shape->isOfType(kRayCastSensorTerrainClassId));
}

// The event pairs the gathering handler listens to.
struct Subscription {
    int id1, id2;
    ZkIntersectEventType event;
};
// Covers part-sensor and sensor-sensor pairs, both newly touching and still touching. setUniverse
// adds and removes using this one table, so both sides always match.
const Subscription kSubscriptions[4] = {
    {ZkUniverse::kResponsePart, ZkUniverse::kResponseSensor, kIntersectStillTouching},
    {ZkUniverse::kResponsePart, ZkUniverse::kResponseSensor, kIntersectNewTouching},
    {ZkUniverse::kResponseSensor, ZkUniverse::kResponseSensor, kIntersectStillTouching},
    {ZkUniverse::kResponseSensor, ZkUniverse::kResponseSensor, kIntersectNewTouching},
};

} // namespace

// One ID shared by every sensor's sensing geometry. setUniverse adds a rule that pairs this ID
// with itself.
ZkSequentialID ZkRayCastSensor::sCullingGeometryID("ZkRayCastSensor::sCullingGeometryID");

// ---- gathering ----

void ZkSensorIntersectHandler::notifyIntersect(ZkIntersectEventType, ZkIntersectResult *result,
                                               ZkDynamicsResponseInput *)
{
    // Only touching pairs count, and only once the sensor has a sensing geometry that can be found
    // in the pair.
    if (!result || !result->isPairTouching() || !mSensor)
        return;
    ZkCollisionGeometry *g1 = nullptr, *g2 = nullptr;
    result->getCollisionGeometryPair(&g1, &g2);
    ZkCollisionGeometry *own = mSensor->getCollisionGeometry();
    if (!own)
        return;
    // The sensor's geometry may be either member of the pair. Pairs that do not contain it are
    // ignored.
    ZkCollisionGeometry *other = g1 == own ? g2 : g2 == own ? g1 : nullptr;
    if (!other)
        return;
    // A pair that keeps touching is reported at every step: kept once, so
    // that steps without a scan neither grow the lists nor repeat the rays'
    // work.
    ZkArray<ZkCollisionGeometry *> &list = isTerrainLike(other->getGeometry()) ? mTerrainGeometries : mOtherGeometries;
    // This is a linear search, so each event costs the length of the list.
    for (ZkCollisionGeometry *g : list) {
        if (g == other)
            return;
    }
    list.push_back(other);
}

void ZkSensorIntersectHandler::clear()
{
    mTerrainGeometries.clear();
    mOtherGeometries.clear();
}

// ---- construction ----

ZkRayCastSensor::ZkRayCastSensor() : mRayPoints(1, ZkVector3()), mResults(1, RayIntersectResult()) {}

// Unlike the default constructor, this one creates the collision sensor and the handler. Without
// them, setUniverse returns at once, createZkGeometry returns null and scan only warns.
ZkRayCastSensor::ZkRayCastSensor(double range, double nearPlane, double width, double height)
    : mRayPoints(1, ZkVector3()), mResults(1, RayIntersectResult()), mNearPlane(nearPlane), mRange(range),
      mWidth(width), mHeight(height)
{
    mCollisionSensor = new ZkCollisionSensor();
    mCollisionSensor->setName("SonarSensor");
    mCollisionSensor->setControl(ZkEntity::kControlAnimated);
    mHandler = new ZkSensorIntersectHandler(this);
    // Fills the single ray point. The fan only grows through setRayArrayDimensions.
    _calcRayIntersectionPoints();
}

bool ZkRayCastSensor::universeAlive() const
{
    // A universe counts as alive while the current frame still lists it.
    ZkFrame *frame = ZkFrame::currentInstance();
    if (!frame || !mUniverse)
        return false;
    for (int i = 0; i < frame->getUniverseCount(); ++i) {
        if (frame->getUniverse(i) == mUniverse)
            return true;
    }
    return false;
}

ZkRayCastSensor::~ZkRayCastSensor()
{
    // A dead universe is cleared from mUniverse here, so setUniverse(nullptr) below returns at
    // once and touches nothing of it.
    if (mUniverse && !universeAlive()) {
        // The universe went first and took the collision sensor (one of its
        // entities) with it.
        if (!mCollisionSensorElsewhere)
            mCollisionSensor = nullptr;
        mUniverse = nullptr;
    }
    // Unsubscribes the handler and takes the collision sensor out of a live universe, which lets
    // the check below delete it.
    setUniverse(nullptr);
    // The sensor is deleted only when this object owns it: it was not flagged as belonging to
    // another universe and is now in none.
    if (mCollisionSensor && !mCollisionSensorElsewhere && !mCollisionSensor->getUniverse())
        delete mCollisionSensor; // with the sensing geometry and its shape
    mCollisionSensor = nullptr;
    mCollisionGeometry = nullptr;
    mShape = nullptr;
    delete mHandler;
    mHandler = nullptr;
}

// ---- ray fan ----

void ZkRayCastSensor::_calcRayIntersectionPoints()
{
    // Rays fan out from the origin to the plane y = R. u and v run from -1 to 1 over the columns
    // and rows, or are 0 for a single ray. Linear spacing places the points evenly at hw u, hh v.
    // Angular spacing makes the angles even, while the edge rays still reach hw and hh. Example: R
    // = 10, width 4 and five columns give linear x = -2, -1, 0, 1, 2. Angular spacing gives about
    // 0.99 instead of 1 at u = 0.5.
    const double R = mRange, hw = mWidth / 2, hh = mHeight / 2;
    const double ax = std::atan2(hw, R), ay = std::atan2(hh, R);
    for (unsigned i = 0; i < mRaysY; ++i) {
        const double v = mRaysY == 1 ? 0.0 : 2.0 * i / (mRaysY - 1) - 1.0;
        for (unsigned j = 0; j < mRaysX; ++j) {
            const double u = mRaysX == 1 ? 0.0 : 2.0 * j / (mRaysX - 1) - 1.0;
            // The index is row-major, so mRayPoints must hold mRaysX * mRaysY points, which
            // setRayArrayDimensions keeps true.
            ZkVector3 &p = mRayPoints[i * mRaysX + j];
            if (mRayDistribution == kRayDistributionAngular)
                p = ZkVector3(R * std::tan(ax * u), R, R * std::tan(ay * v));
            else
                p = ZkVector3(hw * u, R, hh * v);
        }
    }
}

void ZkRayCastSensor::_resetResults()
{
    for (RayIntersectResult &r : mResults)
        r = RayIntersectResult();
}

void ZkRayCastSensor::setRayArrayDimensions(unsigned x, unsigned y)
{
    if (x == 0) {
        ZkWarning(0, "ZkRayCastSensor::setRayArrayDimensions: number of rays in X direction must be larger or equal to 1. \n");
        x = 1;
    }
    if (y == 0) {
        ZkWarning(0, "ZkRayCastSensor::setRayArrayDimensions: number of rays in Y direction must be larger or equal to 1. \n");
        y = 1;
    }
    const size_t n = static_cast<size_t>(x) * y;
    ZkArray<ZkVector3> points;
    ZkArray<RayIntersectResult> results;
    // Both arrays are sized as temporaries and swapped in only when both reached n. A failed
    // allocation therefore leaves the old rays and results in place.
    points.resize(n);
    results.resize(n);
    if (points.size() != n || results.size() != n) {
        ZkWarning(0, "ZkRayCastSensor::setRayArrayDimensions: no memory for %u x %u rays; the rays are unchanged.\n", x, y);
        return;
    }
    mRaysX = x;
    mRaysY = y;
    mRayPoints.swap(points);
    mResults.swap(results);
    // Old results no longer match the new ray count, so all of them are cleared before the points
    // are recomputed.
    _resetResults();
    _calcRayIntersectionPoints();
}

void ZkRayCastSensor::setRayDistributionType(kRayDistribution type)
{
    // Any value other than angular falls back to linear.
    mRayDistribution = type == kRayDistributionAngular ? kRayDistributionAngular : kRayDistributionLinear;
    _calcRayIntersectionPoints();
}

void ZkRayCastSensor::setCubicRayDistributionShift(double shift)
{
    mCubicShift = shift;
    _calcRayIntersectionPoints();
}

// ---- setters ----

bool ZkRayCastSensor::setRange(double r)
{
    // The range must exceed the near plane by more than 1e-7, and NaN and infinity also fail. An
    // unchanged range returns true without rebuilding the shape.
    if (!std::isfinite(r) || r - 1e-7 < mNearPlane) {
        ZkInfo(0, "ZkRayCastSensor::setRange: near plane can't be farther than mRange. mRange left unchanged. \n");
        return false;
    }
    if (r == mRange)
        return true;
    mRange = r;
    _calcRayIntersectionPoints();
    _rebuildShape();
    return true;
}

bool ZkRayCastSensor::setNearPlane(double n)
{
    // The accepted range runs from 0 to mRange - 1e-7.
    if (!std::isfinite(n) || n < 0 || mRange - 1e-7 < n) {
        ZkInfo(0, "ZkRayCastSensor::setNearPlane: near plane can't be farther than mRange. mNearPlane is left unchanged. \n");
        return false;
    }
    if (n == mNearPlane)
        return true;
    mNearPlane = n;
    _rebuildShape();
    return true;
}

void ZkRayCastSensor::setWidth(double w)
{
    if (!std::isfinite(w) || w < 0) {
        ZkWarning(0, "ZkRayCastSensor::setWidth: the width must be a finite value >= 0; unchanged.\n");
        return;
    }
    if (w == mWidth)
        return;
    mWidth = w;
    _calcRayIntersectionPoints();
    _rebuildShape();
}

void ZkRayCastSensor::setHeight(double h)
{
    if (!std::isfinite(h) || h < 0) {
        ZkWarning(0, "ZkRayCastSensor::setHeight: the height must be a finite value >= 0; unchanged.\n");
        return;
    }
    if (h == mHeight)
        return;
    mHeight = h;
    _calcRayIntersectionPoints();
    _rebuildShape();
}

// Before the first getOrCreateZkGeometry, nothing is built, and the new sizes are used when it
// runs.
void ZkRayCastSensor::_rebuildShape()
{
    if (mShape)
        createZkGeometry();
}

// ---- sensing geometry ----

ZkGeometry *ZkRayCastSensor::getOrCreateZkGeometry() { return mShape ? mShape : createZkGeometry(); }

ZkGeometry *ZkRayCastSensor::createZkGeometry()
{
    if (!mCollisionSensor)
        return nullptr;
    const double R = mRange, hw = mWidth / 2, hh = mHeight / 2;
    ZkGeometry *shape = nullptr;
    // The frustum's far face holds the four corners at y = R. With a near plane, the same corners
    // scaled by mNearPlane / R form the near face, because the rays pass through the origin,
    // giving eight points. Without one, the fifth point is the apex at the origin. Example: R = 10
    // and a near plane of 2 scale (hw, 10, hh) to (0.2 hw, 2, 0.2 hh).
    if (mCollisionShape == kCollisionShapeFrustum) {
        double points[8][3] = {{hw, R, hh}, {-hw, R, hh}, {-hw, R, -hh}, {hw, R, -hh}};
        int count = 5;
        if (mNearPlane != 0.0) {
            const double s = mNearPlane / R;
            for (int k = 0; k < 4; ++k)
                for (int c = 0; c < 3; ++c)
                    points[4 + k][c] = points[k][c] * s;
            count = 8;
        } else {
            points[4][0] = points[4][1] = points[4][2] = 0.0;
        }
        ZkConvexMesh *mesh = new ZkConvexMesh(points, count, 0.0);
        // A mesh without its underlying geometry is discarded, and any previous shape stays in
        // place.
        if (!mesh->getLokcGeometry()) {
            ZkWarning(0, "ZkRayCastSensor::createZkGeometry: the frustum could not be built (width and height must be above 0).\n");
            delete mesh;
            return nullptr;
        }
        shape = mesh;
    } else {
        // The box reaches the range in front of the origin (and as far
        // behind, since the sensing geometry is centred on the origin).
        if (!(mWidth > 0) || !(R > 0) || !(mHeight > 0)) {
            ZkWarning(0, "ZkRayCastSensor::createZkGeometry: the box needs a width, range and height above 0.\n");
            return nullptr;
        }
        shape = new ZkBox(mWidth, 2 * R, mHeight);
    }

    ZkUniverse *universe = mCollisionSensor->getUniverse();
    if (mCollisionGeometry) {
        // The old shape's pairs go first, so that no pair outlives it.
        if (universe) {
            mCollisionGeometry->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabledUnsorted);
            universe->resetContacts(true);
            mCollisionGeometry->setTemporaryDisabledStatus(ZkCollisionGeometry::kEnabled);
        }
        mCollisionGeometry->replaceGeometry(shape);
        // The rules are applied again to the geometry that now carries the new shape.
        if (universe)
            universe->getDefaultIntersectRules()->applyIntersectRules(mCollisionGeometry);
    } else {
        ZkCollisionGeometry *g = mCollisionSensor->addGeometry(shape, static_cast<ZkMaterial *>(nullptr), nullptr, 1.0);
        // If the collision sensor refuses the geometry, the new shape is freed and nothing is
        // recorded.
        if (!g) {
            delete shape;
            return nullptr;
        }
        mCollisionGeometry = g;
        g->setName("SensorCG");
        g->setCollisionGeometryID(sCullingGeometryID);
        g->setRequestID(2);
        if (universe)
            universe->getDefaultIntersectRules()->applyIntersectRules(g);
    }
    // mShape only changes on success, so a failed rebuild keeps the earlier shape.
    mShape = shape;
    return shape;
}

ZkVector3 ZkRayCastSensor::getScanningDirection() const
{
    const double *tm = mCollisionGeometry ? mCollisionGeometry->getTransformPtr() : nullptr;
    // Before any sensing geometry exists, the direction is (1, 0, 0).
    return tm ? ZkVector3(tm[0], tm[1], tm[2]) : ZkVector3(1, 0, 0);
}

// ---- universe ----

void ZkRayCastSensor::setUniverse(ZkUniverse *u)
{
    // Setting the same universe again, or any universe when there is no handler, changes nothing.
    if (u == mUniverse || !mHandler)
        return;
    if (mUniverse) {
        for (const Subscription &s : kSubscriptions)
            mUniverse->removeIntersectSubscriber(s.id1, s.id2, s.event, mHandler);
        // The collision sensor is only removed when it sits in the old universe and was not
        // flagged as belonging elsewhere when attached.
        if (mCollisionSensor && !mCollisionSensorElsewhere && mCollisionSensor->getUniverse() == mUniverse)
            mUniverse->removeEntity(mCollisionSensor);
        // The gathered geometries belong to the old universe, so they are dropped.
        mHandler->clear();
        mCollisionSensorElsewhere = false;
    }
    mUniverse = u;
    if (!u)
        return;
    for (const Subscription &s : kSubscriptions)
        u->addIntersectSubscriber(s.id1, s.id2, s.event, mHandler, 0);
    if (mCollisionSensor) {
        ZkUniverse *current = mCollisionSensor->getUniverse();
        if (!current) {
            // A free collision sensor joins the new universe. One already in another universe
            // stays there and is flagged, so it is neither removed from this universe nor deleted
            // later.
            u->addEntity(mCollisionSensor);
        } else if (current != u) {
            ZkInfo(0, "ZkRayCastSensor::setUniverse:: Trying to raycast a different universe than mCollisionSensor's universe.\n");
            mCollisionSensorElsewhere = true;
        }
    }
    const ZkIntersectRules::IntersectRule rule(sCullingGeometryID, sCullingGeometryID, false);
    ZkIntersectRules *rules = u->getDefaultIntersectRules();
    // The containIntersectRule check stops several sensors from adding the same rule twice.
    if (rules && !rules->containIntersectRule(rule))
        rules->addIntersectRule(rule);
}

// ---- scan ----

void ZkRayCastSensor::scan()
{
    // Cleared first, so a ray that hits nothing this time leaves no earlier hit behind.
    _resetResults();
    const double *T = mCollisionGeometry ? mCollisionGeometry->getTransformPtr() : nullptr;
    if (!T) {
        ZkWarning(0, "ZkRayCastSensor::scan: the sensing geometry does not exist yet (getOrCreateZkGeometry); no ray was cast.\n");
        if (mHandler)
            mHandler->clear();
        return;
    }
    // T is read as 16 values with the translation at indices 12-14, the same layout the loop below
    // uses for the rotation.
    const ZkVector3 o(T[12], T[13], T[14]);
    for (size_t k = 0; k < mRayPoints.size() && k < mResults.size(); ++k) {
        const ZkVector3 &p = mRayPoints[k];
        // Row vector times the rotation plus the translation.
        ZkVector3 e;
        for (int j = 0; j < 3; ++j)
            e[j] = p[0] * T[j] + p[1] * T[4 + j] + p[2] * T[8 + j] + T[12 + j];
        ZkVector3 d = e - o;
        d.normalize();
        // Each ray starts mNearPlane along its unit direction from the origin and ends at its fan
        // point, so rays toward the corners are longer than the centre ray.
        const ZkVector3 s = o + d * mNearPlane;
        _calculateLineIntersect(mResults[k], s, e);
    }
    // The lists are emptied after each scan. Pairs that keep touching are reported again at the
    // next step and refill them.
    if (mHandler)
        mHandler->clear();
}

void ZkRayCastSensor::_calculateLineIntersect(RayIntersectResult &result, const ZkVector3 &start, const ZkVector3 &end)
{
    if (!mHandler)
        return;
    // Every gathered geometry is tested. Other geometries come before terrain-like ones, which
    // only matters for ties.
    for (ZkCollisionGeometry *g : mHandler->getOtherGeometries())
        _calculateLineIntersect2(result, g, start, end);
    for (ZkCollisionGeometry *g : mHandler->getTerrainGeometries())
        _calculateLineIntersect2(result, g, start, end);
}

void ZkRayCastSensor::_calculateLineIntersect2(RayIntersectResult &result, ZkCollisionGeometry *geometry,
                                               const ZkVector3 &start, const ZkVector3 &end)
{
    if (!geometry || !geometry->getLokcModel())
        return;
    const double s[3] = {start[0], start[1], start[2]};
    const double e[3] = {end[0], end[1], end[2]};
    ZkLineSegIntersectResult hit;
    if (!ZkLineSegIntersectWithCollisionGeometry(geometry, s, e, false, &hit))
        return;
    const double t = hit.distance;
    // The first hit, and any later one at least as near.
    if (!(t > 0.0 && t <= result.distance - mNearPlane))
        return;
    ZkVector3 direction = end - start;
    const double length = direction.length();
    result.position = hit.position;
    // The near plane is added back, so the stored distance counts from the sensor origin rather
    // than from the ray start.
    result.distance = t + mNearPlane;
    result.material = geometry->getMaterial(hit.primitiveIndex);
    result.geometry = geometry;
    // A nearer hit replaces everything the farther one left.
    result.cosine = 0.0;
    result.relativeSpeed = 0.0;
    if (length > 0)
        result.direction = direction / length;

    ZkVector3 normal = hit.normal;
    const ZkGeometry *shape = geometry->getGeometry();
    const double *tm = geometry->getTransformPtr();
    if (shape && tm && isTerrainLike(shape)) {
        // The field's or terrain's interpolated vertex normal, when it has
        // them, in place of its flat triangle normal.
        double w[3] = {hit.position[0] - tm[12], hit.position[1] - tm[13], hit.position[2] - tm[14]};
        double local[3], n[3];
        for (int j = 0; j < 3; ++j)
            local[j] = w[0] * tm[4 * j] + w[1] * tm[4 * j + 1] + w[2] * tm[4 * j + 2];
        const bool answered =
            shape->isOfType(kRayCastSensorHeightFieldClassId)
                ? static_cast<const ZkHeightField *>(shape)->getSurfaceNormal(hit.primitiveIndex, local, n)
                : static_cast<const ZkTerrain *>(shape)->getSurfaceNormal(hit.primitiveIndex, local, n,
                                                                          mHardEdgeThreshold);
        // When no vertex normal is given, the triangle normal from the hit is kept.
        if (answered) {
            for (int j = 0; j < 3; ++j)
                normal[j] = n[0] * tm[j] + n[1] * tm[4 + j] + n[2] * tm[8 + j];
        }
    }
    const double normalLength = normal.length();
    // A zero-length ray or normal leaves the cosine at 0 and skips the speed.
    if (!(length > 0) || !(normalLength > 1e-14))
        return;
    result.cosine = result.direction.dot(normal / normalLength);

    if (!mCalcRelTargetSpeed)
        return;
    // Only parts have a velocity to read, so other targets keep a relative speed of 0.
    const ZkPart *part = dynamic_cast<const ZkPart *>(geometry->getEntity());
    if (!part)
        return;
    // Range rate of the target seen from the sensor: the target point's
    // velocity minus the sensor's velocity at the ray start, along the ray.
    const double at[3] = {hit.position[0], hit.position[1], hit.position[2]};
    double vTarget[3];
    part->getVelocityAtPoint(at, vTarget);
    double v[3], w[3];
    mCollisionSensor->getLinearVelocity(v);
    mCollisionSensor->getAngularVelocity(w);
    const ZkReal(*st)[4] = mCollisionSensor->getTransformPtr();
    // The sensor's velocity at the ray start adds w x r, where r runs from the origin of the
    // sensor's frame (row 3 of its transform) to the start.
    const ZkVector3 r = start - ZkVector3(st[3][0], st[3][1], st[3][2]);
    ZkVector3 wr;
    wr.cross(ZkVector3(w), r);
    const ZkVector3 vSensor = ZkVector3(v) + wr;
    // Positive when the target moves away along the ray. Example: a target at 3 m/s and a sensor
    // at 1 m/s, both along the ray, give 2.
    result.relativeSpeed = result.direction.dot(ZkVector3(vTarget)) - result.direction.dot(vSensor);
}

unsigned ZkRayCastSensor::getRayCastedSegmentsPosition(double *out) const
{
    // out must hold six values for each ray that hit, and a null pointer gives 0.
    if (!out)
        return 0;
    unsigned count = 0;
    for (const RayIntersectResult &r : mResults) {
        if (r.distance == DBL_MAX)
            continue;
        // Stepping back the full distance from the hit along the ray's direction recovers the
        // sensor origin, so each segment runs from that origin to the hit point.
        const ZkVector3 origin = r.position - r.direction * r.distance;
        double *o = out + 6 * count;
        for (int j = 0; j < 3; ++j) {
            o[j] = origin[j];
            o[3 + j] = r.position[j];
        }
        // Rays without a hit are skipped, so the segments are packed and the count can be lower
        // than the number of rays.
        ++count;
    }
    return count;
}

} // namespace Zk
