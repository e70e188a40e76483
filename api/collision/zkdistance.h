#ifndef ZKDISTANCE_H
#define ZKDISTANCE_H

#include <cfloat>

#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkCollisionSensor;

// The limits of an approximate distance search (m), handed unchanged to the
// collision module: it stops once the best candidate's upper bound is not
// above nearLimit, once the smallest lower bound is not below farLimit, or
// once upper - lower is not above relativeTolerance times lower.
struct ZkDistanceRequest {
    double nearLimit = 0.0;
    double farLimit = DBL_MAX;
    double relativeTolerance = 0.0;
};

// A closest distance between two geometries (m, world frame), oriented to the
// arguments of the query: geometry 0 and point 0 belong to the first one's
// entity. distance is the exact distance, or the lower bound of an
// approximate search; secondDistance its upper bound (equal when exact).
// The features are the triangles nearest on triangle sets, -1 otherwise.
struct ZkDistanceResult {
    ZkCollisionGeometry *geometry0 = nullptr;
    ZkCollisionGeometry *geometry1 = nullptr;
    double distance = DBL_MAX;
    double secondDistance = DBL_MAX;
    ZkVector3 point0;
    ZkVector3 point1;
    int feature0 = -1;
    int feature1 = -1;
};

// The closest distance (m) between two collision geometries at their current
// transforms: the collision module's exact distance for the pair's types, or
// its approximate one with (0, DBL_MAX, 0) when the pair has none. r (may be
// null) receives the oriented record. A pair with neither function gives
// DBL_MAX (r's distance DBL_MAX, the rest untouched). Null geometries or
// geometries without a model warn and give DBL_MAX. Penetrating shapes give
// 0 or what the module's function gives for them.
double distance(ZkCollisionGeometry *g0, ZkCollisionGeometry *g1, ZkDistanceResult *r);
// The smallest distance over every pair of a geometry of s0 and one of s1;
// r (may be null) receives the record of that pair. DBL_MAX when either
// sensor has no geometry or no pair has a distance function.
double distance(const ZkCollisionSensor *s0, const ZkCollisionSensor *s1, ZkDistanceResult *r);
// The same with the module's approximate-distance functions and the caller's
// request (null: the default request).
double approximateDistance(ZkCollisionGeometry *g0, ZkCollisionGeometry *g1, ZkDistanceRequest *request,
                           ZkDistanceResult *r);
double approximateDistance(const ZkCollisionSensor *s0, const ZkCollisionSensor *s1, ZkDistanceRequest *request,
                           ZkDistanceResult *r);

// The distance functions enter the collision module's interaction table on
// the first distance query. Both the frame's destruction and
// ZkFrameRegisterAllInteractions (whose pair-test registrars rewrite whole
// table elements, distance functions included) call this, so that the next
// distance query registers them again.
void _resetDistanceRegistration();
// Whether the distance functions are registered at present.
bool _isDistanceRegistered();

} // namespace Zk

#endif
