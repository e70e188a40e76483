/*
 * Makes a collision-only entity: the sensor owns the collision geometries in mGeometries and keeps
 * their LokcModel objects in step with the universe's collision space. Adding a geometry builds
 * it, points its model at the sensor's transform and velocity storage, connects it and disables
 * its pairs with the sensor's other geometries. _addToUniverse and _removeFromUniverse do the same
 * connect or disconnect for every geometry. Freezing and control changes re-run _updateSpace,
 * which enables or disables each model in the space. mFastMoving, mResponseId and the two velocity
 * vectors are shared by all geometries and are pushed to their models whenever they change or a
 * geometry is added.
 */
#include "api/simulation/zkcollisionsensor.h"

#include <cmath>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksymmetrictable.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/util/kcdcompositegeometry.h"

namespace Zk {

namespace {

// True only when none of the three components is NaN or infinite; the velocity setters ignore any
// vector that fails this.
bool isFinite3(const ZkReal v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The largest request id the universe's table grows to for a geometry of
// request id `request`: twice the id, bounded by the table's capacity.
int requestTableTarget(int request)
{
    // Doubled in long long so that a request id near the int maximum cannot overflow; e.g. request
    // 40 gives 80 when the table holds more than 81 ids, otherwise the capacity minus one.
    const long long twice = 2LL * request;
    const long long largest = ZkSymmetricTable<int>::kMaxIdCount - 1;
    return static_cast<int>(twice < largest ? twice : largest);
}

} // namespace

// ---- Life ----

ZkCollisionSensor::ZkCollisionSensor() : mResponseId(ZkUniverse::kResponseSensor)
{
    // A new sensor starts node-controlled, in both the public control member and the internal
    // control.
    _setControlMember(kControlNode);
    _setInternalControl(kControlNode);
}

// The sensor owns every geometry in mGeometries: each is disconnected only while a universe is
// still set and it collides, has its entity pointer cleared, and is then deleted.
ZkCollisionSensor::~ZkCollisionSensor()
{
    // A sensor deleted while in its universe (the host's mistake) leaves it
    // first, so that neither the universe nor its assembly keeps it.
    if (getUniverse())
        ZkWarning(0, "ZkCollisionSensor::~ZkCollisionSensor: sensor %s deleted while in its universe; it leaves the "
                     "universe first.\n",
                  getName());
    _leaveAssemblyBeforeDeletion();
    for (size_t i = 0; i < mGeometries.size(); ++i) {
        ZkCollisionGeometry *cg = mGeometries[i];
        if (getUniverse() && cg->getCollisionEnable())
            UniverseConnector::disconnectModel(getUniverse(), cg->getLokcModel());
        cg->_setEntity(nullptr);
        delete cg;
    }
    mGeometries.clear();
}

// The new name is copied to every geometry's model that exists, so the collision layer names them
// after the sensor.
void ZkCollisionSensor::setName(const char *name)
{
    ZkEntity::setName(name);
    for (size_t i = 0; i < mGeometries.size(); ++i)
        if (LokcModel *m = mGeometries[i]->getLokcModel())
            LokcModelSetName(m, getName());
}

// ---- Control ----

void ZkCollisionSensor::setControl(EntityControlTypeEnum control)
{
    // Returning on an unchanged control also avoids the unfreeze and refreeze below.
    if (control == getControl())
        return;
    switch (control) {
    case kControlAnimated:
    case kControlNode: {
        // A frozen sensor is unfrozen around the change and frozen again, so _updateSpace
        // re-enables its models and then updates and disables them once more.
        const bool frozen = isFrozen();
        if (frozen)
            freeze(false);
        _setControlMember(control);
        _setInternalControl(control);
        if (frozen)
            freeze(true);
        break;
    }
    // Dynamic control is refused with a warning; the control stays as it was.
    case kControlDynamic: ZkWarning(0, "ZkCollisionSensor cannot be dynamically controlled.\n"); break;
    default: ZkWarning(1, "ZkCollisionSensor::setControl: case not handled\n"); break;
    }
}

void ZkCollisionSensor::freeze(bool frozen)
{
    // Outside a universe only the entity's frozen flag changes; the models are handled when the
    // sensor joins one.
    if (frozen == isFrozen())
        return;
    ZkEntity::freeze(frozen);
    if (getUniverse())
        _updateSpace();
}

// Frozen: each model's transform and collision data are refreshed, placed once in the space and
// disabled there, and fast-moving is turned off. Unfrozen: the model is enabled again and takes
// mFastMoving. Geometries disabled for collision or without a model are skipped.
void ZkCollisionSensor::_updateSpace()
{
    const bool frozen = isFrozen();
    for (size_t i = 0; i < mGeometries.size(); ++i) {
        ZkCollisionGeometry *cg = mGeometries[i];
        LokcModel *m = cg->getLokcModel();
        if (!cg->getCollisionEnable() || !m)
            continue;
        if (frozen) {
            cg->updateTransform();
            cg->updateCollision();
            if (m->mSpace) {
                LokcSpaceUpdateModel(m);
                LokcSpaceDisableModel(m);
            }
            cg->_setFastMoving(false);
        } else {
            if (m->mSpace)
                LokcSpaceEnableModel(m);
            cg->_setFastMoving(mFastMoving);
        }
    }
}

void ZkCollisionSensor::setFastMoving(bool fast)
{
    // The flag is kept even while frozen; _updateSpace hands it to the geometries when the sensor
    // is unfrozen.
    mFastMoving = fast;
    if (isFrozen())
        return;
    for (size_t i = 0; i < mGeometries.size(); ++i)
        mGeometries[i]->_setFastMoving(fast);
}

// ---- Transforms ----

void ZkCollisionSensor::setTransform(const ZkReal tm[4][4])
{
    if (isFrozen()) {
        // Placed once: the models are re-sorted at the new place and stay
        // out of the space's updates.
        freeze(false);
        ZkEntity::setTransform(tm);
        freeze(true);
        return;
    }
    // Not frozen: the entity transform is set first, then each geometry recomputes its world
    // transform from it.
    ZkEntity::setTransform(tm);
    updateTransform();
}

void ZkCollisionSensor::updateTransform()
{
    for (size_t i = 0; i < mGeometries.size(); ++i)
        mGeometries[i]->updateTransform();
}

void ZkCollisionSensor::updateCollision()
{
    for (size_t i = 0; i < mGeometries.size(); ++i)
        mGeometries[i]->updateCollision();
}

// ---- Geometries ----

ZkCollisionGeometry *ZkCollisionSensor::getCollisionGeometry(int index) const
{
    // Out of range is a fatal error with a null result, whereas getGeometry below returns null
    // silently.
    if (index < 0 || index >= getCollisionGeometryCount()) {
        ZkFatalError(0, "ZkCollisionSensor::getCollisionGeometry: id out of bound\n");
        return nullptr;
    }
    return mGeometries[index];
}

ZkGeometry *ZkCollisionSensor::getGeometry(int index) const
{
    if (index < 0 || index >= getCollisionGeometryCount())
        return nullptr;
    return mGeometries[index]->getGeometry();
}

void ZkCollisionSensor::addCollisionGeometry(ZkCollisionGeometry *cg)
{
    // A null geometry is a fatal error; nothing changes.
    if (!cg) {
        ZkFatalError(0, "ZkCollisionSensor::addCollisionGeometry: Can't add NULL geometry\n");
        return;
    }
    // Re-adding one of the sensor's own geometries does nothing.
    if (cg->getEntity() == this)
        return;
    // Room first: the geometry stays where it was when there is none.
    if (!reserveOneMore(mGeometries)) {
        ZkWarning(0, "ZkCollisionSensor::addCollisionGeometry: out of memory; geometry not added.\n");
        return;
    }
    if (ZkEntity *owner = cg->getEntity()) {
        // Geometries move between entities through this call only, so the
        // old owner is a sensor or a part; a part keeps its mass as it was.
        ZkCollisionSensor *previous = static_cast<ZkCollisionSensor *>(owner);
        // The old owner disconnects the model only when it sits in another universe; within one
        // universe the model stays in the space and its pairs with the old owner's other
        // geometries are enabled again.
        previous->_removeCollisionGeometry(cg, owner->getUniverse() != getUniverse());
    }
    // A child of a composite that no part holds leaves its composite: a
    // geometry is in one place at a time.
    if (ZkCompositeCollisionGeometry *composite = cg->getParent())
        composite->removeCollisionGeometry(cg);
    // Built only when a universe exists; otherwise _addToUniverse builds it later.
    if (getUniverse())
        cg->build();
    // Ownership is set before updateTransform below, so the geometry's world transform is taken
    // from this sensor.
    cg->_setEntity(this);

    LokcModel *m = cg->getLokcModel();
    // Only when getType is kCollisionSensorType does the model read this sensor's transform and
    // velocity storage directly, so mLinearVelocity and mAngularVelocity must keep their
    // addresses; the velocity setters assign in place.
    if (getType() == kCollisionSensorType && m) {
        LokcModelAttachTransformPtr(m, _getTransformPtr()->data());
        // Through the model's own setter, which passes the velocities on to
        // the children of a composite.
        if (m->mSetVelocityPtrs)
            m->mSetVelocityPtrs(m, mLinearVelocity.data(), mAngularVelocity.data());
        else
            LokcModelSetVelocityPtrs(m, mLinearVelocity.data(), mAngularVelocity.data());
    }
    // The model's world transform follows from its entity's from now on.
    cg->updateTransform();
    // The model takes the sensor's current response id, which setResponseID later updates on every
    // model.
    if (m)
        LokcModelSetResponseID(m, mResponseId);
    mGeometries.push_back(cg);

    // Connects the model and disables its pairs with the sensor's other geometries.
    if (getUniverse() && cg->getCollisionEnable())
        _updateCollisionGeometry(cg);
    // The name is passed on only when it is non-empty.
    if (m && getName() && *getName())
        LokcModelSetName(m, getName());

    // A geometry joining a frozen sensor is placed once and disabled in the space like the others
    // and never moves fast; otherwise it follows mFastMoving.
    if (isFrozen()) {
        if (getUniverse() && m && m->mSpace) {
            cg->updateTransform();
            LokcSpaceUpdateModel(m);
            LokcSpaceDisableModel(m);
        }
        cg->_setFastMoving(false);
    } else {
        cg->_setFastMoving(mFastMoving);
    }
    // The new geometry's pairs follow the self-collision of the assembly
    // and of its ancestors.
    if (ZkAssemblyBase *assembly = getAssembly())
        applyAssemblySelfCollideToGeometry(assembly, cg);
}

ZkCollisionGeometry *ZkCollisionSensor::addGeometry(ZkGeometry *shape, ZkMaterial *material,
                                                    const ZkReal relativeTM[4][4], ZkReal relativeDensity)
{
    ZkCollisionGeometry *cg = new ZkCollisionGeometry(shape);
    if (!cg) {
        ZkWarning(0, "ZkCollisionSensor::addGeometry: out of memory.\n");
        return nullptr;
    }
    cg->setMaterial(material);
    if (relativeTM)
        cg->setRelativeTransform(relativeTM);
    // The relative density is set only when the geometry has a model.
    if (cg->getLokcModel())
        cg->setRelativeDensity(relativeDensity);
    addCollisionGeometry(cg);
    // Failure is detected by ownership: addCollisionGeometry leaves the entity unset when it
    // reports out of memory.
    if (cg->getEntity() != this) {
        // Not added (out of memory, reported): the geometry goes, the shape
        // stays the caller's.
        ZkGeometry *kept = cg->getGeometry();
        if (kept)
            kept->ref();
        delete cg;
        if (kept)
            kept->unref_nodelete();
        return nullptr;
    }
    return cg;
}

ZkCollisionGeometry *ZkCollisionSensor::addGeometry(ZkGeometry *shape, int materialId, const ZkReal relativeTM[4][4],
                                                    ZkReal relativeDensity)
{
    // Any non-zero id warns as deprecated; the id is looked up in the frame's material table, and
    // a missing frame, table or entry gives a null material.
    if (materialId != 0)
        ZkWarnDeprecated("ZkCollisionSensor::addGeometry", "ZkCollisionSensor::addGeometry(ZkGeometry*, ZkMaterial*)");
    ZkFrame *frame = ZkFrame::instance();
    ZkMaterialTable *table = frame ? frame->getMaterialTable() : nullptr;
    ZkMaterial *material = table ? table->getMaterial(materialId) : nullptr;
    return addGeometry(shape, material, relativeTM, relativeDensity);
}

namespace {

// A child of one of the sensor's composites leaves its composite; a composite
// left without children stops colliding.
bool removeFromComposite(ZkCollisionGeometry *cg)
{
    ZkCompositeCollisionGeometry *composite = cg->getParent();
    // Callers reach this only for a model with a parent, so a geometry without a composite is a
    // fatal error.
    if (!composite) {
        ZkFatalError(0, "ZkCollisionSensor::removeCollisionGeometry: internal error.\n");
        return false;
    }
    composite->removeCollisionGeometry(cg);
    // A composite emptied by the removal is disabled for collision and warned about.
    if (composite->getCollisionGeometryCount() == 0) {
        ZkWarning(0, "ZkCollisionSensor::removeCollisionGeometry: A ZkCompositeCollisionGeometry has 0 children and "
                     "has been disabled.\n");
        composite->setCollisionEnable(false);
    }
    return true;
}

// True for a child inside one of this sensor's composites: its model has a parent and its entity
// is this sensor.
bool isCompositeChildOf(const ZkCollisionGeometry *cg, const ZkCollisionSensor *sensor)
{
    const LokcModel *m = cg->getLokcModel();
    return m && m->mParent && cg->getEntity() == sensor;
}

} // namespace

bool ZkCollisionSensor::removeCollisionGeometry(ZkCollisionGeometry *cg)
{
    if (!cg)
        return false;
    // Composite children are removed from their composite and stay out of mGeometries; others are
    // found by pointer and removed with disconnection, and an unknown geometry gives false.
    if (isCompositeChildOf(cg, this))
        return removeFromComposite(cg);
    for (size_t i = 0; i < mGeometries.size(); ++i)
        if (mGeometries[i] == cg)
            return removeCollisionGeometry(static_cast<int>(i));
    return false;
}

bool ZkCollisionSensor::removeCollisionGeometry(int index)
{
    if (index < 0 || index >= getCollisionGeometryCount()) {
        ZkFatalError(0, "ZkCollisionSensor::removeCollisionGeometry: id out of bound\n");
        return false;
    }
    // Public removal always disconnects the model from the universe.
    return _removeCollisionGeometry(index, true);
}

bool ZkCollisionSensor::_removeCollisionGeometry(ZkCollisionGeometry *cg, bool disconnect)
{
    // Same rules as the public removal, but the caller chooses whether the model leaves the
    // universe.
    if (cg && isCompositeChildOf(cg, this))
        return removeFromComposite(cg);
    for (size_t i = 0; i < mGeometries.size(); ++i)
        if (mGeometries[i] == cg)
            return _removeCollisionGeometry(static_cast<int>(i), disconnect);
    return false;
}

bool ZkCollisionSensor::_removeCollisionGeometry(int index, bool disconnect)
{
    if (index < 0 || index >= getCollisionGeometryCount())
        return false;
    ZkCollisionGeometry *cg = mGeometries[index];
    // A listed geometry owned by another entity is a fatal error and stays in the list.
    if (cg->getEntity() != this) {
        ZkFatalError(0, "ZkCollisionSensor::removeCollisionGeometry: The collision geometry cannot be remove as it "
                        "doesn't belong to this entity.\n");
        return false;
    }
    // Erased first, so the pair loop below covers only the remaining geometries and never pairs
    // the model with itself.
    mGeometries.erase(mGeometries.begin() + index);
    LokcModel *m = cg->getLokcModel();
    if (getUniverse() && cg->getCollisionEnable() && m) {
        if (disconnect) {
            UniverseConnector::disconnectModel(getUniverse(), m);
        } else if (m->mSpace) {
            // Moving to another entity of this universe: the model stays in
            // the space and may collide with this sensor's geometries again.
            if (isFrozen())
                LokcSpaceEnableModel(m);
            for (size_t i = 0; i < mGeometries.size(); ++i) {
                ZkCollisionGeometry *other = mGeometries[i];
                // These pairs were disabled when the geometry joined this sensor, so they are
                // enabled again now that it leaves.
                if (other->getCollisionEnable() && other->getLokcModel() && other->getLokcModel()->mSpace)
                    LokcSpaceEnablePair(m, other->getLokcModel());
            }
        }
    }
    cg->_setEntity(nullptr);
    return true;
}

void ZkCollisionSensor::_updateCollisionGeometry(ZkCollisionGeometry *cg)
{
    ZkUniverse *u = getUniverse();
    // A universe is required; without one this is a fatal error.
    if (!u) {
        ZkFatalError(0, "ZkCollisionSensor::_updateCollisionGeometry: Universe must be set first.\n");
        return;
    }
    LokcModel *m = cg->getLokcModel();
    if (!m)
        return;
    // A geometry disabled for collision is disconnected instead.
    if (!cg->getCollisionEnable()) {
        UniverseConnector::disconnectModel(u, m);
        return;
    }
    // Connect first, then disable the pairs with every other enabled geometry already in a space,
    // both models needing a space.
    UniverseConnector::connectModel(u, m);
    // A sensor never collides with itself.
    for (size_t i = 0; i < mGeometries.size(); ++i) {
        ZkCollisionGeometry *other = mGeometries[i];
        if (other != cg && other->getCollisionEnable() && other->getLokcModel() && other->getLokcModel()->mSpace &&
            m->mSpace)
            LokcSpaceDisablePair(m, other->getLokcModel());
    }
}

bool ZkCollisionSensor::getGeometryMassProperties(ZkReal *mass, ZkReal I[3][3], ZkReal com[3], ZkReal *volume) const
{
    // All models are combined in one call; no models, or a failed call, gives false with no output
    // written.
    ZkArray<LokcModel *> models;
    for (size_t i = 0; i < mGeometries.size(); ++i)
        if (LokcModel *m = mGeometries[i]->getLokcModel())
            models.push_back(m);
    if (models.empty())
        return false;
    ZkTransform comTM;
    KaReal inertia[9], v = 0, m = 0;
    if (!LokcModelArrayGetMassProperties(models.data(), static_cast<int>(models.size()), comTM.data(), inertia, &v, &m))
        return false;
    if (mass)
        *mass = m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            I[r][c] = inertia[3 * r + c];
        com[r] = comTM[3][r];
    }
    if (volume)
        *volume = v;
    return true;
}

// ---- Universe ----

void ZkCollisionSensor::_addToUniverse(ZkUniverse *u)
{
    if (!u) {
        // A null universe is a fatal error; _removeFromUniverse is the way out.
        ZkFatalError(0, "ZkCollisionSensor::_addToUniverse: Can't set universe to NULL, use _removeFromUniverse "
                        "instead\n");
        return;
    }
    for (size_t i = 0; i < mGeometries.size(); ++i) {
        ZkCollisionGeometry *cg = mGeometries[i];
        // Every geometry is built, even one disabled for collision.
        cg->build();
        // Enabled for collision or not, a geometry with a fluid force
        // function joins the universe's fluid update.
        if (cg->getFluidInteractionEnabled())
            u->resetFluidInteraction(cg, true);
        LokcModel *m = cg->getLokcModel();
        if (!cg->getCollisionEnable() || !m)
            continue;
        UniverseConnector::connectModel(u, m);
        // Only earlier geometries are paired, so each pair is disabled once; with three geometries
        // the pairs are (1,0), (2,0) and (2,1). The earlier one is judged by its in-collision
        // flag.
        for (size_t j = 0; j < i; ++j) {
            ZkCollisionGeometry *earlier = mGeometries[j];
            if ((earlier->getInternalFlag() & ZkCollisionGeometry::sUseInCollisionBit) && earlier->getLokcModel() &&
                earlier->getLokcModel()->mSpace && m->mSpace)
                LokcSpaceDisablePair(m, earlier->getLokcModel());
        }
        const int request = cg->getRequestID();
        // The table grows once a request id reaches its current count; e.g. request 6 with a count
        // of 4 asks for 12, bounded by the capacity.
        if (request >= u->getPartPartCollisionRequestIDMaxCount())
            u->setPartPartCollisionRequestIDMaxCount(requestTableTarget(request));
    }
}

void ZkCollisionSensor::_removeFromUniverse()
{
    ZkUniverse *u = getUniverse();
    if (!u)
        return;
    // Each enabled model is disconnected and each geometry leaves the fluid update; the geometries
    // stay with the sensor.
    for (size_t i = 0; i < mGeometries.size(); ++i) {
        ZkCollisionGeometry *cg = mGeometries[i];
        if (cg->getCollisionEnable() && cg->getLokcModel())
            UniverseConnector::disconnectModel(u, cg->getLokcModel());
        if (cg->getFluidInteractionEnabled())
            u->resetFluidInteraction(cg, false);
    }
}

// ---- Response ids ----

bool ZkCollisionSensor::setResponseID(int id)
{
    ZkUniverse *u = getUniverse();
    if (!u) {
        ZkFatalError(0, "ZkCollisionSensor::setResponseID: entity must be added to a universe first\n");
        return false;
    }
    // The id must lie in 0 to the universe's largest response pair index and share the current
    // id's response function; otherwise it is a fatal error and nothing changes.
    if (id < 0 || id > u->getResponsePairMaxIndex() ||
        !u->haveSameResponseFunction(static_cast<unsigned>(mResponseId), static_cast<unsigned>(id))) {
        ZkFatalError(0, "ZkCollisionSensor::setResponseID: invalid response id\n");
        return false;
    }
    mResponseId = id;
    // Every existing model takes the new id.
    for (size_t i = 0; i < mGeometries.size(); ++i)
        if (LokcModel *m = mGeometries[i]->getLokcModel())
            LokcModelSetResponseID(m, id);
    return true;
}

// With itself as template, the new id derives from this sensor's own response id.
int ZkCollisionSensor::getNewResponseID() { return getNewResponseID(this); }

int ZkCollisionSensor::getNewResponseID(ZkCollisionSensor *templateSensor)
{
    ZkUniverse *u = getUniverse();
    if (!u) {
        ZkFatalError(0, "ZkCollisionSensor::getNewResponseID: entity must be added to a universe first\n");
        return -1;
    }
    // A null template falls back on this sensor's response id.
    const int id = templateSensor ? templateSensor->getResponseID() : mResponseId;
    return u->getNewResponseIDFromTemplateID(static_cast<unsigned>(id));
}

// ---- Velocities ----

void ZkCollisionSensor::setLinearVelocity(ZkReal x, ZkReal y, ZkReal z)
{
    const ZkReal v[3] = {x, y, z};
    setLinearVelocity(v);
}

void ZkCollisionSensor::setLinearVelocity(const ZkReal v[3])
{
    // A non-finite vector is ignored with a warning; the stored vector is overwritten in place, so
    // models holding its address see the new value.
    if (!isFinite3(v)) {
        ZkWarning(0, "ZkCollisionSensor::setLinearVelocity: velocity is not finite, call ignored.\n");
        return;
    }
    mLinearVelocity = ZkVector3(v);
}

void ZkCollisionSensor::setAngularVelocity(ZkReal x, ZkReal y, ZkReal z)
{
    const ZkReal w[3] = {x, y, z};
    setAngularVelocity(w);
}

void ZkCollisionSensor::setAngularVelocity(const ZkReal w[3])
{
    if (!isFinite3(w)) {
        ZkWarning(0, "ZkCollisionSensor::setAngularVelocity: velocity is not finite, call ignored.\n");
        return;
    }
    mAngularVelocity = ZkVector3(w);
}

void ZkCollisionSensor::getLinearVelocity(ZkReal out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = mLinearVelocity[i];
}

void ZkCollisionSensor::getLinearVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const
{
    // x, y and z must all be non-null.
    ZkReal v[3];
    getLinearVelocity(v);
    *x = v[0];
    *y = v[1];
    *z = v[2];
}

void ZkCollisionSensor::getAngularVelocity(ZkReal out[3]) const
{
    for (int i = 0; i < 3; ++i)
        out[i] = mAngularVelocity[i];
}

void ZkCollisionSensor::getAngularVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const
{
    ZkReal w[3];
    getAngularVelocity(w);
    *x = w[0];
    *y = w[1];
    *z = w[2];
}

// ---- Bounds ----

bool ZkCollisionSensor::getBoundingBox(ZkReal min[3], ZkReal max[3]) const
{
    bool any = false;
    // Only geometries whose temporary status is kEnabled and that have a model count; the first
    // one sets the box, later ones widen it, e.g. x-ranges 0..1 and 2..3 give 0..3.
    for (size_t i = 0; i < mGeometries.size(); ++i) {
        const ZkCollisionGeometry *cg = mGeometries[i];
        if (cg->getTemporaryDisabledStatus() != ZkCollisionGeometry::kEnabled || !cg->getLokcModel())
            continue;
        ZkReal lo[3], hi[3];
        cg->getBoundingBox(lo, hi);
        for (int k = 0; k < 3; ++k) {
            min[k] = any ? std::fmin(min[k], lo[k]) : lo[k];
            max[k] = any ? std::fmax(max[k], hi[k]) : hi[k];
        }
        any = true;
    }
    // Without any counting geometry the box collapses to the sensor's position and false is
    // returned.
    if (!any) {
        getPosition(min);
        getPosition(max);
    }
    return any;
}

bool ZkCollisionSensor::getBoundingSphere(ZkReal centre[3], ZkReal *radius) const
{
    // No geometries: the sphere is the sensor's position with radius 0, and false.
    if (mGeometries.empty()) {
        getPosition(centre);
        *radius = 0;
        return false;
    }
    bool any = false;
    ZkVector3 c;
    ZkReal r = 0;
    for (size_t i = 0; i < mGeometries.size(); ++i) {
        const ZkCollisionGeometry *cg = mGeometries[i];
        if (cg->getTemporaryDisabledStatus() != ZkCollisionGeometry::kEnabled || !cg->getLokcModel())
            continue;
        ZkVector3 c2;
        ZkReal r2 = 0;
        cg->getBoundingSphere(c2.data(), &r2);
        if (!any) {
            c = c2;
            r = r2;
            any = true;
            continue;
        }
        const ZkVector3 d(c2[0] - c[0], c2[1] - c[1], c2[2] - c[2]);
        const ZkReal dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Containment holds when the larger radius exceeds the distance plus the smaller radius.
        if (std::fmax(r, r2) - (dist + std::fmin(r, r2)) > 0) {
            // One sphere holds the other: the larger is kept.
            if (r2 > r) {
                c = c2;
                r = r2;
            }
        } else if (dist < 1e-14) {
            r = std::fmax(r, r2);
        } else {
            // The merged sphere spans both: centres (0,0,0) and (4,0,0) with radius 1 give dist 4,
            // grown 3, s 0.5, so centre (2,0,0) and radius 3.
            const ZkReal grown = (dist + r + r2) / 2;
            const ZkReal s = (grown - r) / dist;
            for (int k = 0; k < 3; ++k)
                c[k] += s * d[k];
            r = grown;
        }
    }
    // When no geometry counts, false is returned and centre and radius are left unwritten.
    if (!any)
        return false;
    for (int k = 0; k < 3; ++k)
        centre[k] = c[k];
    *radius = r;
    return true;
}

} // namespace Zk
