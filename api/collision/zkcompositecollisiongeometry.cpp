/*
 * Implements a composite collision geometry on a composite model of the collision module. Each
 * model element refers to a child's model and to that child's relative-transform buffer, and the
 * child geometry is read back from the element's user data. Adding a child checks for cycles and
 * for an existing owner, links the child to a part entity, then refreshes its transform and
 * fast-moving flag and recomputes the part mass. Removal and deletion undo this by index. Most
 * overrides loop over the children and forward the call, while mass properties come from the
 * module's combined composite geometry.
 */
#include "api/collision/zkcompositecollisiongeometry.h"

#include <cstring>

#include "api/fluids/zkfluidinteractionuniverseupdate.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/util/kcdcompositegeometry.h"

namespace Zk {

namespace {

// The transform every free composite model follows; models only read it.
ZkTransform &compositeIdentity()
{
    // Static storage, so the address attached to each composite model stays valid for as long as
    // any model holds it.
    static ZkTransform sIdentity;
    return sIdentity;
}

// Debug builds treat misuse and running out of memory as fatal; other builds warn and carry on.
void compositeGeometryReportMisuse(const char *text)
{
#ifdef ZK_DEBUG
    ZkFatalError(0, "%s", text);
#else
    ZkWarning(0, "%s", text);
#endif
}

// Views a flat array of 16 values as the 4 x 4 rows that setRelativeTransform takes, without
// copying.
const double (*asMatrix(const double *m))[4] { return reinterpret_cast<const double(*)[4]>(m); }

} // namespace

ZkCompositeCollisionGeometry::ZkCompositeCollisionGeometry(int maxCount) : ZkCollisionGeometry()
{
    // For example 0 or -3 warns and becomes 1.
    if (maxCount < 1) {
        ZkWarning(0, "ZkCompositeCollisionGeometry::ZkCompositeCollisionGeometry: room for %d children, 1 used.\n",
                  maxCount);
        maxCount = 1;
    }
    LokcModel *model = LokcCompositeModelCreate(maxCount);
    // A composite without a model reports a child count of 0 and refuses every add.
    if (!model) {
        compositeGeometryReportMisuse("ZkCompositeCollisionGeometry::ZkCompositeCollisionGeometry:out of memory\n");
        return;
    }
    getLokcModel() = model;
    // The model follows the shared identity as its world transform, and the identity is also
    // copied as the relative transform. The user data lets a model reached through the module lead
    // back to this object.
    LokcModelAttachTransformPtr(model, compositeIdentity().data());
    setRelativeTransform(asMatrix(compositeIdentity().data()));
    LokcModelSetUserData(model, this);
    setRequestID(5);
}

ZkCompositeCollisionGeometry::~ZkCompositeCollisionGeometry()
{
    ZkAssert(!getEntity(), "ZkCompositeCollisionGeometry::~ZkCompositeCollisionGeometry: cannot delete a collision "
                           "geometry still in a ZkEntity.\n");
    // After a host handler returned: the entity lets go of the composite, so
    // that it keeps no pointer to a deleted object.
    if (ZkEntity *entity = getEntity()) {
        // Removal by the sensor normally clears the entity; the second check clears it if it is
        // still set, so no entity pointer is left behind.
        static_cast<ZkCollisionSensor *>(entity)->removeCollisionGeometry(this);
        if (getEntity())
            _setEntity(nullptr);
    }
    // After the assertion's handler returns, the parent drops this child, so none of its elements
    // points at freed memory.
    if (ZkCompositeCollisionGeometry *parent = getParent()) {
        ZkAssert(false, "ZkCollisionGeometry::~ZkCollisionGeometry: cannot delete a collision geometry still in a "
                        "ZkCompositeGeometry.\n");
        parent->removeCollisionGeometry(this);
    }
    LokcModel *model = getLokcModel();
    if (!model)
        return;
    // Children go first, while the model still holds their elements. The relative transform is
    // released before the model itself is destroyed.
    _deleteChildren();
    if (getRelativeTransformPtr())
        setRelativeTransform(nullptr);
    LokcCompositeModelDestroy(model);
    getLokcModel() = nullptr;
}

// ---- Children ----

void ZkCompositeCollisionGeometry::_deleteChildren()
{
    LokcModel *model = getLokcModel();
    // Walks from the last element down, so removing element i leaves indices 0 to i-1 unchanged.
    // Each element is removed before its child is deleted.
    for (int i = getCollisionGeometryCount() - 1; i >= 0; --i) {
        ZkCollisionGeometry *child = getCollisionGeometry(i);
        LokcCompositeModelRemoveElement(model, i);
        if (child) {
            child->_setEntity(nullptr);
            delete child;
        }
    }
}

int ZkCompositeCollisionGeometry::getCollisionGeometryCount() const
{
    LokcModel *model = getLokcModel();
    return model ? LokcCompositeModelGetElementCount(model) : 0;
}

ZkCollisionGeometry *ZkCompositeCollisionGeometry::getCollisionGeometry(int i) const
{
    if (i < 0 || i >= getCollisionGeometryCount())
        return nullptr;
    LokcModel *element = LokcCompositeModelGetElement(getLokcModel(), i);
    // Each element's user data is its child geometry, in the same way this composite's constructor
    // registers itself.
    return element ? static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(element)) : nullptr;
}

bool ZkCompositeCollisionGeometry::containCollisionGeometry(ZkCollisionGeometry *child) const
{
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (getCollisionGeometry(i) == child)
            return true;
    return false;
}

void ZkCompositeCollisionGeometry::addCollisionGeometry(ZkCollisionGeometry *child)
{
    LokcModel *model = getLokcModel();
    if (!child || !model) {
        ZkWarning(0, "ZkCompositeCollisionGeometry::addCollisionGeometry: %s, nothing added.\n",
                  child ? "the composite has no collision model" : "null collision geometry");
        return;
    }
    // This composite or one of the composites holding it: the composite
    // would contain itself.
    LokcModel *childModel = child->getLokcModel();
    // Walks up from this composite's model through its parents; finding the child's model on that
    // chain would create a cycle. For example, with A holding B, B->addCollisionGeometry(A) finds
    // A's model as the parent of B's model and refuses.
    bool ancestor = child == this;
    for (LokcModel *m = model; m && !ancestor; m = LokcModelGetParent(m))
        ancestor = m == childModel;
    if (ancestor) {
        ZkWarning(0, "ZkCompositeCollisionGeometry::addCollisionGeometry: cannot add a composite to itself.\n");
        return;
    }
    // An entity or a parent model means the geometry already has an owner, from which it must be
    // removed first.
    if (child->getEntity() || (childModel && LokcModelGetParent(childModel))) {
        ZkWarning(0, "ZkCompositeCollisionGeometry::addCollisionGeometry: cannot add a collision geometry alrady "
                     "added to a part of a composite geometry.\n");
        return;
    }
    if (containCollisionGeometry(child))
        return;
    if (!childModel) {
        ZkWarning(0, "ZkCompositeCollisionGeometry::addCollisionGeometry: the collision geometry has no collision "
                     "model, nothing added.\n");
        return;
    }

    ZkEntity *entity = getEntity();
    // Only a part entity is passed on; under any other kind of entity the child's entity stays
    // unset.
    const bool joinsPart = entity && entity->getType() == ZkEntity::kPartType;
    if (joinsPart)
        child->_setEntity(entity);
    // The element keeps a pointer to the child's relative-transform buffer, so the child needs
    // one; a child without it is placed at the composite's origin.
    if (!child->getRelativeTransformPtr())
        child->setRelativeTransform(asMatrix(compositeIdentity().data()));
    KaReal *relative = const_cast<KaReal *>(child->getRelativeTransformPtr());
    // An add that returns 0 stored nothing, and the entity set above is cleared again so the child
    // is left as it was.
    if (!relative || LokcCompositeModelAddElement(model, childModel, relative) == 0) {
        // No room could be had (reported): the child stays free.
        if (joinsPart)
            child->_setEntity(nullptr);
        ZkWarning(0, "ZkCompositeCollisionGeometry::addCollisionGeometry: out of memory, nothing added.\n");
        return;
    }
    // Registered on its own while it joined the part, the child is from now
    // on reached through the composite's force function.
    if (joinsPart && entity->getUniverse() && child->getFluidInteractionEnabled())
        entity->getUniverse()->resetFluidInteraction(child, false);
    // The child's world transform follows the composite's from now on.
    child->updateTransform();
    // The child takes the composite model's path-intersect state, and a disabled child has its
    // disabled state set again now that it is an element.
    child->_setFastMoving(model->mPathIntersect != 0);
    if (!child->getCollisionEnable())
        child->setCollisionEnable(false);
    updatePartMass();
}

void ZkCompositeCollisionGeometry::removeCollisionGeometry(int i)
{
    if (i < 0 || i >= getCollisionGeometryCount())
        return;
    ZkCollisionGeometry *child = getCollisionGeometry(i);
    // The element is removed first; the child leaves the entity but is not deleted.
    LokcCompositeModelRemoveElement(getLokcModel(), i);
    if (child)
        child->_setEntity(nullptr);
    updatePartMass();
}

bool ZkCompositeCollisionGeometry::removeCollisionGeometry(ZkCollisionGeometry *child)
{
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i) {
        if (getCollisionGeometry(i) == child) {
            removeCollisionGeometry(i);
            return true;
        }
    }
    return false;
}

// ---- Overrides ----

ZkCollisionGeometry *ZkCompositeCollisionGeometry::clone(bool cloneGeometry)
{
    LokcModel *model = getLokcModel();
    // The copy gets the same element room; a source without a model gives 4.
    const int room = model ? LokcCompositeModelGetElementMaxCount(model) : 4;
    ZkCompositeCollisionGeometry *copy = new ZkCompositeCollisionGeometry(room);
    if (!copy || !copy->getLokcModel()) {
        compositeGeometryReportMisuse("ZkCollisionGeometry::clone: out of memory\n");
        delete copy;
        return nullptr;
    }
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i) {
        ZkCollisionGeometry *child = getCollisionGeometry(i);
        ZkCollisionGeometry *childCopy = child ? child->clone(cloneGeometry) : nullptr;
        // A child whose clone fails is skipped, so the copy may hold fewer children. A clone that
        // the copy refuses is deleted here, since nothing else owns it.
        if (!childCopy)
            continue;
        copy->addCollisionGeometry(childCopy);
        if (!copy->containCollisionGeometry(childCopy))
            delete childCopy;
    }
    if (const double *relative = getRelativeTransformPtr())
        copy->setRelativeTransform(asMatrix(relative));
    // The entity and the parent are not copied, so the copy starts free.
    copy->setInternalFlag(getInternalFlag());
    copy->setTemporaryDisabledStatus(getTemporaryDisabledStatus());
    return copy;
}

void ZkCompositeCollisionGeometry::build()
{
    // Every child builds before the composite model does.
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            child->build();
    if (LokcModel *model = getLokcModel())
        LokcCompositeModelBuild(model);
}

void ZkCompositeCollisionGeometry::replaceGeometry(ZkGeometry *)
{
    ZkAssert(false, "ZkCompositeCollisionGeometry::replaceGeometry: composite doesn't accept geometry.\n");
}

void ZkCompositeCollisionGeometry::setMaterial(ZkMaterial *material)
{
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            child->setMaterial(material);
}

ZkMaterial *ZkCompositeCollisionGeometry::getMaterial(int)
{
    // No shape, hence no material map, and no material of its own: a
    // contact's material is its child's (ZkCollisionContact::getMaterial1/2).
    return nullptr;
}

bool ZkCompositeCollisionGeometry::setRelativeDensity(double density)
{
    // Every child is tried even after one fails. For example, children answering true, false, true
    // give false.
    bool all = true;
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            all = child->setRelativeDensity(density) && all;
    return all;
}

bool ZkCompositeCollisionGeometry::computeMassPropertiesFromDensity(double *mass, double inertia[3][3],
                                                                    double com[3], double *volume)
{
    LokcModel *model = getLokcModel();
    if (!model || !model->mGeometry)
        return false;
    ZkTransform comTM;
    KaReal I[9], v = 0, m = 0;
    // The module returns the centre of mass as comTM's translation, the unit-mass inertia as 9
    // row-major values, the volume and the mass.
    if (!LokcCompositeGetMassProperties(model->mGeometry, comTM.data(), I, &v, &m))
        return false;
    // The module gives the inertia of unit mass; the combined mass carries it.
    *mass = m;
    // For example, I[0] = 0.2 with m = 3 gives inertia[0][0] = 0.6; the centre of mass comes from
    // row 3, where the translation is.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            inertia[r][c] = I[3 * r + c] * m;
        com[r] = comTM[3][r];
    }
    if (volume)
        *volume = v;
    return true;
}

void ZkCompositeCollisionGeometry::getCOM(double out[3]) const { out[0] = out[1] = out[2] = 0; }

void ZkCompositeCollisionGeometry::updateTransform()
{
    LokcModel *model = getLokcModel();
    if (!model)
        return;
    // The base update comes first, because the element transforms are computed from the world
    // transform it produces.
    ZkCollisionGeometry::updateTransform();
    if (const KaReal *global = LokcModelGetTransformPtr(model))
        LokcCompositeUpdateElementTransforms(model->mGeometry, global);
}

bool ZkCompositeCollisionGeometry::setDefaultFluidInteractionForceFn()
{
    // The composite's function forwards to the children, each with its own
    // default; only the top-level composite registers with the universe.
    setFluidInteractionForceFn(ZkAddCompositeFluidInteractionForce);
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            child->setDefaultFluidInteractionForceFn();
    ZkEntity *entity = getEntity();
    LokcModel *model = getLokcModel();
    if (entity && entity->getUniverse() && !(model && model->mParent))
        entity->getUniverse()->resetFluidInteraction(this, true);
    return true;
}

void ZkCompositeCollisionGeometry::setFluidInteractionData(const FluidInteractionData &data)
{
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            child->setFluidInteractionData(data);
}

void ZkCompositeCollisionGeometry::setFluidInteractionData(const double buoyancyCenter[3],
                                                           const double dragCoefficients[3], double buoyancyScale,
                                                           double liftCoefficient)
{
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            child->setFluidInteractionData(buoyancyCenter, dragCoefficients, buoyancyScale, liftCoefficient);
}

void ZkCompositeCollisionGeometry::_setEntity(ZkEntity *entity)
{
    // The velocity pointers are read from the model after the base call and handed to the element
    // models, so the children share the composite's velocities.
    ZkCollisionGeometry::_setEntity(entity);
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            child->_setEntity(entity);
    // The children move with the velocities the composite now reads.
    if (LokcModel *model = getLokcModel())
        LokcCompositeModelSetVelocityPtrs(model, model->mLinearVelocity, model->mAngularVelocity);
}

void ZkCompositeCollisionGeometry::_setFastMoving(bool fast)
{
    // addCollisionGeometry also calls this on each new child, so children added later match the
    // composite.
    ZkCollisionGeometry::_setFastMoving(fast);
    const int n = getCollisionGeometryCount();
    for (int i = 0; i < n; ++i)
        if (ZkCollisionGeometry *child = getCollisionGeometry(i))
            child->_setFastMoving(fast);
}

} // namespace Zk
