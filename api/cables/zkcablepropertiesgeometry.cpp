// The collision geometries of a cable's parts: none, one shared sphere, a
// capsule per part or a composite of capsules per part, with material,
// request id and fluid settings.

#include "api/cables/zkcable.h"
#include "api/cables/zkcableproperties.h"
#include "api/cables/zkcablesegmentfluid.h"
#include "api/collision/zkcapsule.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcompositecollisiongeometry.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zksphere.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

namespace {

// Identity rotation, translation (0, 0, -length / 2): the capsule reaches
// back from its part towards the previous one.
ZkTransform capsuleOffset(double length)
{
    // Callers pass mSegmentLengthMin, the same length the capsules are built with, so the offset
    // always matches the shape it places. With a length of 0.2 m, the translation below is (0, 0,
    // -0.1), half a length behind the part's origin.
    ZkTransform tm;
    tm.setTranslation(0, 0, -length / 2);
    return tm;
}

// The cable's geometry is taken to be the part's geometry 0. A null part, or a part with no
// geometry, gives null, so the loops below can skip both cases with one test.
ZkCollisionGeometry *cableGeometryGeometryOf(ZkPart *part)
{
    return part && part->getCollisionGeometryCount() > 0 ? part->getCollisionGeometry(0) : nullptr;
}

} // namespace

bool ZkCableProperties::giveGeometry(ZkPart *part, ZkCollisionGeometry *geometry)
{
    part->addCollisionGeometry(geometry);
    if (geometry->getEntity() == part)
        return true;
    // The part never took the geometry, so nothing else holds it. Callers must not touch the
    // geometry after a false return.
    delete geometry;
    return false;
}

void ZkCableProperties::giveFluidSettings(ZkCollisionGeometry *geometry) const
{
    const double centre[3] = {0, 0, 0};
    // Only the first drag component carries the coefficient; the other two stay 0, and the centre
    // is the geometry's origin.
    const double drag[3] = {mDragCoefficient, 0, 0};
    geometry->setFluidInteractionData(centre, drag, mBuoyancyScale, 0.0);
}

ZkCollisionGeometry *ZkCableProperties::newCapsuleGeometry(double length) const
{
    ZkCapsule *capsule = new ZkCapsule(mRadius, length);
    if (!capsule)
        return nullptr;
    ZkCollisionGeometry *g = new ZkCollisionGeometry(capsule);
    if (!g) {
        // The capsule belongs to no geometry here, so a reference is taken and dropped to release
        // it through its reference count.
        capsule->ref();
        capsule->unref();
        return nullptr;
    }
    // Every capsule made here, whether for a part or as a composite child, starts with the current
    // material and id.
    g->setMaterial(mMaterial);
    // Every part geometry carries the parts' id, also one made after
    // setInternalID (the intersect subscriber knows cable parts by it).
    g->setCollisionGeometryID(mInternalID);
    // The force function and fluid settings are given only while fluid interaction is on.
    // setFluidInteraction updates geometries that already exist when the setting changes.
    if (mFluidEnabled) {
        g->setFluidInteractionForceFn(cableSegmentFluidForceFn());
        giveFluidSettings(g);
    }
    return g;
}

ZkCollisionGeometry *ZkCableProperties::getCompositeCapsuleGeometry(double length)
{
    // A spare is returned as it is, with the capsule length and radius it already has. length only
    // sizes a newly made capsule.
    if (!mCompositeCapsules.empty()) {
        ZkCollisionGeometry *g = mCompositeCapsules.back();
        mCompositeCapsules.pop_back();
        return g;
    }
    return newCapsuleGeometry(length);
}

void ZkCableProperties::putCompositeCapsuleGeometry(ZkCollisionGeometry *geometry)
{
    if (!geometry)
        return;
    // The size before push_back tells whether the array grew, which is the only sign that the push
    // succeeded.
    const size_t before = mCompositeCapsules.size();
    mCompositeCapsules.push_back(geometry);
    // A spare that cannot be listed (out of memory) would belong to nobody.
    if (mCompositeCapsules.size() == before)
        delete geometry;
}

void ZkCableProperties::removeAllGeometries()
{
    // Only creation indices below mPoolMaxSize are visited. For each part found, its geometry 0 is
    // removed from it and deleted.
    for (int i = 0; i < mPoolMaxSize; ++i) {
        ZkPart *p = getPartFromAssembly(i);
        ZkCollisionGeometry *g = cableGeometryGeometryOf(p);
        if (!g)
            continue;
        // Out of the universe's fluid update before it goes.
        g->setFluidInteractionForceFn(nullptr);
        p->removeCollisionGeometry(0);
        delete g;
    }
    // The spare composite capsules are disposed of too, so a later composite build makes new ones
    // with the current radius and settings.
    deleteAll(mCompositeCapsules);
    // With the geometries gone, the universe's contacts are reset, so none refer to a deleted
    // geometry.
    if (mMainCable && mMainCable->getUniverse())
        mMainCable->getUniverse()->resetContacts(true);
}

void ZkCableProperties::setCableGeometryType(CableGeometryType type, double radius)
{
    // Because the enum's underlying type is int, a host can cast any int to CableGeometryType.
    // Such a value (for example 7) reaches this test and is refused.
    if (type < kGeometryNone || type > kGeometryComposite) {
        ZkWarning(0, "ZkCableProperties::setCableGeometryType: unknown geometry type %d; nothing changed.\n",
                  static_cast<int>(type));
        return;
    }
    // !(radius > 0) also refuses NaN, and the 1e300 bound refuses infinity. A radius of 0, -1 or
    // NaN therefore changes nothing.
    if (!(radius > 0) || radius > 1e300) {
        ZkWarning(0, "ZkCableProperties::setCableGeometryType: the radius must be positive and finite; nothing "
                     "changed.\n");
        return;
    }
    // With the type unchanged, only a new radius matters: the existing shapes are resized in
    // place, and no geometry is created or removed.
    if (type == mGeometryType) {
        if (radius != mRadius) {
            mRadius = radius;
            if (type == kGeometrySphere) {
                // One sphere is shared by all the parts' geometries, so resizing the first one
                // found resizes them all. The search starts at part 0 and moves on while parts
                // have no geometry.
                ZkCollisionGeometry *g = cableGeometryGeometryOf(getPartFromAssembly(0));
                for (int i = 1; !g && i < mPoolMaxSize; ++i)
                    g = cableGeometryGeometryOf(getPartFromAssembly(i));
                if (g && g->getGeometry() && g->getGeometry()->isOfExactClassType(ZkSphere::getStaticClassType()))
                    static_cast<ZkSphere *>(g->getGeometry())->setRadius(radius);
            } else if (type == kGeometryCapsule) {
                for (int i = 0; i < mPoolMaxSize; ++i) {
                    ZkCollisionGeometry *g = cableGeometryGeometryOf(getPartFromAssembly(i));
                    if (g && g->getGeometry() && g->getGeometry()->isOfExactClassType(ZkCapsule::getStaticClassType()))
                        static_cast<ZkCapsule *>(g->getGeometry())->setRadius(radius);
                }
            } else if (type == kGeometryComposite) {
                // The exact class test leaves any child that is not a capsule as it is.
                auto resize = [radius](ZkCollisionGeometry *c) {
                    if (c && c->getGeometry() && c->getGeometry()->isOfExactClassType(ZkCapsule::getStaticClassType()))
                        static_cast<ZkCapsule *>(c->getGeometry())->setRadius(radius);
                };
                for (int i = 0; i < mPoolMaxSize; ++i) {
                    ZkCollisionGeometry *g = cableGeometryGeometryOf(getPartFromAssembly(i));
                    if (!g || !g->isOfExactClassType(ZkCompositeCollisionGeometry::getStaticClassType()))
                        continue;
                    ZkCompositeCollisionGeometry *cg = static_cast<ZkCompositeCollisionGeometry *>(g);
                    for (int k = 0; k < cg->getCollisionGeometryCount(); ++k)
                        resize(cg->getCollisionGeometry(k));
                }
                // The spares are resized as well, so a capsule reused later matches the parts
                // already built.
                for (ZkCollisionGeometry *c : mCompositeCapsules)
                    resize(c);
            }
        }
    } else {
        mRadius = radius;
        const CableGeometryType old = mGeometryType;
        const bool oldPrimitive = old == kGeometrySphere || old == kGeometryCapsule;
        const bool newPrimitive = type == kGeometrySphere || type == kGeometryCapsule;
        // Cases: sphere to capsule, or capsule to sphere, only replaces shapes. None to sphere or
        // capsule creates geometries. Composite to sphere or capsule, and anything to composite,
        // removes the geometries first and then creates new ones. Anything to none only removes.
        const bool remove = type == kGeometryNone || old == kGeometryComposite || type == kGeometryComposite;
        const bool replace = newPrimitive && oldPrimitive;
        const bool create = (newPrimitive && old == kGeometryNone) || (newPrimitive && old == kGeometryComposite) ||
                            type == kGeometryComposite;
        if (remove)
            removeAllGeometries();
        if (create) {
            ZkSphere *sphere = nullptr;
            if (type == kGeometrySphere) {
                // A sphere cable runs without contact culling; capsule and composite cables switch
                // it on with contact index 1.
                mIntersectSub.mContactCullingOn = 0;
                // The reference held here keeps the shared sphere alive while geometries take it;
                // it is dropped after the loop.
                sphere = new ZkSphere(radius);
                if (sphere)
                    sphere->ref();
            } else {
                mIntersectSub.mContactCullingOn = 1;
                mIntersectSub.mContactCullingIndex = 1;
            }
            const ZkTransform offset = capsuleOffset(mSegmentLengthMin);
            for (int i = 0; i < mPoolMaxSize; ++i) {
                ZkPart *p = getPartFromAssembly(i);
                if (!p)
                    continue;
                ZkCollisionGeometry *g = nullptr;
                if (type == kGeometrySphere) {
                    // Each part gets its own collision geometry around the shared sphere. The
                    // material is set here because only capsules get it from newCapsuleGeometry.
                    g = sphere ? new ZkCollisionGeometry(sphere) : nullptr;
                    if (g)
                        g->setMaterial(mMaterial);
                } else if (type == kGeometryCapsule) {
                    g = newCapsuleGeometry(mSegmentLengthMin);
                    if (g)
                        g->setRelativeTransform(reinterpret_cast<const double(*)[4]>(offset.data()));
                } else {
                    ZkCompositeCollisionGeometry *cg = new ZkCompositeCollisionGeometry(4);
                    if (cg) {
                        cg->setRequestID(mCompositeRequestID);
                        cg->setMaterial(mMaterial);
                        // A composite starts with a single capsule child, taken from the spares
                        // when there are any.
                        if (ZkCollisionGeometry *child = getCompositeCapsuleGeometry(mSegmentLengthMin)) {
                            child->setRelativeTransform(reinterpret_cast<const double(*)[4]>(offset.data()));
                            cg->addCollisionGeometry(child);
                            // Not taken (out of memory): back to the spares.
                            if (child->getParent() != cg)
                                putCompositeCapsuleGeometry(child);
                        }
                    }
                    g = cg;
                }
                if (!g)
                    continue;
                // Set for every kind of geometry, since the sphere and the composite do not pass
                // through newCapsuleGeometry.
                g->setCollisionGeometryID(mInternalID);
                // A frozen part's new geometry starts temporarily disabled, as kDisabledUnsorted.
                if (p->isFrozen())
                    g->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabledUnsorted);
                // The result is not needed: a geometry the part cannot take is deleted inside
                // giveGeometry, and that part stays without one.
                giveGeometry(p, g);
            }
            if (sphere)
                sphere->unref();
            // With self-collision disabled, the pairs between each part and the rest of the cable
            // are disabled again, since the new geometries otherwise would not have them disabled.
            if (mUniverse && mMainCable && mMainCable->getStoredSelfCollide() == ZkAssemblyBase::kSelfCollideDisabled)
                for (int i = 0; i < mPoolMaxSize; ++i)
                    if (ZkPart *p = getPartFromAssembly(i))
                        disableAssemblyEntityPairs(mMainCable, p);
        } else if (replace) {
            // The collision geometries themselves are kept; only their shapes change. A sphere is
            // shared by all parts, while each part gets a capsule of its own.
            ZkGeometry *shared = nullptr;
            if (type == kGeometrySphere) {
                shared = new ZkSphere(radius);
                if (shared)
                    shared->ref();
            } else {
                mIntersectSub.mContactCullingOn = 1;
                mIntersectSub.mContactCullingIndex = 1;
            }
            const ZkTransform offset = capsuleOffset(mSegmentLengthMin);
            for (int i = 0; i < mPoolMaxSize; ++i) {
                ZkPart *p = getPartFromAssembly(i);
                ZkCollisionGeometry *g = cableGeometryGeometryOf(p);
                if (!g)
                    continue;
                ZkGeometry *shape = type == kGeometrySphere ? shared : new ZkCapsule(radius, mSegmentLengthMin);
                if (!shape)
                    continue;
                // The reference keeps the shape alive across replaceGeometry and the re-add; it is
                // dropped at the end of the iteration.
                shape->ref();
                // The space's pairs keep the pair test chosen for the old
                // shapes: in a universe the geometry leaves the part (its
                // pairs end) and comes back with the new shape, so that its
                // pairs start anew with the test of the new pair of shapes.
                const bool inUniverse = p->getUniverse() != nullptr;
                if (inUniverse)
                    p->removeCollisionGeometry(0);
                g->replaceGeometry(shape);
                if (type == kGeometryCapsule)
                    g->setRelativeTransform(reinterpret_cast<const double(*)[4]>(offset.data()));
                // If the part cannot take the geometry back, giveGeometry deletes it, and this
                // part is left without a geometry.
                if (inUniverse)
                    giveGeometry(p, g);
                shape->unref();
            }
            if (shared)
                shared->unref();
        }
        // Fluid settings are re-applied so each new shape gets the force function of its kind: the
        // segment function for capsules, the default function for spheres and composites.
        if (create || replace)
            setFluidInteraction(mFluidEnabled, mDragCoefficient, mBuoyancyScale);
    }
    // Stored only after a change that was accepted; the early returns above leave the old type in
    // place.
    mGeometryType = type;
    // The main cable's first part keeps its geometry disabled whatever the new type is.
    if (type != kGeometryNone && mMainCable)
        if (ZkCollisionGeometry *g = cableGeometryGeometryOf(mMainCable->getFirstPart()))
            g->setTemporaryDisabledStatus(ZkCollisionGeometry::kDisabled);
}

void ZkCableProperties::setFluidInteractionDragCoeff(double c)
{
    // Validated here so that the warning names this setter; setFluidInteraction checks the value
    // again and keeps the other two settings.
    if (acceptValue("setFluidInteractionDragCoeff", "drag coefficient", c, false))
        setFluidInteraction(mFluidEnabled, c, mBuoyancyScale);
}

void ZkCableProperties::setFluidInteractionBuoyancyScale(double s)
{
    if (acceptValue("setFluidInteractionBuoyancyScale", "buoyancy scale", s, false))
        setFluidInteraction(mFluidEnabled, mDragCoefficient, s);
}

void ZkCableProperties::setFluidInteraction(bool enabled, double dragCoefficient, double buoyancyScale)
{
    // The values reach every part's fluid record, whose forces they scale: a
    // value that is not a finite, non-negative number is never stored.
    if (!acceptValue("setFluidInteraction", "drag coefficient", dragCoefficient, false) ||
        !acceptValue("setFluidInteraction", "buoyancy scale", buoyancyScale, false))
        return;
    mFluidEnabled = enabled;
    mDragCoefficient = dragCoefficient;
    mBuoyancyScale = buoyancyScale;
    // Example: enabling with a drag of 0 and a buoyancy scale of 0 stores both values but leaves
    // the flag false. With a drag of 0 and a buoyancy scale of 1, fluid interaction stays on.
    if (enabled && !(dragCoefficient > 0) && !(buoyancyScale > 0)) {
        ZkWarning(0, "ZkCableProperties::setFluidInteraction: enabling fluid interaction requires positive drag "
                     "and buoyancy scale.\n");
        mFluidEnabled = false;
    }
    // The loop starts at 1.
    const ZkFluidInteractionForceFn segment = cableSegmentFluidForceFn();
    // Part 0 is the fixed start of the cable: it is left as it is.
    for (int i = 1; i < mPoolMaxSize; ++i) {
        ZkCollisionGeometry *g = cableGeometryGeometryOf(getPartFromAssembly(i));
        if (!g)
            continue;
        if (!mFluidEnabled) {
            g->setFluidInteractionForceFn(nullptr);
            continue;
        }
        // A composite gets the default function for itself and the segment function for each of
        // its capsule children. A geometry that is neither a composite, a capsule nor a sphere
        // keeps its function but still receives the settings.
        if (g->isOfExactClassType(ZkCompositeCollisionGeometry::getStaticClassType())) {
            ZkCompositeCollisionGeometry *cg = static_cast<ZkCompositeCollisionGeometry *>(g);
            cg->setDefaultFluidInteractionForceFn();
            for (int k = 0; k < cg->getCollisionGeometryCount(); ++k)
                cg->getCollisionGeometry(k)->setFluidInteractionForceFn(segment);
        } else if (g->getGeometry() && g->getGeometry()->isOfExactClassType(ZkCapsule::getStaticClassType())) {
            g->setFluidInteractionForceFn(segment);
        } else if (g->getGeometry() && g->getGeometry()->isOfExactClassType(ZkSphere::getStaticClassType())) {
            g->setDefaultFluidInteractionForceFn();
        }
        giveFluidSettings(g);
    }
    // The spares follow the same setting, so a capsule taken later matches the composite parts
    // already built.
    for (ZkCollisionGeometry *g : mCompositeCapsules) {
        if (mFluidEnabled) {
            g->setFluidInteractionForceFn(segment);
            giveFluidSettings(g);
        } else {
            g->setFluidInteractionForceFn(nullptr);
        }
    }
}

void ZkCableProperties::setMaterial(ZkMaterial *material)
{
    // The material is stored even when there is no geometry, so geometries created later start
    // with it.
    mMaterial = material;
    if (mGeometryType == kGeometryNone)
        return;
    for (int i = 0; i < mPoolMaxSize; ++i)
        if (ZkCollisionGeometry *g = cableGeometryGeometryOf(getPartFromAssembly(i)))
            g->setMaterial(material);
}

void ZkCableProperties::setMaterial(const char *name)
{
    // A null name skips the lookup and is treated as unknown; the warning then prints "(null)".
    ZkMaterial *m = name ? ZkFrame::instance()->getMaterialTable()->getMaterial(name) : nullptr;
    if (!m)
        ZkWarning(0, "ZkCableProperties::setMaterial: unknown material '%s'; the table's material 0 is used.\n",
                  name ? name : "(null)");
    setMaterial(m);
}

const char *ZkCableProperties::getMaterial() const
{
    if (mMaterial)
        return mMaterial->getName();
    ZkMaterial *m = ZkFrame::instance()->getMaterialTable()->getMaterial(0);
    // If the table has no material 0, an empty name is returned rather than null.
    return m ? m->getName() : "";
}

void ZkCableProperties::setCompositeRequestID(int id)
{
    if (id == mCompositeRequestID)
        return;
    mCompositeRequestID = id;
    // Only composite geometries carry the request id. For any other type, the value is just stored
    // for a later switch to composite.
    if (mGeometryType != kGeometryComposite)
        return;
    for (int i = 0; i < mPoolMaxSize; ++i)
        if (ZkCollisionGeometry *g = cableGeometryGeometryOf(getPartFromAssembly(i)))
            g->setRequestID(id);
}

} // namespace Zk
