// Line-segment queries of the class layer: one geometry, a universe, arrays
// of segments, and the two small exact tests (triangle, axis-aligned box).
#include "api/collision/zklinesegintersect.h"

#include <cmath>

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkvisitor.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkuniverse.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/ixtrianglelistlinesegment.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace Zk {

namespace {

bool lineSegIntersectFinite3(const double v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

constexpr int kLineSegIntersectTerrainClassId = 306;

bool samepoint(const double a[3], const double b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The collision geometry a model stands for (its user object), or fallback.
ZkCollisionGeometry *lineSegIntersectGeometryOf(LokcModel *model, ZkCollisionGeometry *fallback)
{
    void *user = model ? LokcModelGetUserData(model) : nullptr;
    return user ? static_cast<ZkCollisionGeometry *>(user) : fallback;
}

// The query proper, once the arguments are known to be sound. The module's
// line-segment functions answer with their own nearest hit, whatever the
// record held: the "nearer than the record" rule is applied here.
bool segmentAgainst(ZkCollisionGeometry *g, const double start[3], const double end[3], bool firstHit,
                    ZkLineSegIntersectResult *result)
{
    LokcModel *model = g->getLokcModel();
    LokcLineSegmentResult r;
    r.model = model;
    r.position = lsVec3(result->position[0], result->position[1], result->position[2]);
    r.normal = lsVec3(result->normal[0], result->normal[1], result->normal[2]);
    r.distance = result->distance;
    r.primitiveModel = nullptr;
    r.faceIndex = result->primitiveIndex;
    r.acceptFirstHit = firstHit ? 1 : 0;
    if (!LokcModelLineSegment(model, start, end, &r))
        return false;
    if (!(r.distance < result->distance))
        return false;
    result->geometry =
        r.primitiveModel ? lineSegIntersectGeometryOf(r.primitiveModel, g) : lineSegIntersectGeometryOf(r.model, g);
    result->position = ZkVector3(r.position.x, r.position.y, r.position.z);
    result->normal = ZkVector3(r.normal.x, r.normal.y, r.normal.z);
    result->distance = r.distance;
    result->primitiveIndex = r.faceIndex;
    return true;
}

// The terrain triangle a neighbouring segment hit, tested alone first: the
// terrain delivers it through its by-index query and the triangle list's
// test of one user triangle decides. A hit nearer than the record fills it.
bool terrainTriangleAgainst(ZkCollisionGeometry *g, int triangle, const double start[3], const double end[3],
                            ZkLineSegIntersectResult *result)
{
    const ZkGeometry *shape = g->getGeometry();
    LokcModel *model = g->getLokcModel();
    if (triangle < 0 || !shape || !shape->isOfType(kLineSegIntersectTerrainClassId) || !model)
        return false;
    LokcGeometry *list = shape->getLokcGeometry();
    LokcTriangleListIndexGeneratorFn byIndex = static_cast<LokcTriangleList *>(list)->mIndexGenerator;
    if (!byIndex || byIndex(nullptr, 1, &triangle, list) != 1)
        return false;
    LokcLineSegmentResult r;
    r.model = model;
    r.position = lsVec3(0, 0, 0);
    r.normal = lsVec3(0, 0, 0);
    r.distance = result->distance;
    r.primitiveModel = nullptr;
    r.faceIndex = -1;
    r.acceptFirstHit = 0;
    if (!LokcTriangleListTriangleLineSegment(model, start, end, 0, &r) || !(r.distance < result->distance))
        return false;
    result->geometry = g;
    result->position = ZkVector3(r.position.x, r.position.y, r.position.z);
    result->normal = ZkVector3(r.normal.x, r.normal.y, r.normal.z);
    result->distance = r.distance;
    result->primitiveIndex = r.faceIndex;
    return true;
}

// Walks the universe's sensors and parts, testing each geometry from the
// start to the current end point and pulling the end point in to each hit.
class LineSegIntersectVisitor : public ZkVisitor {
public:
    LineSegIntersectVisitor(const double start[3], const double end[3], bool firstHit,
                            ZkLineSegIntersectResult *result, ZkLineSegIntersectSub *filter)
        : mFirstHit(firstHit), mResult(result), mFilter(filter)
    {
        ZkAssert(result != nullptr, "LineSegIntersectVisitor::LineSegIntersectVisitor : Invalide mOutOverlap pointer.\n");
        for (int i = 0; i < 3; ++i) {
            mStart[i] = start[i];
            mEnd[i] = end[i];
        }
    }

    ReturnCode acceptEntity(ZkEntity *entity) override
    {
        if (!mResult)
            return kStop;
        const int type = entity->getType();
        if (type != ZkEntity::kCollisionSensorType && type != ZkEntity::kPartType)
            return kContinue;
        const int count = entity->getCollisionGeometryCount();
        for (int i = 0; i < count; ++i) {
            ZkCollisionGeometry *g = entity->getCollisionGeometry(i);
            if (!g || !g->getLokcModel())
                continue;
            const int answer = mFilter ? mFilter->filter(g) : 0;
            if (answer == 1)
                continue;
            if (answer == 2)
                return kStop;
            if (samepoint(mStart, mEnd))
                return kStop; // the segment shrank to nothing: nothing can be nearer
            if (segmentAgainst(g, mStart, mEnd, mFirstHit, mResult)) {
                mHit = true;
                mHitGeometry = g;
                for (int k = 0; k < 3; ++k)
                    mEnd[k] = mResult->position[k];
                if (mFirstHit)
                    return kStop;
            }
        }
        return kContinue;
    }

    bool hit() const { return mHit; }
    // The geometry of the entity that was hit last (the composite, not its element).
    ZkCollisionGeometry *hitGeometry() const { return mHitGeometry; }

private:
    double mStart[3], mEnd[3];
    bool mFirstHit;
    ZkLineSegIntersectResult *mResult;
    ZkLineSegIntersectSub *mFilter;
    bool mHit = false;
    ZkCollisionGeometry *mHitGeometry = nullptr;
};

bool universeQuery(const ZkUniverse *universe, const double start[3], const double end[3], bool firstHit,
                   ZkLineSegIntersectResult *result, ZkLineSegIntersectSub *filter, ZkCollisionGeometry **hitGeometry)
{
    LineSegIntersectVisitor visitor(start, end, firstHit, result, filter);
    const_cast<ZkUniverse *>(universe)->visit(&visitor);
    if (hitGeometry)
        *hitGeometry = visitor.hitGeometry();
    return visitor.hit();
}

} // namespace

int ZkLineSegIntersectArraySub::filter(ZkCollisionGeometry *geometry)
{
    if (geometry == mExcluded)
        return 1;
    return mInner ? mInner->filter(geometry) : 0;
}

int lineSegRegisterInteraction::doRegistration()
{
    // One static object, built on the first call; the shapes' types carry
    // their line-segment functions already.
    static lineSegRegisterInteraction registration;
    (void)registration;
    return 0;
}

bool ZkLineSegIntersectWithCollisionGeometry(ZkCollisionGeometry *g, const double start[3], const double end[3],
                                             bool firstHit, ZkLineSegIntersectResult *result)
{
    lineSegRegisterInteraction::doRegistration();
    if (!g || !g->getLokcModel() || !start || !end) {
        ZkWarning(0, "ZkLineSegIntersectWithCollisionGeometry: needs a collision geometry with a model and two end points.\n");
        return false;
    }
    if (!lineSegIntersectFinite3(start) || !lineSegIntersectFinite3(end)) {
        ZkWarning(0, "ZkLineSegIntersectWithCollisionGeometry: the end points must be finite.\n");
        return false;
    }
    if (samepoint(start, end))
        return false;
    ZkLineSegIntersectResult local;
    return segmentAgainst(g, start, end, firstHit, result ? result : &local);
}

bool ZkLineSegIntersect(const ZkUniverse *universe, const ZkVector3 &start, const ZkVector3 &end, bool firstHit,
                        ZkLineSegIntersectResult *result, ZkLineSegIntersectSub *filter)
{
    lineSegRegisterInteraction::doRegistration();
    if (!universe) {
        ZkWarning(0, "ZkLineSegIntersect: null universe.\n");
        return false;
    }
    const double s[3] = {start[0], start[1], start[2]};
    const double e[3] = {end[0], end[1], end[2]};
    if (!lineSegIntersectFinite3(s) || !lineSegIntersectFinite3(e)) {
        ZkWarning(0, "ZkLineSegIntersect: the end points must be finite.\n");
        return false;
    }
    if (samepoint(s, e))
        return false;
    ZkLineSegIntersectResult local;
    return universeQuery(universe, s, e, firstHit, result ? result : &local, filter, nullptr);
}

bool ZkLineSegArrayIntersect(ZkUniverse *universe, const double starts[][3], const double ends[][3], int n,
                             bool firstHit, ZkLineSegIntersectResult *results, ZkLineSegIntersectSub *filter)
{
    lineSegRegisterInteraction::doRegistration();
    if (!results) {
        ZkFatalError(0, "ZkLineSegArrayIntersect : outOverlap can't be NULL.\n");
        return false;
    }
    if (!universe || !starts || !ends || n < 0) {
        ZkWarning(0, "ZkLineSegArrayIntersect: needs a universe, both segment arrays and n >= 0.\n");
        return false;
    }
    ZkLineSegIntersectArraySub arrayFilter(filter);
    ZkCollisionGeometry *previous = nullptr;
    int previousTriangle = -1;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        ZkLineSegIntersectResult &r = results[i];
        double end[3] = {ends[i][0], ends[i][1], ends[i][2]};
        bool hit = false;
        if (!lineSegIntersectFinite3(starts[i]) || !lineSegIntersectFinite3(end)) {
            ZkWarning(0, "ZkLineSegArrayIntersect: segment %d has non-finite end points.\n", i);
        } else if (!samepoint(starts[i], end)) {
            // The geometry the previous segment hit is the likeliest to be hit
            // again (neighbouring rays of a scan): testing it first shortens
            // the segment before the walk over everything else.
            // On a terrain the very triangle hit last time goes first.
            if (previous && terrainTriangleAgainst(previous, previousTriangle, starts[i], end, &r)) {
                hit = true;
                for (int k = 0; k < 3; ++k)
                    end[k] = r.position[k];
            }
            if (previous && previous->getLokcModel() && !samepoint(starts[i], end) &&
                segmentAgainst(previous, starts[i], end, firstHit, &r)) {
                hit = true;
                for (int k = 0; k < 3; ++k)
                    end[k] = r.position[k];
            }
            if (!samepoint(starts[i], end)) {
                arrayFilter.setExcluded(previous);
                ZkCollisionGeometry *found = nullptr;
                if (universeQuery(universe, starts[i], end, firstHit, &r, &arrayFilter, &found)) {
                    hit = true;
                    previous = found;
                }
            }
        }
        if (!hit) {
            previous = nullptr;
            r.distance = DBL_MAX;
        }
        previousTriangle = hit ? r.primitiveIndex : -1;
        any = any || hit;
    }
    return any;
}

bool ZkLineSegTriangleIntersect(const double a[3], const double b[3], const double c[3], const double normal[3],
                                const double start[3], const double end[3], double hit[3], double *distance)
{
    if (!a || !b || !c || !normal || !start || !end || !hit || !distance)
        return false;
    const double d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const double L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(L >= 1e-14))
        return false;
    const double dn = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2];
    if (!(std::fabs(dn) >= 1e-14))
        return false;
    // Plane n.x = n.a; the segment start + t d crosses it at
    //   t = -(n.start - n.a) / (d.n).
    const double ns = normal[0] * start[0] + normal[1] * start[1] + normal[2] * start[2];
    const double na = normal[0] * a[0] + normal[1] * a[1] + normal[2] * a[2];
    const double t = -(ns - na) / dn;
    if (!(t >= 0.0 && t <= 1.0))
        return false;
    const double p[3] = {start[0] + t * d[0], start[1] + t * d[1], start[2] + t * d[2]};
    // Inside test in the coordinate plane the normal faces most, where the
    // triangle's projection is least distorted: p lies on the same side of
    // all three edges (or on one).
    const double ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    int u = 0, v = 1;
    if (ax >= ay && ax >= az) {
        u = 1;
        v = 2;
    } else if (ay >= az) {
        u = 2;
        v = 0;
    }
    const double *corner[3] = {a, b, c};
    bool anyPositive = false, anyNegative = false;
    for (int k = 0; k < 3; ++k) {
        const double *p0 = corner[k], *p1 = corner[(k + 1) % 3];
        const double cross = (p1[u] - p0[u]) * (p[v] - p0[v]) - (p1[v] - p0[v]) * (p[u] - p0[u]);
        anyPositive = anyPositive || cross > 0.0;
        anyNegative = anyNegative || cross < 0.0;
    }
    if (anyPositive && anyNegative)
        return false;
    for (int k = 0; k < 3; ++k)
        hit[k] = p[k];
    *distance = t * L;
    return true;
}

bool ZkLineSegIntersectAABB(const double min[3], const double max[3], const double origin[3],
                            const double direction[3], double maxT)
{
    if (!min || !max || !origin || !direction)
        return false;
    // Per axis the candidate entry plane: min when the origin is below the
    // slab, max when above, none when inside it.
    bool inside = true;
    double candidate[3];
    bool hasCandidate[3];
    for (int i = 0; i < 3; ++i) {
        hasCandidate[i] = true;
        if (origin[i] < min[i])
            candidate[i] = min[i];
        else if (origin[i] > max[i])
            candidate[i] = max[i];
        else
            hasCandidate[i] = false;
        inside = inside && !hasCandidate[i];
    }
    if (inside)
        return true;
    // The ray enters the box through the candidate plane it reaches last.
    int plane = 0;
    double t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = hasCandidate[i] && direction[i] != 0.0 ? (candidate[i] - origin[i]) / direction[i] : -1.0;
    for (int i = 1; i < 3; ++i) {
        if (t[i] > t[plane])
            plane = i;
    }
    if (!(t[plane] >= 0.0))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (i == plane)
            continue;
        const double coordinate = origin[i] + t[plane] * direction[i];
        if (coordinate < min[i] || coordinate > max[i])
            return false;
    }
    return maxT >= t[plane];
}

} // namespace Zk
