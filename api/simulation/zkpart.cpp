#include "api/simulation/zkpart.h"

#include <cmath>
#include <cstring>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/data/zkpointeeaccess.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtworld.h"

namespace Zk {

bool ZkPart::sAutoFastMoving = false;

namespace {

std::string partName(ZkPart *part) { return part->getName(); }
ZkEntity *partEntity(ZkPart *part) { return part; }

// The data fields name and unwrap part pointers through the part class; the
// functions are installed with the first part.
void installPartPointees()
{
    static const bool sInstalled = (ZkData::setPointeeNameFunction(static_cast<ZkData::PartNameFunction>(partName)),
                                    ZkData::setPartEntityFunction(partEntity), true);
    (void)sInstalled;
}

bool partFinite3(const ZkReal v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool finiteMatrix(const ZkReal *m, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

// The determinant of the rotation rows of tm, r0 · (r1 × r2): 1 for a
// rotation, 0 for one scaled by 0, -1 for one scaled by -1 (a reflection).
ZkReal rotationDeterminant(const ZkReal tm[4][4])
{
    return tm[0][0] * (tm[1][1] * tm[2][2] - tm[1][2] * tm[2][1]) -
           tm[0][1] * (tm[1][0] * tm[2][2] - tm[1][2] * tm[2][0]) +
           tm[0][2] * (tm[1][0] * tm[2][1] - tm[1][1] * tm[2][0]);
}

// A part's transform is rigid: a rotation block that is degenerate or a
// reflection would turn its inertia and contacts inside out. The bounds are
// wide, so that a rotation rounded by the host passes; the debug
// configuration's toolkit still warns about any that is not orthonormal.
bool acceptedRotation(const ZkReal tm[4][4], const char *name)
{
    const ZkReal det = rotationDeterminant(tm);
    if (det > 0.5 && det < 2.0)
        return true;
    ZkWarning(0, "ZkPart::setTransform: Part %s, the rotation is degenerate or a reflection (determinant %g), call "
                 "ignored.\n", name, det);
    return false;
}

// Whether a equals b entry by entry within the relative tolerance 1e-14
// over the rotation rows and the translation (column 3 ignored).
bool sameTransform(const ZkReal *cur, const ZkReal *tm)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            const ZkReal a = cur[4 * r + c], b = tm[4 * r + c];
            if (std::fabs(a) < 1e-14) {
                if (!(std::fabs(b) < 1e-14))
                    return false;
            } else if (!(std::fabs((b - a) / a) < 1e-14)) {
                return false;
            }
        }
    return true;
}

} // namespace

// ---- Merge data and attachment positions ----

ZkPartMergeData::ZkPartMergeData(ZkPart *owner) : part(owner), root(this), mergedMassProperties(owner)
{
    mergedMassProperties.copy(owner->getMassProperties());
}

ZkVector3 ZkPartAttachmentPosition::getAttachmentPosition() const
{
    if (!entity)
        return position;
    if (entity->isControlledByNode())
        entity->updateFromNode();
    return entity->getTransform().transform(position);
}

// ---- Life ----

ZkPart::ZkPart()
{
    _init();
    _setControlMember(kControlAnimated);
    _setInternalControl(kControlAnimated);
    setControl(kControlNode);
}

ZkPart::ZkPart(ZkReal mass)
{
    _init();
    _setControlMember(kControlAnimated);
    _setInternalControl(kControlAnimated);
    if (mass == 0) {
        setControl(kControlNode);
        return;
    }
    if (!(mass > 0) || !std::isfinite(mass)) {
        ZkWarning(0, "ZkPart::ZkPart: mass %g must be positive and finite; the part is node-driven.\n", mass);
        setControl(kControlNode);
        return;
    }
    // The part starts with the unit tensor times its mass: far from unit
    // scale its determinant overflows or vanishes and the body's inverse
    // inertia would be NaN.
    const ZkReal unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (!ZkMassProperties::isInvertibleInertiaTensor(unit, mass)) {
        ZkWarning(0, "ZkPart::ZkPart: mass %g gives an inertia the dynamics cannot invert; the part is node-driven.\n",
                  mass);
        setControl(kControlNode);
        return;
    }
    if (sAutoFastMoving)
        _setFastMovingMember(true);
    setControl(kControlDynamic);
    setMass(mass);
}

void ZkPart::_init()
{
    installPartPointees();
    mConstraints.clear();
    _setResponseIDMember(ZkUniverse::kResponsePart);
    ZkFrame *frame = ZkFrame::instance();
    mBody = frame ? KdtBodyCreateInPool(frame->getBodyPool()) : nullptr;
    if (mBody) {
        _setTransformPtr(reinterpret_cast<ZkTransform *>(KdtBodyGetTransformPtr(mBody)));
        KdtBodySetUserData(mBody, this);
    } else {
        // The part keeps its transform, geometries and mass record; nothing
        // that needs the body is done.
        ZkWarning(0, "ZkPart::ZkPart: the frame's body pool gave no body; the part has no dynamics.\n");
    }
    mMassProperties = new ZkMassProperties(this);
    if (!mMassProperties)
        ZkFatalError(0, "ZkPart::ZkPart: out of memory for the mass properties; the part stays node-driven.\n");
    setSolverGroup(0);
}

ZkPart::~ZkPart()
{
    // A part deleted while in its universe (the host's mistake) is reported
    // as the dynamics toolkit reports a body destroyed in its world, and
    // leaves its universe, with its contacts and its joints' records, before
    // it goes: nothing keeps the freed part.
    if (getUniverse()) {
#ifdef ZK_DEBUG
        ZkFatalError(3, "The body has to be remove from the world prior to deletion. \n");
#else
        ZkWarning(0, "The body has to be remove from the world prior to deletion. \n");
#endif
    }
    _leaveAssemblyBeforeDeletion();
    // A part deleted after the frame (host misuse the frame's leak report
    // names) has lost its body with the frame's pool: nothing touches it.
    ZkFrame *frame = ZkFrame::currentInstance();
    if (!frame)
        mBody = nullptr;
    lockMassProperties();
    setFrictionDirectionSubscriber(nullptr);
    if (mMergeData) {
        unMerge();
        delete mMergeData;
        mMergeData = nullptr;
    }
    _releaseConstraints();
    delete mMassProperties;
    mMassProperties = nullptr;
    _setControlMember(kControlNode);
    // The sensor's destructor detaches the geometries after this one: their
    // models and the entity stop reading the body before it goes.
    for (size_t i = 0; i < _getGeometries().size(); ++i)
        _getGeometries()[i]->_setLokdBody(nullptr);
    _resetTransformPtr(frame != nullptr);
    if (mBody) {
        KdtBodySetUserData(mBody, nullptr);
        KdtBodyDisable(mBody);
        KdtBodyDestroy(mBody, frame->getBodyPool());
        mBody = nullptr;
    }
    mConstraints.clear();
}

void ZkPart::setName(const char *name)
{
    ZkCollisionSensor::setName(name);
    if (mBody)
        mBody->name = getName();
}

// ---- Checks ----

bool ZkPart::checkDynamicControl(const char *warning) const
{
    if (getControl() == kControlDynamic)
        return true;
#ifdef ZK_DEBUG
    ZkWarning(0, warning, getName());
#else
    (void)warning;
#endif
    return false;
}

bool ZkPart::checkDynamicInternalControl(const char *warning) const
{
    if (getInternalControl() == kControlDynamic)
        return true;
#ifdef ZK_DEBUG
    ZkWarning(0, warning, getName());
#else
    (void)warning;
#endif
    return false;
}

// ---- Control ----

void ZkPart::setControl(EntityControlTypeEnum control)
{
    if (control == getControl())
        return;
    // A value outside 0-2 would leave the body in one state and the part
    // in another: it is refused before anything changes.
    if (control != kControlAnimated && control != kControlNode && control != kControlDynamic) {
        ZkWarning(1, "ZkPart::setControl: part %s case not handled\n", getName());
        return;
    }
    if (getUniverse() && getUniverse()->getStepping())
        ZkWarning(0, "ZkPart::setControl: cannot be called while stepping (check intersect subscribers).\n");
    if (!isMergeRoot()) {
        ZkWarning(0, "ZkPart::setControl: part must be separated from its parent prior to this call.\n");
        return;
    }
    resetDynamics();
    const bool frozen = isFrozen();
    if (frozen)
        freeze(false);
    _setControlMember(control);
    _setInternalControl(control);
    switch (control) {
    case kControlAnimated:
    case kControlNode:
        if (mBody) {
            KdtBodyKinematic(mBody);
            KdtBodyDisable(mBody);
        }
        break;
    case kControlDynamic:
        if (!mMassProperties) {
            // The constructor reported it: without its mass record the part
            // cannot be dynamic, and stays node-driven.
            ZkWarning(0, "ZkPart::setControl: part %s has no mass properties (out of memory); it stays "
                         "node-driven.\n",
                      getName());
            _setControlMember(kControlNode);
            _setInternalControl(kControlNode);
            if (mBody) {
                KdtBodyKinematic(mBody);
                KdtBodyDisable(mBody);
            }
            break;
        }
        if (mBody)
            KdtBodyMakeDynamic(mBody);
        if (mMassProperties->getMass() == 0) {
            const ZkReal identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            mMassProperties->setInertiaTensorLocal(identity);
            mMassProperties->setMass(1);
        }
        // The body takes the record first, so that it matches it also when
        // no geometry counts for mass.
        _applyMassProperties(*mMassProperties);
        if (getCollisionGeometryCount() > 0)
            _updateMass();
        _warnNoGeometryForMass("ZkPart::setControl");
        if (!frozen && isControlledByDynamics())
            wakeDynamics(true);
        break;
    }
    if (isControlledByDynamics() && sAutoFastMoving)
        setFastMoving(true);
    if (frozen)
        freeze(true);
}

void ZkPart::freeze(bool frozen)
{
    ZkUniverse *u = getUniverse();
    if (u && u->getStepping())
        ZkWarning(0, "ZkPart::freeze: cannot be called while stepping (check intersect subscribers).\n");
    if (frozen == isFrozen())
        return;
    if (getMergeParent()) {
        ZkWarning(0, "ZkPart::freeze: part with name \"%s\" must be separated from its parent prior to this call.\n",
                  getName());
        return;
    }
    ZkCollisionSensor::freeze(frozen);
    if (!u || !mBody)
        return;
    if (frozen) {
        KdtBodyFreeze(mBody);
    } else {
        KdtBodyUnFreeze(mBody);
        if (isControlledByDynamics())
            wakeDynamics(true);
    }
}

void ZkPart::wakeDynamics(bool wake)
{
    if (!isMergeRoot()) {
        getMergeRoot()->wakeDynamics(wake);
        return;
    }
    if (!mBody)
        return;
    switch (getInternalControl()) {
    case kControlDynamic:
        if (wake) {
            if (!KdtBodyIsEnabled(mBody))
                KdtBodyEnable(mBody);
        } else {
            if (getUniverse())
                _updateSpace();
            KdtBodyDisable(mBody);
        }
        break;
    case kControlAnimated:
    case kControlNode: KdtBodyWakeUp(mBody); break;
    default: break;
    }
}

bool ZkPart::isDynamicsAwake() const { return isControlledByDynamics() && mBody && KdtBodyIsEnabled(mBody); }

void ZkPart::resetDynamics()
{
    if (mBody)
        KdtBodyResetDynamics(mBody);
}

void ZkPart::setEnabledSteps(int steps)
{
    if (mBody && isControlledByDynamics())
        KdtBodySetEnabledTime(mBody, steps);
}

int ZkPart::getEnabledSteps() const { return mBody ? KdtBodyGetEnabledTime(mBody) : 0; }

bool ZkPart::isMoving() const { return mBody && KdtBodyIsMoving(mBody); }

// ---- Transforms ----

void ZkPart::setTransform(const ZkReal tm[4][4])
{
    if (!finiteMatrix(&tm[0][0], 16)) {
        ZkWarning(0, "ZkPart::setTransform: Part %s, transform is not finite, call ignored.\n", getName());
        return;
    }
    if (!acceptedRotation(tm, getName()))
        return;
    ZkTransform target;
    target.set(tm);
    if (!mBody) {
        ZkCollisionSensor::setTransform(tm);
        return;
    }
    if (getControl() != kControlNode) {
        if (sameTransform(KdtBodyGetTransformPtr(mBody), target.data())) {
            _setCommandedTransform(target);
            return;
        }
    } else {
        const ZkTransform &commanded = _getCommandedTransform();
        bool same = true;
        for (int r = 0; r < 4 && same; ++r)
            for (int c = 0; c < 3; ++c)
                if (commanded[r][c] != target[r][c]) {
                    same = false;
                    break;
                }
        if (same)
            return;
    }
    if (isFrozen()) {
        // Placed once: the models are re-sorted at the new place and stay
        // out of the space's updates; the body stays frozen.
        ZkCollisionSensor::freeze(false);
        KdtBodySetTransform(mBody, target.data());
        ZkCollisionSensor::freeze(true);
    } else {
        KdtBodySetTransform(mBody, target.data());
        updateTransform();
        wakeDynamics(true);
        setEnabledSteps(0);
    }
    _setCommandedTransform(target);
}

void ZkPart::setTransform(const ZkReal tm[4][4], ZkReal dt)
{
    if (dt == 0 || isFrozen() || !getUniverse() || !mBody) {
#ifdef ZK_DEBUG
        if (isFrozen())
            ZkInfo(0, "ZkPart::setTransform(tm, dt): This method should not be called if the part is frozen. \n. "
                      "Please think to use setTransform(tm) in that case.\n");
#endif
        setTransform(tm);
        return;
    }
    if (!finiteMatrix(&tm[0][0], 16) || !std::isfinite(dt)) {
        ZkWarning(0, "ZkPart::setTransform: Part %s, transform or time step is not finite, call ignored.\n",
                  getName());
        return;
    }
    if (!acceptedRotation(tm, getName()))
        return;
    _setCommandedTransform(getTransform());
    KdtBodyMoveTo(mBody, &tm[0][0], dt);
    updateTransform();
}

void ZkPart::setPositionKinematic(const ZkReal pos[3], ZkReal dt)
{
    ZkTransform tm = getTransform();
    tm.setTranslation(pos[0], pos[1], pos[2]);
    setTransform(asMatrix(tm), dt);
}

// ---- Geometries ----

void ZkPart::addCollisionGeometry(ZkCollisionGeometry *cg)
{
    if (!cg) {
        ZkFatalError(0, "ZkCollisionSensor::addCollisionGeometry: Can't add NULL geometry\n");
        return;
    }
    if (cg->getEntity() == this)
        return;
    // The sensor's add binds the model to the body (_setEntity) before the
    // model enters the space, so that it enters at the body's place.
    ZkCollisionSensor::addCollisionGeometry(cg);
    if (cg->getEntity() != this)
        return;
    LokcModel *m = cg->getLokcModel();
    if (m)
        LokcModelSetResponseID(m, ZkUniverse::kResponsePart);
    if (getControl() == kControlDynamic && (cg->getInternalFlag() & ZkCollisionGeometry::sUseInMassBit))
        _updateMass();
    else
        _warnNoGeometryForMass("ZkPart::addCollisionGeometry");
    // In a universe, the new geometry and the part's earlier ones are already
    // kept from colliding: the sensor's add has disabled their space pairs (a
    // sensor never collides with itself). The universe's pair control
    // (disablePairIntersect) is left out here on purpose: it refuses two
    // geometries of one entity and would change nothing.
    if (m && mMassProperties) {
        const ZkVector3 &com = mMassProperties->getCOMPositionLocal();
        LokcModelSetCOMOffset(m, com.data());
    }
}

bool ZkPart::removeCollisionGeometry(int index)
{
    ZkCollisionGeometry *cg = getCollisionGeometry(index);
    if (!cg)
        return false;
    const bool countedForMass = (cg->getInternalFlag() & ZkCollisionGeometry::sUseInMassBit) != 0;
    if (!ZkCollisionSensor::removeCollisionGeometry(index))
        return false;
    // _setEntity(null) has unbound the model from the body.
    if (getControl() == kControlDynamic && countedForMass)
        _updateMass();
    return true;
}

// ---- Velocities and accelerations ----

void ZkPart::setLinearVelocity(ZkReal x, ZkReal y, ZkReal z)
{
    if (mBody)
        KdtBodySetLinearVelocity(mBody, x, y, z);
}

void ZkPart::setLinearVelocity(const ZkReal v[3]) { setLinearVelocity(v[0], v[1], v[2]); }

void ZkPart::setAngularVelocity(ZkReal x, ZkReal y, ZkReal z)
{
    if (mBody)
        KdtBodySetAngularVelocity(mBody, x, y, z);
}

void ZkPart::setAngularVelocity(const ZkReal w[3]) { setAngularVelocity(w[0], w[1], w[2]); }

void ZkPart::getLinearVelocity(ZkReal out[3]) const
{
    if (mBody)
        KdtBodyGetLinearVelocity(mBody, out);
    else
        out[0] = out[1] = out[2] = 0;
}

void ZkPart::getLinearVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const
{
    ZkReal v[3];
    getLinearVelocity(v);
    *x = v[0];
    *y = v[1];
    *z = v[2];
}

void ZkPart::getAngularVelocity(ZkReal out[3]) const
{
    if (mBody)
        KdtBodyGetAngularVelocity(mBody, out);
    else
        out[0] = out[1] = out[2] = 0;
}

void ZkPart::getAngularVelocity(ZkReal *x, ZkReal *y, ZkReal *z) const
{
    ZkReal w[3];
    getAngularVelocity(w);
    *x = w[0];
    *y = w[1];
    *z = w[2];
}

ZkReal *ZkPart::getLinearVelocityPtr() { return mBody ? KdtBodyGetLinearVelocityPtr(mBody) : nullptr; }

ZkReal *ZkPart::getAngularVelocityPtr() { return mBody ? KdtBodyGetAngularVelocityPtr(mBody) : nullptr; }

void ZkPart::getVelocityPointers(ZkReal **linear, ZkReal **angular)
{
    *linear = getLinearVelocityPtr();
    *angular = getAngularVelocityPtr();
}

void ZkPart::getVelocityAtPoint(const ZkReal p[3], ZkReal out[3]) const
{
    if (mBody)
        KdtBodyGetVelocityAtPoint(mBody, p, out);
}

ZkReal ZkPart::getLinearVelocityDamping() const { return mBody ? KdtBodyGetLinearVelocityDamping(mBody) : 0; }

void ZkPart::setLinearVelocityDamping(ZkReal damping)
{
    // The solver adds h × damping to the mass (inertia): a negative value
    // takes mass away and feeds energy in.
    if (!std::isfinite(damping) || damping < 0) {
        ZkWarning(0, "ZkPart::setLinearVelocityDamping: damping %g must be finite and not negative; nothing changed.\n",
                  damping);
        return;
    }
    if (mBody)
        KdtBodySetLinearVelocityDamping(mBody, damping);
}

ZkReal ZkPart::getAngularVelocityDamping() const { return mBody ? KdtBodyGetAngularVelocityDamping(mBody) : 0; }

void ZkPart::setAngularVelocityDamping(ZkReal damping)
{
    // The solver adds h × damping to the mass (inertia): a negative value
    // takes mass away and feeds energy in.
    if (!std::isfinite(damping) || damping < 0) {
        ZkWarning(0, "ZkPart::setAngularVelocityDamping: damping %g must be finite and not negative; nothing changed.\n",
                  damping);
        return;
    }
    if (mBody)
        KdtBodySetAngularVelocityDamping(mBody, damping);
}

LokdBody *&ZkPart::getRootLokdBody() { return mBody ? mBody->node_data.mergeRoot : mNoBody; }

void ZkPart::getLinearAcceleration(ZkReal out[3]) const
{
    if (!mBody)
        return;
    LokdBody *root = mBody->node_data.mergeRoot ? mBody->node_data.mergeRoot : mBody;
    if (root == mBody)
        KdtBodyGetLinearAcceleration(mBody, out);
    else
        KdtBodyGetAccelerationAtPoint(root, getTransform().getTranslation().data(), out);
}

void ZkPart::getAngularAcceleration(ZkReal out[3]) const
{
    if (mBody)
        KdtBodyGetAngularAcceleration(mBody->node_data.mergeRoot ? mBody->node_data.mergeRoot : mBody, out);
}

void ZkPart::getAccelerationAtPoint(const ZkReal p[3], ZkReal out[3]) const
{
    if (mBody)
        KdtBodyGetAccelerationAtPoint(mBody->node_data.mergeRoot ? mBody->node_data.mergeRoot : mBody, p, out);
}

int ZkPart::getLastPartitionIndex() const
{
    return mBody ? KdtBodyGetLastPartitionIndex(mBody->node_data.mergeRoot ? mBody->node_data.mergeRoot : mBody) : -1;
}

// ---- Forces ----

void ZkPart::getForce(ZkReal out[3]) const
{
    if (mBody)
        KdtBodyGetForce(mBody, out);
}

void ZkPart::getTorque(ZkReal out[3]) const
{
    if (mBody)
        KdtBodyGetTorque(mBody, out);
}

void ZkPart::getLastForceAndTorque(ZkReal force[3], ZkReal torque[3]) const
{
    if (mBody)
        KdtBodyGetLastForces(mBody, force, torque);
}

ZkReal ZkPart::getKineticEnergy() const
{
    return mBody && isControlledByDynamics() ? KdtBodyGetKineticEnergy(mBody) : 0.0;
}

void ZkPart::getAngularMomentum(ZkReal out[3]) const
{
    if (!checkDynamicInternalControl("ZkPart::getAngularMomentum(): Part %s is not dynamic.\n") || !mBody)
        return;
    for (int i = 0; i < 3; ++i)
        out[i] = mBody->korBody.angularMomentum[i];
}

bool ZkPart::acceptsLoad(const char *operation, const ZkReal *value, const ZkReal *point) const
{
    if (getInternalControl() != kControlDynamic) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkPart::%s(): Part %s is not Dynamic.\n", operation, getName());
#endif
        return false;
    }
    if (!partFinite3(value) || (point && !partFinite3(point))) {
        ZkWarning(0, "ZkPart::%s: argument is not finite, call ignored.\n", operation);
        return false;
    }
    return mBody != nullptr;
}

void ZkPart::addForce(const ZkReal f[3])
{
    if (!acceptsLoad("addForce", f, nullptr))
        return;
    if (!isMergeRoot()) {
        getMergeRoot()->addForceAtPosition(f, getTransform().getTranslation().data());
        return;
    }
    wakeDynamics(true);
    KdtBodyAddForce(mBody, f[0], f[1], f[2]);
}

void ZkPart::addForceAtPosition(const ZkReal f[3], const ZkReal p[3])
{
    if (!acceptsLoad("addForceAtPosition", f, p))
        return;
    if (!isMergeRoot()) {
        getMergeRoot()->addForceAtPosition(f, p);
        return;
    }
    wakeDynamics(true);
    KdtBodyAddForceAtPosition(mBody, f[0], f[1], f[2], p[0], p[1], p[2]);
}

void ZkPart::addForceAtLocalPosition(const ZkReal f[3], const ZkReal p[3])
{
    if (!acceptsLoad("addForceAtLocalPosition", f, p))
        return;
    if (!isMergeRoot()) {
        const ZkVector3 world = getTransform().transform(ZkVector3(p));
        getMergeRoot()->addForceAtPosition(f, world.data());
        return;
    }
    wakeDynamics(true);
    KdtBodyAddForceAtLocalPosition(mBody, f[0], f[1], f[2], p[0], p[1], p[2]);
}

void ZkPart::addTorque(const ZkReal t[3])
{
    if (!acceptsLoad("addTorque", t, nullptr))
        return;
    if (!isMergeRoot()) {
        getMergeRoot()->addTorque(t);
        return;
    }
    wakeDynamics(true);
    KdtBodyAddTorque(mBody, t[0], t[1], t[2]);
}

void ZkPart::addImpulse(const ZkReal j[3])
{
    if (!acceptsLoad("addImpulse", j, nullptr))
        return;
    if (!isMergeRoot()) {
        getMergeRoot()->addImpulseAtPosition(j, getTransform().getTranslation().data());
        return;
    }
    wakeDynamics(true);
    KdtBodyAddImpulse(mBody, j[0], j[1], j[2]);
}

void ZkPart::addImpulseAtPosition(const ZkReal j[3], const ZkReal p[3])
{
    if (!acceptsLoad("addImpulseAtPosition", j, p))
        return;
    if (!isMergeRoot()) {
        getMergeRoot()->addImpulseAtPosition(j, p);
        return;
    }
    wakeDynamics(true);
    KdtBodyAddImpulseAtPosition(mBody, j[0], j[1], j[2], p[0], p[1], p[2]);
}

// ---- Universe ----

void ZkPart::_addToUniverse(ZkUniverse *u)
{
    if (!u) {
        ZkFatalError(0, "ZkPart::_addToUniverse: pUniverse is NULL\n");
        return;
    }
    ZkCollisionSensor::_addToUniverse(u);
    if (!mBody)
        return;
    wakeDynamics(true);
    setEnabledSteps(0);
    UniverseConnector::connectBody(u, mBody);
    if (!isControlledByDynamics())
        KdtBodyDisable(mBody);
    const int group = getSolverGroup();
    if (group > 0)
        u->getSolverParameters(group);
    _enableConstraintsOnInsertion();
}

void ZkPart::_removeFromUniverse()
{
    ZkUniverse *u = getUniverse();
    if (!u)
        return;
    if (u->getStepping())
        ZkWarning(0, "ZkPart cannot be remove from universe while stepping (check intersect subscribers).\n");
    unMerge();
    _disableConstraintsOnRemoval();
    if (mBody) {
        KdtBodyWakeUp(mBody);
        KdtBodySetUserData(mBody, nullptr);
    }
    ZkCollisionSensor::_removeFromUniverse();
    if (mBody) {
        KdtBodyDisable(mBody);
        KdtWorldRemoveBody(mBody);
        KdtBodySetUserData(mBody, this);
    }
}

// ---- Solver group ----

void ZkPart::setSolverGroup(int group)
{
    if (group < 0) {
        ZkFatalError(0, "ZkPart::setSolverGroup: grouping index must be larger of equal to 0.\n");
        return;
    }
    ZkUniverse *u = getUniverse();
    if (u) {
        // Each group up to the index is a record the world creates: an index
        // the universe refuses is not stored.
        if (!u->getSolverParameters(group)) {
            ZkWarning(0, "ZkPart::setSolverGroup: Part %s, solver group %d refused.\n", getName(), group);
            return;
        }
    } else if (group > ZkUniverse::kMaxSolverGroup) {
        ZkWarning(0, "ZkPart::setSolverGroup: Part %s, solver group %d is beyond the largest group %d.\n", getName(),
                  group, ZkUniverse::kMaxSolverGroup);
        return;
    }
    if (mBody)
        KdtBodySetSolverGroup(mBody, group);
}

int ZkPart::getSolverGroup() const { return mBody ? KdtBodyGetSolverGroup(mBody) : 0; }

// ---- Contacts ----

namespace {

LokdConstraintNode *firstContactFrom(LokdConstraintNode *node)
{
    while (node && KdtConstraintGetTypeId(node->constraint) != kLokdConstraintTypeContact)
        node = node->next;
    return node;
}

} // namespace

ZkDynamicsContact *ZkPart::DynamicsContactIterator::operator*() const
{
    return mNode ? ZkDynamicsContact::fromContact(mNode->constraint) : nullptr;
}

ZkPart::DynamicsContactIterator &ZkPart::DynamicsContactIterator::operator++()
{
    if (!mNode) {
        ZkFatalError(0, "ZkPart::DynamicsContactIterator::operator++: iterator past the end of the list\n");
        return *this;
    }
    mNode = firstContactFrom(mNode->next);
    return *this;
}

ZkPart::DynamicsContactIterator ZkPart::DynamicsContactIterator::operator++(int)
{
    DynamicsContactIterator previous = *this;
    ++*this;
    return previous;
}

ZkPart::DynamicsContactIterator ZkPart::dynamicsContactBegin() const
{
    return DynamicsContactIterator(mBody ? firstContactFrom(mBody->constraints) : nullptr);
}

void ZkDynamicsContact::setPartPair(ZkPart *part1, ZkPart *part2)
{
    LokdContactID c = getContactID();
    KdtConstraintDisable(c);
    LokdContactSetBodies(c, part1 ? part1->getLokdBody() : nullptr, part2 ? part2->getLokdBody() : nullptr);
    KdtConstraintEnable(c);
}

} // namespace Zk
