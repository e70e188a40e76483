// Closest-distance queries between collision geometries and between sensors.
#include "api/collision/zkdistance.h"

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkframe.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/meshdistance.h"
#include "kcd/src/primitives/ixprimitivedistance.h"
#include "kcd/src/util/kcdcompositedistance.h"

namespace Zk {

namespace {

// Set only after every registrar below has run, and cleared again by _resetDistanceRegistration,
// so the next query after a reset fills the table anew.
bool sDistanceRegistered = false;

// Called at the start of every query. Without a current frame it returns without setting the flag,
// so that query runs unregistered and a later query tries again.
void registerDistances()
{
    // The table belongs to the frame's collision module: nothing to fill
    // before a frame exists.
    if (sDistanceRegistered || !ZkFrame::currentInstance())
        return;
    LokcRegisterMeshPrimitiveApproximateDistances();
    LokcRegisterMeshPrimitiveDistances();
    LokcRegisterTriangleMeshApproximateDistance();
    LokcRegisterTriangleMeshDistance();
    LokcRegisterPrimitiveApproximateDistances();
    LokcRegisterPrimitiveDistances();
    LokcCompositeRegisterDistance();
    // The flag is raised only after all seven registrars have entered their functions into the
    // current frame's interaction table.
    sDistanceRegistered = true;
}

// Whether model stands for g0's side of the pair: g0's own model, or (after a
// composite's function put an element in the pair) a geometry of g0's entity
// or one of g0's own elements.
bool onSideOf(LokcModel *model, ZkCollisionGeometry *g0, ZkCollisionGeometry *g1)
{
    // A direct model match decides first; if g0 and g1 share one model, that model counts as g0's
    // side.
    if (model == g0->getLokcModel())
        return true;
    if (model == g1->getLokcModel())
        return false;
    // A model with no geometry in its user data, or a null model, counts as g0's side, which keeps
    // the pair's order.
    ZkCollisionGeometry *g = static_cast<ZkCollisionGeometry *>(model ? LokcModelGetUserData(model) : nullptr);
    if (!g)
        return true;
    // Walks up the element's parent chain. The first of g0 or g1 met decides, so an element nested
    // anywhere inside g1 is placed on g1's side.
    for (ZkCollisionGeometry *p = g; p; p = p->getParent()) {
        if (p == g0)
            return true;
        if (p == g1)
            return false;
    }
    // Last resort: the element is on g0's side only when it shares g0's non-null entity; otherwise
    // it is on g1's side.
    return g->getEntity() && g->getEntity() == g0->getEntity();
}

// The geometry stored as the model's user data; a null model gives null.
ZkCollisionGeometry *userGeometry(LokcModel *model)
{
    return static_cast<ZkCollisionGeometry *>(model ? LokcModelGetUserData(model) : nullptr);
}

// One pair query; request null asks for the exact distance.
double pairDistance(ZkCollisionGeometry *g0, ZkCollisionGeometry *g1, ZkDistanceRequest *request,
                    ZkDistanceResult *r, const char *caller)
{
    registerDistances();
    // On this path and on a pair with no answer, r receives only distance = DBL_MAX; its other
    // fields keep what the caller left there.
    if (!g0 || !g1 || !g0->getLokcModel() || !g1->getLokcModel()) {
        ZkWarning(0, "%s: needs two collision geometries with models.\n", caller);
        if (r)
            r->distance = DBL_MAX;
        return DBL_MAX;
    }
    LokcModelPair pair;
    LokcModelPairInit(&pair, g0->getLokcModel(), g1->getLokcModel());
    // Every field starts at a neutral value, so fields a distance function leaves alone reach r as
    // DBL_MAX, zero points or triangle -1.
    LokcDistanceResult work;
    work.pair = nullptr;
    work.distance = DBL_MAX;
    work.upperBound = DBL_MAX;
    work.point1 = lsVec3(0, 0, 0);
    work.point2 = lsVec3(0, 0, 0);
    work.triangle1 = -1;
    work.triangle2 = -1;
    int answered;
    // A non-null request copies its three limits and takes the approximate path; a null request
    // takes the exact one.
    if (request) {
        LokcDistanceRequest lr;
        lr.nearLimit = request->nearLimit;
        lr.farLimit = request->farLimit;
        lr.relativeTolerance = request->relativeTolerance;
        answered = LokcApproximateDistance(&pair, &lr, &work);
    } else {
        answered = LokcDistance(&pair, &work);
    }
    if (!answered) {
        if (r)
            r->distance = DBL_MAX;
        return DBL_MAX;
    }
    if (r) {
        // The module may report the pair's models swapped, or replaced by a composite's element,
        // so the order is worked out from m1. For example, if m1 turns out to be on g1's side,
        // point0 takes work.point2 and point1 takes work.point1, and geometries and triangles swap
        // the same way.
        LokcModel *m1 = nullptr, *m2 = nullptr;
        LokcModelPairGetModels(&pair, &m1, &m2);
        const bool inOrder = onSideOf(m1, g0, g1);
        ZkCollisionGeometry *first = userGeometry(m1), *second = userGeometry(m2);
        const ZkVector3 p1(work.point1.x, work.point1.y, work.point1.z);
        const ZkVector3 p2(work.point2.x, work.point2.y, work.point2.z);
        r->geometry0 = inOrder ? first : second;
        r->geometry1 = inOrder ? second : first;
        r->point0 = inOrder ? p1 : p2;
        r->point1 = inOrder ? p2 : p1;
        r->feature0 = inOrder ? work.triangle1 : work.triangle2;
        r->feature1 = inOrder ? work.triangle2 : work.triangle1;
        r->distance = work.distance;
        // The upper bound as the module left it, or DBL_MAX if the function never set it.
        r->secondDistance = work.upperBound;
    }
    // The distance is returned even when r is null.
    return work.distance;
}

// Every geometry of s0 is paired with every geometry of s1. best starts at DBL_MAX, and the strict
// < keeps the first pair reached on a tie: with distances 2.0, 0.5, 0.5, the first 0.5 pair wins.
double sensorDistance(const ZkCollisionSensor *s0, const ZkCollisionSensor *s1, ZkDistanceRequest *request,
                      ZkDistanceResult *r, const char *caller)
{
    registerDistances();
    ZkDistanceResult best;
    // A null sensor still gives r a default record, with null geometries and DBL_MAX distances.
    if (!s0 || !s1) {
        ZkWarning(0, "%s: needs two collision sensors.\n", caller);
    } else {
        for (int i = 0; i < s0->getCollisionGeometryCount(); ++i) {
            for (int j = 0; j < s1->getCollisionGeometryCount(); ++j) {
                ZkDistanceResult work;
                // A pair without models warns and leaves work.distance at DBL_MAX, so it never
                // beats another pair.
                pairDistance(s0->getCollisionGeometry(i), s1->getCollisionGeometry(j), request, &work, caller);
                if (work.distance < best.distance)
                    best = work;
            }
        }
    }
    if (r)
        *r = best;
    return best.distance;
}

// Falls back to the caller's default-built request (0, DBL_MAX, 0). local lives in the caller's
// frame, so the pointer stays valid until pairDistance returns.
ZkDistanceRequest *defaultRequest(ZkDistanceRequest *request, ZkDistanceRequest &local)
{
    return request ? request : &local;
}

} // namespace

// Only the flag is cleared; the table entries stay until registration runs again.
void _resetDistanceRegistration() { sDistanceRegistered = false; }

bool _isDistanceRegistered() { return sDistanceRegistered; }

double distance(ZkCollisionGeometry *g0, ZkCollisionGeometry *g1, ZkDistanceResult *r)
{
    // The null request selects the exact path.
    return pairDistance(g0, g1, nullptr, r, "Zk::distance");
}

double distance(const ZkCollisionSensor *s0, const ZkCollisionSensor *s1, ZkDistanceResult *r)
{
    return sensorDistance(s0, s1, nullptr, r, "Zk::distance");
}

double approximateDistance(ZkCollisionGeometry *g0, ZkCollisionGeometry *g1, ZkDistanceRequest *request,
                           ZkDistanceResult *r)
{
    ZkDistanceRequest local;
    return pairDistance(g0, g1, defaultRequest(request, local), r, "Zk::approximateDistance");
}

double approximateDistance(const ZkCollisionSensor *s0, const ZkCollisionSensor *s1, ZkDistanceRequest *request,
                           ZkDistanceResult *r)
{
    ZkDistanceRequest local;
    return sensorDistance(s0, s1, defaultRequest(request, local), r, "Zk::approximateDistance");
}

} // namespace Zk
