// The part's mass properties: the own record, its automatic update from the
// collision geometries, the setters and getters, and how a record reaches
// the body.

#include <cmath>
#include <cstring>

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "kcd/src/util/kcdcompositegeometry.h"
#include "api/constraints/zkconstraint.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtutils.h"

namespace Zk {

namespace {

// True only when each of the n values is finite, so NaN and infinities are caught; n of 0 gives
// true.
bool finiteAll(const ZkReal *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

// ---- Merge-consistent changes of the own record ----

void ZkPart::beginOwnMassChange()
{
    // A merged part takes its own contribution out of the tree (placed by
    // the identity in its own node, not applied).
    if (mMergeData && (mMergeData->parent || mMergeData->firstChild))
        removeMergedMass(mMergeData, *mMassProperties, ZkTransform(), false);
}

// Closes the bracket opened by beginOwnMassChange: a merged part adds its edited own record back
// into its node and the root applies the tree's record to its body, while an unmerged part applies
// the record directly. The removal in begin runs with apply false, so the body sees only the
// result after the edit.
void ZkPart::endOwnMassChange()
{
    if (mMergeData && (mMergeData->parent || mMergeData->firstChild))
        addMergedMass(mMergeData, *mMassProperties, ZkTransform(), true);
    else
        _applyMassProperties(*mMassProperties);
}

// ---- Automatic update ----

void ZkPart::_updateMass()
{
    // Nothing to recompute without geometry, or when mass, centre of mass and inertia are all
    // locked.
    if (getCollisionGeometryCount() == 0 || (mLockMass && mLockCOM && mLockInertia))
        return;
    // Only geometries flagged for mass that have a collision model contribute.
    ZkArray<LokcModel *> models;
    const ZkArray<ZkCollisionGeometry *> &geometries = _getGeometries();
    for (size_t i = 0; i < geometries.size(); ++i)
        if ((geometries[i]->getInternalFlag() & ZkCollisionGeometry::sUseInMassBit) && geometries[i]->getLokcModel())
            models.push_back(geometries[i]->getLokcModel());
    if (models.empty())
        return;
    ZkTransform comTM;
    KaReal I[9], volume = 0, mass = 0;
    // On failure the record is left as it was.
    if (!LokcModelArrayGetMassProperties(models.data(), static_cast<int>(models.size()), comTM.data(), I, &volume,
                                         &mass))
        return;
    if (volume == 0) {
        ZkWarning(0, "ZkPart::_updateMass(): Part %s has 0 volume, mass properties can't be updated.\n", getName());
        return;
    }
    // An unbounded shape (a plane) or a density of 0 gives nothing a body can
    // carry.
    if (!std::isfinite(volume) || !(mass > 0) || !std::isfinite(mass) || !finiteAll(I, 9) ||
        !finiteAll(comTM.data(), 16)) {
        ZkWarning(0, "ZkPart::_updateMass(): Part %s, the geometries give no finite positive mass, mass properties "
                     "can't be updated.\n",
                  getName());
        return;
    }
    // Views the flat row-major array of nine as a 3x3 tensor.
    const ZkReal (*tensor)[3] = reinterpret_cast<const ZkReal(*)[3]>(I);
    beginOwnMassChange();
    ZkMassProperties &own = *mMassProperties;
    // Read before any change, for the rescaling in the locked cases.
    const ZkReal oldMass = own.getMass();
    // Nothing locked: the geometry tensor is scaled by the computed mass, so it is taken per unit
    // of mass.
    if (!mLockMass && !mLockInertia) {
        own.setInertiaTensorLocal(tensor);
        own.setMass(mass);
        own.scaleInertiaTensor(mass);
        own.makeValidInertiaTensor();
    } else if (mLockInertia && !mLockMass) {
        if (oldMass > 0)
            own.scaleInertiaTensor(mass / oldMass);
        own.setMass(mass);
    } else if (mLockMass && !mLockInertia) {
        own.setInertiaTensorLocal(tensor);
        if (oldMass > 0)
            own.scaleInertiaTensor(oldMass);
        own.makeValidInertiaTensor();
    }
    // Both mass and inertia locked still lets this run, so only the centre of mass then changes;
    // the geometries' centre-of-mass offsets follow it.
    if (!mLockCOM) {
        own.setCOMTransformLocal(reinterpret_cast<const ZkReal(*)[4]>(comTM.data()));
        _updateCollisionGeometryCOMOffset();
    }
    endOwnMassChange();
}

// Warns only for a dynamic part with geometries, none of them flagged for mass; silent in every
// other case.
void ZkPart::_warnNoGeometryForMass(const char *method) const
{
    if (getControl() != kControlDynamic || getCollisionGeometryCount() == 0 || !mMassProperties)
        return;
    const ZkArray<ZkCollisionGeometry *> &geometries = _getGeometries();
    for (size_t i = 0; i < geometries.size(); ++i)
        if (geometries[i]->getInternalFlag() & ZkCollisionGeometry::sUseInMassBit)
            return;
    ZkWarning(0, "%s: Part %s is dynamic but none of its geometries counts for its mass (density 0); it keeps its "
                 "mass of %g kg.\n",
              method, getName(), mMassProperties->getMass());
}

// ---- Applying a record to the body ----

void ZkPart::_applyMassProperties(const ZkMassProperties &mp)
{
    // Mass first, then inertia, then the centre-of-mass frame, which also re-expresses disabled
    // constraint attachments.
    _applyMass(mp);
    _applyInertia(mp);
    _applyCOMRelativeTM(mp);
}

void ZkPart::_applyMass(const ZkMassProperties &mp)
{
    // Zero, negative and NaN masses stop here; without a body the check still runs but nothing is
    // set.
    if (!(mp.getMass() > 0)) {
        ZkFatalError(0, "ZkPart::_applyMass: Can't set mass to <= 0\n");
        return;
    }
    if (mBody)
        KdtBodySetMass(mBody, mp.getMass());
}

void ZkPart::_applyInertia(const ZkMassProperties &mp)
{
    if (!mBody)
        return;
    // The toolkit takes the tensor as a flat row-major array of nine.
    KaMatrix3 I;
    const ZkReal (&local)[3][3] = mp.getInertiaTensorLocal();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            I[3 * r + c] = local[r][c];
    KdtBodySetInertiaTensor(mBody, I);
}

void ZkPart::_applyCOMRelativeTM(const ZkMassProperties &mp)
{
    const ZkTransform &com = mp.getCOMTransformLocal();
    // The body is touched only when it exists and the part is in a universe or is a merge root.
    if (mBody && (getUniverse() || isMergeRoot())) {
        // The toolkit moves the attachments of the constraints running on
        // the body; those that are not (disabled, out of the universe, or
        // the part outside one) are re-expressed here, once each, against
        // the body's centre of mass before it moves.
        if (isMergeRoot() && !mMergeData) {
            // A part merged with nothing: its own constraints, each once,
            // walked in place (a cable changes its parts' masses every step
            // and must not allocate doing so).
            for (int i = 0; i < getConstraintCount(); ++i) {
                // Earlier entries are scanned instead of collecting into a set, so nothing is
                // allocated; a constraint listed twice is adapted once, since a second pass would
                // shift its attachment again.
                ZkConstraint *c = getConstraint(i);
                bool listed = false;
                for (int k = 0; k < i && !listed; ++k)
                    listed = getConstraint(k) == c;
                LokdConstraintID record = c ? c->getLokConstraint() : nullptr;
                if (!listed && record && !KdtConstraintIsEnabled(record))
                    _adaptConstraintAttachmentPosition(c, com);
            }
        } else if (isMergeRoot()) {
            // A root with a merge tree adapts the constraints of every part in the tree, each
            // listed once.
            ZkArray<ZkConstraint *> constraints;
            collectMergedConstraints(constraints);
            for (size_t i = 0; i < constraints.size(); ++i) {
                LokdConstraintID record = constraints[i]->getLokConstraint();
                if (record && !KdtConstraintIsEnabled(record))
                    _adaptConstraintAttachmentPosition(constraints[i], com);
            }
        }
        // Set after the adaptation above, which reads the old centre of mass from the body.
        KdtBodySetCenterOfMassRelativeTransform(mBody, com.data());
        // Outside a universe the body's derived centre-of-mass transform is recomputed here.
        if (!getUniverse())
            KdtBodyUpdateCOMTransform(mBody);
    }
    // The geometry offsets follow the part's own record, not mp, which for a merge root is the
    // merged record.
    _updateCollisionGeometryCOMOffset();
}

void ZkPart::_updateCollisionGeometryCOMOffset()
{
    // Without an own record there is no offset to give the geometries.
    if (!mMassProperties)
        return;
    const ZkVector3 &com = mMassProperties->getCOMPositionLocal();
    const ZkArray<ZkCollisionGeometry *> &geometries = _getGeometries();
    for (size_t i = 0; i < geometries.size(); ++i)
        if (LokcModel *m = geometries[i]->getLokcModel())
            LokcModelSetCOMOffset(m, com.data());
}

// ---- Setters ----

void ZkPart::setMass(ZkReal m)
{
    // Non-dynamic parts are refused through checkDynamicControl.
    if (!checkDynamicControl("ZkPart::setMass(): Part %s is not Dynamic.\n"))
        return;
    // NaN and infinity are refused along with zero and negative masses.
    if (!(m > 0) || !std::isfinite(m)) {
        ZkAssert(false, "ZkPart::setMass: mass must be larger than 0.\n");
        return;
    }
    ZkMassProperties &own = *mMassProperties;
    // An equal mass changes nothing but still sets the lock below.
    if (m != own.getMass()) {
        const ZkReal identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        // From zero the unit tensor is scaled by m (m = 4 gives diag 4, 4, 4); otherwise the
        // tensor scales by m / old (old 2, new 6 gives times 3). The check runs before
        // beginOwnMassChange, so a refusal leaves the tree untouched.
        const bool fromNothing = own.getMass() == 0;
        if (!ZkMassProperties::isInvertibleInertiaTensor(fromNothing ? identity : own.getInertiaTensorLocal(),
                                                         fromNothing ? m : m / own.getMass())) {
            ZkWarning(0, "ZkPart::setMass: mass %g gives an inertia the dynamics cannot invert; nothing changed.\n",
                      m);
            return;
        }
        beginOwnMassChange();
        ZkReal current = own.getMass();
        if (current == 0) {
            own.setInertiaTensorLocal(identity);
            current = 1;
        }
        own.scaleInertiaTensor(m / current);
        own.setMass(m);
        endOwnMassChange();
    }
    // Locked even when unchanged, so a later automatic update keeps this mass.
    mLockMass = true;
}

void ZkPart::setMassAndInertia(ZkReal m, const ZkReal I[3][3])
{
    if (!checkDynamicControl("ZkPart::setMassAndInertia(): Part %s is not Dynamic.\n"))
        return;
    if (!(m > 0) || !std::isfinite(m)) {
        ZkFatalError(0, "ZkPart::setMassAndInertia: Can't set mass to <= 0\n");
        return;
    }
    // The diagonal must be positive, every entry finite and the tensor invertible at unit scale.
    if (!(I[0][0] > 0) || !(I[1][1] > 0) || !(I[2][2] > 0) || !finiteAll(&I[0][0], 9) ||
        !ZkMassProperties::isInvertibleInertiaTensor(I, 1)) {
        ZkFatalError(0, "ZkPart::setMassAndInertia: Can't set inertia tensor with 0 or negative value on the "
                        "diagonal\n");
        return;
    }
    // Only the mass and inertia reach the body; the centre-of-mass frame is not reapplied.
    mLockMass = true;
    mLockInertia = true;
    mMassProperties->setMass(m);
    mMassProperties->setInertiaTensorLocal(I);
    _applyMass(*mMassProperties);
    _applyInertia(*mMassProperties);
}

// Copies the whole record and applies it, with no control check and no change to the locks.
void ZkPart::setMassProperties(const ZkMassProperties &mp)
{
    if (!mMassProperties)
        return;
    mMassProperties->copy(mp);
    _applyMassProperties(*mMassProperties);
}

const ZkMassProperties &ZkPart::getMassProperties() const
{
    // Without an own record a shared default record is returned.
    if (mMassProperties)
        return *mMassProperties;
    static const ZkMassProperties sEmpty;
    return sEmpty;
}

const ZkMassProperties *ZkPart::getMergedMassProperties() const
{
    // A part in any merge node gets its subtree's merged record; otherwise its own, which may be
    // null.
    return mMergeData ? &mMergeData->mergedMassProperties : mMassProperties;
}

// Both parts must be dynamic; the record and all three lock flags are copied.
void ZkPart::setMassFromPart(const ZkPart *other)
{
    if (!other || getControl() != kControlDynamic || other->getControl() != kControlDynamic) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkPart::setMassFromPart(): Part %s is not dynamic.\n", getName());
#endif
        return;
    }
    // Copying from itself is a no-op.
    if (other == this)
        return;
    beginOwnMassChange();
    mMassProperties->copy(other->getMassProperties());
    mLockMass = other->mLockMass;
    mLockCOM = other->mLockCOM;
    mLockInertia = other->mLockInertia;
    _updateCollisionGeometryCOMOffset();
    endOwnMassChange();
}

void ZkPart::setMassPropertiesFromGeometry(ZkCollisionGeometry *cg)
{
    if (!checkDynamicControl("ZkPart::setMassPropertiesFromGeometry(): Part %s is not Dynamic.\n") || !cg)
        return;
    ZkMassProperties computed(this);
    // The computed record must have positive mass; on success all three locks are set, so
    // automatic updates leave it alone.
    if (!cg->computeMassPropertiesFromDensity(&computed, nullptr) || !(computed.getMass() > 0)) {
        ZkWarning(0, "ZkPart::setMassPropertiesFromGeometry(): Part %s, the geometry gives no mass.\n", getName());
        return;
    }
    beginOwnMassChange();
    mMassProperties->copy(computed);
    mLockMass = mLockCOM = mLockInertia = true;
    _updateCollisionGeometryCOMOffset();
    endOwnMassChange();
}

void ZkPart::setInertiaAndCOMFromGeometry(ZkCollisionGeometry *cg)
{
    if (!checkDynamicControl("ZkPart::setInertiaAndCOMFromGeometry(): Part %s is not Dynamic.\n") || !cg)
        return;
    ZkReal m = 0, I[3][3], com[3];
    // The geometry's mass m only scales its tensor to the part's current mass: geometry 2 kg, part
    // 5 kg gives times 2.5. The mass itself stays and is not locked here.
    if (!cg->computeMassPropertiesFromDensity(&m, I, com, nullptr) || !(m > 0)) {
        ZkWarning(0, "ZkPart::setInertiaAndCOMFromGeometry(): Part %s, the geometry gives no mass.\n", getName());
        return;
    }
    mLockCOM = true;
    mLockInertia = true;
    beginOwnMassChange();
    ZkMassProperties &own = *mMassProperties;
    own.setInertiaTensorLocal(I);
    own.scaleInertiaTensor(own.getMass() / m);
    own.setCOMPositionLocal(com);
    _updateCollisionGeometryCOMOffset();
    endOwnMassChange();
}

void ZkPart::resetMassPropertiesFromCollisionGeometry()
{
    // Clears all locks and recomputes from the geometries; refused for a non-dynamic part or one
    // without geometry.
    if (getControl() != kControlDynamic || getCollisionGeometryCount() == 0) {
        ZkWarning(0, "ZkPart::resetMassPropertiesFromCollisionGeometry(): Part %s is not dynamic or has no collision "
                     "geometry.\n",
                  getName());
        return;
    }
    mLockMass = mLockCOM = mLockInertia = false;
    _updateMass();
}

// Only sets the flags; nothing is recomputed or applied.
void ZkPart::lockMassProperties() { mLockMass = mLockCOM = mLockInertia = true; }

void ZkPart::setLockMass(bool lock)
{
    // Locking keeps the current values; unlocking recomputes at once from the geometries.
    if (lock == mLockMass)
        return;
    mLockMass = lock;
    if (!lock)
        _updateMass();
}

void ZkPart::setLockCOM(bool lock)
{
    if (lock == mLockCOM)
        return;
    mLockCOM = lock;
    if (!lock)
        _updateMass();
}

void ZkPart::setLockInertia(bool lock)
{
    if (lock == mLockInertia)
        return;
    mLockInertia = lock;
    if (!lock)
        _updateMass();
}

void ZkPart::setCOMOffset(ZkReal x, ZkReal y, ZkReal z)
{
    // Packs the three coordinates and forwards.
    const ZkReal p[3] = {x, y, z};
    setCOMOffset(p);
}

void ZkPart::setCOMOffset(const ZkReal p[3])
{
    // Locks the centre of mass; the new frame is applied inside the bracket, and for a merged part
    // endOwnMassChange then applies the tree's record again.
    if (!checkDynamicControl("ZkPart::setCOMOffset(): Part is %s not Dynamic.\n"))
        return;
    if (!finiteAll(p, 3)) {
        ZkWarning(0, "ZkPart::setCOMOffset: Part %s, position is not finite, call ignored.\n", getName());
        return;
    }
    mLockCOM = true;
    beginOwnMassChange();
    mMassProperties->setCOMPositionLocal(p);
    _applyCOMRelativeTM(*mMassProperties);
    endOwnMassChange();
}

void ZkPart::setCOMPosition(const ZkReal p[3])
{
    if (!checkDynamicControl("ZkPart::setCOMPosition(): Part %s is not Dynamic.\n"))
        return;
    if (!finiteAll(p, 3)) {
        ZkWarning(0, "ZkPart::setCOMPosition: Part %s, position is not finite, call ignored.\n", getName());
        return;
    }
    // A world point, brought into the part's frame through its current transform.
    const ZkVector3 local = getTransform().inverseTransform(ZkVector3(p));
    setCOMOffset(local.data());
}

// ---- Getters ----

ZkReal ZkPart::getMass() const
{
    // Non-dynamic parts read 0, and the other getters leave their output untouched.
    if (!checkDynamicControl("ZkPart::getMass(): Part %s is not Dynamic.\n"))
        return 0;
    return mMassProperties->getMass();
}

void ZkPart::getInertiaLocal(ZkReal I[3][3]) const
{
    if (checkDynamicControl("ZkPart::getInertiaLocal(): Part %s is not Dynamic.\n"))
        mMassProperties->getInertiaTensorLocal(I);
}

void ZkPart::getInertiaAbsolute(ZkReal I[3][3]) const
{
    if (checkDynamicControl("ZkPart::getInertiaAbsolute(): Part %s is not Dynamic.\n"))
        mMassProperties->getInertiaTensorAbsolute(I);
}

void ZkPart::getOrthogonalInertia(ZkReal I[3][3], ZkReal tm[4][4]) const
{
    if (checkDynamicControl("ZkPart::getOrthogonalInertia(): Part %s is not Dynamic.\n"))
        mMassProperties->getOrthogonalInertiaTensor(I, tm);
}

void ZkPart::getCOMOffset(ZkReal out[3]) const
{
    if (checkDynamicControl("ZkPart::getCOMOffset(): Part %s is not Dynamic.\n"))
        mMassProperties->getCOMPositionLocal(out);
}

void ZkPart::getCOMPosition(ZkReal out[3]) const
{
    if (checkDynamicControl("ZkPart::getCOMPosition(): Part %s is not Dynamic.\n"))
        mMassProperties->getCOMPositionAbsolute(out);
}

bool ZkPart::getMassPropertiesLocal(ZkReal *mass, ZkReal I[3][3], ZkReal com[3]) const
{
    ZkWarnDeprecated("ZkPart::getMassPropertiesLocal", "getMassProperties");
    // The centre of mass is written even for a non-dynamic part, from getMassProperties, which can
    // be the default record; mass and tensor only when dynamic.
    getMassProperties().getCOMPositionLocal(com);
    if (getControl() != kControlDynamic) {
        ZkWarning(0, "ZkPart::getMassPropertiesLocal(): Part %s is not Dynamic.\n", getName());
        return false;
    }
    *mass = mMassProperties->getMass();
    mMassProperties->getInertiaTensorLocal(I);
    return true;
}

bool ZkPart::getMassPropertiesAbsolute(ZkReal *mass, ZkReal I[3][3], ZkReal com[3]) const
{
    ZkWarnDeprecated("ZkPart::getMassPropertiesAbsolute", "getMassProperties");
    // Same split as the local variant, in world coordinates.
    getMassProperties().getCOMPositionAbsolute(com);
    if (getControl() != kControlDynamic) {
        ZkWarning(0, "ZkPart::getMassPropertiesAbsolute(): Part %s is not Dynamic.\n", getName());
        return false;
    }
    *mass = mMassProperties->getMass();
    mMassProperties->getInertiaTensorAbsolute(I);
    return true;
}

// ---- Geometry with a given mass ----

ZkCollisionGeometry *ZkPart::addGeometryWithMass(ZkGeometry *shape, ZkMaterial *material,
                                                 const ZkReal relativeTM[4][4], ZkReal mass)
{
    // A non-dynamic part, or an invalid mass, gets an ordinary geometry of density 1.
    if (getControl() != kControlDynamic) {
        ZkWarning(0, "ZkPart::addGeometryWithMass(): Part %s is not dynamic, input mass ignored.\n", getName());
        return addGeometry(shape, material, relativeTM, 1);
    }
    if (!(mass > 0) || !std::isfinite(mass)) {
        ZkWarning(0, "ZkPart::addGeometryWithMass(): Part %s, mass %g must be positive and finite; density 1 used.\n",
                  getName(), mass);
        return addGeometry(shape, material, relativeTM, 1);
    }
    // A locked mass grows by the added mass.
    if (mLockMass)
        setMass(getMass() + mass);
    ZkCollisionGeometry *cg = new ZkCollisionGeometry(shape);
    if (!cg) {
        ZkWarning(0, "ZkPart::addGeometryWithMass: out of memory.\n");
        return nullptr;
    }
    if (relativeTM)
        cg->setRelativeTransform(relativeTM);
    // Density is mass over the model's volume: 2 kg on a volume of 0.5 gives 4; a zero, unbounded
    // or failed volume keeps 1.
    ZkReal density = 1;
    if (LokcModel *m = cg->getLokcModel()) {
        ZkTransform comTM;
        KaReal I[9], volume = 0, unused = 0;
        if (LokcModelArrayGetMassProperties(&m, 1, comTM.data(), I, &volume, &unused) && volume > 0 &&
            std::isfinite(volume))
            density = mass / volume;
        cg->setRelativeDensity(density);
    }
    cg->setMaterial(material);
    addCollisionGeometry(cg);
    return cg;
}

} // namespace Zk
