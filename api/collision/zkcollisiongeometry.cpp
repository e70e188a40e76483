/*
 * Implements ZkCollisionGeometry, which pairs a reference-counted ZkGeometry with a
 * collision-module model whose user data points back to this object. It keeps that model's
 * transforms, density, ids, enable state and fluid data in step with the entity it belongs to.
 * Every instance sits in a static doubly linked list of live geometries, so _forgetAllLokcModels
 * can drop all model pointers at once. A free model follows a shared identity transform, and
 * _setEntity re-points it at a part's transform and body velocities. Placement changes go through
 * setRelativeTransform, which lazily allocates the relative and own-global matrices. They then go
 * through _applyGeometricalChange, which updates the model and then either the collision space
 * (frozen entity) or the part's mass.
 */
#include "api/collision/zkcollisiongeometry.h"

#include <cmath>
#include <cstring>

#include "api/collision/zkbox.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkbridge.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/collision/zksymmetrictable.h"
#include "api/fluids/zkfluidforces.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkmassproperties.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtbody.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcdcompositemodel.h"
#include "kcd/src/frame/kcdspace.h"

namespace Zk {

// When true, each geometry registers itself as an owner of its shape in the constructor and
// replaceGeometry, and unregisters in replaceGeometry and the destructor.
bool ZkCollisionGeometry::sAutomaticGeometryOwnerListMaintenance = false;
// One name map shared by all collision geometries; setName, findFromName, findAllFromName and the
// destructor all go through it.
ZkNameMap *ZkCollisionGeometry::sNameMap = nullptr;

namespace {

// The transform every free model follows. Models only read it: a free
// geometry is never moved through its model.
ZkTransform &freeIdentity()
{
    static ZkTransform sIdentity;
    return sIdentity;
}

bool collisionGeometryIsFinite(const double *m, int n)
{
    // Checks n values: 16 for a 4x4 matrix, 3 for a position or angle triple.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

// Misuse the debug configuration treats as fatal; the release configuration
// still says what went wrong.
void collisionGeometryReportMisuse(const char *text)
{
#ifdef ZK_DEBUG
    ZkFatalError(0, "%s", text);
#else
    ZkWarning(0, "%s", text);
#endif
}

// Tolerates null; the matrices come from KaMemoryAPI.create, so they must go back through its
// destroy.
void freeMatrix(double *m)
{
    if (m)
        KaMemoryAPI.destroy(m);
}

void refuseNonFinite(const char *method)
{
    ZkWarning(0, "ZkCollisionGeometry::%s: transform is not finite, call ignored.\n", method);
}

} // namespace

// ---- Life ----

ZkCollisionGeometry *ZkCollisionGeometry::sLiveFirst = nullptr;

void ZkCollisionGeometry::linkLive()
{
    // Pushes at the head. The constructors call this first, so even a geometry whose shape is
    // refused is in the list and the destructor's unlink always has a link to undo.
    mLiveNext = sLiveFirst;
    if (sLiveFirst)
        sLiveFirst->mLivePrevious = this;
    sLiveFirst = this;
}

void ZkCollisionGeometry::_forgetAllLokcModels()
{
    // A composite finds its children through its model: once the model is
    // forgotten it could not delete them. The outermost composites delete
    // theirs now (nested ones go with them), while the module can still free
    // the children's models, and give back their composite model, whose
    // composite record the module's end would not free.
    ZkArray<ZkCompositeCollisionGeometry *> composites;
    for (ZkCollisionGeometry *g = sLiveFirst; g; g = g->mLiveNext)
        if (g->mLokcModelID && !g->mLokcModelID->mParent &&
            g->isOfExactClassType(ZkCompositeCollisionGeometry::getStaticClassType()))
            composites.push_back(static_cast<ZkCompositeCollisionGeometry *>(g));
    // The composites are collected before any deletion: deleting children unlinks them from the
    // live list, which a walk in progress would then follow into freed objects.
    for (size_t i = 0; i < composites.size(); ++i) {
        composites[i]->_deleteChildren();
        LokcCompositeModelDestroy(composites[i]->mLokcModelID);
    }
    // Every survivor, including the outermost composites themselves, loses its model pointer.
    // Their destructors therefore skip every module call later.
    for (ZkCollisionGeometry *g = sLiveFirst; g; g = g->mLiveNext)
        g->mLokcModelID = nullptr;
}

ZkCollisionGeometry::ZkCollisionGeometry() { linkLive(); }

ZkCollisionGeometry::ZkCollisionGeometry(ZkGeometry *geometry)
{
    linkLive();
    if (!geometry) {
        collisionGeometryReportMisuse(
            "ZkCollisionGeometry::ZkCollisionGeometry: need a valid geometry in the constructor\n");
        return;
    }
    // A composite shape needs ZkCompositeCollisionGeometry; here the geometry stays without shape
    // or model.
    if (geometry->isComposite()) {
        collisionGeometryReportMisuse(
            "ZkCollisionGeometry::ZkCollisionGeometry: use composite collision geometry for a composite "
            "geometry\n");
        return;
    }
    mGeometry = geometry;
    // The shape is shared: it is referenced here and released in the destructor or in
    // replaceGeometry.
    geometry->ref();
    // A shape without module geometry (for example a capsule whose size was refused) leaves no
    // model; replaceGeometry can create one later.
    if (!geometry->getLokcGeometry())
        return;
    mLokcModelID = LokcModelCreate(geometry->getLokcGeometry());
    if (!mLokcModelID) {
        collisionGeometryReportMisuse("ZkCollisionGeometry::ZkCollisionGeometry:out of memory\n");
        return;
    }
    // The model starts free, following the shared identity until _setEntity attaches a part's
    // transform.
    LokcModelAttachTransformPtr(mLokcModelID, freeIdentity().data());
    LokcModelSetUserData(mLokcModelID, this);
    LokcModelSetRequestID(mLokcModelID, defaultRequestID(geometry));
    if (sAutomaticGeometryOwnerListMaintenance)
        geometry->addOwner(this);
}

ZkCollisionGeometry::~ZkCollisionGeometry()
{
    if (mLivePrevious)
        mLivePrevious->mLiveNext = mLiveNext;
    else
        sLiveFirst = mLiveNext;
    if (mLiveNext)
        mLiveNext->mLivePrevious = mLivePrevious;
    ZkAssert(!(mLokcModelID && mLokcModelID->mParent), "ZkCollisionGeometry::~ZkCollisionGeometry: cannot "
                                                         "delete a collision geometry still in a "
                                                         "ZkCompositeGeometry.\n");
    // After a host handler returned: the composite lets go of the child, so
    // that it keeps no pointer to a deleted object.
    if (mLokcModelID && mLokcModelID->mParent) {
        ZkCollisionGeometry *holder = _getParentGeometry();
        if (holder && holder->isOfExactClassType(ZkCompositeCollisionGeometry::getStaticClassType()))
            static_cast<ZkCompositeCollisionGeometry *>(holder)->removeCollisionGeometry(this);
    }
    // Read after the removal above: if the composite let go of the child, the model counts as
    // top-level from here on.
    const bool inComposite = mLokcModelID && mLokcModelID->mParent;
    ZkAssert(!mEntity, "ZkCollisionGeometry::~ZkCollisionGeometry: cannot delete a collision geometry still in a "
                       "ZkEntity.\n");
    // After a host handler returned: the universe's fluid update must not
    // keep a geometry that is about to be freed.
    if (mEntity && mEntity->getUniverse() && mFluidInteractionForceFn)
        mEntity->getUniverse()->resetFluidInteraction(this, false);
    // After a host handler returned: the space must not keep a model that
    // is about to be freed. Deleted while a bridge walks the space's pairs
    // (from a response functor or subscriber), the model is left to the
    // bridge, which takes it out of the space and destroys it once the walk
    // is over, so that the walk does not see the space change under it.
    bool leftToBridge = false;
    if (mLokcModelID && mLokcModelID->mSpace) {
        // Composite children are never handed to the bridge; the bridge only takes top-level
        // models while it is walking pairs.
        leftToBridge = !inComposite && mGeometry && ZkBridge::deferModelRemoval(mLokcModelID, mGeometry);
        if (!leftToBridge)
            LokcSpaceRemoveModel(mLokcModelID);
    }

    // Set only when a composite still refers to this object's matrices through the element record.
    bool keepMatrices = false;
    if (mGeometry) {
        if (sAutomaticGeometryOwnerListMaintenance)
            mGeometry->removeOwner(this);
        if (mLokcModelID) {
            if (leftToBridge) {
                // Nothing of this object may be reached through the model
                // until the bridge destroys it.
                LokcModelSetUserData(mLokcModelID, nullptr);
                LokcModelSetRelativeTransform(mLokcModelID, nullptr, nullptr, nullptr);
            } else if (inComposite) {
                // After a host handler returned: the composite keeps the
                // element record and its matrices, but no longer reaches
                // this object through it.
                LokcModelSetUserData(mLokcModelID, nullptr);
                keepMatrices = true;
            } else {
                LokcModelSetRelativeTransform(mLokcModelID, nullptr, nullptr, nullptr);
                LokcModelDestroy(mLokcModelID);
            }
            mLokcModelID = nullptr;
        }
        // mGeometry is cleared before unref, so this object no longer points at the shape when its
        // reference is dropped.
        ZkGeometry *geometry = mGeometry;
        mGeometry = nullptr;
        geometry->unref();
    }
    if (!keepMatrices) {
        freeMatrix(mRelativeTM);
        freeMatrix(mOwnGlobalTM);
    }
    // The pointers are cleared in both cases; when kept, the matrices now belong to the
    // composite's element record.
    mRelativeTM = mOwnGlobalTM = nullptr;
    mEntity = nullptr;
    delete mFluidInteractionData;
    mFluidInteractionData = nullptr;
    // Removes this object's name from the shared map so lookups cannot return it.
    setNameBase(nullptr, &sNameMap);
    mGraphicsData = ZkNode::NONE;
}

void ZkCollisionGeometry::setName(const char *name) { setNameBase(name, &sNameMap); }

ZkCollisionGeometry *ZkCollisionGeometry::findFromName(const char *name)
{
    return static_cast<ZkCollisionGeometry *>(ZkBase::findFromName(name, sNameMap));
}

ZkArray<ZkCollisionGeometry *> ZkCollisionGeometry::findAllFromName(const char *name)
{
    ZkArray<ZkCollisionGeometry *> out;
    const ZkArray<ZkBase *> all = ZkBase::findAllFromName(name, sNameMap);
    for (size_t i = 0; i < all.size(); ++i)
        out.push_back(static_cast<ZkCollisionGeometry *>(all[i]));
    return out;
}

// Returns 1 for those three exact classes and 0 for any other shape or for null.
int ZkCollisionGeometry::defaultRequestID(const ZkGeometry *geometry)
{
    // Triangle mesh 307, terrain 306, height field 303.
    if (geometry && (geometry->isOfExactClassType(307) || geometry->isOfExactClassType(306) ||
                     geometry->isOfExactClassType(303)))
        return 1;
    return 0;
}

ZkCollisionGeometry *ZkCollisionGeometry::clone(bool cloneGeometry)
{
    // With cloneGeometry false, the copy shares the shape, whose reference count the copy's
    // constructor raises.
    ZkGeometry *shape = mGeometry && cloneGeometry ? mGeometry->clone() : mGeometry;
    ZkCollisionGeometry *copy = new ZkCollisionGeometry(shape);
    if (!copy) {
        collisionGeometryReportMisuse("ZkCollisionGeometry::clone: out of memory\n");
        return nullptr;
    }
    // Density is copied only with a model, because setRelativeDensity reports misuse without one.
    if (copy->mLokcModelID)
        copy->setRelativeDensity(getRelativeDensity());
    copy->setMaterial(getMaterial());
    copy->setResponseID(getResponseID());
    // A missing relative matrix means identity, so nothing needs copying in that case.
    if (mRelativeTM)
        copy->setRelativeTransform(reinterpret_cast<const double(*)[4]>(mRelativeTM));
    // The flags are copied wholesale, including the mass, collision and fluid bits the setters
    // would otherwise derive.
    copy->mInternalFlag = mInternalFlag;
    copy->setTemporaryDisabledStatus(getTemporaryDisabledStatus());
    if (mFluidInteractionData) {
        copy->mFluidInteractionData = new FluidInteractionData(*mFluidInteractionData);
        if (!copy->mFluidInteractionData)
            ZkWarning(0, "ZkCollisionGeometry::clone: out of memory, fluid data not copied.\n");
    }
    // The force function is assigned directly: the copy has no entity yet, so there is no universe
    // to register with, and the fluid bit came with the flags.
    copy->mFluidInteractionForceFn = mFluidInteractionForceFn;
    return copy;
}

void ZkCollisionGeometry::build()
{
    if (mGeometry)
        mGeometry->build();
}

void ZkCollisionGeometry::replaceGeometry(ZkGeometry *geometry)
{
    if (geometry == mGeometry)
        return;
    if (!geometry) {
        ZkWarning(0, "ZkCollisionGeometry::replaceGeometry: null geometry, call ignored.\n");
        return;
    }
    // The old shape stays in place when the new one cannot give the model a geometry.
    if (!geometry->getLokcGeometry() || geometry->isComposite()) {
        ZkWarning(0, "ZkCollisionGeometry::replaceGeometry: geometry %s has no collision model geometry, call "
                     "ignored.\n",
                  geometry->getName());
        return;
    }
    if (mGeometry) {
        if (sAutomaticGeometryOwnerListMaintenance)
            mGeometry->removeOwner(this);
        mGeometry->unref();
    }
    mGeometry = geometry;
    geometry->ref();
    if (sAutomaticGeometryOwnerListMaintenance)
        geometry->addOwner(this);

    // An existing model is re-targeted in place, so its space membership, transform pointers and
    // ids carry over.
    if (mLokcModelID) {
        LokcModelSetGeometry(mLokcModelID, geometry->getLokcGeometry());
    } else {
        // The old shape had no collision-module geometry: the model comes now.
        mLokcModelID = LokcModelCreate(geometry->getLokcGeometry());
        if (!mLokcModelID) {
            collisionGeometryReportMisuse("ZkCollisionGeometry::replaceGeometry: out of memory\n");
            return;
        }
        LokcModelAttachTransformPtr(mLokcModelID, freeIdentity().data());
        LokcModelSetUserData(mLokcModelID, this);
        LokcModelSetRequestID(mLokcModelID, defaultRequestID(geometry));
    }
    // Shapes are built only once the geometry is in a universe.
    if (mEntity && mEntity->getUniverse())
        build();
    _applyGeometricalChange();
    // The fluid force function is cleared, since the default ones are chosen by the shape's class.
    if (mFluidInteractionForceFn)
        setFluidInteractionForceFn(nullptr);
    const int request = getRequestID();
    // Only the default ids follow the new shape. For example, a mesh's 1 becomes 0 when it is
    // replaced by a box, while a user-set id of 5 is kept.
    if (request == 0 || request == 1)
        setRequestID(defaultRequestID(geometry));
}

ZkMaterial *ZkCollisionGeometry::getMaterial(int primitive)
{
    // The shape's material map is indexed by primitive; a negative index or one past the map's end
    // falls back to mMaterial. For example, with a map of 4 entries, primitive 7 gets mMaterial.
    if (mGeometry && primitive >= 0 && static_cast<size_t>(primitive) < mGeometry->getMaterialMap().size())
        return mGeometry->getMaterialMap()[primitive];
    return mMaterial;
}

// ---- Density and mass ----

bool ZkCollisionGeometry::setRelativeDensity(double density)
{
    if (!mLokcModelID) {
        collisionGeometryReportMisuse("ZkGeometry::setDensity: mLokcModelID not created\n");
        return false;
    }
    // The negated check also refuses NaN, since comparisons with NaN are false.
    if (!std::isfinite(density) || density < 0) {
        ZkWarning(0, "ZkCollisionGeometry::setRelativeDensity: density %g refused.\n", density);
        return false;
    }
    // Density 0 leaves the geometry out of the mass. Left out of a dynamic
    // part whose mass comes from its geometries, the last geometry that
    // counted would leave the part with the mass of a geometry that no
    // longer has any, without a word: refused.
    if (density == 0 && (mInternalFlag & sUseInMassBit) && mEntity && mEntity->isControlledByDynamics() &&
        mEntity->getType() == ZkEntity::kPartType) {
        const ZkPart *part = static_cast<const ZkPart *>(mEntity);
        bool another = false;
        for (int i = 0; i < part->getCollisionGeometryCount() && !another; ++i) {
            const ZkCollisionGeometry *g = part->getCollisionGeometry(i);
            another = g && g != this && (g->getInternalFlag() & sUseInMassBit);
        }
        // The refusal is lifted when the part has mass, inertia and COM all locked, since then the
        // geometries do not set its mass.
        if (!another && !(part->getLockMass() && part->getLockInertia() && part->getLockCOM())) {
            ZkWarning(0,
                      "ZkCollisionGeometry::setRelativeDensity: density 0 would leave part %s with no geometry for "
                      "its mass; nothing changed.\n",
                      part->getName());
            return false;
        }
    }
    // The mass bit mirrors whether the density is non-zero; the loop above reads it on sibling
    // geometries.
    if (density != 0)
        mInternalFlag |= sUseInMassBit;
    else
        mInternalFlag &= ~sUseInMassBit;
    LokcModelSetRelativeDensity(mLokcModelID, density);
    updatePartMass();
    return true;
}

double ZkCollisionGeometry::getRelativeDensity() const
{
    return mLokcModelID ? LokcModelGetRelativeDensity(mLokcModelID) : 1.0;
}

bool ZkCollisionGeometry::computeMassPropertiesFromDensity(double *mass, double inertia[3][3], double com[3],
                                                           double *volume)
{
    if (!mLokcModelID)
        return false;
    ZkTransform comTM;
    double I[9], v = 0, m = 0;
    if (!LokcModelGetMassProperties(mLokcModelID, comTM.data(), I, &v, &m))
        return false;
    *mass = m;
    // The module's nine inertia values are copied in row-major order into the 3x3 array.
    std::memcpy(&inertia[0][0], I, sizeof I);
    for (int i = 0; i < 3; ++i)
        com[i] = comTM[3][i];
    if (volume)
        *volume = v;
    return true;
}

bool ZkCollisionGeometry::computeMassPropertiesFromDensity(ZkMassProperties *mp, double *volume)
{
    double m, I[3][3], c[3];
    if (!computeMassPropertiesFromDensity(&m, I, c, volume))
        return false;
    mp->setInertiaTensorLocal(I);
    mp->setMass(m);
    mp->setCOMPositionLocal(c);
    return true;
}

bool ZkCollisionGeometry::computeMassPropertiesFromMass(double mass, double com[3], double inertia[3][3],
                                                        double *volume)
{
    double m, v;
    if (!computeMassPropertiesFromDensity(&m, inertia, com, &v))
        return false;
    // A density of 0 gives no mass to scale from.
    if (!(m > 0) || !(mass > 0) || !std::isfinite(mass)) {
        ZkWarning(0, "ZkCollisionGeometry::computeMassPropertiesFromMass: mass %g from mass %g refused.\n", mass, m);
        return false;
    }
    const double s = mass / m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            inertia[i][j] *= s;
    if (volume)
        *volume = v;
    return true;
}

// ---- Placement ----

void ZkCollisionGeometry::setRelativeTransform(const double tm[4][4])
{
    if (!mLokcModelID)
        return;
    if (tm && !collisionGeometryIsFinite(&tm[0][0], 16)) {
        refuseNonFinite("setRelativeTransform");
        return;
    }
    KaReal *relative = nullptr, *reference = nullptr;
    LokcModelGetRelativeTransform(mLokcModelID, &relative, &reference);
    KaReal *global = LokcModelGetTransformPtr(mLokcModelID);
    const ZkTransform identity;
    // A composite child always keeps a relative transform, so null becomes identity for it rather
    // than dropping its matrices.
    if (!tm && mLokcModelID->mParent)
        tm = reinterpret_cast<const double(*)[4]>(identity.data());

    if (tm) {
        // The matrices are allocated once. The own-global one starts as identity, and the model is
        // told, only at that moment, to combine the relative matrix with the reference it followed
        // into the own-global one.
        if (!mRelativeTM) {
            mRelativeTM = static_cast<double *>(KaMemoryAPI.create(sizeof(KaMatrix4)));
            mOwnGlobalTM = static_cast<double *>(KaMemoryAPI.create(sizeof(KaMatrix4)));
            if (!mRelativeTM || !mOwnGlobalTM) {
                freeMatrix(mRelativeTM);
                freeMatrix(mOwnGlobalTM);
                mRelativeTM = mOwnGlobalTM = nullptr;
                ZkWarning(0, "ZkCollisionGeometry::setRelativeTransform: out of memory.\n");
                return;
            }
            std::memcpy(mOwnGlobalTM, identity.data(), sizeof(KaMatrix4));
            LokcModelSetRelativeTransform(mLokcModelID, mRelativeTM, global, mOwnGlobalTM);
        }
        // Later calls only overwrite the buffer's contents; the model keeps reading the same
        // memory.
        std::memcpy(mRelativeTM, &tm[0][0], sizeof(KaMatrix4));
    } else if (mRelativeTM) {
        // The model is detached from the matrices before they are freed, then made to follow the
        // reference transform again.
        LokcModelSetRelativeTransform(mLokcModelID, nullptr, nullptr, nullptr);
        freeMatrix(mRelativeTM);
        freeMatrix(mOwnGlobalTM);
        mRelativeTM = mOwnGlobalTM = nullptr;
        if (reference)
            LokcModelSetTransformPtr(mLokcModelID, reference);
    }
    _applyGeometricalChange();
}

void ZkCollisionGeometry::setRelativeFromAbsoluteTransform(double tm[4][4])
{
    // tm is both input and output: with an entity it is overwritten with the computed relative
    // transform.
    if (!collisionGeometryIsFinite(&tm[0][0], 16)) {
        refuseNonFinite("setRelativeFromAbsoluteTransform");
        return;
    }
    ZkTransform t;
    t.set(tm);
    if (mEntity) {
        t.postCompoundWithInverse(mEntity->getTransform());
        std::memcpy(&tm[0][0], t.data(), sizeof(KaMatrix4));
    }
    // A result within 1e-14 of identity drops the relative transform rather than storing one.
    if (t.isIdentity(1e-14)) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkCollisionGeometry::setRelativeFromAbsoluteTransform: computed relative transform is "
                     "identity.\n");
#endif
        setRelativeTransform(nullptr);
    } else {
        setRelativeTransform(reinterpret_cast<const double(*)[4]>(t.data()));
    }
}

void ZkCollisionGeometry::setRelativePosition(double x, double y, double z)
{
    const double p[3] = {x, y, z};
    setRelativePosition(p);
}

void ZkCollisionGeometry::setRelativePosition(const double p[3])
{
    if (!mLokcModelID)
        return;
    if (!collisionGeometryIsFinite(p, 3)) {
        refuseNonFinite("setRelativePosition");
        return;
    }
    // With a relative matrix only its translation (elements 12 to 14) is replaced, and the
    // orientation stays.
    if (mRelativeTM) {
        for (int i = 0; i < 3; ++i)
            mRelativeTM[12 + i] = p[i];
        _applyGeometricalChange();
    } else {
        ZkTransform t;
        t.setTranslation(p[0], p[1], p[2]);
        // Without one, a pure translation becomes the new relative transform, which also allocates
        // the matrices.
        setRelativeTransform(reinterpret_cast<const double(*)[4]>(t.data()));
    }
}

void ZkCollisionGeometry::setRelativeOrientation(double a, double b, double c)
{
    const double e[3] = {a, b, c};
    setRelativeOrientation(e);
}

void ZkCollisionGeometry::setRelativeOrientation(const double e[3])
{
    if (!mLokcModelID)
        return;
    if (!collisionGeometryIsFinite(e, 3)) {
        refuseNonFinite("setRelativeOrientation");
        return;
    }
    if (mRelativeTM) {
        // The orientation is written into the existing relative matrix in place, then the model is
        // updated.
        KaMatrix4FromEulerAngles(mRelativeTM, e[0], e[1], e[2]);
        _applyGeometricalChange();
    } else {
        ZkTransform t;
        KaMatrix4FromEulerAngles(t.data(), e[0], e[1], e[2]);
        setRelativeTransform(reinterpret_cast<const double(*)[4]>(t.data()));
    }
}

const double *ZkCollisionGeometry::getRelativeTransformPtr() const { return mRelativeTM; }

bool ZkCollisionGeometry::getRelativeTransform(ZkTransform *out) const
{
    // Without a relative matrix the output is identity and the result is false.
    if (!mRelativeTM) {
        *out = ZkTransform();
        return false;
    }
    out->set(mRelativeTM);
    return true;
}

void ZkCollisionGeometry::getRelativeTransform(double out[4][4]) const
{
    if (mRelativeTM)
        std::memcpy(&out[0][0], mRelativeTM, sizeof(KaMatrix4));
    else
        std::memcpy(&out[0][0], ZkTransform().data(), sizeof(KaMatrix4));
}

const double *ZkCollisionGeometry::getTransformPtr() const
{
    return mLokcModelID ? LokcModelGetTransformPtr(mLokcModelID) : nullptr;
}

double *ZkCollisionGeometry::getTransformPtr()
{
    return mLokcModelID ? LokcModelGetTransformPtr(mLokcModelID) : nullptr;
}

const ZkTransform &ZkCollisionGeometry::getTransform() const
{
    const double *tm = getTransformPtr();
    // The model's 16 doubles are read as a ZkTransform; without a model the shared identity is
    // returned.
    return tm ? *reinterpret_cast<const ZkTransform *>(tm) : freeIdentity();
}

void ZkCollisionGeometry::getTransform(double out[4][4]) const
{
    std::memcpy(&out[0][0], getTransform().data(), sizeof(KaMatrix4));
}

void ZkCollisionGeometry::getTransformAtTime(double out[4][4], double t) const
{
    // Without a model or a transform the current transform is returned unchanged, whatever t is.
    if (!mLokcModelID || !getTransformPtr()) {
        getTransform(out);
        return;
    }
    LokcModel *m = mLokcModelID;
    std::memcpy(&out[0][0], getTransformPtr(), sizeof(KaMatrix4));
    // Starts from the current transform and integrates it over t with the model's linear and
    // angular velocities about its COM offset.
    KaMatrix4TMIntegrateAboutPoint(&out[0][0], 0.0001, t, LokcModelGetLinearVelocityPtr(m),
                                   LokcModelGetAngularVelocityPtr(m), getTransformPtr(), nullptr, m->mCOMOffset);
}

void ZkCollisionGeometry::getCOM(double out[3]) const
{
    const ZkTransform &t = getTransform();
    // Each world component is the translation minus the COM offset rotated by the transform's
    // rows. For example, identity rotation, translation (1, 0, 0) and offset (0.5, 0, 0) give
    // (0.5, 0, 0).
    for (int j = 0; j < 3; ++j) {
        out[j] = t[3][j];
        if (mLokcModelID)
            for (int k = 0; k < 3; ++k)
                out[j] -= mLokcModelID->mCOMOffset[k] * t[k][j];
    }
}

void ZkCollisionGeometry::getBoundingBox(double min[3], double max[3]) const
{
    if (!mLokcModelID)
        return;
    // The box is widened by a look-ahead equal to the universe's time step; min and max are left
    // untouched without a model.
    const double lookAhead = mEntity ? mEntity->_getUniverseTimeStep() : 0.0;
    LokcModelGetAABB(mLokcModelID, min, max, lookAhead);
}

void ZkCollisionGeometry::getBoundingSphere(double centre[3], double *radius) const
{
    if (mLokcModelID)
        LokcModelGetBSphere(mLokcModelID, centre, radius);
}

void ZkCollisionGeometry::updateTransform()
{
    if (mLokcModelID)
        LokcModelUpdateTransform(mLokcModelID);
}

void ZkCollisionGeometry::_applyGeometricalChange()
{
    if (!mEntity) {
        // A free geometry's world transform is its relative transform.
        updateTransform();
        return;
    }
    updateTransform();
    // A frozen entity has its model updated in the collision space now; otherwise the change only
    // feeds the part's mass.
    if (mEntity->isFrozen())
        updateCollision();
    else
        updatePartMass();
}

void ZkCollisionGeometry::updateCollision()
{
    // Geometries with collision disabled are not pushed to any space.
    if (!(mInternalFlag & sUseInCollisionBit) || !mLokcModelID)
        return;
    if (mLokcModelID->mSpace) {
        const double lookAhead = mEntity ? mEntity->_getUniverseTimeStep() : 0.0;
        LokcSpacePathUpdateModel(mLokcModelID, lookAhead, 1);
    } else if (ZkCollisionGeometry *parent = _getParentGeometry()) {
        parent->updateCollision();
    }
}

void ZkCollisionGeometry::updatePartMass()
{
    if (!mEntity || !mEntity->isControlledByDynamics() || mEntity->getType() != ZkEntity::kPartType)
        return;
    ZkPart *part = static_cast<ZkPart *>(mEntity);
    // The mass is recomputed only once the part has a dynamics body.
    if (part->getLokdBody(0))
        part->_updateMass();
}

ZkCompositeCollisionGeometry *ZkCollisionGeometry::getParent() const
{
    ZkCollisionGeometry *holder = _getParentGeometry();
    if (!holder)
        return nullptr;
    if (!holder->isOfExactClassType(ZkCompositeCollisionGeometry::getStaticClassType())) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "ZkCollisionGeometry::getParent: internal error.\n");
#endif
        return nullptr;
    }
    return static_cast<ZkCompositeCollisionGeometry *>(holder);
}

ZkCollisionGeometry *ZkCollisionGeometry::_getParentGeometry() const
{
    if (!mLokcModelID || !mLokcModelID->mParent)
        return nullptr;
    // The parent model's user data is the composite geometry that created it.
    return static_cast<ZkCollisionGeometry *>(LokcModelGetUserData(mLokcModelID->mParent));
}

// ---- Ids and flags ----

namespace {

void collisionGeometryReportDeprecated(const char *name, const char *replacement)
{
    ZkWarnDeprecated(name, replacement);
}

} // namespace

bool ZkCollisionGeometry::setMaterialID(int id)
{
    collisionGeometryReportDeprecated("ZkCollisionGeometry::setMaterialID", "ZkCollisionGeometry::setMaterial");
    ZkFrame *frame = ZkFrame::instance();
    // Each link may be missing; without a material for the id nothing changes and the result is
    // false.
    ZkMaterialTable *table = frame ? frame->getMaterialTable() : nullptr;
    ZkMaterial *material = table ? table->getMaterial(id) : nullptr;
    if (!material)
        return false;
    setMaterial(material);
    return true;
}

int ZkCollisionGeometry::getMaterialID()
{
    collisionGeometryReportDeprecated("ZkCollisionGeometry::getMaterialID", "ZkCollisionGeometry::getMaterial");
    return mMaterial ? mMaterial->getIndex() : 0;
}

// Always returns true, with or without a model.
bool ZkCollisionGeometry::setResponseID(int id)
{
    if (mLokcModelID)
        LokcModelSetResponseID(mLokcModelID, id);
    return true;
}

int ZkCollisionGeometry::getResponseID() const { return mLokcModelID ? LokcModelGetResponseID(mLokcModelID) : 0; }

bool ZkCollisionGeometry::setRequestID(int id)
{
    // The bridge reads the request table at the model's id: an id outside
    // what the table can hold would be read out of its bounds.
    if (id < 0 || id >= ZkSymmetricTable<int>::kMaxIdCount) {
        ZkWarning(0, "ZkCollisionGeometry::setRequestID: request id %d is outside [0, %d], call ignored.\n", id,
                  static_cast<int>(ZkSymmetricTable<int>::kMaxIdCount) - 1);
        return false;
    }
    if (mLokcModelID)
        LokcModelSetRequestID(mLokcModelID, id);
    ZkUniverse *u = mEntity ? mEntity->getUniverse() : nullptr;
    if (!u)
        return true;
    // On a non-part entity the id is stored on the model, but the universe's part-part table is
    // not resized.
    if (mEntity->getType() != ZkEntity::kPartType) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkCollisionGeometry::setRequestID: request id is ignored on ZkCollisionSensor.\n");
#endif
    } else if (id >= u->getPartPartCollisionRequestIDMaxCount()) {
        // Twice the id, bounded by the table's capacity.
        const long long twice = 2LL * id;
        const long long largest = ZkSymmetricTable<int>::kMaxIdCount - 1;
        u->setPartPartCollisionRequestIDMaxCount(static_cast<int>(twice < largest ? twice : largest));
    }
    // The bridge re-reads this geometry's requests so the new id takes effect.
    if (ZkBridge *bridge = u->getBridge())
        bridge->updateRequests(this);
    return true;
}

int ZkCollisionGeometry::getRequestID() const { return mLokcModelID ? LokcModelGetRequestID(mLokcModelID) : 0; }

void ZkCollisionGeometry::setIntersectFilter(ZkIntersectFilter *filter)
{
    if (mLokcModelID)
        mLokcModelID->mIntersectFilter = filter;
}

ZkIntersectFilter *ZkCollisionGeometry::getIntersectFilter() const
{
    return mLokcModelID ? static_cast<ZkIntersectFilter *>(mLokcModelID->mIntersectFilter) : nullptr;
}

void ZkCollisionGeometry::setCollisionEnable(bool enable)
{
    // A composite child is toggled through the model's temporary disabled status, because it has
    // no space entry of its own.
    if (mLokcModelID && mLokcModelID->mParent) {
        LokcModelSetTemporaryDisabledStatus(mLokcModelID, enable ? kEnabled : kDisabledUnsorted);
        if (enable)
            mInternalFlag |= sUseInCollisionBit;
        else
            mInternalFlag &= ~sUseInCollisionBit;
        return;
    }
    // Repeating the current state is a no-op, so the sensor is not asked to insert or remove
    // twice.
    if (getCollisionEnable() == enable)
        return;
    if (enable)
        mInternalFlag |= sUseInCollisionBit;
    else
        mInternalFlag &= ~sUseInCollisionBit;
    // In a universe the sensor inserts or removes the model in its space.
    if (mEntity && mEntity->getUniverse())
        static_cast<ZkCollisionSensor *>(mEntity)->_updateCollisionGeometry(this);
}

void ZkCollisionGeometry::setTemporaryDisabledStatus(TemporaryDisabledStatus status)
{
    if (mLokcModelID)
        LokcModelSetTemporaryDisabledStatus(mLokcModelID, status);
}

ZkCollisionGeometry::TemporaryDisabledStatus ZkCollisionGeometry::getTemporaryDisabledStatus() const
{
    return mLokcModelID ? static_cast<TemporaryDisabledStatus>(LokcModelGetTemporaryDisabledStatus(mLokcModelID))
                        : kEnabled;
}

void ZkCollisionGeometry::_setFastMoving(bool fast)
{
    if (mLokcModelID)
        LokcModelSetPathIntersectEnabled(mLokcModelID, fast ? 1 : 0);
}

void ZkCollisionGeometry::_setEntity(ZkEntity *entity)
{
    // The universe's fluid update follows a top-level geometry from entity to
    // entity; a composite's children are reached through their composite.
    const bool topLevel = !(mLokcModelID && mLokcModelID->mParent);
    // The geometry is taken off the old universe's fluid list before the entity changes, then put
    // on the new one's.
    if (mFluidInteractionForceFn && topLevel && mEntity && mEntity->getUniverse())
        mEntity->getUniverse()->resetFluidInteraction(this, false);
    mEntity = entity;
    if (mFluidInteractionForceFn && topLevel && entity && entity->getUniverse())
        entity->getUniverse()->resetFluidInteraction(this, true);
    if (!entity) {
        mBody = nullptr;
        // Only a top-level model goes back to the shared identity; a composite child keeps
        // following its parent.
        if (mLokcModelID && !mLokcModelID->mParent) {
            LokcModelAttachTransformPtr(mLokcModelID, freeIdentity().data());
            // The velocities the model read belong to the entity it leaves.
            KaReal *zero = const_cast<KaReal *>(gLokcZeroVector);
            LokcModelSetVelocityPtrs(mLokcModelID, zero, zero);
        }
        return;
    }
    // A non-part entity leaves the model's transform pointer and velocities as they were.
    if (entity->getType() != ZkEntity::kPartType)
        return;
    // A part's model records the body (read by the bridge), follows the
    // body's transform and shows the collision module the body's velocities,
    // from before it enters the space.
    ZkPart *part = static_cast<ZkPart *>(entity);
    mBody = part->getLokdBody(0);
    // mBody is recorded even for a composite child, but only a top-level model is attached to the
    // part.
    if (!mLokcModelID || mLokcModelID->mParent)
        return;
    LokcModelAttachTransformPtr(mLokcModelID, const_cast<KaReal *>(entity->getTransform().data()));
    KaReal *zero = const_cast<KaReal *>(gLokcZeroVector);
    LokcModelSetVelocityPtrs(mLokcModelID, mBody ? KdtBodyGetLinearVelocityPtr(mBody) : zero,
                             mBody ? KdtBodyGetAngularVelocityPtr(mBody) : zero);
}

// ---- Fluid ----

bool ZkCollisionGeometry::addFluidInteractionForce(const ZkFluidState *fluid)
{
    // No force is applied to an entity that dynamics does not control, or when no function is set.
    if (!mFluidInteractionForceFn || !mEntity || !mEntity->isControlledByDynamics())
        return false;
    return mFluidInteractionForceFn(this, fluid);
}

void ZkCollisionGeometry::setFluidInteractionForceFn(ZkFluidInteractionForceFn fn)
{
    mFluidInteractionForceFn = fn;
    if (fn)
        mInternalFlag |= sUseInFluidInteractionBit;
    else
        mInternalFlag &= ~sUseInFluidInteractionBit;
    // Composite children are not registered with the universe; their composite reaches them.
    if (mEntity && mEntity->getUniverse() && !(mLokcModelID && mLokcModelID->mParent))
        mEntity->getUniverse()->resetFluidInteraction(this, fn != nullptr);
}

bool ZkCollisionGeometry::setDefaultFluidInteractionForceFn()
{
    // By the shape's exact class, in this order: sphere 305, cylinder 302,
    // capsule 300, box 299, triangle mesh 307 or terrain 306, convex mesh
    // 301. Subclasses of these get none.
    ZkFluidInteractionForceFn fn = nullptr;
    if (mGeometry) {
        if (mGeometry->isOfExactClassType(305))
            fn = ZkAddSphereFluidInteractionForce;
        else if (mGeometry->isOfExactClassType(302))
            fn = ZkAddCylinderFluidInteractionForce;
        else if (mGeometry->isOfExactClassType(300))
            fn = ZkAddCapsuleFluidInteractionForce;
        else if (mGeometry->isOfExactClassType(299))
            fn = ZkAddBoxFluidInteractionForce;
        else if (mGeometry->isOfExactClassType(307) || mGeometry->isOfExactClassType(306))
            fn = ZkAddTriangleMeshDataFluidInteractionForce;
        else if (mGeometry->isOfExactClassType(301))
            fn = ZkAddConvexMeshFluidInteractionForce;
    }
    if (!fn)
        ZkInfo(0, "ZkCollisionGeometry::setDefaultFluidInteractionForceFn: geom %s not supported\n",
               mGeometry ? mGeometry->getClassName() : "null");
    setFluidInteractionForceFn(fn);
    return fn != nullptr;
}

void ZkCollisionGeometry::setFluidInteractionData(const FluidInteractionData &data)
{
    // A negative drag coefficient pushes a body along its motion (energy from
    // nowhere); a value that is not finite would reach the part as NaN.
    bool finite = std::isfinite(data.mLiftCoefficient) && std::isfinite(data.mBuoyancyScale);
    bool dragOk = true;
    for (int i = 0; i < 3; ++i) {
        finite = finite && std::isfinite(data.mBuoyancyCenter[i]) && std::isfinite(data.mDragCoefficients[i]);
        dragOk = dragOk && data.mDragCoefficients[i] >= 0.0;
    }
    // On a refused value the previous data, if any, is kept.
    if (!finite || !dragOk) {
        ZkWarning(0, "ZkCollisionGeometry::setFluidInteractionData: %s of %s; fluid data unchanged.\n",
                  finite ? "a negative drag coefficient" : "a value that is not finite",
                  getName() ? getName() : "a collision geometry");
        return;
    }
    if (!mFluidInteractionData) {
        mFluidInteractionData = new FluidInteractionData;
        if (!mFluidInteractionData) {
            ZkWarning(0, "ZkCollisionGeometry::setFluidInteractionData: out of memory.\n");
            return;
        }
    }
    // Storing data also sets the fluid bit, even when no force function is set.
    mInternalFlag |= sUseInFluidInteractionBit;
    *mFluidInteractionData = data;
}

void ZkCollisionGeometry::setFluidInteractionData(const double buoyancyCenter[3], const double dragCoefficients[3],
                                                  double buoyancyScale, double liftCoefficient)
{
    if (!buoyancyCenter || !dragCoefficients) {
        ZkWarning(0, "ZkCollisionGeometry::setFluidInteractionData: null buoyancy centre or drag coefficients; fluid "
                     "data unchanged.\n");
        return;
    }
    // The copied values are validated by the other overload, which leaves the stored data
    // unchanged on refusal.
    FluidInteractionData data;
    for (int i = 0; i < 3; ++i) {
        data.mBuoyancyCenter[i] = buoyancyCenter[i];
        data.mDragCoefficients[i] = dragCoefficients[i];
    }
    data.mBuoyancyScale = buoyancyScale;
    data.mLiftCoefficient = liftCoefficient;
    setFluidInteractionData(data);
}

} // namespace Zk
