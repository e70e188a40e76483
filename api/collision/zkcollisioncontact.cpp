/*
 * Implements the accessors of ZkCollisionContact over a collision-module contact record. Each
 * field accessor first calls check, which fails when no contact is set; on failure it answers
 * zeros, while on success it copies fields out of the record. Geometry lookups go from a model's
 * user data to its ZkCollisionGeometry. Material lookups then ask that geometry for the material
 * at the contact's primitive index. The material-index accessors warn as deprecated on every call
 * before reading.
 */
#include "api/collision/zkcollisioncontact.h"

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// A model's user data holds the ZkCollisionGeometry that created it, or null once that geometry
// let go of it; a null model also yields null.
ZkCollisionGeometry *collisionContactGeometryOf(const LokcModel *model)
{
    return model ? static_cast<ZkCollisionGeometry *>(model->mUserData) : nullptr;
}

void collisionContactReportDeprecated(const char *name)
{
    ZkWarnDeprecated(name, "ZkCollisionContact::getMaterials");
}

} // namespace

// In the release configuration a missing contact is silent: the caller just gets false and
// substitutes zeros.
bool ZkCollisionContact::check(const char *method) const
{
    if (mContact)
        return true;
#ifdef ZK_DEBUG
    ZkFatalError(0, "ZkCollisionContact::%s: no result", method);
#else
    (void)method;
#endif
    return false;
}

void ZkCollisionContact::getPosition(double out[3]) const
{
    // On failure the output is zeroed, so callers never read stale values.
    if (!check("getPosition")) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = mContact->position.x;
    out[1] = mContact->position.y;
    out[2] = mContact->position.z;
}

void ZkCollisionContact::getNormal(double out[3]) const
{
    if (!check("getNormal")) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = mContact->normal.x;
    out[1] = mContact->normal.y;
    out[2] = mContact->normal.z;
}

// The record stores a separation and the penetration is its negation. For example, a separation of
// -0.02 gives a penetration of 0.02.
double ZkCollisionContact::getPenetration() const { return check("getPenetration") ? -mContact->separation : 0.0; }

void ZkCollisionContact::setPenetration(double p)
{
    // Writes straight into the shared record, so anything else reading that contact sees the new
    // separation.
    if (check("setPenetration"))
        mContact->separation = -p;
}

void ZkCollisionContact::getDimensions(short *d1, short *d2) const
{
    if (!check("getDimensions")) {
        *d1 = *d2 = 0;
        return;
    }
    *d1 = static_cast<short>(mContact->dims & 0xff);
    *d2 = static_cast<short>((mContact->dims >> 8) & 0xff);
}

void ZkCollisionContact::getIndices(int *i1, int *i2) const
{
    *i1 = getIndex1();
    *i2 = getIndex2();
}

int ZkCollisionContact::getIndex1() const { return check("getIndex1") ? mContact->index1 : 0; }

int ZkCollisionContact::getIndex2() const { return check("getIndex2") ? mContact->index2 : 0; }

ZkCollisionGeometry *ZkCollisionContact::getCollisionGeometry1() const
{
    // These accessors skip check, so a missing contact yields null without the debug fatal error.
    return mContact ? collisionContactGeometryOf(mContact->model1) : nullptr;
}

ZkCollisionGeometry *ZkCollisionContact::getCollisionGeometry2() const
{
    return mContact ? collisionContactGeometryOf(mContact->model2) : nullptr;
}

ZkMaterial *ZkCollisionContact::getMaterial1() const
{
    ZkCollisionGeometry *g = getCollisionGeometry1();
    // The index is read only after a geometry is found, so a missing contact never reaches check
    // through this path.
    return g ? g->getMaterial(getIndex1()) : nullptr;
}

ZkMaterial *ZkCollisionContact::getMaterial2() const
{
    ZkCollisionGeometry *g = getCollisionGeometry2();
    return g ? g->getMaterial(getIndex2()) : nullptr;
}

void ZkCollisionContact::getMaterials(ZkMaterial **m1, ZkMaterial **m2) const
{
    *m1 = getMaterial1();
    *m2 = getMaterial2();
}

int ZkCollisionContact::getMaterialIndex1() const
{
    // The warning is issued on every call, before the material is looked up.
    collisionContactReportDeprecated("ZkCollisionContact::getMaterialIndex1");
    ZkMaterial *m = getMaterial1();
    return m ? m->getIndex() : 0;
}

int ZkCollisionContact::getMaterialIndex2() const
{
    collisionContactReportDeprecated("ZkCollisionContact::getMaterialIndex2");
    ZkMaterial *m = getMaterial2();
    return m ? m->getIndex() : 0;
}

void ZkCollisionContact::getMaterialIndices(int *i1, int *i2) const
{
    *i1 = getMaterialIndex1();
    *i2 = getMaterialIndex2();
}

bool ZkCollisionContact::isOfExactClassType(int which, int classId) const
{
#ifdef ZK_DEBUG
    if (which != 1 && which != 2)
        ZkFatalError(0, "ZkCollisionContact::isOfExactClassType : invalid index\n");
#endif
    // Unlike getCollisionGeometry1 and getCollisionGeometry2, this reads the models given at
    // construction rather than those stamped in the record, so it works without a contact. In
    // release, any which other than 1 silently picks the second model.
    ZkCollisionGeometry *g = collisionContactGeometryOf(which == 1 ? mModel1 : mModel2);
    const ZkGeometry *shape = g ? g->getGeometry() : nullptr;
    return shape && shape->isOfExactClassType(classId);
}

} // namespace Zk
