// Ground height under a point (height fields) and under a box (any part
// geometry, by lowering a probe box until it touches).
#include "api/collision/zkelevation.h"

#include <cfloat>
#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkheightfield.h"
#include "api/terrain/zkterrain.h"
#include "api/collision/zkintersectresult.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "kcd/src/frame/kcdinteractions.h"

namespace Zk {

namespace {

constexpr double kLowest = -DBL_MAX;
constexpr int kElevationHeightFieldClassId = 303;
constexpr int kElevationTerrainClassId = 306;

bool elevationFinite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Row-vector transforms: world = local R + t, R's rows the local axes in
// world coordinates, so local = (world - t) R^T.
void toLocal(const double *tm, const double w[3], double l[3])
{
    const double d[3] = {w[0] - tm[12], w[1] - tm[13], w[2] - tm[14]};
    for (int j = 0; j < 3; ++j)
        l[j] = d[0] * tm[4 * j] + d[1] * tm[4 * j + 1] + d[2] * tm[4 * j + 2];
}

void toWorldDirection(const double *tm, const double l[3], double w[3])
{
    for (int j = 0; j < 3; ++j)
        w[j] = l[0] * tm[j] + l[1] * tm[4 + j] + l[2] * tm[8 + j];
}

// Whether any geometry of any part in the list touches probe.
bool probeTouches(ZkFrame *frame, ZkCollisionGeometry *probe, ZkCollisionSensor *const sensors[], int count,
                  ZkIntersectResult &result)
{
    for (int s = 0; s < count; ++s) {
        ZkCollisionSensor *sensor = sensors[s];
        if (!sensor || sensor->getType() != ZkEntity::kPartType)
            continue;
        for (int i = 0; i < sensor->getCollisionGeometryCount(); ++i) {
            // intersectPair leaves the result as it was when the bounds are
            // apart: clear it first.
            LokcIntersectResultClear(result.getLokcIntersectResult());
            frame->intersectPair(probe, sensor->getCollisionGeometry(i), &result);
            if (result.getContactCount() > 0)
                return true;
        }
    }
    return false;
}

} // namespace

double ZkElevation::getObjectListPositionElevation(double position[3], int up, ZkCollisionSensor *const sensors[],
                                                   int count, double normal[3])
{
    if (count <= 0 || !sensors)
        return kLowest;
    if (up < 0 || up > 2) {
        ZkFatalError(0, "ZkElevation::getObjectListPositionElevation: up must be within 0 and 2\n");
        return kLowest;
    }
    if (!position || !elevationFinite3(position)) {
        ZkWarning(0, "ZkElevation::getObjectListPositionElevation: the position must be given and finite.\n");
        return kLowest;
    }
    double best = kLowest;
    bool found = false;
    double bestNormal[3] = {0, 0, 0};
    bestNormal[up] = 1.0;
    for (int s = 0; s < count; ++s) {
        const ZkCollisionSensor *sensor = sensors[s];
        if (!sensor)
            continue;
        for (int i = 0; i < sensor->getCollisionGeometryCount(); ++i) {
            ZkCollisionGeometry *g = sensor->getCollisionGeometry(i);
            const ZkGeometry *shape = g ? g->getGeometry() : nullptr;
            const double *tm = g ? g->getTransformPtr() : nullptr;
            if (!shape || !tm)
                continue;
            // The shape's own up axis: a field's z, a terrain's bin up axis
            // (none while the terrain is not created).
            int shapeUp = -1;
            if (shape->isOfType(kElevationHeightFieldClassId))
                shapeUp = 2;
            else if (shape->isOfType(kElevationTerrainClassId))
                shapeUp = static_cast<const ZkTerrain *>(shape)->getUpAxis();
            if (shapeUp < 0)
                continue;
            // That axis in the world is row shapeUp of the transform.
            if (std::fabs(tm[4 * shapeUp + up] - 1.0) > 0.001)
                continue;
            double local[3];
            toLocal(tm, position, local);
            double localNormal[3] = {0, 0, 0};
            localNormal[shapeUp] = 1.0;
            double h;
            if (shapeUp == 2 && shape->isOfType(kElevationHeightFieldClassId)) {
                h = static_cast<const ZkHeightField *>(shape)->getElevation(local[0], local[1], localNormal, DBL_MAX);
            } else {
                int triangle = -1;
                h = static_cast<const ZkTerrain *>(shape)->getElevation(local, localNormal, &triangle, DBL_MAX);
            }
            if (h == kLowest)
                continue; // no surface under the point: loses against any height
            local[shapeUp] = h;
            const double candidate = local[0] * tm[up] + local[1] * tm[4 + up] + local[2] * tm[8 + up] + tm[12 + up];
            if (!found || candidate > best) {
                found = true;
                best = candidate;
                toWorldDirection(tm, localNormal, bestNormal);
            }
        }
    }
    if (normal) {
        for (int k = 0; k < 3; ++k)
            normal[k] = bestNormal[k];
    }
    return found ? best : kLowest;
}

double ZkElevation::getObjectListBBoxElevation(double boxMin[3], double boxMax[3], int up,
                                               ZkCollisionSensor *const sensors[], int count)
{
    if (count < 1 || !sensors)
        return kLowest;
    if (up < 0 || up > 2) {
        ZkFatalError(0, "ZkElevation::getObjectListBBoxElevation: up must be within 0 and 2\n");
        return kLowest;
    }
    if (!boxMin || !boxMax || !elevationFinite3(boxMin) || !elevationFinite3(boxMax) || !(boxMax[0] > boxMin[0]) ||
        !(boxMax[1] > boxMin[1]) || !(boxMax[2] > boxMin[2])) {
        ZkWarning(0, "ZkElevation::getObjectListBBoxElevation: the box must be finite with sizes above 0.\n");
        return kLowest;
    }
    ZkFrame *frame = ZkFrame::currentInstance();
    if (!frame) {
        ZkWarning(0, "ZkElevation::getObjectListBBoxElevation: no frame.\n");
        return kLowest;
    }
    const double size[3] = {boxMax[0] - boxMin[0], boxMax[1] - boxMin[1], boxMax[2] - boxMin[2]};
    const double centre[3] = {(boxMin[0] + boxMax[0]) / 2, (boxMin[1] + boxMax[1]) / 2, (boxMin[2] + boxMax[2]) / 2};
    const double halfDiagonal = std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]) / 2;
    double direction[3] = {0, 0, 0};
    direction[up] = 1.0;

    // The top of every part geometry whose bounding sphere comes within the
    // box's half diagonal of the box's column along up.
    bool found = false;
    double q = kLowest;
    for (int s = 0; s < count; ++s) {
        ZkCollisionSensor *sensor = sensors[s];
        if (!sensor || sensor->getType() != ZkEntity::kPartType)
            continue;
        for (int i = 0; i < sensor->getCollisionGeometryCount(); ++i) {
            ZkCollisionGeometry *g = sensor->getCollisionGeometry(i);
            const ZkGeometry *shape = g ? g->getGeometry() : nullptr;
            if (!shape || !g->getLokcModel())
                continue;
            double c[3], r = 0;
            g->getBoundingSphere(c, &r);
            double column[3] = {centre[0], centre[1], centre[2]};
            column[up] = c[up];
            const double gap = std::sqrt((c[0] - column[0]) * (c[0] - column[0]) +
                                         (c[1] - column[1]) * (c[1] - column[1]) +
                                         (c[2] - column[2]) * (c[2] - column[2]));
            if (!(halfDiagonal + r > gap))
                continue;
            double tm[4][4], top[3];
            g->getTransform(tm);
            shape->getExtremePoint(tm, direction, top);
            if (!found || top[up] > q)
                q = top[up];
            found = true;
        }
    }
    if (!found)
        return kLowest;

    // A probe of the box's size resting on q, stretched downwards (and
    // upwards, about its fixed centre) by d until it touches: coarse steps of
    // a quarter of its height, then steps of 1/200 of it from the last free d.
    ZkBox *box = new ZkBox(size[0], size[1], size[2]);
    ZkCollisionGeometry *probe = new ZkCollisionGeometry(box);
    double tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {centre[0], centre[1], q + size[2] / 2, 1}};
    probe->setRelativeTransform(tm);
    probe->updateTransform();
    ZkIntersectResult result(4);
    double lastFree = 0.0;
    const double coarse = size[2] / 4, fine = size[2] / 200;
    double d = 0.0;
    for (int step = 0; step < 1000; ++step, d += coarse) {
        box->setDimensions(size[0], size[1], size[2] + 2 * d);
        if (probeTouches(frame, probe, sensors, count, result))
            break;
        lastFree = d;
    }
    d = lastFree + fine;
    for (int step = 0; step < 1000; ++step, d += fine) {
        box->setDimensions(size[0], size[1], size[2] + 2 * d);
        if (probeTouches(frame, probe, sensors, count, result))
            break;
        lastFree = d;
    }
    delete probe;
    return q - lastFree;
}

} // namespace Zk
